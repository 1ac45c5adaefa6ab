// Colour images to and from buffer frames: the "RGBFrame" texts, the planes read, the
// frame kinds written, the predicates and the refusals. Every reader is checked to leave
// its buffer as it was.

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Attr.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BayerTransformer.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/RGBImageConversion.h"

#include "RGBTestSupport.h"
#include "support/BufferDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace DataObjects;
using namespace RGBTests;
using BufferApi::I_Buffer;
using BufferApi::I_Frame;
using TestSupport::describeBuffer;

namespace
{
using BufferPtr = std::unique_ptr<I_Buffer>;

// Resolves a component by name to its index, then to the memory of plane z. The cast is unchecked,
// so T must match the type the component was created with: unsigned char for the mask, float for
// "TS:Speed", the pixel type for pixels. The pointer is writable even though the frame is const,
// and both the sample builders and the comparisons use it.
template <typename T>
T* planeData(const I_Frame& frame, const std::string& component, unsigned int z)
{
    return static_cast<T*>(frame.GetComponentPlane(frame.GetComponentIndex(component), z)->GetDataPointer());
}

//! A buffer of one image frame of w × h × depth pixels of type T, numbered per plane, with
//! "RGBFrame" as text (none for null), a mask that differs per plane and a float typed
//! scalar "Speed" that differs per plane.
template <typename T>
BufferPtr bayerBuffer(unsigned int w, unsigned int h, unsigned int depth, const char* code, unsigned int seed = 1)
{
    BufferPtr buffer(BufferApi::CreateBuffer());
    // The data type follows T, so the same builder also makes the float frame that the reader must
    // refuse.
    I_Frame* frame = buffer->CreateFrameImage(w, h, depth, BufferApi::GetDataType<T>());
    // One generator with a fixed seed runs through all planes. The sequence of std::mt19937 is
    // laid down by the standard, so the pixels are the same on every run, while each plane gets
    // its own stretch of the sequence.
    std::mt19937 random(seed);
    for (unsigned int z = 0; z < depth; ++z)
    {
        T* pixels = planeData<T>(*frame, BufferApi::I_FrameImage::COMPONENT_PIXEL, z);
        // Widening w before multiplying keeps the count from wrapping in 32 bits. For the integer
        // types the cast keeps only the low 8 or 16 bits of each random number.
        for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
            pixels[i] = static_cast<T>(random());
    }
    // Null leaves the attribute absent, whereas "" stores an empty text. The code table in the
    // first test has a row for each.
    if (code != nullptr)
        BufferAttributes(*frame).setAV(Attr::rgbFrame, code);
    BufferAttributes(*frame).setAV("Camera", "colour");
    // The mask and the scalar component have to exist before the loop below fetches and fills
    // their planes.
    frame->CreateMask();
    BufferApi::CreateTypedScalarInFrame(frame, "Speed", BufferApi::DT_FLOAT);
    for (unsigned int z = 0; z < depth; ++z)
    {
        // The component is created as "Speed" but is found in the frame under the prefixed name
        // "TS:Speed".
        float* speed = planeData<float>(*frame, "TS:Speed", z);
        for (unsigned int y = 0; y < h; ++y)
            for (unsigned int x = 0; x < w; ++x)
            {
                // Adding z shifts the pattern by one pixel per plane, so a mask taken from the
                // wrong plane shows up: pixel (0, 0) is invalid in plane 0 but valid in planes 1
                // and 2.
                frame->SetMask(x, y, z, (x + y + z) % 3 != 0);
                // The value encodes plane and pixel. With w = 5, pixel (2, 1) of plane 2 holds 200
                // + 5 + 2 = 207. Values are unique across planes as long as a plane has at most
                // 100 pixels.
                speed[y * w + x] = float(100 * z + y * w + x);
            }
    }
    // The three scales differ in factor, offset, unit and description, so swapped axes cannot
    // compare equal.
    frame->SetScaleX(scale(0.5, 1, "mm", "x"));
    frame->SetScaleY(scale(0.25, 2, "mm", "y"));
    frame->SetScaleI(scale(3, 4, "counts", "light"));
    BufferAttributes(*buffer).setAV("Run", "7");
    return buffer;
}

//! The same with an RGB32 frame of random colours whose reserved byte is set.
BufferPtr rgb32Buffer(unsigned int w, unsigned int h, unsigned int depth, unsigned int seed = 3)
{
    // This buffer only lends its mask, typed scalars and scales. Its pixels are not used and it is
    // destroyed on return, so everything taken from it below is copied into the new buffer.
    BufferPtr buffer = bayerBuffer<unsigned char>(w, h, depth, nullptr, seed);
    BufferPtr rgb(BufferApi::CreateBuffer());
    auto* colour = rgb->CreateFrameRGB32(w, h, depth);
    std::mt19937 random(seed);
    // Or-ing in 0xFF000000 fills the top byte and leaves the three colour bytes random. A reader
    // that let that byte leak into a channel would then differ from GetRed, GetGreen and GetBlue.
    for (unsigned int z = 0; z < depth; ++z)
        for (unsigned int y = 0; y < h; ++y)
            for (unsigned int x = 0; x < w; ++x)
                colour->SetPixelInt32(x, y, z, int(random() | 0xFF000000u));
    // Mask, typed scalars, scales and attributes as the Bayer sample has them.
    const I_Frame& source = *buffer->GetFrame(0);
    // As in the Bayer sample, the components must be created before planeData can deliver memory
    // to copy into.
    colour->CreateMask();
    BufferApi::CreateTypedScalarInFrame(colour, "Speed", BufferApi::DT_FLOAT);
    for (unsigned int z = 0; z < depth; ++z)
    {
        // The mask is copied as one byte per pixel, so w * h is already the byte count. The float
        // plane below needs the factor sizeof(float).
        std::memcpy(planeData<unsigned char>(*colour, I_Frame::COMPONENT_MASK, z),
                    planeData<unsigned char>(source, I_Frame::COMPONENT_MASK, z), std::size_t(w) * h);
        std::memcpy(planeData<float>(*colour, "TS:Speed", z), planeData<float>(source, "TS:Speed", z),
                    std::size_t(w) * h * sizeof(float));
    }
    colour->SetScaleX(source.GetScaleX());
    colour->SetScaleY(source.GetScaleY());
    colour->SetScaleI(source.GetScaleI());
    BufferAttributes(*colour).setAV("Camera", "colour");
    BufferAttributes(*rgb).setAV("Run", "7");
    return rgb;
}

//! A Bayer image of plane z as the reader must see it: 16-bit pixels, the given code.
template <typename T>
Image<unsigned short> planeAsMosaic(const I_Frame& frame, unsigned int z, int code)
{
    Image<unsigned short> mosaic(frame.GetSizeX(), frame.GetSizeY(), true);
    const T* pixels = planeData<T>(frame, BufferApi::I_FrameImage::COMPONENT_PIXEL, z);
    // Values are widened, not scaled: an 8-bit 200 becomes 200, not a 16-bit equivalent. The
    // expected colours of 8-bit frames rest on this.
    for (std::size_t i = 0; i < mosaic.size(); ++i)
        mosaic[static_cast<unsigned long>(i)] = pixels[i];
    // The code goes in as an int, unlike the text a frame carries. The interpolation receives
    // nothing but this image, so the attribute is its only source for the arrangement.
    mosaic.GetAttributes().setValue<int>(Attr::rgbFrame, code);
    return mosaic;
}

//! Reads frame 0, plane z, and checks that the buffer is unchanged afterwards.
RGBImage readUnchanged(const I_Buffer& buffer, unsigned int z)
{
    // The description is a text of the buffer, so comparing two of them covers whatever
    // describeBuffer prints, and a failure shows the difference.
    const std::string before = describeBuffer(buffer);
    RGBImage image = createRGBImageFromBuffer(buffer, 0, z);
    EXPECT_EQ(describeBuffer(buffer), before) << "reading changed the buffer";
    // The image owns every part: changing it leaves the buffer as it is.
    const RGBImage kept(image);
    // The copy was taken first because the image is now altered on purpose in its mask, scale,
    // attributes and scalar fields. Callers get the untouched copy. If the copy shared its scalar
    // fields with the image, the "Speed" check in the plane test would find zeros instead of 100 *
    // z + 7.
    image.SetMaskValid(0, 0, !image.IsMaskValid(0, 0));
    image.GetScaleX().setOffset(-99);
    image.GetAttributes().setAV("Camera", "changed");
    // Zeroing works in place on the field's own storage, which is what would reveal a field that
    // merely points into the buffer.
    for (const QString& name : image.GetScalarFields().GetNames())
        image.GetScalarFields().Get(name)->InitializeWithZeros();
    EXPECT_EQ(describeBuffer(buffer), before) << "the image writes through to the buffer";
    return kept;
}

TEST(RGBImageFromBuffer, BayerCodesAreTheLeadingIntegerOfTheText)
{
    // Here `code` is the arrangement the reader must end up using, which need not be the number in
    // the text: "300" on 8-bit pixels is read as 1.
    struct Case
    {
        const char* text;
        bool eightBit;
        std::string failure; //!< empty: read with `code`
        int code;
    };
    const std::string invalid = "VerificationFailed: Invalid RGB frame";
    // clang-format off
    const std::vector<Case> cases = {
        {"1",              false, "",                                                  1},
        {"257abc",         false, "",                                                  257},
        {"257abc",         true,  "",                                                  257},
        {" \t+513",        false, "",                                                  513},
        {"769",            true,  "",                                                  769},
        {"300",            true,  "",                                                  1},
        {"300",            false, "VerificationFailed: Invalid RGBFrame attribute: 300", 0},
        {"abc",            false, invalid,                                             0},
        {"",               true,  invalid,                                             0},
        {nullptr,          false, invalid,                                             0},
        {"0",              true,  invalid,                                             0},
        {"-257",           false, invalid,                                             0},
        {"2147483648",     true,  invalid,                                             0},
        {"99999999999257", false, invalid,                                             0},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        // A std::string must not be built from a null pointer, so the missing text gets a label of
        // its own.
        SCOPED_TRACE(std::string(c.text == nullptr ? "(missing)" : c.text) + (c.eightBit ? " 8-bit" : " 16-bit"));
        const BufferPtr buffer =
            c.eightBit ? bayerBuffer<unsigned char>(6, 4, 1, c.text) : bayerBuffer<unsigned short>(6, 4, 1, c.text);
        const std::string before = describeBuffer(*buffer);
        if (!c.failure.empty())
        {
            // A refused case has no image to compare, so the loop goes on to the next row after
            // matching the exception text.
            EXPECT_EQ(thrown([&] { createRGBImageFromBuffer(*buffer, 0, 0); }), c.failure);
            continue;
        }
        const RGBImage image = readUnchanged(*buffer, 0);
        const I_Frame& frame = *buffer->GetFrame(0);
        // The expected mosaic is rebuilt from the raw plane with the code from the table,
        // independently of how the reader parsed the text.
        const Image<unsigned short> mosaic = c.eightBit ? planeAsMosaic<unsigned char>(frame, 0, c.code)
                                                        : planeAsMosaic<unsigned short>(frame, 0, c.code);
        EXPECT_EQ(describePixels(image), describePixels(BayerTransformer().interpolate3x3(mosaic)));
        // The caller's text stays as it was, and the image carries it.
        EXPECT_EQ(BufferAttributes(*buffer->GetFrame(0)).attributeValue(Attr::rgbFrame).toStdString(), c.text);
        // The image keeps the text itself, not the parsed number: "257abc" stays "257abc", and an
        // 8-bit "300" stays "300" although it was read as 1.
        EXPECT_EQ(image.GetAttributes().attributeValue(Attr::rgbFrame).toStdString(), c.text);
    }

    // clang-format off
    const std::vector<std::pair<const char*, int>> texts = {
        {"257abc", 257}, {"  -3", -3}, {"+12x", 12}, {"x12", 0}, {"", 0}, {"-", 0},
        {"2147483647", 2147483647}, {"2147483648", 0}, {"-2147483648", 0}, {"0000769", 769},
    };
    // clang-format on
    for (const auto& [text, code] : texts)
        EXPECT_EQ(parseBayerCode(QString::fromLatin1(text)), code) << text;
}

TEST(RGBImageFromBuffer, ThePlaneReadBringsItsOwnMaskAndTypedScalars)
{
    // The list is filled inside a lambda because unique_ptr can only be moved, and the elements of
    // a braced initialiser list can only be copied. The result can still be const.
    const std::vector<std::pair<std::string, BufferPtr>> buffers = [] {
        std::vector<std::pair<std::string, BufferPtr>> all;
        all.emplace_back("16-bit Bayer", bayerBuffer<unsigned short>(5, 4, 3, "513"));
        all.emplace_back("8-bit Bayer", bayerBuffer<unsigned char>(5, 4, 3, "1"));
        all.emplace_back("RGB32", rgb32Buffer(5, 4, 3));
        return all;
    }();
    for (const auto& [what, buffer] : buffers)
        for (unsigned int z = 0; z < 3; ++z)
        {
            SCOPED_TRACE(what + " plane " + std::to_string(z));
            const I_Frame& frame = *buffer->GetFrame(0);
            const RGBImage image = readUnchanged(*buffer, z);
            // Frame and image are compared pixel by pixel, with the frame's z fixed to the plane
            // that was read.
            for (unsigned int y = 0; y < 4; ++y)
                for (unsigned int x = 0; x < 5; ++x)
                    EXPECT_EQ(image.IsMaskValid(x, y), frame.GetMask(x, y, z)) << x << "," << y;
            // The image names the field "Speed", without the frame's "TS:" prefix. The cast yields
            // null if the field is missing or holds another type, hence the ASSERT before it is
            // dereferenced.
            const auto speed = std::dynamic_pointer_cast<const ScalarField<float>>(
                image.GetScalarFields().Get(QStringLiteral("Speed")));
            ASSERT_TRUE(speed);
            // Index 7 is pixel (2, 1) at width 5, so planes 0, 1 and 2 must give 7, 107 and 207.
            EXPECT_EQ((*speed)[7], float(100 * z + 7));
            EXPECT_EQ(describe(image.GetScaleX()), describe(frame.GetScaleX()));
            EXPECT_EQ(describe(image.GetScaleY()), describe(frame.GetScaleY()));
            EXPECT_EQ(describe(image.GetScaleI()), describe(frame.GetScaleI()));
            EXPECT_EQ(image.GetAttributes().attributeValue("Camera").toStdString(), "colour");

            if (what == "RGB32")
            {
                // A cast to a reference throws if the frame is of another kind, so a wrong sample
                // cannot slip through as a null pointer.
                const auto& colour = dynamic_cast<const BufferApi::I_FrameRGB32&>(frame);
                for (unsigned int y = 0; y < 4; ++y)
                    for (unsigned int x = 0; x < 5; ++x)
                        EXPECT_EQ(image(x, y),
                                  Rgb16(colour.GetRed(x, y, z), colour.GetGreen(x, y, z), colour.GetBlue(x, y, z)));
            }
            else
            {
                // The codes repeat the texts given to bayerBuffer in the list above and must
                // change together with them.
                const int code = what == "8-bit Bayer" ? 1 : 513;
                const Image<unsigned short> mosaic = what == "8-bit Bayer"
                                                         ? planeAsMosaic<unsigned char>(frame, z, code)
                                                         : planeAsMosaic<unsigned short>(frame, z, code);
                EXPECT_EQ(describePixels(image), describePixels(BayerTransformer().interpolate3x3(mosaic)));
            }
        }
}

TEST(RGBImageFromBuffer, RefusesWhatItCannotRead)
{
    const BufferPtr bayer = bayerBuffer<unsigned short>(4, 4, 3, "1");
    // The code is valid here, so the pixel type is the only reason left for the refusal.
    const BufferPtr floats = bayerBuffer<float>(4, 4, 1, "1");
    // Frame 0 has a single plane and is acceptable on its own, so the refusal proves that later
    // frames are looked at as well.
    const BufferPtr mixed = bayerBuffer<unsigned short>(4, 4, 1, "1");
    mixed->AddFrame(bayer->GetFrame(0)->CopyFrame(true)); // frame 1 has three planes
    const BufferPtr empty(BufferApi::CreateBuffer());
    const std::string planes = "NotImplemented: RGB image buffer doesn't support multiply z planes.";
    // clang-format off
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"OutOfRangeError: Frame index out of range", [&] { createRGBImageFromBuffer(*bayer, 1, 0); }},
        {"OutOfRangeError: Frame index out of range", [&] { createRGBImageFromBuffer(*empty, 0, 0); }},
        {"OutOfRangeError: Z-plane out of range",     [&] { createRGBImageFromBuffer(*bayer, 0, 3); }},
        {"Exception: Invalid RGB image type",         [&] { createRGBImageFromBuffer(*floats, 0, 0); }},
        {planes,                                      [&] { createRGBImageBufferFromBuffer(*bayer); }},
        {planes,                                      [&] { createRGBImageBufferFromBuffer(*mixed); }},
        {planes,                                      [&] { createRGBImageBufferUPtrFromBuffer(*mixed); }},
    };
    // clang-format on
    for (std::size_t k = 0; k < cases.size(); ++k)
        EXPECT_EQ(thrown(cases[k].second), cases[k].first) << "case " << k;
}

