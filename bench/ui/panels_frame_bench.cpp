// CPU time of the frame's interface builder with a large project in the explorer and a long console: 10,000
// design objects in 100 loaded layers, 50 datasets of each kind, and 100,000 console entries. Both panels lay
// out only the rows in view, so the frame must stay interactive (well under a 60 Hz frame). The console's row
// list is rebuilt only when the registry changed; the second benchmark changes it every frame, the worst case.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "app/ui/shell/frame_ui.h"
#include "logging/activity.h"
#include "model/design_database.h"
#include "rendering/graphics/frame_overlay.h"
#include "ui/toolkit/context.h"
#include "ui/toolkit/input.h"
#include "ui/toolkit/region.h"

namespace {
using namespace vantric;

// Holds the inputs for the interface builder. The constructor fills them once, and run then
// changes nothing here itself except the overlay's activity generation.
struct Scene {
    app::App app;
    std::shared_ptr<const app::ProjectOverview> overview;
    rendering::graphics::FrameOverlayInfo overlay;
    // Filled by the constructor and then handed to the overlay.
    std::shared_ptr<std::vector<logging::ActivityEntry>> entries = std::make_shared<std::vector<logging::ActivityEntry>>();

    Scene() {
        model::ProjectDocument document;
        for (std::uint64_t l = 1; l <= 100; ++l) {
            model::Layer layer;
            layer.id = model::LayerId{l};
            layer.name = "Bench layer " + std::to_string(l);
            document.design.layers.push_back(layer);
            document.loaded_layers.insert(layer.id);
            for (std::uint64_t o = 0; o < 100; ++o) {
                model::DesignPoint point;
                // Ids stay unique because o is below 1000: layer 1 gets 1000 to 1099, layer 2 gets
                // 2000 to 2099 and layer 100 gets 100000 to 100099. More than 1000 objects a layer
                // would run into the next layer's ids.
                point.id = model::ObjectId{l * 1000 + o};
                point.layer = layer.id;
                point.pos = {double(o), double(l), 0};
                model::upsert_design_object(document.design, point);
            }
        }
        document.design.name = "Pit";
        document.path = "/data/projects/pit.omf";
        document.document_number = 1;
        // The document is moved to avoid copying its 10,000 objects, so everything set on it has
        // to come before this line.
        app.session.projects.push_back(std::move(document));
        app.session.active_project = 0;
        app.session.tracked_project_paths.push_back("/data/projects/pit.omf");
        // The five kinds can share the numbers 1 to 50 because each has its own id type.
        for (std::uint64_t i = 1; i <= 50; ++i) {
            const std::string n = std::to_string(i);
            app::LoadedTriangulation t;
            t.id = model::TriangulationId{i};
            t.name = "Surface " + n;
            app.datasets.triangulations.push_back(t);
            app::LoadedRaster r;
            r.id = model::RasterTextureId{i};
            r.name = "Photo " + n;
            app.datasets.rasters.push_back(r);
            app::LoadedPointCloud p;
            p.id = model::PointCloudId{i};
            p.name = "Scan " + n;
            app.datasets.point_clouds.push_back(p);
            app::LoadedBlockModel b;
            b.id = model::BlockModelId{i};
            b.name = "Model " + n;
            app.datasets.block_models.push_back(b);
            app::DrillHoleCollection d;
            d.id = model::DrillHoleId{i};
            d.name = "Holes " + n;
            app.datasets.drill_holes.push_back(d);
        }
        app.view.start_screen_dismissed = true;
        // Built from app, so it comes after the project and the datasets have been added; nothing
        // later in the constructor changes app.
        overview = app::project_overview_snapshot(app);
        for (std::uint64_t i = 1; i <= 100'000; ++i) {
            logging::ActivityEntry e;
            e.id = i;
            e.started_clock = "12:00:00";
            e.title = "Activity " + std::to_string(i);
            e.status = "Complete";
            e.lines = {"Imported 1200 objects from the drawing into layer Pit"};
            e.completion_reported = true;
            entries->push_back(std::move(e));
        }
        overlay.activities = entries;
        // A starting value that run can raise to signal a change without touching the entries.
        overlay.activities_generation = 1;
    }
};

// Shared body of both benchmarks: builds the scene, runs three untimed frames, then times the
// builder call alone in each iteration.
void run(benchmark::State& state, bool registry_changes) {
    Scene scene;
    ui::toolkit::Context context;
    ui::toolkit::InputQueue queue;
    // Carried on from the warm-up into the measured loop, so the toolkit sees time move forward by
    // 1/60 s every frame.
    double time = 0.0;
    std::vector<app::commands::Command> commands;
    app::ui::shell::SceneRect rect;
    // A first frame lays the panels out and sizes them.
    for (int i = 0; i < 3; ++i) {
        context.begin_frame(queue.take({1600, 1000}, time += 1.0 / 60.0));
        app::ui::shell::build_frame_ui(context.root(), scene.app, *scene.overview, commands, scene.overlay, rect);
        context.end_frame();
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Raised while the clock is stopped, giving 2 in the first iteration, 3 in the next. The
        // entries stay the same, so the extra time measured comes from handling a new generation,
        // not from a growing list.
        if (registry_changes) ++scene.overlay.activities_generation;
        context.begin_frame(queue.take({1600, 1000}, time += 1.0 / 60.0));
        // Drops the previous frame's commands, including those left by the warm-up, so they cannot
        // pile up over the iterations. The vector keeps its capacity.
        commands.clear();
        state.ResumeTiming();
        // Keeps the compiler from discarding the builder's result as unused.
        benchmark::DoNotOptimize(
            app::ui::shell::build_frame_ui(context.root(), scene.app, *scene.overview, commands, scene.overlay, rect));
        state.PauseTiming();
        context.end_frame();
        // The clock must be running again when the iteration ends, as the next one starts by
        // pausing it.
        state.ResumeTiming();
    }
}

// The generation stays at 1 throughout, so the warm-up frames have already seen it.
void BM_FrameWithLargeExplorerAndConsole(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_FrameWithLargeExplorerAndConsole)->Unit(benchmark::kMicrosecond);

void BM_FrameWithLargeExplorerAndChangingConsole(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_FrameWithLargeExplorerAndChangingConsole)->Unit(benchmark::kMicrosecond);

}  // namespace
