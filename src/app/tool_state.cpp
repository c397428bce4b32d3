#include "app/tool_state.h"

#include "app/app_state.h"

namespace vantric::app {

void restore_move_originals(App& app, const PendingMove& move) {
    for (auto& project : app.projects) {
        if (project.document_number != move.document_number) continue;
        for (const auto& original : move.originals) model::upsert_design_object(project.design, original);
        return;
    }
}

void cancel_text_edit(App& app) {
    if (!app.text_edit) return;
    if (const auto placed = app.text_edit->placed_object) {
        for (auto& project : app.projects) {
            if (model::remove_design_object(project.design, *placed)) {
                app.selection.erase(model::item_key(*placed));
                break;
            }
        }
    }
    app.text_edit.reset();
}

}  // namespace vantric::app
