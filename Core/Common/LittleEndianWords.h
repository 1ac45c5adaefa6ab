#pragma once

#include <cstdint>

namespace RTE::Detail
{
//! The unsigned 16-bit little-endian word at bytes[0..1].
inline std::uint16_t loadWordLE(const unsigned char* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

//! Stores the unsigned 16-bit word little-endian at bytes[0..1].
inline void storeWordLE(unsigned char* bytes, std::uint16_t word)
{
    bytes[0] = static_cast<unsigned char>(word);
    bytes[1] = static_cast<unsigned char>(word >> 8);
}
} // namespace RTE::Detail
