/*
 * Checks that the timestamps of one cycle survive being written and read, in the current format
 * and in two older ones. For the current format a Python script acts as a second writer: stored
 * bytes are compared with its output, and its output is loaded. The older files are built in
 * memory by two structs whose counts and offsets can be overridden to contradict their data. The
 * helpers stored and loaded work on memory buffers, while the folder tests use temporary folders
 * and fixed file names.
 */
#include "Core/Common/CycleTimestamps.h"

#include "Core/Common/Exception.h"

#include "Utils/QtPrinters.h"
#include "ThrownMessage.h"
#include "FileTestHelpers.h"

#include "support/TestSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

using namespace RTE;
using Settings = CycleTimestamps::Settings;

namespace
{
// "Timestamps.bin" as the published layout describes it, built by an independent writer:
// Python's struct (big-endian fields) and uuid (the magic in RFC 4122 byte order). The
// description is a Python expression; keys that are left out take the values below.
const char* const goldenWriter = R"PY(
import struct, sys, uuid
spec = dict(version=4, degrees=360.0, cdms_per_cycle=720, steps=[], start=None, next=None, absolute=0,
            minimal=0.0, cdms=[], exposures=[], recorded=None, names={}, cdm_count=None, step_count=None)
spec.update(eval(sys.stdin.read(), {'__builtins__': {}, 'dict': dict}))
def text(name):
    b = spec['names'].get(name, name).encode('utf-16-be')
    return struct.pack('>I', len(b)) + b
def angle(a):
    return struct.pack('>dd', a, spec['degrees'])
def optional(t):
    return b'\x00' if t is None else b'\x01' + struct.pack('>q', t)
def times(ts, count):
    return struct.pack('>q', len(ts) if count is None else count) + b''.join(struct.pack('>q', t) for t in ts)
steps = spec['steps']
out = uuid.UUID('{11539ace-e11d-4fda-8e92-48ae938585ca}').bytes
out += text('FormatVersion') + struct.pack('>i', spec['version'])
out += text('Settings') + struct.pack('>d', spec['degrees']) + struct.pack('>i', spec['cdms_per_cycle'])
out += struct.pack('>q', len(steps) if spec['step_count'] is None else spec['step_count'])
out += b''.join(angle(l) + angle(r) for l, r in steps)
out += optional(spec['start']) + optional(spec['next']) + struct.pack('>q', spec['absolute'])
if spec['version'] >= 4:
    out += angle(spec['minimal'])
out += text('CDMs') + times(spec['cdms'], spec['cdm_count'])
out += text('Exposures') + times(spec['exposures'], None)
if spec['recorded'] is not None:
    out += text('RecordedCycle') + struct.pack('>q', spec['recorded'])
sys.stdout.buffer.write(out)
)PY";

// Runs the Python writer and returns the file it prints. The script goes in as a command-line
// argument, which leaves standard input free for the description. Keys missing from the
// description take the script's defaults, so a test names only what matters to it.
QByteArray golden(const std::string& description)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(goldenWriter)});
    // A problem with Python itself is thrown as std::runtime_error, so that it cannot pass for the
    // file or argument error that a test expects from loading.
    if (!python.waitForStarted(10000))
        throw std::runtime_error("cannot start /usr/bin/python3");
    python.write(QByteArray::fromStdString(description));
    // The script reads its input to the end, so without closing the channel it would wait until
    // the timeout below.
    python.closeWriteChannel();
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        throw std::runtime_error("python failed: " + python.readAllStandardError().toStdString());
    return python.readAllStandardOutput();
}

// The sample cycle of these tests and its description for the independent writer.
const char* const sampleDescription =
    "dict(degrees=720.0, cdms_per_cycle=4, steps=[(-300.0, -200.5), (0.0, 90.0)], start=1000, next=9000,"
    " absolute=-17, minimal=12.5, cdms=[1000, 3000, 5000, 7000], exposures=[1500, 2000, 5400],"
    " recorded=42)";

// The same cycle as sampleDescription, value for value. The two have to be changed together, or
// the byte comparison with the Python output fails. The recorded cycle 42 and the absolute cycle
// -17 differ so that mixing them up shows.
CycleTimestamps sampleCycle()
{
    Settings settings;
    const DegreesPerCycle d(720);
    settings.degreesPerCycle = d;
    settings.cdmsPerCycle = 4u;
    settings.pprSteps = {Hn::Interval<CrankAngle>(CrankAngle(-300, d), CrankAngle(-200.5, d)),
                         Hn::Interval<CrankAngle>(CrankAngle(0, d), CrankAngle(90, d))};
    settings.startTime = TimeSpan(1000);
    settings.nextStartTime = TimeSpan(9000);
    settings.absoluteCycle = -17;
    settings.cycle = 42;
    settings.minimalPprDistance = CrankAngle(12.5, d);
    return CycleTimestamps(settings, {TimeSpan(1000), TimeSpan(3000), TimeSpan(5000), TimeSpan(7000)},
                           {TimeSpan(1500), TimeSpan(2000), TimeSpan(5400)});
}

