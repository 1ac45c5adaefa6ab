// Buffers written as IM7/VC7 and as legacy IMG, IMX or VEC files, read back and compared:
// the data block behind a legacy header is IM7's single data block, the attribute block
// IM7's in legacy mode, and the buffers read back differ only where the legacy format
// cannot hold something (the list below).

#include "Buffer2File.IM7/Legacy/LegacyTestSupport.h"
#include "Buffer2File.IM7/SampleBuffers.h"

#include "Buffer2File.IM7/IM7Attributes.h"
#include "Core/Buffer/Attribute.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/BufferDump.h"
#include "Core/Buffer/FrameVectorInterface.h"
#include "Core/Buffer/VectorAccess.h"

#include <QVersionNumber>

using namespace LegacyTest;
using namespace BufferApi;

namespace
{
struct CrossCase
{
    const char* name;
    std::function<BufferPtr()> make;
    int im7PackType;           //!< the IM7 pack type whose data block the legacy file holds
    const char* legacyName;    //!< the legacy file written
    FileParameters parameters; //!< of the legacy export
    bool comment = true;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const CrossCase& c, std::ostream* os)
{
    *os << c.name;
}

class LegacyCrossCheck : public ::testing::TestWithParam<CrossCase>
{
};

Bytes attributeBlock(const I_Buffer* buffer)
{
    const QString path = tempPath(QStringLiteral("attributes.bin"));
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (file == nullptr)
        return {};
    IM7Attributes::WriteIM7Attributes(buffer, file, true);
    std::fclose(file);
    return readFile(path);
}

void deleteEverywhere(I_Buffer* buffer, const std::string& name)
{
    buffer->DeleteAttribute(name);
    for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
        buffer->GetFrame(f)->DeleteAttribute(name);
}

//! Removes the 2-D and the double arrays of the buffer or a frame.
template <typename Owner>
void dropArraysLegacyFilesCannotHold(Owner* owner)
{
    std::vector<std::string> names;
    for (const auto& [name, attribute] : owner->GetAttributes())
    {
        unsigned int sizeX = 0, sizeY = 0;
        Attributes::GetPlaneSize(attribute, sizeX, sizeY);
        if (sizeX != 0 && (sizeY > 1 || Attributes::GetType(attribute) == BUFATTR_DOUBLE))
            names.push_back(name);
    }
    for (const std::string& name : names)
        owner->DeleteAttribute(name);
}

//! What the legacy format cannot hold, taken from the buffer read from IM7/VC7; the list
//! of every difference between the two reads:
//! - masks;
//! - typed scalars (the samples carry none) and system attributes (none registered);
//! - double arrays and 2-D arrays;
//! - vector grids in y and z apart from x (read as the x grid);
//! - enabled flags of one-choice vector formats (2 and 4): read from U and V (compared
//!   below by vector values only);
//! - dates beyond 8 characters (cut to 8 in the header);
//! - "_Header_MinimalVersion", which IM7 files carry only;
//! - "_Comment" of a buffer without comment: a line feed and the creator line;
//! - "LoadFile", which names the file read.
void normalise(I_Buffer* im7, bool hadComment)
{
    deleteEverywhere(im7, "_Header_MinimalVersion");
    dropArraysLegacyFilesCannotHold(im7);
    for (unsigned int f = 0; f < im7->GetFrameCount(); ++f)
    {
        I_Frame* frame = im7->GetFrame(f);
        frame->DeleteMask();
        dropArraysLegacyFilesCannotHold(frame);
        if (auto* vector = dynamic_cast<I_FrameVector*>(frame))
        {
            vector->SetVectorGridY(vector->GetVectorGridX());
            vector->SetVectorGridZ(vector->GetVectorGridX());
        }
    }
    C_BufferAttributes attributes(im7);
    attributes.SetString("_Date", attributes.GetString("_Date").left(8));
    if (!hadComment)
        attributes.SetString("_Comment", QStringLiteral("\ncreated with Zentu"));
}

void expectSameVectors(const I_Buffer& expected, const I_Buffer& actual, bool compareEnabled)
{
    for (unsigned int f = 0; f < expected.GetFrameCount(); ++f)
    {
        auto* a = dynamic_cast<I_FrameVector*>(expected.GetFrame(f));
        auto* b = dynamic_cast<I_FrameVector*>(actual.GetFrame(f));
        ASSERT_NE(b, nullptr);
        for (unsigned int z = 0; z < a->GetSizeZ(); ++z)
        {
            C_VectorPlaneAccess accessA(a, z), accessB(b, z);
            for (unsigned int y = 0; y < a->GetSizeY(); ++y)
                for (unsigned int x = 0; x < a->GetSizeX(); ++x)
                {
                    for (int c = 0; c < int(a->GetChoices()); ++c)
                    {
                        float u1 = 0, v1 = 0, w1 = 0, u2 = 0, v2 = 0, w2 = 0;
                        accessA.GetVector(x, y, u1, v1, w1, c);
                        accessB.GetVector(x, y, u2, v2, w2, c);
                        ASSERT_TRUE(u1 == u2 && v1 == v2 && w1 == w2) << "frame " << f << " at " << x << "," << y;
                    }
                    if (compareEnabled)
                    {
                        ASSERT_EQ(accessA.IsEnabled(x, y), accessB.IsEnabled(x, y));
                        ASSERT_EQ(accessA.GetVectorActive(x, y), accessB.GetVectorActive(x, y));
                    }
                }
        }
    }
}

BufferPtr withAttributes(BufferPtr buffer, bool comment = true)
{
    SampleBuffers::addAttributes(buffer.get(), QStringLiteral("cross check"));
    if (!comment)
        buffer->DeleteAttribute("_Comment");
    return buffer;
}
} // namespace

