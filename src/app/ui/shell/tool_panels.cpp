/*
 * Draws the panels, the prompt line and the circle's radius box that accompany the drawing tools.
 * The panels and the box edit their input in place in the App, and most outcomes leave as commands
 * appended to the caller's list; vertical exaggeration is applied at once instead. Whether
 * something shows is decided anew on each call from the active tool, the selection and the open
 * flags, so a panel closes by changing that state. The radius box also keeps its focus and text
 * history in ImGui's state storage, because it must notice changes made to its text from outside.
 */
#include "app/ui/shell/tool_panels.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/frame_actions.h"
#include "app/commands/design/placement.h"
#include "app/interaction_seams.h"
#include "common/utf8_text.h"
#include "ui/dialogs/dialog_button.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/dialogs/labelled_rows.h"
#include "ui/shell/frames.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::shell {
namespace {

namespace tk = vantric::ui::toolkit;
namespace vs = vantric::ui::shell;
namespace widgets = vantric::ui::dialogs;
using commands::Command;
using commands::CommandKind;

// The prompts follow the entry's state: none while the centre is still to be clicked, an empty
// text while the pointer gives the radius, then a typed text. The parse used here also decides the
// radius box's warning stroke and whether Enter creates the circle, so the three have to stay in
// agreement.
std::optional<std::string> circle_prompt(const App& app) {
    const auto& entry = app.tools.circle_radius_entry;
    if (!entry) return "Click the circle centre";
    if (entry->text.empty()) return "Click a perimeter point or type a radius";
    if (!parse_positive_decimal(entry->text)) return "Enter a positive decimal radius";
    return "Press Enter to use the typed radius, or click to use the pointer radius";
}

// The buttons of a panel's foot, laid out from the right: the first listed is the rightmost.
std::vector<bool> button_row_from_right(const std::vector<widgets::DialogButton>& buttons) {
    // The width is the sum of the minimum widths plus a spacing for each button, one spacing too
    // many, which is added back below. Two buttons of 72 with a spacing of 8 give 160, so the row
    // starts 152 left of the right edge. In a panel too narrow for that, the row starts at the
    // current cursor instead of left of it.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float width = 0.0f;
    for (const auto& b : buttons) width += b.min_width + spacing;
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - width + spacing));
    std::vector<bool> clicked(buttons.size(), false);
    // ImGui places items from left to right, so the list is walked backwards, but each result is
    // stored under its button's own index. Callers therefore read clicked[0] for the first button
    // they listed.
    for (std::size_t i = buttons.size(); i-- > 0;) {
        clicked[i] = widgets::dialog_button(buttons[i]).clicked;
        if (i > 0) ImGui::SameLine();
    }
    return clicked;
}

// The rows edit the App's typed translation directly. An edit pushes SetMoveTranslation in the
// same frame, ahead of anything a button pushes. "Apply" and "Cancel" both end by selecting no
// tool, which also takes the panel away, since it shows only while Move is active.
void move_panel(App& app, std::vector<Command>& commands) {
    auto& delta = app.tools.move_tool.typed_translation;
    constexpr double range = 1.7976931348623157e308;
    const char* captions[3] = {"dX", "dY", "dZ"};
    const char* hints[3] = {"Translation distance along the world X axis.",
                            "Translation distance along the world Y axis.",
                            "Translation distance along the world Z axis."};
    bool changed = false;
    // The |= keeps evaluating its right side after a change, so all three rows are drawn in each
    // frame; a short-circuiting || would drop the rows after the edited one.
    for (int i = 0; i < 3; ++i)
        changed |= widgets::labelled_row_float("", captions[i], std::string(hints[i]), std::nullopt, -range, range,
                                               delta[i], 0.1, 2)
                       .changed;
    if (changed)
        commands.emplace_back(CommandKind::SetMoveTranslation, commands::payload::Translation{delta[0], delta[1], delta[2]});
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    // The buttons run from right to left: "Apply" the rightmost.
    const auto clicked = button_row_from_right({{"Apply", 72.0f, true, false, widgets::DialogButtonStyle::Primary},
                                                {"Cancel", 72.0f, true, false, widgets::DialogButtonStyle::Secondary}});
    const bool apply = clicked[0], cancel = clicked[1];
    if (apply) {
        // The move is queued before the tool is deselected, so a consumer that runs the commands
        // in order still has the Move tool active when it moves the selection.
        commands.emplace_back(CommandKind::MoveSelection, commands::payload::Translation{delta[0], delta[1], delta[2]});
        commands.emplace_back(CommandKind::SelectTool, commands::payload::Tool{ToolKind::None});
    } else if (cancel) {
        commands.emplace_back(CommandKind::CancelMoveSelection);
        commands.emplace_back(CommandKind::SelectTool, commands::payload::Tool{ToolKind::None});
    }
}

