// The bytes the writer produces stay the same: a table of buffers, each exported with
// pack types and plane-table modes, whose files must have the SHA-256 digests recorded
// in WrittenFileDigests.h. The buffers cover every pack type, the plane table on and
// off, the six vector formats, masks (block, packed and plane by plane, with remainder
// bytes), typed scalars of every stored element type (frame-bound, global, per-frame
// and Unicode scales, plane records, the enabled flags of one-choice vector files) and
// attributes (texts in and beyond Latin-1, arrays of every item type, frame scales).
//
// The digests depend on the zlib and LZ4 libraries of the build (Debian's); a digest
// that differs names the file and its new digest.

#include "IM7TestSupport.h"
#include "WrittenFileDigests.h"

#include "Core/Buffer/AttributePlane.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Buffer/VectorAccess.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace BufferApi;
using namespace IM7Test;

namespace
{
//! A value pattern with small steps, single bytes and whole words between neighbours.
std::uint32_t pattern(std::uint32_t index, std::uint32_t seed)
{
    std::uint32_t x = (index + 1) * 2654435761u ^ (seed * 40503u);
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return x;
}

void fillPlane(I_PlaneBase* plane, double start, double step)
{
    double value = start;
    for (unsigned int y = 0; y < plane->GetSizeY(); ++y)
        for (unsigned int x = 0; x < plane->GetSizeX(); ++x, value += step)
            plane->SetPixelDouble(x, y, value);
}

void setMask(I_Frame* frame, std::uint32_t seed)
{
    frame->CreateMask();
    std::uint32_t i = 0;
    for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
        for (unsigned int y = 0; y < frame->GetSizeY(); ++y)
            for (unsigned int x = 0; x < frame->GetSizeX(); ++x, ++i)
                frame->SetMask(x, y, z, pattern(i, seed) % 3 != 0);
}

BufferPtr images(E_DataType type, unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, unsigned int frames,
                 std::uint32_t seed)
{
    BufferPtr buffer(CreateBuffer());
    std::uint32_t i = 0;
    for (unsigned int f = 0; f < frames; ++f)
    {
        I_FrameImage* frame = buffer->CreateFrameImage(sizeX, sizeY, sizeZ, type);
        for (unsigned int z = 0; z < sizeZ; ++z)
            for (unsigned int y = 0; y < sizeY; ++y)
                for (unsigned int x = 0; x < sizeX; ++x, ++i)
                {
                    const std::uint32_t p = pattern(i, seed);
                    if (type == DT_FLOAT || type == DT_DOUBLE)
                        frame->SetPixelDouble(x, y, z, (double(p % 20001) - 10000.0) / 64.0);
                    else if (type == DT_RGB || type == DT_INT32)
                        static_cast<std::uint32_t*>(frame->GetRawPointer(z))[y * sizeX + x] =
                            type == DT_RGB ? p & 0xFFFFFFu : p;
                    else if (type == DT_BYTE)
                        frame->SetPixelInt32(x, y, z, int(p % 256));
                    else // runs of small steps, single bytes and whole words
                        frame->SetPixelInt32(x, y, z,
                                             (i / 9) % 3 == 0   ? int(1000 + (i % 9) * 3)
                                             : (i / 9) % 3 == 1 ? int(2000 + p % 200)
                                                                : int(p % 65536));
                }
    }
    return buffer;
}

//! Texts within and beyond Latin-1, arrays of every item type, scales and frame texts.
void addAttributes(I_Buffer* buffer)
{
    C_BufferAttributes attributes(buffer);
    attributes.SetString("Experiment", QStringLiteral("tunnel"));
    attributes.SetString("Operator", QString::fromUtf8("\xC5\x81ukasz \xCE\xA9"));
    attributes.SetString("Place", QString::fromUtf8("Stra\xC3\x9F" "e"));
    attributes.SetString("_Comment", QString::fromUtf8("Kommentar \xE2\x9C\x93"));
    attributes.SetString("_Time", QStringLiteral("12:34:56"));
    attributes.SetString("_Date", QStringLiteral("2024-01-02"));
    fillPlane(buffer->CreateAttributePlane("Calib", 4, 1, DT_FLOAT)->GetPlane(), 0.25, 1.5);
    fillPlane(buffer->CreateAttributePlane("Grid", 3, 2, DT_INT32)->GetPlane(), -3, 7);
    fillPlane(buffer->CreateAttributePlane("Counts", 5, 1, DT_WORD)->GetPlane(), 65530, 1);
    fillPlane(buffer->CreateAttributePlane("Matrix", 2, 2, DT_DOUBLE)->GetPlane(), 1.0 / 3.0, 0.125);
    fillPlane(buffer->CreateAttributePlane("Coefficients", 3, 1, DT_DOUBLE)->GetPlane(), -1e-7, 2.5e10);
    fillPlane(buffer->CreateAttributePlane("Levels", 2, 3, DT_WORD)->GetPlane(), 9, 11);
    fillPlane(buffer->CreateAttributePlane("Weights", 3, 3, DT_FLOAT)->GetPlane(), -1.5, 0.25);
    const Hn::LinearScale scaleX(0.5, -3.0, QStringLiteral("mm"), QStringLiteral("position"));
    const Hn::LinearScale scaleI(2.5e6, 0.0001, QStringLiteral("counts"), QString::fromUtf8("\xC2\xB5-Intensit\xC3\xA4t"));
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        frame->SetScaleX(scaleX);
        frame->SetScaleI(scaleI);
        C_FrameAttributes(frame).SetString("Label", QStringLiteral("frame %1").arg(f));
    }
    buffer->GetFrame(0)->SetScaleZ(
        Hn::LinearScale(1e-5, 12345678.0, QStringLiteral("s"), QString::fromUtf8("\xCF\x89 axis")));
    fillPlane(buffer->GetFrame(0)->CreateAttributePlane("Histogram", 2, 2, DT_WORD)->GetPlane(), 7, 1000);
    if (buffer->GetFrameCount() > 1)
    {
        buffer->GetFrame(1)->SetScaleY(Hn::LinearScale(0.0123456789, -0.5, QStringLiteral("mm"), QString()));
        C_FrameAttributes(buffer->GetFrame(1)).SetString("Note", QString::fromUtf8("\xC3\xBCn\xC3\xAF \xE2\x9C\x93"));
        fillPlane(buffer->GetFrame(1)->CreateAttributePlane("Spots", 2, 3, DT_FLOAT)->GetPlane(), 0.5, -0.75);
        fillPlane(buffer->GetFrame(1)->CreateAttributePlane("Offsets", 4, 1, DT_INT32)->GetPlane(), -9, 4);
    }
}

