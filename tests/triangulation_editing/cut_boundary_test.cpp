#include "triangulation_editing/merge/cut_boundary.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "editing_fixtures.h"

namespace vantric::triangulation_editing::merge {
namespace {

constexpr const char* no_boundary = "Could not form a closed topology cut boundary from the clipped pit/stockpile";

// The arc of the circle of radius r around the origin whose open ends are `gap_length` apart, in segments
// of about `step`.
std::vector<CutSegment> open_arc(double r, double gap_length, double step) {
    const double start = 2 * std::asin(gap_length / (2 * r));
    const int n = static_cast<int>(std::round((2 * std::numbers::pi - start) * r / step));
    std::vector<CutSegment> out;
    for (int i = 0; i < n; ++i) {
        const double a = start + (2 * std::numbers::pi - start) * i / n, b = start + (2 * std::numbers::pi - start) * (i + 1) / n;
        out.push_back({Vec3{r * std::cos(a), r * std::sin(a), 0}, Vec3{r * std::cos(b), r * std::sin(b), 0}});
    }
    return out;
}

TEST(PointWelder, FirstMatchWithinTheToleranceWins) {
    PointWelder welder(1e-4, 1e-8);
    EXPECT_EQ(welder.weld_point({0, 0, 0}), 0u);
    EXPECT_EQ(welder.weld_point({1, 0, 0}), 1u);
    EXPECT_EQ(welder.weld_point({5e-5, 5e-5, 0}), 0u);   // within 1e-4 of the first
    EXPECT_EQ(welder.weld_point({0, 0, 2e-4}), 2u);      // apart in height
    EXPECT_EQ(welder.weld_point({std::nan(""), 0, 0}), 3u);  // a NaN coordinate welds nothing but is kept
    EXPECT_EQ(welder.points()[0], (Vec3{0, 0, 0}));      // the first point's coordinates stay
}

TEST(BuildTopologyCutBoundary, WeldsAndWalksASquareGivenInAnyOrder) {
    const Vec3 a{0, 0, 1}, b{10, 0, 1}, c{10, 10, 1}, d{0, 10, 1};
    // Out of order, mixed directions, one end off by 5e-5, and a segment shorter than the weld tolerance.
    const std::vector<CutSegment> segments{{c, b}, {d, c}, {Vec3{5e-5, 0, 1}, d}, {a, b}, {a, Vec3{0, 3e-5, 1}}};
    auto rings = build_topology_cut_boundary(segments, std::nullopt);
    ASSERT_TRUE(rings) << rings.error().message();
    ASSERT_EQ(rings->size(), 1u);
    const CutRing& ring = (*rings)[0];
    ASSERT_EQ(ring.size(), 4u);
    // The walk starts on the first sorted edge (welded 0-1: c-b), from its lower vertex.
    EXPECT_EQ(ring[0], c);
    EXPECT_EQ(ring[1], b);
}

TEST(BuildTopologyCutBoundary, ASetCancelFlagEndsTheWorkBetweenPhases) {
    const Vec3 a{0, 0, 1}, b{10, 0, 1}, c{10, 10, 1}, d{0, 10, 1};
    const std::vector<CutSegment> segments{{a, b}, {b, c}, {c, d}, {d, a}};
    std::atomic<bool> cancel{true};
    auto stopped = build_topology_cut_boundary(segments, std::nullopt, &cancel);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message(), "Cancelled");
    cancel = false;
    EXPECT_TRUE(build_topology_cut_boundary(segments, std::nullopt, &cancel));
}

TEST(BuildTopologyCutBoundary, SegmentsMetTwiceCancel) {
    const Vec3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    EXPECT_EQ(build_topology_cut_boundary({}, std::nullopt).error().message(), no_boundary);
    const std::vector<CutSegment> twice{{a, b}, {b, a}, {b, c}, {c, b}, {c, a}, {a, c}};
    EXPECT_EQ(build_topology_cut_boundary(twice, std::nullopt).error().message(), no_boundary);
    // A loop standing vertically has no plan area.
    const std::vector<CutSegment> upright{{a, b}, {b, Vec3{1, 0, 1}}, {Vec3{1, 0, 1}, a}};
    EXPECT_EQ(build_topology_cut_boundary(upright, std::nullopt).error().message(), no_boundary);
    // A loop of three points on one plan line at mine coordinates has none either.
    const Vec3 m{500271.141, 7000027.911, 300}, n{500288.586, 7000037.893, 301}, q{500306.031, 7000047.875, 300};
    const std::vector<CutSegment> flat_far{{m, n}, {n, q}, {q, m}};
    auto far = build_topology_cut_boundary(flat_far, std::nullopt);
    ASSERT_FALSE(far) << "a ring of " << far->front().size() << " points was kept";
    EXPECT_EQ(far.error().message(), no_boundary);
}

TEST(BuildTopologyCutBoundary, ClosesGapsWithinReachAndLongChainsStraight) {
    struct Case {
        const char* name;
        double radius, gap;
        bool closed;
    };
    const Case cases[] = {
        // Segments of about 0.01 reach 0.32.
        {"ends 0.2 apart are paired", 0.2, 0.2, true},
        {"ends 0.4 apart, 145 edges: closed by a straight edge", 0.3, 0.4, true},
        {"ends 0.4 apart, 63 edges: left open and dropped", 0.2, 0.4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CutSegment> arc = open_arc(c.radius, c.gap, 0.01);
        auto rings = build_topology_cut_boundary(arc, std::nullopt);
        if (c.closed) {
            ASSERT_TRUE(rings) << rings.error().message();
            ASSERT_EQ(rings->size(), 1u);
            EXPECT_GE((*rings)[0].size(), arc.size() - 2);
        } else {
            ASSERT_FALSE(rings);
            EXPECT_EQ(rings.error().message(), no_boundary);
        }
    }
}

TEST(TraceCutBridge, FollowsTheLineWhereTheSurfacesMeet) {
    // The solid is a flat sheet at z = 5 over [0, 300] × [0, 800]; the topology rises as z = x / 20, so they
    // meet along x = 100. The bridge between two ends 600 m apart walks that line at the solid's height.
    auto solid = test::make_mesh({{0, 0, 5}, {300, 0, 5}, {300, 800, 5}, {0, 800, 5}}, {{0, 1, 2}, {0, 2, 3}});
    auto topology = test::grid_surface(-200, -200, 50, 16, 24, [](double x, double) { return x / 20; });
    auto solid_index = test::make_index(*solid);
    auto topology_index = test::make_index(*topology);
    const CutBoundaryContext stockpile{solid.get(), solid_index.get(), topology.get(), topology_index.get(), true};
    const Vec3 a{100, 100, 5}, b{100, 700, 5};
    auto path = trace_cut_bridge(a, b, 600, stockpile);
    ASSERT_TRUE(path);
    ASSERT_GT(path->size(), 100u);  // a step of 2 m over 600 m
    for (const Vec3& p : *path) {
        EXPECT_NEAR(p.x, 100, 2.0);
        EXPECT_NEAR(p.z, 5.0, 1e-9);
    }
    EXPECT_LT(std::hypot(path->front().x - a.x, path->front().y - a.y), 2.0);
    EXPECT_LT(std::hypot(path->back().x - b.x, path->back().y - b.y), 2.0);

    // With the two ends on one contour vertex there is no bridge.
    EXPECT_FALSE(trace_cut_bridge(a, a + Vec3{0.5, 0, 0}, 0.5, stockpile));
}

TEST(SurfaceElevationAt, HighestOrLowestOfTheFacesHoldingThePoint) {
    auto stacked = test::make_mesh({{0, 0, 1}, {10, 0, 1}, {0, 10, 1}, {0, 0, 4}, {10, 0, 4}, {0, 10, 4}},
                                   {{0, 1, 2}, {3, 4, 5}});
    auto index = test::make_index(*stacked);
    std::vector<std::uint64_t> stack;
    EXPECT_EQ(surface_elevation_at(*stacked, *index, true, {2, 2}, stack), 4.0);
    EXPECT_EQ(surface_elevation_at(*stacked, *index, false, {2, 2}, stack), 1.0);
    EXPECT_FALSE(surface_elevation_at(*stacked, *index, true, {9, 9}, stack));
}

}  // namespace
}  // namespace vantric::triangulation_editing::merge
