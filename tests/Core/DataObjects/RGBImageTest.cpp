/*
 * Checks the RGB image type and its 16-bit pixel: conversion to and from packed colours,
 * saturating arithmetic, settings storage, construction, copying, bit depth and channel
 * extraction. Pixel-level tests come first, and the image tests then compare whole pixel vectors,
 * which relies on the pixel's equality. Many image tests begin from one shared 3 × 2 sample whose
 * mask, scales, attribute and scalar field differ from the defaults, so a part that is lost in a
 * copy shows up. Failing calls are checked by their exact exception message, often together with
 * the state the object keeps afterwards. Tables of cases run in a loop under a trace label that
 * names the failing row.
 */
#include "Core/DataObjects/RGBImage.h"

#include "Core/Buffer/FrameRGB32.h"
#include "Core/Common/Attr.h"
#include "Core/Common/Exception.h"
#include "Core/Common/SettingsDocument.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/MaskCheck.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Utils/LinearScale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;

namespace
{
using Size = Math::Size2T<unsigned int>;

// Returns the pixels by value, so a vector taken before an operation is a snapshot that later
// changes to the image cannot reach.
std::vector<Rgb16> Channels(const RGBImage& image)
{
    return image.GetPixels();
}

//! A 3 × 2 image of distinct pixels, one invalid mask flag, non-preset scales, an
//! attribute and a scalar field.
RGBImage Sample()
{
    std::vector<Rgb16> pixels;
    // Element i holds (10i + 1, 10i + 2, 10i + 3), so a swapped channel or position changes the
    // result. The last one, i = 5 at (2, 1), is (51, 52, 53).
    for (unsigned short i = 0; i < 6; ++i)
        pixels.emplace_back(static_cast<unsigned short>(10 * i + 1), static_cast<unsigned short>(10 * i + 2),
                            static_cast<unsigned short>(10 * i + 3));
    RGBImage image(pixels, 3, 2);
    // This is the single invalid flag in the sample. Tests that expect an invalid mask at (2, 1)
    // and a valid one elsewhere depend on it.
    image.SetMaskValid(2, 1, false);
    image.SetScaleX(Hn::LinearScale(2.0, 1.0, "mm", "x"));
    image.SetScaleY(Hn::LinearScale(3.0, -1.0, "mm", "y"));
    image.SetScaleI(Hn::LinearScale(0.5, 0.0, "lux", "brightness"));
    image.GetAttributes().setValue("Camera", QStringLiteral("north"));
    image.GetScalarFields().Add(QStringLiteral("weight"), 1.5f);
    return image;
}

// Makes a uniform channel with a fully valid mask. Channels of the same size differ in their pixel
// value alone, so a test can spoil one property at a time.
Image<unsigned short> Channel(const Size& size, unsigned short value)
{
    return Image<unsigned short>(size, value, true);
}
} // namespace

// Rgb16 ---------------------------------------------------------------------------------

TEST(Rgb16, FromPackedColours)
{
    // Each row is run through both the constructor and the assignment from a packed colour, which
    // must agree.
    struct Case
    {
        std::uint32_t packed;
        Rgb16 expected;
    };
    // clang-format off
    const Case cases[] = {
        {0xFF123456u, {18, 52, 86}}, // the top byte does not count
        {0x00123456u, {18, 52, 86}},
        {0x00FF0000u, {255, 0, 0}},
        {0x0000FF00u, {0, 255, 0}},
        {0x000000FFu, {0, 0, 255}},
        {0xFFFFFFFFu, {255, 255, 255}},
        {0u,          {0, 0, 0}},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.packed);
        EXPECT_EQ(Rgb16(c.packed), c.expected);
        // No expected colour contains a 7, so a channel that the assignment failed to write would
        // be noticed.
        Rgb16 assigned(7, 7, 7);
        assigned = c.packed;
        EXPECT_EQ(assigned, c.expected);
    }
}

