/*
 * Draws the floating parameter panels of the edit tools and turns their buttons into commands.
 * show_edit_tool_panels first queues a Begin command for certain active tools whose panel is not
 * open, then shows each panel whose state calls for it, with `panel` wrapping a body function in a
 * tool window. The bodies edit the parameters under app.tools.edit in place, so later rows and
 * later calls see the new values at once. Applying and cancelling are appended to `out` instead
 * and are not carried out here; only the Relimit body also changes its own picking and open flags
 * directly.
 */
#include "app/ui/shell/edit_tool_panels.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/app_state.h"
#include "app/commands/design/geometry_tools.h"
#include "ui/dialogs/dialog_button.h"
#include "ui/dialogs/format_tabs.h"
#include "ui/dialogs/labelled_rows.h"
#include "ui/shell/frames.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::shell {

namespace {

namespace widgets = vantric::ui::dialogs;
namespace vs = vantric::ui::shell;
namespace tk = vantric::ui::toolkit;

using vantric::app::commands::Command;
using vantric::app::commands::CommandKind;

// Finite bounds for fields and widths that have no practical limit. For floating point, max()
// negated is the lowest finite value, so -largest to largest spans every finite number.
constexpr double largest = std::numeric_limits<double>::max();
constexpr float largest_width = std::numeric_limits<float>::max();

// ImGui's own item spacing comes on top of `points`, because the Dummy counts as an item.
void vertical_gap(float points) { ImGui::Dummy(ImVec2(0.0f, points)); }

// Passing the text through "%s" prints a percent sign in it as it stands instead of reading it as
// a format.
void wrapped(const char* text) { ImGui::TextWrapped("%s", text); }

constexpr auto primary = widgets::DialogButtonStyle::Primary;
constexpr auto secondary = widgets::DialogButtonStyle::Secondary;

// The foot row of a panel, laid out from the right edge leftwards: the first button listed is the rightmost.
// Returns the index of the clicked one.
std::optional<std::size_t> foot_buttons(std::initializer_list<widgets::DialogButton> buttons) {
    // The index counts in list order, so callers test 0 for the first button and 1 for the second.
    // With no click the result is empty, and an empty optional never equals 0u or 1u, so they need
    // no separate check.
    const std::vector<widgets::DialogButton> row(buttons);
    return widgets::right_to_left_buttons(row, ImGui::GetContentRegionAvail().x);
}

// A row of choices drawn as buttons side by side, the current one selected; returns the clicked index.
std::optional<std::size_t> choice_row(std::initializer_list<const char*> captions, std::size_t current) {
    std::optional<std::size_t> clicked;
    std::size_t i = 0;
    for (const char* caption : captions) {
        if (i > 0) ImGui::SameLine();
        // The third field enables the button and the fourth marks it as the selected one.
        if (widgets::dialog_button({caption, 82.0f, true, i == current, widgets::DialogButtonStyle::Secondary}).clicked)
            clicked = i;
        ++i;
    }
    return clicked;
}

// A labelled row whose value area holds mutually exclusive options, left to right, each a button just wide
// enough for its caption, the current one selected. Sized to their captions, the options leave the label cell
// room for the caption and its help marker even in the narrow fixed-width panels. Returns the clicked index.
std::optional<std::size_t> option_row(const char* caption, const char* help, std::initializer_list<const char*> options,
                                      std::size_t current) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float width = 0.0f;
    // Adds each button's width and one gap; the line below takes off the gap after the last.
    // Widths of 60, 50 and 40 with a spacing of 8 give 174 − 8 = 166. The minimum of 0 matches the
    // one given to the buttons below, so the area reserved fits what is drawn.
    for (const char* option : options) width += widgets::dialog_button_width(ImGui::CalcTextSize(option).x, 0.0f, largest_width) + spacing;
    width = std::max(width - spacing, 0.0f);
    std::optional<std::size_t> clicked;
    widgets::labelled_row(
        caption, std::string(help), std::nullopt, [&](float) { return width; },
        [&](float, float) {
            // This callback draws the value area and reports the click through the captured
            // `clicked`, which is read once labelled_row has returned.
            std::size_t i = 0;
            for (const char* option : options) {
                if (i > 0) ImGui::SameLine(0.0f, spacing);
                if (widgets::dialog_button({option, 0.0f, true, i == current, secondary}).clicked) clicked = i;
                ++i;
            }
            // The row reports a change only for a different option, but option_row still returns a
            // click on the current one. Callers for whom that matters compare the index
            // themselves.
            return clicked.has_value() && *clicked != current;
        });
    return clicked;
}