TEST(RGBImageFromBuffer, AnRGB32FrameIsUnpackedEvenWithACode)
{
    const BufferPtr buffer = rgb32Buffer(3, 2, 1);
    // The code 257 would be valid for a Bayer frame, so only the kind of the frame can decide that
    // no demosaicing takes place.
    BufferAttributes(*buffer->GetFrame(0)).setAV(Attr::rgbFrame, "257");
    const RGBImage image = readUnchanged(*buffer, 0);
    const auto& frame = dynamic_cast<const BufferApi::I_FrameRGB32&>(*buffer->GetFrame(0));
    // The 8-bit channels arrive in the 16-bit pixel unscaled.
    for (unsigned int y = 0; y < 2; ++y)
        for (unsigned int x = 0; x < 3; ++x)
            EXPECT_EQ(image(x, y), Rgb16(frame.GetRed(x, y, 0), frame.GetGreen(x, y, 0), frame.GetBlue(x, y, 0)));
}

TEST(RGBImageBufferFromBuffer, ReadsEveryFrameAndTheBufferAttributes)
{
    BufferPtr buffer = bayerBuffer<unsigned short>(4, 3, 1, "769", 1);
    const BufferPtr second = rgb32Buffer(6, 2, 1, 9);
    // The two frames differ in size and in kind, Bayer 4 × 3 and RGB32 6 × 2, so each has to be
    // read by its own properties. A copy is added, which leaves the second buffer with its own
    // frame.
    buffer->AddFrame(second->GetFrame(0)->CopyFrame(true));
    const std::string before = describeBuffer(*buffer);

    const RGBImageBuffer colour = createRGBImageBufferFromBuffer(*buffer);
    ASSERT_EQ(colour.getFrameCount(), 2u);
    // The single-frame reader, checked in the tests above, serves as the reference for the
    // whole-buffer reader.
    EXPECT_EQ(describeData(colour.getFrame(0)), describeData(createRGBImageFromBuffer(*buffer, 0, 0)));
    EXPECT_EQ(describeData(colour.getFrame(1)), describeData(createRGBImageFromBuffer(*buffer, 1, 0)));
    EXPECT_EQ(describe(colour.GetGlobalAttributes()), "Run=7\n");
    EXPECT_EQ(createRGBImageBufferUPtrFromBuffer(*buffer)->getFrameCount(), 2u);
    EXPECT_EQ(describeBuffer(*buffer), before);

    // The global store is a copy, not a view on the buffer.
    BufferAttributes(*buffer).setAV("Run", "8");
    EXPECT_EQ(describe(colour.GetGlobalAttributes()), "Run=7\n");

    // A buffer without frames gives a colour buffer without frames, with the attributes.
    BufferPtr empty(BufferApi::CreateBuffer());
    BufferAttributes(*empty).setAV("Run", "9");
    // Unlike createRGBImageFromBuffer, which throws for frame 0 of an empty buffer, the
    // whole-buffer reader accepts it and returns an empty result.
    const RGBImageBuffer none = createRGBImageBufferFromBuffer(*empty);
    EXPECT_EQ(none.getFrameCount(), 0u);
    EXPECT_EQ(describe(none.GetGlobalAttributes()), "Run=9\n");
}

