#pragma once

#include "Core/Common/Constrained.h"
#include "Core/Common/CrankAngle.h"
#include "Core/Common/Frequency.h"
#include "Core/Common/Interval.h"
#include "Core/Common/NamedParm.h"
#include "Core/Common/Range.h"
#include "Core/Common/TimeSpan.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

class QIODevice;

namespace RTE
{
struct ExposureTag
{
};
//! An exposure number: the index of an exposure in the cycle's exposure list.
using Exposure = Hn::NamedParm<unsigned long, ExposureTag>;

//! The timing model of one recorded engine cycle: the time stamps of the CDMs (marks at
//! equal crank-angle steps) and of the image exposures on one time axis, with the crank
//! angle and the PPR step of every exposure computed once at construction.
//!
//! With a cycle of D degrees the cycle starts at -D/2 and the following one at +D/2.
//! Exposures before the first CDM of a full cycle, or of a cycle whose end is missing,
//! get no crank angle; every query by exposure number still addresses that exposure.
class WEXBASE_EXPORT CycleTimestamps
{
public:
    struct WEXBASE_EXPORT Settings
    {
        DegreesPerCycle degreesPerCycle;
        Hn::Constrained<unsigned int, Hn::NotZeroPredicate<unsigned int>> cdmsPerCycle = 720u;
        //! The PPR steps, closed crank-angle intervals in ascending order.
        std::vector<Hn::Interval<CrankAngle>> pprSteps;
        std::optional<TimeSpan> startTime;
        std::optional<TimeSpan> nextStartTime;
        long long absoluteCycle = 0;
        long long cycle = 0;
        //! The angle after the end of a PPR step that still counts towards it; also the
        //! angle after the cycle start before which exposures are skipped.
        CrankAngle minimalPprDistance;

        bool hasStart() const { return startTime.has_value(); }
        bool hasNextStart() const { return nextStartTime.has_value(); }
        //! Throw std::bad_optional_access when unset.
        TimeSpan start() const { return startTime.value(); }
        TimeSpan nextStart() const { return nextStartTime.value(); }
        bool isFullCycle() const { return hasStart() && hasNextStart(); }
        bool isIncomplete() const { return !isFullCycle(); }
        //! nextStartTime - startTime of a full cycle.
        std::optional<TimeSpan> cyclePeriod() const;
        //! Throw std::out_of_range for a step number at or beyond the number of steps.
        CrankAngle pprStart(std::size_t step) const;
        CrankAngle pprEnd(std::size_t step) const;
    };

    //! Validates and computes the crank angles and PPR steps of the exposures. Both time
    //! lists must be in ascending order (LogicError otherwise).
    CycleTimestamps(const Settings& settings, const std::vector<TimeSpan>& cdms,
                    const std::vector<TimeSpan>& exposures);

    // The file "Timestamps.bin" and its two predecessors.
    static CycleTimestamps load(const QString& folder);
    static CycleTimestamps load(QIODevice& device);
    static CycleTimestamps loadLegacyFormat(QIODevice& device);
    static CycleTimestamps loadOldLegacyFormat(QIODevice& device);
    //! Writes folder/Timestamps.bin, which must not exist yet; the file appears only once
    //! it is completely written.
    void store(const QString& folder) const;
    void store(QIODevice& device) const;

    const Settings& settings() const { return m_settings; }

    bool isFullCycle() const { return m_settings.isFullCycle(); }
    bool isIncomplete() const { return m_settings.isIncomplete(); }
    bool isStartMissing() const { return !m_settings.hasStart() && m_settings.hasNextStart(); }
    bool isEndMissing() const { return m_settings.hasStart() && !m_settings.hasNextStart(); }
    bool isPprCycle() const { return !m_settings.pprSteps.empty(); }
    bool isPrePprCycle() const { return m_settings.pprSteps.empty(); }
    DegreesPerCycle degreesPerCycle() const { return m_settings.degreesPerCycle; }
    unsigned int cdmsPerCycle() const { return m_settings.cdmsPerCycle; }
    std::optional<TimeSpan> start() const { return m_settings.startTime; }
    std::optional<TimeSpan> nextStart() const { return m_settings.nextStartTime; }
    std::optional<TimeSpan> cyclePeriod() const { return m_settings.cyclePeriod(); }
    std::size_t cdmCount() const { return m_cdms.size(); }
    std::size_t exposureCount() const { return m_exposures.size(); }
    bool containsExposures() const { return !m_exposures.empty(); }
    long long cycle() const { return m_settings.cycle; }
    long long absoluteCycle() const { return m_settings.absoluteCycle; }
    CrankAngle minimalPprDistance() const { return m_settings.minimalPprDistance; }
    const std::vector<TimeSpan>& cdms() const { return m_cdms; }
    const std::vector<TimeSpan>& exposures() const { return m_exposures; }

