/*
 * Computes the extents of polylines, arcs included, and the box corners of texts. A polyline's box
 * grows segment by segment from its end points, then from the places where an arc reaches furthest
 * along x or y. A text's size is estimated from its longest line and handed to `text_label_box`.
 */
#include "model/design_object_bounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/utf8.h"
#include "model/plane_geometry.h"

namespace vantric::model {
namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

void add_point(Box3& box, const Vec3& p) {
    // `fmin` and `fmax` return the other operand when one is NaN, so a NaN coordinate does not
    // spread into the box.
    box.min = {std::fmin(box.min.x, p.x), std::fmin(box.min.y, p.y), std::fmin(box.min.z, p.z)};
    box.max = {std::fmax(box.max.x, p.x), std::fmax(box.max.y, p.y), std::fmax(box.max.z, p.z)};
}

// The extreme points of one segment's arc in the four plan directions.
void add_arc_extremes(Box3& box, const Vec3& start, const Vec3& end, double bulge) {
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double chord = std::hypot(dx, dy);
    // A straight segment has no centre and would divide by zero below; its end points already
    // bound it.
    if (!std::isfinite(bulge) || std::fabs(bulge) <= kEpsilon || chord <= kEpsilon) return;
    const double sweep = 4.0 * std::atan(bulge);
    const double offset = (1.0 - bulge * bulge) / (4.0 * bulge);
    // The centre lies on the chord's perpendicular bisector. From (0,0) to (2,0) with bulge 1, the
    // sweep is pi, the offset 0, the centre (1,0) and the radius 1; the arc passes 3*pi/2 and adds
    // (1,-1).
    const double cx = (start.x + end.x) * 0.5 - offset * dy;
    const double cy = (start.y + end.y) * 0.5 + offset * dx;
    const double radius = std::hypot(start.x - cx, start.y - cy);
    const double theta0 = std::atan2(start.y - cy, start.x - cx);
    const double span = std::fabs(sweep);
    constexpr double two_pi = 2.0 * std::numbers::pi;
    for (const double phi : {0.0, std::numbers::pi / 2, std::numbers::pi, 3 * std::numbers::pi / 2}) {
        // Measures how far along the arc's own turning direction the axis angle lies, brought into
        // 0 to 2*pi, so one test against `span` serves both directions.
        double distance = sweep > 0 ? phi - theta0 : theta0 - phi;
        distance = std::fmod(distance, two_pi);
        if (distance < 0) distance += two_pi;
        if (distance > span + 1e-12) continue;
        // Height changes evenly with the angle travelled between the two ends.
        const double z = start.z + distance * (end.z - start.z) / span;
        add_point(box, {cx + radius * std::cos(phi), cy + radius * std::sin(phi), z});
    }
}

}  // namespace

std::optional<Box3> polyline_bounds(std::span<const PolyVertex> verts, bool closed) {
    if (verts.empty()) return std::nullopt;
    Box3 box{verts[0].pos, verts[0].pos};
    if (verts.size() == 1) return box;
    const auto segment = [&](const PolyVertex& from, const PolyVertex& to) {
        add_point(box, from.pos);
        add_point(box, to.pos);
        add_arc_extremes(box, from.pos, to.pos, from.bulge);
    };
    for (std::size_t i = 1; i < verts.size(); ++i) segment(verts[i - 1], verts[i]);
    // The last vertex's bulge is used only here, so it has no effect on an open polyline.
    if (closed) segment(verts.back(), verts.front());
    return box;
}

std::array<Vec3, 4> text_object_bounds(const Vec3& position, std::string_view content, double height, double rotation) {
    std::size_t longest = 0;
    std::size_t begin = 0;
    while (begin < content.size()) {
        std::size_t end = content.find('\n', begin);
        const bool last = end == std::string_view::npos;
        if (last) end = content.size();
        std::string_view line = content.substr(begin, end - begin);
        if (!last && line.ends_with('\r')) line.remove_suffix(1);
        std::size_t characters = 0;
        for (std::size_t i = 0; i < line.size();) {
            // Counts code points, not bytes, so accented letters do not widen the box.
            next_utf8_code_point(line, i);
            ++characters;
        }
        longest = std::max(longest, characters);
        begin = end + 1;
    }
    // Empty text still gets the width of one character.
    if (longest == 0) longest = 1;
    const double h = std::fmax(std::fabs(height), 0.001);
    // Three characters at height 2 give 0.58 * 2 * 3 = 3.48.
    return text_label_box(position, content, h, rotation, 0.58 * h * static_cast<double>(longest));
}

}  // namespace vantric::model
