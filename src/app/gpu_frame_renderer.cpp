#include <cstdlib>
#include <random>

#include "app/app_state.h"
#include "app/frame_hooks.h"
#include "app/frame_inputs.h"
#include "app/jobs/job_runner.h"
#include "app/version.h"
#include "logging/activity.h"
#include "logging/init_logging.h"
#include "logging/log.h"
#include "platform/window/window.h"
#include "rendering/graphics/frame.h"
#include "rendering/graphics/scene_text.h"

namespace vantric::app {
namespace {

namespace graphics = rendering::graphics;

logging::Level level_of(std::uint8_t console_level) {
    if (console_level >= 3) return logging::Level::Error;
    if (console_level == 2) return logging::Level::Warn;
    return logging::Level::Info;
}

graphics::RenderLog render_log() {
    graphics::RenderLog log;
    log.user_message = [](std::uint8_t level, std::string_view target, std::string_view text) {
        logging::log_user_text(static_cast<logging::MessageLevel>(std::min<std::uint8_t>(level, 3)), target,
                               std::string(text));
    };
    log.structured = [](std::uint8_t level, std::string_view target, std::string_view text) {
        logging::log(level_of(level), target, "{}", text);
    };
    return log;
}

// The interface run of the frame. The interface toolkit's builder plugs in here: it collects the frame's
// commands and records its pass over the scene. Until it exists the frame has no interface: no commands, no
// repaint request, and the 3-D view covers the whole window.
class FrameInterface final : public graphics::InterfaceStep {
public:
    graphics::InterfaceRun run(graphics::SceneRenderer&, const graphics::FrameInputs&, platform::gpu::CommandEncoder&,
                               const platform::gpu::TextureView&) override {
        return {};
    }
    std::vector<commands::Command> commands;
};

class GpuFrameRenderer final : public FrameRenderer {
public:
    Result<std::unique_ptr<graphics::SceneRenderer>> init_renderer(
        App&, const std::shared_ptr<platform::window::Window>& window) override {
        graphics::RendererStartup startup;
        const auto size = window->inner_size();
        if (!platform::window::native_handle(*window)) return fail("the main window has no native window for a surface");
        startup.window = {window, size.width, size.height};
        startup.application_name = kProductName;
        startup.application_version = kVersionNumbers;
        // Validation is for development runs; its messages go to the log under the GPU layer's own target.
        const char* validation = std::getenv("VANTRIC_GPU_VALIDATION");
        startup.validation = validation && *validation && std::string_view(validation) != "0";
        startup.on_validation_message = [](platform::gpu::MessageSeverity severity, const std::string& message) {
            const auto level = severity == platform::gpu::MessageSeverity::Error     ? logging::Level::Error
                               : severity == platform::gpu::MessageSeverity::Warning ? logging::Level::Warn
                                                                                     : logging::Level::Info;
            logging::forward_library_log(level, logging::vulkan_validation_log_target, message);
        };
        startup.log = render_log();
        startup.create_text_system = [] {
            // The layout cache's seed only has to differ between runs.
            return graphics::create_text_system(std::random_device{}() | (std::uint64_t{std::random_device{}()} << 32));
        };
        auto made = graphics::init_renderer(startup);
        if (!made) return std::unexpected(std::move(made.error()));
        auto renderer = std::make_unique<graphics::SceneRenderer>(std::move(*made));
        // The block-model preparation jobs run on the shared job workers.
        renderer->submit_job = [](std::move_only_function<void()> job) {
            jobs::submit_to_job_workers(std::move(job));
            return true;
        };
        return renderer;
    }

    std::expected<FrameOutput, graphics::RenderFrameError> render_frame(App& app) override {
        graphics::FrameInputs inputs = frame_inputs_of(app);
        inputs.interface = &interface_;
        auto drawn = graphics::render_frame(*app.view.renderer, inputs);
        if (!drawn) return std::unexpected(drawn.error());
        app.view.clip_range = drawn->clip_range;
        FrameOutput out;
        out.commands = std::move(interface_.commands);
        interface_.commands.clear();
        out.repaint_delay = drawn->repaint_delay;
        out.redraw = drawn->redraw;
        return out;
    }

    Status resize_render_targets(App& app, std::uint32_t width, std::uint32_t height) override {
        return graphics::resize_render_targets(*app.view.renderer, width, height);
    }

private:
    FrameInterface interface_;

public:
    platform::window::PhysicalSize surface_size(const App& app) const override {
        if (!app.view.renderer) return {};
        return {app.view.renderer->surface_configuration.width, app.view.renderer->surface_configuration.height};
    }
};

}  // namespace

std::shared_ptr<FrameRenderer> make_gpu_frame_renderer() { return std::make_shared<GpuFrameRenderer>(); }

}  // namespace vantric::app
