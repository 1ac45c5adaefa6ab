// Storage defaults of new native sets, the copy specification of parameter values, and
// one plane of a buffer as an image of its own.

#include "Core/Sets/ExtractPlaneFromBuffer.h"
#include "Core/Sets/LoadSource.h"

#include "Buffer2File.IM7/SampleBuffers.h"
#include "Core/Common/ThrownMessage.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/Image.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using SetApi::CopyParameterValueSpec;
using TestSupport::thrownMessage;

namespace
{
// The image type held by the variant is known only at run time, so visitImage picks it and the
// generic lambda is built for it. Returning double gives integer and float images one type to
// compare.
double pixel(const DataObjects::ImageVariant& image, unsigned int x, unsigned int y)
{
    return DataObjects::visitImage([&](const auto& typed) { return double(typed.GetPixel(x, y)); }, image);
}
} // namespace

// The options are one shared record, so the steps build on each other and their order matters:
// each check relies on what the earlier calls left behind.
TEST(StorageOptions, StartWithLz4PlaneWiseAndKeepWhatIsSet)
{
    // Nothing else in this binary changes the record; what this test changes is put back.
    const SetApi::CompressionOptions initial = SetApi::compressionOptions();
    EXPECT_EQ(initial.packTypeWord, BufferApi::BufferPackType_t(20));
    EXPECT_EQ(initial.packTypeFloat, BufferApi::BufferPackType_t(20));
    EXPECT_TRUE(initial.planeWiseStorageForWord);
    EXPECT_TRUE(initial.planeWiseStorageForFloat);

    // Word comes first and float second. The two values differ, so swapped arguments would show up
    // below.
    SetApi::SetBufferPackType(BufferApi::BufferPackType_t(2), BufferApi::BufferPackType_t(0));
    // 99 is neither of the expected values, so an output that the getter leaves untouched fails
    // the checks.
    BufferApi::BufferPackType_t word = BufferApi::BufferPackType_t(99), floatType = BufferApi::BufferPackType_t(99);
    SetApi::GetBufferPackType(word, floatType);
    EXPECT_EQ(word, BufferApi::BufferPackType_t(2));
    EXPECT_EQ(floatType, BufferApi::BufferPackType_t(0));

    // The two flags are independent of each other and of the pack types.
    SetApi::EnablePlaneWiseStorageForWord(false);
    // Counting the starting state, the flags pass through all four combinations, word/float:
    // on/on, off/on, off/off, on/off.
    EXPECT_FALSE(SetApi::PlaneWiseStorageEnabledForWord());
    EXPECT_TRUE(SetApi::PlaneWiseStorageEnabledForFloat());
    SetApi::EnablePlaneWiseStorageForFloat(false);
    EXPECT_FALSE(SetApi::PlaneWiseStorageEnabledForFloat());
    SetApi::EnablePlaneWiseStorageForWord(true);
    EXPECT_TRUE(SetApi::PlaneWiseStorageEnabledForWord());
    EXPECT_FALSE(SetApi::PlaneWiseStorageEnabledForFloat());

    // The accessors and the record are one and the same.
    SetApi::compressionOptions().packTypeFloat = BufferApi::BufferPackType_t(7);
    // floatType still holds 0 from the first read, so the 7 can only come from the write through
    // the returned reference.
    SetApi::GetBufferPackType(word, floatType);
    EXPECT_EQ(floatType, BufferApi::BufferPackType_t(7));
    EXPECT_EQ(SetApi::compressionOptions().packTypeWord, BufferApi::BufferPackType_t(2));
    EXPECT_FALSE(SetApi::compressionOptions().planeWiseStorageForFloat);

    // Assigning through the reference restores all fields at once. The EXPECT checks above don't
    // end the test when they fail, so this line is still reached.
    SetApi::compressionOptions() = initial;
}

// A name must be given exactly when the mode is SpecifiedParameter; both a missing and a
// superfluous name are refused, each with its own message.
TEST(CopyRule, NameIsGivenForTheSpecifiedModeOnly)
{
    struct Case
    {
        CopyParameterValueSpec::CopyMode mode;
        QString name;
        // Empty means the constructor must accept the pair; otherwise this is the exact message it
        // must throw.
        std::optional<QString> refusal;
    };
    const Case cases[] = {
        {CopyParameterValueSpec::NoParameter, QString(), std::nullopt},
        {CopyParameterValueSpec::ParameterFromFileName, QString(), std::nullopt},
        {CopyParameterValueSpec::SpecifiedParameter, QStringLiteral("Exposure"), std::nullopt},
        {CopyParameterValueSpec::SpecifiedParameter, QString(), QStringLiteral("Parameter name is empty")},
        {CopyParameterValueSpec::NoParameter, QStringLiteral("Exposure"),
         QStringLiteral("Parameter name should be empty")},
        {CopyParameterValueSpec::ParameterFromFileName, QStringLiteral("Exposure"),
         QStringLiteral("Parameter name should be empty")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " name '" << c.name.toStdString() << "'");
        if (!c.refusal)
        {
            const CopyParameterValueSpec rule(c.mode, c.name);
            // The checks read the copy, so they cover the constructor and the copying together.
            const CopyParameterValueSpec copy = rule;
            EXPECT_EQ(copy.GetCopyMode(), c.mode);
            EXPECT_EQ(copy.GetSpecifiedParameterName(), c.name);
            continue;
        }
        try
        {
            CopyParameterValueSpec refused(c.mode, c.name);
            // Reached only if the constructor did not throw. It records a failure and lets the
            // remaining cases run.
            ADD_FAILURE() << "accepted";
        }
        catch (const RTE::VerificationFailed& e)
        {
            EXPECT_EQ(e.message(), *c.refusal);
            EXPECT_EQ(e.sourceFile(), QStringLiteral("CopyParameterValueSpec"));
        }
    }
}

