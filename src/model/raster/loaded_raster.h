// A raster of the running program: the decoded picture with its placement, its name among the loaded
// rasters, its dataset header and visibility; and the overlap test by which a raster is draped over the
// triangulations it covers.
#pragma once

#include <string>
#include <string_view>

#include "model/dataset_header.h"
#include "model/ids.h"
#include "model/raster/raster_image.h"

namespace vantric::model::raster {

struct LoadedRaster {
    RasterTextureId id;
    std::string name;
    DatasetHeader header;
    std::string driver_name;
    std::string projection;
    RgbaBuffer image;    // full resolution; shared, never changed after installation
    RgbaBuffer preview;  // what the GPU texture is made from; may be `image` itself
    PixelSize source_size;
    PixelSize preview_size;
    WorldToUv world_to_uv;
    bool visible = true;
};

// The record an installer appends for `image`: the given id and unique name, a header from the source
// path's file name (its lower-case extension as format), visible and loaded. The pixel buffers are shared,
// not copied.
LoadedRaster make_loaded_raster(RasterImage image, RasterTextureId id, std::string unique_name);

// Whether the mapped box of a triangulation's plan bounds reaches the picture's unit square (touching
// counts). Compares the ranges of the four mapped corners, not the exact outlines.
bool raster_overlaps_plan_box(const WorldToUv& world_to_uv, double min_x, double min_y, double max_x, double max_y);

}  // namespace vantric::model::raster
