/*
 * Finds where the interface draws its parts by building its frames in a UiHarness, with no real
 * window. Every function starts from a fresh App, lets the frames settle and then reads rectangles
 * or looks up drawn text, so one call leaves nothing behind for the next. window_layout and
 * menu_entry_clicks throw away the commands the frames push, while the other two use FrameRunner,
 * which carries them out between frames. A text that is not drawn gives an empty result and not an
 * error.
 */
#include "window_layout.h"

#include <algorithm>
#include <vector>

#include "app/app_state.h"
#include "app_builders.h"
#include "app/commands/dispatch.h"
#include "app/project_overview.h"
#include "app/ui/shell/frame_layout.h"
#include "app/ui/shell/frame_ui.h"
#include "app/ui/shell/start_screen.h"
#include "app/selection_refresh.h"
#include "model/project_document.h"
#include "rendering/graphics/frame_overlay.h"
#include "support/ui_harness.h"

namespace vantric::app::test {

WindowLayout window_layout(float width, float height) {
    App app;
    ProjectOverview overview;
    overview.show_start_screen = true;
    rendering::graphics::FrameOverlayInfo overlay;
    // No renderer runs here to supply the view axes, so they are set by hand: looking along
    // negative z with y up.
    overlay.view_forward = {0, 0, -1};
    overlay.view_up = {0, 1, 0};
    ui::shell::SceneRect scene;
    vantric::testing::UiHarness harness({width, height});
    harness.settle([&](vantric::ui::toolkit::Region& root) {
        // The list lives for one build and is then dropped, so no pushed command can move the App
        // away from its state at start.
        std::vector<commands::Command> pushed;
        ui::shell::build_frame_ui(root, app, overview, pushed, overlay, scene);
    });

    WindowLayout out;
    // build_frame_ui fills scene as it lays out the frame, so it is read only after the frames
    // have settled.
    out.scene = {scene.left, scene.top, scene.right, scene.bottom};
    ui::shell::place_scene_anchors(out.scene, app.settings.show_world_axis_gizmo, out.axis_gizmo,
                                   out.view_toolbar_column);
    const float card_w = ui::shell::start_screen_size[0], card_h = ui::shell::start_screen_size[1];
    // Worked out from the card's fixed size and not measured: in a window 1200 wide, a card 400
    // wide would reach from 400 to 800.
    out.start_screen = {(width - card_w) / 2, (height - card_h) / 2, (width + card_w) / 2, (height + card_h) / 2};
    Rect beside = out.scene;
    beside.left = std::max(beside.left, out.start_screen.right);
    // This has to come before the toolbar is looked at, because the comparison below uses the
    // lowered top to tell where the toolbar stands.
    if (out.axis_gizmo) beside.top = std::max(beside.top, out.axis_gizmo->bottom);
    // The toolbar stands below the gizmo at the scene's right edge, or, in a low scene, beside the gizmo above
    // the free strip.
    if (const auto& column = out.view_toolbar_column) {
        // With the gizmo ending at 140, a toolbar starting at 150 stands below it and takes a
        // strip off the right side. One starting at 60 stands beside the gizmo, so the free area
        // begins below whichever of the two ends lower.
        if (column->top >= beside.top)
            beside.right = std::min(beside.right, column->left);
        else
            beside.top = std::max(beside.top, column->bottom);
    }
    out.beside_start_screen = beside;
    return out;
}

std::optional<MenuClicks> menu_entry_clicks(float width, float height, std::string_view title, std::string_view entry) {
    App app;
    app.view.start_screen_dismissed = true;
    ProjectOverview overview;
    rendering::graphics::FrameOverlayInfo overlay;
    ui::shell::SceneRect scene;
    vantric::testing::UiHarness harness({width, height});
    // The click needs frames to take effect, so the same builder serves both the settling and the
    // click.
    const vantric::testing::UiHarness::Builder build = [&](vantric::ui::toolkit::Region& root) {
        std::vector<commands::Command> pushed;
        ui::shell::build_frame_ui(root, app, overview, pushed, overlay, scene);
    };
    harness.settle(build);
    const auto title_rect = harness.find_text(title);
    if (!title_rect) return std::nullopt;
    harness.click(*title_rect, build);
    harness.settle(build);
    // The entry is drawn only once the menu is open, so it can be looked up only after the click
    // and a second settling.
    const auto entry_rect = harness.find_text(entry);
    if (!entry_rect) return std::nullopt;
    return MenuClicks{{title_rect->center().x, title_rect->center().y}, {entry_rect->center().x, entry_rect->center().y}};
}

namespace {

// Frames of the whole interface over `app`, the commands they push carried out after each one.
struct FrameRunner {
    App& app;
    rendering::graphics::FrameOverlayInfo overlay;
    ui::shell::SceneRect scene;

