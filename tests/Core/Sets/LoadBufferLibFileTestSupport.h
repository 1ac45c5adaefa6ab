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

#include "support/TestSupport.h"

#include "Utils/LinearScale.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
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

//! The ways a buffer reaches a file. Each case of the tables is written by every writer.
enum class Writer
{
    ExportBuffer,
};

inline const char* writerName(Writer writer)
{
    switch (writer)
    {
    case Writer::ExportBuffer:
        return "ExportBuffer";
    }
    return "?";
}

inline void writeBuffer(Writer writer, const BufferApi::I_Buffer& buffer, const QString& path, int packType,
                        bool planeTable)
{
    switch (writer)
    {
    case Writer::ExportBuffer:
        BufferApi::ExportBuffer(&buffer, path, {{"PackType", packType}, {"PlaneTable", planeTable}});
        return;
    }
}

//! Puts the bytes of a little-endian 16-bit value into a file's bytes.
inline void putU16(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}
} // namespace LoadBufferLibFileTest
