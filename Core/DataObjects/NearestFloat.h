#pragma once

// Rounding of double values to float where a caller hands doubles to float storage.

#include <cfloat>
#include <cmath>
#include <limits>

namespace DataObjects::Private
{
//! The float nearest to the value (ties to even), as IEEE rounding gives it: infinite from
//! FLT_MAX plus half its unit in the last place on, FLT_MAX below that; NaN stays NaN. A
//! plain cast of a value beyond the float range is undefined.
inline float NearestFloat(double value)
{
    constexpr double overflow = static_cast<double>(FLT_MAX) + 0x1p103;
    if (std::isnan(value) || std::abs(value) <= static_cast<double>(FLT_MAX))
        return static_cast<float>(value);
    const float magnitude = std::abs(value) >= overflow ? std::numeric_limits<float>::infinity() : FLT_MAX;
    return value < 0 ? -magnitude : magnitude;
}
} // namespace DataObjects::Private
