#include "app/ui/shell/frame_ui.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "app/ui/shell/frame_layout.h"
#include "app/ui/shell/small_dialogs.h"
#include "app/ui/shell/start_screen.h"
#include "app/ui/shell/status_bar.h"
#include "app/ui/shell/overlay_inputs.h"
#include "ui/shell/chrome.h"
#include "ui/shell/scene_overlays.h"

namespace vantric::app::ui::shell {
namespace {

using commands::Command;
using commands::CommandKind;
namespace vs = vantric::ui::shell;
using vs::Rect;
using vs::Rgba8;

// Fixed toolkit ids of the panels, the strips and the scene's corner areas.
constexpr const char* menu_bar_id = "main_menu";
constexpr const char* status_bar_id = "status_bar";
constexpr const char* side_bar_id = "explorer_panel";
constexpr const char* object_style_row_id = "object_style_row";
constexpr const char* console_id = "console_panel";
constexpr const char* cursor_toolbar_id = "cursor_toolbar";
constexpr const char* drawing_tool_bar_id = "drawing_toolbar";
constexpr const char* axis_gizmo_id = "world_axis_gizmo";
constexpr const char* view_tools_id = "view_tools";
constexpr const char* scale_bar_id = "scale_bar";
constexpr ImGuiID side_bar_width_key = 0x73696465u;  // remembered panel sizes, fixed ids
constexpr ImGuiID console_height_key = 0x636f6e73u;

ImVec2 v2(float x, float y) { return ImVec2(x, y); }

// How a panel's card is framed: inner margins (left, right, top, bottom), the fill, the corner radius and the
// outer margin, which the panel's extent includes.
struct PanelFrame {
    float margins[4] = {0, 0, 0, 0};
    std::optional<Rgba8> fill;
    float radius = 0.0f;
    float outer = 0.0f;
};

enum class Edge { Top, Bottom, Left, Right };

// One edge panel: a fixed, undecorated, transparent window over its card that never comes to the front, so
// that the floating windows stay above it. The card's fill and separator line go on the background painter,
// below the panels' contents and above the gap fill, where the chrome frames later lie over them.
void edge_panel(ImDrawList& background, const char* id, const Rect& extent, const PanelFrame& frame,
                std::optional<Edge> separator, const std::function<void()>& contents) {
    const Rect r = extent.shrunk(frame.outer);
    if (frame.fill && !r.empty())
        background.AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), vs::packed(*frame.fill), frame.radius);
    if (separator) {
        const ImU32 c = ImGui::GetColorU32(ImGuiCol_Separator);
        switch (*separator) {
            case Edge::Top: background.AddLine(v2(r.left, r.top + 0.5f), v2(r.right, r.top + 0.5f), c); break;
            case Edge::Bottom: background.AddLine(v2(r.left, r.bottom - 0.5f), v2(r.right, r.bottom - 0.5f), c); break;
            case Edge::Left: background.AddLine(v2(r.left + 0.5f, r.top), v2(r.left + 0.5f, r.bottom), c); break;
            case Edge::Right: background.AddLine(v2(r.right - 0.5f, r.top), v2(r.right - 0.5f, r.bottom), c); break;
        }
    }
    if (r.empty()) return;
    ImGui::SetNextWindowPos(v2(r.left, r.top), ImGuiCond_Always);
    ImGui::SetNextWindowSize(v2(r.width(), r.height()), ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, v2(frame.margins[0], frame.margins[2]));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, v2(0.0f, 0.0f));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoScrollWithMouse |
                                       ImGuiWindowFlags_NoBackground;
    const bool visible = ImGui::Begin(id, nullptr, flags);
    ImGui::PopStyleVar(3);
    if (visible && contents) contents();
    ImGui::End();
}

