/*
 * Finds the proper crossings between non-adjacent segments of a ring, then walks the ring once
 * with those crossings inserted in order; touches and collinear overlaps are not cut. A crossing
 * lies on two segments, so the walk holds it twice, and a second meeting cuts off the loop
 * gathered since the first. The loops and the remaining ring then compete by plan area.
 */
#include "model/ring_splitting.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <optional>
#include <utility>

#include "model/polyline_geometry.h"
#include "model/segment_intersection.h"

namespace vantric::model {

namespace {

// One step of the walk: a ring point, or a crossing record of the segment just left.
struct WalkItem {
    Vec3 point;
    // Empty for a ring point; otherwise the number that pairs the two records and indexes
    // `first_visit`.
    std::optional<std::uint64_t> crossing;
};

}  // namespace

std::vector<Vec3> split_ring_at_self_crossings(std::vector<Vec3> points, bool closed) {
    const std::size_t n = points.size();
    if (!closed || n <= 3) return points;

    // Candidate pairs from a sweep over the segments' x ranges, then tested in (k, m) order so that the
    // crossings are numbered as a test of every pair would number them.
    auto segment_end = [&](std::size_t k) -> const Vec3& { return points[(k + 1) % n]; };
    std::vector<std::size_t> by_min_x(n);
    for (std::size_t k = 0; k < n; ++k) by_min_x[k] = k;
    auto min_x = [&](std::size_t k) { return std::min(points[k].x, segment_end(k).x); };
    auto max_x = [&](std::size_t k) { return std::max(points[k].x, segment_end(k).x); };
    std::sort(by_min_x.begin(), by_min_x.end(), [&](std::size_t a, std::size_t b) {
        const double xa = min_x(a), xb = min_x(b);
        return xa < xb || (xa == xb && a < b);
    });
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t a = by_min_x[i];
        const double right = max_x(a);
        const double ay0 = std::min(points[a].y, segment_end(a).y), ay1 = std::max(points[a].y, segment_end(a).y);
        // The segments are sorted by their left ends, so once one starts beyond `right`, all later
        // ones do too.
        for (std::size_t j = i + 1; j < n && !(min_x(by_min_x[j]) > right); ++j) {
            const std::size_t b = by_min_x[j];
            const std::size_t k = std::min(a, b), m = std::max(a, b);
            if (m < k + 2 || (k == 0 && m == n - 1)) continue;  // neighbours share a point
            // Segments whose boxes lie apart cannot cross.
            if (std::max(points[b].y, segment_end(b).y) < ay0 || std::min(points[b].y, segment_end(b).y) > ay1)
                continue;
            pairs.emplace_back(k, m);
        }
    }
    std::sort(pairs.begin(), pairs.end());

    std::vector<std::vector<RingCrossing>> crossings(n);
    std::uint64_t next_number = 0;
    for (const auto& [k, m] : pairs) {
        const Vec3& a = points[k];
        const Vec3& b = segment_end(k);
        const Vec3& p = points[m];
        const Vec3& q = segment_end(m);
        const auto meeting = intersect_segments_xy(plan(a), plan(b), plan(p), plan(q));
        const auto* crossing = meeting.get_if<SegmentIntersection::Crossing>();
        if (crossing == nullptr) continue;
        const double t = crossing->t;
        const Vec2 x = crossing->point;
        const Vec2 pq = plan(q) - plan(p);
        const double pq2 = dot(pq, pq);
        const double s = pq2 == 0.0 ? 0.0 : dot(x - plan(p), pq) / pq2;
        const std::uint64_t number = next_number++;
        // Each record has its own segment's parameter, for ordering, and its own height, so the
        // two may differ in z at the same plan point.
        crossings[k].push_back({t, number, x, a.z + (b.z - a.z) * t});
        crossings[m].push_back({s, number, x, p.z + (q.z - p.z) * s});
    }
    if (next_number == 0) return points;

    std::vector<WalkItem> walk;
    walk.reserve(n + 2 * next_number);
    for (std::size_t k = 0; k < n; ++k) {
        walk.push_back({points[k], std::nullopt});
        // Equal parameters stay in number order, because the records were appended in that order.
        std::stable_sort(crossings[k].begin(), crossings[k].end(),
                         [](const RingCrossing& a, const RingCrossing& b) { return std::strong_order(a.t, b.t) < 0; });
        for (const RingCrossing& c : crossings[k]) walk.push_back({{c.point.x, c.point.y, c.z}, c.number});
    }

    std::vector<std::vector<Vec3>> pieces;
    std::vector<Vec3> stack;
    std::vector<std::optional<std::size_t>> first_visit(next_number);
    for (const WalkItem& item : walk) {
        if (!item.crossing) {
            stack.push_back(item.point);
            continue;
        }
        auto& entry = first_visit[*item.crossing];
        if (!entry) {
            entry = stack.size();
            stack.push_back(item.point);
            continue;
        }
        // In the ring (0,0), (2,2), (2,0), (0,2) the crossing X at (1,1) is first stored at index
        // 1. At its second meeting the stack holds four points, so X, (2,2), (2,0) becomes a
        // piece, and the walk ends with (0,0), X, (0,2).
        const std::size_t j = *entry;
        if (stack.size() - j >= 3) pieces.emplace_back(stack.begin() + static_cast<std::ptrdiff_t>(j), stack.end());
        // The points from j on leave the stack, so crossings first met there must count as unmet
        // again, or their indices would refer to other points. This also resets `*entry`, which is
        // why j is a copy.
        for (auto& visit : first_visit)
            if (visit && *visit >= j) visit.reset();
        stack.resize(j);
        // The crossing stays as a corner of the remaining ring, now with the second segment's
        // height.
        stack.push_back(item.point);
    }
    if (stack.size() >= 3) pieces.push_back(std::move(stack));
    if (pieces.empty()) return {};

    // Absolute areas are compared because the loops of one ring can turn in opposite directions.
    std::stable_sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) {
        return std::abs(signed_plan_area(a)) > std::abs(signed_plan_area(b));
    });
    return std::move(pieces.front());
}

}  // namespace vantric::model
