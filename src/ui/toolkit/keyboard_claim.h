// A widget holding the keyboard focus takes the navigation keys: Tab, the up and down arrows, Enter, Space and
// Escape pressed without Ctrl or the command key. A claim made in a frame holds for the window events up to
// the next frame, so the view behind the interface does not act on those keys; every other key, shortcuts
// included, still reaches it.
//
// Interface thread only.
#pragma once

#include "ui/toolkit/context.h"

namespace vantric::ui::toolkit {

// Inside a frame: the navigation keys belong to the interface until the next frame.
void claim_navigation_keys(Context& context);
// Whether the last frame claimed them.
bool navigation_keys_claimed(const Context& context);
bool is_navigation_key(Key key);

}  // namespace vantric::ui::toolkit
