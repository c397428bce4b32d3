#include <cstdlib>

#include "app/app_state.h"
#include "app/frame_hooks.h"
#include "app/version.h"
#include "logging/activity.h"
#include "logging/init_logging.h"
#include "logging/log.h"
#include "platform/window/window.h"
#include "rendering/graphics/frame.h"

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
        auto made = graphics::init_renderer(startup);
        if (!made) return std::unexpected(std::move(made.error()));
        return std::make_unique<graphics::SceneRenderer>(std::move(*made));
    }

    std::expected<FrameOutput, graphics::RenderError> render_frame(App& app) override {
        auto drawn = graphics::render_frame(*app.view.renderer);
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        return FrameOutput{};
    }

    Status resize_render_targets(App& app, std::uint32_t width, std::uint32_t height) override {
        return graphics::resize_render_targets(*app.view.renderer, width, height);
    }

    platform::window::PhysicalSize surface_size(const App& app) const override {
        if (!app.view.renderer) return {};
        return {app.view.renderer->surface_configuration.width, app.view.renderer->surface_configuration.height};
    }
};

}  // namespace

std::shared_ptr<FrameRenderer> make_gpu_frame_renderer() { return std::make_shared<GpuFrameRenderer>(); }

}  // namespace vantric::app
