#include "app/ui/shell/frame_ui.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "app/app_state.h"
#include "app/commands/frame_actions.h"
#include "app/project_overview.h"
#include "app/ui/dialogs/modal_dialogs.h"
#include "app/ui/menus/cursor_toolbar.h"
#include "app/ui/menus/drawing_toolbar.h"
#include "app/ui/menus/menu_bar.h"
#include "app/ui/menus/properties_tabs.h"
#include "app/ui/menus/view_toolbar.h"
#include "app/ui/panels/explorer.h"
#include "app/ui/shell/frame_layout.h"
#include "app/ui/shell/object_style_row.h"
#include "app/ui/shell/small_dialogs.h"
#include "app/ui/shell/start_screen.h"
#include "app/ui/shell/status_bar.h"
#include "app/ui/shell/edit_tool_panels.h"
#include "app/ui/shell/tool_overlays.h"
#include "app/ui/shell/tool_panels.h"
#include "app/ui/shell/top_down_preview_widget.h"
#include "app/ui/shell/view_tool_panels.h"
#include "logging/activity.h"
#include "rendering/graphics/frame_overlay.h"
#include "ui/panels/console_panel.h"
#include "ui/shell/chrome.h"
#include "ui/shell/scene_overlays.h"
#include "ui/toolkit/context.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::shell {
namespace {

using commands::Command;
using commands::CommandKind;
namespace vs = vantric::ui::shell;
namespace tk = vantric::ui::toolkit;
using vs::Rect;
using vs::Rgba8;
using HitTest = platform::window::HitTestResult;

tk::Rect tk_rect(const Rect& r) { return r.to_toolkit(); }
Rect rect_of(const tk::Rect& r) { return Rect::of(r); }

// ---- hosted builders of later work --------------------------------------------------------------------------------
// The console lists the frame's snapshot of the activity registry, which the overlay carries untyped.
void console_panel(tk::Region& region, App&, const rendering::graphics::FrameOverlayInfo& overlay) {
    logging::ActivitySnapshot snapshot;
    snapshot.generation = overlay.activities_generation;
    snapshot.entries = std::static_pointer_cast<const std::vector<logging::ActivityEntry>>(overlay.activities);
    vantric::ui::panels::console_panel(region, snapshot);
}
// The side bar: the explorer column with the properties panel at its foot.
void side_bar(tk::Region& region, App& app, const ProjectOverview& overview, std::vector<Command>& commands, Rgba8 panel,
              Rgba8 tree, bool& scene_invalidated) {
    panels::explorer_column(region, app, overview, commands, panel, tree, [&](tk::Region& r) {
        menus::properties_content(r, app, overview, commands, scene_invalidated);
    });
}

// The window buttons at the right end of the menu bar: minimise, maximise or restore, close. Close asks for the
// exit flow, which guards unsaved work. Returns the buttons' rectangles.
std::array<tk::Rect, 3> window_buttons(tk::Region& bar, App& app, std::vector<Command>& commands) {
    constexpr float size = 28.0f;
    const tk::Rect whole = bar.max_rect();
    const tk::Painter& painter = bar.painter();
    const tk::Visuals& v = bar.style().visuals;
    const tk::Color32 ink = v.text_color();
    const bool maximized = app.view.window && app.view.window->is_maximized();
    static constexpr const char* ids[] = {"window_minimise", "window_maximise", "window_close"};
    std::array<tk::Rect, 3> rects;
    for (int i = 0; i < 3; ++i) {
        const tk::Rect r = tk::Rect::from_min_max({whole.right() - size * float(3 - i), whole.top()},
                                                  {whole.right() - size * float(2 - i), whole.bottom()});
        rects[i] = r;
        const tk::Response response = bar.interact(r, tk::make_id(ids[i]), tk::Sense::Click);
        if (response.hovered)
            painter.rect_filled(r, {}, i == 2 ? tk::Color32::rgb(196, 43, 28) : v.widgets.hovered.bg_fill);
        const tk::Vec2 c = r.center();
        const tk::Stroke line{1.0f, i == 2 && response.hovered ? tk::Color32::gray(255) : ink};
        switch (i) {
            case 0: painter.hline(c.x - 5.0f, c.x + 5.0f, c.y + 0.5f, line); break;
            case 1:
                painter.rect_stroke(tk::Rect::from_center_size(c, {9.0f, 9.0f}), {}, line);
                if (maximized) painter.rect_stroke(tk::Rect::from_center_size(c + tk::Vec2{2, -2}, {9.0f, 9.0f}), {}, line);
                break;
            default:
                painter.line_segment(c - tk::Vec2{4.5f, 4.5f}, c + tk::Vec2{4.5f, 4.5f}, {1.2f, line.color});
                painter.line_segment(c + tk::Vec2{4.5f, -4.5f}, c + tk::Vec2{-4.5f, 4.5f}, {1.2f, line.color});
        }
        if (!response.clicked) continue;
        if (i == 2) {
            commands.emplace_back(CommandKind::RequestExit);
        } else if (i == 0) {
            commands::run_frame_action(app, commands::FrameAction(commands::FrameActionKind::MinimizeWindow));
        } else {
            commands::run_frame_action(app, {commands::FrameActionKind::SetWindowMaximized,
                                             commands::frame_payload::Flag{!maximized}});
        }
    }
    return rects;
}

// The window manager's view of the chrome: resize bands along the window's edges (corners 8 points along
// them), the menu bar as the title area to drag the window by, and the window buttons inside it as ordinary
// controls, as are the menu titles. A maximised window has no resize bands.
void update_chrome_areas(App& app, const Rect& window, const Rect& title, const std::array<tk::Rect, 3>& buttons,
                         const tk::Rect& menus) {
    if (!app.frame.chrome_hit_areas) return;
    auto& areas = *app.frame.chrome_hit_areas;
    areas.window = window;
    areas.edge = app.view.window && app.view.window->is_maximized() ? 0.0f : chrome_strip;
    areas.title = title;
    areas.controls.clear();
    for (const tk::Rect& b : buttons) areas.controls.push_back(rect_of(b));
    areas.controls.push_back(rect_of(menus));
}

// The four strips of `add_chrome_edges`: top, bottom, left and right, each `thickness` thick, empty.
void add_chrome_edges(tk::Region& root, const char* prefix, float thickness) {
    static constexpr std::pair<tk::Edge, const char*> edges[] = {
        {tk::Edge::Top, "top"}, {tk::Edge::Bottom, "bottom"}, {tk::Edge::Left, "left"}, {tk::Edge::Right, "right"}};
    for (const auto& [edge, name] : edges) {
        tk::PanelSpec spec;
        spec.id = tk::make_id(prefix, name);
        spec.edge = edge;
        spec.exact_size = thickness;
        spec.show_separator_line = false;
        root.edge_panel(spec, [](tk::Region&) {});
    }
}

// A card's frame: inner margins, and with the chrome the outer margin and rounding of 3.
tk::Frame card_frame(tk::Margin inner, bool chrome) {
    tk::Frame f;
    f.inner_margin = inner;
    if (chrome) {
        f.outer_margin = tk::Margin::same(3.0f);
        f.corner_radius = tk::CornerRadius::same(3.0f);
    }
    return f;
}

struct PanelPlan {
    tk::PanelSpec spec;
    std::optional<Rgba8> fill;
};

// A panel whose card fill goes on the root painter, in a shape reserved just before the panel is placed: below
// the panel's contents, and below the chrome frames painted there at the end of the frame, which lie over the
// card's edge.
tk::PanelResponse card_panel(tk::Region& root, const PanelPlan& plan, const std::function<void(tk::Region&)>& content) {
    const tk::ShapeIndex slot = root.painter().add_empty_shape();
    const tk::PanelResponse response = root.edge_panel(plan.spec, content);
    if (plan.fill && response.frame_rect.is_positive())
        root.painter().reserved(slot).rect_filled(response.frame_rect, plan.spec.frame.corner_radius, *plan.fill);
    return response;
}


// ---- the steps of the frame -------------------------------------------------------------------------------------------
// What every step of the frame shares: the chrome flag, the theme and panel colour, the chrome's colours and
// strip, the screen, and the place below everything reserved for the gap fill.
struct FrameLook {
    bool chrome = false;
    bool dark = false;
    Rgba8 panel;
    vs::ChromeColours colours;
    float strip = 0.0f;
    Rect screen;
    tk::ShapeIndex gap_fill;
};

// The edge panels as placed, for the scene rectangle and the end-of-frame chrome.
struct EdgePanels {
    tk::PanelResponse menu_bar, status_bar, side_bar, style_row, cursor_toolbar, drawing_tool_bar;
    std::optional<tk::PanelResponse> console;
    std::array<tk::Rect, 3> window_buttons{};
    tk::Rect menu_titles;
};

// The 3-D scene's rectangle and the squares anchored in it (either may be absent when the scene is too small).
struct SceneAnchors {
    Rect scene;
    std::optional<Rect> gizmo_square, toolbar_column;
};

// 1. Prologue: the chrome flag of the frame and the gap fill's place below everything.
FrameLook frame_prologue(tk::Region& root, const AppSettings& settings) {
    tk::Context& context = root.context();
    vs::set_chrome_edges_enabled(context, settings.panel_chrome);
    FrameLook look;
    look.chrome = vs::chrome_edges_enabled(context);
    look.gap_fill = root.painter().add_empty_shape();
    look.dark = root.dark_mode();
    look.panel = root.style().visuals.panel_fill;
    look.colours = vs::chrome_colours(look.panel, look.dark);
    look.strip = look.chrome ? chrome_strip : 0.0f;
    look.screen = rect_of(context.screen_rect());
    return look;
}

// The menu bar with the window buttons, and the status bar below everything.
void place_menu_and_status_bars(tk::Region& root, App& app, const ProjectOverview& overview,
                                std::vector<Command>& commands, const FrameLook& look, EdgePanels& out) {
    PanelPlan menu;
    menu.spec.id = tk::make_id("main_menu");
    menu.spec.edge = tk::Edge::Top;
    menu.spec.min_size = edge_bar_min_height;
    menu.spec.frame.inner_margin = tk::Margin::symmetric(8.0f, 2.0f);
    menu.fill = look.panel;
    out.menu_bar = card_panel(root, menu, [&](tk::Region& r) {
        out.menu_titles = menus::menu_bar_panel(r, app, overview, commands);
        out.window_buttons = window_buttons(r, app, commands);
    });

    PanelPlan status = menu;
    status.spec.id = tk::make_id("status_bar");
    status.spec.edge = tk::Edge::Bottom;
    out.status_bar = card_panel(root, status, [&](tk::Region& r) { status_bar_panel(r, app); });
}

// The explorer column with the properties panel, and the object style row above the scene.
void place_side_bar_and_style_row(tk::Region& root, App& app, const ProjectOverview& overview,
                                  std::vector<Command>& commands, const FrameLook& look, EdgePanels& out,
                                  bool& scene_invalidated) {
    PanelPlan side;
    side.spec.id = tk::make_id("explorer_panel");
    side.spec.edge = tk::Edge::Left;
    side.spec.default_size = side_bar_default_width;
    side.spec.min_size = side_bar_min_width;
    side.spec.max_size = root.available_rect().width();
    side.spec.resizable = true;
    side.spec.show_separator_line = !look.chrome;
    out.side_bar = card_panel(root, side, [&](tk::Region& r) {
        side_bar(r, app, overview, commands, look.panel, look.colours.side_bar_darker, scene_invalidated);
    });

    PanelPlan style_row;
    style_row.spec.id = tk::make_id("object_style_row");
    style_row.spec.edge = tk::Edge::Top;
    style_row.spec.default_size = object_style_row_height;
    style_row.spec.min_size = edge_bar_min_height;
    style_row.spec.show_separator_line = !look.chrome;
    style_row.spec.frame = card_frame({8.0f, 8.0f, 2.0f, 2.0f}, look.chrome);
    style_row.fill = look.panel;
    out.style_row = card_panel(root, style_row, [&](tk::Region& r) { object_style_row(r, app, overview); });
}

// The console while the settings show it; a hidden one still takes its automatic id.
std::optional<tk::PanelResponse> place_console(tk::Region& root, App& app,
                                               const rendering::graphics::FrameOverlayInfo& overlay,
                                               const FrameLook& look) {
    if (!app.settings.show_console) {
        root.skip_auto_id();
        return std::nullopt;
    }
    const float h = std::max(0.0f, root.available_rect().height() - 32.0f);
    PanelPlan plan;
    plan.spec.id = 0;  // the region's next automatic id, which a hidden console skips
    plan.spec.edge = tk::Edge::Bottom;
    plan.spec.default_size = console_default_height;
    plan.spec.min_size = std::min(64.0f, h);
    plan.spec.max_size = h;
    plan.spec.resizable = true;
    plan.spec.show_separator_line = !look.chrome;
    plan.spec.frame = card_frame({}, look.chrome);
    plan.fill = look.panel;
    return card_panel(root, plan, [&](tk::Region& r) { console_panel(r, app, overlay); });
}

// The cursor toolbar at the foot of the scene and the drawing-tool bar at its left.
void place_tool_bars(tk::Region& root, App& app, std::vector<Command>& commands,
                     std::span<const menus::ToolBarEntry> tool_entries, const FrameLook& look, EdgePanels& out) {
    PanelPlan cursor_bar;
    cursor_bar.spec.id = tk::make_id("cursor_toolbar");
    cursor_bar.spec.edge = tk::Edge::Bottom;
    // As high as its 26-point buttons with the margins: the panel follows its content.
    cursor_bar.spec.min_size = edge_bar_min_height;
    cursor_bar.spec.show_separator_line = !look.chrome;
    cursor_bar.spec.frame = card_frame(tk::Margin::same(2.0f), look.chrome);
    cursor_bar.fill = look.panel;
    out.cursor_toolbar =
        card_panel(root, cursor_bar, [&](tk::Region& r) { menus::cursor_toolbar_panel(r, app, commands); });

    const ToolBarShape tool_bar = tool_bar_shape(root.available_rect().height(), look.chrome);
    PanelPlan tools;
    tools.spec.id = tk::make_id("left_toolbar_panel");
    tools.spec.edge = tk::Edge::Left;
    tools.spec.exact_size = tool_bar.width;
    tools.spec.show_separator_line = !look.chrome;
    tools.spec.frame = card_frame({}, look.chrome);
    tools.fill = look.panel;
    out.drawing_tool_bar = card_panel(root, tools, [&](tk::Region& r) {
        menus::drawing_toolbar_panel(r, tool_entries, tool_bar.rows, app, commands);
    });
}

// 2. Edge panels, outermost first. The drawing tools' flags are read before any panel runs, so that a choice
// made in a panel of this frame shows in the tool bar from the next frame on.
EdgePanels place_edge_panels(tk::Region& root, App& app, const ProjectOverview& overview,
                             std::vector<Command>& commands, const rendering::graphics::FrameOverlayInfo& overlay,
                             const FrameLook& look, bool& scene_invalidated) {
    const auto tool_entries = menus::drawing_tool_entries(look.dark, overview.has_active_project,
                                                          menus::drawing_tools_enabled(app, overview));
    EdgePanels out;
    place_menu_and_status_bars(root, app, overview, commands, look, out);
    add_chrome_edges(root, "chrome_window_edge", look.strip);
    place_side_bar_and_style_row(root, app, overview, commands, look, out, scene_invalidated);
    out.console = place_console(root, app, overlay, look);
    place_tool_bars(root, app, commands, tool_entries, look, out);
    return out;
}

// 3. The scene rectangle, just before the scene's own chrome strips, and its anchors.
SceneAnchors place_scene(tk::Region& root, App& app, const EdgePanels& panels, const FrameLook& look) {
    const Rect remaining = rect_of(root.available_rect());
    SceneAnchors out;
    Rect& scene = out.scene;
    scene = Rect{remaining.left, std::max(panels.menu_bar.rect.bottom(), panels.style_row.rect.bottom()),
                 remaining.right, std::min(panels.status_bar.rect.top(), panels.cursor_toolbar.rect.top())};
    if (panels.console) scene.bottom = std::min(scene.bottom, panels.console->rect.top());
    scene = scene.shrunk(look.strip);
    add_chrome_edges(root, "chrome_scene_edge", look.strip);
    place_scene_anchors(scene, app.settings.show_world_axis_gizmo, out.gizmo_square, out.toolbar_column);
    update_chrome_areas(app, look.screen, rect_of(panels.menu_bar.rect), panels.window_buttons, panels.menu_titles);
    return out;
}

// 4. Overlays and windows over the scene, in the order they stack. Returns whether the scene image is stale.
bool show_windows_over_scene(tk::Region& root, App& app, const ProjectOverview& overview,
                             std::vector<Command>& commands, const Rect& scene) {
    bool scene_invalidated = false;
    paint_tool_overlays(root, app, scene);
    scene_invalidated |= show_view_tool_panels(root, app, scene, commands);
    show_edit_tool_panels(root, app, scene, commands);
    if (overview.show_start_screen) {
        StartScreenInput start;
        start.release_notice = app.jobs.latest_release;
        // The page the screen asks for opens after the frame.
        if (auto page = show_start_screen(root, start, commands)) app.frame.web_address_request = std::move(page);
    }
    bool appeared = show_small_dialogs(root, app, overview, commands);
    show_object_context_window(root, app, overview, commands, scene_invalidated);
    scene_invalidated |= show_circle_radius_input(root, app, scene, commands);
    show_drawing_tool_panels(root, app, scene, commands);
    draw_offset_preview(root, app, scene);
    show_tool_prompt(root, app, scene);
    appeared |= show_rename_dialog(root, app, commands);
    if (appeared) root.context().request_repaint();
    return scene_invalidated;
}

// The cursor marker, in the foreground above everything, clipped to the scene.
void show_cursor_marker(tk::Region& root, const rendering::graphics::FrameOverlayInfo& overlay, const Rect& scene) {
    if (!overlay.cursor_screen) return;
    const float ppp = root.context().pixels_per_point();
    tk::AreaSpec marker;
    marker.id = tk::make_id("cursor_marker");
    marker.order = tk::Order::Foreground;
    marker.fixed_pos = tk::Vec2{scene.left, scene.top};
    marker.fixed_size = tk::Vec2{std::max(scene.width(), 1.0f), std::max(scene.height(), 1.0f)};
    marker.interactable = false;
    root.area(marker, [&](tk::Region& r) {
        vs::paint_cursor_marker(r.painter().with_clip_rect(tk_rect(scene)), scene,
                                {(*overlay.cursor_screen)[0] / ppp, (*overlay.cursor_screen)[1] / ppp});
    });
}

// The world axis gizmo: a click on an axis end sets that standard view.
void show_world_axis_gizmo(tk::Region& root, const rendering::graphics::FrameOverlayInfo& overlay, const Rect& square,
                           std::vector<Command>& commands) {
    tk::Context& context = root.context();
    tk::AreaSpec spec;
    spec.id = tk::make_id("world_axis_gizmo");
    spec.order = tk::Order::Middle;
    spec.fixed_pos = tk::Vec2{square.left, square.top};
    spec.fixed_size = tk::Vec2{square.width(), square.height()};
    root.area(spec, [&](tk::Region& r) {
        const std::array<float, 2> centre{(square.left + square.right) * 0.5f, (square.top + square.bottom) * 0.5f};
        const auto entries = vs::gizmo_axis_entries(overlay.view_forward, overlay.view_up, centre);
        const tk::Response click = r.interact(tk_rect(square), tk::make_id("world_axis_gizmo_square"), tk::Sense::Click);
        if (click.clicked) {
            if (const auto q = context.pointer_position())
                if (const auto view = vs::gizmo_click_view(entries, {q->x, q->y}))
                    commands.emplace_back(CommandKind::SetStandardView, commands::payload::StandardView{*view});
        }
        vs::paint_axis_gizmo(r.painter(), entries, centre);
    });
}

// The view toolbar's column at the scene's right edge, framed like a card.
void show_view_toolbar(tk::Region& root, App& app, std::vector<Command>& commands, const FrameLook& look,
                       const Rect& column, const Rect& scene) {
    tk::Context& context = root.context();
    tk::AreaSpec spec;
    spec.id = tk::make_id("view_tools");
    spec.order = tk::Order::Middle;
    spec.fixed_pos = tk::Vec2{column.left, column.top};
    spec.fixed_size = tk::Vec2{column.width(), std::max(1.0f, std::min(column.bottom, scene.bottom) - column.top)};
    root.area(spec, [&](tk::Region& r) {
        menus::view_toolbar_area(r, app, commands, view_toolbar_rows(column));
        const tk::Painter painter = r.painter().with_clip_rect(context.screen_rect());
        if (look.chrome)
            vs::paint_chrome_frame(painter, look.panel, look.dark, column, 3.0f);
        else
            painter.rect_stroke(tk_rect(column), tk::CornerRadius::same(3.0f),
                                {1.0f, vs::step_colour(look.panel, look.dark ? 14 : -34)}, tk::StrokeKind::Inside);
    });
}

// The slice view's top-down preview, docked in a square at the right of the scene.
void show_docked_top_down_preview(tk::Region& root, App& app, std::vector<Command>& commands,
                                  const SceneAnchors& anchors) {
    const Rect square = place_top_down_preview(anchors.scene, anchors.toolbar_column, anchors.gizmo_square);
    tk::AreaSpec spec;
    spec.id = tk::make_id("overview_preview");
    spec.order = tk::Order::Middle;
    spec.fixed_pos = tk::Vec2{square.left, square.top};
    spec.fixed_size = tk::Vec2{square.width(), square.height()};
    root.area(spec, [&](tk::Region& r) {
        overview_preview_widget(r, app.view.top_down_preview_texture, app.view.top_down_preview_size,
                                app.view.top_down_preview_view, app.view.top_down_preview_scale, commands);
    });
}

// The scale bar, below the floating windows, while the setting shows it and the view has a scale.
void show_scale_bar(tk::Region& root, const AppSettings& settings, const rendering::graphics::FrameOverlayInfo& overlay,
                    const SceneAnchors& anchors) {
    if (!settings.show_scale_bar || !overlay.metres_per_pixel) return;
    const auto plan = vs::plan_scale_bar(*overlay.metres_per_pixel * root.context().pixels_per_point());
    if (!plan) return;
    const Rect area = vs::place_scale_bar(anchors.scene, plan->width_points, anchors.toolbar_column);
    tk::AreaSpec spec;
    spec.id = tk::make_id("scale_bar");
    spec.order = tk::Order::Background;
    spec.fixed_pos = tk::Vec2{area.left, area.top};
    spec.fixed_size = tk::Vec2{area.width(), area.height()};
    spec.interactable = false;
    root.area(spec, [&](tk::Region& r) {
        vs::paint_scale_bar(r.painter(), area, *plan, vs::scale_bar_ink(settings.renderer_background_color));
    });
}

// 5. End-of-frame chrome: the gap fill in its reserved place below everything, the cards' frames and the
// resize grips.
void paint_end_of_frame_chrome(tk::Region& root, const FrameLook& look, const EdgePanels& panels, const Rect& scene) {
    const tk::Painter fill = root.painter().reserved(look.gap_fill);
    for (const Rect& r : vs::gap_fill_rects(look.screen, scene)) fill.rect_filled(tk_rect(r), {}, look.colours.band);
    const tk::Painter& painter = root.painter();
    std::vector<Rect> cards{rect_of(panels.side_bar.rect), rect_of(panels.style_row.rect),
                            rect_of(panels.drawing_tool_bar.rect), rect_of(panels.cursor_toolbar.rect)};
    if (panels.console) cards.push_back(rect_of(panels.console->rect));
    cards.push_back(scene.shrunk(-chrome_strip));
    for (const Rect& card : cards) {
        const Rect r = card.shrunk(chrome_strip);
        if (!r.empty()) vs::paint_chrome_frame(painter, look.panel, look.dark, r, 0.0f);
    }
    const Rect s = rect_of(panels.side_bar.rect);
    const bool side_active = panels.side_bar.resize_hovered || panels.side_bar.resize_dragged;
    vs::paint_grip(painter, s.right, s.top, s.right, s.bottom,
                   side_active ? look.colours.grip_active : look.colours.grip);
    if (panels.console) {
        const Rect c = rect_of(panels.console->rect);
        const bool active = panels.console->resize_hovered || panels.console->resize_dragged;
        vs::paint_grip(painter, c.left, c.top, c.right, c.top, active ? look.colours.grip_active : look.colours.grip);
    }
}

}  // namespace

