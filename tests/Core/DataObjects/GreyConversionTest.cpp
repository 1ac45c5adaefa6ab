/*
 * Checks the conversion of colour data to grey values, to RGB buffers and to float volumes. Raw
 * colour fields with four bytes per pixel are turned into 16-bit greys, either as a plain channel
 * sum or as a weighted sum, while ConvertToFloat and createMonochromeImageFromRGBImage use the
 * mean of the three channels. Besides pixels, the tests pin down which masks, scales, attributes
 * and scalar fields travel with the result, and that refused input raises VerificationFailed with
 * a fixed message. Buffer descriptions taken before and after a conversion show that the source
 * stays unchanged.
 */
#include "Core/DataObjects/GreyConversion.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/RGBImage.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"

#include "support/BufferDescription.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
// Channels are listed red first for readable test data; FieldBytes turns them round into the
// blue-first order of a field.
struct Colour
{
    unsigned char red, green, blue;
};

//! The field's bytes: blue, green, red and a junk byte per pixel.
std::vector<unsigned char> FieldBytes(const std::vector<Colour>& colours)
{
    std::vector<unsigned char> bytes;
    for (const Colour& c : colours)
        bytes.insert(bytes.end(), {c.blue, c.green, c.red, 0xA5});
    return bytes;
}

// Takes red first but fills RgbQuad blue first. The fourth byte is deliberately not zero, so a
// conversion that added it to the channels would give wrong greys.
RgbQuad Quad(unsigned char red, unsigned char green, unsigned char blue)
{
    return RgbQuad{blue, green, red, 0x77};
}
} // namespace

TEST(GreyConversion, GreyValuesOfColourFields)
{
    struct Case
    {
        Colour colour;
        // The sum reaches 3 * 255 = 765, which is why the result needs 16-bit words.
        unsigned short sum;
        // Channels are weighted 299, 587 and 114, added, then shifted right by two. White gives
        // 255000 >> 2 = 63750, which still fits 16 bits. Shifting each product before adding would
        // lose fractions and give 63749.
        unsigned short weighted;
    };
    // clang-format off
    const Case cases[] = {
        {{255, 255, 255}, 765, 250 * 255},
        {{1, 0, 0},       1,   74},  // 299 >> 2
        {{0, 1, 0},       1,   146}, // 587 >> 2
        {{0, 0, 1},       1,   28},  // 114 >> 2
        {{0, 0, 0},       0,   0},
        {{10, 20, 30},    60,  (2990 + 11740 + 3420) >> 2},
    };
    // clang-format on
    std::vector<Colour> colours;
    for (const Case& c : cases)
        colours.push_back(c.colour);
    // The field receives only a raw pointer, so these bytes must stay alive and unresized while it
    // is in use.
    const std::vector<unsigned char> bytes = FieldBytes(colours);
    // Three columns, two rows.
    const RGBField field{3, 2, bytes.data()};

    for (const bool sum : {true, false})
    {
        SCOPED_TRACE(sum);
        const ImageData<unsigned short> data = CreateImageDataWordFromRGBField(field, sum);
        const std::unique_ptr<BufferApi::I_Buffer> buffer = CreateWordBufferFromRGBField(field, sum);
        ASSERT_EQ(buffer->GetFrameCount(), 1u);
        auto* frame = dynamic_cast<BufferApi::I_FrameImage*>(buffer->GetFrame(0));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetDataType(), BufferApi::DT_WORD);
        EXPECT_EQ(frame->GetSizeX(), 3u);
        EXPECT_EQ(frame->GetSizeY(), 2u);
        EXPECT_EQ(frame->GetSizeZ(), 1u);
        EXPECT_EQ(data.GetWidth(), 3u);
        EXPECT_EQ(data.GetHeight(), 2u);
        const auto* words = static_cast<const unsigned short*>(frame->GetRawPointer(0));
        // Pixels lie row by row: index 4 is column 4 % 3 = 1 in row 4 / 3 = 1. The buffer is read
        // linearly and the image data by coordinates, so both layouts are checked.
        for (unsigned int i = 0; i < 6; ++i)
        {
            const unsigned short expected = sum ? cases[i].sum : cases[i].weighted;
            EXPECT_EQ(words[i], expected) << i;
            EXPECT_EQ(data.GetPixel(i % 3, i / 3), expected) << i;
        }
    }
}

