// The one translation unit of triangulation editing that includes CGAL: everything CGAL stays in here and
// only our plain types leave.
#include "triangulation_editing/cuts/boxed_cdt.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <fmt/core.h>

#include "common/error.h"
#include "logging/activity.h"
#include "logging/init_logging.h"
#include "triangulation_editing/cuts/cut_support.h"

namespace vantric::triangulation_editing::cuts {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<std::uint32_t, Kernel>;
// The face's nesting level under the even-odd rule; only the outline tessellation reads it.
using FaceBase = CGAL::Triangulation_face_base_with_info_2<int, Kernel, CGAL::Constrained_triangulation_face_base_2<Kernel>>;
using DataStructure = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
// Crossing constraints are normal here (the edges of a shell's top and bottom cross in plan): they are
// split at approximate crossing points instead of being refused.
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, DataStructure, CGAL::Exact_predicates_tag>;

// The triangulator's usable coordinate range.
constexpr double max_coordinate = 3.2138760885179806e+60;    // 2^201
constexpr double min_nonzero_coordinate = 1.793662034335766e-43;  // 2^-142

const char* coordinate_refusal(double c) {
    if (std::isnan(c)) return "NAN";
    const double m = std::abs(c);
    if (m > max_coordinate) return "TooLarge";
    if (m != 0.0 && m < min_nonzero_coordinate) return "TooSmall";
    return nullptr;
}

std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v); }

// Nesting levels by flood fill from the infinite face: crossing a constrained edge raises the level by
// one, so faces of odd level lie inside the outline under the even-odd rule.
void mark_nesting_levels(Cdt& cdt) {
    for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f) f->info() = -1;
    std::vector<Cdt::Face_handle> frontier{cdt.infinite_face()};
    std::vector<Cdt::Face_handle> next_frontier;
    std::vector<Cdt::Face_handle> stack;
    for (int level = 0; !frontier.empty(); ++level) {
        next_frontier.clear();
        for (Cdt::Face_handle seed : frontier) {
            if (seed->info() != -1) continue;
            stack.push_back(seed);
            seed->info() = level;
            while (!stack.empty()) {
                Cdt::Face_handle f = stack.back();
                stack.pop_back();
                for (int i = 0; i < 3; ++i) {
                    Cdt::Face_handle n = f->neighbor(i);
                    if (n->info() != -1) continue;
                    if (cdt.is_constrained(Cdt::Edge(f, i))) {
                        next_frontier.push_back(n);
                    } else {
                        n->info() = level;
                        stack.push_back(n);
                    }
                }
            }
        }
        std::swap(frontier, next_frontier);
    }
}

}  // namespace

struct BoxedCdt::Impl {
    Cdt cdt;
    Vec2 origin;
};

BoxedCdt::BoxedCdt(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BoxedCdt::BoxedCdt(BoxedCdt&&) noexcept = default;
BoxedCdt& BoxedCdt::operator=(BoxedCdt&&) noexcept = default;
BoxedCdt::~BoxedCdt() = default;

std::size_t BoxedCdtInput::KeyHash::operator()(const std::array<std::uint64_t, 2>& k) const noexcept {
    std::uint64_t h = k[0] * 0x9E3779B97F4A7C15ull;
    h ^= (k[1] + 0x632BE59BD9B4E019ull) + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h ^ (h >> 31));
}

BoxedCdtInput::BoxedCdtInput(Vec2 origin, double width, double height) : origin_(origin) {
    points_ = {{-cdt_box_margin, -cdt_box_margin},
               {width + cdt_box_margin, -cdt_box_margin},
               {width + cdt_box_margin, height + cdt_box_margin},
               {-cdt_box_margin, height + cdt_box_margin}};
    for (std::uint32_t i = 0; i < 4; ++i) positions_.emplace(std::array{bits_of(points_[i].x), bits_of(points_[i].y)}, i);
}

std::uint32_t BoxedCdtInput::add_point(Vec2 world) {
    Vec2 relative{world.x - origin_.x, world.y - origin_.y};
    if (relative.x == 0.0) relative.x = 0.0;
    if (relative.y == 0.0) relative.y = 0.0;
    const std::array key{bits_of(relative.x), bits_of(relative.y)};
    auto found = positions_.find(key);
    if (found != positions_.end()) return found->second;
    if (points_.size() >= std::numeric_limits<std::uint32_t>::max())
        invariant_failure("constrained triangulation input of {} points does not fit 32-bit indices", points_.size());
    const auto index = static_cast<std::uint32_t>(points_.size());
    points_.push_back(relative);
    positions_.emplace(key, index);
    return index;
}

void BoxedCdtInput::add_edge(std::uint32_t a, std::uint32_t b) {
    if (a == b) return;
    if (a > b) std::swap(a, b);
    edges_.insert((std::uint64_t{a} << 32) | b);
}

