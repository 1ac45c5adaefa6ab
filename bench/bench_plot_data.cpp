// Plot data through buffers: a strain plot of 64 lines of 262,144 points with errors and
// masks written into an XY-plot buffer and read back as data lines and as a plot list, and
// 64 profiles read from a profile buffer, each beside memcpy of the value bytes in the
// same run. Throughput counts the value bytes (8 per point).

#include "Core/DataObjects/DataLinesWithReference.h"
#include "Core/DataObjects/ProfileDataFromBuffer.h"
#include "Core/DataObjects/ProfileDataList.h"
#include "Core/DataObjects/ProfileDataToBuffer.h"
#include "Core/DataObjects/XYPlotBuffer.h"
#include "Core/DataObjects/XYPlotListFromBuffer.h"

#include "Core/Buffer/Buffer.h"

#include "bench/RatioTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr unsigned Lines = 64;
constexpr unsigned Points = 262144;
constexpr std::size_t ValueBytes = std::size_t(Lines) * Points * sizeof(double);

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
} // namespace

int main(int argc, char** argv)
{
    return Bench::runWithRatioTable(
        argc, argv,
        {
            {"XY-plot buffer writer (64 x 262,144, errors, masks)", "BM_WriteXYPlotBuffer", "BM_ReferenceMemcpy", 0.25},
            {"DataLinesWithReferenceFromBuffer", "BM_ReadDataLines", "BM_ReferenceMemcpy", 0.25},
            {"XYPlotListFromBuffer", "BM_ReadXYPlotList", "BM_ReferenceMemcpy", 0.25},
            {"ProfileDataFromBuffer (64 profiles)", "BM_ReadProfiles", "BM_ReferenceMemcpy", 0.25},
        });
}
