// Plot data through buffers: a strain plot of 64 lines of 262,144 points with errors and
// masks written into an XY-plot buffer and read back as data lines and as a plot list, and
// 64 profiles read from a profile buffer, each beside memcpy of the value bytes in the
// same run. Throughput counts the value bytes (8 per point). WEX_BENCH_PLOT_LINES and
// WEX_BENCH_PLOT_POINTS change the size.
//
// Each of these makes hundreds of MB of new memory per call (the writer's buffer, the
// readers' lines and points). Where the allocator hands such memory back to the system
// after each call, every call pays for fresh pages again, which on some machines costs
// far more than the copies, and whether it does depends on the allocator's history: the
// program keeps freed blocks in the allocator's heap, so that the library's paths reuse
// memory as memcpy into existing memory does, and every run measures the same work.
// memcpy of each line into a new block of its own, with huge pages asked for as the
// library asks for them, is listed beside them without goal.
//
// The plot list keeps every point as a 32-byte record, four times the value bytes; memcpy
// of as many record bytes is listed as the ceiling of writing them.
//
// After the table: the memory the writer adds at its peak, beside the sizes of the plot,
// the buffer and one frame; the writer reads the caller's plot and does not copy it.

#include "Core/DataObjects/DataLinesWithReference.h"
#include "Core/DataObjects/ProfileDataFromBuffer.h"
#include "Core/DataObjects/ProfileDataList.h"
#include "Core/DataObjects/ProfileDataToBuffer.h"
#include "Core/DataObjects/XYPlotBuffer.h"
#include "Core/DataObjects/XYPlotListFromBuffer.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/OperatingSystem/MemoryPages.h"

#include "bench/Environment.h"
#include "bench/PeakMemory.h"
#include "bench/RatioTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
const Bench::LargeBlocksKeptInTheHeap heapKept;
const unsigned Lines = static_cast<unsigned>(Bench::countFromEnvironment("WEX_BENCH_PLOT_LINES", 64));
const unsigned Points = static_cast<unsigned>(Bench::countFromEnvironment("WEX_BENCH_PLOT_POINTS", 262144));
const std::size_t ValueBytes = std::size_t(Lines) * Points * sizeof(double);
//! Bytes of one plot-list point record.
constexpr std::size_t RecordBytes = 32;

const DataObjects::DataLinesWithReference& strainPlot()
{
    static const DataObjects::DataLinesWithReference plot = [] {
        DataObjects::ReferenceData reference(Hn::LinearScale(0.5, 0.0, QStringLiteral("mm"), QStringLiteral("x")), 0);
        std::vector<double> axis(Points);
        for (unsigned j = 0; j < Points; ++j)
            axis[j] = j;
        reference.SetUnscaledValues(axis);
        DataObjects::DataLinesWithReference result(DataObjects::STRAIN_XYPLOT_TAG, reference);
        std::vector<double> values(Points);
        std::vector<unsigned char> flags(Points);
        std::vector<double> errors(Points);
        for (unsigned i = 0; i < Lines; ++i)
        {
            for (unsigned j = 0; j < Points; ++j)
            {
                values[j] = i + 0.001 * j;
                flags[j] = (j % 7) != 0;
                errors[j] = 0.01 * (j % 5);
            }
            DataObjects::DataLine line(Hn::LinearScale(2.0, 1.0, QStringLiteral("V"), QStringLiteral("U")),
                                       {QStringLiteral("Line=%1").arg(i)}, 0, true);
            line.AppendUnscaled(values, flags, errors);
            result.AppendDataLine(std::move(line));
        }
        return result;
    }();
    return plot;
}

const BufferApi::I_Buffer& plotBuffer()
{
    static const std::unique_ptr<BufferApi::I_Buffer> buffer =
        DataObjects::CreateBufferFromDataLinesWithReference(strainPlot());
    return *buffer;
}

const BufferApi::I_Buffer& profileBuffer()
{
    static const std::unique_ptr<BufferApi::I_Buffer> buffer = [] {
        DataObjects::ProfileDataList list;
        std::vector<double> values(Points);
        for (unsigned i = 0; i < Lines; ++i)
        {
            for (unsigned j = 0; j < Points; ++j)
                values[j] = i + 0.001 * j;
            list.append(DataObjects::ProfileData(Hn::LinearScale(), values, Hn::LinearScale()));
        }
        return DataObjects::CreateBufferFromProfileData(list);
    }();
    return *buffer;
}

void reportBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(ValueBytes));
}

void BM_ReferenceMemcpy(benchmark::State& state)
{
    std::vector<double> source(std::size_t(Lines) * Points, 1.0);
    std::vector<double> target(source.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), ValueBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    reportBytes(state);
}
BENCHMARK(BM_ReferenceMemcpy)->Unit(benchmark::kMillisecond);

void BM_ReferenceMemcpyNewMemory(benchmark::State& state)
{
    std::vector<double> source(std::size_t(Lines) * Points, 1.0);
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<double[]>> lines;
        lines.reserve(Lines);
        for (unsigned i = 0; i < Lines; ++i)
        {
            lines.emplace_back(new double[Points]);
            RTE::MemoryPages::AdviseHugePages(lines.back().get(), std::uint64_t(Points) * sizeof(double));
            std::memcpy(lines.back().get(), source.data() + std::size_t(i) * Points, Points * sizeof(double));
        }
        benchmark::DoNotOptimize(lines.back().get());
        benchmark::ClobberMemory();
    }
    reportBytes(state);
}
BENCHMARK(BM_ReferenceMemcpyNewMemory)->Unit(benchmark::kMillisecond);