// Works through three states: no source, a source with a vertex still to pick, and both vertices
// picked. The parameter rows appear only in the last, and `complete` also governs Apply and Enter.
void bezier_panel(tk::Region& body, App& app, std::vector<Command>& out) {
    auto& bezier = app.tools.edit.bezier;
    const bool complete = bezier.start_vertex && bezier.end_vertex;
    if (!bezier.source) {
        wrapped("Click an open or closed polyline to begin.");
    } else if (!complete) {
        wrapped(bezier.start_vertex ? "Click the second vertex of the replacement span."
                                    : "Click a vertex to start the replacement span.");
    } else {
        widgets::labelled_row_integer("", "Segments",
                                      "Number of line segments used to approximate the curve between the two selected vertices.",
                                      std::nullopt, bezier.segment_count, 2, 64, 0.1f);
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        // Two vertices split a closed polyline into two paths, while an open one has a single path
        // between them and so gets no choice.
        if (bezier.source_closed) {
            std::optional<std::size_t> chosen;
            widgets::labelled_row(
                "Replace path",
                std::string("Choose which of the two polyline paths between the selected vertices will be replaced. "
                            "Length includes elevation and curved edges."),
                std::nullopt, [&](float) { return 2 * 82.0f + spacing; },
                [&](float, float) {
                    // The row's value area is sized for these two 82-point buttons and one gap, so
                    // the figures belong together with the width in choice_row.
                    chosen = choice_row({"Shortest", "Longest"}, bezier.use_longest_path ? 1 : 0);
                    return chosen.has_value();
                },
                &bezier.use_longest_path);
            // A click on the path already in use must not get in here, or the ends would be
            // swapped without the path changing.
            if (chosen && (*chosen == 1) != bezier.use_longest_path) {
                // The other path between the same vertices: the curve keeps its shape on it.
                bezier.use_longest_path = *chosen == 1;
                // The control points change places together with the vertices, so each stays with
                // the vertex it belonged to.
                std::swap(bezier.start_vertex, bezier.end_vertex);
                std::swap(bezier.control_points[0], bezier.control_points[1]);
            }
        }
        // Three coordinate fields side by side, 4 points apart, in the row's value area.
        const float field = (270.0f - 2.0f * spacing) / 3.0f;
        // With an item spacing of 6, a field is (270 − 12) / 3 = 86 points wide and the value area
        // 3 × 86 + 8 = 266, the 8 being the two gaps of 4.
        for (std::size_t i = 0; i < 2; ++i) {
            auto& c = bezier.control_points[i];
            // Edited as a copy, so the point can be checked as a whole before it is stored.
            double values[3] = {c.x, c.y, c.z};
            widgets::labelled_row(
                i == 0 ? "Control point 1" : "Control point 2",
                std::string(i == 0 ? "World X, Y and Z coordinates of the first Bezier control point."
                                   : "World X, Y and Z coordinates of the second Bezier control point."),
                std::nullopt, [&](float) { return 3 * field + 8.0f; },
                [&](float, float) {
                    bool changed = false;
                    for (int axis = 0; axis < 3; ++axis) {
                        // The three fields share the label "##c"; the axis number on the id stack
                        // is what tells them apart.
                        ImGui::PushID(axis);
                        ImGui::SetNextItemWidth(field);
                        const char* format = axis == 0 ? "X %.3f" : axis == 1 ? "Y %.3f" : "Z %.3f";
                        // With `|=` the call is made even when an earlier axis has changed; a
                        // short-circuiting `||` would leave the remaining fields undrawn in that
                        // frame.
                        changed |= ImGui::DragScalar("##c", ImGuiDataType_Double, &values[axis], 0.1f, nullptr, nullptr, format);
                        if (axis < 2) ImGui::SameLine(0.0f, 4.0f);
                        ImGui::PopID();
                    }
                    return changed;
                },
                &c);
            // One infinite or NaN coordinate rejects the whole edit, and the control point keeps
            // its former position.
            if (std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2])) c = {values[0], values[1], values[2]};
        }
    }
    vertical_gap(4);
    // Enter is consumed only once both vertices are set, so before that the key press is left for
    // others.
    const bool enter = complete && body.consume_enter();
    const auto clicked = foot_buttons({{"Apply", 72.0f, complete, false, primary}, {"Cancel", 72.0f, true, false, secondary}});
    // Enter counts as Apply, and Apply takes precedence if Cancel is clicked in the same frame.
    if (clicked == 0u || enter) {
        out.emplace_back(CommandKind::ApplyBezierCurve);
    } else if (clicked == 1u) {
        out.emplace_back(CommandKind::CancelBezierCurve);
    }
}

