#pragma once

// The timestamp record of a hypersampling recording as the acquisition stores it beside its
// images: "HyperSamplingTimeStamps.bin", read and written, and the older
// "HyperSamplingData.bin", read only. Every failure of reading or writing is reported by
// the result false; members taken over before the failure keep their new values.

#include "Core/Common/Frequency.h"
#include "Core/Common/TimeSpan.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <array>
#include <vector>

class QIODevice;

namespace SetApi
{
class WEXBASE_EXPORT HypersamplingTimestamps
{
public:
    using OpaqueValue = std::array<unsigned char, 8>;

    //! 720 degrees per cycle, unit "ps", everything else zero or empty.
    HypersamplingTimestamps();

    //! folder/"HyperSamplingTimeStamps.bin", else folder/"HyperSamplingData.bin"; false
    //! when neither exists.
    bool load(const QString& folder);
    //! "HyperSamplingTimeStamps.bin" content. RTE::VerificationFailed for a time unit
    //! other than "ps", raised when the first timestamp block is about to be read.
    bool load(QIODevice& device);
    //! "HyperSamplingData.bin" content, in either of its two archive layouts.
    bool loadOldFormat(QIODevice& device);
    //! Replaces folder/"HyperSamplingTimeStamps.bin" through the checked safe write; a
    //! failed save keeps the old file. Timestamps without exposures or without CDMs
    //! cannot be saved.
    bool save(const QString& folder) const;
    bool save(QIODevice& device) const;

    void clearTimestamps();

    //! A timestamp block of the current format from the device's position: empty unless
    //! exactly `count` (> 0) values are there.
    std::vector<RTE::TimeSpan> readVector(QIODevice& device, int count) const;
    bool writeVector(QIODevice& device, const std::vector<RTE::TimeSpan>& times) const;

    const OpaqueValue& opaqueValue() const { return m_opaque; }
    void setOpaqueValue(const OpaqueValue& value) { m_opaque = value; }
    int degreesPerCycle() const { return m_degreesPerCycle; }
    void setDegreesPerCycle(int degrees) { m_degreesPerCycle = degrees; }
    RTE::TimeSpan cycleStart() const { return m_cycleStart; }
    void setCycleStart(RTE::TimeSpan start) { m_cycleStart = start; }
    RTE::Frequency firstFrequency() const { return m_firstFrequency; }
    void setFirstFrequency(RTE::Frequency frequency) { m_firstFrequency = frequency; }
    RTE::Frequency secondFrequency() const { return m_secondFrequency; }
    void setSecondFrequency(RTE::Frequency frequency) { m_secondFrequency = frequency; }
    QString timeUnit() const { return m_timeUnit; }
    void setTimeUnit(const QString& unit) { m_timeUnit = unit; }
    const std::vector<RTE::TimeSpan>& exposures() const { return m_exposures; }
    void setExposures(std::vector<RTE::TimeSpan> times) { m_exposures = std::move(times); }
    const std::vector<RTE::TimeSpan>& cdms() const { return m_cdms; }
    void setCdms(std::vector<RTE::TimeSpan> times) { m_cdms = std::move(times); }

private:
    //! The 324 header bytes followed by both blocks; empty when a block is empty.
    QByteArray encoded() const;

    OpaqueValue m_opaque{};
    int m_degreesPerCycle = 720;
    RTE::TimeSpan m_cycleStart;
    RTE::Frequency m_firstFrequency;
    RTE::Frequency m_secondFrequency;
    QString m_timeUnit = QStringLiteral("ps");
    std::vector<RTE::TimeSpan> m_exposures;
    std::vector<RTE::TimeSpan> m_cdms;
};
} // namespace SetApi
