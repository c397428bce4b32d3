/*
 * Finds the rim of a set of faces, and divides the plan around the cut rings into triangles that
 * know whether they lie inside one. For the second task triangulate_cut_rings feeds the ring edges
 * to a constrained triangulation, files each ring's edges into horizontal bands, tests every
 * cell's centroid against those bands and packs the cells with their index. The bands must come
 * from build_ring_edge_buckets, because the lookup relies on the same bucket_of that filed the
 * edges. The rim search is independent of all this and works on vertex positions instead of
 * indices.
 */
#include "triangulation_editing/merge/cut_rings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

#include "common/numeric.h"
#include "model/polyline_geometry.h"
#include "platform/geometry/orientation.h"

namespace vantric::triangulation_editing::merge {

namespace {

using PositionKey = std::array<std::uint64_t, 3>;

// Adding the two zeros together matters because -0.0 and +0.0 differ in their bits. The keys
// compare as integers, which is not numeric order for negative values, but any consistent order
// serves to arrange an edge's ends.
PositionKey position_key(const Vec3& p) {
    auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v); };
    return {bits(p.x), bits(p.y), bits(p.z)};
}

// The result depends on the order of the two ends, so they must be arranged before the lookup.
struct EdgeKeyHash {
    std::size_t operator()(const std::array<PositionKey, 2>& k) const noexcept {
        std::uint64_t h = 0xCBF29CE484222325ull;
        for (const PositionKey& p : k)
            for (std::uint64_t v : p) h = (h ^ v) * 0x100000001B3ull ^ (h >> 29);
        return static_cast<std::size_t>(h);
    }
};

struct EdgeRecord {
    std::uint64_t from, to, count;
};

// Saturation and the upper clamp bring every y into a valid band. With y from 0 to 10 in 5 bands
// of height 2, y = 10 computes to 5 and goes into the last band, 4.
std::size_t bucket_of(double y, const RingEdgeBuckets& r) {
    const auto b = saturating_cast<std::uint64_t>((y - r.min_y) / r.bucket_height);
    return static_cast<std::size_t>(std::min<std::uint64_t>(b, r.buckets.size() - 1));
}

// One band is enough: an edge that the ray at c.y can cross spans that y and was filed in every
// band it touches. An empty ring keeps its infinite bounds and contains no finite point.
bool ring_contains(Vec2 c, const RingEdgeBuckets& r) {
    if (c.x < r.min_x || c.y < r.min_y || c.x > r.max_x || c.y > r.max_y) return false;
    bool inside = false;
    for (const auto& e : r.buckets[bucket_of(c.y, r)])
        if (platform::geometry::edge_crosses_ray({c.x, c.y}, {e[0], e[1]}, {e[2], e[3]})) inside = !inside;
    return inside;
}

}  // namespace

std::vector<std::pair<std::uint64_t, std::uint64_t>> collect_open_boundary_edges(std::span<const Vec3> vertices,
                                                                                  std::span<const SolidFace> faces,
                                                                                  std::span<const std::uint8_t> mask) {
    // A mask of {0, 2} holds no 1 and so selects every face, while {1, 2, 0} selects the first
    // two.
    const bool selective = std::find(mask.begin(), mask.end(), std::uint8_t{1}) != mask.end();
    std::unordered_map<std::array<PositionKey, 2>, EdgeRecord, EdgeKeyHash> edges;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        // In selective mode faces past the end of the mask are left out.
        if (selective && (f >= mask.size() || mask[f] == 0)) continue;
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t from = faces[f][k], to = faces[f][(k + 1) % 3];
            if (from >= vertices.size() || to >= vertices.size())
                invariant_failure("solid face {} refers to vertex {} of {}", f, std::max(from, to), vertices.size());
            PositionKey a = position_key(vertices[from]), b = position_key(vertices[to]);
            // Only the key is rearranged; the record keeps the direction in which the first face
            // runs along the edge.
            if (b < a) std::swap(a, b);
            auto [it, fresh] = edges.try_emplace({a, b}, EdgeRecord{from, to, 1});
            if (!fresh) ++it->second.count;
        }
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> open;
    for (const auto& [key, record] : edges)
        if (record.count == 1) open.emplace_back(record.from, record.to);
    // The hash map yields edges in no dependable order, so sorting makes the result repeatable.
    std::sort(open.begin(), open.end());
    return open;
}

