/*
 * Connects the main window's interface toolkit, the App and the GPU renderer. Startup creates one
 * toolkit that the App and the interface step share: window events enter its queue, and the step
 * takes them at the next frame. For each frame the App's inputs are lent to the graphics layer
 * together with that step, which lays out the interface, uploads what it needs and records its
 * pass into the frame's encoder. Commands pushed during the layout are handed to the caller along
 * with the repaint wishes. The renderer itself lives in the App, so startup must have succeeded
 * and been stored before a frame is drawn.
 */
#include "app/gpu_frame_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>

#include "app/app_state.h"
#include "app/commands/datasets/engineering_drawing.h"
#include "app/commands/design/move_tool.h"
#include "app/commands/design/tool_handles.h"
#include "app/frame_input_builder.h"
#include "app/jobs/job_runner.h"
#include "app/project_overview.h"
#include "app/ui/shell/frame_ui.h"
#include "app/ui/shell/tool_overlays.h"
#include "app/version.h"
#include "logging/activity.h"
#include "logging/init_logging.h"
#include "logging/log.h"
#include "platform/window/text_input.h"
#include "platform/window/window.h"
#include "rendering/graphics/frame.h"
#include "rendering/graphics/frame_overlay.h"
#include "rendering/graphics/interface_renderer.h"
#include "rendering/graphics/plot_map.h"
#include "rendering/graphics/renderer.h"
#include "rendering/scene/scene_text.h"
#include "ui/toolkit/context.h"
#include "ui/toolkit/region.h"
#include "ui/toolkit/theme.h"

namespace vantric::app {
namespace {

namespace graphics = rendering::graphics;
namespace tk = vantric::ui::toolkit;

// The high numbers are tested first, so 5 becomes Error just as 3 does; a number that matches no
// test becomes Info.
logging::Level level_of(std::uint8_t console_level) {
    if (console_level >= 3) return logging::Level::Error;
    if (console_level == 2) return logging::Level::Warn;
    if (console_level == rendering::kLevelDebug) return logging::Level::Debug;
    return logging::Level::Info;
}

constexpr std::string_view frame_renderer_log_target = "Vantric::app::gpu_frame_renderer";

// The interface toolkit of the main window: its context and the queue that collects the window's events
// between frames. The event handling asks it whether an event was the interface's; the frame runs it.
class MainWindowToolkit final : public InterfaceToolkit {
public:
    ToolkitAnswer on_window_event(const platform::window::WindowEvent& event) override {
        const auto answer = queue.push(event, &context);
        return {answer.repaint, answer.consumed};
    }
    bool pointer_over_interface() const override {
        const auto pointer = queue.pointer();
        // Events arrive between frames, so the queue's position can be newer than the last layout
        // and is preferred. The context's own answer serves only while the queue has no position.
        return pointer ? context.interface_at(*pointer) : context.pointer_over_interface();
    }
    // Both callbacks hold the loop by reference, so it must outlive their last use. A failed copy
    // is logged and not reported back to the text field.
    void connect_clipboard(platform::window::ActiveEventLoop& loop) override {
        tk::Clipboard clipboard;
        clipboard.get = [&loop] { return loop.clipboard_text(); };
        clipboard.set = [&loop](std::string_view text) {
            if (auto set = loop.set_clipboard_text(text); !set)
                logging::warn(frame_renderer_log_target, "Could not copy to the clipboard: {}", set.error().chain());
        };
        context.set_clipboard(std::move(clipboard));
    }

