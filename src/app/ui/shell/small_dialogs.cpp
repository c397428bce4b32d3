/*
 * Draws the dialogs whose requests sit in `app.dialogs` and turns the user's answers into queued
 * commands. In a frame, `small_dialog_window` opens the window and runs the body, which edits the
 * request and raises flags in a fresh `DialogOutcome`; a settle function then reads the flags,
 * acts on them and resets the request, so that nothing draws the window in the next frame. That
 * order is needed, because a reset before the body has finished would leave it a dead reference.
 * About has a plain flag instead of a request, and the object context window leaves its commands
 * to the menu inside it.
 */
#include "app/ui/shell/small_dialogs.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

#include "app/app_state.h"
#include "app/commands/frame_actions.h"
#include "app/interaction_seams.h"
#include "app/project_overview.h"
#include "app/ui/menus/viewport_context_menu.h"
#include "app/ui/shell/about_window.h"
#include "app/version.h"
#include "common/number_text.h"
#include "common/utf8_text.h"
#include "ui/dialogs/dialog_button.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/dialogs/labelled_rows.h"
#include "ui/dialogs/option_list.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/shell/chrome.h"
#include "ui/shell/frames.h"
#include "ui/toolkit/context.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::shell {
namespace {

using commands::Command;
using commands::CommandKind;
namespace payload = commands::payload;
namespace vs = vantric::ui::shell;
namespace tk = vantric::ui::toolkit;
namespace widgets = vantric::ui::dialogs;

// Returns a pointer into `overview`, valid as long as its project list is neither changed nor
// destroyed, and null when no project is marked active. If several were marked, the first would
// win.
const ProjectSummary* active_project(const ProjectOverview& overview) {
    for (const auto& p : overview.projects)
        if (p.is_active) return &p;
    return nullptr;
}

// Bounds and margins of one dialog. The callers use designated initialisers, so a look states what
// differs and keeps the defaults for the rest.
struct DialogLook {
    float min_width = 0.0f;
    float max_width = 400.0f;
    std::array<std::int8_t, 4> margins{8, 8, 6, 6};  // left, right, top, bottom
};

// One dialog window of the frame: movable, centred on the window when first shown, sized by its content within
// the width bounds, with the close cross in its title strip. The body draws the dialog's fields and sets the
// outcome's flags.
template <typename Body>
void small_dialog_window(tk::Region& root, const std::string& title, const DialogLook& look, DialogOutcome& outcome,
                         Body&& body) {
    // Starts true in every frame; the window clears it through the pointer when its close cross is
    // used, which is read after the window has been drawn.
    bool open = true;
    widgets::DialogWindow window(title);
    window.open = &open;
    window.min_width = look.min_width;
    window.max_width = look.max_width;
    window.margins = look.margins;
    // A window sized by its content is measured, not shown, in its first frame: ask for the next one.
    if constexpr (std::is_invocable_v<Body, tk::Region&, const widgets::DialogBodyLimits&>) {
        // The signature of the body picks the branch: a body that also takes the limits lays
        // itself out to a width, as About does, while the others take the region alone and go into
        // the column.
        window.show(root, [&](tk::Region& region, const widgets::DialogBodyLimits& limits) {
            // Asked inside the window, since ImGui answers for the current one, and before the
            // body, which reads `appeared` to decide whether to give its field the keyboard.
            if (ImGui::IsWindowAppearing()) outcome.appeared = true;
            body(region, limits);
        });
    } else {
        // The rows fill the room they are given and put their fields at its right end; in one column of the
        // body's width they end there, where in the window itself they would widen it by the margin in every
        // frame, moving the buttons away from the pointer that is about to click them.
        window.show_in_column(root, [&](tk::Region& region) {
            if (ImGui::IsWindowAppearing()) outcome.appeared = true;
            body(region);
        });
    }
    if (!open) outcome.closed = true;
}

// The confirm and cancel buttons of a small dialog, primary first, left to right; Enter confirms while the
// primary is enabled and Escape cancels.
void confirm_cancel_row(tk::Region& region, const std::string& confirm, bool enabled, DialogOutcome& outcome) {
    // A gap of 6 points between the fields and the buttons.
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    const bool clicked =
        widgets::dialog_button({confirm, 72.0f, enabled, false, widgets::DialogButtonStyle::Primary}).clicked;
    ImGui::SameLine();
    const bool cancel = widgets::dialog_button({"Cancel", 72.0f, true, false, widgets::DialogButtonStyle::Secondary}).clicked;
    // Read whether or not the button was clicked, then put behind `enabled` with the click, so
    // Enter cannot confirm what the greyed button refuses.
    const bool enter = widgets::enter_key_pressed(region.context());
    if (enabled && (clicked || enter)) outcome.confirmed = true;
    // Confirm and cancel can both be raised in one frame; the settle functions test `confirmed`
    // first, so confirming wins.
    if (cancel || widgets::escape_key_pressed(region.context())) outcome.cancelled = true;
}

// The end pointer spares ImGui a search for the terminator, and the text is not read as a format
// string.
void count_label(std::size_t count) {
    const std::string text = fmt::format("{} object(s) selected", count);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
}

// The dialog bodies arrive with the dialogs of the dataset and editing tools: each edits its request in place
// and sets the outcome's flags.
void move_to_layer_dialog(tk::Region& region, const std::string& target, std::size_t count,
                          const std::vector<LayerSummary>& layers, MoveToLayerDialogState& request,
                          DialogOutcome& outcome) {
    // The ID scope keeps the widget IDs of this dialog apart from equal labels elsewhere in the
    // same window stack; the PopID at the end must be reached on every path.
    ImGui::PushID("move_to_layer");
    // The row is told the width of its content beforehand: two buttons of 64 and a gap of 8 make
    // 136.
    widgets::labelled_row("Action", std::nullopt, std::nullopt, [](float) { return 64.0f * 2 + 8.0f; },
                          [&](float, float) {
                              bool changed = false;
                              // A button counts as a change only when it switches the mode:
                              // clicking Copy while `copy` is already true reports nothing.
                              if (widgets::dialog_button({"Copy", 64.0f, true, request.copy}).clicked && !request.copy)
                                  request.copy = changed = true;
                              ImGui::SameLine();
                              if (widgets::dialog_button({"Move", 64.0f, true, !request.copy}).clicked && request.copy) {
                                  request.copy = false;
                                  changed = true;
                              }
                              return changed;
                          });
    // The option value is an optional id, the type of `request.layer`, so the list can compare
    // with the current choice and write the new one straight into the request.
    std::vector<widgets::Option<std::optional<model::LayerId>>> options;
    for (const auto& layer : layers) options.push_back({layer.id, layer.name});
    // `target` was looked up before the window was drawn, so a layer picked in the popup appears
    // on the closed face from the next frame on.
    widgets::labelled_row_combo("Layer", std::nullopt, "##target_layer", target, 180.0f,
                                [&] { return widgets::option_list_popup(options, request.layer); });
    // A layer id can be set and still not be in the list, for instance after the layer has gone
    // from the project; the confirm button is then disabled.
    const bool known = request.layer && std::any_of(layers.begin(), layers.end(),
                                                    [&](const LayerSummary& l) { return l.id == *request.layer; });
    // The caption follows the mode chosen above. With no targets, or with a layer not in the list,
    // neither the button nor Enter confirms.
    confirm_cancel_row(region, request.copy ? "Copy" : "Move", count > 0 && known, outcome);
    count_label(count);
    ImGui::PopID();
}

// `valid` comes from the caller, which works it out before the window is drawn and also drops a
// confirmation when it is false.
void value_entry_dialog(tk::Region& region, const char* letter, AxisValueDialogState& request, bool valid,
                        DialogOutcome& outcome) {
    ImGui::PushID("axis_value");
    // The value field takes the keyboard when the dialog opens, as the elevation and name fields of the dialogs
    // below do: what is typed goes to it, and keys such as Ctrl+A or Delete no longer reach the view behind.
    if (outcome.appeared) ImGui::SetKeyboardFocusHere();
    // The range is that of all finite doubles, so the field sets no practical limit on the
    // coordinate.
    widgets::labelled_row_float("", fmt::format("{} value", letter), std::nullopt, 120.0f, -DBL_MAX, DBL_MAX,
                                request.value, 0.1, 2);
    if (!std::isfinite(request.value)) {
        const std::string warning = fmt::format("Enter a valid {} value.", letter);
        // ImGui takes channels from 0 to 1, so the byte 200 becomes about 0.78. The text goes in
        // as an argument of "%s", so a percent sign in it would not be read as a format.
        ImGui::TextColored(ImVec4(200 / 255.0f, 70 / 255.0f, 70 / 255.0f, 1.0f), "%s", warning.c_str());
    }
    confirm_cancel_row(region, "Apply", valid, outcome);
    count_label(request.targets.size());
    ImGui::PopID();
}

// The elevation field: dragged, it stays within the polylines' heights; ctrl-clicked or double-clicked, it
// takes typed text, read as a signed decimal (elevations below zero are common) and held to the same range.
// A text that is no number leaves the elevation not finite, which the dialog names and refuses.
bool elevation_field(InsertAtElevationDialogState& request, float width, bool take_keyboard) {
    // The function keeps nothing between frames itself, so its two flags live in the window's
    // storage, keyed by IDs from the current ID scope. Both read false until set, which makes the
    // drag field the starting form.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID typing_key = ImGui::GetID("##elevation_typing");
    const ImGuiID focus_key = ImGui::GetID("##elevation_focus");
    // `std::clamp` requires low not to exceed high, so a `z_max` below `z_min` collapses the
    // range: 5 and 3 give 5 to 5.
    const double low = request.z_min, high = std::max(request.z_min, request.z_max);
    // Typing starts from the elevation as text, with the keyboard given to the text field.
    const auto start_typing = [&] {
        // An elevation that is not finite leaves the text as it was, so the user can go on
        // correcting what was typed.
        if (std::isfinite(request.elevation)) request.text = format_plain_shortest(request.elevation);
        storage->SetBool(typing_key, true);
        storage->SetBool(focus_key, true);
    };
    // Set in the frame the dialog appears, so the dialog opens with the text field rather than the
    // drag field.
    if (take_keyboard) start_typing();
    ImGui::SetNextItemWidth(width);
    if (storage->GetBool(typing_key)) {
        // The focus request is used once. Repeated in every frame it would keep taking the
        // keyboard back, and the field could not be left.
        if (storage->GetBool(focus_key)) {
            ImGui::SetKeyboardFocusHere();
            storage->SetBool(focus_key, false);
        }
        const bool edited = ImGui::InputText("##elevation_text", &request.text, ImGuiInputTextFlags_AutoSelectAll);
        if (edited) {
            // With a range of 10 to 50, "72" gives 50, "-3.5" gives 10 and "abc" gives NaN. The
            // text itself is not rewritten, so typing "25" passes through "2", held to 10, and
            // ends at 25.
            const auto typed = parse_signed_decimal(trim_unicode_whitespace(request.text));
            request.elevation = typed ? std::clamp(*typed, low, high) : std::numeric_limits<double>::quiet_NaN();
        }
        // Leaving the field ends typing; the drag field is back in the next frame.
        if (ImGui::IsItemDeactivated()) storage->SetBool(typing_key, false);
        return edited;
    }
    // A value held to the range is shown held; the request changes only when the user drags.
    double shown = std::isfinite(request.elevation) ? std::clamp(request.elevation, low, high) : low;
    // NoInput turns off ImGui's own text entry on Ctrl+click, leaving that gesture to the test
    // below. The drag works on the copy `shown`, where an elevation that is not finite appears as
    // the low end.
    const bool dragged = ImGui::DragScalar("##elevation", ImGuiDataType_Double, &shown, 0.1f, &low, &high, "%.2f",
                                           ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput);
    if (dragged) {
        request.elevation = shown;
        // The text follows the drag, so both forms of the field describe the same elevation.
        request.text = format_plain_shortest(shown);
    }
    // The flags set here take effect on the next call, since the typing branch above has already
    // been passed in this one.
    if (ImGui::IsItemHovered() &&
        (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) ||
         (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && ImGui::GetIO().KeyCtrl)))
        start_typing();
    return dragged;
}

