/*
 * Draws the bodies of two block-model dialogs in immediate mode: each frame reads the dialog
 * state, writes edits straight back into it and appends one command when the user confirms. Both
 * bodies draw their rows first and decide afterwards whether Create is enabled, so the decision
 * sees this frame's edits. A shared button row then reports Create or Cancel; Cancel clears the
 * open flag here, while Create only queues the command and leaves the dialog open. Ids and names
 * are what the state holds between frames, so the collection, model and field pointers are looked
 * up again in each frame and must not be kept.
 */
#include "app/ui/dialogs/kriging_dialog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_state.h"
#include "app/commands/dialogs/kriging_dialog_commands.h"
#include "common/utf8_text.h"
#include "model/block_model/kriging.h"
#include "ui/dialogs/dialog_button.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/dialogs/fitted_rows.h"
#include "ui/dialogs/hint_box.h"
#include "ui/dialogs/labelled_rows.h"
#include "ui/dialogs/option_list.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::dialogs {
namespace {

namespace widgets = vantric::ui::dialogs;
using commands::Command;
using commands::CommandKind;
using model::drill_hole::DrillField;
using model::drill_hole::DrillHoleCollection;
using widgets::Option;

// Largest finite double, used as the open end of the numeric rows. Being finite, it lets a clamp
// turn an infinite value into a number, which the true infinity would not.
constexpr double unlimited = std::numeric_limits<double>::max();
// Used twice: for the space the button row takes up and for the height kept free below the
// scrolling rows. A change here moves both together.
constexpr float button_row_height = 24.0f;
const std::optional<std::string> no_hint;


// Resolves an id to a pointer into the list, or null when the id is unset, absent or names a
// collection that is not usable. The pointer holds only as long as the list is left unchanged.
const DrillHoleCollection* find_collection(const std::vector<DrillHoleCollection>& list,
                                           std::optional<model::DrillHoleId> id) {
    if (!id) return nullptr;
    for (const auto& c : list)
        if (c.id == *id && commands::dialogs::kriging_collection_usable(c)) return &c;
    return nullptr;
}

// Gives the numeric fields in dataset order, as pointers into the collection's own dataset. A null
// collection, or one without a dataset, gives an empty list, so callers need no check of their
// own.
std::vector<const DrillField*> numeric_fields(const DrillHoleCollection* collection) {
    std::vector<const DrillField*> out;
    if (!collection || !collection->dataset) return out;
    for (const DrillField& f : collection->dataset->fields)
        if (f.is_numeric()) out.push_back(&f);
    return out;
}

// One row of three drag values "X ", "Y ", "Z " over the row's value column.
widgets::RowResponse labelled_xyz_row(std::string_view caption, std::string_view hint, std::array<double, 3>& values,
                                      double low, double high) {
    return widgets::labelled_row(
        caption, std::string(hint), std::nullopt, [](float width) { return width; },
        [&](float width, float) {
            // The three values share the row's width less two gaps, but none gets narrower than
            // 36. With a gap of 8, a width of 256 gives (256 - 16) / 3 = 80 each; a width of 100
            // would give 28, so 36 is used and the row runs past its column.
            const float spacing = ImGui::GetStyle().ItemSpacing.x;
            const float each = std::max((width - 2.0f * spacing) / 3.0f, 36.0f);
            static constexpr const char* prefixes[3] = {"X %.3f", "Y %.3f", "Z %.3f"};
            bool changed = false;
            for (int axis = 0; axis < 3; ++axis) {
                if (axis > 0) ImGui::SameLine(0.0f, spacing);
                // The three drag fields share the label "##axis"; the pushed axis number is what
                // keeps their ImGui ids apart.
                ImGui::PushID(axis);
                // A value already outside the range is shown held to it but kept until the user edits it.
                double shown = std::isnan(values[axis]) ? low : std::clamp(values[axis], low, high);
                // NaN needed its own test above because std::clamp would hand it back unchanged.
                // The comparison with the stored value below reports a change only for a real
                // difference; NaN differs from everything, so the first edit replaces it.
                ImGui::SetNextItemWidth(each);
                if (ImGui::DragScalar("##axis", ImGuiDataType_Double, &shown, 1.0f, &low, &high, prefixes[axis],
                                      ImGuiSliderFlags_AlwaysClamp) &&
                    shown != values[axis]) {
                    values[axis] = shown;
                    changed = true;
                }
                ImGui::PopID();
            }
            return changed;
        },
        &values);
}

// The button row, right to left: the committing button first. Returns which fired (0 create, 1 cancel).
std::optional<int> create_cancel_row(vantric::ui::toolkit::Region& region, bool can_create) {
    // Buttons are placed from the right edge inwards. In a row 300 wide with a gap of 8 and both
    // buttons 72 wide, Create covers 228 to 300 and Cancel 148 to 220.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 row = ImGui::GetCursorScreenPos();
    float right = row.x + width;
    std::optional<int> fired;
    const struct {
        const char* caption;
        widgets::DialogButtonStyle style;
        bool enabled;
    } buttons[2] = {{"Create", widgets::DialogButtonStyle::Primary, can_create},
                    {"Cancel", widgets::DialogButtonStyle::Secondary, true}};
    for (int i = 0; i < 2; ++i) {
        // The width limit is what remains to the left of the previous button, held to at least 1
        // so that a very narrow window never passes a zero or negative limit.
        const float w = widgets::dialog_button_width(ImGui::CalcTextSize(buttons[i].caption).x, 72.0f,
                                                     std::max(right - row.x, 1.0f));
        right -= w;
        ImGui::SetCursorScreenPos(ImVec2(right, row.y));
        // The index in the array is the result code, so the order of the entries must stay Create,
        // then Cancel. The first button to fire wins.
        if (widgets::dialog_button({buttons[i].caption, 72.0f, buttons[i].enabled, false, buttons[i].style}).clicked &&
            !fired)
            fired = i;
        right -= spacing;
    }
    // The buttons were set at absolute positions, so the cursor goes back to the row's start and
    // one dummy item claims the whole row. Without it the layout would continue from wherever the
    // last button ended.
    ImGui::SetCursorScreenPos(row);
    ImGui::Dummy(ImVec2(width, button_row_height));
    // Enter creates only while Create is enabled; both keys are taken so no later dialog sees them.
    const bool enter = widgets::enter_key_pressed(region.context());
    const bool escape = widgets::escape_key_pressed(region.context());
    // A click outranks the keys, and Enter outranks Escape when both arrive in one frame. Enter
    // with Create disabled does nothing, so an Escape in that same frame still cancels.
    if (!fired && enter && can_create) fired = 0;
    if (!fired && escape) fired = 1;
    return fired;
}

// The variable chooser: a combo whose popup has Select all / Clear and one check box per numeric field.
bool estimate_variables_row(KrigingDialog& dialog, const std::vector<const DrillField*>& fields) {
    // The state stores field names, while the closed combo shows the label of a single choice. The
    // name itself stands in when no field in the list matches it.
    std::string preview;
    if (dialog.variables.empty()) {
        preview = "Choose numeric variables";
    } else if (dialog.variables.size() == 1) {
        preview = dialog.variables.front();
        for (const DrillField* f : fields)
            if (f->name == dialog.variables.front()) preview = f->label;
    } else {
        preview = fmt::format("{} variables selected", dialog.variables.size());
    }
    // Captured by reference so that the result outlives the row's callback; the row's own return
    // value is not used. True means the user touched the selection in this frame.
    bool changed = false;
    widgets::labelled_row(
        "Estimate variables",
        std::string("Numeric interval fields to interpolate. Each selected field becomes one block-model variable."),
        std::nullopt, [](float width) { return width; },
        [&](float width, float) {
            ImGui::SetNextItemWidth(width);
            // EndCombo may be called only after BeginCombo returned true, hence the early return
            // while the popup is closed.
            if (!ImGui::BeginCombo("##estimate_variables", preview.c_str())) return false;
            if (ImGui::SmallButton("Select all")) {
                // Emptying the list first avoids duplicates and puts the names in field order,
                // whatever order they were ticked in. This counts as a change even if every field
                // was already chosen.
                dialog.variables.clear();
                for (const DrillField* f : fields) dialog.variables.push_back(f->name);
                changed = true;
            }
            ImGui::SameLine();
            if (ImGui::SmallButton("Clear")) {
                // Must be read before the list is emptied; clearing an empty selection is not a
                // change.
                changed = changed || !dialog.variables.empty();
                dialog.variables.clear();
            }
            ImGui::Separator();
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const DrillField& f = *fields[i];
                // The tick is worked out from the name list in each frame, so the list is the only
                // record of the selection. A newly ticked name goes to the end, which makes the
                // order that of the clicks.
                bool checked = std::find(dialog.variables.begin(), dialog.variables.end(), f.name) != dialog.variables.end();
                // The index serves as the id because two fields may carry the same label, and
                // ImGui would otherwise treat their check boxes as one.
                ImGui::PushID(static_cast<int>(i));
                if (ImGui::Checkbox(f.label.c_str(), &checked)) {
                    if (checked)
                        dialog.variables.push_back(f.name);
                    else
                        std::erase(dialog.variables, f.name);
                    changed = true;
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
            return changed;
        });
    return changed;
}

}  // namespace

std::optional<std::string> kriging_grid_text(const std::array<double, 3>& grid_min, const std::array<double, 3>& grid_max,
                                             const std::array<double, 3>& block_size) {
    // Serves both as the text under the grid rows and as the validity test for Create, so the two
    // cannot disagree. Counts of 10, 20 and 5 give "Grid: 10 × 20 × 5 = 1000 blocks".
    const auto dims = model::block_model::validate_block_grid(grid_min, grid_max, block_size);
    if (!dims) return std::nullopt;
    const auto [nx, ny, nz] = *dims;
    // The check caps the product far below 2^64, so it is exact here.
    return fmt::format("Grid: {} \u00D7 {} \u00D7 {} = {} blocks", nx, ny, nz, nx * ny * nz);
}

bool kriging_create_allowed(const KrigingDialog& d) {
    // The comparison alone turns NaN away but lets infinity through, which is why isfinite is
    // tested as well.
    const auto positive = [](double v) { return std::isfinite(v) && v > 0.0; };
    // Only the presence of a collection id is tested, not whether it still resolves. When the
    // collection is gone, kriging_rows has already emptied the variables, and that is what
    // disables Create. The sample limits work as a chain: 4 and 12 pass, 8 and 6 fail.
    return d.drill_holes && !d.variables.empty() && !trim_unicode_whitespace(d.output_name).empty() &&
           kriging_grid_text(d.grid_min, d.grid_max, d.block_size).has_value() && positive(d.range) &&
           positive(d.sill) && std::isfinite(d.nugget) && d.nugget >= 0.0 && d.min_samples >= 1 &&
           d.min_samples <= d.max_samples && d.max_samples <= model::block_model::kMaxKrigingNeighbours;
}

namespace {

// The rows above the buttons: the hint, the collection and variables, the grid and the variogram.
void kriging_rows(vantric::ui::toolkit::Region& region, KrigingDialog& dialog,
                  const std::vector<DrillHoleCollection>& collections) {
    widgets::hint_box(
        region, "Ordinary Kriging estimates numeric drill-hole intervals at each block centre using a spherical variogram.");
    ImGui::Dummy(ImVec2(0.0f, 4.0f));

    // This first lookup only supplies the caption of the closed combo. The popup may write a new
    // id into the dialog, so the lookup is repeated after it and the rest of the rows use the
    // second result.
    const DrillHoleCollection* chosen = find_collection(collections, dialog.drill_holes);
    std::vector<Option<std::optional<model::DrillHoleId>>> options;
    for (const auto& c : collections)
        if (commands::dialogs::kriging_collection_usable(c)) options.push_back({c.id, c.name});
    bool collection_changed = false;
    widgets::labelled_row_combo("Drill Holes", std::string("Loaded Drill Holes collection containing numeric interval values."),
                                "kriging_drill_holes", chosen ? std::string_view(chosen->name) : "Choose Drill Holes",
                                std::nullopt, [&] {
                                    collection_changed = widgets::option_list_popup(options, dialog.drill_holes);
                                    return collection_changed;
                                });
    chosen = find_collection(collections, dialog.drill_holes);
    // Runs only in the frame in which the choice changes, so values the user edits afterwards are
    // not overwritten by the defaults.
    if (collection_changed && chosen) commands::dialogs::apply_kriging_collection_defaults(dialog, *chosen);

    // Only fields of the chosen collection stay chosen; a collection that left takes them all with it.
    const std::vector<const DrillField*> fields = numeric_fields(chosen);
    std::erase_if(dialog.variables, [&](const std::string& name) {
        return std::none_of(fields.begin(), fields.end(), [&](const DrillField* f) { return f->name == name; });
    });
    // The row stands first in the condition because it must be drawn in every frame; behind
    // another operand, short-circuiting could skip it. The sill is refreshed after an edit of the
    // variables, but not in the frame that has just applied a new collection's defaults.
    if (estimate_variables_row(dialog, fields) && !collection_changed && chosen)
        commands::dialogs::refresh_kriging_sill(dialog, *chosen);

    widgets::labelled_row_text("", "Output name", no_hint, std::nullopt, dialog.output_name);

    widgets::section_heading("Block grid");
    labelled_xyz_row("Minimum",
                     "Lower X, Y and Z edges of the block-model volume. Block centres begin half a block inside these "
                     "limits.",
                     dialog.grid_min, -unlimited, unlimited);
    labelled_xyz_row("Maximum",
                     "Upper X, Y and Z extent to cover. The last block may extend past this extent when the span is not "
                     "an exact multiple of block size.",
                     dialog.grid_max, -unlimited, unlimited);
    // The lower limit keeps edited sizes above zero, while the two bounds above may take any
    // finite value. A maximum below the minimum can therefore be entered here and is left to the
    // grid check.
    labelled_xyz_row("Block size",
                     "Full X, Y and Z dimensions of each block. Smaller blocks increase detail, computation time and "
                     "memory use.",
                     dialog.block_size, 0.001, unlimited);
    // Evaluated after the three rows so that the text follows an edit at once. The red message
    // appears under the same condition that keeps Create disabled.
    if (const auto grid = kriging_grid_text(dialog.grid_min, dialog.grid_max, dialog.block_size)) {
        ImGui::TextUnformatted(grid->c_str());
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 128, 128, 255));
        ImGui::TextUnformatted("Grid bounds or block sizes are invalid.");
        ImGui::PopStyleColor();
    }

