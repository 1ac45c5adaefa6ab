// Pixel-type conversion of pixel storage and scalar fields for all pairs of the six pixel
// types, on one 2560 x 2160 frame and on a batch of about 256 MB (source and target
// together), each beside a plain loop of the same rule on the same data: std::transform
// with std::clamp, or memcpy where the types are equal. New storage (CreateImageDataCopyOfType,
// CreateScalarFieldCopyOfType) is compared with a plain loop into new memory, DeepCopyFrom
// into existing storage with a plain loop into existing memory.
//
// Bytes per second count the source's bytes. At the end a table gives the ratios, and the
// numpy figures when WEX_NUMPY_RESULTS names the file bench/numpy_conversion.py wrote.

#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ScalarField.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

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
            value = static_cast<S>(std::clamp(v, double(std::numeric_limits<S>::min()),
                                              double(std::numeric_limits<S>::max())));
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

//! Keeps every row's bytes per second for the table at the end.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    //! Colours only on a terminal.
    CollectingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                rates[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

std::map<std::string, double> numpyRates()
{
    std::map<std::string, double> rates;
    const char* path = std::getenv("WEX_NUMPY_RESULTS");
    if (path == nullptr)
        return rates;
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return rates;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        rates[it.key().toStdString()] = it.value().toDouble();
    return rates;
}

void printRatios(const std::map<std::string, double>& rates)
{
    const std::map<std::string, double> numpy = numpyRates();
    auto rate = [&](const std::string& name) {
        const auto it = rates.find(name);
        return it == rates.end() ? 0.0 : it->second;
    };
    auto ratio = [](double a, double b) { return b > 0.0 ? a / b : 0.0; };
    std::printf("\n%-28s %10s %10s %10s %10s %10s %10s\n", "pair", "new GB/s", "vs plain", "vs numpy", "into GB/s",
                "vs plain", "field/img");
    for (const char* size : {"frame", "batch"})
        forEachType([&]<typename S>() {
            forEachType([&]<typename T>() {
                const std::string pair = std::string(nameOf<S>()) + "->" + nameOf<T>() + "/" + size;
                const bool same = std::is_same_v<S, T>;
                const double created = rate("CreateImageDataCopyOfType/" + pair);
                const double deep = rate("DeepCopyFrom/" + pair);
                const double plainNew = rate((same ? "MemcpyNew/" : "PlainLoopNew/") + pair);
                const double plain = rate((same ? "Memcpy/" : "PlainLoop/") + pair);
                const double field = rate("CreateScalarFieldCopyOfType/" + pair);
                if (created == 0.0 && deep == 0.0)
                    return; // not run (filtered out)
                const auto np = numpy.find(pair);
                std::printf("%-28s %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f\n", pair.c_str(), created / 1e9,
                            ratio(created, plainNew), np == numpy.end() ? 0.0 : ratio(created, np->second), deep / 1e9,
                            ratio(deep, plain), same ? 0.0 : ratio(field, created));
            });
        });
    std::printf("(ratios of 0 are missing figures; same-type pairs compare with memcpy)\n");
}
} // namespace

int main(int argc, char** argv)
{
    for (bool batch : {false, true})
        forEachType([&]<typename S>() { forEachType([&]<typename T>() { registerPair<S, T>(batch); }); });
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter.rates);
    benchmark::Shutdown();
    return 0;
}