// The choice of a polyline of three or more points. Enter chooses "Open" only once it is armed (an Enter
// released since the panel opened), so the Enter that opened the panel does not also answer it. Escape is
// the placement tool's, not the panel's.
void finish_polyline_panel(tk::Region& region, App& app, std::vector<Command>& commands) {
    auto& picks = app.tools.tool_picks;
    bool open = false, closed = false;
    // The row fills the width it is given and has none of its own: the caption and both buttons claim theirs,
    // so the panel, which has no minimum width, is wide enough for them.
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // The caption, one item spacing, and 152 for two buttons of 72 with a gap of 8. The row's
    // control width below uses the same sum, so a change to a button's width belongs in both
    // places.
    const float natural = ImGui::CalcTextSize("Shape").x + ImGui::GetStyle().ItemSpacing.x + 2 * 72.0f + 8.0f;
    ImGui::SetCursorScreenPos(ImVec2(start.x + natural, start.y));
    ImGui::SetCursorScreenPos(start);
    widgets::labelled_row("Shape", std::nullopt, std::nullopt, [](float) { return 2 * 72.0f + 8.0f; },
                          [&](float, float) {
                              open = widgets::dialog_button({"Open", 72.0f, true, false, widgets::DialogButtonStyle::Primary})
                                         .clicked;
                              ImGui::SameLine();
                              closed = widgets::dialog_button(
                                           {"Closed", 72.0f, true, false, widgets::DialogButtonStyle::Secondary})
                                           .clicked;
                              return false;
                          });
    // The press that opened the panel is still among this frame's keys when its release came in the same batch
    // of events, so the panel's first frame takes no Enter.
    if (!open && !closed && picks.finish_enter_armed && !ImGui::IsWindowAppearing())
        open = widgets::enter_key_pressed(region.context());
    // At most one command is pushed, and "Open" wins if both were set. Clearing the popup flag
    // closes the panel from the next pass on, and the repaint makes that pass happen without
    // further input.
    if (open || closed) {
        commands.emplace_back(open ? CommandKind::FinishOpenPolyline : CommandKind::FinishClosedPolyline);
        picks.finish_polyline_popup = false;
        region.context().request_repaint();
    }
}

void vertical_exaggeration_panel(tk::Region& region, App& app) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted("Scales Z distances visually without changing stored coordinates.");
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    auto& input = app.dialogs.vertical_exaggeration_input;
    const auto row = widgets::labelled_row_float("x", "Z scale ratio", std::nullopt, std::nullopt, 0.1, 20.0, input, 0.1, 1);
    // Enter counts only in the frame in which the ratio's field loses the focus, so an Enter
    // pressed while the field was not being edited does not apply the factor.
    const bool enter = row.focus_lost && widgets::enter_key_pressed(region.context());
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    const auto clicked = button_row_from_right({{"Apply", 72.0f, true, false, widgets::DialogButtonStyle::Primary},
                                                {"Reset to 1×", 72.0f, true, false, widgets::DialogButtonStyle::Secondary},
                                                {"Cancel", 72.0f, true, false, widgets::DialogButtonStyle::Secondary}});
    bool& open = app.dialogs.vertical_exaggeration_panel_open;
    // The factor is the view's, applied at once: the panel pushes no command.
    const auto apply = [&app](double factor) {
        commands::run_frame_action(app, {commands::FrameActionKind::SetVerticalExaggeration,
                                         commands::frame_payload::Number{factor}});
    };
    // The first matching branch wins, so Enter applies the typed factor even if another button
    // reports a click in the same frame. The reset also writes 1.0 into the input, which keeps the
    // field in step with the view. "Cancel" and Escape close the panel without applying anything.
    if (clicked[0] || enter) {
        apply(input);
        open = false;
    } else if (clicked[1]) {
        apply(1.0);
        input = 1.0;
        open = false;
    } else if (clicked[2] || widgets::escape_key_pressed(region.context())) {
        open = false;
    }
    if (!open) region.context().request_repaint();
}