    widgets::section_heading("Spherical variogram and search");
    // The lower limits of these rows mirror kriging_create_allowed: range and partial sill start
    // just above zero, while the nugget may be exactly zero.
    widgets::labelled_row_float("", "Range / search radius",
                                std::string("Samples farther than this distance are excluded; covariance reaches zero at "
                                            "this range."),
                                std::nullopt, 0.001, unlimited, dialog.range, 0.1, 2);
    widgets::labelled_row_float("", "Partial sill",
                                std::string("Spatially correlated variance contributed by the spherical model. Together "
                                            "with the nugget, it sets covariance at zero distance."),
                                std::nullopt, 0.000001, unlimited, dialog.sill, 0.1, 2);
    widgets::labelled_row_float("", "Nugget",
                                std::string("Variance at effectively zero separation caused by measurement error or "
                                            "variation below the sampling scale. Use zero when no nugget effect is "
                                            "intended."),
                                std::nullopt, 0.0, unlimited, dialog.nugget, 0.1, 2);
    // The two sample rows are limited separately, so a minimum of 20 with a maximum of 12 can be
    // entered; kriging_create_allowed then refuses it. Their upper limit has to agree with
    // kMaxKrigingNeighbours, or the rows would offer counts that Create rejects.
    widgets::labelled_row_integer("", "Minimum samples",
                                  std::string("Minimum nearby samples required to estimate a block. Blocks with fewer "
                                              "samples inside the search radius are left empty."),
                                  std::nullopt, dialog.min_samples, 1, 64, 1.0f);
    widgets::labelled_row_integer("", "Maximum samples",
                                  std::string("Maximum nearest samples used for each block. Lower values run faster; "
                                              "higher values can smooth estimates and increase computation time."),
                                  std::nullopt, dialog.max_samples, 1, 64, 1.0f);
}

}  // namespace

