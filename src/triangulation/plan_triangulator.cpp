// The only translation unit of this library that includes the geometry kernel. Exact predicates with
// inexact constructions: every orientation and in-circle decision is exact, while the points created where
// constraints cross are rounded to the nearest double.
#include "triangulation/plan_triangulator.h"

#include <cmath>
#include <deque>
#include <limits>
#include <utility>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_plus_2.h>
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <fmt/format.h>

#include "common/error.h"

namespace vantric::triangulation {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_2;
// Marks a vertex without a number. The size checks against it keep real numbers below this value,
// so the two cannot be confused.
constexpr std::uint32_t unnumbered = std::numeric_limits<std::uint32_t>::max();

// The default matters: a vertex the triangulator creates at a crossing starts out unnumbered and
// is recognised as new by `State::number`.
struct VertexNumber {
    std::uint32_t number = unnumbered;
};

using CdtVertexBase = CGAL::Triangulation_vertex_base_with_info_2<VertexNumber, Kernel>;
// Each face keeps the parity of the constraints crossed on a walk from the outside.
using CdtFaceBase = CGAL::Triangulation_face_base_with_info_2<std::uint8_t, Kernel,
                                                              CGAL::Constrained_triangulation_face_base_2<Kernel>>;
using CdtDataStructure = CGAL::Triangulation_data_structure_2<CdtVertexBase, CdtFaceBase>;
// Crossing constraints are allowed: the triangulator constructs the crossing point and splits both.
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, CdtDataStructure, CGAL::Exact_predicates_tag>;
// The constraint hierarchy keeps, for each inserted constraint, the vertices that now lie along it.
using CdtPlus = CGAL::Constrained_triangulation_plus_2<Cdt>;

using DtVertexBase = CGAL::Triangulation_vertex_base_with_info_2<std::uint32_t, Kernel>;
using DtDataStructure = CGAL::Triangulation_data_structure_2<DtVertexBase>;
using Dt = CGAL::Delaunay_triangulation_2<Kernel, DtDataStructure>;

[[noreturn]] void index_too_big() { invariant_failure("Index too big - at most 2^32 elements supported"); }

}  // namespace

// Zero is accepted before the minimum is tested, which would otherwise refuse it as "TooSmall".
// The negated comparison makes NaN come out as "TooLarge", along with infinity.
std::optional<std::string> triangulator_coordinate_refusal(double value) {
    const double m = std::abs(value);
    if (m == 0.0) return std::nullopt;
    if (!(m <= triangulator_max_magnitude)) return std::string("TooLarge");
    if (m < triangulator_min_magnitude) return std::string("TooSmall");
    return std::nullopt;
}

// Numbers are given in order of first sight and stay fixed, so vertices[n] is the vertex whose
// info holds n. Callers refer to vertices by these numbers alone.
struct ConstrainedTriangulator::State {
    CdtPlus cdt;
    std::vector<CdtPlus::Vertex_handle> vertices;  // by number
    // The last inserted vertex: vertices are never removed, and its incident face is valid whenever it is
    // read, unlike a face kept from an earlier insertion, which later flips may have deleted.
    CdtPlus::Vertex_handle hint;

    std::uint32_t number(CdtPlus::Vertex_handle v) {
        if (v->info().number == unnumbered) {
            if (vertices.size() >= unnumbered) index_too_big();
            v->info().number = static_cast<std::uint32_t>(vertices.size());
            vertices.push_back(v);
        }
        return v->info().number;
    }

    // Vertices the triangulator made away from the walked constraint (never expected) still get numbers.
    void number_strays() {
        // Equal counts mean that no vertex is unnumbered, which spares the full scan in the usual
        // case.
        if (cdt.number_of_vertices() == vertices.size()) return;
        for (auto v : cdt.finite_vertex_handles()) number(v);
    }
};

// The special members are defined here, where State is complete. A moved-from triangulator has no
// State and may just be destroyed or assigned to.
ConstrainedTriangulator::ConstrainedTriangulator() : state_(std::make_unique<State>()) {}
ConstrainedTriangulator::~ConstrainedTriangulator() = default;
ConstrainedTriangulator::ConstrainedTriangulator(ConstrainedTriangulator&&) noexcept = default;
ConstrainedTriangulator& ConstrainedTriangulator::operator=(ConstrainedTriangulator&&) noexcept = default;

// Both coordinates are checked before anything changes, so a refusal leaves the triangulation as
// it was. A point equal to an existing vertex yields that vertex's number again.
std::expected<std::uint32_t, std::string> ConstrainedTriangulator::insert(double x, double y) {
    if (auto refusal = triangulator_coordinate_refusal(x)) return std::unexpected(std::move(*refusal));
    if (auto refusal = triangulator_coordinate_refusal(y)) return std::unexpected(std::move(*refusal));
    State& s = *state_;
    // The search for the containing face starts beside the last inserted vertex, so input whose
    // neighbours follow one another is located quickly. The first insertion has no hint yet.
    auto v = s.hint == CdtPlus::Vertex_handle() ? s.cdt.insert(Point(x, y)) : s.cdt.insert(Point(x, y), s.hint->face());
    s.hint = v;
    const std::uint32_t n = s.number(v);
    s.number_strays();
    return n;
}