void create_layer_panel(tk::Region& region, App& app, std::vector<Command>& commands) {
    auto& name = app.dialogs.new_layer_name;
    // The name field has the keyboard from the start: the name typed goes to it, not to the view.
    widgets::labelled_row_text("Required", "Layer name", std::nullopt, std::nullopt, name, ImGui::IsWindowAppearing());
    // The name is judged and sent without its surrounding white space: "  Pit 3 " creates "Pit 3",
    // and a name of blanks alone counts as empty. The field itself keeps what was typed.
    const std::string trimmed(trim_unicode_whitespace(name));
    const bool valid = !trimmed.empty();
    const auto clicked = button_row_from_right({{"Create Layer", 72.0f, valid, false, widgets::DialogButtonStyle::Primary},
                                                {"Cancel", 72.0f, true, false, widgets::DialogButtonStyle::Secondary}});
    bool& open = app.dialogs.show_create_layer_panel;
    // With an empty name the Enter key is not even queried and the panel stays open; "Cancel" and
    // Escape work whatever the name is.
    if (valid && (clicked[0] || widgets::enter_key_pressed(region.context()))) {
        commands.emplace_back(CommandKind::CreateLayer, commands::payload::LayerName{trimmed});
        open = false;
    } else if (clicked[1] || widgets::escape_key_pressed(region.context())) {
        open = false;
    }
}

}  // namespace

// Tests run from the most specific to the most general and the first match wins. Measurement
// results and the slice line's prompts come before the slice view's key help, which in turn hides
// the prompts of the other tools. An empty result means that no prompt is drawn.
std::optional<std::string> tool_prompt_for_state(const App& app) {
    const auto& t = app.tools;
    const auto& picks = t.tool_picks;
    const auto& edit = t.edit;
    if (t.active_tool == ToolKind::MeasureDistance && picks.distance_points[0] && picks.distance_points[1]) {
        const auto& a = *picks.distance_points[0];
        const auto& b = *picks.distance_points[1];
        // The straight distance in three dimensions: from (0, 0, 0) to (3, 4, 12) it reads "13.000
        // meters".
        return fmt::format("{:.3f} meters", std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) +
                                                      (b.z - a.z) * (b.z - a.z)));
    }
    if (t.active_tool == ToolKind::MeasureBatterAngle) {
        const auto& p = picks.batter_angle_points;
        // If the three points yield no angle, control falls through to the request for the
        // opposite berm point instead of showing a number.
        if (p.size() >= 3)
            if (const auto angle = batter_angle_degrees(p[0], p[1], p[2]))
                return fmt::format("{:.2f}\u00b0 batter angle", *angle);
        if (p.empty()) return "Select first crest/toe point";
        if (p.size() == 1) return "Select second crest/toe point";
        return "Select opposite berm point";
    }
    if (t.active_tool == ToolKind::SliceLine)
        return picks.slice_line_start ? "Click the second point of the slice line" : "Click the first point of the slice line";
    if (app.view.slice_view_active)
        return "Slice view: middle-drag pan \u00b7 W/S move slab \u00b7 Q/E rotate \u00b7 Esc exit";
    switch (t.active_tool) {
        case ToolKind::Circle: return circle_prompt(app);
        case ToolKind::DeletePoints: return "Select a point";
        case ToolKind::Explode: return "Select a polyline";
        case ToolKind::Move:
            // With a selection the prompt gives way to the Move panel, which appears under the
            // opposite condition.
            if (app.items.selection.empty()) return "Select an item";
            return std::nullopt;
        case ToolKind::Offset:
            if (edit.offset.preview_active) return "Choose offset side";
            if (edit.offset.sources.empty()) return "Select a line or polyline";
            return std::nullopt;
        case ToolKind::Drape: return edit.drape.stage == 1 ? "Select topologies" : "Select designs";
        case ToolKind::Relimit:
            // The stages are tested from the last to the first, because the source is still set
            // while the target or the side is being chosen. A renewed wait for a source asks for
            // one even if a source is present.
            if (edit.relimit.choosing_side) return "Choose relimit side";
            if (edit.relimit.waiting_for_target) return "Select line to relimit to";
            if (!edit.relimit.source || edit.relimit.waiting_for_source) return "Select line to relimit";
            return std::nullopt;
        case ToolKind::Fuse:
            // A picked fuse source takes precedence over the chain, whose prompts apply only
            // between picks.
            if (picks.fuse_source) return "Select the endpoint to join";
            return edit.fuse.chain.empty() ? "Select a line to fuse" : "Select the next line to fuse";
        case ToolKind::Split:
            if (!picks.split_source) return "Select a polyline or open line";
            if (!edit.split.first_vertex) return "Select a split point";
            if (!edit.split.second_vertex) return "Select second split point";
            return std::nullopt;
        case ToolKind::Chamfer:
            if (!edit.chamfer.corner) return "Select a polyline vertex";
            return std::nullopt;
        case ToolKind::BatterBerm:
            if (!edit.batter_berm.source) return "Select a polyline";
            return std::nullopt;
        case ToolKind::Bezier:
            if (!edit.bezier.source) return "Select a polyline";
            if (!edit.bezier.start_vertex) return "Click first vertex";
            if (!edit.bezier.end_vertex) return "Click second vertex";
            return std::nullopt;
        default: return std::nullopt;
    }
}

