// Damaged and hostile files through the set layer's reader: the buffer reader's hostile
// table, and the cases that only this reader's own paths reach. Each file gives a recorded
// refusal (isValid false, with its reason) or an RTE exception from the constructor, the
// load, the single-plane reads or the structure; never a crash or out-of-bounds access
// (the sanitizers see those), never an exception of another kind and never an allocation
// that the file cannot fill (an allocation limit far above the file sizes is in force).
// The few changes of the buffer reader's table that this reader reads must load the
// buffer of the unchanged file.

#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"

#include "AllocationLimit.h"
#include "DataObjectDescription.h"
#include "LoadBufferLibFileTestSupport.h"

#include "Buffer2File.IM7/HostileFileCases.h"

#include "Core/Buffer/Frame.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/BufferStructureInformation.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/Variant.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <QVersionNumber>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

using namespace IM7Hostile;
using LoadBufferLibFileTest::appendI32;
using LoadBufferLibFileTest::attributeRecord;
using LoadBufferLibFileTest::textBytes;
using LoadBufferLibFileTest::withAttributeBlock;

namespace
{
//! Far above what any file of these tests can fill (they are a few kilobytes long).
constexpr std::size_t AllocationLimitBytes = std::size_t(64) << 20;

//! What reading a file through the reader gives.
struct Outcome
{
    //! The recorded refusal of the constructor; empty when the file was accepted.
    QString refusal;
    //! The message of the first RTE exception of any step; empty when none was thrown.
    QString thrown;

