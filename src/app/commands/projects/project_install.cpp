/*
 * Puts the contents of a read project file in place of the open project, in two phases. First the
 * design document is built and the dataset ids are planned without touching the application, so
 * that a refusal leaves the open project as it was. Then the document is installed, the planned
 * counters are stored, and the datasets are moved in one kind at a time, matched to their ids by
 * position. Rasters go before surfaces because drapes are translated through the raster ids. Last,
 * revisions, fingerprint and baselines are set so that the fresh project counts as saved.
 */
#include "app/commands/projects/project_install.h"

#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/app_state.h"
#include "app/commands/datasets/dataset_install.h"
#include "app/commands/projects/design_documents.h"
#include "app/interaction_seams.h"
#include "app/project_session.h"
#include "app/selection_refresh.h"
#include "app/view_navigation.h"
#include "common/utf8_text.h"
#include "formats/omf_project/omf_project_reader.h"
#include "logging/activity.h"

namespace vantric::app::commands::projects {
namespace {

using formats::omf_project::OmfProjectImport;

// Keeps file order and keeps the empty entries, because the planned ids are later matched to the
// datasets by index.
template <typename Entries>
std::vector<std::optional<std::uint64_t>> stored_ids_of(const Entries& entries) {
    std::vector<std::optional<std::uint64_t>> ids;
    ids.reserve(entries.size());
    for (const auto& entry : entries) ids.push_back(entry.stored_id);
    return ids;
}

// The ids every dataset of the file will take, planned before anything changes.
struct PlannedIds {
    // Position i of a list belongs to entry i of the same list in the file.
    std::vector<std::uint64_t> triangulations, block_models, drill_holes, point_clouds, rasters;
    DatasetIdCounters counters;
};

// The planning works on a copy of the application's counters. When one kind cannot get its ids,
// the copy is dropped with the plan and the counters of the kinds planned before it are not lost.
Result<PlannedIds> plan_ids(const App& app, const OmfProjectImport& contents) {
    PlannedIds plan;
    plan.counters = app.datasets.next_ids;
    plan.triangulations = VANTRIC_TRY(
        plan_stable_dataset_ids(stored_ids_of(contents.triangulations), plan.counters.triangulation, "triangulation"));
    plan.block_models = VANTRIC_TRY(
        plan_stable_dataset_ids(stored_ids_of(contents.block_models), plan.counters.block_model, "block model"));
    plan.drill_holes = VANTRIC_TRY(
        plan_stable_dataset_ids(stored_ids_of(contents.drill_holes), plan.counters.drill_hole, "drill-hole dataset"));
    plan.point_clouds = VANTRIC_TRY(
        plan_stable_dataset_ids(stored_ids_of(contents.point_clouds), plan.counters.point_cloud, "point cloud"));
    plan.rasters = VANTRIC_TRY(plan_stable_dataset_ids(stored_ids_of(contents.rasters), plan.counters.raster, "raster"));
    return plan;
}

// The project's design store: named after the file unless the file names the project, with the file's
// reference system and units, and every design store of the file merged in file order.
Result<model::ProjectDocument> build_document(const std::optional<std::filesystem::path>& path,
                                              const OmfProjectImport& contents) {
    model::DesignDatabase store = new_design_database(path);
    // A name made of blanks counts as no name; any other name is taken as written, with its
    // surrounding blanks.
    if (!trim_unicode_whitespace(contents.name).empty()) store.name = contents.name;
    store.coordinate_reference_system = contents.coordinate_reference_system;
    store.units = contents.units;
    // One store that cannot be merged refuses the whole document, because the error leaves this
    // function before anything is installed.
    for (const model::DesignDatabase& designs : contents.designs)
        VANTRIC_TRY_CONTEXT(merge_design_layers_into_project(store, designs), "merge the designs '{}'", designs.name);
    return load_design_document(path, std::move(store));
}

// The source record of a dataset read from a file, as a new dataset has it: revision 1, not saved, loaded.
void reset_source(model::DatasetHeader& header) {
    std::optional<std::string> name = header.source_filename;
    dataset_source_format(header, name, header.source_format);
    // These are starting values: the dataset counts as unsaved until `mark_saved` raises
    // `saved_revision` to the revision at the end of the installation.
    header.revision = 1;
    header.saved_revision = 0;
    header.loaded = true;
}

template <typename List>
void mark_saved(List& list) {
    // Copies the current revision instead of writing 1, so it also holds if adding the dataset has
    // raised the revision.
    for (auto& entry : list) entry.header.saved_revision = entry.header.revision;
}

}  // namespace

// "/data/mine.omf" gives "mine.omf", while "/data/" has an empty last component and gives
// "project.omf", as ".." does. `text` refers into `name`, so `name` must stay a local variable.
std::string project_path_label(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    const std::string& text = name.native();
    if (text.empty() || text == "." || text == ".." || !is_valid_utf8(text)) return "project.omf";
    return text;
}

// Goes through the entries in order, so an earlier entry can take an id that a later one has
// stored. With the counter at 3 and the stored ids {none, 3}, the first entry gets 3 and the
// second, finding it used, gets 4; the counter ends at 5. With {5, none} and the counter at 1, the
// stored 5 lifts the counter to 6, which the second entry then takes.
Result<std::vector<std::uint64_t>> plan_stable_dataset_ids(const std::vector<std::optional<std::uint64_t>>& stored,
                                                           std::uint64_t& counter, std::string_view kind) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t next = counter;
    std::unordered_set<std::uint64_t> used;
    std::vector<std::uint64_t> ids;
    ids.reserve(stored.size());
    for (const auto& wanted : stored) {
        std::uint64_t id = 0;
        if (wanted && !used.contains(*wanted)) {
            id = *wanted;
            // The largest value has no successor: adding 1 would wrap to 0, so the counter stays
            // at the top.
            next = std::max(next, id == top ? top : id + 1);
        } else {
            id = VANTRIC_TRY(datasets::allocate_dataset_id(
                next, [&](std::uint64_t candidate) { return used.contains(candidate); }, kind));
        }
        used.insert(id);
        ids.push_back(id);
    }
    // Written back only here, so the early return on a failed allocation leaves the caller's
    // counter alone.
    counter = next;
    return ids;
}

