// Writing "HyperSamplingTimeStamps.bin" from the timestamp record.

#include "Core/Sets/HypersamplingTimestamps.h"

#include "Core/Common/CycleTimestampsFormat.h"
#include "Core/Common/SafeFileWriter.h"

#include <QIODevice>

#include <limits>

namespace SetApi
{
namespace Format = RTE::CycleTimestampsFormat;

namespace
{
// An infinite frequency goes into the header as the floating-point infinity, without asking
// ToHertz for a number.
double hertzOf(const RTE::Frequency& frequency)
{
    return frequency.isInfinite() ? std::numeric_limits<double>::infinity() : frequency.ToHertz();
}
} // namespace

// Drops only the two lists and keeps the header values. Until both lists are filled again, both
// save functions return false.
void HypersamplingTimestamps::clearTimestamps()
{
    m_exposures.clear();
    m_cdms.clear();
}

// Builds the whole file in memory. An empty result means that the record cannot be written, and
// both save functions test for it before they touch their target.
QByteArray HypersamplingTimestamps::encoded() const
{
    namespace L = Format::Legacy;
    // Counts are signed 32-bit in the header; a block of zero timestamps cannot be
    // written. Both are refused before anything is written.
    constexpr std::size_t largest = static_cast<std::size_t>(std::numeric_limits<qint32>::max());
    if (m_exposures.empty() || m_cdms.empty() || m_exposures.size() > largest || m_cdms.size() > largest)
        return {};
    L::Header header;
    header.version = L::writtenVersion;
    header.opaque = m_opaque;
    header.startMicroSeconds = m_cycleStart.ToMicroSecondsAsDouble();
    header.firstFrequencyHz = hertzOf(m_firstFrequency);
    header.secondFrequencyHz = hertzOf(m_secondFrequency);
    // The unit is the fixed "ps" and does not come from m_timeUnit.
    header.unit = QString::fromLatin1(L::unitPicoSeconds);
    header.exposureOffset = L::headerSize;
    header.exposureCount = static_cast<qint32>(m_exposures.size());
    // The CDM block follows the exposures without a gap: with 10 exposures it starts at 324 + 10 *
    // timeSize. The order in which the blocks are joined below must match these offsets.
    header.cdmOffset = L::headerSize + L::timeSize * m_exposures.size();
    header.cdmCount = static_cast<qint32>(m_cdms.size());
    header.degrees = m_degreesPerCycle;
    return L::encodeHeader(header) + L::encodeBlock(m_exposures) + L::encodeBlock(m_cdms);
}

// Writes at the current position of a device that the caller has opened. A partial write counts as
// failure, but the bytes already written stay.
bool HypersamplingTimestamps::writeVector(QIODevice& device, const std::vector<RTE::TimeSpan>& times) const
{
    if (times.empty())
        return false;
    const QByteArray bytes = Format::Legacy::encodeBlock(times);
    return device.write(bytes) == bytes.size();
}

bool HypersamplingTimestamps::save(QIODevice& device) const
{
    const QByteArray bytes = encoded();
    if (bytes.isEmpty())
        return false;
    // The offsets in the header count from the start of the device, and load seeks to them
    // absolutely. A device handed over open should therefore stand at position 0.
    if (!device.isOpen() && !device.open(QIODevice::WriteOnly))
        return false;
    return device.write(bytes) == bytes.size();
}

bool HypersamplingTimestamps::save(const QString& folder) const
{
    const QByteArray bytes = encoded();
    if (bytes.isEmpty())
        return false;
    return RTE::tryWriteFileSafely(folder + QLatin1Char('/') + QLatin1String(Format::Legacy::fileName), bytes);
}
} // namespace SetApi
