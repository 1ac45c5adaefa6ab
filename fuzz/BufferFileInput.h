#pragma once

// The buffer file that a fuzz input describes, shared by the targets that import files.
//
// Input layout: byte 0 selects the mode, and its bits 1 and 2 the file type (IM7, IMG,
// IMX, VEC), by which the file is read and, in the odd mode, written.
// - Even: the rest of the input is the file.
// - Odd: a valid file is written first from a small buffer described by bytes 1 to 6
//   (data type, pack type, plane table, mask and typed scalars, sizes, frames); then the remaining bytes
//   are patches (two bytes of position, one byte XORed there), and a last odd byte
//   count cuts the file. This reaches the sections behind a valid header quickly.

#include "Buffer2File.IM7/BufferImportExport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace FuzzInput
{
using Bytes = std::vector<std::uint8_t>;

inline QString madeFolder;

inline void removeFolder()
{
    QDir(madeFolder).removeRecursively();
}

//! A private folder of this process for the files of one run, removed when the run ends.
inline const QString& folder()
{
    static const QString path = [] {
        char name[] = "/tmp/fuzz_buffer_files_XXXXXX";
        const char* made = ::mkdtemp(name);
        if (made == nullptr)
            std::abort();
        madeFolder = QString::fromLatin1(made);
        std::atexit(removeFolder);
        return madeFolder;
    }();
    return path;
}

inline void writeFile(const QString& path, const std::uint8_t* data, std::size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
}

inline Bytes readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

//! A valid file of a small buffer chosen by the settings bytes; empty when the buffer
//! cannot be written (refused combinations are not what is fuzzed here).
inline Bytes validFile(const std::uint8_t* settings, const QString& path)
{
    static const BufferApi::E_DataType Types[] = {BufferApi::DT_WORD,   BufferApi::DT_BYTE,  BufferApi::DT_FLOAT,
                                                  BufferApi::DT_DOUBLE, BufferApi::DT_INT32, BufferApi::DT_RGB};
    static const int PackTypes[] = {0, 1, 2, 3, 8, 14, 19, 20, 4098};
    const unsigned int kind = settings[0] % 8;
    const int packType = PackTypes[settings[1] % 9];
    const bool planeTable = settings[2] & 1;
    const unsigned int sizeX = 1 + settings[3] % 9, sizeY = 1 + settings[4] % 7;
    const unsigned int frames = 1 + settings[5] % 3, sizeZ = 1 + (settings[5] >> 4) % 2;
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    for (unsigned int f = 0; f < frames; ++f)
    {
        BufferApi::I_Frame* frame = nullptr;
        if (kind < 6)
            frame = buffer->CreateFrameImage(sizeX, sizeY, sizeZ, Types[kind]);
        else if (kind == 6)
            frame = buffer->CreateFrameVector2C(sizeX, sizeY, sizeZ, (settings[2] & 2) ? 4 : 1, BufferApi::DT_FLOAT, 1,
                                                2, 1);
        else
            frame = buffer->CreateFrameVector3C(sizeX, sizeY, sizeZ, (settings[2] & 2) ? 4 : 1, BufferApi::DT_FLOAT, 1,
                                                1, 1);
        if (frame == nullptr)
            return {};
        for (unsigned int i = 0; i < sizeX * sizeY; ++i)
            frame->SetComponentPixel(0, i % sizeX, i / sizeX, 0, double((i * 37 + f) % 251));
        if (settings[2] & 4)
        {
            frame->CreateMask();
            frame->SetMask(0, 0, 0, false);
        }
        if (settings[2] & 8)
        {
            // A frame-bound typed scalar whose scale changes per frame and leaves Latin-1,
            // so that the frame-scale and Unicode-scale sections are written too.
            BufferApi::CreateTypedScalarInFrame(frame, "T", BufferApi::DT_FLOAT);
            const int component = frame->GetComponentIndex("TS:T");
            frame->SetComponentScale(component,
                                     Hn::LinearScale(1.0 + f, 0.0, QStringLiteral("\u03bcm"), QStringLiteral("t")));
            frame->SetComponentPixel(component, 0, 0, 0, 2.5 * f);
            // A second one of another type whose name is Latin-1 beyond ASCII.
            BufferApi::CreateTypedScalarInFrame(frame, "\xb5v", BufferApi::DT_INT32);
            frame->SetComponentPixel(frame->GetComponentIndex("TS:\xb5v"), sizeX - 1, 0, 0, -3.0 * f);
        }
    }
    if (settings[2] & 16)
    {
        BufferApi::C_TypedScalarGlobal global =
            BufferApi::CreateTypedScalarGlobal(buffer.get(), "G", BufferApi::DT_DOUBLE, 2, 1, 1, frames);
        global.GetPlaneWithVolumeData()->SetPixelDouble(1, 0, 7.0);
    }
    try
    {
        BufferApi::ExportBuffer(buffer.get(), path,
                                {{"PackType", packType}, {"PlaneTable", planeTable}, {"IMG", (settings[2] & 32) != 0}});
    }
    catch (const RTE::Exception&)
    {
        return {};
    }
    return readFile(path);
}

//! Writes the file that the input describes and returns its path; empty when the input
//! describes none.
inline QString writeInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return {};
    static const char* const Extensions[] = {"im7", "img", "imx", "vec"};
    const QString path = folder() + QStringLiteral("/input.") + QLatin1String(Extensions[(data[0] >> 1) & 3]);
    if ((data[0] & 1) == 0)
    {
        writeFile(path, data + 1, size - 1);
        return path;
    }
    if (size < 7)
        return {};
    Bytes file = validFile(data + 1, path);
    if (file.empty())
        return {};
    std::size_t at = 7;
    for (; at + 3 <= size; at += 3)
    {
        const std::size_t position = (std::size_t(data[at]) | (std::size_t(data[at + 1]) << 8)) % file.size();
        file[position] ^= data[at + 2];
    }
    if (at < size && (data[at] & 1))
        file.resize(file.size() * data[at] / 256);
    writeFile(path, file.data(), file.size());
    return path;
}
} // namespace FuzzInput