HitTest chrome_hit_test(const ChromeHitAreas& a, float x, float y) {
    if (a.edge > 0.0f) {
        constexpr float corner = 8.0f;
        const bool left = x < a.window.left + a.edge, right = x >= a.window.right - a.edge;
        const bool top = y < a.window.top + a.edge, bottom = y >= a.window.bottom - a.edge;
        const bool near_left = x < a.window.left + corner, near_right = x >= a.window.right - corner;
        const bool near_top = y < a.window.top + corner, near_bottom = y >= a.window.bottom - corner;
        if ((top && near_left) || (left && near_top)) return HitTest::ResizeTopLeft;
        if ((top && near_right) || (right && near_top)) return HitTest::ResizeTopRight;
        if ((bottom && near_left) || (left && near_bottom)) return HitTest::ResizeBottomLeft;
        if ((bottom && near_right) || (right && near_bottom)) return HitTest::ResizeBottomRight;
        if (top) return HitTest::ResizeTop;
        if (bottom) return HitTest::ResizeBottom;
        if (left) return HitTest::ResizeLeft;
        if (right) return HitTest::ResizeRight;
    }
    if (a.title.contains(x, y)) {
        for (const Rect& c : a.controls)
            if (c.contains(x, y)) return HitTest::Normal;
        return HitTest::Draggable;
    }
    return HitTest::Normal;
}

