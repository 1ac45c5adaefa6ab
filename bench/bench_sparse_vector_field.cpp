// The sparse vector field's nearest-vector lookup on one million random positions in a
// 4000 x 4000 square (WEX_BENCH_SPARSE_VECTORS sets another count):
//   - findVectorAroundPosition on a built tree, beside the same query on a bare nanoflann
//     index over the same points: goal at least 0.8 of the bare query rate (the field adds
//     only its lock and the stale check);
//   - buildKdTree, beside the bare index build over a ready point list: goal at least
//     1 / 1.2 of the bare build rate (at most 1.2 times its time; the field also makes the
//     point list from its entries).
// Bytes per second count 16 bytes (the two coordinates) per query, and per indexed point
// for the builds. The benchmarks run with repetitions in random interleaving unless the
// command line says otherwise; the table at the end gives the medians' ratios.

#include "Core/DataObjects/SparseVectorField.h"

#include "RatioTable.h"

#include <benchmark/benchmark.h>
#include <nanoflann.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
    const char* text = std::getenv("WEX_BENCH_SPARSE_VECTORS");
    const long count = text != nullptr ? std::atol(text) : 0;
    return count > 0 ? static_cast<std::size_t>(count) : 1000000u;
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
} // namespace

int main(int argc, char** argv)
{
    std::printf("sparse vector field of %zu random positions in a %.0f x %.0f square\n", vectorCount(), Extent, Extent);
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    data();
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    Bench::printRatioTable(
        collector, {{"findVectorAroundPosition / bare nanoflann query", "BM_FindVectorAroundPosition",
                     "BM_BareNanoflannQuery", 0.8},
                    {"buildKdTree / bare nanoflann build", "BM_BuildKdTree", "BM_BareNanoflannBuild", 1 / 1.2}});
    benchmark::Shutdown();
    return 0;
}
