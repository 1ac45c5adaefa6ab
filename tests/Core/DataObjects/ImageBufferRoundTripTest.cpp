// Buffers to image buffers and back, in memory and through IM7 files, compared by their
// full description (frames, sizes, scales, attributes, masks, every value).

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameCreation.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/ImageBufferToBuffer.h"

#include "ImageToFrameTestSupport.h"
#include "support/BufferDescription.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace DataObjects;
using namespace FrameConversionTests;
using BufferApi::I_Buffer;
using BufferApi::I_Frame;
using BufferApi::I_FrameImage;
using TestSupport::describeBuffer;

namespace
{
using BufferPtr = std::unique_ptr<I_Buffer>;
const std::string PIXEL = I_FrameImage::COMPONENT_PIXEL;

struct RoundTripCase
{
    BufferApi::E_DataType type;
    unsigned int depth;
    bool mask;
    bool typedScalars;
};

// Builds a readable, unique test name from all four fields: a float case of depth 3 with a mask
// and no scalars gives "float_depth3_mask_noscalars".
std::string caseName(const RoundTripCase& c)
{
    // Indexed directly by the type code, so the order must follow the enum; the empty texts keep
    // the places of codes without a name here. A new pixel type needs its entry at its own code.
    const char* types[] = {"", "u8", "", "double", "float", "int", "u32", "u16"};
    return std::string(types[c.type]) + "_depth" + std::to_string(c.depth) + (c.mask ? "_mask" : "_nomask") +
           (c.typedScalars ? "_scalars" : "_noscalars");
}

void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << caseName(c);
}

//! Two image frames of 5 x 4 x depth: distinct values in every plane, scales and a text
//! attribute per frame, a global text attribute; with `mask` a mask with invalid pixels,
//! with `typedScalars` an int "Count" and a float "Speed" per frame.
BufferPtr makeSource(const RoundTripCase& c)
{
    BufferPtr buffer(BufferApi::CreateBuffer());
    for (unsigned int f = 0; f < 2; ++f)
    {
        // Owned here until the frame is complete, so a failure while filling it does not leak it.
        std::unique_ptr<I_FrameImage> frame(BufferApi::CreateImageFrame(c.type, 5, 4, c.depth));
        const int pixel = frame->GetComponentIndex(PIXEL);
        for (unsigned int z = 0; z < c.depth; ++z)
        {
            BufferApi::I_PlaneBase* plane = frame->GetComponentPlane(pixel, z);
            // Turns the running index into column and row of the 5 x 4 image: i = 7 is column 2,
            // row 1. The second argument differs per plane, 12 for frame 1 and plane 2. Samples of
            // type unsigned char fit into each of the pixel types.
            for (unsigned int i = 0; i < 20; ++i)
                plane->SetPixelDouble(i % 5, i / 5, double(sampleValue<unsigned char>(i, int(f * 10 + z))));
        }
        frame->SetScaleX(scale(0.5 + f, 1.0, "mm", "x"));
        frame->SetScaleY(scale(0.25, -2.0, "mm", "y"));
        frame->SetScaleZ(scale(2.0, 0.0, "m", "z"));
        frame->SetScaleI(scale(3.0, 0.5 * f, "counts", "light"));
        BufferAttributes(*frame).setAV("Camera", "camera " + std::to_string(f));
        if (c.mask)
        {
            frame->CreateMask();
            for (unsigned int z = 0; z < c.depth; ++z)
                frame->SetMask((f + z) % 5, 1, z, false);
        }
        if (c.typedScalars)
        {
            BufferApi::CreateTypedScalarInFrame(frame.get(), "Count", BufferApi::DT_INT32);
            BufferApi::CreateTypedScalarInFrame(frame.get(), "Speed", BufferApi::DT_FLOAT);
            // The indices are looked up once both components exist, not in between.
            const int count = frame->GetComponentIndex("TS:Count");
            const int speed = frame->GetComponentIndex("TS:Speed");
            frame->SetComponentScale(speed, scale(0.5, 1.0, "m/s", "speed"));
            for (unsigned int z = 0; z < c.depth; ++z)
                for (unsigned int i = 0; i < 20; ++i)
                {
                    // The sum is unsigned and is converted before the sign changes. The last pixel
                    // of frame 1, plane 2 holds -(19 + 1 + 2) = -22.
                    frame->GetComponentPlane(count, z)->SetPixelInt32(i % 5, i / 5, -int(i + f + z));
                    // The product comes first and makes the whole sum double, so subtracting the
                    // unsigned plane number can go below 0. Steps of 0.25 are exact in float, so
                    // no rounding disturbs the comparison.
                    frame->GetComponentPlane(speed, z)->SetPixelDouble(i % 5, i / 5, 0.25 * i + f - z);
                }
        }
        // Hands the frame over to the buffer; the local pointer is empty from here on.
        buffer->AddFrame(frame.release());
    }
    BufferAttributes(*buffer).setAV("Run", "7");
    return buffer;
}

const void* pixelMemory(const I_Buffer& buffer, unsigned int f, unsigned int z)
{
    return planeMemory(*buffer.GetFrame(f), PIXEL, z);
}

class ImageBufferRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(ImageBufferRoundTrip, InMemoryEveryRoadGivesAnEqualBuffer)
{
    const RoundTripCase& c = GetParam();
    const BufferPtr source = makeSource(c);
    // One description serves all four roads. The source itself is only viewed, never taken over,
    // so it stays complete.
    const std::string expected = describeBuffer(*source);

