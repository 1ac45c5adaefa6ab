// The timestamp files of an engine recording: the bytes "HyperSamplingTimeStamps.bin" is
// written with, round trips, and one table of hand-built files that the timestamp record
// and the cycle timestamps must both read alike, or both refuse.

#include "Core/Sets/HypersamplingTimestamps.h"

#include "Core/Common/CycleTimestamps.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

using RTE::TimeSpan;
using SetApi::HypersamplingTimestamps;

namespace
{
// Writes a 4-byte or 8-byte value low byte first, whatever the byte order of the host: qint32 2
// becomes 02 00 00 00. A type of another size does not compile, because the bit_cast below needs a
// word of equal size.
template <typename T>
void appendLE(QByteArray& bytes, T value)
{
    using Word = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
    // The bit pattern is kept, not the numeric value, so doubles go out as their raw bits. The
    // word is unsigned, so shifting a negative number such as -7 brings in zeros from the left.
    const Word word = std::bit_cast<Word>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes.append(static_cast<char>((word >> (8 * i)) & 0xFF));
}

// Eight different bytes, so a reader that swaps or shifts them cannot pass the comparison.
const HypersamplingTimestamps::OpaqueValue opaque{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

QByteArray opaqueBytes()
{
    // The length is passed because the bytes are raw data and not a zero-terminated string.
    return QByteArray(reinterpret_cast<const char*>(opaque.data()), 8);
}

//! "HyperSamplingTimeStamps.bin" from its layout table.
struct CurrentFile
{
    qint32 version = 2;
    double startMicroSeconds = 0.5;
    QByteArray unit = "ps";
    qint32 degrees = 360;
    std::vector<qint64> exposures;
    std::vector<qint64> cdms;
    // Replaces the count field alone. The second block offset and the data still follow the
    // exposures list, so a test can make the header contradict the contents.
    std::optional<qint32> exposureCount;
    qint64 cut = 0; // bytes cut off the end

    QByteArray bytes() const
    {
        // The appends below must stay in this order, since the position of each field is the sum
        // of the sizes before it: version at 0, opaque bytes at 4, start at 12, the two
        // frequencies at 20 and 28, unit at 36.
        QByteArray b;
        appendLE<qint32>(b, version);
        b += opaqueBytes();
        appendLE<double>(b, startMicroSeconds);
        appendLE<double>(b, 100000.0);
        appendLE<double>(b, 5000000.0);
        // Pads with zero bytes to exactly eight and cuts a longer unit, so the fields after it
        // never move.
        b += unit.leftJustified(8, '\0', true);
        // The exposure block starts right behind the header, at byte 324.
        appendLE<quint64>(b, 324);
        appendLE<qint32>(b, exposureCount.value_or(static_cast<qint32>(exposures.size())));
        // The CDM block follows the exposures at 8 bytes each: three exposures give 324 + 24 =
        // 348.
        appendLE<quint64>(b, 324 + 8 * exposures.size());
        appendLE<qint32>(b, static_cast<qint32>(cdms.size()));
        appendLE<qint32>(b, degrees);
        // The fields so far take 72 bytes, and 72 + 252 = 324, the offset written above. A new
        // field has to be taken out of this padding.
        b += QByteArray(252, '\0');
        for (const qint64 t : exposures)
            appendLE<qint64>(b, t);
        for (const qint64 t : cdms)
            appendLE<qint64>(b, t);
        // With a cut of 4, the last 64-bit timestamp keeps just half of its bytes.
        return b.left(b.size() - cut);
    }
};

//! "HyperSamplingData.bin" from its layout table, with 64-bit or 32-bit sizes.
struct OlderFile
{
    bool wideSizes = true;
    qint32 startTicks = 5;
    std::vector<quint32> exposures;
    std::vector<quint32> cdms;
    qint64 cut = 0;

    QByteArray bytes() const
    {
        // The two variants differ in the width of the sizes: the length of the signature and both
        // list counts. Start and ticks take 32 bits in each.
        QByteArray b;
        if (wideSizes)
            appendLE<qint64>(b, 13);
        else
            appendLE<qint32>(b, 13);
        b += "serialization";
        // Fills the prefix up to 40 or 36 bytes. Either way that is 19 filler bytes, from 8 + 13 =
        // 21 or from 4 + 13 = 17. The filler is not zero, so a reader that takes it for data gets
        // visibly wrong values.
        b += QByteArray(wideSizes ? 40 - b.size() : 36 - b.size(), '\x55');
        b += opaqueBytes();
        appendLE<qint32>(b, startTicks);
        // Each list is its count followed by the ticks, with no offsets in the file. The second
        // list can therefore be found only by way of the first one's count.
        const auto list = [&](const std::vector<quint32>& ticks) {
            if (wideSizes)
                appendLE<qint64>(b, static_cast<qint64>(ticks.size()));
            else
                appendLE<qint32>(b, static_cast<qint32>(ticks.size()));
            for (const quint32 t : ticks)
                appendLE<quint32>(b, t);
        };
        list(exposures);
        list(cdms);
        return b.left(b.size() - cut);
    }
};

std::vector<TimeSpan> times(std::initializer_list<long long> picoSeconds)
{
    std::vector<TimeSpan> result;
    for (const long long t : picoSeconds)
        result.emplace_back(t);
    return result;
}

// What one file must give in both readers. The lists, start and degrees are compared whenever
// loads is true, even if the cycle timestamps refuse the file; rows that do not load leave them
// empty.
struct Expected
{
    bool loads;                      // by the timestamp record
    std::optional<QString> refusal;  // of the cycle timestamps, when they refuse
    std::vector<TimeSpan> exposures; // when both read it
    std::vector<TimeSpan> cdms;
    TimeSpan start;
    double degrees;
};

// One row of the table. The older flag picks the pair of readers, since the readers for the two
// formats are separate functions.
struct FileCase
{
    const char* name;
    bool older;
    QByteArray bytes;
    Expected expected;
};

// Builds each file by changing one thing in a good one, so a failing row points to a single cause.
std::vector<FileCase> fileCases()
{
    // The full text from the cycle timestamps. The record reports the same files by returning
    // false, without a message.
    const QString corrupt = QStringLiteral("Error reading from file 'Corrupt data for hypersampling timestamps'");
    CurrentFile v2;
    v2.exposures = {1500000, 2000000, 5400000};
    v2.cdms = {1000000, 3000000, 5000000, 7000000};
    CurrentFile v1 = v2;
    v1.version = 1; // 720 degrees whatever the field holds
    CurrentFile ns = v2;
    ns.unit = "ns";
    CurrentFile noExposures = v2;
    // The header says 0 while the three exposures are still in the file, so the refusal has to
    // come from the count field.
    noExposures.exposureCount = 0;
    CurrentFile cutCdms = v2;
    // The file shrinks from 324 + 24 + 32 = 380 bytes to 376, which leaves the fourth CDM
    // incomplete.
    cutCdms.cut = 4;
    CurrentFile hugeCount = v2;
    // 2147483647 entries of 8 bytes go far beyond the 380 bytes present, and that product no
    // longer fits into 32 bits.
    hugeCount.exposureCount = std::numeric_limits<qint32>::max();
    CurrentFile nanStart = v2;
    // Comparisons such as less-than are false for NaN, so a plain range check can let it through.
    nanStart.startMicroSeconds = std::numeric_limits<double>::quiet_NaN();

    OlderFile wide;
    wide.exposures = {6, 7, 9};
    wide.cdms = {5, 8, 10};
    OlderFile narrow = wide;
    narrow.wideSizes = false;
    OlderFile wideCut = wide;
    // Half of the last 32-bit tick is missing: 90 bytes remain of 92 here, and 78 of 80 in the
    // narrow file.
    wideCut.cut = 2;
    OlderFile narrowCut = narrow;
    narrowCut.cut = 2;

    const std::vector<TimeSpan> currentExposures = times({1500000, 2000000, 5400000});
    const std::vector<TimeSpan> currentCdms = times({1000000, 3000000, 5000000, 7000000});
    // One tick comes out as 200000 ps, so the ticks 6, 7 and 9 become 1200000, 1400000 and
    // 1800000.
    const std::vector<TimeSpan> olderExposures = times({1200000, 1400000, 1800000});
    const std::vector<TimeSpan> olderCdms = times({1000000, 1600000, 2000000});
    const QString noCdms = QStringLiteral("Cannot assign new value that is not in accepted range");
    // A start of 0.5 µs reads as 500000 ps, and 5 ticks as 1000000 ps. The older files hold no
    // degrees field, yet 720 is expected. The short header and the short prefix are each one byte
    // below the 324 and 40 bytes needed.
    return {
        {"version 2", false, v2.bytes(), {true, {}, currentExposures, currentCdms, TimeSpan(500000), 360.0}},
        {"version 1", false, v1.bytes(), {true, {}, currentExposures, currentCdms, TimeSpan(500000), 720.0}},
        {"unit ns",
         false,
         ns.bytes(),
         {false,
          QStringLiteral(
              "Error reading from file 'Invalid unit for timestamps - this version only supports ps but not ns'"),
          {},
          {},
          {},
          0}},
        {"count 0",
         false,
         noExposures.bytes(),
         {false, QStringLiteral("Error reading from file 'Exposure timestamps are missing'"), {}, {}, {}, 0}},
        {"CDM block cut", false, cutCdms.bytes(), {false, corrupt, {}, {}, {}, 0}},
        {"count beyond the file", false, hugeCount.bytes(), {false, corrupt, {}, {}, {}, 0}},
        {"short header", false, v2.bytes().left(323), {false, corrupt, {}, {}, {}, 0}},
        {"start not a number", false, nanStart.bytes(), {false, corrupt, {}, {}, {}, 0}},
        {"64-bit sizes", true, wide.bytes(), {true, {}, olderExposures, olderCdms, TimeSpan(1000000), 720.0}},
        {"32-bit sizes", true, narrow.bytes(), {true, {}, olderExposures, olderCdms, TimeSpan(1000000), 720.0}},
        // A cut CDM block gives no CDMs: the record loads, the cycle needs CDMs.
        {"64-bit sizes, CDMs cut", true, wideCut.bytes(), {true, noCdms, olderExposures, {}, TimeSpan(1000000), 720.0}},
        {"32-bit sizes, CDMs cut",
         true,
         narrowCut.bytes(),
         {true, noCdms, olderExposures, {}, TimeSpan(1000000), 720.0}},
        {"no signature", true, QByteArray(60, 's'), {false, corrupt, {}, {}, {}, 0}},
        {"short prefix", true, wide.bytes().left(39), {false, corrupt, {}, {}, {}, 0}},
    };
}

// Returns the message of a thrown RTE::Exception, or nothing when f returns normally. An exception
// outside that class passes through and fails the test.
std::optional<QString> refusalOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const RTE::Exception& e)
    {
        return e.message();
    }
    return std::nullopt;
}

