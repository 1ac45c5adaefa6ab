/*
 * Checks the plain image frame and the colour frame: creation, pixel access, type changes,
 * conversion to other pixel types, copying and comparison. Values are mostly written through the
 * numeric or channel setters and read back, which exposes the shared rules for clamping, cutting
 * off fractions and ignoring positions outside the frame. For colour frames the tests also follow
 * which routes preserve the fourth byte of a pixel. The last test compares the bulk float to word
 * conversion with the single-value conversion over a table of extreme inputs.
 */
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/PixelConversion.h"
#include "Core/Buffer/PlaneRGB.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <memory>

using namespace BufferApi;
using TestSupport::thrownMessage;

namespace
{
// Compared as a whole string, so it must match the thrown text character for character.
const QString typeChangeRefused = QStringLiteral("Changing of data type of this component now allowed.");

// The arguments follow the byte order of RgbQuad: blue, green, red, fourth. The casts are required
// because brace initialisation rejects narrowing from int.
RgbQuad quad(int blue, int green, int red, int fourth)
{
    return RgbQuad{std::uint8_t(blue), std::uint8_t(green), std::uint8_t(red), std::uint8_t(fourth)};
}

TEST(FrameImage, NewFrame)
{
    C_FrameImage frame(4, 3, 2, DT_WORD);
    ASSERT_EQ(frame.GetComponentCount(), 1);
    EXPECT_EQ(frame.GetComponentName(0), "PIXEL");
    EXPECT_EQ(frame.GetComponent(0)->GetPlaneCount(), 2u);
    EXPECT_EQ(frame.GetDataType(), DT_WORD);
    EXPECT_EQ(frame.GetFrameType(), "FT_IMAGE");
    EXPECT_EQ(frame.GetScaleI(), Hn::LinearScale(1, 0, QStringLiteral("counts"), QString()));
    // Each slice holds 4 * 3 = 12 words, read through the raw pointer so that the memory itself is
    // shown to start as zero.
    for (unsigned z = 0; z < 2; ++z)
        for (unsigned i = 0; i < 12; ++i)
            EXPECT_EQ(static_cast<unsigned short*>(frame.GetRawPointer(z))[i], 0);
    // Index 2 is one past the last slice, and the lookups answer with null instead of failing.
    EXPECT_EQ(frame.GetRawPointer(2), nullptr);
    EXPECT_EQ(frame.GetPixelPlane(2), nullptr);
}

TEST(FrameImage, PixelAccess)
{
    C_FrameImage frame(4, 3, 2, DT_FLOAT);
    // z = 2 and x = 4 are each one past the end. Such writes are dropped and such reads give 0.
    frame.SetPixelDouble(0, 0, 2, 5);
    frame.SetPixelDouble(4, 0, 0, 5);
    EXPECT_EQ(frame.GetPixelDouble(0, 0, 2), 0.0);
    EXPECT_EQ(frame.GetPixelDouble(4, 0, 0), 0.0);
    frame.SetPixelDouble(1, 2, 1, 2.7);
    frame.SetPixelDouble(2, 2, 1, -2.7);
    // Fractions are cut off towards zero; rounding down would turn -2.7 into -3.
    EXPECT_EQ(frame.GetPixelInt32(1, 2, 1), 2);
    EXPECT_EQ(frame.GetPixelInt32(2, 2, 1), -2);
    frame.SetPixelDouble(3, 2, 1, 1e20);
    // 1e20 does not fit an int, and the read reports INT_MIN rather than clamping to the largest
    // value.
    EXPECT_EQ(frame.GetPixelInt32(3, 2, 1), INT_MIN);

    C_FrameImage bytes(2, 2, 1, DT_BYTE);
    // Writing to a byte plane clamps to 0..255 and does not wrap, which would have given 44 for
    // 300 and 251 for -5.
    bytes.SetPixelInt32(0, 0, 0, 300);
    bytes.SetPixelInt32(1, 0, 0, -5);
    EXPECT_EQ(bytes.GetPixelDouble(0, 0, 0), 255.0);
    EXPECT_EQ(bytes.GetPixelDouble(1, 0, 0), 0.0);

    bytes.SetConstantValue(12.9);
    EXPECT_EQ(bytes.GetPixelDouble(1, 1, 0), 12.0);
    bytes.SetZero();
    EXPECT_EQ(bytes.GetPixelDouble(1, 1, 0), 0.0);
}

TEST(FrameImage, MemoryConstructor)
{
    // The depth is taken from the number of blocks, so an empty list leaves nothing to build a
    // frame from and is refused.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { C_FrameImage(2, 2, DT_BYTE, std::vector<void*>()); }),
              QStringLiteral("Number of planes must not be zero"));
    std::vector<void*> blocks{new unsigned char[4](), new unsigned char[4](), new unsigned char[4]()};
    C_FrameImage frame(2, 2, DT_BYTE, blocks);
    ASSERT_EQ(frame.GetSizeZ(), 3u);
    for (unsigned z = 0; z < 3; ++z)
        EXPECT_EQ(frame.GetRawPointer(z), blocks[z]);
}