TEST(RGBImageFromImage, DemosaicsSixteenAndEightBitImages)
{
    const Image<unsigned short> mosaic = randomMosaic(4, 4, 257, 11);
    Image<unsigned char> small(4, 4, true);
    // The cast keeps the low byte of each value, for example 300 becomes 44. Only the small image
    // matters from here on, so the loss does no harm.
    for (std::size_t i = 0; i < small.size(); ++i)
        small[static_cast<unsigned long>(i)] = static_cast<unsigned char>(mosaic[static_cast<unsigned long>(i)]);
    // The same 8-bit values in a 16-bit image, because the reference interpolation is fed 16-bit
    // mosaics.
    Image<unsigned short> smallWide = CreateImageCopyOfType<unsigned short>(small, true);

    EXPECT_EQ(describePixels(createRGBImageFromImage(mosaic)),
              describePixels(BayerTransformer().interpolate3x3(mosaic)));
    EXPECT_TRUE(mosaic.GetAttributes().contains(Attr::rgbFrame)) << "the source keeps its code";

    // An 8-bit image whose code names no arrangement is read with code 1.
    for (const auto& [code, readAs] : std::vector<std::pair<int, int>>{{513, 513}, {300, 1}})
    {
        // The two images get different codes in the second round: the source says 300 while the
        // reference says 1, the arrangement the reader has to fall back to.
        small.GetAttributes().setValue<int>(Attr::rgbFrame, code);
        smallWide.GetAttributes().setValue<int>(Attr::rgbFrame, readAs);
        EXPECT_EQ(describePixels(createRGBImageFromImage(small)),
                  describePixels(BayerTransformer().interpolate3x3(smallWide)))
            << code;
    }

    // Each image has one reason to be refused: a code without arrangement, no code at all, code 0,
    // and a pixel type that is not handled despite the valid code 257. A missing code ends in a
    // different exception here than for a buffer frame, where it counts as an invalid RGB frame.
    Image<unsigned short> unknown = randomMosaic(4, 4, 300, 1);
    Image<unsigned short> none(4, 4, true);
    Image<unsigned short> zero = randomMosaic(4, 4, 0, 1);
    Image<float> floats(4, 4, 0.0f, true);
    floats.GetAttributes().setValue<int>(Attr::rgbFrame, 257);
    EXPECT_EQ(thrown([&] { createRGBImageFromImage(unknown); }), "VerificationFailed: Invalid RGBFrame attribute: 300");
    EXPECT_EQ(thrown([&] { createRGBImageFromImage(none); }), "InvalidArgumentError: Attribute value is null.");
    EXPECT_EQ(thrown([&] { createRGBImageFromImage(zero); }), "VerificationFailed: Invalid RGB frame");
    EXPECT_EQ(thrown([&] { createRGBImageFromImage(floats); }), "Exception: not a rgb frame");
}