    bool failed() const { return !refusal.isEmpty() || !thrown.isEmpty(); }
    std::string text() const
    {
        return refusal.isEmpty() && thrown.isEmpty() ? std::string("read without error")
                                                     : (refusal + thrown).toStdString();
    }
};

//! Constructor, structure, load and the corner planes, each step on its own so that a
//! failing load does not hide the plane reads.
Outcome readThroughReader(const Bytes& bytes, const QString& name = QStringLiteral("data.im7"))
{
    const QString path = TestSupport::makeTempFolder() + QLatin1Char('/') + name;
    LoadBufferLibFileTest::writeBytes(path, bytes);
    Outcome outcome;
    auto step = [&outcome](const char* what, const std::function<void()>& run) {
        try
        {
            run();
        }
        catch (const RTE::Exception& e)
        {
            if (outcome.thrown.isEmpty())
                outcome.thrown = e.message();
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << what << ": not an RTE exception: " << typeid(e).name() << " " << e.what();
            outcome.thrown = QStringLiteral("other exception");
        }
    };
    AllocationLimit::Guard limit(AllocationLimitBytes);
    for (const bool legacyProfile : {false, true})
    {
        std::unique_ptr<SetApi::LoadBufferLibFile> reader;
        step("constructor",
             [&] { reader = std::make_unique<SetApi::LoadBufferLibFile>(path, legacyProfile, !legacyProfile); });
        if (!reader)
            continue;
        if (!reader->isValid())
        {
            EXPECT_FALSE(reader->error().isEmpty()) << "a refusal says why";
            outcome.refusal = reader->error();
            // A refused reader loads nothing and throws nothing.
            EXPECT_FALSE(reader->load({}));
            EXPECT_FALSE(reader->loadPlane(0, 0, false));
            continue;
        }
        DataObjects::BufferStructureInformation structure;
        step("structure", [&] { structure = reader->bufferStructureInformation(); });
        step("load", [&] { reader->load({{"Extra", QStringLiteral("x")}}); });
        const unsigned int lastFrame = structure.frameCount > 0 ? structure.frameCount - 1 : 0;
        const unsigned int lastPlane = structure.depth > 0 ? structure.depth - 1 : 0;
        for (const auto& [frame, plane] : {std::pair{0u, 0u}, std::pair{lastFrame, lastPlane}})
            step("loadPlane", [&, frame = frame, plane = plane] { reader->loadPlane(frame, plane, true); });
    }
    EXPECT_EQ(limit.largestRefused(), 0u) << "an allocation the file cannot fill";
    return outcome;
}

// ------------------------------------------------------------------------------------------
// The buffer reader's table

class LoadBufferLibFileBufferReaderHostileTable : public ::testing::TestWithParam<Corruption>
{
};

//! Cases that this reader takes where the buffer reader refuses, each for a reason of its
//! own: the versions up to 12.0 are read, the frame-size table is read and found not to fit.
struct ReadHere
{
    //! The software version the reader reports and the global attribute
    //! "_Header_MinimalVersion" holds; empty for a file that is not read.
    std::optional<QVersionNumber> version;
    //! The end of the message of the reader's refusal; empty for a file that is read.
    const char* refusal;
};
const std::map<std::string, ReadHere> ReadByThisReader = {
    {"Version11", {QVersionNumber(11, 0), nullptr}},
    {"Version10_3", {QVersionNumber(10, 3), nullptr}},
    {"FrameSizeTable", {std::nullopt, "File corrupt: the frame sizes do not fit the file."}},
};

//! The whole buffer the reader loads from the file, described, and the software version it
//! reports. Every file is read under the same name, which the attributes record.
std::pair<QVersionNumber, std::string> readWhole(const QString& path, const Bytes& bytes)
{
    LoadBufferLibFileTest::writeBytes(path, bytes);
    SetApi::LoadBufferLibFile reader(path, false, true);
    EXPECT_TRUE(reader.isValid()) << reader.error().toStdString();
    const std::unique_ptr<DataObjects::Variant> object = reader.load({});
    return {reader.bufferStructureInformation().softwareVersion,
            object ? DataObjectDescription::describe(*object) : std::string("nothing loaded")};
}

TEST_P(LoadBufferLibFileBufferReaderHostileTable, RefusesOrThrowsRteExceptions)
{
    const Corruption& c = GetParam();
    const Bytes unchanged = exportToBytes(sampleBuffer().get(), c.base.packType, c.base.planeTable);
    Bytes file = unchanged;
    c.change(file);
    const Outcome outcome = readThroughReader(file);
    const auto readHere = ReadByThisReader.find(c.name);
    if (readHere == ReadByThisReader.end())
    {
        EXPECT_TRUE(outcome.failed()) << outcome.text();
        return;
    }
    if (readHere->second.refusal != nullptr)
    {
        EXPECT_TRUE(outcome.thrown.endsWith(QString::fromUtf8(readHere->second.refusal))) << outcome.text();
        return;
    }
    EXPECT_FALSE(outcome.failed()) << outcome.text();
    // The version is the one change: the buffer is the unchanged file's, with the version
    // in its header attribute.
    const QVersionNumber version = *readHere->second.version;
    const QString path = TestSupport::makeTempFolder() + QStringLiteral("/data.im7");
    std::string expected = readWhole(path, unchanged).second;
    const auto [loadedVersion, loaded] = readWhole(path, file);
    const std::string minimal = "_Header_MinimalVersion = type 1: ";
    const std::size_t at = expected.find(minimal);
    ASSERT_NE(at, std::string::npos) << expected;
    const std::size_t from = at + minimal.size();
    expected.replace(from, expected.find('\n', from) - from, version.toString().toStdString());
    DataObjectDescription::expectSameDescription(expected, loaded, c.name);
    EXPECT_EQ(loadedVersion.toString().toStdString(), version.toString().toStdString());
}

const auto caseName = [](const ::testing::TestParamInfo<Corruption>& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Headers, LoadBufferLibFileBufferReaderHostileTable, ::testing::ValuesIn(headerCorruptions()),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Sections, LoadBufferLibFileBufferReaderHostileTable, ::testing::ValuesIn(sectionCorruptions()),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Blocks, LoadBufferLibFileBufferReaderHostileTable, ::testing::ValuesIn(blockCorruptions()),
                         caseName);

TEST(LoadBufferLibFileTruncatedFiles, EveryShorterFileRefusesOrThrows)
{
    for (const Base base :
         {Base{0, false}, Base{2, false}, Base{20, false}, Base{1, false}, Base{0, true}, Base{2, true}})
    {
        const Bytes file = exportToBytes(sampleBuffer().get(), base.packType, base.planeTable);
        for (std::size_t length = 0; length < file.size(); length += length < 300 ? 7 : 23)
        {
            const Outcome outcome = readThroughReader(Bytes(file.begin(), file.begin() + std::ptrdiff_t(length)));
            EXPECT_TRUE(outcome.failed()) << "pack " << base.packType << (base.planeTable ? " planes" : "")
                                          << ", length " << length << ": " << outcome.text();
        }
    }
}

// ------------------------------------------------------------------------------------------
// Files cut short at every length, through both readers

//! The cut lengths of a file are shared out among this many cases (every one of them
//! takes the lengths with its remainder), so that each case stays short.
constexpr unsigned int CutShares = 8;

//! A small file with masks and typed scalars (frame scales and units beyond Latin-1 among
//! them), written by one writer with one packing, and the share of cut lengths to try.
struct CutFile
{
    const char* kind; //!< "words" or "vectors"
    LoadBufferLibFileTest::Writer writer;
    int packType;
    bool planeTable;
    unsigned int share;
};

void PrintTo(const CutFile& c, std::ostream* os)
{
    *os << c.kind << " pack " << c.packType << (c.planeTable ? " planes " : " ")
        << LoadBufferLibFileTest::writerName(c.writer) << " share " << c.share;
}

Bytes writtenCutFile(const CutFile& c)
{
    const bool vectors = std::string(c.kind) == "vectors";
    BufferPtr buffer;
    if (vectors)
        buffer = SampleBuffers::makeVectors(false, 4, false, 2, 8, false);
    else
    {
        buffer = makeImageBuffer(BufferApi::DT_WORD, 3, 2, 1, 2, 5);
        SampleBuffers::setMask(buffer->GetFrame(0), 3);
    }
    SampleBuffers::setMask(buffer->GetFrame(1), 4);
    LoadBufferLibFileTest::addTypedScalars(buffer.get(), false);
    const QString path =
        TestSupport::makeTempFolder() + (vectors ? QStringLiteral("/whole.vc7") : QStringLiteral("/whole.im7"));
    LoadBufferLibFileTest::writeBuffer(c.writer, *buffer, path, c.packType, c.planeTable);
    return LoadBufferLibFileTest::readBytes(path);
}

//! Whether the set layer's reader refuses the file or throws an RTE exception while it
//! opens or loads it (with what it says), or reads it.
std::optional<QString> loadFailure(const QString& path)
{
    try
    {
        SetApi::LoadBufferLibFile reader(path, false, true);
        if (!reader.isValid())
            return reader.error();
        reader.load({});
    }
    catch (const RTE::Exception& e)
    {
        return e.message();
    }
    catch (const std::exception& e)
    {
        ADD_FAILURE() << "not an RTE exception: " << typeid(e).name() << " " << e.what();
        return QStringLiteral("other exception");
    }
    return std::nullopt;
}

class LoadBufferLibFileCutFiles : public ::testing::TestWithParam<CutFile>
{
};

TEST_P(LoadBufferLibFileCutFiles, EveryPrefixIsRefusedByBothReaders)
{
    // Whatever the last bytes before the cut read as (zeros that look like an offset table
    // without sections, a table whose positions lie inside the file), a file cut short is
    // never read as whole.
    const Bytes file = writtenCutFile(GetParam());
    const QString folder = TestSupport::makeTempFolder();
    const QString path =
        folder + (std::string(GetParam().kind) == "vectors" ? QStringLiteral("/cut.vc7") : QStringLiteral("/cut.im7"));
    LoadBufferLibFileTest::writeBytes(path, file);
    ASSERT_EQ(loadFailure(path), std::nullopt);
    ASSERT_EQ(importFailure(file, QFileInfo(path).fileName()), std::nullopt);
    for (std::size_t length = GetParam().share; length < file.size(); length += CutShares)
    {
        const Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(length));
        LoadBufferLibFileTest::writeBytes(path, cut);
        EXPECT_TRUE(loadFailure(path).has_value()) << "LoadBufferLibFile, cut at " << length << " of " << file.size();
        EXPECT_TRUE(importFailure(cut, QFileInfo(path).fileName()).has_value())
            << "ImportBuffer, cut at " << length << " of " << file.size();
    }
}

