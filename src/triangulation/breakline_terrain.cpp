/*
 * Builds the terrain by feeding ring and breakline points into a constrained triangulation,
 * followed by their segments as constraints, then keeping the faces whose centroid is not outside
 * every ring. Conflicts are looked up on another thread while points are placed, and are raised
 * later, when the insertion loop reaches the segment concerned. Upper-surface mode instead sweeps
 * the segments beforehand and leaves out the lower ones. Elevations are held apart from the plan
 * triangulation, by vertex number, and joined to the positions at the end. Point and segment
 * numbering must agree between the preparation and the insertion loop.
 */
#include "triangulation/breakline_terrain.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <tbb/task_group.h>

#include "common/float_order.h"
#include "common/panic.h"
#include "model/polyline_geometry.h"
#include "model/segment_intersection.h"
#include "triangulation/breakline_conflicts.h"
#include "model/constrained_triangulation.h"
#include "triangulation/segment_grid.h"
#include "triangulation/surface_extraction.h"

namespace vantric::triangulation {

using model::SegmentIntersection;
using model::Vec2;
using model::Vec3;

namespace {

// Expects t from an intersection result and does not clamp it, unlike z_along, which projects a
// plan position first.
double z_at(const BreaklineSegment& s, double t) { return s.start.z + t * (s.end.z - s.start.z); }

// Elevation of the plan position p projected onto the segment (parameter clamped to [0, 1]).
double z_along(const Vec3& start, const Vec3& end, Vec2 p) {
    const Vec2 d = model::plan(end) - model::plan(start);
    const double l2 = dot(d, d);
    // The limit applies to the squared length, so a segment shorter than 1e-9 in plan takes its
    // start elevation instead of dividing by almost nothing.
    if (l2 < 1e-18) return start.z;
    const double t = std::clamp(dot(p - model::plan(start), d) / l2, 0.0, 1.0);
    return start.z + t * (end.z - start.z);
}

// The plan sweep of upper-surface mode: every pair of segments that meet at elevations more than 0.05
// apart loses its lower segment (both, when they swap above and below along an overlap).
// Cancel polls are spaced by this many segments (or pair tests of the sweep).
constexpr std::size_t conflict_poll_stride = 4096;

// A null pointer means the build can't be cancelled. Relaxed order is enough because the flag
// alone is read and no other data is handed over through it.
bool cancelled_now(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// Marks the dropped segments by index.
std::optional<std::vector<bool>> lower_conflicting_segments(const std::vector<BreaklineSegment>& segments,
                                                            const std::atomic<bool>* cancel) {
    // Indices are sorted rather than segments, since the result has to be addressed by the
    // original segment number. The stable sort keeps equal min_x values in input order.
    std::vector<std::uint32_t> order(segments.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return total_order_less(segments[a].min_x, segments[b].min_x); });

    std::vector<bool> dropped(segments.size(), false);
    std::vector<std::uint32_t> active;
    std::size_t tests = 0;
    for (std::uint32_t si : order) {
        const BreaklineSegment& s = segments[si];
        // Segments arrive by rising min_x, so one that ends left of s can't meet s or any later
        // segment and leaves the list for good. Boxes that merely touch stay in.
        std::erase_if(active, [&](std::uint32_t ti) { return segments[ti].max_x < s.min_x; });
        // The extra one counts the segment itself, so polls still come round when the active list
        // stays empty.
        tests += active.size() + 1;
        if (tests >= conflict_poll_stride) {
            tests = 0;
            if (cancelled_now(cancel)) return std::nullopt;
        }
        for (std::uint32_t ti : active) {
            const BreaklineSegment& t = segments[ti];
            if (t.min_y > s.max_y || s.min_y > t.max_y) continue;
            // The active segment t is edge A here and s is edge B, which fixes the sign of the
            // differences below: positive means t is above s.
            const SegmentIntersection r = model::intersect_segments_xy(model::plan(t.start), model::plan(t.end),
                                                                       model::plan(s.start), model::plan(s.end));
            auto point_case = [&](double ta, double tb) {
                // With t at 12.0 and s at 11.5 where they meet, d is 0.5 and s is dropped. Gaps up
                // to the tolerance, in either direction, drop neither.
                const double d = z_at(t, ta) - z_at(s, tb);
                if (d > breakline_elevation_tolerance) dropped[si] = true;
                else if (d < -breakline_elevation_tolerance) dropped[ti] = true;
            };
            if (const auto* c = r.get_if<SegmentIntersection::Crossing>()) {
                point_case(c->t, c->u);
            } else if (const auto* c = r.get_if<SegmentIntersection::Touching>()) {
                point_case(c->t, c->u);
            } else if (const auto* o = r.get_if<SegmentIntersection::CollinearOverlap>()) {
                bool above = false, below = false;
                // The difference can change sign along the overlap: +0.3 at one end and -0.3 at
                // the other sets both flags, and both segments are dropped.
                for (double tt : {o->t_start, (o->t_start + o->t_end) / 2.0, o->t_end}) {
                    const Vec2 p{t.start.x + tt * (t.end.x - t.start.x), t.start.y + tt * (t.end.y - t.start.y)};
                    const double d = z_at(t, tt) - z_along(s.start, s.end, p);
                    if (d > breakline_elevation_tolerance) above = true;
                    if (d < -breakline_elevation_tolerance) below = true;
                }
                if (above) dropped[si] = true;
                if (below) dropped[ti] = true;
            }
        }
        // A segment is added even when already dropped, so it goes on dropping lower ones. If A
        // lies above B and B above C, C is lost although A may never meet it.
        active.push_back(si);
    }
    return dropped;
}

std::string conflict_message(const BreaklineSegment& a, const BreaklineSegment& b, const std::string& report) {
    return fmt::format(
        "Selected breakline edges intersect in XY at conflicting elevations and cannot form a single-valued terrain "
        "surface (breakline {} edge {} ({}->{}) vs breakline {} edge {} ({}->{}): {})",
        a.polyline, a.segment, format_point3(a.start), format_point3(a.end), b.polyline, b.segment,
        format_point3(b.start), format_point3(b.end), report);
}

}  // namespace

CreationResult<TerrainSurface> build_breakline_terrain(std::span<const std::vector<Vec3>> rings,
                                                       std::span<const std::vector<Vec3>> breaklines, bool upper,
                                                       const MessageSink& messages, const std::atomic<bool>* cancel) {
    // The entries only view the caller's vectors. Rings come first, so with 2 rings the first
    // breakline is polyline 2 in reports.
    std::vector<BreaklineEntry> entries;
    entries.reserve(rings.size() + breaklines.size());
    for (const auto& r : rings) entries.push_back({r, true});
    for (const auto& b : breaklines) entries.push_back({b, false});

    // These counts must follow the same rule as breakline_segments, because the insertion loop
    // uses them to index its result. A ring of 4 points and a breakline of 3 give 0, 4, 6. They
    // are worked out separately since that list is being filled on another thread.
    std::vector<std::size_t> first_segment(entries.size() + 1, 0);  // index of each entry's first segment
    for (std::size_t i = 0, k = 0; i < entries.size(); ++i) {
        first_segment[i] = k;
        const std::size_t n = entries[i].points.size();
        k += entries[i].closed ? n : (n == 0 ? 0 : n - 1);
        first_segment[i + 1] = k;
    }

    // While the points go into the triangulation, other threads list the segments and, unless the upper
    // surface is wanted, find the first that conflicts with another. The loop below checks each segment it
    // inserts in order, so it meets that one first; a segment whose ends are one point is never checked.
    std::vector<BreaklineSegment> segments;
    // Both this and the segment list are written by the task below and may be read only after
    // checks.wait().
    std::optional<SegmentConflict> conflict;
    model::ConstrainedTriangulation cdt;
    cdt.expect_dense_constraints();  // a constraint per point, or nearly
    std::size_t placed = 0;
    {
        tbb::task_group checks;
        checks.run([&] {
            segments = breakline_segments(entries);
            if (upper) return;
            const SegmentGrid grid(segments);
            conflict = grid.first_conflict(
                [&](std::uint32_t k, std::span<const std::uint32_t> near) -> std::optional<SegmentConflict> {
                    const BreaklineSegment& s = segments[k];
                    // A segment without plan length never becomes a constraint, as its ends get
                    // one vertex number, so a conflict recorded on it would never be raised and
                    // would hide a later one.
                    if (s.start.x == s.end.x && s.start.y == s.end.y) return std::nullopt;
                    for (std::uint32_t j : near) {
                        if (j == k) continue;
                        const BreaklineSegment& o = segments[j];
                        if (auto report = describe_breakline_conflict(s.start, s.end, o.start, o.end))
                            return SegmentConflict{k, j, std::move(*report)};
                    }
                    return std::nullopt;
                },
                cancel);
        });
        // Every point the loop below reaches before its first refusal goes in at once, in spatial order; the
        // loop then numbers them in its own order, constraints interleaved, as single insertions would.
        std::vector<Vec2> plan_points;
        // Segments plus entries is enough room: an open entry has one more point than segments, a
        // closed one has equally many.
        plan_points.reserve(first_segment.back() + entries.size());
        for (const BreaklineEntry& entry : entries) {
            // These tests repeat those of the insertion loop in the same order. Point number
            // next_point there must be the same point as here, so the collection has to stop
            // exactly where that loop would fail.
            bool bad = entry.points.size() < (entry.closed ? 3u : 2u);
            for (std::size_t k = 0; k < entry.points.size() && !bad; ++k) {
                const Vec3& p = entry.points[k];
                bad = !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z);
                if (!bad) plan_points.push_back(model::plan(p));
            }
            if (bad) break;
        }
        placed = cdt.place(plan_points);
        checks.wait();
    }
    // Tested before the conflict is used, because the scan that produces it was given the same
    // flag.
    if (cancelled_now(cancel)) return creation_failure(Error("Cancelled"));

