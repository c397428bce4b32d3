/*
 * Turns a key code into its name by using the enum value as an index into a table that runs
 * parallel to KeyCode.
 */
#include "platform/window/events.h"

#include <iterator>

namespace vantric::platform::window {
namespace {

// In the order of KeyCode.
constexpr std::string_view key_names[] = {
    "Unidentified",
    "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL", "KeyM",
    "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ",
    "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8", "Digit9",
    "Enter", "Escape", "Backspace", "Tab", "Space", "Minus", "Equal", "BracketLeft", "BracketRight", "Backslash",
    "Semicolon", "Quote", "Backquote", "Comma", "Period", "Slash", "CapsLock",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "PrintScreen", "ScrollLock", "Pause", "Insert", "Home", "PageUp", "Delete", "End", "PageDown",
    "ArrowRight", "ArrowLeft", "ArrowDown", "ArrowUp",
    "NumLock", "NumpadDivide", "NumpadMultiply", "NumpadSubtract", "NumpadAdd", "NumpadEnter",
    "Numpad1", "Numpad2", "Numpad3", "Numpad4", "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9", "Numpad0",
    "NumpadDecimal",
    "ContextMenu", "ControlLeft", "ShiftLeft", "AltLeft", "SuperLeft", "ControlRight", "ShiftRight", "AltRight",
    "SuperRight",
};
// SuperRight is the last enumerator, so its value plus one is the number of codes. Adding a key to
// only one list stops the build, but two swapped names still compile, so the order has to be kept
// by hand.
static_assert(std::size(key_names) == static_cast<std::size_t>(KeyCode::SuperRight) + 1);

}  // namespace

std::string_view key_code_name(KeyCode code) {
    const auto index = static_cast<std::size_t>(code);
    // KeyB has value 2 and yields entry 2, "KeyB"; a number cast to KeyCode from past the table's
    // end yields "Unidentified".
    return index < std::size(key_names) ? key_names[index] : key_names[0];
}

}  // namespace vantric::platform::window
