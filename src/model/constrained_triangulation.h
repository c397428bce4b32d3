// Constrained Delaunay triangulation in plan, and the plain Delaunay triangulation of distinct points: the
// triangulations that terrain and surface building, the cuts and merges of triangulation editing and area
// fills are made of. Exact predicates with inexact constructions: every orientation and in-circle decision
// is exact, while a point made where two constraints cross is rounded to the nearest double. The geometry
// kernel stays in the source; only plain numbers leave.
//
//     ConstrainedTriangulation cdt(CdtCrossings::from_inserted_constraints);
//     const auto a = *cdt.insert({0, 0}), b = *cdt.insert({2, 2}), c = *cdt.insert({0, 2}), d = *cdt.insert({2, 0});
//     cdt.insert_constraint(a, b);
//     cdt.insert_constraint(c, d);   // crosses a-b: vertex 4 is made at (1, 1) and both constraints split
//     for (const Face& f : cdt.faces()) ...
//
// A triangulation is built, read and dropped on one thread; different threads may build their own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "model/triangulation/triangulation_mesh.h"
#include "model/vector_math.h"

namespace vantric::model {

// Coordinates the triangulations take: 0, or a magnitude from 2^-142 to 2^201.
inline constexpr double cdt_min_magnitude = 1.793662034335766e-43;
inline constexpr double cdt_max_magnitude = 3.2138760885179806e+60;

// Nothing for an accepted coordinate, else "NAN", "TooLarge" (infinities too) or "TooSmall".
const char* cdt_coordinate_refusal(double value);

// What happens where a constraint crosses another away from a vertex.
enum class CdtCrossings : std::uint8_t {
    // A point is made from the two constraints as they were inserted, which the triangulation keeps: the
    // points along each constraint can be listed, and overlapping constraints are counted one by one.
    from_inserted_constraints,
    // A point is made from the two edges being crossed, which may be pieces of constraints split before.
    from_crossed_edges,
    // No point is made: the constraint that would need one is refused.
    refused,
};

using CdtEdge = std::array<std::uint32_t, 2>;

class ConstrainedTriangulation {
public:
    explicit ConstrainedTriangulation(CdtCrossings crossings = CdtCrossings::from_inserted_constraints);
    ~ConstrainedTriangulation();
    ConstrainedTriangulation(ConstrainedTriangulation&&) noexcept;
    ConstrainedTriangulation& operator=(ConstrainedTriangulation&&) noexcept;

    // Says, before anything goes in, that about as many constraints as points will follow, as in a surface
    // from polylines. The triangulation then works without the constraint hierarchy, several times faster,
    // until a constraint crosses or overlaps another, when it builds the hierarchy again from the recorded
    // steps (as costly as the steps themselves). The answers are the same either way. Only
    // from_inserted_constraints keeps a hierarchy; the other rules ignore this.
    void expect_dense_constraints();

    // Vertices are numbered 0, 1, 2, ... as they are made: inserted points at insertion, points made where
    // constraints cross along the constraint that made them (from_inserted_constraints), else when the
    // triangulation is next read.

    // The vertex at the point: a new one or the one already there. Refuses a coordinate that
    // `cdt_coordinate_refusal` refuses, with its text.
    [[nodiscard]] Result<std::uint32_t> insert(Vec2 point);

    // Places points in the triangulation at once, in spatial order (far faster than inserting them one by one
    // in an arbitrary order), without numbering them yet: point i of the latest call is numbered when
    // `insert_placed(i)` or `insert` at its position first reaches it, or when a constraint first passes
    // through it, so the numbers come out as if each point had been inserted at that moment. Places the
    // points before the first one whose coordinate `cdt_coordinate_refusal` refuses, and returns how many it
    // placed. Points may repeat; every placed point must be inserted before the faces are read.
    std::size_t place(std::span<const Vec2> points);

    // The vertex at point i of the latest `place`: its number, given now if it had none.
    std::uint32_t insert_placed(std::size_t i);

    // Inserts distinct points at once, in an order of the triangulator's choosing (faster than one by one);
    // point i becomes vertex vertex_count() + i. False when two points share a position or the triangulator
    // fails; the triangulation is then unusable. The coordinates must have been checked.
    bool insert_distinct(std::span<const Vec2> points);

    // Inserts the constraint between two vertices, splitting where it crosses other constraints (as the
    // triangulation's CdtCrossings says) and passing through vertices on it. Returns the constraint edges now
    // lying along it, in order from `a` to `b` (empty unless from_inserted_constraints); nothing when the
    // triangulator could not insert it (a refused crossing, or a construction it could not make), which
    // leaves the other constraints in place.
    std::optional<std::vector<CdtEdge>> insert_constraint(std::uint32_t a, std::uint32_t b);
    // The same, with the edges put in `edges` (emptied first), for callers that insert a great many
    // constraints and keep one list for all of them; false where the other gives nothing.
    bool insert_constraint(std::uint32_t a, std::uint32_t b, std::vector<CdtEdge>& edges);

    std::size_t vertex_count() const;
    Vec2 position(std::uint32_t vertex) const;
    // Every vertex's position, by number; as `vertex_count`, it first numbers the points still waiting.
    std::vector<Vec2> positions() const;

    // The corners of every finite face, counter-clockwise, in the triangulator's face order.
    std::vector<triangulation::Face> faces() const;

    // Per face, in the order of `faces`: the fewest constraints crossed on a walk from the outside, a
    // constrained edge counting each constraint along it (once only, unless from_inserted_constraints). Its
    // parity is the even-odd inside test of the face for constraints that form closed rings.
    std::vector<std::uint32_t> face_crossing_levels() const;

    // `faces` and `face_crossing_levels` together, in less time than the two.
    std::pair<std::vector<triangulation::Face>, std::vector<std::uint32_t>> faces_and_crossing_levels() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The finite faces of the Delaunay triangulation of the points' plan positions (counter-clockwise; corners
// are indices into `points`). Points must be distinct in plan and finite; an out-of-range coordinate is
// refused with a text naming it. Collinear input has no face.
[[nodiscard]] Result<std::vector<triangulation::Face>> delaunay_triangulate(std::span<const Vec3> points);

}  // namespace vantric::model
