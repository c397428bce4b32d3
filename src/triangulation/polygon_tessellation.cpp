/*
 * Cuts a plan ring into counter-clockwise index triples by clipping one convex corner at a time.
 * The corners still left are kept as indices into the ring, turned counter-clockwise first, and
 * exact orientation signs decide both convexity and whether another corner blocks an ear.
 */
#include "triangulation/polygon_tessellation.h"

#include <algorithm>
#include <numeric>

#include "model/robust_predicates.h"

namespace vantric::triangulation {

using model::Vec2;

namespace {

// Inside or on the triangle a, b, c (counter-clockwise).
bool in_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    return model::orient2d_sign(a, b, p) >= 0 && model::orient2d_sign(b, c, p) >= 0 &&
           model::orient2d_sign(c, a, p) >= 0;
}

}  // namespace

std::vector<std::array<std::uint32_t, 3>> ear_clip_polygon(std::span<const Vec2> ring) {
    std::vector<std::array<std::uint32_t, 3>> out;
    const std::size_t n = ring.size();
    if (n < 3) return out;
    double area2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) area2 += model::cross(ring[i], ring[(i + 1) % n]);
    std::vector<std::uint32_t> poly(n);
    std::iota(poly.begin(), poly.end(), 0u);
    if (area2 < 0) std::reverse(poly.begin(), poly.end());  // work counter-clockwise
    out.reserve(n - 2);

    std::size_t i = 0, stalls = 0;
    // `stalls` counts corners passed since the last removal, so a whole lap without an ear ends
    // the loop. A square 0, 1, 2, 3 gives {3, 0, 1} here and leaves 1, 2, 3 for the final test.
    while (poly.size() > 3 && stalls < poly.size()) {
        const std::size_t m = poly.size();
        const std::uint32_t ia = poly[(i + m - 1) % m], ib = poly[i % m], ic = poly[(i + 1) % m];
        const Vec2 a = ring[ia], b = ring[ib], c = ring[ic];
        const int turn = model::orient2d_sign(a, b, c);
        bool ear = false;
        if (turn == 0) {
            // A repeated or collinear point: drop it without a triangle.
            poly.erase(poly.begin() + static_cast<std::ptrdiff_t>(i % m));
            stalls = 0;
            continue;
        }
        if (turn > 0) {
            ear = true;
            for (std::uint32_t v : poly) {
                if (v == ia || v == ib || v == ic) continue;
                const Vec2 p = ring[v];
                // A ring may visit one position under several indices; such a twin of a corner
                // would count as on the triangle and block the ear.
                if ((p == a) || (p == b) || (p == c)) continue;
                if (in_triangle(p, a, b, c)) {
                    ear = false;
                    break;
                }
            }
        }
        if (ear) {
            out.push_back({ia, ib, ic});
            poly.erase(poly.begin() + static_cast<std::ptrdiff_t>(i % m));
            stalls = 0;
            if (i >= poly.size()) i = 0;
        } else {
            i = (i + 1) % m;
            ++stalls;
        }
    }
    // After a stalled lap more than three corners remain and nothing is added; a flat last
    // triangle is dropped too.
    if (poly.size() == 3 && model::orient2d_sign(ring[poly[0]], ring[poly[1]], ring[poly[2]]) > 0)
        out.push_back({poly[0], poly[1], poly[2]});
    return out;
}

}  // namespace vantric::triangulation
