// What the stream set type costs over the bytes it reads.
//
// Frames: stream sets of N images (WEX_BENCH_STREAM_IMAGES, 4 by default) of 2560 x 2160
// unsigned 16-bit frames from 1 and 4 cameras, uncompressed and zlib-compressed, written
// once per run through the stream writers. One pass reads every image with LoadBuffer
// (the set opened once before the runs); beside it the same pass with read() of the
// set's frame-data files into one reused block (the files a pass needs, whole), and
// LoadBuffer of a native set (pack type 0) holding the same images. Bytes per second count
// the pixel bytes of the images for every way, so the ratios are inverse time ratios;
// goal 0.8 against read() for uncompressed frames, none for zlib (decoding is the work
// there) and none against the native set.
//
// Opening: a set of 10,000 images of one 4 x 4 pixel camera with four attribute streams
// (three of frame positions, one of the whole image) is opened (StreamSet and getSize,
// which loads the index, opens every stream and reads the last image's attributes) beside
// loading its index alone; "bytes" are the index file's bytes for both, information only.
//
// After the table the program prints the memory that one LoadBuffer adds at its peak next
// to the buffer's size plus one frame (goal: no more).
//
// Runs repeat five times in random interleaving and report medians. The sets go to
// $TMPDIR (or /tmp) and are removed at the end.

#include "Core/Sets/StreamSetFixture.h"
#include "bench/Environment.h"
#include "bench/PeakMemory.h"
#include "bench/RatioTable.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Common/Exception.h"
#include "bench/Failure.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/StreamSet.h"
#include "Core/Sets/StreamSetIndex.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace
{
// Frames are allocated and freed in every load; kept in the allocator's heap, every way
// measures its reading and copying, not the page faults of freshly mapped memory (as the
// native-set benchmark does).
const Bench::LargeBlocksKeptInTheHeap heapKept;

constexpr unsigned int Width = 2560;
constexpr unsigned int Height = 2160;

unsigned int imageCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_STREAM_IMAGES", 4));
}

QTemporaryDir& root()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-stream-sets-XXXXXX"));
    return dir;
}

struct Recording
{
    QString folder;
    std::unique_ptr<SetApi::Private::StreamSet> set;
    std::unique_ptr<SetApi::C_Set> native;
    //! The frame-data files of the set (every ims file but the tables of contents).
    std::vector<QString> frameFiles;
    std::uint64_t largestFile = 0;
};

//! The recording of `cameras` cameras, compressed or not, written on first use.
Recording& recording(unsigned int cameras, bool zlib)
{
    static std::map<std::pair<unsigned int, bool>, Recording> recordings;
    Recording& r = recordings[{cameras, zlib}];
    if (r.set)
        return r;
    StreamSetFixture::Spec spec;
    spec.imageCount = imageCount();
    spec.globalAttributes = false;
    spec.cameras.clear();
    for (unsigned int c = 0; c < cameras; ++c)
    {
        StreamSetFixture::Camera camera;
        camera.width = Width;
        camera.height = Height;
        camera.scales = false;
        camera.frameAttributes = false;
        camera.compressor = zlib ? QStringLiteral("Zlib") : QStringLiteral("Uncompressed");
        spec.cameras.push_back(camera);
    }
    r.folder = root().path() + QStringLiteral("/stream-%1-%2").arg(cameras).arg(zlib ? "zlib" : "raw");
    StreamSetFixture::write(spec, r.folder);
    for (const QString& name : QDir(r.folder).entryList({QStringLiteral("*.ims")}, QDir::Files))
    {
        if (name.endsWith(QLatin1String("-0.ims")))
            continue;
        r.frameFiles.push_back(r.folder + QLatin1Char('/') + name);
        r.largestFile = std::max<std::uint64_t>(r.largestFile, QFileInfo(r.frameFiles.back()).size());
    }
    r.set = std::make_unique<SetApi::Private::StreamSet>(r.folder);
    r.native = SetApi::C_Set::Create(root().path() + QStringLiteral("/native-%1-%2").arg(cameras).arg(zlib),
                                     QStringLiteral("bench"), SetApi::I_Set::SET_TYPE_IMAGE);
    r.native->SetPackTypeWord(static_cast<BufferApi::BufferPackType_t>(0));
    for (unsigned int i = 0; i < spec.imageCount; ++i)
        r.native->AppendBuffer(r.set->LoadBuffer(i).get());
    return r;
}

double passBytes(unsigned int cameras)
{
    return double(Width) * Height * 2.0 * cameras * imageCount();
}

template <typename Step>
bool guarded(benchmark::State& state, Step step)
{
    try
    {
        step();
        return true;
    }
    catch (...)
    {
        state.SkipWithError(Bench::currentFailure().c_str());
    }
    return false;
}

void BM_StreamSetLoadBuffer(benchmark::State& state)
{
    const auto cameras = static_cast<unsigned int>(state.range(0));
    const bool zlib = state.range(1) != 0;
    Recording* r = nullptr;
    if (!guarded(state, [&] { r = &recording(cameras, zlib); }))
        return;
    for (auto _ : state)
        if (!guarded(state, [&] {
                for (unsigned int i = 0; i < imageCount(); ++i)
                    benchmark::DoNotOptimize(r->set->LoadBuffer(i));
            }))
            return;
    state.SetBytesProcessed(static_cast<std::int64_t>(passBytes(cameras) * double(state.iterations())));
}