TEST(ExtractPlaneFromBuffer, CopiesOnePlaneThatOutlivesTheBuffer)
{
    // Width and height differ so that mixed-up axes are noticed; with three planes, index 2 is the
    // last one.
    constexpr unsigned int W = 5, H = 3, Z = 3;
    for (const BufferApi::E_DataType type : {BufferApi::DT_WORD, BufferApi::DT_FLOAT})
    {
        SCOPED_TRACE(int(type));
        std::unique_ptr<BufferApi::I_Buffer> buffer = SampleBuffers::makeImages(type, W, H, Z, 2, 17);
        BufferApi::I_Frame* frame = buffer->GetFrame(1);
        // Mask and scale are set before the expected values are read, so they belong to what the
        // extracted image must carry over.
        SampleBuffers::setMask(frame, 5);
        frame->SetScaleX(Hn::LinearScale(0.5, 2.0, QStringLiteral("mm"), QStringLiteral("x")));
        // The expected values, taken before the buffer is handed over.
        std::vector<double> values;
        std::vector<bool> valid;
        for (unsigned int y = 0; y < H; ++y)
            for (unsigned int x = 0; x < W; ++x)
            {
                // Filled row by row, so pixel (x, y) lands at y * W + x: x = 3, y = 2 gives 2 * 5
                // + 3 = 13 of 15 entries.
                values.push_back(frame->GetComponentPixel(0, x, y, 2));
                valid.push_back(frame->GetMask(x, y, 2));
            }
        ASSERT_NE(values.front(), frame->GetComponentPixel(0, 0, 0, 1)) << "planes must differ to tell them apart";

        // The buffer is given away here, and frame pointed into it. From now on only the saved
        // vectors may be used for comparison.
        const std::unique_ptr<DataObjects::ImageVariant> image =
            SetApi::ExtractPlaneFromBuffer(std::move(buffer), 1, 2);
        ASSERT_TRUE(image);
        // The sizes are asserted, not just expected, because the loop below reads W by H pixels
        // from the image.
        ASSERT_EQ(image->GetWidth(), W);
        ASSERT_EQ(image->GetHeight(), H);
        EXPECT_EQ(image->GetScaleX().getUnit(), QStringLiteral("mm"));
        for (unsigned int y = 0; y < H; ++y)
            for (unsigned int x = 0; x < W; ++x)
            {
                EXPECT_EQ(pixel(*image, x, y), values[y * W + x]) << x << "," << y;
                EXPECT_EQ(image->GetMask().IsValid(x, y), valid[y * W + x]) << x << "," << y;
            }
    }
}

TEST(ExtractPlaneFromBuffer, RefusesWhatHasNoSuchImagePlane)
{
    // Each extraction takes its buffer over, so every call needs a fresh one: 4 x 2 pixels, two
    // planes, two frames.
    const auto images = [] { return SampleBuffers::makeImages(BufferApi::DT_WORD, 4, 2, 2, 2, 3); };
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { SetApi::ExtractPlaneFromBuffer(nullptr, 0, 0); }),
              QStringLiteral("Buffer is NULL"));
    // Valid frames are 0 and 1. Index 2 is past the end and gets the same message as a frame of
    // another type.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { SetApi::ExtractPlaneFromBuffer(images(), 2, 0); }),
              QStringLiteral("Frame type is not an image."));
    // Frame 1 exists, but its planes are 0 and 1, so only the plane index is refused.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { SetApi::ExtractPlaneFromBuffer(images(), 1, 2); }),
              QStringLiteral("Z-Plane for given frame not valid"));
    // Here frame 0 does exist but holds vectors, so the refusal comes from its type and not from
    // the index.
    std::unique_ptr<BufferApi::I_Buffer> vectors(BufferApi::CreateBuffer());
    vectors->CreateFrameVector2C(3, 3, 1, 1, BufferApi::DT_FLOAT, 8, 8, 1);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { SetApi::ExtractPlaneFromBuffer(std::move(vectors), 0, 0); }),
              QStringLiteral("Frame type is not an image."));
}
