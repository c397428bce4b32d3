// Physical key codes from the USB HID keyboard usages that SDL's scan codes are.
#pragma once

#include <cstdint>

#include "platform/window/events.h"

namespace vantric::platform::window {

// A known position, or Unidentified carrying the usage as its native code.
PhysicalKey key_from_usb_usage(std::uint32_t usage);

}  // namespace vantric::platform::window
