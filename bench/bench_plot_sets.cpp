// Plot sets on disk:
// (a) 2,000 XY-plot lists of 8 plots of 1,000 points (WEX_BENCH_XY_LISTS sets the list
//     count) appended to a new set and closed, beside write() of the same files (one call
//     per file);
// (b) every list of that set loaded, beside read() of every file of its folder;
// (c) the time per loaded list at 2,000 lists against that at 200: each load reads the
//     scale and units files of every plot position, so a set that parsed them again per
//     load would grow with the list count;
// (d) one scatter plot of 1,000,000 points of 3 coordinates (WEX_BENCH_SCATTER_POINTS)
//     loaded, beside read() of the folder's files;
// (e) 20 3D objects of 4 M vertices, 4 M normals and 12 M indices (144 MB each, 2.9 GB in
//     all; WEX_BENCH_OBJECT3D_COUNT sets the object count) stored into a new set with the
//     default data-file limit of 1 GiB and loaded back one after the other, beside write()
//     and read() of the same arrays, one call per array, in data files split the same way.
// The sets lie in a temporary folder (TMPDIR), which is removed at the end. The program
// ends with the ratios to the references and their goals.
//
// A scatter-plot point keeps up to three coordinates inside itself, so a load of 1 M points
// fills one new block of 56 MB. The reference reads the folder into new memory as well: on a
// virtual machine the system's clearing of fresh pages costs about as much as read() itself,
// and both sides pay it.

#include "Core/Sets/Object3DSet.h"
#include "Core/Sets/ScatterPlotSet.h"
#include "Core/Sets/XYPlotSet.h"

#include "Core/Common/OperatingSystem/SystemAttributes.h"
#include "Core/Common/PreferredUnits.h"
#include "Core/DataObjects/AttributesContainer.h"
#include "Core/DataObjects/Object3D.h"

#include "bench/Environment.h"
#include "bench/RatioTable.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
using DataObjects::XYPlotList;

constexpr unsigned int PlotsPerList = 8;
constexpr unsigned int PointsPerPlot = 1000;
constexpr unsigned int FewLists = 200;

unsigned int listCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_XY_LISTS", 2000, 2));
}

unsigned int scatterPoints()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_SCATTER_POINTS", 1000000, 1));
}

const QString& benchFolder()
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder");
    static const QString path = folder.path();
    return path;
}

//! A list of 8 plots of 1,000 points with scales, units and attributes.
const XYPlotList& memoryList()
{
    static const XYPlotList list = [] {
        std::vector<DataObjects::XYPlot> plots;
        for (unsigned int k = 0; k < PlotsPerList; ++k)
        {
            std::vector<DataObjects::XYPlotPoint> points;
            points.reserve(PointsPerPlot);
            for (unsigned int i = 0; i < PointsPerPlot; ++i)
                points.emplace_back(i * 0.001, k + 0.5 * i, true, 0.01);
            DataObjects::XYPlot plot(QStringLiteral("p%1").arg(k), std::move(points),
                                     Hn::LinearScale(0.5, 1.0, QStringLiteral("s"), QStringLiteral("time")),
                                     Hn::LinearScale(2.0, 0.0, QStringLiteral("V"), QStringLiteral("voltage")));
            plot.setTitle(QStringLiteral("channel %1").arg(k));
            plot.setUnits(RTE::PreferredUnits(QStringLiteral("V"), QStringLiteral("Volt")));
            DataObjects::AttributesContainer attributes;
            attributes.setValue<QString>("Channel", QString::number(k));
            plot.setAttributes(attributes);
            plots.push_back(std::move(plot));
        }
        XYPlotList made(std::move(plots));
        DataObjects::AttributesContainer global;
        global.setValue<QString>("Run", QStringLiteral("bench"));
        made.setGlobalAttributes(global);
        return made;
    }();
    return list;
}