// Takes no region and therefore reads no keys: unlike the Bezier panel, this one is applied by its
// button alone.
void chamfer_panel(App& app, std::vector<Command>& out) {
    auto& chamfer = app.tools.edit.chamfer;
    if (!chamfer.corner) {
        wrapped("Click a corner on a closed polyline.");
    } else {
        widgets::labelled_row_integer("", "Segments",
                                      "Number of straight segments used to approximate the rounded corner. Use 1 for a straight chamfer.",
                                      std::nullopt, chamfer.segments, 1, 64, 0.1f);
        // A limit that is infinite or NaN is replaced by the largest finite double, which gives
        // the field and the clamp below a usable upper end.
        const double limit = std::isfinite(chamfer.radius_limit) ? chamfer.radius_limit : largest;
        // Edited as a copy, so chamfer.radius only receives a finite value between 0 and the
        // limit: a NaN becomes 0, and 5 under a limit of 3 becomes 3.
        double radius = chamfer.radius;
        widgets::labelled_row_float("", "Radius", "Corner radius, limited so the replacement cannot pass adjacent vertices.",
                                    std::nullopt, 0.0, limit, radius, 0.05, 2);
        // A limit that shrank since the last frame shrinks the stored radius too.
        chamfer.radius = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, limit);
    }
    vertical_gap(4);
    // Tests the radius as the field shows it, with two decimals: 0.004 rounds to 0.00 and keeps
    // Apply off, while 0.006 rounds to 0.01 and allows it.
    const bool radius_shown = std::round(chamfer.radius * 100.0) > 0.0;
    const auto clicked = foot_buttons({{"Apply", 72.0f, chamfer.corner.has_value() && radius_shown, false, primary},
                                       {"Cancel", 72.0f, true, false, secondary}});
    if (clicked == 0u) out.emplace_back(CommandKind::ApplyChamfer);
    if (clicked == 1u) out.emplace_back(CommandKind::CancelChamfer);
}

// The order of the rows matters: the chosen measure sets the caption and range of the value row,
// and the request is built last, from everything edited above it.
void offset_panel(tk::Region& body, App& app, std::vector<Command>& out) {
    auto& offset = app.tools.edit.offset;
    if (widgets::labelled_row_float("°", "Angle",
                                    "Slope angle of the offset. Positive and negative angles move the copy above or below the "
                                    "source as it moves sideways.",
                                    70.0f, -90.0, 90.0, offset.angle, 0.5, 2)
            .changed)
        offset.angle = std::clamp(offset.angle, -90.0, 90.0);
    vertical_gap(4);
    // Taken before the Measure row, so the Height mode row appears on the call after Height is
    // chosen.
    const bool height = offset.measure == OffsetMeasure::HeightRelative || offset.measure == OffsetMeasure::HeightAbsolute;
    // Three buttons cover four measures: both height measures map to index 2, and the Height mode
    // row tells them apart.
    const std::size_t measure = offset.measure == OffsetMeasure::SlopeDistance ? 0 : offset.measure == OffsetMeasure::Horizontal ? 1 : 2;
    // The comparison with `measure` keeps Absolute RL intact: without it, a click on the already
    // selected Height would set the measure back to relative.
    if (const auto chosen = option_row("Measure",
                                       "Choose whether the entered value is distance along the slope, horizontal width, or "
                                       "vertical height.",
                                       {"Distance", "Width", "Height"}, measure);
        chosen && *chosen != measure)
        offset.measure = *chosen == 0 ? OffsetMeasure::SlopeDistance : *chosen == 1 ? OffsetMeasure::Horizontal : OffsetMeasure::HeightRelative;
    if (height) {
        const std::size_t mode = offset.measure == OffsetMeasure::HeightAbsolute ? 1 : 0;
        if (const auto chosen = option_row("Height mode",
                                           "Relative applies a vertical change to every point. Absolute RL projects every "
                                           "point onto one target elevation.",
                                           {"Relative (+/-)", "Absolute RL"}, mode))
            offset.measure = *chosen == 1 ? OffsetMeasure::HeightAbsolute : OffsetMeasure::HeightRelative;
    }
    vertical_gap(4);
    const char* caption = offset.measure == OffsetMeasure::SlopeDistance ? "Distance along slope"
                          : offset.measure == OffsetMeasure::Horizontal  ? "Horizontal distance"
                          : offset.measure == OffsetMeasure::HeightRelative ? "Height change"
                                                                            : "Target RL";
    // Evaluated again because either row above may have changed the measure during this call;
    // `height` still holds the earlier answer.
    const bool heights = offset.measure == OffsetMeasure::HeightRelative || offset.measure == OffsetMeasure::HeightAbsolute;
    // Only the height measures accept negative values; distances along the slope and horizontal
    // widths start at 0.
    widgets::labelled_row_float("m", caption, "The value is interpreted using the selected Measure and Height mode.",
                                std::nullopt, heights ? -largest : 0.0, largest, offset.value, 0.1, 2);
    widgets::labelled_row_toggle("Collide with Triangulation",
                                 "Stop the generated offset where its path first meets a visible triangulation.", offset.collide);
    vertical_gap(8);
    // One result serves three purposes: its error is the message shown, its presence enables "Pick
    // Side", and its value becomes the command's payload. What is queued is thus exactly what was
    // checked.
    const auto request = vantric::app::commands::design::offset_request_from_panel(app);
    if (!request) {
        // Why "Pick Side" is off, so the user knows what to change.
        ImGui::TextWrapped("%s", request.error().message().c_str());
    }
    // While the request is in error, Enter is not consumed.
    const bool enter = request.has_value() && body.consume_enter();
    const auto clicked = foot_buttons({{"Pick Side", 72.0f, request.has_value(), false, secondary},
                                       {"Cancel", 72.0f, true, false, secondary}});
    // The request is tested here as well because dereferencing it is valid only when it holds a
    // value.
    if ((clicked == 0u || enter) && request) {
        out.emplace_back(CommandKind::StartOffsetPreview, *request);
    } else if (clicked == 1u) {
        out.emplace_back(CommandKind::CancelOffset);
    }
}

