#pragma once

// Builds cine files byte by byte from the published layout: file header (44 bytes),
// bitmap header (40 bytes), the setup block behind its "ST" mark (6974 bytes), tagged
// blocks, the image offset table and the image records. Tests change single fields or
// bytes of the result to make damaged files.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace CineTest
{
inline void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v)
{
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}
inline void put64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}
inline void putFloat(std::vector<std::uint8_t>& b, std::size_t at, float f)
{
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(b, at, v);
}
inline void putText(std::vector<std::uint8_t>& b, std::size_t at, const std::string& text)
{
    std::memcpy(b.data() + at, text.data(), text.size());
}

struct TaggedBlock
{
    std::int32_t size; // head included
    std::uint16_t type;
    std::vector<std::uint8_t> body;
};

//! 10-bit values packed most significant bit first, four pixels in five bytes.
inline std::vector<std::uint8_t> pack10(const std::vector<std::uint16_t>& values)
{
    std::vector<std::uint8_t> bytes((values.size() * 10 + 7) / 8, 0);
    for (std::size_t i = 0; i < values.size(); ++i)
        for (int bit = 0; bit < 10; ++bit)
            if (values[i] & (1u << (9 - bit)))
            {
                const std::size_t at = i * 10 + bit;
                bytes[at / 8] |= std::uint8_t(0x80 >> (at % 8));
            }
    return bytes;
}

//! 12-bit values, pairs in three bytes, most significant bits first.
inline std::vector<std::uint8_t> pack12(const std::vector<std::uint16_t>& values)
{
    std::vector<std::uint8_t> bytes((values.size() * 12 + 7) / 8, 0);
    for (std::size_t i = 0; i < values.size(); ++i)
        for (int bit = 0; bit < 12; ++bit)
            if (values[i] & (1u << (11 - bit)))
            {
                const std::size_t at = i * 12 + bit;
                bytes[at / 8] |= std::uint8_t(0x80 >> (at % 8));
            }
    return bytes;
}

struct CineFile
{
    std::int32_t width = 4;
    std::int32_t height = 2;
    std::uint16_t bitCount = 16;
    std::uint32_t compression = 0;
    //! "Bitmap Image Size (bytes)"; for packed files the size of each stored image.
    std::uint32_t sizeImage = 0;
    std::int32_t firstImageNo = 0;
    //! Bytes before the "ST" mark, counted from "Off Setup" (none of them an "S").
    std::size_t markPadding = 0;
    std::int32_t blackLevel = 0;
    std::int32_t whiteLevel = 4096;
    std::uint32_t bitsPerPixel = 12;
    std::vector<TaggedBlock> blocks;
    //! Appended after the blocks: a head of a type that ends the walk.
    bool endBlock = true;
    //! Stored bytes of each image (pixel data after the annotation size and image size).
    std::vector<std::vector<std::uint8_t>> images;
    //! Annotation text per image (empty: none, annotation size 8).
    std::vector<std::string> annotations;
    //! Setup fields beyond those above, set by position behind the mark.
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> setupBytes;

    // Positions in the built file, filled by build().
    std::size_t offSetup = 84;
    std::size_t markAt = 0;
    std::size_t offImageOffsets = 0;
    std::vector<std::size_t> imageAt;

    std::vector<std::uint8_t> build()
    {
        std::vector<std::uint8_t> f(84, 0);
        // Setup block.
        std::vector<std::uint8_t> setup(6974, 0);
        const std::size_t setupLength = markPadding + 2 + setup.size();
        put16(setup, 0, std::uint16_t(setupLength));
        put32(setup, 754, bitsPerPixel);
        put32(setup, 5590, std::uint32_t(blackLevel));
        put32(setup, 5594, std::uint32_t(whiteLevel));
        for (const auto& [at, bytes] : setupBytes)
            std::memcpy(setup.data() + at, bytes.data(), bytes.size());
        f.insert(f.end(), markPadding, std::uint8_t('x'));
        markAt = f.size();
        f.push_back('S');
        f.push_back('T');
        f.insert(f.end(), setup.begin(), setup.end());
        for (const TaggedBlock& block : blocks)
        {
            std::vector<std::uint8_t> head(8, 0);
            put32(head, 0, std::uint32_t(block.size));
            put16(head, 4, block.type);
            f.insert(f.end(), head.begin(), head.end());
            f.insert(f.end(), block.body.begin(), block.body.end());
        }
        if (endBlock)
        {
            std::vector<std::uint8_t> head(8, 0);
            put32(head, 0, 8);
            put16(head, 4, 999);
            f.insert(f.end(), head.begin(), head.end());
        }
        // Offsets, then images.
        offImageOffsets = f.size();
        f.resize(f.size() + 8 * images.size(), 0);
        imageAt.clear();
        for (std::size_t i = 0; i < images.size(); ++i)
        {
            imageAt.push_back(f.size());
            put64(f, offImageOffsets + 8 * i, f.size());
            const std::string annotation = i < annotations.size() ? annotations[i] : std::string();
            std::vector<std::uint8_t> head(4, 0);
            put32(head, 0, std::uint32_t(annotation.empty() ? 8 : 8 + annotation.size() + 1));
            f.insert(f.end(), head.begin(), head.end());
            if (!annotation.empty())
            {
                f.insert(f.end(), annotation.begin(), annotation.end());
                f.push_back(0);
            }
            put32(head, 0, std::uint32_t(images[i].size()));
            f.insert(f.end(), head.begin(), head.end());
            f.insert(f.end(), images[i].begin(), images[i].end());
        }
        // Headers.
        put16(f, 0, 0x4943);
        put16(f, 2, 44);
        put16(f, 6, 1);
        put32(f, 16, std::uint32_t(firstImageNo));
        put32(f, 12, std::uint32_t(images.size()));
        put32(f, 20, std::uint32_t(images.size()));
        put32(f, 24, 44);
        put32(f, 28, std::uint32_t(offSetup));
        put32(f, 32, std::uint32_t(offImageOffsets));
        put32(f, 44, 40);
        put32(f, 48, std::uint32_t(width));
        put32(f, 52, std::uint32_t(height));
        put16(f, 56, 1);
        put16(f, 58, bitCount);
        put32(f, 60, compression);
        put32(f, 64, sizeImage);
        return f;
    }
};

inline void writeFile(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

//! 16-bit values as stored little-endian bytes.
inline std::vector<std::uint8_t> wordBytes(const std::vector<std::uint16_t>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * 2);
    for (std::size_t i = 0; i < values.size(); ++i)
        put16(bytes, 2 * i, values[i]);
    return bytes;
}

//! A metadata file beside a cine stream prefix, written as text.
inline void writeCineMetaData(const QString& path, const QString& rawDataPath, unsigned frameCount,
                              const QString& indexList)
{
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CineMetaData>\n"
                                        "    <Version>2</Version>\n    <RawDataPath>%1</RawDataPath>\n"
                                        "    <FrameCount>%2</FrameCount>\n    <ImageIndexList>%3</ImageIndexList>\n"
                                        "</CineMetaData>\n")
                             .arg(rawDataPath)
                             .arg(frameCount)
                             .arg(indexList);
    const QByteArray bytes = text.toUtf8();
    writeFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}
} // namespace CineTest