TEST(RGBImageBufferFromImageBuffer, DemosaicsPlaneZeroOfEveryVolume)
{
    // The two mosaics carry different codes, 1 and 769, so each must be demosaiced with its own
    // and not with that of the first.
    std::vector<std::unique_ptr<Image<unsigned short>>> images;
    images.push_back(std::make_unique<Image<unsigned short>>(randomMosaic(4, 2, 1, 1)));
    images.push_back(std::make_unique<Image<unsigned short>>(randomMosaic(4, 2, 769, 2)));
    AttributesContainer global;
    global.setAV("Run", "3");
    const ImageBuffer<unsigned short> mosaics(std::move(images), global);

    const RGBImageBuffer colour = createRGBImageBufferFromImageBuffer(mosaics);
    ASSERT_EQ(colour.getFrameCount(), 2u);
    // The reference is the single-image conversion of plane 0 of the same volume.
    for (unsigned int f = 0; f < 2; ++f)
        EXPECT_EQ(describePixels(colour.getFrame(f)),
                  describePixels(createRGBImageFromImage(mosaics.getFrame(f).getPlane(0))));
    EXPECT_EQ(describe(colour.GetGlobalAttributes()), "Run=3\n");

    // A later volume with two planes is refused, before anything is read.
    std::vector<std::unique_ptr<ImageVolume<unsigned short>>> volumes;
    // The first volume is acceptable, so the refusal must come from looking at the second one.
    volumes.push_back(std::make_unique<ImageVolume<unsigned short>>(randomMosaic(4, 2, 1, 1)));
    std::vector<Image<unsigned short>> two;
    two.push_back(randomMosaic(4, 2, 1, 2));
    two.push_back(randomMosaic(4, 2, 1, 3));
    volumes.push_back(std::make_unique<ImageVolume<unsigned short>>(std::move(two)));
    const ImageBuffer<unsigned short> deep(std::move(volumes), global);
    EXPECT_EQ(thrown([&] { createRGBImageBufferFromImageBuffer(deep); }),
              "NotImplemented: RGB image buffer doesn't support multiply z planes.");
}