TEST(GreyConversion, ColourFieldToRgbBufferCopiesTheBytes)
{
    const std::vector<unsigned char> bytes =
        FieldBytes({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {250, 251, 252}, {0, 0, 0}, {255, 0, 128}});
    const std::unique_ptr<BufferApi::I_Buffer> buffer = CreateRGBBufferFromRGBField(RGBField{2, 3, bytes.data()});
    ASSERT_EQ(buffer->GetFrameCount(), 1u);
    auto* frame = dynamic_cast<BufferApi::I_FrameRGB32*>(buffer->GetFrame(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetSizeX(), 2u);
    EXPECT_EQ(frame->GetSizeY(), 3u);
    // The comparison spans the fourth byte of every pixel too, so the junk byte must be copied as
    // it is.
    EXPECT_EQ(std::memcmp(frame->GetRawPointer(0), bytes.data(), bytes.size()), 0);
    // Column 1 of row 1 is pixel 1 * 2 + 1 = 3, the colour {250, 251, 252}. The next check reads
    // pixel 5, whose blue is 128.
    EXPECT_EQ(frame->GetRed(1, 1, 0), 250);
    EXPECT_EQ(frame->GetBlue(1, 2, 0), 128);
}

TEST(GreyConversion, EmptyColourFieldsAreRefused)
{
    const std::vector<unsigned char> bytes = FieldBytes({{1, 2, 3}, {4, 5, 6}});
    // Zero width, zero height, a null pointer and a default field each count as empty. The 1 x 2
    // field has a valid size, so only its null pointer can cause the refusal.
    const RGBField fields[] = {{0, 2, bytes.data()}, {2, 0, bytes.data()}, {1, 2, nullptr}, {}};
    for (const RGBField& field : fields)
    {
        SCOPED_TRACE(testing::Message() << field.width << " x " << field.height);
        // The lambdas capture the field by reference, which holds because they run within the same
        // loop pass.
        const std::vector<std::function<void()>> writers = {[&] { CreateRGBBufferFromRGBField(field); },
                                                            [&] { CreateWordBufferFromRGBField(field, true); },
                                                            [&] { CreateImageDataWordFromRGBField(field, false); }};
        for (const auto& writer : writers)
            EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(writer), QStringLiteral("Source image is empty"));
    }
}