// Channels hold 16 bits but packed forms have 8 bits each, so larger values are clamped to 255
// rather than scaled or cut off.
TEST(Rgb16, PackingSaturatesEachChannelAt255)
{
    struct Case
    {
        Rgb16 pixel;
        // The initialisers list blue first, then green, red and a zero fourth byte. Pixel {18, 52,
        // 86} is therefore expected as {86, 52, 18, 0}.
        RgbQuad quad{};
    };
    // clang-format off
    const Case cases[] = {
        {{18, 52, 86},     {86, 52, 18, 0}},
        {{255, 255, 255},  {255, 255, 255, 0}},
        {{300, 2, 1},      {1, 2, 255, 0}}, // 300 is not written as its low byte 44
        {{256, 0, 0},      {0, 0, 255, 0}}, // nor 256 as 0
        {{0, 65535, 511},  {255, 255, 0, 0}},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pixel.red << ' ' << c.pixel.green << ' ' << c.pixel.blue);
        EXPECT_EQ(c.pixel.ToRgbQuad(), c.quad);
        const std::uint32_t packed = c.pixel.ToPacked();
        // Blue sits in the lowest byte and red in bits 16 to 23, with the top byte zero. Pixel
        // {300, 2, 1} gives 1 | 2 << 8 | 255 << 16 = 0xFF0201.
        EXPECT_EQ(packed, c.quad.blue | (std::uint32_t(c.quad.green) << 8) | (std::uint32_t(c.quad.red) << 16));
        // The pixel goes to x = 1 beside a black one, so reading the wrong element would give
        // zeros instead of the expected quad.
        RGBImage image(Size(2, 1), Rgb16(), true);
        image.SetPixel(1, 0, c.pixel);
        EXPECT_EQ(image.GetPixelAsRGBQUAD(1, 0), c.quad);
    }
}

TEST(Rgb16, AgreesWithTheColourFrameOnRandomPackedValues)
{
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 random(130);
    BufferApi::C_FrameRGB32 frame(64, 4, 1);
    // Fills the frame through its raw memory, one 32-bit value per pixel. Pixel (x, y) is then
    // value y × 64 + x, which the loop below uses to compare both decoders on the same input.
    auto* quads = static_cast<std::uint32_t*>(frame.GetRawPointer(0));
    for (unsigned int i = 0; i < 64 * 4; ++i)
        quads[i] = random();
    for (unsigned int y = 0; y < 4; ++y)
        for (unsigned int x = 0; x < 64; ++x)
        {
            const Rgb16 pixel(quads[y * 64 + x]);
            EXPECT_EQ(pixel.red, frame.GetRed(x, y, 0));
            EXPECT_EQ(pixel.green, frame.GetGreen(x, y, 0));
            EXPECT_EQ(pixel.blue, frame.GetBlue(x, y, 0));
            // Channels of 8 bits pack back to the low 24 bits.
            EXPECT_EQ(pixel.ToPacked(), quads[y * 64 + x] & 0xFFFFFFu);
        }
}

TEST(Rgb16, SaturatingArithmeticAndIntensity)
{
    // A difference below zero stops at 0: 10 - 20 gives 0, 20 - 10 gives 10 and 30 - 40 gives 0.
    EXPECT_EQ(Rgb16(10, 20, 30) - Rgb16(20, 10, 40), Rgb16(0, 10, 0));
    // 65000 + 1000 is 66000, which would wrap to 464 in 16 bits; the sum stops at 65535 instead.
    EXPECT_EQ(Rgb16(65000, 0, 1) + Rgb16(1000, 0, 1), Rgb16(65535, 0, 2));
    EXPECT_EQ(Rgb16(65535, 65535, 65535) + Rgb16(65535, 1, 0), Rgb16(65535, 65535, 65535));
    Rgb16 pixel(5, 6, 7);
    pixel += Rgb16(1, 2, 3);
    EXPECT_EQ(pixel, Rgb16(6, 8, 10));
    // From (6, 8, 10) this leaves 6 - 7 → 0, 8 - 8 → 0 and 10 - 9 → 1, so the compound form clamps
    // like the binary one.
    pixel -= Rgb16(7, 8, 9);
    EXPECT_EQ(pixel, Rgb16(0, 0, 1));
    EXPECT_NE(Rgb16(1, 2, 3), Rgb16(1, 2, 4));

    // The intensity is the mean of the three channels as a float. (1 + 1 + 2) / 3 must keep its
    // fraction, where integer division would give 1.
    EXPECT_EQ(Rgb16(1, 1, 2).Intensity(), 4.0f / 3.0f);
    // The channel sum here is 196605, beyond 16 bits, so it has to be formed in a wider type
    // before the division by 3.
    EXPECT_EQ(Rgb16(65535, 65535, 65535).Intensity(), 65535.0f);
    // The largest value is placed in green, then blue, then red, so every channel has to take part
    // in the comparison.
    EXPECT_EQ(Rgb16(3, 9, 4).maxComponent(), 9);
    EXPECT_EQ(Rgb16(3, 2, 40).maxComponent(), 40);
    EXPECT_EQ(Rgb16(50, 2, 40).maxComponent(), 50);
}

