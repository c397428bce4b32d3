// Object coordinate systems, arcs kept as bulges or tessellated, circles and bulge segments.
#include <gtest/gtest.h>

#include <cmath>

#include "dxf_test_support.h"

namespace vantric::formats::dxf {

using model::PolyVertex;
using model::Vec3;
namespace {

using test::convert;
using test::operator+;
using test::num;
using test::Pairs;
using test::point3;
using test::TestDrawing;

// Checks how arcs, circles and bulge segments come out of the conversion under different
// coordinate systems and scales. Small drawings are put together from group code pairs by arc and
// scaled_block, run through convert, and read back as polylines. Where a transform keeps circles
// round, an arc must stay two vertices with a bulge; elsewhere it must become straight segments
// whose vertices lie on the transformed curve. The matrix functions and the tessellation of a
// single segment are also called directly.
void expect_near(const Vec3& a, const Vec3& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(DxfFrames, ObjectCoordinateSystemOfExtrusions) {
    // An extrusion along +z of another length, a zero one and one with a NaN must all give exactly
    // the identity, so a bad normal leaves the coordinates as they are.
    for (Vec3 identity : {Vec3{0, 0, 1}, Vec3{0, 0, 0}, Vec3{0, 0, 5}, Vec3{NAN, 0, 1}}) {
        Mat4 m = ocs_from_extrusion(identity);
        EXPECT_EQ(m.m, Mat4::identity().m);
    }
    Mat4 down = ocs_from_extrusion({0, 0, -1});
    // An extrusion pointing down flips x and z and keeps y, so the system stays right-handed.
    expect_near(down.direction({1, 0, 0}), {-1, 0, 0});
    expect_near(down.direction({0, 1, 0}), {0, 1, 0});
    // The result doubles as the factor for the bulge: -1 because the plan is mirrored and the arc
    // turns the other way.
    EXPECT_EQ(transform_keeps_arcs(down), -1.0);
    // A tilted system: axes orthonormal, z along the extrusion.
    Mat4 tilted = ocs_from_extrusion({0.3, -0.4, 0.8});
    Vec3 ax = tilted.direction({1, 0, 0}), az = tilted.direction({0, 0, 1});
    EXPECT_NEAR(ax.x * az.x + ax.y * az.y + ax.z * az.z, 0.0, 1e-12);
    EXPECT_FALSE(transform_keeps_arcs(tilted));
    EXPECT_FALSE(transform_keeps_arcs(Mat4::scale(2, 1, 1)));
    // Turning and scaling x and y alike keep circles round in plan; the differing z factor does
    // not matter.
    EXPECT_EQ(transform_keeps_arcs(Mat4::rotation_z(1.0) * Mat4::scale(3, 3, 1)), 1.0);
}

// Centre at the origin, angles in degrees. The extra pairs go at the end, which lets a caller add
// an extrusion.
Pairs arc(double r, double start, double end, Pairs extra = {}) {
    return Pairs{{0, "ARC"}, {8, "Pit"}} + point3(10, 0, 0, 0) + Pairs{{40, num(r)}, {50, num(start)}, {51, num(end)}} + extra;
}

TEST(DxfFrames, ArcsStayArcsUnderSimilarityTransforms) {
    struct Case {
        const char* name;
        Pairs entity;
        Vec3 first, last;
        double bulge;
    };
    // The bulge is tan(sweep / 4): 90 degrees give tan(pi/8), about 0.414, and 350 to 10 sweeps 20
    // degrees through zero, giving tan(pi/36). The mirrored case turns (10,0) into (-10,0) and
    // changes the sign of the bulge.
    const Case cases[] = {
        {"quarter arc", arc(10, 0, 90), {10, 0, 0}, {0, 10, 0}, std::tan(M_PI / 8)},
        {"through zero", arc(10, 350, 10), {10 * std::cos(-M_PI / 18), 10 * std::sin(-M_PI / 18), 0},
         {10 * std::cos(M_PI / 18), 10 * std::sin(M_PI / 18), 0}, std::tan(M_PI / 36)},
        {"mirrored by its extrusion", arc(10, 0, 90, point3(210, 0, 0, -1)), {-10, 0, 0}, {0, 10, 0},
         -std::tan(M_PI / 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = convert({test::layer("Pit"), {}, c.entity});
        ASSERT_EQ(result.database.objects.size(), 1u);
        const auto& p = result.polyline(0);
        ASSERT_EQ(p.verts.size(), 2u);
        EXPECT_FALSE(p.closed);
        expect_near(p.verts[0].pos, c.first);
        expect_near(p.verts[1].pos, c.last);
        EXPECT_NEAR(p.verts[0].bulge, c.bulge, 1e-12);
        // A bulge belongs to the segment that starts at its vertex, and no segment starts at the
        // end of an open polyline.
        EXPECT_EQ(p.verts[1].bulge, 0.0);
    }
    // Radii that are zero, negative or NaN yield no object.
    auto invalid = convert({test::layer("Pit"), {}, arc(0, 0, 90) + arc(-1, 0, 90) + arc(NAN, 0, 90)});
    EXPECT_TRUE(invalid.database.objects.empty());
    // A full-turn arc becomes a whole circle of two half arcs.
    auto full = convert({test::layer("Pit"), {}, arc(2, 45, 405)});
    ASSERT_EQ(full.database.objects.size(), 1u);
    EXPECT_TRUE(full.polyline(0).closed);
    EXPECT_EQ(full.polyline(0).verts[0].bulge, 1.0);
    // The circle starts at 45 degrees, so its second vertex lies opposite at 225 degrees: 2 *
    // cos(225°) is -sqrt(2).
    expect_near(full.polyline(0).verts[1].pos, {-std::sqrt(2.0), -std::sqrt(2.0), 0});
}

// A block holding `content`, inserted once with the scale factors given.
TestDrawing scaled_block(const Pairs& content, double sx, double sy) {
    // Base point and insertion point are both the origin, so a point (x, y) of the content ends up
    // at (sx * x, sy * y).
    return {test::layer("Pit"),
            Pairs{{0, "BLOCK"}, {2, "B"}, {10, "0"}, {20, "0"}, {30, "0"}} + content + Pairs{{0, "ENDBLK"}},
            Pairs{{0, "INSERT"}, {8, "Pit"}, {2, "B"}, {10, "0"}, {20, "0"}, {30, "0"}, {41, num(sx)}, {42, num(sy)}}};
}

TEST(DxfFrames, ArcsAreTessellatedUnderNonUniformScale) {
    auto arcs = convert(scaled_block(arc(10, 0, 90), 2, 1));
    ASSERT_EQ(arcs.database.objects.size(), 1u);
    const auto& a = arcs.polyline(0);
    ASSERT_EQ(a.verts.size(), 106u);  // ceil(10 * pi/2 / 0.15) = 105 segments
    expect_near(a.verts.front().pos, {20, 0, 0});
    expect_near(a.verts.back().pos, {0, 10, 0});
    for (const auto& v : a.verts) {
        EXPECT_EQ(v.bulge, 0.0);
        // Radius 10 scaled by 2 and 1 gives half axes of 20 and 10. Every vertex has to lie on
        // that ellipse itself, not merely near it.
        EXPECT_NEAR(v.pos.x * v.pos.x / 400 + v.pos.y * v.pos.y / 100, 1.0, 1e-12);
    }

    auto circle = convert(scaled_block(Pairs{{0, "CIRCLE"}, {8, "Pit"}, {10, "0"}, {20, "0"}, {40, "1"}}, 2, 1));
    const auto& c = circle.polyline(0);
    EXPECT_TRUE(c.closed);
    // 2 * pi / 0.15 is 41.9, rounded up to 42 segments; as the polyline is closed, the first
    // vertex is not repeated at the end.
    ASSERT_EQ(c.verts.size(), 42u);
    expect_near(c.verts[0].pos, {0, -1, 0});

    // Bulge 1 from (0,0) to (2,0) under a non-uniform scale: a half circle below the chord in 33 points.
    auto bulge = convert(scaled_block(Pairs{{0, "LWPOLYLINE"}, {8, "Pit"}, {10, "0"}, {20, "0"}, {42, "1"},
                                           {10, "2"}, {20, "0"}},
                                     1, 2));
    const auto& b = bulge.polyline(0);
    ASSERT_EQ(b.verts.size(), 33u);
    // The middle of 33 points: (1,-1) on the unscaled half circle, with y doubled.
    expect_near(b.verts[16].pos, {1, -2, 0});
    expect_near(b.verts[32].pos, {2, 0, 0});
}

TEST(DxfFrames, CirclesAndClosingVertices) {
    TestDrawing drawing{test::layer("Pit"), {},
                        Pairs{{0, "CIRCLE"}, {8, "Pit"}, {10, "0"}, {20, "0"}, {40, "1"}} +
                            Pairs{{0, "LWPOLYLINE"}, {8, "Pit"}, {10, "0"}, {20, "0"}, {10, "10"}, {20, "0"},
                                  {10, "10"}, {20, "10"}, {10, "0"}, {20, "0"}} +
                            Pairs{{0, "LWPOLYLINE"}, {8, "Pit"}, {10, "1"}, {20, "1"}, {10, "1"}, {20, "1"}} +
                            Pairs{{0, "LWPOLYLINE"}, {8, "Pit"}, {70, "1"}, {10, "0"}, {20, "0"}, {10, "4"}, {20, "0"}} +
                            Pairs{{0, "LWPOLYLINE"}, {8, "Pit"}, {38, "3"}, {10, "1"}, {20, "2"}, {10, "4"}, {20, "2"},
                                  {210, "0"}, {220, "0"}, {230, "-1"}}};
    auto result = convert(drawing);
    ASSERT_EQ(result.database.objects.size(), 5u);
    const auto& circle = result.polyline(0);
    EXPECT_TRUE(circle.closed);  // two half arcs: a closed two-vertex polyline that stays closed
    ASSERT_EQ(circle.verts.size(), 2u);
    EXPECT_EQ(circle.verts[0].pos, (Vec3{1, 0, 0}));
    EXPECT_EQ(circle.verts[1].pos, (Vec3{-1, 0, 0}));
    EXPECT_EQ(circle.verts[0].bulge, 1.0);
    EXPECT_EQ(circle.verts[1].bulge, 1.0);
    const auto& ring = result.polyline(1);
    // The fourth vertex repeats the first, so it is dropped and the polyline closed instead.
    EXPECT_TRUE(ring.closed);
    EXPECT_EQ(ring.verts.size(), 3u);
    // Here too the last point equals the first, but dropping it would leave a single vertex, so
    // both stay and the line remains open.
    EXPECT_FALSE(result.polyline(2).closed);
    EXPECT_EQ(result.polyline(2).verts.size(), 2u);
    EXPECT_FALSE(result.polyline(3).closed);  // closed, two points, no arc: opened by the import
    // The elevation of 3 is a height along the extrusion. Pointing down, it turns (1,2,3) into
    // (-1,2,-3).
    expect_near(result.polyline(4).verts[0].pos, {-1, 2, -3});
}

TEST(DxfFrames, VerticalChordIsStraight) {
    std::vector<PolyVertex> out;
    // The two ends share x and y, so the chord has no length in plan for the bulge to bend.
    tessellate_dxf_bulge_segment(out, {0, 0, 0}, {0, 0, 5}, TransformStack{}, 1.0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].pos, (Vec3{0, 0, 5}));
}

}  // namespace
}  // namespace vantric::formats::dxf