    tk::Context context;
    tk::InputQueue queue;
    // Zero point of the time in seconds given to each frame. A steady clock cannot jump back when
    // the system time is changed.
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// The interface run of the frame: the toolkit's frame with the frame builder, the textures and geometry it
// produced uploaded, its pass recorded over the scene, and the scene rectangle it laid out handed back as the
// viewport. The commands the builder pushed stay here until the frame renderer hands them out.
class FrameInterface final : public graphics::InterfaceStep {
public:
    // The order is fixed by the toolkit's frame: theme, scale and projected overlays are prepared
    // before the layout reads them, and textures, draw lists and cursor are known only after
    // end_frame. Without an App or a toolkit a default result goes back and nothing is drawn.
    graphics::InterfaceRun run(graphics::SceneRenderer& r, const graphics::FrameInputs& inputs,
                               platform::gpu::CommandEncoder& encoder, const platform::gpu::TextureView& view) override {
        graphics::InterfaceRun out;
        if (!app || !toolkit) return out;
        App& a = *app;
        tk::Context& context = toolkit->context;
        // Only the address is compared. While there is no interface renderer the texture changes
        // below are dropped; when one appears the address differs and the textures are sent again.
        if (r.ui.get() != uploaded_to_) {
            // A new interface renderer has none of the toolkit's textures yet.
            context.resend_textures();
            uploaded_to_ = r.ui.get();
        }
        tk::refresh_theme(context, a.settings.dark_mode);
        // What the docked top-down preview shows: the image drawn earlier in this frame and the length it frames.
        a.view.top_down_preview_texture = r.embedded_preview_texture;
        // Outside the slice view the camera has no half length, and 1 keeps the scale defined.
        a.view.top_down_preview_scale = r.camera.slice ? r.camera.slice->half_length : 1.0;

        std::optional<rendering::DVec3> cursor;
        if (const auto& p = inputs.tools.cursor_point) cursor = rendering::DVec3{p->x, p->y, p->z};
        graphics::FrameOverlayInfo overlay = graphics::frame_overlay_info(r.camera, r.viewport_rect, cursor);
        const logging::ActivitySnapshot activities = logging::activity_snapshot();
        overlay.activities = activities.entries;
        overlay.activities_generation = activities.generation;

        // A scale of zero or less would spoil the divisions below, so 1 stands in. At a scale of
        // 2, a surface of 2560 x 1440 pixels is laid out as 1280 x 720 points.
        const float ppp = r.pixels_per_point > 0.0f ? r.pixels_per_point : 1.0f;
        toolkit->queue.set_pixels_per_point(ppp);
        const std::uint32_t width = r.surface_configuration.width, height = r.surface_configuration.height;
        const double time =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - toolkit->started).count();
        context.begin_frame(toolkit->queue.take({static_cast<float>(width) / ppp, static_cast<float>(height) / ppp}, time));
        // The projections use this frame's camera, but the viewport from before this layout, since
        // the new scene rectangle is known only once the interface has been built.
        ui::shell::project_triangulation_conflicts(a, graphics::camera_matrices(r.camera), r.viewport_rect);
        project_move_gizmo_overlay(a);
        commands::design::project_edit_tool_overlays(a);
        const std::shared_ptr<const ProjectOverview> overview = project_overview_snapshot(a);
        ui::shell::SceneRect scene;
        // The builder appends to the commands member and fills scene through its reference; the
        // viewport below is derived from that rectangle.
        out.scene_invalidated = ui::shell::build_frame_ui(context.root(), a, *overview, commands, overlay, scene);
        const tk::FrameResult& frame = context.end_frame();