TEST(Rgb16, SettingsRoundTripAndForeignNodes)
{
    Storage::SettingsStringBasedDocument document;
    Rgb16(1, 300, 65535).SerializeTo(document);
    EXPECT_EQ(document.GetClass(), QStringLiteral("RGB16"));
    EXPECT_EQ(document.GetVersion(), 1u);
    EXPECT_EQ(document.GetClass(QStringLiteral("Green")), QStringLiteral("uint16"));

    // Rebuilds the document from its text, so the round trip covers the string form and not just
    // the tree in memory.
    Storage::SettingsStringBasedDocument reread(document.ToString());
    Rgb16 read(9, 9, 9);
    read.DeserializeFrom(reread);
    EXPECT_EQ(read, Rgb16(1, 300, 65535));

    // A missing channel reads 0.
    reread.Remove(QStringLiteral("Blue"));
    // The pixel still holds blue 65535 from the previous read. Getting 0 shows that a missing
    // channel is overwritten and does not keep its old value.
    read.DeserializeFrom(reread);
    EXPECT_EQ(read, Rgb16(1, 300, 0));

    // Another version or class leaves the pixel as it was.
    Storage::SettingsStringBasedDocument version2(document.ToString());
    // Both documents still contain valid channels 1, 300 and 65535. The version or the class alone
    // must make the read stop before any channel is taken.
    version2.SetVersion(2);
    Storage::SettingsStringBasedDocument otherClass(document.ToString());
    otherClass.SetClass(QStringLiteral("RGB8"));
    for (const Storage::Settings* node :
         {static_cast<Storage::Settings*>(&version2), static_cast<Storage::Settings*>(&otherClass)})
    {
        Rgb16 kept(4, 5, 6);
        kept.DeserializeFrom(*node);
        EXPECT_EQ(kept, Rgb16(4, 5, 6));
    }
}

// Construction ----------------------------------------------------------------------------

TEST(RGBImage, ConstructorsFromColourListAndPackedColours)
{
    const RGBImage filled(3, 2, Rgb16(1, 2, 3), false);
    EXPECT_EQ(filled.GetWidth(), 3u);
    EXPECT_EQ(filled.GetHeight(), 2u);
    // The raw size counts channel values: 3 × 2 pixels × 3 channels = 18.
    EXPECT_EQ(filled.GetRawSize(), 18u);
    EXPECT_EQ(Channels(filled), std::vector<Rgb16>(6, Rgb16(1, 2, 3)));
    // The last constructor argument sets the initial mask state for the whole image, so false here
    // leaves no pixel valid.
    EXPECT_FALSE(AllValuesValid(filled.GetMask()));
    EXPECT_FALSE(filled.IsMaskValid(0, 0));
    EXPECT_EQ(filled.GetScaleX(), Hn::LinearScale(Hn::ScalePreset::X));
    EXPECT_EQ(filled.GetScaleY(), Hn::LinearScale(Hn::ScalePreset::Y));
    EXPECT_EQ(filled.GetScaleI(), Hn::LinearScale(Hn::ScalePreset::I));
    EXPECT_TRUE(filled.GetAttributes().isEmpty());
    EXPECT_TRUE(filled.GetScalarFields().empty());
    EXPECT_EQ(filled.GetScalarFields().GetSizeOfScalarFields().width, 3u);

    // Row-major: pixel (x, y) is element y × width + x.
    const std::vector<unsigned int> packed = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112};
    const RGBImage fromPacked(packed.data(), 3, 2);
    // Element 0 × 3 + 2 = 2 is 0x070809. The point (0, 1) below is element 1 × 3 + 0 = 3, which is
    // 0x0A0B0C, or (10, 11, 12).
    EXPECT_EQ(fromPacked(2, 0), Rgb16(7, 8, 9));
    EXPECT_EQ(fromPacked.GetPixel(Math::Point2T<unsigned int>(0, 1)), Rgb16(10, 11, 12));
    EXPECT_EQ(fromPacked.index(1, 1), 4u);
    EXPECT_TRUE(AllValuesValid(fromPacked));
    const RGBImage fromList(Channels(fromPacked), Size(3, 2));
    EXPECT_EQ(Channels(fromList), Channels(fromPacked));

    // A null colour pointer is accepted and gives black pixels; the dimensions still decide how
    // many there are.
    const RGBImage black(static_cast<const unsigned int*>(nullptr), 2, 2);
    EXPECT_EQ(Channels(black), std::vector<Rgb16>(4, Rgb16(0, 0, 0)));

    // 11 pixels for 3 × 4.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { RGBImage(std::vector<Rgb16>(11), 3, 4); }),
              QStringLiteral("Invalid sizes"));
    // One pixel too many is refused just like one too few, and the overload taking a size object
    // makes the same check.
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([] { RGBImage(std::vector<Rgb16>(13), Size(3, 4)); }),
              QStringLiteral("Invalid sizes"));
}