//! Frame-bound typed scalars of the types that planes store as they are (float with
//! per-frame scales and a unit beyond Latin-1, int, double, unsigned short) and, with
//! `narrowTypes`, those stored as unsigned 16-bit words (unsigned char, unsigned int
//! beyond 65535) and a global one.
void addTypedScalars(I_Buffer* buffer, bool narrowTypes)
{
    C_TypedScalarFrame speed = CreateTypedScalarFrameBound(buffer, "Speed", DT_FLOAT);
    CreateTypedScalarFrameBound(buffer, "Count", DT_INT32);
    CreateTypedScalarFrameBound(buffer, "Precise", DT_DOUBLE);
    CreateTypedScalarFrameBound(buffer, "Level", DT_WORD);
    if (narrowTypes)
    {
        CreateTypedScalarFrameBound(buffer, "Flags", DT_BYTE);
        CreateTypedScalarFrameBound(buffer, "Big", DT_UINT32);
    }
    speed.SetLinearScale(0.5, 1.0, QString::fromUtf8("m/s \xCE\xBC"), QStringLiteral("speed"));
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
    {
        I_Frame* frame = buffer->GetFrame(f);
        for (int c = 0; c < frame->GetComponentCount(); ++c)
        {
            const std::string name = frame->GetComponentName(c);
            if (!name.starts_with("TS:"))
                continue;
            for (unsigned int z = 0; z < frame->GetSizeZ(); ++z)
            {
                I_PlaneBase* plane = frame->GetComponentPlane(c, z);
                if (name == "TS:Big")
                    fillPlane(plane, 65000.0 + f * 1000 + z, 377.0);
                else if (name == "TS:Flags")
                    fillPlane(plane, f * 3.0 + z, 17.0);
                else
                    fillPlane(plane, f * 10.0 + z - 0.25 * c, 0.5 + c);
            }
        }
        if (f == 1)
            frame->SetComponentScale(frame->GetComponentIndex("TS:Speed"),
                                     Hn::LinearScale(2.0, 0.0, QString::fromUtf8("m/s \xCE\xBC"), QStringLiteral("fast")));
    }
    if (!narrowTypes)
        return;
    C_TypedScalarGlobal calib = CreateTypedScalarGlobal(buffer, "Calib", DT_INT32, 3, 2, 1, 2);
    fillPlane(calib.GetPlaneWithVolumeData(), 100, -7);
    calib.SetScale(C_TypedScalarGlobal::ScaleX, Hn::LinearScale(0.25, 1.0, QStringLiteral("px"), QStringLiteral("x")));
    calib.SetScale(C_TypedScalarGlobal::ScaleI, Hn::LinearScale(3.0, -1.0, QStringLiteral("K"), QStringLiteral("T")));
}

