/*
 * Stateless translations from SDL's raw input numbers to the layer's own key, button and wheel
 * values. The event loop calls them while it builds the events for its handler. Numbers without a
 * counterpart are passed on instead of dropped.
 */
#include "platform/window/detail/event_translation.h"

namespace vantric::platform::window::detail {
namespace {

// Works because each range used below is a block of consecutive `KeyCode` enumerators in the order
// of the usages; reordering the enum breaks the mapping. Usage 6 gives `KeyA` plus 2.
KeyCode offset(KeyCode first, std::uint32_t by) {
    return static_cast<KeyCode>(static_cast<std::uint16_t>(first) + by);
}

}  // namespace

// USB HID usage ids (keyboard page), which is what SDL's scan codes are.
PhysicalKey key_from_usb_usage(std::uint32_t usage) {
    PhysicalKey key{KeyCode::Unidentified, usage};
    if (usage >= 4 && usage <= 29) {
        key.code = offset(KeyCode::KeyA, usage - 4);
    } else if (usage >= 30 && usage <= 38) {
        key.code = offset(KeyCode::Digit1, usage - 30);
    } else if (usage == 39) {
        // The keyboard page puts 0 after 9, so it cannot be reached by an offset from `Digit1`.
        key.code = KeyCode::Digit0;
    } else if (usage >= 40 && usage <= 49) {
        key.code = offset(KeyCode::Enter, usage - 40);
    } else if (usage >= 51 && usage <= 57) {
        key.code = offset(KeyCode::Semicolon, usage - 51);
    } else if (usage >= 58 && usage <= 69) {
        key.code = offset(KeyCode::F1, usage - 58);
    } else if (usage >= 70 && usage <= 99) {
        key.code = offset(KeyCode::PrintScreen, usage - 70);
    } else if (usage == 101) {
        key.code = KeyCode::ContextMenu;
    } else if (usage >= 224 && usage <= 231) {
        key.code = offset(KeyCode::ControlLeft, usage - 224);
    }
    // The native code is kept just for keys left unidentified, for example usages 50 and 100,
    // which no branch takes.
    if (key.code != KeyCode::Unidentified) key.native_code = 0;
    return key;
}

MouseButton mouse_button_from_number(std::uint8_t button) {
    switch (button) {
        case 1: return {MouseButtonKind::Left, button};
        case 2: return {MouseButtonKind::Middle, button};
        case 3: return {MouseButtonKind::Right, button};
        case 4: return {MouseButtonKind::Back, button};
        case 5: return {MouseButtonKind::Forward, button};
        default: return {MouseButtonKind::Other, button};
    }
}

WindowEvent::MouseWheel wheel_in_lines(double x, double y, bool flipped) {
    // Both axes are turned back, the horizontal one included.
    const double sign = flipped ? -1.0 : 1.0;
    return {true, x * sign, y * sign};
}

}  // namespace vantric::platform::window::detail