// The warning and the confirm row come after the field, so they judge the elevation as edited in
// this frame.
void insert_point_at_elevation_dialog(tk::Region& region, InsertAtElevationDialogState& request, std::size_t count,
                                      bool valid, DialogOutcome& outcome) {
    ImGui::PushID("insert_at_elevation");
    widgets::labelled_row("Elevation", std::nullopt, 120.0f, [](float width) { return width; },
                          [&](float width, float) { return elevation_field(request, width, outcome.appeared); });
    if (!std::isfinite(request.elevation))
        ImGui::TextColored(ImVec4(200 / 255.0f, 70 / 255.0f, 70 / 255.0f, 1.0f), "%s", "Enter a valid elevation.");
    // A `z_min` of -DBL_MAX stands for no known span, and the line is left out instead of printing
    // a number of some three hundred digits.
    if (request.z_min > -DBL_MAX) {
        const std::string span = fmt::format("Selection spans {:.2f} to {:.2f}.", request.z_min, request.z_max);
        ImGui::TextUnformatted(span.c_str(), span.c_str() + span.size());
    }
    ImGui::TextUnformatted("Segments lying at this elevation are ignored.");
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    // `valid` dates from before the field was drawn. Testing the elevation again stops Enter from
    // confirming a text that became unreadable in this very frame.
    confirm_cancel_row(region, "Apply", valid && std::isfinite(request.elevation), outcome);
    const std::string selected = fmt::format("{} polyline(s) selected", count);
    ImGui::TextUnformatted(selected.c_str(), selected.c_str() + selected.size());
    ImGui::PopID();
}

