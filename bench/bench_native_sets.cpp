// What a native set adds to reading and writing its buffer files, and how fast it walks a
// large folder.
//
// Buffers: N buffers (WEX_BENCH_SET_BUFFERS, 10 by default) of 2560 x 2160 unsigned 16-bit
// camera frames, single-frame and multi-frame (WEX_BENCH_SET_FRAMES frames, 2 by default),
// for the pack types 0 (unpacked) and 20 (LZ4), go through a native set both ways:
// - as buffers, AppendBuffer and LoadBuffer, beside ExportBuffer and ImportBuffer of the
//   same files with the parameters the set passes ("PackType", "PlaneTable" false);
// - as data objects (an image buffer whose masks are all valid), append and load, beside
//   StoreBufferLibFile (masks not stored, as the set does for all-valid masks) and
//   LoadBufferLibFile of the same files.
// Every iteration runs the set way and its plain way once each (in alternating order, so
// that both see the same machine load): a store pass writes N new files, the set way into
// a set created afresh, the plain way into a folder emptied first (both outside the timed
// part); a load pass reads the files of one set, written once per buffer shape and pack
// type, through the set and directly. One untimed pair per kind comes first: a process's
// first pass of a kind runs several times slower, whichever way it is. Bytes per second
// count the unpacked pixel bytes; the first table gives, per kind, the set way's and the
// plain way's throughput and the median of the per-repetition ratios of their times (goal
// 0.95: the set adds at most about 5%).
//
// Walk: a set folder of 10,000 buffer files (WEX_BENCH_SET_FILES; the files are empty, a
// walk does not open them), made once per run, is opened through the set factory and
// walked: getSize, then GetNext over every buffer. Beside it one plain listing of the same
// folder with readdir() (the names into a list) and, without goal, QDir::entryList sorted
// by name and the file-system service's listing (RTE::FileSystem::GetFiles). "Bytes" here
// are the bytes of the file names, the same for every way, so the ratio is the inverse
// ratio of the times; the goal is 0.5 (the walk within twice one listing: the set lists
// its folder once, not per call).
//
// Runs repeat five times in random interleaving and report medians. The files go to
// $TMPDIR (or /tmp) and are removed at the end; on a disk the writes' flushing varies by
// tens of percent from run to run, far more than the set adds, so TMPDIR=/dev/shm gives
// the steadier store ratios.

#include "Buffer2File.IM7/BufferImportExport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/DataObjects/ImageBuffer.h"
#include "Core/DataObjects/Variant.h"
#include "Core/Sets/C_Set.h"
#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/DataObjectSerialization/LoadBufferLibFile.h"
#include "Core/Sets/DataObjectSerialization/StoreBufferLibFile.h"
#include "Core/Sets/I_Set.h"
#include "bench/Environment.h"
#include "bench/RatioTable.h"
#include "bench/SyntheticImage.h"

#include "Core/Common/Exception.h"
#include "bench/Failure.h"
#include "Core/Common/FileSystem.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace
{
using BufferPtr = std::unique_ptr<BufferApi::I_Buffer>;
using Frames = DataObjects::ImageBuffer<unsigned short>;

// Frames are allocated and freed in every load; kept in the allocator's heap, every way
// measures its reading and copying, not the page faults of freshly mapped memory.
const Bench::LargeBlocksKeptInTheHeap heapKept;

unsigned int bufferCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_SET_BUFFERS", 10));
}

unsigned int multiFrameCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_SET_FRAMES", 2, 2));
}

unsigned int walkFileCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_SET_FILES", 10000));
}

//! Frames per buffer of a benchmark: its argument "frames" is 1 for single-frame buffers
//! and 0 for multi-frame ones.
unsigned int framesOf(const benchmark::State& state)
{
    return state.range(0) != 0 ? 1 : multiFrameCount();
}

QTemporaryDir& root()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-native-sets-XXXXXX"));
    return dir;
}

QString folderPath(const QString& name)
{
    return root().path() + QLatin1Char('/') + name;
}

//! The one-based file name the set gives to the buffer at the index.
QString bufferFileName(unsigned int index)
{
    return QStringLiteral("B%1.im7").arg(index + 1, 5, 10, QLatin1Char('0'));
}

