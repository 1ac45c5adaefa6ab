// AD trace streams: C_TraceReader::Open of one trace of 50 M raw 16-bit samples (about
// 100 MB; WEX_BENCH_TRACE_SAMPLES changes the count) beside read() of the same file into
// memory followed by a loop that turns every sample into its scaled point, and Open of a
// trace of pairs of doubles (an eighth as many, the same bytes) beside read() and a copy.
// Throughput counts the bytes of the data file. The files lie in TMPDIR and are read from
// the page cache after the first run.

#include "Core/Sets/ReaderWriter/TraceReader.h"
#include "Core/Sets/ReaderWriter/TraceWriter.h"

#include "Core/DataObjects/TraceList.h"

#include "bench/Environment.h"
#include "bench/PeakMemory.h"
#include "bench/RatioTable.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QPointF>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr unsigned int RawKey = 1;
constexpr unsigned int PairKey = 2;
const Hn::LinearScale xScale(1e-05, 0.25, QStringLiteral("s"), QStringLiteral("time"));
const Hn::LinearScale yScale(0.000152587890625, -5.0, QStringLiteral("V"), QStringLiteral("voltage"));

unsigned long sampleCount()
{
    return Bench::countFromEnvironment("WEX_BENCH_TRACE_SAMPLES", 50000000ul, 16);
}

//! Two streams, written once per process: ADC0 holds one raw trace, ADC1 one trace of
//! pairs with the bytes of an eighth of the samples.
struct Streams
{
    QTemporaryDir folder;
    QString rawPrefix;
    QString pairPrefix;
    std::uint64_t rawBytes = 0;
    std::uint64_t pairBytes = 0;

    Streams() : rawPrefix(folder.path() + QStringLiteral("/ADC0")), pairPrefix(folder.path() + QStringLiteral("/ADC1"))
    {
        const unsigned long samples = sampleCount();
        {
            SetApi::TraceWriter writer(rawPrefix);
            writer.SetTraceMetaData(RawKey, QStringLiteral("Raw channel 1"), xScale, yScale);
            std::vector<unsigned short> values(samples);
            for (unsigned long i = 0; i < samples; ++i)
                values[i] = static_cast<unsigned short>((i * 2654435761u) >> 16);
            writer.Write(RawKey, samples, values.data());
            writer.WriteMetaData();
        }
        {
            SetApi::TraceWriter writer(pairPrefix);
            writer.SetTraceMetaData(PairKey, QStringLiteral("Pairs channel 2"), xScale, yScale);
            DataObjects::Trace pairs;
            const unsigned long count = samples / 8;
            QList<QPointF> points(static_cast<qsizetype>(count));
            for (unsigned long i = 0; i < count; ++i)
                points[static_cast<qsizetype>(i)] = QPointF(i * 1e-05, (i % 1000) * 0.5);
            pairs.setData(std::move(points));
            writer.Write(PairKey, pairs);
            writer.WriteMetaData();
        }
        rawBytes = 2ull * samples;
        pairBytes = 16ull * (samples / 8);
    }
};

const Streams& streams()
{
    static const Streams made;
    return made;
}

//! read() of the whole data file behind its 512-byte header; empty when that fails.
std::vector<char> readData(const QString& path, std::uint64_t bytes)
{
    std::vector<char> data(bytes);
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
    if (fd < 0)
        return {};
    std::uint64_t done = 0;
    while (done < bytes)
    {
        const ssize_t got = ::pread(fd, data.data() + done, bytes - done, static_cast<off_t>(512 + done));
        if (got <= 0)
            break;
        done += static_cast<std::uint64_t>(got);
    }
    ::close(fd);
    if (done != bytes)
        return {};
    return data;
}

void openTrace(benchmark::State& state, const QString& prefix, std::uint64_t points, std::uint64_t bytes)
{
    for (auto _ : state)
    {
        SetApi::C_TraceReader reader;
        reader.Open(prefix);
        const auto trace = reader.GetTrace(0);
        if (!trace || trace->size() != points)
        {
            state.SkipWithError("wrong trace");
            break;
        }
        benchmark::DoNotOptimize(trace->constData().constData());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_TraceReaderOpenRaw(benchmark::State& state)
{
    const Streams& s = streams();
    openTrace(state, s.rawPrefix, s.rawBytes / 2, s.rawBytes);
}

void BM_ReadAndScaleRaw(benchmark::State& state)
{
    const Streams& s = streams();
    const QString path = s.rawPrefix + QStringLiteral("-%1.trc").arg(RawKey);
    for (auto _ : state)
    {
        // What Open does at the least: the samples into memory, each scaled into a point.
        const std::vector<char> raw = readData(path, s.rawBytes);
        if (raw.empty())
        {
            state.SkipWithError("read failed");
            break;
        }
        const std::uint64_t count = s.rawBytes / 2;
        std::vector<QPointF> points(count);
        const auto* samples = reinterpret_cast<const std::uint16_t*>(raw.data());
        for (std::uint64_t i = 0; i < count; ++i)
            points[i] = QPointF(xScale.getScaled(static_cast<double>(i)), yScale.getScaled(samples[i]));
        benchmark::DoNotOptimize(points.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.rawBytes));
}

void BM_TraceReaderOpenPairs(benchmark::State& state)
{
    const Streams& s = streams();
    openTrace(state, s.pairPrefix, s.pairBytes / 16, s.pairBytes);
}

void BM_ReadAndCopyPairs(benchmark::State& state)
{
    const Streams& s = streams();
    const QString path = s.pairPrefix + QStringLiteral("-%1.trc").arg(PairKey);
    for (auto _ : state)
    {
        const std::vector<char> bytes = readData(path, s.pairBytes);
        if (bytes.empty())
        {
            state.SkipWithError("read failed");
            break;
        }
        std::vector<QPointF> points(s.pairBytes / 16);
        std::memcpy(static_cast<void*>(points.data()), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(points.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.pairBytes));
}

BENCHMARK(BM_TraceReaderOpenRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndScaleRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TraceReaderOpenPairs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndCopyPairs)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    const Streams& s = streams();
    std::printf("C_TraceReader::Open of %lu raw samples (%.0f MB) and of %lu pairs of doubles (%.0f MB) beside read() "
                "and a conversion loop\n",
                sampleCount(), double(s.rawBytes) / 1e6, sampleCount() / 8, double(s.pairBytes) / 1e6);
    const double peak = Bench::peakAddedMegabytes([&] {
        SetApi::C_TraceReader reader;
        reader.Open(s.rawPrefix);
    });
    // The points alone take 16 bytes per sample; Open should add little beyond them.
    std::printf("peak memory added by Open of the raw trace: %.0f MB (its points: %.0f MB)\n", peak,
                double(8ull * s.rawBytes) / 1e6);
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    Bench::printRatioTable(
        collector, {{"trace Open, raw samples / read() + scaling", "BM_TraceReaderOpenRaw", "BM_ReadAndScaleRaw", 0.7},
                    {"trace Open, pairs / read() + copy", "BM_TraceReaderOpenPairs", "BM_ReadAndCopyPairs", 0.7}});
    benchmark::Shutdown();
    return 0;
}
