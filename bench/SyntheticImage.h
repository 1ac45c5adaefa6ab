#pragma once

// The image the codec benchmarks work on: 2560 x 2160 unsigned 16-bit pixels,
// little-endian, a smooth gradient plus noise as a camera records it. The noise has a
// standard deviation of 12 counts by default; 40 counts is the noise of the frames that
// comparisons with other software use, so that their ratios can be set side by side.

#include "bench/Environment.h"

#include <algorithm>
#include <cmath>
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
//! A particle image as a PIV camera records it: a dark background of 100 counts with noise
//! of 4 counts and bright Gaussian spots of 1.5 pixels radius and up to 3000 counts, one per
//! 64 pixels on average. Its statistics differ from the gradient images' (long runs of low
//! values, sparse peaks), so that codec figures are not measured only on the data the
//! codecs were tuned on.
inline std::vector<unsigned char> makeParticleImage()
{
    std::vector<double> values(std::size_t(ImageWidth) * ImageHeight);
    std::mt19937 random(4711);
    std::normal_distribution<double> noise(0.0, 4.0);
    for (double& value : values)
        value = 100.0 + noise(random);
    std::uniform_real_distribution<double> x(0.0, ImageWidth), y(0.0, ImageHeight), peak(200.0, 3000.0);
    const std::size_t particles = values.size() / 64;
    for (std::size_t p = 0; p < particles; ++p)
    {
        const double cx = x(random), cy = y(random), height = peak(random);
        for (int py = std::max(0, int(cy) - 3); py <= std::min(ImageHeight - 1, int(cy) + 3); ++py)
            for (int px = std::max(0, int(cx) - 3); px <= std::min(ImageWidth - 1, int(cx) + 3); ++px)
            {
                const double dx = px - cx, dy = py - cy;
                values[std::size_t(py) * ImageWidth + px] += height * std::exp(-(dx * dx + dy * dy) / (2 * 1.5 * 1.5));
            }
    }
    std::vector<unsigned char> image(2 * values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const auto word = static_cast<std::uint16_t>(std::clamp(values[i], 0.0, 65535.0));
        image[2 * i] = static_cast<unsigned char>(word & 0xFF);
        image[2 * i + 1] = static_cast<unsigned char>(word >> 8);
    }
    return image;
}

inline const std::vector<unsigned char>& particleImage()
{
    static const std::vector<unsigned char> image = makeParticleImage();
    return image;
}

//! Frame `index` of a recording: the gradient of the synthetic image, lit a little more or
//! less from frame to frame, with noise of about 12 counts drawn anew for every frame (a sum
//! of four uniform values from a fast generator seeded by the index), so that no two frames
//! share their bytes, as in a camera's recording. Written into `pixels` (little-endian words).
inline void makeCameraFrame(unsigned int index, std::uint16_t* pixels)
{
    std::uint64_t state = 0x9E3779B97F4A7C15ull * (index + 1);
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // Four bytes summed: mean 510, standard deviation about 147; scaled to 12 counts.
    constexpr double Scale = 12.0 / 147.8;
    const double light = 1.0 + 0.01 * double(index % 7);
    for (int y = 0; y < ImageHeight; ++y)
        for (int x = 0; x < ImageWidth; ++x)
        {
            const std::uint64_t r = next();
            const double noise =
                (double((r & 0xFF) + ((r >> 8) & 0xFF) + ((r >> 16) & 0xFF) + ((r >> 24) & 0xFF)) - 510.0) * Scale;
            const double value = light * (400.0 + 1800.0 * x / ImageWidth + 900.0 * y / ImageHeight) + noise;
            pixels[std::size_t(y) * ImageWidth + x] = static_cast<std::uint16_t>(std::clamp(value, 0.0, 65535.0));
        }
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
