// Ellipse and spline sampling.
#include <gtest/gtest.h>

#include <cmath>

#include "dxf_test_support.h"

namespace vantric::formats::dxf {

using model::DesignPolyline;
using model::Vec3;
namespace {

using test::convert;
using test::operator+;
using test::num;
using test::Pairs;
using test::point3;

// Feeds ELLIPSE and SPLINE entities through convert and checks the polylines sampled from them:
// vertex counts, end points, direction and closure. The builders here emit group pairs that are
// joined with + into one drawing, and entities that cannot be sampled leave no object, so later
// ones move up an index. Expected counts follow from a sampling step of 0.15 drawing units.
Pairs ellipse(double mx, double my, double ratio, double start, double end) {
    return Pairs{{0, "ELLIPSE"}, {8, "Pit"}} + point3(10, 0, 0, 0) + point3(11, mx, my, 0) +
           Pairs{{40, num(ratio)}, {41, num(start)}, {42, num(end)}};
}

TEST(DxfCurves, SamplesEllipses) {
    // The second ellipse has equal start and end parameters, which means a full turn, not an empty
    // arc.
    auto full = convert({test::layer("Pit"), {}, ellipse(10, 0, 0.5, 0, 2 * M_PI) + ellipse(10, 0, 0.5, 0, 0)});
    ASSERT_EQ(full.database.objects.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& p = full.polyline(i);
        EXPECT_TRUE(p.closed);
        // The sweep times the major radius over the step is 2 * pi * 10 / 0.15 = 418.9, rounded up
        // to 419 pieces. A closed polyline does not repeat its first vertex, so there are as many
        // vertices as pieces.
        ASSERT_EQ(p.verts.size(), 419u);
        EXPECT_EQ(p.verts[0].pos, (Vec3{10, 0, 0}));
    }
    // A major axis of zero length gives no direction or size to sample, so no object is made.
    EXPECT_TRUE(convert({test::layer("Pit"), {}, ellipse(0, 0, 0.5, 0, 1)}).database.objects.empty());
}

TEST(DxfCurves, EllipseWithEndBelowStartRunsCounterClockwiseThroughZero) {
    auto result = convert({test::layer("Pit"), {}, ellipse(10, 0, 0.5, 4.0, 1.0)});
    ASSERT_EQ(result.database.objects.size(), 1u);
    const auto& p = result.polyline(0);
    EXPECT_FALSE(p.closed);
    // The end lies below the start, so a full turn is added: 1 - 4 + 2 * pi = 3.283. That makes
    // ceil(218.9) = 219 pieces and, as the arc is open, 220 vertices.
    const double sweep = 2 * M_PI - 3.0;
    ASSERT_EQ(p.verts.size(), static_cast<std::size_t>(std::ceil(sweep * 10 / 0.15)) + 1);
    auto at = [](double t) { return Vec3{10 * std::cos(t), 5 * std::sin(t), 0}; };
    for (std::size_t i : {std::size_t{0}, p.verts.size() / 2, p.verts.size() - 1}) {
        double t = 4.0 + sweep * static_cast<double>(i) / static_cast<double>(p.verts.size() - 1);
        EXPECT_NEAR(p.verts[i].pos.x, at(t).x, 1e-9) << i;
        EXPECT_NEAR(p.verts[i].pos.y, at(t).y, 1e-9) << i;
    }
    // Counter-clockwise: the signed area swept around the centre is positive.
    double area = 0;
    for (std::size_t i = 0; i + 1 < p.verts.size(); ++i)
        area += p.verts[i].pos.x * p.verts[i + 1].pos.y - p.verts[i + 1].pos.x * p.verts[i].pos.y;
    EXPECT_GT(area, 0);
}

// The extra groups go ahead of the control points; they carry knots (40), weights (41) or flags
// (70).
Pairs spline(int degree, const std::vector<Vec3>& cps, const Pairs& extra = {}) {
    Pairs out{{0, "SPLINE"}, {8, "Pit"}, {71, std::to_string(degree)}};
    out = out + extra;
    for (const Vec3& c : cps) out = out + point3(10, c.x, c.y, c.z);
    return out;
}

std::vector<Vec3> positions(const DesignPolyline& p) {
    std::vector<Vec3> out;
    for (const auto& v : p.verts) out.push_back(v.pos);
    return out;
}

TEST(DxfCurves, SamplesNurbsSplinesWithRepairedKnotsAndWeights) {
    const std::vector<Vec3> four{{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}};
    const std::vector<Vec3> three{{0, 0, 0}, {2, 4, 0}, {4, 0, 0}};
    // The splines keep this order as objects 0 to 6. Objects 0 and 4 are the plain cubic and
    // quadratic that the repaired variants are compared with, exactly and vertex by vertex.
    auto result = convert({test::layer("Pit"), {},
                           spline(3, four) +
                               spline(3, four, {{40, "0"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"}, {40, "1"}}) +
                               spline(3, four, {{40, "0"}, {40, "0"}, {40, "0.7"}, {40, "0.2"}, {40, "1"}, {40, "1"}, {40, "1"}, {40, "1"}}) +
                               spline(5, three) + spline(2, three) +
                               spline(2, three, {{41, "1"}, {41, "0"}, {41, "1"}}) +
                               spline(3, four, {{70, "1"}})});
    ASSERT_EQ(result.database.objects.size(), 7u);
    const auto base = positions(result.polyline(0));
    EXPECT_EQ(base.front(), four.front());
    EXPECT_EQ(base.back(), four.back());
    EXPECT_EQ(positions(result.polyline(1)), base);  // the clamped knots written out
    EXPECT_EQ(positions(result.polyline(2)), base);  // decreasing knots replaced by clamped ones
    EXPECT_EQ(positions(result.polyline(3)), positions(result.polyline(4)));  // degree limited to 2
    EXPECT_EQ(positions(result.polyline(5)), positions(result.polyline(4)));  // a zero weight: all weights 1
    // Degree 2 on three points with clamped knots is a quadratic Bezier: its middle is (2, 2).
    const auto quad = positions(result.polyline(4));
    // An odd vertex count puts one sample exactly at the middle parameter. There the curve is (P0
    // + 2 * P1 + P2) / 4, so y is (0 + 8 + 0) / 4 = 2.
    ASSERT_EQ(quad.size() % 2, 1u);
    EXPECT_NEAR(quad[quad.size() / 2].x, 2.0, 1e-12);
    EXPECT_NEAR(quad[quad.size() / 2].y, 2.0, 1e-12);
    const auto& closed = result.polyline(6);
    EXPECT_TRUE(closed.closed);
    // The closed spline has one vertex fewer than the open one over the same control points,
    // because the closed flag supplies the last edge.
    EXPECT_EQ(closed.verts.size() + 1, base.size());
}

TEST(DxfCurves, SamplesFitPointSplines) {
    auto fit = [](const std::vector<Vec3>& points, const Pairs& extra = {}) {
        Pairs out{{0, "SPLINE"}, {8, "Pit"}, {71, "3"}};
        out = out + extra;
        for (const Vec3& p : points) out = out + point3(11, p.x, p.y, p.z);
        return out;
    };
    auto result = convert({test::layer("Pit"), {},
                           fit({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}) + fit({{5, 5, 5}}) + fit({{5, 5, 5}}, {{70, "1"}}) +
                               fit({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{70, "1"}})});
    // The two splines with a single fit point give nothing, whether flagged closed or not, so the
    // loop is object 1.
    ASSERT_EQ(result.database.objects.size(), 2u);
    const auto line = positions(result.polyline(0));
    // 15 vertices are 14 pieces over a length of 2, about 0.143 each and so within the 0.15 step.
    ASSERT_EQ(line.size(), 15u);
    EXPECT_EQ(line.back(), (Vec3{2, 0, 0}));
    // Fit points on one straight line must not make the curve swing sideways.
    for (const Vec3& p : line) EXPECT_NEAR(p.y, 0.0, 1e-15);
    const auto& loop = result.polyline(1);
    EXPECT_TRUE(loop.closed);
    EXPECT_EQ(loop.verts.front().pos, (Vec3{0, 0, 0}));
}

}  // namespace
}  // namespace vantric::formats::dxf
