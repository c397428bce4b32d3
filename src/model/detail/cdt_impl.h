// The interface between ConstrainedTriangulation and its kernel triangulations, free of the kernel's headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "model/constrained_triangulation.h"

namespace vantric::model {

struct ConstrainedTriangulation::Impl {
    virtual ~Impl() = default;
    virtual void expect_dense_constraints() {}
    virtual std::uint32_t insert(Vec2 point) = 0;
    virtual std::size_t place(std::span<const Vec2> points) = 0;
    virtual std::uint32_t insert_placed(std::size_t i) = 0;
    virtual bool insert_distinct(std::span<const Vec2> points) = 0;
    virtual bool insert_constraint(std::uint32_t a, std::uint32_t b, std::vector<CdtEdge>& edges) = 0;
    virtual std::size_t vertex_count() = 0;
    virtual Vec2 position(std::uint32_t vertex) = 0;
    virtual std::vector<Vec2> positions() = 0;
    virtual std::vector<triangulation::Face> faces() = 0;
    virtual std::vector<std::uint32_t> face_crossing_levels() = 0;
    virtual std::pair<std::vector<triangulation::Face>, std::vector<std::uint32_t>> faces_and_crossing_levels() {
        auto faces = this->faces();
        return {std::move(faces), face_crossing_levels()};
    }
};

namespace detail {

inline constexpr std::uint32_t unnumbered = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void index_too_big();

// The order, as indices into `points`, in which the kernel's range insertion would insert them: its spatial
// sort (a Hilbert order over a fixed shuffle, coarser levels first), worked out on several threads. The
// coordinates must have been checked.
std::vector<std::size_t> spatial_insertion_order(std::span<const Vec2> points);

// One per crossing rule, each in its own unit.
std::unique_ptr<ConstrainedTriangulation::Impl> make_hierarchy_triangulation();   // from_inserted_constraints
// The same answers, from the plain triangulation until a constraint crosses or overlaps another.
std::unique_ptr<ConstrainedTriangulation::Impl> make_hierarchy_on_demand_triangulation();
std::unique_ptr<ConstrainedTriangulation::Impl> make_splitting_triangulation();   // from_crossed_edges
std::unique_ptr<ConstrainedTriangulation::Impl> make_refusing_triangulation();    // refused

}  // namespace detail
}  // namespace vantric::model