QByteArray stored(const CycleTimestamps& cycle)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    cycle.store(buffer);
    return buffer.data();
}

//! The cycle read from the bytes by one of the three readers.
CycleTimestamps loaded(const QByteArray& bytes, CycleTimestamps (*reader)(QIODevice&) = &CycleTimestamps::load)
{
    // The buffer is handed over unopened, so opening it is up to the reader. The cycle is returned
    // by value and outlives the buffer.
    QBuffer buffer;
    buffer.setData(bytes);
    return reader(buffer);
}

// Compares field by field, so that a failure names the field that differs.
void expectSameCycle(const CycleTimestamps& a, const CycleTimestamps& b)
{
    EXPECT_EQ(a.settings().degreesPerCycle, b.settings().degreesPerCycle);
    EXPECT_EQ(a.settings().cdmsPerCycle, b.settings().cdmsPerCycle);
    EXPECT_EQ(a.settings().pprSteps, b.settings().pprSteps);
    EXPECT_EQ(a.settings().startTime, b.settings().startTime);
    EXPECT_EQ(a.settings().nextStartTime, b.settings().nextStartTime);
    EXPECT_EQ(a.settings().absoluteCycle, b.settings().absoluteCycle);
    EXPECT_EQ(a.settings().cycle, b.settings().cycle);
    EXPECT_EQ(a.settings().minimalPprDistance, b.settings().minimalPprDistance);
    EXPECT_EQ(a.cdms(), b.cdms());
    EXPECT_EQ(a.exposures(), b.exposures());
    // This map is not stored in the file but worked out from the exposures, start times and steps,
    // so it also checks the calculation done on loading.
    EXPECT_EQ(a.exposureToPprMap(), b.exposureToPprMap());
}

TEST(CycleTimestampsFile, BeginsWithMagicAndFormatVersion)
{
    const QByteArray bytes = stored(sampleCycle());
    // After the 16 magic bytes comes the name of the first field: its length in bytes, 0x1A or 26,
    // for the 13 UTF-16 characters of FormatVersion, and then the version number 4.
    const std::vector<std::uint8_t> expected =
        TestSupport::fromHex("11 53 9A CE E1 1D 4F DA 8E 92 48 AE 93 85 85 CA"
                             "00 00 00 1A 00 46 00 6F 00 72 00 6D 00 61 00 74 00 56 00 65 00 72 00 73 00 69 00 6F 00 6E"
                             "00 00 00 04");
    // Stops the test before the next statement would read past the end of a file that is too
    // short.
    ASSERT_GE(bytes.size(), static_cast<qsizetype>(expected.size()));
    EXPECT_EQ(TestSupport::toHex(reinterpret_cast<const std::uint8_t*>(bytes.constData()), expected.size()),
              TestSupport::toHex(expected));
}

TEST(CycleTimestampsFile, StoreMatchesTheIndependentWriter)
{
    const QByteArray expected = golden(sampleDescription);
    const QByteArray bytes = stored(sampleCycle());
    EXPECT_EQ(bytes.toHex(' ').toStdString(), expected.toHex(' ').toStdString());

    // Without start times.
    Settings settings;
    // Only the next start is set here. The description must give recorded=0, because store writes
    // the recorded cycle even when it has its default value, while the script leaves the field out
    // unless told otherwise.
    settings.nextStartTime = TimeSpan(100);
    const CycleTimestamps startMissing(settings, {TimeSpan(10)}, {});
    EXPECT_EQ(stored(startMissing), golden("dict(next=100, cdms=[10], recorded=0)"));
}

TEST(CycleTimestampsFile, LoadsVersionsThreeAndFour)
{
    // The cycle lasts 8000 units and covers 720 degrees from -360. Exposure 1500 lies 500 units
    // in, which is 45 degrees, so its angle is -315 and it meets no step. Exposure 2000 gives
    // -270, inside step 0 from -300 to -200.5, and 5400 gives 36, inside step 1 from 0 to 90. The
    // map therefore holds only the exposures 1 and 2.
    const CycleTimestamps sample = sampleCycle();
    expectSameCycle(loaded(golden(sampleDescription)), sample);
    // The PPR steps are computed on loading as well: angles -315, -270 and 36.
    EXPECT_EQ(sample.exposureToPprMap(), (std::map<unsigned long, unsigned long>{{1, 0}, {2, 1}}));

    // Without "RecordedCycle" the cycle is the absolute cycle.
    const CycleTimestamps v4 =
        loaded(golden("dict(start=0, next=500, absolute=9, minimal=3.0, cdms=[0, 100], exposures=[50])"));
    EXPECT_EQ(v4.cycle(), 9);
    EXPECT_EQ(v4.absoluteCycle(), 9);
    EXPECT_EQ(static_cast<double>(v4.minimalPprDistance()), 3.0);
    EXPECT_EQ(v4.exposures(), std::vector<TimeSpan>{TimeSpan(50)});

    // Version 3 has no minimal PPR distance.
    const CycleTimestamps v3 = loaded(
        golden("dict(version=3, degrees=720.0, cdms_per_cycle=2, start=0, absolute=5, cdms=[0, 100], exposures=[50])"));
    EXPECT_EQ(v3.minimalPprDistance(), CrankAngle(0, DegreesPerCycle(360)));
    EXPECT_EQ(v3.cycle(), 5);
    EXPECT_EQ(v3.degreesPerCycle(), DegreesPerCycle(720));
    EXPECT_FALSE(v3.nextStart());
    // Version 3 may carry a recorded cycle as well; it then wins over the absolute cycle, which is
    // still kept.
    const CycleTimestamps v3Recorded = loaded(golden("dict(version=3, start=0, absolute=5, recorded=6)"));
    EXPECT_EQ(v3Recorded.cycle(), 6);
    EXPECT_EQ(v3Recorded.absoluteCycle(), 5);
}

