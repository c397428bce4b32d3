// The frame as the window draws it today: the surface (here the offscreen stand-in) is cleared to the frame's
// background and a resize rebuilds the surface and the render targets at the new size.
#include "rendering/graphics/frame.h"

#include "render_fixture.h"
#include "rendering/graphics/top_down_preview.h"

namespace vantric::rendering::graphics::testing {
namespace {

class FrameTest : public RenderTest {
protected:
    // Linear RGBA of a texel of the stand-in surface, whatever its channel order.
    std::array<float, 4> surface_pixel(std::uint32_t x, std::uint32_t y) {
        const auto& surface = *r->offscreen_surface;
        const auto bytes = read(surface);
        const std::uint8_t* p = bytes.data() + (std::size_t(y) * surface.width() + x) * 4;
        const bool bgra = gpu::linear_form(surface.format()) == gpu::TextureFormat::Bgra8Unorm;
        return {srgb_to_linear(bgra ? p[2] : p[0]), srgb_to_linear(p[1]), srgb_to_linear(bgra ? p[0] : p[2]),
                p[3] / 255.0f};
    }
};

TEST_F(FrameTest, ClearsTheSurfaceToTheBackgroundAndFollowsAResize) {
    ASSERT_TRUE(render_frame(*r));
    auto p = surface_pixel(3, 5);
    EXPECT_NEAR(p[0], frame_clear_color.r, 0.002);
    EXPECT_NEAR(p[1], frame_clear_color.g, 0.002);
    EXPECT_NEAR(p[2], frame_clear_color.b, 0.002);
    EXPECT_EQ(p[3], 1.0f);

    ASSERT_TRUE(resize_render_targets(*r, 24, 8));
    EXPECT_EQ(r->offscreen_surface->width(), 24u);
    EXPECT_EQ(r->msaa_color.texture.width(), 24u);
    EXPECT_EQ(r->scene_depth.texture.height(), 8u);
    EXPECT_DOUBLE_EQ(r->camera.aspect, 3.0);
    ASSERT_TRUE(render_frame(*r));
    p = surface_pixel(23, 7);
    EXPECT_NEAR(p[2], frame_clear_color.b, 0.002);

    // A zero size is kept at one pixel.
    ASSERT_TRUE(resize_render_targets(*r, 0, 0));
    EXPECT_EQ(r->surface_configuration.width, 1u);
}

TEST(RenderErrorKind, SurfaceErrorsMapToTheFrameKinds) {
    EXPECT_EQ(render_error_kind(gpu::SurfaceErrorKind::Timeout), 0);
    EXPECT_EQ(render_error_kind(gpu::SurfaceErrorKind::Outdated), 1);
    EXPECT_EQ(render_error_kind(gpu::SurfaceErrorKind::Lost), 2);
    EXPECT_EQ(render_error_kind(gpu::SurfaceErrorKind::OutOfMemory), 3);
    EXPECT_EQ(render_error_kind(gpu::SurfaceErrorKind::Other), 4);
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing
