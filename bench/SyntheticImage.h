#pragma once

// The image the codec benchmarks work on: 2560 x 2160 unsigned 16-bit pixels,
// little-endian, a smooth gradient plus noise as a camera records it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace Bench
{
inline constexpr int ImageWidth = 2560;
inline constexpr int ImageHeight = 2160;

inline const std::vector<unsigned char>& syntheticImage()
{
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> image(2ul * ImageWidth * ImageHeight);
        std::mt19937 random(2026);
        std::normal_distribution<double> noise(0.0, 12.0);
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
    }();
    return bytes;
}
} // namespace Bench