//! A buffer of the buffer model with the frames, each the synthetic image with its frame
//! number in the first pixel.
const BufferApi::I_Buffer& cameraBuffer(unsigned int frames)
{
    static std::map<unsigned int, BufferPtr> buffers;
    BufferPtr& buffer = buffers[frames];
    if (!buffer)
    {
        buffer.reset(BufferApi::CreateBuffer());
        const auto& image = Bench::syntheticImage();
        for (unsigned int f = 0; f < frames; ++f)
        {
            BufferApi::I_FrameImage* frame =
                buffer->CreateFrameImage(Bench::ImageWidth, Bench::ImageHeight, 1, BufferApi::DT_WORD);
            std::memcpy(frame->GetRawPointer(0), image.data(), image.size());
            static_cast<std::uint16_t*>(frame->GetRawPointer(0))[0] = static_cast<std::uint16_t>(f);
        }
    }
    return *buffer;
}

//! The same frames as an image buffer whose masks are all valid.
const Frames& cameraFrames(unsigned int frames)
{
    static std::map<unsigned int, std::unique_ptr<Frames>> buffers;
    std::unique_ptr<Frames>& buffer = buffers[frames];
    if (!buffer)
    {
        buffer = std::make_unique<Frames>(Bench::ImageWidth, Bench::ImageHeight, 1, frames, true);
        const auto& image = Bench::syntheticImage();
        for (unsigned int f = 0; f < frames; ++f)
        {
            unsigned short* pixels = buffer->getFrame(f).getPlane(0).GetRawPointer();
            std::memcpy(pixels, image.data(), image.size());
            pixels[0] = static_cast<unsigned short>(f);
        }
    }
    return *buffer;
}

//! Runs the step; an exception ends the benchmark with its message.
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

//! A new native image set at the path (an existing one is emptied) with the pack type
//! for integer and floating-point data.
std::unique_ptr<SetApi::C_Set> createSet(const QString& path, int packType)
{
    auto set = SetApi::C_Set::Create(path, QStringLiteral("bench"), SetApi::I_Set::SET_TYPE_IMAGE);
    set->SetPackTypeWord(static_cast<BufferApi::BufferPackType_t>(packType));
    set->SetPackTypeFloat(static_cast<BufferApi::BufferPackType_t>(packType));
    return set;
}

//! An empty plain folder at the path, and the paths of the N buffer files in it.
std::vector<QString> emptyPlainFolder(const QString& path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    std::vector<QString> files;
    for (unsigned int i = 0; i < bufferCount(); ++i)
        files.push_back(path + QLatin1Char('/') + bufferFileName(i));
    return files;
}

// --- buffers, each set way paired with its plain way
//
// Every iteration runs the set way and the plain way once each, in alternating order, so
// that both see the same machine load; the benchmark's time is that of the set way, and
// the counters "plain MB/s" and "ratio" (plain time / set time: the set's throughput as a
// fraction of the plain one) come from the same iterations.

using Clock = std::chrono::steady_clock;

