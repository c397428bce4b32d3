// The two plan triangulators the builders use: an incremental constrained Delaunay triangulation that
// numbers its vertices in order of creation and splits crossing constraints, and a bulk Delaunay
// triangulation of distinct points. Both speak plain numbers only; the geometry kernel stays in the source.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/triangulation/triangulation_mesh.h"
#include "model/vector_math.h"

namespace vantric::triangulation {

using PlanEdge = std::array<std::uint32_t, 2>;

// Coordinates the triangulators take: 0, or a magnitude from 2^-142 to 2^201.
inline constexpr double triangulator_min_magnitude = 1.793662034335766e-43;
inline constexpr double triangulator_max_magnitude = 3.2138760885179806e+60;

// Nothing for an accepted finite coordinate, else "TooSmall" or "TooLarge" (NaN and infinities are the
// caller's to refuse first; they give "TooLarge").
std::optional<std::string> triangulator_coordinate_refusal(double value);

class ConstrainedTriangulator {
public:
    ConstrainedTriangulator();
    ~ConstrainedTriangulator();
    ConstrainedTriangulator(ConstrainedTriangulator&&) noexcept;
    ConstrainedTriangulator& operator=(ConstrainedTriangulator&&) noexcept;

    // The number of the vertex at (x, y): a new one (0, 1, 2, ... in order of creation) or the existing one
    // at that position. Refuses coordinates out of range with "TooSmall" or "TooLarge".
    std::expected<std::uint32_t, std::string> insert(double x, double y);

    // Inserts the constraint between two vertices, splitting constraints it crosses (a new vertex at each
    // crossing) and passing through vertices on it. Returns the constraint edges now lying along it, in
    // order from `a` to `b`; nothing when the triangulator failed internally.
    std::optional<std::vector<PlanEdge>> insert_constraint(std::uint32_t a, std::uint32_t b);

    std::size_t vertex_count() const;
    model::Vec2 position(std::uint32_t vertex) const;

    // The corners of every inner face, counter-clockwise, in face order (face numbers 1, 2, ...; number 0
    // is the outer face).
    std::vector<model::triangulation::Face> inner_faces() const;

    // Per inner face, in the order of `inner_faces`: 1 when a walk from the outside crosses an odd number of
    // constraints (a constraint edge counts once for every inserted constraint lying along it), else 0. For
    // constraints that form closed rings this is the even-odd inside test of every point of the face.
    std::vector<std::uint8_t> inner_face_constraint_parity() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The inner faces of the Delaunay triangulation of `points` (counter-clockwise; corner numbers are indices
// into `points`). Points must be distinct in plan and finite; an out-of-range coordinate is refused with
// a text naming it. Collinear input has no face.
std::expected<std::vector<model::triangulation::Face>, std::string> delaunay_triangulate(
    std::span<const model::Vec3> points);

}  // namespace vantric::triangulation
