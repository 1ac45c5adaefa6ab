// Pixel-type conversion of pixel storage and scalar fields for all pairs of the six pixel
// types, on one 2560 x 2160 frame and on a batch of about 256 MB (source and target
// together), each beside a plain loop of the same rule on the same data: std::transform
// with std::clamp, or memcpy where the types are equal. New storage (CreateImageDataCopyOfType,
// CreateScalarFieldCopyOfType) is compared with a plain loop into new memory (huge pages asked
// for, as the library asks for them behind new pixel arrays), DeepCopyFrom
// into existing storage with a plain loop into existing memory.
//
// Images: CreateImageCopyOfType for all pairs beside the same plain loop into new memory
// and a copy of the mask's bytes (one per pixel) into new memory, and the operators *=, /=
// and += of unsigned short and float images plus the division of one image by another,
// each beside a plain std::transform loop of the same rule.
//
// numpy, the peer a Python user would pick, converts the same bytes in the same process:
// np.clip(a, lo, hi).astype(t), plain astype where the target holds every value, a copy for
// the same type (bench/NumpyReference.h).
//
// Every path with a goal runs paired with its reference (both once in every iteration, in
// alternating order, timed by the processor time of the thread), so that both meet the
// system in the same state: whether new memory comes as fresh pages, and as huge pages,
// changes from second to second on a busy machine. Bytes per second count the source's
// bytes. The benchmarks run interleaved; at the end a table gives the ratios with their
// goals.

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

//! The source data of a type and height, made once and kept for the whole run: the
//! benchmarks run interleaved, each repetition setting up afresh, and making the batch's
//! values again every time would take most of the program's time.
template <typename S>
std::shared_ptr<const ImageData<S>> cachedSource(unsigned rows)
{
    static std::map<unsigned, std::shared_ptr<const ImageData<S>>> made;
    auto& source = made[rows];
    if (!source)
        source = std::make_shared<const ImageData<S>>(sourceData<S>(rows));
    return source;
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

//! Registers a benchmark whose library path runs paired with its reference: `setUp(state)`
//! makes the data once and answers the pair of calls (library, reference), which run once
//! each in every iteration, in alternating order, timed by the processor time of the
//! thread (Bench::timeAlternately). Calls that allocate new memory meet the system in the
//! same state on both sides (fresh pages or not, huge pages at hand or not), and the time
//! other processes have the processor weighs on neither.
template <typename SetUp>
void registerPaired(const std::string& name, std::size_t bytes, SetUp setUp)
{
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        auto [ours, reference] = setUp(state);
        // Once each before the timing: what a first call sets up for later ones (a mask made
        // on first use, the interpreter's caches) is not what the pair compares.
        ours();
        reference();
        Bench::timeAlternately(state, bytes, ours, reference, Bench::PairClock::ThreadCpu);
    })->UseManualTime();
}

//! The plain loop of the conversion rule (memcpy for the same type) into new memory with
//! huge pages asked for, as the library asks for them behind new pixel arrays.
template <typename S, typename T>
void plainIntoNewMemory(const ImageData<S>& source)
{
    const std::size_t pixels = source.size();
    std::unique_ptr<T[]> target(new T[pixels]);
    RTE::MemoryPages::AdviseHugePages(target.get(), pixels * sizeof(T));
    if constexpr (std::is_same_v<S, T>)
        std::memcpy(target.get(), source.GetRawPointer(), pixels * sizeof(S));
    else
        std::transform(source.begin(), source.end(), target.get(), plainRule<S, T>);
    benchmark::DoNotOptimize(target.get());
}