template <typename Step>
double secondsOf(Step step)
{
    const auto start = Clock::now();
    step();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

enum class Way
{
    AppendBuffer,
    Append,
    LoadBuffer,
    Load,
};

//! The set of N buffers of the shape and pack type, written once per run through
//! AppendBuffer, for the loads.
QString storedSet(unsigned int frames, int packType)
{
    static std::map<std::pair<unsigned int, int>, QString> sets;
    QString& path = sets[{frames, packType}];
    if (path.isEmpty())
    {
        const QString target = folderPath(QStringLiteral("loaded-%1-%2").arg(frames).arg(packType));
        auto set = createSet(target, packType);
        for (unsigned int i = 0; i < bufferCount(); ++i)
            set->AppendBuffer(&cameraBuffer(frames));
        path = target;
    }
    return path;
}

//! One pass of a way over N buffers; untimed preparation (a new set, an emptied folder)
//! before the timed part. Returns the seconds of the timed part.
class Rounds
{
public:
    Rounds(Way way, unsigned int frames, int packType) : m_way(way), m_frames(frames), m_packType(packType)
    {
        if (way == Way::LoadBuffer || way == Way::Load)
        {
            const QString path = storedSet(frames, packType);
            m_loaded = SetApi::C_Set::Open(path);
            for (unsigned int i = 0; i < bufferCount(); ++i)
                m_loadedFiles.push_back(path + QLatin1Char('/') + bufferFileName(i));
        }
    }

    double setRound()
    {
        switch (m_way)
        {
        case Way::AppendBuffer:
        {
            const auto set = createSet(folderPath(QStringLiteral("set")), m_packType);
            const BufferApi::I_Buffer& buffer = cameraBuffer(m_frames);
            return secondsOf([&] {
                for (unsigned int i = 0; i < bufferCount(); ++i)
                    set->AppendBuffer(&buffer);
            });
        }
        case Way::Append:
        {
            const auto set = createSet(folderPath(QStringLiteral("set")), m_packType);
            const Frames& frames = cameraFrames(m_frames);
            return secondsOf([&] {
                for (unsigned int i = 0; i < bufferCount(); ++i)
                    set->append(frames);
            });
        }
        case Way::LoadBuffer:
            return secondsOf([&] {
                for (unsigned int i = 0; i < bufferCount(); ++i)
                    benchmark::DoNotOptimize(m_loaded->LoadBuffer(i));
            });
        case Way::Load:
            return secondsOf([&] {
                for (unsigned int i = 0; i < bufferCount(); ++i)
                    benchmark::DoNotOptimize(m_loaded->load(i));
            });
        }
        return 0.0;
    }

    double plainRound()
    {
        switch (m_way)
        {
        case Way::AppendBuffer:
        {
            const std::vector<QString> files = emptyPlainFolder(folderPath(QStringLiteral("plain")));
            const BufferApi::I_Buffer& buffer = cameraBuffer(m_frames);
            return secondsOf([&] {
                for (const QString& file : files)
                    BufferApi::ExportBuffer(&buffer, file, {{"PackType", m_packType}, {"PlaneTable", false}});
            });
        }
        case Way::Append:
        {
            const std::vector<QString> files = emptyPlainFolder(folderPath(QStringLiteral("plain")));
            const Frames& frames = cameraFrames(m_frames);
            return secondsOf([&] {
                for (const QString& file : files)
                {
                    // As the set writes an object whose masks are all valid.
                    SetApi::StoreBufferLibFile writer(file);
                    writer.setPackType(static_cast<BufferApi::BufferPackType_t>(m_packType));
                    writer.setPlaneWiseStorage(false);
                    writer.disableMaskStorage();
                    if (!writer.store(frames))
                        throw std::runtime_error(writer.error().message.toStdString());
                }
            });
        }
        case Way::LoadBuffer:
            return secondsOf([&] {
                for (const QString& file : m_loadedFiles)
                    benchmark::DoNotOptimize(BufferPtr(BufferApi::ImportBuffer(file, {})));
            });
        case Way::Load:
            return secondsOf([&] {
                for (const QString& file : m_loadedFiles)
                {
                    SetApi::LoadBufferLibFile reader(file, false, true);
                    if (!reader.isValid())
                        throw std::runtime_error(reader.error().toStdString());
                    benchmark::DoNotOptimize(reader.load({}));
                }
            });
        }
        return 0.0;
    }

private:
    Way m_way;
    unsigned int m_frames;
    int m_packType;
    std::unique_ptr<SetApi::C_Set> m_loaded;
    std::vector<QString> m_loadedFiles;
};

void runPaired(benchmark::State& state, Way way)
{
    std::unique_ptr<Rounds> rounds;
    if (!guarded(state, [&] { rounds = std::make_unique<Rounds>(way, framesOf(state), int(state.range(1))); }))
        return;
    // The first pass of a kind in a process runs several times slower than the next ones
    // (fresh heap and page-cache pages are mapped in while it writes), whichever way comes
    // first: one untimed pair per kind before the measured ones.
    static std::set<std::tuple<Way, unsigned int, std::int64_t>> warm;
    if (warm.insert({way, framesOf(state), state.range(1)}).second && !guarded(state, [&] {
            rounds->setRound();
            rounds->plainRound();
        }))
        return;
    double setSeconds = 0.0;
    double plainSeconds = 0.0;
    bool setFirst = true;
    for (auto _ : state)
    {
        double set = 0.0;
        double plain = 0.0;
        if (!guarded(state, [&] {
                if (setFirst)
                    set = rounds->setRound();
                plain = rounds->plainRound();
                if (!setFirst)
                    set = rounds->setRound();
            }))
            break;
        setFirst = !setFirst;
        state.SetIterationTime(set);
        setSeconds += set;
        plainSeconds += plain;
    }
    const double bytes = double(Bench::cameraFrameBytes()) * framesOf(state) * bufferCount();
    state.SetBytesProcessed(static_cast<std::int64_t>(double(state.iterations()) * bytes));
    state.counters["buffers"] = bufferCount();
    state.counters["frames"] = framesOf(state);
    if (setSeconds > 0.0 && plainSeconds > 0.0)
    {
        state.counters["plain MB/s"] = double(state.iterations()) * bytes / plainSeconds / 1e6;
        state.counters["ratio"] = plainSeconds / setSeconds;
    }
}

//! AppendBuffer of N buffers to a new set beside ExportBuffer of them into an empty folder.
void BM_AppendBuffer_ExportBuffer(benchmark::State& state)
{
    runPaired(state, Way::AppendBuffer);
}
//! append of N image buffers to a new set beside StoreBufferLibFile of them.
void BM_Append_StoreBufferLibFile(benchmark::State& state)
{
    runPaired(state, Way::Append);
}
//! LoadBuffer of N buffers beside ImportBuffer of the same files.
void BM_LoadBuffer_ImportBuffer(benchmark::State& state)
{
    runPaired(state, Way::LoadBuffer);
}
//! load of N buffers beside LoadBufferLibFile of the same files.
void BM_Load_LoadBufferLibFile(benchmark::State& state)
{
    runPaired(state, Way::Load);
}

void bufferShapes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"single", "pack"});
    for (const int single : {1, 0})
        for (const int packType : {0, 20})
            benchmark->Args({single, packType});
    benchmark->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.3);
}