// The name is confirmed trimmed; a name that is blank once trimmed cannot be confirmed.
void rename_dialog(tk::Region& region, std::string& text, DialogOutcome& outcome) {
    ImGui::PushID("rename");
    widgets::labelled_row_text("Required", "New name", std::nullopt, 260.0f, text, outcome.appeared);
    // An owned copy, because `text` is assigned from it below. "  Pit 4 " becomes "Pit 4", and a
    // name of blanks becomes empty, which disables the button.
    const std::string trimmed(trim_unicode_whitespace(text));
    confirm_cancel_row(region, "Rename", !trimmed.empty(), outcome);
    // Trimmed on confirming and not before: trimming in every frame would swallow the space typed
    // between two words.
    if (outcome.confirmed) text = trimmed;
    ImGui::PopID();
}

}  // namespace

// The order of the labels must match the order of the alternatives in `item.value`. The index is
// capped at 5, so a larger one yields the last label instead of reading past the array.
const char* rename_kind_label(const model::DatasetRef& item) {
    static constexpr const char* labels[] = {"Layer", "Triangulation", "Raster", "Point Cloud", "Block Model",
                                             "Drill Holes"};
    return labels[std::min<std::size_t>(item.value.index(), 5)];
}

// Axis 0, 1 and 2 are X, Y and Z; a larger number, such as 7, is capped to 2 and gives "Z". The
// string is static, so the pointer stays valid.
const char* axis_letter(std::uint8_t axis) {
    static constexpr const char* letters[] = {"X", "Y", "Z"};
    return letters[std::min<int>(axis, 2)];
}