//! memcpy of the bytes the plot list's records take, counted as the value bytes they hold.
void BM_ReferenceMemcpyRecords(benchmark::State& state)
{
    const std::size_t bytes = std::size_t(Lines) * Points * RecordBytes;
    std::vector<unsigned char> source(bytes, 1);
    std::vector<unsigned char> target(bytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    reportBytes(state);
}
BENCHMARK(BM_ReferenceMemcpyRecords)->Unit(benchmark::kMillisecond);

void BM_WriteXYPlotBuffer(benchmark::State& state)
{
    const DataObjects::DataLinesWithReference& plot = strainPlot();
    for (auto _ : state)
    {
        std::unique_ptr<BufferApi::I_Buffer> buffer = DataObjects::CreateBufferFromDataLinesWithReference(plot);
        benchmark::DoNotOptimize(buffer.get());
    }
    reportBytes(state);
}
BENCHMARK(BM_WriteXYPlotBuffer)->Unit(benchmark::kMillisecond);

void BM_ReadDataLines(benchmark::State& state)
{
    const BufferApi::I_Buffer& buffer = plotBuffer();
    for (auto _ : state)
    {
        auto plot = DataObjects::DataLinesWithReferenceFromBuffer(buffer);
        benchmark::DoNotOptimize(plot->GetDataLineCount());
    }
    reportBytes(state);
}
BENCHMARK(BM_ReadDataLines)->Unit(benchmark::kMillisecond);

void BM_ReadXYPlotList(benchmark::State& state)
{
    const BufferApi::I_Buffer& buffer = plotBuffer();
    for (auto _ : state)
    {
        DataObjects::XYPlotList list = DataObjects::XYPlotListFromBuffer(buffer);
        benchmark::DoNotOptimize(list.getSize());
    }
    reportBytes(state);
}
BENCHMARK(BM_ReadXYPlotList)->Unit(benchmark::kMillisecond);

void BM_ReadProfiles(benchmark::State& state)
{
    const BufferApi::I_Buffer& buffer = profileBuffer();
    for (auto _ : state)
    {
        DataObjects::ProfileDataList list = DataObjects::ProfileDataFromBuffer(buffer);
        benchmark::DoNotOptimize(list.GetSize());
    }
    reportBytes(state);
}
BENCHMARK(BM_ReadProfiles)->Unit(benchmark::kMillisecond);

//! Bytes of the buffer the writer makes of the strain plot: per line a frame of two double
//! rows, the mask of two byte rows and the float uncertainty of two rows.
double FrameBytes()
{
    return 2.0 * Points * (sizeof(double) + sizeof(unsigned char) + sizeof(float));
}

//! Bytes of the strain plot: reference, and per line values, flags and errors.
double PlotBytes()
{
    return double(Points) * sizeof(double) + double(Lines) * Points * (2 * sizeof(double) + sizeof(bool));
}

void PrintWriterPeakMemory()
{
    const DataObjects::DataLinesWithReference& plot = strainPlot();
    const double added = Bench::peakAddedMegabytes([&] {
        std::unique_ptr<BufferApi::I_Buffer> buffer = DataObjects::CreateBufferFromDataLinesWithReference(plot);
        benchmark::DoNotOptimize(buffer.get());
    });
    const double buffer = FrameBytes() * Lines / 1e6;
    const double frame = FrameBytes() / 1e6;
    const double plotMegabytes = PlotBytes() / 1e6;
    if (added < 0.0)
    {
        std::printf("\nXY-plot buffer writer peak memory: not measurable here\n");
        return;
    }
    std::printf("\nXY-plot buffer writer peak memory: %.0f MB added while the plot (%.0f MB) is held; buffer %.0f MB, "
                "one frame %.1f MB: %s\n",
                added, plotMegabytes, buffer, frame,
                added <= buffer + frame                   ? "within buffer + one frame (the plot is not copied)"
                : added <= plotMegabytes + buffer + frame ? "within plot + buffer + one frame"
                                                          : "MORE than plot + buffer + one frame");
}
} // namespace

int main(int argc, char** argv)
{
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const bool complete = Bench::printRatioTable(
        collector,
        {
            {"XY-plot buffer writer (64 x 262,144, errors, masks)", "BM_WriteXYPlotBuffer", "BM_ReferenceMemcpy", 0.25},
            {"DataLinesWithReferenceFromBuffer", "BM_ReadDataLines", "BM_ReferenceMemcpy", 0.25},
            {"XYPlotListFromBuffer", "BM_ReadXYPlotList", "BM_ReferenceMemcpy", 0.25},
            {"ProfileDataFromBuffer (64 profiles)", "BM_ReadProfiles", "BM_ReferenceMemcpy", 0.25},
            {"XY-plot buffer writer / memcpy into new memory", "BM_WriteXYPlotBuffer", "BM_ReferenceMemcpyNewMemory",
             0.0},
            {"DataLines reader / memcpy into new memory", "BM_ReadDataLines", "BM_ReferenceMemcpyNewMemory", 0.0},
            {"XYPlotList reader / memcpy into new memory", "BM_ReadXYPlotList", "BM_ReferenceMemcpyNewMemory", 0.0},
            {"memcpy of the list's 32-byte records / memcpy", "BM_ReferenceMemcpyRecords", "BM_ReferenceMemcpy", 0.0},
            {"XYPlotList reader / memcpy of its records", "BM_ReadXYPlotList", "BM_ReferenceMemcpyRecords", 0.0},
        });
    PrintWriterPeakMemory();
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