// Serves two ways of working. The length modes show their fields and queue the command from here,
// whereas Intersect has its target and side picked with the mouse, so its first button only sets
// flags and closes the panel.
void relimit_panel(App& app, std::vector<Command>& out) {
    auto& relimit = app.tools.edit.relimit;
    // The enum value doubles as the option index, here and in the cast back below, so the captions
    // must stay in the order of model::RelimitMode.
    const auto mode = static_cast<std::size_t>(relimit.mode);
    if (const auto chosen = option_row("Mode",
                                       "Intersect moves one endpoint to another line. Absolute sets the final line length. "
                                       "Relative adds or subtracts length.",
                                       {"Intersect", "Absolute length", "Relative (+/-)"}, mode);
        chosen && *chosen != mode) {
        relimit.mode = static_cast<model::RelimitMode>(*chosen);
        // Called after the mode is stored, since it receives only the app and has to find the new
        // mode there.
        vantric::app::commands::design::relimit_length_follow_choice(app);
        // Changing to Intersect starts again at picking a target; clearing choosing_side drops a
        // side choice left half done.
        if (relimit.mode == model::RelimitMode::Intersect) {
            relimit.waiting_for_target = true;
            relimit.choosing_side = false;
        }
    }
    vertical_gap(4);
    // Read after the Mode row, so a switch changes the fields and the button caption within the
    // same call.
    const bool length_mode = relimit.mode != model::RelimitMode::Intersect;
    if (length_mode) {
        widgets::labelled_row_float("m", relimit.mode == model::RelimitMode::AbsoluteLength ? "New length (m)" : "Delta length (m, use + or -)",
                                    "The selected start or end point moves along the line direction; the opposite endpoint stays fixed.",
                                    std::nullopt, -largest, largest, relimit.length, 0.1, 2);
        if (const auto chosen = option_row("Move which end", "Select the endpoint that changes; the other endpoint remains fixed.",
                                           {"Start", "End"}, relimit.length_at_end ? 1 : 0))
            relimit.length_at_end = *chosen == 1;
    } else if (relimit.waiting_for_target) {
        wrapped("Click the line to intersect with…");
    } else if (relimit.choosing_side) {
        wrapped("Hover to choose which end to move, then click to confirm.");
        // ImVec4 takes channels from 0 to 1, hence the divisions by 255.
        ImGui::TextColored(ImVec4(220.0f / 255.0f, 180.0f / 255.0f, 0.0f, 1.0f), "%s",
                           relimit.hovered_at_end ? "Moving: End endpoint" : "Moving: Start endpoint");
    }
    vertical_gap(8);
    const auto clicked = foot_buttons({{length_mode ? "Apply" : "Apply and Pick Target", 72.0f, true, false, primary},
                                       {"Cancel", 72.0f, true, false, secondary}});
    // Apply is enabled at all times, so the conditions are tested on the click: without a source
    // or with a length that is not finite, nothing is queued and the panel stays open.
    if (clicked == 0u && length_mode) {
        if (std::isfinite(relimit.length) && relimit.source) {
            out.emplace_back(CommandKind::RelimitLine,
                             vantric::app::commands::payload::Relimit{*relimit.source, relimit.length,
                                                                      static_cast<std::uint32_t>(relimit.mode)});
            relimit.panel_open = false;
        }
    } else if (clicked == 0u) {
        // No command is queued at this point. The panel closes for the pick in the scene, and
        // waiting_for_target also keeps show_edit_tool_panels from queueing BeginRelimit for the
        // closed panel.
        relimit.panel_open = false;
        relimit.waiting_for_target = true;
    } else if (clicked == 1u) {
        out.emplace_back(CommandKind::CancelRelimit);
    }
}

