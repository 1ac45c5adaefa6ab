/*
 * Assigns crank angles to the exposures of one engine cycle from its CDM times, then answers
 * queries by exposure, angle or time. The constructor validates the times first, because the later
 * walks move one cursor through sorted lists; it then fills the angles and, from these, the map
 * from exposure to PPR step. The angles form one unbroken run that begins at exposure
 * m_firstAngledExposure, so a position in m_crankAngles and an exposure number differ by that
 * offset. When the start or end of the cycle is missing, the nominal CDM count replaces the actual
 * one in the step width.
 */
#include "Core/Common/CycleTimestamps.h"

#include "Core/Common/Exception.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

namespace Hn
{
namespace
{
// Equal neighbours count as sorted, so repeated times or angles pass.
template <typename Container>
bool isSorted(const Container& values)
{
    return std::is_sorted(values.begin(), values.end());
}
} // namespace
} // namespace Hn

namespace RTE
{
namespace
{
//! The value interpolated at `timestamp` between two samples.
double interpolate(const TimeSample& left, const TimeSample& right, const TimeSpan& timestamp)
{
    RTE_POSTCONDITION(left.timestamp <= timestamp);
    RTE_POSTCONDITION(timestamp <= right.timestamp);
    const TimeSpan duration = right.timestamp - left.timestamp;
    // Equal timestamps would make the ratio a division by zero. Example: values 10 at 0 s and 20
    // at 2 s give 12.5 at 0.5 s, the ratio being 0.25.
    RTE_POSTCONDITION(duration != RTE::TimeSpan(0));
    const double ratio = (timestamp - left.timestamp) / duration;
    return left.value + ratio * (right.value - left.value);
}

//! The mean of the samples over [lo, hi], with the value at hi interpolated, summed and
//! divided in single precision.
double average(const std::vector<TimeSample>& series, const RangeT<TimeSpan>& range)
{
    const auto firstIter = std::lower_bound(series.cbegin(), series.cend(), range.min);
    RTE_POSTCONDITION(series.cend() != firstIter);
    const auto lastIter = std::lower_bound(series.cbegin(), series.cend(), range.max);
    RTE_POSTCONDITION(series.cend() != lastIter);

    std::vector<double> values;
    // The sample at lastIter is included: it counts as it is when it lies exactly on range.max,
    // otherwise the value interpolated at range.max takes its place. Samples of 0, 10, 20 and 30
    // at 0, 1, 2 and 3 s over [0.5 s, 2.5 s] give 10, 20 and 25, so the mean is about 18.33.
    for (auto it = firstIter; it < lastIter + 1; ++it)
    {
        if (it->timestamp <= range.max)
            values.push_back(it->value);
        else if (it != series.cbegin())
            values.push_back(interpolate(*std::prev(it), *it, range.max));
    }
    RTE_POSTCONDITION(!values.empty());

    float sum = 0.0f;
    for (const double value : values)
        sum = static_cast<float>(static_cast<double>(sum) + value);
    return static_cast<double>(sum / static_cast<float>(values.size()));
}

//! The position of the value nearest to `target` in an ascending list; of two equally
//! near neighbours the earlier one.
template <typename T, typename Distance>
std::optional<std::size_t> nearestPosition(const std::vector<T>& values, const T& target, Distance distance)
{
    if (values.empty())
        return std::nullopt;
    if (values.size() == 1)
        return 0;
    // The search yields the first value not below the target, and a target beyond the last value
    // is clamped to it. For 10, 20, 30 and target 14, k is 1, and the distance 4 to its
    // predecessor beats 6, so the result is 0.
    std::size_t k = static_cast<std::size_t>(std::lower_bound(values.begin(), values.end(), target) - values.begin());
    k = std::min(k, values.size() - 1);
    if (k > 0)
        return distance(values[k - 1], target) <= distance(values[k], target) ? k - 1 : k;
    return distance(values[1], target) <= distance(values[0], target) ? 1 : 0;
}
} // namespace

std::optional<TimeSpan> CycleTimestamps::Settings::cyclePeriod() const
{
    if (!isFullCycle())
        return std::nullopt;
    return *nextStartTime - *startTime;
}

// Throws std::out_of_range for a step that does not exist and std::bad_optional_access for an
// interval without a left end; pprEnd does the same for the right end.
CrankAngle CycleTimestamps::Settings::pprStart(std::size_t step) const
{
    return pprSteps.at(step).left().value();
}

CrankAngle CycleTimestamps::Settings::pprEnd(std::size_t step) const
{
    return pprSteps.at(step).right().value();
}

CycleTimestamps::CycleTimestamps(const Settings& settings, const std::vector<TimeSpan>& cdms,
                                 const std::vector<TimeSpan>& exposures)
    : m_settings(settings), m_cdms(cdms), m_exposures(exposures)
{
    validate();
    // Without CDMs or without exposures no angles are stored; angle lookups by exposure then
    // return nothing.
    if (!m_cdms.empty() && !m_exposures.empty())
        precomputeCrankAngles();
    // Must follow the angles, which it walks through; with none stored it records nothing.
    precomputePprIndexes();
}

void CycleTimestamps::validate() const
{
    if (!m_settings.hasStart() && !m_settings.hasNextStart())
        RTE_THROW(InvalidArgumentError, QStringLiteral("At least start or end has to be specified"));
    // Equal starts pass here, but then no CDM or exposure can, since each must lie at or after the
    // start and before the next start.
    if (m_settings.isFullCycle() && m_settings.start() > m_settings.nextStart())
        RTE_THROW(LogicError, QStringLiteral("Start of following cycle is before start of this cycle"));
    // Testing only the first entry here and the last entry below covers the whole list, because
    // the ascending order is enforced at the end.
    if (m_settings.hasStart())
    {
        if (!m_cdms.empty() && m_cdms.front() < m_settings.start())
            RTE_THROW(LogicError, QStringLiteral("First CDM is before start of cycle"));
        if (!m_exposures.empty() && m_exposures.front() < m_settings.start())
            RTE_THROW(LogicError, QStringLiteral("First exposure is before start of cycle"));
    }
    if (m_settings.hasNextStart())
    {
        if (!m_cdms.empty() && m_cdms.back() >= m_settings.nextStart())
            RTE_THROW(LogicError, QStringLiteral("Last CDM is at or after start of next cycle"));
        if (!m_exposures.empty() && m_exposures.back() >= m_settings.nextStart())
            RTE_THROW(LogicError, QStringLiteral("Last exposure is at or after start of next cycle"));
    }
    // The walk over the CDM intervals relies on both orders; data out of order would
    // give exposures the angles of others.
    if (!Hn::isSorted(m_cdms))
        RTE_THROW(LogicError, QStringLiteral("CDMs are not in ascending order"));
    if (!Hn::isSorted(m_exposures))
        RTE_THROW(LogicError, QStringLiteral("Exposures are not in ascending order"));
}

// Equal angles are allowed, as several exposures can share the angle of one CDM. The ascending
// order kept here is what the binary search in nearestExposure and the walk over the PPR steps
// rely on.
void CycleTimestamps::append(const CrankAngle& angle)
{
    if (!m_crankAngles.empty() && angle < m_crankAngles.back())
        RTE_THROW(InvalidArgumentError, QStringLiteral("Invalid crank angle"));
    m_crankAngles.push_back(angle);
}

// The constructor calls this only with at least one CDM and one exposure; the division by the CDM
// count and the front() call in the variants depend on that.
void CycleTimestamps::precomputeCrankAngles()
{
    if (isFullCycle())
        precomputeFullCycleAngles();
    else if (m_settings.hasStart())
        precomputeLastCycleAngles();
    else
        precomputeFirstCycleAngles();
}

// Gives the exposures in [from, to) angles between CDM k and the next one, and returns the first
// exposure at or after `to`, where the caller resumes. With 360 degrees, step 90 and k = 1, an
// exposure a quarter into the interval has p = 25 and gets -90 + 22.5 = -67.5.
std::size_t CycleTimestamps::placeInInterval(std::size_t next, TimeSpan from, TimeSpan to, unsigned long k, double step)
{
    // Skips only exposures before the first CDM, which thus stay without an angle; in later
    // intervals the cursor already stands at or after `from`.
    while (next < m_exposures.size() && m_exposures[next] < from)
        ++next;
    const double length = (to - from).ToSecondsAsDouble();
    // An interval of zero length holds no exposure, so the division by length is never reached
    // with 0.
    for (; next < m_exposures.size() && m_exposures[next] < to; ++next)
    {
        const Percentage p((m_exposures[next] - from).ToSecondsAsDouble() * 100.0 / length);
        if (m_crankAngles.empty())
            m_firstAngledExposure = next;
        append(CrankAngle(interpolatedAngle(k, step, p), m_settings.degreesPerCycle));
    }
    return next;
}

void CycleTimestamps::precomputeFullCycleAngles()
{
    RTE_POSTCONDITION(isFullCycle());
    const std::size_t n = m_cdms.size();
    // Uses the CDMs really seen, not the nominal count: 4 CDMs in 720 degrees stand at -360, -180,
    // 0 and 180, and the last interval runs to the next start.
    const double step = m_settings.degreesPerCycle / static_cast<double>(n);
    std::size_t next = 0;
    for (std::size_t k = 0; k < n && next < m_exposures.size(); ++k)
    {
        const TimeSpan to = k + 1 < n ? m_cdms[k + 1] : m_settings.nextStart();
        next = placeInInterval(next, m_cdms[k], to, k, step);
    }
}

void CycleTimestamps::precomputeLastCycleAngles()
{
    RTE_POSTCONDITION(isIncomplete() && m_settings.hasStart() && !m_settings.hasNextStart());
    const std::size_t n = m_cdms.size();
    // The rest of the cycle is unseen, so the CDMs present cannot tell the step; the nominal count
    // does.
    const double step = m_settings.degreesPerCycle / static_cast<double>(m_settings.cdmsPerCycle.get());
    std::size_t next = 0;
    std::size_t last = 0;
    while (last + 1 < n)
    {
        next = placeInInterval(next, m_cdms[last], m_cdms[last + 1], last, step);
        ++last;
        if (next == m_exposures.size())
            break;
    }
    // The exposures after the last CDM get its angle; the angle is checked also when none
    // is left, so that more CDMs than the cycle has fail.
    const CrankAngle lastAngle(crankAngle(last, step), m_settings.degreesPerCycle);
    // With a single CDM the loop above does not run, and the exposures get its angle, -D/2 for a
    // cycle of D degrees.
    for (; next < m_exposures.size(); ++next)
    {
        if (m_crankAngles.empty())
            m_firstAngledExposure = next;
        append(lastAngle);
    }
}

void CycleTimestamps::precomputeFirstCycleAngles()
{
    RTE_POSTCONDITION(isIncomplete() && !m_settings.hasStart() && m_settings.hasNextStart());
    // Keeps the unsigned subtraction below from wrapping round.
    RTE_POSTCONDITION(m_settings.cdmsPerCycle >= m_cdms.size());
    const std::size_t n = m_cdms.size();
    // The CDMs seen are the last ones of the cycle, so numbering starts after the missed ones.
    // With 360 degrees, 36 nominal CDMs and 30 seen, 6 are missed and the first one seen stands at
    // -180 + 6 * 10 = -120.
    const unsigned long missed = m_settings.cdmsPerCycle - n;
    const double step = m_settings.degreesPerCycle / static_cast<double>(m_settings.cdmsPerCycle.get());
    const CrankAngle firstAngle(crankAngle(missed, step), m_settings.degreesPerCycle);
    std::size_t next = 0;
    // These exposures precede the first CDM seen and share its angle. The run of angles therefore
    // begins at exposure 0, and m_firstAngledExposure needs no update.
    for (; next < m_exposures.size() && m_exposures[next] < m_cdms.front(); ++next)
        append(firstAngle);
    for (std::size_t k = 0; k < n && next < m_exposures.size(); ++k)
    {
        const TimeSpan to = k + 1 < n ? m_cdms[k + 1] : m_settings.nextStart();
        next = placeInInterval(next, m_cdms[k], to, missed + k, step);
    }
}

// The step covers [left, right) plus a tolerance after its right end. For a step from -10 to 10
// and a minimal distance of 0.5, 10.4 still belongs to it and 10.5 does not.
bool CycleTimestamps::isForPprStep(const CrankAngle& angle, const Hn::Interval<CrankAngle>& step) const
{
    const double a = angle;
    const double left = step.left().value();
    const double right = step.right().value();
    if (a < left)
        return false;
    if (a < right)
        return true;
    return a - right < static_cast<double>(m_settings.minimalPprDistance);
}

void CycleTimestamps::precomputePprIndexes()
{
    if (!isFullCycle() || m_settings.pprSteps.empty())
        return;
    // The step cursor never moves back, so the angles must ascend, and the steps must be listed in
    // ascending order too.
    RTE_POSTCONDITION(Hn::isSorted(m_crankAngles));
    const std::vector<Hn::Interval<CrankAngle>>& steps = m_settings.pprSteps;
    std::size_t step = 0;
    for (std::size_t i = 0; i < m_crankAngles.size() && step < steps.size(); ++i)
    {
        const CrankAngle& angle = m_crankAngles[i];
        // An exposure before the current step belongs to none and leaves the cursor where
        // it is; only an exposure past the step (and its tolerance) moves it on.
        while (step < steps.size() && !(angle < steps[step].left().value()))
        {
            // The current step is tried before the next, so its tolerance wins where steps adjoin:
            // with steps -10 to 0 and 0 to 10 and a distance of 0.5, angle 0.3 goes to the first
            // and 0.6 to the second.
            if (isForPprStep(angle, steps[step]))
            {
                m_exposureToPpr[m_firstAngledExposure + i] = step;
                break;
            }
            ++step;
        }
    }
}

std::optional<std::size_t> CycleTimestamps::anglePosition(unsigned long exposure) const
{
    // The first test must come before the subtraction, which is unsigned and would wrap for an
    // exposure ahead of the run.
    if (exposure < m_firstAngledExposure || exposure - m_firstAngledExposure >= m_crankAngles.size())
        return std::nullopt;
    return exposure - m_firstAngledExposure;
}

std::optional<CrankAngle> CycleTimestamps::crankAngleAt(Exposure exposure) const
{
    const auto position = anglePosition(exposure.get());
    if (!position)
        return std::nullopt;
    return m_crankAngles[*position];
}

std::optional<TimeSpan> CycleTimestamps::exposureTimeAt(Exposure exposure) const
{
    // Checked against all exposures, so those without an angle still have a time.
    if (exposure.get() >= m_exposures.size())
        return std::nullopt;
    return m_exposures[exposure.get()];
}

// Empty both for an exposure without an angle and for one that lies in no step.
std::optional<unsigned long> CycleTimestamps::pprStepAt(Exposure exposure) const
{
    if (!anglePosition(exposure.get()))
        return std::nullopt;
    const auto entry = m_exposureToPpr.find(exposure.get());
    if (entry == m_exposureToPpr.end())
        return std::nullopt;
    return entry->second;
}

std::vector<Hn::Interval<CrankAngle>> CycleTimestamps::pprSteps() const
{
    if (!m_settings.pprSteps.empty())
        return m_settings.pprSteps;
    if (m_crankAngles.empty())
        return {};
    // Stands in when no steps are configured, spanning the stored angles; pprStepAt still finds
    // nothing then, as its map is filled from configured steps only.
    return {Hn::Interval<CrankAngle>(m_crankAngles.front(), m_crankAngles.back())};
}

unsigned long CycleTimestamps::skipCount() const
{
    if (m_settings.pprSteps.empty())
        return 0;
    // Counts exposures closer to the cycle start than the minimal distance, besides those without
    // an angle before them. With 360 degrees and 0.5 the limit is -179.5, so of -180, -179.8 and
    // -179.5 two are counted.
    const double limit = static_cast<double>(m_settings.minimalPprDistance) - m_settings.degreesPerCycle / 2.0;
    const auto early = std::count_if(m_crankAngles.begin(), m_crankAngles.end(),
                                     [limit](const CrankAngle& angle) { return static_cast<double>(angle) < limit; });
    return m_firstAngledExposure + static_cast<unsigned long>(early);
}

std::optional<Rpm> CycleTimestamps::rpm(double a1, double a2, TimeSpan t1, TimeSpan t2) const
{
    if (a1 > a2 || t1 >= t2)
        return std::nullopt;
    if (a1 == a2)
        return Rpm(0.0);
    // Scales the time to a full turn: 90 degrees in 5 ms make a revolution of 20 ms, hence 3000
    // rpm. The equal angles handled above would divide by zero here.
    const TimeSpan revolution = (t2 - t1) * 360.0 / (a2 - a1);
    return Rpm(Frequency::FromPeriod(revolution));
}

std::optional<Rpm> CycleTimestamps::rpm() const
{
    const double d = m_settings.degreesPerCycle;
    const double cdmStep = d / static_cast<double>(m_settings.cdmsPerCycle.get());
    const double n = static_cast<double>(m_cdms.size());
    if (isFullCycle())
        return rpm(-d / 2, d / 2, m_settings.start(), m_settings.nextStart());
    if (isStartMissing())
    {
        if (m_cdms.empty())
            return std::nullopt;
        // The n CDMs seen fill the end of the cycle: with 720 degrees, 8 nominal CDMs and 6 seen,
        // the step is 90 and the first one stands at 360 - 540 = -180.
        return rpm(d / 2 - n * cdmStep, d / 2, m_cdms.front(), m_settings.nextStart());
    }
    // From the start to the last CDM there are n - 1 steps, so one CDM spans no angle to measure.
    if (m_cdms.size() < 2)
        return std::nullopt;
    return rpm(-d / 2, -d / 2 + (n - 1) * cdmStep, m_settings.start(), m_cdms.back());
}

std::optional<Rpm> CycleTimestamps::rpmAt(Exposure exposure) const
{
    const auto position = anglePosition(exposure.get());
    if (!position)
        return std::nullopt;
    // Measures between the neighbours on both sides, or from the exposure itself at either end of
    // the run. A lone angle gives equal times, for which rpm returns nothing.
    const std::size_t before = *position == 0 ? 0 : *position - 1;
    const std::size_t after = std::min(*position + 1, m_crankAngles.size() - 1);
    return rpm(m_crankAngles[before], m_crankAngles[after], m_exposures[m_firstAngledExposure + before],
               m_exposures[m_firstAngledExposure + after]);
}

namespace
{
// Expects ascending times; a repeated time makes the result 0.
std::optional<TimeSpan> shortestStep(const std::vector<TimeSpan>& times)
{
    if (times.size() < 2)
        return std::nullopt;
    TimeSpan shortest = TimeSpan::Maximum();
    for (std::size_t i = 1; i < times.size(); ++i)
        shortest = std::min(shortest, times[i] - times[i - 1]);
    return shortest;
}
} // namespace

std::optional<TimeSpan> CycleTimestamps::imagePeriod() const
{
    // Computed on the first call and kept; with fewer than two exposures it stays empty and is
    // tried again.
    if (!m_imagePeriod)
        m_imagePeriod = shortestStep(m_exposures);
    return m_imagePeriod;
}

std::optional<TimeSpan> CycleTimestamps::minimalCdmDistance() const
{
    return shortestStep(m_cdms);
}

std::optional<unsigned long> CycleTimestamps::nearestExposure(const CrankAngle& angle) const
{
    const auto position = nearestPosition(m_crankAngles, angle, [](const CrankAngle& a, const CrankAngle& b) {
        return std::fabs(static_cast<double>(a) - static_cast<double>(b));
    });
    if (!position)
        return std::nullopt;
    return m_firstAngledExposure + *position;
}

std::optional<unsigned long> CycleTimestamps::nearestExposure(const TimeSpan& time) const
{
    // Searches all exposures, so the position already is the exposure number and needs no offset.
    const auto position = nearestPosition(
        m_exposures, time, [](const TimeSpan& a, const TimeSpan& b) { return std::fabs((a - b).ToSecondsAsDouble()); });
    if (!position)
        return std::nullopt;
    return *position;
}

TimeSpan CycleTimestamps::crankAngleToTime(const CrankAngle& angle) const
{
    if (m_cdms.empty())
        throw std::out_of_range("no CDM in the cycle");
    const double d = m_settings.degreesPerCycle;
    // Rounds to a whole CDM number counted from -D/2, without interpolating between times. With 36
    // CDMs in 360 degrees, angle -84 gives 96 / 10 = 9.6 and so the CDM at index 10.
    const double number =
        std::round((static_cast<double>(angle) + d / 2) / (d / static_cast<double>(m_settings.cdmsPerCycle.get())));
    const std::size_t last = m_cdms.size() - 1;
    // Clamps while the number is still a double, so the cast to an index cannot go out of range.
    return m_cdms[number >= static_cast<double>(last) ? last : static_cast<std::size_t>(std::max(number, 0.0))];
}

RangeT<TimeSpan> CycleTimestamps::crankAngleSpan(unsigned long cdm) const
{
    if (cdm > m_cdms.size())
        RTE_THROW(OutOfRangeError, QStringLiteral("Invalid increment index"));
    const TimeSpan current = m_cdms.at(cdm);
    const TimeSpan previous = cdm == 0 ? m_cdms.front() : m_cdms[cdm - 1];
    const TimeSpan next = cdm + 1 < m_cdms.size() ? m_cdms[cdm + 1] : m_cdms.back();
    // The span reaches halfway to each neighbour, and the first and last CDM have only their inner
    // half. CDMs at 0, 10 and 14 ms give 5 to 12 ms for the middle one and 0 to 5 ms for the
    // first.
    const TimeSpan lo = current - (current - previous) / 2.0;
    const TimeSpan hi = current + (next - current) / 2.0;
    return RangeT<TimeSpan>(std::min(lo, hi), std::max(lo, hi));
}

std::vector<CrankAngleSample> CycleTimestamps::mapToCrankAngle(const std::vector<TimeSample>& samples) const
{
    if (!m_settings.hasStart())
        return mapToCrankAngleWithStartMissing(samples);
    if (isFullCycle())
        return mapToCrankAngleWithFullCycle(samples);
    return mapToCrankAngleWithEndMissing(samples);
}

std::vector<CrankAngleSample> CycleTimestamps::mapToCrankAngleWithFullCycle(
    const std::vector<TimeSample>& samples) const
{
    // Without CDMs the step would be a division by zero.
    if (m_cdms.empty())
        return {};
    return mapToCrankAngle(samples, m_settings.degreesPerCycle / static_cast<double>(m_cdms.size()), 0);
}

std::vector<CrankAngleSample> CycleTimestamps::mapToCrankAngleWithEndMissing(
    const std::vector<TimeSample>& samples) const
{
    return mapToCrankAngle(samples, m_settings.degreesPerCycle / static_cast<double>(m_settings.cdmsPerCycle.get()), 0);
}

std::vector<CrankAngleSample> CycleTimestamps::mapToCrankAngleWithStartMissing(
    const std::vector<TimeSample>& samples) const
{
    const unsigned long missed = static_cast<unsigned long>(m_settings.cdmsPerCycle.get()) - m_cdms.size();
    return mapToCrankAngle(samples, m_settings.degreesPerCycle / static_cast<double>(m_settings.cdmsPerCycle.get()),
                           missed);
}

std::vector<CrankAngleSample> CycleTimestamps::mapToCrankAngle(const std::vector<TimeSample>& samples, double step,
                                                               unsigned long firstCdmNumber) const
{
    std::vector<CrankAngleSample> result;
    for (std::size_t k = 0; k < m_cdms.size(); ++k)
    {
        const RangeT<TimeSpan> span = crankAngleSpan(k);
        // Drops CDMs whose span the samples do not cover completely, so the result can be shorter
        // than the CDM list. This also ensures that average finds a sample at or after both ends.
        if (samples.empty() || samples.front().timestamp > span.min || span.max > samples.back().timestamp)
            continue;
        const double value = average(samples, span);
        result.emplace_back(CrankAngle(crankAngle(firstCdmNumber + k, step), m_settings.degreesPerCycle), value);
    }
    return result;
}

// CDM 0 stands at -D/2: with 360 degrees and step 10, k = 18 gives 0. The result is unchecked; k
// equal to the nominal count gives D/2, which the CrankAngle constructor refuses.
double CycleTimestamps::crankAngle(unsigned long k, double step) const
{
    return static_cast<double>(k) * step - m_settings.degreesPerCycle / 2.0;
}

double CycleTimestamps::interpolatedAngle(unsigned long k, double step, Percentage p) const
{
    const double base = crankAngle(k, step);
    // In floating point (step + base) - base can differ from step in the last digits, so
    // shortening it may change stored angles slightly.
    return base + (p / 100.0) * ((step + base) - base);
}
} // namespace RTE
