// The kernel's constrained triangulations behind ConstrainedTriangulation, one class template for the three
// crossing rules. Only the units that instantiate it include this header (and the kernel with it); each rule
// is instantiated in a unit of its own so that no one unit carries all of the kernel's templates.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_plus_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "model/detail/cdt_impl.h"

namespace vantric::model::detail {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_2;

struct VertexNumber {
    std::uint32_t number = unnumbered;
    bool placed = false;  // put there by a bulk placement and waiting for its number
    // Constrained edges at the vertex, where the triangulation without a hierarchy keeps them.
    std::uint32_t constrained_edges = 0;
};

using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<VertexNumber, Kernel>;
// Each face keeps its crossing level while the levels are worked out.
using FaceBase = CGAL::Triangulation_face_base_with_info_2<std::uint32_t, Kernel,
                                                           CGAL::Constrained_triangulation_face_base_2<Kernel>>;
using DataStructure = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
// Crossing constraints are split at a constructed point ...
using SplittingCdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, DataStructure, CGAL::Exact_predicates_tag>;
// ... or refused: the triangulator throws where it would have to construct one.
using RefusingCdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, DataStructure,
                                                               CGAL::No_constraint_intersection_requiring_constructions_tag>;
// The constraint hierarchy keeps, for each inserted constraint, the vertices that now lie along it, and
// constructs crossings from the constraints as inserted.
using HierarchyCdt = CGAL::Constrained_triangulation_plus_2<SplittingCdt>;

template <typename Cdt>
class Triangulation : public ConstrainedTriangulation::Impl {
public:
    static constexpr bool hierarchy = std::is_same_v<Cdt, HierarchyCdt>;

    std::uint32_t insert(Vec2 point) override {
        const Point p(point.x, point.y);
        const auto v = hint_ == typename Cdt::Vertex_handle() ? cdt_.insert(p) : cdt_.insert(p, hint_->face());
        hint_ = v;
        const std::uint32_t n = number(v);
        if constexpr (hierarchy) number_strays();
        return n;
    }

    std::size_t place(std::span<const Vec2> points) override {
        std::size_t n = 0;
        while (n < points.size() && cdt_coordinate_refusal(points[n].x) == nullptr &&
               cdt_coordinate_refusal(points[n].y) == nullptr)
            ++n;
        if (vertices_.size() + n >= unnumbered) index_too_big();
        std::vector<Point> located;
        located.reserve(n);
        for (std::size_t i = 0; i < n; ++i) located.emplace_back(points[i].x, points[i].y);
        // As the triangulator's own range insertion: its spatial order, each point located from the face of
        // the one before.
        const std::vector<std::size_t> order = spatial_insertion_order(points.first(n));
        placed_.assign(n, typename Cdt::Vertex_handle());
        typename Cdt::Face_handle hint;
        for (const std::size_t i : order) {
            const auto v = cdt_.insert(located[i], hint);
            if (v->info().number == unnumbered && !v->info().placed) {
                v->info().placed = true;
                ++waiting_;
            }
            placed_[i] = v;
            hint = v->face();
        }
        return n;
    }

    std::uint32_t insert_placed(std::size_t i) override {
        const auto v = placed_.at(i);
        // Callers mostly go through a placement in its order, which is not the order of the vertex records.
        if (i + prefetch_distance < placed_.size()) __builtin_prefetch(&*placed_[i + prefetch_distance]);
        hint_ = v;
        const std::uint32_t n = number(v);
        if constexpr (hierarchy) number_strays();
        return n;
    }

