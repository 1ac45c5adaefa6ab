#pragma once

// Buffers with known pixels, files in temporary folders and byte helpers for the
// buffer-file tests.

#include "Buffer2File.IM7/BufferIM7.h"
#include "Buffer2File.IM7/BufferImportExport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Common/Exception.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace IM7Test
{
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;
using Bytes = std::vector<std::uint8_t>;

inline QString tempPath(const QString& name)
{
    return TestSupport::makeTempFolder() + QLatin1Char('/') + name;
}

inline Bytes readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

inline void writeFile(const QString& path, const Bytes& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

inline std::uint16_t u16At(const Bytes& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}
inline std::uint32_t u32At(const Bytes& bytes, std::size_t at)
{
    return std::uint32_t(u16At(bytes, at)) | (std::uint32_t(u16At(bytes, at + 2)) << 16);
}
inline std::uint64_t u64At(const Bytes& bytes, std::size_t at)
{
    return std::uint64_t(u32At(bytes, at)) | (std::uint64_t(u32At(bytes, at + 4)) << 32);
}

inline void putU16(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}
inline void putU32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    putU16(bytes, at, static_cast<std::uint16_t>(value));
    putU16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}
inline void putU64(Bytes& bytes, std::size_t at, std::uint64_t value)
{
    putU32(bytes, at, static_cast<std::uint32_t>(value));
    putU32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}
inline void appendU32(Bytes& bytes, std::uint32_t value)
{
    bytes.resize(bytes.size() + 4);
    putU32(bytes, bytes.size() - 4, value);
}
inline void appendU64(Bytes& bytes, std::uint64_t value)
{
    bytes.resize(bytes.size() + 8);
    putU64(bytes, bytes.size() - 8, value);
}
inline void append(Bytes& bytes, const void* data, std::size_t size)
{
    const auto* begin = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), begin, begin + size);
}

//! Offset-table entry i of a file (the last 256 bytes).
inline std::uint64_t offsetEntry(const Bytes& file, int index)
{
    return u64At(file, file.size() - 256 + 8 * std::size_t(index));
}

//! A pseudo-random byte sequence that is the same on every run.
inline std::uint8_t patternByte(std::uint64_t index, std::uint32_t seed)
{
    std::uint64_t x = (index + 1) * 0x9E3779B97F4A7C15ull ^ (std::uint64_t(seed) << 17);
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return static_cast<std::uint8_t>(x);
}

//! A buffer of image frames of the type whose planes hold pattern bytes (for float and
//! double: finite values, since NaN payloads are not what the tests look at).
inline BufferPtr makeImageBuffer(BufferApi::E_DataType type, unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ,
                                 unsigned int frames, std::uint32_t seed = 1)
{
    BufferPtr buffer(BufferApi::CreateBuffer());
    std::uint64_t index = 0;
    for (unsigned int f = 0; f < frames; ++f)
    {
        BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(sizeX, sizeY, sizeZ, type);
        for (unsigned int z = 0; z < sizeZ; ++z)
        {
            auto* bytes = static_cast<std::uint8_t*>(frame->GetRawPointer(z));
            const std::uint64_t count = std::uint64_t(sizeX) * sizeY * BufferApi::GetDataTypeSize(type);
            for (std::uint64_t i = 0; i < count; ++i)
                bytes[i] = patternByte(index++, seed);
            if (type == BufferApi::DT_FLOAT || type == BufferApi::DT_DOUBLE)
                for (unsigned int y = 0; y < sizeY; ++y)
                    for (unsigned int x = 0; x < sizeX; ++x)
                        frame->SetPixelDouble(x, y, z, (double(patternByte(index++, seed)) - 100.0) / 7.0);
        }
    }
    return buffer;
}

//! The raw bytes of pixel plane z of frame f.
inline Bytes planeBytes(const BufferApi::I_Buffer& buffer, unsigned int f, unsigned int z)
{
    auto* frame = dynamic_cast<BufferApi::I_FrameImage*>(buffer.GetFrame(f));
    if (frame == nullptr)
        return {};
    const auto* data = static_cast<const std::uint8_t*>(frame->GetRawPointer(z));
    const std::uint64_t count =
        std::uint64_t(frame->GetSizeX()) * frame->GetSizeY() * BufferApi::GetDataTypeSize(frame->GetDataType());
    return data != nullptr ? Bytes(data, data + count) : Bytes{};
}

//! Same frame count, frame sizes, data types and pixel bytes.
inline void expectSamePixels(const BufferApi::I_Buffer& expected, const BufferApi::I_Buffer& actual)
{
    ASSERT_EQ(expected.GetFrameCount(), actual.GetFrameCount());
    for (unsigned int f = 0; f < expected.GetFrameCount(); ++f)
    {
        const BufferApi::I_Frame* a = expected.GetFrame(f);
        const BufferApi::I_Frame* b = actual.GetFrame(f);
        ASSERT_EQ(a->GetSizeX(), b->GetSizeX());
        ASSERT_EQ(a->GetSizeY(), b->GetSizeY());
        ASSERT_EQ(a->GetSizeZ(), b->GetSizeZ());
        ASSERT_EQ(a->GetDataType(), b->GetDataType());
        for (unsigned int z = 0; z < a->GetSizeZ(); ++z)
            ASSERT_EQ(planeBytes(expected, f, z), planeBytes(actual, f, z)) << "frame " << f << " slice " << z;
    }
}

//! Writes the buffer with ExportBuffer and returns the file's bytes.
inline Bytes exportToBytes(const BufferApi::I_Buffer* buffer, int packType, bool planeTable,
                           const QString& name = QStringLiteral("data.im7"))
{
    const QString path = tempPath(name);
    BufferApi::ExportBuffer(buffer, path, {{"PackType", packType}, {"PlaneTable", planeTable}});
    return readFile(path);
}

//! Reads file bytes with ImportBuffer (bytes stay bytes unless asked otherwise).
inline BufferPtr importBytes(const Bytes& bytes, bool convertByteToWord = false,
                             const QString& name = QStringLiteral("data.im7"))
{
    const QString path = tempPath(name);
    writeFile(path, bytes);
    return BufferPtr(BufferApi::ImportBuffer(path, {{"ConvertByteToWord", convertByteToWord}}));
}
//! What reading the bytes as a file of that name gives: the RTE message, or nothing when
//! it succeeds. Any other exception fails the test.
inline std::optional<QString> importFailure(const Bytes& bytes, const QString& name = QStringLiteral("data.im7"))
{
    try
    {
        importBytes(bytes, false, name);
    }
    catch (const RTE::Exception& e)
    {
        return e.message();
    }
    catch (const std::exception& e)
    {
        ADD_FAILURE() << "not an RTE exception: " << e.what();
        return QStringLiteral("other exception");
    }
    return std::nullopt;
}
} // namespace IM7Test
