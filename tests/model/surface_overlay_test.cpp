#include "model/spatial/surface_overlay.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "random_meshes.h"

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

// Plan distance from p to the triangle t (0 inside).
double distance_to_triangle(const Vec3& p, const Triangle& t) {
    const Vec2 q = plan(p);
    double nearest = INFINITY;
    int left = 0;
    for (int i = 0; i < 3; ++i) {
        const Vec2 a = plan(t[i]), b = plan(t[(i + 1) % 3]);
        left += cross(b - a, q - a) >= 0 ? 1 : 0;
        const double u = std::clamp(dot(q - a, b - a) / dot(b - a, b - a), 0.0, 1.0);
        nearest = std::min(nearest, length(q - (a + (b - a) * u)));
    }
    return left == 3 || left == 0 ? 0.0 : nearest;
}

TEST(PlanPolygons, TriangleOverlapStaysNearBAtAnAcuteCorner) {
    // A thin triangle of a cut-ring coverage (its corner at (0.198, 0.556) spans a hundredth of a degree)
    // over a terrain face: the bands of 1e-4 beside its two long edges meet half a metre past that corner,
    // where the overlap once reached the face's lower edge.
    const Triangle thin{{{0.110665872, 9.110665872, 0}, {0.197889177, 0.556200518, 0}, {0.103162806, 10.0, 0}}};
    const Triangle face{{{-9, 0, 300}, {1, 0, 301}, {1, 10, 302}}};
    const auto over = intersect_triangles_xy(face, thin);
    ASSERT_GE(over.size(), 3u);
    for (const Vec3& p : over) EXPECT_LT(distance_to_triangle(p, thin), 1.5e-4) << p.x << ", " << p.y;

    // Without widening, the overlaps of a face with the two halves of a square meet along the diagonal; a
    // corner 3.5e-5 across it otherwise counts in both halves.
    const Triangle lower{{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}}, upper{{{0, 0, 0}, {10, 10, 0}, {0, 10, 0}}};
    const Triangle across{{{-5, 2, 0}, {6.00005, 6, 0}, {4, 14, 0}}};
    const double exact = plan_area(intersect_triangles_xy(across, lower, 0.0)) + plan_area(intersect_triangles_xy(across, upper, 0.0));
    const double widened = plan_area(intersect_triangles_xy(across, lower)) + plan_area(intersect_triangles_xy(across, upper));
    std::vector<Vec3> square_part = clip_polygon_by_edge({across[0], across[1], across[2]}, {0, 0}, {10, 0}, true);
    for (auto [a, b] : {std::pair<Vec2, Vec2>{{10, 0}, {10, 10}}, {{10, 10}, {0, 10}}, {{0, 10}, {0, 0}}})
        square_part = clip_polygon_by_edge(square_part, a, b, true);
    EXPECT_NEAR(exact, plan_area(square_part), 1e-12);
    EXPECT_GT(widened - plan_area(square_part), 1e-9);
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


// The widened plan rectangle of a shell triangle, tested against a face's stored box as the walk does.
struct PlanRectangleOracle {
    double lo_x, lo_y, hi_x, hi_y;

    PlanRectangleOracle(const Triangle& t, const TriangulationIndex& index)
        : lo_x(std::min({t[0].x, t[1].x, t[2].x}) - index.centre.x - 1e-4),
          lo_y(std::min({t[0].y, t[1].y, t[2].y}) - index.centre.y - 1e-4),
          hi_x(std::max({t[0].x, t[1].x, t[2].x}) - index.centre.x + 1e-4),
          hi_y(std::max({t[0].y, t[1].y, t[2].y}) - index.centre.y + 1e-4) {}

    bool meets(const PlanBox& b) const {
        return !(double(b[0]) > hi_x || double(b[2]) < lo_x || double(b[1]) > hi_y || double(b[3]) < lo_y);
    }
};

// The face's plane height at (x, y) from plan barycentric weights; nothing for a face without plan extent.
std::optional<std::array<double, 3>> weights_of(const Triangle& c, double x, double y) {
    const double d = (c[1].y - c[2].y) * (c[0].x - c[2].x) + (c[2].x - c[1].x) * (c[0].y - c[2].y);
    if (std::abs(d) < 1e-12) return std::nullopt;
    const double l0 = ((c[1].y - c[2].y) * (x - c[2].x) + (c[2].x - c[1].x) * (y - c[2].y)) / d;
    const double l1 = ((c[2].y - c[0].y) * (x - c[2].x) + (c[0].x - c[2].x) * (y - c[2].y)) / d;
    return std::array<double, 3>{l0, l1, 1.0 - l0 - l1};
}

using Coordinates = std::vector<std::array<double, 9>>;

// The emitted faces as corner coordinates, sorted: the walk's order of faces is not the oracle's.
Coordinates sorted_faces(const SurfaceOverlayOutput& out) {
    Coordinates faces;
    for (const auto& f : out.faces) {
        const Vec3 &a = out.vertices[f[0]], &b = out.vertices[f[1]], &c = out.vertices[f[2]];
        faces.push_back({a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z});
    }
    std::sort(faces.begin(), faces.end());
    return faces;
}

std::vector<std::array<double, 6>> sorted_edges(const SurfaceOverlayOutput& out) {
    std::vector<std::array<double, 6>> edges;
    for (const Edge3& e : out.edges) edges.push_back({e[0].x, e[0].y, e[0].z, e[1].x, e[1].y, e[1].z});
    std::sort(edges.begin(), edges.end());
    return edges;
}

// Both queries against a scan of every face, on random terrains with slivers, vertical faces and faces of
// repeated corners, for points and shell triangles above, below and through the surface.
TEST(SurfaceOverlay, QueriesMatchAScanOfEveryFace) {
    for (unsigned seed : {31u, 32u, 33u, 34u}) {
        SCOPED_TRACE(seed);
        const TriangulationMesh mesh = test::random_mesh(seed, 12);
        const TriangulationIndex index = build_triangulation_index(mesh);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> x(499995, 500065), y(6999995, 7000065), z(80, 150), size(-12, 12);
        std::vector<std::uint64_t> stack;
        int contained = 0, emitted = 0;
        for (int q = 0; q < 300; ++q) {
            const bool above = q % 2 == 0;
            const SurfaceOverlayQuery query{q % 3 == 0 ? 0.0 : 1e-3, &mesh, &index, above, true};

            // A point; every fourth one exactly on a mesh vertex, where several faces hold it.
            Vec3 point{x(rng), y(rng), z(rng)};
            if (q % 4 == 0) point = mesh.vertices()[(q * 104729) % mesh.vertices().size()] + Vec3{0, 0, 3};
            std::optional<double> expected;
            for (std::size_t face = 0; face < mesh.faces().size(); ++face) {
                auto c = face_corners_if_xy_area_above(mesh, face, query.min_face_area);
                if (!c) continue;
                auto w = weights_of(*c, point.x, point.y);
                if (!w || (*w)[0] < -1e-9 || (*w)[1] < -1e-9 || (*w)[2] < -1e-9) continue;
                const double offset = point.z - ((*w)[2] * (*c)[2].z + ((*w)[0] * (*c)[0].z + (*w)[1] * (*c)[1].z));
                if (!expected || (above ? offset < *expected : offset > *expected)) expected = offset;
            }
            const auto got = vertical_offset_to_surface(point, query, stack);
            ASSERT_EQ(got, expected) << q;
            contained += got.has_value();

            // A shell triangle; some degenerate in plan (a vertical one) or lying on a plane of the surface.
            const Vec3 a{x(rng), y(rng), z(rng)};
            Triangle shell{{a, a + Vec3{size(rng), size(rng), size(rng)}, a + Vec3{size(rng), size(rng), size(rng)}}};
            if (q % 10 == 1) shell[2] = shell[0] + Vec3{0, 0, 5} + (shell[1] - shell[0]) * 0.5;  // vertical
            SurfaceOverlayOutput oracle;
            const PlanRectangleOracle rect{shell, index};
            for (std::size_t face = 0; face < mesh.faces().size(); ++face) {
                if (!rect.meets(index.face_boxes[face])) continue;
                auto c = face_corners_if_xy_area_above(mesh, face, query.min_face_area);
                if (!c) continue;
                auto over = intersect_triangles_xy(shell, *c);
                if (over.size() <= 2) continue;
                std::vector<ClipPoint> points;
                for (const Vec3& p : over) {
                    auto w = weights_of(*c, p.x, p.y);
                    const double height = w ? (*w)[2] * (*c)[2].z + ((*w)[0] * (*c)[0].z + (*w)[1] * (*c)[1].z)
                                            : ((*c)[0].z + (*c)[1].z + (*c)[2].z) / 3.0;
                    points.push_back({p.x, p.y, p.z, p.z - height});
                }
                auto part = clip_polygon_by_signed_distance(std::move(points), above);
                emit_ring_edges(part, oracle.edges);
                fan_triangulate_polygon(part, oracle.vertices, oracle.faces);
            }
            SurfaceOverlayOutput out;
            clip_triangle_against_surface(shell, query, out, stack);
            ASSERT_EQ(out.vertices.size(), oracle.vertices.size()) << q;
            ASSERT_EQ(sorted_faces(out), sorted_faces(oracle)) << q;
            ASSERT_EQ(sorted_edges(out), sorted_edges(oracle)) << q;
            EXPECT_FALSE(out.found);

            SurfaceOverlayOutput flag_only;
            SurfaceOverlayQuery probe = query;
            probe.emit_faces = false;
            clip_triangle_against_surface(shell, probe, flag_only, stack);
            EXPECT_TRUE(flag_only.vertices.empty() && flag_only.faces.empty());
            EXPECT_EQ(sorted_edges(flag_only), sorted_edges(oracle)) << q;
            // Kept parts of three points or more that fan into no face (all points in a line) still count.
            if (!oracle.faces.empty()) {
                EXPECT_TRUE(flag_only.found) << q;
            }
            emitted += !oracle.faces.empty();
        }
        EXPECT_GT(contained, 100);
        EXPECT_GT(emitted, 50);
    }
}

}  // namespace
}  // namespace vantric::model::spatial
