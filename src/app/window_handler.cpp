/*
 * Owns the main window's life from the first resume to the exit and decides how long the event
 * loop sleeps between events. Other code asks for a frame by setting `redraw_requested`;
 * about_to_wait turns that flag into a window redraw no faster than the frame-rate cap, and the
 * resulting event runs the frame through handle_window_event. Failures at start-up set
 * `exit_requested`, which the next about_to_wait acts on. The renderer is made after the window
 * and released before it.
 */
#include "app/window_handler.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/projects/file_dialogs.h"
#include "app/commands/projects/project_saving.h"
#include "app/exit_flow.h"
#include "app/frame_hooks.h"
#include "app/gpu_frame_renderer.h"
#include "app/interaction_seams.h"
#include "app/project_overview.h"
#include "app/release_check.h"
#include "app/renderer_state.h"
#include "app/version.h"
#include "app/view_navigation.h"
#include "app/window_events.h"
#include "app/window_icon.h"
#include "logging/activity.h"
#include "logging/log.h"
#include "logging/message_listener.h"
#include "rendering/graphics/camera_navigation.h"

namespace vantric::app {
namespace {

namespace window = platform::window;
using Clock = std::chrono::steady_clock;
constexpr std::string_view window_log_target = "Vantric::app";
// 16 ms, about 60 looks a second, for work that is polled because it sends no event.
constexpr auto idle_poll = std::chrono::nanoseconds(16'000'000);

// Drops the renderer and the window; nothing is drawn after this.
void release_graphics(App& app) {
    // The listener goes first, so that a message logged during the teardown asks for no redraw.
    // The renderer goes before the window it was started on. A second call, from exiting after
    // close_down, finds these already empty.
    logging::set_message_listener({});
    app.view.renderer.reset();
    app.view.window.reset();
    app.input.pending_resize.reset();
    app.frame.last_frame_time.reset();
    app.view.redraw_requested = false;
}

void close_down(App& app, window::ActiveEventLoop& loop) {
    release_graphics(app);
    loop.exit();
}

}  // namespace

std::chrono::nanoseconds frame_interval(std::uint32_t cap) {
    // The lower bound also keeps the division below from dividing by zero. A cap of 60 gives
    // 16,666,667 ns.
    const std::uint32_t fps = std::clamp<std::uint32_t>(cap, 1, 1000);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(1e9 / fps)));
}

std::string window_title(const ProjectSummary* summary) {
    if (!summary) return kProductName;
    return fmt::format("{}: {}{}", kProductName, commands::projects::strip_omf_extension(summary->name),
                       summary->has_unsaved_changes ? " *" : "");
}

std::string app_name_and_version() { return fmt::format("{} {}", kProductName, kVersion); }

window::WindowAttributes set_application_id(window::WindowAttributes attributes) {
    attributes.application_name = window::ApplicationName{application_id, application_id};
    return attributes;
}

void unpremultiply_rgba(std::vector<std::uint8_t>& pixels) {
    // The bound i + 3 leaves an incomplete pixel at the end untouched.
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const std::uint8_t alpha = pixels[i + 3];
        if (alpha == 0 || alpha == 255) continue;
        const float scale = 255.0f / static_cast<float>(alpha);
        for (std::size_t c = 0; c < 3; ++c) {
            // A stored 64 at alpha 128 becomes 64 × 1.9921875 + 0.5 = 128. A colour above its
            // alpha, such as 200 at 128, would come to about 398.9, so the clamp brings it to 255
            // before the narrowing cast.
            const float value = static_cast<float>(pixels[i + c]) * scale + 0.5f;
            pixels[i + c] = static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
        }
    }
}

// A failure costs only the icon: main_window_attributes passes the empty result on and the window
// is still created.
std::optional<window::Icon> rasterize_window_icon() {
    auto rendered = rasterize_svg(embedded_logo_svg(), 1.0);
    if (!rendered) {
        logging::error(window_log_target, "Failed to rasterize window icon: {}", rendered.error().chain());
        return std::nullopt;
    }
    unpremultiply_rgba(rendered->rgba);
    auto icon = window::Icon::from_rgba(std::move(rendered->rgba), rendered->width, rendered->height);
    if (!icon) {
        logging::error(window_log_target, "Failed to create window icon: {}", icon.error().chain());
        return std::nullopt;
    }
    return std::move(*icon);
}

window::WindowAttributes main_window_attributes() {
    window::WindowAttributes attributes;
    attributes.title = kProductName;
    attributes.icon = rasterize_window_icon();
    attributes.inner_size = window::PhysicalSize{900, 500};
    attributes.min_inner_size = window::PhysicalSize{900, 500};
    attributes.maximized = true;
    return set_application_id(std::move(attributes));
}

