// The parts of the drawing tools' state that the shell resets when the open or active project changes: the
// active tool, a move in progress and a text edit in progress. The design editing commands own the tools;
// they add their own picked points, previews and inputs beside these.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/design_object.h"
#include "model/ids.h"

namespace vantric::app {

struct App;

// 0 is no tool; the drawing tools number the others.
enum class ToolKind : std::uint32_t { None = 0 };

// The objects of a move in progress as they were before the move, in the project they belong to.
struct PendingMove {
    std::uint32_t document_number = 0;
    std::vector<model::DesignObject> originals;
};

// A text edit in progress and the text object placed for it.
struct TextEdit {
    std::optional<model::ObjectId> placed_object;
};

// Puts each saved object back in the project with that document number, replacing the moved version;
// nothing when no open project has that number.
void restore_move_originals(App& app, const PendingMove& move);

// Removes the text object placed during the edit from its project and from the selection, then ends the
// edit. Nothing without an edit in progress.
void cancel_text_edit(App& app);

}  // namespace vantric::app
