// Text editing: opening a text edit on a text object, applying the panel's fields to it as one undo step
// (together with its placement when the text was placed for this edit), and discarding the edit.
//
// Interface thread only.
#pragma once

#include <array>
#include <string>

#include "common/error.h"
#include "model/ids.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::design {

// The panel's fields as Apply sends them.
struct TextEditFields {
    std::string content;
    double height = 1.0;
    double rotation_degrees = 0.0;
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
};

// Opens a text edit on a text object of the active project: the panel shows its fields, its layer becomes
// the active layer and it becomes the only selected item. `placed` marks a text inserted for this edit.
void begin_text_edit(App& app, model::ObjectId text, bool placed);
// A height, rotation or colour that is not finite is refused with an error and the edit stays open.
Status apply_text_edit(App& app, model::ObjectId object, const TextEditFields& fields);
// Discards the edit (a text placed for it goes again) and refreshes the selection state.
void discard_text_edit(App& app);

}  // namespace vantric::app::commands::design
