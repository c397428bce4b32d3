/*
 * Fills the kriging dialog with starting values read from a drill-hole collection. Opening picks a
 * usable collection, then derives the variable, grid, block size and range from its dataset, and
 * the sill last, because the sill depends on the variable just chosen. Values that the data cannot
 * supply keep what the dialog held before.
 */
#include "app/commands/dialogs/kriging_dialog_commands.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/small_commands.h"
#include "model/drill_hole/drill_hole_collection.h"

namespace vantric::app::commands::dialogs {

using model::drill_hole::DrillField;
using model::drill_hole::DrillHoleCollection;

std::string ore_triangulation_output_name(std::string_view block_model_name) {
    const std::string stem = file_stem_of_name(block_model_name);
    return fmt::format("{} Ore", stem.empty() ? block_model_name : std::string_view(stem));
}

// Both conditions count: a collection can be listed without its data, and the opening code falls
// back to another one when either fails.
bool kriging_collection_usable(const DrillHoleCollection& collection) {
    return collection.header.loaded && collection.dataset != nullptr;
}

const DrillField* numeric_drill_field(const DrillHoleCollection& collection, std::string_view name) {
    if (!collection.dataset) return nullptr;
    // A name with numbers and texts is listed twice; its numeric listing counts.
    for (const DrillField& field : collection.dataset->fields)
        if (field.is_numeric() && field.name == name) return &field;
    return nullptr;
}

void refresh_kriging_sill(KrigingDialog& dialog, const DrillHoleCollection& collection) {
    if (dialog.variables.empty()) return;
    const DrillField* field = numeric_drill_field(collection, dialog.variables.front());
    if (!field) return;
    const auto& range = std::get<model::drill_hole::NumericFieldRange>(field->kind);
    const double spread = range.max - range.min;
    // This is the variance of values spread evenly over the range: 0 to 6 gives 36 / 12 = 3. The
    // floor keeps the sill positive when every value is equal.
    dialog.sill = std::max(spread * spread / 12.0, 0.000001);
}

void apply_kriging_collection_defaults(KrigingDialog& dialog, const DrillHoleCollection& collection) {
    dialog.variables.clear();
    if (collection.dataset) {
        for (const DrillField& field : collection.dataset->fields) {
            if (!field.is_numeric()) continue;
            dialog.variables.push_back(field.name);
            break;
        }
        if (const auto& bounds = collection.dataset->bounds) {
            const model::Vec3 extent = bounds->max - bounds->min;
            // The 1.0 keeps the span positive when the bounds are a single point. Extents of 500,
            // 200 and 50 give a span of 500, a pad of 12.5 on every side, blocks of 20 and a range
            // of about 166.7.
            const double span = std::max({extent.x, extent.y, extent.z, 1.0});
            const double pad = 0.025 * span;
            dialog.grid_min = {bounds->min.x - pad, bounds->min.y - pad, bounds->min.z - pad};
            dialog.grid_max = {bounds->max.x + pad, bounds->max.y + pad, bounds->max.z + pad};
            const double block = std::max(span / 25.0, 0.001);
            dialog.block_size = {block, block, block};
            dialog.range = std::max(span / 3.0, block);
        }
    }
    // Must follow the choice of variable, whose range it reads; with no numeric field the previous
    // sill stays.
    refresh_kriging_sill(dialog, collection);
}

void open_create_block_model_dialog(App& app, std::optional<model::DrillHoleId> id) {
    KrigingDialog& dialog = app.dialogs.kriging;
    dialog.open = true;
    const auto& list = app.datasets.drill_holes;
    const DrillHoleCollection* chosen = nullptr;
    if (id) {
        // An id that matches a collection without data counts as not found, so the first usable
        // one is taken instead.
        const auto found = std::find_if(list.begin(), list.end(), [&](const DrillHoleCollection& c) {
            return c.id == *id && kriging_collection_usable(c);
        });
        if (found != list.end()) chosen = &*found;
    }
    if (!chosen) {
        const auto first = std::find_if(list.begin(), list.end(), kriging_collection_usable);
        if (first != list.end()) chosen = &*first;
    }
    if (!chosen) {
        dialog.drill_holes.reset();
        return;
    }
    dialog.drill_holes = chosen->id;
    apply_kriging_collection_defaults(dialog, *chosen);
    dialog.output_name = fmt::format("{} Block Model", chosen->name);
}

}  // namespace vantric::app::commands::dialogs