// Gathers one label per selected item, in selection order, and leaves it to `context_menu_title`
// to merge them into one title.
std::string object_context_title(const App& app) {
    const auto* project = active_document(app);
    std::vector<vs::SelectionLabel> labels;
    labels.reserve(app.items.selection.size());
    for (const auto& key : app.items.selection) {
        switch (key.kind) {
            case model::EntityKind::DesignObject: {
                // The selection holds ids, not objects, so the kind is looked up in the active
                // document. Without a document, or with an id no longer in it, the label falls
                // back to "Object".
                const auto* object = project ? model::find_design_object(project->design, model::ObjectId{key.id})
                                             : nullptr;
                // The flag marks labels of design objects; the other kinds pass false, which lets
                // the title treat a mixture of design objects differently from other mixtures.
                labels.push_back({object ? std::string(model::design_object_kind_name(*object)) : "Object", true});
                break;
            }
            case model::EntityKind::Triangulation: labels.push_back({"Triangulation", false}); break;
            case model::EntityKind::BlockModel: labels.push_back({"Block Model", false}); break;
            case model::EntityKind::DrillHole: labels.push_back({"Drill Hole", false}); break;
            case model::EntityKind::PointCloud: labels.push_back({"Point Cloud", false}); break;
        }
    }
    return vs::context_menu_title(labels);
}