TEST(RGBImage, FromThreeChannelImages)
{
    const Size size(2, 2);
    Image<unsigned short> red = Channel(size, 1);
    Image<unsigned short> green = Channel(size, 2);
    Image<unsigned short> blue = Channel(size, 3);
    // The odd values sit at (1, 1) in red and (0, 1) in blue, so mixing up channels or swapping x
    // and y changes the merged pixels.
    red.SetPixel(1, 1, 100);
    blue.SetPixel(0, 1, 300);
    // A pixel of the result is valid when it is valid in all the channels. Red spoils (0, 0) and
    // blue spoils (1, 0), so both must come out invalid.
    red.SetMaskValid(0, 0, false);
    blue.SetMaskValid(1, 0, false);
    // The scales must match across the channels or the constructor throws, so the same X scale is
    // given to all three.
    for (Image<unsigned short>* channel : {&red, &green, &blue})
        channel->SetScaleX(Hn::LinearScale(2.0, 0.0, "mm", "x"));
    // Only the red image gets an attribute and a scalar field here; the merged image is expected
    // to carry both.
    red.GetAttributes().setValue("Source", QStringLiteral("red"));
    red.GetScalarFields().Add(QStringLiteral("weight"), 2.0f);

    const RGBImage image(red, green, blue);
    EXPECT_EQ(image(0, 0), Rgb16(1, 2, 3));
    EXPECT_EQ(image(1, 1), Rgb16(100, 2, 3));
    EXPECT_EQ(image(0, 1), Rgb16(1, 2, 300));
    EXPECT_FALSE(image.IsMaskValid(0, 0));
    EXPECT_FALSE(image.IsMaskValid(1, 0));
    EXPECT_TRUE(image.IsMaskValid(0, 1));
    EXPECT_TRUE(image.IsMaskValid(1, 1));
    EXPECT_EQ(image.GetScaleX(), red.GetScaleX());
    EXPECT_EQ(image.GetAttributes().attributeValue("Source").value<QString>(), QStringLiteral("red"));
    EXPECT_TRUE(image.GetScalarFields().Contains(QStringLiteral("weight")));
    // With no camera attribute the depth comes from the largest channel value. 300 lies between
    // 256 and 511, so it needs 9 bits.
    EXPECT_EQ(image.GetBitDepth(), 9); // 300

    // Checked in order: sizes, then X, Y and intensity scales.
    struct Case
    {
        const char* name;
        // Changes the green and blue images in place, while red stays the reference they are
        // compared with.
        std::function<void(Image<unsigned short>&, Image<unsigned short>&)> spoil;
        QString message;
    };
    const Hn::LinearScale other(5.0, 0.0, "m", "other");
    const Case cases[] = {
        {"size", [](auto&, auto& b) { b = Image<unsigned short>(Size(2, 3), 0, true); },
         QStringLiteral("Size of the R/G/B frames aren't equal")},
        {"size before scales",
         [&](auto& g, auto& b) {
             // Two properties are wrong at once here, and the message reveals which check ran
             // first. The later rows that spoil both images fix the rest of the order in the same
             // way.
             g.SetScaleX(other);
             b = Image<unsigned short>(Size(3, 2), 0, true);
         },
         QStringLiteral("Size of the R/G/B frames aren't equal")},
        {"x", [&](auto&, auto& b) { b.SetScaleX(other); }, QStringLiteral("X scale of the R/G/B frames aren't equal")},
        {"x before y",
         [&](auto& g, auto& b) {
             g.SetScaleY(other);
             b.SetScaleX(other);
         },
         QStringLiteral("X scale of the R/G/B frames aren't equal")},
        {"y", [&](auto& g, auto&) { g.SetScaleY(other); }, QStringLiteral("Y scale of the R/G/B frames aren't equal")},
        {"y before i",
         [&](auto& g, auto& b) {
             g.SetScaleI(other);
             b.SetScaleY(other);
         },
         QStringLiteral("Y scale of the R/G/B frames aren't equal")},
        {"i", [&](auto&, auto& b) { b.SetScaleI(other); }, QStringLiteral("I scale of the R/G/B frames aren't equal")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Fresh channels for each row keep the damage of one case from reaching the next.
        Image<unsigned short> g = Channel(size, 2);
        Image<unsigned short> b = Channel(size, 3);
        c.spoil(g, b);
        const Image<unsigned short> r = Channel(size, 1);
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { RGBImage(r, g, b); }), c.message);
    }
}

// Copies ----------------------------------------------------------------------------------