    bool insert_distinct(std::span<const Vec2> points) override {
        number_strays(true);
        const std::size_t base = vertices_.size();
        if (base + points.size() >= unnumbered) index_too_big();
        if constexpr (hierarchy) {
            if (place(points) != points.size()) return false;
            for (std::size_t i = 0; i < points.size(); ++i)
                if (insert_placed(i) != base + i) return false;
            return true;
        } else {
            // As the triangulator's range insertion with data does it, in the same order; a point at the
            // position of an earlier one gives that vertex its own number, which the count below refuses.
            const std::vector<std::size_t> order = spatial_insertion_order(points);
            try {
                typename Cdt::Face_handle hint;
                for (const std::size_t i : order) {
                    const auto v = cdt_.insert(Point(points[i].x, points[i].y), hint);
                    if (v == typename Cdt::Vertex_handle()) continue;
                    v->info() = VertexNumber{static_cast<std::uint32_t>(base + i)};
                    hint = v->face();
                }
            } catch (...) {
                return false;
            }
            if (cdt_.number_of_vertices() != base + points.size()) return false;
            vertices_.resize(base + points.size());
            for (auto v : cdt_.finite_vertex_handles())
                if (const std::uint32_t k = v->info().number; k >= base && k < vertices_.size()) vertices_[k] = v;
            return true;
        }
    }

    bool insert_constraint(std::uint32_t a, std::uint32_t b, std::vector<CdtEdge>& edges) override {
        try {
            if constexpr (hierarchy) {
                const auto id = cdt_.insert_constraint(vertices_.at(a), vertices_.at(b));
                std::uint32_t previous = unnumbered;
                for (auto it = cdt_.vertices_in_constraint_begin(id); it != cdt_.vertices_in_constraint_end(id); ++it) {
                    const std::uint32_t n = number(*it);
                    if (previous != unnumbered && previous != n) edges.push_back({previous, n});
                    previous = n;
                }
                number_strays();
            } else {
                cdt_.insert_constraint(vertices_.at(a), vertices_.at(b));
            }
        } catch (...) {
            // A precondition or construction the triangulator could not satisfy; the caller diagnoses it.
            if constexpr (hierarchy) number_strays();
            return false;
        }
        return true;
    }

    std::size_t vertex_count() override {
        number_strays(true);
        return vertices_.size();
    }

    Vec2 position(std::uint32_t vertex) override {
        number_strays();
        const Point& p = vertices_.at(vertex)->point();
        return {p.x(), p.y()};
    }

    std::vector<Vec2> positions() override {
        number_strays(true);
        std::vector<Vec2> out(vertices_.size());
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, out.size(), 16384), [&](const auto& range) {
            for (std::size_t v = range.begin(); v < range.end(); ++v) {
                const Point& p = vertices_[v]->point();
                out[v] = {p.x(), p.y()};
            }
        });
        return out;
    }

    std::vector<triangulation::Face> faces() override {
        number_strays(true);
        std::vector<triangulation::Face> out;
        out.reserve(cdt_.number_of_faces());
        for (auto f : cdt_.finite_face_handles())
            out.push_back({f->vertex(0)->info().number, f->vertex(1)->info().number, f->vertex(2)->info().number});
        if (out.size() >= unnumbered) index_too_big();
        return out;
    }

    std::pair<std::vector<triangulation::Face>, std::vector<std::uint32_t>> faces_and_crossing_levels() override {
        if constexpr (!hierarchy) {
            if (cdt_.dimension() == 2 && cdt_.number_of_faces() < flat_limit) {
                number_strays(true);
                std::vector<triangulation::Face> faces;
                auto levels = flat_crossing_levels(&faces);
                return {std::move(faces), std::move(levels)};
            }
        }
        return Impl::faces_and_crossing_levels();
    }

    // Crossing levels by flood fill from the infinite faces, level by level: within a level the fill spreads
    // over unconstrained edges, and a constrained edge leads to the level that many constraints higher.
    std::vector<std::uint32_t> face_crossing_levels() override {
        if (cdt_.dimension() < 2) return {};  // no faces to fill
        number_strays(true);
        if constexpr (!hierarchy) {
            if (cdt_.number_of_faces() < flat_limit) return flat_crossing_levels(nullptr);
        }
        std::vector<std::vector<typename Cdt::Face_handle>> seeds(1);
        for (auto f : cdt_.all_face_handles()) {
            f->info() = unnumbered;
            if (cdt_.is_infinite(f)) seeds[0].push_back(f);
        }
        std::vector<typename Cdt::Face_handle> stack;
        for (std::size_t level = 0; level < seeds.size(); ++level) {
            for (std::size_t s = 0; s < seeds[level].size(); ++s) {
                const auto seed = seeds[level][s];
                if (seed->info() != unnumbered) continue;
                seed->info() = static_cast<std::uint32_t>(level);
                stack.push_back(seed);
                while (!stack.empty()) {
                    const auto f = stack.back();
                    stack.pop_back();
                    for (int i = 0; i < 3; ++i) {
                        const auto n = f->neighbor(i);
                        if (n->info() != unnumbered) continue;
                        if (f->is_constrained(i)) {
                            const std::size_t next = level + crossed_constraints(f, i);
                            if (seeds.size() <= next) seeds.resize(next + 1);
                            seeds[next].push_back(n);
                        } else {
                            n->info() = static_cast<std::uint32_t>(level);
                            stack.push_back(n);
                        }
                    }
                }
            }
        }
        std::vector<std::uint32_t> levels;
        levels.reserve(cdt_.number_of_faces());
        for (auto f : cdt_.finite_face_handles()) levels.push_back(f->info());
        return levels;
    }

