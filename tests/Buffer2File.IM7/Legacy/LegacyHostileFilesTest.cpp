// Damaged and hostile legacy files: every one gives an RTE exception, never a crash,
// a hang or a huge allocation (the sanitizers turn those into failures).

#include "Buffer2File.IM7/Legacy/LegacyTestSupport.h"
#include "Buffer2File.IM7/SampleBuffers.h"

#include "Buffer2File.IM7/Legacy/OldZentuFormats.h"
#include "Core/Buffer/BufferAttributes.h"

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace LegacyTest;
using namespace BufferApi;

namespace
{
//! A word file of version 55: 3 × 2 pixels, two frames, one plane.
LegacyBytes wordFile()
{
    LegacyBytes file;
    file.type(18).rows(2).columns(3).frames(2).planes(1).version(55).words(12);
    return file;
}

//! A float file of the same sizes whose rows hold two planes (a two-component field).
LegacyBytes floatFile()
{
    LegacyBytes file;
    file.type(20).rows(4).planeRows(2).columns(3).frames(2).planes(1).version(55);
    file.body.assign(2 * 4 * 3 * 4, 0x3F);
    return file;
}

struct HostileCase
{
    const char* name;
    std::function<LegacyBytes()> make;
    const char* extension;
    //! The message of a file this reader refuses without finding it damaged (a format it
    //! does not know); null for a damaged file.
    const char* refusal = nullptr;
};

//! Test parameters print as their names, not as bytes.
void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class LegacyHostile : public ::testing::TestWithParam<HostileCase>
{
};
} // namespace

TEST_P(LegacyHostile, IsADamagedFileThatNamesTheFile)
{
    const HostileCase& c = GetParam();
    if (c.refusal != nullptr)
    {
        EXPECT_EQ(importFailureAs(c.make().bytes(), QString::fromLatin1(c.extension)), QString::fromLatin1(c.refusal));
        return;
    }
    const auto [damage, path] = damageAs(c.make().bytes(), QString::fromLatin1(c.extension));
    ASSERT_TRUE(damage.has_value());
    EXPECT_EQ(damage->fileName, path);
    EXPECT_TRUE(damage->text.startsWith(path + QStringLiteral(": "))) << damage->text.toStdString();
    EXPECT_TRUE(damage->text.endsWith(damage->message)) << damage->text.toStdString();
}

#define HOSTILE(name, extension, ...)                                                                                  \
    HostileCase                                                                                                        \
    {                                                                                                                  \
#name, [] { return __VA_ARGS__; }, extension                                                                   \
    }

INSTANTIATE_TEST_SUITE_P(
    Fields, LegacyHostile,
    ::testing::Values(
        HOSTILE(RowsZero, "img", wordFile().rows(0)), HOSTILE(RowsMinusTwo, "img", wordFile().rows(-2)),
        HOSTILE(RowsMax, "img", wordFile().rows(0x7FFF)), HOSTILE(RowsLongZero, "img", wordFile().rows(-1).rowsLong(0)),
        HOSTILE(RowsLongHuge, "img", wordFile().rows(-1).rowsLong(0xFFFFFFFF)),
        HOSTILE(ColumnsZero, "img", wordFile().columns(0)), HOSTILE(ColumnsMinusTwo, "img", wordFile().columns(-2)),
        HOSTILE(ColumnsMax, "img", wordFile().columns(0x7FFF)),
        HOSTILE(ColumnsLongHuge, "img", wordFile().columns(-1).columnsLong(0xFFFFFFFF)),
        HOSTILE(ColumnsLongBeyondInt, "img", wordFile().columns(-1).columnsLong(0x80000000)),
        HOSTILE(FramesZero, "img", wordFile().frames(0)), HOSTILE(FramesMinusOne, "img", wordFile().frames(-1)),
        HOSTILE(FramesMinusTwo, "img", wordFile().frames(-2)), HOSTILE(FramesMax, "img", wordFile().frames(0x7FFF)),
        HOSTILE(PlanesZero, "img", wordFile().planes(0)), HOSTILE(PlanesHuge, "img", wordFile().planes(0xFFFFFFFF)),
        HOSTILE(ExtraPlanesNegative, "img", wordFile().version(62).extraPlanes(-1)),
        HOSTILE(ExtraPlanesMax, "img", wordFile().version(62).extraPlanes(0x7FFF)),
        HOSTILE(NoRowsLeftPerFrame, "img", wordFile().version(54).frames(0x7FFF)),
        HostileCase{"FormatOutsideTable", [] { return wordFile().format(0x7FFF).type(19); }, "img",
                    "Can't read this data format yet."},
        HOSTILE(ImxHugeSizes, "imx", wordFile().type(19).rows(0x7FFF).columns(0x7FFF).frames(0x7FFF)),
        HOSTILE(ImxHugeLongSizes, "imx",
                wordFile().type(19).rows(-1).rowsLong(0xFFFFFFF).columns(-1).columnsLong(0x7FFFFFFF)),
        HOSTILE(FixedSizeWithoutData, "img", wordFile().version(150)),
        HOSTILE(VecPlaneRowsZero, "vec", floatFile().planeRows(0)),
        HOSTILE(VecPlaneRowsNegative, "vec", floatFile().planeRows(-2)),
        HOSTILE(VecPlaneRowsMinusOne, "vec", floatFile().planeRows(-1)),
        HOSTILE(VecRowsBeyondFile, "vec", floatFile().rows(-1).rowsLong(0xFFFFFFFE).planeRows(0x7FFF))),
    [](const auto& info) { return std::string(info.param.name); });