        if (r.ui) {
            // A change without an image frees the texture, one with an image creates or replaces
            // it. A failure is logged and the remaining changes still go through.
            for (const tk::TextureChange& change : frame.texture_changes) {
                if (!change.image) {
                    graphics::free_interface_texture(*r.ui, change.id);
                } else if (auto set = graphics::set_interface_texture(*r.ui, r.device, r.queue, change.id,
                                                                      change.image->width, change.image->height,
                                                                      change.image->rgba);
                           !set) {
                    r.log.log(rendering::kLevelError, frame_renderer_log_target,
                              fmt::format("Interface texture {}: {}", change.id, set.error().chain()));
                }
            }
            const graphics::InterfaceDrawData draw{frame.draw_lists, frame.pixels_per_point, width, height};
            auto uploads = graphics::upload_interface(*r.ui, r.device, r.queue, draw);
            // If the geometry could not be uploaded, the interface pass is left out of this frame,
            // because its buffers would not match the draw lists.
            if (!uploads) {
                r.log.log(rendering::kLevelError, frame_renderer_log_target,
                          fmt::format("Interface buffers: {}", uploads.error().chain()));
            } else {
                // These buffers are submitted while the frame's encoder is still recording, so
                // they reach the queue ahead of the pass that reads them. One failed submission
                // does not hold back the others.
                for (const auto& buffer : *uploads)
                    if (auto submitted = r.queue.submit(buffer); !submitted)
                        r.log.log(rendering::kLevelError, frame_renderer_log_target,
                                  fmt::format("Interface upload: {}", submitted.error().chain()));
                graphics::encode_interface_pass(*r.ui, encoder, view, draw);
            }
        }

        // A frame without a text area leaves the window's last one in place.
        if (r.window && frame.text_input_area) {
            // Window units are interface points.
            const tk::Rect& area = *frame.text_input_area;
            platform::window::set_text_input_area(
                *r.window, platform::window::TextInputArea{area.left(), area.top(), area.width(), area.height()});
        }
        // The window is touched only when the interface's own choice changes, so a busy pointer
        // set by the frame loop stays until then.
        if (r.window && (frame.cursor != cursor_ || !cursor_known_)) {
            r.window->set_cursor(frame.cursor);
            cursor_ = frame.cursor;
            cursor_known_ = true;
        }
        // The layout is in points and the viewport in pixels, hence the scale and the surface
        // size.
        const graphics::ViewportRect viewport = graphics::scene_viewport_from_points(
            scene.left, scene.top, scene.right, scene.bottom, frame.pixels_per_point, width, height);
        out.viewport = viewport;
        // The anchor is stored in the interface renderer, so there is nothing to keep without one.
        if (r.ui)
            graphics::keep_view_anchored(r.ui->viewport_anchor, r.camera, width, height, viewport,
                                         overview->show_start_screen);
        out.repaint_delay = frame.repaint_delay;
        return out;
    }

