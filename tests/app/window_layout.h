// Where the program puts its 3-D view in a window of a given size, computed by running the frame builder
// headless on the App of a fresh start (no project, the start screen shown): the window tests probe the
// screenshots of the real program at places taken from this layout instead of fixed fractions of the window.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "ui/shell/chrome.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::test {

using vantric::ui::shell::Rect;

struct WindowLayout {
    Rect scene;                              // the 3-D view between the panels
    std::optional<Rect> axis_gizmo;          // standing over the scene's top-right corner
    std::optional<Rect> view_toolbar_column; // standing over the scene's right edge
    Rect start_screen;                       // the start screen's card, centred on the window
    // The part of the scene right of the start screen and clear of the view toolbar and the gizmo, in the
    // scene's height below the gizmo (and below the toolbar when it stands beside the gizmo): where nothing but
    // the view itself is drawn at start.
    Rect beside_start_screen;
};

WindowLayout window_layout(float width, float height);

// Where a click opens a menu of the menu bar and where its entry then lies, in a window of that size with the
// start screen closed; none when either text is not drawn.
struct MenuClicks {
    std::array<float, 2> title, entry;
};
std::optional<MenuClicks> menu_entry_clicks(float width, float height, std::string_view title, std::string_view entry);

// The centre of the drawing-tool button with that tooltip, in a window of that size with a project and its
// drawing layer open: found by hovering the tool bar until the tooltip shows. None when no button has it.
std::optional<std::array<float, 2>> tool_button_centre(float width, float height, std::string_view tooltip);

// The centre of a text the frame draws in a window of that size once `prepare` has set up a fresh App and the
// frames have settled, the commands they push carried out between them (so a tool's panel opens as it does in
// the program). None when the text is not drawn.
std::optional<std::array<float, 2>> text_centre(float width, float height, const std::function<void(App&)>& prepare,
                                                std::string_view text);

}  // namespace vantric::app::test