TEST(FrameImage, ChangingComponentTypes)
{
    C_FrameImage frame(3, 2, 1, DT_WORD);
    frame.SetPixelDouble(2, 1, 0, 1234);
    frame.SetScaleI(Hn::LinearScale(2, 0, QStringLiteral("e"), QString()));
    // With the last argument true the values are carried over to the new type; with false, as for
    // TS:T further down, the component starts again at zero.
    frame.ChangeComponentsDataType("PIXEL", DT_FLOAT, true);
    EXPECT_EQ(frame.GetDataType(), DT_FLOAT);
    EXPECT_EQ(frame.GetPixelPlane(0)->GetDataType(), DT_FLOAT);
    EXPECT_EQ(frame.GetPixelDouble(2, 1, 0), 1234.0);
    EXPECT_EQ(frame.GetScaleI().getFactor(), 2.0);

    ASSERT_TRUE(frame.CreateMask());
    // The mask's type is fixed, and a name that does not exist is refused with the same message,
    // so the text alone does not tell the two cases apart.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame.ChangeComponentsDataType("MASK", DT_BYTE, true); }),
              typeChangeRefused);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame.ChangeComponentsDataType("NONE", DT_BYTE, true); }),
              typeChangeRefused);
    EXPECT_TRUE(frame.HasMask());

    frame.AddComponent("TS:T", DT_BYTE, {});
    frame.SetComponentPixel(2, 0, 0, 0, 200);
    frame.ChangeComponentsDataType("TS:T", DT_INT32, false);
    EXPECT_EQ(frame.GetComponentType(2), DT_INT32);
    EXPECT_EQ(frame.GetComponentPixel(2, 0, 0, 0), 0.0);
}

