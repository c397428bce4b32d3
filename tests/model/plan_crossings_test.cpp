/*
 * Checks where two plan segments, straight or arc, cross, and whether a set of polylines has a
 * crossing that could take a new vertex. The first test compares points and parameters with
 * hand-worked values; the later ones ask the yes-or-no question about whole polylines through a
 * small wrapper. The last test draws random pairs, has shapely judge the same shapes flattened to
 * points, and compares the answers pair by pair.
 */
#include "model/plan_crossings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>

#include "python_check.h"
#include "support/test_support.h"

namespace vantric::model {
namespace {

// The bulge shapes the segment that starts at this vertex: it is the tangent of a quarter of the
// arc's angle, positive for counter-clockwise, so 0 is straight and 1 is a half circle.
PolyVertex v(double x, double y, double bulge = 0.0) { return PolyVertex{{x, y, 0.0}, bulge}; }
PlanSegment seg(PolyVertex a, PolyVertex b) { return plan_segment(a, b); }

TEST(PlanCrossings, SegmentPairs) {
    struct Case {
        const char* name;
        PlanSegment a, b;
        std::vector<PlanCrossing> expected;
    };
    // The lower half of the unit circle, from (-1, 0) counter-clockwise through (0, -1) to (1, 0).
    const PlanSegment lower = seg(v(-1, 0, 1.0), v(1, 0));
    // The two parameters run from 0 to 1 along each operand, by length on a line and by angle on
    // an arc. The line at y = -0.5 meets the arc at 210 and 330 degrees; as the arc runs from 180
    // to 360, that gives 30/180 = 1/6 and 150/180 = 5/6. Overlaps along a shared line or circle
    // yield no crossing.
    const Case cases[] = {
        {"lines crossing", seg(v(0, 0), v(2, 2)), seg(v(0, 2), v(2, 0)), {{{1, 1}, 0.5, 0.5}}},
        {"lines touching at an end", seg(v(0, 0), v(2, 0)), seg(v(1, 0), v(1, 3)), {{{1, 0}, 0.5, 0.0}}},
        {"collinear overlap", seg(v(0, 0), v(2, 0)), seg(v(1, 0), v(3, 0)), {}},
        {"lines apart", seg(v(0, 0), v(1, 0)), seg(v(0, 1), v(1, 1)), {}},
        {"line through the arc", seg(v(0, -2), v(0, 2)), lower, {{{0, -1}, 0.25, 0.5}}},
        {"arc across the line: parameters follow the operands", lower, seg(v(0, -2), v(0, 2)), {{{0, -1}, 0.5, 0.25}}},
        {"line through the arc's missing half", seg(v(0, 0.5), v(0, 2)), lower, {}},
        {"line twice through the arc", seg(v(-2, -0.5), v(2, -0.5)), lower,
         {{{-std::sqrt(0.75), -0.5}, (2 - std::sqrt(0.75)) / 4, 1.0 / 6.0},
          {{std::sqrt(0.75), -0.5}, (2 + std::sqrt(0.75)) / 4, 5.0 / 6.0}}},
        {"tangent line", seg(v(-2, -1), v(2, -1)), lower, {{{0, -1}, 0.5, 0.5}}},
        {"arcs of one circle", lower, seg(v(1, 0, 1.0), v(-1, 0)), {}},
        // The lower half of the circle of radius 1 about (1, 0) meets the first at (0.5, -√0.75).
        {"arcs crossing", lower, seg(v(0, 0, 1.0), v(2, 0)), {{{0.5, -std::sqrt(0.75)}, 2.0 / 3.0, 1.0 / 3.0}}},
        {"arcs of circles apart", lower, seg(v(3, 0, 1.0), v(5, 0)), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlanCrossings got = intersect_plan_segments(c.a, c.b);
        // Crossings are matched by index, so the table lists them in the order the function
        // returns them. A count mismatch ends the test before the loop could read past the
        // expected entries.
        ASSERT_EQ(got.count, c.expected.size());
        for (std::size_t i = 0; i < got.count; ++i) {
            EXPECT_NEAR(got.items[i].point.x, c.expected[i].point.x, 1e-6);
            EXPECT_NEAR(got.items[i].point.y, c.expected[i].point.y, 1e-6);
            EXPECT_NEAR(got.items[i].t_first, c.expected[i].t_first, 1e-6);
            EXPECT_NEAR(got.items[i].t_second, c.expected[i].t_second, 1e-6);
        }
    }
}

DesignPolyline line_of(std::vector<PolyVertex> verts, bool closed = false) {
    DesignPolyline p;
    p.verts = std::move(verts);
    p.closed = closed;
    return p;
}

bool available(std::initializer_list<const DesignPolyline*> polylines) {
    const std::vector<const DesignPolyline*> list(polylines);
    return polylines_have_insertable_crossing(list);
}

// A crossing counts when it lies away from the ends of at least one of the two segments. The line
// through_end meets a at (4, 4), the end of a but its own middle, so it counts; end_to_end touches
// a there with its own end, so it does not.
TEST(PlanCrossings, AvailabilityOfInsertablePoints) {
    const auto a = line_of({v(0, 0), v(4, 4)});
    const auto b = line_of({v(0, 4), v(4, 0)});
    const auto apart = line_of({v(10, 10), v(11, 10)});
    // Meets a only at a's end, away from its own ends: insertable into the crossing one.
    const auto through_end = line_of({v(4, 0), v(4, 8)});
    // Joined end to end with a: nothing to insert into either.
    const auto end_to_end = line_of({v(4, 4), v(8, 0)});
    // A closed square whose closing edge, from (0, 2) back to (0, -2), crosses the x axis.
    const auto ring = line_of({v(0, -2), v(3, -2), v(3, 2), v(0, 2)}, true);
    const auto axis = line_of({v(-1, 0), v(0.5, 0)});
    EXPECT_TRUE(available({&a, &b}));
    EXPECT_FALSE(available({&a}));
    EXPECT_FALSE(available({&a, &apart}));
    EXPECT_TRUE(available({&a, &through_end}));
    EXPECT_FALSE(available({&a, &end_to_end}));
    EXPECT_TRUE(available({&ring, &axis}));
    auto open_ring = ring;
    // Without the closing edge the ring's sides lie at y = -2, x = 3 and y = 2, out of reach of
    // the axis.
    open_ring.closed = false;
    EXPECT_FALSE(available({&open_ring, &axis}));
    EXPECT_TRUE(available({&apart, &a, &b})) << "any pair, not only the first";
}

TEST(PlanCrossings, VeryManySegmentPairsCountWithoutATest) {
    // Two long polylines far apart: tested they do not cross; past the pair limit they are taken to.
    auto long_line = [](std::size_t segments, double y) {
        DesignPolyline p;
        for (std::size_t i = 0; i <= segments; ++i) p.verts.push_back(v(double(i), y));
        return p;
    };
    // 2 × 2000 × 2000 = 8 000 000 pairs: tested.
    const auto a = long_line(2000, 0), b = long_line(2000, 100);
    EXPECT_FALSE(available({&a, &b}));
    // 2 × 2001 × 2001 = 8 008 002: more than 8 000 001.
    const auto c = long_line(2001, 0), d = long_line(2001, 100);
    // These lines are 100 apart like the pair above, so a true answer can come only from the pair
    // limit.
    EXPECT_TRUE(available({&c, &d}));
}

// Random pairs of polylines with straight and bulged segments against shapely's intersection of the same
// shapes, arcs flattened finely: in general position two polylines meet exactly when a crossing can take a
// vertex.
TEST(PlanCrossings, RandomPolylinePairsAgreeWithShapely) {
    VANTRIC_REQUIRE_SHAPELY();
    std::mt19937_64 rng(18);
    std::uniform_real_distribution<double> coordinate(0.0, 10.0), bulge(-1.2, 1.2);
    std::bernoulli_distribution bulged(0.4), closed(0.25);
    std::uniform_int_distribution<int> count(2, 5);
    struct Pair {
        DesignPolyline a, b;
    };
    std::vector<Pair> pairs(300);
    std::vector<std::vector<Vec2>> flattened;
    for (Pair& pair : pairs) {
        for (DesignPolyline* p : {&pair.a, &pair.b}) {
            const int n = count(rng);
            for (int i = 0; i < n; ++i) p->verts.push_back(v(coordinate(rng), coordinate(rng), bulged(rng) ? bulge(rng) : 0.0));
            p->closed = n > 2 && closed(rng);
            std::vector<Vec2> points;
            for (std::size_t s = 0; s < polyline_segment_count(*p); ++s) {
                const PlanSegment g = polyline_segment(*p, s);
                const int steps = g.arc ? 512 : 1;
                // Each segment adds its start and inner points but not its end, which the next
                // segment supplies as its start; the last end is added after the loop. For a
                // closed polyline that end is the first vertex, so the outline given to shapely is
                // closed too.
                for (int k = 0; k < steps; ++k) {
                    const double t = double(k) / steps;
                    points.push_back(g.arc ? Vec2{g.centre.x + g.radius * std::cos(g.start_angle + g.sweep * t),
                                                  g.centre.y + g.radius * std::sin(g.start_angle + g.sweep * t)}
                                           : Vec2{g.start.x + t * (g.end.x - g.start.x), g.start.y + t * (g.end.y - g.start.y)});
                }
            }
            points.push_back(polyline_segment(*p, polyline_segment_count(*p) - 1).end);
            // Two consecutive entries make a pair, which the script relies on when it steps by
            // two.
            flattened.push_back(std::move(points));
        }
    }
    const std::string script = std::string(test::python_read_rings) + R"(
from shapely.geometry import LineString
lines = [LineString(r) for r in rings()]
print("".join("1" if lines[i].intersects(lines[i + 1]) else "0" for i in range(0, len(lines), 2)))
)";
    const auto out = vantric::testing::python_output(script, test::ring_input(flattened));
    ASSERT_TRUE(out);
    std::istringstream read(*out);
    std::string expected;
    read >> expected;
    // The script prints one character per pair without spaces, so a single read takes them all; a
    // short answer stops here before it is indexed.
    ASSERT_EQ(expected.size(), pairs.size());
    int crossing = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(i);
        crossing += expected[i] == '1';
        EXPECT_EQ(available({&pairs[i].a, &pairs[i].b}), expected[i] == '1');
    }
    // Both answers occur often enough for the comparison to mean something.
    EXPECT_GT(crossing, 60);
    EXPECT_LT(crossing, 240);
}

}  // namespace
}  // namespace vantric::model
