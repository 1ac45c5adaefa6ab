// Reading "HyperSamplingTimeStamps.bin" and "HyperSamplingData.bin" into the timestamp
// record. The layouts and their decoding are shared with the cycle-timestamps readers.

#include "Core/Sets/HypersamplingTimestamps.h"
#include "Core/Sets/RegularFile.h"

#include "Core/Common/CycleTimestampsFormat.h"
#include "Core/Common/Exception.h"
#include "Core/Common/FileSystem.h"

#include <QFile>

namespace SetApi
{
namespace Format = RTE::CycleTimestampsFormat;

namespace
{
// A device that is already open is used as it is, with its mode and position. One opened here
// stays open when the reading function returns.
bool openForReading(QIODevice& device)
{
    return device.isOpen() || device.open(QIODevice::ReadOnly);
}

void setLocation(RTE::Exception& exception, unsigned int line)
{
    exception.setLocation(QStringLiteral("HypersamplingTimestamps"), line);
}
} // namespace

HypersamplingTimestamps::HypersamplingTimestamps()
    : m_firstFrequency(RTE::Frequency::Zero()), m_secondFrequency(RTE::Frequency::Zero())
{
}

bool HypersamplingTimestamps::load(const QString& folder)
{
    // The current file takes precedence without a second try: when it exists but cannot be loaded,
    // the result is false and the older file is not looked at.
    const QString current = folder + QLatin1Char('/') + QLatin1String(Format::Legacy::fileName);
    if (RTE::FileSystem::Exists(current))
    {
        QFile file(current);
        return openRegularFile(file) && load(file);
    }
    const QString older = folder + QLatin1Char('/') + QLatin1String(Format::OldLegacy::fileName);
    if (RTE::FileSystem::Exists(older))
    {
        QFile file(older);
        return openRegularFile(file) && loadOldFormat(file);
    }
    return false;
}

bool HypersamplingTimestamps::load(QIODevice& device)
{
    namespace L = Format::Legacy;
    if (!openForReading(device))
        return false;
    const std::optional<L::Header> header = L::readHeader(device);
    if (!header)
        return false;

    // Members are taken over one by one from here on. If the start time does not convert, for
    // example, the opaque value is already the new one while frequencies, unit and timestamps are
    // still the old ones.
    m_opaque = header->opaque;
    const std::optional<RTE::TimeSpan> start = L::fromMicroSeconds(header->startMicroSeconds);
    if (!start)
        return false;
    m_cycleStart = *start;
    m_firstFrequency = RTE::Frequency::FromHertz(header->firstFrequencyHz);
    m_secondFrequency = RTE::Frequency::FromHertz(header->secondFrequencyHz);
    // Has to be set before the blocks are read, because readVector checks m_timeUnit and knows
    // nothing of the header.
    m_timeUnit = header->unit;
    m_degreesPerCycle = static_cast<int>(header->degreesPerCycle());

    // A count of zero or less ends the load before readVector is called, so such a file gives
    // false even when its unit is one that readVector would throw for.
    if (header->exposureCount <= 0)
        return false;
    // The offset is unsigned in the header but seek takes a signed value. Anything above the
    // qint64 maximum is refused first, as the cast would turn it into a negative position.
    if (header->exposureOffset > static_cast<quint64>(std::numeric_limits<qint64>::max()) ||
        !device.seek(static_cast<qint64>(header->exposureOffset)))
        return false;
    // The old exposures are replaced even on failure: a block that is cut short comes back empty,
    // so the size test below fails with m_exposures already empty.
    m_exposures = readVector(device, header->exposureCount);
    if (m_exposures.size() < static_cast<std::size_t>(header->exposureCount))
        return false;

    if (header->cdmCount <= 0)
        return false;
    if (header->cdmOffset > static_cast<quint64>(std::numeric_limits<qint64>::max()) ||
        !device.seek(static_cast<qint64>(header->cdmOffset)))
        return false;
    m_cdms = readVector(device, header->cdmCount);
    return m_cdms.size() == static_cast<std::size_t>(header->cdmCount);
}

std::vector<RTE::TimeSpan> HypersamplingTimestamps::readVector(QIODevice& device, int count) const
{
    // The check uses the member, so a direct caller is bound by the last setTimeUnit or load as
    // well. The exception also passes through load, which does not turn it into false.
    if (m_timeUnit != QLatin1String(Format::Legacy::unitPicoSeconds))
    {
        RTE::VerificationFailed error(
            QStringLiteral("Invalid unit for timestamps - this version only supports ps but not ") + m_timeUnit);
        setLocation(error, __LINE__);
        error.log();
        throw error;
    }
    return Format::Legacy::readBlock(device, count);
}

bool HypersamplingTimestamps::loadOldFormat(QIODevice& device)
{
    namespace O = Format::OldLegacy;
    if (!openForReading(device))
        return false;
    // Detecting the layout consumes the prefix, so the device is then positioned absolutely at the
    // start of the data for the layout found.
    const std::optional<O::Layout> layout = O::detectLayout(device.read(O::prefixSize));
    if (!layout || !device.seek(layout->dataAt))
        return false;

    // These four values are constants of the old format and are not read from the file. They are
    // set before the lead is read and therefore stay changed if that fails.
    m_firstFrequency = RTE::Frequency::FromHertz(O::firstFrequencyHz);
    m_secondFrequency = RTE::Frequency::FromHertz(O::clockFrequencyHz);
    m_timeUnit = QString::fromLatin1(Format::Legacy::unitPicoSeconds);
    m_degreesPerCycle = static_cast<int>(O::degreesPerCycle);

    const std::optional<O::Lead> lead = O::readLead(device);
    if (!lead)
        return false;
    m_opaque = lead->opaque;
    m_cycleStart = O::ticksToTime(static_cast<double>(lead->startTicks));
    // Both lists are read one after the other from the running device position, exposures first,
    // so these two calls must not be swapped.
    m_exposures = O::readTickList(device, *layout);
    m_cdms = O::readTickList(device, *layout);
    return true;
}
} // namespace SetApi
