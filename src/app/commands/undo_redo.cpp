#include "app/commands/undo_redo.h"

#include "app/app_state.h"
#include "app/frame_loop.h"
#include "app/project_session.h"
#include "app/renderer_state.h"
#include "app/selection_refresh.h"
#include "logging/activity.h"

namespace vantric::app::commands {
namespace {

void mark_scene_changed(App& app) {
    if (app.view.renderer) app.view.renderer->scene_changed = true;
}

// Puts back the objects of a move that was never committed and ends the move's drag and gizmo interaction.
void cancel_pending_move(App& app) {
    if (!app.tools.pending_move && !app.tools.move_tool.drag && !app.tools.move_tool.pick) return;
    cancel_move(app);
}

}  // namespace

void undo_or_redo(App& app, bool undo) {
    // A text being edited has no undo step yet; stepping the history under it would leave the edit on an object
    // that may be gone or changed.
    if (app.tools.text_edit) {
        logging::log_user_message(logging::MessageLevel::Warning, "Vantric::app::commands::undo",
                                  "Apply or cancel the text edit before {}", undo ? "undoing" : "redoing");
        return;
    }
    cancel_pending_move(app);
    model::ProjectDocument* project = active_document(app);
    if (!project) return;

    model::LayerIdSet before;
    for (const auto& layer : project->design.layers) before.insert(layer.id);
    const bool stepped = undo ? model::undo_edit(app.edit_history, project->design)
                              : model::redo_edit(app.edit_history, project->design);
    if (!stepped) return;

    model::LayerIdSet after;
    for (const auto& layer : project->design.layers) after.insert(layer.id);
    std::erase_if(project->loaded_layers, [&](model::LayerId id) { return !after.contains(id); });
    for (const auto id : after)
        if (before.empty() || !before.contains(id)) project->loaded_layers.insert(id);

    // A step that removes the active layer leaves none active; the step that restores it makes it active again.
    auto& session = app.session;
    if (session.active_layer && active_layer_id(app) != session.active_layer) {
        session.active_layer_removed_by_step = session.active_layer;
        session.active_layer.reset();
    } else if (const auto removed = session.active_layer_removed_by_step;
               removed && after.contains(*removed) && !before.contains(*removed)) {
        session.active_layer_removed_by_step.reset();
        if (!session.active_layer) session.active_layer = *removed;
    }

    app.items.selection.clear();
    app.dialogs.viewport_context_menu_open = false;
    app.tools.tool_picks = ToolPicks{};
    clear_edit_tool_steps(app.tools.edit);
    app.tools.hovered_polyline.reset();
    app.tools.active_tool = ToolKind::None;
    mark_scene_changed(app);
    app.view.redraw_requested = true;
    refresh_selection_state(app);
}

}  // namespace vantric::app::commands
