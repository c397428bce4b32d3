/*
 * Converts between camera, world and window pixels without state of its own: what outlives a call
 * is the caller's camera and anchor, which keep_view_anchored alone changes. A rectangle from
 * scene_viewport_from_points has the form the other two functions take, so cursor projection and
 * anchoring can work in the same physical pixels. The arithmetic runs in double and narrows only
 * when results are stored.
 */
#include "rendering/graphics/frame_overlay.h"

#include <algorithm>
#include <cmath>

#include "rendering/projections.h"

namespace vantric::rendering::graphics {
namespace {

constexpr double kTiny = 2.220446049250313e-16;  // 2^-52

std::uint32_t saturate_u32(double v) {
    // Written as a negation so that NaN gives 0 along with zero and negative values; casting NaN
    // to an integer is undefined.
    if (!(v > 0.0)) return 0;
    if (v > 4294967040.0) return 4294967295u;
    return static_cast<std::uint32_t>(v);
}

std::uint32_t round_u32(double v) { return saturate_u32(std::round(v)); }

}  // namespace

FrameOverlayInfo frame_overlay_info(const ViewCamera& camera, const ViewportRect& viewport,
                                    const std::optional<DVec3>& cursor_point) {
    FrameOverlayInfo info;
    if (cursor_point) {
        const auto clip = camera_matrices(camera).apply(*cursor_point);
        const double w = clip[3];
        if (std::fabs(w) > kTiny) {
            const double nx = clip[0] / w, ny = clip[1] / w;
            if (std::isfinite(nx) && std::isfinite(ny)) {
                // Clip-space y points up while window rows count down, hence the minus: with
                // viewport y 100 and height 600, ny = 0.5 lands at row 250.
                info.cursor_screen = std::array<float, 2>{
                    static_cast<float>(viewport.x + (0.5 + 0.5 * nx) * viewport.width),
                    static_cast<float>(viewport.y + (0.5 - 0.5 * ny) * viewport.height)};
            }
        }
    }
    DVec3 d = camera.target - camera.eye;
    double length_sq = d.x * d.x + d.y * d.y + d.z * d.z;
    // With eye and target practically coincident, or a NaN between them, the direction comes from
    // yaw and pitch instead. If that has no finite length either, view_forward keeps its default.
    if (!(length_sq > kTiny)) {
        d = {std::cos(camera.pitch) * std::cos(camera.yaw), std::cos(camera.pitch) * std::sin(camera.yaw),
             std::sin(camera.pitch)};
        length_sq = d.x * d.x + d.y * d.y + d.z * d.z;
    }
    const double length = std::sqrt(length_sq);
    if (length > 0.0 && std::isfinite(length))
        info.view_forward = {static_cast<float>(d.x / length), static_cast<float>(d.y / length), static_cast<float>(d.z / length)};
    info.view_up = {static_cast<float>(camera.up.x), static_cast<float>(camera.up.y), static_cast<float>(camera.up.z)};
    if (!camera.perspective) {
        const double height = viewport.height == 0 ? 1.0 : static_cast<double>(viewport.height);
        info.metres_per_pixel = 2.0 * camera.view_distance / height;
    }
    return info;
}

ViewportRect scene_viewport_from_points(float left, float top, float right, float bottom, float pixels_per_point,
                                        std::uint32_t surface_width, std::uint32_t surface_height) {
    const double ppp = pixels_per_point;
    if (std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom) && right > left &&
        bottom > top && std::isfinite(ppp) && ppp > 0.0) {
        // The lower bound applies before rounding, so a 0.2 pixel width becomes 1. At 1.5 pixels
        // per point, left 10.5 and right 210.5 give x 16 and width 300.
        return {round_u32(left * ppp), round_u32(top * ppp),
                round_u32(std::max(1.0, (static_cast<double>(right) - left) * ppp)),
                round_u32(std::max(1.0, (static_cast<double>(bottom) - top) * ppp))};
    }
    return {0, 0, std::max<std::uint32_t>(surface_width, 1), std::max<std::uint32_t>(surface_height, 1)};
}

void keep_view_anchored(std::optional<std::array<double, 2>>& anchor, ViewCamera& camera, std::uint32_t surface_width,
                        std::uint32_t surface_height, const ViewportRect& viewport, bool start_screen_shown) {
    if (!anchor) return;
    if (!start_screen_shown) {
        anchor.reset();
        return;
    }
    const double ox = 0.5 * surface_width - (viewport.x + 0.5 * viewport.width);
    const double oy = 0.5 * surface_height - (viewport.y + 0.5 * viewport.height);
    const double dx = ox - (*anchor)[0], dy = oy - (*anchor)[1];
    // The anchor stays untouched here, so small shifts add up: two moves of 0.3 pixels pan by 0.6
    // on the second.
    if (std::max(std::fabs(dx), std::fabs(dy)) < 0.5) return;
    pan_camera_by_pixels(camera, dx, dy);
    *anchor = {ox, oy};
}

}  // namespace vantric::rendering::graphics
