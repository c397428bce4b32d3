// The scene caches' hot paths on a 2,000,000-face terrain (a 1000 × 1000-cell grid of 2 faces a cell, survey
// coordinates far from the origin):
//   pick:    `pick_nearest_object` along a random downward ray through the surface's face index;
//   upload:  building the triangulation's GPU chunks (cut, normals, buffers) on the headless renderer; the
//            counter is the chunk bytes uploaded per second (MB/s, vertex plus index bytes).
// Run on a machine without a GPU the upload goes to lavapipe, the software driver.
#include <chrono>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "model/spatial/triangulation_index.h"
#include "model/triangulation/loaded_triangulation.h"
#include "rendering/graphics/frame_inputs.h"
#include "rendering/graphics/renderer.h"
#include "rendering/graphics/scene_caches.h"
#include "rendering/scene/picking.h"
#include "terrain_grid.h"

namespace {

using namespace vantric;
using model::triangulation::LoadedTriangulation;

constexpr int kCells = bench::terrain_cells;  // 2,000,000 faces
constexpr double kX0 = bench::terrain_x0, kY0 = bench::terrain_y0;

const std::vector<LoadedTriangulation>& terrain() { return bench::terrain_grid(); }

void BM_PickSurfaceAlongRay(benchmark::State& state) {
    const auto& list = terrain();
    const rendering::scene::ItemKeySet none;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> along(0, kCells * 2.0), tilt(-0.3, 0.3);
    std::int64_t hits = 0;
    for (auto _ : state) {
        const model::Vec3 origin{kX0 + along(rng), kY0 + along(rng), 800};
        model::Vec3 direction{tilt(rng), tilt(rng), -1};
        direction = direction * (1.0 / length(direction));
        const auto hit = rendering::scene::pick_nearest_object(list, none, nullptr, origin, direction);
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PickSurfaceAlongRay)->Unit(benchmark::kMicrosecond);

void BM_TriangulationChunkUpload(benchmark::State& state) {
    const auto& list = terrain();
    rendering::graphics::RendererStartup startup;
    startup.window = {nullptr, 64, 64};
    auto made = rendering::graphics::init_renderer(startup);
    if (!made) {
        state.SkipWithError(made.error().chain().c_str());
        return;
    }
    auto renderer = std::make_unique<rendering::graphics::SceneRenderer>(std::move(*made));
    renderer->camera.scene_origin = {kX0 + kCells, kY0 + kCells, 300};
    rendering::graphics::FrameInputs inputs;
    inputs.triangulations = list;
    const std::unordered_set<std::uint64_t> none;
    double bytes = 0, seconds = 0;
    for (auto _ : state) {
        auto& caches = rendering::graphics::scene_caches(*renderer);
        caches.triangulations.clear();
        (void)renderer->queue.wait_idle();
        const auto start = std::chrono::steady_clock::now();
        rendering::graphics::sync_triangulation_gpu_cache(*renderer, inputs, none);
        (void)renderer->queue.wait_idle();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (const auto& [id, entry] : caches.triangulations)
            for (const auto& chunk : entry.chunks) bytes += chunk.vertex_buffer.size() + chunk.index_buffer.size();
    }
    state.counters["MB_per_s"] = bytes / 1e6 / seconds;
    state.counters["chunks"] = static_cast<double>(rendering::graphics::scene_caches(*renderer).triangulations.at(1).chunks.size());
}
BENCHMARK(BM_TriangulationChunkUpload)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

