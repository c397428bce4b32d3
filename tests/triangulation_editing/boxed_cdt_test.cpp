/*
 * Follows plan points and edges from a BoxedCdtInput, which holds them relative to an origin next
 * to four far box corners, through build_boxed_cdt to faces or a named error. The skipping of
 * constraints that throw and the even-odd split of an outline are checked separately. Geometry is
 * judged by area sums and by testing whether a constraint passes through a face, so the tests do
 * not depend on which diagonals the triangulator picks.
 */
#include "triangulation_editing/cuts/boxed_cdt.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/panic.h"
#include "model/line_capture.h"
#include "triangulation_editing/cuts/cut_support.h"

namespace vantric::triangulation_editing::cuts {
namespace {

// The {} in the second text receives the name of the refused coordinate, as in "Test CDT bulk load
// failed: TooLarge".
const CdtTexts texts{"Test coverage", "Test CDT bulk load failed: {}", "Test CDT dropped vertices"};

double signed_area(const PlanTriangle& t) { return 0.5 * model::cross(t[1] - t[0], t[2] - t[0]); }

// Whether the open segment a-b passes through the interior of the triangle (it does not when it runs along
// an edge or only touches it).
bool crosses_interior(const PlanTriangle& t, Vec2 a, Vec2 b) {
    // Corners left of a-b go to sides_a and corners right of it to sides_b; a corner on the line
    // counts for neither. The 1e-9 bounds a cross product, which is twice an area, not a distance.
    int sides_a = 0, sides_b = 0;
    for (int k = 0; k < 3; ++k) {
        const Vec2 p = t[k];
        const double o = model::cross(b - a, p - a);
        if (o > 1e-9) ++sides_a;
        if (o < -1e-9) ++sides_b;
    }
    if (sides_a == 0 || sides_b == 0) return false;
    // The segment's line splits the triangle; it crosses the interior when the segment overlaps it there.
    for (int k = 0; k < 3; ++k) {
        const Vec2 p = t[k], q = t[(k + 1) % 3];
        const double o1 = model::cross(q - p, a - p), o2 = model::cross(q - p, b - p);
        // Both ends outside the same edge means that edge separates the segment from the triangle.
        // A clockwise triangle would flip the sign, so the caller reorders such faces first.
        if (o1 < -1e-9 && o2 < -1e-9) return false;  // t is counter-clockwise here
    }
    return true;
}

TEST(BoxedCdtInput, PointsAreSharedByPlanPositionAndEdgesKeptOnce) {
    BoxedCdtInput input({10, 20}, 5, 5);
    ASSERT_EQ(input.points().size(), 4u);
    EXPECT_EQ(input.points()[0], (Vec2{-1e7, -1e7}));
    EXPECT_EQ(input.points()[2], (Vec2{5 + 1e7, 5 + 1e7}));
    const std::uint32_t a = input.add_point({10, 20});
    EXPECT_EQ(input.add_point({10, 20}), a);  // same plan position, whatever its height was
    EXPECT_EQ(input.add_point({-0.0 + 10, 20}), a);
    const std::uint32_t b = input.add_point({15, 25});
    // Subtracting the origin's 10 from the double next to 15 is exact, so the last-bit difference
    // survives in relative coordinates and makes a new point.
    EXPECT_NE(input.add_point({std::nextafter(15.0, 16.0), 25}), b);  // differing in the last bit
    // Four calls leave two edges: the reversed pair and its repeat collapse to {a, b}, the loop
    // a-a is dropped, and a-0 is stored with the lower index first.
    input.add_edge(b, a);
    input.add_edge(a, b);
    input.add_edge(a, a);
    input.add_edge(a, 0);
    EXPECT_EQ(input.sorted_edges(), (std::vector<CdtEdge>{{0, a}, {a, b}}));

    // A relative coordinate of -0 is the same point as +0.
    BoxedCdtInput zero({0, 0}, 1, 1);
    // The origin has to be 0 here: -0.0 - 0.0 keeps its sign, whereas at origin 10 the difference
    // 10 - 10 would already be +0.
    EXPECT_EQ(zero.add_point({-0.0, 0.5}), zero.add_point({0.0, 0.5}));
}

TEST(BuildBoxedCdt, CrossingConstraintsAreSplitAndTheBoxIsCovered) {
    BoxedCdtInput input({0, 0}, 10, 10);
    input.add_segment({0, 0}, {10, 10});
    input.add_segment({0, 10}, {10, 0});
    model::test::LineCapture log;
    auto cdt = build_boxed_cdt(input, texts);
    ASSERT_TRUE(cdt) << cdt.error().message();
    const auto faces = cdt_face_triangles(*cdt);
    double area = 0.0;
    bool crossing_vertex = false;
    for (const PlanTriangle& t : faces) {
        area += std::abs(signed_area(t));
        // (5, 5) was not put in as a point, so it appears only if the diagonals were split where
        // they cross.
        for (const Vec2& p : t) crossing_vertex = crossing_vertex || (std::abs(p.x - 5) < 1e-12 && std::abs(p.y - 5) < 1e-12);
        PlanTriangle ccw = signed_area(t) > 0 ? t : PlanTriangle{t[0], t[2], t[1]};
        EXPECT_FALSE(crosses_interior(ccw, {0, 0}, {10, 10}));
        EXPECT_FALSE(crosses_interior(ccw, {0, 10}, {10, 0}));
    }
    EXPECT_TRUE(crossing_vertex);
    // Each side is 10 + 2e7 long, so the area is about 4e14, where neighbouring doubles are 0.0625
    // apart; the slack of 1e3 absorbs the rounding of the sum.
    EXPECT_NEAR(area, (10 + 2e7) * (10 + 2e7), 1e3);
    EXPECT_TRUE(log.messages_containing("skipped").empty());
}

TEST(BuildBoxedCdt, RefusesUnusableCoordinatesByName) {
    struct Case {
        const char* name;
        Vec2 point;
        const char* error;
    };
    const Case cases[] = {
        {"not a number", {std::numeric_limits<double>::quiet_NaN(), 1}, "Test CDT bulk load failed: NAN"},
        {"too large", {1, 1e61}, "Test CDT bulk load failed: TooLarge"},
        {"too small", {1e-44, 1}, "Test CDT bulk load failed: TooSmall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With origin (0, 0) the value 1e-44 keeps its size; subtracting an origin of 10 would
        // round it to -10.
        BoxedCdtInput input({0, 0}, 10, 10);
        input.add_point(c.point);
        auto cdt = build_boxed_cdt(input, texts);
        ASSERT_FALSE(cdt);
        EXPECT_EQ(cdt.error().message(), c.error);
    }
}

TEST(InsertConstraintsOrSkip, AnEdgeTheTriangulatorCannotSplitIsSkippedWithWarnings) {
    const std::vector<Vec2> points{{0, 0}, {1, 0}, {2, 0.5}, {3.25, 4}};
    const std::vector<CdtEdge> edges{{0, 1}, {1, 2}, {2, 3}};
    std::vector<CdtEdge> inserted;
    bool quiet_during_insert = true;
    model::test::LineCapture log;
    const std::size_t skipped = insert_constraints_or_skip(edges, "Shape cell coverage", {100, 200}, points,
                                                           [&](std::uint32_t a, std::uint32_t b) {
                                                               quiet_during_insert = quiet_during_insert && suppress_panic_report();
                                                               // Edge {1, 2} alone starts at 1. Throwing before the
                                                               // push_back keeps it out of `inserted`, and the edge
                                                               // after it must still arrive.
                                                               if (a == 1) throw std::logic_error("cannot split");
                                                               inserted.push_back({a, b});
                                                           });
    EXPECT_EQ(skipped, 1u);
    EXPECT_TRUE(quiet_during_insert);
    // The suppression has to end with the call even though one callback left by an exception.
    EXPECT_FALSE(suppress_panic_report());
    EXPECT_EQ(inserted, (std::vector<CdtEdge>{{0, 1}, {2, 3}}));
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 2u);
    // The message shows absolute positions: origin (100, 200) plus points 1 and 2, which are (1,
    // 0) and (2, 0.5).
    EXPECT_EQ(messages[0].text, "Shape cell coverage: skipped constraint (101.0000, 200.0000) -> (102.0000, 200.5000) "
                                "the triangulator could not split");
    EXPECT_EQ(messages[1].text, "Shape cell coverage: skipped 1 near-degenerate constraint edge(s); the cut boundary "
                                "may be off by a hairline near them");
    for (const auto& message : messages) {
        EXPECT_EQ(message.level, MessageLevel::Warning);
        EXPECT_EQ(message.target, cuts_log_target);
    }

    model::test::LineCapture quiet;
    EXPECT_EQ(insert_constraints_or_skip(edges, "x", {0, 0}, points, [](std::uint32_t, std::uint32_t) {}), 0u);
    EXPECT_TRUE(quiet.messages().empty());
}

TEST(TessellatePlanOutline, SplitsTheBoxAlongTheOutlineByTheEvenOddRule) {
    // A bow tie crosses itself at (1, 1): both lobes are inside.
    const std::vector<Vec2> bow_tie{{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    const OutlineTessellation cut = tessellate_plan_outline(bow_tie);
    double inside = 0.0, outside = 0.0;
    for (const PlanTriangle& t : cut.inside) inside += std::abs(signed_area(t));
    for (const PlanTriangle& t : cut.outside) outside += std::abs(signed_area(t));
    // Each lobe is a triangle of base 2 and height 1, so its area is 1. The lobes wind in opposite
    // directions, so the outline's signed area would be 0.
    EXPECT_NEAR(inside, 2.0, 1e-9);
    EXPECT_NEAR(inside + outside, (2 + 2e7) * (2 + 2e7), 1e3);

    EXPECT_TRUE(tessellate_plan_outline(std::vector<Vec2>{{0, 0}, {1, 1}, {2, 2}}).inside.empty());
    // With two points not even the surrounding box comes back as triangles.
    EXPECT_TRUE(tessellate_plan_outline(std::vector<Vec2>{{0, 0}, {1, 0}}).outside.empty());
    EXPECT_TRUE(tessellate_plan_outline(std::vector<Vec2>{{0, 0}, {1, std::nan("")}, {0, 1}}).inside.empty());
}

}  // namespace
}  // namespace vantric::triangulation_editing::cuts
