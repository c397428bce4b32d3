// The window path of renderer start-up: a window of the window layer on an X server (a private Xvfb when no
// display is set), its Vulkan surface made from the window's native handles, a few frames drawn through the sRGB
// view and presented, and a reconfiguration.
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <variant>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/window/sdl_interop.h"
#include "platform/window/window.h"
#include "rendering/graphics/renderer.h"
#include "support/test_support.h"

namespace vantric::rendering::graphics {
namespace {

namespace gpu = platform::gpu;
namespace win = platform::window;

TEST(WindowSurface, TheWindowsHandlesBecomeTheSurfaceDescription) {
    int display = 0, surface = 0;
    const gpu::NativeSurfaceHandle x11 = surface_handle({win::NativeWindowHandle::X11{&display, 0x2a00007}});
    const auto* xlib = std::get_if<gpu::NativeSurfaceHandle::Xlib>(&x11.system);
    ASSERT_NE(xlib, nullptr);
    EXPECT_EQ(xlib->display, &display);
    EXPECT_EQ(xlib->window, 0x2a00007u);

    const gpu::NativeSurfaceHandle wl = surface_handle({win::NativeWindowHandle::Wayland{&display, &surface}});
    const auto* wayland = std::get_if<gpu::NativeSurfaceHandle::Wayland>(&wl.system);
    ASSERT_NE(wayland, nullptr);
    EXPECT_EQ(wayland->display, &display);
    EXPECT_EQ(wayland->surface, &surface);
}

// A window the window layer did not make: it has no native handles, so no surface can be made for it.
class StandInWindow final : public win::Window {
public:
    win::WindowId id() const override { return 3; }
    win::PhysicalSize inner_size() const override { return {64, 48}; }
    double scale_factor() const override { return 1.0; }
    void request_redraw() override {}
    void set_title(std::string_view) override {}
    std::string title() const override { return {}; }
    void set_cursor(win::CursorIcon) override {}
    Status set_cursor_grab(bool) override { return {}; }
    Status set_hit_test(win::HitTest) override { return {}; }
    void set_maximized(bool) override {}
    void set_minimized() override {}
    bool is_maximized() const override { return false; }
};

TEST(WindowSurface, AWindowWithoutNativeHandlesFailsStartUp) {
    RendererStartup startup;
    startup.window = {std::make_shared<StandInWindow>(), 64, 48};
    auto made = init_renderer(startup);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().chain(), "the window has no native window for a surface");
}

// Draws, presents and reconfigures the surface of the window the loop made; the window is gone afterwards.
void present_to(const std::shared_ptr<win::Window>& window, std::vector<std::string>& messages) {
    const win::PhysicalSize size = window->inner_size();
    const auto width = size.width, height = size.height;
    RendererStartup startup;
    startup.window = {window, width, height};
    startup.validation = true;
    startup.on_validation_message = [&](gpu::MessageSeverity, const std::string& m) { messages.push_back(m); };
    auto made = init_renderer(startup);
    if (!made && made.error().chain().find("validation layer") != std::string::npos) GTEST_SKIP() << made.error().chain();
    ASSERT_TRUE(made) << made.error().chain();
    SceneRenderer& r = *made;
    EXPECT_TRUE(r.surface);
    EXPECT_EQ(r.surface_configuration.width, width);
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
            {"Render Pass", {{r.msaa_target.view, *scene_view, gpu::LoadOp::Clear, gpu::StoreOp::Discard, color}}});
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
    // The window layer offers no resize of its own; the test asks SDL directly, as a user dragging would.
    SDL_SetWindowSize(win::native_window(*window), 48, 32);
    ASSERT_TRUE(r.surface.configure(r.device, resized));
    auto target = create_msaa_color_target(r.device, r.surface.configuration(), r.sample_count);
    ASSERT_TRUE(target);
    r.msaa_target = *target;
    frame({0.5, 0.5, 0.5, 1.0});
    ASSERT_TRUE(r.queue.wait_idle());
}

// Runs `present_to` for one window once the loop resumes, then ends the loop.
class PresentingHandler final : public win::ApplicationHandler {
public:
    void resumed(win::ActiveEventLoop& loop) override {
        win::WindowAttributes attributes;
        attributes.title = "Vantric test";
        attributes.inner_size = win::PhysicalSize{96, 64};
        auto window = loop.create_window(attributes);
        if (!window) {
            error = window.error().chain();
        } else {
            present_to(*window, messages);
        }
        loop.exit();
    }
    void window_event(win::ActiveEventLoop&, win::WindowId, win::WindowEvent) override {}

    std::string error;
    std::vector<std::string> messages;
};

TEST(WindowSurface, StartsPresentsAndReconfigures) {
    if (!std::getenv("DISPLAY") && !::vantric::testing::have_program("Xvfb"))
        GTEST_SKIP() << "no X display and no Xvfb (Debian package xvfb); skipping the window path";
    std::optional<::vantric::testing::PrivateXServer> server;
    if (!std::getenv("DISPLAY")) server.emplace("320x240x24", true);
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    auto loop = win::EventLoop::create();
    ASSERT_TRUE(loop) << loop.error().chain();

    PresentingHandler handler;
    ASSERT_TRUE(loop->run(handler));
    ASSERT_EQ(handler.error, "");
    std::string all;
    for (const auto& m : handler.messages) all += m + "\n";
    EXPECT_TRUE(handler.messages.empty()) << all;
}

}  // namespace
}  // namespace vantric::rendering::graphics
