/*
 * Extracts a solid's rim as segments, accepts it as cut rings only if its welded edges close
 * cleanly, and measures it against the topology. rim_segments and extend_rim_vertically both start
 * from collect_open_boundary_edges with a closure cap mask, while rim_lies_on_topology runs
 * topology_covers_edge along the ring edges before it tests which side the unmasked faces lie on.
 * Both tests use one set of tolerances, which topology_tolerances scales to the size of the
 * topology. Only extend_rim_vertically changes its inputs, growing the vertex, face and mask lists
 * together.
 */
#include "triangulation_editing/merge/rim_rings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "model/robust_predicates.h"
#include "triangulation_editing/merge/cut_boundary.h"
#include "triangulation_editing/merge/cut_rings.h"
#include "triangulation_editing/merge/shape_clip.h"

namespace vantric::triangulation_editing::merge {

namespace {

constexpr double machine_epsilon = std::numeric_limits<double>::epsilon();

struct Range {
    double entry, exit;
};

}  // namespace

TopologyTolerances topology_tolerances(const TriangulationMesh& topology) {
    const auto& b = topology.bounds();
    const double d = std::max(b.max.x - b.min.x, b.max.y - b.min.y);
    // A z range of 500 gives a z tolerance of 5e-7, while a range of 50 would give 5e-8 and is
    // raised to 1e-7. A plan extent of 1000 gives an area floor of 1e-8.
    return {std::max(std::abs(b.max.z - b.min.z) * 1e-9, 1e-7), std::max(1e-14 * d * d, 1e-10)};
}

std::vector<CutSegment> rim_segments(std::span<const Vec3> vertices, std::span<const SolidFace> faces,
                                     std::span<const std::uint8_t> closure_cap_mask) {
    std::vector<CutSegment> out;
    for (const auto& [from, to] : collect_open_boundary_edges(vertices, faces, closure_cap_mask))
        out.push_back({vertices[from], vertices[to]});
    return out;
}

std::optional<std::vector<CutRing>> rim_rings(std::span<const CutSegment> rim) {
    PointWelder welder(1e-4, 1e-8);
    std::map<std::array<std::uint64_t, 2>, std::uint64_t> counts;
    for (const CutSegment& s : rim) {
        const std::uint64_t a = welder.weld_point(s[0]), b = welder.weld_point(s[1]);
        // A segment whose ends weld to one point is dropped, and ordering the pair makes a -> b
        // and b -> a count as the same edge.
        if (a != b) ++counts[{std::min(a, b), std::max(a, b)}];
    }
    std::vector<std::uint64_t> degree(welder.points().size(), 0);
    std::size_t odd_edges = 0;
    for (const auto& [edge, count] : counts) {
        // Edges that occur an even number of times cancel out, so a segment present twice adds no
        // degree, and one present three times acts like one.
        if (count % 2 == 0) continue;
        ++odd_edges;
        ++degree[edge[0]];
        ++degree[edge[1]];
    }
    if (odd_edges <= 2) return std::nullopt;
    // Degree 2 at each remaining point means the edges split into separate closed loops. Degree 1
    // would be an open end and degree 4 a point where loops touch; degree 0 belongs to points
    // whose edges cancelled or collapsed.
    if (std::any_of(degree.begin(), degree.end(), [](std::uint64_t d) { return d != 0 && d != 2; })) return std::nullopt;
    auto rings = build_topology_cut_boundary(rim, std::nullopt);
    if (!rings) return std::nullopt;
    return std::move(*rings);
}

bool topology_covers_edge(const Vec3& p, const Vec3& q, const TriangulationMesh& topology,
                          const TriangulationIndex& topology_index, const TopologyTolerances& tolerances) {
    const double plan_length = std::hypot(q.x - p.x, q.y - p.y);
    // A vertical edge has no plan length and so no parameter range to cover; it passes without a
    // look at the topology.
    if (!(plan_length > machine_epsilon) || !std::isfinite(plan_length)) return true;
    std::vector<Range> ranges;
    const auto candidates = model::spatial::query_triangles_in_box(topology_index, std::min(p.x, q.x), std::min(p.y, q.y),
                                                                   std::max(p.x, q.x), std::max(p.y, q.y));
    for (std::uint64_t c : candidates) {
        auto corners = model::spatial::face_corners_if_xy_area_above(topology, c, tolerances.area_floor);
        if (!corners) continue;
        const Triangle& t = *corners;
        // The sign makes the inner side positive for either winding of the face.
        const double sign = model::orient2d(model::plan(t[0]), model::plan(t[1]), model::plan(t[2])) > 0.0 ? 1.0 : -1.0;
        double entry = 0.0, exit = 1.0;
        bool rejected = false;
        for (int k = 0; k < 3 && !rejected; ++k) {
            const Vec2 a = model::plan(t[k]), b = model::plan(t[(k + 1) % 3]);
            if (a == b) continue;
            const double dp = sign * model::orient2d(a, b, model::plan(p));
            const double dq = sign * model::orient2d(a, b, model::plan(q));
            if (dp < 0.0 && dq < 0.0) {
                rejected = true;
            } else if (dp < 0.0 || dq < 0.0) {
                // The side values change linearly along the edge, so dp = -1 and dq = 3 cross zero
                // at -1 / (-1 - 3) = 0.25. P is outside there, so the edge enters the face at
                // 0.25.
                const double r = std::clamp(dp / (dp - dq), 0.0, 1.0);
                if (dp < 0.0) {
                    entry = std::max(entry, r);
                } else {
                    exit = std::min(exit, r);
                }
                if (entry > exit) rejected = true;
            }
        }
        if (rejected || exit <= entry) continue;
        auto on_face = [&](double s) {
            const double x = p.x + (q.x - p.x) * s, y = p.y + (q.y - p.y) * s;
            const double z = p.z + (q.z - p.z) * s;
            return std::abs(z - cuts::plane_height_or_mean(t, x, y)) <= tolerances.z_tolerance;
        };
        // The edge and the face's plane are both linear in s, so agreement at the two ends of the
        // range holds for everything between them.
        if (on_face(entry) && on_face(exit)) ranges.push_back({entry, exit});
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return std::strong_order(a.entry, b.entry) < 0; });
    double covered = 0.0;
    for (const Range& r : ranges) {
        // With the ranges sorted by entry, a start beyond the covered part is a gap that no later
        // range can fill. Ranges 0 to 0.4 and 0.4 to 1 cover the edge; 0 to 0.4 and 0.5 to 1 fail
        // at 0.5.
        if (r.entry > covered + 1e-9) return false;
        covered = std::max(covered, r.exit);
        if (covered >= 0.999999999) return true;
    }
    return false;
}

