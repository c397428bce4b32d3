// The stroke shader's expansion of `StrokeVertex`es redone on the CPU for a plan view, so that stroke geometry
// can be checked as the pixels it covers: world x and y map to screen pixels (y up) at `pixels_per_unit`
// about the scene origin.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "rendering/gpu_records.h"

namespace vantric::rendering::scene::testing {

struct Pixel {
    double x = 0.0, y = 0.0;
};

struct PlanView {
    double pixels_per_unit = 10.0;

    Pixel project(const rendering::Vec3& p) const { return {p[0] * pixels_per_unit, p[1] * pixels_per_unit}; }

    // Where the shader puts the vertex: its projection plus the pixel offset, turned with the screen direction
    // towards the other end for segment vertices.
    Pixel expand(const rendering::StrokeVertex& v) const {
        const Pixel p = project(v.position);
        if (v.screen_space >= 0.5f) return {p.x + v.offset_px[0], p.y + v.offset_px[1]};
        const Pixel o = project(v.other_position);
        double dx = o.x - p.x, dy = o.y - p.y;
        const double length = std::max(std::hypot(dx, dy), 1e-6);
        dx /= length;
        dy /= length;
        const double nx = -dy, ny = dx;
        return {p.x + nx * v.offset_px[0] + dx * v.offset_px[1], p.y + ny * v.offset_px[0] + dy * v.offset_px[1]};
    }
};

// Signed area of a screen triangle (positive counter-clockwise).
inline double triangle_area(Pixel a, Pixel b, Pixel c) {
    return 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

// Total unsigned screen area of the triangles.
inline double covered_area(const PlanView& view, const std::vector<rendering::StrokeVertex>& vertices,
                           const std::vector<std::uint32_t>& indices) {
    double area = 0.0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        area += std::abs(triangle_area(view.expand(vertices[indices[t]]), view.expand(vertices[indices[t + 1]]),
                                       view.expand(vertices[indices[t + 2]])));
    }
    return area;
}

}  // namespace vantric::rendering::scene::testing