protected:
    static constexpr std::size_t prefetch_distance = 16;
    static constexpr std::uint32_t constrained_bit = 1u << 31;
    // Faces, infinite ones included, that the flat fill numbers below the constrained bit.
    static constexpr std::size_t flat_limit = constrained_bit / 2;

    // The same fill where every constrained edge counts one constraint, over a copy of the face adjacency in
    // one flat array: the copy reads the faces in memory order on many threads, and the fill's steps then wait
    // on no scattered face records. The levels are the fewest crossings, whatever the order of the fill.
    // With `faces`, the faces too, from the same pass over the face records.
    std::vector<std::uint32_t> flat_crossing_levels(std::vector<triangulation::Face>* faces) {
        std::vector<typename Cdt::Face_handle> all;
        all.reserve(2 * cdt_.number_of_faces() + 2);
        std::vector<std::uint32_t> infinite;  // ascending
        std::vector<std::uint32_t> finite;    // ascending: the finite faces in the triangulator's order
        finite.reserve(cdt_.number_of_faces());
        for (auto f : cdt_.all_face_handles()) {
            f->info() = static_cast<std::uint32_t>(all.size());
            (cdt_.is_infinite(f) ? infinite : finite).push_back(f->info());
            all.push_back(f);
        }
        if (faces) {
            if (finite.size() >= unnumbered) index_too_big();
            faces->resize(finite.size());
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, finite.size(), 16384), [&](const auto& range) {
                for (std::size_t j = range.begin(); j < range.end(); ++j) {
                    const auto f = all[finite[j]];
                    (*faces)[j] = {f->vertex(0)->info().number, f->vertex(1)->info().number, f->vertex(2)->info().number};
                }
            });
        }
        // A face's record: its three neighbours (with the constrained bit) and then its level. A step of the
        // fill reads a neighbour's level and, when it goes on there, that neighbour's adjacency: both on the
        // record's one cache line, where separate arrays took a scattered read each.
        // Every entry is written by the pass below, so the records are left unfilled here: filling them first
        // would touch every page on this thread alone.
        constexpr std::size_t level_slot = 3;
        const auto record_storage = std::make_unique_for_overwrite<std::uint32_t[]>(4 * all.size());
        std::uint32_t* const record = record_storage.get();
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, all.size(), 16384), [&](const auto& range) {
            for (std::size_t k = range.begin(); k < range.end(); ++k) {
                for (int i = 0; i < 3; ++i)
                    record[4 * k + i] = all[k]->neighbor(i)->info() | (all[k]->is_constrained(i) ? constrained_bit : 0u);
                record[4 * k + level_slot] = unnumbered;
            }
        });
        const auto level = [&](std::uint32_t f) -> std::uint32_t& { return record[4 * std::size_t{f} + level_slot]; };
        // Level by level, the fill goes breadth first through a queue, which says which faces come next: the
        // records of the faces some way ahead, and then those of their neighbours, are asked for before the
        // fill reaches them, where a fill that looked at each neighbour as it found it waited on a scattered
        // read every time.
        constexpr std::size_t ahead = 16;
        std::vector<std::vector<std::uint32_t>> seeds{infinite};
        std::vector<std::uint32_t> queue;
        for (std::size_t l = 0; l < seeds.size(); ++l) {
            const auto here = static_cast<std::uint32_t>(l);
            queue.clear();
            std::size_t head = 0;
            const std::vector<std::uint32_t> starts = std::move(seeds[l]);
            for (std::size_t s = 0; s < starts.size(); ++s) {
                if (s + ahead < starts.size()) __builtin_prefetch(record + 4 * std::size_t{starts[s + ahead]});
                const std::uint32_t seed = starts[s];
                if (level(seed) != unnumbered) continue;
                level(seed) = here;
                queue.push_back(seed);
            }
            while (head < queue.size()) {
                if (head + 2 * ahead < queue.size()) __builtin_prefetch(record + 4 * std::size_t{queue[head + 2 * ahead]});
                if (head + ahead < queue.size()) {
                    const std::uint32_t* next = record + 4 * std::size_t{queue[head + ahead]};
                    for (int i = 0; i < 3; ++i) __builtin_prefetch(record + 4 * std::size_t{next[i] & ~constrained_bit});
                }
                const std::uint32_t f = queue[head++];
                for (int i = 0; i < 3; ++i) {
                    const std::uint32_t e = record[4 * std::size_t{f} + i];
                    const std::uint32_t n = e & ~constrained_bit;
                    if (level(n) != unnumbered) continue;
                    if (e & constrained_bit) {
                        if (seeds.size() <= l + 1) seeds.resize(l + 2);
                        seeds[l + 1].push_back(n);
                    } else {
                        level(n) = here;
                        queue.push_back(n);
                    }
                }
            }
        }
        std::vector<std::uint32_t> levels(finite.size());
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, finite.size(), 16384), [&](const auto& range) {
            for (std::size_t j = range.begin(); j < range.end(); ++j) levels[j] = level(finite[j]);
        });
        return levels;
    }

    std::size_t crossed_constraints(typename Cdt::Face_handle f, int i) const {
        if constexpr (hierarchy) {
            const std::size_t n =
                cdt_.number_of_enclosing_constraints(f->vertex(Cdt::ccw(i)), f->vertex(Cdt::cw(i)));
            return std::max<std::size_t>(n, 1);
        } else {
            return 1;
        }
    }

    std::uint32_t number(typename Cdt::Vertex_handle v) {
        if (v->info().number == unnumbered) {
            if (vertices_.size() >= unnumbered) index_too_big();
            if (v->info().placed) {
                v->info().placed = false;
                --waiting_;
            }
            v->info().number = static_cast<std::uint32_t>(vertices_.size());
            vertices_.push_back(v);
        }
        return v->info().number;
    }

    // Vertices the triangulator made without our asking (where constraints cross) get numbers in its order;
    // with `placed_too`, so do placed points never inserted, after them and in their placement order.
    void number_strays(bool placed_too = false) {
        if (cdt_.number_of_vertices() != vertices_.size() + waiting_)
            for (auto v : cdt_.finite_vertex_handles())
                if (!v->info().placed) number(v);
        if (placed_too && waiting_ > 0) {
            for (const auto v : placed_) number(v);
            for (auto v : cdt_.finite_vertex_handles()) number(v);  // left by an earlier placement
        }
    }

    Cdt cdt_;
    std::vector<typename Cdt::Vertex_handle> vertices_;  // by number
    std::vector<typename Cdt::Vertex_handle> placed_;    // by index in the latest placement
    std::size_t waiting_ = 0;                            // placed vertices without a number
    // The last inserted vertex: vertices are never removed, and its incident face is valid whenever it is
    // read, unlike a face kept from an earlier insertion, which later flips may have deleted.
    typename Cdt::Vertex_handle hint_;
};

}  // namespace vantric::model::detail
