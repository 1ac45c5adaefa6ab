// Writes a buffer of 16-bit camera images and a buffer of vector fields to IM7 and VC7
// files with the main pack types, and the camera images to legacy IMX and IMG files,
// reads every file back with ImportBuffer, checks the data against what was written and
// prints one line per file. Each IM7 file of camera images also travels the data-object
// road: read into an image buffer by taking its planes over, checked, written back through
// CreateBufferFromImageBuffer and read again, with one more line per file. Each VC7 file
// of vector fields likewise becomes a vector buffer, once as a view on the buffer read and
// once as a copy of it: both are checked against the vectors, enabled flags and active
// choices written, and the copy is written back through CreateBufferFromVectorBuffer and
// ExportBuffer and read again, with one more line per file. A file counts as failed once,
// whichever of its checks fails. The vector grid is compared in x, y and z: a vector volume
// of one plane has grid z 1, so the one-plane frames written back from vector buffers come
// back with grid z 1 whatever the file held.
//
// Usage: buffer_files [folder]   (default: a temporary folder that is removed at the end;
// a folder that does not exist is made)

#include "Buffer2File.IM7/BufferIM7.h"
#include "Buffer2File.IM7/BufferImportExport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/VectorAccess.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/ImageBufferFromBuffer.h"
#include "Core/DataObjects/ImageBufferToBuffer.h"
#include "Core/DataObjects/VectorBuffer.h"
#include "Core/DataObjects/VectorBufferFromBuffer.h"
#include "Core/DataObjects/VectorBufferToBuffer.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "Utils/LinearScale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace BufferApi;

