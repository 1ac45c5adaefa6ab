#pragma once

// Sizes compared field by field in assertions.

#include "Core/Common/Size.h"

#include <ostream>

namespace Math
{
inline bool operator==(const Size2T<unsigned int>& a, const Size2T<unsigned int>& b)
{
    return a.width == b.width && a.height == b.height;
}

inline void PrintTo(const Size2T<unsigned int>& size, std::ostream* out)
{
    *out << size.width << " x " << size.height;
}
} // namespace Math
