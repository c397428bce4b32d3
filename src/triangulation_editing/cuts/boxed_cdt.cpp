/*
 * Triangulates plan points and constraint edges inside an enclosing box. A caller gathers both in
 * BoxedCdtInput, build_boxed_cdt loads them into a triangulation, and cdt_face_triangles reads the
 * faces back. The input merges equal positions, so a point's index can also serve as its vertex
 * number when edges are inserted. Coordinates on this path stay relative to the input's origin,
 * which is added back for triangles and warnings. tessellate_plan_outline is a separate path that
 * works directly in the outline's own coordinates.
 */
#include "triangulation_editing/cuts/boxed_cdt.h"

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include <fmt/core.h>

#include "common/error.h"
#include "common/panic.h"
#include "model/constrained_triangulation.h"
#include "model/diagnostics.h"
#include "triangulation_editing/cuts/cut_support.h"

namespace vantric::triangulation_editing::cuts {

namespace {

// The two zeros compare equal but differ in their sign bit, so -0.0 is keyed as 0.0; otherwise one
// position could get two indices.
std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v); }

}  // namespace

struct BoxedCdt::Impl {
    // Crossing constraints are normal here (the edges of a shell's top and bottom cross in plan): they are
    // split at approximate crossing points instead of being refused.
    model::ConstrainedTriangulation cdt{model::CdtCrossings::from_crossed_edges};
    // Added to a position held in `cdt` to give world coordinates.
    Vec2 origin;
};

BoxedCdt::BoxedCdt(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, below Impl, because destroying the owned Impl needs its complete type.
BoxedCdt::BoxedCdt(BoxedCdt&&) noexcept = default;
BoxedCdt& BoxedCdt::operator=(BoxedCdt&&) noexcept = default;
BoxedCdt::~BoxedCdt() = default;

// The second word is mixed with shifts of the first word's product, so x and y are not
// interchangeable; the last step folds high bits into the low ones.
std::size_t BoxedCdtInput::KeyHash::operator()(const std::array<std::uint64_t, 2>& k) const noexcept {
    std::uint64_t h = k[0] * 0x9E3779B97F4A7C15ull;
    h ^= (k[1] + 0x632BE59BD9B4E019ull) + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h ^ (h >> 31));
}

BoxedCdtInput::BoxedCdtInput(Vec2 origin, double width, double height) : origin_(origin) {
    // The box corners take indices 0 to 3 in origin-relative coordinates, so the first new
    // position added gets index 4.
    points_ = {{-cdt_box_margin, -cdt_box_margin},
               {width + cdt_box_margin, -cdt_box_margin},
               {width + cdt_box_margin, height + cdt_box_margin},
               {-cdt_box_margin, height + cdt_box_margin}};
    // Registering the corners makes a later point that falls exactly on one reuse its index.
    for (std::uint32_t i = 0; i < 4; ++i) positions_.emplace(std::array{bits_of(points_[i].x), bits_of(points_[i].y)}, i);
}

std::uint32_t BoxedCdtInput::add_point(Vec2 world) {
    Vec2 relative{world.x - origin_.x, world.y - origin_.y};
    // The test also holds for -0.0, so the stored coordinate becomes the same positive zero that
    // the key uses.
    if (relative.x == 0.0) relative.x = 0.0;
    if (relative.y == 0.0) relative.y = 0.0;
    const std::array key{bits_of(relative.x), bits_of(relative.y)};
    auto found = positions_.find(key);
    if (found != positions_.end()) return found->second;
    // Tested before the cast, so an index never wraps; the largest one handed out is 2^32 - 2.
    if (points_.size() >= std::numeric_limits<std::uint32_t>::max())
        invariant_failure("constrained triangulation input of {} points does not fit 32-bit indices", points_.size());
    const auto index = static_cast<std::uint32_t>(points_.size());
    points_.push_back(relative);
    positions_.emplace(key, index);
    return index;
}

void BoxedCdtInput::add_edge(std::uint32_t a, std::uint32_t b) {
    if (a == b) return;
    // With the smaller end on top, (7, 3) and (3, 7) both pack to 3 * 2^32 + 7, so an edge has no
    // direction.
    if (a > b) std::swap(a, b);
    edges_.insert((std::uint64_t{a} << 32) | b);
}

std::vector<CdtEdge> BoxedCdtInput::sorted_edges() const {
    std::vector<std::uint64_t> packed(edges_.begin(), edges_.end());
    // Orders edges by smaller end, then larger, so the insertion order does not depend on how
    // `edges_` iterates.
    std::sort(packed.begin(), packed.end());
    std::vector<CdtEdge> out;
    out.reserve(packed.size());
    for (std::uint64_t e : packed) out.push_back({static_cast<std::uint32_t>(e >> 32), static_cast<std::uint32_t>(e)});
    return out;
}

