// Projection of world points into window pixels for the screen-space overlays of the 3-D view.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "rendering/graphics/camera.h"

namespace vantric::rendering::graphics {

struct SceneRenderer;

struct PixelPosition {
    double x = 0.0, y = 0.0;
};

// Pixel position of a world point in a viewport of the given size (origin top-left, y down); none when the
// point lies on the eye plane (|w| <= 2^-52) or does not project to finite coordinates.
std::optional<PixelPosition> project_world_to_viewport(const DMat4& view_projection, DVec3 world, float width,
                                                       float height);

// One projected overlay point as lists store it: a presence flag and the window position.
struct ProjectedPoint {
    std::uint32_t present = 0;
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const ProjectedPoint&) const = default;
};
static_assert(sizeof(ProjectedPoint) == 12);

// Window position of a world point, or absent when it does not project or lies behind the eye (clip w <= 0):
// an overlay never shows a point mirrored from behind the camera.
ProjectedPoint project_point_to_window(const ViewportRect& viewport, const DMat4& view_projection, DVec3 world);
ProjectedPoint project_point_to_window(const SceneRenderer& renderer, const DMat4& view_projection, DVec3 world);

// The part of the world segment a-b on the visible side of the near plane (with reversed depth the near plane
// is depth 1, clip z = w), or none when the whole segment lies in front of it or behind the eye. Overlay lines
// are drawn between the projections of the returned ends, so no end is ever mirrored from behind the camera.
struct WorldSegment {
    DVec3 a, b;
    bool operator==(const WorldSegment&) const = default;
};
std::optional<WorldSegment> clip_segment_to_near_plane(const DMat4& view_projection, DVec3 a, DVec3 b);

struct BezierSampleContext {
    std::vector<ProjectedPoint>* output = nullptr;
    std::uint32_t segments = 1;
    ViewportRect viewport;
    DMat4 view_projection;
    DVec3 p0, p1, p2, p3;
};

// Appends the projection of the cubic Bézier point at t = index / segments (absent entries included, so that
// the list keeps one entry per sample index).
void project_bezier_sample(BezierSampleContext& context, std::uint32_t index);

}  // namespace vantric::rendering::graphics