TEST(FrameImage, ConvertingPixelTypes)
{
    C_FrameImage words(2, 1, 1, DT_WORD);
    // A word frame refuses conversion to bytes, yet conversion to its own type is allowed and
    // yields an independent copy with its own memory.
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { words.ConvertImageData(DT_BYTE); }),
              QStringLiteral("The source frame's data type is not supported by this method."));
    words.SetPixelDouble(1, 0, 0, 65535);
    std::unique_ptr<I_FrameImage> same(words.ConvertImageData(DT_WORD));
    EXPECT_EQ(same->GetPixelDouble(1, 0, 0), 65535.0);
    EXPECT_NE(same->GetRawPointer(0), words.GetRawPointer(0));

    C_FrameImage floats(3, 1, 2, DT_FLOAT);
    floats.SetName("source");
    // The three values cover the rules for words: 70000.4 is clamped to 65535, -3 is clamped to 0
    // and 12.9 loses its fraction.
    floats.SetPixelDouble(0, 0, 1, 70000.4);
    floats.SetPixelDouble(1, 0, 1, -3);
    floats.SetPixelDouble(2, 0, 1, 12.9);
    floats.SetScaleI(Hn::LinearScale(3, 0, QStringLiteral("I"), QString()));
    floats.SetScaleY(Hn::LinearScale(5, 0, QStringLiteral("Y"), QString()));
    floats.SetAttribute("A", AT_INT32);
    // Index 0 is the pixel component, so this one gets index 1 and the mask created afterwards
    // index 2.
    floats.AddComponent("TS:P", DT_DOUBLE, {});
    floats.SetComponentPixel(1, 2, 0, 1, 0.25);
    ASSERT_TRUE(floats.CreateMask());
    floats.SetMask(1, 0, 1, false);

    std::unique_ptr<I_FrameImage> converted(floats.ConvertImageData(DT_WORD));
    ASSERT_NE(converted, nullptr);
    // Every pixel is written, the untouched slice 0 as zeros.
    for (unsigned int x = 0; x < 3; ++x)
        EXPECT_EQ(converted->GetPixelDouble(x, 0, 0), 0.0) << x;
    EXPECT_EQ(converted->GetPixelDouble(0, 0, 1), 65535.0);
    EXPECT_EQ(converted->GetPixelDouble(1, 0, 1), 0.0);
    EXPECT_EQ(converted->GetPixelDouble(2, 0, 1), 12.0);
    EXPECT_EQ(converted->GetName(), "source");
    EXPECT_EQ(converted->GetScaleI(), floats.GetScaleI());
    EXPECT_EQ(converted->GetScaleY(), floats.GetScaleY());
    EXPECT_NE(converted->GetAttribute("A"), nullptr);
    // Looked up by name, so the test does not depend on the order of components in the converted
    // frame.
    EXPECT_EQ(converted->GetComponentPixel(converted->GetComponentIndex("TS:P"), 2, 0, 1), 0.25);
    ASSERT_TRUE(converted->HasMask());
    EXPECT_FALSE(converted->GetMask(1, 0, 1));
    EXPECT_TRUE(converted->GetMask(0, 0, 1));
    // The source is unchanged.
    EXPECT_EQ(floats.GetDataType(), DT_FLOAT);
    // The frame stored 70000.4 as a float, so the value read back as a double has to be compared
    // at float precision.
    EXPECT_FLOAT_EQ(float(floats.GetPixelDouble(0, 0, 1)), 70000.4f);
}

TEST(FrameImage, CopiesAndComparison)
{
    C_FrameImage source(3, 2, 2, DT_INT32);
    source.SetName("n");
    source.SetScaleX(Hn::LinearScale(2, 0, QStringLiteral("mm"), QString()));
    source.SetScaleI(Hn::LinearScale(7, 0, QStringLiteral("I"), QString()));
    source.SetAttribute("A", AT_DOUBLE);
    source.SetPixelDouble(1, 1, 1, 42);
    ASSERT_TRUE(source.CreateMask());
    source.SetMask(0, 0, 0, false);

    // A copy without data keeps the name, the axis scales and the components. The intensity scale,
    // the attributes and the values start afresh.
    std::unique_ptr<I_Frame> structure(source.CopyFrame(false));
    auto& copy = dynamic_cast<C_FrameImage&>(*structure);
    EXPECT_EQ(copy.GetName(), "n");
    EXPECT_EQ(copy.GetScaleX(), source.GetScaleX());
    EXPECT_EQ(copy.GetScaleI().getFactor(), 1.0);
    EXPECT_TRUE(copy.GetAttributes().empty());
    EXPECT_EQ(copy.GetPixelDouble(1, 1, 1), 0.0);
    ASSERT_TRUE(copy.HasMask());
    EXPECT_TRUE(copy.GetMask(0, 0, 0)); // the mask planes hold their default value, valid
    EXPECT_EQ(copy.GetComponentCount(), 2);

    std::unique_ptr<I_Frame> full(source.CopyFrame(true));
    // Equality does not look at values, so the mask and pixel reads below are needed to show that
    // the data was copied too.
    EXPECT_TRUE(*full == source);
    EXPECT_FALSE(dynamic_cast<I_FrameImage&>(*full).GetMask(0, 0, 0));
    EXPECT_EQ(dynamic_cast<I_FrameImage&>(*full).GetPixelDouble(1, 1, 1), 42.0);
    EXPECT_EQ(full->GetScaleI().getFactor(), 7.0);

    // Values are not compared, structure is.
    EXPECT_FALSE(*structure == source); // attributes differ
    // Adding the attributes is enough to make the two equal, although their pixels, masks and
    // intensity scales still differ.
    structure->CopyAttributes(source.GetAttributes());
    EXPECT_TRUE(*structure == source);
    structure->DeleteMask();
    EXPECT_TRUE(*structure != source);

    C_FrameRGB32 colour(3, 2, 2);
    // Size and component type agree here, yet a colour frame and an image frame holding colour
    // pixels are not equal.
    EXPECT_FALSE(colour == static_cast<const I_Frame&>(C_FrameImage(3, 2, 2, DT_RGB)));
}