TEST(RGBImage, CopiesShareNothing)
{
    RGBImage source = Sample();
    // The sample's largest channel is 53, which would give a depth of 8. Reading 12 from a copy
    // therefore proves that the set depth was copied and not worked out again.
    source.SetBitDepth(12);
    const RGBImage copied(source);
    // Starts as 1 × 1, so the assignment has to replace the size and storage as well as the pixel
    // values.
    RGBImage assigned(1, 1, Rgb16(), true);
    assigned = source;
    const RGBImage::UPtr created = source.CreateCopy();

    for (const RGBImage* copy : std::vector<const RGBImage*>{&copied, &assigned, created.get()})
    {
        EXPECT_EQ(Channels(*copy), Channels(source));
        EXPECT_EQ(copy->GetBitDepth(), 12);
        EXPECT_EQ(copy->GetScaleX(), source.GetScaleX());
        EXPECT_EQ(copy->GetScaleY(), source.GetScaleY());
        EXPECT_EQ(copy->GetScaleI(), source.GetScaleI());
        EXPECT_FALSE(copy->IsMaskValid(2, 1));
        EXPECT_TRUE(copy->GetAttributes().contains("Camera"));
        EXPECT_TRUE(copy->GetScalarFields().Contains(QStringLiteral("weight")));
        // Own storage everywhere.
        EXPECT_NE(copy->GetRawPointer(), source.GetRawPointer());
        EXPECT_NE(copy->GetMask().GetRawPointer(), source.GetMask().GetRawPointer());
        EXPECT_NE(&copy->GetAttributes(), &source.GetAttributes());
        EXPECT_NE(copy->GetScalarFields().Get(QStringLiteral("weight")).get(),
                  source.GetScalarFields().Get(QStringLiteral("weight")).get());
    }

    // Changes of the source reach none of the copies.
    source.SetPixel(0, 0, Rgb16(999, 999, 999));
    source.SetMaskValid(0, 0, false);
    source.GetScaleX().setOffset(42.0);
    source.GetAttributes().setValue("Camera", QStringLiteral("south"));
    // Writes into the field object itself. Copies that shared the field, instead of owning one,
    // would now read -1 and not 1.5.
    CastScalarFieldTo<float>(*source.GetScalarFields()[QStringLiteral("weight")]).SetPixel(0, 0, -1.0f);
    for (const RGBImage* copy : std::vector<const RGBImage*>{&copied, &assigned, created.get()})
    {
        // Compares with a newly built sample because the source no longer holds its original
        // pixel.
        EXPECT_EQ((*copy)(0, 0), Sample()(0, 0));
        EXPECT_TRUE(copy->IsMaskValid(0, 0));
        EXPECT_EQ(copy->GetScaleX().getOffset(), 1.0);
        EXPECT_EQ(copy->GetAttributes().attributeValue("Camera").value<QString>(), QStringLiteral("north"));
        EXPECT_EQ(CastScalarFieldTo<float>(*copy->GetScalarFields().Get(QStringLiteral("weight"))).GetPixel(0, 0),
                  1.5f);
    }

    // A move takes the parts over.
    const Rgb16* pixels = source.GetRawPointer();
    // The address was noted before the move. Finding it again in the new image shows that the
    // pixel storage was handed over without copying.
    const RGBImage moved(std::move(source));
    EXPECT_EQ(moved.GetRawPointer(), pixels);
    EXPECT_EQ(moved.GetBitDepth(), 12);
    assigned = std::move(const_cast<RGBImage&>(moved));
    EXPECT_EQ(assigned.GetRawPointer(), pixels);
    EXPECT_EQ(assigned.GetWidth(), 3u);
}

