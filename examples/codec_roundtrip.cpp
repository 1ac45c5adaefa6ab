// Packs a synthetic camera image with the codec of every pack type a buffer
// file can name, unpacks it again, checks the round trip and prints the sizes.
//
// The image is 2560 x 2160 unsigned 16-bit pixels: a smooth gradient plus noise,
// as a camera records it. Pack types 3 to 18 keep an 8- or 12-bit window of each
// word, so their round trip is checked against the windowed values (the width is
// a multiple of 4, so the 12-bit codes window every word of a line).

#include "Core/Common/Compression.h"

#include <QCoreApplication>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int Width = 2560;
constexpr int Height = 2160;

// One row of the table that drives the run. createCodec turns a row into codec settings, and main
// and windowed use the same row to work out the expected pixels, so both sides must read a field
// alike.
struct PackType
{
    // Only printed; the codec is picked by name and settings.
    int code;
    const char* codec;
    // Also selects the check in main: zero compares whole words, nonzero compares windowed ones.
    int fixedBits; // 0: not a fixed-bits code
    // Lowest bit of the word that the window keeps.
    int fixedStart;
    // True drops the bits above the window, false clamps to its largest value.
    bool fixedWrapping;
    bool parallel;
};

// The codec and settings each pack type of a buffer file selects.
std::vector<PackType> packTypes()
{
    std::vector<PackType> table = {
        {0, "Uncompressed", 0, 0, false, false}, {1, "IMX", 0, 0, false, false}, {2, "Zlib", 0, 0, false, false}};
    const int twelveStarts[] = {0, 2, 4};
    const int eightStarts[] = {0, 2, 4, 6, 8};
    for (bool wrapping : {false, true})
    {
        // Both passes lay out eight codes the same way: three 12-bit starts, then five 8-bit ones.
        // Code 16, for example, is 11 + 3 + 2, the wrapping 8-bit window from bit 4.
        const int base = wrapping ? 11 : 3;
        for (int i = 0; i < 3; ++i)
            table.push_back({base + i, "FixedBitsOfWord", 12, twelveStarts[i], wrapping, false});
        for (int i = 0; i < 5; ++i)
            table.push_back({base + 3 + i, "FixedBitsOfWord", 8, eightStarts[i], wrapping, false});
    }
    // Same codec name as type 1; only the parallel setting differs.
    table.push_back({19, "IMX", 0, 0, false, true});
    table.push_back({20, "LZ4", 0, 0, false, false});
    return table;
}

std::vector<std::uint16_t> syntheticImage()
{
    std::vector<std::uint16_t> pixels(static_cast<size_t>(Width) * Height);
    // The fixed seed makes repeated runs of one build pack the same pixels.
    std::mt19937 random(2026);
    std::normal_distribution<double> noise(0.0, 12.0);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
        {
            // Without noise the values run from 400 to just under 3100. They fit 12 bits from bit
            // 0 but exceed 8 bits there, so the clamping and wrapping branches are both exercised.
            const double value = 400.0 + 1800.0 * x / Width + 900.0 * y / Height + noise(random);
            // Clamping comes first because converting an out-of-range double to a 16-bit integer
            // is undefined.
            pixels[static_cast<size_t>(y) * Width + x] = static_cast<std::uint16_t>(std::clamp(value, 0.0, 65535.0));
        }
    return pixels;
}

// Computes independently of the codec what a fixed-bits round trip should return; the result stays
// shifted down. With 8 bits from bit 2, 3000 becomes 750, which clamps to 255 or wraps to 238.
// Call it only for rows with nonzero fixedBits.
std::uint16_t windowed(std::uint16_t word, const PackType& type)
{
    const unsigned shifted = static_cast<unsigned>(word) >> type.fixedStart;
    const unsigned maximum = (1u << type.fixedBits) - 1;
    return static_cast<std::uint16_t>(type.fixedWrapping ? shifted & maximum : std::min(shifted, maximum));
}

// Returns null when no codec is created for the name, which main counts as a failure.
std::unique_ptr<RTE::I_Compression> createCodec(const PackType& type)
{
    std::unique_ptr<RTE::I_Compression> codec = RTE::CreateCompression(type.codec);
    if (!codec)
        return nullptr;
    // Every codec gets the full map, including zero window settings where fixedBits is 0.
    RTE::ParameterMap settings{{"Columns", Width},
                               {"Rows", Height},
                               {"Parallel", type.parallel},
                               {"FixedBits", type.fixedBits},
                               {"FixedStart", type.fixedStart},
                               {"FixedWrapping", type.fixedWrapping}};
    codec->SetParameters(settings);
    return codec;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const std::vector<std::uint16_t> image = syntheticImage();
    const auto* source = reinterpret_cast<const unsigned char*>(image.data());
    const unsigned long sourceBytes = image.size() * sizeof(std::uint16_t);

    std::printf("Image %d x %d, 16 bit, %lu bytes\n\n", Width, Height, sourceBytes);
    std::printf("%-9s %-16s %12s %8s  %s\n", "pack type", "codec", "packed bytes", "ratio", "round trip");
    int failures = 0;
    for (const PackType& type : packTypes())
    {
        auto codec = createCodec(type);
        if (!codec)
        {
            std::printf("%9d %-16s %12s %8s  missing codec\n", type.code, type.codec, "-", "-");
            ++failures;
            continue;
        }
        // The codec itself states the room it may need, since packed data can outgrow its source.
        std::vector<unsigned char> packed(codec->GetCompressionSizeLimit(sourceBytes));
        // Passed in as the capacity, then read as the packed size.
        unsigned long packedBytes = packed.size();
        int code = codec->Compress(source, sourceBytes, packed.data(), packedBytes);
        std::vector<std::uint16_t> unpacked(image.size());
        unsigned long unpackedBytes = sourceBytes;
        // Skipped after a failed Compress, so the verdict reports that first error code.
        if (code == 0)
            code = codec->Decompress(packed.data(), packedBytes, reinterpret_cast<unsigned char*>(unpacked.data()),
                                     unpackedBytes);
        std::string verdict;
        if (code != 0)
            verdict = "codec error: " + codec->GetErrorMessage(code);
        else if (unpackedBytes != sourceBytes)
            verdict = "wrong size " + std::to_string(unpackedBytes);
        else
        {
            size_t mismatches = 0;
            for (size_t i = 0; i < image.size(); ++i)
            {
                const std::uint16_t expected = type.fixedBits ? windowed(image[i], type) : image[i];
                mismatches += unpacked[i] != expected;
            }
            verdict = mismatches == 0 ? (type.fixedBits ? "ok (window of " + std::to_string(type.fixedBits) + " bits)"
                                                        : "ok (lossless)")
                                      : std::to_string(mismatches) + " pixels differ";
        }
        // Searching back from position 0 tests only the prefix, so every success text must begin
        // with "ok".
        if (verdict.rfind("ok", 0) != 0)
            ++failures;
        std::printf("%9d %-16s %12lu %8.3f  %s\n", type.code, type.codec, packedBytes,
                    static_cast<double>(sourceBytes) / static_cast<double>(packedBytes ? packedBytes : 1),
                    verdict.c_str());
    }
    std::printf("\n%s\n", failures == 0 ? "All pack types round-trip." : "Some pack types failed.");
    return failures == 0 ? 0 : 1;
}
