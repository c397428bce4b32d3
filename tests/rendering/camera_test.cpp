#include <cmath>

#include <gtest/gtest.h>

#include "rendering/graphics/camera.h"

namespace vantric::rendering::graphics {
namespace {

std::array<double, 3> ndc(const DMat4& m, DVec3 p) {
    auto c = m.apply(p);
    return {c[0] / c[3], c[1] / c[3], c[2] / c[3]};
}

TEST(CameraProjection, DepthIsReversedInBothProjections) {
    for (bool perspective : {true, false}) {
        const ProjectionParams p{1.5, 2.0, 50.0, 3.0, 0.8, perspective};
        const DMat4 m = camera_projection_matrix(p);
        EXPECT_NEAR(ndc(m, {0, 0, -2.0})[2], 1.0, 1e-12) << perspective;   // near plane
        EXPECT_NEAR(ndc(m, {0, 0, -50.0})[2], 0.0, 1e-12) << perspective;  // far plane
        EXPECT_GT(ndc(m, {0, 0, -10.0})[2], ndc(m, {0, 0, -20.0})[2]);    // nearer is larger
    }
    // Orthographic extent: half-height 3, half-width aspect × 3.
    const DMat4 ortho = camera_projection_matrix({1.5, 2.0, 50.0, 3.0, 0.8, false});
    EXPECT_NEAR(ndc(ortho, {4.5, 3.0, -10})[0], 1.0, 1e-12);
    EXPECT_NEAR(ndc(ortho, {4.5, 3.0, -10})[1], 1.0, 1e-12);
}

TEST(CameraView, InitialCameraLooksStraightDownOnTheOrigin) {
    const ViewCamera camera = ViewCamera::initial(0, 0);  // a minimised window: 1 x 1
    EXPECT_EQ(camera.viewport.width, 1u);
    EXPECT_EQ(camera.aspect, 1.0);
    CameraUniform u;
    compute_camera_view(u, camera, camera.projection(), {0, 0, 0}, 1.0);
    EXPECT_EQ(u.cam_forward, (Vec4{0, 0, -1, 0}));
    EXPECT_EQ(u.cam_position, (Vec4{0, 0, 10, 0}));
    const DMat4 m = camera_view_projection(camera);
    auto origin = ndc(m, {0, 0, 0});
    EXPECT_NEAR(origin[0], 0.0, 1e-12);
    EXPECT_NEAR(origin[1], 0.0, 1e-12);
    EXPECT_NEAR(origin[2], (10000.0 - 10.0) / 20000.0, 1e-12);
    auto corner = ndc(m, {1, 1, 0});  // half-height 1: +Y is the top edge
    EXPECT_NEAR(corner[0], 1.0, 1e-12);
    EXPECT_NEAR(corner[1], 1.0, 1e-12);
    // The inverse undoes the matrix.
    auto inverse = m.inverse();
    ASSERT_TRUE(inverse);
    auto back = (*inverse * m).apply({3, -2, 7});
    EXPECT_NEAR(back[0], 3.0, 1e-9);
    EXPECT_NEAR(back[2], 7.0, 1e-9);
}

TEST(CameraView, SceneOriginAndVerticalScaleEnterTheMatrix) {
    ViewCamera camera = ViewCamera::initial(100, 100);
    camera.eye = {1000, 2000, 60};
    camera.target = {1000, 2000, 50};
    camera.scene_origin = {1000, 2000, 50};
    camera.vertical_scale = 2.0;
    CameraUniform u;
    compute_camera_view(u, camera, camera.projection(), camera.scene_origin, camera.vertical_scale);
    EXPECT_EQ(u.cam_position, (Vec4{0, 0, 10, 0}));
    const DMat4 m = camera_view_projection(camera);
    // Scene z = 2.5 is drawn at 5 above the origin plane: depth of distance 5 from the eye.
    EXPECT_NEAR(ndc(m, {0, 0, 2.5})[2], (10000.0 - 5.0) / 20000.0, 1e-12);
    // Eye on the target: the direction comes from yaw and pitch.
    const DVec3 d = view_direction({1, 1, 1}, {1, 1, 1}, 0.0, -1.5707963267948966);
    EXPECT_NEAR(d.z, -1.0, 1e-12);
}

}  // namespace
}  // namespace vantric::rendering::graphics