TEST(RGBImage, DeepCopyFromAndSetAttributes)
{
    const RGBImage source = Sample();
    // The target needs the same width and height as the source, since this copy works within the
    // existing size and throws otherwise.
    RGBImage target(3, 2, Rgb16(), true);
    target.SetBitDepth(16);
    target.GetAttributes().setValue("Old", 1);
    target.DeepCopyFrom(source);
    EXPECT_EQ(Channels(target), Channels(source));
    EXPECT_FALSE(target.IsMaskValid(2, 1));
    EXPECT_EQ(target.GetScaleY(), source.GetScaleY());
    EXPECT_EQ(target.GetScaleI(), source.GetScaleI());
    EXPECT_TRUE(target.GetScalarFields().Contains(QStringLiteral("weight")));
    EXPECT_FALSE(target.GetAttributes().contains("Old"));
    EXPECT_TRUE(target.GetAttributes().contains("Camera"));
    EXPECT_EQ(target.GetBitDepth(), 16); // the target's own

    // 2 × 3 also has six pixels, yet it is refused: this copy compares width and height, while the
    // arithmetic operators accept equal pixel counts.
    RGBImage other(2, 3, Rgb16(5, 5, 5), true);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { other.DeepCopyFrom(source); }),
              QStringLiteral("Source RGB image has different size"));
    // The size is checked before anything is written, so a refused copy leaves the target's pixel
    // as it was.
    EXPECT_EQ(other(0, 0), Rgb16(5, 5, 5));

    // Given its own store, or itself, an image keeps its attributes.
    target.SetAttributes(target.GetAttributes());
    EXPECT_TRUE(target.GetAttributes().contains("Camera"));
    target.DeepCopyFrom(target);
    EXPECT_TRUE(target.GetAttributes().contains("Camera"));
    EXPECT_EQ(Channels(target), Channels(source));

    AttributesContainer replacement;
    replacement.setValue("New", 2);
    // Replaces the whole store and does not merge, so "Camera" disappears when "New" arrives.
    target.SetAttributes(replacement);
    EXPECT_FALSE(target.GetAttributes().contains("Camera"));
    EXPECT_EQ(target.GetAttributes().attributeValue("New").value<int>(), 2);
}

TEST(RGBImage, AssigningAColourAndPlanes)
{
    RGBImage image = Sample();
    image = Rgb16(7, 8, 9);
    EXPECT_EQ(Channels(image), std::vector<Rgb16>(6, Rgb16(7, 8, 9)));
    EXPECT_FALSE(image.IsMaskValid(2, 1)); // only the pixels change
    // The image has a depth of one and returns itself as the plane for both indices tried, 5 as
    // well as 0.
    EXPECT_EQ(&image.getPlane(5), &image);
    EXPECT_EQ(&std::as_const(image).getPlane(0), &image);
    EXPECT_EQ(image.GetDepth(), 1u);
    // Valid positions run from 0 up to width - 1 and height - 1. In this 3 × 2 image (2, 1) is the
    // last one, and x = 3 or y = 2 is outside.
    EXPECT_TRUE(image.IsValidPosition(2, 1));
    EXPECT_FALSE(image.IsValidPosition(3, 0));
    EXPECT_FALSE(image.IsValidPosition(0, 2));
}

// Bit depth and colour range ---------------------------------------------------------------

TEST(RGBImage, BitDepth)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        unsigned short largestChannel;
        // When empty, the attribute is not set and the depth comes from the pixels. When set, it
        // wins over them: 4095 gives 12 even though a channel holds 65535.
        std::optional<double> cameraMaxIntensity;
        // The depth is the number of bits the maximum needs, kept within 8 to 16. 4095 fits in 12
        // bits and 4096 needs 13, while negative and not-a-number maxima give 8 and huge ones 16.
        unsigned short expected;
    };
    // clang-format off
    const Case cases[] = {
        {"largest 0",          0,     {},        8},
        {"largest 255",        255,   {},        8},
        {"largest 256",        256,   {},        9},
        {"largest 4095",       4095,  {},        12},
        {"largest 4096",       4096,  {},        13},
        {"largest 65535",      65535, {},        16},
        {"camera 65535",       0,     65535.0,   16},
        {"camera 4095",        65535, 4095.0,    12},
        {"camera 255",         300,   255.0,     8},
        {"camera 1e12",        0,     1e12,      16},
        {"camera infinite",    0,     inf,       16},
        {"camera not a number",0,     std::numeric_limits<double>::quiet_NaN(), 8},
        {"camera negative",    300,   -5.0,      8},
        {"camera -infinite",   0,     -inf,      8},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RGBImage image(2, 2, Rgb16(), true);
        image.SetPixel(1, 1, Rgb16(0, c.largestChannel, 0));
        // The attribute has to be in place before the first depth query, because that query fixes
        // the result.
        if (c.cameraMaxIntensity)
            image.GetAttributes().setValue(Attr::cameraMaxIntensity, *c.cameraMaxIntensity);
        EXPECT_EQ(image.GetBitDepth(), c.expected);
    }

    // The attribute as text is read as a number.
    RGBImage text(1, 1, Rgb16(), true);
    text.GetAttributes().setValue(Attr::cameraMaxIntensity, QStringLiteral("1023"));
    // 1023 is 2^10 - 1, so it needs exactly 10 bits.
    EXPECT_EQ(text.GetBitDepth(), 10);

    // An image without pixels.
    EXPECT_EQ(RGBImage(0, 0, Rgb16(), true).GetBitDepth(), 8);

    // Kept once determined, until set.
    RGBImage image(2, 1, Rgb16(10, 10, 10), true);
    EXPECT_EQ(image.GetBitDepth(), 8);
    // This value would need 16 bits if the depth were determined now. The first query has already
    // stored 8, and writing pixels does not reset it.
    image.SetPixel(0, 0, Rgb16(65535, 0, 0));
    EXPECT_EQ(image.GetBitDepth(), 8);
    for (unsigned short depth : {8, 16, 11})
    {
        image.SetBitDepth(depth);
        EXPECT_EQ(image.GetBitDepth(), depth);
    }
    // Each value lies outside the accepted range, and the depth must stay at 11, the last one set
    // by the loop above.
    for (unsigned short depth : {0, 7, 17, 65535})
    {
        SCOPED_TRACE(depth);
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { image.SetBitDepth(depth); }),
                  QStringLiteral("Bit depth must be between 8 and 16"));
        EXPECT_EQ(image.GetBitDepth(), 11);
    }
}

