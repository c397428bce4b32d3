// The drawing tools' floating panels over the scene and the prompt note at its top: the move panel, the
// finish-polyline choice, and what the active tool expects next.
//
// Interface thread only, inside the frame.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/commands/command.h"
#include "ui/shell/chrome.h"

namespace vantric::ui::toolkit {
class Region;
}

namespace vantric::app {
struct App;
}

namespace vantric::app::ui::shell {

// The note for the tool's state: the measuring results, the next pick it waits for, or none.
std::optional<std::string> tool_prompt_for_state(const App& app);

// The note at the top centre of the scene, when there is one.
void show_tool_prompt(vantric::ui::toolkit::Region& root, const App& app, const vantric::ui::shell::Rect& scene);

// The typed-radius box of the circle tool beside the pointer, while a centre is placed: a text field that
// keeps the keyboard, with the pointer's radius as its hint and a red outline while the text is no positive
// decimal. Enter with a valid radius pushes `Command::CreateCircleWithTypedRadius`; Escape clears the text,
// and on an empty one drops the centre. True when the box changed the circle (its text, or its centre by
// Escape).
bool show_circle_radius_input(vantric::ui::toolkit::Region& root, App& app, const vantric::ui::shell::Rect& scene,
                              std::vector<commands::Command>& commands);

// The move panel (the move tool with a selection) and the finish-polyline choice, in the scene's lower-left
// corner; their edits reach the App as commands.
void show_drawing_tool_panels(vantric::ui::toolkit::Region& root, App& app, const vantric::ui::shell::Rect& scene,
                              std::vector<commands::Command>& commands);

}  // namespace vantric::app::ui::shell
