/*
 * Turns welded polylines into a triangulated surface or a closed solid. Closed polylines and loops
 * of open strings become rings, and the remaining open strings become constraints. A lone ring
 * without constraints, wanted as a plain surface, is triangulated directly; other input goes
 * through the breakline terrain, and solids then get caps on their outer boundaries. Welding has
 * to come first, because string ends and cap corners are matched by the exact bits of their
 * coordinates. Failures travel back as error values, and the first one ends the build.
 */
#include "triangulation/polyline_surface.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "common/panic.h"
#include "model/polyline_geometry.h"
#include "model/robust_predicates.h"
#include "triangulation/breakline_conflicts.h"
#include "triangulation/breakline_terrain.h"
#include "model/constrained_triangulation.h"
#include "platform/geometry/polygon_tessellation.h"
#include "triangulation/segment_grid.h"
#include "triangulation/surface_extraction.h"

namespace vantric::triangulation {

using model::Vec2;
using model::Vec3;
using model::triangulation::Face;

namespace {

// Identity of a point by the bits of its coordinates, with no tolerance: 0.0 and -0.0 are
// different keys, while a NaN equals another with the same bits.
struct BitKey {
    std::uint64_t x, y, z;
    friend bool operator==(const BitKey&, const BitKey&) = default;
};

BitKey bit_key(const Vec3& p) {
    return {std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(p.y), std::bit_cast<std::uint64_t>(p.z)};
}

// Each coordinate is mixed in after a multiply and a shift, so that points differing only in a few
// high bits, as round coordinates do, still spread over the buckets.
struct BitKeyHash {
    std::size_t operator()(const BitKey& k) const {
        std::uint64_t h = k.x * 0x9E3779B97F4A7C15ull;
        h = (h ^ (h >> 29) ^ k.y) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 31) ^ k.z) * 0x94D049BB133111EBull;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
};

// Compares values, not bits as `BitKey` does: 0.0 matches -0.0 here, and a NaN matches nothing.
bool same_point(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The single closed polygon without breaklines, triangulated on its own.
CreationResult<std::pair<std::vector<Vec3>, std::vector<Face>>> triangulate_single_polygon(const Ring3& ring) {
    const std::size_t n = ring.size();
    if (n < 3) return creation_failure(Error("A selected polyline has fewer than 3 vertices"));
    // A ring of zero area counts as clockwise too.
    const bool clockwise = model::signed_plan_area(ring) <= 0.0;

    // Every pair of ring edges, in (i, j > i) order; only pairs whose boxes come near can conflict. They are
    // tested on other threads while the points go into the triangulation.
    const BreaklineEntry entry{ring, true};
    // The task below fills `edges`, `grid` and `conflict` by reference, so they are declared
    // outside its block and must not be touched on this thread until `checks.wait()` returns.
    // Meanwhile this thread alone works on `cdt` and `plan_points`.
    std::vector<BreaklineSegment> edges;
    std::optional<SegmentGrid> grid;
    std::optional<SegmentConflict> conflict;
    model::ConstrainedTriangulation cdt;
    cdt.expect_dense_constraints();  // a constraint per point, or nearly
    std::vector<Vec2> plan_points;
    std::size_t placed = 0;
    {
        tbb::task_group checks;
        checks.run([&] {
            edges = breakline_segments(std::span(&entry, 1));
            grid.emplace(edges);
            conflict = grid->first_conflict([&](std::uint32_t i, std::span<const std::uint32_t> near) -> std::optional<SegmentConflict> {
                for (std::uint32_t j : near) {
                    // Each pair is tested once, from its lower edge number.
                    if (j <= i) continue;
                    const auto& a = edges[i];
                    const auto& b = edges[j];
                    if (auto report = describe_breakline_conflict(a.start, a.end, b.start, b.end)) return SegmentConflict{i, j, std::move(*report)};
                }
                return std::nullopt;
            });
        });
        // The points up to the first bad one go in at once, in spatial order: inserted along the ring one by
        // one they would cost far more. The loop below numbers them in ring order, as single insertions would.
        plan_points.reserve(n);
        // With a bad point at index 5 only points 0 to 4 are collected; the numbering loop then
        // meets index 5 itself and returns the error for it.
        for (const Vec3& p : ring) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) break;
            plan_points.push_back(model::plan(p));
        }
        placed = cdt.place(plan_points);
        checks.wait();
    }
    // Checked before the ring points are numbered, so an elevation conflict is reported ahead of a
    // non-finite coordinate or a failed insertion.
    if (conflict) {
        const auto& a = edges[conflict->segment];
        const auto& b = edges[conflict->other];
        BreaklineConflictFailure failure;
        failure.kind = BreaklineConflictKind::ConflictingElevation;
        failure.edges = {Segment3{a.start, a.end}, Segment3{b.start, b.end}};
        failure.message = fmt::format("Selected polyline edges cross in XY at conflicting elevations (edge {} vs edge {}: {})",
                                      conflict->segment, conflict->other, conflict->report);
        return creation_failure(CreationError::from(std::move(failure)));
    }

