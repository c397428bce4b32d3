// What the frame and the event handling call out to beyond the App: the interface toolkit's window input and
// the renderer's frame with its surface upkeep. The real ones sit on the GPU and the toolkit; tests give their
// own, so that the event loop's rules can be driven without a display.
//
// Interface thread only.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "app/commands/command.h"
#include "common/error.h"
#include "platform/window/events.h"
#include "platform/window/window.h"
#include "rendering/graphics/frame.h"

namespace vantric::app {

struct App;

struct ToolkitAnswer {
    bool repaint = false;
    bool consumed = false;
};

class InterfaceToolkit {
public:
    virtual ~InterfaceToolkit() = default;
    // Feeds one main-window event into the toolkit's input queue.
    virtual ToolkitAnswer on_window_event(const platform::window::WindowEvent& event) = 0;
    // Whether the pointer is over a window, panel or menu of the interface.
    virtual bool pointer_over_interface() const = 0;
    // Text fields copy to and paste from the clipboard of the loop (which outlives every frame).
    virtual void connect_clipboard(platform::window::ActiveEventLoop& loop) { (void)loop; }
};

// What a rendered frame hands back: the commands its interface pushed, when the interface wants to be drawn
// again, and whether the frame itself wants another one (a moving camera, a streaming scene).
struct FrameOutput {
    std::vector<commands::Command> commands;
    std::optional<std::chrono::nanoseconds> repaint_delay;
    bool redraw = false;
};

class FrameRenderer {
public:
    virtual ~FrameRenderer() = default;
    // Starts the renderer on the window; the App stores it on success.
    virtual Result<std::unique_ptr<rendering::graphics::SceneRenderer>> init_renderer(
        App& app, const std::shared_ptr<platform::window::Window>& window) = 0;
    // Builds the interface and draws one frame of the main window.
    virtual std::expected<FrameOutput, rendering::graphics::RenderFrameError> render_frame(App& app) = 0;
    virtual Status resize_render_targets(App& app, std::uint32_t width, std::uint32_t height) = 0;
    // The size the main surface is configured at.
    virtual platform::window::PhysicalSize surface_size(const App& app) const = 0;
};

}  // namespace vantric::app