TEST(FrameRGB32, Channels)
{
    C_FrameRGB32 frame(2, 2, 1);
    ASSERT_EQ(frame.GetComponentCount(), 1);
    EXPECT_EQ(frame.GetComponentType(0), DT_RGB);
    EXPECT_EQ(frame.GetFrameType(), "FT_RGB");
    EXPECT_EQ(frame.GetDataType(), DT_RGB);
    EXPECT_EQ(frame.GetRGB(1, 1, 0), quad(0, 0, 0, 0));

    // As a number, a pixel is red * 65536 + green * 256 + blue. The bit at 1 << 24 lies above
    // these three bytes and is dropped, so the number read back is 131844.
    frame.SetPixelInt32(0, 0, 0, (1 << 24) + 2 * 65536 + 3 * 256 + 4);
    EXPECT_EQ(frame.GetRGB(0, 0, 0), quad(4, 3, 2, 0));
    EXPECT_EQ(frame.GetPixelInt32(0, 0, 0), 2 * 65536 + 3 * 256 + 4);
    EXPECT_EQ(frame.GetPixelDouble(0, 0, 0), 2 * 65536 + 3 * 256 + 4);

    // The fraction is cut off first, then 258 = 1 * 256 + 2 splits into green 1 and blue 2.
    frame.SetPixelDouble(0, 1, 0, 258.9);
    EXPECT_EQ(frame.GetRGB(0, 1, 0), quad(2, 1, 0, 0));

    frame.SetRGB(1, 1, 0, quad(10, 20, 30, 7));
    // Setting a single channel must leave the other bytes alone, including the fourth, which stays
    // 7.
    frame.SetRed(1, 1, 0, 255);
    EXPECT_EQ(frame.GetRGB(1, 1, 0), quad(10, 20, 255, 7));
    frame.SetGreen(1, 1, 0, 1);
    frame.SetBlue(1, 1, 0, 2);
    EXPECT_EQ(frame.GetBlue(1, 1, 0), 2);
    EXPECT_EQ(frame.GetGreen(1, 1, 0), 1);
    EXPECT_EQ(frame.GetRed(1, 1, 0), 255);

    // Outside the frame: nothing read, nothing written.
    frame.SetRGB(2, 0, 0, quad(1, 1, 1, 1));
    frame.SetRed(0, 0, 3, 1);
    EXPECT_EQ(frame.GetRGB(2, 0, 0), quad(0, 0, 0, 0));
    EXPECT_EQ(frame.GetRed(0, 0, 3), 0);

    // The overload taking a colour stores all four bytes, while the numeric one below leaves the
    // fourth at 0.
    frame.SetConstantValue(quad(1, 2, 3, 9));
    EXPECT_EQ(frame.GetRGB(1, 0, 0), quad(1, 2, 3, 9));
    frame.SetConstantValue(double(2 * 65536 + 3 * 256 + 4));
    EXPECT_EQ(frame.GetRGB(1, 0, 0), quad(4, 3, 2, 0));
    frame.SetZero();
    EXPECT_EQ(frame.GetRGB(1, 0, 0), quad(0, 0, 0, 0));
}

