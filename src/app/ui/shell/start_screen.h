// The start screen shown over the empty scene while no project is active: the splash, the "Project" and
// "Application" tile columns, the footer with the copyright line and the version, and, when the release check
// found a newer version, the update notice with its "Download" button. It pushes commands or asks for a web
// page and never changes the model.
//
// Interface thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/commands/command.h"

namespace vantric::app::ui::shell {

// The textures the start screen draws (null: the space is kept, nothing is drawn).
struct StartScreenIcons {
    void* splash = nullptr;  // 500 × 120
    void* create_project = nullptr;
    void* open_project = nullptr;
    void* open_website = nullptr;
    void* close_project = nullptr;
};

inline constexpr const char* start_screen_copyright_line = "Copyright 2026 The Vantric developers";

struct StartScreenInput {
    std::optional<std::string> release_notice;  // the newer version, when there is one
    StartScreenIcons icons;
    bool dark = true;
    bool escape_pressed = false;  // Escape was pressed this frame and not yet taken by anything else
};

struct StartScreenOutcome {
    std::optional<std::string> web_address;  // the page the user asked to open
    bool escape_taken = false;
};

// The whole start screen, centred on the window, in the foreground.
StartScreenOutcome show_start_screen(const StartScreenInput& input, std::vector<commands::Command>& commands);

// The vendor's web site and its downloads page.
std::string vendor_web_site();
std::string vendor_downloads_page();

}  // namespace vantric::app::ui::shell
