// How the loop reads SDL's input into the layer's events: physical key codes from the USB HID keyboard usages
// that SDL's scan codes are, mouse buttons from SDL's button numbers, wheel steps in lines.
#pragma once

#include <cstdint>

#include "platform/window/events.h"

namespace vantric::platform::window::detail {

// A known position, or Unidentified carrying the usage as its native code.
PhysicalKey key_from_usb_usage(std::uint32_t usage);

// SDL's button numbers: 1 left, 2 middle, 3 right, 4 back (X1), 5 forward (X2); others keep their number.
MouseButton mouse_button_from_number(std::uint8_t button);

// A wheel step in lines; a device that reports flipped directions is turned back, so that positive y is
// always away from the user.
WindowEvent::MouseWheel wheel_in_lines(double x, double y, bool flipped);

}  // namespace vantric::platform::window::detail