bool rim_lies_on_topology(std::span<const CutRing> rings, std::span<const Vec3> vertices, std::span<const SolidFace> faces,
                          std::span<const std::uint8_t> closure_cap_mask, bool is_stockpile,
                          const TriangulationMesh& topology, const TriangulationIndex& topology_index,
                          const TopologyTolerances& tolerances) {
    for (const CutRing& ring : rings)
        for (std::size_t i = 0; i < ring.size(); ++i)
            if (!topology_covers_edge(ring[i], ring[(i + 1) % ring.size()], topology, topology_index, tolerances))
                return false;

    const SurfaceClipQuery query{tolerances.area_floor, &topology, &topology_index, is_stockpile, false};
    std::vector<std::uint64_t> stack;
    auto wrong_side = [&](const Vec3& point) {
        auto h = model::spatial::vertical_offset_to_surface(point, query, stack);
        // A point with no topology above or below it has no offset and cannot fail the test.
        if (!h) return false;
        return is_stockpile ? *h < -tolerances.z_tolerance : *h > tolerances.z_tolerance;
    };
    for (std::size_t f = 0; f < faces.size(); ++f) {
        if (is_masked(closure_cap_mask, f)) continue;
        const Triangle t = solid_face_corners(faces, f, vertices);
        // The centroid is asked too because the topology may rise or dip under the middle of a
        // face whose corners all pass.
        if (wrong_side(t[0]) || wrong_side(t[1]) || wrong_side(t[2]) || wrong_side((t[0] + t[1] + t[2]) * (1.0 / 3.0)))
            return false;
    }
    return true;
}

void extend_rim_vertically(std::vector<Vec3>& vertices, std::vector<SolidFace>& faces, std::vector<std::uint8_t>& mask,
                           bool is_stockpile, const TriangulationMesh& topology) {
    const auto rim = collect_open_boundary_edges(vertices, faces, mask);
    double z_lo = INFINITY, z_hi = -INFINITY;
    for (const Vec3& v : topology.vertices()) {
        // fmin and fmax ignore a NaN operand, so one undefined elevation does not spoil the range;
        // with no vertices the infinities remain and the function returns below.
        z_lo = std::fmin(z_lo, v.z);
        z_hi = std::fmax(z_hi, v.z);
    }
    if (rim.empty() || !std::isfinite(z_lo) || !std::isfinite(z_hi)) return;
    const double margin = std::max(z_hi - z_lo, 1.0) * 1e-6;
    // For elevations from 100 to 300 the margin is 2e-4, so a stockpile's skirt goes down to
    // 99.9998 and a pit's up to 300.0002.
    const double target = is_stockpile ? z_lo - margin : z_hi + margin;
    auto extended = [&](double z) {
        if (std::isnan(z)) return target;
        // A rim point already past the target keeps its own elevation, so the skirt never turns
        // back.
        return is_stockpile ? std::min(z, target) : std::max(z, target);
    };
    for (const auto& [a, b] : rim) {
        // These are copies because the push_back calls below can reallocate the vertex list.
        const Vec3 va = vertices[a], vb = vertices[b];
        const double za = extended(va.z), zb = extended(vb.z);
        if (za == va.z && zb == vb.z) continue;
        const std::uint64_t n = vertices.size();
        vertices.push_back({va.x, va.y, za});
        vertices.push_back({vb.x, vb.y, zb});
        // The quad a, b, n + 1, n is split along the diagonal from a to n + 1, with both halves
        // wound the same way. Neighbouring skirts meet by position, not by shared index.
        faces.push_back({a, b, n + 1});
        faces.push_back({a, n + 1, n});
        // These bytes line up with the new faces only if the mask was as long as the face list on
        // entry.
        mask.push_back(0);
        mask.push_back(0);
    }
}

}  // namespace vantric::triangulation_editing::merge