namespace {

// The radius the pointer gives the circle, as the box's hint: the plan distance from the centre to the
// cursor's point, or 0 without one.
std::string pointer_radius_text(const App& app, const model::Vec3& centre) {
    // Heights are ignored: a centre at (10, 20) and a cursor at (13, 24) give "5.000". A distance
    // that is not finite or is practically zero reads as "0.000", the same as having no cursor
    // point.
    const auto& at = app.tools.cursor_world;
    if (!at) return "0.000";
    const double r = std::hypot(at->x - centre.x, at->y - centre.y);
    return std::isfinite(r) && r > 2.220446049250313e-16 ? fmt::format("{:.3f}", r) : std::string("0.000");
}

// The box's top-left corner: 12 points below and right of the pointer, flipped to its other side where it
// would leave the scene, and kept inside the scene.
tk::Vec2 radius_box_position(const vs::Rect& scene, float px, float py) {
    constexpr float width = 132.0f, height = 34.0f, gap = 12.0f;
    float x = px + gap;
    // In a scene whose right edge is at 1000, a pointer at 900 would put the box at 912 to 1044,
    // so it flips to 900 - 12 - 132 = 756.
    if (x + width > scene.right) x = px - gap - width;
    float y = py + gap;
    if (y + height > scene.bottom) y = py - gap - height;
    // std::clamp needs its upper bound not below the lower one. In a scene narrower than the box
    // the inner max makes both equal to the left edge, and the box starts there.
    x = std::clamp(x, scene.left, std::max(scene.left, scene.right - width));
    y = std::clamp(y, scene.top, std::max(scene.top, scene.bottom - height));
    return {x, y};
}

}  // namespace

