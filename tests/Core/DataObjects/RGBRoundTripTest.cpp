// Colour image buffers through buffer frames and IM7 files and back: RGB32 frames give
// back what was written, Bayer frames what demosaicing the mosaic gives in memory.

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameRGB32.h"
#include "Core/Common/Attr.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/BayerTransformer.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/RGBImageConversion.h"

#include "RGBTestSupport.h"
#include "support/BufferDescription.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace DataObjects;
using namespace RGBTests;
using BufferApi::I_Buffer;
using TestSupport::describeBuffer;

namespace
{
using BufferPtr = std::unique_ptr<I_Buffer>;

// Keyed by name and compared as text, so a value that changed its type but not its text still
// counts as equal. If a name occurred twice, the later entry would win.
std::map<std::string, std::string> textsOf(const Attributes& attributes)
{
    std::map<std::string, std::string> texts;
    for (const Attribute& a : attributes.toStdVector())
        texts[a.name] = a.value.toStdString();
    return texts;
}

std::set<std::string> namesOf(const Attributes& attributes)
{
    std::set<std::string> names;
    for (const Attribute& a : attributes.toStdVector())
        names.insert(a.name);
    return names;
}

//! The buffer after writing it to an IM7 file and reading it back.
BufferPtr throughFile(const I_Buffer& buffer, const QString& name)
{
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/") + name;
    BufferApi::ExportBuffer(&buffer, path, {});
    // The imported buffer goes straight into a BufferPtr, which deletes it when the caller is
    // done.
    return BufferPtr(BufferApi::ImportBuffer(path, {}));
}

//! The attribute names the file reader gives every frame and the buffer of its own.
struct ReaderOwn
{
    // Names alone are kept, since the tests erase these entries before comparing and never look at
    // their values.
    std::set<std::string> frame;
    std::set<std::string> global;
};
ReaderOwn readerOwnAttributes()
{
    // The test sets no attributes on this 2 x 2 frame or its buffer, so the names that come back
    // from the file are taken as the reader's own.
    BufferPtr bare(BufferApi::CreateBuffer());
    bare->CreateFrameRGB32(2, 2, 1);
    const BufferPtr read = throughFile(*bare, QStringLiteral("bare.im7"));
    return {namesOf(BufferAttributes(*read->GetFrame(0))), namesOf(BufferAttributes(*read))};
}

//! Three frames of equal size with channels up to maxChannel, and global attributes.
RGBImageBuffer sampleBuffer(unsigned int maxChannel)
{
    // The seeds 1 to 3 give each frame its own pixels, mask, X offset and name, so frames returned
    // in the wrong order do not compare equal. With 7 x 5 pixels the last column and row fall
    // outside the full 2 x 2 Bayer cells.
    std::vector<RGBImage> images;
    for (unsigned int seed = 1; seed <= 3; ++seed)
        images.push_back(randomImage(7, 5, maxChannel, seed));
    // Only the middle frame has "Note", so an attribute set copied from one frame to the others
    // shows up too.
    images[1].GetAttributes().setAV("Note", "second");
    AttributesContainer global;
    global.setAV("Run", "12");
    global.setAV("Operator", "tester");
    return RGBImageBuffer(images, global);
}

//! Reads the buffer, checking that reading leaves it as it was.
RGBImageBuffer readUnchanged(const I_Buffer& buffer)
{
    // The description is taken as text before the read, because afterwards there is nothing else
    // left to compare the buffer with.
    const std::string before = describeBuffer(buffer);
    RGBImageBuffer colour = createRGBImageBufferFromBuffer(buffer);
    EXPECT_EQ(describeBuffer(buffer), before) << "reading changed the buffer";
    return colour;
}

TEST(RGBRoundTrip, RGB32FramesGiveBackTheColourBuffer)
{
    // Channels stop at 255 so that each fits the eight bits an RGB32 frame has for it; larger
    // values could not come back exactly.
    const RGBImageBuffer original = sampleBuffer(255);
    const BufferPtr written = createRGB32BufferFromRGBImageBuffer(original);
    const ReaderOwn own = readerOwnAttributes();

    struct Road
    {
        const char* what;
        const I_Buffer* buffer;
        // Attribute names to take out before comparing: none in memory, the reader's own after a
        // file.
        ReaderOwn extra;
    };
    // Road holds plain pointers, so written and read have to outlive the loop.
    const BufferPtr read = throughFile(*written, QStringLiteral("colour.im7"));
    for (const Road& road : {Road{"in memory", written.get(), {}}, Road{"through a file", read.get(), own}})
    {
        SCOPED_TRACE(road.what);
        const RGBImageBuffer back = readUnchanged(*road.buffer);
        ASSERT_EQ(back.getFrameCount(), original.getFrameCount());
        for (unsigned int f = 0; f < original.getFrameCount(); ++f)
        {
            SCOPED_TRACE(f);
            const RGBImage& before = original.getFrame(f);
            const RGBImage& after = back.getFrame(f);
            EXPECT_EQ(describeData(after), describeData(before));

            // The image's attributes, "CameraMaxIntensity" and the reader's own.
            std::map<std::string, std::string> expected = textsOf(before.GetAttributes());
            expected[Attr::cameraMaxIntensity] = "255";
            std::map<std::string, std::string> texts = textsOf(after.GetAttributes());
            // erase() returns 1 only if the name was there. The loop thus checks that the reader's
            // attributes are present and removes them, leaving the texts that must match exactly.
            for (const std::string& name : road.extra.frame)
                EXPECT_EQ(texts.erase(name), 1u) << name;
            EXPECT_EQ(texts, expected);
            EXPECT_EQ(after.GetBitDepth(), 8);
        }
        std::map<std::string, std::string> global = textsOf(back.GetGlobalAttributes());
        for (const std::string& name : road.extra.global)
            EXPECT_EQ(global.erase(name), 1u) << name;
        EXPECT_EQ(global, textsOf(original.GetGlobalAttributes()));
    }
}

TEST(RGBRoundTrip, BayerFramesGiveBackTheDemosaicedMosaic)
{
    // Channels go up to 4095, beyond eight bits, so a road that cut values down to a byte would be
    // noticed.
    const RGBImageBuffer original = sampleBuffer(4095);
    for (const Arrangement& arrangement : arrangements())
    {
        SCOPED_TRACE(arrangement.code);
        const BufferPtr written = createBufferFromRGBImageBuffer(original, arrangement.code, true);
        const BufferPtr read = throughFile(*written, QStringLiteral("bayer.im7"));
        for (const I_Buffer* buffer : {written.get(), read.get()})
        {
            const RGBImageBuffer back = readUnchanged(*buffer);
            ASSERT_EQ(back.getFrameCount(), original.getFrameCount());
            for (unsigned int f = 0; f < original.getFrameCount(); ++f)
            {
                // The inner call makes a mosaic from the colour image and the code, the outer call
                // a colour image from that mosaic. The original itself cannot serve as the
                // expected value: a mosaic keeps one channel per pixel and the other two are
                // interpolated from neighbours.
                const RGBImage expected = BayerTransformer().interpolate3x3(
                    BayerTransformer().interpolate3x3(original.getFrame(f), arrangement.code));
                EXPECT_EQ(describeData(back.getFrame(f)), describeData(expected)) << "frame " << f;
                EXPECT_EQ(back.getFrame(f).GetAttributes().attributeValue(Attr::rgbFrame).value<int>(),
                          arrangement.code);
                EXPECT_EQ(back.getFrame(f).GetAttributes().attributeValue("Name").toStdString(),
                          original.getFrame(f).GetAttributes().attributeValue("Name").toStdString());
            }
        }
    }
}

TEST(RGBRoundTrip, PackedColoursReadAsTheFrameReadsThem)
{
    // The fixed seed repeats the same 128 values on every run. Each has 32 random bits, so the top
    // byte is usually not zero and must not leak into a colour.
    std::mt19937 random(2024);
    BufferPtr buffer(BufferApi::CreateBuffer());
    BufferApi::I_FrameRGB32* frame = buffer->CreateFrameRGB32(16, 8, 1);
    std::vector<unsigned int> packed;
    for (unsigned int y = 0; y < 8; ++y)
        for (unsigned int x = 0; x < 16; ++x)
        {
            packed.push_back(static_cast<unsigned int>(random()));
            // The bytes go in from lowest to highest: 0x44332211 is passed as 0x11, 0x22, 0x33,
            // 0x44.
            frame->SetRGB(x, y, 0,
                          RgbQuad{static_cast<std::uint8_t>(packed.back()),
                                  static_cast<std::uint8_t>(packed.back() >> 8),
                                  static_cast<std::uint8_t>(packed.back() >> 16),
                                  static_cast<std::uint8_t>(packed.back() >> 24)});
        }
    const RGBImage image = createRGBImageFromBuffer(*buffer, 0, 0);
    const RGBImage fromPacked(packed.data(), 16, 8);
    for (unsigned int y = 0; y < 8; ++y)
        for (unsigned int x = 0; x < 16; ++x)
        {
            // The frame's own getters are the reference for three conversions: one packed value,
            // the image read from the buffer, and the image built from the packed array. That
            // array is stored row by row, so pixel (3, 2) is entry 2 * 16 + 3 = 35.
            const Rgb16 expected(frame->GetRed(x, y, 0), frame->GetGreen(x, y, 0), frame->GetBlue(x, y, 0));
            EXPECT_EQ(Rgb16(packed[y * 16 + x]), expected) << x << "," << y;
            EXPECT_EQ(image(x, y), expected) << x << "," << y;
            EXPECT_EQ(fromPacked(x, y), expected) << x << "," << y;
        }
}
} // namespace
