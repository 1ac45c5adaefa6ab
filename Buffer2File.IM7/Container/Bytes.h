#pragma once

// Little-endian values in the byte strings of records. Every field of these files is
// little-endian; the planes' memory is written and read as it lies, which this machine
// shares.

#include <boost/endian/conversion.hpp>

#include <bit>
#include <cstring>
#include <string>
#include <type_traits>

namespace IM7Container
{
static_assert(std::endian::native == std::endian::little,
              "plane memory is written and read as it lies: the files are little-endian");

//! The value of type T stored little-endian at `bytes`.
template <typename T>
T loadLE(const void* bytes)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return boost::endian::endian_load<T, sizeof(T), boost::endian::order::little>(
        static_cast<const unsigned char*>(bytes));
}

//! Stores the value little-endian at `bytes`.
template <typename T>
void storeLE(void* bytes, T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    boost::endian::endian_store<T, sizeof(T), boost::endian::order::little>(static_cast<unsigned char*>(bytes), value);
}

//! Appends the value little-endian to a record's bytes.
template <typename T>
void appendLE(std::string& bytes, T value)
{
    char raw[sizeof(T)];
    storeLE<T>(raw, value);
    bytes.append(raw, sizeof(T));
}
} // namespace IM7Container
