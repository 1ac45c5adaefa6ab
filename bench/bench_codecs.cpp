// Throughput of the compression codecs on a synthetic camera image, each beside
// the plain library call on the same bytes.
//
// The image is 2560 x 2160 unsigned 16-bit pixels: a smooth gradient plus noise of a
// standard deviation of 12 counts ("sigma:12") or 40 ("sigma:40", the frames of peer
// comparisons), or a particle image ("particles": sparse bright spots on a dark, noisy
// background). The goal of each codec against the library call it wraps is set on the
// particle image, data the codecs were not tuned on; on the gradient images the ratios
// are information. Each pack type of a buffer file gets a "Pack" and an "Unpack" benchmark
// through the codec that the plug-in factory creates for it, and a "PackReference" and
// "UnpackReference" beside it: the plain library call that does the same work (memcpy,
// zlib, LZ4); the word codecs, which no library implements, run beside a memory copy,
// zlib and LZ4 on the same frame. Bytes per second always count the unpacked image
// bytes; the ratio table at the end sets each codec beside its references. The goal rows
// (zlib and LZ4 on the particle image) run paired: the codec and its library call once each
// in every iteration, in alternating order.

#include "Core/Common/Compression.h"
#include "bench/RatioTable.h"
#include "bench/SyntheticImage.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int Width = Bench::ImageWidth;
constexpr int Height = Bench::ImageHeight;

using Bytes = std::vector<unsigned char>;

//! The image the running benchmark works on: the noise of a gradient image, or
//! ParticleImage.
constexpr int ParticleImage = 0;
int currentNoise = Bench::DefaultNoise;

const Bytes& image()
{
    return currentNoise == ParticleImage ? Bench::particleImage() : Bench::syntheticImage(currentNoise);
}

std::string imageName(int noise)
{
    return noise == ParticleImage ? "particles" : "sigma:" + std::to_string(noise);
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

const Reference memcpyReference{"memcpy", [](unsigned long n) { return n; },
                                [](const Bytes& s, unsigned char* d, unsigned long) {
                                    std::memcpy(d, s.data(), s.size());
                                    return static_cast<unsigned long>(s.size());
                                },
                                [](const Bytes& s, unsigned char* d, unsigned long) {
                                    std::memcpy(d, s.data(), s.size());
                                    return static_cast<unsigned long>(s.size());
                                }};

const Reference zlibReference{"zlib", [](unsigned long n) { return static_cast<unsigned long>(compressBound(n)); },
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
// matter, and the plain library calls beside it. The first reference does the
// codec's own work; the word codecs, which no library implements, have a memory copy
// there and zlib and LZ4 after it.
struct PackType
{
    int code;
    const char* codec;
    RTE::ParameterMap settings;
    std::vector<const Reference*> references;
};

std::vector<PackType> packTypes()
{
    const std::vector<const Reference*> wordReferences{&memcpyReference, &zlibReference, &lz4Reference};
    return {
        {0, "Uncompressed", {}, {&memcpyReference}},
        {1, "IMX", {{"Parallel", false}}, wordReferences},
        {2, "Zlib", {}, {&zlibReference}},
        {3, "FixedBitsOfWord", {{"FixedBits", 12}, {"FixedStart", 0}, {"FixedWrapping", false}}, wordReferences},
        {19, "IMX", {{"Parallel", true}}, wordReferences},
        {20, "LZ4", {}, {&lz4Reference}},
    };
}

std::unique_ptr<RTE::I_Compression> createCodec(const PackType& type)
{
    std::unique_ptr<RTE::I_Compression> codec = RTE::CreateCompression(type.codec);
    if (codec)
    {
        RTE::ParameterMap settings = type.settings;
        settings["Columns"] = Width;
        settings["Rows"] = Height;
        codec->SetParameters(settings);
    }
    return codec;
}

//! "Pack/2/Zlib/sigma:12", "PackReference/2/zlib/particles", ...: the pack type sorts
//! beside its references.
std::string label(const char* what, const PackType& type, const char* name, int noise)
{
    return std::string(what) + "/" + std::to_string(type.code) + "/" + name + "/" + imageName(noise);
}

//! Bytes per second of the unpacked image, and the compression ratio.
void finish(benchmark::State& state, unsigned long packedSize)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image().size()));
    state.counters["ratio"] =
        packedSize == 0 ? 0.0 : static_cast<double>(image().size()) / static_cast<double>(packedSize);
}