// Returns the pieces the constraint now consists of. If 0-1 exists and 2-3 crosses it, the
// crossing becomes vertex 4, the walk visits 2, 4, 3, and the edges are {2, 4} and {4, 3}. An
// unknown number makes `at` throw, which ends as nullopt like a failure of the triangulator.
std::optional<std::vector<PlanEdge>> ConstrainedTriangulator::insert_constraint(std::uint32_t a, std::uint32_t b) {
    State& s = *state_;
    std::vector<PlanEdge> edges;
    try {
        const auto id = s.cdt.insert_constraint(s.vertices.at(a), s.vertices.at(b));
        std::uint32_t previous = unnumbered;
        for (auto it = s.cdt.vertices_in_constraint_begin(id); it != s.cdt.vertices_in_constraint_end(id); ++it) {
            const std::uint32_t n = s.number(*it);
            if (previous != unnumbered && previous != n) edges.push_back({previous, n});
            previous = n;
        }
        s.number_strays();
    } catch (const std::exception&) {
        // A precondition or construction the triangulator could not satisfy; the caller diagnoses it.
        s.number_strays();
        return std::nullopt;
    }
    return edges;
}

std::size_t ConstrainedTriangulator::vertex_count() const { return state_->vertices.size(); }

model::Vec2 ConstrainedTriangulator::position(std::uint32_t vertex) const {
    const Point& p = state_->vertices.at(vertex)->point();
    return {p.x(), p.y()};
}

// Lists the faces in the same iteration order as `inner_face_constraint_parity`, so entry i of
// both describes one face provided nothing is inserted between the calls. Fewer than three points,
// or collinear ones, give an empty list.
std::vector<model::triangulation::Face> ConstrainedTriangulator::inner_faces() const {
    std::vector<model::triangulation::Face> faces;
    faces.reserve(state_->cdt.number_of_faces());
    for (auto f : state_->cdt.finite_face_handles())
        faces.push_back({f->vertex(0)->info().number, f->vertex(1)->info().number, f->vertex(2)->info().number});
    if (faces.size() >= unnumbered) index_too_big();
    return faces;
}

// Floods inwards from the unbounded side, flipping parity at constraints: inside one ring is 1,
// inside a hole within it 0. Where constraints form closed rings the result does not depend on the
// path. Though const, it uses the face info as scratch, so calls on one object must not overlap.
std::vector<std::uint8_t> ConstrainedTriangulator::inner_face_constraint_parity() const {
    CdtPlus& cdt = state_->cdt;
    // Lies outside the parities 0 and 1, so it doubles as the visited mark and each face is queued
    // once.
    constexpr std::uint8_t unseen = 2;
    for (auto f : cdt.all_face_handles()) f->info() = unseen;
    std::deque<CdtPlus::Face_handle> queue;
    for (auto f : cdt.all_face_handles()) {
        if (!cdt.is_infinite(f)) continue;
        f->info() = 0;
        queue.push_back(f);
    }
    while (!queue.empty()) {
        const auto f = queue.front();
        queue.pop_front();
        for (int i = 0; i < 3; ++i) {
            const auto n = f->neighbor(i);
            if (n->info() != unseen) continue;
            std::size_t crossed = 0;
            // Edge i lies opposite vertex i, between vertices ccw(i) and cw(i). Constraints
            // sharing the edge are counted separately: two rings along it give 2, an even number,
            // and the parity stays the same.
            if (f->is_constrained(i))
                crossed = cdt.number_of_enclosing_constraints(f->vertex(CdtPlus::ccw(i)), f->vertex(CdtPlus::cw(i)));
            n->info() = static_cast<std::uint8_t>(f->info() ^ (crossed & 1u));
            queue.push_back(n);
        }
    }
    std::vector<std::uint8_t> parity;
    parity.reserve(cdt.number_of_faces());
    for (auto f : cdt.finite_face_handles()) parity.push_back(f->info() & 1u);
    return parity;
}

// Face corners are indices into `points`. Coinciding points share one vertex, so a face names one
// of their indices. Collinear input succeeds with no faces.
std::expected<std::vector<model::triangulation::Face>, std::string> delaunay_triangulate(
    std::span<const model::Vec3> points) {
    if (points.size() >= unnumbered) index_too_big();
    std::vector<std::pair<Point, std::uint32_t>> input;
    input.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const model::Vec3& p = points[i];
        for (double c : {p.x, p.y}) {
            if (!std::isfinite(c) || triangulator_coordinate_refusal(c))
                return std::unexpected(fmt::format("coordinate {} of point {} cannot be represented", c, i));
        }
        // The index travels with the point because the range insertion below may take the points
        // in another order.
        input.emplace_back(Point(p.x, p.y), static_cast<std::uint32_t>(i));
    }
    std::vector<model::triangulation::Face> faces;
    try {
        Dt dt;
        dt.insert(input.begin(), input.end());
        input = {};
        faces.reserve(dt.number_of_faces());
        for (auto f : dt.finite_face_handles())
            faces.push_back({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()});
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    if (faces.size() >= unnumbered) index_too_big();
    return faces;
}

}  // namespace vantric::triangulation