RingEdgeBuckets build_ring_edge_buckets(const CutRing& ring) {
    RingEdgeBuckets out;
    for (const Vec3& p : ring) {
        out.min_x = std::min(out.min_x, p.x);
        out.min_y = std::min(out.min_y, p.y);
        out.max_x = std::max(out.max_x, p.x);
        out.max_y = std::max(out.max_y, p.y);
    }
    // One band per edge up to 1024, and one for an empty ring so that the division and the clamp
    // in bucket_of stay valid.
    const std::size_t count = ring.empty() ? 1 : std::min<std::size_t>(ring.size(), 1024);
    // The lower bound keeps the height above zero for a ring whose points share one y.
    out.bucket_height = std::max(out.max_y - out.min_y, 1e-12) / static_cast<double>(count);
    out.buckets.resize(count);
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Vec3& a = ring[i];
        const Vec3& b = ring[(i + 1) % ring.size()];
        const std::size_t lo = bucket_of(std::min(a.y, b.y), out), hi = bucket_of(std::max(a.y, b.y), out);
        // An edge is stored in each band it spans: with bands of height 2 from y = 0, one from y =
        // 1 to y = 5 goes into bands 0, 1 and 2.
        for (std::size_t k = lo; k <= hi; ++k) out.buckets[k].push_back({a.x, a.y, b.x, b.y});
    }
    return out;
}

bool point_in_cut_rings(Vec2 point, std::span<const RingEdgeBuckets> rings) {
    return std::any_of(rings.begin(), rings.end(), [&](const RingEdgeBuckets& r) { return ring_contains(point, r); });
}

std::vector<CoverageCell> classify_cut_ring_cells(std::span<const cuts::PlanTriangle> faces,
                                                  std::span<const RingEdgeBuckets> rings) {
    // One list per chunk lets the workers append without locking, and joining the lists in chunk
    // order restores the face order.
    std::vector<std::vector<CoverageCell>> chunks(cuts::chunk_count_for(faces.size()));
    cuts::for_each_chunk(faces.size(), [&](std::size_t chunk, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const auto& f = faces[i];
            if (std::abs(model::signed_plan_area(f)) <= 1e-12) continue;
            const Vec2 centroid = (f[0] + f[1] + f[2]) * (1.0 / 3.0);
            CoverageCell cell;
            for (int k = 0; k < 3; ++k) cell.corners[k] = {f[k].x, f[k].y, 0.0};
            // The centroid can speak for the whole cell when the ring edges are edges of the
            // triangulation, since no ring then cuts through a cell.
            cell.inside_cut_ring = point_in_cut_rings(centroid, rings);
            chunks[chunk].push_back(cell);
        }
    });
    std::vector<CoverageCell> out;
    for (auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Builds parallel arrays, where entry k of each belongs to cell k. The index is made last, from
// the finished cell list, so that its triangle numbers match them.
Result<AssembledCells> assemble_coverage_cells(std::vector<CoverageCell> cells) {
    AssembledCells out;
    out.cells.reserve(cells.size());
    for (const CoverageCell& c : cells) {
        out.cells.push_back(c.corners);
        out.inside_cut_ring.push_back(c.inside_cut_ring ? 1 : 0);
        out.on_topology.push_back(c.on_topology ? 1 : 0);
    }
    out.index = VANTRIC_TRY(cuts::index_of_triangles(out.cells));
    return out;
}

Result<CutRingCoverage> triangulate_cut_rings(std::span<const CutRing> rings) {
    Vec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
    for (const CutRing& ring : rings)
        for (const Vec3& p : ring) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return fail("Cut ring contains non-finite coordinates");
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
        }
    // Without any point lo stays at +infinity and hi at -infinity, so this catches both an empty
    // list and a list of empty rings.
    if (!(lo.x <= hi.x)) return fail("Cut rings are empty");

    cuts::BoxedCdtInput input(lo, hi.x - lo.x, hi.y - lo.y);
    for (const CutRing& ring : rings) {
        if (ring.empty()) continue;
        std::vector<std::uint32_t> ids;
        ids.reserve(ring.size());
        for (const Vec3& p : ring) ids.push_back(input.add_point(model::plan(p)));
        // The modulo adds the edge from the last point back to the first, which the ring does not
        // store twice.
        for (std::size_t i = 0; i < ids.size(); ++i) input.add_edge(ids[i], ids[(i + 1) % ids.size()]);
    }
    const cuts::BoxedCdt cdt = VANTRIC_TRY(cuts::build_boxed_cdt(
        input, {"Cut ring coverage", "Cut ring CDT bulk load failed: {}",
                "Cut ring CDT dropped vertices unexpectedly during bulk load"}));
    std::vector<RingEdgeBuckets> buckets;
    buckets.reserve(rings.size());
    // Empty rings also get an entry here; it never matches a point.
    for (const CutRing& ring : rings) buckets.push_back(build_ring_edge_buckets(ring));
    AssembledCells assembled =
        VANTRIC_TRY(assemble_coverage_cells(classify_cut_ring_cells(cuts::cdt_face_triangles(cdt), buckets)));
    // The on_topology flags are left behind, as the classification here never sets them.
    return CutRingCoverage{std::move(assembled.cells), std::move(assembled.inside_cut_ring), std::move(assembled.index)};
}

}  // namespace vantric::triangulation_editing::merge
