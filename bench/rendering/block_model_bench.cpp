// Block-model preparation and drawing at production sizes:
//   surface/volume build of a 20,000,000-cell regular model (400 × 250 × 200, a random grade per cell) and of a
//   5,000,000-block sub-blocked model (parents of 2 m on 115 × 115 × 52, nine in ten split into eight 1 m
//   sub-blocks), each run as the job does it (classification, culling, chunking / planes, bricks, payloads,
//   summaries) on the data-parallel pool;
//   restyle: a new colour map applied to the regular model's installed volume (aggregates, flags, uniform);
//   frame: the CPU time of `render_frame` at 1920 × 1080 with the regular model shown as a volume, once with a
//   pool that holds every brick and once streamed through a 16 MiB cap (9,830 slots for its 40,000 bricks):
//   brick choice, at most 1024 uploads a frame and the usage read back every eighth frame.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "model/block_model/block_coloring.h"
#include "model/block_model/world_bounds.h"
#include "rendering/graphics/frame.h"
#include "rendering/graphics/renderer.h"
#include "rendering/scene/block_model_gpu_cache.h"
#include "rendering/scene/block_model_surface.h"
#include "rendering/scene/block_model_volume.h"
#include "rendering/scene/scene_text.h"

namespace {

using namespace vantric;
using namespace vantric::rendering;
namespace bm = model::block_model;
using Clock = std::chrono::steady_clock;

// Seed 5 is fixed, so each run on the same library gets the same grades. The breaks at 25, 50 and
// 75 cut the range 0 to 100 into four parts, which is why four colours follow three breaks. All
// four carry the same alpha, the one thing in which two models of the same shape differ.
void colour(bm::LoadedBlockModel& m, std::uint64_t n, float alpha) {
    std::mt19937_64 rng(5);
    auto values = std::make_shared<bm::ValueArray>(n);
    for (double& v : *values) v = std::uniform_real_distribution<double>(0, 100)(rng);
    bm::BlockVariable grade;
    grade.name = "grade";
    grade.type_name = "double";
    m.content.variables = {grade};
    m.content.values["grade"] = values;
    m.active_color_variable = "grade";
    m.color_maps["grade"] = bm::DiscreteColorMap{{{1, 25, false}, {2, 50, false}, {3, 75, false}},
                                                 {{0.2f, 0.2f, 0.9f, alpha}, {0.1f, 0.8f, 0.2f, alpha},
                                                  {0.9f, 0.8f, 0.1f, alpha}, {0.9f, 0.1f, 0.1f, alpha}}};
}

// Needs the geometry and the content's origin and extent to be set already. The id given here, 1,
// is the key under which VolumeScene and the benchmarks look up the model's cache entry, so the
// two must change together.
void finish(bm::LoadedBlockModel& m) {
    m.id = model::BlockModelId{1};
    m.name = "Bench";
    m.header.loaded = true;
    m.content.block_count = m.geometry->block_count();
    m.renderable = std::make_shared<const bm::RenderableBlocks>(bm::RenderableBlocks::all(m.content.block_count));
    // Comes last because it reads the content, the geometry and the renderable set filled in
    // above.
    m.world_bounds = bm::block_model_world_bounds(m.content, *m.geometry, *m.renderable);
}

// Builds one model per alpha on first request and keeps it until the program ends; the grades
// alone take 20,000,000 × 8 bytes = 160 MB. The returned reference stays valid when another alpha
// is added, since a std::map does not move its elements.
const bm::LoadedBlockModel& regular_model(float alpha) {
    static std::map<float, bm::LoadedBlockModel> models;
    auto [it, fresh] = models.try_emplace(alpha);
    if (fresh) {
        bm::LoadedBlockModel& m = it->second;
        bm::RegularBlocks g;
        g.cell_size = {5, 5, 5};
        g.dims = {400, 250, 200};
        // Must equal the product of the dimensions, 400 × 250 × 200, as it also sets the length of
        // the grade array.
        g.count = 20'000'000;
        m.geometry = std::make_shared<const bm::BlockGeometry>(bm::BlockGeometry{g});
        m.content.origin = {514000, 7014000, 200};
        // Cells times cell size on each axis: 400 × 5, 250 × 5 and 200 × 5.
        m.content.local_max = {2000, 1250, 1000};
        colour(m, g.count, alpha);
        finish(m);
    }
    return it->second;
}

// Kept per alpha as in regular_model. The 115 × 115 × 52 grid has 687,700 parents: 68,770 stay
// whole and 618,930 become eight boxes each, 5,020,210 boxes in all.
const bm::LoadedBlockModel& sub_blocked_model(float alpha) {
    static std::map<float, bm::LoadedBlockModel> models;
    auto [it, fresh] = models.try_emplace(alpha);
    if (fresh) {
        bm::LoadedBlockModel& m = it->second;
        bm::FreeFormBlocks f;
        std::uint64_t parent = 0;
        for (int k = 0; k < 52; ++k)
            for (int j = 0; j < 115; ++j)
                for (int i = 0; i < 115; ++i, ++parent) {
                    const double x = 2.0 * i, y = 2.0 * j, z = 2.0 * k;
                    if (parent % 10 == 0) {
                        f.boxes.push_back({{x, y, z}, {x + 2, y + 2, z + 2}});
                        continue;
                    }
                    for (int s = 0; s < 8; ++s) {
                        // The three low bits of s choose the upper or lower half on x, y and z: s
                        // = 5 (binary 101) gives the box shifted by 1 m in x and z but not in y.
                        const double sx = x + (s & 1), sy = y + ((s >> 1) & 1), sz = z + ((s >> 2) & 1);
                        f.boxes.push_back({{sx, sy, sz}, {sx + 1, sy + 1, sz + 1}});
                    }
                }
        // Taken before the boxes are moved into the geometry, because f must not be relied on for
        // its size afterwards.
        const std::uint64_t n = f.boxes.size();
        m.geometry = std::make_shared<const bm::BlockGeometry>(bm::BlockGeometry{std::move(f)});
        m.content.origin = {514000, 7014000, 200};
        // Parents times their 2 m size: 115 × 2 on x and y, 52 × 2 on z.
        m.content.local_max = {230, 230, 104};
        colour(m, n, alpha);
        finish(m);
    }
    return it->second;
}

// The snapshot is taken before the loop and so stays out of the time. The build's result dies at
// the end of each pass, so freeing it is timed.
void run_surface(benchmark::State& state, const bm::LoadedBlockModel& m) {
    const scene::BlockModelSnapshot snap = scene::snapshot_block_model(m);
    std::uint64_t instances = 0;
    for (auto _ : state) {
        auto lists = scene::run_block_surface_build(snap, {514500, 7014500, 300}, false, false);
        // Reset on each pass so that the counter gives the instances of one build, not the sum
        // over all iterations. Only the opaque lists are counted.
        instances = 0;
        for (const auto& c : lists->opaque) instances += c.instances.size();
        benchmark::DoNotOptimize(lists);
    }
    state.counters["blocks"] = static_cast<double>(snap.renderable.size());
    state.counters["instances"] = static_cast<double>(instances);
}

void run_volume(benchmark::State& state, const bm::LoadedBlockModel& m) {
    const scene::BlockModelSnapshot snap = scene::snapshot_block_model(m);
    std::uint64_t occupied = 0;
    for (auto _ : state) {
        auto built = scene::build_sparse_brick_volume(snap);
        // A build can succeed and still carry no volume, so both are checked before the volume is
        // read.
        if (!built || !built->volume) {
            state.SkipWithError("the volume build failed");
            return;
        }
        occupied = built->volume->occupied;
        benchmark::DoNotOptimize(built);
    }
    state.counters["blocks"] = static_cast<double>(snap.renderable.size());
    state.counters["bricks"] = static_cast<double>(occupied);
}

// The model is an argument, so it is built before the timed loop begins. Surface runs use alpha 1
// and volume runs 0.5, which are separate entries in the model maps.
void BM_SurfaceBuildRegular20M(benchmark::State& s) { run_surface(s, regular_model(1.0f)); }
void BM_SurfaceBuildSubBlocked5M(benchmark::State& s) { run_surface(s, sub_blocked_model(1.0f)); }
void BM_VolumeBuildRegular20M(benchmark::State& s) { run_volume(s, regular_model(0.5f)); }
void BM_VolumeBuildSubBlocked5M(benchmark::State& s) { run_volume(s, sub_blocked_model(0.5f)); }

// A headless renderer showing the translucent regular model as an installed volume.
struct VolumeScene {
    std::unique_ptr<graphics::SceneRenderer> renderer;
    bm::LoadedBlockModel model;
    // Holds a span over the member `model`, so a scene must stay where it was constructed; both
    // scenes are function statics for that reason to hold.
    graphics::FrameInputs inputs;