BENCHMARK(BM_AppendBuffer_ExportBuffer)->Apply(bufferShapes);
BENCHMARK(BM_Append_StoreBufferLibFile)->Apply(bufferShapes);
BENCHMARK(BM_LoadBuffer_ImportBuffer)->Apply(bufferShapes);
BENCHMARK(BM_Load_LoadBufferLibFile)->Apply(bufferShapes);

//! The console reporter of the ratio table that also keeps the medians of the paired
//! buffer benchmarks' counters (a single run's where the benchmark did not repeat).
class PairedCollector : public Bench::RatioCollector
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (!median && run.run_type != Run::RT_Iteration))
                continue;
            const auto plain = run.counters.find("plain MB/s");
            const auto ratio = run.counters.find("ratio");
            if (plain != run.counters.end() && ratio != run.counters.end())
                (median ? m_paired : m_single)[Bench::runName(run)] = {plain->second.value, ratio->second.value};
        }
        RatioCollector::ReportRuns(runs);
    }

    //! Plain MB/s and the ratio of a paired benchmark; nothing when it did not run.
    std::optional<std::pair<double, double>> paired(const std::string& name) const
    {
        if (const auto found = m_paired.find(name); found != m_paired.end())
            return found->second;
        const auto single = m_single.find(name);
        return single != m_single.end() ? std::optional(single->second) : std::nullopt;
    }

private:
    std::map<std::string, std::pair<double, double>> m_single;
    std::map<std::string, std::pair<double, double>> m_paired;
};

//! The paired rows, in the ratio table's layout: the set way's and the plain way's
//! throughput (medians) and the median of the per-repetition ratios. The plain ways are the
//! library's own buffer-file calls, so these rows show the set layer's overhead as
//! information; the walk keeps its goal against readdir(). False when a row did not run
//! (shown as FAILED) unless the filter left it out.
bool printPairedRows(const PairedCollector& results)
{
    const struct
    {
        const char* what;
        const char* benchmark;
    } ways[] = {
        {"AppendBuffer / ExportBuffer", "BM_AppendBuffer_ExportBuffer"},
        {"append / StoreBufferLibFile", "BM_Append_StoreBufferLibFile"},
        {"LoadBuffer / ImportBuffer", "BM_LoadBuffer_ImportBuffer"},
        {"load / LoadBufferLibFile", "BM_Load_LoadBufferLibFile"},
    };
    bool complete = true;
    const auto failedRow = [&](const std::string& path, const std::string& name) {
        if (!results.failure(name) && Bench::excludedByFilter(name))
            return;
        complete = false;
        const std::string* error = results.failure(name);
        std::printf("%-52s %12s %12s %7s %6s  FAILED (%s)\n", path.c_str(), "-", "-", "", "",
                    error != nullptr ? error->c_str() : "did not run");
    };
    std::printf("\n%-52s %12s %12s %7s %6s  %s\n", "path (paired)", "ours MB/s", "ref MB/s", "ratio", "goal", "");
    for (const auto& way : ways)
        for (const int single : {1, 0})
            for (const int packType : {0, 20})
            {
                const std::string name = std::string(way.benchmark) + "/single:" + std::to_string(single) +
                                         "/pack:" + std::to_string(packType);
                const std::string shape = single != 0 ? "1 frame" : std::to_string(multiFrameCount()) + " frames";
                const std::string path = std::string(way.what) + ", " + shape + ", pack " + std::to_string(packType);
                const double ours = results.rate(name);
                const auto plain = results.paired(name);
                if (ours <= 0.0 || !plain)
                {
                    failedRow(path, name);
                    continue;
                }
                std::printf("%-52s %12.0f %12.0f %7.2f %6s  information\n", path.c_str(), ours / 1e6, plain->first,
                            plain->second, "-");
            }
    // The walk: "MB/s" of file names, the goal within twice one listing.
    const double walk = results.rate("BM_Walk_Readdir");
    if (const auto listing = results.paired("BM_Walk_Readdir"); walk > 0.0 && listing)
        std::printf("%-52s %12.1f %12.1f %7.2f %6.2f  %s\n", "open + getSize + GetNext walk / readdir()", walk / 1e6,
                    listing->first, listing->second, 0.5, listing->second >= 0.5 ? "met" : "NOT MET");
    else
        failedRow("open + getSize + GetNext walk / readdir()", "BM_Walk_Readdir");
    std::fflush(stdout);
    return complete;
}

