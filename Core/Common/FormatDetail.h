#pragma once

// The trailing-zero removal that the number formats share; internal to the library.

#include <QString>

namespace Common
{
//! A fixed-notation text without its trailing fraction zeros and then without a
//! trailing point ("2.500" gives "2.5", "3.000" gives "3"); texts without a point
//! stay as they are.
QString withoutTrailingZeros(QString text);
} // namespace Common