// Runs in every frame while the request exists, so a project that stops being active takes the
// dialog with it.
void prepare_move_to_layer(App& app, const ProjectOverview& overview) {
    auto& request = app.dialogs.move_to_layer_dialog;
    if (!request) return;
    const auto* project = active_project(overview);
    if (!project) {
        request.reset();
        return;
    }
    // A layer already chosen is kept, even one that is not in this project. A project without
    // layers leaves the target empty: the dialog stays open, shows "Choose a layer" and cannot
    // confirm.
    if (!request->layer && !project->layers.empty()) request->layer = project->layers.front().id;
}

// The name is looked up anew from the id on each call, so a renamed layer shows its new name.
std::string move_to_layer_target_name(const App& app, const ProjectOverview& overview) {
    const auto& request = app.dialogs.move_to_layer_dialog;
    const auto* project = active_project(overview);
    if (request && request->layer && project)
        for (const auto& layer : project->layers)
            if (layer.id == *request->layer) return layer.name;
    return "Choose a layer";
}

void settle_move_to_layer(App& app, const ProjectOverview& overview, const DialogOutcome& outcome,
                          std::vector<Command>& commands) {
    auto& request = app.dialogs.move_to_layer_dialog;
    if (!request) return;
    if (outcome.confirmed) {
        // Only a layer of the active project is a target: "Choose a layer" confirms nothing.
        const auto* project = active_project(overview);
        // Tested again here, independently of the disabled button, because the function acts on
        // whatever outcome it is given.
        const bool known = request->layer && project &&
                           std::any_of(project->layers.begin(), project->layers.end(),
                                       [&](const LayerSummary& l) { return l.id == *request->layer; });
        if (known)
            commands.emplace_back(CommandKind::MoveObjectsToLayer,
                                  payload::MoveToLayer{request->targets, *request->layer, request->copy});
        // A confirmation closes the dialog even when the layer was not known and no command was
        // queued.
        request.reset();
    } else if (outcome.cancelled || outcome.closed) {
        request.reset();
    }
}

// The command is built before the reset, since the members of the request no longer exist after
// it.
void settle_axis_value(App& app, const DialogOutcome& outcome, std::vector<Command>& commands) {
    auto& request = app.dialogs.axis_value_dialog;
    if (!request) return;
    if (outcome.confirmed) {
        commands.emplace_back(CommandKind::MoveToAxisValue,
                              payload::AxisValue{request->targets, request->value, request->axis});
        // Set Z also becomes the drawing elevation, shown in the style row from the next frame on.
        if (request->axis == 2)
            commands::run_frame_action(app, {commands::FrameActionKind::SetDrawingElevation,
                                             commands::frame_payload::Number{request->value}});
        request.reset();
    } else if (outcome.cancelled || outcome.closed) {
        request.reset();
    }
}