// Every length of three valid files, cut short: an RTE exception before the end of the
// data block; within the attribute block, whatever was read before the cut.
TEST(LegacyHostileFiles, EveryTruncationIsRefusedOrReadUpToTheCut)
{
    BufferPtr buffer = SampleBuffers::makeImages(DT_WORD, 5, 3, 1, 2, 4);
    SampleBuffers::addAttributes(buffer.get(), QStringLiteral("cut"));
    const BufferPtr field = SampleBuffers::makeVectors(false, 4, true, 1, 8, false);
    const std::vector<std::pair<Bytes, QString>> files = {
        {exportAs(buffer.get(), QStringLiteral("full.imx")), QStringLiteral("imx")},
        {exportAs(buffer.get(), QStringLiteral("full.img"), {{"IMG", true}}), QStringLiteral("img")},
        {exportAs(field.get(), QStringLiteral("full.vec")), QStringLiteral("vec")}};
    for (const auto& [file, extension] : files)
    {
        const std::uint64_t dataEnd = extension == QLatin1String("img") ? 256 + 5 * 3 * 2 * 2 : 0;
        for (std::size_t length = 0; length < file.size(); ++length)
        {
            const auto [damage, path] = damageAs(Bytes(file.begin(), file.begin() + long(length)), extension);
            if (length < 256 || length < dataEnd)
            {
                ASSERT_TRUE(damage.has_value()) << extension.toStdString() << " cut at " << length;
                EXPECT_EQ(damage->fileName, path);
                EXPECT_TRUE(damage->text.startsWith(path)) << damage->text.toStdString();
            }
            if (length >= 2 && length < 256)
            {
                EXPECT_EQ(damage->message, QStringLiteral("IMG/IMX/VEC incomplete header"));
            }
        }
    }
}

// A file cut inside its data block, read into a buffer the caller keeps: the image
// planes start without values, so every frame the reader made before it failed must hold
// zeros (or its pixels), never memory that the data did not reach.
TEST(LegacyHostileFiles, ACutDataBlockLeavesNoUnwrittenPixels)
{
    const BufferPtr buffer = SampleBuffers::makeImages(DT_WORD, 32, 16, 1, 3, 9);
    int failedWithFrames = 0;
    for (const bool img : {false, true})
    {
        const Bytes file = exportAs(buffer.get(), QStringLiteral("cut.img"), {{"IMG", img}});
        const std::size_t dataEnd = img ? 256 + 3 * 32 * 16 * 2 : file.size();
        for (std::size_t length = 257; length < dataEnd; length += 3)
        {
            const QString path = tempPath(QStringLiteral("cut.img"));
            writeFile(path, Bytes(file.begin(), file.begin() + std::ptrdiff_t(length)));
            FILE* stream = std::fopen(path.toLocal8Bit().constData(), "rb");
            ASSERT_NE(stream, nullptr);
            const BufferPtr read(CreateBuffer());
            bool failed = false;
            try
            {
                Private::ReadIMGX(read.get(), stream, false, false);
            }
            catch (const RTE::Exception&)
            {
                failed = true;
            }
            std::fclose(stream);
            if (!failed)
                continue;
            failedWithFrames += read->GetFrameCount() != 0 ? 1 : 0;
            for (unsigned int f = 0; f < read->GetFrameCount(); ++f)
            {
                const Bytes pixels = planeBytes(*read, f, 0);
                const bool zeros = std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t b) { return b == 0; });
                EXPECT_TRUE(zeros || pixels == planeBytes(*buffer, f, 0))
                    << (img ? "IMG" : "IMX") << " cut at " << length << ", frame " << f;
            }
        }
    }
    // IMX blocks are unpacked frame by frame: some cuts fail after the frames exist.
    EXPECT_GT(failedWithFrames, 0);
}

// Versions and type codes across their ranges on a small file: read or refused, never
// more than that.
TEST(LegacyHostileFiles, EveryVersionAndTypeCodeIsReadOrRefused)
{
    for (int version = 0; version < 256; ++version)
        for (const char* extension : {"img", "vec"})
        {
            LegacyBytes file = version % 2 == 0 ? wordFile() : floatFile();
            file.version(static_cast<std::uint8_t>(version));
            importFailureAs(file.bytes(), QString::fromLatin1(extension));
        }
    for (int type = -3; type < 64; ++type)
    {
        LegacyBytes file = wordFile();
        file.type(static_cast<std::int16_t>(type));
        const auto failure = importFailureAs(file.bytes(), QStringLiteral("imx"));
        if (type == 21 || type == 22)
        {
            EXPECT_EQ(failure, QStringLiteral("IMG/IMX/VEC Sparse buffers retired, please use Zentu 7!"));
        }
    }
}
