// How a tool records a design change: the edit is checked whole before anything of it is applied, then applied
// to the active project's store and pushed on the undo history as one step.
//
// Interface thread only.
#pragma once

#include <string_view>

#include "model/edit_record.h"

namespace vantric::app {

struct App;

// The log target of the drawing and editing tools' warnings.
inline constexpr std::string_view drawing_log_target = "Vantric::app::commands::drawing";

// The placement and selection tools' way into the one checked edit path (geometry_tools.h): the record is
// validated whole against the active project, then applied and pushed as one undo step. A refused record, or
// no active project, changes nothing; the refusal is a console warning. Returns whether it was recorded.
bool record_design_edit(App& app, model::EditRecord record);

// The same check alone, against the active project: whether every object the record would store is valid.
bool design_edit_is_valid(const App& app, const model::EditRecord& record);

}  // namespace vantric::app