// Returns true when the text changed or an Escape was consumed; an Enter that only pushes the
// command leaves the result false. Without the Circle tool, a picked centre or a cursor position
// it does nothing.
bool show_circle_radius_input(tk::Region& root, App& app, const vs::Rect& scene, std::vector<Command>& commands) {
    auto& tools = app.tools;
    if (tools.active_tool != ToolKind::Circle || !tools.circle_radius_entry || !app.input.cursor_position) return false;
    auto& entry = *tools.circle_radius_entry;
    const std::string hint = pointer_radius_text(app, entry.centre);
    // An empty text is not invalid: the pointer then gives the radius, which the field shows as
    // its hint.
    const bool invalid = !entry.text.empty() && !parse_positive_decimal(entry.text);
    const float ppp = root.context().pixels_per_point();
    tk::AreaSpec spec;
    spec.id = tk::make_id("circle_radius_input");
    spec.order = tk::Order::Foreground;
    // The cursor is kept in physical pixels and the scene rectangle in interface points, hence the
    // division.
    spec.fixed_pos = radius_box_position(scene, (*app.input.cursor_position)[0] / ppp, (*app.input.cursor_position)[1] / ppp);
    // It takes the keyboard, never the pointer: the pointer that it follows stays the view's.
    spec.interactable = false;
    const auto& visuals = root.style().visuals;
    spec.frame.fill = visuals.panel_fill;
    spec.frame.stroke = invalid ? tk::Stroke{1.5f, vs::Rgba8{220, 70, 70, 255}}
                                : tk::Stroke{1.0f, visuals.widgets.inactive.bg_stroke.color};
    spec.frame.corner_radius = tk::CornerRadius::same(4.0f);
    spec.frame.inner_margin = {6.0f, 6.0f, 4.0f, 4.0f};
    bool handled = false, cancel = false;
    root.area(spec, [&](tk::Region& box) {
        // Taken before the field runs, since the field may rewrite the text during this frame. The
        // edit test and the Escape handling below both compare against it.
        const std::string before = entry.text;
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID focused_key = ImGui::GetID("radius_focused");
        const ImGuiID generation_key = ImGui::GetID("radius_generation");
        const ImGuiID seen_key = ImGui::GetID("radius_seen");
        // The focus as the previous frame left it. ImGui's storage outlives the frame, while the
        // locals here do not.
        const bool had_focus = storage->GetBool(focused_key);
        // A text changed outside the field (typed before the box had the keyboard, or emptied as the pointer
        // moved away) is loaded into a fresh field: an active one would keep showing its own copy.
        const int seen = static_cast<int>(std::hash<std::string>{}(entry.text));
        int generation = storage->GetInt(generation_key);
        // The generation is part of the field's ID, so raising it makes ImGui see a new field,
        // which reads its text from the entry.
        if (had_focus && storage->GetInt(seen_key) != seen) storage->SetInt(generation_key, ++generation);
        if (entry.focus_request || !had_focus || storage->GetInt(seen_key) != seen) {
            // This targets the next item submitted, so it has to stay ahead of the input field.
            ImGui::SetKeyboardFocusHere();
            entry.focus_request = false;
        }
        ImGui::PushID(generation);
        ImGui::SetNextItemWidth(94.0f);
        // The padding brings the field to a height of 22: a font size of 14 gives (22 - 14) / 2 =
        // 4 above and below. A font taller than 22 gets no padding.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                            ImVec2(ImGui::GetStyle().FramePadding.x, std::max((22.0f - ImGui::GetFontSize()) * 0.5f, 0.0f)));
        ImGui::InputTextWithHint("##radius", hint.c_str(), &entry.text);
        ImGui::PopStyleVar();
        const bool focused = ImGui::IsItemActive();
        ImGui::PopID();
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("m");
        if (entry.text != before) {
            // The anchor is the pointer's position at the moment the text stops being empty;
            // further typing leaves it alone, and emptying the text drops it.
            if (!entry.text.empty() && before.empty()) entry.anchor = app.input.cursor_position;
            if (entry.text.empty()) entry.anchor.reset();
            entry.changed = true;
            handled = true;
        }
        // Enter and Escape can end the field's activity in the very frame they are pressed, so the
        // previous frame's focus counts as well.
        if (had_focus || focused) {
            // The key is consumed before the text is parsed, so an Enter on an invalid radius is
            // used up here without a command.
            if (box.consume_enter() && parse_positive_decimal(entry.text))
                commands.emplace_back(CommandKind::CreateCircleWithTypedRadius, commands::payload::None{});
            // The field's own Escape puts back the text it was given; what counts is the text before the key.
            if (box.consume_escape()) {
                // Escape works in two steps: with a text it empties the field and keeps the
                // centre, and with an empty one it gives up the centre.
                if (!before.empty()) {
                    entry.text.clear();
                    entry.anchor.reset();
                    entry.focus_request = true;
                    entry.changed = true;
                    // The hash stored below is already that of the emptied text, so the next frame
                    // would see no outside change; the field has to be renewed here explicitly.
                    storage->SetInt(generation_key, generation + 1);
                } else {
                    cancel = true;
                }
                handled = true;
            }
        }
        storage->SetBool(focused_key, focused);
        // Hashing after the field has run makes the user's own typing count as known, so only
        // changes made between frames renew the field.
        storage->SetInt(seen_key, static_cast<int>(std::hash<std::string>{}(entry.text)));
    });
    // `entry` refers into this optional and is used until the box's contents are done, so the
    // reset has to wait until after the area.
    if (cancel) tools.circle_radius_entry.reset();  // the tool stays and asks for a centre again
    if (handled) root.context().request_repaint();
    return handled;
}

