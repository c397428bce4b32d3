#include "rendering/graphics/overlay_projection.h"

#include <algorithm>
#include <cmath>

#include "rendering/graphics/renderer.h"

namespace vantric::rendering::graphics {

std::optional<PixelPosition> project_world_to_viewport(const DMat4& view_projection, DVec3 world, float width,
                                                       float height) {
    const auto clip = view_projection.apply(world);
    const double w = clip[3];
    if (std::fabs(w) <= 0x1p-52) return std::nullopt;
    const double x = clip[0] / w, y = clip[1] / w, z = clip[2] / w;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return std::nullopt;
    return PixelPosition{(x * 0.5 + 0.5) * width, (0.5 - y * 0.5) * height};
}

ProjectedPoint project_point_to_window(const ViewportRect& viewport, const DMat4& view_projection, DVec3 world) {
    // The pixel mapping alone would mirror a point behind the eye into the view; it is not drawn instead.
    if (!(view_projection.apply(world)[3] > 0.0)) return {};
    const auto pixel = project_world_to_viewport(view_projection, world, static_cast<float>(viewport.width),
                                                 static_cast<float>(viewport.height));
    if (!pixel) return {};
    return {1, static_cast<float>(pixel->x) + static_cast<float>(viewport.x),
            static_cast<float>(pixel->y) + static_cast<float>(viewport.y)};
}

ProjectedPoint project_point_to_window(const SceneRenderer& renderer, const DMat4& view_projection, DVec3 world) {
    return project_point_to_window(renderer.camera.viewport, view_projection, world);
}

std::optional<WorldSegment> clip_segment_to_near_plane(const DMat4& view_projection, DVec3 a, DVec3 b) {
    const auto ca = view_projection.apply(a), cb = view_projection.apply(b);
    // Signed distances to the near plane (w - z) and to the eye plane (w); both must be positive.
    const double na = ca[3] - ca[2], nb = cb[3] - cb[2];
    const double ea = ca[3], eb = cb[3];
    double t0 = 0.0, t1 = 1.0;
    for (auto [from, to] : {std::pair{na, nb}, std::pair{ea, eb}}) {
        if (!std::isfinite(from) || !std::isfinite(to)) return std::nullopt;
        if (from < 0.0 && to < 0.0) return std::nullopt;
        if (from < 0.0) t0 = std::max(t0, from / (from - to));
        if (to < 0.0) t1 = std::min(t1, from / (from - to));
    }
    if (t0 > t1) return std::nullopt;
    const DVec3 d = b - a;
    return WorldSegment{t0 > 0.0 ? a + d * t0 : a, t1 < 1.0 ? a + d * t1 : b};
}

void project_bezier_sample(BezierSampleContext& c, std::uint32_t index) {
    const double t = static_cast<double>(index) / static_cast<double>(c.segments);
    const double u = 1.0 - t;
    const double b0 = u * u * u, b1 = 3.0 * u * u * t, b2 = 3.0 * u * t * t, b3 = t * t * t;
    const DVec3 point{b0 * c.p0.x + b1 * c.p1.x + b2 * c.p2.x + b3 * c.p3.x,
                      b0 * c.p0.y + b1 * c.p1.y + b2 * c.p2.y + b3 * c.p3.y,
                      b0 * c.p0.z + b1 * c.p1.z + b2 * c.p2.z + b3 * c.p3.z};
    c.output->push_back(project_point_to_window(c.viewport, c.view_projection, point));
}

}  // namespace vantric::rendering::graphics