std::vector<CutFile> cutFiles()
{
    using LoadBufferLibFileTest::Writer;
    std::vector<CutFile> files;
    for (unsigned int share = 0; share < CutShares; ++share)
        for (const Writer writer : {Writer::ExportBuffer, Writer::StoreBufferLibFile})
        {
            for (const int pack : {0, 1, 2, 3, 20})
                files.push_back({"words", writer, pack, false, share});
            for (const int pack : {0, 2})
                files.push_back({"words", writer, pack, true, share});
            for (const bool planeTable : {false, true})
                files.push_back({"vectors", writer, 0, planeTable, share});
        }
    return files;
}

INSTANTIATE_TEST_SUITE_P(Files, LoadBufferLibFileCutFiles, ::testing::ValuesIn(cutFiles()),
                         [](const ::testing::TestParamInfo<CutFile>& info) {
                             const CutFile& c = info.param;
                             return std::string(c.kind) + "_pack" + std::to_string(c.packType) +
                                    (c.planeTable ? "_planes_" : "_") + LoadBufferLibFileTest::writerName(c.writer) +
                                    "_share" + std::to_string(c.share);
                         });

// ------------------------------------------------------------------------------------------
// Cases of this reader's own paths

Bytes plainFile(int packType = 0, bool planeTable = false)
{
    return exportToBytes(sampleBuffer().get(), packType, planeTable);
}