namespace
{
using BufferPtr = std::unique_ptr<I_Buffer>;

constexpr unsigned int ImageWidth = 640, ImageHeight = 480, ImageFrames = 6;
constexpr unsigned int GridWidth = 79, GridHeight = 59, VectorFrames = 4;

//! Camera-like frames: a smooth background, particles as bright spots, shot noise, and a
//! mask that cuts off one corner of the second frame.
BufferPtr makeCameraImages()
{
    BufferPtr buffer(CreateBuffer());
    std::uint32_t noise = 12345;
    for (unsigned int f = 0; f < ImageFrames; ++f)
    {
        I_FrameImage* frame = buffer->CreateFrameImage(ImageWidth, ImageHeight, 1, DT_WORD);
        auto* pixels = static_cast<std::uint16_t*>(frame->GetRawPointer(0));
        for (unsigned int y = 0; y < ImageHeight; ++y)
            for (unsigned int x = 0; x < ImageWidth; ++x)
            {
                noise = noise * 1664525u + 1013904223u;
                const double background = 200.0 + 80.0 * std::sin(x * 0.01 + f) * std::cos(y * 0.013);
                const bool particle = ((x * 7 + y * 13 + f * 5) % 97) == 0;
                pixels[std::size_t(y) * ImageWidth + x] =
                    static_cast<std::uint16_t>(background + (noise >> 28) + (particle ? 3000 : 0));
            }
        frame->SetScaleX(Hn::LinearScale(0.0125, -4.0, QStringLiteral("mm"), QStringLiteral("X")));
        frame->SetScaleY(Hn::LinearScale(-0.0125, 3.0, QStringLiteral("mm"), QStringLiteral("Y")));
        frame->SetScaleI(Hn::LinearScale(1.0, 0.0, QStringLiteral("counts"), QStringLiteral("intensity")));
        C_FrameAttributes attributes(frame);
        attributes.SetString("CameraName", QStringLiteral("%1").arg(f % 2 + 1));
        attributes.SetString("AcqTime", QStringLiteral("%1 us").arg(f * 1000));
        if (f == 1)
        {
            frame->CreateMask();
            for (unsigned int y = 0; y < 40; ++y)
                for (unsigned int x = 0; x < 60; ++x)
                    frame->SetMask(x, y, 0, false);
        }
    }
    // A typed scalar per frame (particles found in each 32 x 32 window) and a global one
    // (the calibration temperature of each frame).
    C_TypedScalarFrame particles = CreateTypedScalarFrameBound(buffer.get(), "Particles", DT_INT32);
    for (unsigned int f = 0; f < ImageFrames; ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        const int component = frame->GetComponentIndex("TS:Particles");
        frame->SetComponentScale(component,
                                 Hn::LinearScale(1.0, 0.0, QStringLiteral("1/window"), QStringLiteral("particles")));
        I_PlaneBase* plane = frame->GetComponentPlane(component, 0);
        for (unsigned int y = 0; y < ImageHeight; ++y)
            for (unsigned int x = 0; x < ImageWidth; ++x)
                plane->SetPixelInt32(x, y, int(((x / 32) * 7 + (y / 32) * 3 + f) % 13));
    }
    C_TypedScalarGlobal temperature =
        CreateTypedScalarGlobal(buffer.get(), "Temperature", DT_FLOAT, ImageFrames, 1, 1, 1);
    for (unsigned int f = 0; f < ImageFrames; ++f)
        temperature.GetPlaneWithVolumeData()->SetPixelDouble(f, 0, 293.25 + 0.5 * f);
    temperature.SetScale(C_TypedScalarGlobal::ScaleI,
                         Hn::LinearScale(1.0, 0.0, QStringLiteral("K"), QStringLiteral("temperature")));

    C_BufferAttributes attributes(buffer.get());
    attributes.SetString("_Comment", QStringLiteral("Jet in cross flow, run 7"));
    attributes.SetString("Experiment", QStringLiteral("wind tunnel B"));
    return buffer;
}

//! Two-component vector fields of four choices with a peak ratio: a vortex that moves
//! from frame to frame, every 11th point disabled.
BufferPtr makeVectorFields()
{
    BufferPtr buffer(CreateBuffer());
    for (unsigned int f = 0; f < VectorFrames; ++f)
    {
        I_FrameVector2C* frame = buffer->CreateFrameVector2C(GridWidth, GridHeight, 1, 4, DT_FLOAT, 16, 16, 16);
        frame->AddComponent("TS:Peak ratio", DT_FLOAT, {});
        frame->SetScaleX(Hn::LinearScale(0.2, 0.0, QStringLiteral("mm"), QStringLiteral("X")));
        C_VectorPlaneAccess access(frame, 0);
        for (unsigned int y = 0; y < GridHeight; ++y)
            for (unsigned int x = 0; x < GridWidth; ++x)
            {
                const float dx = float(x) - 30.0f - 5.0f * float(f), dy = float(y) - 30.0f;
                const float r2 = dx * dx + dy * dy + 20.0f;
                for (int c = 0; c < 4; ++c)
                    access.SetVector(x, y, -dy * 50.0f / r2 + 0.1f * float(c), dx * 50.0f / r2, 0.0f, c);
                access.SetEnabled(x, y, (x + y * GridWidth) % 11 != 0);
                access.SetVectorActive(x, y, int((x + y) % 4));
                access.SetPeakRatio(x, y, 1.0f + float((x * y) % 9) / 4.0f);
            }
    }
    return buffer;
}

//! Whether every typed scalar of `a` (frame-bound ones of frame 0, global ones) is in `b`
//! with the same values and intensity scale.
//! The frame-bound typed scalars of `a` are in `b` with equal values and scales; `count`
//! is their number.
bool sameFrameTypedScalars(const I_Buffer& a, const I_Buffer& b, int& count)
{
    count = 0;
    for (unsigned int f = 0; f < a.GetFrameCount(); ++f)
        for (const std::string& name : GetNamesOfFrameBoundTypedScalars(a.GetFrame(f)))
        {
            const I_Frame* x = a.GetFrame(f);
            const I_Frame* y = b.GetFrame(f);
            const int i = x->GetComponentIndex("TS:" + name), j = y->GetComponentIndex("TS:" + name);
            if (f == 0)
                ++count;
            if (j < 0 || x->GetComponentScale(i) != y->GetComponentScale(j))
                return false;
            for (unsigned int z = 0; z < x->GetSizeZ(); ++z)
                for (unsigned int r = 0; r < x->GetSizeY(); ++r)
                    for (unsigned int c = 0; c < x->GetSizeX(); ++c)
                        if (x->GetComponentPlane(i, z)->GetPixelDouble(c, r) !=
                            y->GetComponentPlane(j, z)->GetPixelDouble(c, r))
                            return false;
        }
    return true;
}

//! The same for every typed scalar, the global ones included.
bool sameTypedScalars(const I_Buffer& a, const I_Buffer& b, int& count)
{
    if (!sameFrameTypedScalars(a, b, count))
        return false;
    for (const auto& [key, attribute] : a.GetAttributes())
    {
        if (!key.starts_with("TS:"))
            continue;
        const C_TypedScalarGlobal x(const_cast<I_Buffer*>(&a), key.substr(3)),
            y(const_cast<I_Buffer*>(&b), key.substr(3));
        unsigned int sx = 0, sy = 0, sz = 0, sf = 0, tx = 0, ty = 0, tz = 0, tf = 0;
        if (!x.GetSize(sx, sy, sz, sf))
            continue;
        ++count;
        if (!y.GetSize(tx, ty, tz, tf) || sx != tx || sy * sz * sf != ty * tz * tf ||
            x.GetScale(C_TypedScalarGlobal::ScaleI) != y.GetScale(C_TypedScalarGlobal::ScaleI))
            return false;
        for (unsigned int r = 0; r < sy * sz * sf; ++r)
            for (unsigned int c = 0; c < sx; ++c)
                if (x.GetPlaneWithVolumeData()->GetPixelDouble(c, r) !=
                    y.GetPlaneWithVolumeData()->GetPixelDouble(c, r))
                    return false;
    }
    return true;
}

bool sameImages(const I_Buffer& a, const I_Buffer& b)
{
    if (a.GetFrameCount() != b.GetFrameCount())
        return false;
    for (unsigned int f = 0; f < a.GetFrameCount(); ++f)
    {
        auto* x = dynamic_cast<I_FrameImage*>(a.GetFrame(f));
        auto* y = dynamic_cast<I_FrameImage*>(b.GetFrame(f));
        if (y == nullptr || x->GetDataType() != y->GetDataType() || x->GetSizeX() != y->GetSizeX() ||
            x->GetSizeY() != y->GetSizeY() ||
            std::memcmp(x->GetRawPointer(0), y->GetRawPointer(0),
                        std::size_t(x->GetSizeX()) * x->GetSizeY() * GetDataTypeSize(x->GetDataType())) != 0)
            return false;
    }
    return true;
}

//! The grid z that a vector volume keeps of a frame: 1 for a frame of one plane.
unsigned int keptGridZ(const I_FrameVector& frame)
{
    return frame.GetSizeZ() == 1 ? 1 : frame.GetVectorGridZ();
}

//! Whether `b` holds the vectors, flags, active choices, peak ratios and grid of `a`; with
//! `throughVolumes` grid z as a vector volume keeps it.
bool sameVectors(const I_Buffer& a, const I_Buffer& b, bool throughVolumes)
{
    if (a.GetFrameCount() != b.GetFrameCount())
        return false;
    for (unsigned int f = 0; f < a.GetFrameCount(); ++f)
    {
        auto* x = dynamic_cast<I_FrameVector*>(a.GetFrame(f));
        auto* y = dynamic_cast<I_FrameVector*>(b.GetFrame(f));
        if (y == nullptr || x->GetChoices() != y->GetChoices() || x->GetSizeX() != y->GetSizeX() ||
            x->GetSizeY() != y->GetSizeY() || x->GetSizeZ() != y->GetSizeZ() ||
            x->GetVectorGridX() != y->GetVectorGridX() || x->GetVectorGridY() != y->GetVectorGridY() ||
            (throughVolumes ? keptGridZ(*x) : x->GetVectorGridZ()) != y->GetVectorGridZ())
            return false;
        C_VectorPlaneAccess in(x, 0), out(y, 0);
        for (unsigned int j = 0; j < x->GetSizeY(); ++j)
            for (unsigned int i = 0; i < x->GetSizeX(); ++i)
            {
                for (int c = 0; c < int(x->GetChoices()); ++c)
                {
                    float u0, v0, w0 = 0, u1, v1, w1 = 0;
                    in.GetVector(i, j, u0, v0, w0, c);
                    out.GetVector(i, j, u1, v1, w1, c);
                    if (u0 != u1 || v0 != v1)
                        return false;
                }
                if (in.IsEnabled(i, j) != out.IsEnabled(i, j))
                    return false;
                // Without plane table a disabled point stores no active choice.
                if (in.IsEnabled(i, j) && in.GetVectorActive(i, j) != out.GetVectorActive(i, j))
                    return false;
                if (in.GetPeakRatio(i, j) != out.GetPeakRatio(i, j))
                    return false;
            }
    }
    return true;
}

QString dataTypeName(const I_Frame& frame)
{
    if (dynamic_cast<const I_FrameVector*>(&frame) != nullptr)
        return QStringLiteral("vectors %1 choices").arg(dynamic_cast<const I_FrameVector&>(frame).GetChoices());
    switch (frame.GetDataType())
    {
    case DT_BYTE:
        return QStringLiteral("image u8");
    case DT_WORD:
        return QStringLiteral("image u16");
    case DT_FLOAT:
        return QStringLiteral("image float");
    default:
        return QStringLiteral("image");
    }
}

//! Files written and those of them that failed any check, each counted once.
struct Outcome
{
    int files = 0;
    int failures = 0;
    void add(bool ok)
    {
        ++files;
        failures += ok ? 0 : 1;
    }
};

//! The file written by ExportBuffer, read back and compared; one line; whether all is kept.
bool roundTrip(const I_Buffer& buffer, const QString& path, int packType, bool planeTable, bool vectors)
{
    const QString name = QFileInfo(path).fileName();
    try
    {
        ExportBuffer(&buffer, path, {{"PackType", packType}, {"PlaneTable", planeTable}});
        const BufferPtr read(ImportBuffer(path, {}));
        const bool same = vectors ? sameVectors(buffer, *read, false) : sameImages(buffer, *read);
        int typedScalars = 0;
        const bool typedScalarsKept = sameTypedScalars(buffer, *read, typedScalars);
        const I_Frame& first = *read->GetFrame(0);
        C_BufferAttributes attributes(read.get());
        QString found;
        for (const auto& [key, attribute] : read->GetAttributes())
            found += (found.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromStdString(key);
        std::size_t frameAttributes = 0;
        bool masksKept = true;
        for (unsigned int f = 0; f < read->GetFrameCount(); ++f)
        {
            frameAttributes += read->GetFrame(f)->GetAttributes().size();
            const I_Frame& written = *buffer.GetFrame(f);
            for (unsigned int y = 0; masksKept && y < written.GetSizeY(); ++y)
                for (unsigned int x = 0; x < written.GetSizeX(); ++x)
                    masksKept = masksKept && read->GetFrame(f)->GetMask(x, y, 0) == written.GetMask(x, y, 0);
        }
        const bool scalesKept = first.GetScaleX() == buffer.GetFrame(0)->GetScaleX();
        std::printf("%-22s %-3s %-18s %4ux%-4u x%u  %u frames  pack %-2s%-6s %8.2f MiB  %s  scales %s  "
                    "masks %s  %d typed scalars %s\n%22s buffer attributes: %s; %zu frame attributes\n",
                    qPrintable(name), qPrintable(QFileInfo(path).suffix().toUpper()), qPrintable(dataTypeName(first)),
                    first.GetSizeX(), first.GetSizeY(), first.GetSizeZ(), read->GetFrameCount(),
                    qPrintable(attributes.GetString("_Header_PackType")), planeTable ? "+table" : "",
                    double(QFileInfo(path).size()) / (1024.0 * 1024.0), same ? "data OK" : "DATA DIFFER",
                    scalesKept ? "kept" : "not kept", masksKept ? "kept" : "not kept", typedScalars,
                    typedScalarsKept ? "kept" : "NOT KEPT", "", qPrintable(found), frameAttributes);
        return same && typedScalarsKept && masksKept && scalesKept;
    }
    catch (const RTE::Exception& e)
    {
        std::printf("%-22s FAILED: %s\n", qPrintable(name), qPrintable(e.message()));
        return false;
    }
}
//! Legacy IMX (packed) and IMG (unpacked) files hold the pixels, scales and attributes
//! of the images, not their masks or typed scalars.
bool legacyRoundTrip(const I_Buffer& buffer, const QString& path, bool img)
{
    const QString name = QFileInfo(path).fileName();
    try
    {
        ExportBuffer(&buffer, path, {{"IMG", img}});
        const BufferPtr read(ImportBuffer(path, {}));
        const bool same = sameImages(buffer, *read);
        const I_Frame& first = *read->GetFrame(0);
        const bool scalesKept = first.GetScaleX() == buffer.GetFrame(0)->GetScaleX() &&
                                first.GetScaleI() == buffer.GetFrame(0)->GetScaleI();
        std::printf("%-22s %-3s %-18s %4ux%-4u x%u  %u frames  %-12s %8.2f MiB  %s  scales %s  "
                    "(legacy: no masks, no typed scalars)\n",
                    qPrintable(name), qPrintable(QFileInfo(path).suffix().toUpper()), qPrintable(dataTypeName(first)),
                    first.GetSizeX(), first.GetSizeY(), first.GetSizeZ(), read->GetFrameCount(),
                    img ? "unpacked" : "IMX-packed", double(QFileInfo(path).size()) / (1024.0 * 1024.0),
                    same ? "data OK" : "DATA DIFFER", scalesKept ? "kept" : "NOT KEPT");
        return same && scalesKept;
    }
    catch (const RTE::Exception& e)
    {
        std::printf("%-22s FAILED: %s\n", qPrintable(name), qPrintable(e.message()));
        return false;
    }
}
//! Whether every frame of `read` holds the masks of `written`, all valid where `written`
//! has none.
bool sameMasks(const I_Buffer& written, const I_Buffer& read)
{
    for (unsigned int f = 0; f < written.GetFrameCount(); ++f)
    {
        const I_Frame& a = *written.GetFrame(f);
        const I_Frame& b = *read.GetFrame(f);
        for (unsigned int y = 0; y < a.GetSizeY(); ++y)
            for (unsigned int x = 0; x < a.GetSizeX(); ++x)
                if (b.GetMask(x, y, 0) != (!a.HasMask() || a.GetMask(x, y, 0)))
                    return false;
    }
    return true;
}

//! The data-object road of an IM7 file: read, its planes taken over into an image buffer
//! (no pixel copied), checked against what was written, written back through
//! CreateBufferFromImageBuffer and ExportBuffer and read again. Global typed scalars are
//! not part of the image buffer and stay behind.
bool dataObjectRoundTrip(const I_Buffer& written, const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    try
    {
        BufferPtr read(ImportBuffer(path, {}));
        std::vector<const void*> planes;
        bool hasMask = false;
        for (unsigned int f = 0; f < read->GetFrameCount(); ++f)
        {
            auto* frame = dynamic_cast<I_FrameImage*>(read->GetFrame(f));
            for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
                planes.push_back(frame->GetRawPointer(z));
            hasMask = hasMask || frame->HasMask();
        }
        const std::unique_ptr<DataObjects::ImageBufferVariant> images =
            DataObjects::GetImageBuffer(std::move(*read), false);
        read.reset();
        unsigned int taken = 0;
        bool same = images->getFrameCount() == written.GetFrameCount();
        DataObjects::visitImageBuffer(
            [&](const auto& typed) {
                std::size_t i = 0;
                for (unsigned int f = 0; same && f < typed.getFrameCount(); ++f)
                    for (unsigned int z = 0; z < typed.getFrame(f).GetDepth(); ++z, ++i)
                    {
                        const auto& plane = typed.getFrame(f).getPlane(z);
                        auto* frame = dynamic_cast<I_FrameImage*>(written.GetFrame(f));
                        taken += static_cast<const void*>(plane.GetRawPointer()) == planes[i] ? 1 : 0;
                        same = same && std::memcmp(plane.GetRawPointer(), frame->GetRawPointer(z),
                                                   plane.GetImageData().GetRawSize() * sizeof(plane[0ul])) == 0;
                        for (unsigned int y = 0; same && y < plane.GetHeight(); ++y)
                            for (unsigned int x = 0; x < plane.GetWidth(); ++x)
                                same =
                                    same && plane.IsMaskValid(x, y) == (!frame->HasMask() || frame->GetMask(x, y, z));
                    }
            },
            std::as_const(*images));
        const BufferPtr back = DataObjects::CreateBufferFromImageBuffer(std::move(*images), hasMask);
        const QString again = QFileInfo(path).path() + QStringLiteral("/dataobjects_") + name;
        ExportBuffer(back.get(), again, {});
        const BufferPtr reread(ImportBuffer(again, {}));
        int typedScalars = 0;
        const bool kept = sameImages(written, *reread) && sameMasks(written, *reread) &&
                          sameFrameTypedScalars(written, *reread, typedScalars) &&
                          reread->GetFrame(0)->GetScaleX() == written.GetFrame(0)->GetScaleX();
        std::printf("%22s data objects: %s, %u frames, depth %u, %u of %zu planes taken over without copy; "
                    "written back and re-read: %s\n",
                    "", qPrintable(dataTypeName(*reread->GetFrame(0))), images->getFrameCount(),
                    images->getFrame(0).GetDepth(), taken, planes.size(), same && kept ? "data OK" : "DATA DIFFER");
        // Planes that the reader put into one shared block are handed over as copies.
        return same && kept;
    }
    catch (const RTE::Exception& e)
    {
        std::printf("%22s data objects FAILED: %s\n", qPrintable(name), qPrintable(e.message()));
        return false;
    }
}
//! Whether the vector buffer holds the vectors of every choice, the enabled flags and, for
//! enabled points, the active choices of the buffer written (without a plane table a file
//! keeps no active choice for disabled points), and its grid (z as a volume keeps it).
bool sameAsWritten(const DataObjects::VectorBuffer& vectors, const I_Buffer& written)
{
    if (vectors.getFrameCount() != written.GetFrameCount())
        return false;
    for (unsigned int f = 0; f < written.GetFrameCount(); ++f)
    {
        auto* frame = dynamic_cast<I_FrameVector*>(written.GetFrame(f));
        const DataObjects::VectorVolume& volume = vectors.getFrame(f);
        if (volume.GetWidth() != frame->GetSizeX() || volume.GetHeight() != frame->GetSizeY() ||
            volume.GetChoicesCount() != frame->GetChoices() || volume.GetGridX() != frame->GetVectorGridX() ||
            volume.GetGridY() != frame->GetVectorGridY() || volume.GetGridZ() != keptGridZ(*frame))
            return false;
        C_VectorPlaneAccess access(frame, 0);
        const DataObjects::VectorField& field = volume.getPlane(0);
        for (unsigned int y = 0; y < frame->GetSizeY(); ++y)
            for (unsigned int x = 0; x < frame->GetSizeX(); ++x)
            {
                for (unsigned int c = 0; c < frame->GetChoices(); ++c)
                {
                    float u = 0, v = 0, w = 0;
                    access.GetVector(x, y, u, v, w, int(c));
                    const Math::Vector3T<float> read = field.GetVectorAtChoice(x, y, c);
                    if (read.x != u || read.y != v)
                        return false;
                }
                if (field.IsEnabled(x, y) != access.IsEnabled(x, y))
                    return false;
                if (access.IsEnabled(x, y) &&
                    static_cast<int>(field.GetActiveChoice(x, y)) != access.GetVectorActive(x, y))
                    return false;
            }
    }
    return true;
}

//! The vector-buffer road of a VC7 file: read, viewed and copied as vector buffers (no
//! vector copied by the view), both checked against what was written, the copy written back
//! through CreateBufferFromVectorBuffer and ExportBuffer, read again and compared with what
//! was written (vectors, flags, choices, peak ratios, grid).
bool vectorBufferRoundTrip(const I_Buffer& written, const QString& path, bool planeTable)
{
    const QString name = QFileInfo(path).fileName();
    try
    {
        const BufferPtr read(ImportBuffer(path, {}));
        // The grid the file holds; the view writes its grids back into the buffer it ends on.
        const auto* file = dynamic_cast<const I_FrameVector*>(read->GetFrame(0));
        const unsigned int fileGrid[3] = {file->GetVectorGridX(), file->GetVectorGridY(), file->GetVectorGridZ()};
        bool viewed = false, copied = false, shared = false;
        {
            const DataObjects::VectorBuffer view = DataObjects::GetVectorBufferFromBuffer(*read);
            viewed = sameAsWritten(view, written);
            const DataObjects::VectorField& field = view.getFrame(0).getPlane(0);
            shared = field.GetEnabledRawPointer() ==
                     read->GetFrame(0)
                         ->GetComponentPlane(read->GetFrame(0)->GetComponentIndex(I_FrameVector::COMPONENT_ENABLED), 0)
                         ->GetDataPointer();
        }
        const std::shared_ptr<DataObjects::VectorBuffer> copy = DataObjects::createVectorBufferFromBuffer(
            std::shared_ptr<const I_Buffer>(read.get(), [](const I_Buffer*) {}));
        copied = sameAsWritten(*copy, written);
        const BufferPtr back = DataObjects::CreateBufferFromVectorBuffer(*copy, false);
        const QString again = QFileInfo(path).path() + QStringLiteral("/vectorbuffer_") + name;
        ExportBuffer(back.get(), again, {{"PlaneTable", planeTable}});
        const BufferPtr reread(ImportBuffer(again, {}));
        const bool kept = sameVectors(written, *reread, true);
        const DataObjects::VectorVolume& first = copy->getFrame(0);
        std::printf("%22s vector buffer: %u frames of %ux%ux%u, %u choices, grid %u, %u, %u (file %u, %u, %u); "
                    "view %s, copy %s; written back and re-read: %s\n",
                    "", copy->getFrameCount(), first.GetWidth(), first.GetHeight(), first.GetDepth(),
                    first.GetChoicesCount(), first.GetGridX(), first.GetGridY(), first.GetGridZ(), fileGrid[0],
                    fileGrid[1], fileGrid[2], viewed && shared ? "data OK" : "DATA DIFFER",
                    copied ? "data OK" : "DATA DIFFER", kept ? "data OK" : "DATA DIFFER");
        return viewed && shared && copied && kept;
    }
    catch (const RTE::Exception& e)
    {
        std::printf("%22s vector buffer FAILED: %s\n", qPrintable(name), qPrintable(e.message()));
        return false;
    }
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    if (!QDir().mkpath(folder))
    {
        std::printf("buffer_files: cannot make the folder %s\n", qPrintable(folder));
        return 1;
    }

    const BufferPtr images = makeCameraImages();
    const BufferPtr vectors = makeVectorFields();
    Outcome outcome;
    struct Variant
    {
        const char* name;
        int packType;
        bool planeTable;
    };
    const Variant imageVariants[] = {{"raw", 0, false},       {"imx", 1, false},     {"zlib", 2, false},
                                     {"lz4", 20, false},      {"auto", 4098, false}, {"raw_planes", 0, true},
                                     {"lz4_planes", 20, true}};
    for (const Variant& v : imageVariants)
    {
        const QString path = folder + QStringLiteral("/camera_%1.im7").arg(QLatin1String(v.name));
        const bool read = roundTrip(*images, path, v.packType, v.planeTable, false);
        outcome.add(dataObjectRoundTrip(*images, path) && read);
    }
    outcome.add(legacyRoundTrip(*images, folder + QStringLiteral("/camera.imx"), false));
    outcome.add(legacyRoundTrip(*images, folder + QStringLiteral("/camera.img"), true));
    const Variant vectorVariants[] = {
        {"raw", 0, false}, {"zlib", 2, false}, {"lz4", 20, false}, {"zlib_planes", 2, true}};
    for (const Variant& v : vectorVariants)
    {
        const QString path = folder + QStringLiteral("/vortex_%1.vc7").arg(QLatin1String(v.name));
        const bool read = roundTrip(*vectors, path, v.packType, v.planeTable, true);
        outcome.add(vectorBufferRoundTrip(*vectors, path, v.planeTable) && read);
    }

    std::printf("%d files written and read back, %d failed\n", outcome.files, outcome.failures);
    return outcome.failures == 0 ? 0 : 1;
}