// Writers ---------------------------------------------------------------------------------

std::string frameAttribute(const I_Frame& frame, const char* name)
{
    // The cast only satisfies BufferAttributes, which is built on a non-const frame. The attribute
    // is read and nothing is written.
    return BufferAttributes(const_cast<I_Frame&>(frame)).attributeValue(name).toStdString();
}

TEST(RGBImageToFrame, TheBitDepthChoosesTheFrameKind)
{
    struct Case
    {
        const char* what;
        unsigned int maxChannel;
        const char* cameraMax; //!< "CameraMaxIntensity" of the image, none for null
        bool forceBayer;
        BufferApi::E_DataType type;
        const char* writtenMax;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"8-bit",                     255, nullptr, false, BufferApi::DT_RGB,  "255"},
        {"8-bit forced",              255, nullptr, true,  BufferApi::DT_WORD, "65535"},
        {"9-bit",                     300, nullptr, false, BufferApi::DT_WORD, "65535"},
        {"12-bit camera",             255, "4095",  false, BufferApi::DT_WORD, "4095"},
        {"8-bit camera",              300, "255",   false, BufferApi::DT_RGB,  "255"},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RGBImage image = randomImage(6, 4, c.maxChannel, 4);
        // Random channels need not reach their upper limit, so one pixel is set to it. Without
        // this the 9-bit case could by chance hold nothing above 255.
        image(0, 0).red = static_cast<unsigned short>(c.maxChannel);
        if (c.cameraMax != nullptr)
            image.GetAttributes().setAV(Attr::cameraMaxIntensity, c.cameraMax);
        const auto frame = createFrameFromRGBImage(image, 513, c.forceBayer);
        EXPECT_EQ(frame->GetDataType(), c.type);
        EXPECT_EQ(frameAttribute(*frame, Attr::cameraMaxIntensity.c_str()), c.writtenMax);
        EXPECT_EQ(frameAttribute(*frame, "Name"), "frame 4");
        if (c.type == BufferApi::DT_WORD)
        {
            EXPECT_EQ(frameAttribute(*frame, "RGBFrame"), "513");
            EXPECT_TRUE(isBayerPatternImage(*frame));
            // The pixels are the mosaic of the pattern.
            const Image<unsigned short> mosaic = createBayerPatternImageFromRGBImage(image, 513);
            // Comparing the raw pixels with the separately made mosaic checks the stored data
            // itself, not just the attributes that describe it.
            const auto* pixels = planeData<unsigned short>(*frame, BufferApi::I_FrameImage::COMPONENT_PIXEL, 0);
            EXPECT_TRUE(std::equal(mosaic.begin(), mosaic.end(), pixels));
        }
        else
            EXPECT_FALSE(frame->GetAttribute(Attr::rgbFrame));
        // Companions go along whatever the kind.
        const BufferPtr buffer = createBufferFromRGBImage(image, 513, c.forceBayer);
        // Only the companions are compared after the round trip. The colours need not survive it,
        // since a mosaic keeps one channel per pixel and RGB32 cuts off at 255.
        const RGBImage back = createRGBImageFromBuffer(*buffer, 0, 0);
        EXPECT_EQ(describe(back.GetMask()), describe(image.GetMask()));
        EXPECT_EQ(describe(back.GetScalarFields()), describe(image.GetScalarFields()));
        EXPECT_EQ(describe(back.GetScaleX()) + describe(back.GetScaleY()) + describe(back.GetScaleI()),
                  describe(image.GetScaleX()) + describe(image.GetScaleY()) + describe(image.GetScaleI()));
    }
}

