// Bayer buffers to float intensity buffers: which buffers count as Bayer buffers, and the
// planes of the float buffer against a demosaicing written pixel by pixel from the rule.

#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BayerIntensityBuffer.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageVolume.h"

#include "RGBTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace DataObjects;
using namespace RGBTests;

namespace
{
// Fills an image with repeatable values from 0 to maxValue: the generator gives the same sequence
// for the same seed on every platform. maxValue must stay below the largest unsigned int, where
// adding 1 wraps to 0 and the modulo would divide by zero.
template <typename T>
Image<T> randomImage(unsigned int width, unsigned int height, unsigned int seed, unsigned int maxValue)
{
    std::mt19937 random(seed);
    Image<T> image(width, height, true);
    for (T& value : image)
        value = static_cast<T>(random() % (maxValue + 1));
    // Marks about a fifth of the pixels invalid, in a pattern that shifts with the seed. In the
    // top row, seed 11 masks x = 4 (15 % 5 = 0) and seed 12 masks x = 3, so mixed-up planes show
    // in the masks too.
    for (unsigned int y = 0; y < height; ++y)
        for (unsigned int x = 0; x < width; ++x)
            image.SetMaskValid(x, y, (x + 3 * y + seed) % 5 != 0);
    return image;
}

//! A frame of the planes; "RGBFrame" set to the text unless it is null.
template <typename T>
ImageVolume<T> volumeOf(std::vector<Image<T>> planes, const char* code)
{
    ImageVolume<T> volume(std::move(planes));
    // A null code leaves the attribute out altogether, which is a different case from the code
    // "0".
    if (code)
        volume.GetAttributes().setAV(Attr::rgbFrame, AttributeValue(std::string(code)));
    // A second attribute that has to survive the conversion while the code is removed.
    volume.GetAttributes().setAV("Camera", AttributeValue(std::string("frame")));
    return volume;
}

// Adds one global attribute, so that a test can see whether the conversion carries it over.
template <typename T>
ImageBuffer<T> bufferOf(std::vector<ImageVolume<T>> volumes)
{
    AttributesContainer global;
    global.setAV("Recording", AttributeValue(std::string("run 7")));
    return ImageBuffer<T>(std::move(volumes), global);
}

//! The intensity of the demosaiced mosaic, per pixel, straight from the rule.
std::vector<float> referenceIntensity(const Image<unsigned short>& mosaic, const char* cell)
{
    // The sum can reach 3 * 65535 = 196605, too much for 16 bits but still exact in a float. Only
    // the division rounds, so the tests can compare with plain equality.
    std::vector<float> intensity;
    for (const Rgb16& pixel : referenceDemosaic(mosaic, cell))
        intensity.push_back(static_cast<float>(unsigned(pixel.red) + unsigned(pixel.green) + unsigned(pixel.blue)) /
                            3.0f);
    return intensity;
}

// Pixels of 8 and 16 bits fit exactly into a float, so no tolerance is needed in comparisons.
template <typename T>
std::vector<float> asFloats(const Image<T>& image)
{
    return std::vector<float>(image.begin(), image.end());
}

// Turns the mask into text, so that two masks can be compared and a mismatch can be read in the
// test output.
std::string maskOf(const ImageVariant& image)
{
    return describe(image.GetMask());
}
} // namespace

