// CPU time of the frame's interface builder with the menu bar and the three toolbars in their busiest state:
// an open project with its active layer (every drawing tool enabled, one selected), a running job with counts
// on the cursor toolbar, the view toolbar under the axis gizmo, and the File menu (or the Design menu with its
// Move to submenu) held open. Beside it the same frame with every menu closed. Only the builder is timed; the
// toolkit's frame around it (begin, end) is not.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <memory>
#include <string_view>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "app/ui/shell/frame_ui.h"
#include "common/job_progress.h"
#include "rendering/graphics/frame_overlay.h"
#include "ui/toolkit/context.h"
#include "ui/toolkit/input.h"
#include "ui/toolkit/region.h"

namespace {
using namespace vantric;
namespace tk = vantric::ui::toolkit;

struct Window {
    app::App app;
    app::ProjectOverview overview;
    rendering::graphics::FrameOverlayInfo overlay;
    tk::Context context;
    tk::InputQueue queue;
    double time = 0.0;
    std::vector<app::commands::Command> commands;
    app::ui::shell::SceneRect rect;

    Window() {
        model::ProjectDocument document;
        document.document_number = 1;
        model::Layer layer;
        layer.id = model::LayerId{1};
        document.design.layers.push_back(layer);
        app.session.projects.push_back(std::move(document));
        app.session.active_project = 0;
        app.session.active_layer = model::LayerId{1};
        app.tools.active_tool = app::ToolKind::Move;
        app::ProjectSummary summary;
        summary.document_number = 1;
        summary.is_active = true;
        summary.has_unsaved_changes = true;
        overview.projects = {summary};
        overview.has_active_project = true;
        app.items.selection.insert(model::item_key(model::ObjectId{5}));
        overview.point_clouds.emplace_back().loaded = true;
        overview.drill_holes.emplace_back().loaded = true;
        app.jobs.progress.state = 1;
        app.jobs.progress.label = "Reading point cloud…";
        app.jobs.progress.has_fraction = true;
        app.jobs.progress.fraction = 0.4f;
        app.jobs.progress.steps_done = 41'000;
        app.jobs.progress.steps_total = 102'500;
        overlay.view_forward = {0.3f, 0.8f, -0.5f};
        overlay.view_up = {0.0f, 0.0f, 1.0f};
    }
    // One frame; returns how many menu windows it drew.
    std::size_t frame(bool timed, benchmark::State* state = nullptr) {
        context.begin_frame(queue.take({1600, 900}, time += 1.0 / 60.0));
        commands.clear();
        if (timed) state->ResumeTiming();
        benchmark::DoNotOptimize(app::ui::shell::build_frame_ui(context.root(), app, overview, commands, overlay, rect));
        if (timed) state->PauseTiming();
        std::size_t menus = 0;
        for (const ImDrawList* list : context.end_frame().draw_lists)
            if (list->_OwnerName && std::string_view(list->_OwnerName).starts_with("##Menu_")) ++menus;
        return menus;
    }
    // A click at the point over two frames, then a few frames for the menu to settle.
    void click(tk::Vec2 at) {
        queue.push(tk::InputEvent::pointer_moved(at));
        frame(false);
        queue.push(tk::InputEvent::button_event(tk::PointerButton::Primary, true));
        frame(false);
        queue.push(tk::InputEvent::button_event(tk::PointerButton::Primary, false));
        for (int i = 0; i < 4; ++i) frame(false);
    }
};

// 0: every menu closed; 1: the File menu open; 2: the Design menu with its "Move to" submenu open.
void BM_MenusAndToolbars(benchmark::State& state) {
    Window window;
    for (int i = 0; i < 4; ++i) window.frame(false);
    if (state.range(0) == 1) window.click({28, 12});
    if (state.range(0) == 2) {
        window.click({110, 12});
        // "Move to", the Design menu's second entry below a separator, hovered so that its submenu opens.
        window.queue.push(tk::InputEvent::pointer_moved({120, 50}));
        for (int i = 0; i < 6; ++i) window.frame(false);
    }
    // The menus really are open: one menu window for the File menu, two for Design and its submenu.
    if (window.frame(false) != static_cast<std::size_t>(state.range(0))) {
        state.SkipWithError("the menus did not open as planned");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        window.frame(true, &state);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MenusAndToolbars)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