void show_tool_prompt(tk::Region& root, const App& app, const vs::Rect& scene) {
    const auto text = tool_prompt_for_state(app);
    if (!text) return;
    tk::AreaSpec spec;
    spec.id = tk::make_id("tool_prompt");
    spec.order = tk::Order::Foreground;
    // With the pivot at half its width and its top edge, the box stays centred over the scene, 12
    // points below its top, however long the text is.
    spec.fixed_pos = tk::Vec2{(scene.left + scene.right) * 0.5f, scene.top + 12.0f};
    spec.pivot = {0.5f, 0.0f};
    spec.interactable = false;
    spec.frame.fill = vs::Rgba8{255, 246, 218, 255};
    spec.frame.stroke = {1.0f, vs::Rgba8{226, 210, 164, 255}};
    spec.frame.corner_radius = tk::CornerRadius::same(4.0f);
    spec.frame.inner_margin = {10.0f, 10.0f, 5.0f, 5.0f};
    root.area(spec, [&](tk::Region&) {
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(52, 43, 25, 255));
        ImGui::TextUnformatted(text->c_str());
        ImGui::PopStyleColor();
    });
}

// The panels are independent of one another and several can show in one frame. Each one's state is
// tested just before it is drawn, so a flag cleared inside a panel takes effect on the next call.
void show_drawing_tool_panels(tk::Region& root, App& app, const vs::Rect& scene, std::vector<Command>& commands) {
    if (app.dialogs.vertical_exaggeration_panel_open) {
        auto window = vs::ToolPanelWindow::make("vertical_exaggeration_panel", "Vertical Exaggeration", scene);
        window.min_width = 330.0f;
        window.show(root, [&](tk::Region& r) { vertical_exaggeration_panel(r, app); });
    }
    // The panel is for a project's layers: without one it closes instead of waiting to come back.
    if (app.dialogs.show_create_layer_panel && !active_document(app)) app.dialogs.show_create_layer_panel = false;
    if (app.dialogs.show_create_layer_panel) {
        auto window = vs::ToolPanelWindow::make("create_layer_panel", "Create a new layer", scene);
        window.min_width = 220.0f;
        window.show(root, [&](tk::Region& r) { create_layer_panel(r, app, commands); });
    }
    if (app.tools.active_tool == ToolKind::Move && !app.items.selection.empty()) {
        auto window = vs::ToolPanelWindow::make("move_panel", "Move", scene);
        window.min_width = 210.0f;
        window.show(root, [&](tk::Region&) { move_panel(app, commands); });
    }
    // This depends on the popup flag alone, not on the active tool, so whatever ends the placement
    // has to clear the flag. It sets no minimum width; the panel's row claims its own.
    if (app.tools.tool_picks.finish_polyline_popup) {
        auto window = vs::ToolPanelWindow::make("finish_poly_dialog", "Finish Polyline", scene);
        window.show(root, [&](tk::Region& r) { finish_polyline_panel(r, app, commands); });
    }
}

}  // namespace vantric::app::ui::shell