TEST(RGBImage, ApplyColorRange)
{
    RGBImage image(3, 1, Rgb16(), true);
    image.SetPixel(0, 0, Rgb16(255, 0, 100));
    image.SetPixel(1, 0, Rgb16(50, 600, 1));
    // Sets the output top to 255. Without it the depth would follow from the largest value, 600,
    // and the stretch would end at 1023.
    image.SetBitDepth(8);
    const std::vector<Rgb16> before = Channels(image);
    // A range whose upper end equals or lies below its lower end has no width to stretch, so the
    // call leaves the pixels alone.
    image.ApplyColorRange(100, 100);
    image.ApplyColorRange(200, 100);
    EXPECT_EQ(Channels(image), before);

    // The factor is 255 / 510 = 0.5 and fractions are dropped: 255 → 127, 100 → 50, 50 → 25 and 1
    // → 0. The value 600 would give 300 and is held at 255.
    image.ApplyColorRange(0, 510);
    EXPECT_EQ(image(0, 0), Rgb16(127, 0, 50));
    EXPECT_EQ(image(1, 0), Rgb16(25, 255, 0)); // above the range: the top

    // The stretch reaches the bit depth's top; below the range gives 0.
    RGBImage deep(1, 1, Rgb16(100, 300, 50), true);
    deep.SetBitDepth(12);
    // Values map by (v - 100) × 4095 / 100. 100 gives 0, 300 would give 8190 and stops at 4095,
    // and 50 would be negative and becomes 0.
    deep.ApplyColorRange(100, 200);
    EXPECT_EQ(deep(0, 0), Rgb16(0, 4095, 0));
}

// Arithmetic --------------------------------------------------------------------------------

TEST(RGBImage, ArithmeticWithColoursAndImages)
{
    RGBImage image(4, 4, Rgb16(100, 200, 300), true);
    image += Rgb16(65535, 1, 0);
    EXPECT_EQ(image(3, 3), Rgb16(65535, 201, 300));
    // Clamping makes the steps irreversible. Red was 100, reached 65535 in the addition and now
    // drops to 0, not back to 100.
    image -= Rgb16(65535, 1, 400);
    EXPECT_EQ(image(3, 3), Rgb16(0, 200, 0));

    // Equal pixel counts are enough: 2 × 8 with 4 × 4.
    RGBImage other(2, 8, Rgb16(1, 2, 3), true);
    // Element 7 × 2 + 1 = 15 here is matched with element 3 × 4 + 3 = 15 of the 4 × 4 image, since
    // pixels are paired by index and not by position.
    other.SetPixel(1, 7, Rgb16(10, 10, 10));
    image += other;
    EXPECT_EQ(image(0, 0), Rgb16(1, 202, 3));
    EXPECT_EQ(image(3, 3), Rgb16(10, 210, 10)); // element 15 of both
    image -= other;
    EXPECT_EQ(image(0, 0), Rgb16(0, 200, 0));

    const std::vector<Rgb16> before = Channels(image);
    const RGBImage wrong(4, 5, Rgb16(1, 1, 1), true);
    // 20 pixels against 16 must fail in all three operations, and before the first pixel changes,
    // which the comparison with the snapshot confirms.
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { image += wrong; }, [&] { image -= wrong; },
             [&] { image.apply(wrong, [](const Rgb16& a, const Rgb16&) { return a; }); }})
    {
        EXPECT_EQ(thrownMessage<RTE::VerificationFailed>(operation), QStringLiteral("Invalid sizes"));
        EXPECT_EQ(Channels(image), before);
    }

    // The free operators leave both operands as they were.
    const RGBImage a(2, 1, Rgb16(10, 10, 10), true);
    const RGBImage b(1, 2, Rgb16(3, 4, 20), true);
    EXPECT_EQ(Channels(a + Rgb16(1, 2, 3)), std::vector<Rgb16>(2, Rgb16(11, 12, 13)));
    EXPECT_EQ(Channels(a - Rgb16(1, 2, 30)), std::vector<Rgb16>(2, Rgb16(9, 8, 0)));
    EXPECT_EQ(Channels(a + b), std::vector<Rgb16>(2, Rgb16(13, 14, 30)));
    EXPECT_EQ(Channels(a - b), std::vector<Rgb16>(2, Rgb16(7, 6, 0)));
    EXPECT_EQ(Channels(a), std::vector<Rgb16>(2, Rgb16(10, 10, 10)));
    EXPECT_EQ(Channels(b), std::vector<Rgb16>(2, Rgb16(3, 4, 20)));

    // apply visits the pixels in index order.
    RGBImage counted(3, 1, Rgb16(), true);
    unsigned short next = 0;
    // The callable's return value replaces the pixel. With the counter going up once per call,
    // element 2 ends as 3 only if it is visited third.
    counted.apply([&](const Rgb16&) {
        ++next;
        return Rgb16(next, 0, 0);
    });
    EXPECT_EQ(counted(2, 0), Rgb16(3, 0, 0));
}

