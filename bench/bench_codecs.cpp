// Throughput of the compression codecs on a synthetic camera image, each beside
// the plain library call on the same bytes.
//
// The image is 2560 x 2160 unsigned 16-bit pixels: a smooth gradient plus noise.
// Each pack type of a buffer file gets a "Pack" and an "Unpack" benchmark through
// the codec that the plug-in factory creates for it, and, where a plain library
// does the same work, a "PackReference" and "UnpackReference" beside it. Bytes
// per second always count the unpacked image bytes.

#include "Core/Common/Compression.h"
#include "Core/Common/PluginFactory.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int Width = 2560;
constexpr int Height = 2160;

using Bytes = std::vector<unsigned char>;

const Bytes& image()
{
    static const Bytes bytes = [] {
        Bytes out(static_cast<std::size_t>(Width) * Height * 2);
        std::mt19937 random(2026);
        std::normal_distribution<double> noise(0.0, 12.0);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
            {
                const double value = 400.0 + 1800.0 * x / Width + 900.0 * y / Height + noise(random);
                const auto word = static_cast<std::uint16_t>(std::clamp(value, 0.0, 65535.0));
                const std::size_t i = (static_cast<std::size_t>(y) * Width + x) * 2;
                out[i] = static_cast<unsigned char>(word & 0xFF);
                out[i + 1] = static_cast<unsigned char>(word >> 8);
            }
        return out;
    }();
    return bytes;
}

// The plain library call that does a codec's work, if there is one. Each
// function returns the bytes written into the destination of `capacity` bytes.
struct Reference
{
    const char* name;
    unsigned long (*bound)(unsigned long size);
    unsigned long (*pack)(const Bytes& source, unsigned char* destination, unsigned long capacity);
    unsigned long (*unpack)(const Bytes& source, unsigned char* destination, unsigned long capacity);
};

const Reference memcpyReference{
    "memcpy", [](unsigned long n) { return n; },
    [](const Bytes& s, unsigned char* d, unsigned long) {
        std::memcpy(d, s.data(), s.size());
        return static_cast<unsigned long>(s.size());
    },
    [](const Bytes& s, unsigned char* d, unsigned long) {
        std::memcpy(d, s.data(), s.size());
        return static_cast<unsigned long>(s.size());
    }};

const Reference zlibReference{
    "zlib", [](unsigned long n) { return static_cast<unsigned long>(compressBound(n)); },
    [](const Bytes& s, unsigned char* d, unsigned long capacity) {
        uLongf length = capacity;
        return compress(d, &length, s.data(), s.size()) == Z_OK ? length : 0ul;
    },
    [](const Bytes& s, unsigned char* d, unsigned long capacity) {
        uLongf length = capacity;
        return uncompress(d, &length, s.data(), s.size()) == Z_OK ? length : 0ul;
    }};

const Reference lz4Reference{
    "LZ4", [](unsigned long n) { return static_cast<unsigned long>(LZ4_compressBound(static_cast<int>(n))); },
    [](const Bytes& s, unsigned char* d, unsigned long capacity) {
        const int n = LZ4_compress_default(reinterpret_cast<const char*>(s.data()), reinterpret_cast<char*>(d),
                                           static_cast<int>(s.size()), static_cast<int>(capacity));
        return static_cast<unsigned long>(std::max(n, 0));
    },
    [](const Bytes& s, unsigned char* d, unsigned long capacity) {
        const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(s.data()), reinterpret_cast<char*>(d),
                                          static_cast<int>(s.size()), static_cast<int>(capacity));
        return static_cast<unsigned long>(std::max(n, 0));
    }};

// A pack type of the buffer files: the codec it selects, the settings that
// matter, and the plain library call beside it (null when there is none).
struct PackType
{
    int code;
    const char* codec;
    RTE::ParameterMap settings;
    const Reference* reference;
};

std::vector<PackType> packTypes()
{
    return {
        {0, "Uncompressed", {}, &memcpyReference},
        {2, "Zlib", {}, &zlibReference},
        {20, "LZ4", {}, &lz4Reference},
    };
}

