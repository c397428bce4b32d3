#include "triangulation_editing/merge/shape_clip.h"

#include <cmath>

#include <gtest/gtest.h>

#include "editing_fixtures.h"

namespace vantric::triangulation_editing::merge {
namespace {

using Polygon = std::vector<BasePoint>;

bool same(const Polygon& a, const Polygon& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i].t - b[i].t) > 1e-12 || std::abs(a[i].z - b[i].z) > 1e-12) return false;
    return true;
}

TEST(ClipPolygonAtParameter, KeepsOneSideOfTheLimit) {
    const Polygon triangle{{0, 0}, {1, 0}, {0, 1}};
    struct Case {
        const char* name;
        Polygon polygon;
        bool keep_greater;
        double w;
        Polygon expected;
    };
    const Case cases[] = {
        {"all inside", triangle, true, -1.0, triangle},
        {"all outside", triangle, true, 2.0, {}},
        {"cut at t = 0.5", triangle, false, 0.5, {{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 1}}},
        {"an edge on the limit stays", {{0, 0}, {0.5, 0}, {0.5, 1}}, false, 0.5, {{0, 0}, {0.5, 0}, {0.5, 1}}},
        {"empty", {}, true, 0.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(same(clip_polygon_at_parameter(c.polygon, c.keep_greater, c.w), c.expected));
    }
}

TEST(KeepWholeFaceIfCovered, PiecesAddingUpToTheFaceBecomeTheFace) {
    const Triangle face{{{0, 0, 0}, {2, 0, 0}, {0, 2, 2}}};
    std::vector<Vec3> vertices{{9, 9, 9}};
    std::vector<Face> faces;
    // Two pieces: the halves either side of the median from corner 0.
    const Vec3 mid = (face[1] + face[2]) * 0.5;
    vertices.insert(vertices.end(), {face[0], face[1], mid, face[0], mid, face[2]});
    faces = {{1, 2, 3}, {4, 5, 6}};
    keep_whole_face_if_covered(face, 1, 0, vertices, faces);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(vertices.size(), 4u);
    EXPECT_EQ(vertices[1], face[0]);
    EXPECT_EQ(faces[0], (Face{1, 2, 3}));

    // One half alone stays as it is.
    std::vector<Vec3> half{face[0], face[1], mid};
    std::vector<Face> one{{0, 1, 2}};
    keep_whole_face_if_covered(face, 0, 0, half, one);
    EXPECT_EQ(half[2], mid);
}

// A vertical wall face over the base (0, 5) -> (10, 5), from z_low to z_high, as two triangles.
std::vector<SolidFace> wall_faces() { return {{0, 1, 2}, {0, 2, 3}}; }
std::vector<Vec3> wall(double z_low, double z_high, double x0 = 0, double x1 = 10) {
    return {{x0, 5, z_low}, {x1, 5, z_low}, {x1, 5, z_high}, {x0, 5, z_high}};
}

TEST(ClipShapeFaces, VerticalFacesKeepTheirRetainedPartAndTheCutAlongTheTopology) {
    auto topology = test::grid_surface(0, 0, 10, 1, 1, [](double, double) { return 0.0; });  // [0, 10]², z = 0
    auto index = test::make_index(*topology);
    struct Case {
        const char* name;
        std::vector<Vec3> vertices;
        bool keep_above;
        double area;       // of the kept pieces
        std::size_t cuts;  // cut segments: the crossing line of each wall triangle, split where the base
                           // passes from one topology face to the other (x = 5)
        std::size_t faces; // 0 when nothing, 2 when both wall triangles came back whole
    };
    const Case cases[] = {
        {"pit: crossing wall keeps its lower part", wall(-4, 6), false, 40.0, 3, 0},
        {"pit: wall wholly below comes back whole", wall(-4, -1), false, 30.0, 0, 2},
        {"pit: wall wholly above yields nothing", wall(1, 6), false, 0.0, 0, 0},
        {"stockpile: crossing wall keeps its upper part", wall(-4, 6), true, 60.0, 3, 0},
        {"pit: the part beyond the topology yields nothing", wall(-4, -1, 5, 15), false, 15.0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SurfaceClipQuery query{1e-10, topology.get(), index.get(), c.keep_above, false};
        const ShapeClipChunk chunk = clip_shape_faces(wall_faces(), 0, 2, c.vertices, {}, query);
        double area = 0.0;
        for (const Face& f : chunk.faces) area += cuts::area_3d({chunk.vertices[f[0]], chunk.vertices[f[1]], chunk.vertices[f[2]]});
        EXPECT_NEAR(area, c.area, 1e-9);
        EXPECT_EQ(chunk.edges.size(), c.cuts);
        for (const CutSegment& s : chunk.edges) {
            EXPECT_NEAR(s[0].z, 0.0, 1e-9);
            EXPECT_NEAR(s[1].z, 0.0, 1e-9);
        }
        if (c.faces > 0) {
            EXPECT_EQ(chunk.faces.size(), c.faces);
        }
        EXPECT_FALSE(chunk.found);
    }
}

TEST(ClipShapeFaces, UnderOverlappingTopologyTheLowerFaceDecidesForAPit) {
    // Two topology faces over the same square, one flat at z = 0, one sloped z = x - 5: under the base
    // (0, 5) -> (10, 5) the pit's envelope is the lower of the two, switching at x = 5.
    auto topology = test::make_mesh(
        {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, -5}, {10, 0, 5}, {10, 10, 5}, {0, 10, -5}},
        {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}});
    auto index = test::make_index(*topology);
    const SurfaceClipQuery query{1e-10, topology.get(), index.get(), false, false};
    const ShapeClipChunk chunk = clip_shape_faces(wall_faces(), 0, 2, wall(-10, 10), {}, query);
    double area = 0.0;
    for (const Face& f : chunk.faces) area += cuts::area_3d({chunk.vertices[f[0]], chunk.vertices[f[1]], chunk.vertices[f[2]]});
    // Below min(0, x - 5) from z = -10: 10 × 10 less the triangle between z = x - 5 and 0 over x in [0, 5].
    EXPECT_NEAR(area, 100.0 - 12.5, 1e-9);
    for (const Vec3& v : chunk.vertices) EXPECT_LE(v.z, std::min(0.0, v.x - 5) + 1e-9);
}