void kriging_block_model_dialog(vantric::ui::toolkit::Region& region, KrigingDialog& dialog,
                                const std::vector<DrillHoleCollection>& collections, std::vector<Command>& commands) {
    // The window stays within the work area: the rows scroll above a button row that stays in view.
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // The reserved height is the sum of what is drawn below the rows: the gap of 6 with item
    // spacing on both sides, then the button row. With a spacing of 4 that is 4 + 6 + 4 + 24 = 38.
    // Anything added below the rows must be added here too, or the buttons slide out of view.
    const float limit = widgets::dialog_rows_limit(region.context().screen_rect().height(),
                                                   spacing + 6.0f + spacing + button_row_height);
    widgets::rows_within_height(region, "##kriging_rows", limit, [&] { kriging_rows(region, dialog, collections); });

    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    // Has to come after the rows, which may have dropped variables or changed values in this
    // frame.
    const bool can_create = kriging_create_allowed(dialog);
    const auto fired = create_cancel_row(region, can_create);
    // An empty result equals neither 0 nor 1, so a frame without a click or key passes both tests.
    if (fired == 1) dialog.open = false;
    // Testing can_create again guarantees that the collection id is set before it is dereferenced.
    // The payload copies the dialog's values and the dialog stays open, so the input is still
    // there if the request is not accepted.
    if (fired == 0 && can_create) {
        commands::payload::Kriging p;
        p.source = *dialog.drill_holes;
        p.fields = dialog.variables;
        // Names are sent trimmed at both ends, their bytes as they are: the block-model installer trims them
        // again; a name that is blank after trimming keeps Create disabled.
        p.output_name = trimmed(dialog.output_name, IllFormedUtf8::keep);
        p.grid_min = dialog.grid_min;
        p.grid_max = dialog.grid_max;
        p.block_size = dialog.block_size;
        p.range = dialog.range;
        p.sill = dialog.sill;
        p.nugget = dialog.nugget;
        p.min_samples = dialog.min_samples;
        p.max_samples = dialog.max_samples;
        commands.emplace_back(CommandKind::CreateKrigedBlockModel, std::move(p));
    }
}

