// Feeds the input to every decoder of the system under settings taken from the
// first input bytes, with destinations of exactly the size the settings ask
// for, so that the sanitizers catch any access past the source or the
// destination. The lossless word codec also round-trips the input.
//
// Input layout: ConfigBytes bytes of settings, then the payload.

#include "Core/Common/FixedBitsOfWordCompression.h"
#include "Core/Common/IMXCompression.h"

#include "Core/Common/UncompressedCompression.h"
#include "Core/Common/ZlibCompression.h"
#include "Core/Common/LZ4Compression.h"
#include "Core/Common/TwelveBitCompression.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
constexpr std::size_t ConfigBytes = 8;

struct Input
{
    std::uint8_t config[ConfigBytes] = {};
    const unsigned char* payload = nullptr;
    unsigned long payloadSize = 0;
};

Input split(const std::uint8_t* data, std::size_t size)
{
    Input input;
    const std::size_t taken = size < ConfigBytes ? size : ConfigBytes;
    std::memcpy(input.config, data, taken);
    input.payload = data + taken;
    input.payloadSize = static_cast<unsigned long>(size - taken);
    return input;
}

//! A heap block of exactly size bytes (also 0): any access past it is reported.
struct Block
{
    explicit Block(unsigned long n) : size(n), bytes(new unsigned char[n]) {}
    unsigned long size;
    std::unique_ptr<unsigned char[]> bytes;
};

//! A copy of the payload in a block of its own size, so that over-reads are caught
//! even when the fuzzer's buffer is followed by readable memory.
Block copyOf(const Input& input)
{
    Block block(input.payloadSize);
    if (input.payloadSize)
        std::memcpy(block.bytes.get(), input.payload, input.payloadSize);
    return block;
}

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

//! Runs one decoder with a destination of exactly capacity bytes. Codecs that take
//! the capacity through destinationSize get it there; the others overwrite it.
void decodeInto(RTE::I_Compression& codec, const Block& source, unsigned long capacity)
{
    Block destination(capacity);
    unsigned long size = capacity;
    const int result = codec.Decompress(source.bytes.get(), source.size, destination.bytes.get(), size);
    if (result == 0)
        require(size <= capacity);
    require(!codec.GetErrorMessage(result).empty());
}

void fuzzFixedBits(const Input& input, const Block& source)
{
    static constexpr int Bits[] = {8, 12, 16, 10};
    RTE::C_FixedBitsOfWord codec;
    const int bits = Bits[input.config[0] & 3];
    const int start = static_cast<int>(input.config[0] >> 2) % 20 - 1; // -1 to 18
    const bool wrapping = input.config[1] & 1;
    const int columns = input.config[1] >> 1; // 0 to 127
    const int rows = input.config[2] % 16;    // 0 (stored as 1) to 15
    RTE::ParameterMap settings{
        {"FixedBits", bits}, {"FixedStart", start}, {"FixedWrapping", wrapping}, {"Columns", columns}, {"Rows", rows}};
    codec.SetParameters(settings);

    // The line length decompression uses: "Columns", else derived from the packed size.
    const unsigned long n = source.size;
    unsigned long length = static_cast<unsigned long>(columns);
    if (columns == 0)
        length = bits == 12 ? (4 * n / 3) / 2 : bits == 8 ? n : n / 2;
    const unsigned long lines = rows < 1 ? 1 : static_cast<unsigned long>(rows);
    decodeInto(codec, source, 2 * length * lines);

    // Compression writes at most the size limit; its output decodes again.
    Block packed(codec.GetCompressionSizeLimit(n));
    unsigned long packedSize = 0;
    if (codec.Compress(source.bytes.get(), n, packed.bytes.get(), packedSize) == 0 && columns > 0 && bits != 10)
    {
        require(packedSize <= packed.size);
        Block exact(packedSize);
        if (packedSize)
            std::memcpy(exact.bytes.get(), packed.bytes.get(), packedSize);
        Block unpacked(2 * length * lines);
        unsigned long unpackedSize = 0;
        require(codec.Decompress(exact.bytes.get(), exact.size, unpacked.bytes.get(), unpackedSize) == 0);
        require(unpackedSize == unpacked.size);
    }
}

void fuzzImx(const Input& input, const Block& source)
{
    const int columns = 1 + input.config[3]; // 1 to 256
    const int rows = input.config[4] % 17;   // 0 (one line) to 16
    RTE::C_IMX codec;
    RTE::ParameterMap settings{{"Columns", columns}, {"Rows", rows}};
    codec.SetParameters(settings);
    const unsigned long lines = rows < 1 ? 1 : static_cast<unsigned long>(rows);
    decodeInto(codec, source, 2ul * static_cast<unsigned long>(columns) * lines);
    const unsigned long consumed = std::get<unsigned long>(codec.GetParameters().at("Size"));
    require(consumed <= source.size);

    // Lossless round trip of the payload's words in both forms.
    const unsigned long words = source.size / 2;
    if (words == 0)
        return;
    const int width = static_cast<int>(input.config[5] % words) + 1;
    const int height = static_cast<int>(words / static_cast<unsigned long>(width));
    for (bool parallel : {false, true})
    {
        RTE::C_IMX encoder;
        RTE::ParameterMap shape{{"Columns", width}, {"Rows", height}, {"Parallel", parallel}};
        encoder.SetParameters(shape);
        Block packed(encoder.GetCompressionSizeLimit(source.size));
        unsigned long packedSize = 0;
        require(encoder.Compress(source.bytes.get(), source.size, packed.bytes.get(), packedSize) == 0);
        require(packedSize <= 3 * static_cast<unsigned long>(width) * static_cast<unsigned long>(height));
        Block exact(packedSize);
        std::memcpy(exact.bytes.get(), packed.bytes.get(), packedSize);
        Block unpacked(2 * static_cast<unsigned long>(width) * static_cast<unsigned long>(height));
        unsigned long unpackedSize = 0;
        require(encoder.Decompress(exact.bytes.get(), exact.size, unpacked.bytes.get(), unpackedSize) == 0);
        require(unpackedSize == unpacked.size);
        require(std::memcmp(unpacked.bytes.get(), source.bytes.get(), unpacked.size) == 0);
        require(std::get<unsigned long>(encoder.GetParameters().at("Size")) == packedSize);
    }
}

//! The byte-stream codecs: destination capacities taken from the settings bytes.
void fuzzOtherCodecs(const Input& input, const Block& source)
{
    const unsigned long capacity = static_cast<unsigned long>(input.config[6]) * 64u + input.config[7];
    {
        RTE::C_Uncompressed codec;
        decodeInto(codec, source, source.size);
        decodeInto(codec, source, capacity);
    }
    {
        RTE::C_Zlib codec;
        decodeInto(codec, source, capacity);
    }
    {
        RTE::C_LZ4 codec;
        decodeInto(codec, source, capacity);
    }
    {
        RTE::C_12bit codec;
        decodeInto(codec, source, 4 * (source.size / 3) + 2);
        decodeInto(codec, source, capacity);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Input input = split(data, size);
    const Block source = copyOf(input);
    fuzzFixedBits(input, source);
    fuzzImx(input, source);
    fuzzOtherCodecs(input, source);
    return 0;
}
