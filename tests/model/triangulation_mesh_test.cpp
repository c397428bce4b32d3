/*
 * Tests building a triangle mesh from raw vertices and faces, listing unique edges and ordering
 * faces along a curve through the plan. build_triangulation_mesh gives either a mesh or an error,
 * so its result is checked before the mesh is used. Small cases carry results worked out by hand;
 * large random ones are compared with a plain calculation or checked for a property, such as
 * rising keys.
 */
#include "model/triangulation/triangulation_mesh.h"

#include <algorithm>
#include <numeric>
#include <random>

#include <gtest/gtest.h>

namespace vantric::model::triangulation {
namespace {

// Gives n distinct finite points for cases that turn only on counts and indices. Point 3 is (3, 2,
// 1.5), since 9 % 7 = 2.
std::vector<Vec3> grid_vertices(int n) {
    std::vector<Vec3> v;
    for (int i = 0; i < n; ++i) v.push_back({double(i), double(i * i % 7), 0.5 * i});
    return v;
}

// Two rows are wrong in more than one way, and their messages show which check comes first:
// counts, then finite coordinates, then the index range.
TEST(TriangulationMesh, RefusalsComeInTheirOrder) {
    struct Case {
        const char* name;
        std::vector<Vec3> vertices;
        std::vector<Face> faces;
        const char* message;
    } cases[] = {
        {"no vertices, faces out of range", {}, {{0, 1, 9}, {1, 2, 3}, {0, 0, 0}, {4, 4, 4}, {5, 5, 5}},
         "invalid raw counts: vertices=0 faces=5"},
        {"no faces", grid_vertices(3), {}, "invalid raw counts: vertices=3 faces=0"},
        {"NaN before bad index", {{0, 0, 0}, {1, NAN, 0}, {0, 1, 0}}, {{0, 1, 7}},
         "vertex section contains non-finite coordinates"},
        {"infinity", {{0, 0, 0}, {1, 0, -INFINITY}, {0, 1, 0}}, {{0, 1, 2}}, "vertex section contains non-finite coordinates"},
        {"index past the vertices", grid_vertices(5), {{0, 1, 2}, {2, 1, 5}},
         "face indices are outside the vertex range: min=0 max=5 vertices=5"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = build_triangulation_mesh(c.vertices, c.faces);
        ASSERT_FALSE(mesh.has_value());
        EXPECT_EQ(mesh.error().message(), c.message);
        EXPECT_EQ(mesh.error().chain(), c.message);  // no causes beneath it
    }
    // The last case's faces pass with six vertices, where 5 is the highest valid index.
    EXPECT_TRUE(build_triangulation_mesh(grid_vertices(6), {{0, 1, 2}, {2, 1, 5}}).has_value());
}

// Vertex 3 belongs to no face, yet it sets min x, max y and max z. The face 1, 1, 2 has no area
// and is accepted all the same.
TEST(TriangulationMesh, BoundsIncludeUnusedVertices) {
    std::vector<Vec3> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-5, 7, 30}};
    auto mesh = build_triangulation_mesh(vertices, {{0, 1, 2}, {1, 1, 2}});
    ASSERT_TRUE(mesh.has_value());
    EXPECT_EQ(mesh->bounds().min, (Vec3{-5, 0, 0}));
    EXPECT_EQ(mesh->bounds().max, (Vec3{1, 7, 30}));
    EXPECT_EQ(mesh->vertices(), vertices);
}

TEST(TriangulationMesh, UniqueEdgesAreSortedAndOnce) {
    using Edges = std::vector<std::array<std::uint32_t, 2>>;
    EXPECT_EQ(triangulation_unique_edges({{0, 1, 2}, {2, 1, 3}}), (Edges{{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}}));
    // A repeated corner gives an edge from the vertex to itself, while 4-7 and 7-4 become one edge
    // with the smaller number first.
    EXPECT_EQ(triangulation_unique_edges({{4, 4, 7}}), (Edges{{4, 4}, {4, 7}}));
    EXPECT_TRUE(triangulation_unique_edges({}).empty());
    // Corner numbers far beyond the face count.
    EXPECT_EQ(triangulation_unique_edges({{4'000'000'000u, 1, 0}, {0, 1, 7}}),
              (Edges{{0, 1}, {0, 7}, {0, 4'000'000'000u}, {1, 7}, {1, 4'000'000'000u}}));

    // Against a set built the plain way, on a large random face list.
    std::mt19937 rng(1);
    std::uniform_int_distribution<std::uint32_t> vertex(0, 3000);
    std::vector<Face> faces(20000);
    for (auto& f : faces) f = {vertex(rng), vertex(rng), vertex(rng)};
    Edges expected;
    for (const auto& f : faces)
        for (int i = 0; i < 3; ++i) {
            // The modulus closes the triangle: corners 0-1, 1-2 and 2-0.
            auto a = f[i], b = f[(i + 1) % 3];
            expected.push_back({std::min(a, b), std::max(a, b)});
        }
    std::sort(expected.begin(), expected.end());
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(triangulation_unique_edges(faces), expected);
}

TEST(TriangulationMesh, MortonOrderFollowsThePlanCurve) {
    // Four faces in the four quadrants of a square, listed out of curve order.
    std::vector<Vec3> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 0, 0}, {10, 0, 0}, {9, 1, 0},
                           {0, 9, 0}, {1, 9, 0}, {0, 10, 0}, {9, 9, 0}, {10, 9, 0}, {9, 10, 0}};
    auto mesh = build_triangulation_mesh(v, {{9, 10, 11}, {6, 7, 8}, {3, 4, 5}, {0, 1, 2}});
    ASSERT_TRUE(mesh.has_value());
    // The order is lower left, lower right, upper left, upper right: y outweighs x, so at each
    // level its bit sits above that of x.
    EXPECT_EQ(face_order_by_morton_key(*mesh), (std::vector<std::uint32_t>{3, 2, 1, 0}));
    // Centroid (1/3, 1/3) of a 10 x 10 extent, interleaved bit by bit.
    auto [key, face] = face_centroid_morton_key(*mesh, 3);
    EXPECT_EQ(face, 3u);
    // 4294967295 / 30 is 143165576.5, cut to 143165576. Both centroid coordinates are equal, so
    // one q serves x and y.
    const auto q = static_cast<std::uint32_t>((1.0 / 3.0) / 10.0 * 4294967295.0);
    std::uint64_t expected = 0;
    // x takes the even bits and y the odd ones: q = 2 sets bits 2 and 3, giving 12. The cast to 64
    // bits must come before the shift, which reaches 63.
    for (int bit = 0; bit < 32; ++bit) expected |= std::uint64_t((q >> bit) & 1) << (2 * bit) | std::uint64_t((q >> bit) & 1) << (2 * bit + 1);
    EXPECT_EQ(key, expected);

    // All x equal: the extent falls back to 1e-9, every qx is 0, and y alone decides.
    std::vector<Vec3> wall = {{100, 0, 0}, {100, 1, 5}, {100, 2, 0}, {100, 3, 5}, {100, 4, 0}};
    auto tall = build_triangulation_mesh(wall, {{2, 3, 4}, {0, 1, 2}, {1, 2, 3}});
    ASSERT_TRUE(tall.has_value());
    EXPECT_EQ(face_order_by_morton_key(*tall), (std::vector<std::uint32_t>{1, 2, 0}));
    // The mask picks out the even bits, which belong to x.
    EXPECT_EQ(face_centroid_morton_key(*tall, 0).first & 0x5555555555555555ull, 0u);

    auto one = build_triangulation_mesh(v, {{0, 1, 2}});
    EXPECT_EQ(face_order_by_morton_key(*one), (std::vector<std::uint32_t>{0}));
}

TEST(TriangulationMesh, MortonOrderIsAPermutationOnLargeMeshes) {
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> c(-500, 500);
    std::vector<Vec3> v(30000);
    for (auto& p : v) p = {c(rng), c(rng), c(rng)};
    std::vector<Face> faces(10000);
    for (std::uint32_t i = 0; i < faces.size(); ++i) faces[i] = {3 * i, 3 * i + 1, 3 * i + 2};
    auto mesh = build_triangulation_mesh(v, faces);
    ASSERT_TRUE(mesh.has_value());
    auto order = face_order_by_morton_key(*mesh);
    // Equal keys may stand in either order. This check has to precede the sort below, which
    // destroys the order under test.
    for (std::size_t i = 1; i < order.size(); ++i)
        ASSERT_LE(face_centroid_morton_key(*mesh, order[i - 1]).first, face_centroid_morton_key(*mesh, order[i]).first);
    std::sort(order.begin(), order.end());
    std::vector<std::uint32_t> all(faces.size());
    std::iota(all.begin(), all.end(), 0u);
    EXPECT_EQ(order, all);
}

}  // namespace
}  // namespace vantric::model::triangulation