// --- walking a large folder

struct WalkFolder
{
    QString path;
    //! The bytes of all buffer file names, the "bytes" of one walk.
    std::int64_t nameBytes = 0;
    QString error;
};

//! The set with the empty buffer files, made once per run.
const WalkFolder& walkFolder()
{
    static const WalkFolder folder = [] {
        WalkFolder made;
        made.path = folderPath(QStringLiteral("walk"));
        // The ".set" file of an image set beside the folder.
        QFile setFile(made.path + QStringLiteral(".set"));
        if (!QDir().mkpath(made.path) || !setFile.open(QIODevice::WriteOnly) ||
            setFile.write("// set file\n\n#GROUP Sets\nSetType = 256;\nSetTitle = \"walk\";\n") < 0)
        {
            made.error = QStringLiteral("cannot make the set ") + made.path;
            return made;
        }
        setFile.close();
        for (unsigned int i = 0; i < walkFileCount(); ++i)
        {
            const QByteArray name = bufferFileName(i).toUtf8();
            const QByteArray file = QFile::encodeName(made.path) + '/' + name;
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
            {
                made.error = QStringLiteral("cannot create ") + QString::fromUtf8(file);
                return made;
            }
            ::close(fd);
            made.nameBytes += name.size();
        }
        return made;
    }();
    return folder;
}

void setWalkCounters(benchmark::State& state, const WalkFolder& folder)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * folder.nameBytes);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * walkFileCount());
    state.counters["files"] = walkFileCount();
}

//! Opens the set through the factory and walks it: getSize, then GetNext over every
//! buffer. An error text when the set does not show every file.
QString openAndWalk(const WalkFolder& folder)
{
    const std::shared_ptr<SetApi::I_Set> set = SetApi::C_SetFactory::Instance().Open(folder.path, false);
    auto* native = dynamic_cast<SetApi::C_Set*>(set.get());
    if (native == nullptr)
        return QStringLiteral("the factory did not open a native set");
    const unsigned int size = native->getSize();
    unsigned int walked = 0;
    QString file;
    for (unsigned int index = 0; native->GetNext(index, file); ++index)
    {
        benchmark::DoNotOptimize(file);
        ++walked;
    }
    return size == walkFileCount() && walked == size ? QString()
                                                     : QStringLiteral("the set does not see every buffer file");
}

//! One readdir() pass over the folder, the names into a list; an error text when it does
//! not see every file.
QString listWithReaddir(const WalkFolder& folder)
{
    DIR* dir = ::opendir(QFile::encodeName(folder.path).constData());
    if (dir == nullptr)
        return QStringLiteral("opendir failed");
    QStringList names;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            names.push_back(QString::fromUtf8(entry->d_name));
    ::closedir(dir);
    benchmark::DoNotOptimize(names);
    return names.size() == qsizetype(walkFileCount()) ? QString()
                                                      : QStringLiteral("readdir does not see every buffer file");
}