TEST(BayerIntensityBuffer, RecognisesBayerPlanesByCodeAndPixelType)
{
    struct Case
    {
        const char* name;
        // Wrapped in a function so that each buffer is built only when its case runs.
        std::function<bool()> contains;
        bool expected;
    };
    // Builds a 16-bit buffer with one frame and one plane; only the code differs between the cases
    // that use it.
    const auto word = [](const char* code) {
        return BufferContainsBayerRGBBuffer(
            bufferOf<unsigned short>({volumeOf<unsigned short>({randomImage<unsigned short>(4, 4, 1, 999)}, code)}));
    };
    // A frame counts as Bayer when its code is positive and its pixels are 8-bit or 16-bit
    // integers. A missing code, 0 and -1 do not count, nor does a float frame with code 1.
    const std::vector<Case> cases = {
        {"no RGBFrame", [&] { return word(nullptr); }, false},
        {"RGBFrame 0", [&] { return word("0"); }, false},
        {"RGBFrame -1", [&] { return word("-1"); }, false},
        {"RGBFrame 1", [&] { return word("1"); }, true},
        {"RGBFrame 769", [&] { return word("769"); }, true},
        {"8-bit RGBFrame 513",
         [] {
             return BufferContainsBayerRGBBuffer(
                 bufferOf<unsigned char>({volumeOf<unsigned char>({randomImage<unsigned char>(4, 4, 2, 255)}, "513")}));
         },
         true},
        {"float RGBFrame 1",
         [] {
             return BufferContainsBayerRGBBuffer(
                 bufferOf<float>({volumeOf<float>({randomImage<float>(4, 4, 3, 999)}, "1")}));
         },
         false},
        {"second frame Bayer",
         [] {
             // One Bayer frame is enough, even if it is not the first.
             return BufferContainsBayerRGBBuffer(bufferOf<unsigned short>(
                 {volumeOf<unsigned short>({randomImage<unsigned short>(4, 4, 4, 99)}, nullptr),
                  volumeOf<unsigned short>({randomImage<unsigned short>(4, 4, 5, 99)}, "1")}));
         },
         true},
        {"no frames", [] { return BufferContainsBayerRGBBuffer(ImageBuffer<unsigned short>()); }, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.contains(), c.expected) << c.name;
}

TEST(BayerIntensityBuffer, PlainFrameStaysAndBayerFrameBecomesItsIntensity)
{
    const Image<unsigned short> plain0 = randomImage<unsigned short>(6, 4, 11, 65535);
    const Image<unsigned short> plain1 = randomImage<unsigned short>(6, 4, 12, 65535);
    const Image<unsigned short> mosaic = randomImage<unsigned short>(6, 4, 13, 65535);
    // Mixes a plain frame of two planes with a Bayer frame, so the conversion has to decide frame
    // by frame. Code 257 stands for the cell GR/BG in the check below.
    const ImageBuffer<unsigned short> source = bufferOf<unsigned short>(
        {volumeOf<unsigned short>({plain0, plain1}, nullptr), volumeOf<unsigned short>({mosaic}, "257")});
    ASSERT_TRUE(BufferContainsBayerRGBBuffer(source));

    const ImageBuffer<float> result = BayerRGBBufferToImageBuffer(source);
    ASSERT_EQ(result.getFrameCount(), 2u);
    EXPECT_EQ(result.GetGlobalAttributes().attributeValue("Recording").toStdString(), "run 7");

    const ImageVolume<float>& first = result.getFrame(0);
    ASSERT_EQ(first.GetDepth(), 2u);
    // Plain planes are only converted to float, without scaling, and they keep their masks.
    EXPECT_EQ(asFloats(first.getPlane(0)), asFloats(plain0));
    EXPECT_EQ(asFloats(first.getPlane(1)), asFloats(plain1));
    EXPECT_EQ(maskOf(first.getPlane(0)), maskOf(plain0));
    EXPECT_EQ(maskOf(first.getPlane(1)), maskOf(plain1));
    EXPECT_FALSE(first.GetAttributes().contains(Attr::rgbFrame));
    EXPECT_EQ(first.GetAttributes().attributeValue("Camera").toStdString(), "frame");

    const ImageVolume<float>& second = result.getFrame(1);
    ASSERT_EQ(second.GetDepth(), 1u);
    // Each result pixel is the mean of red, green and blue after demosaicing, not the raw mosaic
    // value.
    EXPECT_EQ(asFloats(second.getPlane(0)), referenceIntensity(mosaic, "GR/BG"));
    EXPECT_FALSE(second.GetAttributes().contains(Attr::rgbFrame));
    EXPECT_EQ(second.GetAttributes().attributeValue("Camera").toStdString(), "frame");

    // The source keeps its codes.
    EXPECT_TRUE(source.getFrame(1).GetAttributes().contains(Attr::rgbFrame));
}

TEST(BayerIntensityBuffer, EachBayerPlaneIsDemosaicedFromItsOwnPixels)
{
    for (const Arrangement& arrangement : arrangements())
    {
        // The width of 5 is odd, so the last column has no complete 2x2 cell and the border
        // handling is tested as well.
        const Image<unsigned short> plane0 = randomImage<unsigned short>(5, 6, 21, 4095);
        const Image<unsigned short> plane1 = randomImage<unsigned short>(5, 6, 22, 4095);
        // The temporary string behind c_str() lives until the end of this statement, and volumeOf
        // copies the text before that. Both planes share the code of their frame.
        const ImageBuffer<unsigned short> source = bufferOf<unsigned short>(
            {volumeOf<unsigned short>({plane0, plane1}, std::to_string(arrangement.code).c_str())});
        const ImageBuffer<float> result = BayerRGBBufferToImageBuffer(source);
        ASSERT_EQ(result.getFrameCount(), 1u);
        const ImageVolume<float>& frame = result.getFrame(0);
        ASSERT_EQ(frame.GetDepth(), 2u);
        // The planes have different seeds, so demosaicing the first one twice would fail on the
        // second check.
        EXPECT_EQ(asFloats(frame.getPlane(0)), referenceIntensity(plane0, arrangement.cell)) << arrangement.cell;
        EXPECT_EQ(asFloats(frame.getPlane(1)), referenceIntensity(plane1, arrangement.cell)) << arrangement.cell;
        EXPECT_FALSE(frame.GetAttributes().contains(Attr::rgbFrame));
    }
}

TEST(BayerIntensityBuffer, FloatPlanesWithCodeAreCopiedAndLoseTheCode)
{
    const Image<float> plane = randomImage<float>(3, 3, 31, 1000);
    // Float frames do not count as Bayer, so the values and the mask pass unchanged, yet the code
    // is still removed from the result.
    const ImageBuffer<float> result = BayerRGBBufferToImageBuffer(bufferOf<float>({volumeOf<float>({plane}, "1")}));
    ASSERT_EQ(result.getFrameCount(), 1u);
    EXPECT_EQ(asFloats(result.getFrame(0).getPlane(0)), asFloats(plane));
    EXPECT_EQ(maskOf(result.getFrame(0).getPlane(0)), maskOf(plane));
    EXPECT_FALSE(result.getFrame(0).GetAttributes().contains(Attr::rgbFrame));
}

TEST(BayerIntensityBuffer, RefusalsPassThrough)
{
    // An empty buffer is simply not Bayer for BufferContainsBayerRGBBuffer, but the conversion
    // itself throws.
    EXPECT_EQ(thrown([] { BayerRGBBufferToImageBuffer(ImageBuffer<unsigned short>()); }),
              "VerificationFailed: Image volume list is empty");
    EXPECT_EQ(thrown([] {
                  // One pixel wide and four high: a single side below 2 is enough for the refusal.
                  BayerRGBBufferToImageBuffer(bufferOf<unsigned short>(
                      {volumeOf<unsigned short>({randomImage<unsigned short>(1, 4, 41, 9)}, "1")}));
              }),
              "VerificationFailed: Image to small. Needs to be at least 2x2");
}
