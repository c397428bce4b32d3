// The frame every drawing and editing tool runs in: choosing a tool, abandoning it (a right click, Escape),
// Enter, and handing the viewport's Left presses to the active tool. Each tool's own clicks, resets and
// commits live beside it in commands/design/; this frame only routes to them by the active ToolKind.
//
// Interface thread only.
#pragma once

#include "app/tool_state.h"

namespace vantric::app {

struct App;

// Makes `tool` the active tool (choosing the active tool again turns it off), resetting the state of the tool
// that is left. Refused silently during a text edit, in fly mode (all but None) and in the slice view (all but
// None and the two measuring tools).
void select_tool(App& app, ToolKind tool);

// What a right click that did not drag and the start of fly mode do: the innermost pending pick or the
// active tool's state ends, and most tools are left.
void reset_active_tool(App& app);

// Escape in the viewport, innermost state first.
void handle_tool_escape(App& app);
// Enter or keypad Enter in the viewport: applies or finishes what the active tool holds.
void handle_tool_enter(App& app);
// A Left press over the scene, when the active tool accepts clicks in the current camera mode.
void handle_left_press(App& app);
// A right click (released within 3 px of its press, no view drag) with a non-zero tool.
void handle_tool_right_click(App& app);

// Whether the active tool takes clicks in the current camera mode: the measuring tools outside fly mode, every
// other tool (None included) outside fly mode and the slice view.
bool tool_accepts_clicks(const App& app);

// Whether a dialog, modal window, confirmation or tool panel that owns Enter and Escape is open.
bool dialog_or_modal_open(const App& app);

}  // namespace vantric::app
