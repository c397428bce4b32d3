#include "triangulation/surface_extraction.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "model/polyline_geometry.h"
#include "model/robust_predicates.h"
#include "triangulation/segment_grid.h"

namespace vantric::triangulation {

using model::Vec2;
using model::Vec3;

namespace {

constexpr const char* elevation_less_vertex = "CDT introduced an elevation-less vertex while resolving breaklines";

double distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    const double l2 = dot(ab, ab);
    const double t = l2 > 0.0 ? std::clamp(dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
    return length(p - (a + ab * t));
}

// Whether the centroid lies so deep inside its own face that no ring edge comes within the boundary
// tolerance of it. A ring edge enters no face: it is a chain of constrained edges, or, where constraints
// cross, lies within a rounding of such a chain. So its distance from a point inside the face is at least
// the point's distance from the face's sides, less that rounding; twice the tolerance covers the rounding
// for coordinates of any survey, and larger ones take the full test.
bool clear_of_ring_edges(Vec2 c, Vec2 a, Vec2 b, Vec2 d) {
    constexpr double coordinate_limit = 1e7;
    constexpr double clearance = 2.0 * model::ring_boundary_tolerance;
    for (const Vec2 p : {a, b, d})
        if (!(std::abs(p.x) < coordinate_limit && std::abs(p.y) < coordinate_limit)) return false;
    if (model::orient2d_sign(a, b, c) <= 0 || model::orient2d_sign(b, d, c) <= 0 || model::orient2d_sign(d, a, c) <= 0)
        return false;
    return distance_to_segment(c, a, b) > clearance && distance_to_segment(c, b, d) > clearance &&
           distance_to_segment(c, d, a) > clearance;
}

}  // namespace

std::vector<model::triangulation::Face> select_faces(std::span<const model::triangulation::Face> faces, bool flip,
                                                     const FaceTest& keep) {
    std::vector<std::uint8_t> kept(faces.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces.size(), 8192), [&](const auto& range) {
        std::vector<std::uint32_t> scratch;
        for (std::size_t k = range.begin(); k < range.end(); ++k) kept[k] = keep(k, scratch);
    });
    std::vector<model::triangulation::Face> out;
    out.reserve(static_cast<std::size_t>(std::count(kept.begin(), kept.end(), std::uint8_t{1})));
    for (std::size_t k = 0; k < faces.size(); ++k) {
        if (!kept[k]) continue;
        const auto& f = faces[k];
        out.push_back(flip ? model::triangulation::Face{f[0], f[2], f[1]} : f);
    }
    return out;
}

Vec2 face_plan_centroid(std::span<const Vec2> positions, const model::triangulation::Face& face) {
    const Vec2 a = positions[face[0]], b = positions[face[1]], c = positions[face[2]];
    return {(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0};
}

Result<std::vector<SurfaceVertexRecord>> breakline_vertex_records(const model::ConstrainedTriangulation& cdt,
                                                                  const ElevationMap& elevations) {
    const std::vector<Vec3> vertices = VANTRIC_TRY(breakline_vertices(cdt.positions(), elevations));
    std::vector<SurfaceVertexRecord> records(vertices.size());
    for (std::size_t v = 0; v < vertices.size(); ++v) records[v] = {v, vertices[v].x, vertices[v].y, vertices[v].z};
    return records;
}

std::vector<SurfaceVertexRecord> collect_surface_vertices(const model::ConstrainedTriangulation& cdt,
                                                          const ElevationMap& elevations, std::span<const Vec3> points) {
    const std::vector<Vec2> positions = cdt.positions();
    std::vector<SurfaceVertexRecord> records(positions.size());
    const double fallback = points.empty() ? 0.0 : points.front().z;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, positions.size(), 16384), [&](const auto& range) {
        for (std::size_t v = range.begin(); v < range.end(); ++v) {
            const double z = v < elevations.size() && elevations[v] ? *elevations[v] : fallback;
            records[v] = {v, positions[v].x, positions[v].y, z};
        }
    });
    return records;
}

Result<std::vector<Vec3>> breakline_vertices(std::span<const Vec2> positions, const ElevationMap& elevations) {
    if (elevations.size() < positions.size() ||
        std::any_of(elevations.begin(), elevations.begin() + static_cast<std::ptrdiff_t>(positions.size()),
                    [](const std::optional<double>& z) { return !z; }))
        return fail(elevation_less_vertex);
    std::vector<Vec3> out(positions.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, positions.size(), 16384), [&](const auto& range) {
        for (std::size_t v = range.begin(); v < range.end(); ++v) out[v] = {positions[v].x, positions[v].y, *elevations[v]};
    });
    return out;
}

bool point_in_or_on_ring(Vec2 point, std::span<const Vec3> ring) {
    return model::classify_point_in_ring(point, ring) != model::RingClass::Outside;
}

std::vector<model::triangulation::Face> collect_ring_faces(std::span<const model::triangulation::Face> faces,
                                                           const model::ConstrainedTriangulation& cdt,
                                                           std::span<const Vec3> ring, bool flip) {
    if (ring.empty()) return {};
    std::vector<Vec2> plan_ring;
    plan_ring.reserve(ring.size());
    for (const Vec3& p : ring) plan_ring.push_back(model::plan(p));
    // The bucketed classifier answers exactly as the plain ring test, in time independent of the ring size.
    const model::RingClassifier classifier(plan_ring);
    const std::vector<Vec2> positions = cdt.positions();
    return select_faces(faces, flip, [&](std::size_t k, std::vector<std::uint32_t>&) {
        return classifier.classify(face_plan_centroid(positions, faces[k])) != model::RingClass::Outside;
    });
}

std::vector<model::triangulation::Face> collect_single_ring_faces(const model::ConstrainedTriangulation& cdt,
                                                                  std::span<const Vec3> ring, bool flip) {
    const BreaklineEntry entry{ring, true};
    const std::vector<BreaklineSegment> edges = breakline_segments(std::span(&entry, 1));
    SegmentGrid grid(edges);
    return collect_single_ring_faces(cdt, ring, flip, edges, grid, cdt.positions());
}

std::vector<model::triangulation::Face> collect_single_ring_faces(const model::ConstrainedTriangulation& cdt,
                                                                  std::span<const Vec3> ring, bool flip,
                                                                  std::span<const BreaklineSegment> edges,
                                                                  const SegmentGrid& grid,
                                                                  std::span<const Vec2> positions) {
    std::size_t counted = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Vec3& a = ring[i];
        const Vec3& b = ring[(i + 1) % ring.size()];
        counted += !(a.x == b.x && a.y == b.y);
    }
    // A degenerate ring holds nothing off its boundary; the plain test says so face by face.
    if (counted < 3) return collect_ring_faces(cdt.faces(), cdt, ring, flip);

    const auto [faces, levels] = cdt.faces_and_crossing_levels();
    return select_faces(faces, flip, [&](std::size_t k, std::vector<std::uint32_t>& near) {
        if ((levels[k] & 1u) != 0) return true;
        const Vec2 c = face_plan_centroid(positions, faces[k]);
        if (clear_of_ring_edges(c, positions[faces[k][0]], positions[faces[k][1]], positions[faces[k][2]])) return false;
        grid.candidates_near(c, near);
        model::WindingState state;
        for (std::uint32_t e : near)
            if (model::point_edge_winding_step(c, model::plan(edges[e].start), model::plan(edges[e].end), state) ==
                model::WindingStep::OnBoundary)
                return true;
        return false;
    });
}

}  // namespace vantric::triangulation
