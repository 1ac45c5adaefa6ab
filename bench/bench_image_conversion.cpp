// Pixel-type conversion of pixel storage and scalar fields for all pairs of the six pixel
// types, on one 2560 x 2160 frame and on a batch of about 256 MB (source and target
// together), each beside a plain loop of the same rule on the same data: std::transform
// with std::clamp, or memcpy where the types are equal. New storage (CreateImageDataCopyOfType,
// CreateScalarFieldCopyOfType) is compared with a plain loop into new memory (huge pages asked
// for, as the library asks for them behind new pixel arrays), DeepCopyFrom
// into existing storage with a plain loop into existing memory.
//
// Images: CreateImageCopyOfType for all pairs beside the same plain loop into new memory,
// and the operators *=, /= and += of unsigned short and float images plus the division of
// one image by another, each beside a plain std::transform loop of the same rule.
//
// numpy, the peer a Python user would pick, converts the same bytes in the same process:
// np.clip(a, lo, hi).astype(t), plain astype where the target holds every value, a copy for
// the same type (bench/NumpyReference.h).
//
// Bytes per second count the source's bytes. The benchmarks run interleaved; at the end a
// table gives the ratios with their goals.

#include "bench/NumpyReference.h"

#include "Core/Common/OperatingSystem/MemoryPages.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ScalarField.h"

#include "bench/RatioTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>


using namespace DataObjects;

