/*
 * Runs the slice preview in a window of its own: opens it when the detached flag is set, draws it,
 * and turns its events into panning, zooming and slice movement. The flag is the request and the
 * renderer's preview object the result; `update_top_down_preview` brings the second in line with
 * the first, and closing clears both. Pan and zoom live in the app's view state rather than in the
 * window, so they outlast it. Handlers change that state and then ask for a redraw; drawing
 * happens when the redraw event arrives.
 */
#include "app/preview_window.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/frame_input_builder.h"
#include "app/ui/shell/top_down_preview_widget.h"
#include "app/version.h"
#include "app/window_handler.h"
#include "logging/log.h"
#include "rendering/graphics/camera_navigation.h"
#include "rendering/graphics/top_down_preview.h"

namespace vantric::app {
namespace {

constexpr std::string_view preview_log_target = "Vantric::app";

namespace window = platform::window;
using window::WindowEvent;

// A non-null result also proves that the renderer exists, which callers rely on when they
// dereference it afterwards.
rendering::graphics::TopDownPreview* preview_of(App& app) {
    return app.view.renderer ? app.view.renderer->top_down_preview.get() : nullptr;
}

void ask_preview_redraw(App& app) {
    if (auto* p = preview_of(app); p && p->window) p->window->request_redraw();
}

// The window closes and the preview docks in the main window again.
void close_preview(App& app) {
    if (app.view.renderer) app.view.renderer->top_down_preview.reset();
    // Without clearing this, the next `update_top_down_preview` would open the window again.
    app.view.slice_preview_detached = false;
    // Dropping the position and the drag keeps a new window from starting with a pan measured from
    // the old one.
    app.input.preview_cursor_position.reset();
    app.input.preview_middle_drag = false;
    app.view.redraw_requested = true;
}

// Half the world height the window frames at zoom 1: the slice's length on its surface height.
double preview_half(const App& app, const rendering::graphics::TopDownPreview& p) {
    // The caller must have checked the renderer. A missing window counts as scale 1, a height of 0
    // as 1, and a missing slice as half length 1, so the result is defined in each of these cases.
    const double scale = p.window ? p.window->scale_factor() : 1.0;
    const auto& slice = app.view.renderer->camera.slice;
    return ui::shell::top_down_preview_half_extent(std::max<double>(p.height, 1.0), scale,
                                                   slice ? slice->half_length : 1.0);
}

std::optional<rendering::graphics::SliceKey> slice_key_of(window::KeyCode code) {
    using rendering::graphics::SliceKey;
    switch (code) {
        case window::KeyCode::KeyW: return SliceKey::Forward;
        case window::KeyCode::KeyS: return SliceKey::Back;
        case window::KeyCode::KeyQ: return SliceKey::TurnLeft;
        case window::KeyCode::KeyE: return SliceKey::TurnRight;
        default: return std::nullopt;
    }
}

void draw_preview(App& app) {
    auto* p = preview_of(app);
    if (!p || !app.view.renderer->camera.slice) return;
    auto& r = *app.view.renderer;
    const auto& slice = *r.camera.slice;
    const TopDownPreviewView& view = app.view.top_down_preview_view;
    // Zoom multiplies the visible extent, so a smaller value magnifies: with a half height of 50,
    // zoom 0.5 shows 25 above and below the centre. The view's centre is an offset from the
    // slice's, so the picture follows the slice as it moves.
    const double half = preview_half(app, *p) * view.zoom;
    const auto failed = rendering::graphics::draw_top_down_preview(
        r, frame_inputs_of(app), {slice.centre.x + view.centre_x, slice.centre.y + view.centre_y, slice.centre.z},
        half);
    if (!failed) return;
    using Kind = platform::gpu::SurfaceErrorKind;
    // A timeout or an outdated surface only needs another attempt. After a lost surface or lack of
    // memory the targets are first rebuilt at their present size, and the redraw is asked for even
    // if that failed. Other errors end the detached preview.
    switch (*failed) {
        case Kind::Timeout:
        case Kind::Outdated: ask_preview_redraw(app); break;
        case Kind::Lost:
        case Kind::OutOfMemory:
            if (auto resized = rendering::graphics::resize_preview_targets(r, p->width, p->height); !resized)
                logging::error(preview_log_target, "Top-down preview surface: {}", resized.error().chain());
            ask_preview_redraw(app);
            break;
        case Kind::Other: close_preview(app); break;
    }
}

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
    // Both sizes are in physical pixels, so they do not grow with the display's scale factor.
    attributes.inner_size = platform::window::PhysicalSize{800, 700};
    attributes.min_inner_size = platform::window::PhysicalSize{320, 240};
    attributes.maximized = false;
    attributes.decorations = true;
    return set_application_id(std::move(attributes));
}

void handle_top_down_preview_event(App& app, const WindowEvent& event) {
    using window::ElementState;
    using window::KeyCode;
    if (const auto* resized = event.get_if<WindowEvent::Resized>()) {
        if (app.view.renderer) {
            if (auto done = rendering::graphics::resize_preview_targets(*app.view.renderer, resized->width, resized->height);
                !done)
                logging::error(preview_log_target, "Top-down preview surface: {}", done.error().chain());
        }
    } else if (event.get_if<WindowEvent::CloseRequested>()) {
        close_preview(app);
    } else if (const auto* focus = event.get_if<WindowEvent::Focused>()) {
        if (focus->gained) return;
        // Key and button releases may go to another window once focus is lost, so held slice keys
        // and the drag are cleared here; otherwise the slice could keep moving.
        if (app.view.slice_view_active && app.view.renderer && app.view.renderer->camera.slice)
            app.view.renderer->camera.slice->keys = {};
        app.input.preview_middle_drag = false;
        app.view.redraw_requested = true;
    } else if (const auto* key = event.get_if<WindowEvent::KeyboardInput>()) {
        const bool pressed = key->state == ElementState::Pressed;
        if (pressed && (key->key.code == KeyCode::KeyF || key->key.code == KeyCode::Home)) {
            // Back to the default pan and zoom; the slice itself stays where it is.
            app.view.top_down_preview_view = {};
            ask_preview_redraw(app);
        } else if (pressed && key->key.code == KeyCode::Escape) {
            close_preview(app);
        } else if (const auto slice_key = slice_key_of(key->key.code);
                   slice_key && app.input.modifiers.super && !app.input.modifiers.control) {
            // Press and release are both recorded, since the camera keeps slice keys as held
            // state. The main window is redrawn too because it shows the same slice.
            if (app.view.renderer) rendering::graphics::record_slice_key(app.view.renderer->camera, *slice_key, pressed);
            ask_preview_redraw(app);
            app.view.redraw_requested = true;
        }
    } else if (const auto* modifiers = event.get_if<WindowEvent::ModifiersChanged>()) {
        app.input.modifiers = modifiers->state;
    } else if (const auto* moved = event.get_if<WindowEvent::CursorMoved>()) {
        auto* p = preview_of(app);
        // Panning needs an earlier position to measure from, so the first move after the cursor
        // enters only stores one.
        if (app.input.preview_middle_drag && p && app.input.preview_cursor_position && app.view.renderer->camera.slice) {
            const auto [x0, y0] = *app.input.preview_cursor_position;
            if (ui::shell::pan_top_down_preview(app.view.top_down_preview_view, moved->x - x0, moved->y - y0,
                                                preview_half(app, *p), p->height))
                ask_preview_redraw(app);
        }
        // Stored on each move, dragging or not, so every pan covers just the latest step: from
        // (100, 100) to (110, 95) it passes (10, -5).
        app.input.preview_cursor_position = std::array<double, 2>{moved->x, moved->y};
    } else if (event.get_if<WindowEvent::CursorLeft>()) {
        app.input.preview_cursor_position.reset();
        app.input.preview_middle_drag = false;
    } else if (const auto* wheel = event.get_if<WindowEvent::MouseWheel>()) {
        auto* p = preview_of(app);
        if (!p || !app.view.renderer->camera.slice) return;
        // Wheel steps given in lines are scaled to the range of pixel deltas: one line counts as
        // 100, while a pixel delta passes unchanged.
        const double delta = wheel->in_lines ? wheel->y * 100.0 : wheel->y;
        // The zoom is anchored at the cursor, or at the middle when its position is unknown: (400,
        // 350) in an 800 by 700 window.
        const auto anchor = app.input.preview_cursor_position.value_or(std::array<double, 2>{p->width / 2.0, p->height / 2.0});
        if (ui::shell::zoom_top_down_preview(app.view.top_down_preview_view, delta, anchor[0], anchor[1], p->width,
                                             p->height, preview_half(app, *p)))
            ask_preview_redraw(app);
    } else if (const auto* button = event.get_if<WindowEvent::MouseInput>()) {
        // Other buttons leave a running drag alone.
        if (button->button.kind == window::MouseButtonKind::Middle)
            app.input.preview_middle_drag = button->state == ElementState::Pressed;
    } else if (event.get_if<WindowEvent::RedrawRequested>()) {
        draw_preview(app);
    }
}

// Can be called repeatedly: it does nothing unless a detached preview is wanted and none exists
// yet.
void update_top_down_preview(App& app, platform::window::ActiveEventLoop& loop) {
    if (!app.view.slice_preview_detached) return;
    if (app.view.renderer && app.view.renderer->top_down_preview) return;
    if (auto made = create_preview(app, loop); !made) {
        logging::error(preview_log_target, "Failed to detach top-down preview: {}", made.error().chain());
        // Withdrawing the request docks the preview again and stops a failed creation from being
        // tried, and logged, on every later call.
        app.view.slice_preview_detached = false;
    }
}

}  // namespace vantric::app
