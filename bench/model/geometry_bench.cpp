// The face index, ray and drape queries and the edge list on a large terrain surface.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "model/spatial/triangulation_index.h"

namespace vantric::model {
namespace {

using spatial::TriangulationIndex;
using triangulation::TriangulationMesh;

// 1001 × 1001 vertices at 2 m spacing with rolling heights: 2,000,000 faces.
const TriangulationMesh& terrain() {
    // Built on the first call and shared by every benchmark here. The reference stays valid until
    // the program ends, so the benchmarks can keep it and point to it.
    static const std::unique_ptr<TriangulationMesh> mesh = [] {
        constexpr int n = 1001;
        std::vector<Vec3> v;
        v.reserve(n * n);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                v.push_back({400000.0 + 2.0 * i, 7000000.0 + 2.0 * j,
                             300.0 + 20.0 * std::sin(i * 0.013) * std::cos(j * 0.017) + 0.3 * std::sin(i * 0.7 + j)});
        std::vector<triangulation::Face> f;
        f.reserve(2 * (n - 1) * (n - 1));
        for (std::uint32_t j = 0; j + 1 < n; ++j)
            for (std::uint32_t i = 0; i + 1 < n; ++i) {
                // Vertices were added row by row, n to a row, so a is the cell's corner at (i, j).
                // For j = 2, i = 3 it is 2005, and the faces are 2005, 2006, 3007 and 2005, 3007,
                // 3006.
                const std::uint32_t a = j * n + i;
                f.push_back({a, a + 1, a + n + 1});
                f.push_back({a, a + n + 1, a + n});
            }
        return std::make_unique<TriangulationMesh>(*triangulation::build_triangulation_mesh(std::move(v), std::move(f)));
    }();
    return *mesh;
}

// The index belongs to the mesh from terrain(), and queries take the two together; one built from
// another mesh would not match its faces. Benchmarks fetch it before their loops so that its build
// is not timed.
const TriangulationIndex& terrain_index() {
    static const TriangulationIndex index = spatial::build_triangulation_index(terrain());
    return index;
}

// The direction need not have unit length. With tilts of 1 and 1 it is √3 long, so a distance
// along the ray is in multiples of it, not in metres.
struct Ray {
    Vec3 origin, direction;
};

// Rays from 100-400 m above the terrain, pointing down at up to 45° off the vertical.
std::vector<Ray> rays(std::size_t count) {
    // The fixed seed gives the same rays in every run. Braced lists evaluate left to right, so the
    // draws keep their order, and a shorter list equals the start of a longer one.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> x(400000, 402000), y(7000000, 7002000), z(400, 700), tilt(-1, 1);
    std::vector<Ray> out(count);
    for (auto& r : out) r = {{x(rng), y(rng), z(rng)}, {tilt(rng), tilt(rng), -1.0}};
    return out;
}

void BM_IndexBuild2MFaces(benchmark::State& state) {
    const auto& mesh = terrain();
    for (auto _ : state) benchmark::DoNotOptimize(spatial::build_triangulation_index(mesh).nodes.size());
}
// Wall-clock time also covers work done on threads other than the calling one.
BENCHMARK(BM_IndexBuild2MFaces)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_Raycast1M(benchmark::State& state) {
    const auto& mesh = terrain();
    const auto& index = terrain_index();
    const auto queries = rays(1'000'000);
    std::size_t hits = 0;
    // One iteration casts all million rays. The hits are summed and handed to DoNotOptimize so
    // that the casts cannot be dropped as unused.
    for (auto _ : state)
        for (const Ray& r : queries) hits += spatial::raycast_triangulation(index, mesh, r.origin, r.direction).has_value();
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(queries.size()));
}
BENCHMARK(BM_Raycast1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same rays answered by testing every face: what the index saves.
void BM_RaycastBruteForce(benchmark::State& state) {
    const auto& mesh = terrain();
    // Sixteen rays are enough, as each is tested against 2,000,000 faces. An iteration here is one
    // ray, against a million in BM_Raycast1M, so compare the times per ray.
    const auto queries = rays(16);
    std::size_t at = 0;
    for (auto _ : state) {
        const Ray& r = queries[at++ % queries.size()];
        double best = INFINITY;
        for (const auto& f : mesh.faces()) {
            const Vec3 p0 = mesh.vertices()[f[0]], e1 = mesh.vertices()[f[1]] - p0, e2 = mesh.vertices()[f[2]] - p0;
            const Vec3 p = cross(r.direction, e2);
            const double det = dot(e1, p);
            // A determinant near zero means the ray runs parallel to the face, and dividing by it
            // would be meaningless. A vertical ray on one of these 2 m half-cells gives 4, far
            // above the limit.
            if (std::abs(det) < 1e-12) continue;
            const Vec3 s = r.origin - p0;
            const double u = dot(s, p) / det;
            if (u < 0 || u > 1) continue;
            const Vec3 q = cross(s, e1);
            const double v = dot(r.direction, q) / det;
            // u and v are weights along the two edges from p0. With u = 0.7 and v = 0.5 each is in
            // range, but the sum 1.2 puts the point beyond the third edge.
            if (v < 0 || u + v > 1) continue;
            const double t = dot(e2, q) / det;
            // Faces behind the origin have a negative t. Keeping the smallest of the rest gives
            // the nearest hit, and best stays infinite on a miss.
            if (t >= 0 && t < best) best = t;
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_RaycastBruteForce)->Unit(benchmark::kMillisecond);

// The grid has 3,002,000 distinct edges: 1,001,000 along each axis and 1,000,000 diagonals, from
// 6,000,000 face sides.
void BM_UniqueEdges2MFaces(benchmark::State& state) {
    const auto& mesh = terrain();
    for (auto _ : state) benchmark::DoNotOptimize(triangulation::triangulation_unique_edges(mesh.faces()).size());
}
BENCHMARK(BM_UniqueEdges2MFaces)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Drape100k(benchmark::State& state) {
    // Holds pointers to the shared mesh and its index, both of which outlive the benchmark.
    // Fetching them here also builds them before the timing starts.
    const spatial::SurfaceRef surfaces[] = {{&terrain(), &terrain_index()}};
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> x(400000, 402000), y(7000000, 7002000);
    std::vector<Vec2> points(100'000);
    for (auto& p : points) p = {x(rng), y(rng)};
    for (auto _ : state) {
        double sum = 0;
        // A point with no surface under it adds 0, and the sum keeps every result in use.
        for (const Vec2& p : points) sum += spatial::drape_point_onto_triangulation(surfaces, p.x, p.y).value_or(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_Drape100k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantric::model