void writeXYSet(const QString& path, unsigned int lists)
{
    auto set = SetApi::XYPlotSet::Create(path, QStringLiteral("bench"));
    for (unsigned int i = 0; i < lists; ++i)
        set->AppendXYPlotList(memoryList());
    set->Close();
}

//! The XY set of `lists` lists, stored once per count.
const QString& storedXYSet(unsigned int lists)
{
    static std::map<unsigned int, QString> stored;
    auto found = stored.find(lists);
    if (found == stored.end())
    {
        const QString path = benchFolder() + QStringLiteral("/XY%1").arg(lists);
        writeXYSet(path, lists);
        found = stored.emplace(lists, path).first;
    }
    return found->second;
}

const QString& storedScatterSet()
{
    static const QString path = [] {
        const QString made = benchFolder() + QStringLiteral("/Scatter");
        std::vector<DataObjects::ScatterPlotPoint> points(scatterPoints());
        for (unsigned int p = 0; p < points.size(); ++p)
            points[p].values = {{p * 0.5, true}, {p * 0.25, true}, {-1.0 * p, p % 5 != 0}};
        std::vector<Hn::LinearScale> scales(3, Hn::LinearScale(1.0, 0.0, QStringLiteral("mm"), QString()));
        const DataObjects::ScatterPlot plot(
            std::move(points), scales,
            std::vector<QString>{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
        auto set = SetApi::ScatterPlotSet::Create(made, QStringLiteral("bench"), false);
        set->AppendScatterPlot(plot);
        set->Close();
        return made;
    }();
    return path;
}

//! The files of a folder and their contents.
struct FolderFiles
{
    std::vector<QString> names;
    std::vector<std::vector<char>> contents;
    std::uint64_t bytes = 0;
};

void readAll(int fd, char* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t got = ::read(fd, data, size);
        if (got <= 0)
            throw std::runtime_error("read failed");
        data += got;
        size -= static_cast<std::size_t>(got);
    }
}

void writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t put = ::write(fd, data, size);
        if (put <= 0)
            throw std::runtime_error("write failed");
        data += put;
        size -= static_cast<std::size_t>(put);
    }
}

//! The files of a folder with buffers of their sizes, allocated outside the timing.
FolderFiles folderBuffers(const QString& path)
{
    FolderFiles files;
    for (const QFileInfo& info : QDir(path).entryInfoList(QDir::Files))
    {
        files.names.push_back(info.filePath());
        files.contents.emplace_back(static_cast<std::size_t>(info.size()));
        files.bytes += static_cast<std::uint64_t>(info.size());
    }
    return files;
}

//! read() of every file into its buffer, one call per file.
void readFolder(FolderFiles& files)
{
    for (std::size_t f = 0; f < files.names.size(); ++f)
    {
        const int fd = ::open(files.names[f].toLocal8Bit().constData(), O_RDONLY);
        if (fd < 0)
            throw std::runtime_error("open failed");
        readAll(fd, files.contents[f].data(), files.contents[f].size());
        ::close(fd);
    }
}

std::uint64_t folderBytes(const QString& path)
{
    std::uint64_t bytes = 0;
    for (const QFileInfo& info : QDir(path).entryInfoList(QDir::Files))
        bytes += static_cast<std::uint64_t>(info.size());
    return bytes;
}

// (a) Appending ---------------------------------------------------------------------------------

