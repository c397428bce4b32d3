// The body of the About window: the logo and product header, the licence notice with a link to its full
// text, the third-party credits, the format disclaimer and the "Website", "Source Code" and "Close" buttons.
// The frame builder shows it inside the "About Vantric" dialog window while `about_dialog_open` is set.
//
// Interface thread only.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vantric::ui::toolkit {
class Context;
}
namespace vantric::app {
struct App;
}

namespace vantric::app::ui::shell {

// What the dialog window tells its body about itself.
struct AboutWindowFrame {
    std::optional<std::array<float, 2>> fixed_size;  // points; none: the window sizes itself
    bool title_bar = true;                            // a 30-point title strip above the body
    std::array<float, 4> margins{14, 14, 12, 12};     // inner margins: left, right, top, bottom
    // The width the window gives its body (points), known before the window has its size; none: the body
    // takes the window's width up to 440 points.
    std::optional<float> body_width;
};

// The addresses the window's links open.
inline constexpr std::string_view about_licence_address = "https://www.gnu.org/licenses/gpl-3.0.html";
inline constexpr std::string_view about_source_address = "https://vantric.example/source/";
inline constexpr std::string_view about_website_address = "https://vantric.example/";

// Draws the body into the toolkit window being built (the dialog window's content, inside its margins), with
// the fonts of the toolkit context. "Close", Enter or Escape (each press consumed) set `about_open` to false;
// the links ask the desktop's browser to open their address and leave the window open. Pushes no command.
void about_dialog_body(vantric::ui::toolkit::Context& ui, const AboutWindowFrame& frame, bool& about_open, App& app);

}  // namespace vantric::app::ui::shell
