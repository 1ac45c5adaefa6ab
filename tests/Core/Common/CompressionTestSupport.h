#pragma once

#include "Core/Common/Compression.h"
#include "Core/Common/WordImages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace CompressionTest
{
using Bytes = std::vector<std::uint8_t>;

//! One codec under test: its registered type, description and a way to make one.
struct CodecCase
{
    std::string type;
    std::string description;
    std::function<std::unique_ptr<RTE::I_Compression>()> make;
};

//! The codecs built in this folder, constructed directly.
std::vector<CodecCase> directCodecs();

//! Reproducible pseudo-random bytes.
inline Bytes randomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(byte(engine));
    return bytes;
}

//! Image-like 12-bit samples: a gradient with some noise, compressible but not trivial.
inline Bytes imageLikeBytes(std::size_t words, std::uint32_t seed)
{
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> noise(-8, 8);
    std::vector<std::uint16_t> values(words);
    for (std::size_t i = 0; i < words; ++i)
        values[i] = static_cast<std::uint16_t>((i * 7 % 4000) + 40 + noise(engine));
    return WordImages::toBytes(values);
}

//! Compresses into a destination of GetCompressionSizeLimit bytes; fails the test on error.
Bytes compressed(RTE::I_Compression& codec, const Bytes& source);
//! Decompresses into a destination of exactly `capacity` bytes; returns the result code.
int decompressInto(RTE::I_Compression& codec, const Bytes& source, std::size_t capacity, Bytes& out);
} // namespace CompressionTest
