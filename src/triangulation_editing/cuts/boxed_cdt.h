// The constrained Delaunay triangulations in plan that the pit-shell envelope and the two coverages of the
// include operation are built on, and the tessellation of a clip outline.
//
// A boxed triangulation holds the caller's points and constraint edges inside a box that reaches 1e7 m
// beyond their bounds on every side, so that its faces cover all of the input's surroundings. Points are
// kept relative to the minimum corner of the input's bounds (the origin) and faces are shifted back when
// read. Constraint edges that cross are split at their crossings; an edge the triangulator cannot insert
// costs a warning, not the operation.
//
// A triangulation is built, read and dropped on one thread; different threads may build their own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/error.h"
#include "model/constrained_triangulation.h"
#include "model/vector_math.h"

namespace vantric::triangulation_editing::cuts {

using model::Vec2;

// Distance the box reaches beyond the input's bounds.
inline constexpr double cdt_box_margin = 1e7;

using model::CdtEdge;  // (lower index, higher index)
using PlanTriangle = std::array<Vec2, 3>;

// The caller's share of a boxed triangulation: the four box corners at positions 0 to 3, then each distinct
// point once in order of first appearance, and the constraint edges between them.
class BoxedCdtInput {
public:
    // `origin` is the minimum corner of the input's plan bounds, `width` and `height` their extent.
    BoxedCdtInput(Vec2 origin, double width, double height);

    // The position of the point, added when no point with bitwise equal relative x and y (after turning
    // -0 into +0) is there yet. More than 2^32 points is an invariant failure.
    std::uint32_t add_point(Vec2 world);
    // Records the edge once as (lower, higher); an edge whose ends are one point is left out.
    void add_edge(std::uint32_t a, std::uint32_t b);
    void add_segment(Vec2 a, Vec2 b) { add_edge(add_point(a), add_point(b)); }

    Vec2 origin() const { return origin_; }
    const std::vector<Vec2>& points() const { return points_; }  // relative to the origin
    // The edges ascending by lower index, then by higher index.
    std::vector<CdtEdge> sorted_edges() const;

private:
    struct KeyHash {
        std::size_t operator()(const std::array<std::uint64_t, 2>& k) const noexcept;
    };

    Vec2 origin_;
    std::vector<Vec2> points_;
    std::unordered_map<std::array<std::uint64_t, 2>, std::uint32_t, KeyHash> positions_;
    std::unordered_set<std::uint64_t> edges_;
};

// How one caller names its triangulation in warnings and words its failures.
struct CdtTexts {
    std::string_view label;                 // "Pit shell envelope", "Cut ring coverage", ...
    std::string_view bulk_load_failure;     // with one "{}" for the refusal: "NAN", "TooLarge" or "TooSmall"
    std::string_view vertex_count_failure;  // the triangulation did not keep every point
};

// A finished triangulation; opaque, move-only.
class BoxedCdt {
public:
    BoxedCdt(BoxedCdt&&) noexcept;
    BoxedCdt& operator=(BoxedCdt&&) noexcept;
    ~BoxedCdt();

    struct Impl;

private:
    friend Result<BoxedCdt> build_boxed_cdt(const BoxedCdtInput& input, const CdtTexts& texts);
    friend std::vector<PlanTriangle> cdt_face_triangles(const BoxedCdt& cdt);
    explicit BoxedCdt(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Builds the triangulation of the input's points, then inserts its edges with splitting. Fails with the
// caller's bulk-load text when a coordinate is unusable (tested in point order, x before y: not a number,
// magnitude above 2^201, non-zero magnitude below 2^-142) and with its vertex-count text when the
// triangulation does not hold exactly one vertex per point. Skipped edges only warn.
Result<BoxedCdt> build_boxed_cdt(const BoxedCdtInput& input, const CdtTexts& texts);

// The finite faces in the triangulator's order, corners in world coordinates (relative position + origin,
// so a corner may differ from the caller's point in its last bits).
std::vector<PlanTriangle> cdt_face_triangles(const BoxedCdt& cdt);

// Inserts each edge through `insert`, which may throw when the triangulator cannot split it; panic reports
// are silenced for the duration of each call. A failed edge is skipped with the warning "{label}: skipped
// constraint (x, y) -> (x, y) the triangulator could not split" (world coordinates, four decimals), and
// when any was skipped the summary "{label}: skipped {n} near-degenerate constraint edge(s); the cut
// boundary may be off by a hairline near them" follows. Returns the number of skipped edges.
std::size_t insert_constraints_or_skip(std::span<const CdtEdge> edges, std::string_view label, Vec2 origin,
                                       std::span<const Vec2> points,
                                       const std::function<void(std::uint32_t, std::uint32_t)>& insert);

// The plan polygon of a closed outline (closing edge implied, either winding) cut into triangles, and the
// rest of the box that reaches `cdt_box_margin` beyond the outline's bounds cut the same way; no triangle
// crosses the outline. Where the outline crosses itself the even-odd rule decides what is inside. Both
// lists are empty for an outline with fewer than three points or non-finite ones, and `inside` is empty
// for an outline without area.
struct OutlineTessellation {
    std::vector<PlanTriangle> inside;
    std::vector<PlanTriangle> outside;
};
OutlineTessellation tessellate_plan_outline(std::span<const Vec2> outline);

}  // namespace vantric::triangulation_editing::cuts
