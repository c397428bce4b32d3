/*
 * Checks the stages that turn a solid's open edges and closed cut rings into flagged plan cells.
 * Boundary edges are collected from selected faces, rings are triangulated together with a far
 * surrounding box, and each resulting cell is marked as inside a ring, on the topology, or both.
 * Flags and cells are parallel arrays, so most checks add up the plan areas of flagged cells and
 * compare them with areas known by hand.
 */
#include "triangulation_editing/merge/cut_rings.h"

#include <cmath>

#include <gtest/gtest.h>

#include "editing_fixtures.h"
#include "triangulation_editing/merge/shape_cells.h"

namespace vantric::triangulation_editing::merge {
namespace {

using Edges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

double cell_area(const CoverageTriangle& t) { return cuts::plan_area(t); }

TEST(CollectOpenBoundaryEdges, CountsEdgesByPositionOverTheSelectedFaces) {
    // Two triangles sharing the edge 1-2, and a third sharing 1-2 only through the coincident vertices 4, 5.
    const std::vector<Vec3> v{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 2, 0}};
    const std::vector<SolidFace> two{{0, 1, 2}, {1, 3, 2}};
    // The third face has no area, since vertices 4, 5 and 6 all lie on x + y = 1. Its edges count
    // all the same, and 4-5 coincides with 1-2.
    const std::vector<SolidFace> three{{0, 1, 2}, {1, 3, 2}, {4, 5, 6}};
    struct Case {
        const char* name;
        std::vector<SolidFace> faces;
        std::vector<std::uint8_t> mask;
        Edges expected;
    };
    // Expected edges keep the direction in which their own face walks them, such as 2-0 and 3-2,
    // and come sorted. Edge 1-2 is open only where the mask leaves a single face using it.
    const Case cases[] = {
        {"empty mask: every face", two, {}, {{0, 1}, {1, 3}, {2, 0}, {3, 2}}},
        {"mask of zeros: every face", two, {0, 0}, {{0, 1}, {1, 3}, {2, 0}, {3, 2}}},
        {"one marked face", two, {1, 0}, {{0, 1}, {1, 2}, {2, 0}}},
        {"faces past the mask are left out", two, {1}, {{0, 1}, {1, 2}, {2, 0}}},
        {"an edge met three times by position is interior", three, {}, {{0, 1}, {1, 3}, {2, 0}, {3, 2}, {5, 6}, {6, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collect_open_boundary_edges(v, c.faces, c.mask), c.expected);
    }
}

TEST(TriangulateCutRings, CellsInsideASquareCoverItExactly) {
    const std::vector<CutRing> rings{{{10, 10, 3}, {20, 10, 3}, {20, 20, 3}, {10, 20, 3}}};
    auto coverage = triangulate_cut_rings(rings);
    ASSERT_TRUE(coverage) << coverage.error().message();
    ASSERT_EQ(coverage->cells.size(), coverage->inside_cut_ring.size());
    ASSERT_EQ(coverage->index.face_boxes.size(), coverage->cells.size());
    double inside = 0.0, total = 0.0;
    for (std::size_t k = 0; k < coverage->cells.size(); ++k) {
        total += cell_area(coverage->cells[k]);
        if (coverage->inside_cut_ring[k]) inside += cell_area(coverage->cells[k]);
        // The ring stands at z = 3, yet the cells lie at 0: coverage is plan geometry and carries
        // no heights.
        for (const Vec3& p : coverage->cells[k]) EXPECT_EQ(p.z, 0.0);
    }
    // The sum reaches 10 × 10 within 1e-9 only if no cell straddles the ring, because a cell is
    // flagged as a whole.
    EXPECT_NEAR(inside, 100.0, 1e-9);
    EXPECT_NEAR(total, (10 + 2e7) * (10 + 2e7), 1e3);

    // Repeating the first point at the end closes the same ring.
    CutRing repeated = rings[0];
    repeated.push_back(repeated.front());
    auto same = triangulate_cut_rings(std::vector<CutRing>{repeated});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->cells.size(), coverage->cells.size());
}

TEST(TriangulateCutRings, RefusesEmptyAndNonFiniteRings) {
    const CutRing square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const CutRing broken{{0, 0, 0}, {1, std::nan(""), 0}, {1, 1, 0}};
    struct Case {
        const char* name;
        std::vector<CutRing> rings;
        const char* error;
    };
    // One bad point rejects the whole call, even when a valid ring comes before it.
    const Case cases[] = {
        {"no rings", {}, "Cut rings are empty"},
        {"rings without points", {CutRing{}, CutRing{}}, "Cut rings are empty"},
        {"one non-finite point among valid rings", {square, broken}, "Cut ring contains non-finite coordinates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto coverage = triangulate_cut_rings(c.rings);
        ASSERT_FALSE(coverage);
        EXPECT_EQ(coverage.error().message(), c.error);
    }
}

TEST(PointInCutRings, EachRingDecidesAlone) {
    const std::vector<RingEdgeBuckets> rings{
        build_ring_edge_buckets({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}),
        build_ring_edge_buckets({{4, 4, 0}, {6, 4, 0}, {6, 6, 0}, {4, 6, 0}}),  // nested: no hole
        build_ring_edge_buckets({{20, 0, 0}, {30, 0, 0}}),                    // two points: contains nothing
    };
    // (5, 5) lies in both nested rings. Counting crossings over all rings together would give an
    // even number and put it outside.
    EXPECT_TRUE(point_in_cut_rings({5, 5}, rings));
    EXPECT_TRUE(point_in_cut_rings({1, 9}, rings));
    EXPECT_FALSE(point_in_cut_rings({11, 5}, rings));
    EXPECT_FALSE(point_in_cut_rings({25, 0}, rings));
    EXPECT_FALSE(point_in_cut_rings({25, 1e-9}, rings));
    // A hair west of the sloped west edge of a ring at mine coordinates, on the edge as its interpolated x
    // rounds: outside, by the exact side of the edge.
    const std::vector<RingEdgeBuckets> mine{build_ring_edge_buckets(
        {{512345.678, 7012345.125, 0}, {512360, 7012345.125, 0}, {512360, 7012398.875, 0}, {512349.321, 7012398.875, 0}})};
    // The point is 11.2405 up an edge 53.75 high that drifts 3.643 in x, so the edge is at
    // 512345.678 + 0.76184 there. Doubles of this size are about 5.8e-11 apart, too coarse for
    // comparing interpolated x values.
    EXPECT_FALSE(point_in_cut_rings({512346.43984466675, 7012356.3655025633}, mine));
    EXPECT_TRUE(point_in_cut_rings({512355, 7012370}, mine));
}

TEST(ClassifyShapeCells, OnTopologyFollowsTheBarycentricSlack) {
    // One topology triangle (0,0)-(10,0)-(0,10). Cells are tiny triangles centred where the smallest weight
    // is about -1e-10 (on it) or -1e-8 (off it); the hypotenuse x + y = 10 has weight w0 = 1 - (x + y) / 10.
    auto topology = test::make_mesh({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 1, 2}});
    auto index = test::make_index(*topology);
    // On each axis the offsets -1e-5, -1e-5 and 2e-5 sum to zero, so the centroid is (x, y)
    // itself.
    auto cell_at = [](double x, double y) {
        return cuts::PlanTriangle{Vec2{x - 1e-5, y - 1e-5}, Vec2{x + 2e-5, y - 1e-5}, Vec2{x - 1e-5, y + 2e-5}};
    };
    const double s = 5.0 + 5e-10;  // x + y = 10 + 1e-9: w = -1e-10
    const double t = 5.0 + 5e-8;   // w = -1e-8
    // The cells at s and t are 3e-5 wide and centred at most 1e-7 past x + y = 10, so both
    // straddle the hypotenuse. Their corners cannot tell them apart; the weight at the centre
    // does.
    const std::vector<cuts::PlanTriangle> faces{cell_at(2, 2), cell_at(s, s), cell_at(t, t), cell_at(20, 20)};
    const auto cells = classify_shape_cells(faces, {}, *index, *topology);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_TRUE(cells[0].on_topology);
    EXPECT_TRUE(cells[1].on_topology);
    EXPECT_FALSE(cells[2].on_topology);
    EXPECT_FALSE(cells[3].on_topology);
    for (const CoverageCell& c : cells) EXPECT_FALSE(c.inside_cut_ring);  // no rings

    // An index without entries yields no candidate faces, so even the cell at (2, 2) comes back
    // off the topology.
    const TriangulationIndex empty;
    for (const CoverageCell& c : classify_shape_cells(faces, {}, empty, *topology)) EXPECT_FALSE(c.on_topology);
}

TEST(TriangulateTopologyBoundary, FollowsBoundaryEdgesAndRings) {
    auto topology = test::grid_surface(0, 0, 10, 2, 2, [](double, double) { return 0.0; });
    auto index = test::make_index(*topology);
    // The outer edges of the 2 × 2 grid of vertices 0..8, one of them along y = 0 doubling a ring edge.
    const std::vector<TopologyBoundaryEdge> outline{{0, 1}, {1, 2}, {2, 5}, {5, 8}, {7, 8}, {6, 7}, {3, 6}, {0, 3}};
    const std::vector<CutRing> rings{{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}};
    auto coverage = triangulate_topology_boundary(rings, *topology, *index, outline);
    ASSERT_TRUE(coverage) << coverage.error().message();
    double inside = 0.0, on = 0.0;
    for (std::size_t k = 0; k < coverage->cells.size(); ++k) {
        // The flags are independent: the ring's cells also lie on the topology, so its 100 is part
        // of the 20 × 20 = 400. Cells between the grid and the far box count in neither sum.
        if (coverage->inside_cut_ring[k]) inside += cell_area(coverage->cells[k]);
        if (coverage->on_topology[k]) on += cell_area(coverage->cells[k]);
    }
    EXPECT_NEAR(inside, 100.0, 1e-9);
    EXPECT_NEAR(on, 400.0, 1e-9);

    // A topology and its index supply no constraints by themselves, so this fails instead of
    // returning an empty coverage.
    auto none = triangulate_topology_boundary({}, *topology, *index, {});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "Shape cell coverage has no constraint geometry");
}

}  // namespace
}  // namespace vantric::triangulation_editing::merge
