// The sparse vector field's nearest-vector lookup on one million random positions in a
// 4000 x 4000 square (WEX_BENCH_SPARSE_VECTORS sets another count):
//   - findVectorAroundPosition on a built tree, beside the same query on a bare nanoflann
//     index over the same points: goal at least 0.8 of the bare query rate (the field adds
//     only its lock and the stale check);
//   - buildKdTree, beside the bare index build over a ready point list: goal at least
//     1 / 1.2 of the bare build rate (at most 1.2 times its time; the field also makes the
//     point list from its entries), paired: both once in every iteration, timed by
//     processor time (apart, by the time passed: information).
// Bytes per second count 16 bytes (the two coordinates) per query, and per indexed point
// for the builds.
//
// The scalar-field readers, each on a float field of a small and a large source (64 x 64
// and 2048 x 2048 points; volumes of 8 planes of 64 x 64 and 1024 x 1024): the image
// reader and the wrap share the field's storage and the image's mask and copy nothing, so
// the large source may take at most twice the small one's time (a ratio of at least 0.5).
// The readers of vector fields and vector volumes make a mask by the vector-field rule, the
// image-volume reader copies each plane's mask and the typed-scalar reader makes an
// all-valid mask: their cost grows with the field by that mask alone, listed without goal.
// Their bytes per second count the small source's field bytes at both sizes, so the ratio
// is the small source's time over the large one's.
//
// The benchmarks run with repetitions in random interleaving unless the command line says
// otherwise; the table at the end gives the medians' ratios.

#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/ScalarFieldAccess.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/SparseVectorField.h"
#include "Core/DataObjects/VectorField.h"
#include "Core/DataObjects/VectorVolume.h"

#include "RatioTable.h"

#include "bench/Environment.h"

#include <benchmark/benchmark.h>
#include <nanoflann.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace DataObjects;

namespace
{
constexpr double Extent = 4000.0;
constexpr std::size_t QueryCount = 1 << 16;
constexpr std::int64_t CoordinateBytes = 2 * sizeof(double);

std::size_t vectorCount()
{
    return static_cast<std::size_t>(Bench::countFromEnvironment("WEX_BENCH_SPARSE_VECTORS", 1000000));
}

//! The bare index: nanoflann over a plain point list, as a caller would write it.
struct BarePoints
{
    std::vector<SparseVectorKdTree::Point> points;

    std::size_t kdtree_get_point_count() const { return points.size(); }
    double kdtree_get_pt(std::uint64_t index, std::size_t dimension) const
    {
        return dimension == 0 ? points[index].x : points[index].y;
    }
    template <class BoundingBox>
    bool kdtree_get_bbox(BoundingBox&) const
    {
        return false;
    }
};
using BareIndex =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, BarePoints, double, std::uint64_t>,
                                        BarePoints, 2, std::uint64_t>;

struct Data
{
    SparseVectorField field;
    BarePoints bare;
    std::vector<QPointF> queries;
};

const Data& data()
{
    static const std::unique_ptr<Data> made = [] {
        auto d = std::make_unique<Data>();
        std::mt19937 random(2024);
        std::uniform_real_distribution<float> position(0.0f, float(Extent));
        std::uniform_real_distribution<float> component(-8.0f, 8.0f);
        const std::size_t count = vectorCount();
        d->bare.points.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
        {
            const Math::Point3T<float> p(position(random), position(random), 0.0f);
            d->field.addVector(p, Math::Vector3T<float>(component(random), component(random), 0.0f), i);
            d->bare.points.push_back({double(p.x), double(p.y), i});
        }
        std::uniform_real_distribution<double> query(-0.05 * Extent, 1.05 * Extent);
        for (std::size_t q = 0; q < QueryCount; ++q)
            d->queries.emplace_back(query(random), query(random));
        d->field.buildKdTree();
        return d;
    }();
    return *made;
}

void BM_FindVectorAroundPosition(benchmark::State& state)
{
    const Data& d = data();
    std::size_t q = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(d.field.findVectorAroundPosition(d.queries[q]));
        q = (q + 1) % QueryCount;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * CoordinateBytes);
}
BENCHMARK(BM_FindVectorAroundPosition);