// The fields write straight into the tool's state, while the bench count is fitted to its current
// limit before its row is drawn.
void batter_berm_panel(App& app, std::vector<Command>& out) {
    auto& bench = app.tools.edit.batter_berm;
    widgets::labelled_row_float("m", "Berm width", "Horizontal width of each flat berm between successive batters.", 120.0f,
                                0.1, 500.0, bench.berm_width, 0.1, 2);
    widgets::labelled_row_float("", "Batter angle (°)", "Slope angle of each batter face, measured from horizontal.", 120.0f,
                                1.0, 89.0, bench.batter_angle, 0.5, 1);
    widgets::labelled_row_float("m", "Bench height", "Vertical rise or fall of each bench before the next berm is created.",
                                120.0f, 0.1, 500.0, bench.bench_height, 0.1, 2);
    // A limit of 0 needs its own branch, because std::clamp is undefined when the lower bound, 1,
    // exceeds the upper. Otherwise the count follows the limit: 8 becomes 5 when only 5 are
    // possible, and a count of 0 returns to 1.
    if (bench.bench_count_possible == 0) {
        bench.bench_count = 0;
    } else {
        bench.bench_count = std::clamp<std::uint32_t>(bench.bench_count, 1, bench.bench_count_possible);
    }
    // With no bench possible the row is still drawn, greyed out and with the range 0 to 0, so the
    // rows below do not jump. BeginDisabled and EndDisabled must be paired whatever the condition
    // is.
    ImGui::BeginDisabled(bench.bench_count_possible == 0);
    widgets::labelled_row_integer("", "Benches",
                                  "Number of complete batter-and-berm levels. The maximum is limited to the deepest level that "
                                  "preserves the specified geometry.",
                                  std::nullopt, bench.bench_count, bench.bench_count_possible == 0 ? 0 : 1,
                                  bench.bench_count_possible, 1.0f);
    ImGui::EndDisabled();
    // The two choices share the value column, so they line up with the fields above.
    widgets::labelled_row(
        "Type", std::string("Pit steps inward and down; Stockpile steps inward and up."), std::nullopt,
        [](float width) { return width; },
        [&](float width, float) {
            // The two buttons split the width left after one gap: 270 points with a spacing of 8
            // give 131 each.
            const float each = std::max((width - ImGui::GetStyle().ItemSpacing.x) * 0.5f, 1.0f);
            const bool pit = widgets::dialog_button({"Pit", each, true, !bench.upward}).clicked;
            ImGui::SameLine();
            const bool stockpile = widgets::dialog_button({"Stockpile", each, true, bench.upward}).clicked;
            // Applied after both buttons are drawn, so exactly one of them is highlighted in the
            // frame of the click.
            if (pit) bench.upward = false;
            if (stockpile) bench.upward = true;
            return pit || stockpile;
        },
        &bench.upward);
    vertical_gap(8);
    // This panel only reads the preview; while it is empty there is nothing to apply and the
    // button stays off.
    const auto clicked = foot_buttons({{"Apply", 72.0f, !bench.preview.empty(), false, primary},
                                       {"Cancel", 72.0f, true, false, secondary}});
    if (clicked == 0u) out.emplace_back(CommandKind::ApplyBatterBerm);
    if (clicked == 1u) out.emplace_back(CommandKind::CancelBatterBerm);
}

