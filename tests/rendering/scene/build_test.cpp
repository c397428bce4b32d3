/*
 * Checks how lines, discs, round joins, markers and polylines are turned into stroke vertices and
 * indices. A test draws into a Lists through a StrokeBatch that writes to its two vectors, then
 * reads those vectors back. Geometry is checked in pixels, with a PlanView that projects world
 * points and expands stroke vertices; structure is checked by counting, where screen_space 0 marks
 * segment corners and 1 marks fan vertices. The later tests compare whole polylines with the same
 * polylines drawn in ranges, and with the reservations computed for them.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "model/polyline_geometry.h"
#include "rendering/scene/build.h"
#include "stroke_expansion.h"

namespace vantric::rendering::scene {
namespace {

using model::PolyVertex;
using model::Vec3;
using testing::Pixel;
using testing::PlanView;

constexpr Vec4 red{1, 0, 0, 1};

// Owns the output of a drawing. A batch made from it writes into these vectors, so the Lists has
// to outlive the batch, and further pushes append to what is there.
struct Lists {
    std::vector<StrokeVertex> vertices;
    std::vector<std::uint32_t> indices;
    StrokeBatch batch(float scale = 1.0f, Vec3 origin = {}) { return {vertices, indices, origin, scale, {}}; }
    std::size_t triangles() const { return indices.size() / 3; }
};

double distance(Pixel a, Pixel b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The half width is width × scale / 2, but at least half a pixel: 3 × 2 / 2 gives 3, while 0.2 × 1
// / 2 = 0.1 and a zero width both come out as 0.5.
TEST(StrokeBuild, SegmentCornersLieHalfTheWidthEitherSideOfTheLine) {
    struct Case {
        std::string name;
        float width, scale, expected_half;
    };
    const Case cases[] = {
        {"thinner than a pixel is drawn one pixel wide", 0.2f, 1.0f, 0.5f},
        {"points scaled to pixels", 3.0f, 2.0f, 3.0f},
        {"zero width", 0.0f, 1.5f, 0.5f},
    };
    const PlanView view;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lists l;
        auto batch = l.batch(c.scale);
        const Vec3 a{1, 2, 0}, b{4, 6, 0};  // 50 px long at 10 px a unit
        push_world_line_segment(batch, a, b, red, c.width);
        ASSERT_EQ(l.vertices.size(), 4u);
        // Corners 0 and 1 belong to the start, 2 and 3 to the end, and the triangles share the
        // diagonal from 0 to 3.
        ASSERT_EQ(l.indices, (std::vector<std::uint32_t>{1, 0, 3, 0, 2, 3}));
        // Each corner sits h from its end, perpendicular to the line on screen.
        const Pixel pa = view.project({1, 2, 0}), pb = view.project({4, 6, 0});
        for (int i = 0; i < 4; ++i) {
            const Pixel corner = view.expand(l.vertices[i]);
            const Pixel end = i < 2 ? pa : pb;
            EXPECT_NEAR(distance(corner, end), c.expected_half, 1e-5);
            // A zero dot product with the line's direction means the corner is displaced purely
            // sideways. The area below then rules out two corners of one end on the same side.
            EXPECT_NEAR((corner.x - end.x) * (pb.x - pa.x) + (corner.y - end.y) * (pb.y - pa.y), 0.0, 1e-4);
            EXPECT_EQ(l.vertices[i].screen_space, 0.0f);
        }
        // The two triangles cover exactly the rectangle: length × full width, no overlap.
        EXPECT_NEAR(testing::covered_area(view, l.vertices, l.indices), 50.0 * 2.0 * c.expected_half, 1e-3);
    }
}

// Positions are stored as differences from the batch origin: 512345.375 − 512345.25 = 0.125 and
// 1201 − 1200 = 1. A float holds these exactly, so they are compared without a tolerance.
TEST(StrokeBuild, PositionsAreRelativeToTheSceneOriginAndDegenerateSegmentsAddNothing) {
    Lists l;
    const Vec3 origin{512345.25, 7012345.5, 1200.0};
    auto batch = l.batch(1.0f, origin);
    push_world_line_segment(batch, {512345.25 + 0.125, 7012345.5, 1201.0}, {512345.25 + 0.375, 7012345.5, 1201.0},
                            red, 1.0f);
    ASSERT_EQ(l.vertices.size(), 4u);
    // Survey coordinates as f32 would lose the eighth of a metre; relative to the origin they are exact.
    EXPECT_EQ(l.vertices[0].position, (rendering::Vec3{0.125f, 0.0f, 1.0f}));
    EXPECT_EQ(l.vertices[2].position, (rendering::Vec3{0.375f, 0.0f, 1.0f}));
    // A corner also carries the opposite end of its segment, because the direction on screen
    // depends on where both ends project.
    EXPECT_EQ(l.vertices[0].other_position, l.vertices[2].position);

    // The squared length is about 1e-18 against a limit of about 2.2e-16. So short a segment gives
    // no usable direction to set the width across.
    push_world_line_segment(batch, {1, 1, 1}, {1, 1, 1 + 1e-9}, red, 1.0f);  // |b − a|² below 2^-52
    // One vertex makes no segment even when closed, and an empty list is accepted too, so the
    // counts below are still those of the first segment.
    push_polyline_strokes(batch, std::vector<PolyVertex>{{{0, 0, 0}, 0}}, true, red, 1.0f);
    push_polyline_strokes(batch, {}, false, red, 1.0f);
    EXPECT_EQ(l.vertices.size(), 4u);
    EXPECT_EQ(l.indices.size(), 6u);
}

// Across the direction the size follows the scale, 1 × 2 / 2 = 1 px either side; the 6 px reach
// along it does not.
TEST(StrokeBuild, OffsetQuadIsARectangleAlignedWithItsDirection) {
    Lists l;
    auto batch = l.batch(2.0f);
    push_offset_stroke_quad(batch, {3, 3, 0}, {0, 1, 0}, red, 6.0f, 1.0f);  // h = 1 px, 6 px each way along +Y
    ASSERT_EQ(l.vertices.size(), 4u);
    const PlanView view;
    const Pixel centre = view.project({3, 3, 0});
    // The bounds start inside out, so the first corner sets both ends of each range.
    double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
    for (const auto& v : l.vertices) {
        EXPECT_EQ(v.position, (rendering::Vec3{3, 3, 0}));
        // The corners share one world point, so other_position is no far end here but a point one
        // direction step away, which orients the quad.
        EXPECT_EQ(v.other_position, (rendering::Vec3{3, 4, 0}));
        const Pixel p = view.expand(v);
        min_x = std::min(min_x, p.x - centre.x), max_x = std::max(max_x, p.x - centre.x);
        min_y = std::min(min_y, p.y - centre.y), max_y = std::max(max_y, p.y - centre.y);
    }
    EXPECT_NEAR(min_x, -1.0, 1e-9);
    EXPECT_NEAR(max_x, 1.0, 1e-9);
    EXPECT_NEAR(min_y, -6.0, 1e-9);
    EXPECT_NEAR(max_y, 6.0, 1e-9);
    EXPECT_NEAR(testing::covered_area(view, l.vertices, l.indices), 2.0 * 12.0, 1e-9);
}

// Disc and join are both fans around a centre vertex, but a disc has n + 1 vertices for n
// triangles and a join n + 2.
TEST(StrokeBuild, DiscsAndJoinsAreFansOfTheirRadius) {
    const PlanView view;
    Lists disc;
    auto batch = disc.batch(3.0f);
    push_screen_disc(batch, {1, 1, 1}, red, 7.0f);  // the radius is not scaled
    ASSERT_EQ(disc.vertices.size(), 17u);
    ASSERT_EQ(disc.triangles(), 16u);
    for (std::size_t i = 1; i < 17; ++i) {
        EXPECT_NEAR(distance(view.expand(disc.vertices[i]), view.project(disc.vertices[0].position)), 7.0, 1e-5);
        EXPECT_EQ(disc.vertices[i].screen_space, 1.0f);
    }
    // Sixteen equal wedges of the 16-gon inscribed in the circle.
    EXPECT_NEAR(testing::covered_area(view, disc.vertices, disc.indices), 8.0 * 49.0 * std::sin(std::numbers::pi / 8), 1e-4);

    struct Case {
        float width, scale;
        std::size_t vertices, triangles;
        double half;
    };
    // A join's radius is half the stroke's pixel width, with the same half-pixel minimum as a
    // segment, so it fits the line's end. The wedge count follows that width too: 4 × 1 and 2 × 2
    // are 4 px and take 8 wedges, 5 × 1 and 3 × 2 are wider and take 16.
    const Case joins[] = {{4.0f, 1.0f, 10, 8, 2.0}, {5.0f, 1.0f, 18, 16, 2.5}, {2.0f, 2.0f, 10, 8, 2.0},
                          {0.5f, 1.0f, 10, 8, 0.5}, {3.0f, 2.0f, 18, 16, 3.0}};
    for (const auto& c : joins) {
        SCOPED_TRACE(c.width);
        Lists l;
        auto b = l.batch(c.scale);
        push_stroke_round_join(b, {0, 0, 0}, red, c.width);
        EXPECT_EQ(l.vertices.size(), c.vertices);
        EXPECT_EQ(l.triangles(), c.triangles);
        // The expected area is that of a regular n-gon, n triangles of h² · sin(2π / n) / 2: for n
        // = 8 and h = 2 about 11.31.
        const double n = static_cast<double>(c.triangles);
        EXPECT_NEAR(testing::covered_area(view, l.vertices, l.indices),
                    0.5 * n * c.half * c.half * std::sin(2.0 * std::numbers::pi / n), 1e-4);
    }
}

// Two 17-vertex discs share the lists: vertices 0 and 17 are the centres, 1 and 18 the first rim
// points, and the second disc's indices start at 16 × 3 = 48.
TEST(StrokeBuild, VertexMarkerIsANearBlackDiscWithACore) {
    Lists l;
    auto batch = l.batch(2.0f);
    push_vertex_marker(batch, {5, 5, 5});
    ASSERT_EQ(l.vertices.size(), 34u);
    EXPECT_EQ(l.vertices[0].color, (Vec4{0.007f, 0.007f, 0.007f, 1.0f}));
    EXPECT_FLOAT_EQ(std::hypot(l.vertices[1].offset_px[0], l.vertices[1].offset_px[1]), 11.0f);
    EXPECT_FLOAT_EQ(std::hypot(l.vertices[18].offset_px[0], l.vertices[18].offset_px[1]), 8.0f);
    EXPECT_EQ(l.indices[48], 17u);  // the core is drawn after, over the outer disc
}

// Joins are the only fans with a centre vertex followed by rim vertices at one position: count them.
std::size_t join_count(const Lists& l) {
    std::size_t joins = 0;
    for (std::size_t i = 0; i < l.vertices.size(); ++i) {
        // A rim vertex is at least half a pixel from its centre, so a zero offset singles out the
        // centre and a fan counts once, however many wedges it has.
        if (l.vertices[i].screen_space == 1.0f && l.vertices[i].offset_px == rendering::Vec2{0, 0}) ++joins;
    }
    return joins;
}
// Counts quads, at four vertices apiece. An arc adds one per straight piece, so the result can
// exceed the number of polyline segments.
std::size_t segment_count(const Lists& l) {
    std::size_t n = 0;
    for (const auto& v : l.vertices) n += v.screen_space == 0.0f ? 1 : 0;
    return n / 4;
}

// A joint is rounded if an arc touches it or if the directions differ by more than the angle
// behind join_cosine. That angle lies between the two bend cases, as atan 0.176 ≈ 9.98° and atan
// 0.2126 ≈ 12.0°.
TEST(StrokeBuild, PolylineJoinsOnlyWhereItTurnsOrMeetsAnArc) {
    struct Case {
        std::string name;
        std::vector<PolyVertex> vertices;
        bool closed;
        std::size_t segments, joins;
    };
    // The arc case has 1 straight segment plus 16 pieces. Bulge 0.01 sweeps 4 · atan 0.01 ≈ 2.3°,
    // about 0.14° per piece, so its one join is at the shared vertex. In the last case the second
    // leg is vertical and has no length in plan, so the angle must be measured in space.
    const Case cases[] = {
        {"collinear open", {{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0, 0}}, {{5, 0, 0}}}, false, 3, 0},
        {"right angle", {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}}, false, 2, 1},
        {"a gentle 10° bend is not rounded", {{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0.176, 0}}}, false, 2, 0},
        {"a 12° bend is", {{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0.2126, 0}}}, false, 2, 1},
        {"closed square", {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}}, true, 4, 4},
        {"two vertices open: no joint", {{{0, 0, 0}}, {{1, 1, 0}}}, false, 1, 0},
        {"a straight joint next to an arc", {{{0, 0, 0}}, {{1, 0, 0}, 0.01}, {{2, 0, 0}}}, false, 1 + 16, 1},
        {"a turn in 3-D counts", {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 0, 1}}}, false, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lists l;
        auto batch = l.batch();
        push_polyline_strokes(batch, c.vertices, c.closed, red, 2.0f);
        EXPECT_EQ(segment_count(l), c.segments);
        EXPECT_EQ(join_count(l), c.joins);
    }
}

// A bulge is the tangent of a quarter of the swept angle, so 1 means 4 · atan 1 = 180°. Closing
// the polyline adds the second half, back to the start.
TEST(StrokeBuild, FullCircleOfTwoVerticesDrawsTwoHalfArcsJoinedAtBothVertices) {
    const std::vector<PolyVertex> circle{{{-1, 0, 0}, 1.0}, {{1, 0, 0}, 1.0}};
    Lists l;
    auto batch = l.batch();
    push_polyline_strokes(batch, circle, true, red, 2.0f);
    std::vector<Vec3> half{circle[0].pos};
    // The vector starts with the first point, so its final size is one more than the number of
    // pieces.
    model::tessellate_bulge_arc(half, circle[0].pos, circle[1].pos, 1.0, true);
    const std::size_t pieces = half.size() - 1;
    EXPECT_EQ(segment_count(l), 2 * pieces);
    // Each piece turns by π / pieces; an inner join only when that exceeds the join angle.
    const std::size_t inner = std::cos(std::numbers::pi / static_cast<double>(pieces)) < join_cosine ? pieces - 1 : 0;
    EXPECT_EQ(join_count(l), 2 + 2 * inner);
    // Every arc point is on the unit circle.
    for (const auto& v : l.vertices) EXPECT_NEAR(std::hypot(v.position[0], v.position[1]), 1.0, 1e-6);
}

TEST(StrokeBuild, ArcsWhosePiecesTurnSharplyGetJoinsBetweenPieces) {
    // 300° of a small circle: the fewest pieces (16) turn by 18.75° each, so each inner arc point is rounded.
    const double bulge = std::tan(300.0 / 4.0 * std::numbers::pi / 180.0);
    const PolyVertex from{{0, 0, 0}, bulge}, to{{0.05, 0, 0}, 0.0};
    Lists l;
    auto batch = l.batch();
    // This draws one segment on its own, without joins at its two ends, so 16 pieces have 15
    // joints between them.
    emit_segment_strokes(batch, from, to, red, bulge, 2.0f);
    EXPECT_EQ(segment_count(l), 16u);
    EXPECT_EQ(join_count(l), 15u);
    // A non-finite bulge is drawn straight.
    Lists straight;
    auto b2 = straight.batch();
    // The vertex still carries its finite bulge, so this also shows that the argument decides the
    // shape.
    emit_segment_strokes(b2, from, to, red, std::nan(""), 2.0f);
    EXPECT_EQ(segment_count(straight), 1u);
    EXPECT_EQ(join_count(straight), 0u);
}

// The triangles of a batch as sorted corner triples, for comparing geometry independent of its order.
std::vector<std::array<float, 9>> triangle_set(const Lists& l) {
    std::vector<std::array<float, 9>> out;
    for (std::size_t t = 0; t + 2 < l.indices.size(); t += 3) {
        std::array<std::array<float, 3>, 3> corners{};
        for (int k = 0; k < 3; ++k) {
            const auto& v = l.vertices[l.indices[t + k]];
            const PlanView view;
            const Pixel p = view.expand(v);
            corners[k] = {static_cast<float>(p.x), static_cast<float>(p.y), v.position[2]};
        }
        // Sorting the corners drops the winding and the starting corner; sorting the triangles
        // below drops the draw order. Equal results therefore hold the same triangles, each the
        // same number of times.
        std::sort(corners.begin(), corners.end());
        out.push_back({corners[0][0], corners[0][1], corners[0][2], corners[1][0], corners[1][1], corners[1][2],
                       corners[2][0], corners[2][1], corners[2][2]});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A joint that lies on a cut has to be drawn by exactly one of the two ranges that meet there.
// Drawn by both or by neither, it would change the vertex count.
TEST(StrokeBuild, SegmentRangesTogetherDrawExactlyTheWholePolyline) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> step(-1.0, 1.0);
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        std::vector<PolyVertex> v;
        Vec3 p{};
        for (int i = 0; i < 40; ++i) {
            p = p + Vec3{step(random), step(random), 0.1 * step(random)};
            // Vertices 4, 13, 22 and 31 start arcs, so three of the five ranges below contain
            // curved segments.
            v.push_back({p, i % 9 == 4 ? 0.3 : 0.0});
        }
        Lists whole;
        auto wb = whole.batch();
        push_polyline_strokes(wb, v, closed, red, 3.0f);

        const std::uint64_t segments = polyline_segment_count(v.size(), closed);
        Lists pieces;
        auto pb = pieces.batch();
        const std::uint64_t cuts[] = {0, 1, 7, 8, 23, segments};
        for (std::size_t k = 0; k + 1 < std::size(cuts); ++k)
            push_polyline_strokes_range(pb, v, closed, red, 3.0f, cuts[k], cuts[k + 1]);
        EXPECT_EQ(pieces.vertices.size(), whole.vertices.size());
        EXPECT_EQ(triangle_set(pieces), triangle_set(whole));
        // The whole range is the whole polyline, vertex for vertex.
        Lists all;
        auto ab = all.batch();
        // An end beyond the last segment is cut back to it.
        push_polyline_strokes_range(ab, v, closed, red, 3.0f, 0, segments + 5);
        EXPECT_EQ(all.indices, whole.indices);
    }
}

// The reservation has to match the drawing to the vertex, arcs and joins included. It needs width
// and scale because a join takes 10 vertices up to a 4 px stroke and 18 above.
TEST(StrokeBuild, PolylineReservationIsWhatThePolylineDraws) {
    const double sharp = std::tan(300.0 / 4.0 * std::numbers::pi / 180.0);  // 16 pieces of 18.75°, joined
    std::vector<PolyVertex> survey;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> step(-5.0, 5.0);
    Vec3 p{};
    for (int i = 0; i < 60; ++i) {
        p = p + Vec3{step(random), step(random), 0.2 * step(random)};
        // Both signs of bulge occur: 0.4 sweeps about 87°, −2.5 about 273° the other way.
        survey.push_back({p, i % 7 == 3 ? 0.4 : i % 11 == 5 ? -2.5 : 0.0});
    }
    struct Case {
        std::string name;
        std::vector<PolyVertex> vertices;
        bool closed;
        float width, scale;
        std::size_t unseen_pieces = 0;  // too short to draw, so reserved but not drawn
    };
    const Case cases[] = {
        {"nothing for one vertex", {{{0, 0, 0}}}, false, 1.0f, 1.0f},
        {"a straight zig-zag", {{{0, 0, 0}}, {{1, 1, 0}}, {{2, 0, 0}}, {{3, 1, 0}}}, false, 1.0f, 1.0f},
        {"a full circle of two half arcs", {{{-1, 0, 0}, 1.0}, {{1, 0, 0}, 1.0}}, true, 1.0f, 1.0f},
        {"a small sharp arc, thin", {{{0, 0, 0}, sharp}, {{0.05, 0, 0}}}, false, 1.0f, 1.0f},
        {"the same arc wider than 4 px: finer joins", {{{0, 0, 0}, sharp}, {{0.05, 0, 0}}}, false, 3.0f, 2.0f},
        {"a long arc cut into the most pieces", {{{0, 0, 0}, 0.8}, {{5000, 0, 0}}}, false, 1.0f, 1.0f},
        {"a non-finite bulge is straight", {{{0, 0, 0}, std::nan("")}, {{1, 0, 0}}, {{1, 1, 0}}}, false, 1.0f, 1.0f},
        {"an arc over coincident ends", {{{1, 1, 0}, 0.5}, {{1, 1, 0}}, {{2, 1, 0}}}, false, 1.0f, 1.0f, 1},
        {"a random survey string with arcs, open", survey, false, 2.0f, 1.25f},
        {"the same string closed", survey, true, 5.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lists l;
        auto batch = l.batch(c.scale);
        push_polyline_strokes(batch, c.vertices, c.closed, red, c.width);
        const StrokeReservation r = polyline_stroke_reservation(c.vertices, c.closed, c.width, c.scale);
        // A piece too short to draw is still reserved, as one quad of 4 vertices and 6 indices.
        EXPECT_EQ(r.vertices, l.vertices.size() + 4 * c.unseen_pieces);
        EXPECT_EQ(r.indices, l.indices.size() + 6 * c.unseen_pieces);
    }
}

// Here the vertex count alone sets the reservation: 4 vertices and 6 indices per segment, 18 and
// 48 per joint, which is the size of a 16-wedge join. Two closed vertices need 2 × 4 + 2 × 18 = 44
// and 2 × 6 + 2 × 48 = 108.
TEST(StrokeBuild, ReservationBoundsWhatAStraightPolylineDraws) {
    struct Case {
        std::string name;
        std::size_t n;
        bool closed;
        StrokeReservation expected;
    };
    const Case cases[] = {
        {"one vertex reserves nothing", 1, false, {0, 0}},
        {"two vertices open", 2, false, {4, 6}},
        {"two vertices closed: two segments, two joints", 2, true, {44, 108}},
        {"five open", 5, false, {4 * 4 + 18 * 3, 6 * 4 + 48 * 3}},
        {"five closed", 5, true, {4 * 5 + 18 * 5, 6 * 5 + 48 * 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(straight_polyline_reservation(c.n, c.closed), c.expected);
    }
    // Ranges add up to the whole, and a zig-zag that turns at every joint uses all of it.
    std::vector<PolyVertex> zigzag;
    for (int i = 0; i < 30; ++i) zigzag.push_back({{static_cast<double>(i), (i % 2) * 1.0, 0}});
    for (bool closed : {false, true}) {
        const auto whole = straight_polyline_reservation(zigzag.size(), closed);
        const auto a = straight_polyline_range_reservation(zigzag.size(), closed, 0, 11);
        const auto b = straight_polyline_range_reservation(zigzag.size(), closed, 11, 1000);
        EXPECT_EQ(a.vertices + b.vertices, whole.vertices);
        EXPECT_EQ(a.indices + b.indices, whole.indices);
        Lists l;
        auto batch = l.batch(1.0f);
        // At 5 px the joins take the 16 wedges reserved for them; at 4 px they would take 8 and
        // leave room over. Open, the zig-zag has 29 × 4 + 28 × 18 = 620 vertices, closed 30 × 22 =
        // 660.
        push_polyline_strokes(batch, zigzag, closed, red, 5.0f);
        EXPECT_EQ(l.vertices.size(), whole.vertices);
        EXPECT_EQ(l.indices.size(), whole.indices);
    }
}

}  // namespace
}  // namespace vantric::rendering::scene
