// ConstrainedTriangulation forwards to one of the kernel's triangulations, chosen by the crossing rule. The
// kernel's headers stay out of this unit: each rule's triangulation is built in a unit of its own.
#include "model/constrained_triangulation.h"

#include <cmath>
#include <memory>

#include "common/error.h"
#include "model/detail/cdt_impl.h"

namespace vantric::model {

namespace detail {

// Also the common exit of delaunay_triangulate, which calls it once for the point count and once
// for the face count.
void index_too_big() { invariant_failure("Index too big - at most 2^32 elements supported"); }

}  // namespace detail

// The NaN test has to come first: each later comparison is false for NaN, so it would fall through
// as accepted. Signs are dropped before the range tests, so -1e70 gives "TooLarge" and 1e-50 gives
// "TooSmall", while 0.0 and -0.0 pass.
const char* cdt_coordinate_refusal(double value) {
    if (std::isnan(value)) return "NAN";
    const double m = std::abs(value);
    if (m > cdt_max_magnitude) return "TooLarge";
    if (m != 0.0 && m < cdt_min_magnitude) return "TooSmall";
    return nullptr;
}

namespace {

std::unique_ptr<ConstrainedTriangulation::Impl> make_triangulation(CdtCrossings crossings) {
    switch (crossings) {
        case CdtCrossings::from_inserted_constraints: return detail::make_hierarchy_on_demand_triangulation();
        case CdtCrossings::from_crossed_edges: return detail::make_splitting_triangulation();
        case CdtCrossings::refused: return detail::make_refusing_triangulation();
    }
    // Reached only by a value cast from outside the enumerators, since each listed rule returns
    // above.
    invariant_failure("unknown constraint crossing rule {}", static_cast<int>(crossings));
}

}  // namespace

ConstrainedTriangulation::ConstrainedTriangulation(CdtCrossings crossings) : impl_(make_triangulation(crossings)) {}
// Defaulted here and not in the header, because destroying the unique_ptr needs Impl to be a
// complete type.
ConstrainedTriangulation::~ConstrainedTriangulation() = default;
// The moved-from object is left with a null impl_, so it may only be destroyed or assigned to.
ConstrainedTriangulation::ConstrainedTriangulation(ConstrainedTriangulation&&) noexcept = default;
ConstrainedTriangulation& ConstrainedTriangulation::operator=(ConstrainedTriangulation&&) noexcept = default;

Result<std::uint32_t> ConstrainedTriangulation::insert(Vec2 point) {
    // x is tested before y, so when both are bad the text is the one for x, and nothing has
    // reached the triangulation yet.
    for (double c : {point.x, point.y})
        if (const char* refusal = cdt_coordinate_refusal(c)) return fail(Error(refusal));
    return impl_->insert(point);
}

void ConstrainedTriangulation::expect_dense_constraints() { impl_->expect_dense_constraints(); }

std::size_t ConstrainedTriangulation::place(std::span<const Vec2> points) { return impl_->place(points); }
std::uint32_t ConstrainedTriangulation::insert_placed(std::size_t i) { return impl_->insert_placed(i); }

bool ConstrainedTriangulation::insert_distinct(std::span<const Vec2> points) { return impl_->insert_distinct(points); }

std::optional<std::vector<CdtEdge>> ConstrainedTriangulation::insert_constraint(std::uint32_t a, std::uint32_t b) {
    std::vector<CdtEdge> edges;
    // An empty list is still a success; only nullopt means the constraint was not inserted.
    if (!impl_->insert_constraint(a, b, edges)) return std::nullopt;
    return edges;
}

bool ConstrainedTriangulation::insert_constraint(std::uint32_t a, std::uint32_t b, std::vector<CdtEdge>& edges) {
    // Clearing first keeps the previous constraint's edges out of a failed call, and the vector
    // keeps its capacity for the next one.
    edges.clear();
    return impl_->insert_constraint(a, b, edges);
}

std::size_t ConstrainedTriangulation::vertex_count() const { return impl_->vertex_count(); }
Vec2 ConstrainedTriangulation::position(std::uint32_t vertex) const { return impl_->position(vertex); }
std::vector<Vec2> ConstrainedTriangulation::positions() const { return impl_->positions(); }
std::vector<triangulation::Face> ConstrainedTriangulation::faces() const { return impl_->faces(); }
std::pair<std::vector<triangulation::Face>, std::vector<std::uint32_t>> ConstrainedTriangulation::faces_and_crossing_levels() const {
    return impl_->faces_and_crossing_levels();
}
std::vector<std::uint32_t> ConstrainedTriangulation::face_crossing_levels() const {
    return impl_->face_crossing_levels();
}

}  // namespace vantric::model
