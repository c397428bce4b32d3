/*
 * Checks that a closed ring is filled with triangles that cover it exactly once, that a ring which
 * crosses or touches itself or has unfit coordinates is refused, and that a self-crossing ring can
 * be cut down to one simple piece. A result is a list of points and a flat list of indices, three
 * to a triangle, from which the tests sum areas to compare with a known one. Two tests take
 * shapely's answers on generated rings as the reference; they match replies to rings by order
 * alone, so both sides must keep it.
 */
#include "model/area_triangulation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "model/ring_splitting.h"
#include "python_check.h"
#include "support/test_support.h"

namespace vantric::model {
namespace {

// The 0.0 makes the edge that leaves each vertex straight. Rings with arcs are written out by hand
// with another value there.
std::vector<PolyVertex> ring(std::initializer_list<Vec3> points) {
    std::vector<PolyVertex> verts;
    for (const Vec3& p : points) verts.push_back({p, 0.0});
    return verts;
}

// Adds absolute areas, so the winding of a triangle does not matter and overlapping triangles are
// counted twice, which pushes the sum above the ring's area. It uses x and y only, so a vertical
// ring would give zero.
double plan_area_of(const AreaTriangulation& t) {
    double area = 0;
    for (std::size_t i = 0; i < t.triangles.size(); i += 3) {
        const Vec3 &a = t.points[t.triangles[i]], &b = t.points[t.triangles[i + 1]], &c = t.points[t.triangles[i + 2]];
        area += std::abs(cross(plan(b) - plan(a), plan(c) - plan(a))) / 2;
    }
    return area;
}

TEST(AreaTriangulation, SquaresAndRepeatedPointsGiveTwoTriangles) {
    const auto square = ring({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    const auto closed_again = ring({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}});
    const auto doubled = ring({{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    // The repeated first point and the doubled corner must both vanish: all three inputs give the
    // same four points and two triangles, which is six indices.
    for (const auto* verts : {&square, &closed_again, &doubled}) {
        auto t = triangulate_closed_polyline(*verts);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->points, (std::vector<Vec3>{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}));
        EXPECT_EQ(t->triangles.size(), 6u);
        EXPECT_DOUBLE_EQ(plan_area_of(*t), 100.0);
    }
}

TEST(AreaTriangulation, RefusesWhatCannotBeFilled) {
    // The first four cases are refused for their shape, the last three for their numbers. In the
    // vertex visited twice, (5, 5), the ring touches itself without crossing, and that alone is
    // enough.
    struct Case {
        const char* name;
        std::vector<PolyVertex> verts;
    } cases[] = {
        {"bow tie", ring({{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}})},
        {"collinear", ring({{0, 0, 0}, {5, 5, 0}, {10, 10, 0}})},
        {"two distinct points", ring({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}})},
        {"a vertex visited twice", ring({{0, 0, 0}, {10, 0, 0}, {5, 5, 0}, {10, 10, 0}, {0, 10, 0}, {5, 5, 0}})},
        {"coordinate too large", ring({{0, 0, 0}, {1e61, 0, 0}, {0, 1e61, 0}})},
        // The mean x is 2e-45, so the fourth point projects 8e-45 from the origin: non-zero but too small.
        {"coordinate too small", ring({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {1e-44, 1, 0}, {-1, 1, 0}})},
        {"non-finite", ring({{0, 0, 0}, {INFINITY, 0, 0}, {0, 1, 0}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(triangulate_closed_polyline(c.verts).has_value());
    }
    // The same ring with that point exactly on the axis projects to zero, which is accepted.
    EXPECT_TRUE(triangulate_closed_polyline(ring({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}})).has_value());
}

TEST(AreaTriangulation, KeepsOnlyTheInsideOfAnL) {
    // Six corners give 6 - 2 = 4 triangles, or 12 indices. The area is 10 * 4 + 4 * 6 = 64;
    // filling the notch out to the convex hull would give 82.
    auto t = triangulate_closed_polyline(ring({{0, 0, 0}, {10, 0, 0}, {10, 4, 0}, {4, 4, 0}, {4, 10, 0}, {0, 10, 0}}));
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->triangles.size(), 12u);
    EXPECT_DOUBLE_EQ(plan_area_of(*t), 64.0);
}

TEST(AreaTriangulation, TriangulatesInTheRingsOwnPlane) {
    auto wall = triangulate_closed_polyline(ring({{0, 5, 0}, {10, 5, 0}, {10, 5, 10}, {0, 5, 10}}));  // x-z plane
    ASSERT_TRUE(wall.has_value());
    double area = 0;
    for (std::size_t i = 0; i < wall->triangles.size(); i += 3) {
        const Vec3 &a = wall->points[wall->triangles[i]], &b = wall->points[wall->triangles[i + 1]],
                   &c = wall->points[wall->triangles[i + 2]];
        // Half the length of the cross product in space, because this wall has the same y
        // throughout and its area in plan is zero.
        area += length(cross(b - a, c - a)) / 2;
    }
    EXPECT_DOUBLE_EQ(area, 100.0);

    // A value of 1.0 makes an edge a half circle. The two of them, there and back over a chord of
    // length 2, form a full circle of radius 1 around (1, 0).
    std::vector<PolyVertex> circle = {{{0, 0, 0}, 1.0}, {{2, 0, 0}, 1.0}};
    auto disc = triangulate_closed_polyline(circle);
    ASSERT_TRUE(disc.has_value());
    // Each half circle becomes 21 chords, and the two points where the halves meet are counted
    // once.
    EXPECT_EQ(disc->points.size(), 42u);
    for (std::size_t i = 0; i < disc->triangles.size(); i += 3) {
        const Vec3 &a = disc->points[disc->triangles[i]], &b = disc->points[disc->triangles[i + 1]],
                   &c = disc->points[disc->triangles[i + 2]];
        const Vec2 centroid = (plan(a) + plan(b) + plan(c)) * (1.0 / 3.0);
        EXPECT_LT(length(centroid - Vec2{1, 0}), 1.0);
    }
}

// Random simple rings (star-shaped with spikes, tilted out of the horizontal) against shapely: the union
// of the triangles must be the polygon, and no two triangles may overlap.
TEST(AreaTriangulation, UnionOfTrianglesIsThePolygonPerShapely) {
    VANTRIC_REQUIRE_SHAPELY();
    // A fixed seed, so that a failing ring comes up again on the next run.
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> radius(5, 50);
    std::ostringstream input;
    // 17 significant digits carry a double through text without loss. The default of six would
    // round off the fractions of the survey coordinates below.
    input.precision(17);
    std::vector<AreaTriangulation> results;
    std::vector<std::vector<PolyVertex>> rings;
    for (int points : {5, 9, 30, 120}) {
        std::vector<PolyVertex> verts;
        for (int i = 0; i < points; ++i) {
            // The angle grows steadily around the origin, so the ring cannot cross itself whatever
            // the radii are. Every fourth point is put at 60, beyond the random range, which makes
            // the spikes.
            const double angle = 2 * std::numbers::pi * i / points;
            const double r = (i % 4 == 0) ? 60.0 : radius(rng);
            const double x = r * std::cos(angle), y = r * std::sin(angle);
            // The z is a linear function of x and y, so the points share one sloping plane: x =
            // 60, y = 0 gives z = 112.
            verts.push_back({{x, y, 0.2 * x + 0.1 * y + 100}, 0.0});
        }
        rings.push_back(std::move(verts));
    }
    // A comb at survey coordinates with an arc along its base: concave, far from the origin, curved.
    {
        const double x0 = 500000, y0 = 7000000;
        // The 0.3 bends the base into an arc that departs 0.3 * 20 = 6 from its chord of 40. The
        // slots begin 10 above the base, so the ring stays simple whichever way the arc bends.
        std::vector<PolyVertex> comb = {{{x0, y0, 250}, 0.3}, {{x0 + 40, y0, 250}, 0.0}, {{x0 + 40, y0 + 30, 250}, 0.0}};
        // Cuts the slots from right to left. For k = 3 the outline goes down at x0 + 38, across at
        // y0 + 10 and up at x0 + 30, which leaves a tooth two wide before the next slot at x0 +
        // 28. For k = 0 the left side moves to x0 + 2 to leave such a tooth at the edge, and its
        // top is added after the loop.
        for (int k = 3; k >= 0; --k) {
            const double right = 10.0 * k + 8, left = 10.0 * k;
            comb.push_back({{x0 + right, y0 + 30, 250}, 0.0});
            comb.push_back({{x0 + right, y0 + 10, 250}, 0.0});
            comb.push_back({{x0 + left + 2 * (k == 0), y0 + 10, 250}, 0.0});
            if (k > 0) comb.push_back({{x0 + left, y0 + 30, 250}, 0.0});
        }
        comb.push_back({{x0 + 2, y0 + 30, 250}, 0.0});
        comb.push_back({{x0, y0 + 30, 250}, 0.0});
        rings.push_back(std::move(comb));
    }
    for (const auto& verts : rings) {
        auto t = triangulate_closed_polyline(verts);
        ASSERT_TRUE(t.has_value()) << verts.size();
        // The script builds its polygon from the points returned here and not from the input ring,
        // so an arc is compared in the form of its chords.
        input << t->points.size() << ' ' << t->triangles.size() / 3 << '\n';
        for (const Vec3& p : t->points) input << p.x << ' ' << p.y << '\n';
        for (std::size_t i = 0; i < t->triangles.size(); i += 3)
            input << t->triangles[i] << ' ' << t->triangles[i + 1] << ' ' << t->triangles[i + 2] << '\n';
        results.push_back(std::move(*t));
    }
    const std::string script = R"(
import sys
from shapely.geometry import Polygon
from shapely.ops import unary_union
data = sys.stdin.read().split()
i = 0
while i < len(data):
    n, m = int(data[i]), int(data[i + 1]); i += 2
    pts = [(float(data[i + 2 * k]), float(data[i + 2 * k + 1])) for k in range(n)]; i += 2 * n
    tris = []
    for k in range(m):
        a, b, c = int(data[i]), int(data[i + 1]), int(data[i + 2]); i += 3
        tris.append(Polygon([pts[a], pts[b], pts[c]]))
    poly = Polygon(pts)
    union = unary_union(tris)
    print(poly.area, union.symmetric_difference(poly).area, sum(t.area for t in tris))
)";
    auto out = vantric::testing::python_output(script, input.str());
    ASSERT_TRUE(out.has_value());
    std::istringstream lines(*out);
    for (const auto& t : results) {
        double polygon_area = 0, difference = 0, summed = 0;
        ASSERT_TRUE(lines >> polygon_area >> difference >> summed);
        // A small difference shows that the union has the right shape but would not reveal an
        // overlap; the summed area does that. The tolerance grows with the polygon: an area of
        // 1000 allows 0.000001.
        EXPECT_LT(difference, 1e-9 * polygon_area);
        EXPECT_NEAR(summed, polygon_area, 1e-9 * polygon_area) << "triangles overlap";
        EXPECT_NEAR(plan_area_of(t), polygon_area, 1e-9 * polygon_area);
    }
}

// Random rings in a tilted plane: a ring is triangulated exactly when shapely finds it simple in plan, so
// every crossing of edges is refused and no simple ring is.
TEST(AreaTriangulation, RefusesExactlyTheRingsShapelyFindsNotSimple) {
    VANTRIC_REQUIRE_SHAPELY();
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> coordinate(0, 100);
    std::vector<std::vector<Vec2>> rings;
    std::vector<bool> triangulated;
    for (int r = 0; r < 300; ++r) {
        // Between 4 and 10 points, as r % 7 runs from 0 to 6.
        const int points = 4 + r % 7;
        std::vector<Vec2> plan_points(points);
        for (Vec2& p : plan_points) p = {coordinate(rng), coordinate(rng)};
        if (r % 2 == 0) {  // sorted around their mean: simple, until two neighbours are swapped
            Vec2 mean;
            for (Vec2 p : plan_points) mean = mean + p * (1.0 / points);
            std::sort(plan_points.begin(), plan_points.end(), [&](Vec2 a, Vec2 b) {
                return std::atan2(a.y - mean.y, a.x - mean.x) < std::atan2(b.y - mean.y, b.x - mean.x);
            });
            // Of every four rings one is swapped here, one stays sorted and two are wholly random.
            // The remainder by points - 1 keeps the second index in range: r = 8 has 5 points and
            // swaps numbers 0 and 1.
            if (r % 4 == 0) std::swap(plan_points[r % (points - 1)], plan_points[r % (points - 1) + 1]);
        }
        std::vector<PolyVertex> verts;
        // The points lie on one plane that is not vertical, so the edges cross in that plane
        // exactly where they cross in plan, which is what shapely sees.
        for (Vec2 p : plan_points) verts.push_back({{p.x, p.y, 0.3 * p.x - 0.2 * p.y}, 0.0});
        triangulated.push_back(triangulate_closed_polyline(verts).has_value());
        rings.push_back(std::move(plan_points));
    }
    const std::string script = std::string(test::python_read_rings) + R"(
from shapely.geometry import LinearRing
for pts in rings():
    print(1 if LinearRing(pts).is_simple else 0)
)";
    auto out = vantric::testing::python_output(script, test::ring_input(rings));
    ASSERT_TRUE(out.has_value());
    std::istringstream lines(*out);
    int simple_rings = 0;
    for (std::size_t r = 0; r < triangulated.size(); ++r) {
        int simple = -1;
        ASSERT_TRUE(lines >> simple);
        simple_rings += simple;
        EXPECT_EQ(triangulated[r], simple == 1) << "ring " << r;
    }
    EXPECT_GT(simple_rings, 20);  // both kinds must be well represented for the comparison to mean much
    EXPECT_LT(simple_rings, 280);
}

TEST(RingSplitting, CutsTheBowTieAtItsCrossing) {
    // The crossing at (5, 5) lies half way along both slanting edges, where the first has z = 1
    // and the other z = 5. It splits the ring into two triangles of area 25 each, so the test also
    // pins down which one is kept on a tie.
    std::vector<Vec3> bow = {{0, 0, 0}, {10, 10, 2}, {10, 0, 4}, {0, 10, 6}};
    auto piece = split_ring_at_self_crossings(bow, true);
    ASSERT_EQ(piece.size(), 3u);
    EXPECT_EQ(plan(piece[0]), (Vec2{5, 5}));
    EXPECT_EQ(piece[0].z, 1.0);  // the z of the crossing's first visit (along the first segment)
    EXPECT_EQ(plan(piece[1]), (Vec2{10, 10}));
    EXPECT_EQ(plan(piece[2]), (Vec2{10, 0}));
}

TEST(RingSplitting, LeavesSimpleRingsAndOpenChainsAlone) {
    const std::vector<Vec3> square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const std::vector<Vec3> bow = {{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}};
    const std::vector<Vec3> triangle = {{0, 0, 0}, {10, 10, 0}, {10, 0, 0}};
    // Touching at a vertex (within 1e-4) and running back along an edge are no crossings.
    const std::vector<Vec3> touching = {{0, 0, 0}, {10, 0, 0}, {5, 5, 0}, {10, 10, 0}, {0, 10, 0}, {5, 5.00005, 0}};
    const std::vector<Vec3> overlapping = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {10, 5, 0}, {0, 5, 0}};
    EXPECT_EQ(split_ring_at_self_crossings(square, true), square);
    // The first and third segments of this chain do cross, yet it comes back unchanged because it
    // is passed as open.
    EXPECT_EQ(split_ring_at_self_crossings(bow, false), bow);
    EXPECT_EQ(split_ring_at_self_crossings(triangle, true), triangle);
    EXPECT_EQ(split_ring_at_self_crossings(touching, true), touching);
    EXPECT_EQ(split_ring_at_self_crossings(overlapping, true), overlapping);
}

TEST(RingSplitting, KeepsTheLargestPieceOfAnOffsetWithALoop) {
    // A big square whose bottom edge folds back on itself, making a small loop.
    const std::vector<Vec3> looped = {{0, 0, 0}, {6, 0, 0}, {5, -1, 0}, {5, 1, 0}, {4, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    auto kept = split_ring_at_self_crossings(looped, true);
    double area = 0;
    // Half the cross products of neighbouring points add up to the area, signed by the winding,
    // hence the absolute value below. The remainder joins the last point to the first. The square
    // measures 100 and the loop is only two units across, so a result above 90 means the large
    // piece was kept.
    for (std::size_t i = 0; i < kept.size(); ++i) area += cross(plan(kept[i]), plan(kept[(i + 1) % kept.size()])) / 2;
    EXPECT_GT(std::abs(area), 90.0);
    EXPECT_LT(kept.size(), looped.size() + 2);
}

}  // namespace
}  // namespace vantric::model
