// LoadBuffer of the hypersampling set over a whole view of an engine recording, raw and
// nearest at 0.5 degrees, beside the raw set's own LoadBuffer of the same images in the
// same order: the view adds attributes and trace snippets and should copy no pixels.
// Also reports how long the traces take to resample and a 0.01-degree grid to build.
//
// Sizes: WEX_BENCH_HYPER_IMAGES images (default 1000) of 1280 x 1024 unsigned short
// pixels in TMPDIR (2.6 GB at the default), two traces of WEX_BENCH_HYPER_SAMPLES samples
// (default 1,000,000).

#include "Core/Sets/C_FileListSet.h"
#include "Core/Sets/HypersampledTraces.h"
#include "Core/Sets/HypersamplingSampler.h"
#include "Core/Sets/HypersamplingSet.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributeSink.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Common/CycleTimestamps.h"
#include "Core/Common/DeviceData.h"
#include "Core/Common/Parameter/Tree.h"
#include "Core/DataObjects/TraceList.h"

#include "bench/Environment.h"
#include "bench/RatioTable.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <malloc.h>

namespace
{
constexpr unsigned int Width = 1280;
constexpr unsigned int Height = 1024;
// Counted in picoseconds: the RawWithTraces constructor divides by 1e9 to get milliseconds, so one
// period is 0.1 ms.
constexpr long long CdmPeriod = 100000000; // 100 µs per degree
// One mark per degree of a 720-degree cycle, which therefore lasts 720 * 0.1 ms = 72 ms.
constexpr unsigned int Cdms = 720;

const Bench::LargeBlocksKeptInTheHeap heapKept;

// The count has to be at least 2, because angleOf divides by imageCount() - 1.
unsigned int imageCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_HYPER_IMAGES", 1000, 2));
}

unsigned long sampleCount()
{
    return Bench::countFromEnvironment("WEX_BENCH_HYPER_SAMPLES", 1000000, 2);
}

//! Crank angle of image i: evenly from -350 to 350 degrees.
double angleOf(unsigned int i)
{
    // With 1000 images the step is 700 / 999, about 0.7 degrees. That is wider than the 0.5-degree
    // view grid, so neighbouring view angles can share one nearest image.
    return -350.0 + 700.0 * i / (imageCount() - 1);
}

RTE::TimeSpan timeOfAngle(double angle)
{
    // The shift by 360 puts the start of the cycle at time 0: -350 degrees becomes 10 periods or 1
    // ms, and 350 degrees becomes 710 periods or 71 ms, both inside the 72 ms cycle.
    return RTE::TimeSpan(static_cast<long long>((angle + 360.0) * CdmPeriod));
}

RTE::CycleTimestamps cycle()
{
    const RTE::DegreesPerCycle d(720);
    RTE::CycleTimestamps::Settings settings;
    settings.degreesPerCycle = d;
    settings.cdmsPerCycle = Cdms;
    settings.startTime = RTE::TimeSpan(0);
    // The product is computed in long long because CdmPeriod is one; 72,000,000,000 would not fit
    // into 32 bits.
    settings.nextStartTime = RTE::TimeSpan(Cdms * CdmPeriod);
    settings.minimalPprDistance = RTE::CrankAngle(1.0, d);
    std::vector<RTE::TimeSpan> cdms;
    // The marks run from 0 to 71.9 ms. The one at 72 ms is left out, since it is already
    // nextStartTime.
    for (unsigned int k = 0; k < Cdms; ++k)
        cdms.emplace_back(k * CdmPeriod);
    std::vector<RTE::TimeSpan> exposures;
    // Exposure i belongs to image i, so this order must match the numbering of the files that
    // recording() writes.
    for (unsigned int i = 0; i < imageCount(); ++i)
        exposures.push_back(timeOfAngle(angleOf(i)));
    return RTE::CycleTimestamps(settings, cdms, exposures);
}

//! The recording's images as buffer files with two A/D converter entries each.
struct Recording
{
    // Declared before files so that it is destroyed after it: the set is released first, then the
    // directory is removed with its images.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/bench-hypersampling-XXXXXX")};
    std::shared_ptr<SetApi::I_Set> files;
    // Pixel bytes of a single image, not of the whole recording; the benchmarks multiply it by the
    // number of loads.
    std::int64_t imageBytes = 0;
};

