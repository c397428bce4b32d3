/*
 * Fits an orthonormal frame to a polygon's points and builds the padded, rotated rectangle around
 * a text label. The two functions are independent of each other; degenerate input falls back to
 * default axes or minimum sizes.
 */
#include "model/plane_geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vantric::model {

namespace {

// A zero length gives an infinite inverse and an infinite length gives zero; both are rejected, as
// is NaN, so each caller supplies its own fallback.
std::optional<Vec3> normalised(const Vec3& v) {
    const double inverse = 1.0 / length(v);
    if (!std::isfinite(inverse) || !(inverse > 0.0)) return std::nullopt;
    return v * inverse;
}

}  // namespace

PlaneBasis polygon_plane_basis(std::span<const Vec3> points) {
    PlaneBasis basis;
    if (points.empty()) return basis;
    Vec3 sum;
    for (const Vec3& p : points) sum = sum + p;
    basis.origin = sum * (1.0 / static_cast<double>(points.size()));

    Vec3 n;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Working relative to the mean keeps large world coordinates from swamping the small
        // differences.
        const Vec3 a = points[i] - basis.origin;
        const Vec3 b = points[(i + 1) % points.size()] - basis.origin;
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    const Vec3 normal = normalised(n).value_or(Vec3{0, 0, 1});
    // Crossing with z would nearly vanish for a normal close to vertical; 0.9 switches to y within
    // about 26 degrees of it.
    const Vec3 reference = std::abs(normal.z) >= 0.9 ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
    basis.u = normalised(cross(reference, normal)).value_or(Vec3{1, 0, 0});
    basis.v = normalised(cross(normal, basis.u)).value_or(Vec3{0, 1, 0});
    return basis;
}

std::array<Vec3, 4> text_label_box(const Vec3& anchor, std::string_view text, double height, double rotation,
                                   double width) {
    // Lines separated by line feeds; a final line feed starts no new line, and no text is one line.
    std::size_t line_count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') line_count += 1;
    const double lines = static_cast<double>(std::max<std::size_t>(line_count, 1));
    const double h = std::max(std::abs(height), 0.001);
    const double w = std::max(width, 0.58 * h);
    // Line pitch is 1.1 heights and the last line adds just its own height: three lines of height
    // 2 take (2.2 + 1) · 2 = 6.4.
    const double block = ((lines - 1.0) * 1.1 + 1.0) * h;
    const double pad = 0.15 * h;
    const Vec3 along{std::cos(rotation), std::sin(rotation), 0.0};
    const Vec3 up{-std::sin(rotation), std::cos(rotation), 0.0};
    const Vec3 top_left = anchor - along * pad + up * pad;
    const Vec3 top_right = anchor + along * (w + pad) + up * pad;
    const Vec3 drop = up * (block + 2.0 * pad);
    return {top_left, top_right, top_right - drop, top_left - drop};
}

}  // namespace vantric::model