void BM_BareNanoflannQuery(benchmark::State& state)
{
    const Data& d = data();
    const BareIndex index(2, d.bare, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    std::size_t q = 0;
    for (auto _ : state)
    {
        const double point[2] = {d.queries[q].x(), d.queries[q].y()};
        std::uint64_t found = 0;
        double distance = 0.0;
        nanoflann::KNNResultSet<double, std::uint64_t> result(1);
        result.init(&found, &distance);
        index.findNeighbors(result, point, nanoflann::SearchParams(32, 0, true));
        benchmark::DoNotOptimize(d.bare.points[found].index);
        q = (q + 1) % QueryCount;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * CoordinateBytes);
}
BENCHMARK(BM_BareNanoflannQuery);

void BM_BuildKdTree(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state)
        d.field.buildKdTree();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(d.bare.points.size()) * CoordinateBytes);
}
BENCHMARK(BM_BuildKdTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareNanoflannBuild(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state)
    {
        const BareIndex index(2, d.bare, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        benchmark::DoNotOptimize(&index);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(d.bare.points.size()) * CoordinateBytes);
}
BENCHMARK(BM_BareNanoflannBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

//! buildKdTree paired with the bare build: both once in every iteration, in alternating
//! order, timed by the processor time of the thread (the builds only compute; on a busy
//! machine the time passed of a build of a tenth of a second depends on the other
//! processes' turns more than on the build).
void BM_BuildKdTreePaired(benchmark::State& state)
{
    const Data& d = data();
    Bench::timeAlternately(
        state, d.bare.points.size() * CoordinateBytes, [&] { d.field.buildKdTree(); },
        [&] {
            const BareIndex index(2, d.bare, nanoflann::KDTreeSingleIndexAdaptorParams(10));
            benchmark::DoNotOptimize(&index);
        },
        Bench::PairClock::ThreadCpu);
}
BENCHMARK(BM_BuildKdTreePaired)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

// Scalar-field readers.

constexpr unsigned int SmallSide = 64;
constexpr unsigned int LargeSide = 2048;
constexpr unsigned int LargeVolumeSide = 1024;
constexpr unsigned int VolumeDepth = 8;
const QString FieldName = QStringLiteral("peak");

//! The volume side belonging to a benchmark's 2-D side argument.
unsigned int volumeSide(unsigned int side)
{
    return side == LargeSide ? LargeVolumeSide : side;
}

void setReaderBytes(benchmark::State& state, unsigned int planes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * SmallSide * SmallSide * planes *
                            static_cast<std::int64_t>(sizeof(float)));
}

struct ReaderSources
{
    std::unique_ptr<Image<float>> image;
    std::unique_ptr<VectorField> vectorField;
    std::unique_ptr<ImageVolume<float>> imageVolume;
    std::unique_ptr<VectorVolume> vectorVolume;
    std::unique_ptr<BufferApi::I_Frame> frame;
};

const ReaderSources& readerSources(unsigned int side)
{
    static std::map<unsigned int, std::unique_ptr<ReaderSources>> made;
    std::unique_ptr<ReaderSources>& sources = made[side];
    if (!sources)
    {
        sources = std::make_unique<ReaderSources>();
        sources->image = std::make_unique<Image<float>>(side, side, true);
        sources->image->GetScalarFields().AddT<float>(FieldName);
        sources->vectorField = std::make_unique<VectorField>(side, side, 16, 16, false, 1);
        sources->vectorField->GetScalarFields().AddT<float>(FieldName);
        const unsigned int v = volumeSide(side);
        sources->imageVolume = std::make_unique<ImageVolume<float>>(v, v, VolumeDepth, true);
        sources->vectorVolume = std::make_unique<VectorVolume>(v, v, VolumeDepth, 16, 16, 16, false, 1);
        for (unsigned int z = 0; z < VolumeDepth; ++z)
        {
            sources->imageVolume->getPlane(z).GetScalarFields().AddT<float>(FieldName);
            sources->vectorVolume->getPlane(z).GetScalarFields().AddT<float>(FieldName);
        }
        sources->frame = std::make_unique<BufferApi::C_FrameImage>(side, side, 1, BufferApi::DT_FLOAT);
        BufferApi::CreateTypedScalarInFrame(sources->frame.get(), FieldName.toStdString(), BufferApi::DT_FLOAT);
    }
    return *sources;
}

void BM_ImageFieldReader(benchmark::State& state)
{
    const Image<float>& image = *readerSources(static_cast<unsigned int>(state.range(0))).image;
    for (auto _ : state)
    {
        Image<float> read = GetScalarFieldAsImageT<float>(image, FieldName);
        benchmark::DoNotOptimize(read.GetRawPointer());
    }
    setReaderBytes(state, 1);
}
BENCHMARK(BM_ImageFieldReader)->Arg(SmallSide)->Arg(LargeSide);

void BM_WrapImageVariant(benchmark::State& state)
{
    const Image<float>& image = *readerSources(static_cast<unsigned int>(state.range(0))).image;
    const ScalarField<float>& field = *image.GetScalarFields().GetT<float>(FieldName);
    for (auto _ : state)
    {
        std::unique_ptr<const ImageVariant> read = WrapImageVariantFromScalarFieldT<float>(field, image);
        benchmark::DoNotOptimize(read.get());
    }
    setReaderBytes(state, 1);
}
BENCHMARK(BM_WrapImageVariant)->Arg(SmallSide)->Arg(LargeSide);

void BM_VectorFieldReader(benchmark::State& state)
{
    const VectorField& field = *readerSources(static_cast<unsigned int>(state.range(0))).vectorField;
    for (auto _ : state)
    {
        Image<float> read = GetScalarFieldAsImageT<float>(field, FieldName);
        benchmark::DoNotOptimize(read.GetRawPointer());
    }
    setReaderBytes(state, 1);
}
BENCHMARK(BM_VectorFieldReader)->Arg(SmallSide)->Arg(LargeSide);

void BM_ImageVolumeReader(benchmark::State& state)
{
    const ImageVolume<float>& volume = *readerSources(static_cast<unsigned int>(state.range(0))).imageVolume;
    for (auto _ : state)
    {
        ImageVolume<float> read = GetScalarFieldAsImageVolumeT<float>(volume, FieldName);
        benchmark::DoNotOptimize(&read);
    }
    setReaderBytes(state, VolumeDepth);
}
BENCHMARK(BM_ImageVolumeReader)->Arg(SmallSide)->Arg(LargeSide);

void BM_VectorVolumeReader(benchmark::State& state)
{
    const VectorVolume& volume = *readerSources(static_cast<unsigned int>(state.range(0))).vectorVolume;
    for (auto _ : state)
    {
        ImageVolume<float> read = GetScalarFieldAsImageVolumeT<float>(volume, FieldName);
        benchmark::DoNotOptimize(&read);
    }
    setReaderBytes(state, VolumeDepth);
}
BENCHMARK(BM_VectorVolumeReader)->Arg(SmallSide)->Arg(LargeSide);

void BM_TypedScalarReader(benchmark::State& state)
{
    BufferApi::I_Frame& frame = *readerSources(static_cast<unsigned int>(state.range(0))).frame;
    const std::string name = FieldName.toStdString();
    for (auto _ : state)
    {
        Image<float> read = GetScalarFieldAsImageT<float>(frame, name, 0);
        benchmark::DoNotOptimize(read.GetRawPointer());
    }
    setReaderBytes(state, 1);
}
BENCHMARK(BM_TypedScalarReader)->Arg(SmallSide)->Arg(LargeSide);
} // namespace

int main(int argc, char** argv)
{
    std::printf("sparse vector field of %zu random positions in a %.0f x %.0f square\n", vectorCount(), Extent, Extent);
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    data();
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const bool complete = Bench::printRatioTable(
        collector, {{"findVectorAroundPosition / bare nanoflann query", "BM_FindVectorAroundPosition",
                     "BM_BareNanoflannQuery", 0.8},
                    {"buildKdTree / bare nanoflann build, paired", "BM_BuildKdTreePaired",
                     Bench::referenceOf("BM_BuildKdTreePaired"), 1 / 1.2},
                    {"buildKdTree / bare nanoflann build, apart", "BM_BuildKdTree", "BM_BareNanoflannBuild", 0.0}});
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