std::unique_ptr<RTE::I_Compression> createCodec(const PackType& type)
{
    std::unique_ptr<RTE::I_Plugin> plugin =
        RTE::C_PluginFactory::GetInstance()->CreatePluginObjectPtr(RTE::CompressionPluginName, type.codec);
    auto* codec = dynamic_cast<RTE::I_Compression*>(plugin.get());
    if (codec == nullptr)
        return nullptr;
    plugin.release();
    std::unique_ptr<RTE::I_Compression> owned(codec);
    RTE::ParameterMap settings = type.settings;
    settings["Columns"] = Width;
    settings["Rows"] = Height;
    owned->SetParameters(settings);
    return owned;
}

//! "Pack/2/Zlib", "PackReference/2/zlib", ...: the pack type sorts beside its reference.
std::string label(const char* what, const PackType& type, const char* name)
{
    return std::string(what) + "/" + std::to_string(type.code) + "/" + name;
}

void finish(benchmark::State& state, unsigned long packedSize)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image().size()));
    state.counters["ratio"] = packedSize == 0 ? 0.0 : static_cast<double>(image().size()) / static_cast<double>(packedSize);
}

void codecPack(benchmark::State& state, const PackType& type)
{
    const auto codec = createCodec(type);
    if (!codec)
    {
        state.SkipWithError("codec not registered");
        return;
    }
    const Bytes& source = image();
    Bytes destination(codec->GetCompressionSizeLimit(source.size()));
    unsigned long size = 0;
    for (auto _ : state)
    {
        size = destination.size();
        const int code = codec->Compress(source.data(), source.size(), destination.data(), size);
        if (code != 0)
        {
            state.SkipWithError(codec->GetErrorMessage(code).c_str());
            return;
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    finish(state, size);
}

void codecUnpack(benchmark::State& state, const PackType& type)
{
    const auto codec = createCodec(type);
    if (!codec)
    {
        state.SkipWithError("codec not registered");
        return;
    }
    const Bytes& source = image();
    Bytes packed(codec->GetCompressionSizeLimit(source.size()));
    unsigned long packedSize = packed.size();
    if (codec->Compress(source.data(), source.size(), packed.data(), packedSize) != 0)
    {
        state.SkipWithError("packing failed");
        return;
    }
    packed.resize(packedSize);
    Bytes destination(source.size());
    for (auto _ : state)
    {
        unsigned long size = destination.size();
        const int code = codec->Decompress(packed.data(), packed.size(), destination.data(), size);
        if (code != 0)
        {
            state.SkipWithError(codec->GetErrorMessage(code).c_str());
            return;
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    finish(state, packedSize);
}

void referencePack(benchmark::State& state, const Reference& reference)
{
    const Bytes& source = image();
    Bytes destination(reference.bound(source.size()));
    unsigned long size = 0;
    for (auto _ : state)
    {
        size = reference.pack(source, destination.data(), destination.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    if (size == 0)
        state.SkipWithError("reference packing failed");
    finish(state, size);
}

void referenceUnpack(benchmark::State& state, const Reference& reference)
{
    const Bytes& source = image();
    Bytes packed(reference.bound(source.size()));
    const unsigned long packedSize = reference.pack(source, packed.data(), packed.size());
    packed.resize(packedSize);
    Bytes destination(source.size());
    unsigned long size = 0;
    for (auto _ : state)
    {
        size = reference.unpack(packed, destination.data(), destination.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    if (size != source.size())
        state.SkipWithError("reference unpacking failed");
    finish(state, packedSize);
}
} // namespace

int main(int argc, char** argv)
{
    static const std::vector<PackType> types = packTypes();
    for (const PackType& type : types)
    {
        benchmark::RegisterBenchmark(label("Pack", type, type.codec).c_str(), codecPack, type)->Unit(benchmark::kMillisecond);
        if (type.reference != nullptr)
            benchmark::RegisterBenchmark(label("PackReference", type, type.reference->name).c_str(), referencePack,
                                         *type.reference)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(label("Unpack", type, type.codec).c_str(), codecUnpack, type)->Unit(benchmark::kMillisecond);
        if (type.reference != nullptr)
            benchmark::RegisterBenchmark(label("UnpackReference", type, type.reference->name).c_str(), referenceUnpack,
                                         *type.reference)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