namespace
{
constexpr unsigned Width = 2560;
constexpr unsigned FrameHeight = 2160;
constexpr std::size_t BatchBytes = 256u << 20;

template <typename T>
constexpr const char* nameOf()
{
    if constexpr (std::is_same_v<T, unsigned char>)
        return "uint8";
    else if constexpr (std::is_same_v<T, unsigned short>)
        return "uint16";
    else if constexpr (std::is_same_v<T, unsigned int>)
        return "uint32";
    else if constexpr (std::is_same_v<T, int>)
        return "int32";
    else if constexpr (std::is_same_v<T, float>)
        return "float32";
    else
        return "float64";
}

//! Rows of a frame, or of the batch: source and target bytes together about 256 MB.
template <typename S, typename T>
unsigned rowsOf(bool batch)
{
    return batch ? static_cast<unsigned>(BatchBytes / (sizeof(S) + sizeof(T)) / Width) : FrameHeight;
}

//! Values across and beyond the narrower types' ranges, as measured data has them.
template <typename S>
ImageData<S> sourceData(unsigned rows)
{
    ImageData<S> data(Width, rows);
    std::uint32_t state = 12345;
    for (S& value : data)
    {
        state = state * 1664525u + 1013904223u;
        const double v = static_cast<double>(state >> 8) / double(1u << 24) * 140000.0 - 70000.0;
        if constexpr (std::is_floating_point_v<S>)
            value = static_cast<S>(v);
        else
            value = static_cast<S>(
                std::clamp(v, double(std::numeric_limits<S>::min()), double(std::numeric_limits<S>::max())));
    }
    return data;
}

//! The conversion rule written as a plain per-pixel function.
template <typename S, typename T>
T plainRule(S v)
{
    using TL = std::numeric_limits<T>;
    if constexpr (std::is_integral_v<S> && std::is_integral_v<T>)
        return static_cast<T>(std::clamp<long long>(v, TL::min(), TL::max()));
    else if constexpr (std::is_integral_v<S> || sizeof(T) > sizeof(S))
        return static_cast<T>(v);
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(std::clamp<S>(v, -FLT_MAX, FLT_MAX));
    else
    {
        constexpr S highest = static_cast<S>(TL::max());
        if constexpr (static_cast<long long>(highest) == static_cast<long long>(TL::max()))
            return static_cast<T>(std::clamp<S>(v, S(TL::min()), highest));
        else
            return v >= highest ? TL::max() : static_cast<T>(std::max<S>(v, S(TL::min())));
    }
}

void setBytes(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

template <typename S, typename T>
void registerPair(bool batch)
{
    const std::string suffix = std::string("/") + nameOf<S>() + "->" + nameOf<T>() + (batch ? "/batch" : "/frame");
    const unsigned rows = rowsOf<S, T>(batch);
    const std::size_t pixels = std::size_t(Width) * rows;
    const std::size_t bytes = pixels * sizeof(S);

    benchmark::RegisterBenchmark(("CreateImageDataCopyOfType" + suffix).c_str(), [=](benchmark::State& state) {
        const ImageData<S> source = sourceData<S>(rows);
        for (auto _ : state)
        {
            ImageData<T> target = CreateImageDataCopyOfType<T>(source, true);
            benchmark::DoNotOptimize(target.GetRawPointer());
        }
        setBytes(state, bytes);
    });
    benchmark::RegisterBenchmark(("CreateImageCopyOfType" + suffix).c_str(), [=](benchmark::State& state) {
        const Image<S> source(sourceData<S>(rows), Mask(Width, rows, true));
        for (auto _ : state)
        {
            Image<T> target = CreateImageCopyOfType<T>(source, true);
            benchmark::DoNotOptimize(target.GetRawPointer());
        }
        setBytes(state, bytes);
    });
    benchmark::RegisterBenchmark(("Numpy" + suffix).c_str(), [=](benchmark::State& state) {
        PyObject* reference = nullptr;
        {
            const ImageData<S> source = sourceData<S>(rows);
            reference = Bench::Numpy::make("conversion", source.GetRawPointer(), bytes, {nameOf<S>(), nameOf<T>()});
        }
        Bench::Numpy::time(state, reference);
        setBytes(state, bytes);
    });
    benchmark::RegisterBenchmark(("DeepCopyFrom" + suffix).c_str(), [=](benchmark::State& state) {
        const ImageData<S> source = sourceData<S>(rows);
        ImageData<T> target(Width, rows, T(0));
        for (auto _ : state)
        {
            target.DeepCopyFrom(source);
            benchmark::DoNotOptimize(target.GetRawPointer());
        }
        setBytes(state, bytes);
    });
    if constexpr (std::is_same_v<S, T>)
    {
        benchmark::RegisterBenchmark(("MemcpyNew" + suffix).c_str(), [=](benchmark::State& state) {
            const ImageData<S> source = sourceData<S>(rows);
            for (auto _ : state)
            {
                std::unique_ptr<T[]> target(new T[pixels]);
                RTE::MemoryPages::AdviseHugePages(target.get(), pixels * sizeof(T));
                std::memcpy(target.get(), source.GetRawPointer(), bytes);
                benchmark::DoNotOptimize(target.get());
            }
            setBytes(state, bytes);
        });
        benchmark::RegisterBenchmark(("Memcpy" + suffix).c_str(), [=](benchmark::State& state) {
            const ImageData<S> source = sourceData<S>(rows);
            std::vector<T> target(pixels);
            for (auto _ : state)
            {
                std::memcpy(target.data(), source.GetRawPointer(), bytes);
                benchmark::DoNotOptimize(target.data());
            }
            setBytes(state, bytes);
        });
    }
    else
    {
        benchmark::RegisterBenchmark(("PlainLoopNew" + suffix).c_str(), [=](benchmark::State& state) {
            const ImageData<S> source = sourceData<S>(rows);
            for (auto _ : state)
            {
                std::unique_ptr<T[]> target(new T[pixels]);
                RTE::MemoryPages::AdviseHugePages(target.get(), pixels * sizeof(T));
                std::transform(source.begin(), source.end(), target.get(), plainRule<S, T>);
                benchmark::DoNotOptimize(target.get());
            }
            setBytes(state, bytes);
        });
        benchmark::RegisterBenchmark(("PlainLoop" + suffix).c_str(), [=](benchmark::State& state) {
            const ImageData<S> source = sourceData<S>(rows);
            std::vector<T> target(pixels);
            for (auto _ : state)
            {
                std::transform(source.begin(), source.end(), target.begin(), plainRule<S, T>);
                benchmark::DoNotOptimize(target.data());
            }
            setBytes(state, bytes);
        });
        benchmark::RegisterBenchmark(("CreateScalarFieldCopyOfType" + suffix).c_str(), [=](benchmark::State& state) {
            const ScalarField<S> source(sourceData<S>(rows), Hn::LinearScale(1.0, 0.0, "", ""));
            for (auto _ : state)
            {
                ScalarField<T> target = CreateScalarFieldCopyOfType<T>(source);
                benchmark::DoNotOptimize(target.GetDataT().GetRawPointer());
            }
            setBytes(state, bytes);
        });
    }
}

// Arithmetic: each operator of the image beside a plain loop of its rule on the same data.

template <typename T>
struct PlainArithmetic
{
    static T multiply(T p, double x)
    {
        if constexpr (std::is_same_v<T, unsigned short>)
        {
            double v = p * x;
            v = v > 0.0 ? v + 0.5 : v - 0.5;
            return static_cast<T>(std::clamp(v, 0.0, 65535.0));
        }
        else
            return p * static_cast<float>(x);
    }
    static T divide(T p, double x)
    {
        if constexpr (std::is_same_v<T, unsigned short>)
        {
            double v = p / x;
            v = v > 0.0 ? v + 0.5 : v - 0.5;
            return static_cast<T>(std::clamp(v, 0.0, 65535.0));
        }
        else
            return static_cast<float>(static_cast<double>(p) / x);
    }
    static T add(T p, double rounded)
    {
        if constexpr (std::is_same_v<T, unsigned short>)
            return static_cast<T>(std::clamp(p + rounded, 0.0, 65535.0));
        else
            return p + static_cast<float>(rounded);
    }
    static T quotient(T p, T d)
    {
        if constexpr (std::is_same_v<T, unsigned short>)
            return d != 0 ? static_cast<T>(std::clamp(double(p) / double(d), 0.0, 65535.0))
                          : (p != 0 ? T(65535) : T(0));
        else
            return d != 0.0f ? p / d : (p != 0.0f ? FLT_MAX : p);
    }
};

//! The image operator and the plain loop of its rule; `prepared` is the operand as the rule
//! uses it (prepared once per call, as the image does).
template <typename T, typename ImageOperator, typename PlainRule>
void registerOperator(const std::string& row, unsigned rows, double operand, double prepared,
                      ImageOperator imageOperator, PlainRule plainRule)
{
    const std::size_t bytes = std::size_t(Width) * rows * sizeof(T);
    benchmark::RegisterBenchmark(("Image" + row).c_str(), [=](benchmark::State& state) {
        Image<T> image(sourceData<T>(rows), Mask(Width, rows, true));
        for (auto _ : state)
        {
            imageOperator(image, operand);
            benchmark::DoNotOptimize(image.GetRawPointer());
        }
        setBytes(state, bytes);
    });
    benchmark::RegisterBenchmark(("PlainLoop/Image" + row).c_str(), [=](benchmark::State& state) {
        ImageData<T> data = sourceData<T>(rows);
        for (auto _ : state)
        {
            std::transform(data.begin(), data.end(), data.begin(),
                           [prepared, plainRule](T p) { return plainRule(p, prepared); });
            benchmark::DoNotOptimize(data.GetRawPointer());
        }
        setBytes(state, bytes);
    });
}

template <typename T>
void registerArithmetic(bool batch)
{
    const std::string suffix = std::string("/") + nameOf<T>() + (batch ? "/batch" : "/frame");
    const unsigned rows = batch ? static_cast<unsigned>(BatchBytes / sizeof(T) / Width) : FrameHeight;
    const std::size_t bytes = std::size_t(Width) * rows * sizeof(T);
    using Plain = PlainArithmetic<T>;
    registerOperator<T>(
        "*=" + suffix, rows, 0.999, 0.999, [](Image<T>& image, double x) { image *= x; },
        [](T p, double x) { return Plain::multiply(p, x); });
    registerOperator<T>(
        "/=" + suffix, rows, 1.001, 1.001, [](Image<T>& image, double x) { image /= x; },
        [](T p, double x) { return Plain::divide(p, x); });
    registerOperator<T>(
        "+=" + suffix, rows, 3.0, 3.0, [](Image<T>& image, double x) { image += x; },
        [](T p, double x) { return Plain::add(p, x); });
    benchmark::RegisterBenchmark(("Image/Image" + suffix).c_str(), [=](benchmark::State& state) {
        const Image<T> a(sourceData<T>(rows), Mask(Width, rows, true));
        const Image<T> b(ImageData<T>(Width, rows, T(3)), Mask(Width, rows, true));
        for (auto _ : state)
        {
            Image<T> q = a / b;
            benchmark::DoNotOptimize(q.GetRawPointer());
        }
        setBytes(state, bytes);
    });
    benchmark::RegisterBenchmark(("PlainLoop/Image/Image" + suffix).c_str(), [=](benchmark::State& state) {
        const ImageData<T> a = sourceData<T>(rows);
        const ImageData<T> b(Width, rows, T(3));
        const std::vector<unsigned char> maskA(std::size_t(Width) * rows, 1), maskB(std::size_t(Width) * rows, 1);
        for (auto _ : state)
        {
            // A new quotient and a new mask, as the image division makes them.
            std::unique_ptr<T[]> q(new T[a.size()]);
            std::unique_ptr<unsigned char[]> mask(new unsigned char[a.size()]);
            RTE::MemoryPages::AdviseHugePages(q.get(), a.size() * sizeof(T));
            RTE::MemoryPages::AdviseHugePages(mask.get(), a.size());
            std::transform(a.begin(), a.end(), b.begin(), q.get(), Plain::quotient);
            std::transform(maskA.begin(), maskA.end(), maskB.begin(), mask.get(),
                           [](unsigned char m, unsigned char n) -> unsigned char { return m && n; });
            benchmark::DoNotOptimize(q.get());
            benchmark::DoNotOptimize(mask.get());
        }
        setBytes(state, bytes);
    });
}

template <typename F>
void forEachType(F&& f)
{
    f.template operator()<unsigned char>();
    f.template operator()<unsigned short>();
    f.template operator()<unsigned int>();
    f.template operator()<int>();
    f.template operator()<float>();
    f.template operator()<double>();
}

//! The table's rows: each pair's new storage, images and copies into existing storage
//! beside the plain loop (memcpy for the same type) and numpy; the scalar-field copies
//! beside the pixel-storage copies they share a kernel with (information); the operators
//! beside their plain loops.
std::vector<Bench::RatioRow> ratioRows()
{
    std::vector<Bench::RatioRow> rows;
    for (const char* size : {"frame", "batch"})
        forEachType([&]<typename S>() {
            forEachType([&]<typename T>() {
                const std::string pair = std::string(nameOf<S>()) + "->" + nameOf<T>() + "/" + size;
                const bool same = std::is_same_v<S, T>;
                const std::string plainNew = (same ? "MemcpyNew/" : "PlainLoopNew/") + pair;
                const std::string plain = (same ? "Memcpy/" : "PlainLoop/") + pair;
                const std::string by = same ? " / memcpy" : " / plain loop";
                rows.push_back({"new " + pair + by, "CreateImageDataCopyOfType/" + pair, plainNew, 0.9});
                rows.push_back({"new " + pair + " / numpy", "CreateImageDataCopyOfType/" + pair, "Numpy/" + pair, 1.0});
                rows.push_back({"into " + pair + by, "DeepCopyFrom/" + pair, plain, 0.9});
                rows.push_back({"image " + pair + by, "CreateImageCopyOfType/" + pair, plainNew, 0.9});
                if (!same)
                    rows.push_back({"field " + pair + " / pixel storage", "CreateScalarFieldCopyOfType/" + pair,
                                    "CreateImageDataCopyOfType/" + pair, 0.0});
            });
        });
    for (const char* size : {"frame", "batch"})
        for (const char* type : {"uint16", "float32"})
            for (const char* op : {"*=", "/=", "+=", "/Image"})
            {
                const std::string row = std::string(op) + "/" + type + "/" + size;
                rows.push_back({"image " + row + " / plain loop", "Image" + row, "PlainLoop/Image" + row, 0.8});
            }
    return rows;
}
} // namespace

int main(int argc, char** argv)
{
    for (bool batch : {false, true})
    {
        forEachType([&]<typename S>() { forEachType([&]<typename T>() { registerPair<S, T>(batch); }); });
        registerArithmetic<unsigned short>(batch);
        registerArithmetic<float>(batch);
    }
    // Five interleaved repetitions of some 500 benchmarks: each repetition runs briefly.
    static std::string briefly = "--benchmark_min_time=0.1";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, briefly.data());
    if (!Bench::initializeInterleaved(int(arguments.size()), arguments.data()))
        return 1;
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const bool complete = Bench::printRatioTable(collector, ratioRows());
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
