// The start screen shown over the empty scene while no project is active: the splash, the "Project" and
// "Application" tile columns, the footer with the copyright line and the version, and, when the release check
// found a newer version, the update notice with its "Download" button. It pushes commands or asks for a web
// page and never changes the model.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/command.h"

namespace vantric::ui::toolkit {
class Region;
}

namespace vantric::app::ui::shell {

inline constexpr const char* start_screen_copyright_line = "Copyright 2026 The Vantric developers";
// The card's width and height without the update notice, centred on the window.
inline constexpr float start_screen_size[2] = {500.0f, 350.0f};

struct StartScreenInput {
    std::optional<std::string> release_notice;  // the newer version, when there is one
};

// The whole start screen, centred on the window in the foreground, over `root` (the frame's root region): the
// splash (500 × 120) and the tiles' icons, each tile icon in the drawing of the style's theme.
// Escape pressed in the frame closes it like the "Close" tile (the press is consumed); "Website" and
// "Download" return the vendor's page to open.
std::optional<std::string> show_start_screen(vantric::ui::toolkit::Region& root, const StartScreenInput& input,
                       std::vector<commands::Command>& commands);

// The vendor's web site and its downloads page.
std::string vendor_web_site();
std::string vendor_downloads_page();

}  // namespace vantric::app::ui::shell