void AppEventHandler::resumed(window::ActiveEventLoop& loop) {
    // A later resume finds the window in place and must not build a second one or start the
    // renderer again.
    if (app_.view.window) return;
    auto made = loop.create_window(main_window_attributes());
    if (!made) {
        logging::error(window_log_target, "Failed to create window: {}", made.error().chain());
        // The loop isn't left from here; about_to_wait sees the flag and closes down through the
        // common path.
        app_.exit_flow.exit_requested = true;
        return;
    }
    app_.view.window = std::move(*made);
    // A message that background work logs reaches the console at once, not with the next input.
    logging::set_message_listener([window = std::weak_ptr<MainWindow>(app_.view.window)] {
        // The listener holds the window weakly, so it doesn't keep it alive after
        // release_graphics; once the window is gone, a message does nothing here.
        if (const auto shown = window.lock()) shown->request_redraw();
    });
    // A frame renderer that is already set is kept; the GPU one is only the default.
    if (!app_.frame.frame_renderer) app_.frame.frame_renderer = make_gpu_frame_renderer();

    // The renderer starts to completion here on the interface thread; nothing is drawn before it exists.
    auto renderer = app_.frame.frame_renderer->init_renderer(app_, app_.view.window);
    if (!renderer) {
        logging::error(window_log_target, "Failed to initialize graphics: {}", renderer.error().detailed());
        app_.exit_flow.exit_requested = true;
        return;
    }
    app_.view.renderer = std::move(*renderer);
    if (app_.frame.toolkit) app_.frame.toolkit->connect_clipboard(loop);
    app_.view.redraw_requested = true;
    // Comes after the renderer is stored in the App, since the renderer holds the camera.
    fit_view_after_load(app_);
    app_.view.redraw_requested = true;
    if (!app_.jobs.release_check) start_release_check(app_);
}

void AppEventHandler::window_event(window::ActiveEventLoop& loop, window::WindowId window, window::WindowEvent event) {
    handle_window_event(app_, loop, window, std::move(event));
}

void AppEventHandler::device_event(window::ActiveEventLoop&, const window::DeviceEvent& event) {
    if (!app_.view.renderer) return;
    const auto* motion = std::get_if<window::DeviceEvent::MouseMotion>(&event.value);
    if (!motion) return;
    // The next idle point asks for the frame, under the frame-rate cap.
    if (rendering::graphics::feed_raw_motion(app_.view.renderer->camera, motion->dx, motion->dy))
        app_.view.redraw_requested = true;
}

void AppEventHandler::about_to_wait(window::ActiveEventLoop& loop) {
    // Saves are polled first, so that the check of `running_saves` below sees those that have just
    // finished.
    poll_save_worker(app_);
    if (app_.exit_flow.shutdown_after_renderer_failure) {
        // After a renderer failure the program stays up until the running saves are done, looking
        // again every 16 ms.
        if (app_.jobs.running_saves.empty()) {
            close_down(app_, loop);
        } else {
            loop.set_wait_until(Clock::now() + idle_poll);
        }
        return;
    }
    if (app_.exit_flow.exit_requested) {
        close_down(app_, loop);
        return;
    }
    commands::projects::poll_file_dialogs(app_);
    finish_exit_after_save(app_);

    const auto now = Clock::now();
    // A repaint time that has passed becomes an ordinary frame request and is cleared, so it fires
    // once.
    if (app_.frame.repaint_at && *app_.frame.repaint_at <= now) {
        app_.frame.repaint_at.reset();
        app_.view.redraw_requested = true;
    }
    // Camera motion needs frame after frame without any input, so it counts as a request of its
    // own.
    const bool frame_needed = app_.view.redraw_requested || (app_.view.renderer && camera_motion_active(app_));
    if (frame_needed && app_.view.window) {
        const auto interval =
            frame_interval(app_.input.pending_resize ? app_.settings.resize_frame_rate_cap
                                                    : app_.settings.frame_rate_cap);
        // Too early for the next frame: with a cap of 60 and the last frame 5 ms ago, the loop
        // sleeps about 11.7 ms more. `redraw_requested` stays set, so the request isn't lost.
        if (app_.frame.last_frame_time && now < *app_.frame.last_frame_time + interval) {
            loop.set_wait_until(*app_.frame.last_frame_time + interval);
            return;
        }
        // Cleared before the redraw is asked for, so that a request made while the frame runs
        // stands for the next one.
        app_.view.redraw_requested = false;
        app_.view.window->request_redraw();
    }
    if (!app_.jobs.file_dialog_queue.empty() || !app_.jobs.running_saves.empty() || !app_.jobs.completions.empty()) {
        auto until = now + idle_poll;
        // A repaint due before the next poll shortens the sleep: one due in 5 ms wins over the 16
        // ms poll.
        if (app_.frame.repaint_at) until = std::min(until, *app_.frame.repaint_at);
        loop.set_wait_until(until);
    } else if (app_.frame.repaint_at) {
        loop.set_wait_until(*app_.frame.repaint_at);
    } else {
        loop.set_wait();
    }
    // Skipped when this pass needed a frame, since the loop then isn't idle yet.
    if (!frame_needed) idle_report_.loop_waits(app_);
}

void AppEventHandler::exiting(window::ActiveEventLoop&) { release_graphics(app_); }

}  // namespace vantric::app
