/*
 * Draws the dialogs that make or change triangulated surfaces, the contour dialog, and the prompts
 * for picking in the viewport. show_surface_dialogs opens a window for each dialog whose state is
 * set and leaves the contents to one function per dialog. These functions edit fields kept in
 * app.dialogs, check them again at each draw, and push a command when the action is confirmed. The
 * command builders rely on those checks and do not repeat them. Changes to highlight, selection or
 * a running pick do not wait in the command list but run at once as frame actions.
 */
#include "app/ui/dialogs/surface_dialogs.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/app_state.h"
#include "app/commands/dialogs/dialog_commands.h"
#include "app/commands/frame_actions.h"
#include "app/commands/small_commands.h"
#include "app/project_overview.h"
#include "common/utf8_text.h"
#include "model/design_database.h"
#include "ui/dialogs/colour_conversion.h"
#include "ui/dialogs/dialog_button.h"
#include "ui/dialogs/dialog_input_rows.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/fitted_rows.h"
#include "ui/dialogs/hint_box.h"
#include "ui/dialogs/labelled_rows.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::dialogs {
namespace {

namespace widgets = vantric::ui::dialogs;
namespace tk = vantric::ui::toolkit;
namespace payload = commands::payload;
using commands::Command;
using commands::CommandKind;
using widgets::DialogButtonStyle;
using widgets::hint_box;
using Help = std::optional<std::string>;

constexpr const char* select_text = "Select\xE2\x80\xA6";  // "Select…"
// button_row reserves this height, and terrain_tin_dialog counts it when it works out the room
// left for its rows.
constexpr float surface_row_height = 24.0f;
// Used both as the minimum width of the button and as the room taken off the field to its left, so
// that field, gap and button fill the value column together.
constexpr float pick_button_width = 52.0f;
constexpr ImU32 grey_note = IM_COL32(160, 160, 160, 255);
constexpr ImU32 red_note = IM_COL32(255, 128, 128, 255);


ImU32 packed(tk::Color32 c) { return c.packed(); }

// The item spacing of the style follows the blank item as it follows any other, so space(6) moves
// the next item down by 6 plus ItemSpacing.y.
void space(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

// A wrap position of 0 wraps at the edge of the content area. Colour and wrap position sit on
// separate stacks and both have to be popped, or they would apply to whatever is drawn next.
void coloured_wrapped(std::string_view text, ImU32 colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// What a button row fired.
struct RowButton {
    std::string caption;
    DialogButtonStyle style = DialogButtonStyle::Secondary;
    bool enabled = true;
};

// A right-to-left row of dialog buttons, 24 high: the first is the rightmost. Returns the clicked one.
std::optional<std::size_t> button_row(const std::vector<RowButton>& buttons) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 row = ImGui::GetCursorScreenPos();
    // Buttons are placed by absolute position, starting from the right edge. In a row 300 wide
    // with spacing 8, a first button of 90 spans 210 to 300; the next one ends at 202 and, if it
    // is 72 wide, starts at 130.
    float right = row.x + width;
    std::optional<std::size_t> clicked;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const auto& b = buttons[i];
        // The room still free to the left is passed along, with a floor of 1 so that a window too
        // narrow for the row does not give a zero or negative width.
        const float w = widgets::dialog_button_width(ImGui::CalcTextSize(b.caption.c_str()).x, 72.0f,
                                                     std::max(right - row.x, 1.0f));
        right -= w;
        ImGui::SetCursorScreenPos(ImVec2(right, row.y));
        // The index in the id keeps two buttons with the same caption apart.
        ImGui::PushID(static_cast<int>(i));
        // A disabled button does not count as clicked, and the first click found is the one kept.
        if (widgets::dialog_button({b.caption, 72.0f, b.enabled, false, b.style}).clicked && b.enabled && !clicked)
            clicked = i;
        ImGui::PopID();
        right -= spacing;
    }
    // Goes back to the start of the row and adds one blank item of the full width. The buttons
    // were placed freely, and this leaves the layout cursor below the row as a normal item would.
    ImGui::SetCursorScreenPos(row);
    ImGui::Dummy(ImVec2(width, surface_row_height));
    return clicked;
}

// The committing action and Cancel with their keys: Enter runs the action while it is enabled, Escape
// cancels. Both keys are always taken, so a press never reaches a dialog drawn later in the frame.
enum class RowAction { None, Commit, Cancel };
RowAction action_and_cancel(tk::Region& region, std::string caption, bool enabled, std::string cancel = "Cancel") {
    // The order matters: index 0 is the action, at the far right, and index 1 is the cancel
    // button. The tests below go by these numbers.
    const auto clicked = button_row({{std::move(caption), DialogButtonStyle::Primary, enabled}, {std::move(cancel)}});
    const bool enter = widgets::enter_key_pressed(region.context());
    const bool escape = widgets::escape_key_pressed(region.context());
    // Commit is tested first and wins if both happen in one frame. Enter on a disabled action does
    // nothing, so the dialog stays as it is.
    if ((clicked && *clicked == 0) || (enter && enabled)) return RowAction::Commit;
    if ((clicked && *clicked == 1) || escape) return RowAction::Cancel;
    return RowAction::None;
}

// The button row of the dialogs that stay open until the start of their command accepts it: the action
// (or Enter) pushes the command `make` builds; Cancel (or Escape) closes the dialog and runs `on_cancel`.
void commit_row(tk::Region& region, std::string caption, bool enabled, bool& open, std::vector<Command>& commands,
                const std::function<Command()>& make, const std::function<void()>& on_cancel = {}) {
    // make is called for Commit alone, and Commit is returned only while enabled holds. That is
    // why the callers' builders can dereference optional ids without a test of their own, as long
    // as the enabled value they pass covers those ids. Commit leaves the dialog open here; Cancel
    // first clears the flag and then runs the callback, if there is one.
    switch (action_and_cancel(region, std::move(caption), enabled)) {
        case RowAction::Commit: commands.push_back(make()); break;
        case RowAction::Cancel:
            open = false;
            if (on_cancel) on_cancel();
            break;
        case RowAction::None: break;
    }
}

void buttons_separator() {
    space(6.0f);
    ImGui::Separator();
    space(6.0f);
}

// ---- surface input rows ----

const SurfaceChoice* find_choice(const std::vector<SurfaceChoice>& choices, const std::optional<model::TriangulationId>& id) {
    // Null means either that nothing is chosen or that the chosen surface is not in the list. A
    // returned pointer refers into choices and lasts only as long as that vector is left
    // unchanged.
    if (!id) return nullptr;
    for (const auto& c : choices)
        if (c.id == *id) return &c;
    return nullptr;
}

// A combo box of the loaded surfaces (without the partner's choice) and a "Pick" button. Returns whether
// "Pick" was clicked.
bool surface_picker_excluding(const char* widget_id, const std::vector<SurfaceChoice>& choices,
                              std::optional<model::TriangulationId>& target,
                              const std::optional<model::TriangulationId>& partner, float value_width) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const SurfaceChoice* chosen = find_choice(choices, target);
    const std::string shown = chosen ? chosen->name : std::string(select_text);
    // Leaves room for the gap and the Pick button: a column of 260 with spacing 8 gives a field of
    // 200. The floor matters because the toolkit reads a negative width as a distance from the
    // right edge.
    ImGui::SetNextItemWidth(std::max(value_width - spacing - pick_button_width, 1.0f));
    // The ## prefix gives the combo box an id without a visible label, as the caption belongs to
    // the row around it.
    const std::string id = std::string("##") + widget_id;
    if (ImGui::BeginCombo(id.c_str(), shown.c_str())) {
        for (const auto& c : choices) {
            // The surface chosen in the other field is left out, so the combo boxes do not offer
            // one surface for both.
            if (partner && c.id == *partner) continue;
            // Two surfaces may have the same name, so the entries are told apart by the id of the
            // surface.
            ImGui::PushID(static_cast<int>(c.id.value));
            if (ImGui::Selectable(c.name.c_str(), target && *target == c.id)) target = c.id;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", shown.c_str());
    ImGui::SameLine();
    // A dialog can hold two of these pickers, each with a button called Pick; the widget id keeps
    // the buttons apart.
    ImGui::PushID(widget_id);
    const bool pick = widgets::dialog_button({"Pick", pick_button_width, true, false, DialogButtonStyle::Secondary}).clicked;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Choose this input by clicking a loaded surface in the viewport");
    ImGui::PopID();
    return pick;
}

// What happened to one surface field in this frame. The caller uses it to start a viewport pick or
// to rename the output.
struct SurfaceRow {
    bool pick = false;
    bool changed = false;  // a new choice in this frame
};

SurfaceRow surface_row(std::string_view caption, std::string help, const char* widget_id,
                       const std::vector<SurfaceChoice>& choices, std::optional<model::TriangulationId>& target,
                       const std::optional<model::TriangulationId>& partner, float value_width) {
    // The field is compared before and after the row is drawn, so selecting the entry already
    // shown is no change, and an empty field is none either. A surface set elsewhere between two
    // frames is already part of this value and is not reported.
    const auto before = target;
    SurfaceRow row;
    widgets::dialog_input_row(caption, help, value_width, [&](float width, float) {
        row.pick = surface_picker_excluding(widget_id, choices, target, partner, width);
        return false;
    });
    row.changed = target && target != before;
    return row;
}

// Gives an empty string for an id that is absent or not in the list.
std::string choice_name(const std::vector<SurfaceChoice>& choices, const std::optional<model::TriangulationId>& id) {
    const SurfaceChoice* c = find_choice(choices, id);
    return c ? c->name : std::string();
}

// The output-name row; any edit ends the automatic naming.
void output_name_row(std::string_view placeholder, std::string help, std::string& name, bool& automatic,
                     float value_width) {
    // The row reports a change when the user edits the field. A name the dialog assigns from the
    // chosen surface does not pass through here, so automatic naming goes on until the first
    // manual edit.
    if (widgets::labelled_row_text(placeholder, "Output name", help, value_width, name).changed) automatic = false;
}

// The target is stored as a plain number and cast back in pick_surface_prompt. While it is set,
// show_surface_dialogs draws the prompt in place of the dialogs with surface inputs; nothing is
// closed here, so their fields are still there when the pick ends.
void start_surface_pick(App& app, commands::dialogs::SurfacePickTarget target) {
    app.dialogs.surface_pick = static_cast<std::uint8_t>(target);
}

// What these dialogs change outside their own fields (the highlighted and selected objects, the polyline
// under the pointer, a pick or dialog that ends) goes through the frame actions, run at once.
using commands::FrameActionKind;
namespace fp = commands::frame_payload;

// The callers pass an empty list when nothing is to be highlighted.
void highlight_objects(App& app, std::vector<model::ObjectId> ids) {
    commands::run_frame_action(app, {FrameActionKind::HighlightObjects, fp::Objects{std::move(ids)}});
}
// The callers pass nullopt when no polyline is to be marked any more, for example as the clip
// dialog ends.
void set_hovered_polyline(App& app, std::optional<model::ObjectId> id) {
    commands::run_frame_action(app, {FrameActionKind::SetHoveredPolyline, fp::Polyline{id}});
}
// Serves the confirmed end, the cancelled end and the window's close cross, so all three go
// through the same frame action.
void close_create_triangulation_dialog(App& app) {
    commands::run_frame_action(app, commands::FrameAction(FrameActionKind::CloseCreateTriangulationDialog));
}
void cancel_surface_pick(App& app) {
    commands::run_frame_action(app, commands::FrameAction(FrameActionKind::CancelSurfacePick));
}

// ---- Create Triangulation ----

void create_triangulation_dialog(tk::Region& region, App& app, std::vector<Command>& commands) {
    // The objects come from clicks in the viewport while the window is open, so the list can
    // differ from one frame to the next and is read afresh at each draw.
    auto& d = app.dialogs.create_triangulation;
    hint_box(region, "Click objects in the viewport to select/deselect. Drag to box-select.");
    space(4.0f);
    bool summary_hovered = false;
    bool clear = false;
    if (d.objects.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, grey_note);
        ImGui::TextUnformatted("No objects selected yet.");
        ImGui::PopStyleColor();
    } else {
        const std::string summary = collected_objects_summary(app, d.objects);
        // Remembered before the text is drawn, so that the Clear button can be put on the same
        // line at the right edge.
        const ImVec2 start = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(summary.c_str());
        // Has to be read before the Clear button is drawn, since the hover test refers to the last
        // item.
        summary_hovered = ImGui::IsItemHovered();
        const float w = widgets::dialog_button_width(ImGui::CalcTextSize("Clear").x, 72.0f, width);
        ImGui::SetCursorScreenPos(ImVec2(start.x + width - w, start.y));
        clear = widgets::dialog_button({"Clear", 72.0f, true, false, DialogButtonStyle::Secondary}).clicked;
    }
    space(4.0f);
    ImGui::Separator();

    // The position in this array is the stored surface type: 0 is the open surface, 1 the solid.
    static constexpr const char* types[] = {"Open surface", "Solid \xE2\x80\x93 fully closed"};
    widgets::labelled_row(
        "Triangulation type",
        std::string("Open surface creates a terrain-style sheet. Solid creates a fully enclosed mesh and requires "
                    "input that can form a watertight boundary."),
        210.0f, [](float w) { return w; },
        [&](float width, float) {
            ImGui::SetNextItemWidth(width);
            bool changed = false;
            // The cap keeps a stored type above 1 inside the array; such a value would be shown as
            // the solid.
            if (ImGui::BeginCombo("##triangulation_type", types[std::min<int>(d.surface_type, 1)])) {
                for (std::uint8_t i = 0; i < 2; ++i)
                    if (ImGui::Selectable(types[i], d.surface_type == i)) {
                        // Compared before the assignment, since afterwards the two values would be
                        // equal.
                        changed = d.surface_type != i;
                        d.surface_type = i;
                    }
                ImGui::EndCombo();
            }
            return changed;
        });
    ImGui::Separator();
    widgets::labelled_row_text("triangulation name", "Output name", std::string("Name assigned to the generated triangulation."),
                               210.0f, d.output_name);
    space(6.0f);

    // Sent whenever the dialog is drawn: the objects light up while the pointer is on the summary,
    // and the highlight goes back to none as soon as it leaves.
    highlight_objects(app, summary_hovered ? d.objects : std::vector<model::ObjectId>{});
    // The deselect action needs the list, so it runs before the list is emptied. The checks
    // further down then see an empty list, and Triangulate is disabled in the same frame.
    if (clear) {
        commands::run_frame_action(app, {FrameActionKind::DeselectObjects, fp::Objects{d.objects}});
        d.objects.clear();
        highlight_objects(app, {});
    }

    // Trimmed for the check and for the command; the field itself keeps what was typed. A name
    // made of blanks alone counts as empty.
    const std::string name = trimmed(d.output_name, IllFormedUtf8::repair);
    const bool enabled = !d.objects.empty() && !name.empty();
    const RowAction action = action_and_cancel(region, "Triangulate", enabled);
    // The request carries its own name and object list because the close action follows right
    // after it. Its last value is the weld flag, off for a first attempt. Commit and Cancel both
    // end the dialog, unlike in the dialogs that use commit_row.
    if (action == RowAction::Commit)
        commands.emplace_back(CommandKind::CreateTriangulation,
                              payload::TriangulationRequest{name, d.objects, d.surface_type, false});
    if (action != RowAction::None) close_create_triangulation_dialog(app);
}

// ---- Triangulation Failed ----

// Returns whether the dialog is to close.
bool triangulation_failed_dialog(tk::Region& region, const TriangulationFailureReport& report,
                                 std::vector<Command>& commands) {
    // Rebuilt from the failure report, so a retry uses the same name, objects and type as the
    // attempt that failed. The command kind says what is to be done differently.
    const payload::TriangulationRequest retry{report.name, report.objects, report.surface_type, report.weld != 0};
    // One layout for the failures that have a known way out. The retry button and Close both make
    // it return true, so the window goes away in either case, but only the retry pushes a command.
    auto retry_case = [&](const char* problem, const char* solution, const char* detail, const char* action,
                          CommandKind kind) {
        coloured_wrapped(problem, red_note);
        space(4.0f);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(solution);
        ImGui::PopTextWrapPos();
        coloured_wrapped(detail, grey_note);
        space(6.0f);
        const RowAction a = action_and_cancel(region, action, true, "Close");
        if (a == RowAction::Commit) commands.emplace_back(kind, retry);
        return a != RowAction::None;
    };
    // If both recommendations are set, welding is the one offered, because this return comes
    // first.
    if (report.weld_recommended)
        return retry_case("Nearby breakline vertices do not meet at exactly the same position, so the surface cannot be "
                          "triangulated.",
                          "Recommended: Weld & Retry",
                          "Vertices within 5 cm in XY and Z will share one position for this triangulation. This can "
                          "shift the generated surface locally by up to 5 cm; the source polylines are unchanged.",
                          "Weld & Retry", CommandKind::CreateTriangulationWelded);
    if (report.upper_surface_recommended)
        return retry_case("The highlighted breakline edges cross or overlap in plan at different elevations. One terrain "
                          "surface cannot follow both.",
                          "Solution: Generate Upper Surface",
                          "The higher edge will be enforced at each conflict. Lower conflicting segments will be ignored "
                          "as breaklines and the surface will interpolate through those areas. The source polylines are "
                          "unchanged.",
                          "Generate Upper Surface", CommandKind::GenerateUpperSurface);
    // No retry is offered for the remaining failures, just the message and a Close button. The
    // button and both keys are read into separate values before they are joined, so a short
    // circuit cannot leave a key press untaken.
    coloured_wrapped(report.message, red_note);
    const bool clicked = widgets::dialog_button({"Close", 72.0f, true, false, DialogButtonStyle::Secondary}).clicked;
    const bool enter = widgets::enter_key_pressed(region.context());
    const bool escape = widgets::escape_key_pressed(region.context());
    return clicked || enter || escape;
}

// ---- Generate Terrain TIN ----

// What the rows found: the chosen cloud, when it is loaded, and the memory estimate of its budget.
struct TerrainTinRows {
    // Points into the overview given to terrain_tin_rows and is valid only as long as that
    // overview is.
    const PointCloudSummary* chosen = nullptr;
    // Set exactly when chosen is set, since it is worked out from the points of that cloud.
    std::optional<std::uint64_t> estimate;
};

// In bytes, 6 GiB and 48 GiB: 6 x 1,073,741,824 = 6,442,450,944, and eight times that for the
// second. From the first value on a note is shown; from the second on Generate is disabled as
// well.
constexpr std::uint64_t tin_warn_limit = 6'442'450'944ull, tin_safe_limit = 51'539'607'552ull;

// Draws the input rows from top to bottom and returns what the button row needs. Edits go straight
// into the dialog state, but the cloud is looked up once near the start, so a new choice in the
// combo box reaches the point figures in the next frame.
TerrainTinRows terrain_tin_rows(tk::Region& region, App& app, const ProjectOverview& overview) {
    auto& d = app.dialogs.terrain_tin;
    const float field = 220.0f;
    const PointCloudSummary* chosen = nullptr;
    std::optional<std::uint64_t> estimate;
    hint_box(region, "Reconstruct a triangulated terrain surface from a point cloud. The adaptive sampler spends the "
                     "vertex budget where the ground is most complex and keeps planar areas sparse.");
    space(4.0f);
    // Clouds that are not loaded are left out and cannot be chosen.
    std::vector<const PointCloudSummary*> clouds;
    for (const auto& p : overview.point_clouds)
        if (p.loaded) clouds.push_back(&p);
    if (clouds.empty()) {
        hint_box(region, "No point clouds are loaded. Import one via File \xE2\x96\xB8 Import first.");
    }
    // The stored id may name a cloud that is no longer loaded. Then chosen stays null, which shows
    // the select text, skips the estimate and keeps Generate disabled, while the id itself remains
    // stored.
    for (const auto* p : clouds)
        if (d.point_cloud && p->id == *d.point_cloud) chosen = p;

    widgets::labelled_row(
        "Point cloud", std::string("The loaded point cloud whose points will be reconstructed into a terrain surface."),
        field, [](float w) { return w; },
        [&](float width, float) {
            ImGui::SetNextItemWidth(width);
            bool changed = false;
            if (ImGui::BeginCombo("##point_cloud_tin_cloud", chosen ? chosen->name.c_str() : select_text)) {
                for (const auto* p : clouds) {
                    ImGui::PushID(static_cast<int>(p->id.value));
                    if (ImGui::Selectable(p->name.c_str(), chosen == p)) {
                        d.point_cloud = p->id;
                        changed = true;
                    }
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            return changed;
        });
    widgets::labelled_row(
        "Method",
        std::string("Adaptive concentrates vertices on complex terrain via plane-fit error; uniform spreads them evenly. "
                    "More methods may be added in future."),
        field, [](float w) { return w; },
        [&](float width, float) {
            ImGui::SetNextItemWidth(width);
            bool changed = false;
            if (ImGui::BeginCombo("##point_cloud_tin_method", d.adaptive ? "Adaptive (quadtree)" : "Uniform grid")) {
                // The comma fixes the order: changed is worked out from the old flag before the
                // flag is set. A click on the entry already active therefore reports no change.
                if (ImGui::Selectable("Adaptive (quadtree)", d.adaptive)) changed = !d.adaptive, d.adaptive = true;
                if (ImGui::Selectable("Uniform grid", !d.adaptive)) changed = d.adaptive, d.adaptive = false;
                ImGui::EndCombo();
            }
            return changed;
        });
    space(4.0f);
    ImGui::Separator();
    widgets::labelled_row(
        "Budget by", std::string("Cap the surface by a share of the source points or by an exact vertex count."), field,
        [](float w) { return w; },
        [&](float width, float) {
            ImGui::SetNextItemWidth(width);
            bool changed = false;
            if (ImGui::BeginCombo("##point_cloud_tin_budget_mode",
                                  d.budget_by_percentage ? "Percentage of cloud" : "Vertex count")) {
                if (ImGui::Selectable("Percentage of cloud", d.budget_by_percentage))
                    changed = !d.budget_by_percentage, d.budget_by_percentage = true;
                if (ImGui::Selectable("Vertex count", !d.budget_by_percentage))
                    changed = d.budget_by_percentage, d.budget_by_percentage = false;
                ImGui::EndCombo();
            }
            return changed;
        });
    // Switching the mode leaves the number of the other mode in place, so it is there again when
    // the user switches back.
    if (d.budget_by_percentage) {
        widgets::labelled_row_float("%", "Percentage",
                                    std::string("Share of source points to keep. Fractions such as 0.125% are allowed."),
                                    field, 0.001, 100.0, d.percentage, 0.05, 3);
    } else {
        // Three vertices are the least that make a triangle; terrain_tin_dialog_target applies the
        // same lower bound.
        widgets::labelled_row_integer(
            "", "Vertex count",
            std::string("Exact number of surface vertices to target. Very large values build slowly and use significant "
                        "memory."),
            field, d.vertex_count, 3, 50'000'000, 1000.0f);
    }
    if (chosen) {
        const std::uint64_t n = chosen->point_count;
        const std::uint64_t target = terrain_tin_dialog_target(app, n);
        // Worked back from the target, so it shows the effect of rounding and of the three-vertex
        // floor, not the percentage typed in. For 1,250 of 1,000,000 points it reads 0.125%. An
        // empty cloud would divide by zero, hence the test.
        const double share = n == 0 ? 0.0 : static_cast<double>(target) * 100.0 / static_cast<double>(n);
        hint_box(region, fmt::format("Up to {} of {} points will become surface vertices ({:.3f}%).", target, n, share));
        estimate = terrain_tin_memory_estimate(app, target);
    }
    // The estimate uses this value in adaptive mode alone, and the row is hidden otherwise. An
    // edit made here counts in the next frame, as the estimate of this one has been worked out
    // above.
    if (d.adaptive)
        widgets::labelled_row_integer(
            "\xC3\x97", "Candidate detail",
            std::string("Candidate fine cells per budgeted vertex. Higher gives the adaptive sampler more freedom to place "
                        "detail, but is slower to build."),
            field, d.candidate_detail, 1, 8, 1.0f);
    // With candidate detail 4 the adaptive estimate comes to 4 x 340 + 48 = 1,408 bytes per
    // vertex, so the note appears near 4.6 million vertices and turns into the error near 36.6
    // million.
    if (estimate && *estimate >= tin_warn_limit) {
        const auto& visuals = region.style().visuals;
        const bool over = *estimate >= tin_safe_limit;
        const std::string text = fmt::format(
            "Estimated peak memory ~{}. {}", memory_size_text(*estimate),
            over ? "This exceeds a safe limit; reduce the budget or candidate detail to continue."
                 : "Reduce the budget or candidate detail if your machine has less RAM.");
        widgets::framed_label(text, packed(over ? visuals.error_fg_color : visuals.warn_fg_color), 6.0f, 4.0f);
    }
    space(4.0f);
    ImGui::Separator();
    widgets::labelled_row_float("m", "Max edge length",
                                std::string("Reject reconstructed triangle edges longer than this distance. Use 0 for no "
                                            "edge-length limit."),
                                field, 0.0, 1'000'000.0, d.max_edge, 1.0, 2);
    widgets::labelled_row_float(
        "m", "Fill holes up to",
        std::string("Bridge gaps and boundary concavities narrower than this across the surface. 0 still bridges gaps up "
                    "to roughly the sampling cell size; larger values fill bigger holes and erode boundary concavities."),
        field, 0.0, 10'000.0, d.fill_holes, 0.5, 2);
    space(4.0f);
    ImGui::Separator();
    widgets::labelled_row_text("Surface", "Output name", std::string("Name assigned to the reconstructed triangulation."),
                               field, d.name);
    return {chosen, estimate};
}

void terrain_tin_dialog(tk::Region& region, App& app, const ProjectOverview& overview, std::vector<Command>& commands) {
    auto& d = app.dialogs.terrain_tin;
    // The rows scroll above the button row when the work area is too short for them all.
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // The second argument is the height needed below the rows: the spacing after them, the blank
    // 6, its spacing, and 24 for the buttons. With a spacing of 4 that is 4 + 6 + 4 + 24 = 38.
    const float limit = widgets::dialog_rows_limit(region.context().screen_rect().height(),
                                                   spacing + 6.0f + spacing + surface_row_height);
    // Filled by the callback. Its defaults, a null cloud and no estimate, keep Generate disabled
    // until the rows have run.
    TerrainTinRows rows;
    widgets::rows_within_height(region, "##terrain_tin_rows", limit,
                                [&] { rows = terrain_tin_rows(region, app, overview); });
    const auto& [chosen, estimate] = rows;
    space(6.0f);
    const std::string name = trimmed(d.name, IllFormedUtf8::repair);
    // The estimate has to be below the limit; a value equal to it is refused. Since a null cloud
    // also makes this false, the commit branch can use chosen->id directly.
    const bool enabled = chosen && !name.empty() && estimate && *estimate < tin_safe_limit;
    switch (action_and_cancel(region, "Generate", enabled)) {
        // Unlike the dialogs built on commit_row, this one closes as soon as its command is
        // pushed. Percentage and vertex count are both sent, and budget_by_percentage says which
        // of them counts.
        case RowAction::Commit: {
            commands::TerrainTinSettings s;
            s.name = name;
            s.max_edge_length = d.max_edge;
            s.budget_by_percentage = d.budget_by_percentage;
            s.percentage = d.percentage;
            s.vertex_count = d.vertex_count;
            s.fill_holes = d.fill_holes;
            s.candidate_detail = d.candidate_detail;
            s.adaptive = d.adaptive;
            commands.emplace_back(CommandKind::CreatePointCloudTin, payload::PointCloudTin{chosen->id, std::move(s)});
            d.open = false;
            break;
        }
        case RowAction::Cancel: d.open = false; break;
        case RowAction::None: break;
    }
}

// ---- the five editing dialogs ----

float edit_value_width() { return widgets::fixed_input_row_width(); }

using commands::dialogs::SurfacePickTarget;

void slice_by_z_dialog(tk::Region& region, App& app, const std::vector<SurfaceChoice>& choices,
                       std::vector<Command>& commands) {
    // The editing dialogs share this pattern: draw the surface rows, start a pick or rename the
    // output as they report, draw the other rows, then check the input and end with commit_row.
    // The check comes last so that it sees the edits of this frame.
    auto& d = app.dialogs.slice_by_z;
    const float w = edit_value_width();
    const SurfaceRow row = surface_row("Surface", "The surface whose elevation range will be clipped.", "cut_z_tri",
                                       choices, d.surface, std::nullopt, w);
    if (row.pick) start_surface_pick(app, SurfacePickTarget::SliceSurface);
    // Renames on a new choice, and only while the user has not typed a name, so a typed name
    // survives a change of surface.
    if (row.changed && d.automatic_name) d.output_name = commands::default_output_name(choice_name(choices, d.surface), "Sliced");
    space(4.0f);
    widgets::dialog_input_row(
        "Z range",
        std::string("Minimum and maximum elevations retained in the output surface. The minimum must be below the maximum."),
        w, [&](float width, float) {
            const float half = (width - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
            // The limits span the finite range of a double, so they shut out no finite elevation.
            // The two fields do not keep each other in order; the check before the button does
            // that.
            const double lo = -std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::max();
            ImGui::SetNextItemWidth(half);
            bool changed = ImGui::DragScalar("##slice_z_min", ImGuiDataType_Double, &d.z_min, 0.1f, &lo, &hi, "Min %.2f");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(half);
            // With |= the second field is drawn whatever the first one returned. A
            // short-circuiting || would leave it out while the first is being changed.
            changed |= ImGui::DragScalar("##slice_z_max", ImGuiDataType_Double, &d.z_max, 0.1f, &lo, &hi, "Max %.2f");
            return changed;
        });
    space(4.0f);
    output_name_row("e.g. mysurf_slice", "Name assigned to the elevation-clipped output surface.", d.output_name,
                    d.automatic_name, w);
    buttons_separator();
    const std::string name = trimmed(d.output_name, IllFormedUtf8::repair);
    // The finite tests reject infinities and NaN. The range must have some thickness: 100 to 100
    // is refused, 100 to 100.1 is accepted.
    const bool enabled = d.surface && std::isfinite(d.z_min) && std::isfinite(d.z_max) && d.z_max > d.z_min && !name.empty();
    commit_row(region, "Slice", enabled, d.open, commands, [&] {
        return Command(CommandKind::SliceTriangulationByZ, payload::SliceByZ{name, *d.surface, d.z_min, d.z_max});
    });
}

void clip_by_polyline_dialog(tk::Region& region, App& app, const std::vector<SurfaceChoice>& choices,
                             std::vector<Command>& commands) {
    auto& d = app.dialogs.clip_surface;
    const float w = edit_value_width();
    const SurfaceRow row = surface_row("Surface", "The triangulated surface that will be clipped.", "cut_poly_tri",
                                       choices, d.surface, std::nullopt, w);
    // Besides starting the pick, this drops the old status hint, so the prompt begins with its own
    // default text, and takes away any object highlight.
    if (row.pick) {
        start_surface_pick(app, SurfacePickTarget::ClipSurface);
        app.dialogs.status_hint.reset();
        highlight_objects(app, {});
    }
    if (row.changed && d.automatic_name) d.output_name = commands::default_output_name(choice_name(choices, d.surface), "Clipped");
    space(4.0f);
    widgets::dialog_input_row(
        "Boundary polyline",
        std::string("A closed polyline whose XY boundary defines the clipping area. Use Pick to select it in the viewport."),
        w, [&](float width, float) {
            // The status: the picked polyline, or that none is picked yet.
            const auto& label = app.dialogs.boundary_label;
            // Three cases: no boundary, a boundary without a label, and one shown by its label.
            // The text is a local copy because InputText takes a string it could write to, even in
            // read-only mode.
            std::string copy = !app.dialogs.picked_boundary ? std::string("None picked")
                               : label.empty()              ? std::string("Polyline")
                                                            : label;
            ImGui::SetNextItemWidth(std::max(width - ImGui::GetStyle().ItemSpacing.x - pick_button_width, 1.0f));
            ImGui::InputText("##clip_boundary", &copy, ImGuiInputTextFlags_ReadOnly);
            if (ImGui::IsItemHovered() && !app.dialogs.boundary_label.empty())
                ImGui::SetTooltip("%s", app.dialogs.boundary_label.c_str());
            ImGui::SameLine();
            ImGui::PushID("clip_boundary_pick");
            // The pick is requested by a command and not by setting closed_polyline_pick here;
            // that flag is what makes show_surface_dialogs draw the polyline prompt in place of
            // this dialog.
            if (widgets::dialog_button({"Pick", pick_button_width, true, false, DialogButtonStyle::Secondary}).clicked)
                commands.emplace_back(CommandKind::PickClipBoundary, payload::None{});
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Choose the boundary by clicking a closed polyline in the viewport");
            ImGui::PopID();
            return false;
        });
    space(4.0f);
    widgets::clip_keep_side_row("Result",
                                std::string("Keep inside discards surface outside the polyline. Keep outside cuts a "
                                            "polyline-shaped hole from the surface."),
                                d.keep_outside);
    hint_box(region, d.keep_outside ? "Removes the surface within the polyline boundary and keeps the rest."
                                    : "Keeps only the surface within the polyline boundary.");
    space(4.0f);
    output_name_row("e.g. mysurf_cut", "The clip creates a new triangulation with this name; the source surface is not modified.",
                    d.output_name, d.automatic_name, w);
    buttons_separator();
    const std::string name = trimmed(d.output_name, IllFormedUtf8::repair);
    const auto& boundary = app.dialogs.picked_boundary;
    // The surface and the boundary are both dereferenced by the builder below, so both have to be
    // part of this check.
    const bool enabled = d.surface && boundary && !name.empty();
    // Takes a cancel callback as well: the boundary may still be marked as the hovered polyline,
    // and the mark has to go with the dialog.
    commit_row(
        region, "Clip", enabled, d.open, commands,
        [&] {
            // The last value is true for keeping the inside, the opposite of the dialog's
            // keep_outside, hence the negation.
            return Command(CommandKind::ClipSurfaceByPolyline,
                           payload::ClipSurface{name, *d.surface, *boundary, !d.keep_outside});
        },
        [&] { set_hovered_polyline(app, std::nullopt); });
}

void trim_to_topology_dialog(tk::Region& region, App& app, const std::vector<SurfaceChoice>& choices,
                             std::vector<Command>& commands) {
    auto& d = app.dialogs.trim_to_topology;
    const float w = edit_value_width();
    // Each of the two rows gets the other field as its partner, so neither list offers the surface
    // used on the other side. The target row is drawn second and already takes account of a
    // reference chosen in this frame.
    const SurfaceRow reference =
        surface_row("Topology", "The reference topology that defines where the other surface is trimmed.",
                    "cut_surface_reference", choices, d.reference_topology, d.surface_to_trim, w);
    if (reference.pick) start_surface_pick(app, SurfacePickTarget::TrimReference);
    const SurfaceRow target = surface_row("Surface to Trim", "The surface that will be changed; the selected topology is left intact.",
                                          "cut_surface_target", choices, d.surface_to_trim, d.reference_topology, w);
    if (target.pick) start_surface_pick(app, SurfacePickTarget::TrimTarget);
    // The output is named after the surface that gets trimmed; choosing another reference leaves
    // the name alone.
    if (target.changed && d.automatic_name)
        d.output_name = commands::default_output_name(choice_name(choices, d.surface_to_trim), "Trimmed");
    space(4.0f);
    widgets::trim_side_row("Operation",
                           std::string("Choose which side of the reference topology to remove from the surface within "
                                       "their shared XY area."),
                           d.keep_above);
    hint_box(region, fmt::format("Keeps the surface {} the topology within its XY coverage.",
                                 d.keep_above ? "at or above" : "at or below"));
    output_name_row("e.g. design_trimmed", "Name assigned to the trimmed output surface.", d.output_name, d.automatic_name, w);
    buttons_separator();
    const std::string name = trimmed(d.output_name, IllFormedUtf8::repair);
    // The lists keep the two surfaces apart, but a field can also be filled by a pick in the
    // viewport, so equality is tested here too. Both ids are known to be set before they are
    // dereferenced for the comparison.
    const bool enabled = d.surface_to_trim && d.reference_topology && *d.surface_to_trim != *d.reference_topology && !name.empty();
    commit_row(region, "Trim", enabled, d.open, commands, [&] {
        return Command(CommandKind::TrimToTopology,
                       payload::TrimToTopology{name, *d.surface_to_trim, *d.reference_topology, d.keep_above});
    });
}

void pit_shell_cut_dialog(tk::Region& region, App& app, const std::vector<SurfaceChoice>& choices,
                          std::vector<Command>& commands) {
    auto& d = app.dialogs.cut_pit_shell;
    const float w = edit_value_width();
    // The topology is the surface that gets cut, so a new choice here renames the output, while a
    // new pit shell below does not. As in the trim dialog, each field is the partner of the other.
    const SurfaceRow topology = surface_row("Topology", "The existing ground topology that will be cut by the pit shell.",
                                            "cut_pitshell_topology", choices, d.topology, d.pit_shell, w);
    if (topology.pick) start_surface_pick(app, SurfacePickTarget::PitShellTopology);
    if (topology.changed && d.automatic_name) d.output_name = commands::default_output_name(choice_name(choices, d.topology), "Cut");
    const SurfaceRow shell = surface_row(
        "Pit shell", "The pit design surface. Only areas where it excavates below the topology are used for the cut.",
        "cut_pitshell_shell", choices, d.pit_shell, d.topology, w);
    if (shell.pick) start_surface_pick(app, SurfacePickTarget::PitShell);
    space(4.0f);
    hint_box(region, "Removes the topology where the pit shell excavates below it so the shell fills the hole. The seam "
                     "follows the true 3D contact line between the surfaces; topology under parts of the shell that stand "
                     "above the ground is kept.");
    output_name_row("e.g. topo_cut", "Name assigned to the topology after the pit shell is cut from it.", d.output_name,
                    d.automatic_name, w);
    buttons_separator();
    const std::string name = trimmed(d.output_name, IllFormedUtf8::repair);
    const bool enabled = d.topology && d.pit_shell && !name.empty();
    // As in the clip dialog, Cancel also clears the hovered polyline.
    commit_row(
        region, "Cut", enabled, d.open, commands,
        [&] { return Command(CommandKind::CutTopologyWithPitShell, payload::CutPitShell{name, *d.topology, *d.pit_shell}); },
        [&] { set_hovered_polyline(app, std::nullopt); });
}

void merge_shell_dialog(tk::Region& region, App& app, const std::vector<SurfaceChoice>& choices,
                        std::vector<Command>& commands) {
    auto& d = app.dialogs.merge_shell;
    const float w = edit_value_width();
    // No partner is passed, so the surface now used as the solid can be chosen as the topology
    // too. The block below settles that clash in favour of the topology.
    const SurfaceRow topology = surface_row("Topology", "The base topology that will receive the pit or stockpile shape.",
                                            "include_solid_topology", choices, d.topology, std::nullopt, w);
    if (topology.pick) start_surface_pick(app, SurfacePickTarget::MergeTopology);
    if (topology.changed) {
        // With topology A and solid B, choosing B as the topology empties the solid field. This
        // happens before the solid row is drawn, so that row shows the empty field at once and
        // leaves B out of its list.
        if (d.solid == d.topology) d.solid.reset();
        if (d.automatic_name) d.output_name = commands::default_output_name(choice_name(choices, d.topology), "With Shell");
    }
    const SurfaceRow solid =
        surface_row("Pit/stockpile solid", "A closed pit or stockpile solid whose exposed boundary will be included in the result.",
                    "include_solid_shape", choices, d.solid, d.topology, w);
    if (solid.pick) start_surface_pick(app, SurfacePickTarget::MergeSolid);
    output_name_row("e.g. topo_with_pit", "Name assigned to the merged topology and pit/stockpile result.", d.output_name,
                    d.automatic_name, w);
    widgets::labelled_row_toggle("Save as two entities",
                                 std::string("Keep the clipped topology and included shape as separate triangulations "
                                             "instead of combining them into one entity."),
                                 d.two_entities);
    widgets::labelled_row_toggle("Hide and unload sources",
                                 std::string("Once the merge succeeds, unload the source topology and solid so only the "
                                             "merged result stays in the scene."),
                                 d.unload_sources);
    buttons_separator();
    const std::string name = trimmed(d.output_name, IllFormedUtf8::repair);
    // The order counts: both ids must be known to be set before the comparison dereferences them.
    // Topology and solid have to be two different surfaces.
    const bool enabled = d.topology && d.solid && *d.topology != *d.solid && !name.empty();
    commit_row(region, "Merge", enabled, d.open, commands, [&] {
        return Command(CommandKind::MergeShellIntoTopology,
                       payload::MergeShell{name, *d.topology, *d.solid, d.two_entities, d.unload_sources});
    });
}

// ---- Generate Contour Lines ----

const ProjectSummary* active_summary(const ProjectOverview& overview) {
    // Gives the first project marked active, or null. The pointer refers into the overview and
    // lasts as long as that does.
    for (const auto& p : overview.projects)
        if (p.is_active) return &p;
    return nullptr;
}

// The dialog stores colours in linear form, while the colour editor is given sRGB values. The
// conversion back runs only after an edit, so a colour nobody touches does not drift through
// repeated rounding.
bool colour_button(const char* id, std::array<float, 4>& linear) {
    widgets::SrgbRgba shown = widgets::linear_to_srgb(linear);
    if (!ImGui::ColorEdit4(id, shown.data(), ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                                 ImGuiColorEditFlags_Float))
        return false;
    linear = widgets::srgb_to_linear(shown);
    return true;
}

void contour_lines_dialog(tk::Region& region, App& app, const ProjectOverview& overview,
                          const std::vector<SurfaceChoice>& choices, std::vector<Command>& commands) {
    auto& d = app.dialogs.contours;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float control = ImGui::GetFrameHeight();
    // Widens the value column when the horizontal padding is larger than the vertical. With font
    // size 14 and padding 8 by 3, control is 14 + 6 = 20 and interactive 14 + 16 = 30, so the
    // column grows by 2 x 10 = 20. With equal padding nothing is added.
    const float interactive = std::max(control, style.FramePadding.x * 2.0f + ImGui::GetFontSize());
    const float w = edit_value_width() + 2.0f * std::max(interactive - control, 0.0f);
    const SurfaceRow row = surface_row("Surface", "The surface from which contour lines will be generated.", "contour_tri",
                                       choices, d.surface, std::nullopt, w);
    if (row.pick) start_surface_pick(app, SurfacePickTarget::ContourSurface);
    if (row.changed) commands::dialogs::update_contour_layer_name(app, choice_name(choices, d.surface));
    space(4.0f);
    // The smallest interval accepted, kept above zero. It serves both as the lower limit of the
    // two fields and in the check before the button.
    constexpr double min_interval = 0.000001;
    widgets::dialog_input_row(
        "Intervals & colours",
        std::string("Minor controls ordinary contours. Major controls emphasized contours and must use an interval at "
                    "least as large as Minor."),
        w, [&](float width, float) {
            // The two number fields share what is left after two square colour buttons and three
            // gaps. A width of 300 with control 20 and spacing 8 gives (300 - 40 - 24) / 2 = 118.
            const float field = std::max((width - 2.0f * control - 3.0f * style.ItemSpacing.x) * 0.5f, 1.0f);
            const double lo = min_interval, hi = std::numeric_limits<double>::max();
            ImGui::SetNextItemWidth(field);
            // AlwaysClamp applies the limits to typed numbers as well as to dragging; without it a
            // typed 0 would stay in the field.
            bool changed = ImGui::DragScalar("##contour_minor", ImGuiDataType_Double, &d.minor_interval, 0.1f, &lo, &hi,
                                             "Minor %.3f", ImGuiSliderFlags_AlwaysClamp);
            ImGui::SameLine();
            changed |= colour_button("##contour_minor_colour", d.minor_colour);
            ImGui::SameLine();
            ImGui::SetNextItemWidth(field);
            changed |= ImGui::DragScalar("##contour_major", ImGuiDataType_Double, &d.major_interval, 0.1f, &lo, &hi,
                                         "Major %.3f", ImGuiSliderFlags_AlwaysClamp);
            ImGui::SameLine();
            changed |= colour_button("##contour_major_colour", d.major_colour);
            return changed;
        });
    widgets::dialog_input_row(
        "Limit Z range",
        std::string("When enabled, generate contours only between the specified minimum and maximum elevations."), w,
        [&](float width, float height) {
            bool changed = ImGui::Checkbox("##contour_limit_z", &d.limit_z);
            ImGui::SameLine();
            // With the limit off the two elevation fields are not drawn, but their values are kept
            // for when it is switched on again.
            if (!d.limit_z) {
                ImGui::AlignTextToFramePadding();
                ImGui::TextDisabled("Use the full surface elevation range");
                return changed;
            }
            // Takes the checkbox to be as wide as the row is high, and allows two gaps between the
            // three widgets.
            const float field = std::max((width - height - 2.0f * style.ItemSpacing.x) * 0.5f, 1.0f);
            const double lo = -std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::max();
            ImGui::SetNextItemWidth(field);
            changed |= ImGui::DragScalar("##contour_z_min", ImGuiDataType_Double, &d.z_min, 0.1f, &lo, &hi, "Min %.2f");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(field);
            changed |= ImGui::DragScalar("##contour_z_max", ImGuiDataType_Double, &d.z_max, 0.1f, &lo, &hi, "Max %.2f");
            return changed;
        });
    space(4.0f);

    const ProjectSummary* project = overview.has_active_project ? active_summary(overview) : nullptr;
    // A stored layer that is not in the active project, or is left over when no project is active,
    // falls back to a new layer. This runs before the rows and the button, so the rest of the
    // function can rely on a set layer being present.
    if (d.layer) {
        const bool present = project && std::any_of(project->layers.begin(), project->layers.end(),
                                                    [&](const LayerSummary& l) { return l.id == *d.layer; });
        if (!present) d.layer.reset();
    }
    std::string shown = "New layer";
    if (d.layer && project)
        for (const auto& l : project->layers)
            if (l.id == *d.layer) shown = l.name;
    widgets::labelled_row(
        "Output layer",
        std::string("Create a new layer for the contours or append them to an existing layer in the active project."), w,
        [](float width) { return width; },
        [&](float width, float) {
            ImGui::SetNextItemWidth(width);
            bool changed = false;
            if (ImGui::BeginCombo("##contour_layer", shown.c_str())) {
                // has_value() is read before reset(), so picking New layer when it is already
                // chosen reports no change.
                if (ImGui::Selectable("New layer", !d.layer)) changed = d.layer.has_value(), d.layer.reset();
                if (project)
                    for (const auto& l : project->layers) {
                        ImGui::PushID(static_cast<int>(l.id.value));
                        if (ImGui::Selectable(l.name.c_str(), d.layer == l.id)) changed = true, d.layer = l.id;
                        ImGui::PopID();
                    }
                ImGui::EndCombo();
            }
            return changed;
        });
    bool duplicate = false;
    // Tested after the combo box, so a choice made in this frame already decides whether the name
    // row is drawn. For an existing layer duplicate stays false, and the typed name is kept but
    // not used.
    if (!d.layer) {
        if (widgets::labelled_row_text("e.g. surface_contour", "New layer name",
                                       std::string("Name assigned to the newly created contour layer."), w, d.new_layer_name)
                .changed)
            d.automatic_name = false;
        const std::string typed = trimmed(d.new_layer_name, IllFormedUtf8::repair);
        // Names are compared trimmed on the typed side and otherwise exactly: " contours " clashes
        // with a layer called "contours", while "Contours" does not. Without an active project
        // there is nothing to clash with.
        duplicate = project && std::any_of(project->layers.begin(), project->layers.end(),
                                           [&](const LayerSummary& l) { return l.name == typed; });
        if (duplicate) coloured_wrapped("That layer already exists; select it above or choose another name.", red_note);
    }
    buttons_separator();
    const std::string layer_name = trimmed(d.new_layer_name, IllFormedUtf8::repair);
    // Major may equal minor but not be smaller: 1 and 5 pass, as do 5 and 5, but minor 5 with
    // major 1 does not. The finite tests also stop infinity, which would satisfy the comparisons.
    const bool intervals = std::isfinite(d.minor_interval) && std::isfinite(d.major_interval) &&
                           d.minor_interval >= min_interval && d.major_interval >= min_interval &&
                           d.major_interval >= d.minor_interval;
    // The elevations count only while the limit is on, so a reversed range left in the hidden
    // fields does not block the button.
    const bool range = !d.limit_z || (std::isfinite(d.z_min) && std::isfinite(d.z_max) && d.z_max > d.z_min);
    const bool target = d.layer || (!layer_name.empty() && !duplicate);
    const bool enabled = d.surface && intervals && range && overview.has_active_project && target;
    // The settings carry either an existing layer or a new name, never both, and a Z range only
    // when the limit is on. An absent range stands for the full elevation range of the surface.
    commit_row(region, "Generate", enabled, d.open, commands, [&] {
        commands::ContourSettings s;
        s.surface = *d.surface;
        s.major_interval = d.major_interval;
        s.minor_interval = d.minor_interval;
        if (d.limit_z) s.z_range = std::pair{d.z_min, d.z_max};
        s.existing_layer = d.layer;
        if (!d.layer) s.new_layer_name = layer_name;
        s.major_color = d.major_colour;
        s.minor_color = d.minor_colour;
        return Command(CommandKind::GenerateContours, payload::Contours{std::move(s)});
    });
}

// ---- the pick prompts ----

void hover_box(tk::Region& region, const std::optional<std::string>& text, const char* fallback) {
    (void)region;
    ImGui::PushFont(nullptr);
    widgets::framed_label(text ? *text : std::string(fallback), ImGui::GetColorU32(ImGuiCol_Text), 8.0f, 5.0f, 250.0f);
    ImGui::PopFont();
}

void pick_surface_prompt(tk::Region& region, App& app) {
    // surface_pick is read without a test because show_surface_dialogs draws this prompt only
    // while it is set. The target is taken before the Cancel Pick button is drawn, as that button
    // ends the pick.
    const auto target = static_cast<SurfacePickTarget>(*app.dialogs.surface_pick);
    ImGui::TextUnformatted(std::string(commands::dialogs::surface_pick_prompt(target)).c_str());
    ImGui::TextDisabled("Only loaded triangulations can be picked.");
    space(6.0f);
    hover_box(region, app.dialogs.status_hint, "Move the cursor over a loaded surface.");
    space(6.0f);
    if (widgets::dialog_button({"Cancel Pick", 72.0f, true, false, DialogButtonStyle::Secondary}).clicked)
        cancel_surface_pick(app);
}

void pick_polyline_prompt(tk::Region& region, App& app) {
    ImGui::TextUnformatted("Click a closed polyline in the viewport.");
    space(6.0f);
    hover_box(region, app.dialogs.status_hint, "Move the cursor over a closed polyline.");
    space(6.0f);
    if (widgets::dialog_button({"Cancel Pick", 72.0f, true, false, DialogButtonStyle::Secondary}).clicked) {
        // Goes back to the clip dialog, which is still open, with the boundary it had before. That
        // polyline is marked again, or none if none had been picked.
        app.dialogs.closed_polyline_pick = false;
        app.dialogs.status_hint.reset();
        set_hovered_polyline(app, app.dialogs.picked_boundary);
    }
}

// Draws one dialog window; returns whether its close cross was clicked.
bool dialog_window(tk::Region& root, const char* title, bool& open, float min_width, float max_width,
                   const std::function<void(tk::Region&)>& body) {
    // The window is given a pointer to the caller's flag, which has to outlive the call. Some
    // callers pass the dialog's own open field, others a local flag because closing takes a
    // further step.
    widgets::DialogWindow window(title);
    window.open = &open;
    window.min_width = min_width;
    window.max_width = max_width;
    return window.show_in_column(root, body);
}

}  // namespace

// Copies ids and names of the loaded triangulations in the order of the overview. One that is not
// loaded cannot be offered as an input.
std::vector<SurfaceChoice> loaded_surface_choices(const ProjectOverview& overview) {
    std::vector<SurfaceChoice> out;
    for (const auto& t : overview.triangulations)
        if (t.loaded) out.push_back({t.id, t.name});
    return out;
}

std::string collected_objects_summary(const App& app, const std::vector<model::ObjectId>& objects) {
    std::uint64_t closed = 0, open = 0, points = 0, texts = 0;
    for (const auto& id : objects) {
        // The scene's design is searched first and the active document's second; an id found in
        // neither is skipped and does not enter the counts.
        const model::DesignObject* object = model::find_design_object(app.items.scene_design, id);
        if (!object) {
            if (const auto* project = active_document(app)) object = model::find_design_object(project->design, id);
        }
        if (!object) continue;
        // Closed and open polylines are counted apart, and the text calls the open ones strings.
        // Object kinds without a branch here are not counted.
        if (const auto* line = object->get_if<model::DesignPolyline>()) ++(line->closed ? closed : open);
        else if (object->get_if<model::DesignPoint>()) ++points;
        else if (object->get_if<model::DesignText>()) ++texts;
    }
    std::string out;
    // Adds one count with its noun and leaves zero counts out. Two closed polylines, one open one
    // and one point give "2 polylines, 1 string, 1 point selected".
    auto part = [&](std::uint64_t n, std::string_view noun) {
        if (n == 0) return;
        if (!out.empty()) out += ", ";
        out += fmt::format("{} {}{}", n, noun, n == 1 ? "" : "s");
    };
    part(closed, "polyline");
    part(open, "string");
    part(points, "point");
    part(texts, "text object");
    // Nothing was counted, so the plain number of ids is given instead of an empty list.
    if (out.empty()) return fmt::format("{} objects selected", objects.size());
    return out + " selected";
}

std::uint64_t terrain_tin_dialog_target(const App& app, std::uint64_t n) {
    const auto& d = app.dialogs.terrain_tin;
    // With fewer than four points all of them are used, whatever the budget says. Past this line n
    // is at least 4, so the floor of 3 further down cannot exceed the point count.
    if (n < 4) return n;
    std::uint64_t v = d.vertex_count;
    if (d.budget_by_percentage) {
        // clamp would let a NaN through, and converting that to an integer is undefined, so it
        // counts as 0 percent.
        const double p = std::isnan(d.percentage) ? 0.0 : std::clamp(d.percentage, 0.0, 100.0);
        // For example, 0.125 percent of 1,000,000 points gives 1,250.
        const double scaled = std::round(p * static_cast<double>(n) / 100.0);
        // A double outside the integer's range must not be cast. As a double the literal is
        // rounded up to 2 to the power of 64, so the test catches the values that would not fit.
        v = scaled <= 0.0 ? 0
            : scaled >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                               : static_cast<std::uint64_t>(scaled);
    }
    // The budget is capped at the number of points, then raised to 3 if it was smaller: 0.001
    // percent of 10,000 points rounds to 0 and becomes 3.
    std::uint64_t t = v < n ? v : n;
    if (v < 3) t = 3;
    return t;
}

std::uint64_t terrain_tin_memory_estimate(const App& app, std::uint64_t target) {
    const auto& d = app.dialogs.terrain_tin;
    // Products and sums stop at this largest value instead of wrapping round. A wrapped result
    // could come out small and enable Generate for a budget far above the limit.
    const std::uint64_t big = std::numeric_limits<std::uint64_t>::max();
    auto mul = [&](std::uint64_t a, std::uint64_t b) {
        std::uint64_t r = 0;
        return __builtin_mul_overflow(a, b, &r) ? big : r;
    };
    auto add = [&](std::uint64_t a, std::uint64_t b) {
        std::uint64_t r = 0;
        return __builtin_add_overflow(a, b, &r) ? big : r;
    };
    // For a target of 1,000,000 and detail 4 this is 1,360,000,000 + 48,000,000 = 1,408,000,000
    // bytes, shown as 1.3 GB. A detail of 0 counts as 1. The uniform grid below does not use the
    // detail and comes to 148 bytes per vertex.
    if (d.adaptive) return add(mul(mul(target, std::max<std::uint32_t>(d.candidate_detail, 1)), 340), mul(target, 48));
    return add(mul(target, 100), mul(target, 48));
}

std::string memory_size_text(std::uint64_t bytes) {
    // One GB is counted as 1,073,741,824 bytes here, so the two memory limits read as 6.0 GB and
    // 48.0 GB.
    return fmt::format("{:.1f} GB", static_cast<double>(bytes) / 1073741824.0);
}

// The result says whether the Create Triangulation window was drawn in this call, also when the
// function leaves early for a surface pick. The order of the blocks decides which windows stay
// visible during such a pick.
bool show_surface_dialogs(tk::Region& root, App& app, const ProjectOverview& overview, std::vector<Command>& commands) {
    auto& d = app.dialogs;
    bool create_shown = false;
    if (d.create_triangulation.open) {
        create_shown = true;
        // A local flag, because this dialog is closed by its frame action and not by clearing the
        // open field.
        bool open = true;
        dialog_window(root, "Create Triangulation", open, 370.0f, 400.0f,
                      [&](tk::Region& region) { create_triangulation_dialog(region, app, commands); });
        if (!open) close_create_triangulation_dialog(app);
    }
    if (d.triangulation_failure) {
        bool open = true;
        bool close = false;
        // The body works on a copy, and the stored report is dropped only after the window has
        // been drawn.
        const TriangulationFailureReport report = *d.triangulation_failure;
        dialog_window(root, "Triangulation Failed", open, 340.0f, 400.0f, [&](tk::Region& region) {
            close = triangulation_failed_dialog(region, report, commands);
        });
        if (close || !open) d.triangulation_failure.reset();
    }
    // Comes ahead of the pick check below, so this window stays visible during a surface pick; it
    // takes a point cloud and has no surface input.
    if (d.terrain_tin.open)
        dialog_window(root, "Generate Terrain TIN", d.terrain_tin.open, 400.0f, 400.0f,
                      [&](tk::Region& region) { terrain_tin_dialog(region, app, overview, commands); });

    // While a surface pick runs, the dialogs with surface inputs make way for its prompt.
    if (d.surface_pick) {
        bool open = true;
        dialog_window(root, "Pick from View", open, 280.0f, 400.0f, [&](tk::Region& region) { pick_surface_prompt(region, app); });
        // The cross on the prompt does the same as its Cancel Pick button.
        if (!open) cancel_surface_pick(app);
        return create_shown;
    }
    // Built once per call and shared by the dialogs below, so they all offer the same surfaces in
    // this frame.
    const std::vector<SurfaceChoice> choices = loaded_surface_choices(overview);
    if (d.slice_by_z.open)
        dialog_window(root, "Slice Triangulation by Z Range", d.slice_by_z.open, 430.0f, 450.0f,
                      [&](tk::Region& region) { slice_by_z_dialog(region, app, choices, commands); });
    if (d.clip_surface.open) {
        // Runs before both branches because each of them reads picked_boundary.
        commands::dialogs::check_clip_boundary(app);
        // The polyline prompt takes the place of the clip window alone; the dialogs further down
        // are still drawn.
        if (d.closed_polyline_pick) {
            bool open = true;
            dialog_window(root, "Pick Polyline", open, 280.0f, 400.0f,
                          [&](tk::Region& region) { pick_polyline_prompt(region, app); });
            // The cross on this prompt ends the clip dialog as a whole, whereas Cancel Pick goes
            // back to it.
            if (!open) {
                d.clip_surface.open = false;
                d.closed_polyline_pick = false;
                d.status_hint.reset();
                set_hovered_polyline(app, std::nullopt);
            }
        } else if (dialog_window(root, "Clip Surface by Polyline", d.clip_surface.open, 430.0f, 450.0f, [&](tk::Region& region) {
                       clip_by_polyline_dialog(region, app, choices, commands);
                   })) {
            // The cross does not pass through the cancel callback of commit_row, so the hovered
            // polyline is cleared here as well.
            set_hovered_polyline(app, std::nullopt);
        }
    }
    if (d.trim_to_topology.open)
        dialog_window(root, "Trim to Topology", d.trim_to_topology.open, 430.0f, 450.0f,
                      [&](tk::Region& region) { trim_to_topology_dialog(region, app, choices, commands); });
    if (d.cut_pit_shell.open)
        dialog_window(root, "Cut Topology with Pit Shell", d.cut_pit_shell.open, 430.0f, 450.0f,
                      [&](tk::Region& region) { pit_shell_cut_dialog(region, app, choices, commands); });
    if (d.merge_shell.open)
        dialog_window(root, "Merge Shell into Topology", d.merge_shell.open, 430.0f, 450.0f,
                      [&](tk::Region& region) { merge_shell_dialog(region, app, choices, commands); });
    if (d.contours.open)
        dialog_window(root, "Generate Contour Lines", d.contours.open, 492.0f, 512.0f,
                      [&](tk::Region& region) { contour_lines_dialog(region, app, overview, choices, commands); });
    return create_shown;
}

}  // namespace vantric::app::ui::dialogs
