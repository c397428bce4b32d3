// Clipping a large terrain by a detailed boundary, and merging a detailed pit shell into a large topology.
// Coordinates are in a projected grid's range (hundreds of kilometres) as real surveys are.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>

#include "triangulation_editing/cuts/polyline_clip.h"
#include "triangulation_editing/merge/merge_job.h"

namespace vantric::triangulation_editing {
namespace {

using model::Vec3;
using model::triangulation::Face;
using model::triangulation::TriangulationMesh;

constexpr double east = 400000.0, north = 7000000.0;

std::shared_ptr<const TriangulationMesh> mesh_of(std::vector<Vec3> v, std::vector<Face> f) {
    return std::make_shared<const TriangulationMesh>(*model::triangulation::build_triangulation_mesh(std::move(v), std::move(f)));
}

// n × n cells of `step` metres from (east, north), two faces per cell, rolling heights around 300 m.
std::shared_ptr<const TriangulationMesh> terrain(int n, double step) {
    std::vector<Vec3> v;
    v.reserve(static_cast<std::size_t>(n + 1) * (n + 1));
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            v.push_back({east + step * i, north + step * j,
                         300.0 + 5.0 * std::sin(i * 0.013) * std::cos(j * 0.017) + 0.3 * std::sin(i * 0.7 + j)});
    std::vector<Face> f;
    f.reserve(2 * static_cast<std::size_t>(n) * n);
    const auto row = static_cast<std::uint32_t>(n + 1);
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(n); ++j)
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(n); ++i) {
            const std::uint32_t a = j * row + i;
            f.push_back({a, a + 1, a + row + 1});
            f.push_back({a, a + row + 1, a + row});
        }
    return mesh_of(std::move(v), std::move(f));
}

// 707 × 707 cells of 2 m: 999,698 faces.
const std::shared_ptr<const TriangulationMesh>& million_face_terrain() {
    static const auto mesh = terrain(707, 2.0);
    return mesh;
}

// A wavy closed boundary of 10,000 vertices around the terrain's centre, reaching over most of it.
std::vector<Vec3> wavy_boundary() {
    std::vector<Vec3> out;
    const double cx = east + 707.0, cy = north + 707.0;
    for (int k = 0; k < 10000; ++k) {
        const double a = 2 * std::numbers::pi * k / 10000;
        const double r = 450.0 + 120.0 * std::sin(7 * a) + 25.0 * std::sin(61 * a);
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a), 0.0});
    }
    return out;
}

void BM_ClipMillionFaceTerrainByPolyline(benchmark::State& state) {
    const auto mode = static_cast<cuts::PolylineClipMode>(state.range(0));
    const cuts::ClipInput input{wavy_boundary(), "clipped", "terrain", million_face_terrain(), mode};
    std::atomic<bool> cancel{false};
    std::size_t faces = 0;
    for (auto _ : state) {
        auto result = cuts::clip_surface_by_polyline(input, cancel, {});
        if (!result) state.SkipWithError(result.error().message().c_str());
        faces = result ? result->build.mesh->faces().size() : 0;
        benchmark::DoNotOptimize(faces);
    }
    state.counters["result_faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_ClipMillionFaceTerrainByPolyline)->Arg(0)->Arg(1)->ArgName("keep_outside")->Unit(benchmark::kMillisecond)->UseRealTime();

// A closed pit shell of 200,000 faces: a flat lid of 100 × 100 cells at 330 m and a floor surface of the
// same grid whose walls drop at 1:1 from the lid's outline to a flat floor at 200 m, sharing the outline.
std::shared_ptr<const TriangulationMesh> pit_shell() {
    constexpr int n = 224;  // 2 × 224² = 100,352 faces per surface
    const double half = 400.0, cx = east + 1000.0, cy = north + 1000.0;
    std::vector<Vec3> v;
    std::vector<Face> f;
    const auto row = static_cast<std::uint32_t>(n + 1);
    for (int surface = 0; surface < 2; ++surface) {
        const auto base = static_cast<std::uint32_t>(v.size());
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const double x = -half + 2 * half * i / n, y = -half + 2 * half * j / n;
                const double inset = half - std::max(std::abs(x), std::abs(y));
                const bool outline = i == 0 || j == 0 || i == n || j == n;
                const double z = surface == 0 || outline ? 330.0 : std::max(200.0, 330.0 - inset);
                v.push_back({cx + x, cy + y, z});
            }
        for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(n); ++j)
            for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(n); ++i) {
                const std::uint32_t a = base + j * row + i;
                if (surface == 0) {  // the lid faces up
                    f.push_back({a, a + 1, a + row + 1});
                    f.push_back({a, a + row + 1, a + row});
                } else {  // the floor faces down
                    f.push_back({a, a + row + 1, a + 1});
                    f.push_back({a, a + row, a + row + 1});
                }
            }
    }
    // The floor surface shares the lid's outline vertices, so that the shell is closed.
    const std::uint32_t offset = row * row;
    for (std::size_t k = f.size() / 2; k < f.size(); ++k)
        for (std::uint32_t& c : f[k]) {
            const std::uint32_t local = c - offset, i = local % row, j = local / row;
            if (i == 0 || j == 0 || i == static_cast<std::uint32_t>(n) || j == static_cast<std::uint32_t>(n)) c = local;
        }
    return mesh_of(std::move(v), std::move(f));
}

void BM_IncludePitShellInTwoMillionFaceTopology(benchmark::State& state) {
    static const auto topology = terrain(1000, 2.0);  // 2,000,000 faces
    static const auto index =
        std::make_shared<const model::spatial::TriangulationIndex>(model::spatial::build_triangulation_index(*topology));
    static const auto shell = pit_shell();
    const merge::IncludeJobInput input{"merged", "topology", "pit", topology, index, shell, false};
    std::atomic<bool> cancel{false};
    std::size_t faces = 0;
    for (auto _ : state) {
        auto outcome = merge::merge_shell_into_topology(input, cancel, {});
        if (!outcome) state.SkipWithError(outcome.error().chain().c_str());
        faces = outcome ? outcome->builds[0].mesh->faces().size() : 0;
        benchmark::DoNotOptimize(faces);
    }
    state.counters["shell_faces"] = static_cast<double>(shell->faces().size());
    state.counters["result_faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_IncludePitShellInTwoMillionFaceTopology)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace vantric::triangulation_editing
