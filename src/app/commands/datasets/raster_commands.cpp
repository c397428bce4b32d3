/*
 * Turns chosen GeoTIFF paths into read jobs and maintains the raster entries that result,
 * including their links to triangulations. An import checks and starts paths on the interface
 * thread; the worker reads under the preview limit, and the completion installs the raster or logs
 * a warning. Triangulations refer to a raster by id, so draping writes that id and removal has to
 * clear it again. Both raise the revision of a triangulation they alter, and mark the project
 * changed only when something really changed.
 */
#include "app/commands/datasets/raster_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "app/app_state.h"
#include "app/commands/datasets/dataset_imports.h"
#include "app/commands/datasets/dataset_install.h"
#include "app/project_session.h"
#include "app/renderer_state.h"
#include "common/text.h"
#include "common/utf8_text.h"
#include "formats/geotiff/geotiff_reader.h"
#include "logging/activity.h"

namespace vantric::app::commands::datasets {
namespace {

using model::raster::LoadedRaster;
using model::raster::RasterImage;

// The text after the last dot of the file name (none when the only dot is the first character), lower-cased in
// ASCII; it must be valid UTF-8.
bool has_tiff_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    const auto dot = name.find_last_of('.');
    // ".." needs its own test because its last dot is at index 1, not 0. Traced: "a.TIF" gives
    // "tif" and passes, "a.tif.bak" gives "bak" and fails, and ".tif" stops here.
    if (dot == std::string::npos || dot == 0 || name == "..") return false;
    const std::string extension = ascii_lower(std::string_view(name).substr(dot + 1));
    if (!is_valid_utf8(extension)) return false;
    return extension == "tif" || extension == "tiff";
}

// Completion of a read job. It carries the display path because a failed result holds only an
// error; read and install failures share one warning text.
struct RasterApply {
    std::string display_path;
    void operator()(App& app, jobs::JobId, Result<RasterImage> result) const {
        if (!result) return report_failure(result.error());
        // The installer gives the id and the unique name.
        std::string name = result->name;
        // The name was copied out first, since the image is moved here and its own name can't be
        // relied on afterwards.
        LoadedRaster raster =
            model::raster::make_loaded_raster(std::move(*result), model::RasterTextureId{}, std::move(name));
        // The picture needs no further upload step before it counts as loaded; the completion ends the item.
        if (auto installed = install_loaded_raster(app, std::move(raster)); !installed) report_failure(installed.error());
    }
    void report_failure(const Error& error) const {
        logging::log_user_message(logging::MessageLevel::Warning, raster_log_target, "Failed to load raster {}: {}",
                                  display_path, error.chain());
    }
};

}  // namespace

std::uint32_t raster_preview_limit(const App& app) {
    std::uint32_t limit = std::numeric_limits<std::uint32_t>::max();
    if (app.view.renderer) limit = app.view.renderer->requested_limits.max_texture_dimension_2d;
    // The cap can only lower the limit: a device maximum of 16384 becomes 4096, while 2048 stays
    // 2048.
    if (app.settings.downscale_raster_previews) limit = std::min<std::uint32_t>(limit, 4096);
    return limit;
}

Status import_raster_files(App& app, std::vector<std::filesystem::path> paths) {
    if (!active_document(app)) return fail(Error(no_project_for_import));
    // Read once and captured by value, so that the files of one request share a limit and the
    // worker does not look at the app's settings or renderer.
    const std::uint32_t limit = raster_preview_limit(app);
    // Checking and starting share one pass: for a.tif, b.png, c.tif the first job is started,
    // b.png returns the error and c.tif is not looked at.
    for (auto& path : paths) {
        if (!has_tiff_extension(path)) return fail("Unsupported raster file: {}", path_display_text(path));
        if (!names_regular_file(path)) return fail("Raster file does not exist: {}", path_display_text(path));
        if (import_running(app, RunningImport::Kind::Raster, path)) continue;

        DatasetImport<RasterImage> import{
            RunningImport{RunningImport::Kind::Raster, 0, path, std::nullopt},
            fmt::format("Loading {}", display_file_name(path)),
            // The reader reports no progress.
            [path, limit](JobProgress&) { return formats::geotiff::run_raster_import(path, limit); },
            RasterApply{path_display_text(path)},
        };
        if (auto started = start_dataset_import(app, std::move(import)); !started) return fail(started.error());
    }
    return {};
}

void toggle_raster_visibility(App& app, model::RasterTextureId id) {
    if (toggle_visibility_in(app, app.datasets.rasters, id)) app.view.redraw_requested = true;
}

void remove_raster(App& app, model::RasterTextureId id) {
    // The loop below runs even when no entry was erased, so an id left on a triangulation is still
    // cleared and counts as a change.
    bool changed = std::erase_if(app.datasets.rasters, [&](const LoadedRaster& r) { return r.id == id; }) != 0;
    for (auto& triangulation : app.datasets.triangulations) {
        // An empty optional compares unequal to any id, so undraped triangulations are skipped
        // here too.
        if (triangulation.raster_texture_id != id) continue;
        triangulation.raster_texture_id.reset();
        triangulation.header.revision += 1;
        changed = true;
    }
    if (!changed) return;
    mark_active_project_changed(app);
    save_session(app);
    app.view.redraw_requested = true;
}

Status drape_raster_on_triangulations(App& app, model::RasterTextureId id) {
    const auto raster = std::find_if(app.datasets.rasters.begin(), app.datasets.rasters.end(),
                                     [&](const LoadedRaster& r) { return r.id == id; });
    if (raster == app.datasets.rasters.end() || !raster->header.loaded) return fail("Load the texture before draping it");
    // Two flags, because reaching the picture and needing a change differ: draping the same raster
    // again finds overlaps but changes nothing, which succeeds without marking the project.
    bool overlapped = false, changed = false;
    for (auto& triangulation : app.datasets.triangulations) {
        if (!triangulation.header.loaded || !triangulation.mesh) continue;
        const auto& bounds = triangulation.mesh->bounds();
        if (!model::raster::raster_overlaps_plan_box(raster->world_to_uv, bounds.min.x, bounds.min.y, bounds.max.x,
                                                     bounds.max.y))
            continue;
        overlapped = true;
        if (triangulation.raster_texture_id == id) continue;
        triangulation.raster_texture_id = id;
        triangulation.header.revision += 1;
        changed = true;
        logging::log_user_message(logging::MessageLevel::Info, raster_log_target,
                                  "Draped raster {} over triangulation {} (overlapping extents)", raster->name,
                                  triangulation.name);
    }
    if (!overlapped) return fail("No loaded triangulation overlaps the extents of {}", raster->name);
    if (changed) {
        mark_active_project_changed(app);
        app.view.redraw_requested = true;
    }
    return {};
}

}  // namespace vantric::app::commands::datasets