    ElevationMap elevations;
    // Grows the table on demand, at least doubling it: with 8 entries, vertex 8 makes it 16 and
    // vertex 20 makes it 21. Growth can move the entries, so a returned reference holds only until
    // the next call.
    auto slot = [&](std::uint32_t v) -> std::optional<double>& {
        if (v >= elevations.size()) elevations.resize(std::max<std::size_t>(v + 1, elevations.size() * 2));
        return elevations[v];
    };
    std::vector<std::uint32_t> numbers(n);
    for (std::size_t k = 0; k < n; ++k) {
        const Vec3& p = ring[k];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return creation_failure(Error("A selected polyline contains non-finite coordinates"));
        auto v = k < placed ? Result<std::uint32_t>(cdt.insert_placed(k)) : cdt.insert({p.x, p.y});
        if (!v) return creation_failure(Error(fmt::format("CDT insert failed: {}", v.error().message())));
        numbers[k] = *v;
        auto& z = slot(*v);
        // The first ring point to reach a vertex sets its elevation. A later point that gets the
        // same vertex number must agree within the tolerance, and its own elevation is then
        // dropped.
        if (!z) z = p.z;
        else if (std::abs(*z - p.z) > weld_elevation_tolerance)
            return creation_failure(Error(fmt::format(
                "Selected polyline contains the same XY point at conflicting elevations ({:.3f} and {:.3f})", *z, p.z)));
    }
    std::vector<model::CdtEdge> pieces;
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t a = numbers[k], b = numbers[(k + 1) % n];
        // Neighbouring ring points that share a vertex have no edge between them to insert.
        if (a == b) continue;
        bool inserted = false;
        {
            PanicReportSuppression quiet;
            inserted = cdt.insert_constraint(a, b, pieces);
        }
        if (!inserted || pieces.empty())
            return creation_failure(Error("Selected polyline edges cross or overlap themselves too closely in XY to triangulate"));
        const Vec3& s = ring[k];
        const Vec3& e = ring[(k + 1) % n];
        const Vec2 d = model::plan(e) - model::plan(s);
        const double l2 = dot(d, d);
        // The edge may come back in several pieces, with vertices between its ends where it meets
        // other edges or points. Each piece vertex gets the elevation of the edge at its place,
        // which is also how two edges crossing in plan are checked against each other: the first
        // one stores its elevation, the second is compared with it.
        for (const model::CdtEdge& piece : pieces) {
            for (std::uint32_t v : piece) {
                double z = s.z;
                // An edge shorter than 1e-9 in plan would divide by nearly zero, so it keeps its
                // start elevation.
                if (!(l2 < 1e-18)) {
                    // The ends are the vertices at the edge's own ends; only vertices between them are looked up.
                    const Vec2 at = v == a ? model::plan(s) : v == b ? model::plan(e) : cdt.position(v);
                    // Projects the vertex onto the edge. From (0, 0, 10) to (10, 0, 20), a vertex
                    // at (4, 0) gives t = 40 / 100 = 0.4 and z = 14. The clamp keeps rounding from
                    // carrying the elevation past either end.
                    const double t = std::clamp(dot(at - model::plan(s), d) / l2, 0.0, 1.0);
                    z = s.z + t * (e.z - s.z);
                }
                auto& stored = slot(v);
                if (!stored) stored = z;
                else if (std::abs(*stored - z) > weld_elevation_tolerance)
                    return creation_failure(Error(fmt::format(
                        "Selected polyline edges cross in XY at conflicting elevations ({:.3f} and {:.3f})", *stored, z)));
            }
        }
    }
    // The vertices (a vertex without an elevation takes the ring's first) are made on other threads while
    // the faces are selected.
    const std::vector<Vec2> positions = cdt.positions();
    // Sized before the task starts, so that each worker writes its own entries and nothing is
    // reallocated under it.
    std::vector<Vec3> vertices(positions.size());
    std::vector<Face> faces;
    {
        tbb::task_group side;
        side.run([&] {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, positions.size(), 16384), [&](const auto& range) {
                for (std::size_t v = range.begin(); v < range.end(); ++v) {
                    // `elevations` grows only as vertices are looked up and may be shorter than
                    // `positions`, hence the bounds test first.
                    const double z = v < elevations.size() && elevations[v] ? *elevations[v] : ring.front().z;
                    vertices[v] = {positions[v].x, positions[v].y, z};
                }
            });
        });
        faces = collect_single_ring_faces(cdt, ring, clockwise, edges, *grid, positions);
        // `vertices` is complete only after this wait, and it is moved out right below.
        side.wait();
    }
    if (faces.empty()) return creation_failure(Error("Failed to triangulate polyline (may be degenerate or collinear)"));
    return std::pair{std::move(vertices), std::move(faces)};
}