// A drag handle along a panel's resizable edge; moves `size` by the pointer's motion within its limits.
// Reports whether it is hovered or dragged, for the grip's colour.
bool resize_handle(const char* id, const Rect& handle, bool vertical_edge, float sign, float& size, float min_size,
                   float max_size) {
    if (handle.empty()) return false;
    ImGui::SetNextWindowPos(v2(handle.left, handle.top), ImGuiCond_Always);
    ImGui::SetNextWindowSize(v2(handle.width(), handle.height()), ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, v2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, v2(0.0f, 0.0f));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus;
    bool active = false;
    if (ImGui::Begin(id, nullptr, flags)) {
        ImGui::InvisibleButton("##resize", v2(handle.width(), handle.height()));
        active = ImGui::IsItemHovered() || ImGui::IsItemActive();
        if (active) ImGui::SetMouseCursor(vertical_edge ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
        if (ImGui::IsItemActive()) {
            const ImVec2 delta = ImGui::GetIO().MouseDelta;
            size = std::clamp(size + sign * (vertical_edge ? delta.x : delta.y), min_size, std::max(min_size, max_size));
        }
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
    return active;
}

void paint_grip(ImDrawList& painter, float ax, float ay, float bx, float by, Rgba8 colour) {
    for (const auto& d : vs::grip_dots(ax, ay, bx, by))
        painter.AddCircleFilled(v2(d[0], d[1]), vs::grip_dot_radius, vs::packed(colour));
}

Rgba8 style_colour(ImGuiCol which) { return vs::unpacked(ImGui::GetColorU32(which)); }

// ---- hosted builders of later work ------------------------------------------------------------------------------
// Each lays out its area and draws nothing yet: the menus, the explorer and properties tabs, the object-style row,
// the console, the cursor and drawing-tool bars and the view toolbar arrive with their own panels.

void menu_bar_panel(App&, const ProjectOverview&, std::vector<Command>&) {}
void object_style_row(App&, const ProjectOverview&) {}
void console_panel(App&) {}
void cursor_toolbar_panel(App&, std::vector<Command>&) {}
void drawing_toolbar_panel(App&, std::vector<Command>&, std::uint32_t, bool, bool) {}
void view_toolbar_area(App&, std::vector<Command>&) {}
// The side bar's properties area: the settings page of the current properties tab until the explorer and its
// tab bar take the side bar over.
void side_bar_settings_page(App&, std::vector<Command>&, bool&) {}
// The modal dialog host: every confirmation and dataset dialog.
bool show_modal_dialogs(App&, const ProjectOverview&, std::vector<Command>&) { return false; }

// The window buttons at the right end of the menu bar: minimise, maximise or restore, close. Close asks for the
// exit flow, which guards unsaved work.
void window_buttons(App& app, const Rect& bar, std::vector<Command>& commands, std::vector<Rect>& controls) {
    constexpr float size = 28.0f;
    const float top = bar.top, height = bar.height();
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    const bool maximized = app.view.window && app.view.window->is_maximized();
    for (int i = 0; i < 3; ++i) {
        const Rect r{bar.right - size * float(3 - i), top, bar.right - size * float(2 - i), top + height};
        controls.push_back(r);
        ImGui::SetCursorScreenPos(v2(r.left, r.top));
        ImGui::PushID(i);
        const bool clicked = ImGui::InvisibleButton("window_button", v2(r.width(), r.height()));
        const bool hovered = ImGui::IsItemHovered();
        ImGui::PopID();
        if (hovered)
            painter->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom),
                                   i == 2 ? IM_COL32(196, 43, 28, 255) : ImGui::GetColorU32(ImGuiCol_ButtonHovered));
        const float cx = (r.left + r.right) * 0.5f, cy = (r.top + r.bottom) * 0.5f;
        switch (i) {
            case 0: painter->AddLine(v2(cx - 5, cy + 0.5f), v2(cx + 5, cy + 0.5f), ink, 1.0f); break;
            case 1:
                painter->AddRect(v2(cx - 4.5f, cy - 4.5f), v2(cx + 4.5f, cy + 4.5f), ink, 0.0f, 0, 1.0f);
                if (maximized) painter->AddRect(v2(cx - 2.5f, cy - 6.5f), v2(cx + 6.5f, cy + 2.5f), ink, 0.0f, 0, 1.0f);
                break;
            default:
                painter->AddLine(v2(cx - 4.5f, cy - 4.5f), v2(cx + 4.5f, cy + 4.5f), ink, 1.2f);
                painter->AddLine(v2(cx + 4.5f, cy - 4.5f), v2(cx - 4.5f, cy + 4.5f), ink, 1.2f);
        }
        if (!clicked) continue;
        if (i == 2) {
            commands.emplace_back(CommandKind::RequestExit);
        } else if (app.view.window) {
            if (i == 0)
                app.view.window->set_minimized();
            else
                app.view.window->set_maximized(!maximized);
        }
    }
}

float remembered(ImGuiID key, float fallback) { return ImGui::GetStateStorage()->GetFloat(key, fallback); }
void remember(ImGuiID key, float value) { ImGui::GetStateStorage()->SetFloat(key, value); }

}  // namespace