// The elevation is taken as the dialog left it; whether it is finite and whether polylines are
// selected is checked by the caller, which clears `confirmed` otherwise.
void settle_insert_at_elevation(App& app, const DialogOutcome& outcome, std::vector<Command>& commands) {
    auto& request = app.dialogs.insert_at_elevation_dialog;
    if (!request) return;
    if (outcome.confirmed) {
        commands.emplace_back(CommandKind::InsertPointsAtElevation,
                              payload::InsertPoints{request->polylines, request->elevation});
        // The style row's field shows the elevation; new objects keep the drawing elevation they had.
        commands::run_frame_action(app, {commands::FrameActionKind::SetStyleRowElevation,
                                         commands::frame_payload::Number{request->elevation}});
        request.reset();
    } else if (outcome.cancelled || outcome.closed) {
        request.reset();
    }
}

// Takes the name as it stands in the request, so the trimmed text must have been written back
// before this is called.
void settle_rename(App& app, const DialogOutcome& outcome, std::vector<Command>& commands) {
    auto& request = app.dialogs.rename_dialog;
    if (!request) return;
    if (outcome.confirmed) {
        commands.emplace_back(CommandKind::RenameItem, payload::Rename{request->item, request->name});
        request.reset();
    } else if (outcome.cancelled || outcome.closed) {
        request.reset();
    }
}

bool show_small_dialogs(tk::Region& root, App& app, const ProjectOverview& overview, std::vector<Command>& commands) {
    bool appeared = false;
    // Must come before the request is tested below, as it may drop it or fill in the first layer.
    prepare_move_to_layer(app, overview);
    if (auto& request = app.dialogs.move_to_layer_dialog) {
        DialogOutcome outcome;
        const std::string target = move_to_layer_target_name(app, overview);
        small_dialog_window(root, "Move to Layer", {.min_width = 260.0f}, outcome, [&](tk::Region& region) {
            const auto* project = active_project(overview);
            // Gives the conditional below a list to refer to when there is no project, without
            // building a temporary in every frame.
            static const std::vector<LayerSummary> none;
            move_to_layer_dialog(region, target, request->targets.size(), project ? project->layers : none, *request,
                                 outcome);
        });
        settle_move_to_layer(app, overview, outcome, commands);
        appeared |= outcome.appeared;
    }
    if (auto& request = app.dialogs.axis_value_dialog) {
        DialogOutcome outcome;
        // Judged before the window is drawn, so a value corrected in this frame can be applied
        // from the next one.
        const bool valid = !request->targets.empty() && std::isfinite(request->value);
        const char* letter = axis_letter(request->axis);
        small_dialog_window(root, fmt::format("Set {}", letter), {.min_width = 260.0f, .max_width = 400.0f}, outcome,
                            [&](tk::Region& region) { value_entry_dialog(region, letter, *request, valid, outcome); });
        // Drops a confirmation given while the request was unusable; the dialog then stays open,
        // unless it was also cancelled or closed.
        if (!valid) outcome.confirmed = false;
        settle_axis_value(app, outcome, commands);
        appeared |= outcome.appeared;
    }
    if (auto& request = app.dialogs.insert_at_elevation_dialog) {
        DialogOutcome outcome;
        const bool valid = !request->polylines.empty() && std::isfinite(request->elevation);
        small_dialog_window(root, "Insert Point at Elevation", {.min_width = 280.0f}, outcome, [&](tk::Region& region) {
            insert_point_at_elevation_dialog(region, *request, request->polylines.size(), valid, outcome);
        });
        if (!valid) outcome.confirmed = false;
        // The close cross counts as a cancel here.
        if (outcome.closed) outcome.cancelled = true;
        settle_insert_at_elevation(app, outcome, commands);
        appeared |= outcome.appeared;
    }
    // About has nothing to carry out, so no settle function and no command belong to it; clearing
    // the flag is all that closes it.
    if (app.dialogs.about_dialog_open) {
        DialogOutcome outcome;
        const DialogLook look{.min_width = 420.0f, .max_width = 460.0f, .margins = {14, 14, 12, 12}};
        small_dialog_window(root, fmt::format("About {}", kProductName), look, outcome,
                            [&](tk::Region& region, const widgets::DialogBodyLimits& limits) {
                                AboutWindowFrame frame;
                                // The text wraps to the width the window reports, which is why
                                // this body takes the limits.
                                frame.body_width = limits.max_width;
                                about_dialog_body(region.context(), frame, app.dialogs.about_dialog_open, app);
                            });
        if (outcome.closed || outcome.cancelled) app.dialogs.about_dialog_open = false;
        appeared |= outcome.appeared;
    }
    // One flag for all the dialogs: a single window that appeared is enough to ask for another
    // frame.
    return appeared;
}