float vectorValue(std::uint32_t i)
{
    return float(int(pattern(i, 77) % 4001) - 2000) / 16.0f;
}

//! Vector frames of 5 × 3 × 2 grid points with the given choices (and peak ratio), every
//! fourth point disabled; `gridY` other than 8 makes the header carry the y and z grids.
BufferPtr vectors(bool threeComponents, int choices, bool peakRatio, unsigned int frames, unsigned int gridY = 8)
{
    constexpr unsigned int SizeX = 5, SizeY = 3, SizeZ = 2;
    BufferPtr buffer(CreateBuffer());
    std::uint32_t i = 0;
    for (unsigned int f = 0; f < frames; ++f)
    {
        I_FrameVector* frame =
            threeComponents
                ? static_cast<I_FrameVector*>(buffer->CreateFrameVector3C(SizeX, SizeY, SizeZ, choices, DT_FLOAT, 8,
                                                                          gridY, 8))
                : buffer->CreateFrameVector2C(SizeX, SizeY, SizeZ, choices, DT_FLOAT, 8, gridY, 8);
        if (peakRatio)
            frame->SetComponentScale(frame->AddComponent("TS:Peak ratio", DT_FLOAT, {}),
                                     Hn::LinearScale(0.5 + f, 0.0, QStringLiteral("ratio"), QStringLiteral("peak")));
        for (unsigned int z = 0; z < SizeZ; ++z)
        {
            C_VectorPlaneAccess access(frame, z);
            for (unsigned int y = 0; y < SizeY; ++y)
                for (unsigned int x = 0; x < SizeX; ++x, ++i)
                {
                    for (int c = 0; c < choices; ++c)
                        access.SetVector(x, y, vectorValue(i * 16 + c * 3), vectorValue(i * 16 + c * 3 + 1),
                                         vectorValue(i * 16 + c * 3 + 2), c);
                    access.SetEnabled(x, y, i % 4 != 1);
                    access.SetVectorActive(x, y, int(i % unsigned(choices)));
                    if (peakRatio)
                        access.SetPeakRatio(x, y, 1.25f + float(i % 7));
                }
        }
        frame->SetScaleI(Hn::LinearScale(0.001, 0.0, QStringLiteral("m/s"), QStringLiteral("velocity")));
    }
    return buffer;
}

struct WrittenFile
{
    std::string name;
    std::function<BufferPtr()> buffer;
    int packType;
    bool planeTable;
};

