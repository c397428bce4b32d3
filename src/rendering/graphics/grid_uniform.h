// The XY grid's per-frame uniform: where world Z = 0 lies relative to the rebased scene, the one power-of-ten
// level the whole view's lines use, and line and axis colours that stand out against the background.
#pragma once

#include <array>

#include "rendering/gpu_records.h"
#include "rendering/graphics/camera.h"

namespace vantric::rendering::graphics {

// The linear value of an 8-bit sRGB channel.
float srgb_channel_to_linear(std::uint8_t byte);

// Fills every field of the grid uniform for this frame.
//
// The grid shader intersects each pixel's ray with its plane in the coordinates the view-projection takes in
// (offsets from the scene origin before the vertical exaggeration, which the matrix applies), so the plane of
// world Z = 0 lies at −origin z there and the exaggeration moves it together with the data on it. The level
// distance is measured in what is drawn: the eye's height above the exaggerated plane.
void update_grid_uniform(GridUniform& grid, DVec3 scene_origin, const std::array<float, 4>& background,
                         const ViewCamera& camera, bool perspective, bool fly_mode, double view_distance,
                         double vertical_exaggeration);

}  // namespace vantric::rendering::graphics
