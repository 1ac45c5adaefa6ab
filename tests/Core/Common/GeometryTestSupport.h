#pragma once

// Helpers shared by the tests of the geometry values.

#include <sstream>
#include <string>

namespace GeometryTest
{
//! What operator<< writes to a stream with default formatting.
template <typename Value>
std::string text(const Value& value)
{
    std::ostringstream stream;
    stream << value;
    return stream.str();
}
} // namespace GeometryTest