std::vector<CdtEdge> BoxedCdtInput::sorted_edges() const {
    std::vector<std::uint64_t> packed(edges_.begin(), edges_.end());
    std::sort(packed.begin(), packed.end());
    std::vector<CdtEdge> out;
    out.reserve(packed.size());
    for (std::uint64_t e : packed) out.push_back({static_cast<std::uint32_t>(e >> 32), static_cast<std::uint32_t>(e)});
    return out;
}

std::size_t insert_constraints_or_skip(std::span<const CdtEdge> edges, std::string_view label, Vec2 origin,
                                       std::span<const Vec2> points,
                                       const std::function<void(std::uint32_t, std::uint32_t)>& insert) {
    std::size_t skipped = 0;
    for (const CdtEdge& e : edges) {
        bool failed = false;
        {
            logging::PanicReportSuppression quiet;
            try {
                insert(e[0], e[1]);
            } catch (...) {
                failed = true;
            }
        }
        if (!failed) continue;
        ++skipped;
        const Vec2 a = points[e[0]] + origin, b = points[e[1]] + origin;
        logging::log_user_message(logging::MessageLevel::Warning, cuts_log_target,
                                  "{}: skipped constraint ({:.4f}, {:.4f}) -> ({:.4f}, {:.4f}) the triangulator could not split",
                                  label, a.x, a.y, b.x, b.y);
    }
    if (skipped > 0)
        logging::log_user_message(
            logging::MessageLevel::Warning, cuts_log_target,
            "{}: skipped {} near-degenerate constraint edge(s); the cut boundary may be off by a hairline near them", label,
            skipped);
    return skipped;
}

Result<BoxedCdt> build_boxed_cdt(const BoxedCdtInput& input, const CdtTexts& texts) {
    const std::vector<Vec2>& points = input.points();
    for (const Vec2& p : points)
        for (double c : {p.x, p.y})
            if (const char* refusal = coordinate_refusal(c)) return fail(Error(fmt::format(fmt::runtime(texts.bulk_load_failure), refusal)));

    auto impl = std::make_unique<BoxedCdt::Impl>();
    impl->origin = input.origin();
    Cdt& cdt = impl->cdt;
    std::vector<std::pair<Kernel::Point_2, std::uint32_t>> located;
    located.reserve(points.size());
    for (std::uint32_t i = 0; i < points.size(); ++i) located.emplace_back(Kernel::Point_2(points[i].x, points[i].y), i);
    try {
        cdt.insert(located.begin(), located.end());
    } catch (...) {
        return fail("{}", texts.vertex_count_failure);
    }
    if (cdt.number_of_vertices() != points.size()) return fail("{}", texts.vertex_count_failure);

    std::vector<Cdt::Vertex_handle> handles(points.size());
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) handles[v->info()] = v;

    const std::vector<CdtEdge> edges = input.sorted_edges();
    insert_constraints_or_skip(edges, texts.label, input.origin(), points,
                               [&](std::uint32_t a, std::uint32_t b) { cdt.insert_constraint(handles[a], handles[b]); });
    return BoxedCdt(std::move(impl));
}

std::vector<PlanTriangle> cdt_face_triangles(const BoxedCdt& boxed) {
    const Cdt& cdt = boxed.impl_->cdt;
    const Vec2 o = boxed.impl_->origin;
    std::vector<PlanTriangle> out;
    out.reserve(cdt.number_of_faces());
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
        PlanTriangle t;
        for (int i = 0; i < 3; ++i) {
            const auto& p = f->vertex(i)->point();
            t[i] = {p.x() + o.x, p.y() + o.y};
        }
        out.push_back(t);
    }
    return out;
}

OutlineTessellation tessellate_plan_outline(std::span<const Vec2> outline) {
    OutlineTessellation out;
    if (outline.size() < 3) return out;
    Vec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
    for (const Vec2& p : outline) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return out;
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    try {
        Cdt cdt;
        for (const Vec2& corner : {Vec2{lo.x - cdt_box_margin, lo.y - cdt_box_margin}, Vec2{hi.x + cdt_box_margin, lo.y - cdt_box_margin},
                                   Vec2{hi.x + cdt_box_margin, hi.y + cdt_box_margin}, Vec2{lo.x - cdt_box_margin, hi.y + cdt_box_margin}})
            cdt.insert(Kernel::Point_2(corner.x, corner.y));
        std::vector<Cdt::Vertex_handle> handles;
        handles.reserve(outline.size());
        for (const Vec2& p : outline) handles.push_back(cdt.insert(Kernel::Point_2(p.x, p.y)));
        for (std::size_t i = 0; i < handles.size(); ++i) {
            Cdt::Vertex_handle a = handles[i], b = handles[(i + 1) % handles.size()];
            if (a != b) cdt.insert_constraint(a, b);
        }
        mark_nesting_levels(cdt);
        for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
            PlanTriangle t;
            for (int i = 0; i < 3; ++i) t[i] = {f->vertex(i)->point().x(), f->vertex(i)->point().y()};
            (f->info() % 2 == 1 ? out.inside : out.outside).push_back(t);
        }
    } catch (...) {
        out = {};  // an outline the triangulator cannot handle clips nothing
    }
    return out;
}

}  // namespace vantric::triangulation_editing::cuts
