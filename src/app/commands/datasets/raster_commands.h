// Rasters in the open project: importing chosen GeoTIFF files (one read job each, installed by
// `install_loaded_raster`), and showing, hiding and removing an entry.
//
// Interface thread only; the reading runs on job workers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/error.h"
#include "model/ids.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::datasets {

// The longest preview side a raster import asks for: the device's largest 2-D texture, or no limit without
// a renderer; at most 4096 while `downscale_raster_previews` is on.
std::uint32_t raster_preview_limit(const App& app);

// Starts one read job per path, in order: the extension must be tif or tiff in any case ("Unsupported raster
// file: {}") and the path a regular file ("Raster file does not exist: {}"); a path still being read is
// skipped. A refused path ends the request there (the paths before it keep loading). Each raster is
// installed into the project active now, its pixel buffers shared, not copied; an install that fails (no
// raster id left) is reported as the load's failure.
Status import_raster_files(App& app, std::vector<std::filesystem::path> paths);

// Flips the raster's visibility and raises its revision.
void toggle_raster_visibility(App& app, model::RasterTextureId id);
// Deletes the raster and takes it off every triangulation it is draped over; a change marks the project
// changed and writes the session file.
void remove_raster(App& app, model::RasterTextureId id);
// Drapes the raster over every loaded triangulation whose plan bounds reach the picture, replacing another
// raster draped there ("Load the texture before draping it" for a raster not in the list or unloaded; "No
// loaded triangulation overlaps the extents of {}" when none does). A change marks the project changed.
Status drape_raster_on_triangulations(App& app, model::RasterTextureId id);

}  // namespace vantric::app::commands::datasets
