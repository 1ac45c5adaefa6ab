// Truncated and corrupt files: each gives an RTE exception, never a crash, a hang, a
// huge allocation or another kind of exception.

#include "HostileFileCases.h"
#include "IM7TestSupport.h"

#include "Buffer2File.IM7/Container/DamagedFile.h"
#include "Core/Common/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace BufferApi;
using namespace IM7Test;
using namespace IM7Hostile;

namespace
{
//! The description read must not crash either: it may fail or succeed.
void describe(const Bytes& bytes)
{
    const QString path = tempPath(QStringLiteral("describe.im7"));
    writeFile(path, bytes);
    unsigned int x = 0, y = 0, z = 0, frames = 0;
    QVersionNumber version;
    // Both forms of the description read run, without and with attributes. Only RTE exceptions are
    // swallowed, so another exception type leaves this helper and fails the calling test.
    for (const bool withAttributes : {false, true})
        try
        {
            // The temporary BufferPtr takes the returned buffer and frees it at the end of the
            // statement, so a successful read leaks nothing.
            BufferPtr(GetImportInformation(path, x, y, z, frames, withAttributes, version));
        }
        catch (const RTE::Exception&)
        {
        }
}

class IM7TruncatedFiles : public ::testing::TestWithParam<Base>
{
};

//! The message of the damaged-file exception that reading the bytes gives, or what
//! else happened.
QString damage(const Bytes& bytes)
{
    // The handler for DamagedFile stands before the general one because handlers are tried in
    // order. The two fixed texts, for a read that succeeds and for other RTE exceptions, are the
    // prefixes that the truncation test looks for, so change them together.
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
    // The whole file has to read first; otherwise the failures below would not show that the cut
    // caused them.
    ASSERT_FALSE(importFailure(file).has_value());
    // Lengths 0 to 300 are tried one by one, which covers cuts inside the 256-byte header and just
    // behind it. After that the step is 5 (305, 310, ...) to limit the number of reads.
    for (std::size_t length = 0; length < file.size(); length += length < 300 ? 1 : 5)
    {
        const Bytes truncated(file.begin(), file.begin() + std::ptrdiff_t(length));
        // A file cut short says so, whatever its last bytes read as.
        if (length >= 256)
        {
            // From 256 bytes on the header is complete, so the failure must be the damaged-file
            // exception. Shorter files may fail with other RTE exceptions.
            const QString message = damage(truncated);
            EXPECT_FALSE(message.startsWith(QStringLiteral("not a damaged")) || message.startsWith("read without"))
                << "length " << length << ": " << message.toStdString();
        }
        else
            EXPECT_TRUE(importFailure(truncated).has_value()) << "length " << length;
        // The description is read only for some lengths: multiples of 16 up to 300, then multiples
        // of 80 (320, 400, ...), where the steps of 5 meet the 16.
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
    // Pack type 0 keeps the mask as plain bytes, so its 32 x 16 = 512 invalid pixels are 512 zero
    // bytes in the file.
    const Bytes file = exportToBytes(buffer.get(), 0, false);
    const std::uint64_t mask = offsetEntry(file, 2);
    ASSERT_NE(mask, 0u);
    // With the cut 300 bytes into the mask, the last 256 bytes of the file are mask bytes 44 to
    // 299, exactly where a reader looks for the offset table.
    std::size_t cut = std::size_t(mask) + 300;
    ASSERT_LT(cut, file.size() - 256);
    const Bytes truncated(file.begin(), file.begin() + std::ptrdiff_t(cut));
    // Checks the premise: an offset table read from here has nothing but zero entries.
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
    // No section listed in the first eleven entries starts behind the packed mask, so a size check
    // that forgets the trailing bytes would find a gap before the offset table here.
    for (int i = 0; i < 11; ++i)
        ASSERT_LE(offsetEntry(file, i), packedMask) << i;
    const BufferPtr read = importBytes(file);
    // Pixel (6, 4) is byte 4 * 7 + 6 = 34, the last of 35. Two row pairs cover only bytes 0 to 27,
    // so this pixel lies in the part beyond them; its left neighbour must stay valid.
    EXPECT_FALSE(read->GetFrame(0)->GetMask(6, 4, 0));
    EXPECT_TRUE(read->GetFrame(0)->GetMask(5, 4, 0));
}

INSTANTIATE_TEST_SUITE_P(Bases, IM7TruncatedFiles,
                         ::testing::Values(Base{0, false}, Base{1, false}, Base{2, false}, Base{3, false},
                                           Base{20, false}, Base{0, true}, Base{1, true}, Base{2, true},
                                           Base{20, true}),
                         [](const ::testing::TestParamInfo<Base>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique; Base{20, true} becomes
                             // "pack20_planes".
                             return "pack" + std::to_string(info.param.packType) +
                                    (info.param.planeTable ? "_planes" : "_block");
                         });

class IM7CorruptFiles : public ::testing::TestWithParam<Corruption>
{
};

TEST_P(IM7CorruptFiles, FailWithAnRteException)
{
    const Corruption& c = GetParam();
    Bytes file = exportToBytes(sampleBuffer().get(), c.base.packType, c.base.planeTable);
    // The case edits the exported bytes in place, so its offsets must suit the layout that its
    // base gives.
    c.change(file);
    const std::optional<QString> failure = importFailure(file);
    ASSERT_TRUE(failure.has_value());
    // A case without a message asks only for a failure, not for a certain text.
    if (!c.message.isEmpty())
    {
        EXPECT_EQ(*failure, c.message);
    }
    describe(file);
}

// The three suites share one test body and differ in their list of cases. The name of a case
// becomes part of the test name, so it must be unique within its list.
INSTANTIATE_TEST_SUITE_P(Headers, IM7CorruptFiles, ::testing::ValuesIn(headerCorruptions()),
                         [](const ::testing::TestParamInfo<Corruption>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Sections, IM7CorruptFiles, ::testing::ValuesIn(sectionCorruptions()),
                         [](const ::testing::TestParamInfo<Corruption>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Blocks, IM7CorruptFiles, ::testing::ValuesIn(blockCorruptions()),
                         [](const ::testing::TestParamInfo<Corruption>& info) { return std::string(info.param.name); });

TEST(IM7DescriptionRead, ToleratesWhatOnlyTheDataReadRefuses)
{
    Bytes file = exportToBytes(sampleBuffer().get(), 0, true);
    // Raises the major version word to 11; the minor word at offset 40 keeps the 2 that a plane
    // table file has, which gives 11.2.
    putU16(file, 38, 11);
    // Byte 80 of the offset table is entry 10 (80 / 8). The description read has to accept this
    // value as well as the newer version.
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
    // The same bytes must be refused once the pixels are wanted, with an exception that carries
    // the version of the file.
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
    // Plane table files have 1 in this first word. Here the pixels are in a single block and no
    // plane table is listed, so the word alone must not decide how the data is read.
    putU16(file, 0, 1);
    expectSamePixels(*buffer, *importBytes(file));
}

TEST(IM7DescriptionRead, OldFormatCodesReadAsWordsAndFloats)
{
    for (const auto& [code, type] : {std::pair{0, DT_WORD}, std::pair{-10, DT_WORD}, std::pair{-20, DT_FLOAT}})
    {
        const BufferPtr buffer = makeImageBuffer(type, 5, 2, 1, 2);
        Bytes file = exportToBytes(buffer.get(), 0, false);
        // The format is a signed 16-bit word, so the cast stores the two's complement: -10 becomes
        // 0xFFF6.
        putU16(file, 4, std::uint16_t(code));
        expectSamePixels(*buffer, *importBytes(file));
    }
}

TEST(IM7DescriptionRead, Version10_2IsAccepted)
{
    const BufferPtr buffer = makeImageBuffer(DT_WORD, 5, 2, 1, 2);
    Bytes file = exportToBytes(buffer.get(), 20, false);
    // The writer itself marks pack type 20 as version 10.2. The asserts make sure that the read
    // below really meets that version.
    ASSERT_EQ(u16At(file, 38), 10);
    ASSERT_EQ(u16At(file, 40), 2);
    expectSamePixels(*buffer, *importBytes(file));
}
} // namespace
