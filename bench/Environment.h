#pragma once

// Sizes of the benchmark data that an environment variable may change.

#include <cstdlib>

namespace Bench
{
//! The positive count in the environment variable `name`, or `fallback` when it is unset,
//! not a number or below `least`.
inline unsigned long countFromEnvironment(const char* name, unsigned long fallback, unsigned long least = 1)
{
    const char* text = std::getenv(name);
    const long count = text != nullptr ? std::atol(text) : 0;
    return count >= 0 && static_cast<unsigned long>(count) >= least ? static_cast<unsigned long>(count) : fallback;
}
} // namespace Bench