// Tries every edge even after failures: an exception from `insert` costs only that edge, and the
// number of lost edges is returned. Each edge must index into `points`, which are relative to
// `origin`.
std::size_t insert_constraints_or_skip(std::span<const CdtEdge> edges, std::string_view label, Vec2 origin,
                                       std::span<const Vec2> points,
                                       const std::function<void(std::uint32_t, std::uint32_t)>& insert) {
    std::size_t skipped = 0;
    for (const CdtEdge& e : edges) {
        bool failed = false;
        {
            // Scoped to the attempt alone, so it has ended before the warning below is reported.
            PanicReportSuppression quiet;
            try {
                insert(e[0], e[1]);
            } catch (...) {
                failed = true;
            }
        }
        if (!failed) continue;
        ++skipped;
        const Vec2 a = points[e[0]] + origin, b = points[e[1]] + origin;
        model::report_user_message(
            MessageLevel::Warning, cuts_log_target,
            fmt::format("{}: skipped constraint ({:.4f}, {:.4f}) -> ({:.4f}, {:.4f}) the triangulator could not split",
                        label, a.x, a.y, b.x, b.y));
    }
    if (skipped > 0)
        model::report_user_message(
            MessageLevel::Warning, cuts_log_target,
            fmt::format("{}: skipped {} near-degenerate constraint edge(s); the cut boundary may be off by a hairline "
                        "near them",
                        label, skipped));
    return skipped;
}

// Refused coordinates or a failed vertex load fail the whole build, while a constraint that cannot
// be inserted is only skipped with a warning.
Result<BoxedCdt> build_boxed_cdt(const BoxedCdtInput& input, const CdtTexts& texts) {
    const std::vector<Vec2>& points = input.points();
    for (const Vec2& p : points)
        for (double c : {p.x, p.y})
            if (const char* refusal = model::cdt_coordinate_refusal(c))
                return fail(Error(fmt::format(fmt::runtime(texts.bulk_load_failure), refusal)));

    auto impl = std::make_unique<BoxedCdt::Impl>();
    impl->origin = input.origin();
    model::ConstrainedTriangulation& cdt = impl->cdt;
    if (!cdt.insert_distinct(points)) return fail("{}", texts.vertex_count_failure);

    const std::vector<CdtEdge> edges = input.sorted_edges();
    // A false result is turned into an exception because that is the only failure the skipping
    // loop recognises.
    insert_constraints_or_skip(edges, texts.label, input.origin(), points, [&](std::uint32_t a, std::uint32_t b) {
        if (!cdt.insert_constraint(a, b)) throw std::runtime_error("the triangulator could not insert the constraint");
    });
    return BoxedCdt(std::move(impl));
}

std::vector<PlanTriangle> cdt_face_triangles(const BoxedCdt& boxed) {
    const model::ConstrainedTriangulation& cdt = boxed.impl_->cdt;
    const Vec2 o = boxed.impl_->origin;
    const auto faces = cdt.faces();
    std::vector<PlanTriangle> out;
    out.reserve(faces.size());
    for (const auto& f : faces) {
        PlanTriangle t;
        for (int i = 0; i < 3; ++i) t[i] = cdt.position(f[i]) + o;
        out.push_back(t);
    }
    return out;
}

// Both lists stay empty on every early return, since triangles are added only in the last loop.
OutlineTessellation tessellate_plan_outline(std::span<const Vec2> outline) {
    OutlineTessellation out;
    if (outline.size() < 3) return out;
    Vec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
    for (const Vec2& p : outline) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return out;
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    model::ConstrainedTriangulation cdt(model::CdtCrossings::from_crossed_edges);
    // The box corners, then the outline, placed at once in spatial order and numbered in that order. An
    // outline the triangulator cannot handle clips nothing.
    std::vector<Vec2> points{Vec2{lo.x - cdt_box_margin, lo.y - cdt_box_margin}, Vec2{hi.x + cdt_box_margin, lo.y - cdt_box_margin},
                             Vec2{hi.x + cdt_box_margin, hi.y + cdt_box_margin}, Vec2{lo.x - cdt_box_margin, hi.y + cdt_box_margin}};
    points.insert(points.end(), outline.begin(), outline.end());
    if (cdt.place(points) != points.size()) return out;
    for (std::size_t i = 0; i < 4; ++i) cdt.insert_placed(i);
    std::vector<std::uint32_t> vertices;
    vertices.reserve(outline.size());
    // Outline edges go by the numbers returned here, not by positions in `points`.
    for (std::size_t i = 4; i < points.size(); ++i) vertices.push_back(cdt.insert_placed(i));
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        // The modulo closes the outline: with 4 vertices, the last edge runs from 3 to 0.
        // Neighbours sharing a vertex number have no edge between them and are passed over.
        const std::uint32_t a = vertices[i], b = vertices[(i + 1) % vertices.size()];
        if (a != b && !cdt.insert_constraint(a, b)) return out;
    }
    // Faces an odd number of outline edges away from the outside lie inside under the even-odd rule.
    const auto faces = cdt.faces();
    const auto levels = cdt.face_crossing_levels();
    for (std::size_t k = 0; k < faces.size(); ++k) {
        PlanTriangle t;
        for (int i = 0; i < 3; ++i) t[i] = cdt.position(faces[k][i]);
        (levels[k] % 2 == 1 ? out.inside : out.outside).push_back(t);
    }
    return out;
}

}  // namespace vantric::triangulation_editing::cuts
