// Feeds the frame decoders and the decoder configuration reader. The first byte picks the
// mode:
// - Decoding (even first byte): the second byte picks a decoder (the registered ones by id,
//   Rgb24 and the invalid decoder), the next two bytes a frame width and height of 0 to 255
//   pixels, the next two a destination size in bytes; the rest is the source.
//   * Under the callers' contract (bit 1 of the first byte): the source is the rest repeated
//     to exactly the encoded size of the frame and the destination is the frame. Both decode
//     forms must give exactly the pixels a bit-by-bit reference written here reads from the
//     source, or an RTE exception when the decoder refuses the pixel count.
//   * Outside it: the rest as it is and a destination of the picked size, filled with a
//     pattern. A refusal leaves the destination untouched; otherwise the first
//     min(pixels of the destination, pixels of the whole groups of the source) pixels
//     equal the reference and the rest keeps the pattern.
// - Configuration (odd first byte): the rest is loaded as a decoder configuration through a
//   QBuffer; a valid loaded configuration is saved and loaded again and must come back equal.
// The source and the destination are allocations of exactly their size, so a read or write
// past them is a sanitizer report. A crash, a sanitizer report, an exception from outside
// the RTE hierarchy or an allocation beyond libFuzzer's limit is a finding.

#include "Core/Common/Exception.h"
#include "Core/Common/MemoryBlock.h"
#include "Core/DataObjects/FrameData.h"
#include "Core/DataObjects/FrameDecoders/DecoderConfiguration.h"
#include "Core/DataObjects/FrameDecoders/FrameDecoder.h"
#include "Core/DataObjects/FrameDecoders/PixelFormatDecoders.h"

#include <QBuffer>
#include <QByteArray>
#include <QSize>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace DataObjects;
using namespace DataObjects::FrameDecoder;