template <typename S, typename T>
void registerPair(bool batch)
{
    const std::string suffix = std::string("/") + nameOf<S>() + "->" + nameOf<T>() + (batch ? "/batch" : "/frame");
    const unsigned rows = rowsOf<S, T>(batch);
    const std::size_t pixels = std::size_t(Width) * rows;
    const std::size_t bytes = pixels * sizeof(S);

    // New storage beside the plain loop into new memory.
    registerPaired("CreateImageDataCopyOfType" + suffix, bytes, [=](benchmark::State&) {
        auto source = cachedSource<S>(rows);
        return std::pair{[source] {
                             ImageData<T> target = CreateImageDataCopyOfType<T>(*source, true);
                             benchmark::DoNotOptimize(target.GetRawPointer());
                         },
                         [source] { plainIntoNewMemory<S, T>(*source); }};
    });
    // New storage beside numpy on the same bytes.
    registerPaired("CreateImageDataCopyOfType/numpy" + suffix, bytes, [=](benchmark::State& state) {
        auto source = cachedSource<S>(rows);
        PyObject* made = Bench::Numpy::make("conversion", source->GetRawPointer(), bytes, {nameOf<S>(), nameOf<T>()});
        if (made == nullptr)
            state.SkipWithError("numpy reference unavailable");
        // Released with the last copy of the pair when the benchmark ends.
        std::shared_ptr<PyObject> reference(made, [](PyObject* callable) { Py_XDECREF(callable); });
        return std::pair{[source] {
                             ImageData<T> target = CreateImageDataCopyOfType<T>(*source, true);
                             benchmark::DoNotOptimize(target.GetRawPointer());
                         },
                         [reference, &state] {
                             if (reference)
                                 Bench::Numpy::call(state, reference.get());
                         }};
    });
    // Existing storage beside the plain loop into existing memory.
    registerPaired("DeepCopyFrom" + suffix, bytes, [=](benchmark::State&) {
        auto source = cachedSource<S>(rows);
        auto target = std::make_shared<ImageData<T>>(Width, rows, T(0));
        auto plain = std::make_shared<std::vector<T>>(pixels);
        return std::pair{[source, target] {
                             target->DeepCopyFrom(*source);
                             benchmark::DoNotOptimize(target->GetRawPointer());
                         },
                         [source, plain] {
                             if constexpr (std::is_same_v<S, T>)
                                 std::memcpy(plain->data(), source->GetRawPointer(), source->size() * sizeof(S));
                             else
                                 std::transform(source->begin(), source->end(), plain->begin(), plainRule<S, T>);
                             benchmark::DoNotOptimize(plain->data());
                         }};
    });
    // A new image (pixels and mask) beside the plain loop into new memory and a copy of the
    // mask's bytes into new memory.
    registerPaired("CreateImageCopyOfType" + suffix, bytes, [=](benchmark::State&) {
        auto source = std::make_shared<const Image<S>>(ImageData<S>(*cachedSource<S>(rows)), Mask(Width, rows, true));
        auto plainSource = cachedSource<S>(rows);
        auto plainMask = std::make_shared<const std::vector<unsigned char>>(pixels, 1);
        return std::pair{[source] {
                             Image<T> target = CreateImageCopyOfType<T>(*source, true);
                             benchmark::DoNotOptimize(target.GetRawPointer());
                         },
                         [plainSource, plainMask] {
                             plainIntoNewMemory<S, T>(*plainSource);
                             std::unique_ptr<unsigned char[]> mask(new unsigned char[plainMask->size()]);
                             RTE::MemoryPages::AdviseHugePages(mask.get(), plainMask->size());
                             std::memcpy(mask.get(), plainMask->data(), plainMask->size());
                             benchmark::DoNotOptimize(mask.get());
                         }};
    });
    if constexpr (!std::is_same_v<S, T>)
        benchmark::RegisterBenchmark(("CreateScalarFieldCopyOfType" + suffix).c_str(), [=](benchmark::State& state) {
            const ScalarField<S> source(ImageData<S>(*cachedSource<S>(rows)), Hn::LinearScale(1.0, 0.0, "", ""));
            for (auto _ : state)
            {
                ScalarField<T> target = CreateScalarFieldCopyOfType<T>(source);
                benchmark::DoNotOptimize(target.GetDataT().GetRawPointer());
            }
            state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
        });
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

//! The image operator paired with the plain loop of its rule; `prepared` is the operand as
//! the rule uses it (prepared once per call, as the image does).
template <typename T, typename ImageOperator, typename PlainRule>
void registerOperator(const std::string& row, unsigned rows, double operand, double prepared,
                      ImageOperator imageOperator, PlainRule plainRule)
{
    const std::size_t bytes = std::size_t(Width) * rows * sizeof(T);
    registerPaired("Image" + row, bytes, [=](benchmark::State&) {
        auto image = std::make_shared<Image<T>>(ImageData<T>(*cachedSource<T>(rows)), Mask(Width, rows, true));
        auto data = std::make_shared<ImageData<T>>(ImageData<T>(*cachedSource<T>(rows)));
        return std::pair{[image, operand, imageOperator] {
                             imageOperator(*image, operand);
                             benchmark::DoNotOptimize(image->GetRawPointer());
                         },
                         [data, prepared, plainRule] {
                             std::transform(data->begin(), data->end(), data->begin(),
                                            [prepared, plainRule](T p) { return plainRule(p, prepared); });
                             benchmark::DoNotOptimize(data->GetRawPointer());
                         }};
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
    registerPaired("Image/Image" + suffix, bytes, [=](benchmark::State&) {
        auto a = std::make_shared<const Image<T>>(ImageData<T>(*cachedSource<T>(rows)), Mask(Width, rows, true));
        auto b = std::make_shared<const Image<T>>(ImageData<T>(Width, rows, T(3)), Mask(Width, rows, true));
        auto plainA = cachedSource<T>(rows);
        auto plainB = std::make_shared<const ImageData<T>>(Width, rows, T(3));
        auto masks = std::make_shared<const std::vector<unsigned char>>(std::size_t(Width) * rows, 1);
        return std::pair{[a, b] {
                             Image<T> q = *a / *b;
                             benchmark::DoNotOptimize(q.GetRawPointer());
                         },
                         [plainA, plainB, masks] {
                             // A new quotient and a new mask, as the image division makes them.
                             const std::size_t size = plainA->size();
                             std::unique_ptr<T[]> q(new T[size]);
                             std::unique_ptr<unsigned char[]> mask(new unsigned char[size]);
                             RTE::MemoryPages::AdviseHugePages(q.get(), size * sizeof(T));
                             RTE::MemoryPages::AdviseHugePages(mask.get(), size);
                             std::transform(plainA->begin(), plainA->end(), plainB->begin(), q.get(), Plain::quotient);
                             std::transform(masks->begin(), masks->end(), masks->begin(), mask.get(),
                                            [](unsigned char m, unsigned char n) -> unsigned char { return m && n; });
                             benchmark::DoNotOptimize(q.get());
                             benchmark::DoNotOptimize(mask.get());
                         }};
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
                const std::string by = same ? " / memcpy" : " / plain loop";
                const auto paired = [](const std::string& name) { return Bench::referenceOf(name); };
                const std::string create = "CreateImageDataCopyOfType/" + pair;
                const std::string numpy = "CreateImageDataCopyOfType/numpy/" + pair;
                rows.push_back({"new " + pair + by, create, paired(create), 0.9});
                // A same-type copy is memcpy on both sides: its goal is against memcpy, and
                // beside numpy's copy it is shown as information.
                rows.push_back({"new " + pair + " / numpy", numpy, paired(numpy), same ? 0.0 : 1.0});
                rows.push_back({"into " + pair + by, "DeepCopyFrom/" + pair, paired("DeepCopyFrom/" + pair), 0.9});
                rows.push_back({"image " + pair + by, "CreateImageCopyOfType/" + pair,
                                paired("CreateImageCopyOfType/" + pair), 0.9});
                if (!same)
                    rows.push_back({"field " + pair + " / pixel storage", "CreateScalarFieldCopyOfType/" + pair, create,
                                    0.0});
            });
        });
    for (const char* size : {"frame", "batch"})
        for (const char* type : {"uint16", "float32"})
            for (const char* op : {"*=", "/=", "+=", "/Image"})
            {
                const std::string row = std::string(op) + "/" + type + "/" + size;
                rows.push_back(
                    {"image " + row + " / plain loop", "Image" + row, Bench::referenceOf("Image" + row), 0.8});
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
