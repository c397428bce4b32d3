// The point-cloud point under the cursor: exactly what is on screen, that is the resident chunks of the
// visible clouds, only their drawn points, each as the square splat the point shader draws, measured in
// pixels. Of all hits the one nearest the camera wins.
//
// Interface thread only, between frames; it reads the residency and changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "model/item_refs.h"
#include "rendering/graphics/viewport_projection.h"
#include "rendering/projections.h"
#include "rendering/scene/point_cloud_residency.h"
#include "rendering/scene/scene_state.h"

namespace vantric::rendering::graphics {

struct PointCloudHit {
    model::ItemKey key;  // kind point cloud and the cloud's id
    DVec3 point;         // the point's own world position
    double depth = 0.0;  // clip z / w, 0..1; larger is nearer (reversed depth)
};

// The nearest drawn splat whose pixel extents, grown by `radius` pixels, hold the cursor. `view_projection` is
// the camera's world matrix (not scene-origin-relative); a cloud whose key is in either set is skipped.
std::optional<PointCloudHit> pick_point_cloud_point(
    const std::unordered_map<std::uint64_t, scene::CachedPointCloud>& clouds, const DMat4& view_projection,
    const scene::ItemKeySet* excluded, const scene::ItemKeySet* also_excluded, float width, float height,
    ViewportPoint cursor, double radius);

// The world directions of the screen's x and y axes: the first two columns of the inverse of the
// view-projection, normalised; (1, 0, 0) and (0, 1, 0) where that fails.
std::array<DVec3, 2> splat_axes(const DMat4& view_projection);

}  // namespace vantric::rendering::graphics