    {
        SCOPED_TRACE("view, copied back");
        const std::unique_ptr<ImageBufferVariant> view = GetImageBuffer(*source, false);
        // A mask is requested exactly when the source has one; otherwise the descriptions would
        // differ in the mask alone.
        EXPECT_EQ(describeBuffer(*CreateBufferFromImageBuffer(*view, c.mask)), expected);
    }
    {
        SCOPED_TRACE("read-only view, copied back");
        const std::unique_ptr<const ImageBufferVariant> view = GetImageBuffer(std::as_const(*source));
        EXPECT_EQ(describeBuffer(*CreateBufferFromImageBuffer(*view, c.mask)), expected);
    }
    {
        SCOPED_TRACE("taken over, taken back");
        // A take-over empties the planes, so this road works on a second, equal buffer.
        BufferPtr given = makeSource(c);
        // The last plane of the last frame stands for the rest when addresses are compared.
        const void* memory = pixelMemory(*given, 1, c.depth - 1);
        std::unique_ptr<ImageBufferVariant> taken = GetImageBuffer(std::move(*given), false);
        // Destroyed before the way back, so the images cannot lean on the buffer they came from.
        given.reset();
        const BufferPtr back = CreateBufferFromImageBuffer(std::move(*taken), c.mask);
        EXPECT_EQ(describeBuffer(*back), expected);
        // The same address after both moves shows that neither direction copied this plane.
        EXPECT_EQ(pixelMemory(*back, 1, c.depth - 1), memory) << "a plane was copied";
    }
    {
        SCOPED_TRACE("taken over, copied back");
        BufferPtr given = makeSource(c);
        const std::unique_ptr<ImageBufferVariant> taken = GetImageBuffer(std::move(*given), false);
        // Passing the images as a const lvalue selects the copying overload, in contrast to the
        // move in the block above.
        EXPECT_EQ(describeBuffer(*CreateBufferFromImageBuffer(*taken, c.mask)), expected);
    }
}

//! The description of the buffer without what an image buffer does not carry: the buffer
//! attributes that are neither texts nor lists (the data-object store on a buffer reads
//! them as null), and "LoadFile", the path of the file the buffer was read from.
std::string describeCarried(const I_Buffer& buffer)
{
    // Filters a copy, so the buffer being described is left unchanged.
    BufferPtr copy(BufferApi::CreateBuffer());
    for (unsigned int f = 0; f < buffer.GetFrameCount(); ++f)
        copy->AddFrame(buffer.GetFrame(f)->CopyFrame(true));
    // The wrapper asks for a non-const buffer; the cast is acceptable here because the attributes
    // are only read.
    const BufferAttributes source(const_cast<I_Buffer&>(buffer));
    BufferAttributes target(*copy);
    for (const Attribute& attribute : source.toStdVector())
        if (!attribute.value.IsNull() && attribute.name != "LoadFile")
            target.setAV(attribute.name, attribute.value);
    return describeBuffer(*copy);
}

TEST_P(ImageBufferRoundTrip, ThroughFilesTheTakeOverRoadKeepsWhatTheImageBufferCarries)
{
    const RoundTripCase& c = GetParam();
    const QString folder = TestSupport::makeTempFolder();
    const QString first = folder + QStringLiteral("/first.im7");
    const QString second = folder + QStringLiteral("/second.im7");
    if (c.type == BufferApi::DT_UINT32)
    {
        // IM7 files hold no unsigned int pixels: nothing to travel.
        EXPECT_THROW(BufferApi::ExportBuffer(makeSource(c).get(), first, {}), RTE::Exception);
        return;
    }
    BufferApi::ExportBuffer(makeSource(c).get(), first, {});
    BufferPtr read(BufferApi::ImportBuffer(first, {}));
    // The expectation comes from the buffer read back, not from makeSource. Whatever the file
    // format changes on the first trip is thus on both sides, and only a loss on the way through
    // the image buffer makes the test fail.
    const std::string expected = describeCarried(*read);

    std::unique_ptr<ImageBufferVariant> images = GetImageBuffer(std::move(*read), false);
    // The second file is written from the images alone, after the buffer they were taken from is
    // gone.
    read.reset();
    BufferApi::ExportBuffer(CreateBufferFromImageBuffer(std::move(*images), c.mask).get(), second, {});
    const BufferPtr reread(BufferApi::ImportBuffer(second, {}));
    EXPECT_EQ(describeCarried(*reread), expected);
}

// All combinations of 6 types, 2 depths, mask and typed scalars: 6 x 2 x 2 x 2 = 48 cases. Depth 3
// covers volumes, depth 1 plain images.
std::vector<RoundTripCase> allCases()
{
    std::vector<RoundTripCase> cases;
    for (const auto type : {BufferApi::DT_BYTE, BufferApi::DT_WORD, BufferApi::DT_UINT32, BufferApi::DT_INT32,
                            BufferApi::DT_FLOAT, BufferApi::DT_DOUBLE})
        for (const unsigned int depth : {1u, 3u})
            for (const bool mask : {false, true})
                for (const bool typedScalars : {false, true})
                    cases.push_back({type, depth, mask, typedScalars});
    return cases;
}

// Parameterized tests need unique names, which caseName gives as long as each field of the case
// appears in it.
INSTANTIATE_TEST_SUITE_P(Buffers, ImageBufferRoundTrip, ::testing::ValuesIn(allCases()),
                         [](const auto& info) { return caseName(info.param); });
} // namespace
