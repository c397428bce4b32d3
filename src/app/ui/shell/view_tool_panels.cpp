/*
 * Draws the slice view's settings and the text editor as floating panels, each only while the
 * App's state calls for it. The rows edit that state in place and their change flags are gathered
 * into the returned value. The buttons and keys that end a mode change no state here: they append
 * commands, so the slice mode and the text edit stay as they are for the rest of the call.
 */
#include "app/ui/shell/view_tool_panels.h"

#include <imgui.h>

#include <cfloat>
#include <string>

#include "app/app_state.h"
#include "ui/dialogs/dialog_button.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/dialogs/format_tabs.h"
#include "ui/dialogs/labelled_rows.h"
#include "ui/shell/frames.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::shell {
namespace {

using commands::Command;
using commands::CommandKind;
namespace payload = commands::payload;
namespace tk = vantric::ui::toolkit;
namespace vs = vantric::ui::shell;
namespace widgets = vantric::ui::dialogs;

bool slice_view_panel(SliceViewSettings& s, std::vector<Command>& commands) {
    bool changed = false;
    // `|=` evaluates its right side even when `changed` is already true. A short-circuiting `||`
    // would leave the later rows undrawn in a frame where an earlier one changed.
    changed |= widgets::labelled_row_float("m", "Width", "Thickness of the visible slice slab centred on the overview indicator.",
                                           std::nullopt, 0.1, 1000000.0, s.thickness, 0.5, 2).changed;
    changed |= widgets::labelled_row_float("m/s", "Speed", "Movement speed of the slice when using the navigation keys.",
                                           std::nullopt, 0.0, 1000000.0, s.movement_speed, 1.0, 2).changed;
    changed |= widgets::labelled_row_float("°/s", "Rotate", "Rotation speed of the slice when using Q and E.", std::nullopt,
                                           1.0, 720.0, s.rotation_speed_degrees, 1.0, 2).changed;
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    const widgets::DialogButton exit[] = {{"Exit slice"}};
    if (widgets::right_to_left_buttons(exit, ImGui::GetContentRegionAvail().x))
        commands.emplace_back(CommandKind::SetSliceMode, payload::Flag{false});
    return changed;
}

bool text_edit_panel(tk::Region& region, TextEdit& edit, std::vector<Command>& commands) {
    bool changed = false;
    // Applies to the next item, so it must stay directly before the text row. It is repeated each
    // frame until the countdown, lowered by the caller, reaches 0.
    if (edit.focus_countdown > 0) ImGui::SetKeyboardFocusHere();
    constexpr float text_field_width = 240.0f;
    // Read before the row is laid out, since this is the width the row itself is given.
    const float room = ImGui::GetContentRegionAvail().x;
    const auto text = widgets::labelled_row_text("Text", "Text", std::nullopt, text_field_width, edit.content);
    // The row fills the room it is given and cuts its caption to what the field leaves; the panel fits its
    // content, so claiming the caption's room here widens it (up to its largest width) from the next frame on.
    const float needed = widgets::measure_label_text_width("Text", false) + ImGui::GetStyle().ItemSpacing.x +
                         text_field_width;
    // With a caption of 30, a spacing of 8 and the field's 240, 278 are needed; in a room of 260
    // an invisible item 18 wide is set flush against the row.
    if (needed > room) {
        ImGui::SameLine(0.0f, 0.0f);
        ImGui::Dummy(ImVec2(needed - room, ImGui::GetFrameHeight()));
    }
    // The row's own record of its field: the toolkit's last item here is the row, not the field.
    const bool text_left = text.focus_lost;
    changed |= text.changed;
    changed |= widgets::labelled_row_float("m", "Height", std::nullopt, std::nullopt, 0.001, 1000000000.0, edit.height,
                                           0.25, 3).changed;
    changed |= widgets::labelled_row_float("°", "Rotation", std::nullopt, std::nullopt, -DBL_MAX, DBL_MAX,
                                           edit.rotation_degrees, 1.0, 2).changed;
    changed |= widgets::labelled_row_colour("Colour", "Text colour and opacity.", edit.color).changed;

    // The foot row runs from the right: "Apply" rightmost, "Discard" or "Cancel" to its left.
    const widgets::DialogButton buttons[] = {{"Apply", 72.0f, true, false, widgets::DialogButtonStyle::Primary},
                                             {edit.placed_object ? "Discard" : "Cancel"}};
    const auto clicked = widgets::right_to_left_buttons(buttons, ImGui::GetContentRegionAvail().x);
    // `clicked` is empty when no button was pressed, which compares unequal to 0. Enter applies
    // only in the frame the text field loses focus, so Enter in a number row does not end the
    // edit.
    const bool apply = clicked == 0u || (text_left && widgets::enter_key_pressed(region.context()));
    const bool discard = clicked == 1u || widgets::escape_key_pressed(region.context());
    // Apply wins when both are asked for in one frame, so at most one of the two commands is
    // queued. Its payload is built after the rows and therefore carries this frame's edits.
    if (apply) {
        commands.emplace_back(CommandKind::EditText,
                              payload::TextEdit{edit.object, edit.content, edit.height, edit.rotation_degrees,
                                                model::ObjectColor::fixed(edit.color)});
    } else if (discard) {
        commands.emplace_back(CommandKind::CancelTextEdit);
    }
    return changed;
}

}  // namespace

bool show_view_tool_panels(tk::Region& root, App& app, const vs::Rect& scene, std::vector<Command>& commands) {
    bool changed = false;
    if (app.view.slice_view_active) {
        auto window = vs::ToolPanelWindow::make("slice_panel", "Slice View", scene);
        window.min_width = 210.0f;
        window.show(root, [&](tk::Region&) { changed |= slice_view_panel(app.view.slice_settings, commands); });
    }
    if (auto& edit = app.tools.text_edit) {
        auto window = vs::ToolPanelWindow::make("text_edit_panel", "Edit Text", scene);
        window.min_width = 260.0f;
        window.show(root, [&](tk::Region& body) { changed |= text_edit_panel(body, *edit, commands); });
        // `edit` still refers to a live text edit here because the panel only queues its commands.
        // Lowering the count after the panel is shown means a countdown of 2 requests focus in two
        // frames.
        if (edit->focus_countdown > 0) --edit->focus_countdown;
    }
    return changed;
}

}  // namespace vantric::app::ui::shell