TEST(GreyConversion, ConvertToFloat)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    BufferApi::C_BufferAttributes(buffer.get()).SetString("Run", QStringLiteral("first"));

    // Frame 0: RGB32 of two planes, with a mask, a typed scalar, scales and an attribute.
    BufferApi::I_FrameRGB32* colour = buffer->CreateFrameRGB32(2, 1, 2);
    // The channel sums are 3, 765, 4 and 0, so the expected means are 1, 255, 4/3 and 0.
    colour->SetRGB(0, 0, 0, Quad(3, 0, 0));
    colour->SetRGB(1, 0, 0, Quad(255, 255, 255));
    colour->SetRGB(0, 0, 1, Quad(1, 1, 2));
    colour->SetRGB(1, 0, 1, Quad(0, 0, 0));
    colour->AttachMask({});
    // The valid pixels are swapped between the two planes, so a mask taken from plane 0 for both
    // would be noticed.
    colour->SetMask(0, 0, 0, true);
    colour->SetMask(1, 0, 0, false);
    colour->SetMask(0, 0, 1, false);
    colour->SetMask(1, 0, 1, true);
    BufferApi::CreateTypedScalarInFrame(colour, "weight", BufferApi::DT_FLOAT);
    // A typed scalar is addressed as a frame component under its name with the prefix TS:. Only
    // this one pixel in plane 1 is set, and the others are expected to read 0.
    colour->SetComponentPixel(colour->GetComponentIndex("TS:weight"), 1, 0, 1, 2.5);
    colour->SetScaleX(Hn::LinearScale(2.0, 1.0, "mm", "x"));
    colour->SetScaleZ(Hn::LinearScale(5.0, 0.0, "mm", "z"));
    colour->SetScaleI(Hn::LinearScale(0.5, 0.0, "lux", "brightness"));
    BufferApi::C_FrameAttributes(colour).SetString("Camera", QStringLiteral("north"));

    // Frame 1: unsigned 16-bit of three planes without mask.
    BufferApi::I_FrameImage* words = buffer->CreateFrameImage(2, 1, 3, BufferApi::DT_WORD);
    for (unsigned int z = 0; z < 3; ++z)
    {
        // Each plane gets its own value, 0, 100 and 200, so mixed-up planes show. The second pixel
        // holds the largest 16-bit value, which must not turn negative on the way to float.
        words->SetPixelDouble(0, 0, z, 100.0 * z);
        words->SetPixelDouble(1, 0, z, 65535.0);
    }
    // Taken after the last change to the source, so that any difference later can only come from
    // the conversion.
    const std::string before = TestSupport::describeBuffer(*buffer);

    const ImageBuffer<float> result = ConvertToFloat(*buffer);
    EXPECT_EQ(TestSupport::describeBuffer(*buffer), before);
    ASSERT_EQ(result.getFrameCount(), 2u);
    EXPECT_EQ(result.GetGlobalAttributes().attributeValue("Run").value<QString>(), QStringLiteral("first"));
    EXPECT_FALSE(result.GetGlobalAttributes().contains("Camera")); // a frame attribute

    const ImageVolume<float>& first = result.getFrame(0);
    ASSERT_EQ(first.GetDepth(), 2u);
    EXPECT_EQ(first.getPlane(0).GetPixel(0, 0), 1.0f);
    EXPECT_EQ(first.getPlane(0).GetPixel(1, 0), 255.0f);
    // The mean keeps its fraction: (1 + 1 + 2) / 3 is compared exactly with the float quotient,
    // without a tolerance.
    EXPECT_EQ(first.getPlane(1).GetPixel(0, 0), 4.0f / 3.0f);
    EXPECT_TRUE(first.getPlane(0).IsMaskValid(0, 0));
    EXPECT_FALSE(first.getPlane(0).IsMaskValid(1, 0));
    EXPECT_FALSE(first.getPlane(1).IsMaskValid(0, 0));
    EXPECT_TRUE(first.getPlane(1).IsMaskValid(1, 0));
    EXPECT_EQ(first.GetScaleX(), colour->GetScaleX());
    EXPECT_EQ(first.GetScaleZ(), colour->GetScaleZ());
    EXPECT_EQ(first.GetScaleI(), colour->GetScaleI());
    EXPECT_EQ(first.GetAttributes().attributeValue("Camera").value<QString>(), QStringLiteral("north"));
    for (unsigned int z = 0; z < 2; ++z)
    {
        const ScalarFields& fields = first.getPlane(z).GetScalarFields();
        ASSERT_TRUE(fields.Contains(QStringLiteral("weight"))) << z;
        // Every plane has the field, but the value 2.5 appears only in plane 1, so scalars are
        // split by plane like the pixels.
        EXPECT_EQ(CastScalarFieldTo<float>(*fields.Get(QStringLiteral("weight"))).GetPixel(1, 0), z == 1 ? 2.5f : 0.0f);
    }

    const ImageVolume<float>& second = result.getFrame(1);
    ASSERT_EQ(second.GetDepth(), 3u);
    for (unsigned int z = 0; z < 3; ++z)
    {
        EXPECT_EQ(second.getPlane(z).GetPixel(0, 0), 100.0f * z);
        EXPECT_EQ(second.getPlane(z).GetPixel(1, 0), 65535.0f);
        // Frame 1 has no mask, and its pixels must then read as valid.
        EXPECT_TRUE(second.getPlane(z).IsMaskValid(1, 0));
    }
}

TEST(GreyConversion, ConvertToFloatRefusesWhatIsNoImage)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    // This check has to come before any frame is created, because it relies on the buffer having
    // none.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { ConvertToFloat(*buffer); }), QStringLiteral("Empty buffer"));
    buffer->CreateFrameImage(2, 2, 1, BufferApi::DT_FLOAT);
    // The first frame is a proper image and only the second is a vector frame, so looking at frame
    // 0 alone would not be enough to refuse the buffer.
    buffer->CreateFrameVector2C(2, 2, 1, 1, BufferApi::DT_FLOAT, 8, 8, 1);
    const std::string before = TestSupport::describeBuffer(*buffer);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { ConvertToFloat(*buffer); }),
              QStringLiteral("Frame of buffer is not from type IMAGE"));
    EXPECT_EQ(TestSupport::describeBuffer(*buffer), before);
}

