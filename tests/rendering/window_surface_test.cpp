// The window path of renderer start-up: an SDL window on an X server (a private Xvfb when no display is set),
// its Vulkan surface, a few frames drawn through the sRGB view and presented, and a reconfiguration.
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <gtest/gtest.h>

#include "rendering/graphics/renderer.h"
#include "support/test_support.h"

namespace vantric::rendering::graphics {
namespace {

namespace gpu = platform::gpu;

TEST(WindowSurface, StartsPresentsAndReconfigures) {
    if (!std::getenv("DISPLAY") && !::vantric::testing::have_program("Xvfb"))
        GTEST_SKIP() << "no X display and no Xvfb (Debian package xvfb); skipping the window path";
    std::optional<::vantric::testing::PrivateXServer> server;
    if (!std::getenv("DISPLAY")) server.emplace("320x240x24", true);
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("Vantric test", 0, 0, 96, 64, SDL_WINDOW_VULKAN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    int width = 0, height = 0;
    SDL_Vulkan_GetDrawableSize(window, &width, &height);

    std::vector<std::string> messages;
    {
        RendererStartup startup;
        startup.window = {window, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
        startup.validation = true;
        startup.on_validation_message = [&](gpu::MessageSeverity, const std::string& m) { messages.push_back(m); };
        auto made = init_renderer(startup);
        if (!made && made.error().chain().find("validation layer") != std::string::npos) {
            SDL_DestroyWindow(window);
            SDL_Quit();
            GTEST_SKIP() << made.error().chain();
        }
        ASSERT_TRUE(made) << made.error().chain();
        SceneRenderer& r = *made;
        EXPECT_TRUE(r.surface);
        EXPECT_EQ(r.surface_configuration.width, static_cast<std::uint32_t>(width));
        EXPECT_TRUE(gpu::is_srgb_format(r.scene_format));
        EXPECT_EQ(r.interface_format, gpu::linear_form(r.scene_format));

        auto frame = [&](gpu::Color color) {
            auto texture = r.surface.get_current_texture();
            ASSERT_TRUE(texture) << texture.error().message;
            auto scene_view = texture->texture.create_view({"Surface sRGB View", r.scene_format});
            auto interface_view = texture->texture.create_view({"Surface Linear View", r.interface_format});
            ASSERT_TRUE(scene_view && interface_view);
            auto encoder = r.device.create_command_encoder("Frame");
            auto pass = encoder.begin_render_pass(
                {"Render Pass", {{r.msaa_color.view, *scene_view, gpu::LoadOp::Clear, gpu::StoreOp::Discard, color}}});
            pass.end();
            auto commands = encoder.finish();
            ASSERT_TRUE(commands) << commands.error().chain();
            ASSERT_TRUE(r.queue.submit(*commands));
            auto presented = r.surface.present();
            ASSERT_TRUE(presented) << presented.error().message;
        };
        for (int i = 0; i < 3; ++i) frame({0.1 * i, 0.2, 0.3, 1.0});

        auto resized = r.surface_configuration;
        resized.width = 48;
        resized.height = 32;
        SDL_SetWindowSize(window, 48, 32);
        ASSERT_TRUE(r.surface.configure(r.device, resized));
        auto target = create_msaa_color_target(r.device, r.surface.configuration(), r.sample_count);
        ASSERT_TRUE(target);
        r.msaa_color = *target;
        frame({0.5, 0.5, 0.5, 1.0});
        ASSERT_TRUE(r.queue.wait_idle());
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    std::string all;
    for (const auto& m : messages) all += m + "\n";
    EXPECT_TRUE(messages.empty()) << all;
}

}  // namespace
}  // namespace vantric::rendering::graphics
