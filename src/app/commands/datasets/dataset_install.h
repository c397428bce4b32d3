// How a finished dataset joins the App: one installer a kind. An installer always appends, never replaces:
// the entry takes a fresh id from its kind's counter and a name unique among the loaded datasets of its kind
// (trimmed, "Item" when blank, then "{} ({})" from 2), its console line is logged and the project is marked
// changed.
//
// The loaders call the `install_…` functions. The triangulation builders take a fresh id with
// `allocate_dataset_id_in` and call `add_loaded_triangulation`, then make the surface active and selected.
// Opening and merging a project give the ids themselves (the ids stored in the file, or fresh ones planned
// before anything changes) and call the `add_…` steps, which neither take an id nor write the session file
// nor fit the view: those callers do that once at the end.
//
// Interface thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "common/error.h"
#include "model/dataset_header.h"

namespace vantric::app::commands::datasets {

inline constexpr std::string_view raster_log_target = "Vantric::app::commands::raster";
inline constexpr std::string_view block_model_log_target = "Vantric::app::commands::block_model";
inline constexpr std::string_view drill_hole_log_target = "Vantric::app::commands::drill_hole";
inline constexpr std::string_view point_cloud_log_target = "Vantric::app::commands::point_cloud";

// The requested name made unique among the names of the entries of `list` (exact comparison of the texts).
template <typename List>
std::string unique_name_among(const List& list, std::string_view requested) {
    return model::unique_dataset_name(requested, [&](std::string_view candidate) {
        return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry.name == candidate; });
    });
}

// A fresh id: the counter's value, skipping ids that `taken` reports, after which the counter moves past
// it. Ids never wrap: when the counter stands at the largest value and that id is taken, the error says
// that no id of the kind is left, and the counter stays.
[[nodiscard]] Result<std::uint64_t> allocate_dataset_id(std::uint64_t& counter,
                                                        const std::function<bool(std::uint64_t)>& taken,
                                                        std::string_view kind);

// The same over the ids of a dataset list.
template <typename List>
[[nodiscard]] Result<std::uint64_t> allocate_dataset_id_in(const List& list, std::uint64_t& counter,
                                                           std::string_view kind) {
    return allocate_dataset_id(
        counter,
        [&](std::uint64_t id) {
            return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry.id.value == id; });
        },
        kind);
}

// The shared steps, on an entry that already has its id: unique name, console line, appended as the last
// entry of its list, project marked changed. They return the appended entry.
LoadedRaster& add_loaded_raster(App& app, LoadedRaster raster);
// Also makes the colour map of the model's active variable.
LoadedBlockModel& add_loaded_block_model(App& app, LoadedBlockModel model);
DrillHoleCollection& add_loaded_drill_holes(App& app, DrillHoleCollection collection);
LoadedPointCloud& add_loaded_point_cloud(App& app, LoadedPointCloud cloud);
// Logs nothing: whoever made the surface announces it (a builder's "Created triangulation …", a mesh read's
// "Loaded triangulation …").
LoadedTriangulation& add_loaded_triangulation(App& app, LoadedTriangulation surface);

// The installers of the loaders: a fresh id, the shared steps, then what each kind adds (block models and
// surfaces fit the view when the scene was empty; every kind but the point cloud writes the session file;
// every kind requests a redraw). They fail only when the kind's ids are used up, and then change nothing.
[[nodiscard]] Status install_loaded_raster(App& app, LoadedRaster raster);
[[nodiscard]] Status install_loaded_block_model(App& app, LoadedBlockModel model);
[[nodiscard]] Status install_loaded_drill_holes(App& app, DrillHoleCollection collection);
[[nodiscard]] Status install_loaded_point_cloud(App& app, LoadedPointCloud cloud);
// A surface read from a mesh file: like the block model it fits the view when the scene was empty and
// writes the session file; the selection and the active triangulation stay as they were.
[[nodiscard]] Status install_loaded_triangulation(App& app, LoadedTriangulation surface);

}  // namespace vantric::app::commands::datasets