// What the current drape stage picks: the selected design objects, then the selected triangulations.
std::size_t drape_selection_count(const App& app) {
    // Stage 1 counts triangulations and any other stage design objects. The selection may hold
    // both: with three design objects and one triangulation the count is 3, and 1 at stage 1.
    const auto wanted = app.tools.edit.drape.stage == 1 ? model::EntityKind::Triangulation : model::EntityKind::DesignObject;
    return static_cast<std::size_t>(std::count_if(app.items.selection.begin(), app.items.selection.end(),
                                                  [&](const model::ItemKey& key) { return key.kind == wanted; }));
}

void drape_panel(App& app, std::vector<Command>& out) {
    // Counted anew on each call, so the text and the button follow the selection without any
    // stored state.
    const std::size_t count = drape_selection_count(app);
    ImGui::Text("%zu selected", count);
    vertical_gap(6);
    // Selected items of the other kind do not count, so a selection made up of them alone keeps
    // the button off.
    if (foot_buttons({{"Confirm Selection", 72.0f, count != 0, false, primary}}) == 0u)
        out.emplace_back(CommandKind::ConfirmDrapeSelection);
}

// The bodies passed in are lambdas that capture the caller's locals by reference, so they may only
// run during show() and must not be kept for later.
void panel(tk::Region& root, const vs::Rect& scene, const char* id, const char* title, float min_width, float max_width,
           const std::function<void(tk::Region&)>& body) {
    auto window = vs::ToolPanelWindow::make(id, title, scene);
    window.min_width = min_width;
    window.max_width = max_width;
    window.show(root, body);
}

}  // namespace

void show_edit_tool_panels(tk::Region& root, App& app, const vs::Rect& scene, std::vector<Command>& out) {
    const ToolKind tool = app.tools.active_tool;
    auto& edit = app.tools.edit;
    // The command is only queued, so this condition holds again on each call until panel_open is
    // set or the tool changes.
    if (tool == ToolKind::BatterBerm && !edit.batter_berm.panel_open) out.emplace_back(CommandKind::BeginBatterBerm);
    // Relimit closes its panel while the user picks in the scene. The three picking flags are
    // therefore tested too; otherwise the tool would be begun again in the middle of a pick.
    if (tool == ToolKind::Relimit && !edit.relimit.panel_open && !edit.relimit.waiting_for_source &&
        !edit.relimit.waiting_for_target && !edit.relimit.choosing_side)
        out.emplace_back(CommandKind::BeginRelimit);
    // A running preview counts as begun even when its panel is closed, so BeginOffset is not
    // queued on top of it.
    if (tool == ToolKind::Offset && !edit.offset.panel_open && !edit.offset.preview_active)
        out.emplace_back(CommandKind::BeginOffset);

    // The tests are independent, not an else-if chain, so more than one panel can show. Bezier,
    // Offset, Relimit and Batter-Berms go by their own state, whatever tool is active; Chamfer and
    // Drape go by the active tool.
    if (edit.bezier.panel_open)
        panel(root, scene, "bezier_panel", "Bezier Curve", 400, 320, [&](tk::Region& body) { bezier_panel(body, app, out); });
    if (tool == ToolKind::Chamfer)
        panel(root, scene, "chamfer_panel", "Chamfer", 200, 320, [&](tk::Region&) { chamfer_panel(app, out); });
    // An open panel without sources is not drawn, yet its panel_open flag still holds back another
    // BeginOffset.
    if (edit.offset.panel_open && !edit.offset.sources.empty())
        panel(root, scene, "offset_element_panel", "Offset Element", 350, 320,
              [&](tk::Region& body) { offset_panel(body, app, out); });
    // Equal limits keep the width at 335 points while the rows change from mode to mode.
    if (edit.relimit.panel_open)
        panel(root, scene, "relimit_line_panel", "Relimit Line", 335, 335, [&](tk::Region&) { relimit_panel(app, out); });
    // The flag alone is not enough: until a source is set, nothing is drawn.
    if (edit.batter_berm.panel_open && edit.batter_berm.source)
        panel(root, scene, "batter_berm_panel", "Generate Batter-Berms", 310, 320,
              [&](tk::Region&) { batter_berm_panel(app, out); });
    // Drape has no open flag here: its panel stays for as long as the tool is active, and the
    // stage decides what it counts.
    if (tool == ToolKind::Drape)
        panel(root, scene, "drape_to_topology_panel", "Drape to Topology", 280, 320,
              [&](tk::Region&) { drape_panel(app, out); });
}

}  // namespace vantric::app::ui::shell