TEST(CycleTimestampsFile, RoundTripThroughAFolder)
{
    const QString folder = TestSupport::makeTempFolder();
    const CycleTimestamps sample = sampleCycle();
    sample.store(folder);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Timestamps.bin")});
    expectSameCycle(CycleTimestamps::load(folder), sample);

    // An existing file is never replaced, with or without a final slash.
    QFile file(folder + QStringLiteral("/Timestamps.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    Settings settings;
    settings.startTime = TimeSpan(0);
    const CycleTimestamps other(settings, {}, {TimeSpan(5)});
    const QString path = folder + QStringLiteral("/Timestamps.bin");
    // Both spellings of the folder must give the same path in the message, with a single slash
    // before the file name.
    for (const QString& target : {folder, folder + QStringLiteral("/")})
        EXPECT_EQ(TestSupport::thrownMessage<InvalidRequest>([&] { other.store(target); }),
                  QStringLiteral("Cannot open '%1'").arg(path));
    // Reading the file once more proves that the refused stores did not truncate or alter it.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);

    // Missing parent folders are not created; the store fails when it tries to open the file.
    const QString missing = folder + QStringLiteral("/no/such/folder");
    EXPECT_EQ(TestSupport::thrownMessage<InvalidRequest>([&] { sample.store(missing); }),
              QStringLiteral("Cannot open '%1/Timestamps.bin'").arg(missing));
}

TEST(CycleTimestampsFile, FailedStoreLeavesNothingBehind)
{
    // A PPR step without ends cannot be written: the store fails halfway through.
    Settings broken;
    broken.startTime = TimeSpan(0);
    broken.nextStartTime = TimeSpan(100);
    // The cycle itself can be built with such a step. The missing ends matter only when the step
    // is written, which comes after the magic and the version, so part of the output has been
    // produced by then.
    broken.pprSteps = {Hn::Interval<CrankAngle>()};
    const CycleTimestamps cycle(broken, {TimeSpan(0)}, {});
    const QString folder = TestSupport::makeTempFolder();
    EXPECT_THROW(cycle.store(folder), std::bad_optional_access);
    // Hidden files are listed too, so a leftover under a temporary name would also be found.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // So a second attempt is not blocked by a partial file.
    sampleCycle().store(folder);
    expectSameCycle(CycleTimestamps::load(folder), sampleCycle());
}

// A disk that fills while the file is written: FileWriteError with the path and the
// reason, and no file left, so that a later store is not blocked.
TEST(CycleTimestampsFile, FullDiskLeavesNoFile)
{
    const QString folder = TestSupport::makeTempFolder();
    const QString path = folder + QStringLiteral("/Timestamps.bin");
    std::optional<QString> message;
    {
        // The limit of 16 bytes has room for the magic and nothing more. It must end with this
        // block, since the second store below needs to write a whole file to the same folder.
        FileTest::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.active());
        message = TestSupport::thrownMessage<FileWriteError>([&] { sampleCycle().store(folder); });
    }
    // The reason in the message is the text of the operating system for exceeding a file size
    // limit.
    EXPECT_EQ(message, QStringLiteral("Error writing to file '%1': File too large").arg(path));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    sampleCycle().store(folder);
    expectSameCycle(CycleTimestamps::load(folder), sampleCycle());
}

//! A device that takes only the first `capacity` bytes and then refuses to write.
class FullDevice : public QIODevice
{
public:
    explicit FullDevice(qint64 capacity) : m_capacity(capacity) {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // A block is taken whole or not at all. With a capacity of 40 and 30 bytes written, a block of
    // 10 still fits, while one of 11 is refused with -1, the error value of QIODevice, and leaves
    // the count unchanged.
    qint64 writeData(const char*, qint64 size) override
    {
        if (m_written + size > m_capacity)
            return -1;
        m_written += size;
        return size;
    }

private:
    qint64 m_capacity;
    qint64 m_written = 0;
};

TEST(CycleTimestampsFile, WriteFailuresAreReported)
{
    const CycleTimestamps cycle = sampleCycle();
    // The sample takes 340 bytes, so each capacity stops the store at another place: 0 at the
    // magic, 40 within the name FormatVersion, which ends at byte 46, and 200 within the name
    // CDMs, which follows the settings at byte 196.
    for (const qint64 capacity : {0, 40, 200})
    {
        FullDevice device(capacity);
        device.open(QIODevice::WriteOnly);
        EXPECT_THROW(cycle.store(device), FileWriteError) << capacity;
    }
    // A device in the wrong state is reported as InvalidRequest, unlike a write that fails, which
    // gives FileWriteError.
    QBuffer closed;
    EXPECT_EQ(TestSupport::thrownMessage<InvalidRequest>([&] { cycle.store(closed); }),
              QStringLiteral("Output device is not open"));
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_EQ(TestSupport::thrownMessage<InvalidRequest>([&] { cycle.store(readOnly); }),
              QStringLiteral("Cannot write to output device"));
}

TEST(CycleTimestampsFile, FormatErrors)
{
    // The field names are compared with regard to case, and both neighbours of the supported
    // versions 3 and 4 are refused. The large counts are chosen for overflow: 2 to the power of 62
    // entries of 8 bytes wrap around to 0 in 64 bits, so a size check that multiplies would let
    // them pass.
    const struct
    {
        const char* description;
        const char* message;
    } cases[] = {
        {"dict(names={'FormatVersion': 'formatVersion'})", "Invalid format version field"},
        {"dict(version=5)", "Unsupported/invalid format version"},
        {"dict(version=2)", "Unsupported/invalid format version"},
        {"dict(names={'Settings': 'Setting'})", "Invalid settings field"},
        {"dict(start=0, names={'CDMs': 'CDMS'})", "Invalid CDMs field"},
        {"dict(start=0, names={'Exposures': 'exposures'})", "Invalid exposures field"},
        {"dict(start=0, recorded=3, names={'RecordedCycle': 'Recorded'})", "Invalid recorded cycle field"},
        {"dict(start=0, cdm_count=-1)", "Invalid number of entries: -1"},
        {"dict(start=0, cdm_count=4611686018427387904)", "Invalid number of entries: 4611686018427387904"},
        {"dict(start=0, step_count=9223372036854775807)", "Invalid number of entries: 9223372036854775807"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        // Caught by hand because the file name is checked along with the message. It is the fixed
        // name Timestamps.bin even though the data came from a memory buffer.
        try
        {
            loaded(golden(c.description));
            ADD_FAILURE() << "loaded";
        }
        catch (const FileError& e)
        {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
            EXPECT_EQ(e.fileName(), QStringLiteral("Timestamps.bin"));
        }
    }

    // A count that the rest of the file could still hold reads on into the next field.
    EXPECT_THROW(loaded(golden("dict(start=0, cdms=[1, 2], cdm_count=3)")), FileError);

    QByteArray wrongMagic = golden("dict(start=0)");
    // Only the last byte of the magic is changed, so a comparison that stops early would accept
    // the file.
    wrongMagic[15] = 0;
    EXPECT_EQ(TestSupport::thrownMessage<FileError>([&] { loaded(wrongMagic); }),
              QStringLiteral("Unknown data format"));
    // A file too short to hold the magic gets the same message as one with a wrong magic.
    EXPECT_EQ(TestSupport::thrownMessage<FileError>([&] { loaded(QByteArray("\x11\x53", 2)); }),
              QStringLiteral("Unknown data format"));
}

TEST(CycleTimestampsFile, ValuesPassTheirOwnChecks)
{
    // The format of these files is correct and only a value is bad. The error of the value's own
    // type then comes through the loader unchanged, instead of being turned into a FileError.
    EXPECT_EQ(TestSupport::thrownMessage<InvalidArgumentError>([] { loaded(golden("dict(degrees=540.0)")); }),
              QStringLiteral("Value is not 360 or 720: 540"));
    EXPECT_EQ(TestSupport::thrownMessage<InvalidArgumentError>([] { loaded(golden("dict(cdms_per_cycle=0)")); }),
              QStringLiteral("Cannot assign new value that is not in accepted range"));
    EXPECT_THROW(loaded(golden("dict(start=0, steps=[(10.0, 5.0)])")), InvalidArgumentError);
    EXPECT_THROW(loaded(golden("dict(start=0, minimal=180.0)")), InvalidArgumentError);
    EXPECT_EQ(TestSupport::thrownMessage<LogicError>([] { loaded(golden("dict(start=10, cdms=[5])")); }),
              QStringLiteral("First CDM is before start of cycle"));
    // With neither a start nor a next start, the cycle cannot be placed in time and its
    // constructor refuses it.
    EXPECT_EQ(TestSupport::thrownMessage<InvalidArgumentError>([] { loaded(golden("dict()")); }),
              QStringLiteral("At least start or end has to be specified"));
}

TEST(CycleTimestampsFile, TruncatedFilesNeverLoad)
{
    // Every prefix fails except the one that ends after the exposures, which is complete.
    const QByteArray full = golden(sampleDescription);
    const QByteArray withoutRecordedCycle =
        golden("dict(degrees=720.0, cdms_per_cycle=4, steps=[(-300.0, -200.5), (0.0, 90.0)], start=1000, next=9000,"
               " absolute=-17, minimal=12.5, cdms=[1000, 3000, 5000, 7000], exposures=[1500, 2000, 5400])");
    // Confirms that the shorter file really is a prefix of the full one; the special case in the
    // loop relies on that.
    ASSERT_TRUE(full.startsWith(withoutRecordedCycle));
    for (qsizetype size = 0; size < full.size(); ++size)
    {
        const QByteArray prefix = full.left(size);
        // The recorded cycle is the last field and optional, so a cut exactly before it, at byte
        // 302 of 340, cannot be told from a file without it. The cycle then falls back to the
        // absolute cycle, -17. A cut within the field is an error.
        if (size == withoutRecordedCycle.size())
        {
            EXPECT_EQ(loaded(prefix).cycle(), -17);
            continue;
        }
        // The common base class is expected, since the type of the error depends on where the cut
        // falls.
        EXPECT_THROW(loaded(prefix), Exception) << size;
    }
    EXPECT_EQ(loaded(full).cycle(), 42);
}

TEST(CycleTimestampsFile, UnopenableDevice)
{
    QFile missing(TestSupport::makeTempFolder() + QStringLiteral("/none.bin"));
    // The loaders put this sentence where the message has room for a file name, so the path of the
    // missing file does not appear.
    const QString message = QStringLiteral("Error opening file 'Cannot open hypersampling timestamps'");
    EXPECT_EQ(TestSupport::thrownMessage<FileOpenError>([&] { CycleTimestamps::load(missing); }), message);
    EXPECT_EQ(TestSupport::thrownMessage<FileOpenError>([&] { CycleTimestamps::loadLegacyFormat(missing); }), message);
    EXPECT_EQ(TestSupport::thrownMessage<FileOpenError>([&] { CycleTimestamps::loadOldLegacyFormat(missing); }),
              message);
}

// The older files: raw little-endian bytes, built here field by field.

constexpr auto legacy = &CycleTimestamps::loadLegacyFormat;
// These two pointers choose the reader that loaded calls; without one it uses the reader for the
// current format.
constexpr auto oldLegacy = &CycleTimestamps::loadOldLegacyFormat;

// Appends the bytes of a value with the lowest first, so 5 as a 32-bit number becomes 05 00 00 00.
// Shifting an unsigned copy gives the same result on any host byte order, and bit_cast lets
// doubles take the same path. The type must be 4 or 8 bytes wide; other sizes do not compile.
template <typename T>
void appendLE(QByteArray& bytes, T value)
{
    using Word = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
    const Word word = std::bit_cast<Word>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes.append(static_cast<char>((word >> (8 * i)) & 0xFF));
}

template <typename T>
void appendAllLE(QByteArray& bytes, const std::vector<T>& values)
{
    for (const T value : values)
        appendLE(bytes, value);
}

// Overwrites a field inside existing bytes. The array must already reach past the field; then its
// length stays the same and later offsets remain valid.
template <typename T>
void putLE(QByteArray& bytes, qsizetype at, T value)
{
    QByteArray field;
    appendLE(field, value);
    bytes.replace(at, field.size(), field);
}

// Builds a file of the first older format: a header of 324 bytes, then the exposures, then the
// CDMs, all as 64-bit numbers. The optional members replace only what the header claims and leave
// the lists alone, which is how the error tests get headers that contradict the data.
struct LegacyFile
{
    qint32 version = 2;
    double startMicroSeconds = 0;
    const char* unit = "ps";
    qint32 degrees = 360;
    std::vector<qint64> exposures;
    std::vector<qint64> cdms;
    std::optional<qint32> exposureCount; // as written in the header, when it differs
    std::optional<qint32> cdmCount;
    std::optional<qint64> exposureOffset;

    QByteArray bytes() const
    {
        // Starting from zeros defines the header bytes that no line below sets, and also ends the
        // unit text.
        QByteArray header(324, '\0');
        putLE<qint32>(header, 0, version);
        putLE<double>(header, 4, 1.25);
        putLE<double>(header, 12, startMicroSeconds);
        putLE<double>(header, 20, 5000.0);
        putLE<double>(header, 28, 10.0);
        header.replace(36, static_cast<qsizetype>(std::strlen(unit)), unit);
        putLE<qint64>(header, 44, exposureOffset.value_or(324));
        putLE<qint32>(header, 52, exposureCount.value_or(static_cast<qint32>(exposures.size())));
        // The CDMs follow the exposures directly, so three exposures put them at 324 + 24 = 348.
        // The real list size is used here, not the overridden count.
        putLE<qint64>(header, 56, 324 + 8 * static_cast<qint64>(exposures.size()));
        putLE<qint32>(header, 64, cdmCount.value_or(static_cast<qint32>(cdms.size())));
        putLE<qint32>(header, 68, degrees);
        appendAllLE(header, exposures);
        appendAllLE(header, cdms);
        return header;
    }
};

TEST(CycleTimestampsFile, LegacyFile)
{
    LegacyFile file;
    // The header gives the start in microseconds while the lists are in picoseconds, so 0.5
    // becomes 500000, the time of the first CDM.
    file.startMicroSeconds = 0.5;
    file.exposures = {600000, 700000, 800000};
    file.cdms = {500000, 650000, 900000};
    const CycleTimestamps cycle = loaded(file.bytes(), legacy);
    EXPECT_EQ(cycle.degreesPerCycle(), DegreesPerCycle(360));
    EXPECT_EQ(cycle.cdmsPerCycle(), 3u);
    EXPECT_EQ(cycle.start(), TimeSpan(500000));
    EXPECT_FALSE(cycle.nextStart());
    EXPECT_EQ(cycle.cdms(), (std::vector<TimeSpan>{TimeSpan(500000), TimeSpan(650000), TimeSpan(900000)}));
    EXPECT_EQ(cycle.exposures(), (std::vector<TimeSpan>{TimeSpan(600000), TimeSpan(700000), TimeSpan(800000)}));
    EXPECT_EQ(cycle.absoluteCycle(), 0);
    EXPECT_EQ(cycle.cycle(), 0);
    EXPECT_TRUE(cycle.settings().pprSteps.empty());
    // The distance is not in the file: it is the cycle divided by the number of exposures, here
    // 360 / 3. The number of CDMs per cycle is likewise taken from the length of the list.
    EXPECT_EQ(static_cast<double>(cycle.minimalPprDistance()), 120.0);

    // Format version 1 always means 720 degrees.
    file.version = 1;
    // The header still says 360 here, so this also shows that version 1 ignores that field. The
    // distance follows with 720 / 3 = 240.
    EXPECT_EQ(loaded(file.bytes(), legacy).degreesPerCycle(), DegreesPerCycle(720));
    EXPECT_EQ(static_cast<double>(loaded(file.bytes(), legacy).minimalPprDistance()), 240.0);
    file.version = 2;
    file.degrees = 720;
    EXPECT_EQ(loaded(file.bytes(), legacy).degreesPerCycle(), DegreesPerCycle(720));
    file.degrees = 500;
    EXPECT_EQ(TestSupport::thrownMessage<InvalidArgumentError>([&] { loaded(file.bytes(), legacy); }),
              QStringLiteral("Value is not 360 or 720: 500"));
}

TEST(CycleTimestampsFile, LegacyFileWithFewExposures)
{
    // One or two exposures would make the minimal PPR distance the whole or half cycle, which
    // lies outside the crank-angle range: such files load with the largest angle instead.
    for (const qint32 degrees : {360, 720})
    {
        for (const std::vector<qint64>& exposures : {std::vector<qint64>{600000}, std::vector<qint64>{600000, 700000}})
        {
            LegacyFile file;
            file.degrees = degrees;
            file.exposures = exposures;
            file.cdms = {500000, 650000};
            const CycleTimestamps cycle = loaded(file.bytes(), legacy);
            // For 360 degrees, one exposure would give 360 and two would give 180, and the range
            // ends just below 180. The expected value is the double next to 180 on the side of
            // zero, the largest angle that is accepted.
            EXPECT_EQ(static_cast<double>(cycle.minimalPprDistance()), std::nextafter(degrees / 2.0, 0.0));
            EXPECT_EQ(cycle.exposureCount(), exposures.size());
        }
    }
    // With 100 exposures the division gives 3.6 degrees, but the result is 5, so the distance has
    // a lower limit too. The equal exposure times show that duplicates are accepted.
    LegacyFile many;
    many.exposures = std::vector<qint64>(100, 600000);
    many.cdms = {500000};
    EXPECT_EQ(static_cast<double>(loaded(many.bytes(), legacy).minimalPprDistance()), 5.0);
}

TEST(CycleTimestampsFile, LegacyStartTimes)
{
    // Values outside the 64-bit range end at its limits. The value 9223372036854.775 is a close
    // case: times a million it rounds to 2 to the power of 63 as a double, one more than the
    // largest number, so a plain cast would overflow. The small negative case ends at -2000000,
    // without being rounded away from zero.
    const struct
    {
        double microSeconds;
        long long picoSeconds;
    } cases[] = {
        {1.5, 1500000},
        {-2.0000005, -2000000},
        {9223372036854.775, std::numeric_limits<long long>::max()},
        {1e300, std::numeric_limits<long long>::max()},
        {-1e300, std::numeric_limits<long long>::min()},
        {-9223372036854.775, std::numeric_limits<long long>::min()},
    };
    for (const auto& c : cases)
    {
        LegacyFile file;
        file.startMicroSeconds = c.microSeconds;
        // A CDM before the start of the cycle is refused, so the times are set to the largest
        // value, which no start can exceed.
        file.exposures = {std::numeric_limits<long long>::max()};
        file.cdms = {std::numeric_limits<long long>::max()};
        EXPECT_EQ(loaded(file.bytes(), legacy).start(), TimeSpan(c.picoSeconds)) << c.microSeconds;
    }
}

TEST(CycleTimestampsFile, LegacyFileErrors)
{
    const QString corrupt = QStringLiteral("Corrupt data for hypersampling timestamps");
    LegacyFile valid;
    valid.exposures = {600000};
    valid.cdms = {500000};

    // This format reports its errors as FileReadError with the reason in place of the file name.
    // The helper checks that the message is built from that reason and returns it, or std::nullopt
    // when the file loads.
    const auto readErrorName = [](const QByteArray& bytes) -> std::optional<QString> {
        try
        {
            loaded(bytes, legacy);
        }
        catch (const FileReadError& e)
        {
            EXPECT_EQ(e.message(), QStringLiteral("Error reading from file '%1'").arg(e.fileName()));
            return e.fileName();
        }
        return std::nullopt;
    };

    LegacyFile ns = valid;
    ns.unit = "ns";
    EXPECT_EQ(readErrorName(ns.bytes()),
              QStringLiteral("Invalid unit for timestamps - this version only supports ps but not ns"));
    LegacyFile noExposures = valid;
    noExposures.exposures.clear();
    EXPECT_EQ(readErrorName(noExposures.bytes()), QStringLiteral("Exposure timestamps are missing"));
    LegacyFile noCdms = valid;
    noCdms.cdms.clear();
    EXPECT_EQ(readErrorName(noCdms.bytes()), QStringLiteral("CDM timestamps are missing"));
    LegacyFile negative = valid;
    // A negative count is treated like an empty list and not as corrupt data.
    negative.exposureCount = -5;
    EXPECT_EQ(readErrorName(negative.bytes()), QStringLiteral("Exposure timestamps are missing"));

    // The valid file has 324 + 8 + 8 = 340 bytes. At 323 the header lacks its last byte; at 330
    // the header is whole but the only exposure is cut.
    EXPECT_EQ(readErrorName(valid.bytes().left(323)), corrupt);
    EXPECT_EQ(readErrorName(valid.bytes().left(330)), corrupt);
    LegacyFile huge = valid;
    // The largest 32-bit count asks for about 16 GB of exposures, far more than the file holds,
    // and has to be refused as corrupt.
    huge.exposureCount = std::numeric_limits<qint32>::max();
    EXPECT_EQ(readErrorName(huge.bytes()), corrupt);
    LegacyFile hugeCdms = valid;
    hugeCdms.cdmCount = std::numeric_limits<qint32>::max();
    EXPECT_EQ(readErrorName(hugeCdms.bytes()), corrupt);
    // The offsets lie before the file, far behind it, and at 336, where only 4 of the 8 bytes of
    // an exposure are left before the end at 340.
    for (const qint64 offset : {qint64(-8), qint64(1) << 40, qint64(336)})
    {
        LegacyFile moved = valid;
        moved.exposureOffset = offset;
        EXPECT_EQ(readErrorName(moved.bytes()), corrupt) << offset;
    }
    // The unchanged file loads, so the errors above come from the single change made in each case.
    EXPECT_FALSE(readErrorName(valid.bytes()));
}

// Builds a file of the second older format, which has no offsets: each list directly follows its
// own count. A wrong count therefore shifts where the next field is read. The times are unsigned
// 32-bit ticks, the counts 64-bit.
struct OldLegacyFile
{
    qint32 startTicks = 0;
    std::vector<quint32> exposures;
    std::vector<quint32> cdms;
    std::optional<qint64> exposureCount;
    std::optional<qint64> cdmCount;
    const char* signature = "serialization";

    QByteArray bytes() const
    {
        QByteArray bytes(40, '\x7F');
        // The signature must have exactly 13 characters, or the 40-byte lead-in changes its length
        // and all later fields move.
        bytes.replace(8, 13, signature);
        appendLE<double>(bytes, 1.25);
        appendLE<qint32>(bytes, startTicks);
        appendLE<qint64>(bytes, exposureCount.value_or(static_cast<qint64>(exposures.size())));
        appendAllLE(bytes, exposures);
        appendLE<qint64>(bytes, cdmCount.value_or(static_cast<qint64>(cdms.size())));
        appendAllLE(bytes, cdms);
        return bytes;
    }
};

TEST(CycleTimestampsFile, OldLegacyFile)
{
    OldLegacyFile file;
    file.startTicks = 5;
    file.exposures = {6, 7, 9};
    file.cdms = {5, 8, 4000000000u};
    const CycleTimestamps cycle = loaded(file.bytes(), oldLegacy);
    // One tick is 200000 picoseconds, so 5 ticks give 1000000. The CDM at 4000000000 ticks fits
    // only an unsigned 32-bit number, and its product needs 64 bits.
    EXPECT_EQ(cycle.start(), TimeSpan(1000000));
    EXPECT_EQ(cycle.exposures(), (std::vector<TimeSpan>{TimeSpan(1200000), TimeSpan(1400000), TimeSpan(1800000)}));
    EXPECT_EQ(cycle.cdms(), (std::vector<TimeSpan>{TimeSpan(1000000), TimeSpan(1600000), TimeSpan(800000000000000LL)}));
    EXPECT_EQ(cycle.degreesPerCycle(), DegreesPerCycle(720));
    EXPECT_EQ(cycle.cdmsPerCycle(), 3u);
    EXPECT_FALSE(cycle.nextStart());
    EXPECT_EQ(static_cast<double>(cycle.minimalPprDistance()), 240.0);

    // One exposure: the whole cycle is out of range; the largest angle stands in.
    file.exposures = {6};
    // The cycle is 720 degrees here and 720 / 1 lies outside the range, so the double just below
    // 360 is expected.
    EXPECT_EQ(static_cast<double>(loaded(file.bytes(), oldLegacy).minimalPprDistance()), std::nextafter(360.0, 0.0));
    // No exposures at all: 5 degrees.
    file.exposures.clear();
    EXPECT_EQ(static_cast<double>(loaded(file.bytes(), oldLegacy).minimalPprDistance()), 5.0);
    // A negative or oversized exposure count gives no exposures; an oversized one also
    // consumes the rest, so that there are no CDMs either.
    file.exposures = {6, 7};
    // With no exposures read, the two values 6 and 7 are taken as the 64-bit CDM count 7 * 2^32 +
    // 6. That is more than the file holds, so there are no CDMs, and zero CDMs per cycle is
    // refused.
    file.exposureCount = -1;
    const QString zeroCdms = QStringLiteral("Cannot assign new value that is not in accepted range");
    EXPECT_THROW(loaded(file.bytes(), oldLegacy), InvalidArgumentError); // the CDM count is read from exposure data
    // This count times 4 bytes is 2 to the power of 64, which wraps around to 0, so it also
    // catches a size check done by multiplying.
    file.exposureCount = qint64(1) << 62;
    EXPECT_EQ(TestSupport::thrownMessage<InvalidArgumentError>([&] { loaded(file.bytes(), oldLegacy); }), zeroCdms);
    file.exposureCount.reset();
    file.cdmCount = std::numeric_limits<qint64>::max();
    EXPECT_EQ(TestSupport::thrownMessage<InvalidArgumentError>([&] { loaded(file.bytes(), oldLegacy); }), zeroCdms);
}

TEST(CycleTimestampsFile, OldLegacyFileErrors)
{
    const QString corrupt = QStringLiteral("Error reading from file 'Corrupt data for hypersampling timestamps'");
    OldLegacyFile file;
    file.exposures = {6};
    file.cdms = {5};
    // The lead-in, the double and the start ticks take 40 + 8 + 4 = 52 bytes. The sizes cut before
    // and inside these parts, up to one byte short of the whole.
    for (const qsizetype size : {0, 39, 40, 47, 48, 51})
        EXPECT_EQ(TestSupport::thrownMessage<FileReadError>([&] { loaded(file.bytes().left(size), oldLegacy); }),
                  corrupt)
            << size;
    OldLegacyFile unsigned_ = file;
    // Differs from the expected signature only in the case of its first letter and keeps its
    // length, so nothing but the comparison can refuse the file.
    unsigned_.signature = "Serialization";
    EXPECT_EQ(TestSupport::thrownMessage<FileReadError>([&] { loaded(unsigned_.bytes(), oldLegacy); }), corrupt);
    // Ending inside the lists gives empty lists, hence no CDM.
    EXPECT_THROW(loaded(file.bytes().left(60), oldLegacy), InvalidArgumentError);
    EXPECT_NO_THROW(loaded(file.bytes(), oldLegacy));
}

// The files are added one after another and none is removed. They hold 2, 3 and 4 CDMs, so the
// count tells which of them was read.
TEST(CycleTimestampsFile, FolderPrefersTheNewestFile)
{
    const QString folder = TestSupport::makeTempFolder();
    EXPECT_EQ(TestSupport::thrownMessage<InvalidRequest>([&] { CycleTimestamps::load(folder); }),
              QStringLiteral("Hypersampling timestamp data is missing"));

    // A failed ASSERT leaves only this lambda, not the test. The file is closed when the lambda
    // returns, so its bytes are on disk before the next load.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    LegacyFile legacy;
    legacy.exposures = {600000};
    legacy.cdms = {500000, 550000};
    write("HyperSamplingTimeStamps.bin", legacy.bytes());
    EXPECT_EQ(CycleTimestamps::load(folder).cdmCount(), 2u);

    OldLegacyFile old;
    old.exposures = {6};
    old.cdms = {5, 6, 7};
    write("HyperSamplingData.bin", old.bytes());
    EXPECT_EQ(CycleTimestamps::load(folder).cdmCount(), 3u);

    sampleCycle().store(folder);
    EXPECT_EQ(CycleTimestamps::load(folder).cdmCount(), 4u);
    EXPECT_EQ(CycleTimestamps::load(folder + QLatin1Char('/')).cdmCount(), 4u);
}
} // namespace
