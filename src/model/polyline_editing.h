// The vertex arithmetic of the polyline editing tools: joining lines end to end, splitting at vertices,
// replacing a span by a sampled cubic Bezier curve, rounding a corner, cutting a polyline into its
// segments, and moving an end of an open line onto a target line or along its last segment. Pure functions
// of vertex lists; any thread. Positions are f64 metres; plan means x and y alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "model/design_object.h"
#include "model/vector_math.h"

namespace vantric::model {

// ---- Fuse ----

// Two line ends meet when they lie within 1e-4 m of each other in plan and within 0.05 m in height.
bool fuse_ends_coincide(const Vec3& a, const Vec3& b);

// The position of the first point that meets `point` by `fuse_ends_coincide`, or none.
std::optional<std::size_t> find_coincident_vertex(std::span<const Vec3> points, const Vec3& point);

// The vertices of a chain member in the order the fused line runs through them. A closed member is first
// rotated to start at `start`, its closing segment dropped; a reversed member then runs backwards, each
// vertex taking the negated bulge of the segment it now starts, so arcs keep their shape; the last vertex
// has bulge 0.
std::vector<PolyVertex> fuse_member_vertices(std::span<const PolyVertex> vertices, bool closed, std::size_t start,
                                             bool reverse);

// Appends `segment` to `fused`. When the fused line's last vertex and the segment's first meet (in plan
// within 1e-4 m, and in height within 0.05 m unless `proximity` says they were joined on screen), or when
// `proximity` holds at all, the two become one vertex at the fused line's position that takes the
// segment's first bulge; otherwise the gap becomes a straight segment.
void append_fuse_segment(std::vector<PolyVertex>& fused, std::vector<PolyVertex> segment, bool proximity);

// One line of a fuse chain: its stored vertices, how it joins (`fuse_member_vertices`) and whether its
// joining end met the chain only on screen.
struct FuseMember {
    std::span<const PolyVertex> vertices;
    bool closed = false;
    std::size_t start = 0;
    bool reverse = false;
    bool proximity = false;
};

struct FusedLine {
    std::vector<PolyVertex> vertices;
    bool closed = false;
};

// The members joined in order; a result whose two ends meet is closed (its last vertex dropped). None when
// it would keep at most one vertex, or be closed with two; `refused_count` then receives its vertex count.
std::optional<FusedLine> fuse_members(std::span<const FuseMember> members, std::size_t* refused_count = nullptr);

// ---- Split ----

// An open polyline cut at interior vertex k: vertices 0..k (the last with bulge 0) and k..n-1. None unless
// 1 <= k < n - 1.
std::optional<std::pair<std::vector<PolyVertex>, std::vector<PolyVertex>>>
split_open_vertices_at(std::span<const PolyVertex> vertices, std::size_t k);

// A closed polyline cut at vertices a and b: the ring forward from a to b and forward from b to a, both
// ends included, each last vertex with bulge 0. None when n <= 3, an index is out of range, a == b, or
// either piece would have fewer than 3 vertices (neighbouring vertices).
std::optional<std::pair<std::vector<PolyVertex>, std::vector<PolyVertex>>>
split_closed_vertices_between(std::span<const PolyVertex> vertices, std::size_t a, std::size_t b);

// ---- Bezier span ----

// The path of the polyline from vertex a forward to vertex b with its arcs flattened; wraps past the last
// vertex only when closed. Empty when a == b, an index is out of range, or (open) b < a.
std::vector<Vec3> sample_bezier_span(std::span<const PolyVertex> vertices, bool closed, std::size_t a, std::size_t b);

// The span (start, end) of a closed polyline whose path is the shorter: (a, b) unless b → a is shorter.
std::pair<std::size_t, std::size_t> choose_shorter_bezier_span(std::span<const PolyVertex> vertices, std::size_t a,
                                                               std::size_t b);

// Appends B(i / count) for i = 1 .. count - 1 with bulge 0 (count below 2 counts as 2).
void sample_bezier_span_for_commit(std::vector<PolyVertex>& out, const Vec3& p0, const Vec3& c1, const Vec3& c2,
                                   const Vec3& p3, std::uint32_t count);

// The polyline with the span from vertex s to vertex e replaced by the sampled curve through the control
// points c1 and c2. None when the indices do not fit: s or e out of range, fewer than 2 vertices, s >= e on
// an open polyline, s == e on a closed one. A closed span that wraps (s > e) leaves the ring starting at e.
std::optional<std::vector<PolyVertex>> replace_span_with_bezier(std::span<const PolyVertex> vertices, bool closed,
                                                                std::size_t s, std::size_t e, const Vec3& c1,
                                                                const Vec3& c2, std::uint32_t count);

// ---- Chamfer ----

// The largest fillet radius corner k of a closed ring allows (tangent points at most 0.499 of the shorter
// adjacent edge from the corner), or none when the corner cannot be rounded.
std::optional<double> chamfer_corner_max_radius(std::span<const PolyVertex> vertices, std::size_t k);

// Vertex k replaced by m + 1 points (m at least 1) of the fillet arc of radius r, limited to the corner's
// largest radius; the vertices come back unchanged when k >= n, n < 3, r <= 1e-12 or the corner is
// straight or degenerate.
std::vector<PolyVertex> chamfer_polyline_corner(std::span<const PolyVertex> vertices, std::size_t k, std::uint32_t m,
                                                double r);

// ---- Explode ----

// One two-vertex line per segment in vertex order, each vertex copied whole so arcs stay arcs; a closed
// polyline's last line runs from the last vertex back to the first.
std::vector<std::array<PolyVertex, 2>> explode_polyline_segments(std::span<const PolyVertex> vertices, bool closed);

// ---- Relimit ----

enum class RelimitMode : std::uint8_t { Intersect = 0, AbsoluteLength = 1, RelativeLength = 2 };

// "Intersect", "AbsoluteLength" or "RelativeLength".
std::string_view relimit_mode_name(RelimitMode mode);

// A crossing of a terminal segment's continuation with the target line.
struct RelimitCandidate {
    Vec3 point;
    bool at_end = false;   // the last terminal segment, else the first
    bool extends = false;  // beyond the end vertex (the line grows), else on the terminal segment

