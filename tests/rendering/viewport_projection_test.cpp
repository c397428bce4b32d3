/*
 * Checks the projection helpers against an orthographic view whose numbers can be worked out by
 * hand. Each test builds its matrix with slab_view and passes it to world_to_viewport,
 * screen_ray_through_point or projected_circle_radius. The tests share no state, so they can run
 * in any order.
 */
#include "rendering/graphics/viewport_projection.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vantric::rendering::graphics {
namespace {

// Orthographic, straight down from z = 10 over −1..1, the slab from z = 8 (near) to z = −10 (far).
DMat4 slab_view() {
    ViewCamera camera = ViewCamera::initial(200, 100);
    // Aspect 1 on a 200 × 100 viewport makes the scale uneven: one world unit covers 100 px across
    // but only 50 px down.
    camera.aspect = 1.0;
    camera.near = 2.0;
    camera.far = 20.0;
    return camera_matrices(camera);
}

TEST(ViewportProjection, PointsOnTheNearAndFarPlanesStillProject) {
    const DMat4 m = slab_view();
    struct Case {
        const char* name;
        DVec3 point;
        bool projects;
    };
    const Case cases[] = {
        {"on the near plane", {0, 0, 8}, true},
        {"on the far plane", {0, 0, -10}, true},
        {"just in front of the near plane", {0, 0, 8 + 1e-9}, false},
        {"just beyond the far plane", {0, 0, -10 - 1e-9}, false},
        {"between", {0.5, -0.5, 0}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(world_to_viewport(m, c.point, 200, 100).has_value(), c.projects) << c.name;
    const auto corner = world_to_viewport(m, {1, 1, 0}, 200, 100);
    ASSERT_TRUE(corner);
    EXPECT_NEAR(corner->x, 200.0, 1e-12);  // top right, y down
    EXPECT_NEAR(corner->y, 0.0, 1e-12);
    // A matrix whose w vanishes has no answer.
    EXPECT_FALSE(world_to_viewport(DMat4{}, {0, 0, 0}, 200, 100));
    EXPECT_FALSE(screen_ray_through_point(DMat4{}, {0, 0, 0}));
}

TEST(ViewportProjection, RaysThroughPointsIgnoreDepth) {
    const DMat4 m = slab_view();
    // Only x and y of the point survive; the origin is moved onto the near plane at z = 8.
    const auto ray = screen_ray_through_point(m, {0.25, 0.5, 50});  // beyond the near plane, still a ray
    ASSERT_TRUE(ray);
    EXPECT_NEAR(ray->origin.x, 0.25, 1e-12);
    EXPECT_NEAR(ray->origin.y, 0.5, 1e-12);
    EXPECT_NEAR(ray->origin.z, 8.0, 1e-12);
    EXPECT_NEAR(ray->direction.z, -1.0, 1e-15);
}

TEST(ViewportProjection, CircleRadiiAreAtLeastAPixelAndTwoWhenUnprojectable) {
    const DMat4 m = slab_view();
    // The last argument acts as a diameter: 0.5 gives a radius of 0.25 world units.
    const auto big = projected_circle_radius(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 200, 100, 0.5);
    EXPECT_NEAR(big[0], 25.0, 1e-9);  // 0.25 world units = 25 px across, 12.5 px down
    EXPECT_NEAR(big[1], 12.5, 1e-9);
    const auto tiny = projected_circle_radius(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 200, 100, 1e-6);
    EXPECT_EQ(tiny, (std::array<double, 2>{1.0, 1.0}));
    // z = 50 lies in front of the near plane, so the centre has no projection and the fallback of
    // 2 applies.
    const auto outside = projected_circle_radius(m, {0, 0, 50}, {1, 0, 0}, {0, 1, 0}, 200, 100, 1.0);
    EXPECT_EQ(outside, (std::array<double, 2>{2.0, 2.0}));
}

}  // namespace
}  // namespace vantric::rendering::graphics
