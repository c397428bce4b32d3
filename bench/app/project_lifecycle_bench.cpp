// The loaded project's file work at production size: a project of a 4,999,122-triangle surface and 20,000,000
// points (written once, by the program's own save, into a temporary folder).
//   open_to_first_frame: from the open command to the end of the first frame the headless renderer draws of
//     the installed project at 1920 × 1080 (the read and decode on the job workers, the install on this
//     thread, the first frame including its uploads, until the device is idle);
//   save_while_drawing: a background save of the same project while frames are drawn back to back, as the
//     interface does; the counters are the longest frame during the save and, for comparison, the longest of
//     as many frames drawn before it, and the save's own duration.
// Run on a machine without a GPU this measures lavapipe, the software driver.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/app_state.h"
#include "app/commands/projects/project_open.h"
#include "app/commands/projects/project_saving.h"
#include "app/frame_input_builder.h"
#include "app/jobs/completions.h"
#include "app/jobs/job_runner.h"
#include "app/project_session.h"
#include "large_project.h"
#include "project_files.h"
#include "rendering/graphics/frame.h"
#include "rendering/graphics/renderer.h"
#include "rendering/scene/scene_text.h"

namespace {

using namespace vantric;
using namespace vantric::app;
namespace fs = std::filesystem;
namespace projects = app::commands::projects;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t grid_side = 1582;  // (1582 - 1)^2 * 2 = 4,999,122 triangles
constexpr std::size_t point_count = 20'000'000;

// The folder and the project file, made on first use and removed at exit.
struct BenchProject {
    fs::path folder;
    fs::path file;
    BenchProject() {
        folder = fs::temp_directory_path() / ("vantric-lifecycle-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // The session file of the runs goes here, not into the user's configuration.
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        file = folder / "large.omf";
        App app;
        test::install_project(app, file, true, "large");
        test::add_large_datasets(app, grid_side, point_count);
        if (!projects::save_active_project(app) || !test::finish_saves(app, std::chrono::hours(1))) file.clear();
    }
    ~BenchProject() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

const BenchProject& bench_project() {
    static const BenchProject project;
    return project;
}

std::unique_ptr<rendering::graphics::SceneRenderer> headless_renderer() {
    rendering::graphics::RendererStartup startup;
    startup.window = {nullptr, 1920, 1080};
    startup.create_text_system = [] { return rendering::scene::create_text_system(1); };
    auto made = rendering::graphics::init_renderer(startup);
    if (!made) return nullptr;
    return std::make_unique<rendering::graphics::SceneRenderer>(std::move(*made));
}

// One frame of the App's scene until the device is idle; seconds, or negative when it failed.
double draw(App& app) {
    const auto t0 = Clock::now();
    auto drawn = rendering::graphics::render_frame(*app.view.renderer, frame_inputs_of(app));
    (void)app.view.renderer->queue.wait_idle();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return drawn ? seconds : -1.0;
}

bool ready(benchmark::State& state, const App& app) {
    if (bench_project().file.empty()) {
        state.SkipWithError("the project could not be written");
        return false;
    }
    if (!app.view.renderer) {
        state.SkipWithError("no Vulkan device");
        return false;
    }
    return true;
}

// Opens the bench project in the App; false when it did not install.
bool open_project(App& app) {
    projects::start_project_open_job(app, bench_project().file, projects::opening_project_label);
    while (!app.jobs.completions.empty()) {
        jobs::job_runner().wait_until_idle(std::chrono::milliseconds(5));
        jobs::poll_job_completions(app);
    }
    return active_document(app) != nullptr;
}

void BM_OpenToFirstFrame(benchmark::State& state) {
    (void)bench_project();
    for (auto _ : state) {
        App app;
        app.view.renderer = headless_renderer();
        if (!ready(state, app)) break;
        const auto t0 = Clock::now();
        if (!open_project(app)) {
            state.SkipWithError("the project did not open");
            break;
        }
        const auto installed = Clock::now();
        if (draw(app) < 0) state.SkipWithError("the frame failed");
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - t0).count());
        state.counters["open_s"] = std::chrono::duration<double>(installed - t0).count();
        state.counters["first_frame_s"] = std::chrono::duration<double>(end - installed).count();
        state.counters["triangles"] = static_cast<double>(app.datasets.triangulations.at(0).mesh->faces().size());
        state.counters["points"] = static_cast<double>(app.datasets.point_clouds.at(0).point_count());
    }
}
BENCHMARK(BM_OpenToFirstFrame)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_SaveWhileDrawing(benchmark::State& state) {
    (void)bench_project();
    App app;
    app.view.renderer = headless_renderer();
    if (!ready(state, app) || !open_project(app)) return;
    for (int i = 0; i < 5; ++i) (void)draw(app);  // the uploads of the first frames are behind us
    auto nudge = [&](std::uint64_t k) {
        auto& c = app.view.renderer->camera;
        const double dx = (k % 2 == 0) ? 0.5 : -0.5;
        c.eye.x += dx;
        c.target.x += dx;
    };
    for (auto _ : state) {
        test::add_point(app, 1000 + static_cast<std::uint64_t>(state.iterations()));
        const auto t0 = Clock::now();
        if (!projects::save_active_project(app) || app.jobs.running_saves.empty()) {
            state.SkipWithError("the save did not start");
            break;
        }
        double longest = 0.0;
        std::uint64_t frames = 0;
        while (!app.jobs.running_saves.empty()) {
            nudge(frames);
            longest = std::max(longest, draw(app));
            ++frames;
            projects::poll_save_worker(app);
        }
        const double save_seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        double longest_idle = 0.0;
        for (std::uint64_t k = 0; k < frames; ++k) {
            nudge(k);
            longest_idle = std::max(longest_idle, draw(app));
        }
        state.SetIterationTime(save_seconds);
        state.counters["longest_frame_during_save_ms"] = longest * 1000.0;
        state.counters["longest_frame_without_save_ms"] = longest_idle * 1000.0;
        state.counters["frames_during_save"] = static_cast<double>(frames);
    }
}
BENCHMARK(BM_SaveWhileDrawing)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

