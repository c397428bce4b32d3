/*
 * Checks the plan geometry of polylines: turning bulge arcs into points, flattening vertex lists,
 * classifying points against rings and measuring signed area. Small hand-computed cases pin the
 * exact point counts, tolerances and signs, while seeded random rings are compared with shapely or
 * with a second implementation of the same test. In the shapely tests the C++ side writes its
 * rings as text, a Python script prints one line per query or ring, and the results are read back
 * in the same order, so both sides must loop over the data identically. The random generators use
 * fixed seeds, so a failing case repeats on the next run.
 */
#include "model/polyline_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "python_check.h"
#include "support/test_support.h"

namespace vantric::model {
namespace {

// Wraps the appending call so that a test gets one segment's points as a fresh vector. The start
// point is not among them: a caller that joins segments has to add it itself.
std::vector<Vec3> arc(Vec3 start, Vec3 end, double bulge, bool include_end = true) {
    std::vector<Vec3> out;
    tessellate_bulge_arc(out, start, end, bulge, include_end);
    return out;
}

TEST(BulgeArc, HalfCircleHasTwentyOnePiecesOnTheRightSide) {
    auto ccw = arc({0, 0, 0}, {2, 0, 0}, 1.0);
    ASSERT_EQ(ccw.size(), 21u);  // 20 interior points and the end
    EXPECT_EQ(ccw.back(), (Vec3{2, 0, 0}));
    // With 21 pieces, an odd number, no sample falls on the bottom of the circle. The nearest one
    // is half a step away, π/42 ≈ 0.075 rad, so it reaches y ≈ -0.997, which is why the tolerance
    // is 0.02 and not 1e-12.
    double lowest = 0;
    for (std::size_t i = 0; i + 1 < ccw.size(); ++i) {
        EXPECT_NEAR(std::hypot(ccw[i].x - 1.0, ccw[i].y), 1.0, 1e-12);  // centre (1, 0), radius 1
        lowest = std::min(lowest, ccw[i].y);
    }
    EXPECT_NEAR(lowest, -1.0, 0.02);  // a positive bulge from (0,0) to (2,0) passes below the chord
    auto cw = arc({0, 0, 0}, {2, 0, 0}, -1.0);
    double highest = 0;
    // The loop stops before the last point, which is the segment's end at y = 0 and would fail the
    // strict comparison.
    for (std::size_t i = 0; i + 1 < cw.size(); ++i) {
        EXPECT_GT(cw[i].y, 0.0);
        highest = std::max(highest, cw[i].y);
    }
    EXPECT_NEAR(highest, 1.0, 0.02);  // through (1, 1)
}

// A vertical segment has a plan chord of length zero, so no circle can be fitted to it even with a
// valid bulge. Each of these cases must fall back to a straight segment, which adds the end, or
// nothing when the end is left out.
TEST(BulgeArc, StraightAndDegenerateSegmentsGiveOnlyTheEnd) {
    struct Case {
        const char* name;
        Vec3 end;
        double bulge;
    } cases[] = {
        {"tiny bulge", {2, 0, 0}, 1e-17},
        {"NaN bulge", {2, 0, 0}, NAN},
        {"infinite bulge", {2, 0, 0}, INFINITY},
        {"vertical segment", {0, 0, 5}, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(arc({0, 0, 0}, c.end, c.bulge), (std::vector<Vec3>{c.end}));
        EXPECT_TRUE(arc({0, 0, 0}, c.end, c.bulge, false).empty());
    }
}

TEST(BulgeArc, PieceCountIsBoundedAndHeightFollowsTheAngle) {
    // With the end included, the number of points equals the number of pieces. The two calls show
    // the bounds: a chord of 0.01 still gets 16 pieces, and one of 1e6 stops at 4096.
    EXPECT_EQ(arc({0, 0, 0}, {0.01, 0, 0}, 0.5).size(), 16u);
    EXPECT_EQ(arc({0, 0, 0}, {1e6, 0, 0}, 1.0).size(), 4096u);
    auto rising = arc({0, 0, 0}, {2, 0, 10}, 1.0, false);  // 21 pieces: 20 interior points
    ASSERT_EQ(rising.size(), 20u);
    // Point i closes piece i + 1, so the first height is 10/21 and not 0.
    for (std::size_t i = 0; i < rising.size(); ++i) EXPECT_NEAR(rising[i].z, 10.0 * (i + 1) / 21.0, 1e-12);
    auto sixteen = arc({0, 0, 0}, {0.01, 0, 10}, 0.5, false);  // 16 pieces: middle interior point at 8/16
    EXPECT_DOUBLE_EQ(sixteen[7].z, 5.0);
}

TEST(FlattenPolyline, ClosedCircleDoesNotRepeatItsFirstPoint) {
    std::vector<PolyVertex> circle = {{{0, 0, 0}, 1.0}, {{2, 0, 0}, 1.0}};
    auto points = flatten_polyline(circle, true);
    // The sum is the first vertex, the 20 interior points of one half, the second vertex, and the
    // 20 interior points of the closing half. That last arc leaves out its end because it is the
    // first vertex again.
    ASSERT_EQ(points.size(), 1u + 20 + 1 + 20);
    EXPECT_EQ(points.front(), (Vec3{0, 0, 0}));
    EXPECT_EQ(points[21], (Vec3{2, 0, 0}));
    EXPECT_NE(points.back(), points.front());

    std::vector<PolyVertex> open = {{{0, 0, 0}, 0.0}, {{3, 1, 0}, 0.7}};
    std::vector<PolyVertex> open_flat = {{{0, 0, 0}, 0.0}, {{3, 1, 0}, 0.0}};
    // A bulge belongs to the segment that starts at its vertex. No segment starts at the last
    // vertex of an open line, so 0.7 there must change nothing.
    EXPECT_EQ(flatten_polyline(open, false), flatten_polyline(open_flat, false));
    EXPECT_TRUE(flatten_polyline({}, true).empty());
    std::vector<PolyVertex> single = {{{4, 5, 6}, 1.0}};
    // The closing segment of a single vertex would run from the point to itself, so even a bulge
    // of 1 adds no points.
    EXPECT_EQ(flatten_polyline(single, true), (std::vector<Vec3>{{4, 5, 6}}));
    std::vector<PolyVertex> repeated = {{{0, 0, 0}, 0}, {{0, 0, 0}, 0}, {{1, 0, 0}, 0}};
    // Coincident neighbours are kept, not merged.
    EXPECT_EQ(flatten_polyline(repeated, false).size(), 3u);
}

// The boundary is a band of 1e-4 on both sides of the edges: 9e-5 above the top edge is still on
// it, 2e-4 above or below is not. The points (-1, 0) and (10, 20) lie on the line of an edge but
// past its end, so testing against the infinite line would get them wrong.
TEST(PointInRing, ClassifiesTheSquareInEitherOrientation) {
    const std::vector<Vec3> square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const std::vector<Vec3> clockwise(square.rbegin(), square.rend());
    struct Case {
        Vec2 point;
        RingClass expected;
    } cases[] = {
        {{5, 0}, RingClass::OnBoundary},   {{5, 5}, RingClass::Inside},       {{15, 5}, RingClass::Outside},
        {{10, 10}, RingClass::OnBoundary}, {{5, 10.00009}, RingClass::OnBoundary}, {{5, 10.0002}, RingClass::Outside},
        {{-1, 0}, RingClass::Outside},     {{5, 9.9998}, RingClass::Inside},  {{10, 20}, RingClass::Outside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("({}, {})", c.point.x, c.point.y));
        EXPECT_EQ(classify_point_in_ring(c.point, square), c.expected);
        EXPECT_EQ(classify_point_in_ring(c.point, clockwise), c.expected);
    }
    // Repeating the first point leaves a ring that runs along one diagonal and back. It has no
    // interior, so a point is either on the diagonal or outside.
    const std::vector<Vec3> two_points = {{0, 0, 0}, {10, 10, 0}, {0, 0, 0}};
    EXPECT_EQ(classify_point_in_ring({5, 1}, two_points), RingClass::Outside);
    EXPECT_EQ(classify_point_in_ring({5, 5}, two_points), RingClass::OnBoundary);
}

// A random simple (star-shaped) ring around the origin with some long and many short edges.
std::vector<Vec2> star_ring(std::mt19937& rng, int points) {
    std::uniform_real_distribution<double> radius(20, 100);
    std::vector<Vec2> ring;
    // The angle grows with every step and each vertex has its own, so the ring runs anticlockwise
    // and its edges cannot cross, whatever radii are drawn.
    for (int i = 0; i < points; ++i) {
        const double angle = 2 * std::numbers::pi * i / points;
        const double r = radius(rng);
        ring.push_back({r * std::cos(angle), r * std::sin(angle)});
    }
    return ring;
}

TEST(PointInRing, BucketedClassifierAgreesWithThePlainTest) {
    std::mt19937 rng(3);
    // The range goes past the largest radius of 100, so some queries lie beyond the whole ring.
    std::uniform_real_distribution<double> coordinate(-110, 110);
    for (int points : {3, 7, 50, 400}) {
        SCOPED_TRACE(points);
        auto ring = star_ring(rng, points);
        RingClassifier classifier(ring);
        for (int i = 0; i < 2000; ++i) {
            Vec2 p{coordinate(rng), coordinate(rng)};
            // The offsets are 0, 4e-5 or 8e-5, all within the 1e-4 tolerance. Uniform random
            // points would almost never land in that band.
            if (i % 5 == 0) p = ring[i % ring.size()] + Vec2{0, (i % 3) * 4e-5};  // on or near a vertex
            ASSERT_EQ(classifier.classify(p), classify_point_in_ring(p, ring)) << p.x << " " << p.y;
        }
    }
}

TEST(PointInRing, AgreesWithShapely) {
    VANTRIC_REQUIRE_SHAPELY();
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coordinate(-110, 110);
    std::ostringstream input;
    // 17 significant digits let a double survive the trip through text unchanged, so both sides
    // judge the same point.
    input.precision(17);
    std::vector<std::pair<std::vector<Vec2>, std::vector<Vec2>>> cases;
    for (int points : {5, 12, 60}) {
        auto ring = star_ring(rng, points);
        std::vector<Vec2> queries;
        for (int i = 0; i < 300; ++i) queries.push_back({coordinate(rng), coordinate(rng)});
        for (std::size_t i = 0; i < ring.size(); ++i) queries.push_back(ring[i]);  // vertices: on the boundary
        input << ring.size() << ' ' << queries.size() << '\n';
        for (Vec2 p : ring) input << p.x << ' ' << p.y << '\n';
        for (Vec2 p : queries) input << p.x << ' ' << p.y << '\n';
        cases.emplace_back(ring, queries);
    }
    // The distance is tested before containment because a point just inside the ring but within
    // 1e-4 of it counts as boundary. Printing the distance as well lets the C++ side recognise
    // borderline queries.
    const std::string script = R"(
import sys
from shapely.geometry import Polygon, Point
data = sys.stdin.read().split()
i = 0
while i < len(data):
    n, m = int(data[i]), int(data[i + 1]); i += 2
    ring = [(float(data[i + 2 * k]), float(data[i + 2 * k + 1])) for k in range(n)]; i += 2 * n
    poly = Polygon(ring)
    for k in range(m):
        p = Point(float(data[i]), float(data[i + 1])); i += 2
        d = poly.exterior.distance(p)
        print('B' if d <= 1e-4 else ('I' if poly.contains(p) else 'O'), d)
)";
    auto out = vantric::testing::python_output(script, input.str());
    ASSERT_TRUE(out.has_value());
    std::istringstream lines(*out);
    for (const auto& [ring, queries] : cases) {
        for (Vec2 p : queries) {
            char expected = 0;
            double distance = 0;
            ASSERT_TRUE(lines >> expected >> distance);
            // Within 1e-9 of the tolerance, rounding alone can decide the class. The values have
            // already been read at this point, so skipping keeps the next query aligned with its
            // line.
            if (std::abs(distance - 1e-4) < 1e-9) continue;  // too close to the tolerance to compare
            const RingClass ours = classify_point_in_ring(p, ring);
            const char got = ours == RingClass::OnBoundary ? 'B' : ours == RingClass::Inside ? 'I' : 'O';
            EXPECT_EQ(got, expected) << p.x << " " << p.y;
        }
    }
}


// Areas of flattened polylines (arcs included, either orientation, at survey coordinates) against shapely's.
TEST(PlanArea, SignedAreaAgreesWithShapely) {
    VANTRIC_REQUIRE_SHAPELY();
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> bulge(-0.8, 0.8);
    std::vector<std::vector<Vec3>> rings;
    for (int points : {3, 8, 40}) {
        auto star = star_ring(rng, points);
        std::vector<PolyVertex> verts;
        for (Vec2 p : star) verts.push_back({{p.x + 500000, p.y + 7000000, 0}, 0.0});
        rings.push_back(flatten_polyline(verts, true));
        // Swapping the order is enough because these bulges are all 0. With arcs, each bulge would
        // also have to move to the other end of its segment and change sign.
        std::reverse(verts.begin(), verts.end());
        rings.push_back(flatten_polyline(verts, true));
    }
    // A square with gently curved sides (small bulges keep it simple), and the full circle of two bulges.
    std::vector<PolyVertex> curved = {{{0, 0, 0}, bulge(rng) * 0.2}, {{30, 0, 0}, bulge(rng) * 0.2},
                                      {{30, 30, 0}, bulge(rng) * 0.2}, {{0, 30, 0}, bulge(rng) * 0.2}};
    rings.push_back(flatten_polyline(curved, true));
    std::vector<PolyVertex> circle = {{{10, 0, 0}, 1.0}, {{14, 0, 0}, 1.0}};
    // Shapely measures the same flattened points, so the gap between the polygon and the true
    // circle area of 4π does not enter the comparison.
    rings.push_back(flatten_polyline(circle, true));
    // A sliver of 5e-5 m² at survey coordinates, both ways round: its orientation must still come out right.
    rings.push_back({{500000, 7000000, 0}, {500100, 7000000, 0}, {500050, 7000000.000001, 0}});
    // Products of these coordinates are near 3.5e12, where neighbouring doubles are about 5e-4
    // apart, ten times the sliver's area. Summing them directly would lose even the sign, so the
    // area has to be computed from coordinate differences.
    rings.push_back({{500050, 7000000.000001, 0}, {500100, 7000000, 0}, {500000, 7000000, 0}});

    std::vector<std::vector<Vec2>> plan_rings;
    for (const auto& ring : rings) {
        plan_rings.emplace_back();
        for (const Vec3& p : ring) plan_rings.back().push_back(plan(p));
    }
    const std::string script = std::string(test::python_read_rings) + R"(
from shapely.geometry import LinearRing, Polygon
for pts in rings():
    print(repr(Polygon(pts).area), 1 if LinearRing(pts).is_ccw else -1)
)";
    auto out = vantric::testing::python_output(script, test::ring_input(plan_rings));
    ASSERT_TRUE(out.has_value());
    std::istringstream lines(*out);
    for (const auto& ring : rings) {
        double area = 0;
        int orientation = 0;
        ASSERT_TRUE(lines >> area >> orientation);
        const double ours = signed_plan_area(ring);
        // The tolerance is relative: for the sliver it comes to about 5e-14 m².
        EXPECT_NEAR(std::abs(ours), area, 1e-9 * area) << ring.size();
        EXPECT_EQ(ours > 0 ? 1 : -1, orientation) << ring.size();
    }
}

}  // namespace
}  // namespace vantric::model