void BM_ReadFrameData(benchmark::State& state)
{
    const auto cameras = static_cast<unsigned int>(state.range(0));
    const bool zlib = state.range(1) != 0;
    Recording* r = nullptr;
    if (!guarded(state, [&] { r = &recording(cameras, zlib); }))
        return;
    std::vector<char> block(r->largestFile);
    for (auto _ : state)
        for (const QString& path : r->frameFiles)
        {
            const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
            if (fd < 0)
            {
                state.SkipWithError("cannot open a frame-data file");
                return;
            }
            std::size_t done = 0;
            for (ssize_t got = 1; got > 0 && done < block.size(); done += std::size_t(got))
                got = ::read(fd, block.data() + done, block.size() - done);
            ::close(fd);
            benchmark::DoNotOptimize(block.data());
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(passBytes(cameras) * double(state.iterations())));
}

void BM_NativeSetLoadBuffer(benchmark::State& state)
{
    const auto cameras = static_cast<unsigned int>(state.range(0));
    const bool zlib = state.range(1) != 0;
    Recording* r = nullptr;
    if (!guarded(state, [&] { r = &recording(cameras, zlib); }))
        return;
    for (auto _ : state)
        if (!guarded(state, [&] {
                for (unsigned int i = 0; i < imageCount(); ++i)
                    benchmark::DoNotOptimize(r->native->LoadBuffer(i));
            }))
            return;
    state.SetBytesProcessed(static_cast<std::int64_t>(passBytes(cameras) * double(state.iterations())));
}

void frameShapes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"cameras", "zlib"});
    for (int cameras : {1, 4})
        for (int zlib : {0, 1})
            b->Args({cameras, zlib});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_StreamSetLoadBuffer)->Apply(frameShapes);
BENCHMARK(BM_ReadFrameData)->Apply(frameShapes);
BENCHMARK(BM_NativeSetLoadBuffer)->Apply(frameShapes);

//! The set of 10,000 small images with four attribute streams, written on first use.
const QString& longRecording()
{
    static const QString folder = [] {
        StreamSetFixture::Spec spec;
        spec.imageCount = 10000;
        spec.cameras.clear();
        for (int c = 0; c < 3; ++c)
        {
            StreamSetFixture::Camera camera;
            camera.width = 4;
            camera.height = 4;
            camera.scales = false;
            spec.cameras.push_back(camera);
        }
        return StreamSetFixture::write(spec, root().path() + QStringLiteral("/long")).folder;
    }();
    return folder;
}

void BM_OpenStreamSet(benchmark::State& state)
{
    QString folder;
    if (!guarded(state, [&] { folder = longRecording(); }))
        return;
    for (auto _ : state)
        if (!guarded(state, [&] {
                SetApi::Private::StreamSet set(folder);
                if (set.getSize() != 10000)
                    throw std::runtime_error("the long recording does not have 10000 images");
            }))
            return;
    const QString index = SetApi::getStreamSetConfigurationName(folder);
    state.SetBytesProcessed(static_cast<std::int64_t>(QFileInfo(index).size() * state.iterations()));
}

void BM_LoadIndex(benchmark::State& state)
{
    QString folder;
    if (!guarded(state, [&] { folder = longRecording(); }))
        return;
    const QString index = SetApi::getStreamSetConfigurationName(folder);
    for (auto _ : state)
        if (!guarded(state, [&] { benchmark::DoNotOptimize(SetApi::StreamSetIndex::load(index)); }))
            return;
    state.SetBytesProcessed(static_cast<std::int64_t>(QFileInfo(index).size() * state.iterations()));
}

BENCHMARK(BM_OpenStreamSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadIndex)->Unit(benchmark::kMillisecond);

std::string shape(int cameras, int zlib)
{
    return "/cameras:" + std::to_string(cameras) + "/zlib:" + std::to_string(zlib);
}

void printPeakMemory()
{
    for (unsigned int cameras : {1u, 4u})
    {
        try
        {
            Recording& r = recording(cameras, false);
            const double frameMB = double(Width) * Height * 2.0 / 1e6;
            const double added = Bench::peakAddedMegabytes([&] { benchmark::DoNotOptimize(r.set->LoadBuffer(0)); });
            std::printf("peak memory of one LoadBuffer, %u camera(s): %.1f MB added; buffer %.1f MB + one frame "
                        "%.1f MB = %.1f MB (%s)\n",
                        cameras, added, frameMB * cameras, frameMB, frameMB * (cameras + 1),
                        added <= frameMB * (cameras + 1) ? "met" : "NOT MET");
        }
        catch (const std::exception& e)
        {
            std::printf("peak memory of one LoadBuffer, %u camera(s): FAILED (%s)\n", cameras, e.what());
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    std::printf("stream sets: %u images of %u x %u 16-bit frames per camera\n", imageCount(), Width, Height);
    std::vector<Bench::RatioRow> rows;
    for (int cameras : {1, 4})
        for (int zlib : {0, 1})
        {
            const std::string suffix = shape(cameras, zlib);
            const std::string what = std::to_string(cameras) + (cameras == 1 ? " camera, " : " cameras, ") +
                                     (zlib ? "zlib" : "uncompressed");
            rows.push_back({"LoadBuffer vs read() of frame data, " + what, "BM_StreamSetLoadBuffer" + suffix,
                            "BM_ReadFrameData" + suffix, zlib ? 0.0 : 0.8});
            rows.push_back({"LoadBuffer vs native set LoadBuffer, " + what, "BM_StreamSetLoadBuffer" + suffix,
                            "BM_NativeSetLoadBuffer" + suffix, 0.0});
        }
    rows.push_back({"open 10,000-image set vs load its index", "BM_OpenStreamSet", "BM_LoadIndex", 0.0});
    const int status = Bench::runWithRatioTable(argc, argv, rows);
    printPeakMemory();
    return status;
}