TEST(HypersamplingTimestamps, BothReadersReadEachFileAlike)
{
    for (const FileCase& c : fileCases())
    {
        // Adds the row's name to each failure message, since the checks below are shared by the
        // whole table.
        SCOPED_TRACE(c.name);
        // Each reader gets its own buffer, so the position or open state left by one cannot affect
        // the other. Both are handed over unopened.
        QBuffer forRecord;
        forRecord.setData(c.bytes);
        HypersamplingTimestamps record;
        bool loaded = false;
        // The result is assigned inside the lambda, so loaded stays false if the reader throws.
        const std::optional<QString> recordError =
            refusalOf([&] { loaded = c.older ? record.loadOldFormat(forRecord) : record.load(forRecord); });

        QBuffer forCycle;
        forCycle.setData(c.bytes);
        // Stays empty when the reader throws, which the comparison further down relies on.
        std::optional<RTE::CycleTimestamps> cycle;
        const std::optional<QString> cycleError = refusalOf([&] {
            cycle = c.older ? RTE::CycleTimestamps::loadOldLegacyFormat(forCycle)
                            : RTE::CycleTimestamps::loadLegacyFormat(forCycle);
        });
        EXPECT_EQ(cycleError, c.expected.refusal);

        if (c.expected.refusal && c.expected.refusal->contains(QLatin1String("but not ns")))
        {
            // The record refuses the unit as it is about to read the first block.
            EXPECT_EQ(recordError,
                      QStringLiteral("Invalid unit for timestamps - this version only supports ps but not ns"));
            // The remaining checks expect the record not to throw, which does not hold for this
            // row.
            continue;
        }
        // In the other rows the record signals bad data by its return value alone.
        EXPECT_FALSE(recordError);
        EXPECT_EQ(loaded, c.expected.loads);
        if (!c.expected.loads)
            continue;
        EXPECT_EQ(record.exposures(), c.expected.exposures);
        EXPECT_EQ(record.cdms(), c.expected.cdms);
        EXPECT_EQ(record.cycleStart(), c.expected.start);
        EXPECT_EQ(record.degreesPerCycle(), c.expected.degrees);
        EXPECT_EQ(record.opaqueValue(), opaque);
        EXPECT_EQ(record.timeUnit(), QStringLiteral("ps"));
        // For the files with a cut CDM block the record loads but there is no cycle to compare
        // with.
        if (cycle)
        {
            EXPECT_EQ(cycle->exposures(), record.exposures());
            EXPECT_EQ(cycle->cdms(), record.cdms());
            EXPECT_EQ(cycle->start(), record.cycleStart());
            EXPECT_EQ(static_cast<double>(cycle->degreesPerCycle()), record.degreesPerCycle());
        }
        // The older layout has no frequency fields, so these values cannot come from the file.
        // 5000000 Hz matches the tick of 200000 ps.
        if (c.older)
        {
            EXPECT_EQ(record.firstFrequency(), RTE::Frequency::FromHertz(100000.0));
            EXPECT_EQ(record.secondFrequency(), RTE::Frequency::FromHertz(5000000.0));
        }
    }
}

