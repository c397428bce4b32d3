#include "window_layout.h"

#include <algorithm>
#include <vector>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "app/ui/shell/frame_layout.h"
#include "app/ui/shell/frame_ui.h"
#include "app/ui/shell/start_screen.h"
#include "rendering/graphics/frame_overlay.h"
#include "support/ui_harness.h"

namespace vantric::app::test {

WindowLayout window_layout(float width, float height) {
    App app;
    ProjectOverview overview;
    overview.show_start_screen = true;
    rendering::graphics::FrameOverlayInfo overlay;
    overlay.view_forward = {0, 0, -1};
    overlay.view_up = {0, 1, 0};
    ui::shell::SceneRect scene;
    vantric::testing::UiHarness harness({width, height});
    harness.settle([&](vantric::ui::toolkit::Region& root) {
        std::vector<commands::Command> pushed;
        ui::shell::build_frame_ui(root, app, overview, pushed, overlay, scene);
    });

    WindowLayout out;
    out.scene = {scene.left, scene.top, scene.right, scene.bottom};
    ui::shell::place_scene_anchors(out.scene, app.settings.show_world_axis_gizmo, out.axis_gizmo,
                                   out.view_toolbar_column);
    const float card_w = ui::shell::start_screen_size[0], card_h = ui::shell::start_screen_size[1];
    out.start_screen = {(width - card_w) / 2, (height - card_h) / 2, (width + card_w) / 2, (height + card_h) / 2};
    Rect beside = out.scene;
    beside.left = std::max(beside.left, out.start_screen.right);
    if (out.view_toolbar_column) beside.right = std::min(beside.right, out.view_toolbar_column->left);
    if (out.axis_gizmo) beside.top = std::max(beside.top, out.axis_gizmo->bottom);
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
    const vantric::testing::UiHarness::Builder build = [&](vantric::ui::toolkit::Region& root) {
        std::vector<commands::Command> pushed;
        ui::shell::build_frame_ui(root, app, overview, pushed, overlay, scene);
    };
    harness.settle(build);
    const auto title_rect = harness.find_text(title);
    if (!title_rect) return std::nullopt;
    harness.click(*title_rect, build);
    harness.settle(build);
    const auto entry_rect = harness.find_text(entry);
    if (!entry_rect) return std::nullopt;
    return MenuClicks{{title_rect->center().x, title_rect->center().y}, {entry_rect->center().x, entry_rect->center().y}};
}

}  // namespace vantric::app::test
