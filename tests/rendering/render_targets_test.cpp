// The main view's render targets: what each maker makes for a surface format, and what a resize does to them,
// the surface configuration and the frame's caches.
#include "rendering/graphics/render_targets.h"

#include <gtest/gtest.h>

#include "frame_fixture.h"

namespace vantric::rendering::graphics::testing {
namespace {

using gpu::TextureFormat;
using gpu::TextureUsage;

// Adds nothing to its base; the derived name merely gives these tests a suite of their own in the
// report.
class RenderTargetsTest : public FrameFixture {};

// The configuration is 0 wide and 3 high, so one run shows both halves of the size rule: the empty
// side comes out as 1 and the other is left as it was. The four surface formats then show which
// colour format is drawn into and which extra view formats the cache has to declare.
TEST_F(RenderTargetsTest, TheMakersFollowTheSurfaceFormatAndRaiseEmptySidesToOne) {
    struct Case {
        TextureFormat surface;
        TextureFormat color;                     // the multisampled target and the cache view
        std::vector<TextureFormat> cache_views;  // the cache's other view formats
    };
    const Case cases[] = {
        {TextureFormat::Bgra8Unorm, TextureFormat::Bgra8UnormSrgb, {TextureFormat::Bgra8UnormSrgb}},
        {TextureFormat::Rgba8Unorm, TextureFormat::Rgba8UnormSrgb, {TextureFormat::Rgba8UnormSrgb}},
        {TextureFormat::Rgba8UnormSrgb, TextureFormat::Rgba8UnormSrgb, {}},
        {TextureFormat::Rgba16Float, TextureFormat::Rgba16Float, {}},  // no sRGB variant: itself, no other view
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(gpu::format_name(c.surface));
        gpu::SurfaceConfiguration configuration;
        configuration.format = c.surface;
        configuration.width = 0;  // made 1 by every maker
        configuration.height = 3;
        auto msaa = create_msaa_color_target(r->device, configuration, 4);
        // The text after << is evaluated when the check fails, so error() is not called on a
        // result that holds a value. The same pattern is used throughout these tests.
        ASSERT_TRUE(msaa) << msaa.error().chain();
        EXPECT_EQ(msaa->descriptor.label, "MSAA Color Target");
        EXPECT_EQ(msaa->texture.format(), c.color);
        EXPECT_EQ(msaa->texture.sample_count(), 4u);
        EXPECT_EQ(msaa->texture.width(), 1u);
        EXPECT_EQ(msaa->texture.height(), 3u);
        EXPECT_EQ(msaa->texture.usage(), TextureUsage::RenderAttachment);
        // The multisampled texture is itself created in the colour format, so it has no second
        // view format to declare.
        EXPECT_TRUE(msaa->descriptor.view_formats.empty());

        auto cache = create_main_scene_cache(r->device, configuration);
        ASSERT_TRUE(cache) << cache.error().chain();
        EXPECT_EQ(cache->texture.label(), "Main Scene Cache");
        // Unlike the multisampled target, the cache texture keeps the surface's own format and
        // reaches the colour format through its view. For a Bgra8Unorm surface that means a
        // Bgra8Unorm texture seen through a Bgra8UnormSrgb view; for Rgba8UnormSrgb both are the
        // same and the view list stays empty.
        EXPECT_EQ(cache->texture.format(), c.surface);
        EXPECT_EQ(cache->texture.sample_count(), 1u);
        EXPECT_EQ(cache->texture.usage(), TextureUsage::CopySrc | TextureUsage::RenderAttachment);
        EXPECT_EQ(cache->descriptor.view_formats, c.cache_views);
        EXPECT_EQ(cache->view.format(), c.color);
        EXPECT_EQ(cache->view.width(), 1u);
    }
    // Here the height is the empty side: 5 x 0 has to become 5 x 1.
    auto depth = create_scene_depth_target(r->device, 5, 0, 4);
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->descriptor.label, "Scene Depth Target");
    EXPECT_EQ(depth->texture.format(), TextureFormat::Depth32Float);
    // TextureBinding is needed besides RenderAttachment for shaders to be able to read the depth.
    EXPECT_EQ(depth->texture.usage(), TextureUsage::RenderAttachment | TextureUsage::TextureBinding);
    EXPECT_EQ(depth->texture.width(), 5u);
    EXPECT_EQ(depth->texture.height(), 1u);
    EXPECT_EQ(depth->texture.sample_count(), 4u);
}

TEST_F(RenderTargetsTest, AResizeRemakesEveryTargetForgetsTheCachedImageAndMarksTheOverlay) {
    look_down_at(0.5, 0.5, 10.0);
    draw();
    // The frame must really have left a fingerprint; otherwise the later check that a resize
    // forgets it would pass without proving anything.
    ASSERT_TRUE(r->cached_scene_fingerprint);
    EXPECT_FALSE(r->editor.overlay_dirty);
    // Cleared so that a value found after the resize can only have been set by the resize. The
    // loop clears it again after its own draw for the same reason.
    r->camera.last_interaction.reset();

    struct Case {
        std::uint32_t width, height;
    };
    for (const Case c : {Case{64, 48}, Case{1, 1}, Case{200, 30}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Taken before the call, because the resize replaces the renderer's handles. Holding the
        // old textures also keeps the addresses of their labels occupied, so a new texture cannot
        // land on the same address and look unchanged.
        const gpu::Texture old_msaa = r->msaa_target.texture, old_depth = r->depth_target.texture,
                           old_cache = r->main_scene_cache->texture;
        ASSERT_TRUE(resize_render_targets(*r, c.width, c.height));
        EXPECT_EQ(r->target_size, (std::array<std::uint32_t, 2>{c.width, c.height}));
        EXPECT_EQ(r->surface_configuration.width, c.width);
        EXPECT_EQ(r->surface_configuration.height, c.height);
        // The attachments of a pass and the surface it resolves into have to agree in size, so one
        // target left behind would break the next frame.
        for (const gpu::Texture* t : {&r->msaa_target.texture, &r->depth_target.texture, &r->main_scene_cache->texture,
                                      &*r->offscreen_surface}) {
            EXPECT_EQ(t->width(), c.width);
            EXPECT_EQ(t->height(), c.height);
        }
        // Made again even at the size they had: new textures (their states, and so their labels, live elsewhere).
        EXPECT_NE(&r->msaa_target.texture.label(), &old_msaa.label());
        EXPECT_NE(&r->depth_target.texture.label(), &old_depth.label());
        EXPECT_NE(&r->main_scene_cache->texture.label(), &old_cache.label());
        EXPECT_FALSE(r->cached_scene_fingerprint);
        EXPECT_TRUE(r->editor.overlay_dirty);
        EXPECT_TRUE(r->camera.last_interaction) << "a resize counts as an interaction";
        draw();  // the next frame records the scene at the new size
        EXPECT_TRUE(r->cached_scene_fingerprint);
        r->camera.last_interaction.reset();
    }
}

// A resize with an empty side reports success but must leave everything alone, in contrast to the
// makers, which raise such a side to 1.
TEST_F(RenderTargetsTest, AResizeToZeroChangesNothing) {
    look_down_at(0.5, 0.5, 10.0);
    draw();
    const auto fingerprint = r->cached_scene_fingerprint;
    const auto size = r->target_size;
    const auto configuration = r->surface_configuration;
    // The address is remembered and not the text: a remade target would carry the same words,
    // "MSAA Color Target", at another place.
    const std::string* texture_before = &r->msaa_target.texture.label();
    const std::uint32_t width_before = r->msaa_target.texture.width();
    r->camera.last_interaction.reset();
    // Either side being 0 is enough to ignore the request, even when the other is usable.
    for (auto [w, h] : {std::pair{0u, 48u}, std::pair{64u, 0u}, std::pair{0u, 0u}}) {
        ASSERT_TRUE(resize_render_targets(*r, w, h));
        EXPECT_EQ(r->target_size, size);
        EXPECT_EQ(r->surface_configuration.width, configuration.width);
        EXPECT_EQ(r->surface_configuration.height, configuration.height);
        EXPECT_EQ(r->msaa_target.texture.width(), width_before);
        EXPECT_EQ(r->cached_scene_fingerprint, fingerprint);
        EXPECT_FALSE(r->camera.last_interaction);
        EXPECT_FALSE(r->editor.overlay_dirty);
    }
    EXPECT_EQ(texture_before, &r->msaa_target.texture.label()) << "the same texture";
}

TEST_F(RenderTargetsTest, ASurfaceThatCannotBeCopiedIntoNeverGetsACache) {
    // The renderer from the fixture's set-up is dropped first; start then makes one whose surface
    // usage lacks CopyDst, which is what rules the cache out.
    r.reset();
    start(16, 16, TextureUsage::RenderAttachment | TextureUsage::CopySrc);
    EXPECT_FALSE(r->main_scene_cache);
    // Larger than, equal to and smaller than the starting side of 16: the other targets follow
    // each time, and still no cache appears.
    for (std::uint32_t side : {20u, 16u, 8u}) {
        ASSERT_TRUE(resize_render_targets(*r, side, side));
        EXPECT_FALSE(r->main_scene_cache);
        EXPECT_EQ(r->msaa_target.texture.width(), side);
    }
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing

namespace vantric::rendering::graphics::testing {
namespace {

// Pure arithmetic on given numbers, so no renderer is needed. Both bounds are inclusive: a side of
// 8192 passes a limit of 8192 while 8193 does not, and memory of exactly the needed amount is
// accepted.
TEST(OffscreenTargetSize, TheSizeIsCheckedAgainstTheTextureLimitAndTheMemory) {
    constexpr std::uint64_t gib = 1024ull * 1024 * 1024;
    struct Case {
        std::uint32_t width, height, max_side;
        std::uint64_t memory;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {1920, 1080, 8192, 8 * gib, nullptr},
        {8192, 8192, 8192, 0, nullptr},  // unknown memory is not checked
        {8193, 10, 8192, 8 * gib, "An image of 8193 x 10 pixels exceeds the device's texture limit of 8192 pixels a side"},
        {10, 9000, 8192, 8 * gib, "An image of 10 x 9000 pixels exceeds the device's texture limit of 8192 pixels a side"},
        // 8192² pixels × (8 × 4 + 8) bytes = 2560 MiB.
        {8192, 8192, 16384, gib,
         "An image of 8192 x 8192 pixels needs 2560 MiB of render targets, more than the device's 1024 MiB"},
        {8192, 8192, 16384, 2560ull * 1024 * 1024, nullptr},  // exactly what it needs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const auto checked = check_offscreen_target_size(c.width, c.height, 4, c.max_side, c.memory);
        if (!c.error) {
            EXPECT_TRUE(checked) << checked.error().chain();
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().chain(), c.error);
        }
    }
    // With 4 samples a pixel takes 8 × 4 + 8 = 40 bytes, so 1920 x 1080 comes to 82,944,000 bytes,
    // about 79 MiB.
    EXPECT_EQ(offscreen_target_bytes(1920, 1080, 4), 1920ull * 1080 * 40);
}

TEST_F(RenderTargetsTest, AnOffscreenResizePastTheDevicesLimitFailsAndTheOldTargetsStillDraw) {
    look_down_at(0.5, 0.5, 10.0);
    draw();
    // Asking the device for its limit makes limit + 1 the smallest width that must fail, whatever
    // GPU runs the test.
    const std::uint32_t limit = r->device.limits().max_texture_dimension_2d;
    const auto resized = resize_render_targets(*r, limit + 1, 16);
    ASSERT_FALSE(resized);
    EXPECT_NE(resized.error().chain().find("exceeds the device's texture limit"), std::string::npos)
        << resized.error().chain();
    // The refusal has to come before anything is replaced: surface, target and configuration must
    // still agree on the old width, or the draw below would mix sizes.
    EXPECT_EQ(r->offscreen_surface->width(), 64u);
    EXPECT_EQ(r->msaa_target.texture.width(), 64u);
    EXPECT_EQ(r->surface_configuration.width, 64u);
    draw();  // the renderer goes on at its old size
}

TEST(OffscreenRendererStartup, ASizePastTheDevicesLimitFailsStartUpWithTheReason) {
    RendererStartup startup;
    // 1 << 20 is 1048576, the width named in the expected message. The limit itself differs
    // between devices, so the text is compared up to that number and no further.
    startup.window = {nullptr, 1u << 20, 8};
    auto made = init_renderer(startup);
    // A machine without a driver also fails start-up, so that case must be sorted out before the
    // failure is taken as the expected one.
    if (!made && made.error().chain().find("No compatible GPU adapter") != std::string::npos)
        GTEST_SKIP() << "no Vulkan driver";
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().chain().find("An image of 1048576 x 8 pixels exceeds the device's texture limit"),
              std::string::npos)
        << made.error().chain();
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing
