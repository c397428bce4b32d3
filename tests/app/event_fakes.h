// Stand-ins for the window system, the renderer and the interface toolkit, so that the event loop's rules can
// be driven in a test: an event loop that records how long it was told to wait, a renderer whose frames
// succeed or fail as the test says, and a toolkit that consumes what the test says.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/frame_hooks.h"
#include "fake_window.h"
#include "rendering/graphics/renderer.h"

namespace vantric::app::test {

class FakeEventLoop : public platform::window::ActiveEventLoop {
public:
    Result<std::shared_ptr<platform::window::Window>> create_window(
        const platform::window::WindowAttributes& attributes) override {
        created.push_back(attributes);
        if (window_error) return fail("{}", *window_error);
        auto window = std::make_shared<FakeWindow>(next_id++);
        windows.push_back(window);
        return std::shared_ptr<platform::window::Window>(window);
    }
    void set_wait() override { wait = Wait{}; }
    void set_wait_until(platform::window::Instant instant) override { wait = Wait{instant}; }
    void exit() override { exited = true; }
    bool exiting() const override { return exited; }
    std::string clipboard_text() const override { return clipboard; }
    Status set_clipboard_text(std::string_view text) override {
        clipboard = std::string(text);
        return {};
    }

    struct Wait {
        std::optional<platform::window::Instant> until;  // none: without a time-out
    };
    std::optional<Wait> wait;
    bool exited = false;
    std::optional<std::string> window_error;
    std::vector<platform::window::WindowAttributes> created;
    std::vector<std::shared_ptr<FakeWindow>> windows;
    std::string clipboard;
    platform::window::WindowId next_id = 1;
};

class FakeFrameRenderer : public FrameRenderer {
public:
    Result<std::unique_ptr<rendering::graphics::SceneRenderer>> init_renderer(
        App&, const std::shared_ptr<platform::window::Window>&) override {
        ++starts;
        if (start_error) return std::unexpected(*start_error);
        return std::make_unique<rendering::graphics::SceneRenderer>();
    }
    std::expected<FrameOutput, rendering::graphics::RenderFrameError> render_frame(App& app) override {
        calls.push_back("render");
        if (on_render) on_render(app);
        if (!results.empty()) {
            auto next = std::move(results.front());
            results.pop_front();
            return next;
        }
        return FrameOutput{};
    }
    Status resize_render_targets(App&, std::uint32_t width, std::uint32_t height) override {
        calls.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
        if (resize_error) return fail(*resize_error);
        return {};
    }
    platform::window::PhysicalSize surface_size(const App&) const override { return {640, 480}; }

    int starts = 0;
    std::optional<Error> start_error;
    std::optional<Error> resize_error;
    std::deque<std::expected<FrameOutput, rendering::graphics::RenderFrameError>> results;
    std::vector<std::string> calls;
    std::function<void(App&)> on_render;  // sees the App as the render does
};

class FakeToolkit : public InterfaceToolkit {
public:
    ToolkitAnswer on_window_event(const platform::window::WindowEvent&) override {
        ++events;
        return answer;
    }
    bool pointer_over_interface() const override { return over_interface; }

    ToolkitAnswer answer;
    bool over_interface = false;
    int events = 0;
};

// An App with a fake main window, renderer and frame renderer in place, as after a successful start.
struct RunningApp {
    RunningApp() {
        app.view.window = window;
        app.frame.frame_renderer = renderer;
        app.view.renderer = std::make_unique<rendering::graphics::SceneRenderer>();
        app.frame.toolkit = toolkit;
    }
    App app;
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>(1);
    std::shared_ptr<FakeFrameRenderer> renderer = std::make_shared<FakeFrameRenderer>();
    std::shared_ptr<FakeToolkit> toolkit = std::make_shared<FakeToolkit>();
    FakeEventLoop loop;
};

// The fixed view the tool and viewport tests click through: an 800 × 600 viewport, orthographic, looking straight
// down at the origin from 500 m with north up, 100 m across the view's height.
inline void look_straight_down(rendering::graphics::ViewCamera& camera) {
    rendering::graphics::set_camera_viewport(camera, {0, 0, 800, 600});
    camera.perspective = false;
    camera.eye = {0, 0, 500};
    camera.target = {0, 0, 0};
    camera.up = {0, 1, 0};
    camera.view_distance = 100;
    camera.near = -1000;
    camera.far = 1000;
}

}  // namespace vantric::app::test
