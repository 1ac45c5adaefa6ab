#pragma once

#include "Core/Common/WexbaseExport.h"

namespace Interpolation
{
//! Interpolates inside one grid cell at the fractions (fx, fy) from its corner values at
//! (0,0), (1,0), (0,1), (1,1), using only the corners marked valid: with all four valid
//! (or none) the plain bilinear value, with one valid that value, with two on one edge the
//! linear interpolation along it, and otherwise a finer bilinear interpolation in the
//! quadrant over the corners, the edge midpoints and the mean of the valid corners.
//! The value is always written; the result says whether the corner of the quadrant that
//! holds the position (fractions of 0.5 count to the upper half) is valid.
WEXBASE_EXPORT bool BilinearInterpolationGetMaskedValue(double fx, double fy, double value00, double value10,
                                                        double value01, double value11, bool valid00, bool valid10,
                                                        bool valid01, bool valid11, double& value);
} // namespace Interpolation
