#include "app/top_down_preview.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/version.h"
#include "app/window_handler.h"
#include "logging/log.h"
#include "rendering/graphics/top_down_preview.h"

namespace vantric::app {
namespace {

constexpr std::string_view log_target = "Vantric::app";

Status create_preview(App& app, platform::window::ActiveEventLoop& loop) {
    auto window = VANTRIC_TRY(loop.create_window(preview_window_attributes()));
    if (!app.view.renderer) return fail("renderer is not initialized");  // the window closes with its handle
    SceneRenderer& renderer = *app.view.renderer;
    renderer.top_down_preview = VANTRIC_TRY(rendering::graphics::create_top_down_preview(renderer, window));
    return {};
}

}  // namespace

platform::window::WindowAttributes preview_window_attributes() {
    platform::window::WindowAttributes attributes;
    attributes.title = fmt::format("{} | Slice preview \u00b7 Wheel zoom \u00b7 Middle-drag pan \u00b7 F fit", kProductName);
    attributes.icon = rasterize_window_icon();
    attributes.inner_size = platform::window::PhysicalSize{800, 700};
    attributes.min_inner_size = platform::window::PhysicalSize{320, 240};
    attributes.maximized = false;
    attributes.decorations = true;
    return set_application_id(std::move(attributes));
}

void update_top_down_preview(App& app, platform::window::ActiveEventLoop& loop) {
    if (!app.view.slice_preview_detached) return;
    if (app.view.renderer && app.view.renderer->top_down_preview) return;
    if (auto made = create_preview(app, loop); !made) {
        logging::error(log_target, "Failed to detach top-down preview: {}", made.error().chain());
        app.view.slice_preview_detached = false;
    }
}

}  // namespace vantric::app