OverlayInputs overlay_inputs(const rendering::graphics::FrameOverlayInfo&) {
    OverlayInputs in;
    const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
    in.pixels_per_point = scale > 0.0f && std::isfinite(scale) ? scale : 1.0f;
    return in;
}

platform::window::HitTestResult chrome_hit_test(const ChromeHitAreas& a, float x, float y) {
    using H = platform::window::HitTestResult;
    if (a.edge > 0.0f) {
        constexpr float corner = 8.0f;
        const bool left = x < a.window.left + a.edge, right = x >= a.window.right - a.edge;
        const bool top = y < a.window.top + a.edge, bottom = y >= a.window.bottom - a.edge;
        const bool near_left = x < a.window.left + corner, near_right = x >= a.window.right - corner;
        const bool near_top = y < a.window.top + corner, near_bottom = y >= a.window.bottom - corner;
        if ((top && near_left) || (left && near_top)) return H::ResizeTopLeft;
        if ((top && near_right) || (right && near_top)) return H::ResizeTopRight;
        if ((bottom && near_left) || (left && near_bottom)) return H::ResizeBottomLeft;
        if ((bottom && near_right) || (right && near_bottom)) return H::ResizeBottomRight;
        if (top) return H::ResizeTop;
        if (bottom) return H::ResizeBottom;
        if (left) return H::ResizeLeft;
        if (right) return H::ResizeRight;
    }
    if (a.title.contains(x, y)) {
        for (const Rect& c : a.controls)
            if (c.contains(x, y)) return H::Normal;
        return H::Draggable;
    }
    return H::Normal;
}

void install_chrome_hit_test(App& app) {
    if (!app.view.window) return;
    if (!app.view.chrome_hit_areas) app.view.chrome_hit_areas = std::make_shared<ChromeHitAreas>();
    std::weak_ptr<ChromeHitAreas> areas = app.view.chrome_hit_areas;
    (void)app.view.window->set_hit_test([areas](std::int32_t x, std::int32_t y) {
        const auto held = areas.lock();
        return held ? chrome_hit_test(*held, float(x), float(y)) : platform::window::HitTestResult::Normal;
    });
}