void BM_SetOpenAndWalk(benchmark::State& state)
{
    const WalkFolder& folder = walkFolder();
    if (!folder.error.isEmpty())
    {
        state.SkipWithError(folder.error.toStdString().c_str());
        return;
    }
    for (auto _ : state)
        if (const QString error = openAndWalk(folder); !error.isEmpty())
        {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
    setWalkCounters(state, folder);
}

//! The walk paired with one readdir() listing in every iteration, as the buffer ways are.
void BM_Walk_Readdir(benchmark::State& state)
{
    const WalkFolder& folder = walkFolder();
    if (!folder.error.isEmpty())
    {
        state.SkipWithError(folder.error.toStdString().c_str());
        return;
    }
    double walkSeconds = 0.0;
    double listSeconds = 0.0;
    bool walkFirst = true;
    QString error;
    for (auto _ : state)
    {
        double walk = 0.0;
        if (walkFirst)
            walk = secondsOf([&] { error = openAndWalk(folder); });
        const double list = secondsOf([&] { error += listWithReaddir(folder); });
        if (!walkFirst)
            walk = secondsOf([&] { error += openAndWalk(folder); });
        if (!error.isEmpty())
        {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        walkFirst = !walkFirst;
        state.SetIterationTime(walk);
        walkSeconds += walk;
        listSeconds += list;
    }
    setWalkCounters(state, folder);
    if (walkSeconds > 0.0 && listSeconds > 0.0)
    {
        state.counters["plain MB/s"] = double(state.iterations()) * double(folder.nameBytes) / listSeconds / 1e6;
        state.counters["ratio"] = listSeconds / walkSeconds;
    }
}

//! One readdir() pass over the folder, the names into a list.
void BM_PlainReaddir(benchmark::State& state)
{
    const WalkFolder& folder = walkFolder();
    if (!folder.error.isEmpty())
    {
        state.SkipWithError(folder.error.toStdString().c_str());
        return;
    }
    for (auto _ : state)
        if (const QString error = listWithReaddir(folder); !error.isEmpty())
        {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
    setWalkCounters(state, folder);
}

//! The listing the set layer's file-system service gives for the buffer-file pattern
//! (files only, sorted by name), for a look at where the walk spends its time.
void BM_GetFilesListing(benchmark::State& state)
{
    const WalkFolder& folder = walkFolder();
    if (!folder.error.isEmpty())
    {
        state.SkipWithError(folder.error.toStdString().c_str());
        return;
    }
    for (auto _ : state)
    {
        const std::vector<QString> names =
            RTE::FileSystem::GetFiles(folder.path, QStringLiteral("B.*\\..*"), false, false);
        if (names.size() != walkFileCount())
        {
            state.SkipWithError("GetFiles does not see every buffer file");
            break;
        }
        benchmark::DoNotOptimize(names);
    }
    setWalkCounters(state, folder);
}

//! QDir's listing of the files, sorted by name.
void BM_PlainQDirEntryList(benchmark::State& state)
{
    const WalkFolder& folder = walkFolder();
    if (!folder.error.isEmpty())
    {
        state.SkipWithError(folder.error.toStdString().c_str());
        return;
    }
    for (auto _ : state)
    {
        const QStringList names = QDir(folder.path).entryList(QDir::Files, QDir::Name);
        if (names.size() != qsizetype(walkFileCount()))
        {
            state.SkipWithError("QDir does not see every buffer file");
            break;
        }
        benchmark::DoNotOptimize(names);
    }
    setWalkCounters(state, folder);
}

void walks(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3);
}

BENCHMARK(BM_Walk_Readdir)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.3);
BENCHMARK(BM_SetOpenAndWalk)->Apply(walks);
BENCHMARK(BM_PlainReaddir)->Apply(walks);
BENCHMARK(BM_PlainQDirEntryList)->Apply(walks);
BENCHMARK(BM_GetFilesListing)->Apply(walks);

} // namespace

int main(int argc, char** argv)
{
    std::printf("%u buffers of 1 and of %u frames of %d x %d unsigned short pixels; a walk over %u files\n",
                bufferCount(), multiFrameCount(), Bench::ImageWidth, Bench::ImageHeight, walkFileCount());
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    PairedCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const bool pairedComplete = printPairedRows(collector);
    const bool complete = Bench::printRatioTable(
        collector,
        {{"open + getSize + GetNext walk / readdir(), unpaired", "BM_SetOpenAndWalk", "BM_PlainReaddir", 0.0},
         {"open + getSize + GetNext walk / QDir, sorted", "BM_SetOpenAndWalk", "BM_PlainQDirEntryList", 0.0},
         {"open + getSize + GetNext walk / GetFiles", "BM_SetOpenAndWalk", "BM_GetFilesListing", 0.0},
         {"GetFiles / readdir()", "BM_GetFilesListing", "BM_PlainReaddir", 0.0}});
    benchmark::Shutdown();
    return complete && pairedComplete ? 0 : 1;
}
