// Plain geometry of design polylines: bulge arcs turned into points, whole polylines flattened, and the
// plan-view point-in-ring test. Pure functions of f64 metres (z the elevation; plan means x and y alone);
// any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/design_object.h"
#include "model/vector_math.h"

namespace vantric::model {

// Arcs are drawn in pieces of about this length, with these bounds on the count per arc.
inline constexpr double arc_piece_length = 0.15;
inline constexpr std::uint32_t min_arc_pieces = 16;
inline constexpr std::uint32_t max_arc_pieces = 4096;

// Appends the points of the segment from `start` to `end` after the start (which the caller has already
// placed): the interior points of the arc of that bulge, then `end` itself when `include_end` is set. A
// straight segment (bulge zero, tiny or not finite, or a plan chord shorter than 2^-52) appends only the
// end. Heights vary linearly with the angle.
void tessellate_bulge_arc(std::vector<Vec3>& out, const Vec3& start, const Vec3& end, double bulge, bool include_end);

// The number of pieces `tessellate_bulge_arc` cuts that segment into: 1 when it is straight.
std::uint32_t bulge_arc_piece_count(const Vec3& start, const Vec3& end, double bulge);

// The polyline as points: arcs tessellated, a closed polyline's first point not repeated at the end, the
// bulge of an open polyline's last vertex ignored, coincident vertices kept.
std::vector<Vec3> flatten_polyline(std::span<const PolyVertex> verts, bool closed);

// Half the shoelace sum over the ring in plan, closing edge included: positive when counter-clockwise. Taken
// about the first point, so that survey-sized coordinates keep a small ring's area and orientation; a
// triangle's is half the cross product of its two edges from the first corner.
double signed_plan_area(std::span<const Vec3> ring);
double signed_plan_area(std::span<const Vec2> ring);

struct WindingState {
    bool inside = false;
    std::uint64_t counted_edges = 0;
};

enum class WindingStep { Continue, OnBoundary };
enum class RingClass { Inside, Outside, OnBoundary };

// Distance within which a point counts as lying on a ring's boundary.
inline constexpr double ring_boundary_tolerance = 1e-4;

// One edge of the crossing-parity test (half-open edges, exact orientation signs). A point within 1e-4 of
// the edge is on the boundary and leaves the state unchanged; an edge of two equal ends is skipped.
WindingStep point_edge_winding_step(Vec2 point, Vec2 edge_start, Vec2 edge_end, WindingState& state);

// Classifies a plan point against a ring (its closing edge implied; orientation irrelevant; z ignored).
// Fewer than three counted edges make every point not on the boundary `Outside`.
RingClass classify_point_in_ring(Vec2 point, std::span<const Vec3> ring);
RingClass classify_point_in_ring(Vec2 point, std::span<const Vec2> ring);

// The point-in-ring test of `classify_point_in_ring`, with the edges bucketed by height so that many
// points can be classified against one large ring; every answer equals `classify_point_in_ring`'s.
class RingClassifier {
public:
    explicit RingClassifier(std::span<const Vec2> ring);
    RingClass classify(Vec2 point) const;

private:
    std::vector<Vec2> ring_;
    std::uint64_t edge_count_ = 0;  // non-degenerate edges, the ones the winding test counts
    double min_y_ = 0.0;
    double slab_height_ = 1.0;
    std::vector<std::uint32_t> slab_start_;  // per slab, offset into slab_edges_ (one extra at the end)
    std::vector<std::uint32_t> slab_edges_;  // edge indices (edge i runs from ring_[i] to ring_[i + 1])
};

}  // namespace vantric::model
