#include "formats/mesh/ear_clipping.h"

#include "model/robust_predicates.h"

namespace vantric::formats::mesh {

using model::Vec2;
using model::cross;
using model::orient2d_sign;

std::vector<std::uint32_t> ear_clip_polygon(const std::vector<Vec2>& ring) {
    std::vector<std::uint32_t> out;
    const std::size_t n = ring.size();
    if (n < 3) return out;
    double area = 0.0;
    for (std::size_t i = 0; i < n; ++i) area += cross(ring[i], ring[(i + 1) % n]);
    const int sense = area >= 0.0 ? 1 : -1;

    std::vector<std::uint32_t> prev(n), next(n);
    for (std::size_t i = 0; i < n; ++i) {
        prev[i] = static_cast<std::uint32_t>((i + n - 1) % n);
        next[i] = static_cast<std::uint32_t>((i + 1) % n);
    }
    auto turn = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        return orient2d_sign(ring[a], ring[b], ring[c]) * sense;
    };
    // True when no other remaining corner lies inside or on the triangle (a, b, c); corners at the same
    // place as one of its own corners (a ring that repeats a point) do not block it.
    auto empty_triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        for (std::uint32_t p = next[c]; p != a; p = next[p]) {
            const Vec2& q = ring[p];
            if (q == ring[a] || q == ring[b] || q == ring[c]) continue;
            if (turn(a, b, p) >= 0 && turn(b, c, p) >= 0 && turn(c, a, p) >= 0) return false;
        }
        return true;
    };

    std::size_t remaining = n;
    std::uint32_t current = 0;
    while (remaining > 3) {
        bool clipped = false;
        std::uint32_t candidate = current;
        for (std::size_t tries = 0; tries < remaining; ++tries, candidate = next[candidate]) {
            std::uint32_t a = prev[candidate], c = next[candidate];
            if (turn(a, candidate, c) <= 0 || !empty_triangle(a, candidate, c)) continue;
            out.insert(out.end(), {a, candidate, c});
            next[a] = c, prev[c] = a;
            --remaining;
            current = c;
            clipped = true;
            break;
        }
        if (clipped) continue;
        // No proper ear: drop one corner on a straight run (a degenerate sliver) and try again; a ring
        // with neither is not simple and keeps the triangles found so far.
        bool dropped = false;
        candidate = current;
        for (std::size_t tries = 0; tries < remaining; ++tries, candidate = next[candidate]) {
            std::uint32_t a = prev[candidate], c = next[candidate];
            if (turn(a, candidate, c) != 0) continue;
            next[a] = c, prev[c] = a;
            --remaining;
            current = c;
            dropped = true;
            break;
        }
        if (!dropped) return out;
    }
    std::uint32_t a = prev[current], c = next[current];
    if (turn(a, current, c) != 0) out.insert(out.end(), {a, current, c});
    return out;
}

}  // namespace vantric::formats::mesh
