#pragma once

// Buffer files for the tests of the set layer's buffer-file reader: the buffers that are
// written (images of every pixel type, RGB, vectors of every format, masks, typed scalars,
// old time attributes, legacy profiles), the writers that store them, and what both
// readers give for one file.

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Buffer2File.IM7/SampleBuffers.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/RGBImageBuffer.h"
#include "Core/DataObjects/RGBImageConversion.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"
#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"

#include "support/TestSupport.h"

#include "Utils/LinearScale.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace LoadBufferLibFileTest
{
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;
using Bytes = std::vector<std::uint8_t>;

inline Bytes readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

inline void writeBytes(const QString& path, const Bytes& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

//! Frame-bound typed scalars "Speed" (float; a scale per frame whose unit leaves Latin-1,
//! so that the frame-scale and Unicode-scale blocks are written) and "Count" (int), and,
//! with `global`, a buffer-global typed scalar "Calib".
inline void addTypedScalars(BufferApi::I_Buffer* buffer, bool global)
{
    using namespace BufferApi;
    C_TypedScalarFrame speed = CreateTypedScalarFrameBound(buffer, "Speed", DT_FLOAT);
    CreateTypedScalarFrameBound(buffer, "Count", DT_INT32);
    speed.SetLinearScale(0.5, 1.0, QString::fromUtf8("m/s \xCE\xBC"), QStringLiteral("speed"));
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        const int s = frame->GetComponentIndex("TS:Speed");
        const int c = frame->GetComponentIndex("TS:Count");
        for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
        {
            SampleBuffers::fillPlane(frame->GetComponentPlane(s, z), f * 10.0 + z - 0.25, 0.5);
            SampleBuffers::fillPlane(frame->GetComponentPlane(c, z), -5.0 * f - z, 3.0);
        }
        frame->SetComponentScale(
            s, Hn::LinearScale(1.5 + f, -0.5 * f, QString::fromUtf8("\xCE\xBCm/s"), QStringLiteral("frame %1").arg(f)));
    }
    if (global)
    {
        C_TypedScalarGlobal calib = CreateTypedScalarGlobal(buffer, "Calib", DT_INT32, 3, 2, 1, 2);
        SampleBuffers::fillPlane(calib.GetPlaneWithVolumeData(), 100, -7);
    }
}

//! Old time attributes: "PivDt" globally, frames of two cameras without "AcqTime".
inline void addOldTimeAttributes(BufferApi::I_Buffer* buffer)
{
    using namespace BufferApi;
    C_BufferAttributes(buffer).SetString("PivDt", QStringLiteral("10 us"));
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
        C_FrameAttributes(buffer->GetFrame(f)).SetString("CameraName", QString::number(1 + f % 2));
}

//! The ways a buffer reaches a file. Each case of the tables is written by every writer
//! that can write it: ExportBuffer writes the buffer, StoreBufferLibFile the data object
//! that the buffer converts into.
enum class Writer
{
    ExportBuffer,
    StoreBufferLibFile,
};

inline const char* writerName(Writer writer)
{
    switch (writer)
    {
    case Writer::ExportBuffer:
        return "ExportBuffer";
    case Writer::StoreBufferLibFile:
        return "StoreBufferLibFile";
    }
    return "?";
}

//! Stores the data object that the buffer converts into; std::runtime_error with the
//! writer's message when the store fails.
inline void storeAsDataObject(const BufferApi::I_Buffer& buffer, const QString& path, int packType, bool planeTable)
{
    SetApi::StoreBufferLibFile writer(path);
    writer.setPackType(static_cast<BufferApi::BufferPackType_t>(packType));
    writer.setPlaneWiseStorage(planeTable);
    bool stored = false;
    const BufferApi::I_Frame* frame = buffer.GetFrame(0);
    if (dynamic_cast<const BufferApi::I_FrameVector*>(frame) != nullptr)
        stored = writer.store(DataObjects::GetVectorBufferFromBuffer(buffer));
    else if (frame->GetDataType() == BufferApi::DT_RGB)
        stored = writer.store(DataObjects::createRGBImageBufferFromBuffer(buffer));
    else
        stored = writer.store(*DataObjects::GetImageBuffer(buffer));
    if (!stored)
        throw std::runtime_error("StoreBufferLibFile: " + writer.error().message.toStdString());
}

inline void writeBuffer(Writer writer, const BufferApi::I_Buffer& buffer, const QString& path, int packType,
                        bool planeTable)
{
    switch (writer)
    {
    case Writer::ExportBuffer:
        BufferApi::ExportBuffer(&buffer, path, {{"PackType", packType}, {"PlaneTable", planeTable}});
        return;
    case Writer::StoreBufferLibFile:
        storeAsDataObject(buffer, path, packType, planeTable);
        return;
    }
}

//! Puts the bytes of a little-endian value into a file's bytes, or appends them.
inline void putU16(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}
inline void putU64(Bytes& bytes, std::size_t at, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes.at(at + std::size_t(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}
inline std::uint64_t u64At(const Bytes& bytes, std::size_t at)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes.at(at + std::size_t(i));
    return value;
}
inline void appendI32(Bytes& bytes, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(std::uint32_t(value) >> (8 * i)));
}

inline Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

//! A record of the attribute block: tag, length, data.
inline Bytes attributeRecord(std::int32_t tag, const Bytes& data)
{
    Bytes record;
    appendI32(record, tag);
    appendI32(record, static_cast<std::int32_t>(data.size()));
    record.insert(record.end(), data.begin(), data.end());
    return record;
}

//! The file (with an offset table) with a new attribute block placed before its offset
//! table, which then points to it: the records given, then, with `keepOld`, the records of
//! the file's own block (the bytes from its start up to the offset table, whose end record
//! ends the block), else an end record.
inline Bytes withAttributeBlock(Bytes file, const std::vector<Bytes>& records, bool keepOld = true)
{
    const std::size_t table = file.size() - 256;
    const std::size_t old = std::size_t(u64At(file, table));
    Bytes block;
    for (const Bytes& r : records)
        block.insert(block.end(), r.begin(), r.end());
    if (keepOld && old != 0)
        block.insert(block.end(), file.begin() + std::ptrdiff_t(old), file.begin() + std::ptrdiff_t(table));
    else
    {
        const Bytes end = attributeRecord(0, {});
        block.insert(block.end(), end.begin(), end.end());
    }
    file.insert(file.begin() + std::ptrdiff_t(table), block.begin(), block.end());
    putU64(file, file.size() - 256, table);
    return file;
}
} // namespace LoadBufferLibFileTest