namespace
{
//! Memory of the fuzz target behind the block interface; unlike the library's blocks it
//! also takes a size of 0.
class Block : public RTE::MemoryBlock
{
public:
    Block(void* data, std::uint64_t size) : m_data(data), m_size(size) {}
    void* get() const override { return m_data; }
    std::uint64_t size() const override { return m_size; }
    void release() override {}

private:
    void* m_data;
    std::uint64_t m_size;
};

// Bits firstPixelBit .. firstPixelBit + count - 1 of pixel `pixel` of a group are the bits
// firstByteBit .. of its byte `byte`.
struct BitRun
{
    int pixel;
    int firstPixelBit;
    int count;
    int byte;
    int firstByteBit;
};

enum class Kind
{
    Packed,
    Raw16,
    Raw8,
    Rgb24,
    Invalid
};

struct Format
{
    QString id; // empty: constructed directly
    Kind kind;
    int pixelsPerGroup;
    int bytesPerGroup;
    std::vector<BitRun> runs;
};

const std::vector<Format>& formats()
{
    static const std::vector<Format> all = {
        {QStringLiteral("mono-10p"),
         Kind::Packed,
         4,
         5,
         {{0, 0, 8, 0, 0},
          {0, 8, 2, 1, 0},
          {1, 0, 6, 1, 2},
          {1, 6, 4, 2, 0},
          {2, 0, 4, 2, 4},
          {2, 4, 6, 3, 0},
          {3, 0, 2, 3, 6},
          {3, 2, 8, 4, 0}}},
        {QStringLiteral("mono-10pmsb"),
         Kind::Packed,
         4,
         5,
         {{0, 2, 8, 0, 0},
          {0, 0, 2, 1, 6},
          {1, 4, 6, 1, 0},
          {1, 0, 4, 2, 4},
          {2, 6, 4, 2, 0},
          {2, 0, 6, 3, 2},
          {3, 8, 2, 3, 0},
          {3, 0, 8, 4, 0}}},
        {QStringLiteral("mono-12p"),
         Kind::Packed,
         2,
         3,
         {{0, 0, 8, 0, 0}, {0, 8, 4, 1, 0}, {1, 0, 4, 1, 4}, {1, 4, 8, 2, 0}}},
        {QStringLiteral("mono-12packed"),
         Kind::Packed,
         2,
         3,
         {{0, 4, 8, 0, 0}, {0, 0, 4, 1, 0}, {1, 4, 8, 2, 0}, {1, 0, 4, 1, 4}}},
        {QStringLiteral("mono-12pmsb"),
         Kind::Packed,
         2,
         3,
         {{0, 4, 8, 0, 0}, {0, 0, 4, 1, 4}, {1, 8, 4, 1, 0}, {1, 0, 8, 2, 0}}},
        {QStringLiteral("raw-16-bit"), Kind::Raw16, 1, 2, {{0, 0, 8, 0, 0}, {0, 8, 8, 1, 0}}},
        {QStringLiteral("raw-8-bit"), Kind::Raw8, 1, 1, {{0, 0, 8, 0, 0}}},
        {QString(), Kind::Rgb24, 1, 3, {}},
        {QString(), Kind::Invalid, 1, 1, {}},
    };
    return all;
}

std::unique_ptr<I_FrameDecoder> makeDecoder(const Format& format)
{
    if (format.kind == Kind::Rgb24)
        return std::make_unique<Rgb24>();
    if (format.kind == Kind::Invalid)
        return std::make_unique<InvalidDecoder>();
    auto decoder = frameDecoders().create(format.id);
    if (!decoder || !*decoder)
        __builtin_trap(); // a built-in decoder missing from the registry
    return std::move(*decoder);
}

//! The grey value of one colour pixel, each step rounded to single precision.
std::uint16_t grey(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2)
{
    volatile float first = float(b0) * 29.89f;
    volatile float second = float(b1) * 11.4f;
    volatile float s = first + second;
    volatile float third = float(b2) * 58.7f;
    volatile float g = third + s;
    return static_cast<std::uint16_t>(g);
}

//! The first `count` pixels the source holds, read bit by bit from the runs.
std::vector<std::uint16_t> reference(const Format& format, const std::uint8_t* source, std::uint64_t count)
{
    std::vector<std::uint16_t> pixels(count, 0);
    for (std::uint64_t index = 0; index < count; ++index)
    {
        const std::uint8_t* group = source + index / format.pixelsPerGroup * format.bytesPerGroup;
        if (format.kind == Kind::Rgb24)
        {
            pixels[index] = grey(group[0], group[1], group[2]);
            continue;
        }
        unsigned value = 0;
        const int pixel = int(index % format.pixelsPerGroup);
        for (const BitRun& run : format.runs)
            if (run.pixel == pixel)
                for (int k = 0; k < run.count; ++k)
                    value |= ((unsigned(group[run.byte]) >> (run.firstByteBit + k)) & 1u) << (run.firstPixelBit + k);
        pixels[index] = std::uint16_t(value);
    }
    return pixels;
}

void requireEqual(const std::uint16_t* pixels, const std::vector<std::uint16_t>& expected)
{
    if (!expected.empty() && std::memcmp(pixels, expected.data(), expected.size() * 2) != 0)
        __builtin_trap();
}

std::uint8_t patternByte(std::size_t index)
{
    return static_cast<std::uint8_t>(index * 37 + 11);
}

void underContract(const Format& format, const I_FrameDecoder& decoder, const QSize& size,
                   const std::vector<std::uint8_t>& rest)
{
    std::uint64_t encoded = 0;
    try
    {
        encoded = decoder.encodedSize(size);
    }
    catch (const RTE::Exception&)
    {
        return; // a refused pixel count
    }
    const std::uint64_t pixelCount = std::uint64_t(size.width()) * std::uint64_t(size.height());
    if (encoded != decoder.encodedSize(static_cast<unsigned long>(pixelCount)))
        __builtin_trap();
    std::vector<std::uint8_t> source(encoded);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = rest.empty() ? patternByte(i) : rest[i % rest.size()];
    // The invalid decoder encodes nothing and decodes nothing.
    const std::vector<std::uint16_t> expected =
        format.kind == Kind::Invalid ? std::vector<std::uint16_t>() : reference(format, source.data(), pixelCount);
    const Hn::span<const unsigned char> span(source.data(), source.size());

    std::vector<std::uint16_t> destination(pixelCount);
    try
    {
        Block block(destination.data(), pixelCount * 2);
        decoder.decode(span, block);
        if (format.kind == Kind::Invalid)
            __builtin_trap(); // it decodes nothing
        requireEqual(destination.data(), expected);
    }
    catch (const RTE::Exception&)
    {
        if (format.kind != Kind::Invalid)
            __builtin_trap(); // refused a source and destination that keep the contract
    }
    try
    {
        const FrameData frame = decoder.decode(span, size);
        if (format.kind == Kind::Invalid || frame.frameSize() != size)
            __builtin_trap();
        requireEqual(frame.data(), expected);
    }
    catch (const RTE::Exception&)
    {
        if (format.kind != Kind::Invalid)
            __builtin_trap();
    }
}

void outsideContract(const Format& format, const I_FrameDecoder& decoder, std::uint64_t destinationSize,
                     const std::vector<std::uint8_t>& rest)
{
    // An exact allocation: the sanitizer reports a read past the source.
    const std::unique_ptr<std::uint8_t[]> source(new std::uint8_t[rest.size()]);
    std::copy(rest.begin(), rest.end(), source.get());
    const std::unique_ptr<std::uint8_t[]> destination(new std::uint8_t[destinationSize]);
    for (std::uint64_t i = 0; i < destinationSize; ++i)
        destination[i] = patternByte(i);
    const Block block(destination.get(), destinationSize);
    const std::uint64_t pixelCount = destinationSize / 2;
    const std::uint64_t groups = rest.size() / format.bytesPerGroup;
    const std::uint64_t written = std::min(pixelCount, groups * format.pixelsPerGroup);
    try
    {
        decoder.decode(Hn::span<const unsigned char>(source.get(), rest.size()), block);
        if (format.kind == Kind::Invalid)
            __builtin_trap();
    }
    catch (const RTE::Exception&)
    {
        for (std::uint64_t i = 0; i < destinationSize; ++i)
            if (destination[i] != patternByte(i))
                __builtin_trap(); // written before refusing
        return;
    }
    std::vector<std::uint16_t> pixels(written);
    if (written > 0)
        std::memcpy(pixels.data(), destination.get(), written * 2);
    if (pixels != reference(format, source.get(), written))
        __builtin_trap();
    for (std::uint64_t i = written * 2; i < destinationSize; ++i)
        if (destination[i] != patternByte(i))
            __builtin_trap(); // written beyond the pixels the source and destination allow
}

void decoding(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return;
    const Format& format = formats()[data[1] % formats().size()];
    const std::unique_ptr<I_FrameDecoder> decoder = makeDecoder(format);
    const QSize frameSize(data[2], data[3]);
    const std::uint64_t destinationSize = std::uint64_t(data[4]) | (std::uint64_t(data[5]) << 8);
    const std::vector<std::uint8_t> rest(data + 6, data + size);
    if (data[0] & 2)
        underContract(format, *decoder, frameSize, rest);
    else
        outsideContract(format, *decoder, destinationSize, rest);
}

void configuration(const std::uint8_t* data, std::size_t size)
{
    QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer device(&content);
    device.open(QIODevice::ReadOnly);
    DecoderConfiguration loaded;
    try
    {
        loaded.load(device);
    }
    catch (const RTE::VerificationFailed&)
    {
        return;
    }
    catch (const RTE::ParseError&)
    {
        return;
    }
    if (!loaded.isValid())
        return;
    QByteArray saved;
    QBuffer out(&saved);
    out.open(QIODevice::WriteOnly);
    loaded.save(out);
    out.close();
    out.open(QIODevice::ReadOnly);
    DecoderConfiguration again;
    again.load(out);
    if (!(again == loaded))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1)
        configuration(data + 1, size - 1);
    else
        decoding(data, size);
    return 0;
}
