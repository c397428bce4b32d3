/*
 * Carries out the commands of the View domain. execute checks the domain, then picks the handler
 * by kind and reads the payload that belongs to that kind; the handlers change flags in the App
 * and, where a renderer exists, its camera or preview, and ask for a redraw where the picture
 * depends on the change. Slice view and fly mode exclude each other, so switching to one ends the
 * other, and commands that place the camera leave the slice view first.
 */
#include "app/commands/view/view_commands.h"

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/design/selection.h"
#include "app/commands/design/tool_frame.h"
#include "app/commands/dispatch.h"
#include "app/commands/view/slice_view.h"
#include "app/interaction_seams.h"
#include "app/tool_state.h"
#include "app/view_navigation.h"
#include "logging/activity.h"
#include "rendering/graphics/camera_navigation.h"
#include "rendering/graphics/top_down_preview.h"

namespace vantric::app::commands::view {
namespace {

using K = CommandKind;

// The preview can only be detached while the slice view is on; docking releases its window's surface state.
void set_slice_preview_detached(App& app, bool detached) {
    // Asking to detach outside the slice view therefore stores false and goes through the docking
    // path below.
    app.view.slice_preview_detached = detached && app.view.slice_view_active;
    // The pointer state belonged to the preview's former place, so a position or middle drag from
    // there must not continue in the new one.
    app.input.preview_cursor_position.reset();
    app.input.preview_middle_drag = false;
    if (!app.view.slice_preview_detached && app.view.renderer) app.view.renderer->top_down_preview.reset();
    app.view.redraw_requested = true;
}

void set_standard_view(App& app, std::uint8_t view) {
    // The standard views do nothing in the slice view or without a renderer.
    if (app.view.slice_view_active || !app.view.renderer) return;
    rendering::graphics::set_standard_view(app.view.renderer->camera, rendering::graphics::standard_view_from_byte(view));
    app.view.redraw_requested = true;
}

// The view flags the renderer reads; "true" or "false" in the log, as the flag is shown elsewhere.
void set_view_flag(App& app, bool& flag, bool value, std::string_view what) {
    // flag is a reference into app.view, so the assignment changes the application state directly.
    flag = value;
    app.view.redraw_requested = true;
    logging::log_user_message(logging::MessageLevel::Info, "Vantric::app::commands::view", "Set {} = {}", what, value);
}

}  // namespace

// Fly mode on ends what the left and right buttons were doing and leaves the slice view.
void set_fly_mode(App& app, bool enabled) {
    // A repeated request ends here; otherwise a second "on" would cancel the current tool again.
    if (enabled == app.view.fly_mode_requested) return;
    if (enabled) {
        // An open text edit is cancelled through its own function; in the other case the active
        // tool is reset.
        if (app.tools.text_edit) {
            cancel_text_edit(app);
        } else {
            reset_active_tool(app);
        }
        // This also closes the slice session's preview and camera state while fly mode is still
        // marked off; the fly flag is raised last, once the other modes are gone.
        set_slice_view(app, false);
        handle_selection_pointer(app);
        app.dialogs.viewport_context_menu_open = false;
        app.tools.cursor_snapped = false;
        app.input.right_press_position.reset();
        app.input.right_press_dragged = false;
    }
    app.view.fly_mode_requested = enabled;
    app.view.redraw_requested = true;
}

Status execute(App& app, Command command) {
    // The check comes before the switch, so the default branch below is reached just by View
    // commands that have no case here.
    expect_domain(command, CommandDomain::View);
    const K kind = command.kind();
    switch (kind) {
        case K::SetSlicePreviewDetached:
            set_slice_preview_detached(app, payload_of<K::SetSlicePreviewDetached>(command).on);
            return {};
        case K::DismissStartScreen: app.view.start_screen_dismissed = true; return {};
        case K::SetStandardView: set_standard_view(app, payload_of<K::SetStandardView>(command).view); return {};
        case K::SetSliceMode: set_slice_view(app, payload_of<K::SetSliceMode>(command).on); return {};
        case K::SetFlyMode: set_fly_mode(app, payload_of<K::SetFlyMode>(command).on); return {};
        case K::ResetView:
            // Leaving the slice view puts back the camera from before it, so this has to come
            // before the fit; in the other order the restored camera would overwrite the fitted
            // one.
            set_slice_view(app, false);
            reset_view_fit_extents(app);
            return {};
        case K::ZoomToExtents:
            // The same order as for ResetView: the angle to be kept is that of the restored
            // camera, not of the slice.
            set_slice_view(app, false);
            zoom_to_extents_keep_angle(app);
            return {};
        case K::SetWireframeVisibility:
            set_view_flag(app, app.view.wireframes_visible, payload_of<K::SetWireframeVisibility>(command).on,
                          "topology wireframes");
            return {};
        case K::SetPointVisibility:
            set_view_flag(app, app.view.points_visible, payload_of<K::SetPointVisibility>(command).on, "view points");
            return {};
        case K::CloseContextMenu: app.dialogs.viewport_context_menu_open = false; return {};
        // A kind without a case is reported to the caller as an error status instead of being
        // dropped silently.
        default: return not_available(kind);
    }
}

}  // namespace vantric::app::commands::view