TEST(RGBImageToFrame, RGB32FramesSaturateChannelsAbove255)
{
    RGBImage image(3, 1, Rgb16(), true);
    // The values separate saturation from truncation: the low bytes of 300 and 256 are 44 and 0,
    // but both must be stored as 255. The last pixel lies within range and must pass unchanged.
    image(0, 0) = Rgb16(300, 2, 1);
    image(1, 0) = Rgb16(256, 255, 65535);
    image(2, 0) = Rgb16(18, 52, 86);
    const auto frame = createRGB32FrameFromRGBImage(image);
    const auto* quads = planeData<RgbQuad>(*frame, BufferApi::I_FrameImage::COMPONENT_PIXEL, 0);
    // The quad lists blue, green, red and then the reserved byte, so Rgb16(300, 2, 1) turns into
    // {1, 2, 255, 0}. The writer leaves the reserved byte at 0.
    EXPECT_EQ(quads[0], (RgbQuad{1, 2, 255, 0}));
    EXPECT_EQ(quads[1], (RgbQuad{255, 255, 255, 0}));
    EXPECT_EQ(quads[2], (RgbQuad{86, 52, 18, 0}));
    // The image's own conversion to a quad must follow the same order and saturation as the frame
    // writer.
    for (unsigned int x = 0; x < 3; ++x)
        EXPECT_EQ(quads[x], image.GetPixelAsRGBQUAD(x, 0)) << x;
    EXPECT_EQ(createRGBBufferFromRGBImage(image)->GetFrame(0)->GetDataType(), BufferApi::DT_RGB);
}

