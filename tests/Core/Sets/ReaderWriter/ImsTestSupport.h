#pragma once
// Shared pieces of the ims stream tests: frame contents, file access and a frame-data
// file that records what the writer asks of it.

#include "Core/Sets/ReaderWriter/ImageWriterFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace ImsTests
{
//! The message of the `Exception` that `call` throws, "other exception: ..." for another
//! exception, or "no exception".
template <typename Exception, typename Call>
QString messageOf(Call&& call)
{
    try
    {
        call();
    }
    catch (const Exception& e)
    {
        return e.message();
    }
    catch (const std::exception& e)
    {
        return QStringLiteral("other exception: ") + QString::fromLatin1(e.what());
    }
    return QStringLiteral("no exception");
}

//! Deterministic bytes that differ from frame to frame (a small linear congruential run).
inline std::vector<std::uint8_t> frameBytes(std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (auto& byte : bytes)
    {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return bytes;
}

//! Smooth 16-bit pixels (compressible), different for every seed.
inline std::vector<std::uint16_t> smoothPixels(std::size_t count, std::uint32_t seed)
{
    std::vector<std::uint16_t> pixels(count);
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = static_cast<std::uint16_t>((i * 7 + seed * 131 + (i / 16) * 3) & 0x0FFF);
    return pixels;
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

inline void putU32(QByteArray& bytes, qsizetype offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

inline void putU64(QByteArray& bytes, qsizetype offset, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

inline std::uint32_t getU32(const QByteArray& bytes, qsizetype offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
    return value;
}

inline std::uint64_t getU64(const QByteArray& bytes, qsizetype offset)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
    return value;
}

//! A 1024-byte table-of-contents header built by hand.
inline QByteArray tocHeader(std::uint32_t version, std::uint32_t imageCount, std::uint32_t framesPerImage,
                            std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                            const QByteArray& compressor = {}, std::uint32_t frameDepth = 0, std::uint32_t dataType = 0)
{
    QByteArray header(1024, '\0');
    putU32(header, 0, version);
    putU32(header, 4, imageCount);
    putU32(header, 8, framesPerImage);
    putU32(header, 12, width);
    putU32(header, 16, height);
    putU32(header, 20, bitsPerPixel);
    header.replace(24, std::min<qsizetype>(compressor.size(), 32), compressor.left(32));
    putU32(header, 56, frameDepth);
    putU32(header, 60, dataType);
    return header;
}

inline QByteArray tocEntry(std::uint32_t fileIndex, std::uint64_t offset, std::uint64_t size)
{
    QByteArray entry(20, '\0');
    putU32(entry, 0, fileIndex);
    putU64(entry, 4, offset);
    putU64(entry, 12, size);
    return entry;
}

//! A frame-data file that records every write and flush it is asked for, and may fail
//! them on request. With `passThrough` the bytes reach the real file as well.
class RecordingFile : public SetApi::ImageWriterFile
{
public:
    struct Event
    {
        enum Kind
        {
            Write,
            Flush,
            Close
        } kind;
        unsigned long size = 0;
    };

    RecordingFile(std::uint64_t chunkSize, std::uint32_t parallelWrites, bool passThrough = true)
        : ImageWriterFile(chunkSize, parallelWrites), m_passThrough(passThrough)
    {
    }

    std::vector<Event> events;
    //! Writes with this number (counted from 1) write half their bytes and fail.
    std::function<bool(std::size_t)> failWrite = [](std::size_t) { return false; };
    bool failFlush = false;
    bool failClose = false;
    //! Called at every flush, before it happens.
    std::function<void()> onFlush;

    std::size_t writeCount() const
    {
        std::size_t count = 0;
        for (const Event& event : events)
            count += event.kind == Event::Write ? 1 : 0;
        return count;
    }
    std::vector<unsigned long> writeSizes() const
    {
        std::vector<unsigned long> sizes;
        for (const Event& event : events)
            if (event.kind == Event::Write)
                sizes.push_back(event.size);
        return sizes;
    }

protected:
    qint64 writeImpl(const char* data, unsigned long size) override
    {
        events.push_back({Event::Write, size});
        if (failWrite(writeCount()))
        {
            if (m_passThrough)
                ImageWriterFile::writeImpl(data, size / 2);
            return -1;
        }
        return m_passThrough ? ImageWriterFile::writeImpl(data, size) : static_cast<qint64>(size);
    }
    bool flushImpl() override
    {
        if (onFlush)
            onFlush();
        events.push_back({Event::Flush, 0});
        if (failFlush)
            return false;
        return m_passThrough ? ImageWriterFile::flushImpl() : true;
    }
    bool closeImpl() override
    {
        events.push_back({Event::Close, 0});
        const bool closed = ImageWriterFile::closeImpl();
        return closed && !failClose;
    }

private:
    bool m_passThrough;
};
} // namespace ImsTests