// Adds the caps of every solid group and reverses the faces of pits.
CreationResult<void> close_solids(const std::vector<Ring3>& rings, const std::vector<Ring3>& open,
                                  std::vector<Vec3>& vertices, std::vector<Face>& faces) {
    // Where several vertices share one position, the lowest index is kept. Caps are built on these
    // indices, so they reuse the surface's own boundary vertices and add none.
    std::unordered_map<BitKey, std::uint32_t, BitKeyHash> by_position;
    by_position.reserve(vertices.size());
    for (std::uint32_t i = 0; i < vertices.size(); ++i) by_position.try_emplace(bit_key(vertices[i]), i);
    // Caps are appended to the same list. The count taken here keeps the reversal for a later pit
    // from turning caps already made.
    const std::size_t surface_faces = faces.size();

    // One pass per solid group: an outer boundary with the rings and open strings inside it.
    // Groups are judged separately, so one may be a pit and the next a stockpile.
    for (std::size_t cursor = 0;;) {
        const auto outer_index = next_outer_boundary(rings, cursor);
        if (!outer_index) break;
        cursor = *outer_index + 1;
        const Ring3& outer = rings[*outer_index];

        double zmin = INFINITY, zmax = -INFINITY, zsum = 0.0;
        std::size_t zcount = 0;
        for (const Vec3& p : outer) {
            if (std::isnan(p.z)) continue;
            zmin = std::fmin(zmin, p.z), zmax = std::fmax(zmax, p.z), zsum += p.z, ++zcount;
        }
        // If every elevation is NaN, the range is -infinity and passes here, but the mean becomes
        // 0 / 0. Both comparisons with it below are then false, and the group is refused for
        // lacking a second elevation.
        if (zmax - zmin > 1e-7)
            return creation_failure(Error("A closed solid requires each outer boundary to have one constant elevation"));
        const double elevation = zsum / static_cast<double>(zcount);

        double lo = INFINITY, hi = -INFINITY;
        auto widen = [&](const Ring3& points) {
            for (const Vec3& p : points) lo = std::fmin(lo, p.z), hi = std::fmax(hi, p.z);
        };
        // This walk also returns the outer ring itself, so `lo` and `hi` include the boundary's
        // own elevation.
        for (auto r = next_inner_ring(rings, *outer_index, 0); r; r = next_inner_ring(rings, *outer_index, *r + 1))
            widen(rings[*r]);
        for (auto s = next_open_string_inside(open, outer, 0); s; s = next_open_string_inside(open, outer, *s + 1))
            widen(open[*s]);
        // With the boundary at 100, an inner ring at 90 makes a pit and one at 110 a stockpile;
        // having both is refused, since one flat cap could not close the group.
        const bool above = hi > elevation + 1e-8;
        const bool below = lo < elevation - 1e-8;
        if (!above && !below)
            return creation_failure(Error("Each closed solid group requires breaklines at more than one elevation"));
        if (above && below)
            return creation_failure(Error("A solid design cannot extend both above and below its outer boundary elevation"));
        const bool pit = below;

        std::vector<std::uint32_t> corner(outer.size());
        for (std::size_t k = 0; k < outer.size(); ++k) {
            // The lookup needs identical bits in x, y and z. A boundary point that the terrain
            // step moved or left out ends the build here instead of leaving a gap along the cap.
            const auto it = by_position.find(bit_key(outer[k]));
            if (it == by_position.end())
                return creation_failure(Error("Outer breakline vertex is missing from the constrained surface"));
            corner[k] = it->second;
        }

        std::vector<Vec2> plan_ring;
        plan_ring.reserve(outer.size());
        for (const Vec3& p : outer) plan_ring.push_back(model::plan(p));
        // A pit's cap faces up, so the surface faces under it are reversed to make the solid's
        // outside consistent. The centroid decides which faces belong to this boundary; one
        // exactly on the ring counts as belonging. Stockpile faces stay as they came.
        if (pit) {
            const model::RingClassifier classifier(plan_ring);
            for (std::size_t f = 0; f < surface_faces; ++f) {
                Face& face = faces[f];
                const Vec3 &a = vertices[face[0]], &b = vertices[face[1]], &c = vertices[face[2]];
                const Vec2 centroid{(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0};
                if (classifier.classify(centroid) != model::RingClass::Outside) std::swap(face[1], face[2]);
            }
        }

        std::vector<platform::geometry::Contour> cap_ring(1);
        for (const Vec2& p : plan_ring) cap_ring[0].push_back({p.x, p.y});
        // The indices count along the single contour, which has the order of `outer`, so `corner`
        // maps them straight to surface vertices.
        const std::vector<std::uint32_t> caps = platform::geometry::tessellate_contours(cap_ring);
        if (outer.size() > 2 && caps.empty())
            return creation_failure(Error("Failed to triangulate solid closure: degenerate boundary ring"));
        for (std::size_t i = 0; i + 2 < caps.size(); i += 3) {
            const std::array<std::uint32_t, 3> t{caps[i], caps[i + 1], caps[i + 2]};
            Face face{corner[t[0]], corner[t[1]], corner[t[2]]};
            // The orientation is measured for each triangle, so the winding of the ring and of the
            // tessellator's output does not matter. A triangle with no turn is kept as it came.
            const int turn = model::orient2d_sign(plan_ring[t[0]], plan_ring[t[1]], plan_ring[t[2]]);
            // Pits are capped facing up (counter-clockwise), stockpiles facing down.
            if ((pit && turn < 0) || (!pit && turn > 0)) std::swap(face[1], face[2]);
            faces.push_back(face);
        }
    }
    return {};
}

}  // namespace