void install_chrome_hit_test(App& app) {
    if (!app.view.window) return;
    if (!app.frame.chrome_hit_areas) app.frame.chrome_hit_areas = std::make_shared<ChromeHitAreas>();
    std::weak_ptr<ChromeHitAreas> areas = app.frame.chrome_hit_areas;
    (void)app.view.window->set_hit_test([areas](std::int32_t x, std::int32_t y) {
        const auto held = areas.lock();
        return held ? chrome_hit_test(*held, float(x) + 0.5f, float(y) + 0.5f) : HitTest::Normal;
    });
}

bool build_frame_ui(tk::Region& root, App& app, const ProjectOverview& overview, std::vector<Command>& commands,
                    const rendering::graphics::FrameOverlayInfo& overlay, SceneRect& scene_out) {
    bool scene_invalidated = false;
    const FrameLook look = frame_prologue(root, app.settings);
    const EdgePanels panels = place_edge_panels(root, app, overview, commands, overlay, look, scene_invalidated);
    const SceneAnchors anchors = place_scene(root, app, panels, look);
    const Rect& scene = anchors.scene;
    scene_out = SceneRect{scene.left, scene.top, scene.right, scene.bottom};

    scene_invalidated |= show_windows_over_scene(root, app, overview, commands, scene);
    show_cursor_marker(root, overlay, scene);
    if (anchors.gizmo_square) show_world_axis_gizmo(root, overlay, *anchors.gizmo_square, commands);
    if (anchors.toolbar_column) show_view_toolbar(root, app, commands, look, *anchors.toolbar_column, scene);
    if (app.view.slice_view_active && !app.view.slice_preview_detached)
        show_docked_top_down_preview(root, app, commands, anchors);
    show_scale_bar(root, app.settings, overlay, anchors);
    scene_invalidated |= dialogs::show_modal_dialogs(root, app, overview, commands);

    if (look.chrome) paint_end_of_frame_chrome(root, look, panels, scene);
    return scene_invalidated;
}

}  // namespace vantric::app::ui::shell