std::vector<WrittenFile> writtenFiles()
{
    std::vector<WrittenFile> files;
    const auto add = [&files](const std::string& stem, const std::function<BufferPtr()>& make,
                              std::initializer_list<int> packTypes, std::initializer_list<bool> planeTables) {
        for (const int pack : packTypes)
            for (const bool planeTable : planeTables)
                files.push_back({stem + "_pack" + std::to_string(pack) + (planeTable ? "_planes" : ""), make, pack,
                                 planeTable});
    };

    // 16-bit images with masks and attributes under every pack type, automatic ones included.
    const auto words = [] {
        BufferPtr buffer = images(DT_WORD, 7, 5, 2, 3, 1);
        setMask(buffer->GetFrame(0), 3);
        setMask(buffer->GetFrame(2), 4);
        addAttributes(buffer.get());
        return buffer;
    };
    add("u16", words, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 4096, 4097, 4098},
        {false, true});
    // One row of an odd width: mask blocks with remainder bytes, and 1 × 1 planes too
    // short for a 16-bit word.
    const auto row = [] {
        BufferPtr buffer = images(DT_WORD, 13, 1, 1, 2, 5);
        setMask(buffer->GetFrame(1), 6);
        return buffer;
    };
    add("u16_row", row, {0, 1, 2, 19, 20}, {false, true});
    const auto dot = [] {
        BufferPtr buffer = images(DT_WORD, 1, 1, 1, 2, 5);
        setMask(buffer->GetFrame(0), 2);
        return buffer;
    };
    add("u16_dot", dot, {1, 2}, {false, true});

    // The other image types.
    add("u8", [] {
        BufferPtr buffer = images(DT_BYTE, 9, 3, 1, 2, 3);
        setMask(buffer->GetFrame(1), 5);
        return buffer;
    }, {0, 1, 2, 19, 20, 4096, 4097, 4098}, {false, true});
    add("float", [] { return images(DT_FLOAT, 6, 4, 2, 2, 2); }, {0, 1, 2, 5, 19, 20, 4097, 4098}, {false, true});
    add("double", [] { return images(DT_DOUBLE, 5, 3, 1, 2, 7); }, {0, 2, 20, 4098}, {false, true});
    add("rgb", [] { return images(DT_RGB, 4, 3, 1, 2, 9); }, {0, 1, 2, 20, 4096, 4098}, {false, true});
    add("int", [] { return images(DT_INT32, 5, 2, 2, 2, 4); }, {0, 2, 20, 4096}, {false, true});

    // Typed scalars: every stored element type with a global one (records), and the
    // plane-record types in plane-table mode.
    add("float_ts", [] {
        BufferPtr buffer = images(DT_FLOAT, 6, 4, 2, 3, 2);
        addAttributes(buffer.get());
        addTypedScalars(buffer.get(), true);
        setMask(buffer->GetFrame(1), 6);
        return buffer;
    }, {0, 2, 19, 20}, {false});
    add("u16_ts", [] {
        BufferPtr buffer = images(DT_WORD, 6, 4, 2, 3, 8);
        addTypedScalars(buffer.get(), false);
        setMask(buffer->GetFrame(2), 1);
        return buffer;
    }, {0, 1, 2, 20}, {false, true});

    // The six vector formats, with masks and typed scalars on some.
    add("v2c1", [] {
        BufferPtr buffer = vectors(false, 1, false, 3);
        setMask(buffer->GetFrame(1), 9);
        return buffer;
    }, {0, 1, 2, 19, 20, 4098}, {false, true});
    add("v2c4", [] { return vectors(false, 4, false, 2); }, {0, 2, 20}, {false, true});
    add("v2c4peak", [] { return vectors(false, 4, true, 2); }, {0, 2, 20}, {false, true});
    add("v3c1", [] {
        BufferPtr buffer = vectors(true, 1, false, 2, 4);
        addTypedScalars(buffer.get(), false);
        return buffer;
    }, {0, 2, 20}, {false, true});
    add("v3c4peak", [] {
        BufferPtr buffer = vectors(true, 4, true, 2, 4);
        setMask(buffer->GetFrame(0), 4);
        return buffer;
    }, {0, 2, 20}, {false, true});
    add("v3c4", [] { return vectors(true, 4, false, 2); }, {0, 2, 19, 20}, {false, true});
    return files;
}

QString sha256(const Bytes& bytes)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())),
                                 QCryptographicHash::Sha256)
            .toHex());
}

TEST(WrittenFiles, KeepTheirBytes)
{
    std::map<std::string, std::string> recorded;
    for (const auto& [name, digest] : WrittenFileDigests)
        recorded.emplace(name, digest);
    const std::vector<WrittenFile> files = writtenFiles();
    EXPECT_EQ(files.size(), recorded.size()) << "the table of digests lists other files";
    for (const WrittenFile& file : files)
    {
        SCOPED_TRACE(file.name);
        const BufferPtr buffer = file.buffer();
        const QString extension = dynamic_cast<I_FrameImage*>(buffer->GetFrame(0)) ? QStringLiteral(".im7")
                                                                                    : QStringLiteral(".vc7");
        const Bytes bytes = exportToBytes(buffer.get(), file.packType, file.planeTable,
                                          QString::fromStdString(file.name) + extension);
        ASSERT_FALSE(bytes.empty());
        const auto expected = recorded.find(file.name);
        const QString actual = sha256(bytes);
        EXPECT_TRUE(expected != recorded.end() && actual == QLatin1String(expected->second))
            << "    {\"" << file.name << "\", \"" << actual.toStdString() << "\"},";
    }
}
} // namespace
