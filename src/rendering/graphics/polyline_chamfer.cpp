/*
 * Rounds or cuts one corner by finding the circle tangent to both edges and sampling its arc into
 * straight pieces. The work runs from unit directions along the edges, through the half angle
 * between them, to a capped radius, the two tangent points and the centre. The result starts as a
 * copy of the input, so an early return hands back the polyline as it came, and the corner is
 * swapped for the samples only at the end.
 */
#include "rendering/graphics/polyline_chamfer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantric::rendering::graphics {

namespace {

constexpr double arc_bulge = 2.220446049250313e-16;

struct Plan {
    double x = 0.0, y = 0.0;
};

Plan operator-(Plan a, Plan b) { return {a.x - b.x, a.y - b.y}; }
double length(Plan v) { return std::hypot(v.x, v.y); }

// fmod made non-negative: the angle from 0 up to 2π.
double turn(double angle) {
    const double r = std::fmod(angle, 2.0 * std::numbers::pi);
    return r < 0.0 ? r + 2.0 * std::numbers::pi : r;
}

}  // namespace

Result<std::vector<model::PolyVertex>> chamfer_polyline_corner(std::span<const model::PolyVertex> v, std::size_t i,
                                                               std::uint32_t n, double r) {
    std::vector<model::PolyVertex> out(v.begin(), v.end());
    const std::size_t count = v.size();
    // Written as a negated comparison so that a NaN radius also returns the copy.
    if (i >= count || count < 3 || !(r > 1e-12)) return out;
    if (n == 0) n = 1;
    const model::PolyVertex& a = v[(i + count - 1) % count];
    const model::PolyVertex& k = v[i];
    const model::PolyVertex& b = v[(i + 1) % count];
    // A vertex's bulge belongs to the segment that leaves it, so the previous vertex covers the
    // edge into the corner and the corner itself the edge out.
    if (std::abs(a.bulge) > arc_bulge || std::abs(k.bulge) > arc_bulge) return fail("{}", chamfer_arc_refusal);

    const Plan K{k.pos.x, k.pos.y}, A{a.pos.x, a.pos.y}, B{b.pos.x, b.pos.y};
    const double lp = length(A - K), ln = length(B - K);
    if (lp < 1e-10 || ln < 1e-10) return out;
    const Plan p{(A.x - K.x) / lp, (A.y - K.y) / lp}, q{(B.x - K.x) / ln, (B.y - K.y) / ln};
    if (std::abs(q.y * p.x - q.x * p.y) < 1e-6) return out;
    Plan s{p.x + q.x, p.y + q.y};
    const double sl = length(s);
    if (sl < 1e-10) return out;
    s = {s.x / sl, s.y / sl};
    const double sin_phi = std::abs(p.x * s.y - p.y * s.x), cos_phi = p.x * s.x + p.y * s.y;
    if (sin_phi < 1e-6) return out;

    double radius = r;
    if (!(std::abs(cos_phi) < 1e-10)) {
        // The tangent points lie radius / tan(phi) from the corner, phi being half its angle. At a
        // right angle between edges of 10 and 20 the cap is 4.99.
        const double rmax = std::fmin(0.499 * ln, 0.499 * lp) * sin_phi / cos_phi;
        radius = std::isnan(r) ? rmax : std::fmin(r, rmax);
    }
    radius = std::fmax(radius, 1e-10);

    const double t = radius * cos_phi / sin_phi;
    const Plan tp{K.x + (A.x - K.x) * t / lp, K.y + (A.y - K.y) * t / lp};
    const Plan tn{K.x + (B.x - K.x) * t / ln, K.y + (B.y - K.y) * t / ln};
    const double zp = k.pos.z + (a.pos.z - k.pos.z) * t / lp, zn = k.pos.z + (b.pos.z - k.pos.z) * t / ln;
    const Plan m{K.x + s.x * radius / sin_phi, K.y + s.y * radius / sin_phi};
    const double a0 = std::atan2(tp.y - m.y, tp.x - m.x), a1 = std::atan2(tn.y - m.y, tn.x - m.x);
    const double ak = std::atan2(K.y - m.y, K.x - m.x);
    // With the corner at (0, 0), edges along +x and +y and radius 1, the centre is (1, 1) and a0
    // is -90°. The counter-clockwise sweep is 270° but the corner lies at 315°, outside it, so the
    // arc runs -90° instead.
    const double sweep_ccw = turn(a1 - a0), to_corner = turn(ak - a0);
    // The arc turns on the side that faces the corner.
    const double sweep = to_corner < sweep_ccw ? sweep_ccw : -(2.0 * std::numbers::pi - sweep_ccw);

    std::vector<model::PolyVertex> fillet;
    fillet.reserve(n + 1);
    for (std::uint32_t j = 0; j <= n; ++j) {
        const double f = static_cast<double>(j) / static_cast<double>(n);
        const double angle = a0 + sweep * f;
        fillet.push_back({{m.x + radius * std::cos(angle), m.y + radius * std::sin(angle), zp + (zn - zp) * f}, 0.0});
    }
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), fillet.begin(), fillet.end());
    return out;
}

}  // namespace vantric::rendering::graphics
