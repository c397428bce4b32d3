#include "triangulation/surface_extraction.h"

#include "model/polyline_geometry.h"
#include "triangulation/segment_grid.h"

namespace vantric::triangulation {

using model::Vec2;
using model::Vec3;

Result<std::vector<SurfaceVertexRecord>> breakline_vertex_records(const model::ConstrainedTriangulation& cdt,
                                                                  const ElevationMap& elevations) {
    std::vector<SurfaceVertexRecord> records;
    const std::size_t n = cdt.vertex_count();
    records.reserve(n);
    for (std::size_t v = 0; v < n; ++v) {
        if (v >= elevations.size() || !elevations[v])
            return fail("CDT introduced an elevation-less vertex while resolving breaklines");
        const Vec2 p = cdt.position(static_cast<std::uint32_t>(v));
        records.push_back({v, p.x, p.y, *elevations[v]});
    }
    return records;
}

std::vector<SurfaceVertexRecord> collect_surface_vertices(const model::ConstrainedTriangulation& cdt,
                                                          const ElevationMap& elevations, std::span<const Vec3> points) {
    std::vector<SurfaceVertexRecord> records;
    const std::size_t n = cdt.vertex_count();
    records.reserve(n);
    const double fallback = points.empty() ? 0.0 : points.front().z;
    for (std::size_t v = 0; v < n; ++v) {
        const Vec2 p = cdt.position(static_cast<std::uint32_t>(v));
        const double z = v < elevations.size() && elevations[v] ? *elevations[v] : fallback;
        records.push_back({v, p.x, p.y, z});
    }
    return records;
}

bool point_in_or_on_ring(Vec2 point, std::span<const Vec3> ring) {
    return model::classify_point_in_ring(point, ring) != model::RingClass::Outside;
}

Vec2 face_plan_centroid(const model::ConstrainedTriangulation& cdt, const model::triangulation::Face& face) {
    const Vec2 a = cdt.position(face[0]), b = cdt.position(face[1]), c = cdt.position(face[2]);
    return {(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0};
}

std::vector<model::triangulation::Face> collect_ring_faces(std::span<const model::triangulation::Face> faces,
                                                           const model::ConstrainedTriangulation& cdt,
                                                           std::span<const Vec3> ring, bool flip) {
    std::vector<model::triangulation::Face> out;
    if (ring.empty()) return out;
    std::vector<Vec2> plan_ring;
    plan_ring.reserve(ring.size());
    for (const Vec3& p : ring) plan_ring.push_back(model::plan(p));
    // The bucketed classifier answers exactly as the plain ring test, in time independent of the ring size.
    const model::RingClassifier classifier(plan_ring);
    for (const auto& f : faces) {
        if (classifier.classify(face_plan_centroid(cdt, f)) == model::RingClass::Outside) continue;
        out.push_back(flip ? model::triangulation::Face{f[0], f[2], f[1]} : f);
    }
    return out;
}

std::vector<model::triangulation::Face> collect_single_ring_faces(const model::ConstrainedTriangulation& cdt,
                                                                  std::span<const Vec3> ring, bool flip) {
    const BreaklineEntry entry{ring, true};
    const std::vector<BreaklineSegment> edges = breakline_segments(std::span(&entry, 1));
    SegmentGrid grid(edges);
    return collect_single_ring_faces(cdt, ring, flip, edges, grid);
}

std::vector<model::triangulation::Face> collect_single_ring_faces(const model::ConstrainedTriangulation& cdt,
                                                                  std::span<const Vec3> ring, bool flip,
                                                                  std::span<const BreaklineSegment> edges,
                                                                  const SegmentGrid& grid) {
    const std::vector<model::triangulation::Face> faces = cdt.faces();
    std::size_t counted = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Vec3& a = ring[i];
        const Vec3& b = ring[(i + 1) % ring.size()];
        counted += !(a.x == b.x && a.y == b.y);
    }
    // A degenerate ring holds nothing off its boundary; the plain test says so face by face.
    if (counted < 3) return collect_ring_faces(faces, cdt, ring, flip);

    const std::vector<std::uint32_t> levels = cdt.face_crossing_levels();
    std::vector<std::uint32_t> near;
    std::vector<model::triangulation::Face> out;
    for (std::size_t k = 0; k < faces.size(); ++k) {
        const auto& f = faces[k];
        bool inside = (levels[k] & 1u) != 0;
        if (!inside) {
            const Vec2 c = face_plan_centroid(cdt, f);
            grid.candidates_near(c, near);
            model::WindingState state;
            for (std::uint32_t e : near) {
                if (model::point_edge_winding_step(c, model::plan(edges[e].start), model::plan(edges[e].end), state) ==
                    model::WindingStep::OnBoundary) {
                    inside = true;
                    break;
                }
            }
        }
        if (inside) out.push_back(flip ? model::triangulation::Face{f[0], f[2], f[1]} : f);
    }
    return out;
}

}  // namespace vantric::triangulation
