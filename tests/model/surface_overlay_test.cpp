#include "model/spatial/surface_overlay.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace vantric::model::spatial {
namespace {

double plan_area(const std::vector<Vec3>& polygon) {
    double twice = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) twice += cross(plan(polygon[i]), plan(polygon[(i + 1) % polygon.size()]));
    return std::abs(twice) / 2;
}

TEST(PlanPolygons, TriangleOverlapRespectsTheTolerances) {
    const Triangle b{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}};
    const Triangle b_clockwise{{b[0], b[2], b[1]}};
    const Triangle a{{{2, 2, 5}, {20, 2, 5}, {2, 20, 5}}};
    auto over = intersect_triangles_xy(a, b);
    EXPECT_NEAR(plan_area(over), 18.0, 1e-9);  // the part of A inside B: the triangle (2,2), (8,2), (2,8)
    for (const Vec3& p : over) EXPECT_EQ(p.z, 5.0);  // A's heights
    EXPECT_NEAR(plan_area(intersect_triangles_xy(a, b_clockwise)), 18.0, 1e-9);

    // Sharing one edge with the third corners on opposite sides: only the edge would remain.
    const Triangle mirror{{{0, 0, 0}, {10, 0, 0}, {0, -10, 0}}};
    EXPECT_LT(intersect_triangles_xy(mirror, b).size(), 3u);
    // 2e-4 apart across an edge: nothing; a corner 5e-5 outside still counts as inside.
    const Triangle apart{{{0, -0.0002, 0}, {10, -0.0002, 0}, {5, -5, 0}}};
    EXPECT_TRUE(intersect_triangles_xy(apart, b).empty());
    const Triangle poking{{{1, -0.00005, 1}, {3, 1, 1}, {1, 3, 1}}};
    auto poked = intersect_triangles_xy(poking, b);
    EXPECT_TRUE(std::any_of(poked.begin(), poked.end(), [](const Vec3& p) { return p.y < 0; }));
}

TEST(PlanPolygons, ClippingKeepsTheChosenSide) {
    std::vector<ClipPoint> square = {{0, 0, 0, -1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, -1}};
    auto high = clip_polygon_by_signed_distance(square, true);
    ASSERT_EQ(high.size(), 4u);
    for (const ClipPoint& p : high) EXPECT_GE(p.x, 0.5);
    EXPECT_EQ(high[0].w, 0.0);
    std::vector<ClipPoint> flat = {{0, 0, 0, 5e-10}, {1, 0, 0, -5e-10}, {1, 1, 0, 0}};
    EXPECT_EQ(clip_polygon_by_signed_distance(flat, true).size(), 3u);  // within 1e-9: kept by both sides
    EXPECT_EQ(clip_polygon_by_signed_distance(flat, false).size(), 3u);
    EXPECT_TRUE(clip_polygon_by_signed_distance({}, true).empty());

    const std::vector<Vec3> unit = {{0, 0, 0}, {2, 0, 0}, {2, 2, 2}, {0, 2, 2}};
    auto left = clip_polygon_by_edge(unit, {1, -1}, {1, 3}, true);  // keeps x <= 1
    EXPECT_NEAR(plan_area(left), 2.0, 1e-12);
    EXPECT_EQ(clip_polygon_by_edge(unit, {1, 1}, {1, 1}, true), unit);  // zero-length edge

    std::vector<Vec3> vertices;
    std::vector<triangulation::Face> faces;
    fan_triangulate_points({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, vertices, faces);
    EXPECT_EQ(vertices.size(), 4u);
    EXPECT_TRUE(faces.empty());
}

struct Topology {
    TriangulationMesh mesh;
    TriangulationIndex index;
};

// Two faces of a flat topology at z = 10 over the square 0..10, split along its diagonal.
Topology flat_topology() {
    std::vector<Vec3> v = {{0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
    auto mesh = triangulation::build_triangulation_mesh(v, {{0, 1, 2}, {0, 2, 3}});
    auto index = build_triangulation_index(*mesh);
    return {std::move(*mesh), std::move(index)};
}

TEST(SurfaceOverlay, VerticalOffsetOnASharedEdgeSeesBothFaces) {
    std::vector<Vec3> v = {{0, 0, 10}, {10, 0, 10}, {10, 10, 20}, {0, 10, 10}};  // two planes meet on the diagonal
    auto mesh = triangulation::build_triangulation_mesh(v, {{0, 1, 2}, {0, 2, 3}});
    auto index = build_triangulation_index(*mesh);
    std::vector<std::uint64_t> stack;
    SurfaceOverlayQuery query{1e-10, &*mesh, &index, true, false};
    auto above = vertical_offset_to_surface({5, 5, 30}, query, stack);
    ASSERT_TRUE(above.has_value());
    EXPECT_NEAR(*above, 15.0, 1e-9);
    auto off_edge = vertical_offset_to_surface({8, 2, 30}, query, stack);
    query.above = false;
    EXPECT_NEAR(*vertical_offset_to_surface({8, 2, 30}, query, stack), *off_edge, 1e-12);  // one face only
    EXPECT_FALSE(vertical_offset_to_surface({20, 5, 30}, query, stack).has_value());
}

TEST(SurfaceOverlay, AShellTriangleDippingBelowKeepsOnlyItsLowerPart) {
    Topology topo = flat_topology();
    std::vector<std::uint64_t> stack;
    SurfaceOverlayQuery query{1e-10, &topo.mesh, &topo.index, false, true};
    const Triangle shell{{{2, 2, 5}, {8, 2, 15}, {2, 8, 5}}};  // below z = 10 where x < 5
    SurfaceOverlayOutput out;
    clip_triangle_against_surface(shell, query, out, stack);
    ASSERT_FALSE(out.faces.empty());
    for (const Vec3& p : out.vertices) EXPECT_LE(p.x, 5.0 + 1e-9);
    ASSERT_FALSE(out.edges.empty());
    for (const Edge3& e : out.edges)
        for (const Vec3& p : e) EXPECT_NEAR(p.z, 10.0, 1e-8);  // the seam runs at the topology's height

    SurfaceOverlayOutput flagged;
    query.emit_faces = false;
    clip_triangle_against_surface(shell, query, flagged, stack);
    EXPECT_TRUE(flagged.found);
    EXPECT_TRUE(flagged.vertices.empty());
    EXPECT_TRUE(flagged.faces.empty());
}

TEST(SurfaceOverlay, AShellLyingInTheTopologyHasFacesButNoSeam) {
    Topology topo = flat_topology();
    std::vector<std::uint64_t> stack;
    SurfaceOverlayQuery query{1e-10, &topo.mesh, &topo.index, true, true};
    SurfaceOverlayOutput out;
    clip_triangle_against_surface({{{1, 1, 10}, {4, 1, 10}, {1, 4, 10}}}, query, out, stack);
    EXPECT_TRUE(out.edges.empty());
    EXPECT_FALSE(out.faces.empty());
    double area = 0;
    for (const auto& f : out.faces)
        area += std::abs(cross(plan(out.vertices[f[1]]) - plan(out.vertices[f[0]]), plan(out.vertices[f[2]]) - plan(out.vertices[f[0]]))) / 2;
    EXPECT_NEAR(area, 4.5, 1e-9);
}

}  // namespace
}  // namespace vantric::model::spatial
