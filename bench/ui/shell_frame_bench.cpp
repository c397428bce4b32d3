// CPU time of the frame's interface builder with every shell window of the frame open: the start screen with
// its update notice, the four small dialogs and About, the object context window, the cursor marker, the axis
// gizmo, the view toolbar's column and the scale bar, the status bar's diagnostics and the chrome. The toolkit
// frame around it (begin and end, no renderer) is timed separately.
#include <benchmark/benchmark.h>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "app/ui/shell/frame_ui.h"
#include "rendering/graphics/frame_overlay.h"
#include "ui/toolkit/context.h"
#include "ui/toolkit/input.h"
#include "ui/toolkit/region.h"

namespace {
using namespace vantric;

struct Scene {
    app::App app;
    app::ProjectOverview overview;
    rendering::graphics::FrameOverlayInfo overlay;

    Scene() {
        overview.show_start_screen = true;
        app.jobs.latest_release = "0.4.0";
        auto& d = app.dialogs;
        d.move_to_layer_dialog = app::MoveToLayerDialogState{{model::ObjectId{1}}, std::nullopt, false};
        d.axis_value_dialog = app::AxisValueDialogState{{model::ObjectId{1}}, 12.5, 2};
        d.insert_at_elevation_dialog = app::InsertAtElevationDialogState{{model::ObjectId{1}}, 12.5, "12.5"};
        d.about_dialog_open = true;
        d.rename_dialog = app::RenameDialogState{model::DatasetRef{model::DatasetRef::Layer{model::LayerId{1}}}, "Pit"};
        d.viewport_context_menu_open = true;
        d.context_menu_position = {600, 400};
        for (std::uint64_t i = 1; i <= 50; ++i) app.items.selection.insert({model::EntityKind::DesignObject, i});
        app.settings.show_scale_bar = true;
        app.settings.frame_counter_enabled = true;
        app.settings.debug_chunk_coloring = true;
        app.settings.debug_clip_planes = true;
        app.frame.measured_frame_rate = 60.0;
        app.tools.cursor_world = model::Vec3{512345.25, 7012345.5, 312.75};
        overlay.metres_per_pixel = 0.8;
        overlay.cursor_screen = std::array<float, 2>{700.0f, 420.0f};
        overlay.view_forward = {0.3f, 0.8f, -0.5f};
        overlay.view_up = {0.0f, 0.0f, 1.0f};
    }
};

void BM_BuildFrameUi(benchmark::State& state) {
    Scene scene;
    ui::toolkit::Context context;
    ui::toolkit::InputQueue queue;
    double time = 0.0;
    std::vector<app::commands::Command> commands;
    app::ui::shell::SceneRect rect;
    for (auto _ : state) {
        state.PauseTiming();
        context.begin_frame(queue.take({1600, 900}, time += 1.0 / 60.0));
        commands.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            app::ui::shell::build_frame_ui(context.root(), scene.app, scene.overview, commands, scene.overlay, rect));
        state.PauseTiming();
        context.end_frame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildFrameUi)->Unit(benchmark::kMicrosecond);

void BM_WholeInterfaceFrame(benchmark::State& state) {
    Scene scene;
    ui::toolkit::Context context;
    ui::toolkit::InputQueue queue;
    double time = 0.0;
    std::vector<app::commands::Command> commands;
    app::ui::shell::SceneRect rect;
    for (auto _ : state) {
        context.begin_frame(queue.take({1600, 900}, time += 1.0 / 60.0));
        commands.clear();
        app::ui::shell::build_frame_ui(context.root(), scene.app, scene.overview, commands, scene.overlay, rect);
        benchmark::DoNotOptimize(context.end_frame().draw_lists.size());
    }
}
BENCHMARK(BM_WholeInterfaceFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
