// Large surfaces: a surface from polylines with a million vertices, the segment grid over its edges and
// the crossing levels of its faces, contours of a two-million-face terrain at 1 m, and a terrain TIN from
// ten million points.
#include <atomic>
#include <cmath>
#include <random>

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include "model/constrained_triangulation.h"
#include "surface_inputs.h"
#include "triangulation/contours.h"
#include "triangulation/polyline_surface.h"
#include "triangulation/segment_grid.h"
#include "triangulation/terrain_tin.h"

namespace {

using namespace vantric::triangulation;
using vantric::model::Vec3;

using surface_inputs::ground;

// The breakline field of the side-by-side timings: a 2 km square and 999 wavy breaklines, 999,004 vertices.
std::vector<TriangulationPolyline> breakline_field() {
    std::vector<TriangulationPolyline> lines;
    for (const auto& line : surface_inputs::breakline_field()) {
        TriangulationPolyline p;
        p.closed = line.closed;
        for (const auto& q : line.points) p.points.push_back({q.x, q.y, q.z});
        lines.push_back(std::move(p));
    }
    return lines;
}

void BM_SurfaceFromBreaklines(benchmark::State& state) {
    const auto lines = breakline_field();
    std::size_t vertices = 0;
    for (const auto& l : lines) vertices += l.points.size();
    for (auto _ : state) {
        auto build = build_surface_from_polylines(lines, "Field", SurfaceType::Surface, false, false, {});
        if (!build) state.SkipWithError(build.error().chain().c_str());
        else benchmark::DoNotOptimize(build->mesh->faces().size());
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["vertices/s"] = benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SurfaceFromBreaklines)->Unit(benchmark::kMillisecond)->Iterations(1);

// One closed polyline of a million vertices (a wobbly star): the single-polygon road.
void BM_SurfaceFromOnePolygon(benchmark::State& state) {
    TriangulationPolyline ring;
    ring.closed = true;
    const int n = 1'000'000;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        const double r = 5000.0 + 300.0 * std::sin(37.0 * a) + 40.0 * std::sin(911.0 * a);
        ring.points.push_back({r * std::cos(a), r * std::sin(a), 250.0 + 10.0 * std::sin(5.0 * a)});
    }
    for (auto _ : state) {
        auto build = build_surface_from_polylines({ring}, "Star", SurfaceType::Surface, false, false, {});
        if (!build) state.SkipWithError(build.error().chain().c_str());
        else benchmark::DoNotOptimize(build->mesh->faces().size());
    }
    state.counters["vertices/s"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SurfaceFromOnePolygon)->Unit(benchmark::kMillisecond)->Iterations(1);

// The grid over the edges of the million-vertex ring that the self-crossing check of its surface queries,
// built on one thread (argument 1) or on all of them (0).
void BM_SegmentGridOfAMillionEdges(benchmark::State& state) {
    const auto lines = surface_inputs::star_polygon();
    std::vector<Vec3> ring;
    for (const auto& q : lines.front().points) ring.push_back({q.x, q.y, q.z});
    const BreaklineEntry entry{ring, true};
    const auto edges = breakline_segments(std::span(&entry, 1));
    tbb::task_arena arena(state.range(0) == 1 ? 1 : tbb::task_arena::automatic);
    for (auto _ : state) {
        arena.execute([&] {
            const SegmentGrid grid(edges);
            benchmark::DoNotOptimize(&grid);
        });
    }
    state.counters["edges"] = static_cast<double>(edges.size());
}
BENCHMARK(BM_SegmentGridOfAMillionEdges)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The crossing level of every face of the million-vertex ring's triangulation (about two million faces,
// inside and outside the ring), which its surface reads to choose the faces inside.
void BM_CrossingLevelsOfTheRing(benchmark::State& state) {
    const auto lines = surface_inputs::star_polygon();
    std::vector<vantric::model::Vec2> plan;
    for (const auto& q : lines.front().points) plan.push_back({q.x, q.y});
    vantric::model::ConstrainedTriangulation cdt;
    cdt.expect_dense_constraints();
    if (cdt.place(plan) != plan.size()) return state.SkipWithError("placing the ring failed");
    std::vector<std::uint32_t> numbers(plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) numbers[i] = cdt.insert_placed(i);
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (!cdt.insert_constraint(numbers[i], numbers[(i + 1) % plan.size()]))
            return state.SkipWithError("constraining the ring failed");
    for (auto _ : state) benchmark::DoNotOptimize(cdt.face_crossing_levels().size());
}
BENCHMARK(BM_CrossingLevelsOfTheRing)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1000 x 1000 cell grid with two faces per cell: 2,000,000 faces over about 60 m of relief.
void BM_ContoursOfTwoMillionFaces(benchmark::State& state) {
    const int n = 1000;
    std::vector<Vec3> v;
    std::vector<Face> f;
    v.reserve((n + 1) * (n + 1));
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) v.push_back({i * 2.0, j * 2.0, ground(i * 2.0, j * 2.0)});
    auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            f.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            f.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    ContourJob job;
    job.mesh = std::make_shared<const TriangulationMesh>(
        std::move(*vantric::model::triangulation::build_triangulation_mesh(std::move(v), std::move(f))));
    job.z_min = job.mesh->bounds().min.z;
    job.z_max = job.mesh->bounds().max.z;
    job.minor_interval = 1.0;
    job.major_interval = 5.0;
    std::atomic<bool> cancel{false};
    std::size_t polylines = 0;
    for (auto _ : state) {
        auto lines = generate_contour_lines(job, cancel, nullptr);
        if (!lines) state.SkipWithError(lines.error().chain().c_str());
        else polylines = lines->size();
    }
    state.counters["polylines"] = static_cast<double>(polylines);
    state.counters["faces/s"] = benchmark::Counter(2e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ContoursOfTwoMillionFaces)->Unit(benchmark::kMillisecond)->Iterations(1);

// Ten million random points over 2 km x 2 km, thinned to 10% (a million vertices) by each sampler, and to
// the terrain TIN dialog's starting 1% by the adaptive one.
void BM_TerrainTinFromTenMillionPoints(benchmark::State& state) {
    auto positions = std::make_shared<std::vector<Vec3>>();
    positions->reserve(10'000'000);
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> u(0.0, 2000.0);
    for (int i = 0; i < 10'000'000; ++i) {
        const double x = 500000.0 + u(random), y = 7000000.0 + u(random);
        positions->push_back({x, y, ground(x, y)});
    }
    TerrainTinSettings settings;
    settings.budget_mode = TinBudgetMode::Percentage;
    settings.percentage = state.range(0) == 2 ? 1.0 : 10.0;
    settings.sampling = state.range(0) == 0 ? TinSamplingMethod::UniformGrid : TinSamplingMethod::AdaptiveQuadtree;
    settings.candidate_detail = 2;
    settings.fill_holes_distance = 10.0;
    settings.output_name = "Ground";
    std::atomic<bool> cancel{false};
    std::size_t vertices = 0;
    for (auto _ : state) {
        auto build = reconstruct_terrain_tin(settings, positions, cancel, nullptr, {});
        if (!build) state.SkipWithError(build.error().chain().c_str());
        else vertices = build->mesh->vertices().size();
    }
    state.SetLabel(state.range(0) == 0 ? "uniform grid, 10%" : state.range(0) == 1 ? "adaptive quadtree, 10%" : "adaptive quadtree, 1%");
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["points/s"] = benchmark::Counter(1e7, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TerrainTinFromTenMillionPoints)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
