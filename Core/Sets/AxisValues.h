#pragma once

// The values of a buffer on the index axes of its set, read from its attributes: the
// acquisition time series value of the first frame (microseconds) and the crank-angle
// phase "AcqPhase". Shared by the common base of the set types and the index lookups.

#include "Core/DataObjects/AcquisitionTimes.h"
#include "Core/DataObjects/AttributeTools.h"
#include "Core/DataObjects/GlobalAndFrameAttributes.h"

#include "Core/Common/NumberConversion.h"

#include <optional>
#include <stdexcept>

namespace SetApi::AxisValues
{
inline const std::string AcqPhase = "AcqPhase";

inline bool hasTimeSeries(const DataObjects::GlobalAndFrameAttributes& attributes)
{
    return !attributes.frameAttributes.empty() && DataObjects::HasAcqTimeSeries(attributes.frameAttributes.front());
}

inline std::optional<double> timeSeriesOf(const DataObjects::GlobalAndFrameAttributes& attributes)
{
    if (!hasTimeSeries(attributes))
        return std::nullopt;
    return DataObjects::GetAcqTimeSeries(attributes.frameAttributes.front());
}

//! None without "AcqPhase" or when its text is no number.
inline std::optional<double> phaseOf(const DataObjects::GlobalAndFrameAttributes& attributes)
{
    if (!DataObjects::containsAttribute(attributes, AcqPhase))
        return std::nullopt;
    try
    {
        return RTE::toDouble(DataObjects::getAttributeValue(attributes, AcqPhase));
    }
    catch (const std::invalid_argument&)
    {
        return std::nullopt;
    }
    catch (const std::out_of_range&)
    {
        return std::nullopt;
    }
}
} // namespace SetApi::AxisValues
