/*
 * Moves a decoded picture into a record of the running program, and tests plan boxes against a
 * picture in texture space, where its outline is the unit square.
 */
#include "model/raster/loaded_raster.h"

#include <algorithm>

namespace vantric::model::raster {

LoadedRaster make_loaded_raster(RasterImage image, RasterTextureId id, std::string unique_name) {
    LoadedRaster raster;
    raster.id = id;
    // The name inside `image` is not carried over; the record takes the caller's unique one.
    raster.name = std::move(unique_name);
    raster.header = dataset_header_from_path(image.source_path);
    raster.driver_name = std::move(image.driver_name);
    raster.projection = std::move(image.projection);
    raster.image = std::move(image.image);
    raster.preview = std::move(image.preview);
    raster.source_size = image.source_size;
    raster.preview_size = image.preview_size;
    raster.world_to_uv = image.world_to_uv;
    return raster;
}

bool raster_overlaps_plan_box(const WorldToUv& m, double min_x, double min_y, double max_x, double max_y) {
    const std::array<double, 2> corners[4] = {m.apply(min_x, min_y), m.apply(max_x, min_y), m.apply(min_x, max_y),
                                              m.apply(max_x, max_y)};
    // The ranges need all four corners, because a rotated map can put the smallest u or v at any
    // of them.
    double u_lo = corners[0][0], u_hi = corners[0][0], v_lo = corners[0][1], v_hi = corners[0][1];
    for (const auto& c : corners) {
        u_lo = std::min(u_lo, c[0]), u_hi = std::max(u_hi, c[0]);
        v_lo = std::min(v_lo, c[1]), v_hi = std::max(v_hi, c[1]);
    }
    // The comparisons are strict, so a u range of 1.0 to 1.4 still reaches the picture.
    return !(u_lo > 1.0 || u_hi < 0.0 || v_lo > 1.0 || v_hi < 0.0);
}

}  // namespace vantric::model::raster