bool build_frame_ui(vantric::ui::toolkit::Region&, App& app, const ProjectOverview& overview,
                    std::vector<Command>& commands, const rendering::graphics::FrameOverlayInfo& overlay_info,
                    SceneRect& scene_out) {
    const OverlayInputs overlay = overlay_inputs(overlay_info);
    const ImGuiIO& io = ImGui::GetIO();
    const auto& settings = app.settings;
    bool scene_invalidated = false;

    // 1. Prologue: the chrome flag of the frame, the gap fill's place below everything, the tool bar's flags.
    const bool chrome = settings.panel_chrome;
    vs::set_chrome_edges_enabled(chrome);
    ImDrawList* background = ImGui::GetBackgroundDrawList();
    background->ChannelsSplit(2);
    background->ChannelsSetCurrent(1);
    const bool new_layer_enabled = overview.has_active_project;
    const bool tools_enabled = overview.has_active_project && app.session.active_layer &&
                               !app.view.fly_mode_requested && !app.view.slice_view_active;

    const bool dark = settings.dark_mode;
    const Rgba8 panel = style_colour(ImGuiCol_WindowBg);
    const vs::ChromeColours colours = vs::chrome_colours(panel, dark);

    // 2. Edge panels, outermost first.
    FrameLayoutInput in;
    in.window = {0.0f, 0.0f, io.DisplaySize.x, io.DisplaySize.y};
    in.chrome = chrome;
    in.show_console = settings.show_console;
    in.show_world_axis_gizmo = settings.show_world_axis_gizmo;
    const float bar_height = std::max(edge_bar_min_height, ImGui::GetFrameHeight() + 4.0f);
    in.menu_bar_height = bar_height;
    in.status_bar_height = bar_height;
    float side_width = remembered(side_bar_width_key, side_bar_default_width);
    float console_height = remembered(console_height_key, 0.0f);
    in.side_bar_width = side_width;
    if (console_height > 0.0f) in.console_height = console_height;
    const FrameLayout layout = compute_frame_layout(in);
    const std::optional<Edge> no_line;
    const auto line_without_chrome = [&](Edge e) { return chrome ? no_line : std::optional<Edge>(e); };

    std::vector<Rect> title_controls;
    edge_panel(*background, menu_bar_id, layout.menu_bar, PanelFrame{{8, 8, 2, 2}, panel}, Edge::Bottom, [&] {
        menu_bar_panel(app, overview, commands);
        window_buttons(app, layout.menu_bar, commands, title_controls);
    });
    edge_panel(*background, status_bar_id, layout.status_bar, PanelFrame{{8, 8, 2, 2}, panel}, Edge::Top,
               [&] { status_bar_panel(app); });
    edge_panel(*background, side_bar_id, layout.side_bar, PanelFrame{}, line_without_chrome(Edge::Right),
               [&] { side_bar_settings_page(app, commands, scene_invalidated); });
    const float card_outer = chrome ? 3.0f : 0.0f;
    edge_panel(*background, object_style_row_id, layout.object_style_row, PanelFrame{{8, 8, 2, 2}, panel, card_outer, card_outer},
               line_without_chrome(Edge::Bottom), [&] { object_style_row(app, overview); });
    if (layout.console) {
        const Rgba8 extreme = style_colour(ImGuiCol_FrameBg);
        edge_panel(*background, console_id, *layout.console, PanelFrame{{0, 0, 0, 0}, extreme, card_outer, card_outer},
                   line_without_chrome(Edge::Top), [&] { console_panel(app); });
    } else {
        // The missing console still takes its id, so that the panels after it keep theirs.
        ImGui::PushID(console_id);
        ImGui::PopID();
    }
    edge_panel(*background, cursor_toolbar_id, layout.cursor_toolbar, PanelFrame{{2, 2, 2, 2}, panel, card_outer, card_outer},
               line_without_chrome(Edge::Top), [&] { cursor_toolbar_panel(app, commands); });
    edge_panel(*background, drawing_tool_bar_id, layout.drawing_tool_bar, PanelFrame{{0, 0, 0, 0}, panel, card_outer, card_outer},
               line_without_chrome(Edge::Right), [&] {
                   drawing_toolbar_panel(app, commands, layout.tool_bar.rows, new_layer_enabled, tools_enabled);
               });

    // The resizable edges: the side bar's right edge and the console's top edge.
    const bool side_grip_active = resize_handle(
        "side_bar_resize", {layout.side_bar.right - 3.0f, layout.side_bar.top, layout.side_bar.right + 1.0f, layout.side_bar.bottom},
        true, 1.0f, side_width, side_bar_min_width, layout.side_bar_max_width);
    remember(side_bar_width_key, side_width);
    bool console_grip_active = false;
    if (layout.console) {
        float h = layout.console->height();
        console_grip_active = resize_handle(
            "console_resize", {layout.console->left, layout.console->top - 1.0f, layout.console->right, layout.console->top + 3.0f},
            false, -1.0f, h, layout.console_min_height, layout.console_max_height);
        remember(console_height_key, h);
    }

    // 3. The scene rectangle and its anchors.
    const Rect scene = layout.scene;
    scene_out = SceneRect{scene.left, scene.top, scene.right, scene.bottom};
    if (app.view.chrome_hit_areas) {
        auto& hit = *app.view.chrome_hit_areas;
        hit.window = in.window;
        hit.edge = app.view.window && app.view.window->is_maximized() ? 0.0f : chrome_strip;
        hit.title = layout.menu_bar;
        hit.controls = std::move(title_controls);
    }

    // 4. Overlays and windows over the scene.
    if (overview.show_start_screen) {
        StartScreenInput start;
        start.release_notice = app.jobs.latest_release;
        start.dark = dark;
        start.escape_pressed = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
        const auto outcome = show_start_screen(start, commands);
        if (outcome.web_address) app.view.web_address_request = outcome.web_address;
    }
    show_small_dialogs(app, overview, commands);
    show_object_context_window(app, overview, commands, overlay.pixels_per_point, scene_invalidated);
    show_rename_dialog(app, commands);

    // The cursor marker, the world axis gizmo and the view toolbar's column.
    if (overlay.cursor_marker) {
        ImDrawList* painter = ImGui::GetForegroundDrawList();
        painter->PushClipRect(v2(scene.left, scene.top), v2(scene.right, scene.bottom), false);
        vs::paint_cursor_marker(*painter, scene, {(*overlay.cursor_marker)[0] / overlay.pixels_per_point,
                                                  (*overlay.cursor_marker)[1] / overlay.pixels_per_point});
        painter->PopClipRect();
    }
    if (layout.axis_gizmo) {
        const Rect square = *layout.axis_gizmo;
        ImGui::SetNextWindowPos(v2(square.left, square.top), ImGuiCond_Always);
        ImGui::SetNextWindowSize(v2(square.width(), square.height()), ImGuiCond_Always);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, v2(0.0f, 0.0f));
        constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                           ImGuiWindowFlags_NoFocusOnAppearing;
        if (ImGui::Begin(axis_gizmo_id, nullptr, flags)) {
            const std::array<float, 2> centre{(square.left + square.right) * 0.5f, (square.top + square.bottom) * 0.5f};
            const auto entries = vs::gizmo_axis_entries(overlay.view_direction, overlay.up_direction, centre);
            if (ImGui::InvisibleButton("##gizmo", v2(square.width(), square.height()))) {
                const ImVec2 q = io.MousePos;
                if (const auto view = vs::gizmo_click_view(entries, {q.x, q.y}))
                    commands.emplace_back(CommandKind::SetStandardView, commands::payload::StandardView{*view});
            }
            vs::paint_axis_gizmo(*ImGui::GetWindowDrawList(), entries, centre);
        }
        ImGui::End();
        ImGui::PopStyleVar();
    }
    if (layout.view_toolbar_column) {
        const Rect column = *layout.view_toolbar_column;
        ImGui::SetNextWindowPos(v2(column.left, column.top), ImGuiCond_Always);
        ImGui::SetNextWindowSize(v2(column.width(), std::max(0.0f, std::min(column.bottom, scene.bottom) - column.top)),
                                 ImGuiCond_Always);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, v2(0.0f, 0.0f));
        constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                           ImGuiWindowFlags_NoFocusOnAppearing;
        if (ImGui::Begin(view_tools_id, nullptr, flags)) {
            view_toolbar_area(app, commands);
            ImDrawList* painter = ImGui::GetWindowDrawList();
            painter->PushClipRectFullScreen();
            if (chrome)
                vs::paint_chrome_frame(*painter, panel, dark, column, 3.0f);
            else
                vs::stroke_rect_inside(*painter, column, 3.0f, 1.0f, vs::step_colour(panel, dark ? 14 : -34));
            painter->PopClipRect();
        }
        ImGui::End();
        ImGui::PopStyleVar();
    }

    // The scale bar, below the floating windows.
    if (settings.show_scale_bar && overlay.metres_per_pixel) {
        if (const auto plan = vs::plan_scale_bar(*overlay.metres_per_pixel * overlay.pixels_per_point)) {
            const Rect area = vs::place_scale_bar(scene, plan->width_points, layout.view_toolbar_column);
            ImGui::SetNextWindowPos(v2(area.left, area.top), ImGuiCond_Always);
            ImGui::SetNextWindowSize(v2(area.width(), area.height()), ImGuiCond_Always);
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, v2(0.0f, 0.0f));
            constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                               ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                               ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                                               ImGuiWindowFlags_NoBringToFrontOnFocus;
            if (ImGui::Begin(scale_bar_id, nullptr, flags))
                vs::paint_scale_bar(*ImGui::GetWindowDrawList(), area, *plan,
                                    vs::scale_bar_ink(settings.renderer_background_color), overlay.bold_font);
            ImGui::End();
            ImGui::PopStyleVar();
        }
    }

    // The modal dialog host.
    scene_invalidated |= show_modal_dialogs(app, overview, commands);

    // 5. End-of-frame chrome: the gap fill into its reserved place below everything, the cards' frames and the
    // resize grips.
    if (chrome) {
        background->ChannelsSetCurrent(0);
        for (const Rect& r : vs::gap_fill_rects(in.window, scene))
            background->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), vs::packed(colours.band));
        background->ChannelsSetCurrent(1);
        std::vector<Rect> cards{layout.side_bar, layout.object_style_row, layout.drawing_tool_bar,
                                layout.cursor_toolbar};
        if (layout.console) cards.push_back(*layout.console);
        cards.push_back(scene.shrunk(-chrome_strip));
        for (const Rect& card : cards) {
            const Rect r = card.shrunk(chrome_strip);
            if (!r.empty()) vs::paint_chrome_frame(*background, panel, dark, r, 0.0f);
        }
        const Rect side = layout.side_bar;
        paint_grip(*background, side.right, side.top, side.right, side.bottom,
                   side_grip_active ? colours.grip_active : colours.grip);
        if (layout.console)
            paint_grip(*background, layout.console->left, layout.console->top, layout.console->right,
                       layout.console->top, console_grip_active ? colours.grip_active : colours.grip);
    }
    background->ChannelsMerge();
    return scene_invalidated;
}

}  // namespace vantric::app::ui::shell
