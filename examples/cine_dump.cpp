// Prints what the cine reader sees in a cine file: the file header, the bitmap header and
// the setup block as labelled lines, the tagged blocks' exposure times and time stamps, and
// a summary of every stored image (its number, kind and smallest, largest and mean value).
//
// Usage: cine_dump FILE.cine [images]   (at most `images` images are summarised, default 10)

#include "Core/Sets/Cine/CineReader.h"

#include "Core/Common/Exception.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <numeric>

namespace
{
template <typename Values>
void summarise(std::int64_t number, const char* kind, const Values& values)
{
    if (values.empty())
    {
        std::printf("image %lld: %s, empty\n", static_cast<long long>(number), kind);
        return;
    }
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    std::printf("image %lld: %s, %zu values, min %u, max %u, mean %.2f\n", static_cast<long long>(number), kind,
                values.size(), unsigned(*low), unsigned(*high), mean);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: cine_dump FILE.cine [images]\n");
        return 2;
    }
    const long limit = argc > 2 ? std::atol(argv[2]) : 10;
    try
    {
        SetApi::Cine::Loader loader(QString::fromLocal8Bit(argv[1]));
        std::cout << loader.fileHeader() << loader.bitmapHeader() << loader.setup();
        const auto& exposures = loader.setup().exposureTimes();
        const auto& stamps = loader.setup().timeStamps();
        std::printf("exposure times: %zu, time stamps: %zu\n", exposures.size(), stamps.size());
        for (std::size_t i = 0; i < std::min<std::size_t>(exposures.size(), std::size_t(limit)); ++i)
            std::printf("  exposure %zu: %g s\n", i, double(exposures[i]));
        for (std::size_t i = 0; i < std::min<std::size_t>(stamps.size(), std::size_t(limit)); ++i)
            std::printf("  time %zu: %.9f s\n", i, stamps[i]);
        const std::int64_t first = loader.fileHeader().firstImageNo;
        const std::int64_t count = std::min<std::int64_t>(std::int64_t(loader.imageOffsets().size()), limit);
        for (std::int64_t n = first; n < first + count; ++n)
        {
            const SetApi::Cine::Image image = loader(n);
            if (image.isWordImage())
                summarise(n, "16-bit", image.words());
            else
                summarise(n, "8-bit", image.bytes());
        }
    }
    catch (const RTE::Exception& error)
    {
        std::fprintf(stderr, "cine_dump: %s\n", error.what());
        return 1;
    }
    return 0;
}
