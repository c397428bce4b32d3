// The events the window layer delivers: window events (addressed to one window by its id) and device
// events (raw pointer motion, addressed to no window). Keys are physical positions named like the W3C UI
// Events `code` values ("KeyA", "Enter", ...), so shortcuts do not move with the keyboard layout.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vantric::platform::window {

using WindowId = std::uint32_t;

// Physical key positions (US layout names). Unidentified: a key the layer has no code for.
enum class KeyCode : std::uint16_t {
    Unidentified = 0,
    KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
    KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Enter, Escape, Backspace, Tab, Space, Minus, Equal, BracketLeft, BracketRight, Backslash,
    Semicolon, Quote, Backquote, Comma, Period, Slash, CapsLock,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    PrintScreen, ScrollLock, Pause, Insert, Home, PageUp, Delete, End, PageDown,
    ArrowRight, ArrowLeft, ArrowDown, ArrowUp,
    NumLock, NumpadDivide, NumpadMultiply, NumpadSubtract, NumpadAdd, NumpadEnter,
    Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9, Numpad0, NumpadDecimal,
    ContextMenu, ControlLeft, ShiftLeft, AltLeft, SuperLeft, ControlRight, ShiftRight, AltRight, SuperRight,
};

// "KeyA", "Enter", ...; "Unidentified" for the unknown code.
std::string_view key_code_name(KeyCode code);

// A key as the keyboard reports it: a known position, or the native scan code of one the layer cannot name.
struct PhysicalKey {
    KeyCode code = KeyCode::Unidentified;
    std::uint32_t native_code = 0;  // meaningful only when code is Unidentified
    bool is_known() const { return code != KeyCode::Unidentified; }
};

struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class ElementState : std::uint8_t { Pressed, Released };

enum class MouseButtonKind : std::uint8_t { Left, Right, Middle, Back, Forward, Other };
struct MouseButton {
    MouseButtonKind kind = MouseButtonKind::Left;
    std::uint16_t code = 0;  // the native button number, for Other
    friend bool operator==(const MouseButton&, const MouseButton&) = default;
};

struct WindowEvent {
    struct Resized { std::uint32_t width = 0, height = 0; };  // new inner size, physical pixels
    struct CloseRequested {};
    struct DroppedFile { std::filesystem::path path; };
    struct HoveredFile { std::filesystem::path path; };
    struct HoveredFileCancelled {};
    struct Focused { bool gained = false; };
    struct KeyboardInput {
        PhysicalKey key;
        std::optional<std::string> text;  // UTF-8 the key press produced, if any
        ElementState state = ElementState::Pressed;
        bool synthetic = false;  // made up by the layer (for example keys held when focus arrived)
        bool repeat = false;
    };
    struct ModifiersChanged { Modifiers state; };
    struct CursorMoved { double x = 0.0, y = 0.0; };  // physical pixels from the top-left corner
    struct CursorEntered {};
    struct CursorLeft {};
    struct MouseWheel {
        bool in_lines = true;  // lines (mouse wheels) or pixels (precise devices)
        double x = 0.0, y = 0.0;
    };
    struct MouseInput { ElementState state = ElementState::Pressed; MouseButton button; };
    struct RedrawRequested {};
    struct ScaleFactorChanged { double scale_factor = 1.0; };
    struct TextCommitted { std::string text; };  // input-method text that no key press carried
    struct Moved { std::int32_t x = 0, y = 0; };
    struct Occluded { bool occluded = false; };  // minimised or restored

    std::variant<Resized, CloseRequested, DroppedFile, HoveredFile, HoveredFileCancelled, Focused, KeyboardInput,
                 ModifiersChanged, CursorMoved, CursorEntered, CursorLeft, MouseWheel, MouseInput, RedrawRequested,
                 ScaleFactorChanged, TextCommitted, Moved, Occluded>
        value;

    template <typename T> const T* get_if() const { return std::get_if<T>(&value); }
};

struct DeviceEvent {
    struct MouseMotion { double dx = 0.0, dy = 0.0; };  // raw relative motion, unaffected by the window
    std::variant<MouseMotion> value;
};

}  // namespace vantric::platform::window
