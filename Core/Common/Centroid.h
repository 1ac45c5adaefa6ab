#pragma once

#include "Core/Common/Point.h"
#include "Core/Common/WexbaseExport.h"

#include <vector>

namespace RTE
{
//! The mean of the points, or with weights (one per point) their weighted mean. A zero
//! divisor (no points, or weights adding up to exactly zero) returns the undivided sum.
//! Throws RTE::VerificationFailed "Size of points and weights not identical" when the
//! weights are neither empty nor one per point.
WEXBASE_EXPORT Math::Point2T<double> ComputeCentroid2d(const std::vector<Math::Point2T<double>>& points,
                                                       const std::vector<double>& weights);
WEXBASE_EXPORT Math::Point3T<double> ComputeCentroid3d(const std::vector<Math::Point3T<double>>& points,
                                                       const std::vector<double>& weights);
} // namespace RTE
