// Every pack type a buffer file can name, through the plug-in factory, over the
// table of test images: the lossless codes give the image back, the fixed-bits
// codes give the 8- or 12-bit window of every word (and the 12-bit codes the
// shifted whole word for the last width mod 4 pixels of a line).

#include "Core/Common/Compression.h"
#include "Core/Common/WordImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
struct PackType
{
    int code;
    std::string codec;
    int bits = 0; // 0: lossless
    int start = 0;
    bool wrapping = false;
    bool parallel = false;
};

// The codec and settings of each pack type, written out from the buffer-file table.
const std::vector<PackType>& packTypes()
{
    static const std::vector<PackType> table = {
        {0, "Uncompressed"},
        {1, "IMX"},
        {2, "Zlib"},
        {3, "FixedBitsOfWord", 12, 0, false},
        {4, "FixedBitsOfWord", 12, 2, false},
        {5, "FixedBitsOfWord", 12, 4, false},
        {6, "FixedBitsOfWord", 8, 0, false},
        {7, "FixedBitsOfWord", 8, 2, false},
        {8, "FixedBitsOfWord", 8, 4, false},
        {9, "FixedBitsOfWord", 8, 6, false},
        {10, "FixedBitsOfWord", 8, 8, false},
        {11, "FixedBitsOfWord", 12, 0, true},
        {12, "FixedBitsOfWord", 12, 2, true},
        {13, "FixedBitsOfWord", 12, 4, true},
        {14, "FixedBitsOfWord", 8, 0, true},
        {15, "FixedBitsOfWord", 8, 2, true},
        {16, "FixedBitsOfWord", 8, 4, true},
        {17, "FixedBitsOfWord", 8, 6, true},
        {18, "FixedBitsOfWord", 8, 8, true},
        {19, "IMX", 0, 0, false, true},
        {20, "LZ4"},
    };
    return table;
}

// The word that comes back for the pixel in column x of a line of the given width.
// The 12-bit packing keeps the last (width mod 4) words of a line whole, shifted only.
std::uint16_t expectedWord(std::uint16_t word, int x, int width, const PackType& type)
{
    if (type.bits == 0)
        return word;
    const unsigned shifted = static_cast<unsigned>(word) >> type.start;
    if (type.bits == 12 && x >= width / 4 * 4)
        return static_cast<std::uint16_t>(shifted);
    const unsigned maximum = (1u << type.bits) - 1;
    return static_cast<std::uint16_t>(type.wrapping ? shifted & maximum : std::min(shifted, maximum));
}

TEST(PackTypes, EveryPackTypeRoundTripsEveryTestImageThroughTheFactory)
{
    ASSERT_EQ(packTypes().size(), 21u);
    for (const PackType& type : packTypes())
    {
        for (const WordImages::Image& image : WordImages::testImages())
        {
            SCOPED_TRACE("pack type " + std::to_string(type.code) + ", image " + image.name);
            auto codec = RTE::CreateCompression(type.codec);
            ASSERT_TRUE(codec);
            EXPECT_EQ(codec->GetPluginName(), "Halvoren.Compression");
            // The writer hands every codec all six settings; each reads its own.
            RTE::ParameterMap settings{{"Columns", image.width},    {"Rows", image.height},
                                       {"Parallel", type.parallel}, {"FixedBits", type.bits ? type.bits : 12},
                                       {"FixedStart", type.start},  {"FixedWrapping", type.wrapping}};
            codec->SetParameters(settings);

            const WordImages::Bytes source = WordImages::toBytes(image.pixels);
            WordImages::Bytes packed(codec->GetCompressionSizeLimit(source.size()));
            unsigned long packedSize = packed.size();
            ASSERT_EQ(codec->Compress(source.data(), source.size(), packed.data(), packedSize), 0);
            ASSERT_LE(packedSize, packed.size());

            // Decode from a block of exactly the packed size into exactly the image size,
            // so that the sanitizers see any access beyond either.
            WordImages::Bytes block(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedSize));
            WordImages::Bytes unpacked(source.size());
            unsigned long unpackedSize = unpacked.size();
            ASSERT_EQ(codec->Decompress(block.data(), block.size(), unpacked.data(), unpackedSize), 0);
            ASSERT_EQ(unpackedSize, source.size());

            const WordImages::Words words = WordImages::toWords(unpacked);
            for (std::size_t i = 0; i < words.size(); ++i)
                ASSERT_EQ(words[i], expectedWord(image.pixels[i], static_cast<int>(i % image.width), image.width, type))
                    << "word " << i;
        }
    }
}
} // namespace
