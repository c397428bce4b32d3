// The grid uniform of a frame: the plane and origin, the one level of the whole view, and the colour set that
// stands out against the background.
#include "rendering/graphics/grid_uniform.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace vantric::rendering::graphics {
namespace {

constexpr std::array<float, 4> kDefaultBackground{0.016807375f, 0.025186857f, 0.036889445f, 1.0f};

ViewCamera camera_at(DVec3 eye, DVec3 target) {
    ViewCamera c;
    c.eye = eye;
    c.target = target;
    return c;
}

TEST(GridUniform, TheLevelFollowsTheViewDistanceOrTheEyeHeightAboveTheDrawnPlane) {
    struct Case {
        const char* what;
        ViewCamera camera;
        bool perspective;
        double view_distance;
        double exaggeration;
        DVec3 origin;
        double level;  // 10^level is the level distance
    };
    const Case cases[] = {
        {"orthographic", camera_at({0, 0, 10}, {0, 0, 0}), false, 250.0, 1.0, {}, std::log10(250.0)},
        {"orthographic at distance 0", camera_at({0, 0, 10}, {0, 0, 0}), false, 0.0, 1.0, {}, -9.0},
        {"straight down from 120", camera_at({5, 5, 120}, {5, 5, 0}), true, 500.0, 1.0, {}, std::log10(120.0)},
        // At the horizon the distance doubles: (2 − |d.z| / |d|) × height.
        {"towards the horizon", camera_at({0, 0, 120}, {1000, 0, 119}), true, 500.0, 1.0, {},
         std::log10((2.0 - 1.0 / std::hypot(1000.0, 1.0)) * 120.0)},
        {"far away", camera_at({0, 0, 120}, {0, 0, 0}), true, 500000.0, 1.0, {}, std::log10(500.0)},
        // Exaggeration 3 about an origin at 50 draws world zero at (0 − 50) × 3 + 50 = −100.
        {"exaggerated", camera_at({0, 0, 20}, {0, 0, 0}), true, 10.0, 3.0, {0, 0, 50}, std::log10(120.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GridUniform g;
        update_grid_uniform(g, c.origin, kDefaultBackground, c.camera, c.perspective, false, c.view_distance,
                            c.exaggeration);
        EXPECT_NEAR(g.level_params[0], c.level, 1e-5);
        EXPECT_EQ(g.level_params[1], 1.0f);
        EXPECT_EQ(g.origin_plane[3], c.perspective ? 1.0f : 0.0f);
    }
}

TEST(GridUniform, ThePlaneLiesAtWorldZeroInTheCoordinatesTheViewProjectionTakesIn) {
    // The view-projection scales heights about the origin, so world zero is at −origin z whatever the
    // exaggeration: the matrix moves the plane with the data on it.
    for (double exaggeration : {1.0, 3.0, 0.1}) {
        GridUniform g;
        update_grid_uniform(g, {1000.5, -2000.25, 50.0}, kDefaultBackground, camera_at({0, 0, 10}, {0, 0, 0}), false,
                            false, 10.0, exaggeration);
        EXPECT_EQ(g.origin_plane[0], 1000.5f);
        EXPECT_EQ(g.origin_plane[1], -2000.25f);
        EXPECT_EQ(g.origin_plane[2], -50.0f) << exaggeration;
    }
}

TEST(GridUniform, FlyModeNeverFadesAtGrazingAnglesAndEyeOnTargetUsesYawAndPitch) {
    GridUniform g;
    ViewCamera c = camera_at({0, 0, 80}, {0, 0, 80});
    c.yaw = 0.0;
    c.pitch = -std::numbers::pi / 2;  // straight down
    update_grid_uniform(g, {}, kDefaultBackground, c, true, true, 1.0, 1.0);
    EXPECT_EQ(g.level_params[1], 0.0f);
    EXPECT_NEAR(g.level_params[0], std::log10(80.0), 1e-5);
}

TEST(GridUniform, TheColourSetFollowsTheBackgroundsBrightness) {
    // 82 → 0.08437622 and the light set's 72: the linear values of the listed sRGB bytes.
    struct Case {
        std::array<float, 4> background;
        bool light;
    };
    const float third = 0.35f / (0.2126f + 0.7152f + 0.0722f);
    const Case cases[] = {{kDefaultBackground, false},
                          {{1, 1, 1, 1}, true},
                          {{third, third, third, 0}, false},  // luma exactly 0.35 keeps the dark set
                          {{0.0f, 0.6f, 0.0f, 1}, true}};
    for (const Case& c : cases) {
        GridUniform g;
        update_grid_uniform(g, {}, c.background, ViewCamera{}, false, false, 1.0, 1.0);
        if (c.light) {
            EXPECT_NEAR(g.minor_color[0], srgb_channel_to_linear(72), 1e-7);
            EXPECT_EQ(g.minor_color[3], 0.28f);
            EXPECT_NEAR(g.x_axis_color[0], srgb_channel_to_linear(130), 1e-7);
            EXPECT_EQ(g.y_axis_color[3], 0.78f);
        } else {
            EXPECT_NEAR(g.minor_color[0], 0.08437622f, 1e-7);
            EXPECT_EQ(g.minor_color[3], 0.30f);
            EXPECT_NEAR(g.major_color[2], srgb_channel_to_linear(115), 1e-7);
            EXPECT_EQ(g.x_axis_color[3], 0.82f);
        }
    }
}

}  // namespace
}  // namespace vantric::rendering::graphics