TEST_P(LegacyCrossCheck, ReadsBackAsIm7Does)
{
    const CrossCase& c = GetParam();
    const BufferPtr buffer = c.make();
    const std::string before = C_BufferDump(buffer.get()).ToString();
    const bool vectors = dynamic_cast<I_FrameVector*>(buffer->GetFrame(0)) != nullptr;
    const QString im7Name = vectors ? QStringLiteral("cross.vc7") : QStringLiteral("cross.im7");
    const QString legacyName = QString::fromLatin1(c.legacyName);

    const Bytes im7 = exportToBytes(buffer.get(), c.im7PackType, false, im7Name);
    const Bytes legacy = exportAs(buffer.get(), legacyName, c.parameters);
    EXPECT_EQ(C_BufferDump(buffer.get()).ToString(), before) << "the caller's buffer changed";

    // The data block is IM7's, the attribute block IM7's in legacy mode.
    const std::uint64_t attributesAt = offsetEntry(im7, 0);
    ASSERT_GT(attributesAt, 256u);
    ASSERT_GE(legacy.size(), attributesAt);
    EXPECT_TRUE(std::equal(im7.begin() + 256, im7.begin() + long(attributesAt), legacy.begin() + 256));
    EXPECT_EQ(Bytes(legacy.begin() + long(attributesAt), legacy.end()), attributeBlock(buffer.get()));

    const QString im7Path = tempPath(im7Name), legacyPath = tempPath(legacyName);
    writeFile(im7Path, im7);
    writeFile(legacyPath, legacy);
    BufferPtr fromIm7(ImportBuffer(im7Path, {{"ConvertByteToWord", false}}));
    BufferPtr fromLegacy(ImportBuffer(legacyPath, {}));
    normalise(fromIm7.get(), c.comment);
    deleteEverywhere(fromIm7.get(), "LoadFile");
    deleteEverywhere(fromLegacy.get(), "LoadFile");
    if (vectors)
        expectSameVectors(*fromIm7, *fromLegacy, dynamic_cast<I_FrameVector*>(buffer->GetFrame(0))->GetChoices() > 1);
    else
        expectSamePixels(*fromIm7, *fromLegacy);
    EXPECT_EQ(C_BufferDump(fromLegacy.get()).ToString(), C_BufferDump(fromIm7.get()).ToString());

    // The description reports the read buffer's sizes and no version.
    unsigned int sizeX = 0, sizeY = 0, sizeZ = 0, frames = 0;
    QVersionNumber version(9, 9);
    BufferPtr described(GetImportInformation(legacyPath, sizeX, sizeY, sizeZ, frames, true, version));
    EXPECT_EQ(frames, buffer->GetFrameCount());
    EXPECT_EQ(sizeX, buffer->GetFrame(0)->GetSizeX());
    EXPECT_EQ(sizeY, buffer->GetFrame(0)->GetSizeY());
    EXPECT_EQ(sizeZ, buffer->GetFrame(0)->GetSizeZ());
    EXPECT_TRUE(version.isNull());
}

namespace
{
BufferPtr images(E_DataType type, unsigned int sizeX = 6, unsigned int sizeY = 5, unsigned int sizeZ = 2,
                 unsigned int frames = 3)
{
    return SampleBuffers::makeImages(type, sizeX, sizeY, sizeZ, frames, 11);
}

BufferPtr vectors(bool three, int choices, bool peak)
{
    return withAttributes(SampleBuffers::makeVectors(three, choices, peak, 2, 4, false));
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Buffers, LegacyCrossCheck,
    ::testing::Values(
        CrossCase{"Bytes", [] { return withAttributes(images(DT_BYTE)); }, 0, "cross.img", {}},
        CrossCase{"WordsImx", [] { return withAttributes(images(DT_WORD)); }, 1, "cross.imx", {}},
        CrossCase{"WordsUnpacked", [] { return withAttributes(images(DT_WORD)); }, 0, "cross.img", {{"IMG", true}}},
        CrossCase{
            "WordsWithoutComment", [] { return withAttributes(images(DT_WORD), false); }, 1, "cross.imx", {}, false},
        CrossCase{"MaskedWords",
                  [] {
                      BufferPtr buffer = withAttributes(images(DT_WORD));
                      SampleBuffers::setMask(buffer->GetFrame(1), 4);
                      return buffer;
                  },
                  1,
                  "cross.imx",
                  {}},
        CrossCase{"IntUnpacked", [] { return withAttributes(images(DT_INT32)); }, 0, "cross.img", {{"IMG", true}}},
        CrossCase{"Float", [] { return withAttributes(images(DT_FLOAT)); }, 0, "cross.imx", {}},
        CrossCase{"Rgb", [] { return withAttributes(images(DT_RGB)); }, 0, "cross.imx", {}},
        CrossCase{"WiderThan30000", [] { return withAttributes(images(DT_WORD, 30005, 2, 1, 2)); }, 1, "cross.imx", {}},
        CrossCase{"Vectors2CFourChoices", [] { return vectors(false, 4, false); }, 0, "cross.vec", {}},
        CrossCase{"Vectors2C", [] { return vectors(false, 1, false); }, 0, "cross.vec", {}},
        CrossCase{"Vectors2CPeakRatio", [] { return vectors(false, 4, true); }, 0, "cross.vec", {}},
        CrossCase{"Vectors3C", [] { return vectors(true, 1, false); }, 0, "cross.vec", {}},
        CrossCase{"Vectors3CPeakRatio", [] { return vectors(true, 4, true); }, 0, "cross.vec", {}},
        CrossCase{"Vectors3CFourChoices", [] { return vectors(true, 4, false); }, 0, "cross.vec", {}}),
    [](const auto& info) { return std::string(info.param.name); });
