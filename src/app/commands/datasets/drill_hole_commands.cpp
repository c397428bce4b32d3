/*
 * Imports, closes, removes, hides and colours the project's drill-hole collections. An import is
 * checked here, read by a job, and comes back to apply_drill_hole_load, which builds a collection
 * and hands it to the installer. Closing and removing share the step that withdraws the jobs
 * reading a collection. The colour setters each build a complete new colour state and pass it to
 * recolour, the one place that stores it, so an edit that changes nothing stops there.
 */
#include "app/commands/datasets/drill_hole_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/app_state.h"
#include "app/commands/datasets/dataset_imports.h"
#include "app/commands/datasets/dataset_install.h"
#include "app/project_session.h"
#include "formats/drill_hole_csv/drill_hole_csv_reader.h"
#include "logging/activity.h"

namespace vantric::app::commands::datasets {
namespace {

using model::drill_hole::DrillHoleCollection;
using model::drill_hole::DrillHoleSource;
using model::drill_hole::LoadedDrillHoles;

// The completion ends the pending item of a failed load as failed.
void report_drill_hole_failure(const Error& error) {
    logging::log_user_message(logging::MessageLevel::Warning, drill_hole_log_target, "Failed to load drillholes: {}",
                              error.chain());
}

// Runs when the read has ended. Both failure paths return before finish_pending_item, so that call
// is reached only with a collection in place.
void apply_drill_hole_load(App& app, jobs::JobId job, Result<LoadedDrillHoles> result) {
    if (!result) return report_drill_hole_failure(result.error());
    // The installer gives the id and the unique name.
    std::string name = result->name;
    // The name is copied out beforehand because this call also moves the result, and C++ does not
    // fix the order in which arguments are evaluated.
    auto collection = model::drill_hole::make_drill_hole_collection(std::move(*result), {}, std::move(name));
    if (auto installed = install_loaded_drill_holes(app, std::move(collection)); !installed)
        return report_drill_hole_failure(installed.error());
    jobs::finish_pending_item(app, job, true);
}

// Gives null for an id that is not in the list. The pointer aims into the list itself, so use it
// before entries are added or erased.
DrillHoleCollection* find_collection(App& app, model::DrillHoleId id) {
    auto& list = app.datasets.drill_holes;
    auto found = std::find_if(list.begin(), list.end(), [&](const DrillHoleCollection& c) { return c.id == id; });
    return found == list.end() ? nullptr : &*found;
}

// Works from the id alone and does not need the entry, so it can run before or after the list is
// touched.
void withdraw_collection(App& app, model::DrillHoleId id) {
    jobs::withdraw_jobs_reading(app, jobs::JobSourceKind::DrillHoleCollection, id.value);
    forget_item_key(app, model::item_key(id));
}

}  // namespace

Status import_drill_hole_sources(App& app, DrillHoleSource source) {
    if (std::holds_alternative<model::drill_hole::DhdSource>(source))
        return fail(Error("DHD drillhole sources are no longer supported"));
    // A project-file source goes on without a file test: its reader refuses it with its own message.
    if (const auto* csv = std::get_if<model::drill_hole::CsvSource>(&source)) {
        // all_of is true for an empty list, so a bundle without files passes this test.
        const bool all_present = std::all_of(csv->files.begin(), csv->files.end(), [](const auto& file) {
            return names_regular_file(std::filesystem::path(file.path));
        });
        if (!all_present) return fail(Error("One or more drillhole CSV sources no longer exist"));
    }
    // Asking again for a source that is still being read counts as success and starts no second
    // job. The file test comes first, so a missing file is reported even then.
    if (drill_hole_import_running(app, source)) return {};

    std::string label = model::drill_hole::drill_hole_source_label(source);
    std::string progress_label = fmt::format("Loading {}", label);
    // Takes a copy of the source for the duplicate test, so it has to be built before the source
    // is moved into the job body below.
    RunningImport running{RunningImport::Kind::DrillHoles, 0, {}, source};
    DatasetImport<LoadedDrillHoles> import{
        std::move(running),
        std::move(progress_label),
        [label = std::move(label), source = std::move(source)](JobProgress& progress) mutable {
            // The body gives away its captured label and source, so it can do its work only once.
            return formats::drill_hole_csv::load_drill_hole_csv_job(std::move(label), std::move(source),
                                                                    borrowed_progress(progress));
        },
        apply_drill_hole_load,
    };
    if (auto started = start_dataset_import(app, std::move(import)); !started) return fail(started.error());
    return {};
}

void close_drill_hole_collection(App& app, model::DrillHoleId id) {
    // Only the flag changes; the entry and its dataset pointer stay. An unknown id skips this
    // step, but the rest still runs.
    if (DrillHoleCollection* entry = find_collection(app, id)) entry->header.loaded = false;
    withdraw_collection(app, id);
    // Clears the display dialog's choice only if it names this collection; one that shows another
    // collection stays open.
    if (app.dialogs.drill_hole_display_dataset == id) app.dialogs.drill_hole_display_dataset.reset();
    refresh_scene_bounds(app);
}

void remove_drill_hole_collection(App& app, model::DrillHoleId id) {
    withdraw_collection(app, id);
    // With nothing erased the project is not marked changed and no session is written, though the
    // withdrawal above has already run.
    if (std::erase_if(app.datasets.drill_holes, [&](const DrillHoleCollection& c) { return c.id == id; }) == 0) return;
    mark_active_project_changed(app);
    save_session(app);
    // The removed collection no longer counts in the visible extents.
    refresh_scene_bounds(app);
}

namespace {

// A colouring edit is saved with the project and redrawn at once.
void recolour(App& app, DrillHoleCollection& collection, model::drill_hole::DrillColorState state) {
    // Choosing the colouring already in use must not mark the project changed or raise the
    // revision.
    if (collection.color == state) return;
    collection.color = std::move(state);
    collection.header.revision += 1;
    mark_active_project_changed(app);
    app.view.redraw_requested = true;
}

// Closing clears the flag but leaves the dataset, so a dataset alone does not prove that the
// collection is loaded. Both are tested, and callers may dereference the dataset of a non-null
// result.
DrillHoleCollection* loaded_collection(App& app, model::DrillHoleId id) {
    DrillHoleCollection* entry = find_collection(app, id);
    return entry && entry->header.loaded && entry->dataset ? entry : nullptr;
}

}  // namespace

void set_drill_hole_colour_field(App& app, model::DrillHoleId id, std::optional<std::string> field) {
    DrillHoleCollection* collection = loaded_collection(app, id);
    if (!collection) return;
    auto state = model::drill_hole::drill_color_state_for_field(*collection->dataset, field);
    // When no state can be made for the field, the present colouring stays.
    if (state) recolour(app, *collection, std::move(*state));
}

void set_drill_hole_colour_preset(App& app, model::DrillHoleId id, std::uint8_t preset) {
    DrillHoleCollection* collection = loaded_collection(app, id);
    // The number is checked before the cast, so a value above the last preset is ignored and does
    // not become an invalid enumerator.
    if (!collection || preset > static_cast<std::uint8_t>(model::drill_hole::DrillColorPreset::GreenYellowRed)) return;
    // Edits a copy: recolour compares old with new, and a change made in place would look like no
    // change.
    auto state = collection->color;
    model::drill_hole::apply_drill_color_preset(state, static_cast<model::drill_hole::DrillColorPreset>(preset));
    recolour(app, *collection, std::move(state));
}

void set_drill_hole_colour_stops(App& app, model::DrillHoleId id, const std::vector<model::StoredColorStop>& stops) {
    DrillHoleCollection* collection = loaded_collection(app, id);
    if (!collection) return;
    std::vector<model::drill_hole::DrillColorStop> list;
    for (const auto& stop : stops) {
        // A stop is placed by its position on the field's range; a stop without one cannot be placed.
        const double t = stop.t.value_or(stop.value.value_or(std::nan("")));
        // The NaN of a stop without a position goes into the list too; weeding out is left to the
        // sanitising step below.
        list.push_back({static_cast<float>(t), {stop.color[0], stop.color[1], stop.color[2]}});
    }
    auto usable = model::drill_hole::sanitize_drill_color_stops(std::move(list));
    // A refused list leaves the stored stops untouched.
    if (!usable) return;
    auto state = collection->color;
    state.stops = std::move(*usable);
    recolour(app, *collection, std::move(state));
}

void set_drill_hole_category_colours(App& app, model::DrillHoleId id,
                                     std::vector<std::pair<std::string, std::array<float, 4>>> colours) {
    DrillHoleCollection* collection = loaded_collection(app, id);
    if (!collection) return;
    std::vector<model::drill_hole::DrillCategoryColor> list;
    // The fourth colour component is dropped.
    for (auto& [value, colour] : colours) list.push_back({std::move(value), {colour[0], colour[1], colour[2]}});
    auto state = collection->color;
    // Replaces the whole category list; colours missing from the new one are not carried over.
    state.categories = model::drill_hole::limit_drill_category_colors(std::move(list));
    recolour(app, *collection, std::move(state));
}

void toggle_drill_hole_visibility(App& app, model::DrillHoleId id) {
    if (toggle_visibility_in(app, app.datasets.drill_holes, id)) refresh_scene_bounds(app);
}

}  // namespace vantric::app::commands::datasets
