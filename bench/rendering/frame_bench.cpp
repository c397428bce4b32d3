// Whole frames of the headless renderer at 1920 × 1080 on a large design: 100,000 contour polylines of 20
// vertices (2,000,000 vertices, on 20 layers) and 10,000 texts, seen from above.
//   cold:    the first frame of a fresh renderer: the document built and uploaded, the scene recorded;
//   record:  the view moves, nothing else changed: the scene passes are recorded again over the kept streams;
//   warm:    nothing changed: the cached scene image is copied and the frame submitted;
//   gpu:     a moving view, timed until the device is idle again (lavapipe renders on the CPU).
// The times are the wall clock of `render_frame` alone (CPU of building, encoding and submitting), except for
// gpu, which includes the wait. Run on a machine without a GPU this measures lavapipe, the software driver.
#include <chrono>
#include <cmath>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "contour_design.h"
#include "model/design_database.h"
#include "rendering/graphics/frame.h"
#include "rendering/graphics/renderer.h"
#include "rendering/scene/scene_text.h"

namespace {

using namespace vantric;
using namespace vantric::rendering::graphics;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t width = 1920, height = 1080;

const model::DesignDatabase& design() { return bench::contour_design(); }

struct Bench {
    std::unique_ptr<SceneRenderer> renderer;
    FrameInputs inputs;
    bool empty = false;

    explicit Bench(bool empty_scene = false) : empty(empty_scene) {
        RendererStartup startup;
        startup.window = {nullptr, width, height};
        startup.create_text_system = [] { return vantric::rendering::scene::create_text_system(1); };
        auto made = init_renderer(startup);
        if (!made) return;
        renderer = std::make_unique<SceneRenderer>(std::move(*made));
        auto& c = renderer->camera;
        c.scene_origin = {514500.0, 7014500.0, 1200.0};
        c.perspective = false;
        c.eye = {514500.0, 7014500.0, 3000.0};
        c.target = {514500.0, 7014500.0, 1200.0};
        c.up = {0.0, 1.0, 0.0};
        c.view_distance = 2600.0;
        c.near = -5000.0;
        c.far = 5000.0;
        if (!empty) {
            inputs.design = &design();
            inputs.design_revision = 1;
        }
    }

    // One frame; the wall time of `render_frame` in seconds, or a negative value when it failed.
    double frame() {
        const auto t0 = Clock::now();
        auto drawn = render_frame(*renderer, inputs);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        return drawn ? seconds : -1.0;
    }

    void nudge(std::uint64_t k) {
        auto& c = renderer->camera;
        const double dx = (k % 2 == 0) ? 0.5 : -0.5;
        c.eye.x += dx;
        c.target.x += dx;
    }
};

bool started(benchmark::State& state, const Bench& bench) {
    if (bench.renderer) return true;
    state.SkipWithError("no Vulkan device");
    return false;
}

void BM_FrameCold(benchmark::State& state) {
    (void)design();
    for (auto _ : state) {
        state.PauseTiming();
        Bench bench;
        if (!started(state, bench)) break;
        const double t = bench.frame();
        (void)bench.renderer->queue.wait_idle();
        state.SetIterationTime(t);
        if (t < 0) state.SkipWithError("the frame failed");
        state.counters["recordings"] = static_cast<double>(bench.renderer->statistics.scene_recordings);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FrameCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FrameRecord(benchmark::State& state) {
    Bench bench;
    if (!started(state, bench)) return;
    (void)bench.frame();
    (void)bench.renderer->queue.wait_idle();
    const auto rebuilds = bench.renderer->statistics.document_rebuilds;
    std::uint64_t k = 0;
    for (auto _ : state) {
        bench.nudge(k++);
        const double t = bench.frame();
        (void)bench.renderer->queue.wait_idle();
        state.SetIterationTime(t);
    }
    if (bench.renderer->statistics.document_rebuilds != rebuilds) state.SkipWithError("a moved view rebuilt the document");
    state.counters["recordings"] = static_cast<double>(bench.renderer->statistics.scene_recordings);
}
BENCHMARK(BM_FrameRecord)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

void BM_FrameWarm(benchmark::State& state) {
    Bench bench;
    if (!started(state, bench)) return;
    (void)bench.frame();
    (void)bench.renderer->queue.wait_idle();
    const auto recordings = bench.renderer->statistics.scene_recordings;
    for (auto _ : state) {
        const double t = bench.frame();
        (void)bench.renderer->queue.wait_idle();
        state.SetIterationTime(t);
    }
    if (bench.renderer->statistics.scene_recordings != recordings) state.SkipWithError("a still frame recorded the scene");
}
BENCHMARK(BM_FrameWarm)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

// The whole frame until the GPU is done: `empty` 1 draws the grid alone.
void BM_FrameGpu(benchmark::State& state) {
    Bench bench(state.range(0) != 0);
    if (!started(state, bench)) return;
    (void)bench.frame();
    (void)bench.renderer->queue.wait_idle();
    std::uint64_t k = 0;
    for (auto _ : state) {
        bench.nudge(k++);
        const auto t0 = Clock::now();
        if (bench.frame() < 0) state.SkipWithError("the frame failed");
        (void)bench.renderer->queue.wait_idle();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}
BENCHMARK(BM_FrameGpu)->Arg(0)->Arg(1)->ArgName("empty")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