struct OwnCase
{
    const char* name;
    std::function<Bytes()> make;
    const char* fileName = "data.im7";
};

void PrintTo(const OwnCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoadBufferLibFileOwnHostileCases : public ::testing::TestWithParam<OwnCase>
{
};

TEST_P(LoadBufferLibFileOwnHostileCases, RefuseOrThrowRteExceptions)
{
    const Outcome outcome = readThroughReader(GetParam().make(), QString::fromLatin1(GetParam().fileName));
    EXPECT_TRUE(outcome.failed()) << outcome.text();
}

//! A table record (tag 15, 32-bit ints) named Grid with the counts and `values` ints.
Bytes tableRecord(std::int32_t a, std::int32_t b, int values)
{
    Bytes data = textBytes(std::string("Grid\0\0\0\0", 8));
    appendI32(data, a);
    appendI32(data, b);
    for (int i = 0; i < values; ++i)
        appendI32(data, i);
    return attributeRecord(15, data);
}

//! A float image with typed scalars "Speed" and "Count" in typed-scalar block A (pack 0).
Bytes typedScalarFile()
{
    BufferPtr buffer = makeImageBuffer(BufferApi::DT_FLOAT, 6, 4, 1, 2, 3);
    LoadBufferLibFileTest::addTypedScalars(buffer.get(), false);
    return exportToBytes(buffer.get(), 0, false);
}

//! A plane-wise 16-bit file with a frame-size table whose first frame is wider than the header says.
Bytes wideFrameSizes()
{
    Bytes file = plainFile(0, true);
    Bytes table;
    for (int f = 0; f < 3; ++f)
    {
        appendU32(table, f == 0 ? 600 : 6);
        appendU32(table, 4);
        appendU32(table, 2);
    }
    const std::size_t at = file.size() - 256;
    file.insert(file.begin() + std::ptrdiff_t(at), table.begin(), table.end());
    putU64(file, file.size() - 256 + 80, at);
    return file;
}

//! A plane-wise two-component vector file whose first plane record gets another type or name.
Bytes vectorRecord(std::uint16_t type, char letter)
{
    BufferPtr buffer = SampleBuffers::makeVectors(false, 4, false, 2, 8, false);
    Bytes file = exportToBytes(buffer.get(), 0, true, QStringLiteral("data.vc7"));
    const std::uint64_t record = u64At(file, offsetEntry(file, 1));
    if (type != 0)
        putU16(file, record, type);
    if (letter != 0)
        file.at(record + 2) = std::uint8_t(letter);
    return file;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadBufferLibFileOwnHostileCases,
    ::testing::Values(
        // The trailer and the frame-size table.
        OwnCase{"TrailerFlagOnAShortFile",
                [] {
                    Bytes file = plainFile();
                    file.resize(300);
                    return file;
                }},
        OwnCase{"FrameSizeTableRunsPastTheEnd",
                [] {
                    Bytes file = plainFile(0, true);
                    putU64(file, file.size() - 256 + 80, file.size() - 20);
                    return file;
                }},
        OwnCase{"FrameSizeTableBeyondTheEnd",
                [] {
                    Bytes file = plainFile(0, true);
                    putU64(file, file.size() - 256 + 80, std::uint64_t(1) << 40);
                    return file;
                }},
        OwnCase{"FrameSizesAboveTheHeaders", wideFrameSizes},
        // Table records.
        OwnCase{"TableCountsAboveTheData",
                [] { return withAttributeBlock(plainFile(), {tableRecord(1000, 1000, 2)}); }},
        OwnCase{"TableCountsWhoseProductOverflows",
                [] { return withAttributeBlock(plainFile(), {tableRecord(0x10000, 0x10000, 2)}); }},
        OwnCase{"TableCountsNegative", [] { return withAttributeBlock(plainFile(), {tableRecord(-1, 5, 2)}); }},
        OwnCase{"TableWithoutCounts",
                [] { return withAttributeBlock(plainFile(), {attributeRecord(15, textBytes("Grid"))}); }},
        OwnCase{"ArrayRecordShorterThanItsName",
                [] { return withAttributeBlock(plainFile(), {attributeRecord(8, textBytes("Calibration"))}); }},
        // Typed-scalar records whose sizes do not match the planes.
        OwnCase{"TypedScalarWiderThanThePlanes",
                [] {
                    Bytes file = typedScalarFile();
                    putU32(file, offsetEntry(file, 3) + 4, 1000);
                    return file;
                }},
        OwnCase{"TypedScalarOfAnotherShape",
                [] {
                    Bytes file = typedScalarFile();
                    putU32(file, offsetEntry(file, 3) + 4, 3); // 3 x 8 holds as many values as 6 x 4
                    putU32(file, offsetEntry(file, 3) + 8, 8);
                    return file;
                }},
        OwnCase{"TypedScalarOfMoreFrames",
                [] {
                    Bytes file = typedScalarFile();
                    putU32(file, offsetEntry(file, 3) + 16, 0x7FFFFFFF);
                    return file;
                }},
        OwnCase{"TypedScalarNameLengthHuge",
                [] {
                    Bytes file = typedScalarFile();
                    putU32(file, offsetEntry(file, 3) + 28, 0x7FFFFFF0);
                    return file;
                }},
        // Plane-table entries past the end of the file.
        OwnCase{"LastPlanePositionBeyondTheEnd",
                [] {
                    Bytes file = plainFile(2, true);
                    putU64(file, offsetEntry(file, 1) + 8 * 5, file.size() + 64);
                    return file;
                }},
        OwnCase{"MaskPlanePositionJustBeforeTheEnd",
                [] {
                    Bytes file = plainFile(0, true);
                    putU64(file, offsetEntry(file, 7) + 8 * 3, file.size() - 2);
                    return file;
                }},
        // Vector plane records of types that do not fit their letters.
        OwnCase{"VectorRecordOfDoubles", [] { return vectorRecord(BufferApi::DT_DOUBLE, 0); }, "data.vc7"},
        OwnCase{"VectorRecordOfRgb", [] { return vectorRecord(BufferApi::DT_RGB, 0); }, "data.vc7"},
        OwnCase{"VectorRecordOfUnknownType", [] { return vectorRecord(77, 0); }, "data.vc7"}),
    [](const ::testing::TestParamInfo<OwnCase>& info) { return std::string(info.param.name); });

//! The four scales of frame 0 as each reader gives them, one line each.
std::string frameScales(const Hn::LinearScale& x, const Hn::LinearScale& y, const Hn::LinearScale& z,
                        const Hn::LinearScale& i)
{
    std::string text;
    for (const Hn::LinearScale* s : {&x, &y, &z, &i})
        text += std::to_string(s->getFactor()) + " " + std::to_string(s->getOffset()) + " '" +
                s->getUnit().toStdString() + "' '" + s->getDescription().toStdString() + "'\n";
    return text;
}

TEST(LoadBufferLibFileHostileScaleTexts, LongAndIncompleteTextsReadAsTheBufferReaderReadsThem)
{
    // Scale texts of the attribute block over 511 bytes without a zero byte, and texts
    // without the pieces of unit and description: read within their records (ASan sees
    // every access), and to the same scales as the buffer reader gives.
    const std::string longText = "2.5 -1 " + std::string(700, 'u');
    const std::vector<std::pair<std::int32_t, Bytes>> records = {
        {1, textBytes(longText)},
        {4, textBytes(longText)},
        {2, textBytes(std::string("1.5 -2"))},
        {1, textBytes(std::string("1.5 -2\0px", 9))},
        {4, textBytes(std::string(600, '7'))},
        {6, textBytes("FrameScaleX1=" + std::string(900, '9'))},
        {6, textBytes("FrameScaleY1=0.5")},
        {6, textBytes("FrameScaleI1=3\n4\n[" + std::string(600, 'k') + "]\nd")},
    };
    for (const auto& [tag, data] : records)
    {
        const std::string label = "tag " + std::to_string(tag) + ", " + std::to_string(data.size()) + " bytes";
        const Bytes file = withAttributeBlock(plainFile(), {attributeRecord(tag, data)});
        const Outcome outcome = readThroughReader(file);
        if (importFailure(file).has_value())
            continue;
        ASSERT_FALSE(outcome.failed()) << label << ": " << outcome.text();
        const QString path = TestSupport::makeTempFolder() + QStringLiteral("/scales.im7");
        LoadBufferLibFileTest::writeBytes(path, file);
        const SetApi::LoadBufferLibFile reader(path, false, true);
        ASSERT_TRUE(reader.isValid()) << label;
        const BufferPtr imported = importBytes(file);
        for (unsigned int f = 0; f < 2; ++f)
        {
            const BufferApi::I_Frame* frame = imported->GetFrame(f);
            const DataObjects::GlobalAndFrameAttributes& read = reader.attributes();
            EXPECT_EQ(frameScales(read.frameScalesX.at(f), read.frameScalesY.at(f), read.frameScalesZ.at(f),
                                  read.frameScalesI.at(f)),
                      frameScales(frame->GetScaleX(), frame->GetScaleY(), frame->GetScaleZ(), frame->GetScaleI()))
                << label << ", frame " << f;
        }
    }
}

TEST(LoadBufferLibFileHostileVectorRecords, UnknownLettersAreSkipped)
{
    // A record of an unknown letter carries nothing the reader knows: the file still reads,
    // and no other plane is overwritten by it.
    const Outcome outcome = readThroughReader(vectorRecord(0, 'Q'), QStringLiteral("data.vc7"));
    EXPECT_FALSE(outcome.failed()) << outcome.text();
}
} // namespace