TEST(RGBImageToFrame, ABayerFrameNamesTheArrangementOfItsPixels)
{
    // An image read from a Bayer frame carries that frame's code; written for another
    // arrangement, the frame's code is the one its pixels were made for.
    const BufferPtr source = bayerBuffer<unsigned short>(6, 4, 1, "257");
    const RGBImage image = createRGBImageFromBuffer(*source, 0, 0);
    ASSERT_EQ(image.GetAttributes().attributeValue(Attr::rgbFrame).toStdString(), "257");

    // Forcing the Bayer kind makes the outcome independent of how large the interpolated channels
    // happen to be.
    const BufferPtr written = createBufferFromRGBImage(image, 1, true);
    // The carried "257" has to give way to "1". If it were left in the frame, the next reader
    // would interpolate the pixels with the wrong arrangement and get wrong colours.
    EXPECT_EQ(frameAttribute(*written->GetFrame(0), "RGBFrame"), "1");
    const RGBImage again = createRGBImageFromBuffer(*written, 0, 0);
    const RGBImage expected = BayerTransformer().interpolate3x3(createBayerPatternImageFromRGBImage(image, 1));
    EXPECT_EQ(describePixels(again), describePixels(expected));
}

TEST(RGBImageBufferToBuffer, OneFramePerImageAndTheGlobalAttributes)
{
    // The images differ in size and depth, so neither the frame kind nor the dimensions can be
    // taken from the first image for both.
    std::vector<RGBImage> images = {randomImage(4, 3, 255, 1), randomImage(5, 2, 4095, 2)};
    AttributesContainer global;
    global.setAV("Run", "12");
    const RGBImageBuffer colour(images, global);

    // Without forcing, the kind is chosen per image, so one buffer can hold an RGB32 frame next to
    // a Bayer frame.
    const BufferPtr mixed = createBufferFromRGBImageBuffer(colour, 769, false);
    ASSERT_EQ(mixed->GetFrameCount(), 2u);
    EXPECT_EQ(mixed->GetFrame(0)->GetDataType(), BufferApi::DT_RGB);
    EXPECT_EQ(mixed->GetFrame(1)->GetDataType(), BufferApi::DT_WORD);
    EXPECT_EQ(BufferAttributes(*mixed).attributeValue("Run").toStdString(), "12");

    // This writer has no such choice: the 4095-level image also becomes RGB32, with its channels
    // saturated.
    const BufferPtr rgb = createRGB32BufferFromRGBImageBuffer(colour);
    ASSERT_EQ(rgb->GetFrameCount(), 2u);
    EXPECT_EQ(rgb->GetFrame(1)->GetDataType(), BufferApi::DT_RGB);
    EXPECT_TRUE(isRGBBuffer(*rgb));
    EXPECT_FALSE(isRGBBuffer(*mixed) && isRGBFrame(*mixed->GetFrame(1)));

    // An empty colour buffer gives a buffer without frames that keeps the attributes.
    RGBImageBuffer none;
    none.GetGlobalAttributes().setAV("Run", "13");
    // A plain array can be initialised with temporaries of a move-only type, which a braced
    // std::vector could not.
    BufferPtr empties[] = {createBufferFromRGBImageBuffer(none, 1, true), createRGB32BufferFromRGBImageBuffer(none)};
    for (const BufferPtr& empty : empties)
    {
        EXPECT_EQ(empty->GetFrameCount(), 0u);
        EXPECT_EQ(BufferAttributes(*empty).attributeValue("Run").toStdString(), "13");
    }
}

TEST(RGBImageBufferToBuffer, BayerImageBufferSizesEveryVolumeByItsOwnFrame)
{
    // Both images have 12 pixels, 4 × 3 and 6 × 2. A volume sized after the wrong frame would
    // still have the right pixel count, so the full data description is compared below.
    std::vector<RGBImage> images = {randomImage(4, 3, 1000, 1), randomImage(6, 2, 1000, 2)};
    AttributesContainer global;
    global.setAV("Run", "5");
    const RGBImageBuffer colour(images, global);

    // No code is passed in; the mosaics are made for arrangement 1 and say so as an int attribute.
    const ImageBuffer<unsigned short> mosaics = createBayerPatternBufferFromRGBImageBuffer(colour);
    ASSERT_EQ(mosaics.getFrameCount(), 2u);
    for (unsigned int f = 0; f < 2; ++f)
    {
        SCOPED_TRACE(f);
        const auto& plane = static_cast<const Image<unsigned short>&>(mosaics.getFrame(f).getPlane(0));
        EXPECT_EQ(mosaics.getFrame(f).GetDepth(), 1u);
        EXPECT_EQ(describeData(plane), describeData(createBayerPatternImageFromRGBImage(images[f], 1)));
        EXPECT_EQ(plane.GetAttributes().attributeValue(Attr::rgbFrame).value<int>(), 1);
    }
    EXPECT_EQ(describe(mosaics.GetGlobalAttributes()), "Run=5\n");
    // The buffer writers turn an empty colour buffer into an empty buffer, but here an exception
    // is thrown, because an image buffer cannot be made from an empty volume list.
    EXPECT_EQ(thrown([] { createBayerPatternBufferFromRGBImageBuffer(RGBImageBuffer()); }),
              "VerificationFailed: Image volume list is empty");
}

