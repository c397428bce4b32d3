// The closed outlines (cut rings) along which a solid meets the topology, made from an unordered set of
// 3-D segments: ends welded, segments met an even number of times cancelled, small gaps closed, long open
// chains closed by a bridge traced along the line where the two surfaces meet (or by a straight edge), and
// the closed loops walked into rings.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "triangulation_editing/merge/include_types.h"

namespace vantric::triangulation_editing::merge {

// Grid-hashed welding of 3-D points: a point within the tolerance of an earlier one (searched in the 3 × 3
// plan cells around it, cells in order of dx then dy, points in insertion order; the first match wins)
// takes that one's index; otherwise it becomes a new welded vertex with its own coordinates.
class PointWelder {
public:
    PointWelder(double cell_size, double tolerance_squared) : cell_size_(cell_size), tolerance_squared_(tolerance_squared) {}

    std::uint64_t weld_point(const Vec3& p);
    const std::vector<Vec3>& points() const { return points_; }

private:
    struct CellHash {
        std::size_t operator()(const std::array<std::int64_t, 2>& k) const noexcept;
    };

    std::array<std::int64_t, 2> cell_of(const Vec3& p) const;

    double cell_size_;
    double tolerance_squared_;
    std::vector<Vec3> points_;
    std::unordered_map<std::array<std::int64_t, 2>, std::vector<std::uint64_t>, CellHash> cells_;
};

// The highest (or lowest) elevation of the surface at the plan point over the faces that hold it
// (barycentric weights down to -1e-9; faces without plan determinant skipped); nothing where none does.
// `stack` is reused between calls.
std::optional<double> surface_elevation_at(const TriangulationMesh& mesh, const TriangulationIndex& index, bool highest,
                                           Vec2 point, std::vector<std::uint64_t>& stack);

// What the bridge that closes a long open chain traces against: the solid and the topology with their
// indexes, and whether the solid is a stockpile (its part above the topology remains) or a pit.
struct CutBoundaryContext {
    const TriangulationMesh* solid = nullptr;
    const TriangulationIndex* solid_index = nullptr;
    const TriangulationMesh* topology = nullptr;
    const TriangulationIndex* topology_index = nullptr;
    bool is_stockpile = false;
};

// Rings of at least three points with plan area above 1e-8, in the order found. The only error is "Could
// not form a closed topology cut boundary from the clipped pit/stockpile", or "Cancelled" when `cancel` is
// set between the phases (welding, gap closing, chain closing, loop walking). Without a context open chains
// are closed by straight edges only.
Result<std::vector<CutRing>> build_topology_cut_boundary(std::span<const CutSegment> segments,
                                                         const std::optional<CutBoundaryContext>& context,
                                                         const std::atomic<bool>* cancel = nullptr);

// The bridge's path from A to B along the zero contour of the two surfaces' height difference, with the
// solid's elevations (interpolated between A and B where the solid has none); nothing when no path is
// found. `plan_distance` is |AB| in plan.
std::optional<std::vector<Vec3>> trace_cut_bridge(const Vec3& a, const Vec3& b, double plan_distance,
                                                  const CutBoundaryContext& context);

}  // namespace vantric::triangulation_editing::merge
