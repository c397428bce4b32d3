#include "app/commands/view/view_commands.h"

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatch.h"
#include "rendering/graphics/top_down_preview.h"

namespace vantric::app::commands::view {
namespace {

using K = CommandKind;

// The preview can only be detached while the slice view is on; docking releases its window's surface state.
void set_slice_preview_detached(App& app, bool detached) {
    app.view.slice_preview_detached = detached && app.view.slice_view_active;
    app.view.preview_cursor_position.reset();
    app.view.preview_middle_drag = false;
    if (!app.view.slice_preview_detached && app.view.renderer) app.view.renderer->top_down_preview.reset();
    app.view.redraw_requested = true;
}

}  // namespace

Status execute(App& app, Command command) {
    expect_domain(command, CommandDomain::View);
    const K kind = command.kind();
    switch (kind) {
        case K::SetSlicePreviewDetached:
            set_slice_preview_detached(app, payload_of<K::SetSlicePreviewDetached>(command).on);
            return {};
        case K::DismissStartScreen: app.view.start_screen_dismissed = true; return {};
        case K::SetStandardView:
            // The standard views do nothing in the slice view or without a renderer.
            if (app.view.slice_view_active || !app.view.renderer) return {};
            return not_available(kind);
        case K::CloseContextMenu: app.dialogs.viewport_context_menu_open = false; return {};
        default: return not_available(kind);
    }
}

}  // namespace vantric::app::commands::view
