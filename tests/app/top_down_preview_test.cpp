#include "app/top_down_preview.h"

#include <gtest/gtest.h>

#include "event_fakes.h"
#include "logging/log_capture.h"
#include "rendering/graphics/top_down_preview.h"

namespace vantric::app {
namespace {

namespace gpu = platform::gpu;
using rendering::graphics::choose_preview_surface_configuration;

gpu::SurfaceConfiguration main_configuration() {
    gpu::SurfaceConfiguration main;
    main.format = gpu::TextureFormat::Bgra8UnormSrgb;
    main.view_formats = {gpu::TextureFormat::Bgra8Unorm};
    return main;
}

TEST(TopDownPreview, TheSurfaceIsConfiguredLikeTheMainOne) {
    gpu::SurfaceCapabilities caps;
    caps.formats = {gpu::TextureFormat::Bgra8Unorm, gpu::TextureFormat::Bgra8UnormSrgb};
    caps.present_modes = {gpu::PresentMode::Mailbox, gpu::PresentMode::Immediate};
    caps.alpha_modes = {gpu::CompositeAlphaMode::Opaque};
    auto chosen = choose_preview_surface_configuration(caps, main_configuration(), 0, 0);
    ASSERT_TRUE(chosen) << chosen.error().chain();
    EXPECT_EQ(chosen->format, gpu::TextureFormat::Bgra8UnormSrgb);
    EXPECT_EQ(chosen->present_mode, gpu::PresentMode::Mailbox);  // no Fifo: the first listed
    EXPECT_EQ(chosen->width, 1u);                                // a 0 × 0 window counts as 1 × 1
    EXPECT_EQ(chosen->height, 1u);
    EXPECT_EQ(chosen->desired_maximum_frame_latency, 2u);
    EXPECT_EQ(chosen->view_formats, main_configuration().view_formats);

    caps.present_modes.push_back(gpu::PresentMode::Fifo);
    EXPECT_EQ(choose_preview_surface_configuration(caps, main_configuration(), 800, 700)->present_mode,
              gpu::PresentMode::Fifo);

    struct Case {
        const char* name;
        gpu::SurfaceCapabilities caps;
        const char* error;
    } failures[] = {
        {"format", {{gpu::TextureFormat::Rgba8Unorm}, {gpu::PresentMode::Fifo}, {gpu::CompositeAlphaMode::Opaque}},
         "top-down window does not support the main viewport format"},
        {"present", {{gpu::TextureFormat::Bgra8UnormSrgb}, {}, {gpu::CompositeAlphaMode::Opaque}},
         "top-down window has no present mode"},
        {"alpha", {{gpu::TextureFormat::Bgra8UnormSrgb}, {gpu::PresentMode::Fifo}, {}},
         "top-down window has no alpha mode"},
    };
    for (const auto& c : failures) {
        const auto refused = choose_preview_surface_configuration(c.caps, main_configuration(), 10, 10);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().chain(), c.error);
    }
}

TEST(TopDownPreview, ADetachBeforeTheRendererExistsDocksAgainWithOneErrorLine) {
    vantric::testing::LogCapture capture("Vantric::app=error");
    App app;
    test::FakeEventLoop loop;
    update_top_down_preview(app, loop);  // not detached: nothing happens
    EXPECT_TRUE(loop.created.empty());

    app.view.slice_preview_detached = true;
    update_top_down_preview(app, loop);
    ASSERT_EQ(loop.created.size(), 1u);
    EXPECT_EQ(loop.created[0].title, "Vantric | Slice preview \u00b7 Wheel zoom \u00b7 Middle-drag pan \u00b7 F fit");
    EXPECT_EQ(loop.created[0].min_inner_size, (platform::window::PhysicalSize{320, 240}));
    EXPECT_FALSE(loop.created[0].maximized);
    EXPECT_FALSE(app.view.slice_preview_detached);
    EXPECT_EQ(capture.lines_containing("Failed to detach top-down preview: renderer is not initialized").size(), 1u);
    EXPECT_EQ(loop.windows[0].use_count(), 1);  // the window made for it was released again
}

}  // namespace
}  // namespace vantric::app