// Returns a fresh record on each call, so a test may change its copy. The values differ from the
// defaults of the file structs above where that helps to tell them apart, such as 1000 Hz and a
// start of 2.5 µs.
HypersamplingTimestamps sampleRecord()
{
    HypersamplingTimestamps record;
    record.setOpaqueValue(opaque);
    record.setDegreesPerCycle(360);
    record.setCycleStart(TimeSpan(2500000)); // 2.5 µs
    record.setFirstFrequency(RTE::Frequency::FromHertz(1000.0));
    record.setSecondFrequency(RTE::Frequency::FromHertz(5000000.0));
    // The negative, unsorted exposure shows that the record keeps signed values in the given
    // order.
    record.setExposures(times({1500000, -7}));
    record.setCdms(times({1000000, 3000000, 5000000}));
    return record;
}

TEST(HypersamplingTimestamps, SavedBytesFollowTheLayout)
{
    QBuffer device;
    ASSERT_TRUE(sampleRecord().save(device));

    QByteArray expected;
    appendLE<qint32>(expected, 2);
    expected += opaqueBytes();
    appendLE<double>(expected, 2.5);
    appendLE<double>(expected, 1000.0);
    appendLE<double>(expected, 5000000.0);
    // The length is needed because the constructor would otherwise stop at the first zero byte and
    // give only two bytes.
    expected += QByteArray("ps\0\0\0\0\0\0", 8);
    appendLE<quint64>(expected, 324);
    appendLE<qint32>(expected, 2);
    // Two exposures lie before the CDMs: 324 + 2 * 8 = 340.
    appendLE<quint64>(expected, 340);
    appendLE<qint32>(expected, 3);
    appendLE<qint32>(expected, 360);
    expected += QByteArray(252, '\0');
    for (const qint64 t : {1500000LL, -7LL, 1000000LL, 3000000LL, 5000000LL})
        appendLE<qint64>(expected, t);
    // Checks the expectation itself: a slip in the hand-built header would otherwise look like an
    // error in save().
    ASSERT_EQ(expected.size(), 324 + 5 * 8);
    EXPECT_EQ(device.data().toHex(' '), expected.toHex(' '));
    // A few fields spelled out.
    EXPECT_EQ(device.data().mid(0, 4).toHex(), "02000000");
    EXPECT_EQ(device.data().mid(36, 8).toHex(), "7073000000000000");
    // 340 is 0x154, so the low byte 54 comes first and 01 second.
    EXPECT_EQ(device.data().mid(56, 8).toHex(), "5401000000000000");
}

