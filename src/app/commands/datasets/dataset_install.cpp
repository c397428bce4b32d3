#include "app/commands/datasets/dataset_install.h"

#include <limits>
#include <utility>

#include "app/interaction_seams.h"
#include "app/project_session.h"
#include "app/renderer_state.h"
#include "app/view_navigation.h"
#include "logging/activity.h"
#include "model/block_model/block_coloring.h"
#include "model/project_document.h"

namespace vantric::app::commands::datasets {
namespace {

void mark_changed(App& app) { model::mark_project_changed(app.session.projects, app.session.active_project); }

// The renderer rebuilds what it derived from the dataset lists on its next frame.
void dataset_lists_changed(App& app) {
    if (app.view.renderer) invalidate_scene_caches(*app.view.renderer);
    app.view.redraw_requested = true;
}

}  // namespace

Result<std::uint64_t> allocate_dataset_id(std::uint64_t& counter, const std::function<bool(std::uint64_t)>& taken,
                                          std::string_view kind) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t candidate = counter;
    while (taken(candidate)) {
        if (candidate == top) return fail("No {} id is left: every id has been handed out", kind);
        ++candidate;
    }
    counter = candidate == top ? top : candidate + 1;
    return candidate;
}

LoadedRaster& add_loaded_raster(App& app, LoadedRaster raster) {
    auto& list = app.datasets.rasters;
    raster.name = unique_name_among(list, raster.name);
    logging::log_user_message(logging::MessageLevel::Info, raster_log_target,
                              "Loaded raster {} via {} ({}x{}, preview {}x{})", raster.name, raster.driver_name,
                              raster.source_size.width, raster.source_size.height, raster.preview_size.width,
                              raster.preview_size.height);
    list.push_back(std::move(raster));
    mark_changed(app);
    return list.back();
}

LoadedBlockModel& add_loaded_block_model(App& app, LoadedBlockModel model) {
    auto& list = app.datasets.block_models;
    model.name = unique_name_among(list, model.name);
    const auto& dims = model.content.dimensions;
    logging::log_user_message(logging::MessageLevel::Info, block_model_log_target,
                              "Loaded block model '{}': {} blocks ({} renderable), grid {}x{}x{}, {} variables",
                              model.name, model.content.block_count, model.rendered_block_count(), dims[0], dims[1],
                              dims[2], model.content.variables.size());
    model::block_model::ensure_active_variable_colors(model);
    list.push_back(std::move(model));
    mark_changed(app);
    return list.back();
}

DrillHoleCollection& add_loaded_drill_holes(App& app, DrillHoleCollection collection) {
    auto& list = app.datasets.drill_holes;
    collection.name = unique_name_among(list, collection.name);
    logging::log_user_message(logging::MessageLevel::Info, drill_hole_log_target,
                              "Loaded drillhole dataset '{}': {} holes, {} colour fields", collection.name,
                              collection.hole_count(), collection.field_count());
    list.push_back(std::move(collection));
    mark_changed(app);
    return list.back();
}

LoadedPointCloud& add_loaded_point_cloud(App& app, LoadedPointCloud cloud) {
    auto& list = app.datasets.point_clouds;
    cloud.name = unique_name_among(list, cloud.name);
    logging::log_user_message(logging::MessageLevel::Info, point_cloud_log_target, "Loaded point cloud {} ({} points)",
                              cloud.name, cloud.point_count());
    list.push_back(std::move(cloud));
    mark_changed(app);
    return list.back();
}

LoadedTriangulation& add_loaded_triangulation(App& app, LoadedTriangulation surface) {
    auto& list = app.datasets.triangulations;
    surface.name = unique_name_among(list, surface.name);
    list.push_back(std::move(surface));
    mark_changed(app);
    return list.back();
}

namespace {

// What an installer does after the shared steps of `add`.
struct AfterInstall {
    bool fit_into_empty_scene;  // fit the view when the scene showed nothing before
    bool save_session;          // rewrite the session file
};

// A fresh id from the kind's counter, the shared steps, then the kind's own: the only failure is an id
// range used up, and it changes nothing.
template <typename Entry, typename Add>
Status install_loaded(App& app, std::vector<Entry>& list, std::uint64_t& counter, std::string_view kind, Entry entry,
                      Add add, AfterInstall after) {
    entry.id.value = VANTRIC_TRY(allocate_dataset_id_in(list, counter, kind));
    const bool had_content = after.fit_into_empty_scene && scene_has_content(app);
    add(app, std::move(entry));
    if (after.fit_into_empty_scene && !had_content && app.view.renderer) fit_view_after_load(app);
    if (after.save_session) save_session(app);
    dataset_lists_changed(app);
    return {};
}

}  // namespace

Status install_loaded_raster(App& app, LoadedRaster raster) {
    return install_loaded(app, app.datasets.rasters, app.datasets.next_ids.raster, "raster", std::move(raster),
                          add_loaded_raster, {.fit_into_empty_scene = false, .save_session = true});
}

Status install_loaded_block_model(App& app, LoadedBlockModel model) {
    return install_loaded(app, app.datasets.block_models, app.datasets.next_ids.block_model, "block model",
                          std::move(model), add_loaded_block_model,
                          {.fit_into_empty_scene = true, .save_session = true});
}

Status install_loaded_drill_holes(App& app, DrillHoleCollection collection) {
    return install_loaded(app, app.datasets.drill_holes, app.datasets.next_ids.drill_hole, "drill-hole dataset",
                          std::move(collection), add_loaded_drill_holes,
                          {.fit_into_empty_scene = false, .save_session = true});
}

// A point cloud neither fits the view here nor rewrites the session file. Its file load frames the first
// cloud of an empty scene itself, once the install has succeeded, and project opening and merging frame the
// view once for everything they bring in; and nothing of a cloud is in the session file, which lists the
// tracked project paths alone.
Status install_loaded_point_cloud(App& app, LoadedPointCloud cloud) {
    return install_loaded(app, app.datasets.point_clouds, app.datasets.next_ids.point_cloud, "point cloud",
                          std::move(cloud), add_loaded_point_cloud,
                          {.fit_into_empty_scene = false, .save_session = false});
}

Status install_loaded_triangulation(App& app, LoadedTriangulation surface) {
    return install_loaded(app, app.datasets.triangulations, app.datasets.next_ids.triangulation, "triangulation",
                          std::move(surface), add_loaded_triangulation,
                          {.fit_into_empty_scene = true, .save_session = true});
}

}  // namespace vantric::app::commands::datasets
