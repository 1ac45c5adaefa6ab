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
#include "SampleBuffers.h"
#include "WrittenFileDigests.h"

#include "Core/Buffer/TypedScalar.h"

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
using namespace SampleBuffers;

//! The sample attributes, with more arrays of the buffer and of frame 1.
void addAttributes(I_Buffer* buffer)
{
    SampleBuffers::addAttributes(buffer, QString::fromUtf8("Kommentar \xE2\x9C\x93"));
    fillPlane(buffer->CreateAttributePlane("Levels", 2, 3, DT_WORD)->GetPlane(), 9, 11);
    fillPlane(buffer->CreateAttributePlane("Weights", 3, 3, DT_FLOAT)->GetPlane(), -1.5, 0.25);
    if (buffer->GetFrameCount() > 1)
    {
        fillPlane(buffer->GetFrame(1)->CreateAttributePlane("Spots", 2, 3, DT_FLOAT)->GetPlane(), 0.5, -0.75);
        fillPlane(buffer->GetFrame(1)->CreateAttributePlane("Offsets", 4, 1, DT_INT32)->GetPlane(), -9, 4);
    }
}

BufferPtr images(E_DataType type, unsigned int sizeX, unsigned int sizeY, unsigned int sizeZ, unsigned int frames,
                 std::uint32_t seed)
{
    return makeImages(type, sizeX, sizeY, sizeZ, frames, seed);
}

//! Frame-bound typed scalars of the types that planes store as they are (float with
//! per-frame scales and a unit beyond Latin-1, int, double, unsigned short) and, with
//! `narrowTypes`, those stored as unsigned 16-bit words (unsigned char, unsigned int up
//! to 65535) and a global one.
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
                    fillPlane(plane, 60000.0 + f * 1000 + z, 97.0);
                else if (name == "TS:Flags")
                    fillPlane(plane, f * 3.0 + z, 17.0);
                else
                    fillPlane(plane, f * 10.0 + z - 0.25 * c, 0.5 + c);
            }
        }
        if (f == 1)
            frame->SetComponentScale(
                frame->GetComponentIndex("TS:Speed"),
                Hn::LinearScale(2.0, 0.0, QString::fromUtf8("m/s \xCE\xBC"), QStringLiteral("fast")));
    }
    if (!narrowTypes)
        return;
    C_TypedScalarGlobal calib = CreateTypedScalarGlobal(buffer, "Calib", DT_INT32, 3, 2, 1, 2);
    fillPlane(calib.GetPlaneWithVolumeData(), 100, -7);
    calib.SetScale(C_TypedScalarGlobal::ScaleX, Hn::LinearScale(0.25, 1.0, QStringLiteral("px"), QStringLiteral("x")));
    calib.SetScale(C_TypedScalarGlobal::ScaleI, Hn::LinearScale(3.0, -1.0, QStringLiteral("K"), QStringLiteral("T")));
}

//! Vector frames with peak-ratio scales; `gridY` other than 8 makes the header carry the
//! y and z grids.
BufferPtr vectors(bool threeComponents, int choices, bool peakRatio, unsigned int frames, unsigned int gridY = 8)
{
    return makeVectors(threeComponents, choices, peakRatio, frames, gridY, true);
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
                files.push_back(
                    {stem + "_pack" + std::to_string(pack) + (planeTable ? "_planes" : ""), make, pack, planeTable});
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
    add("u8",
        [] {
            BufferPtr buffer = images(DT_BYTE, 9, 3, 1, 2, 3);
            setMask(buffer->GetFrame(1), 5);
            return buffer;
        },
        {0, 1, 2, 19, 20, 4096, 4097, 4098}, {false, true});
    add("float", [] { return images(DT_FLOAT, 6, 4, 2, 2, 2); }, {0, 1, 2, 5, 19, 20, 4097, 4098}, {false, true});
    add("double", [] { return images(DT_DOUBLE, 5, 3, 1, 2, 7); }, {0, 2, 20, 4098}, {false, true});
    add("rgb", [] { return images(DT_RGB, 4, 3, 1, 2, 9); }, {0, 1, 2, 20, 4096, 4098}, {false, true});
    add("int", [] { return images(DT_INT32, 5, 2, 2, 2, 4); }, {0, 2, 20, 4096}, {false, true});

    // Typed scalars: every stored element type with a global one (records), and the
    // plane-record types in plane-table mode.
    add("float_ts",
        [] {
            BufferPtr buffer = images(DT_FLOAT, 6, 4, 2, 3, 2);
            addAttributes(buffer.get());
            addTypedScalars(buffer.get(), true);
            setMask(buffer->GetFrame(1), 6);
            return buffer;
        },
        {0, 2, 19, 20}, {false});
    add("u16_ts",
        [] {
            BufferPtr buffer = images(DT_WORD, 6, 4, 2, 3, 8);
            addTypedScalars(buffer.get(), false);
            setMask(buffer->GetFrame(2), 1);
            return buffer;
        },
        {0, 1, 2, 20}, {false, true});

    // The six vector formats, with masks and typed scalars on some.
    add("v2c1",
        [] {
            BufferPtr buffer = vectors(false, 1, false, 3);
            setMask(buffer->GetFrame(1), 9);
            return buffer;
        },
        {0, 1, 2, 19, 20, 4098}, {false, true});
    add("v2c4", [] { return vectors(false, 4, false, 2); }, {0, 2, 20}, {false, true});
    add("v2c4peak", [] { return vectors(false, 4, true, 2); }, {0, 2, 20}, {false, true});
    add("v3c1",
        [] {
            BufferPtr buffer = vectors(true, 1, false, 2, 4);
            addTypedScalars(buffer.get(), false);
            return buffer;
        },
        {0, 2, 20}, {false, true});
    add("v3c4peak",
        [] {
            BufferPtr buffer = vectors(true, 4, true, 2, 4);
            setMask(buffer->GetFrame(0), 4);
            return buffer;
        },
        {0, 2, 20}, {false, true});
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
        const QString extension =
            dynamic_cast<I_FrameImage*>(buffer->GetFrame(0)) ? QStringLiteral(".im7") : QStringLiteral(".vc7");
        const Bytes bytes =
            exportToBytes(buffer.get(), file.packType, file.planeTable, QString::fromStdString(file.name) + extension);
        ASSERT_FALSE(bytes.empty());
        const auto expected = recorded.find(file.name);
        const QString actual = sha256(bytes);
        EXPECT_TRUE(expected != recorded.end() && actual == QLatin1String(expected->second))
            << "    {\"" << file.name << "\", \"" << actual.toStdString() << "\"},";
    }
}
} // namespace
