// World geometry to viewport pixels and back, for picking, snapping and the tools: every routine takes the
// world view-projection of `camera_matrices` (reversed depth: 1 at the near plane, 0 at the far plane) and
// the viewport size; pixels have their origin at the viewport's top-left corner, y down. Degenerate
// projections (w within 2^-52 of 0, depth outside [0, 1]) give no answer, never a NaN pixel.
//
// Any thread for the pure routines; the cursor routines read the camera (interface thread).
#pragma once

#include <array>
#include <optional>

#include "rendering/graphics/camera.h"

namespace vantric::rendering::graphics {

struct ViewportPoint {
    double x = 0.0, y = 0.0;
    bool operator==(const ViewportPoint&) const = default;
};

// A ray in world coordinates: an origin and a unit direction.
struct ScreenRay {
    DVec3 origin;
    DVec3 direction;
};

// The pixel of a world point whose clip w is farther than 2^-52 from 0 and whose depth z / w lies in [0, 1]
// (both planes included).
std::optional<ViewportPoint> world_to_viewport(const DMat4& view_projection, DVec3 point, double width, double height);

// The ray through the point's place on the screen (no depth test): from the near plane towards the far plane.
std::optional<ScreenRay> screen_ray_through_point(const DMat4& view_projection, DVec3 point);

// Pixel half-extents (x, y) of a disc of that diameter about `centre` spanned by the two axis vectors: per
// pixel axis |Q1 − Q0| + |Q2 − Q0|, at least 1; (2, 2) when any of the three points does not project.
std::array<double, 2> projected_circle_radius(const DMat4& view_projection, DVec3 centre, DVec3 axis_u, DVec3 axis_v,
                                              double width, double height, double diameter);

// The cursor ray of the camera (its `cursor` in its viewport): origin on the near plane under the cursor,
// direction towards the far plane, world coordinates with true elevations. In plan view (a symmetric
// orthographic slab) the origin lies behind the eye and every ray is parallel to the view direction. None
// only when the camera's matrix cannot be inverted.
std::optional<ScreenRay> cursor_ray(const ViewCamera& camera);

// Where the orthographic cursor ray meets the horizontal plane at that true elevation (outside the slice
// view), or the point under the cursor on the section (in the slice view); none when the view is horizontal.
// True elevations in and out.
std::optional<DVec3> cursor_world_position(const ViewCamera& camera, double elevation);

// The point under the cursor on the plane through the target perpendicular to the view, exaggerated space.
DVec3 cursor_focal_point(const ViewCamera& camera);

}  // namespace vantric::rendering::graphics