// Channel images ------------------------------------------------------------------------------

TEST(RGBImage, ChannelAndIntensityImagesCarryTheCompanions)
{
    RGBImage source = Sample();
    // The sample pixel (11, 12, 13) has the whole mean 12. This one has the mean 4/3, so an
    // intensity image that rounded would be caught.
    source.SetPixel(1, 0, Rgb16(1, 1, 2));
    const Image<unsigned short> red = source.RedImage();
    const Image<unsigned short> green = source.GreenImage();
    const Image<unsigned short> blue = source.BlueImage();
    const Image<float> intensity = source.IntensityImage();
    for (unsigned int y = 0; y < 2; ++y)
        for (unsigned int x = 0; x < 3; ++x)
        {
            EXPECT_EQ(red.GetPixel(x, y), source(x, y).red);
            EXPECT_EQ(green.GetPixel(x, y), source(x, y).green);
            EXPECT_EQ(blue.GetPixel(x, y), source(x, y).blue);
            EXPECT_EQ(intensity.GetPixel(x, y), source(x, y).Intensity());
        }
    EXPECT_EQ(intensity.GetPixel(1, 0), 4.0f / 3.0f);

    // The base pointers let one loop check the integer channels and the float intensity image for
    // the same size, mask, scales, attribute and field.
    const std::vector<const ImageVariant*> images = {&red, &green, &blue, &intensity};
    for (const ImageVariant* image : images)
    {
        EXPECT_EQ(image->GetWidth(), 3u);
        EXPECT_EQ(image->GetHeight(), 2u);
        EXPECT_FALSE(image->GetMask().IsValid(2, 1));
        EXPECT_TRUE(image->GetMask().IsValid(1, 1));
        EXPECT_EQ(image->GetScaleX(), source.GetScaleX());
        EXPECT_EQ(image->GetScaleY(), source.GetScaleY());
        EXPECT_EQ(image->GetScaleI(), source.GetScaleI());
        EXPECT_EQ(image->GetAttributes().attributeValue("Camera").value<QString>(), QStringLiteral("north"));
        // A missing field ends the test here, because the comparison of field addresses below
        // means nothing without one.
        ASSERT_TRUE(image->GetScalarFields().Contains(QStringLiteral("weight")));
        EXPECT_NE(image->GetScalarFields().Get(QStringLiteral("weight")).get(),
                  source.GetScalarFields().Get(QStringLiteral("weight")).get());
    }

    // The callable computes each output value from a whole pixel, so images other than the plain
    // channels can be derived. Pixel (2, 0) has blue 23 and yields 46.
    const Image<unsigned short> doubled =
        source.channel<unsigned short>([](const Rgb16& p) { return static_cast<unsigned short>(2 * p.blue); });
    EXPECT_EQ(doubled.GetPixel(2, 0), 2 * source(2, 0).blue);
}

TEST(RGBImage, AllValuesValid)
{
    RGBImage image(3, 2, Rgb16(), true);
    EXPECT_TRUE(AllValuesValid(image));
    image.SetMaskValid(2, 1, false); // the last element
    EXPECT_FALSE(AllValuesValid(image));
    // An image without pixels has no invalid flag, so it counts as fully valid.
    EXPECT_TRUE(AllValuesValid(RGBImage(0, 0, Rgb16(), true)));
}