    explicit FrameRunner(App& a) : app(a) {
        overlay.view_forward = {0, 0, -1};
        overlay.view_up = {0, 1, 0};
    }
    // The returned builder holds a pointer to this runner, so the runner must outlive it and stay
    // where it is.
    vantric::testing::UiHarness::Builder builder() {
        return [this](vantric::ui::toolkit::Region& root) {
            std::vector<commands::Command> pushed;
            // The overview is taken anew for each frame, so what a command changed shows in the
            // next one.
            ui::shell::build_frame_ui(root, app, *project_overview_snapshot(app), pushed, overlay, scene);
            // Commands run after the frame is built, so the App does not change halfway through
            // it. Their results are dropped: a command that fails does not stop the frames.
            for (auto& command : pushed) (void)commands::execute_command(app, std::move(command));
        };
    }
};

}  // namespace

std::optional<std::array<float, 2>> tool_button_centre(float width, float height, std::string_view tooltip) {
    App app;
    app.view.start_screen_dismissed = true;
    open_design_project(app);
    refresh_selection_state(app);
    FrameRunner runner(app);
    const auto build = runner.builder();
    vantric::testing::UiHarness harness({width, height});
    harness.settle(build);
    ui::shell::FrameLayoutInput input;
    input.window = {0.0f, 0.0f, width, height};
    const Rect bar = ui::shell::compute_frame_layout(input).drawing_tool_bar;
    // Every probe whose hover shows the tooltip lies on the button; their mean is its centre.
    float sum_x = 0.0f, sum_y = 0.0f;
    int hits = 0;
    // Probes stand 6 apart, starting 2 inside the bar. With the bar at 0, a button from 5 to 29 is
    // hit at 8, 14, 20 and 26, whose mean is 17. A bar of 300 by 30 takes 250 probes and so 500
    // frames.
    for (float y = bar.top + 2.0f; y < bar.bottom; y += 6.0f)
        for (float x = bar.left + 2.0f; x < bar.right; x += 6.0f) {
            harness.move_pointer({x, y});
            harness.frame(build);
            // A second frame gives a tooltip that appears one frame after the pointer has moved
            // the chance to be drawn.
            harness.frame(build);
            if (harness.find_text(tooltip)) {
                sum_x += x;
                sum_y += y;
                ++hits;
            }
        }
    // Also keeps the division below from having a zero divisor.
    if (hits == 0) return std::nullopt;
    return std::array<float, 2>{sum_x / hits, sum_y / hits};
}

std::optional<std::array<float, 2>> text_centre(float width, float height, const std::function<void(App&)>& prepare,
                                                std::string_view text) {
    App app;
    // Runs before the first frame, so the frames and the commands they push start from the state
    // it sets up.
    prepare(app);
    FrameRunner runner(app);
    vantric::testing::UiHarness harness({width, height});
    harness.settle(runner.builder(), 60);
    const auto rect = harness.find_text(text);
    if (!rect) return std::nullopt;
    return std::array<float, 2>{rect->center().x, rect->center().y};
}

}  // namespace vantric::app::test
