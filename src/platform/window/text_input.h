// Where the window system's input method (composition of characters from several key presses) shows its
// candidates: next to the text cursor of the field that takes typing.
//
// Loop thread.
#pragma once

#include <optional>

#include "platform/window/window.h"

namespace vantric::platform::window {

// A rectangle in window units, origin top-left.
struct TextInputArea {
    float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;
};

// Tells the window system where the text cursor is; nothing without an area, or for a window that is not one
// of the layer's own (a test's stand-in).
void set_text_input_area(const Window& window, const std::optional<TextInputArea>& area);

}  // namespace vantric::platform::window