TEST(GreyConversion, MonochromeImagesOfEveryPixelType)
{
    RGBImage colour(4, 1, Rgb16(), true);
    colour.SetPixel(0, 0, Rgb16(1, 1, 2));
    colour.SetPixel(1, 0, Rgb16(300, 300, 301)); // intensity above 255
    colour.SetPixel(2, 0, Rgb16(65535, 65535, 65535));
    // The mean is 765 / 3 = 255. The pixel is masked out below, yet its grey value is still
    // converted and checked.
    colour.SetPixel(3, 0, Rgb16(254, 255, 256));
    colour.SetMaskValid(3, 0, false);
    // Scales and the scalar field are set to something other than the defaults so that the check
    // can tell they are not carried over, unlike the mask and the attributes.
    colour.SetScaleX(Hn::LinearScale(2.0, 0.0, "mm", "x"));
    colour.SetScaleI(Hn::LinearScale(3.0, 0.0, "lux", "brightness"));
    colour.GetAttributes().setValue("Camera", QStringLiteral("north"));
    colour.GetScalarFields().Add(QStringLiteral("weight"), 1.0f);

    // Taking an ImageVariant lets one check serve all pixel types. Pixels are compared as double,
    // which represents each expected value exactly.
    const auto check = [&](const ImageVariant& image, const std::vector<double>& expected) {
        EXPECT_EQ(image.GetWidth(), 4u);
        EXPECT_EQ(image.GetHeight(), 1u);
        for (unsigned int x = 0; x < 4; ++x)
            EXPECT_EQ(getImageDataLine(image.GetImageData(), 0)[x], expected[x]) << x;
        EXPECT_TRUE(image.GetMask().IsValid(0, 0));
        EXPECT_FALSE(image.GetMask().IsValid(3, 0));
        EXPECT_EQ(image.GetAttributes().attributeValue("Camera").value<QString>(), QStringLiteral("north"));
        // Scales stay presets and scalar fields stay empty.
        EXPECT_EQ(image.GetScaleX(), Hn::LinearScale(Hn::ScalePreset::X));
        EXPECT_EQ(image.GetScaleI(), Hn::LinearScale(Hn::ScalePreset::I));
        EXPECT_TRUE(image.GetScalarFields().empty());
    };
    // Both quotients are formed in float. The double image is expected to hold these widened float
    // values, not the closer double results of 4.0 / 3.0 and 901.0 / 3.0.
    const float third = 4.0f / 3.0f;
    const float high = 901.0f / 3.0f;
    {
        SCOPED_TRACE("float");
        check(createMonochromeImageFromRGBImage<float>(colour), {third, high, 65535.0f, 255.0f});
    }
    {
        SCOPED_TRACE("double");
        check(createMonochromeImageFromRGBImage<double>(colour), {double(third), double(high), 65535.0, 255.0});
    }
    {
        SCOPED_TRACE("unsigned short");
        // Integer pixels lose the fraction: 4/3 becomes 1 and 901/3 becomes 300. The full 65535
        // still fits unsigned short.
        check(createMonochromeImageFromRGBImage<unsigned short>(colour), {1, 300, 65535, 255});
    }
    {
        SCOPED_TRACE("int");
        check(createMonochromeImageFromRGBImage<int>(colour), {1, 300, 65535, 255});
    }
    {
        SCOPED_TRACE("unsigned int");
        check(createMonochromeImageFromRGBImage<unsigned int>(colour), {1, 300, 65535, 255});
    }
    {
        // The second pixel is the telling one: 300 would wrap to 300 - 256 = 44, while 65535 ends
        // up as 255 whether it wraps or saturates.
        SCOPED_TRACE("unsigned char");
        // Intensities above 255 saturate instead of wrapping.
        check(createMonochromeImageFromRGBImage<unsigned char>(colour), {1, 255, 255, 255});
    }
}
