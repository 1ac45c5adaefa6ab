#pragma once

// The analog traces of a hypersampled engine recording: the raw set's A/D converter traces
// are loaded once, resampled from time to crank angle with the recording's cycle
// timestamps, handed out as crank-angle traces, and cut into the snippet that belongs to
// each image the hypersampling set hands out, in place of the image's own device-data trace.

#include "Core/Common/CrankAngle.h"
#include "Core/Common/CycleTimestamps.h"
#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace BufferApi
{
class I_Buffer;
}

namespace DataObjects
{
class I_Trace;
}

namespace SetApi
{
class I_Set;

namespace Private
{
class WEXBASE_EXPORT HypersampledTraces
{
public:
    struct WEXBASE_EXPORT CachedTrace
    {
        CachedTrace();
        CachedTrace(const Hn::LinearScale& yScale, const std::vector<RTE::CrankAngleSample>& samples);

        Hn::LinearScale yScale;
        std::vector<RTE::CrankAngleSample> samples;
        QString name;
    };

    //! RTE::InvalidArgumentError "Pointer may not be NULL (...)" for a null raw set. Loads nothing.
    HypersampledTraces(std::shared_ptr<I_Set> rawSet, const RTE::CycleTimestamps& timestamps);
    HypersampledTraces(const HypersampledTraces&) = delete;
    HypersampledTraces& operator=(const HypersampledTraces&) = delete;
    ~HypersampledTraces();

    //! Whether the raw set has no traces; asked on every call.
    bool empty() const;
    bool canMapToCA() const;
    //! The raw traces over time when the timestamps hold fewer than two CDMs; otherwise
    //! new crank-angle traces of the resampled ones. RTE::InvalidArgumentError "Invalid
    //! unit for ADC trace: %1" from the call that resamples a trace over another time unit.
    std::vector<std::shared_ptr<DataObjects::I_Trace>> traces() const;

    //! The crank-angle window of the minimal PPR distance around the angle when there is
    //! one and the timestamps hold CDMs, otherwise the time window around the exposure.
    void addSnippetsTo(BufferApi::I_Buffer& buffer, unsigned int exposure,
                       const std::optional<RTE::CrankAngle>& angle) const;
    //! Inclusive crank-angle window of the given width around the centre.
    void addSnippetsTo(BufferApi::I_Buffer& buffer, const RTE::CrankAngle& centre, const RTE::CrankAngle& width) const;
    //! The image period around the exposure's time, cut at the points of the first trace.
    void addSnippetsTo(BufferApi::I_Buffer& buffer, unsigned int exposure) const;

private:
    void cacheTraces() const;

    std::shared_ptr<I_Set> m_rawSet;
    RTE::CycleTimestamps m_cycleTimestamps;
    mutable std::mutex m_mutex;
    mutable std::vector<CachedTrace> m_cachedTraces;
    mutable std::vector<std::shared_ptr<DataObjects::I_Trace>> m_rawTraces;
    //! The leading cached entries that were resampled; a unit failure stops before the rest.
    mutable std::size_t m_resampled = 0;
    mutable bool m_cached = false;
};
} // namespace Private
} // namespace SetApi