bool apply_opened_project(App& app, std::optional<std::filesystem::path> path, std::string_view path_label,
                          OmfProjectImport contents, bool reload) {
    // A reload keeps the camera while the scene shows something; an open always frames what it opened.
    const bool fit_view = !reload || !scene_has_content(app);

    std::vector<std::string> notices = contents.warnings;
    for (const std::string& notice : notices)
        logging::log_user_message(logging::MessageLevel::Warning, omf_log_target, "{}: {}", path_label, notice);

    // Wrapped in a lambda so that a failure in either step returns from the lambda, not from the
    // function, and both end in the one message below.
    auto prepared = [&]() -> Result<std::pair<model::ProjectDocument, PlannedIds>> {
        auto document = VANTRIC_TRY(build_document(path, contents));
        auto ids = VANTRIC_TRY(plan_ids(app, contents));
        return std::pair{std::move(document), std::move(ids)};
    }();
    if (!prepared) {
        logging::log_user_message(logging::MessageLevel::Warning, omf_log_target, "Could not open project {}: {}",
                                  path_label, prepared.error().chain());
        return false;
    }
    auto& [document, ids] = *prepared;

    // The last step that can refuse the project. From the installation on there is no failing
    // return, so a new check belongs above this point, while the old project is still in place.
    if (auto left = document_number_left(app); !left) {
        logging::log_user_message(logging::MessageLevel::Warning, omf_log_target, "Could not open project {}: {}",
                                  path_label, left.error().chain());
        return false;
    }
    install_opened_project(app, std::move(document));
    // Stored after the installation, so the planned counters are the ones that remain whatever the
    // installation does to them.
    app.datasets.next_ids = ids.counters;
    {
        model::ProjectDocument& active = *active_document(app);
        active.rewrite_warnings = std::move(notices);
        active.rewrite_confirmed = false;
        for (const model::Layer& layer : active.design.layers) active.loaded_layers.insert(layer.id);
    }

    // The file's rasters come first, so that the surfaces draped with them keep their drape under the ids
    // the rasters take now.
    std::unordered_map<std::uint64_t, std::uint64_t> raster_ids;
    for (std::size_t i = 0; i < contents.rasters.size(); ++i) {
        LoadedRaster raster = std::move(contents.rasters[i].record);
        raster.id = model::RasterTextureId{ids.rasters[i]};
        // `emplace` keeps the first entry for a repeated key. If two rasters both stored id 4, the
        // first keeps 4 and the second gets a fresh id, and surfaces that refer to 4 are draped
        // with the first.
        if (const auto& stored = contents.rasters[i].stored_id) raster_ids.emplace(*stored, ids.rasters[i]);
        reset_source(raster.header);
        datasets::add_loaded_raster(app, std::move(raster));
    }
    for (std::size_t i = 0; i < contents.triangulations.size(); ++i) {
        LoadedTriangulation surface = std::move(contents.triangulations[i].record);
        surface.id = model::TriangulationId{ids.triangulations[i]};
        surface.name = datasets::unique_name_among(app.datasets.triangulations, surface.name);
        // Drapes follow the rasters of the same file; a reference to a raster the file does not hold is dropped.
        surface.raster_texture_id.reset();
        if (const auto& stored = contents.triangulations[i].stored_raster)
            if (const auto found = raster_ids.find(*stored); found != raster_ids.end())
                surface.raster_texture_id = model::RasterTextureId{found->second};
        reset_source(surface.header);
        // Surfaces are appended directly instead of through a `datasets::add_loaded_...` function
        // as the other kinds are, so the change mark and the choice of the current surface have to
        // be made here.
        app.datasets.triangulations.push_back(std::move(surface));
        model::mark_project_changed(app.session.projects, app.session.active_project);
        if (!app.datasets.current_triangulation) app.datasets.current_triangulation = app.datasets.triangulations.back().id;
    }
    for (std::size_t i = 0; i < contents.block_models.size(); ++i) {
        LoadedBlockModel model = std::move(contents.block_models[i].record);
        model.id = model::BlockModelId{ids.block_models[i]};
        reset_source(model.header);
        datasets::add_loaded_block_model(app, std::move(model));
    }
    for (std::size_t i = 0; i < contents.drill_holes.size(); ++i) {
        DrillHoleCollection collection = std::move(contents.drill_holes[i].record);
        collection.id = model::DrillHoleId{ids.drill_holes[i]};
        reset_source(collection.header);
        datasets::add_loaded_drill_holes(app, std::move(collection));
    }
    for (std::size_t i = 0; i < contents.point_clouds.size(); ++i) {
        LoadedPointCloud cloud = std::move(contents.point_clouds[i].record);
        cloud.id = model::PointCloudId{ids.point_clouds[i]};
        reset_source(cloud.header);
        datasets::add_loaded_point_cloud(app, std::move(cloud));
    }

    // Installing marked the project changed; what was just read is what the file holds.
    LoadedDatasets& d = app.datasets;
    mark_saved(d.rasters);
    mark_saved(d.triangulations);
    mark_saved(d.block_models);
    mark_saved(d.drill_holes);
    mark_saved(d.point_clouds);
    // The fingerprint and the baselines are taken after the last dataset is in; a snapshot taken
    // earlier would miss the datasets added after it.
    refresh_saved_fingerprint(*active_document(app));
    d.saved_baselines = snapshot_dataset_revisions(app);

    logging::log_user_message(logging::MessageLevel::Info, omf_log_target, "Opened project '{}' from {}", contents.name,
                              path_label);
    refresh_selection_state(app);
    if (fit_view && app.view.renderer) {
        fit_view_after_load(app);
        app.view.redraw_requested = true;
    }
    save_session(app);
    return true;
}

}  // namespace vantric::app::commands::projects