void ore_triangulation_dialog(vantric::ui::toolkit::Region& region, OreTriangulationDialog& dialog,
                              const std::vector<model::block_model::LoadedBlockModel>& models,
                              std::vector<Command>& commands) {
    const model::block_model::LoadedBlockModel* chosen = nullptr;
    std::vector<Option<std::optional<model::BlockModelId>>> model_options;
    for (const auto& m : models) {
        // Models that are not loaded are neither offered nor matched, so a stored id of such a
        // model leaves the combo showing its prompt.
        if (!m.header.loaded) continue;
        model_options.push_back({m.id, m.name});
        if (dialog.block_model && m.id == *dialog.block_model) chosen = &m;
    }
    // Remembers the model from before the popup, both to notice a new choice and to recognise the
    // name proposed for the old one. Going from model A to B replaces the output name only if it
    // still equals A's proposal; with no earlier model, only a blank name is filled. A model
    // already set when the dialog opens is no change, so it proposes nothing.
    const model::block_model::LoadedBlockModel* before = chosen;
    widgets::labelled_row_combo("Block model", no_hint, "ore_block_model",
                                chosen ? std::string_view(chosen->name) : "Choose a block model", std::nullopt,
                                [&] { return widgets::option_list_popup(model_options, dialog.block_model); });
    // The popup may have changed the id, so the model is looked up again before its name and
    // variables are used.
    chosen = nullptr;
    for (const auto& m : models)
        if (m.header.loaded && dialog.block_model && m.id == *dialog.block_model) chosen = &m;
    // The proposed name follows the model chosen; a name the user typed stays.
    if (chosen && chosen != before &&
        (before ? dialog.output_name == commands::dialogs::ore_triangulation_output_name(before->name)
                : trim_unicode_whitespace(dialog.output_name).empty()))
        dialog.output_name = commands::dialogs::ore_triangulation_output_name(chosen->name);

    // Offers the numeric variables that are not hidden; the name is both the stored value and the
    // caption.
    std::vector<Option<std::string>> variables;
    if (chosen)
        for (const auto* v : model::block_model::list_numeric_block_variables(chosen->content.variables))
            if (!v->hidden) variables.push_back({v->name, v->name});
    // A name the current model does not offer, for instance after switching models, falls back to
    // the first entry. An empty list has no first entry, so the stored name is left as it is.
    if (!variables.empty() && std::none_of(variables.begin(), variables.end(),
                                           [&](const Option<std::string>& o) { return o.value == dialog.variable; }))
        dialog.variable = variables.front().value;
    widgets::labelled_row_combo("Variable", no_hint, "ore_variable",
                                dialog.variable.empty() ? std::string_view("Choose a numeric variable")
                                                        : std::string_view(dialog.variable),
                                std::nullopt, [&] { return widgets::option_list_popup(variables, dialog.variable); });

    static constexpr const char* filter_captions[3] = {">= threshold", "<= threshold", "Between"};
    // The stored values double as indices into the captions, and 2 is also what the code below
    // tests for to show and use the second limit. Reordering the captions would change what a
    // stored filter means.
    const std::vector<Option<std::uint8_t>> filters = {{0, filter_captions[0]}, {1, filter_captions[1]}, {2, filter_captions[2]}};
    // The index is capped at 2 so that a larger stored value cannot read past the three captions.
    widgets::labelled_row_combo("Filter", no_hint, "ore_filter", filter_captions[std::min<int>(dialog.filter, 2)],
                                std::nullopt, [&] { return widgets::option_list_popup(filters, dialog.filter); });
    widgets::labelled_row_float("", "Threshold / min", no_hint, std::nullopt, -unlimited, unlimited, dialog.threshold,
                                0.1, 2);
    // The second limit is drawn only for "Between"; its value stays in the state while another
    // filter is chosen.
    if (dialog.filter == 2)
        widgets::labelled_row_float("", "Max", no_hint, std::nullopt, -unlimited, unlimited, dialog.upper, 0.1, 2);
    widgets::labelled_row_text("", "Output name", no_hint, std::nullopt, dialog.output_name);

    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    // The upper limit has to be finite only when the filter uses it, so a leftover value from
    // "Between" cannot block the one-sided filters.
    const bool can_create = dialog.block_model && !dialog.variable.empty() &&
                            !trim_unicode_whitespace(dialog.output_name).empty() && std::isfinite(dialog.threshold) &&
                            (dialog.filter != 2 || std::isfinite(dialog.upper));
    const auto fired = create_cancel_row(region, can_create);
    if (fired == 1) dialog.open = false;
    if (fired == 0 && can_create) {
        // One-sided filters send the threshold as the upper limit too, so a value left in the
        // hidden row never reaches the command. Filter 0 with threshold 1.5 and a leftover 9 sends
        // 1.5 and 1.5; filter 2 with 1.5 and 4 sends both as entered.
        const double upper = dialog.filter == 2 ? dialog.upper : dialog.threshold;
        commands.emplace_back(CommandKind::CreateOreTriangulation,
                              commands::payload::OreTriangulation{*dialog.block_model, dialog.variable,
                                                                  commands::OreFilter{dialog.filter, dialog.threshold, upper},
                                                                  trimmed(dialog.output_name, IllFormedUtf8::keep)});
    }
}

}  // namespace vantric::app::ui::dialogs