using CodecOperation = int (RTE::I_Compression::*)(const unsigned char*, unsigned long, unsigned char*, unsigned long&);

//! Runs Compress or Decompress of `codec` from `input` into `output` in the timing loop;
//! false (and the benchmark marked failed) when the codec reports an error.
bool timeCodec(benchmark::State& state, RTE::I_Compression& codec, CodecOperation operation, const Bytes& input,
               Bytes& output)
{
    for (auto _ : state)
    {
        unsigned long size = output.size();
        const int code = (codec.*operation)(input.data(), input.size(), output.data(), size);
        if (code != 0)
        {
            state.SkipWithError(codec.GetErrorMessage(code).c_str());
            return false;
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    return true;
}

//! The image packed by `codec`; empty (and the benchmark marked failed) on an error.
Bytes packedImage(benchmark::State& state, RTE::I_Compression& codec)
{
    Bytes packed(codec.GetCompressionSizeLimit(image().size()));
    unsigned long size = packed.size();
    if (codec.Compress(image().data(), image().size(), packed.data(), size) != 0)
    {
        state.SkipWithError("packing failed");
        return {};
    }
    packed.resize(size);
    return packed;
}

void codecPack(benchmark::State& state, const PackType& type)
{
    const auto codec = createCodec(type);
    if (!codec)
    {
        state.SkipWithError("codec not registered");
        return;
    }
    Bytes destination(codec->GetCompressionSizeLimit(image().size()));
    const Bytes packed = packedImage(state, *codec);
    if (!packed.empty() && timeCodec(state, *codec, &RTE::I_Compression::Compress, image(), destination))
        finish(state, packed.size());
}

void codecUnpack(benchmark::State& state, const PackType& type)
{
    const auto codec = createCodec(type);
    if (!codec)
    {
        state.SkipWithError("codec not registered");
        return;
    }
    const Bytes packed = packedImage(state, *codec);
    Bytes destination(image().size());
    if (!packed.empty() && timeCodec(state, *codec, &RTE::I_Compression::Decompress, packed, destination))
        finish(state, packed.size());
}

using ReferenceCall = unsigned long (*)(const Bytes& source, unsigned char* destination, unsigned long capacity);

//! Runs a plain library call in the timing loop; it must produce `expected` bytes.
void timeReference(benchmark::State& state, ReferenceCall call, const Bytes& input, Bytes& output,
                   unsigned long expected, unsigned long packedSize)
{
    unsigned long size = 0;
    for (auto _ : state)
    {
        size = call(input, output.data(), output.size());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    if (size == 0 || size != expected)
        state.SkipWithError("reference call failed");
    else
        finish(state, packedSize);
}

void referencePack(benchmark::State& state, const Reference& reference)
{
    Bytes packed(reference.bound(image().size()));
    const unsigned long packedSize = reference.pack(image(), packed.data(), packed.size());
    timeReference(state, reference.pack, image(), packed, packedSize, packedSize);
}

void referenceUnpack(benchmark::State& state, const Reference& reference)
{
    Bytes packed(reference.bound(image().size()));
    packed.resize(reference.pack(image(), packed.data(), packed.size()));
    Bytes destination(image().size());
    timeReference(state, reference.unpack, packed, destination, image().size(), packed.size());
}

//! The codec's Compress (`pack`) or Decompress paired with its own library call doing the
//! same work on the same input (the image, or the codec's packed bytes, which the library
//! call must unpack), each into memory of its own reused between calls: both once in every
//! iteration, in alternating order, so that the load of a busy machine weighs on both
//! alike; each call is timed by the processor time it takes, as the work only computes.
//! The goal rows compare these; the codec's figures alone vary more than the margin of a
//! thin wrapper.
void pairedCodec(benchmark::State& state, const PackType& type, bool pack)
{
    const auto codec = createCodec(type);
    if (!codec)
    {
        state.SkipWithError("codec not registered");
        return;
    }
    const Reference& reference = *type.references.front();
    const Bytes packed = packedImage(state, *codec);
    if (packed.empty())
        return;
    const Bytes& input = pack ? image() : packed;
    Bytes output(pack ? codec->GetCompressionSizeLimit(image().size()) : image().size());
    Bytes referenceOutput(pack ? reference.bound(image().size()) : image().size());
    const CodecOperation operation = pack ? &RTE::I_Compression::Compress : &RTE::I_Compression::Decompress;
    const ReferenceCall call = pack ? reference.pack : reference.unpack;
    const unsigned long expected = pack ? packed.size() : image().size();
    bool failed = false;
    Bench::timeAlternately(
        state, image().size(),
        [&] {
            unsigned long size = output.size();
            failed = ((*codec).*operation)(input.data(), input.size(), output.data(), size) != 0 || failed;
            benchmark::DoNotOptimize(output.data());
            benchmark::ClobberMemory();
        },
        [&] {
            failed = call(input, referenceOutput.data(), referenceOutput.size()) != expected || failed;
            benchmark::DoNotOptimize(referenceOutput.data());
            benchmark::ClobberMemory();
        },
        Bench::PairClock::ThreadCpu);
    if (failed)
        state.SkipWithError("the codec or its library call failed");
    else
        state.counters["ratio"] = static_cast<double>(image().size()) / static_cast<double>(packed.size());
}
} // namespace

int main(int argc, char** argv)
{
    static const std::vector<PackType> types = packTypes();
    std::vector<Bench::RatioRow> rows;
    for (const int noise : {Bench::DefaultNoise, Bench::PeerNoise, ParticleImage})
        for (const PackType& type : types)
        {
            // Each benchmark works on the image of its noise.
            const auto onImage = [noise](auto function, const auto& argument) {
                return [noise, function, &argument](benchmark::State& state) {
                    currentNoise = noise;
                    function(state, argument);
                };
            };
            for (const bool pack : {true, false})
            {
                const char* what = pack ? "Pack" : "Unpack";
                const std::string ours = label(what, type, type.codec, noise);
                benchmark::RegisterBenchmark(ours.c_str(), onImage(pack ? codecPack : codecUnpack, type))
                    ->Unit(benchmark::kMillisecond);
                for (std::size_t r = 0; r < type.references.size(); ++r)
                {
                    const Reference& reference = *type.references[r];
                    const std::string name =
                        label(pack ? "PackReference" : "UnpackReference", type, reference.name, noise);
                    benchmark::RegisterBenchmark(name.c_str(),
                                                 onImage(pack ? referencePack : referenceUnpack, reference))
                        ->Unit(benchmark::kMillisecond);
                    // The codec's own library call must be matched on the particle image (paired
                    // below); the other references and images are set beside it.
                    const bool own = r == 0 && reference.name != std::string("memcpy") && noise == ParticleImage;
                    rows.push_back({std::string(what) + " " + std::to_string(type.code) + " " + type.codec + " / " +
                                        reference.name + ", " + imageName(noise),
                                    ours, name, 0.0});
                    if (!own)
                        continue;
                    const std::string paired = "Paired" + label(what, type, type.codec, noise);
                    benchmark::RegisterBenchmark(paired.c_str(),
                                                 [noise, &type, pack](benchmark::State& state) {
                                                     currentNoise = noise;
                                                     pairedCodec(state, type, pack);
                                                 })
                        ->Unit(benchmark::kMillisecond)
                        ->UseManualTime()
                        ->MinTime(1.0);
                    rows.push_back({std::string(what) + " " + std::to_string(type.code) + " " + type.codec + " / " +
                                        reference.name + ", " + imageName(noise) + ", paired",
                                    paired, Bench::referenceOf(paired), 0.9});
                }
            }
        }
    return Bench::runWithRatioTable(argc, argv, rows);
}