void BM_XYAppend(benchmark::State& state)
{
    const unsigned int lists = listCount();
    const QString path = benchFolder() + QStringLiteral("/Append");
    for (auto _ : state)
    {
        writeXYSet(path, lists);
        state.PauseTiming();
        QDir(path).removeRecursively();
        QFile::remove(path + QStringLiteral(".set"));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * folderBytes(storedXYSet(lists))));
}
BENCHMARK(BM_XYAppend)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XYReferenceWrite(benchmark::State& state)
{
    FolderFiles files = folderBuffers(storedXYSet(listCount()));
    readFolder(files);
    const QString folder = benchFolder() + QStringLiteral("/Plain");
    for (auto _ : state)
    {
        QDir().mkpath(folder);
        for (std::size_t f = 0; f < files.names.size(); ++f)
        {
            const int fd =
                ::open((folder + QLatin1Char('/') + QFileInfo(files.names[f]).fileName()).toLocal8Bit().constData(),
                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                throw std::runtime_error("open failed");
            writeAll(fd, files.contents[f].data(), files.contents[f].size());
            ::close(fd);
        }
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.bytes));
}
BENCHMARK(BM_XYReferenceWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// (b, c) Loading --------------------------------------------------------------------------------

//! Opens the set and loads every list; bytes are those of the folder per list, so that the
//! throughput of two list counts compares the time per list.
void BM_XYLoad(benchmark::State& state)
{
    const auto lists = static_cast<unsigned int>(state.range(0));
    const QString& path = storedXYSet(lists);
    for (auto _ : state)
    {
        const auto set = SetApi::XYPlotSet::Open(path);
        for (unsigned int i = 0; i < lists; ++i)
        {
            const XYPlotList list = set->LoadXYPlotList(i);
            benchmark::DoNotOptimize(list.getPlot(PlotsPerList - 1).getPoint(PointsPerPlot - 1).y);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * folderBytes(path)));
}
BENCHMARK(BM_XYLoad)->Arg(FewLists)->Arg(listCount())->ArgName("lists")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XYReferenceRead(benchmark::State& state)
{
    FolderFiles files = folderBuffers(storedXYSet(listCount()));
    for (auto _ : state)
    {
        readFolder(files);
        benchmark::DoNotOptimize(files.contents.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.bytes));
}
BENCHMARK(BM_XYReferenceRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// (d) Scatter plot ------------------------------------------------------------------------------

void BM_ScatterLoad(benchmark::State& state)
{
    const QString& path = storedScatterSet();
    for (auto _ : state)
    {
        const auto set = SetApi::ScatterPlotSet::Open(path);
        const DataObjects::ScatterPlot plot = set->LoadScatterPlot(0);
        benchmark::DoNotOptimize(plot.GetPoint(plot.GetPointCount() - 1).values[2].value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * folderBytes(path)));
}
BENCHMARK(BM_ScatterLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

//! A load hands out a new point list, so the reference reads every file into new memory too,
//! neither cleared nor advised, as the loader's list is.
void BM_ScatterReferenceRead(benchmark::State& state)
{
    const FolderFiles files = folderBuffers(storedScatterSet());
    for (auto _ : state)
    {
        for (std::size_t f = 0; f < files.names.size(); ++f)
        {
            const std::size_t size = files.contents[f].size();
            const std::unique_ptr<char[]> fresh(new char[size]);
            const int fd = ::open(files.names[f].toLocal8Bit().constData(), O_RDONLY);
            if (fd < 0)
                throw std::runtime_error("open failed");
            readAll(fd, fresh.get(), size);
            ::close(fd);
            benchmark::DoNotOptimize(fresh.get());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.bytes));
}
BENCHMARK(BM_ScatterReferenceRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// (e) 3D-object sets ----------------------------------------------------------------------------
//
// A load hands out new arrays for every object, so the reference reads into new arrays of
// the same sizes too. Each of these runs moves 2.9 GB: they run three times, once each.

constexpr std::size_t Object3DVertices = 4'000'000;
constexpr std::size_t Object3DIndices = 12'000'000;
constexpr std::uint64_t Object3DFileLimit = 1073741824;

unsigned int object3DCount()
{
    return static_cast<unsigned int>(Bench::countFromEnvironment("WEX_BENCH_OBJECT3D_COUNT", 20));
}

std::uint64_t object3DArrayBytes()
{
    return Object3DVertices * 12 * 2 + Object3DIndices * 4;
}

std::uint64_t object3DBytes()
{
    return object3DArrayBytes() * object3DCount();
}

const DataObjects::Object3D& benchObject3D()
{
    static const std::unique_ptr<DataObjects::Object3D> object = [] {
        std::vector<DataObjects::Object3D::Vertex> vertices(Object3DVertices);
        std::vector<DataObjects::Object3D::Normal> normals(Object3DVertices);
        std::vector<std::uint32_t> indices(Object3DIndices);
        for (std::size_t i = 0; i < Object3DVertices; ++i)
        {
            vertices[i] =
                DataObjects::Object3D::Vertex(static_cast<float>(i % 2000), static_cast<float>(i / 2000), 0.5f);
            normals[i] = DataObjects::Object3D::Normal(0.0f, 0.0f, 1.0f);
        }
        for (std::size_t i = 0; i < Object3DIndices; ++i)
            indices[i] = static_cast<std::uint32_t>((i / 3 + i % 3) % Object3DVertices);
        auto made =
            std::make_unique<DataObjects::Object3D>(std::move(vertices), std::move(normals), std::move(indices));
        made->setMeshNames({QStringLiteral("mesh")});
        made->setIndexCount({static_cast<std::uint32_t>(Object3DIndices)});
        made->setIndexOffset({0});
        made->computeBoundingBox();
        return made;
    }();
    return *object;
}

//! The set the loads read, stored once.
const QString& storedObject3DSet()
{
    static const QString path = [] {
        const QString made = benchFolder() + QStringLiteral("/Objects");
        auto set = SetApi::Object3DSet::create(made, QStringLiteral("bench"));
        for (unsigned int i = 0; i < object3DCount(); ++i)
            set->appendWithRelativeTransformation(benchObject3D());
        set->Close();
        return made;
    }();
    return path;
}

void BM_Object3DStore(benchmark::State& state)
{
    const DataObjects::Object3D& object = benchObject3D();
    const QString path = benchFolder() + QStringLiteral("/Written");
    // Every run starts without dirty pages of earlier runs waiting to be written back.
    ::sync();
    for (auto _ : state)
    {
        auto set = SetApi::Object3DSet::create(path, QStringLiteral("bench"));
        for (unsigned int i = 0; i < object3DCount(); ++i)
            set->appendWithRelativeTransformation(object);
        set->Close();
        state.PauseTiming();
        set.reset();
        QDir(path).removeRecursively();
        QFile::remove(path + QStringLiteral(".set"));
        ::sync();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * object3DBytes()));
}
BENCHMARK(BM_Object3DStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

//! The files of the reference: a new one once the current one holds more than the limit.
QString object3DReferenceFile(const QString& folder, std::uint64_t& written, unsigned int& file)
{
    if (written > Object3DFileLimit)
    {
        ++file;
        written = 0;
    }
    return QStringLiteral("%1/data-%2.bin").arg(folder, QString::number(file));
}

void BM_Object3DReferenceWrite(benchmark::State& state)
{
    const DataObjects::Object3D& object = benchObject3D();
    const QString folder = benchFolder() + QStringLiteral("/Plain3D");
    ::sync();
    for (auto _ : state)
    {
        QDir().mkpath(folder);
        std::uint64_t written = 0;
        unsigned int file = 0;
        for (unsigned int i = 0; i < object3DCount(); ++i)
        {
            const QString name = object3DReferenceFile(folder, written, file);
            const int fd = ::open(name.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd < 0)
                throw std::runtime_error("open failed");
            writeAll(fd, reinterpret_cast<const char*>(object.getVertices().data()), object.getVertices().size() * 12);
            writeAll(fd, reinterpret_cast<const char*>(object.getNormals().data()), object.getNormals().size() * 12);
            writeAll(fd, reinterpret_cast<const char*>(object.getIndices().data()), object.getIndices().size() * 4);
            ::close(fd);
            written += object3DArrayBytes();
        }
        state.PauseTiming();
        QDir(folder).removeRecursively();
        ::sync();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * object3DBytes()));
}
BENCHMARK(BM_Object3DReferenceWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void BM_Object3DLoad(benchmark::State& state)
{
    const QString& path = storedObject3DSet();
    for (auto _ : state)
    {
        const auto set = SetApi::Object3DSet::open(path);
        for (unsigned int i = 0; i < set->getSize(); ++i)
        {
            const auto object = set->loadObject3D(i);
            benchmark::DoNotOptimize(object->getIndices().back());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * object3DBytes()));
}
BENCHMARK(BM_Object3DLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

//! read() of the three arrays of every object from the stored set's data files, at their
//! places in the files, into arrays of their size.
void BM_Object3DReferenceRead(benchmark::State& state)
{
    const QString& path = storedObject3DSet();
    const DataObjects::Object3D& object = benchObject3D();
    const std::size_t sizes[] = {object.getVertices().size() * 12, object.getNormals().size() * 12,
                                 object.getIndices().size() * 4};
    // Where each record lies: its data file and offset, from the configuration file.
    std::vector<std::pair<std::string, off_t>> records;
    {
        QFile config(path + QStringLiteral("/config.object3d"));
        if (!config.open(QIODevice::ReadOnly))
            throw std::runtime_error("no configuration file");
        const QByteArray bytes = config.readAll();
        for (qsizetype at = 8; at + 16 <= bytes.size(); at += 16)
        {
            std::uint32_t file = 0;
            std::uint64_t offset = 0;
            std::memcpy(&file, bytes.constData() + at, 4);
            std::memcpy(&offset, bytes.constData() + at + 8, 8);
            records.emplace_back(QStringLiteral("%1/data-%2.object3d").arg(path, QString::number(file)).toStdString(),
                                 static_cast<off_t>(offset));
        }
    }
    for (auto _ : state)
    {
        for (const auto& [name, start] : records)
        {
            const int fd = ::open(name.c_str(), O_RDONLY);
            if (fd < 0)
                throw std::runtime_error("open failed");
            // Each array follows its 8-byte count.
            off_t at = start + 8;
            for (const std::size_t size : sizes)
            {
                std::vector<char> content(size);
                std::size_t done = 0;
                while (done < size)
                {
                    const ssize_t got = ::pread(fd, content.data() + done, size - done, at + off_t(done));
                    if (got <= 0)
                        throw std::runtime_error("read failed");
                    done += static_cast<std::size_t>(got);
                }
                benchmark::DoNotOptimize(content.back());
                at += off_t(size) + 8;
            }
            ::close(fd);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * object3DBytes()));
}
BENCHMARK(BM_Object3DReferenceRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
} // namespace

int main(int argc, char** argv)
{
    // The process's system attributes would enter every global attribute image.
    SetApi::SystemAttributes::Tests::ClearRegistry();
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const std::string many = "BM_XYLoad/lists:" + std::to_string(listCount());
    const std::string few = "BM_XYLoad/lists:" + std::to_string(FewLists);
    const bool complete = Bench::printRatioTable(
        collector,
        {{"XY append and Close / write() of the same files", "BM_XYAppend", "BM_XYReferenceWrite", 0.5},
         {"XY load of every list / read() of the folder", many, "BM_XYReferenceRead", 0.5},
         {"XY time per list at 200 lists / at all lists", many, few, 1.0 / 1.2},
         {"scatter load, 1 M 3-D points / read() of the folder", "BM_ScatterLoad", "BM_ScatterReferenceRead", 0.5},
         {"3D objects (20 x 144 MB) stored / write() of the arrays", "BM_Object3DStore", "BM_Object3DReferenceWrite",
          0.8},
         {"3D objects loaded / read() of the arrays into new arrays", "BM_Object3DLoad", "BM_Object3DReferenceRead",
          0.8}});
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