TEST(FrameRGB32, TypeChangesConversionAndCopies)
{
    C_FrameRGB32 frame(2, 1, 1);
    EXPECT_EQ(thrownMessage<RTE::Exception>([&] { frame.ChangeComponentsDataType("PIXEL", DT_BYTE, true); }),
              typeChangeRefused);
    // Red 1 alone is the number 65536, one more than a word can hold: the word frame clamps it to
    // 65535 and the integer frame keeps it.
    frame.SetRGB(0, 0, 0, quad(0, 0, 1, 0));
    frame.SetRGB(1, 0, 0, quad(1, 2, 3, 200));
    std::unique_ptr<I_FrameImage> words(frame.ConvertImageData(DT_WORD));
    std::unique_ptr<I_FrameImage> ints(frame.ConvertImageData(DT_INT32));
    std::unique_ptr<I_FrameImage> doubles(frame.ConvertImageData(DT_DOUBLE));
    EXPECT_EQ(words->GetPixelDouble(0, 0, 0), 65535.0);
    EXPECT_EQ(ints->GetPixelDouble(0, 0, 0), 65536.0);
    // 1 + 512 + 196608 = 197121; the fourth byte, 200, plays no part in the number.
    EXPECT_EQ(doubles->GetPixelDouble(1, 0, 0), 1 + 2 * 256 + 3 * 65536);
    EXPECT_EQ(dynamic_cast<C_Frame&>(*doubles).GetFrameType(), "FT_IMAGE");

    ASSERT_TRUE(frame.CreateMask());
    frame.AddComponent("TS:S", DT_FLOAT, {});
    // Only the pixel type is fixed in a colour frame; extra components may still change theirs.
    frame.ChangeComponentsDataType("TS:S", DT_DOUBLE, true);
    std::unique_ptr<I_Frame> structure(frame.CopyFrame(false));
    EXPECT_EQ(frame.GetComponentCount(), 3);
    ASSERT_EQ(structure->GetComponentCount(), 3);
    EXPECT_EQ(structure->GetComponentName(1), "MASK");
    EXPECT_EQ(structure->GetComponentName(2), "TS:S");
    EXPECT_EQ(dynamic_cast<I_FrameRGB32&>(*structure).GetRGB(1, 0, 0), quad(0, 0, 0, 0));
    EXPECT_TRUE(structure->HasMask());

    std::unique_ptr<I_Frame> full(frame.CopyFrame(true));
    EXPECT_TRUE(*full == frame);
    // Unlike a trip through the numeric value, a full copy preserves the fourth byte.
    EXPECT_EQ(dynamic_cast<I_FrameRGB32&>(*full).GetRGB(1, 0, 0), quad(1, 2, 3, 200));
    EXPECT_FALSE(frame == static_cast<const I_Frame&>(C_FrameImage(2, 1, 1, DT_RGB)));
}
} // namespace

namespace
{
TEST(FrameImage, FloatToWordConversionFollowsTheWordRuleForEveryValue)
{
    // Values around both ends of the word range, NaN and infinities, in rows of several
    // widths (whole vector steps and the single values after them).
    const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::infinity(),
                             -1e9f,
                             -1.0f,
                             -0.5f,
                             -0.0f,
                             0.0f,
                             1e-40f,
                             0.99f,
                             1.0f,
                             1.5f,
                             12.9f,
                             32767.5f,
                             65534.99f,
                             65535.0f,
                             65535.5f,
                             65536.0f,
                             70000.4f,
                             4e9f,
                             1e30f};
    // Three rows of width 1 reach just the first three table entries, while width 7 gives exactly
    // 21 values, the whole table once.
    for (const unsigned int width : {1u, 7u, 16u, 21u, 67u})
    {
        C_FrameImage floats(width, 3, 1, DT_FLOAT);
        auto* values = static_cast<float*>(floats.GetRawPointer(0));
        // The first pass uses the table as it stands. Later passes add the index to get new
        // values, for instance i = 25 takes entry 4 and gives -1 + 25 = 24. NaN and the infinities
        // are unaffected by the addition.
        for (unsigned int i = 0; i < width * 3; ++i)
            values[i] = special[i % std::size(special)] + (i >= std::size(special) ? float(i) : 0.0f);
        std::unique_ptr<I_FrameImage> words(floats.ConvertImageData(DT_WORD));
        ASSERT_NE(words, nullptr);
        const auto* converted = static_cast<const unsigned short*>(words->GetRawPointer(0));
        // The expected result comes from the single-value conversion, so this tests that both
        // routes agree on every input instead of fixing the numbers here.
        for (unsigned int i = 0; i < width * 3; ++i)
            ASSERT_EQ(converted[i], Pixel::Convert<unsigned short>::FromDouble(double(values[i])))
                << "width " << width << " value " << values[i];
    }
}
} // namespace
