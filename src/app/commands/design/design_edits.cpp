/*
 * Reduces the checked edit path to yes or no: one function tests a record without applying it, the
 * other records it and keeps only whether that succeeded.
 */
#include "app/commands/design/design_edits.h"

#include "app/app_state.h"
#include "app/commands/design/geometry_tools.h"
#include "app/project_session.h"

namespace vantric::app {

bool design_edit_is_valid(const App& app, const model::EditRecord& record) {
    const auto* project = active_document(app);
    return project && model::validate_edit_record(record, project->design).has_value();
}

bool record_design_edit(App& app, model::EditRecord record) {
    // The qualification is needed: the unqualified name would find this function again and recurse
    // without end.
    return commands::design::record_design_edit(app, std::move(record)).has_value();
}

}  // namespace vantric::app