TEST(ClipShapeFaces, CapsAreSkippedAndFlatFacesOnlyTested) {
    auto topology = test::grid_surface(0, 0, 10, 1, 1, [](double, double) { return 0.0; });
    auto index = test::make_index(*topology);
    const SurfaceClipQuery query{1e-10, topology.get(), index.get(), false, false};
    // A sloped face crossing the topology, and the same face marked as a cap.
    const std::vector<Vec3> v{{1, 1, -2}, {9, 1, -2}, {1, 9, 6}};
    const std::vector<SolidFace> f{{0, 1, 2}, {0, 1, 2}};
    const std::vector<std::uint8_t> mask{0, 1};
    const ShapeClipChunk tested = clip_shape_faces(f, 0, 1, v, mask, query);
    EXPECT_TRUE(tested.found);
    EXPECT_TRUE(tested.faces.empty());
    EXPECT_FALSE(tested.edges.empty());
    const ShapeClipChunk capped = clip_shape_faces(f, 1, 2, v, mask, query);
    EXPECT_FALSE(capped.found);
    EXPECT_TRUE(capped.edges.empty());

    // A vertical face standing on a point (plan extent 1e-9) yields nothing.
    const std::vector<Vec3> needle{{5, 5, -2}, {5 + 1e-9, 5, -2}, {5, 5, 2}};
    const ShapeClipChunk none = clip_shape_faces(std::vector<SolidFace>{{0, 1, 2}}, 0, 1, needle, {}, query);
    EXPECT_TRUE(none.faces.empty());
    EXPECT_TRUE(none.edges.empty());
}

}  // namespace
}  // namespace vantric::triangulation_editing::merge