//! The raw set of the view: the buffer files, with the analog traces of the recording.
class RawWithTraces : public SetApi::C_SetBase
{
public:
    // Builds both traces in memory up front. They hold the same points and differ only in name.
    explicit RawWithTraces(std::shared_ptr<SetApi::I_Set> files) : m_files(std::move(files))
    {
        for (const char* name : {"p1", "p2"})
        {
            auto trace = std::make_shared<DataObjects::Trace>(QString::fromLatin1(name));
            QList<QPointF> points;
            const unsigned long n = sampleCount();
            points.reserve(static_cast<qsizetype>(n));
            const double lengthMs = Cdms * CdmPeriod / 1e9;
            // The samples divide the 72 ms evenly, the last one lying one step before the end. The
            // values are a sawtooth that climbs from 0 to 999 and starts again every 1000 samples.
            for (unsigned long k = 0; k < n; ++k)
                points.append(QPointF(lengthMs * k / n, static_cast<double>(k % 1000)));
            trace->setData(std::move(points));
            trace->setXScaleProperties(QStringLiteral("ms"), QStringLiteral("time"));
            trace->setYScaleProperties(QStringLiteral("bar"), QStringLiteral("pressure"));
            m_traces.push_back(trace);
        }
    }
    QString GetPath() const override { return m_files->GetPath(); }
    QString GetTitle() const override { return m_files->GetTitle(); }
    bool IsOpen() const override { return true; }
    void Close() override {}
    unsigned int getSize() const override { return m_files->getSize(); }
    // Forwards without touching the traces, so BM_RawSet measures the file set's own load plus one
    // forwarding call.
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override
    {
        return m_files->LoadBuffer(index);
    }
    bool hasTraces() const override { return true; }
    // Copies the list of shared pointers, not the samples.
    std::vector<std::shared_ptr<DataObjects::I_Trace>> loadTraces() const override { return m_traces; }

private:
    std::shared_ptr<SetApi::I_Set> m_files;
    std::vector<std::shared_ptr<DataObjects::I_Trace>> m_traces;
};

// The first call writes all the image files; later calls return the same object, which lives until
// the program ends.
Recording& recording()
{
    static Recording made = [] {
        Recording r;
        std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
        BufferApi::I_FrameImage* frame = buffer->CreateFrameImage(Width, Height, 1, BufferApi::DT_WORD);
        auto* pixels = static_cast<std::uint16_t*>(frame->GetRawPointer(0));
        RTE::DeviceDataCollection devices;
        for (const char* name : {"A/D Converter, Channel 1", "A/D Converter, Channel 2"})
            devices.Append(std::make_unique<RTE::DeviceDataT<double>>(
                std::make_shared<RTE::DeviceDataStatic>(2u, QString::fromLatin1(name), QString::fromLatin1(name),
                                                        Hn::LinearScale(), Hn::LinearScale(), 0u),
                std::vector<double>(100, 0.0)));
        BufferApi::Private::C_AttributeSink<BufferApi::C_BufferAttributes, BufferApi::I_Buffer> sink(*buffer);
        // Written once before the loop: the one buffer is reused for each export, so each file
        // carries the same two entries.
        devices.Write(sink);
        // A fixed seed gives the same pixel values on each run.
        std::uint32_t noise = 1;
        for (unsigned int i = 0; i < imageCount(); ++i)
        {
            // Changes every 97th pixel, 13,513 of the 1,310,720, which makes the images differ
            // without refilling each one.
            for (unsigned int p = 0; p < Width * Height; p += 97)
            {
                noise = noise * 1664525u + 1013904223u;
                // Keeps the top 12 bits, giving values from 0 to 4095; the low bits of such a
                // generator repeat after short periods.
                pixels[p] = static_cast<std::uint16_t>(noise >> 20);
            }
            // Raw index 0 is B00001.im7. The zero padding keeps name order equal to number order
            // up to 99,999 images.
            BufferApi::ExportBuffer(buffer.get(),
                                    r.dir.path() + QStringLiteral("/B%1.im7").arg(i + 1, 5, 10, QLatin1Char('0')), {});
        }
        r.files = std::make_shared<RawWithTraces>(std::make_shared<SetApi::C_FileListSet>(
            std::make_unique<SetApi::C_FileList>(r.dir.path(), QStringLiteral("B"), QStringLiteral("im7"))));
        r.imageBytes = std::int64_t(Width) * Height * 2;
        return r;
    }();
    return made;
}

