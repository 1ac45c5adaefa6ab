#pragma once

// The image the codec benchmarks work on: 2560 x 2160 unsigned 16-bit pixels,
// little-endian, a smooth gradient plus noise as a camera records it. The noise has a
// standard deviation of 12 counts by default; 40 counts is the noise of the frames that
// comparisons with other software use, so that their ratios can be set side by side.

#include "bench/Environment.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace Bench
{
inline constexpr int ImageWidth = 2560;
inline constexpr int ImageHeight = 2160;
inline constexpr int DefaultNoise = 12;
inline constexpr int PeerNoise = 40;

inline std::vector<unsigned char> makeSyntheticImage(int noiseSigma)
{
    std::vector<unsigned char> image(2ul * ImageWidth * ImageHeight);
    std::mt19937 random(2026);
    std::normal_distribution<double> noise(0.0, double(noiseSigma));
    for (int y = 0; y < ImageHeight; ++y)
        for (int x = 0; x < ImageWidth; ++x)
        {
            const double value = 400.0 + 1800.0 * x / ImageWidth + 900.0 * y / ImageHeight + noise(random);
            const auto word = static_cast<std::uint16_t>(std::clamp(value, 0.0, 65535.0));
            const std::size_t i = 2ul * (static_cast<std::size_t>(y) * ImageWidth + x);
            image[i] = static_cast<unsigned char>(word & 0xFF);
            image[i + 1] = static_cast<unsigned char>(word >> 8);
        }
    return image;
}

//! The image with noise of the given standard deviation, made once per deviation.
inline const std::vector<unsigned char>& syntheticImage(int noiseSigma = DefaultNoise)
{
    static std::map<int, std::vector<unsigned char>> images;
    auto found = images.find(noiseSigma);
    if (found == images.end())
        found = images.emplace(noiseSigma, makeSyntheticImage(noiseSigma)).first;
    return found->second;
}
//! The frames of the buffer-file benchmarks ("WEX_BENCH_FRAMES", 40 by default), the bytes
//! of one synthetic frame and of all of them.
inline unsigned int cameraFrameCount()
{
    return static_cast<unsigned int>(countFromEnvironment("WEX_BENCH_FRAMES", 40));
}
inline std::uint64_t cameraFrameBytes()
{
    return syntheticImage().size();
}
inline std::uint64_t cameraTotalBytes()
{
    return cameraFrameBytes() * cameraFrameCount();
}

} // namespace Bench
