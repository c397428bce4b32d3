#include <cmath>
#include <numbers>
#include <sstream>

#include <gtest/gtest.h>

#include "rendering/graphics/polyline_chamfer.h"
#include "support/test_support.h"

namespace vantric::rendering::graphics {
namespace {

using model::PolyVertex;
using model::Vec3;

// The counter-clockwise square of side 10; vertex 2 is the corner at (10, 10).
std::vector<PolyVertex> square(double z_at_corner = 0.0) {
    return {{{0, 0, 0}}, {{10, 0, 0}}, {{10, 10, z_at_corner}}, {{0, 10, 0}}};
}

std::vector<PolyVertex> chamfered(const std::vector<PolyVertex>& v, std::size_t corner, std::uint32_t n, double r) {
    auto out = chamfer_polyline_corner(v, corner, n, r);
    EXPECT_TRUE(out) << out.error().message();
    return out.value_or(std::vector<PolyVertex>{});
}

double plan_distance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(PolylineChamfer, OneSegmentCutsTheCornerStraight) {
    const auto out = chamfered(square(), 2, 1, 2.0);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_NEAR(out[2].pos.x, 10.0, 1e-12);
    EXPECT_NEAR(out[2].pos.y, 8.0, 1e-12);  // 2 back along the edge towards the previous vertex
    EXPECT_NEAR(out[3].pos.x, 8.0, 1e-12);  // 2 along the edge towards the next
    EXPECT_NEAR(out[3].pos.y, 10.0, 1e-12);
    EXPECT_EQ(out[1], square()[1]);
    EXPECT_EQ(out[4], square()[3]);
    // No segments counts as one.
    EXPECT_EQ(chamfered(square(), 2, 0, 2.0), out);
}

TEST(PolylineChamfer, EightSegmentsLieOnAQuarterCircleTangentToBothEdges) {
    const auto out = chamfered(square(), 2, 8, 2.0);
    ASSERT_EQ(out.size(), 4u + 8u);
    const Vec3 centre{8, 8, 0};
    for (std::size_t i = 2; i <= 10; ++i) {
        EXPECT_NEAR(plan_distance(out[i].pos, centre), 2.0, 1e-12) << i;
        EXPECT_EQ(out[i].bulge, 0.0);
        // On the corner's side of the centre: the fillet bulges towards the corner.
        EXPECT_GE(out[i].pos.x, 8.0 - 1e-12);
        EXPECT_GE(out[i].pos.y, 8.0 - 1e-12);
    }
    EXPECT_NEAR(out[2].pos.y, 8.0, 1e-12);
    EXPECT_NEAR(out[10].pos.x, 8.0, 1e-12);
}

TEST(PolylineChamfer, TheRadiusKeepsTangentPointsInsideShortEdges) {
    // The edge to the next vertex is 4 long: the radius is lowered to 0.499 × 4 × tan 45°.
    const std::vector<PolyVertex> v{{{0, 0, 0}}, {{10, 0, 0}}, {{10, 4, 0}}, {{0, 4, 0}}};
    const auto out = chamfered(v, 1, 1, 3.0);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_NEAR(plan_distance(out[1].pos, v[1].pos), 1.996, 1e-12);
    EXPECT_NEAR(plan_distance(out[2].pos, v[1].pos), 1.996, 1e-12);
}

TEST(PolylineChamfer, InputsThatCannotBeChamferedComeBackUnchanged) {
    struct Case {
        std::string name;
        std::vector<PolyVertex> vertices;
        std::size_t corner;
        double radius;
    };
    const Case cases[] = {
        {"radius at the limit", square(), 2, 1e-12},
        {"radius not a number", square(), 2, std::nan("")},
        {"two vertices", {{{0, 0, 0}}, {{1, 0, 0}}}, 1, 1.0},
        {"corner index past the end", square(), 4, 1.0},
        {"straight-through vertex", {{{0, 0, 0}}, {{5, 0, 0}}, {{10, 0, 0}}, {{5, 5, 0}}}, 1, 1.0},
        {"zero-length edge", {{{0, 0, 0}}, {{5, 0, 0}}, {{5, 0, 3}}, {{5, 5, 0}}}, 1, 1.0},
        {"empty", {}, 0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = chamfer_polyline_corner(c.vertices, c.corner, 4, c.radius);
        ASSERT_TRUE(out);
        EXPECT_EQ(*out, c.vertices);
    }
}

TEST(PolylineChamfer, HeightsRunAlongBothEdgesOfAClimbingCorner) {
    const auto out = chamfered(square(4.0), 2, 4, 2.0);
    // 2 of the edges' 10 back from the corner at height 4: 4 + (0 − 4) × 2 / 10 on both sides.
    EXPECT_NEAR(out[2].pos.z, 3.2, 1e-12);
    EXPECT_NEAR(out[6].pos.z, 3.2, 1e-12);
    const auto steep = chamfered({{{0, 0, 0}}, {{10, 0, 0}}, {{10, 10, 5}}, {{0, 10, 10}}}, 2, 4, 2.0);
    EXPECT_NEAR(steep[2].pos.z, 4.0, 1e-12);  // 5 + (0 − 5) × 0.2
    EXPECT_NEAR(steep[6].pos.z, 6.0, 1e-12);  // 5 + (10 − 5) × 0.2
    for (int i = 3; i < 6; ++i) EXPECT_NEAR(steep[i].pos.z, 4.0 + 0.5 * (i - 2), 1e-12);
}

TEST(PolylineChamfer, ACornerNextToAnArcIsRefusedAndFarArcsAreKept) {
    // An arc elsewhere keeps its bulge.
    auto far_arc = square();
    far_arc[0].bulge = 0.3;
    const auto out = chamfered(far_arc, 2, 2, 1.0);
    EXPECT_EQ(out[0].bulge, 0.3);
    // The segment into the corner or out of it is an arc: chamfering would bend the arc, so it is refused.
    for (std::size_t arc_vertex : {1u, 2u}) {
        SCOPED_TRACE(arc_vertex);
        auto v = square();
        v[arc_vertex].bulge = 0.2;
        auto refused = chamfer_polyline_corner(v, 2, 4, 1.0);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), chamfer_arc_refusal);
    }
}

TEST(PolylineChamfer, FilletedSquareIsASimplePolygonOfTheExpectedAreaForShapely) {
    VANTRIC_REQUIRE_PYTHON_MODULES("shapely");
    for (std::uint32_t n : {1u, 3u, 8u, 32u}) {
        SCOPED_TRACE(n);
        const auto out = chamfered(square(), 2, n, 2.0);
        std::ostringstream input;
        input.precision(17);
        for (const auto& v : out) input << v.pos.x << " " << v.pos.y << "\n";
        auto result = vantric::testing::python_output(R"(
import sys
from shapely.geometry import Polygon
data = [float(x) for x in sys.stdin.read().split()]
poly = Polygon(list(zip(data[0::2], data[1::2])))
print(int(poly.is_valid), repr(poly.area))
)",
                                                               input.str());
        ASSERT_TRUE(result);
        std::istringstream read(*result);
        int valid = 0;
        double area = 0;
        read >> valid >> area;
        EXPECT_EQ(valid, 1);
        // The 2 × 2 corner square loses what lies outside the fan of n pieces from the fillet centre.
        const double expected = 96.0 + 2.0 * n * std::sin(std::numbers::pi / (2.0 * n));
        EXPECT_NEAR(area, expected, 1e-9);
    }
}

}  // namespace
}  // namespace vantric::rendering::graphics