double ring_plan_area(std::span<const Vec3> ring) { return std::abs(model::signed_plan_area(ring)); }

std::optional<std::size_t> next_outer_boundary(std::span<const Ring3> rings, std::size_t cursor) {
    for (std::size_t i = cursor; i < rings.size(); ++i) {
        if (rings[i].empty()) continue;
        const double area = ring_plan_area(rings[i]);
        const Vec2 first = model::plan(rings[i].front());
        bool enclosed = false;
        // Only a strictly larger ring can enclose, so two identical rings do not hide each other
        // and both count as outer. With a ring of area 100 around one of area 25, only the first
        // is returned. Each call compares against all rings, whatever the cursor.
        for (std::size_t j = 0; j < rings.size() && !enclosed; ++j)
            enclosed = j != i && ring_plan_area(rings[j]) > area && point_in_or_on_ring(first, rings[j]);
        if (!enclosed) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> next_inner_ring(std::span<const Ring3> rings, std::size_t outer, std::size_t cursor) {
    for (std::size_t i = cursor; i < rings.size(); ++i) {
        // The outer ring is returned without a point test, which lets the caller measure it along
        // with its inner rings.
        if (i == outer) return i;
        if (!rings[i].empty() && point_in_or_on_ring(model::plan(rings[i].front()), rings[outer])) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> next_open_string_inside(std::span<const Ring3> strings, std::span<const Vec3> outer,
                                                   std::size_t cursor) {
    // One vertex inside or on the ring is enough. The vertices decide, not the segments between
    // them.
    for (std::size_t i = cursor; i < strings.size(); ++i)
        for (const Vec3& p : strings[i])
            if (point_in_or_on_ring(model::plan(p), outer)) return i;
    return std::nullopt;
}

CreationResult<PreparedBoundaries> prepare_boundaries(std::vector<TriangulationPolyline> polylines) {
    PreparedBoundaries out;
    // These point into `polylines`, which must not be resized while they are in use. Each string
    // needs at least one point, because both its ends are read below;
    // `build_surface_from_polylines` refuses empty ones beforehand.
    std::vector<TriangulationPolyline*> strings;
    for (auto& p : polylines) {
        if (p.closed) out.rings.push_back(std::move(p.points));
        else strings.push_back(&p);
    }

    std::vector<bool> used(strings.size(), false);
    // A peeled string hangs on a loose end and cannot be part of a loop; a used one already lies
    // in a ring.
    std::vector<bool> peeled(strings.size(), false);
    std::vector<std::uint64_t> initial_degree;
    if (!strings.empty()) {
        // Endpoint graph: one node per distinct end point (exact bits), numbered by first appearance.
        std::unordered_map<BitKey, std::uint32_t, BitKeyHash> node_of;
        std::vector<std::array<std::uint32_t, 2>> ends(strings.size());
        std::vector<std::vector<std::uint32_t>> on_node;
        auto node = [&](const Vec3& p) {
            auto [it, fresh] = node_of.try_emplace(bit_key(p), static_cast<std::uint32_t>(on_node.size()));
            if (fresh) on_node.emplace_back();
            return it->second;
        };
        for (std::uint32_t s = 0; s < strings.size(); ++s) {
            const auto& pts = strings[s]->points;
            const std::uint32_t a = node(pts.front());
            const std::uint32_t b = node(pts.back());
            ends[s] = {a, b};
            on_node[a].push_back(s);
            // A string that ends where it starts is listed once on its node but adds 2 to the
            // degree below, so it passes as a loop of its own.
            if (b != a) on_node[b].push_back(s);
        }
        std::vector<std::uint64_t> degree(on_node.size(), 0);
        for (const auto& e : ends) ++degree[e[0]], ++degree[e[1]];
        // Kept from before the peeling, which lowers the degrees, so that the final error can
        // count the loose ends and junctions of the input.
        initial_degree = degree;

        std::deque<std::uint32_t> queue;
        for (std::uint32_t n = 0; n < degree.size(); ++n)
            if (degree[n] < 2) queue.push_back(n);
        // Strips loose strings until no node of degree 1 is left. In a chain A-B-C, peeling A-B
        // lowers B to 1 and queues it, and the chain vanishes. A tail attached to a loop lowers
        // their shared node from 3 to 2, and the loop stays.
        while (!queue.empty()) {
            const std::uint32_t n = queue.front();
            queue.pop_front();
            for (std::uint32_t s : on_node[n]) {
                if (peeled[s]) continue;
                peeled[s] = true;
                for (std::uint32_t end : ends[s]) {
                    if (degree[end] > 0) --degree[end];
                    if (degree[end] == 1) queue.push_back(end);
                }
            }
        }
        // The test covers the whole graph: a single junction that still has three or more strings
        // leaves the walk ambiguous, so no ring is assembled at all and every open string stays a
        // constraint.
        const bool loops_only = std::all_of(degree.begin(), degree.end(), [](auto d) { return d == 0 || d == 2; });
        if (loops_only) {
            for (std::uint32_t first = 0; first < strings.size(); ++first) {
                if (peeled[first] || used[first]) continue;
                Ring3 ring;
                const std::uint32_t start_node = ends[first][0];
                std::uint32_t current = first;
                std::uint32_t at = start_node;
                for (;;) {
                    used[current] = true;
                    const auto& pts = strings[current]->points;
                    const bool forward = ends[current][0] == at;
                    // Each string after the first begins at the point the ring already ends with,
                    // so that point is skipped. P-Q-R followed by R-S-P gives P, Q, R, S, P, and
                    // the repeated P is removed once the loop closes.
                    const std::size_t skip = ring.empty() ? 0 : 1;
                    if (forward) ring.insert(ring.end(), pts.begin() + static_cast<std::ptrdiff_t>(skip), pts.end());
                    else ring.insert(ring.end(), pts.rbegin() + static_cast<std::ptrdiff_t>(skip), pts.rend());
                    at = forward ? ends[current][1] : ends[current][0];
                    if (at == start_node) break;
                    std::optional<std::uint32_t> next;
                    // With degree 2 at each remaining node, at most one unused string leads on, so
                    // the order of the list does not affect the path.
                    for (std::uint32_t s : on_node[at]) {
                        if (!peeled[s] && !used[s]) {
                            next = s;
                            break;
                        }
                    }
                    if (!next) return creation_failure(Error("Open-string boundary cycle ended unexpectedly"));
                    current = *next;
                }
                if (ring.size() >= 2 && same_point(ring.back(), ring.front())) ring.pop_back();
                // Two strings running back over the same line also close a loop, but without area;
                // the failure takes the ring's points along.
                if (ring.size() < 3 || ring_plan_area(ring) <= 1e-12)
                    return creation_failure(CreationError::from(DegenerateOpenBoundary{std::move(ring)}));
                out.rings.push_back(std::move(ring));
                ++out.assembled;
            }
        }
    }
    // Peeled strings end up here, and after an ambiguous graph all of the open ones.
    for (std::size_t s = 0; s < strings.size(); ++s)
        if (!used[s]) out.open_constraints.push_back(std::move(strings[s]->points));

    if (out.rings.empty()) {
        if (strings.empty()) return creation_failure(Error("Triangulation has no closed boundary"));
        // One open string with separate ends gives 2 unmatched endpoints and 0 junctions.
        const auto unmatched = std::count(initial_degree.begin(), initial_degree.end(), 1u);
        const auto branching = std::count_if(initial_degree.begin(), initial_degree.end(), [](auto d) { return d >= 3; });
        return creation_failure(Error(fmt::format(
            "Selected open strings do not define an unambiguous closed boundary ({} unmatched endpoint(s), {} branching "
            "junction(s))",
            unmatched, branching)));
    }
    return out;
}

CreationResult<TriangulationBuild> build_surface_from_polylines(std::vector<TriangulationPolyline> polylines,
                                                                std::string name, SurfaceType surface_type, bool weld,
                                                                bool upper, const MessageSink& messages,
                                                                const std::atomic<bool>* cancel) {
    auto info = [&](std::string text) { emit(messages, MessageLevel::Info, creation_log_target, text); };
    // The small weld runs on every build, the larger one only on request and after it. Ends that
    // nearly meet have to be on one position before `prepare_boundaries` compares their bits, or
    // the loop would count as open.
    if (const auto moved = weld_vertices(polylines, weld_plan_tolerance); moved > 0)
        info(fmt::format("Welded {} breakline vertex/vertices that coincided within tolerance", moved));
    if (weld) {
        const auto moved = weld_vertices(polylines, weld_retry_tolerance);
        info(fmt::format(
            "Weld & retry: moved {} vertex/vertices onto shared positions (up to {} m); source objects are unchanged",
            moved, weld_retry_tolerance));
    }
    for (auto& p : polylines)
        if (p.points.empty()) return creation_failure(Error("A selected breakline has too few vertices"));

    auto prepared = prepare_boundaries(std::move(polylines));
    if (!prepared) return std::unexpected(std::move(prepared).error());
    PreparedBoundaries& b = *prepared;
    if (b.assembled > 0) info(fmt::format("Assembled {} closed boundary ring(s) from fragmented open strings", b.assembled));

    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    // The direct road has no handling for constraints, upper surfaces or caps, so even a single
    // ring goes through the terrain when a solid is wanted. `cancel` is not consulted on this
    // road.
    if (surface_type == SurfaceType::Surface && !upper && b.rings.size() == 1 && b.open_constraints.empty()) {
        auto single = triangulate_single_polygon(b.rings.front());
        if (!single) return std::unexpected(std::move(single).error());
        vertices = std::move(single->first);
        faces = std::move(single->second);
    } else {
        // The upper option takes effect for plain surfaces only; for other surface types it is
        // ignored.
        const bool resolve_upper = surface_type == SurfaceType::Surface && upper;
        auto terrain = build_breakline_terrain(b.rings, b.open_constraints, resolve_upper, messages, cancel);
        if (!terrain) return std::unexpected(std::move(terrain).error());
        vertices = std::move(terrain->vertices);
        faces = std::move(terrain->faces);
        if (surface_type == SurfaceType::SolidClosed) {
            // Caps are added to the same vertex and face lists, so this must come before they are
            // moved into the result.
            auto closed = close_solids(b.rings, b.open_constraints, vertices, faces);
            if (!closed) return std::unexpected(std::move(closed).error());
        }
        if (faces.empty())
            return creation_failure(Error("Triangulation produced no faces; polylines may be collinear or degenerate"));
    }
    info(fmt::format("Created triangulation from {} boundary ring(s) and {} open constraint(s), surface type {}",
                     b.rings.size(), b.open_constraints.size(), surface_type_name(surface_type)));
    auto build = build_result_triangulation(std::move(name), std::move(vertices), std::move(faces), surface_type);
    if (!build) return creation_failure(CreationError(std::move(build).error()));
    return std::move(*build);
}

}  // namespace vantric::triangulation
