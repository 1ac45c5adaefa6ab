// Reading "Timestamps.bin" and its two predecessors.

#include "Core/Common/CycleTimestamps.h"
#include "Core/Common/CycleTimestampsFormat.h"

#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"

#include <QDataStream>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace RTE
{
namespace Format = CycleTimestampsFormat;

namespace
{
const QString openErrorName = QStringLiteral("Cannot open hypersampling timestamps");
// Carried by throwCorrupt for the two older formats; errors in the current format name the file
// through fileName() instead.
const QString corruptData = QStringLiteral("Corrupt data for hypersampling timestamps");

// Gives errors the fixed file name, not a path, because the readers see only a QIODevice that need
// not be a file.
QString fileName()
{
    return QString::fromLatin1(Format::fileName);
}

void openForReading(QIODevice& device)
{
    // A device that is already open is used as it stands, at its current position. The current
    // format then reads on from there, while both older formats seek to offsets counted from the
    // start of the device.
    if (!device.isOpen() && !device.open(QIODevice::ReadOnly))
        RTE_THROW(FileOpenError, openErrorName);
}

// "Timestamps.bin"

//! Every value is checked as soon as it is read: a file that ends early is an error,
//! never a run of zeros.
void checkStatus(const QDataStream& stream)
{
    // QDataStream keeps its first error until it is reset, so a check after a read also catches a
    // failure in an earlier one.
    if (stream.status() != QDataStream::Ok)
        RTE_THROW(FileReadError, fileName());
}

template <typename T>
T readValue(QDataStream& stream)
{
    T value{};
    stream >> value;
    checkStatus(stream);
    return value;
}

// The field names act as markers between the sections: a mismatch shows that the reader is no
// longer in step with the data, before any bytes are taken for the wrong value.
void expectField(QDataStream& stream, QLatin1StringView name, const char* message)
{
    if (readValue<QString>(stream) != name)
        RTE_THROW(FileError, QString::fromLatin1(message), fileName());
}

//! A count of entries of `entrySize` bytes each: negative counts, and counts beyond the
//! bytes left in a file, are refused before anything is allocated.
qint64 readCount(QDataStream& stream, qint64 entrySize)
{
    const qint64 count = readValue<qint64>(stream);
    const QIODevice& device = *stream.device();
    // Dividing the bytes left, instead of multiplying the count, keeps a huge count from
    // overflowing. With 80 bytes left and 8-byte entries, 10 passes and 11 is refused. A
    // sequential device cannot tell how much is still to come, so there only the sign is checked.
    if (count < 0 || (!device.isSequential() && count > device.bytesAvailable() / entrySize))
        RTE_THROW(FileError, QStringLiteral("Invalid number of entries: %1").arg(count), fileName());
    return count;
}

//! Room for `count` entries, but never more than the bytes already at hand can fill: the
//! rest of a stream may never arrive.
template <typename T>
void reserveFor(std::vector<T>& entries, qint64 count, const QDataStream& stream, qint64 entrySize)
{
    // Only matters for sequential devices, whose counts readCount cannot bound: a count of 1000000
    // with 800 bytes at hand and 8-byte entries reserves 100, and the vector grows as further
    // entries arrive.
    entries.reserve(static_cast<std::size_t>(std::min(count, stream.device()->bytesAvailable() / entrySize)));
}

TimeSpan readTime(QDataStream& stream)
{
    return TimeSpan(readValue<qint64>(stream));
}

std::vector<TimeSpan> readTimes(QDataStream& stream)
{
    const qint64 count = readCount(stream, sizeof(qint64));
    std::vector<TimeSpan> times;
    reserveFor(times, count, stream, sizeof(qint64));
    for (qint64 i = 0; i < count; ++i)
        times.push_back(readTime(stream));
    return times;
}

std::optional<TimeSpan> readOptionalTime(QDataStream& stream)
{
    // The flag decides whether a time follows at all. Reading one after a false flag would swallow
    // the start of the next value.
    if (!readValue<bool>(stream))
        return std::nullopt;
    return readTime(stream);
}

CrankAngle readCrankAngle(QDataStream& stream)
{
    // Two separate statements fix the order, degrees first and then the cycle length; as arguments
    // of one call the reads could run in either order.
    const double degrees = readValue<double>(stream);
    const double degreesPerCycle = readValue<double>(stream);
    return CrankAngle(degrees, DegreesPerCycle(degreesPerCycle));
}

CycleTimestamps::Settings readSettings(QDataStream& stream, qint32 version)
{
    // A step is two crank angles of two doubles each, so 32 bytes.
    constexpr qint64 pprStepSize = 4 * sizeof(double);
    CycleTimestamps::Settings settings;
    settings.degreesPerCycle = readValue<double>(stream);
    settings.cdmsPerCycle = static_cast<unsigned int>(readValue<qint32>(stream));
    const qint64 stepCount = readCount(stream, pprStepSize);
    reserveFor(settings.pprSteps, stepCount, stream, pprStepSize);
    for (qint64 i = 0; i < stepCount; ++i)
    {
        // Left must be read before right, so the reads are not folded into the emplace_back call,
        // where their order would be unspecified.
        const CrankAngle left = readCrankAngle(stream);
        const CrankAngle right = readCrankAngle(stream);
        settings.pprSteps.emplace_back(left, right);
    }
    settings.startTime = readOptionalTime(stream);
    settings.nextStartTime = readOptionalTime(stream);
    settings.absoluteCycle = readValue<qint64>(stream);
    // A default for files without the recorded cycle field; load overwrites it when that field is
    // present.
    settings.cycle = settings.absoluteCycle;
    // Version 3 has no such angle and the setting keeps its default. Reading it anyway would
    // consume the bytes of the CDMs field name that follows.
    if (version >= 4)
        settings.minimalPprDistance = readCrankAngle(stream);
    return settings;
}

// The older files

[[noreturn]] void throwCorrupt()
{
    RTE_THROW(FileReadError, corruptData);
}

using Format::loadLE;

//! Microseconds to picoseconds, truncated toward zero and saturated at the 64-bit range.
TimeSpan fromMicroSeconds(double microSeconds)
{
    // Empty only for NaN, which has no time to stand for it; infinities saturate. 1.5 microseconds
    // become 1500000 ps.
    const std::optional<TimeSpan> time = Format::Legacy::fromMicroSeconds(microSeconds);
    if (!time)
        throwCorrupt();
    return *time;
}

//! The block of `count` int64 picosecond counts at `offset`; refused unless the device
//! holds all of it.
std::vector<TimeSpan> readLegacyBlock(QIODevice& device, quint64 offset, qint32 count)
{
    std::vector<TimeSpan> times = Format::Legacy::readBlockAt(device, offset, count);
    // readBlockAt reports a bad offset and a short block alike as an empty list, so the size
    // comparison catches both. A count of 0 would pass as an empty block, which is why the caller
    // refuses counts below 1 first.
    if (times.size() != static_cast<std::size_t>(count))
        throwCorrupt();
    return times;
}

//! The larger of 5 degrees and one exposure's share of the cycle, kept inside the cycle:
//! with one or two exposures the share is the whole or half cycle, which no crank angle
//! can hold, so the largest angle of the cycle stands in for it.
CrankAngle legacyMinimalPprDistance(DegreesPerCycle degreesPerCycle, std::size_t exposureCount)
{
    double distance = Format::legacyMinimalPprDistance;
    // An old file may hold an empty exposure list; the test avoids dividing by zero and leaves 5
    // degrees.
    if (exposureCount > 0)
        distance = std::max(distance, degreesPerCycle / static_cast<double>(exposureCount));
    const double largest = std::nextafter(degreesPerCycle / 2.0, 0.0);
    // With 720 degrees, 100 exposures give 7.2, 200 give 3.6 and so 5, and a single one gives 720,
    // which is cut to just below 360.
    return CrankAngle(std::min(distance, largest), degreesPerCycle);
}

unsigned int cdmCountOf(const std::vector<TimeSpan>& cdms)
{
    // The old format can store 8-byte counts, so the size is checked before it is narrowed.
    if (cdms.size() > std::numeric_limits<unsigned int>::max())
        throwCorrupt();
    return static_cast<unsigned int>(cdms.size());
}
} // namespace

CycleTimestamps CycleTimestamps::load(QIODevice& device)
{
    openForReading(device);
    QDataStream stream(&device);
    Format::prepareStream(stream);

    QByteArray magic(Format::magic().size(), '\0');
    // The length is compared as well as the bytes, so a device that ends inside the magic is
    // reported as an unknown format.
    if (stream.readRawData(magic.data(), static_cast<int>(magic.size())) != magic.size() || magic != Format::magic())
        RTE_THROW(FileError, QStringLiteral("Unknown data format"), fileName());

    expectField(stream, Format::formatVersionField, "Invalid format version field");
    const qint32 version = readValue<qint32>(stream);
    if (version != Format::oldestFormatVersion && version != Format::formatVersion)
        RTE_THROW(FileError, QStringLiteral("Unsupported/invalid format version"), fileName());

    expectField(stream, Format::settingsField, "Invalid settings field");
    Settings settings = readSettings(stream, version);
    expectField(stream, Format::cdmsField, "Invalid CDMs field");
    const std::vector<TimeSpan> cdms = readTimes(stream);
    expectField(stream, Format::exposuresField, "Invalid exposures field");
    const std::vector<TimeSpan> exposures = readTimes(stream);
    // The recorded cycle is an optional last field: data may end after the exposures, but anything
    // that follows must be this field.
    if (!stream.atEnd())
    {
        expectField(stream, Format::recordedCycleField, "Invalid recorded cycle field");
        settings.cycle = readValue<qint64>(stream);
    }
    // The constructor checks the order of both time lists and computes the angles, so loading can
    // still fail here after every field was read.
    return CycleTimestamps(settings, cdms, exposures);
}

// Takes the first file that exists: the current one, then HyperSamplingData.bin, then
// HyperSamplingTimeStamps.bin. If that file turns out to be unreadable, its exception leaves this
// method and the remaining names are not tried.
CycleTimestamps CycleTimestamps::load(const QString& folder)
{
    const QDir dir(folder);
    const QString current = dir.filePath(QString::fromLatin1(Format::fileName));
    if (FileSystem::Exists(current))
    {
        QFile file(current);
        return load(file);
    }
    const QString oldest = dir.filePath(QString::fromLatin1(Format::OldLegacy::fileName));
    if (FileSystem::Exists(oldest))
    {
        QFile file(oldest);
        return loadOldLegacyFormat(file);
    }
    const QString legacy = dir.filePath(QString::fromLatin1(Format::Legacy::fileName));
    if (FileSystem::Exists(legacy))
    {
        QFile file(legacy);
        return loadLegacyFormat(file);
    }
    RTE_THROW(InvalidRequest, QStringLiteral("Hypersampling timestamp data is missing"));
}

CycleTimestamps CycleTimestamps::loadLegacyFormat(QIODevice& device)
{
    namespace L = Format::Legacy;
    openForReading(device);
    const std::optional<L::Header> header = L::readHeader(device);
    if (!header)
        throwCorrupt();
    if (header->unit != QLatin1String(L::unitPicoSeconds))
        RTE_THROW(
            FileReadError,
            QStringLiteral("Invalid unit for timestamps - this version only supports ps but not %1").arg(header->unit));

    if (header->exposureCount < 1)
        RTE_THROW(FileReadError, QStringLiteral("Exposure timestamps are missing"));
    // Both blocks are found through absolute offsets from the header, so their order in the file
    // does not matter.
    const std::vector<TimeSpan> exposures = readLegacyBlock(device, header->exposureOffset, header->exposureCount);
    if (header->cdmCount < 1)
        RTE_THROW(FileReadError, QStringLiteral("CDM timestamps are missing"));
    const std::vector<TimeSpan> cdms = readLegacyBlock(device, header->cdmOffset, header->cdmCount);

    Settings settings;
    settings.degreesPerCycle = header->degreesPerCycle();
    // The header has no CDMs per cycle, so the number of recorded CDMs stands in for it. The next
    // start time and the PPR steps stay unset, which makes the result a pre-PPR cycle with a
    // missing end.
    settings.cdmsPerCycle = cdmCountOf(cdms);
    settings.startTime = fromMicroSeconds(header->startMicroSeconds);
    settings.minimalPprDistance = legacyMinimalPprDistance(settings.degreesPerCycle, exposures.size());
    return CycleTimestamps(settings, cdms, exposures);
}

CycleTimestamps CycleTimestamps::loadOldLegacyFormat(QIODevice& device)
{
    namespace O = Format::OldLegacy;
    openForReading(device);
    const std::optional<O::Layout> layout = O::detectLayout(device.read(O::prefixSize));
    // Detection has consumed 40 bytes, but the data of the 32-bit layout starts at 36, so the seek
    // steps back over the last four.
    if (!layout || !device.seek(layout->dataAt))
        throwCorrupt();
    const std::optional<O::Lead> lead = O::readLead(device);
    if (!lead)
        throwCorrupt();

    // The lists have no offsets: the CDM list begins where the exposure list ends, so exposures
    // must be read first. A list that is cut short comes back empty instead of throwing.
    const std::vector<TimeSpan> exposures = O::readTickList(device, *layout);
    const std::vector<TimeSpan> cdms = O::readTickList(device, *layout);

    Settings settings;
    settings.degreesPerCycle = O::degreesPerCycle;
    settings.cdmsPerCycle = cdmCountOf(cdms);
    // The start is a signed tick count, unlike the unsigned ticks of the lists. At 200000 ps per
    // tick, 5 ticks are 1 microsecond.
    settings.startTime = O::ticksToTime(static_cast<double>(lead->startTicks));
    settings.minimalPprDistance = legacyMinimalPprDistance(settings.degreesPerCycle, exposures.size());
    return CycleTimestamps(settings, cdms, exposures);
}
} // namespace RTE