    //! Empty for an exposure without crank angle or out of range.
    std::optional<CrankAngle> crankAngleAt(Exposure exposure) const;
    std::optional<TimeSpan> exposureTimeAt(Exposure exposure) const;
    std::optional<unsigned long> pprStepAt(Exposure exposure) const;
    //! Exposure number to PPR step number.
    std::map<unsigned long, unsigned long> exposureToPprMap() const { return m_exposureToPpr; }
    //! The settings' steps; without any, one interval from the first to the last crank
    //! angle (none without crank angles).
    std::vector<Hn::Interval<CrankAngle>> pprSteps() const;
    //! The number of leading exposures to skip in a PPR cycle: those without crank angle
    //! and those less than minimalPprDistance after the cycle start. 0 without PPR steps.
    unsigned long skipCount() const;
    bool isForPprStep(const CrankAngle& angle, const Hn::Interval<CrankAngle>& step) const;

    //! Engine speed over the recorded part of the cycle.
    std::optional<Rpm> rpm() const;
    //! Engine speed between two points; empty when a1 > a2 or t1 >= t2, 0 when a1 == a2.
    std::optional<Rpm> rpm(double a1, double a2, TimeSpan t1, TimeSpan t2) const;
    //! Engine speed around one exposure, from its neighbours.
    std::optional<Rpm> rpmAt(Exposure exposure) const;
    //! The shortest period between consecutive exposures (cached).
    std::optional<TimeSpan> imagePeriod() const;
    std::optional<TimeSpan> minimalCdmDistance() const;
    //! The exposure whose crank angle (or time) is nearest; ties go to the earlier one.
    std::optional<unsigned long> nearestExposure(const CrankAngle& angle) const;
    std::optional<unsigned long> nearestExposure(const TimeSpan& time) const;
    //! The time of the CDM nearest to the angle; std::out_of_range without CDMs.
    TimeSpan crankAngleToTime(const CrankAngle& angle) const;
    //! The time range that belongs to CDM k, from halfway to its predecessor to halfway
    //! to its successor.
    RangeT<TimeSpan> crankAngleSpan(unsigned long cdm) const;
    //! The samples averaged over the span of each CDM that they cover, at the CDM's angle.
    std::vector<CrankAngleSample> mapToCrankAngle(const std::vector<TimeSample>& samples) const;
    std::vector<CrankAngleSample> mapToCrankAngleWithFullCycle(const std::vector<TimeSample>& samples) const;
    std::vector<CrankAngleSample> mapToCrankAngleWithEndMissing(const std::vector<TimeSample>& samples) const;
    std::vector<CrankAngleSample> mapToCrankAngleWithStartMissing(const std::vector<TimeSample>& samples) const;

    //! k * step - D/2.
    double crankAngle(unsigned long k, double step) const;
    //! The angle p percent of the way from crankAngle(k, step) to the next step.
    double interpolatedAngle(unsigned long k, double step, Percentage p) const;

    // Construction steps.
    void validate() const;
    //! Appends the next exposure's angle; InvalidArgumentError "Invalid crank angle" when
    //! it is smaller than the previous one.
    void append(const CrankAngle& angle);
    void precomputeCrankAngles();
    void precomputeFullCycleAngles();
    void precomputeLastCycleAngles();
    void precomputeFirstCycleAngles();
    void precomputePprIndexes();

private:
    //! Position in m_crankAngles of an exposure; empty when it has no crank angle.
    std::optional<std::size_t> anglePosition(unsigned long exposure) const;
    //! Places exposures from `next` on inside [from, to) at interpolated angles from CDM
    //! number k on; returns the first exposure not placed.
    std::size_t placeInInterval(std::size_t next, TimeSpan from, TimeSpan to, unsigned long k, double step);
    std::vector<CrankAngleSample> mapToCrankAngle(const std::vector<TimeSample>& samples, double step,
                                                  unsigned long firstCdmNumber) const;

    Settings m_settings;
    std::vector<TimeSpan> m_cdms;
    std::vector<TimeSpan> m_exposures;
    std::vector<CrankAngle> m_crankAngles;
    //! The exposure number of m_crankAngles[0]: the exposures before it have no angle.
    std::size_t m_firstAngledExposure = 0;
    std::map<unsigned long, unsigned long> m_exposureToPpr;
    mutable std::optional<TimeSpan> m_imagePeriod;
};
} // namespace RTE