    std::vector<bool> dropped;
    if (upper) {
        auto lower = lower_conflicting_segments(segments, cancel);
        if (!lower) return creation_failure(Error("Cancelled"));
        dropped = std::move(*lower);
        // The warning is sent in upper mode even when the count is 0.
        emit(messages, MessageLevel::Warning, creation_log_target,
             fmt::format("Generate upper surface: ignored {} lower conflicting breakline segment(s); source objects "
                         "are unchanged",
                         std::count(dropped.begin(), dropped.end(), true)));
    }

    ElevationMap elevations;
    // Grows the map at least twofold on demand, so numbers rising one by one don't resize it each
    // time. An empty slot means no elevation yet. Use the reference before the next call, which
    // may resize the map.
    auto elevation_slot = [&](std::uint32_t v) -> std::optional<double>& {
        if (v >= elevations.size()) elevations.resize(std::max<std::size_t>(v + 1, elevations.size() * 2));
        return elevations[v];
    };
    std::vector<std::uint32_t> numbers;
    std::vector<model::CdtEdge> pieces;
    std::size_t next_point = 0;

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const BreaklineEntry& entry = entries[i];
        const std::size_t n = entry.points.size();
        if (n < (entry.closed ? 3u : 2u)) return creation_failure(Error("A selected breakline has too few vertices"));
        numbers.assign(n, 0);
        // The point counter runs on across entries and is not reset, to match the order in which
        // the points were collected.
        for (std::size_t k = 0; k < n; ++k, ++next_point) {
            const Vec3& p = entry.points[k];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                return creation_failure(Error("A selected breakline contains non-finite coordinates"));
            // Points beyond the placed ones are inserted singly.
            auto v = next_point < placed ? Result<std::uint32_t>(cdt.insert_placed(next_point)) : cdt.insert({p.x, p.y});
            if (!v) return creation_failure(Error(fmt::format("CDT insert failed: {}", v.error().message())));
            numbers[k] = *v;
            std::optional<double>& slot = elevation_slot(*v);
            // Outside upper mode the first elevation stays and later ones are compared with it,
            // not with each other. After 10.00, a point at 10.04 passes and leaves 10.00, and one
            // at 10.07 then fails. Upper mode keeps the highest.
            if (!slot) {
                slot = p.z;
            } else if (upper) {
                if (p.z > *slot) slot = p.z;
            } else if (std::abs(*slot - p.z) > breakline_elevation_tolerance) {
                return creation_failure(Error(fmt::format(
                    "Selected breaklines contain the same XY point at conflicting elevations ({:.3f} and {:.3f})", *slot,
                    p.z)));
            }
        }
        for (std::size_t k = first_segment[i]; k < first_segment[i + 1]; ++k) {
            const BreaklineSegment& s = segments[k];
            // Only the constraint is left out. The segment's end points are already vertices with
            // their elevations and remain in the surface.
            if (upper && dropped[k]) continue;
            const std::uint32_t a = numbers[s.segment], b = numbers[(s.segment + 1) % n];
            // Both ends fell on one vertex, which leaves nothing to constrain.
            if (a == b) continue;
            if (k % conflict_poll_stride == 0 && cancelled_now(cancel)) return creation_failure(Error("Cancelled"));
            // Raised only on reaching this segment, so an error at an earlier point or segment is
            // reported first, however the threads were timed.
            if (conflict && k == conflict->segment) {
                const BreaklineSegment& o = segments[conflict->other];
                BreaklineConflictFailure failure;
                failure.kind = BreaklineConflictKind::ConflictingElevation;
                failure.edges = {Segment3{s.start, s.end}, Segment3{o.start, o.end}};
                failure.message = conflict_message(s, o, conflict->report);
                return creation_failure(CreationError::from(std::move(failure)));
            }
            bool inserted = false;
            {
                // The inner block limits the suppression to this one call.
                PanicReportSuppression quiet;
                inserted = cdt.insert_constraint(a, b, pieces);
            }
            // Success without any pieces is treated as a refusal too.
            if (!inserted || pieces.empty()) return creation_failure(diagnose_refused_segment(segments, s));
            // The ends are the vertices at the segment's own ends; only vertices between them are looked up.
            for (const model::CdtEdge& e : pieces) {
                for (std::uint32_t v : e) {
                    const Vec2 at = v == a ? model::plan(s.start) : v == b ? model::plan(s.end) : cdt.position(v);
                    const double z = z_along(s.start, s.end, at);
                    std::optional<double>& slot = elevation_slot(v);
                    // A vertex between the ends takes the height of this segment if it has none:
                    // on a segment rising from 10 to 20, one at 40 percent gets 14. Otherwise the
                    // existing height stays, unless upper mode finds a higher one.
                    if (!slot) slot = z;
                    else if (upper && z > *slot) slot = z;  // a NaN z never compares greater
                }
            }
        }
    }
    // Gives trailing vertices that no segment or point touched an empty slot, so the map covers
    // every vertex number.
    if (elevations.size() < cdt.vertex_count()) elevations.resize(cdt.vertex_count());

    // The vertices are made on other threads while the faces are read and selected.
    const std::vector<Vec2> positions = cdt.positions();
    // Filled by the task below, which also reads the positions and elevations, so neither may
    // change and this may not be read until side.wait().
    Result<std::vector<Vec3>> vertices;
    tbb::task_group side;
    side.run([&] { vertices = breakline_vertices(positions, elevations); });

    // Sized in full before any classifier is built, so the plan rings don't move while the
    // classifiers are in use.
    std::vector<std::vector<Vec2>> plan_rings(rings.size());
    std::vector<std::array<double, 4>> ring_boxes(rings.size());
    std::vector<model::RingClassifier> classifiers;
    classifiers.reserve(rings.size());
    for (std::size_t r = 0; r < rings.size(); ++r) {
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (const Vec3& p : rings[r]) {
            plan_rings[r].push_back(model::plan(p));
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        // The margin is wider than the boundary tolerance, so the quick box test doesn't reject a
        // centroid that lies just off a ring's edge before the classifier sees it.
        const double m = 2.0 * model::ring_boundary_tolerance;
        ring_boxes[r] = {x0 - m, y0 - m, x1 + m, y1 + m};
        classifiers.emplace_back(plan_rings[r]);
    }
    const std::vector<model::triangulation::Face> faces = cdt.faces();
    TerrainSurface surface;
    // One ring that doesn't classify the centroid as outside is enough. Rings add up, so a ring
    // inside another doesn't cut a hole.
    surface.faces = select_faces(faces, false, [&](std::size_t k, std::vector<std::uint32_t>&) {
        const auto& f = faces[k];
        const Vec2 c = face_plan_centroid(positions, f);
        bool kept = false;
        for (std::size_t r = 0; r < rings.size() && !kept; ++r) {
            const auto& box = ring_boxes[r];
            if (c.x < box[0] || c.y < box[1] || c.x > box[2] || c.y > box[3]) continue;
            kept = classifiers[r].classify(c) != model::RingClass::Outside;
        }
        if (!kept) return false;
        const Vec2 p0 = positions[f[0]], p1 = positions[f[1]], p2 = positions[f[2]];
        // The cross product is twice the plan area. Right-angled legs of 1e-6 and 1e-7 give 1e-13,
        // and such a sliver is left out.
        return !(std::abs(model::cross(p1 - p0, p2 - p0)) <= 1e-12);
    });
    side.wait();
    if (!vertices) return creation_failure(CreationError(std::move(vertices).error()));
    surface.vertices = std::move(*vertices);
    // Without any ring no face passes the test above, so that input ends here as well.
    if (surface.faces.empty()) return creation_failure(Error("Constrained surface triangulation produced no faces"));
    return surface;
}

}  // namespace vantric::triangulation
