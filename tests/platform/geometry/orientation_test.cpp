#include "platform/geometry/orientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <vector>

namespace vantric::platform::geometry {
namespace {

// Points a few units in the last place off the line y = x: plain floating point gets many of these signs
// wrong; the filter hands them to exact arithmetic.
TEST(Orientation, SignsNearTheLineAreExact) {
    const double u = std::ldexp(1.0, -53);
    const Point2 q{12, 12}, r{24, 24};
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 64; ++j) {
            const Point2 p{0.5 + i * u, 0.5 + j * u};
            // p lies above the line exactly when its y exceeds its x; the turn p, q, r is then counter-clockwise.
            const int expected = j > i ? 1 : (j < i ? -1 : 0);
            ASSERT_EQ(orient2d_sign(p, q, r), expected) << i << " " << j;
            const double value = orient2d(p, q, r);
            ASSERT_EQ((value > 0) - (value < 0), expected) << i << " " << j;
        }
    }
    EXPECT_EQ(orient2d_sign({0, 0}, {1, 0}, {0, 1}), 1);
    EXPECT_EQ(orient2d({0, 0}, {1, 0}, {0, 1}), 1.0);
}

// The one point-in-ring rule of the model, the surface merge and the tessellator. The mine-coordinate point
// lies a hair west of the quad's sloped west edge, on the line as the interpolated crossing x rounds it:
// reading the side off that rounded x counted it inside.
TEST(PointInRing, HalfOpenEdgesAndExactSidesDecideTheInside) {
    const std::vector<Point2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<Point2> clockwise(square.rbegin(), square.rend());
    const std::vector<Point2> through_vertex{{0, 0}, {10, 5}, {0, 10}};   // the ray from (2, 5) meets a vertex
    const std::vector<Point2> touching_apex{{0, 0}, {10, 0}, {5, 5}};     // the ray from (1, 5) grazes the apex
    const std::vector<Point2> mine{{512345.678, 7012345.125}, {512360.0, 7012345.125}, {512360.0, 7012398.875},
                                   {512349.321, 7012398.875}};
    const std::vector<Point2> two_points{{0, 0}, {10, 10}}, none;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Point2> through_vertex_nan{{0, 0}, {10, nan}, {0, 10}};  // its edges at the NaN count for nothing
    struct Case {
        const char* what;
        const std::vector<Point2>& ring;
        Point2 point;
        bool inside;
    } cases[] = {
        {"centre", square, {5, 5}, true},
        {"east of it", square, {15, 5}, false},
        {"west of it", square, {-1, 5}, false},
        {"on the bottom edge", square, {5, 0}, true},  // half-open: the lower boundary belongs inside
        {"on the top edge", square, {5, 10}, false},
        {"a vertex at the point's height counts once", through_vertex, {2, 5}, true},
        {"an apex touching the ray counts twice or not at all", touching_apex, {1, 5}, false},
        {"a hair west of a sloped edge at mine coordinates", mine, {512346.43984466675, 7012356.3655025633}, false},
        {"well inside at mine coordinates", mine, {512355.0, 7012370.0}, true},
        {"a NaN height", square, {5, nan}, false},
        {"a NaN vertex height", through_vertex_nan, {2, 5}, false},
        {"two points enclose nothing", two_points, {5, 5}, false},
        {"no points", none, {0, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(point_in_ring(c.point, c.ring), c.inside) << c.what;
        if (&c.ring == &square) {
            EXPECT_EQ(point_in_ring(c.point, clockwise), c.inside) << c.what << ", clockwise";
        }
    }
}

// The one ring area of the model, the surface edits and the tessellator, for any point record. The sliver at
// mine coordinates has an area of 5e-5 m²; a shoelace taken about the origin gives it none at all.
TEST(RingArea, TwiceTheSignedAreaAboutTheFirstPoint) {
    struct Case {
        const char* what;
        std::vector<Point2> ring;
        double twice_area;
    } cases[] = {
        {"counter-clockwise square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2.0},
        {"clockwise square", {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, -2.0},
        {"triangle", {{0, 0}, {4, 0}, {0, 3}}, 12.0},
        {"with its first point repeated at the end", {{0, 0}, {4, 0}, {0, 3}, {0, 0}}, 12.0},
        {"a bow tie's lobes cancel", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 0.0},
        {"points on one line", {{0, 0}, {1, 1}, {3, 3}}, 0.0},
        {"two points", {{0, 0}, {5, 5}}, 0.0},
        {"no points", {}, 0.0},
        {"sliver at mine coordinates", {{500000, 7000000}, {500100, 7000000}, {500050, 7000000.000001}},
         0.00010002404451370239},
        {"the sliver clockwise", {{500050, 7000000.000001}, {500100, 7000000}, {500000, 7000000}},
         -0.00010002404451370239},
    };
    struct Survey {
        double x, y, z;
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(twice_signed_area(c.ring), c.twice_area, 1e-15) << c.what;
        std::vector<Survey> survey;
        for (const Point2& p : c.ring) survey.push_back({p[0], p[1], 100.0});
        const double through_record =
            twice_signed_area(std::span<const Survey>(survey), [](const Survey& p) { return Point2{p.x, p.y}; });
        EXPECT_EQ(through_record, twice_signed_area(c.ring)) << c.what;
    }
}

}  // namespace
}  // namespace vantric::platform::geometry
