// The mesh object's geometry passes on 10^7 vertices (WEX_BENCH_MESH_VERTICES sets another
// count), each beside a plain loop over the same vectors in the same run:
//   - computeBoundingBox beside a loop of per-coordinate minima and maxima: goal 0.9;
//   - computeMaxTriangleLength over a triangle strip (vertex count - 2 triangles) beside a
//     loop of the same squared edge lengths without index checks: goal 0.9.
// Bytes per second count 12 bytes per vertex for the box and 12 index bytes per triangle
// for the edge lengths.
//
// The benchmarks run with repetitions in random interleaving unless the command line says
// otherwise; the table at the end gives the medians' ratios.

#include "Core/DataObjects/Object3D.h"

#include "RatioTable.h"

#include "bench/Environment.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace DataObjects;

namespace
{
std::size_t vertexCount()
{
    return static_cast<std::size_t>(Bench::countFromEnvironment("WEX_BENCH_MESH_VERTICES", 10000000, 3));
}

Object3D& mesh()
{
    static Object3D object = [] {
        const std::size_t count = vertexCount();
        std::mt19937 random(65);
        std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
        std::vector<Object3D::Vertex> vertices(count);
        for (Object3D::Vertex& vertex : vertices)
            vertex = Object3D::Vertex(coordinate(random), coordinate(random), coordinate(random));
        std::vector<std::uint32_t> indices;
        indices.reserve(3 * (count - 2));
        for (std::uint32_t first = 0; first + 2 < count; ++first)
            indices.insert(indices.end(), {first, first + 1, first + 2});
        return Object3D(std::move(vertices), {}, std::move(indices));
    }();
    return object;
}

void BM_ComputeBoundingBox(benchmark::State& state)
{
    Object3D& object = mesh();
    for (auto _ : state)
    {
        object.computeBoundingBox();
        benchmark::DoNotOptimize(object.getBoundingBox());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(object.getVertices().size() * 12));
}

void BM_PlainBoundingLoop(benchmark::State& state)
{
    const std::vector<Object3D::Vertex>& vertices = mesh().getVertices();
    for (auto _ : state)
    {
        constexpr double largest = std::numeric_limits<double>::max();
        double low[3] = {largest, largest, largest};
        double high[3] = {-largest, -largest, -largest};
        for (const Object3D::Vertex& vertex : vertices)
        {
            const double coordinates[3] = {vertex.x, vertex.y, vertex.z};
            for (int axis = 0; axis < 3; ++axis)
            {
                low[axis] = std::min(low[axis], coordinates[axis]);
                high[axis] = std::max(high[axis], coordinates[axis]);
            }
        }
        benchmark::DoNotOptimize(low);
        benchmark::DoNotOptimize(high);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(vertices.size() * 12));
}

void BM_ComputeMaxTriangleLength(benchmark::State& state)
{
    Object3D& object = mesh();
    for (auto _ : state)
    {
        object.computeMaxTriangleLength();
        benchmark::DoNotOptimize(object.getMaxTriangleLength());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(object.getIndices().size() * 4));
}

void BM_PlainTriangleLoop(benchmark::State& state)
{
    const std::vector<Object3D::Vertex>& vertices = mesh().getVertices();
    const std::vector<std::uint32_t>& indices = mesh().getIndices();
    const auto squared = [](const Object3D::Vertex& a, const Object3D::Vertex& b) {
        const double dx = double(a.x) - double(b.x);
        const double dy = double(a.y) - double(b.y);
        const double dz = double(a.z) - double(b.z);
        return dx * dx + dy * dy + dz * dz;
    };
    for (auto _ : state)
    {
        double longest = 0.0;
        for (std::size_t index = 0; index + 2 < indices.size(); index += 3)
        {
            const Object3D::Vertex& a = vertices[indices[index]];
            const Object3D::Vertex& b = vertices[indices[index + 1]];
            const Object3D::Vertex& c = vertices[indices[index + 2]];
            longest = std::max({longest, squared(a, b), squared(a, c), squared(c, b)});
        }
        benchmark::DoNotOptimize(std::sqrt(longest));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(indices.size() * 4));
}

BENCHMARK(BM_ComputeBoundingBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBoundingLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeMaxTriangleLength)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTriangleLoop)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    std::printf("mesh object of %zu random vertices, a triangle strip over them\n", vertexCount());
    if (!Bench::initializeInterleaved(argc, argv))
        return 1;
    mesh();
    Bench::RatioCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const bool complete = Bench::printRatioTable(
        collector,
        {{"computeBoundingBox / plain loop", "BM_ComputeBoundingBox", "BM_PlainBoundingLoop", 0.9},
         {"computeMaxTriangleLength / plain loop", "BM_ComputeMaxTriangleLength", "BM_PlainTriangleLoop", 0.9}});
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
