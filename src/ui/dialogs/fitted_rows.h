// A dialog body that keeps its button row in view: the rows above the buttons scroll inside the window when
// the work area is too short for all of them, and take no more room than they need when it is not.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <functional>

namespace vantric::ui::toolkit {
class Region;
}

namespace vantric::ui::dialogs {

// The height the rows of a dialog window may take in a work area `screen_height` tall, when `below` points
// (the space and the button row) follow them: what the window's title strip, its margins and a gap to the
// work area's edges leave, and never less than a few rows.
float dialog_rows_limit(float screen_height, float below);

// Runs `rows` in a child named `id` as tall as they were in the last frame but at most `limit` tall, scrolled
// when cut; the first frame, before any measure, takes the limit. A new measure asks for two more frames, one
// for the rows to take it and one for the window, which sizes itself from the frame before, so that a still
// window does not keep the old height.
void rows_within_height(toolkit::Region& region, const char* id, float limit, const std::function<void()>& rows);

}  // namespace vantric::ui::dialogs