    friend constexpr bool operator==(const RelimitCandidate&, const RelimitCandidate&) = default;
};

// The usable crossings of the source's two terminal segments, continued as plan lines, with the flattened
// target: at most one extension and one trim per end, in the order first-extension, first-trim,
// last-trim, last-extension. Heights follow the source segment's grade.
std::vector<RelimitCandidate> relimit_endpoint_to_target(std::span<const PolyVertex> source,
                                                         std::span<const PolyVertex> target, bool target_closed);

// The candidate whose screen segment (its end vertex to its crossing) passes nearest the pointer; points
// that `project` cannot place (behind the camera) drop their candidate. Ties go to the earlier candidate.
std::optional<std::size_t> relimit_terminal_crossing(std::span<const RelimitCandidate> candidates, const Vec3& first,
                                                     const Vec3& last,
                                                     const std::function<std::optional<Vec2>(const Vec3&)>& project,
                                                     Vec2 pointer);

// The source with its first or last vertex moved onto the candidate (bulges kept).
std::vector<PolyVertex> relimit_to_candidate(std::span<const PolyVertex> source, const RelimitCandidate& candidate);

// The line resized to a new total 3-D length (`AbsoluteLength`) or by a change of it (`RelativeLength`),
// the end vertex moving along its terminal segment from its fixed neighbour. None when nothing changes:
// fewer than 2 vertices, a non-finite value or length, the `Intersect` mode, or a terminal length that would
// be at most 1e-9.
std::optional<std::vector<PolyVertex>> resize_polyline_end(std::span<const PolyVertex> vertices, RelimitMode mode,
                                                           double value, bool at_end);

// The length the length modes measure: the sum of the straight 3-D distances between consecutive vertices
// (arcs count as their chords). None with fewer than 2 vertices or a length that is not finite.
std::optional<double> relimit_line_length(std::span<const PolyVertex> vertices);

}  // namespace vantric::model