    // The default cap is 128 MiB. The model is cloned because the restyle benchmark edits its
    // colour map, while regular_model hands out a const one. If the renderer cannot be made, the
    // constructor returns early with a null `renderer` and ready() reports false.
    explicit VolumeScene(std::uint64_t pool_cap = 134217728)
        : model(bm::clone_loaded_block_model(regular_model(0.5f))) {
        graphics::RendererStartup startup;
        startup.window = {nullptr, 1920, 1080};
        startup.create_text_system = [] { return scene::create_text_system(1); };
        auto made = graphics::init_renderer(startup);
        if (!made) return;
        renderer = std::make_unique<graphics::SceneRenderer>(std::move(*made));
        renderer->block_models = std::make_unique<scene::BlockModelGpuCache>();
        renderer->block_models->volume_pool_cap = pool_cap;
        // Only the volume build runs: the cubes shown while it is prepared are not wanted here.
        renderer->submit_job = [count = 0](std::move_only_function<void()> job) mutable {
            // The first job runs at once on the calling thread and later ones are turned away
            // unrun. This relies on the volume build being submitted first, and a rebuild
            // requested later would not run either.
            if (count++ > 0) return false;
            job();
            return true;
        };
        auto& c = renderer->camera;
        c.scene_origin = {515000, 7014600, 700};
        // A parallel view straight down on the middle of the model, whose height runs from 200 to
        // 1200. The y axis is up because z is the line of sight.
        c.perspective = false;
        c.eye = {515000, 7014600, 3000};
        c.target = {515000, 7014600, 700};
        c.up = {0, 1, 0};
        c.view_distance = 1200;
        c.near = -5000;
        c.far = 5000;
        inputs.block_models = std::span(&model, 1);
        inputs.settings.show_xy_grid = false;
        // The frames' results are ignored here; ready() tells afterwards whether the volume was
        // installed.
        for (int i = 0; i < 3; ++i) (void)graphics::render_frame(*renderer, inputs);
        (void)renderer->queue.wait_idle();
    }
    // The order matters: at(1) throws for a missing entry, so count(1) is asked first. Callers
    // dereference the volume without a further check once this is true.
    bool ready() const {
        return renderer && renderer->block_models && renderer->block_models->entries.count(1) &&
               renderer->block_models->entries.at(1).volume;
    }
};

// Shared by the restyle and the plain frame benchmark, so what one leaves in the scene is met by
// the other.
VolumeScene& volume_scene() {
    static VolumeScene scene;
    return scene;
}

// A scene of its own, since the pool cap is set before the first frame.
VolumeScene& streamed_volume_scene() {
    static VolumeScene scene(16 * 1048576);
    return scene;
}

void BM_VolumeRestyleRegular20M(benchmark::State& state) {
    VolumeScene& s = volume_scene();
    if (!s.ready()) {
        state.SkipWithError("no volume");
        return;
    }
    scene::BlockVolumeGpu& gpu = *s.renderer->block_models->entries.at(1).volume;
    // Holds a pointer to the scene's model, so the colour edits made in the loop are seen without
    // filling this in again.
    scene::VolumeGpuInputs in{&s.renderer->device, &s.renderer->queue, {515000, 7014600, 700}, &s.model,
                              &s.renderer->layouts.volume, true, &s.renderer->log};
    int flip = 0;
    for (auto _ : state) {
        auto& map = std::get<bm::DiscreteColorMap>(s.model.color_maps["grade"]);
        // Alternates the second colour's red between 0.5 and 0.1, so every call gets a map unlike
        // the last. An even number of iterations ends on 0.1, the value colour() set, and leaves
        // the shared scene as it was.
        map.colors[1][0] = (++flip % 2) ? 0.5f : 0.1f;
        scene::restyle_block_volume(in, gpu);
    }
    state.counters["bricks"] = static_cast<double>(gpu.volume->occupied);
}

// Counts only the calling thread: work on pool threads and time spent blocked are left out.
double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void run_frames(benchmark::State& state, VolumeScene& s) {
    if (!s.ready()) {
        state.SkipWithError("no volume");
        return;
    }
    double step = 0, cpu = 0;
    // The scene outlives one run, so the counter is reported as a difference from this value.
    const auto recordings = s.renderer->statistics.scene_recordings;
    for (auto _ : state) {
        // A moving view, so that the scene is recorded every frame.
        s.renderer->camera.eye.x += (step += 0.01);
        // The target follows the eye, so the view slides without tilting. The step itself grows by
        // 0.01 a frame, so 20 frames move the view 2.1 m in total.
        s.renderer->camera.target.x = s.renderer->camera.eye.x;
        const auto start = Clock::now();
        const double cpu_start = thread_cpu_seconds();
        auto frame = graphics::render_frame(*s.renderer, s.inputs);
        cpu += thread_cpu_seconds() - cpu_start;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!frame) state.SkipWithError("frame failed");
        // The GPU finishes outside the measured span, and the next frame starts with an idle
        // queue.
        state.PauseTiming();
        (void)s.renderer->queue.wait_idle();
        state.ResumeTiming();
    }
    // The interface thread's own CPU time a frame, beside the wall time of the call.
    state.counters["cpu_ms"] = 1e3 * cpu / static_cast<double>(state.iterations());
    // Every frame records the scene afresh (none is served from the cached image).
    state.counters["recorded"] = static_cast<double>(s.renderer->statistics.scene_recordings - recordings) /
                                 static_cast<double>(state.iterations());
    const scene::BlockVolumeGpu& v = *s.renderer->block_models->entries.at(1).volume;
    state.counters["slots"] = v.slots;
    state.counters["streamed"] = v.all_bricks_fit ? 0 : 1;
    // Counts the bricks holding a slot after the last frame.
    state.counters["resident"] = static_cast<double>(std::count_if(
        v.slot_of.begin(), v.slot_of.end(), [](std::uint32_t slot) { return slot != rendering::NOT_RESIDENT_SLOT; }));
}

void BM_FrameWithVolumeShown(benchmark::State& state) { run_frames(state, volume_scene()); }
void BM_FrameWithStreamedVolumeShown(benchmark::State& state) { run_frames(state, streamed_volume_scene()); }

}  // namespace

// Real time is used because the build runs on pool threads, whose work the main thread's CPU time
// would miss.
BENCHMARK(BM_SurfaceBuildRegular20M)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SurfaceBuildSubBlocked5M)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_VolumeBuildRegular20M)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_VolumeBuildSubBlocked5M)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_VolumeRestyleRegular20M)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_FrameWithVolumeShown)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
// Eight feedback cycles.
BENCHMARK(BM_FrameWithStreamedVolumeShown)->Unit(benchmark::kMillisecond)->Iterations(64)->UseManualTime();
