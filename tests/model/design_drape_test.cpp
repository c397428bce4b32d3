#include "model/design_drape.h"

#include <cmath>

#include <gtest/gtest.h>

#include "model/triangulation/triangulation_mesh.h"
#include "model_builders.h"

namespace vantric::model {
namespace {

// A flat square surface over [x0, x1] × [0, 10] at height z.
triangulation::TriangulationMesh flat(double x0, double x1, double z) {
    std::vector<Vec3> v = {{x0, 0, z}, {x1, 0, z}, {x1, 10, z}, {x0, 10, z}};
    return *triangulation::build_triangulation_mesh(v, {{0, 1, 2}, {0, 2, 3}});
}

TEST(Drape, VerticesTakeTheHighestSurfaceUnderThem) {
    const auto low = flat(0, 10, 5), high = flat(4, 6, 7);
    const auto low_index = spatial::build_triangulation_index(low), high_index = spatial::build_triangulation_index(high);
    const spatial::SurfaceRef surfaces[] = {{&low, &low_index}, {&high, &high_index}};
    // Half over the surfaces: x = 15 and 20 lie beyond them; x = 5 lies over both.
    auto line = test::polyline(1, 1, {{{2, 5, 0}, 0.3}, {{5, 5, 0}, 0}, {{15, 5, 0}, 0}, {{20, 5, 9}, 0}});
    auto draped = drape_design_object(line, surfaces);
    EXPECT_EQ(draped.hits, 2u);
    EXPECT_EQ(draped.changed, 2u);
    const auto& verts = draped.object.get_if<DesignPolyline>()->verts;
    EXPECT_EQ(verts[0].pos.z, 5.0);
    EXPECT_EQ(verts[0].bulge, 0.3);
    EXPECT_EQ(verts[1].pos.z, 7.0);
    EXPECT_EQ(verts[2].pos.z, 0.0);
    EXPECT_EQ(verts[3].pos.z, 9.0);
    // Draping again hits the same vertices and changes none.
    auto again = drape_design_object(draped.object, surfaces);
    EXPECT_EQ(again.hits, 2u);
    EXPECT_EQ(again.changed, 0u);
    EXPECT_TRUE(design_objects_equal(again.object, draped.object));
    // A point with a NaN height over a surface counts as changed; a text off the surfaces is not hit.
    auto point = test::point(2, 1, 1, 1, std::nan(""));
    auto dropped = drape_design_object(point, surfaces);
    EXPECT_EQ(dropped.changed, 1u);
    EXPECT_EQ(dropped.object.get_if<DesignPoint>()->pos.z, 5.0);
    auto text = test::text(3, 1, "far");
    text.get_if<DesignText>()->pos = {50, 50, 1};
    EXPECT_EQ(drape_design_object(text, surfaces).hits, 0u);
}

}  // namespace
}  // namespace vantric::model