TEST(RGBImageToFrame, WritersRefuseWhatTheMosaicingRefuses)
{
    // The image is one pixel wide and all its channels are default values, so the Bayer kind has
    // to be forced for the size check to be reached.
    const RGBImage narrow(1, 4, Rgb16(), true);
    // With levels up to 4000 the image takes the Bayer path even when it is not forced, and so the
    // code 2 is checked in the second case.
    const RGBImage deep = randomImage(3, 3, 4000, 1);
    EXPECT_EQ(thrown([&] { createFrameFromRGBImage(narrow, 1, true); }),
              "VerificationFailed: Image to small. Needs to be at least 2x2");
    EXPECT_EQ(thrown([&] { createFrameFromRGBImage(deep, 2, false); }),
              "VerificationFailed: Invalid RGBFrame attribute: 2");
    EXPECT_EQ(thrown([&] { createBufferFromRGBImage(deep, 0, true); }),
              "VerificationFailed: Invalid RGBFrame attribute: 0");
}

// Predicates ------------------------------------------------------------------------------

TEST(BayerPredicates, CodeAboveZeroAndPixelType)
{
    // Builds a 2 × 2 image of the wanted pixel type behind the common base pointer; any type other
    // than word and byte becomes a float image. The code is stored as an int, whereas the frames
    // below receive it as text, so the predicates are tried with both forms.
    const auto imageWith = [](BufferApi::E_DataType type, const char* code) -> std::unique_ptr<ImageVariant> {
        std::unique_ptr<ImageVariant> image;
        switch (type)
        {
        case BufferApi::DT_WORD:
            image = std::make_unique<Image<unsigned short>>(2, 2, true);
            break;
        case BufferApi::DT_BYTE:
            image = std::make_unique<Image<unsigned char>>(2, 2, true);
            break;
        default:
            image = std::make_unique<Image<float>>(2, 2, true);
        }
        if (code != nullptr)
            image->GetAttributes().setValue<int>(Attr::rgbFrame, std::stoi(code));
        return image;
    };
    // clang-format off
    const std::vector<std::tuple<BufferApi::E_DataType, const char*, bool, bool>> cases = {
        // pixel type       code     image   frame
        {BufferApi::DT_WORD,  "257",   true,   true},
        {BufferApi::DT_BYTE,  "1",     true,   true},
        {BufferApi::DT_FLOAT, "257",   false,  true},
        {BufferApi::DT_WORD,  "0",     false,  false},
        {BufferApi::DT_WORD,  "-1",    false,  false},
        {BufferApi::DT_WORD,  nullptr, false,  false},
    };
    // clang-format on
    for (const auto& [type, code, image, frame] : cases)
    {
        SCOPED_TRACE(std::to_string(type) + " " + (code == nullptr ? "missing" : code));
        EXPECT_EQ(isBayerPatternImage(*imageWith(type, code)), image);
        // Attributes know nothing of the pixels, so this overload must agree with the frame
        // column. The temporary image lives until the end of the full expression, which keeps the
        // attributes valid during the call.
        EXPECT_EQ(isBayerPatternImage(imageWith(type, code)->GetAttributes()), frame);

        BufferPtr buffer(BufferApi::CreateBuffer());
        I_Frame* f = buffer->CreateFrameImage(2, 2, 1, type);
        if (code != nullptr)
            BufferAttributes(*f).setAV(Attr::rgbFrame, code);
        EXPECT_EQ(isBayerPatternImage(*f), frame);
        EXPECT_EQ(isBayerPatternImage(*buffer, 0), frame);
        EXPECT_EQ(hasBayerPatternImage(*buffer), frame);
        EXPECT_FALSE(isRGBBuffer(*buffer));

        if (type == BufferApi::DT_WORD)
        {
            std::vector<std::unique_ptr<Image<unsigned short>>> planes;
            // The first image has no code, so the predicate has to search beyond frame 0 to find
            // the second.
            planes.push_back(std::make_unique<Image<unsigned short>>(2, 2, true));
            // release() hands ownership over to the new pointer. The static_cast is only valid
            // because this branch is limited to DT_WORD, for which the lambda creates an
            // Image<unsigned short>.
            planes.push_back(std::unique_ptr<Image<unsigned short>>(
                static_cast<Image<unsigned short>*>(imageWith(type, code).release())));
            const ImageBuffer<unsigned short> images(std::move(planes), AttributesContainer());
            EXPECT_EQ(hasBayerPatternImage(images), image) << "found in frame 1";
        }
    }
    BufferPtr empty(BufferApi::CreateBuffer());
    // Without frames each predicate answers false. A buffer does not count as RGB merely because
    // no frame contradicts it, and an index out of range gives false where the readers would
    // throw.
    EXPECT_FALSE(hasBayerPatternImage(*empty));
    EXPECT_FALSE(isRGBBuffer(*empty));
    EXPECT_FALSE(isBayerPatternImage(*empty, 0));
    // The temporary buffer owns the frame and lives until the whole expression has been evaluated,
    // so the frame is still valid when the predicate looks at it.
    EXPECT_TRUE(isRGBFrame(*rgb32Buffer(2, 2, 1)->GetFrame(0)));
}
} // namespace