// The method is an entry number of the enumeration: 0 for raw, 3 for nearest. The 0.5 set here
// must equal the resolution given to Nearest in view().
std::shared_ptr<RTE::Parameter::C_Tree> tree(long long method)
{
    auto parameters = SetApi::Private::HypersamplingSet::defaultParameters();
    parameters->GetDouble(QStringLiteral("Hypersampling.ViewingResolution"))->SetValue(0.5);
    parameters->GetEnumeration(QStringLiteral("Hypersampling.ComputationMethod"))->SetCurrentEntry(method);
    return parameters;
}

struct View
{
    std::unique_ptr<SetApi::Private::HypersamplingSet> set;
    std::vector<unsigned int> rawIndices; // the raw image behind each view index
};

// Builds the view of a method on its first request and keeps it, since the benchmark functions can
// be entered several times. References into a std::map stay valid when the other method is added.
View& view(long long method)
{
    static std::map<long long, View> views;
    View& v = views[method];
    if (!v.set)
    {
        v.set = std::make_unique<SetApi::Private::HypersamplingSet>(recording().files, cycle(), tree(method), nullptr);
        // Takes the same files, cycle and resolution as the set, so that it names the image behind
        // each view index. With other values BM_RawSet would load different images from BM_View.
        const SetApi::Private::Nearest nearest(recording().files, cycle(), 0.5, nullptr);
        for (unsigned int i = 0; i < v.set->getSize(); ++i)
            v.rawIndices.push_back(method == 3 ? *nearest.rawIndexFor(i) : i);
        v.set->LoadBuffer(0); // the traces are resampled once, outside the timing
    }
    return v;
}

// One iteration loads the whole view once; fetching the view comes before the timed loop.
void BM_View(benchmark::State& state)
{
    View& v = view(state.range(0));
    for (auto _ : state)
        for (unsigned int i = 0; i < v.rawIndices.size(); ++i)
            benchmark::DoNotOptimize(v.set->LoadBuffer(i));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * v.rawIndices.size()) *
                            recording().imageBytes);
}

// Goes through rawIndices rather than the files in turn, so an image that the nearest view shows
// twice is also loaded twice here.
void BM_RawSet(benchmark::State& state)
{
    View& v = view(state.range(0));
    for (auto _ : state)
        for (const unsigned int r : v.rawIndices)
            benchmark::DoNotOptimize(recording().files->LoadBuffer(r));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * v.rawIndices.size()) *
                            recording().imageBytes);
}

// ArgName and Arg form names such as BM_View/method:0, which the table in main looks up; change
// them together. Real time also counts waiting for the disk, which CPU time would miss.
BENCHMARK(BM_View)->ArgName("method")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSet)->ArgName("method")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

double secondsOf(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main(int argc, char** argv)
{
    std::printf("hypersampling view of %u images of %u x %u unsigned short pixels, two traces of %lu samples\n",
                imageCount(), Width, Height, sampleCount());
    const RTE::CycleTimestamps timestamps = cycle();
    const double traceSeconds = secondsOf([&] {
        const SetApi::Private::HypersampledTraces traces(recording().files, timestamps);
        benchmark::DoNotOptimize(traces.traces());
    });
    // Lives outside the lambda because the sampler is gone when the timed call returns.
    std::size_t gridSize = 0;
    const double gridSeconds = secondsOf([&] {
        const SetApi::Private::Nearest fine(recording().files, timestamps, 0.01, nullptr);
        gridSize = fine.bufferCount();
    });
    std::printf("trace cache (resampling both traces): %.1f ms; 0.01-degree grid of %zu angles: %.1f ms\n",
                traceSeconds * 1e3, gridSize, gridSeconds * 1e3);
    // The ratio is the raw set's time over the view's, so 0.9 lets the view take about 1.11 times
    // as long: 900 ms against 1000 ms just meets it. Each method is compared with the raw loads of
    // its own index list.
    return Bench::runWithRatioTable(
        argc, argv,
        {{"hypersampling LoadBuffer, raw view / raw set", "BM_View/method:0", "BM_RawSet/method:0", 0.9},
         {"hypersampling LoadBuffer, nearest 0.5 deg / raw set", "BM_View/method:3", "BM_RawSet/method:3", 0.9}});
}
