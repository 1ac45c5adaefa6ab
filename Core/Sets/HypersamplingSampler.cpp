/*
 * Presents the images of a raw set as a series over crank angle and stamps each loaded image with
 * its phase, cycle, engine speeds and PPR attributes. The base class holds the raw set, the
 * timestamps and the attribute source together with the writing helpers; the derived classes
 * decide which raw image a view index shows. PassThrough drops the skipped images at the start and
 * keeps the rest one to one, while Nearest lays a grid of angles over the PPR steps and takes the
 * closest image for each. In both, buffer turns the view index into a raw index, loads that image
 * and then adds the attributes.
 */
#include "Core/Sets/HypersamplingSampler.h"

#include "Core/Sets/I_Set.h"
#include "Core/Sets/RangeUnits.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributeSink.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/DeviceData.h"
#include "Core/Common/Exception.h"
#include "Core/DataObjects/AttributeValue.h"
#include "Core/DataObjects/BufferAttributes.h"
#include "Core/DataObjects/DeviceDataFromAttributes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SetApi::Private
{
namespace
{
const QString acqPhaseKey = QStringLiteral("AcqPhase");
const QString acqPhaseActualKey = QStringLiteral("AcqPhase.Actual");
const std::string acqCycleKey = "AcqCycle";
const std::string acqAbsoluteCycleKey = "Acq.AbsoluteCycle";

template <typename Exception>
[[noreturn]] void fail(const QString& message, unsigned int line)
{
    Exception error(message);
    error.setLocation(QStringLiteral("HypersamplingSampler"), line);
    error.log();
    throw error;
}

[[noreturn]] void invalidIndex(unsigned int line)
{
    fail<RTE::OutOfRangeError>(QStringLiteral("Invalid buffer index"), line);
}

// Two decimals and the unit: 12.5 becomes "12.50 °CA". A missing angle is written as the word
// "unknown" rather than left out.
QString phaseText(const std::optional<RTE::CrankAngle>& angle)
{
    if (!angle)
        return QStringLiteral("unknown");
    return QString::number(static_cast<double>(*angle), 'f', 2) + QStringLiteral(" \u00B0CA");
}

//! A value in microseconds as a picosecond span, saturated at the 64-bit range.
RTE::TimeSpan microSecondsToTime(double value)
{
    // The 64-bit picosecond range expressed in nanoseconds. Testing against it before the cast
    // matters because converting an out-of-range double is undefined. 1.5 microseconds become 1500
    // ns and then 1500000 ps. NaN passes both tests, so callers must sort it out first, as both
    // mapToIndex methods do.
    constexpr double bound = 9223372036854776.0;
    const double nanoSeconds = value * 1000.0;
    if (nanoSeconds >= bound)
        return RTE::TimeSpan::Maximum();
    if (nanoSeconds <= -bound)
        return RTE::TimeSpan::Minimum();
    return RTE::TimeSpan(static_cast<long long>(nanoSeconds * 1000.0));
}

bool isUnits(const RangeUnits& units, const QString& identifier)
{
    return units.GetTypeIdentifier() == identifier;
}

void setCycleOnFrame(BufferApi::I_Frame& frame, const std::string& key, long long cycle)
{
    DataObjects::BufferAttributes attributes(frame);
    // A cycle number that the frame already carries is kept. Otherwise the zero-based cycle is
    // stored counting from 1, so cycle 0 is written as 1.
    if (!attributes.contains(key))
        attributes.setAV(key, DataObjects::AttributeValue(static_cast<unsigned long long>(cycle) + 1ULL));
}

void setCycleOnFrames(BufferApi::I_Buffer& buffer, const std::string& key, long long cycle)
{
    for (unsigned int f = 0; f < buffer.GetFrameCount(); ++f)
        if (BufferApi::I_Frame* frame = buffer.GetFrame(f))
            setCycleOnFrame(*frame, key, cycle);
}

// Appends one single-valued device-data entry in RPM to the buffer. The number of entries is read
// afresh on each call, so two speeds added one after the other do not take the same place.
void addSpeedEntry(BufferApi::I_Buffer& buffer, const QString& name, const QString& alias, RTE::Rpm speed)
{
    const int held = DataObjects::GetNumberOfDevData(DataObjects::BufferAttributes(buffer));
    auto properties =
        std::make_shared<RTE::DeviceDataStatic>(1u, name, alias, Hn::LinearScale(1.0, 0.0, QString(), QString()),
                                                Hn::LinearScale(1.0, 0.0, QStringLiteral("RPM"), alias), 1u);
    RTE::DeviceDataCollection collection;
    // The new entry goes behind those already there: with three entries, numbered 0 to 2, the
    // offset is 3. A negative count is raised to 0, since the cast would turn it into a huge
    // offset.
    collection.SetOffset(static_cast<unsigned int>(std::max(held, 0)));
    collection.Append(
        std::make_unique<RTE::DeviceDataT<double>>(properties, std::vector<double>{static_cast<double>(speed)}));
    BufferApi::Private::C_AttributeSink<BufferApi::C_BufferAttributes, BufferApi::I_Buffer> sink(buffer);
    collection.Write(sink);
}
} // namespace

HypersamplingAttributes::~HypersamplingAttributes() = default;

// Sampler

Sampler::Sampler(std::shared_ptr<I_Set> rawSet, const RTE::CycleTimestamps& timestamps,
                 std::shared_ptr<HypersamplingAttributes> attributes)
    : m_rawSet(std::move(rawSet)), m_cycleTimestamps(timestamps), m_attributes(std::move(attributes))
{
}

Sampler::~Sampler() = default;

void Sampler::setAttribute(BufferApi::I_Frame& frame, const QString& key, const QString& value)
{
    BufferApi::C_FrameAttributes(&frame).SetString(key.toLatin1().toStdString(), value);
}

void Sampler::setAttribute(BufferApi::I_Buffer& buffer, const QString& key, const QString& value)
{
    for (unsigned int f = 0; f < buffer.GetFrameCount(); ++f)
        if (BufferApi::I_Frame* frame = buffer.GetFrame(f))
            setAttribute(*frame, key, value);
}

void Sampler::setAcqPhase(BufferApi::I_Buffer& buffer, const std::optional<RTE::CrankAngle>& angle)
{
    setAttribute(buffer, acqPhaseKey, phaseText(angle));
}

void Sampler::setAcqPhaseActual(BufferApi::I_Buffer& buffer, const std::optional<RTE::CrankAngle>& angle)
{
    setAttribute(buffer, acqPhaseActualKey, phaseText(angle));
}

void Sampler::setAcqCycle(BufferApi::I_Buffer& buffer, long long cycle)
{
    setCycleOnFrames(buffer, acqCycleKey, cycle);
}

void Sampler::setAcqCycle(BufferApi::I_Frame& frame, long long cycle)
{
    setCycleOnFrame(frame, acqCycleKey, cycle);
}

void Sampler::setAcqAbsoluteCycle(BufferApi::I_Buffer& buffer, long long cycle)
{
    setCycleOnFrames(buffer, acqAbsoluteCycleKey, cycle);
}

void Sampler::setAcqAbsoluteCycle(BufferApi::I_Frame& frame, long long cycle)
{
    setCycleOnFrame(frame, acqAbsoluteCycleKey, cycle);
}

void Sampler::addAverageRpm(BufferApi::I_Buffer& buffer, RTE::Rpm speed)
{
    addSpeedEntry(buffer, QStringLiteral("Engine.Speed.Average"), QStringLiteral("Engine Speed (Cycle average)"),
                  speed);
}

void Sampler::addCurrentRpm(BufferApi::I_Buffer& buffer, RTE::Rpm speed)
{
    addSpeedEntry(buffer, QStringLiteral("Engine.Speed"), QStringLiteral("Engine Speed"), speed);
}

// Chooses between the two families of attributes: an exposure that belongs to a PPR step gets the
// ones of that step, any other the pre-PPR ones. Without an attribute source the buffer is left as
// it is.
void Sampler::addOtherAttributes(BufferApi::I_Buffer& buffer, unsigned int rawIndex) const
{
    if (!m_attributes)
        return;
    const std::optional<unsigned long> step = m_cycleTimestamps.pprStepAt(RTE::Exposure(rawIndex));
    if (step)
        addPprAttributes(buffer, static_cast<unsigned int>(*step));
    else
        addPrePprAttributes(buffer);
}

void Sampler::addPprAttributes(BufferApi::I_Buffer& buffer, unsigned int pprStep) const
{
    // The attributes of the buffer are written once, then those of each frame through a sink of
    // its own, with the frame number passed along.
    m_attributes->writePprBufferAttributes(buffer, pprStep);
    for (unsigned int f = 0; f < buffer.GetFrameCount(); ++f)
    {
        BufferApi::Private::C_AttributeSink<BufferApi::C_FrameAttributes, BufferApi::I_Frame> sink(buffer.GetFrame(f));
        m_attributes->writePprFrameAttributes(sink, pprStep, f);
    }
}

void Sampler::addPrePprAttributes(BufferApi::I_Buffer& buffer) const
{
    m_attributes->writePrePprBufferAttributes(buffer);
    for (unsigned int f = 0; f < buffer.GetFrameCount(); ++f)
    {
        BufferApi::Private::C_AttributeSink<BufferApi::C_FrameAttributes, BufferApi::I_Frame> sink(buffer.GetFrame(f));
        m_attributes->writePrePprFrameAttributes(sink, f);
    }
}

// The two speeds are independent of each other; one that the timestamps cannot supply is left out.
void Sampler::addSpeeds(BufferApi::I_Buffer& buffer, unsigned int rawIndex) const
{
    if (const std::optional<RTE::Rpm> average = m_cycleTimestamps.rpm())
        addAverageRpm(buffer, *average);
    if (const std::optional<RTE::Rpm> current = m_cycleTimestamps.rpmAt(RTE::Exposure(rawIndex)))
        addCurrentRpm(buffer, *current);
}

// Pass-through

PassThrough::PassThrough(std::shared_ptr<I_Set> rawSet, const RTE::CycleTimestamps& timestamps,
                         std::shared_ptr<HypersamplingAttributes> attributes)
    : Sampler(std::move(rawSet), timestamps, std::move(attributes)), m_skipCount(m_cycleTimestamps.skipCount())
{
}

// With a skip count of 3, view index 0 is raw image 3. No range is checked here, so callers first
// compare the index with bufferCount or clamp it.
unsigned int PassThrough::rawIndex(unsigned int index) const
{
    return index + static_cast<unsigned int>(m_skipCount);
}

std::size_t PassThrough::bufferCount() const
{
    const std::uint64_t n = m_rawSet->getSize();
    // The comparison comes first because the subtraction is unsigned: a raw set with fewer images
    // than the skip count gives 0 instead of wrapping around. The size is asked on each call.
    return n >= m_skipCount ? static_cast<std::size_t>(n - m_skipCount) : 0;
}

std::optional<unsigned int> PassThrough::rawIndexFor(unsigned int index) const
{
    if (index >= bufferCount())
        return std::nullopt;
    return rawIndex(index);
}

// Empty in two cases: the index is out of range, or the timestamps have no angle for that
// exposure.
std::optional<RTE::CrankAngle> PassThrough::crankAngleFor(unsigned int index) const
{
    if (index >= bufferCount())
        return std::nullopt;
    return m_cycleTimestamps.crankAngleAt(RTE::Exposure(rawIndex(index)));
}

std::unique_ptr<BufferApi::I_Buffer> PassThrough::buffer(unsigned int index) const
{
    if (index >= bufferCount())
        invalidIndex(__LINE__);
    const unsigned int r = rawIndex(index);
    std::unique_ptr<BufferApi::I_Buffer> buffer = m_rawSet->LoadBuffer(r);
    const std::optional<RTE::CrankAngle> angle = m_cycleTimestamps.crankAngleAt(RTE::Exposure(r));
    setAcqPhase(*buffer, angle);
    setAcqCycle(*buffer, m_cycleTimestamps.cycle());
    setAcqAbsoluteCycle(*buffer, m_cycleTimestamps.absoluteCycle());
    // PPR or pre-PPR attributes are added only when the raw index lies below the number of CDMs
    // and the exposure has an angle; the phase, cycle and speeds do not depend on this.
    if (r < m_cycleTimestamps.cdmCount() && angle)
        addOtherAttributes(*buffer, r);
    addSpeeds(*buffer, r);
    return buffer;
}

// Time in microseconds and phase in degrees come from the timestamps. If these have no answer, or
// for other units, the raw set is asked with the raw index.
double PassThrough::mapToValue(unsigned int index, const RangeUnits& units) const
{
    const std::size_t count = bufferCount();
    if (count == 0)
        return std::numeric_limits<double>::quiet_NaN();
    // An index past the end is treated as the last one: with 10 images, index 50 gives the value
    // of image 9.
    const unsigned int r = rawIndex(static_cast<unsigned int>(std::min<std::size_t>(index, count - 1)));
    if (isUnits(units, RangeUnitsIdentifiers::Time))
        if (const std::optional<RTE::TimeSpan> time = m_cycleTimestamps.exposureTimeAt(RTE::Exposure(r)))
            return time->ToMicroSecondsAsDouble();
    if (isUnits(units, RangeUnitsIdentifiers::Phase))
        if (const std::optional<RTE::CrankAngle> angle = m_cycleTimestamps.crankAngleAt(RTE::Exposure(r)))
            return static_cast<double>(*angle);
    return m_rawSet->mapToValue(r, units);
}

// Finds the exposure nearest to the time or phase and converts it back to a view index. Other
// units leave the exposure unset and give 0, as do NaN and an empty view.
unsigned int PassThrough::mapToIndex(double value, const RangeUnits& units) const
{
    if (bufferCount() == 0 || std::isnan(value))
        return 0;
    std::optional<unsigned long> exposure;
    if (isUnits(units, RangeUnitsIdentifiers::Time))
        exposure = m_cycleTimestamps.nearestExposure(microSecondsToTime(value));
    else if (isUnits(units, RangeUnitsIdentifiers::Phase))
        exposure = m_cycleTimestamps.nearestExposure(RTE::CrankAngle(value, m_cycleTimestamps.degreesPerCycle()));
    // Exposures up to the skip count map to 0, which keeps the unsigned subtraction from wrapping.
    // With a skip count of 3, exposure 5 gives 2, while exposures 3 and 2 give 0.
    if (exposure && *exposure > m_skipCount)
        return static_cast<unsigned int>(*exposure - m_skipCount);
    return 0;
}

// Nearest

Nearest::Nearest(std::shared_ptr<I_Set> rawSet, const RTE::CycleTimestamps& timestamps, double resolution,
                 std::shared_ptr<HypersamplingAttributes> attributes)
    : Sampler(std::move(rawSet), timestamps, std::move(attributes))
{
    const auto invalidResolution = [] {
        fail<RTE::InvalidArgumentError>(QStringLiteral("Invalid resolution"), __LINE__);
    };
    // The negated comparison also catches NaN, which would pass a test for being less than or
    // equal to 0.
    if (!(resolution > 0.0) || !std::isfinite(resolution))
        invalidResolution();
    // Every grid angle is trunc(a / r) * r with a 32-bit truncation: a resolution so small
    // that an angle of a step divided by it leaves that range has no grid.
    constexpr double limit = 2147483647.0;
    const std::vector<Hn::Interval<RTE::CrankAngle>> steps = m_cycleTimestamps.pprSteps();
    double expected = 0.0;
    for (std::size_t s = 0; s < steps.size(); ++s)
    {
        // A step may lack a bound, so this test has to precede the dereferences here and in the
        // grid loop further down.
        if (!steps[s].left() || !steps[s].right())
            fail<RTE::InvalidArgumentError>(QStringLiteral("PPR step %1 has no start or end angle").arg(s), __LINE__);
        const double start = *steps[s].left();
        const double end = *steps[s].right();
        // With a resolution of 1e-8, an angle of 720 gives 7.2e10, far beyond the limit, and is
        // refused. The negated form refuses NaN as well.
        if (!(std::fabs(start / resolution) <= limit) || !(std::fabs(end / resolution) <= limit))
            invalidResolution();
        // Estimates the grid size before anything is allocated. A step from 0 to 10 with
        // resolution 2 counts 10 / 2 + 1 = 6, matching the angles 0, 2, 4, 6, 8 and 10.
        expected += std::max(0.0, (end - start) / resolution) + 1.0;
    }
    // View indices are 32-bit.
    if (expected > static_cast<double>(std::numeric_limits<unsigned int>::max()))
        invalidResolution();

    for (std::size_t e = 0; e < m_cycleTimestamps.exposureCount(); ++e)
    {
        const std::optional<RTE::CrankAngle> angle = m_cycleTimestamps.crankAngleAt(RTE::Exposure(e));
        // Stopping at the first exposure without an angle keeps the list free of gaps, so a
        // position in m_leadingAngles is also the exposure number. nearestRawIndex depends on
        // that.
        if (!angle)
            break;
        m_leadingAngles.push_back(static_cast<double>(*angle));
    }

    for (const Hn::Interval<RTE::CrankAngle>& step : steps)
    {
        std::vector<double> angles;
        const double end = *step.right();
        // Walks the step from its start and moves each angle toward zero onto a multiple of the
        // resolution. From 10.2 to 11.4 with resolution 0.5, the angles 10.2, 10.7 and 11.2 become
        // 10, 10.5 and 11; the next, 11.7, lies past the end.
        for (double a = *step.left(); a <= end; a += resolution)
        {
            const double g = static_cast<double>(static_cast<std::int32_t>(a / resolution)) * resolution;
            // Around zero two neighbours can fall on the same multiple: with resolution 1, both
            // -0.5 and 0.5 truncate to 0, and the second is dropped.
            if (angles.empty() || angles.back() != g)
                angles.push_back(g);
        }
        // Steps are appended in the order the timestamps give them. The binary search in
        // angleToGridIndex needs the whole grid to ascend, so that order matters.
        m_grid.insert(m_grid.end(), angles.begin(), angles.end());
    }
}

std::size_t Nearest::bufferCount() const
{
    return m_grid.size();
}

std::optional<RTE::CrankAngle> Nearest::crankAngleFor(unsigned int index) const
{
    if (index >= bufferCount())
        return std::nullopt;
    return RTE::CrankAngle(m_grid[index], m_cycleTimestamps.degreesPerCycle());
}

std::optional<unsigned int> Nearest::rawIndexFor(unsigned int index) const
{
    if (index >= bufferCount())
        return std::nullopt;
    return nearestRawIndex(m_grid[index]);
}

// Returns the raw index of the exposure whose angle is closest, using a binary search over
// m_leadingAngles. Throws RTE::PreconditionFailed when the timestamps hold no exposures.
unsigned int Nearest::nearestRawIndex(double angle) const
{
    if (!m_cycleTimestamps.containsExposures())
        fail<RTE::PreconditionFailed>(QStringLiteral("Precondition failed: m_cycleTimestamps.containsExposures()"),
                                      __LINE__);
    const std::size_t n = m_cycleTimestamps.exposureCount();
    // k: the first exposure whose crank angle is missing or at or above the angle. The
    // exposures' angles ascend, so that is the first of the leading angles not below it,
    // or the first exposure without angle after them.
    const std::size_t k = static_cast<std::size_t>(
        std::lower_bound(m_leadingAngles.begin(), m_leadingAngles.end(), angle) - m_leadingAngles.begin());
    // An angle at or below the first known one takes image 0. This also ensures that k - 1 below
    // is a valid position.
    if (n == 0 || k == 0)
        return 0;
    // Above the last known angle the last exposure is taken, whether or not it has an angle of its
    // own.
    if (k >= n || k == m_leadingAngles.size())
        return static_cast<unsigned int>(n - 1);
    const double below = angle - m_leadingAngles[k - 1];
    const double above = m_leadingAngles[k] - angle;
    // A tie goes to the earlier image. Between exposures at 10 and 20 degrees, 15 takes the one at
    // 10, and 16, which is 6 away from it and 4 from the other, takes the one at 20.
    return static_cast<unsigned int>(below <= above ? k - 1 : k);
}

// Takes the first grid angle at or above the given one, not the closest. On the grid 10, 10.5, 11
// an angle of 10.1 gives index 1; 12 lies past the end and is held at index 2. NaN has no place in
// the ordering and gives 0.
unsigned int Nearest::angleToGridIndex(double angle) const
{
    if (m_grid.empty() || std::isnan(angle))
        return 0;
    const auto position = std::lower_bound(m_grid.begin(), m_grid.end(), angle);
    const std::size_t index = static_cast<std::size_t>(position - m_grid.begin());
    return static_cast<unsigned int>(std::min(index, m_grid.size() - 1));
}

std::unique_ptr<BufferApi::I_Buffer> Nearest::buffer(unsigned int index) const
{
    if (index >= bufferCount())
        invalidIndex(__LINE__);
    const double g = m_grid[index];
    const unsigned int r = nearestRawIndex(g);
    std::unique_ptr<BufferApi::I_Buffer> buffer = m_rawSet->LoadBuffer(r);
    // The phase attribute carries the grid angle that was asked for, the actual one the angle of
    // the raw image shown. A grid angle of 10.5 served by an exposure at 10.43 gives "10.50 °CA"
    // and "10.43 °CA".
    setAcqPhase(*buffer, RTE::CrankAngle(g, m_cycleTimestamps.degreesPerCycle()));
    setAcqPhaseActual(*buffer, m_cycleTimestamps.crankAngleAt(RTE::Exposure(r)));
    setAcqCycle(*buffer, m_cycleTimestamps.cycle());
    setAcqAbsoluteCycle(*buffer, m_cycleTimestamps.absoluteCycle());
    addOtherAttributes(*buffer, r);
    addSpeeds(*buffer, r);
    return buffer;
}

double Nearest::mapToValue(unsigned int index, const RangeUnits& units) const
{
    const std::size_t count = bufferCount();
    if (count == 0)
        return std::numeric_limits<double>::quiet_NaN();
    // An index past the end is held at the last grid entry, so the accesses to m_grid below stay
    // in range.
    const unsigned int j = static_cast<unsigned int>(std::min<std::size_t>(index, count - 1));
    // The time is that of the raw image shown for this entry, so neighbouring grid entries that
    // share an image report the same time.
    if (isUnits(units, RangeUnitsIdentifiers::Time))
        if (const std::optional<RTE::TimeSpan> time =
                m_cycleTimestamps.exposureTimeAt(RTE::Exposure(nearestRawIndex(m_grid[j]))))
            return time->ToMicroSecondsAsDouble();
    // The phase is the grid angle itself, in agreement with the phase attribute that buffer
    // writes.
    if (isUnits(units, RangeUnitsIdentifiers::Phase) && crankAngleFor(j))
        return m_grid[j];
    // The raw set counts raw images: ask it for the image this index shows.
    return m_rawSet->mapToValue(nearestRawIndex(m_grid[j]), units);
}

unsigned int Nearest::mapToIndex(double value, const RangeUnits& units) const
{
    if (bufferCount() == 0 || std::isnan(value))
        return 0;
    if (isUnits(units, RangeUnitsIdentifiers::Time))
    {
        // The grid knows angles only, so a time takes two steps: to the nearest exposure, then
        // from the angle of that exposure to the grid. If no exposure is found, exposure 0 stands
        // in; if the exposure has no angle, the index is 0.
        const unsigned long exposure = m_cycleTimestamps.nearestExposure(microSecondsToTime(value)).value_or(0);
        const std::optional<RTE::CrankAngle> angle = m_cycleTimestamps.crankAngleAt(RTE::Exposure(exposure));
        return angle ? angleToGridIndex(static_cast<double>(*angle)) : 0;
    }
    if (isUnits(units, RangeUnitsIdentifiers::Phase))
        return angleToGridIndex(value);
    return 0;
}
} // namespace SetApi::Private
