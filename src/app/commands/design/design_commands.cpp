#include "app/commands/design/design_commands.h"

#include <utility>
#include <variant>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatch.h"
#include "app/commands/small_commands.h"
#include "app/commands/undo_redo.h"

namespace vantric::app::commands::design {
namespace {

using K = CommandKind;

// A layer is renamed in its own project, as one undo edit; other items are renamed by their dataset's handler.
// The rename dialog closes whatever the rename reported.
Status rename_item(App& app, payload::Rename& rename) {
    Status status;
    if (const auto* layer = std::get_if<model::DatasetRef::Layer>(&rename.item.value)) {
        activate_layer_project(app, layer->id);
        rename_design_layer(app, layer->id, std::move(rename.name));
    } else {
        status = not_available(K::RenameItem);
    }
    app.dialogs.rename_dialog.reset();
    return status;
}

void cancel_chamfer(App& app) {
    app.tools.tool_picks.chamfer_first.reset();
    app.tools.tool_picks.chamfer_second.reset();
    app.tools.tool_picks.chamfer_click_pending = false;
    app.tools.active_tool = ToolKind::None;
    if (app.view.renderer) app.view.renderer->scene_changed = true;
    app.view.redraw_requested = true;
}

}  // namespace

Status execute(App& app, Command command) {
    expect_domain(command, CommandDomain::Design);
    const K kind = command.kind();
    switch (kind) {
        case K::HideSelection: hide_selection(app); return {};
        case K::RenameItem: return rename_item(app, payload_of<K::RenameItem>(command));
        // These act in the layer's own project, which becomes the active one first.
        case K::DeleteLayer:
            activate_layer_project(app, payload_of<K::DeleteLayer>(command).id);
            return not_available(kind);
        case K::DuplicateLayer:
            activate_layer_project(app, payload_of<K::DuplicateLayer>(command).id);
            return not_available(kind);
        case K::SelectLayerObjects:
            activate_layer_project(app, payload_of<K::SelectLayerObjects>(command).id);
            return not_available(kind);
        case K::CancelChamfer: cancel_chamfer(app); return {};
        case K::Undo: undo_or_redo(app, true); return {};
        case K::Redo: undo_or_redo(app, false); return {};
        default: return not_available(kind);
    }
}

}  // namespace vantric::app::commands::design
