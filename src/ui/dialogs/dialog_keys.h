// The keyboard rule of every dialog and panel: Escape cancels, Enter runs the default action. A press is
// taken by the first caller in a frame, so the order in which dialogs ask decides which of them reacts.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

namespace vantric::ui::toolkit {
class Context;
}

namespace vantric::ui::dialogs {

// Whether Escape was pressed this frame without Ctrl or the command key (Shift and Alt do not matter); every
// such press is taken from the frame's input, so no later caller in the frame sees it. A held key's
// auto-repeat is taken too but is never a press: holding Escape does not cancel one dialog after another.
bool escape_key_pressed(toolkit::Context& context);

// The same for Enter (the main key or the keypad's). Auto-repeat never confirms.
bool enter_key_pressed(toolkit::Context& context);

}  // namespace vantric::ui::dialogs