TEST(HypersamplingTimestamps, RoundTripsAndTheCycleReadsWhatWasSaved)
{
    const HypersamplingTimestamps record = sampleRecord();
    QBuffer device;
    ASSERT_TRUE(record.save(device));
    // Closing leaves the bytes in the buffer, and load() gets the device unopened, as in the table
    // test.
    device.close();
    HypersamplingTimestamps back;
    ASSERT_TRUE(back.load(device));
    EXPECT_EQ(back.opaqueValue(), record.opaqueValue());
    EXPECT_EQ(back.degreesPerCycle(), 360);
    EXPECT_EQ(back.cycleStart(), record.cycleStart());
    EXPECT_EQ(back.exposures(), record.exposures());
    EXPECT_EQ(back.cdms(), record.cdms());
    EXPECT_NEAR(back.firstFrequency().ToHertz(), 1000.0, 1e-9);

    // Saved into a folder, the file reads back through the cycle timestamps' reader.
    HypersamplingTimestamps ascending = record;
    // Replaces the sample's -7, so the cycle reader gets ascending exposures.
    ascending.setExposures(times({1500000, 2000000}));
    ascending.setCycleStart(TimeSpan(1000000)); // the cycle starts at its first CDM
    const QString folder = TestSupport::makeTempFolder();
    ASSERT_TRUE(ascending.save(folder));
    QFile file(folder + QStringLiteral("/HyperSamplingTimeStamps.bin"));
    const RTE::CycleTimestamps cycle = RTE::CycleTimestamps::loadLegacyFormat(file);
    EXPECT_EQ(cycle.exposures(), ascending.exposures());
    EXPECT_EQ(cycle.cdms(), ascending.cdms());
    EXPECT_EQ(cycle.start(), ascending.cycleStart());
    EXPECT_EQ(static_cast<double>(cycle.degreesPerCycle()), 360.0);

    HypersamplingTimestamps fromFolder;
    ASSERT_TRUE(fromFolder.load(folder));
    EXPECT_EQ(fromFolder.exposures(), ascending.exposures());
}

