#pragma once

#include "Core/Common/WexbaseExport.h"

#include <string>

namespace RTE
{
//! The longest field width and the most decimals that CreateValueString accepts.
constexpr int maxValueStringWidth = 4096;
constexpr int maxValueStringDecimals = 4096;

//! A number text in the style of printf, always with "." as decimal point.
//!
//! - decimals >= 1: fixed notation with that many decimals in a field of width
//!   characters (right-aligned; a negative width left-aligns). Positive values are
//!   first moved away from zero by half a unit of the last decimal scaled by the
//!   reference (reduced below 1 by tens); an infinite reference adds nothing.
//!   Infinities and NaN get "." and `decimals` zeros appended.
//! - decimals 0: "%g" style; decimals < 0: "%e" style; width is not applied.
//! - Exponents lose their "+" and leading zeros ("1.5e7", "2e-5").
//! - width > 0 and an exponent: the mantissa is shortened digit by digit, each step
//!   rounding half up on the removed digit, until the text fits or has no point.
//!
//! Throws InvalidArgumentError when |width| exceeds maxValueStringWidth or decimals
//! exceeds maxValueStringDecimals.
WEXBASE_EXPORT std::string CreateValueString(double value, int width, int decimals, double reference);
} // namespace RTE
