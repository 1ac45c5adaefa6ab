// Truncated and corrupt files: each gives an RTE exception, never a crash, a hang, a
// huge allocation or another kind of exception.

#include "IM7TestSupport.h"

#include "Buffer2File.IM7/Container/DamagedFile.h"
#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace BufferApi;
using namespace IM7Test;

namespace
{
//! The description read must not crash either: it may fail or succeed.
void describe(const Bytes& bytes)
{
    const QString path = tempPath(QStringLiteral("describe.im7"));
    writeFile(path, bytes);
    unsigned int x = 0, y = 0, z = 0, frames = 0;
    QVersionNumber version;
    for (const bool withAttributes : {false, true})
        try
        {
            BufferPtr(GetImportInformation(path, x, y, z, frames, withAttributes, version));
        }
        catch (const RTE::Exception&)
        {
        }
}

//! A word image of three frames of 6 × 4 × 2 with a mask on frame 1.
BufferPtr sampleBuffer()
{
    BufferPtr buffer = makeImageBuffer(DT_WORD, 6, 4, 2, 3, 11);
    buffer->GetFrame(1)->CreateMask();
    buffer->GetFrame(1)->SetMask(3, 2, 1, false);
    return buffer;
}

struct Base
{
    int packType;
    bool planeTable;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const Base& base, std::ostream* os)
{
    *os << "pack " << base.packType << (base.planeTable ? ", plane table" : ", single block");
}

class IM7TruncatedFiles : public ::testing::TestWithParam<Base>
{
};

//! The message of the damaged-file exception that reading the bytes gives, or what
//! else happened.
QString damage(const Bytes& bytes)
{
    try
    {
        importBytes(bytes);
        return QStringLiteral("read without error");
    }
    catch (const IM7Container::DamagedFile& e)
    {
        return e.message();
    }
    catch (const RTE::Exception& e)
    {
        return QStringLiteral("not a damaged file: ") + e.message();
    }
}

TEST_P(IM7TruncatedFiles, EveryShorterFileFailsAsADamagedFile)
{
    const Bytes file = exportToBytes(sampleBuffer().get(), GetParam().packType, GetParam().planeTable);
    ASSERT_FALSE(importFailure(file).has_value());
    for (std::size_t length = 0; length < file.size(); length += length < 300 ? 1 : 5)
    {
        const Bytes truncated(file.begin(), file.begin() + std::ptrdiff_t(length));
        // A file cut short says so, whatever its last bytes read as.
        if (length >= 256)
        {
            const QString message = damage(truncated);
            EXPECT_FALSE(message.startsWith(QStringLiteral("not a damaged")) || message.startsWith("read without"))
                << "length " << length << ": " << message.toStdString();
        }
        else
            EXPECT_TRUE(importFailure(truncated).has_value()) << "length " << length;
        if (length % 16 == 0)
            describe(truncated);
    }
}

TEST(IM7TruncatedFile, ZerosWhereTheOffsetTableWasAreNoTable)
{
    // A word image whose mask is all invalid: cut inside the mask, the file ends in zeros
    // that read as an offset table without sections.
    BufferPtr buffer = makeImageBuffer(DT_WORD, 32, 16, 1, 1, 3);
    buffer->GetFrame(0)->CreateMask();
    for (unsigned int y = 0; y < 16; ++y)
        for (unsigned int x = 0; x < 32; ++x)
            buffer->GetFrame(0)->SetMask(x, y, 0, false);
    const Bytes file = exportToBytes(buffer.get(), 0, false);
    const std::uint64_t mask = offsetEntry(file, 2);
    ASSERT_NE(mask, 0u);
    std::size_t cut = std::size_t(mask) + 300;
    ASSERT_LT(cut, file.size() - 256);
    const Bytes truncated(file.begin(), file.begin() + std::ptrdiff_t(cut));
    for (std::size_t i = cut - 256; i < cut; ++i)
        ASSERT_EQ(truncated[i], 0) << i;
    EXPECT_EQ(damage(truncated), QStringLiteral("File corrupt: the sections end before the offset table."));
    // Whole, the file reads with its mask.
    EXPECT_FALSE(importBytes(file)->GetFrame(0)->GetMask(5, 5, 0));
}

TEST(IM7TruncatedFile, PackedMaskWithBytesBeyondRowPairsIsWhole)
{
    // A 7 x 5 mask packed last in the file: the bytes beyond the two row pairs follow the
    // packed bytes and reach the offset table.
    BufferPtr buffer = makeImageBuffer(DT_WORD, 7, 5, 1, 1, 3);
    buffer->GetFrame(0)->CreateMask();
    buffer->GetFrame(0)->SetMask(6, 4, 0, false);
    const Bytes file = exportToBytes(buffer.get(), 2, false);
    const std::uint64_t packedMask = offsetEntry(file, 5);
    for (int i = 0; i < 11; ++i)
        ASSERT_LE(offsetEntry(file, i), packedMask) << i;
    const BufferPtr read = importBytes(file);
    EXPECT_FALSE(read->GetFrame(0)->GetMask(6, 4, 0));
    EXPECT_TRUE(read->GetFrame(0)->GetMask(5, 4, 0));
}

INSTANTIATE_TEST_SUITE_P(Bases, IM7TruncatedFiles,
                         ::testing::Values(Base{0, false}, Base{1, false}, Base{2, false}, Base{3, false},
                                           Base{20, false}, Base{0, true}, Base{1, true}, Base{2, true},
                                           Base{20, true}),
                         [](const ::testing::TestParamInfo<Base>& info) {
                             return "pack" + std::to_string(info.param.packType) +
                                    (info.param.planeTable ? "_planes" : "_block");
                         });

struct Corruption
{
    const char* name;
    Base base;
    std::function<void(Bytes&)> change;
    QString message; // empty: any RTE message
};

void PrintTo(const Corruption& c, std::ostream* os)
{
    *os << c.name;
}

class IM7CorruptFiles : public ::testing::TestWithParam<Corruption>
{
};

TEST_P(IM7CorruptFiles, FailWithAnRteException)
{
    const Corruption& c = GetParam();
    Bytes file = exportToBytes(sampleBuffer().get(), c.base.packType, c.base.planeTable);
    c.change(file);
    const std::optional<QString> failure = importFailure(file);
    ASSERT_TRUE(failure.has_value());
    if (!c.message.isEmpty())
    {
        EXPECT_EQ(*failure, c.message);
    }
    describe(file);
}

const QString NotIM7 = QStringLiteral("File not of type IM7.");
const QString Format = QStringLiteral("Can't read this data format yet.");
const QString Sizes = QStringLiteral("File corrupt: the frame sizes do not fit the file.");
const QString Outside = QStringLiteral("File corrupt: a section position lies outside the file.");
const QString Incomplete = QStringLiteral("File corrupt with incomplete data");
const QString Decompress = QStringLiteral("Can't decompress this format yet.");
const QString ItemPastEnd = QStringLiteral("Extended header: the item runs past the end of the file.");

std::function<void(Bytes&)> setU16(std::size_t at, std::uint16_t value)
{
    return [=](Bytes& file) { putU16(file, at, value); };
}
std::function<void(Bytes&)> setU32(std::size_t at, std::uint32_t value)
{
    return [=](Bytes& file) { putU32(file, at, value); };
}
//! Sets offset-table entry `index` to the file size plus `beyond` (or to `absolute`).
std::function<void(Bytes&)> setEntry(int index, std::int64_t beyond, bool relativeToEnd = true)
{
    return [=](Bytes& file) {
        const std::uint64_t value =
            relativeToEnd ? std::uint64_t(std::int64_t(file.size()) + beyond) : std::uint64_t(beyond);
        putU64(file, file.size() - 256 + 8 * std::size_t(index), value);
    };
}
//! Sets the length of attribute item `index` (counted from 0) to `length`.
std::function<void(Bytes&)> attributeItemLength(int index, std::uint32_t length)
{
    return [=](Bytes& file) {
        std::uint64_t at = offsetEntry(file, 0);
        for (int i = 0; i < index; ++i)
            at += 8 + u32At(file, at + 4);
        putU32(file, at + 4, length);
    };
}
//! Changes the bytes at the first data block (just after the header).
std::function<void(Bytes&)> atData(std::function<void(Bytes&, std::size_t)> change)
{
    return [=](Bytes& file) { change(file, 256); };
}

const Base Block0{0, false}, Block1{1, false}, Block2{2, false}, Block20{20, false}, Planes0{0, true}, Planes2{2, true};

INSTANTIATE_TEST_SUITE_P(
    Headers, IM7CorruptFiles,
    ::testing::Values(
        Corruption{"FileType2", Block0, setU16(0, 2), NotIM7}, Corruption{"FileType17", Block0, setU16(0, 17), NotIM7},
        Corruption{"FileType24", Block0, setU16(0, 24), NotIM7},
        Corruption{"FileTypeFFFF", Block0, setU16(0, 0xFFFF), NotIM7},
        Corruption{"LegacyFileType", Block0, setU16(0, 20), {}},
        Corruption{"FormatMinus1", Block0, setU16(4, 0xFFFF), Format},
        Corruption{"Format7", Block0, setU16(4, 7), Format},
        Corruption{"Sparse", Block0, setU16(6, 1), QStringLiteral("Sparse buffers retired, please use Zentu 7!")},
        Corruption{"ZeroWidth", Block0, setU32(8, 0), QStringLiteral("Frame size invalid.")},
        Corruption{"ZeroFrames", Block0, setU32(20, 0), QStringLiteral("Frame size invalid.")},
        Corruption{"HugeWidth", Block0, setU32(8, 0xFFFFFFFF), Sizes},
        Corruption{"HugeFrameCount", Block0, setU32(20, 0xFFFFFFFF), Sizes},
        Corruption{"HugeFrameCountZlib", Block2, setU32(20, 0x7FFFFFFF), Sizes},
        Corruption{"SizesWhoseProductOverflows", Block2,
                   [](Bytes& file) {
                       for (const std::size_t at : {8u, 12u, 16u, 20u})
                           putU32(file, at, 0x10000);
                   },
                   Sizes},
        Corruption{"ManyExtraPlanes", Block0, setU16(24, 0x7FFF), Sizes},
        Corruption{"MoreFramesThanData", Block0, setU32(20, 4), Sizes},
        Corruption{"PackType21", Block0, setU16(2, 21), Decompress},
        Corruption{"PackTypeNegative", Block0, setU16(2, 0xFFFF), Decompress},
        Corruption{"PackTypeAutomatic", Block0, setU16(2, 4096), Decompress},
        Corruption{"Version11", Block0, [](Bytes& file) { putU16(file, 38, 11); }, {}},
        Corruption{"Version10_3",
                   Block0,
                   [](Bytes& file) {
                       putU16(file, 38, 10);
                       putU16(file, 40, 3);
                   },
                   {}},
        Corruption{"FrameSizeTable", Block0, setEntry(10, 300, false),
                   QStringLiteral("Can't read buffers with different frame sizes yet!")},
        Corruption{"OffsetTableTooShort", Block0, [](Bytes& file) { file.resize(400); },
                   QStringLiteral("IM7 seems to contain an offset table but it can't be read.")},
        Corruption{"ShortHeader", Block0, [](Bytes& file) { file.resize(255); }, QStringLiteral("Invalid header.")}),
    [](const ::testing::TestParamInfo<Corruption>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Sections, IM7CorruptFiles,
    ::testing::Values(
        Corruption{"AttributesBeyondEnd", Block0, setEntry(0, 10), Outside},
        Corruption{"AttributesInHeader", Block0, setEntry(0, 5, false), Outside},
        Corruption{"AttributesInOffsetTable", Block0, setEntry(0, -100), Outside},
        Corruption{"PlaneTableBeyondEnd", Planes0, setEntry(1, 1), Outside},
        Corruption{"PlaneTableOverrunsTheFile", Planes0, setEntry(1, -300), Outside},
        Corruption{"MaskBeyondEnd", Block0, setEntry(2, 1 << 20), Outside},
        Corruption{"TypedScalarsBeyondEnd", Block0, setEntry(3, 64), Outside},
        Corruption{"PackedTypedScalarsBeyondEnd", Block2, setEntry(4, 64), Outside},
        Corruption{"PackedMaskBeyondEnd", Block2, setEntry(5, 64), Outside},
        Corruption{"FrameScalesBeyondEnd", Block0, setEntry(6, 64), Outside},
        Corruption{"MaskPlaneTableBeyondEnd", Planes0, setEntry(7, 8), Outside},
        Corruption{"TypedScalarPlanesBeyondEnd", Planes0, setEntry(8, 8), Outside},
        Corruption{"UnicodeScalesBeyondEnd", Planes0, setEntry(9, 8), Outside},
        Corruption{"PlanePositionBeyondEnd", Planes0,
                   [](Bytes& file) { putU64(file, offsetEntry(file, 1) + 8, file.size() + 1000); }, Outside},
        Corruption{"PlanePositionZero", Planes2, [](Bytes& file) { putU64(file, offsetEntry(file, 1), 0); }, Outside},
        Corruption{"MaskPlanePackType", Planes0,
                   [](Bytes& file) { putU32(file, u64At(file, offsetEntry(file, 7)), 99); }, Decompress},
        Corruption{"MaskPlanePositionBeyondEnd", Planes0,
                   [](Bytes& file) { putU64(file, offsetEntry(file, 7), std::uint64_t(1) << 62); }, Outside},
        Corruption{"FirstAttributeItemBeyondEnd", Block0, attributeItemLength(0, 2147483632), ItemPastEnd},
        Corruption{"LaterAttributeItemBeyondEnd", Block2, attributeItemLength(3, 2147483632), ItemPastEnd},
        Corruption{"AttributeItemIntoOffsetTable", Planes0,
                   [](Bytes& file) {
                       const std::uint64_t at = offsetEntry(file, 0);
                       putU32(file, at + 4, std::uint32_t(file.size() - 256 - at - 8 + 1));
                   },
                   ItemPastEnd}),
    [](const ::testing::TestParamInfo<Corruption>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Blocks, IM7CorruptFiles,
    ::testing::Values(
        Corruption{"ZlibLengthBeyondEnd", Block2, atData([](Bytes& f, std::size_t at) { putU32(f, at, 0xFFFFFFF0); }),
                   Incomplete},
        Corruption{"ZlibLongLengthBeyondEnd", Block2, atData([](Bytes& f, std::size_t at) {
                       putU32(f, at, 0);
                       putU64(f, at + 4, ~std::uint64_t(0));
                   }),
                   Incomplete},
        Corruption{"ZlibLengthShort", Block2, atData([](Bytes& f, std::size_t at) { putU32(f, at, 9); }), {}},
        Corruption{"ZlibStreamDamaged",
                   Block2,
                   atData([](Bytes& f, std::size_t at) {
                       for (std::size_t i = at + 8; i < at + 40; ++i)
                           f[i] = std::uint8_t(f[i] ^ 0x5A);
                   }),
                   {}},
        Corruption{"Lz4LengthBeyondEnd", Block20,
                   atData([](Bytes& f, std::size_t at) { putU64(f, at, std::uint64_t(1) << 63); }), Incomplete},
        Corruption{"Lz4StreamDamaged",
                   Block20,
                   atData([](Bytes& f, std::size_t at) {
                       for (std::size_t i = at + 8; i < at + 60; ++i)
                           f[i] = 0xFF;
                   }),
                   {}},
        Corruption{"ImxLeadInBeyondEnd",
                   Block1,
                   atData([](Bytes& f, std::size_t at) {
                       f[at] = 0xFF;
                       f[at + 1] = 0xFF;
                   }),
                   {}}),
    [](const ::testing::TestParamInfo<Corruption>& info) { return std::string(info.param.name); });

TEST(IM7DescriptionRead, ToleratesWhatOnlyTheDataReadRefuses)
{
    Bytes file = exportToBytes(sampleBuffer().get(), 0, true);
    putU16(file, 38, 11);
    putU64(file, file.size() - 256 + 80, 300);
    unsigned int x = 0, y = 0, z = 0, frames = 0;
    const QString path = tempPath(QStringLiteral("newer.im7"));
    writeFile(path, file);
    QVersionNumber version;
    const BufferPtr info(GetImportInformation(path, x, y, z, frames, true, version));
    EXPECT_EQ(version, QVersionNumber(11, 2));
    EXPECT_EQ(x, 6u);
    EXPECT_EQ(frames, 3u);
    ASSERT_EQ(info->GetFrameCount(), 3u);
    // A file with mask planes shows masks on every frame of the description.
    for (unsigned int f = 0; f < 3; ++f)
        EXPECT_TRUE(info->GetFrame(f)->HasMask());
    try
    {
        importBytes(file);
        FAIL() << "no exception";
    }
    catch (const RTE::VersionConflict& e)
    {
        EXPECT_EQ(e.version(), QVersionNumber(11, 2));
        EXPECT_EQ(
            e.message(),
            QStringLiteral("The file needs a reader of version 11.2; this reader reads files up to version 10.2."));
    }

    // Without mask sections a description shows no masks.
    const Bytes plain = exportToBytes(makeImageBuffer(DT_WORD, 6, 4, 2, 3).get(), 0, false);
    writeFile(path, plain);
    const BufferPtr plainInfo(GetImportInformation(path, x, y, z, frames, false, version));
    EXPECT_FALSE(plainInfo->GetFrame(0)->HasMask());
}

TEST(IM7DescriptionRead, FileTypeOneReadsLikeZero)
{
    const BufferPtr buffer = makeImageBuffer(DT_FLOAT, 5, 2, 1, 2);
    Bytes file = exportToBytes(buffer.get(), 2, false);
    putU16(file, 0, 1);
    expectSamePixels(*buffer, *importBytes(file));
}

TEST(IM7DescriptionRead, OldFormatCodesReadAsWordsAndFloats)
{
    for (const auto& [code, type] : {std::pair{0, DT_WORD}, std::pair{-10, DT_WORD}, std::pair{-20, DT_FLOAT}})
    {
        const BufferPtr buffer = makeImageBuffer(type, 5, 2, 1, 2);
        Bytes file = exportToBytes(buffer.get(), 0, false);
        putU16(file, 4, std::uint16_t(code));
        expectSamePixels(*buffer, *importBytes(file));
    }
}

TEST(IM7DescriptionRead, Version10_2IsAccepted)
{
    const BufferPtr buffer = makeImageBuffer(DT_WORD, 5, 2, 1, 2);
    Bytes file = exportToBytes(buffer.get(), 20, false);
    ASSERT_EQ(u16At(file, 38), 10);
    ASSERT_EQ(u16At(file, 40), 2);
    expectSamePixels(*buffer, *importBytes(file));
}
} // namespace