TEST(HypersamplingTimestamps, AFailedSaveKeepsTheOldFile)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + QStringLiteral("/HyperSamplingTimeStamps.bin");
    ASSERT_TRUE(sampleRecord().save(folder));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closed here because the same object is opened again after the failed saves to read the file
    // afresh.
    file.close();

    // Leaves one list empty at a time, so each of the two alone must be enough to make save()
    // return false.
    for (const bool withoutCdms : {true, false})
    {
        HypersamplingTimestamps empty = sampleRecord();
        if (withoutCdms)
            empty.setCdms({});
        else
            empty.setExposures({});
        EXPECT_FALSE(empty.save(folder));
        QBuffer device;
        EXPECT_FALSE(empty.save(device));
        EXPECT_TRUE(device.data().isEmpty()) << "nothing is written, not even the header";
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // The file is still alone in the folder, so the failed saves have left no partial file beside
    // it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("HyperSamplingTimeStamps.bin")});

    // A folder in place of the file cannot be replaced.
    const QString blocked = TestSupport::makeTempFolder();
    ASSERT_TRUE(QDir(blocked).mkdir(QStringLiteral("HyperSamplingTimeStamps.bin")));
    EXPECT_FALSE(sampleRecord().save(blocked));
}

TEST(HypersamplingTimestamps, FolderPrefersTheCurrentFile)
{
    const QString folder = TestSupport::makeTempFolder();
    HypersamplingTimestamps record;
    // A folder with neither file gives false and no exception.
    EXPECT_FALSE(record.load(folder));

    OlderFile older;
    older.exposures = {6};
    older.cdms = {5};
    QFile olderFile(folder + QStringLiteral("/HyperSamplingData.bin"));
    ASSERT_TRUE(olderFile.open(QIODevice::WriteOnly));
    olderFile.write(older.bytes());
    // Closing flushes the bytes to disk before the record reads the folder through a file of its
    // own.
    olderFile.close();
    ASSERT_TRUE(record.load(folder));
    // The single CDM at tick 5 becomes 5 * 200000 = 1000000 ps, which shows that the older file
    // was read.
    EXPECT_EQ(record.cdms(), times({1000000}));

    ASSERT_TRUE(sampleRecord().save(folder));
    ASSERT_TRUE(record.load(folder));
    // Both files are present now. Three CDMs instead of one show which was chosen, and that
    // loading replaces the earlier list.
    EXPECT_EQ(record.cdms(), sampleRecord().cdms());
}

TEST(HypersamplingTimestamps, ClearingKeepsEverythingButTheTimestamps)
{
    HypersamplingTimestamps record = sampleRecord();
    record.clearTimestamps();
    EXPECT_TRUE(record.exposures().empty());
    EXPECT_TRUE(record.cdms().empty());
    EXPECT_EQ(record.degreesPerCycle(), 360);
    EXPECT_EQ(record.opaqueValue(), opaque);
}
} // namespace