bool show_rename_dialog(tk::Region& root, App& app, std::vector<Command>& commands) {
    auto& request = app.dialogs.rename_dialog;
    if (!request) return false;
    DialogOutcome outcome;
    // The title and the field come from the request, but the edit goes to a copy, which is written
    // back once the window is done.
    std::string text = request->name;
    small_dialog_window(root, fmt::format("Rename {}", rename_kind_label(request->item)), {.max_width = 400.0f}, outcome,
                        [&](tk::Region& region) { rename_dialog(region, text, outcome); });
    // Must precede `settle_rename`, which reads the name from the request and then resets it.
    // Without a confirmation this keeps the text typed so far for the next frame.
    request->name = text;
    settle_rename(app, outcome, commands);
    return outcome.appeared;
}

void show_object_context_window(tk::Region& root, App& app, const ProjectOverview& overview, std::vector<Command>& commands,
                                bool& scene_invalidated) {
    if (!app.dialogs.viewport_context_menu_open) return;
    const float scale = root.context().pixels_per_point();
    const auto& position = app.dialogs.context_menu_position;
    const tk::Visuals& v = root.style().visuals;
    tk::AreaSpec spec;
    spec.id = tk::make_id("context_menu", "canvas_properties");
    spec.order = tk::Order::Foreground;
    // The stored position is in physical pixels and the area wants points: 300 pixels at a scale
    // of 2 give 150, and the offset makes it 154.
    spec.fixed_pos = tk::Vec2{position[0] / scale + 4.0f, position[1] / scale + 4.0f};
    spec.frame.fill = v.window_fill;
    spec.frame.stroke = v.window_stroke;
    spec.frame.corner_radius = tk::CornerRadius::same(3.0f);
    const std::string title = object_context_title(app);
    const auto shown = root.area(spec, [&](tk::Region& body) {
        // A window that sizes itself to its content has no known size in its first frame, so a
        // second one is requested.
        if (ImGui::IsWindowAppearing()) body.context().request_repaint();
        vs::context_menu_frame(body, title, 220.0f, [&](tk::Region&) {
            menus::object_context_menu(app, overview, commands, scene_invalidated);
        });
    });
    // The popup shadow below the window: offset, blurred over its radius, in the shadow's colour.
    const tk::Shadow& shadow = v.popup_shadow;
    // Drawn after the area because the rectangle is known only once its content is laid out. It
    // goes to the root's painter, not the foreground area's, which keeps it below the window.
    if (shadow.color.a > 0) {
        const tk::Rect r = tk::Rect::from_min_max(shown.rect.min + shadow.offset, shown.rect.max + shadow.offset);
        // Four rectangles, each with a quarter of the alpha, imitate the blur. A blur of 8 without
        // spread grows them by 2, 4, 6 and 8, so the strip nearest the window is covered four
        // times and the outermost once. The corner radius grows along to keep the outlines
        // parallel.
        for (int i = 1; i <= 4; ++i) {
            const float grow = shadow.spread + shadow.blur * float(i) / 4.0f;
            root.painter().rect_filled(r.expand(grow), tk::CornerRadius::same(3.0f + grow),
                                       {shadow.color.r, shadow.color.g, shadow.color.b,
                                        static_cast<std::uint8_t>(shadow.color.a / 4)});
        }
    }
}

}  // namespace vantric::app::ui::shell