    // Borrowed, and set again by render_frame before each frame.
    App* app = nullptr;
    std::shared_ptr<MainWindowToolkit> toolkit;
    std::vector<commands::Command> commands;

private:
    const graphics::UiRenderer* uploaded_to_ = nullptr;
    platform::window::CursorIcon cursor_ = platform::window::CursorIcon::Default;
    // Needed because cursor_ starts as Default: a first frame that wants Default would otherwise
    // look unchanged and set nothing.
    bool cursor_known_ = false;
};

// Works on the renderer held by the App and owns only the interface step. Drawing and resizing
// dereference that renderer, so they require it to exist; surface_size also answers without it.
class GpuFrameRenderer final : public FrameRenderer {
public:
    Result<std::unique_ptr<graphics::SceneRenderer>> init_renderer(
        App& app, const std::shared_ptr<platform::window::Window>& window) override {
        graphics::RendererStartup startup;
        const auto size = window->inner_size();
        if (!platform::window::native_handle(*window)) return fail("the main window has no native window for a surface");
        startup.window = {window, size.width, size.height};
        startup.application_name = kProductName;
        startup.application_version = kVersionNumbers;
        // Validation is for development runs; its messages go to the log under the GPU layer's own target.
        const char* validation = std::getenv("VANTRIC_GPU_VALIDATION");
        // Unset, empty and "0" leave validation off; any other text turns it on, even "false".
        startup.validation = validation && *validation && std::string_view(validation) != "0";
        startup.on_validation_message = [](platform::gpu::MessageSeverity severity, const std::string& message) {
            const auto level = severity == platform::gpu::MessageSeverity::Error     ? logging::Level::Error
                               : severity == platform::gpu::MessageSeverity::Warning ? logging::Level::Warn
                                                                                     : logging::Level::Info;
            logging::forward_library_log(level, logging::vulkan_validation_log_target, message);
        };
        startup.log = renderer_log();
        // A callback, because it needs the device, which exists only once the renderer's startup
        // has created it.
        startup.init_ui_renderer = [](const std::shared_ptr<platform::window::Window>&, const platform::gpu::Device& device,
                                      platform::gpu::TextureFormat format) {
            return graphics::create_interface_renderer(device, format);
        };
        // Two 32-bit draws fill the low and high halves of the seed. The second is widened before
        // the shift, since shifting a 32-bit value by 32 is undefined.
        startup.create_text_system = [] {
            // The layout cache's seed only has to differ between runs.
            return rendering::scene::create_text_system(std::random_device{}() | (std::uint64_t{std::random_device{}()} << 32));
        };
        auto made = graphics::init_renderer(startup);
        // Leaves before the toolkit is replaced, so a failed start keeps the App's previous one.
        if (!made) return std::unexpected(std::move(made.error()));
        auto renderer = std::make_unique<graphics::SceneRenderer>(std::move(*made));
        // The block-model preparation jobs run on the shared job workers.
        renderer->submit_job = [](std::move_only_function<void()> job) {
            jobs::submit_to_job_workers(std::move(job));
            return true;
        };
        // The interface toolkit takes the window's events from now on; the window manager's hit test answers
        // from the chrome areas the frame builder lays out.
        auto toolkit = std::make_shared<MainWindowToolkit>();
        // Events can arrive before the first frame, so the queue needs a scale now; each frame
        // then sets it again.
        toolkit->queue.set_pixels_per_point(static_cast<float>(window->scale_factor()));
        // Step and App must be given the same object: with two, events would collect in a queue
        // that no frame takes.
        interface_.toolkit = toolkit;
        app.frame.toolkit = toolkit;
        ui::shell::install_chrome_hit_test(app);
        return renderer;
    }

    std::expected<FrameOutput, graphics::RenderFrameError> render_frame(App& app) override {
        // The inputs point into the App, so they are built for this call and not kept.
        graphics::FrameInputs inputs = frame_inputs_of(app);
        interface_.app = &app;
        inputs.interface = &interface_;
        graphics::set_plot_preview_request(*app.view.renderer, commands::datasets::drawing_preview_request(app));
        auto drawn = graphics::render_frame(*app.view.renderer, inputs);
        if (!drawn) return std::unexpected(drawn.error());
        app.frame.clip_range = drawn->clip_range;
        FrameOutput out;
        out.commands = std::move(interface_.commands);
        // A moved-from vector has no guaranteed content; clearing it makes sure the next frame
        // starts with no commands.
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
        // Before startup the size is zero by zero, which the frame loop treats like a minimised
        // window.
        if (!app.view.renderer) return {};
        return {app.view.renderer->surface_configuration.width, app.view.renderer->surface_configuration.height};
    }
};

}  // namespace

// The callbacks capture nothing, so the returned log can be copied and kept without tying it to
// any object's lifetime.
rendering::RenderLog renderer_log() {
    rendering::RenderLog log;
    log.user_message = [](std::uint8_t level, std::string_view target, std::string_view text) {
        // Levels above 3 are capped before the cast: 7 is logged as 3. The text is only a view, so
        // a string is made from it.
        logging::log_user_text(static_cast<logging::MessageLevel>(std::min<std::uint8_t>(level, 3)), target,
                               std::string(text));
    };
    log.structured = [](std::uint8_t level, std::string_view target, std::string_view text) {
        // The text goes in as an argument, not as the format, so braces in it are printed as they
        // are.
        logging::log(level_of(level), target, "{}", text);
    };
    log.debug_enabled = [](std::string_view target) { return logging::enabled(logging::Level::Debug, target); };
    return log;
}

std::shared_ptr<FrameRenderer> make_gpu_frame_renderer() { return std::make_shared<GpuFrameRenderer>(); }

}  // namespace vantric::app
