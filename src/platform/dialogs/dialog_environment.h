// What the dialog layer reads from the process environment, taken once on the calling thread when a request
// starts (worker threads never call getenv), and where it looks for helper programs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantric::platform::dialogs {

struct DialogEnvironment {
    // The session bus: DBUS_SESSION_BUS_ADDRESS, else the per-user socket $XDG_RUNTIME_DIR/bus when it
    // exists; empty when there is none (the portal is then skipped, never auto-launched).
    std::string session_bus_address;
    // PATH, searched for zenity, kdialog and xdg-open.
    std::string search_path;
    // XDG_CURRENT_DESKTOP, a colon-separated list such as "KDE" or "ubuntu:GNOME".
    std::string current_desktop;
    // Whether a display is reachable for a fallback program (DISPLAY, WAYLAND_DISPLAY or WAYLAND_SOCKET).
    bool has_display = false;
    // Where relative start locations of fallback dialogs are anchored: the process's working folder.
    std::filesystem::path working_folder;

    static DialogEnvironment from_process();

    // Whether one entry of current_desktop names this desktop (ASCII case ignored).
    bool desktop_is(std::string_view name) const;

    // The first executable regular file of that name in an absolute entry of search_path. Empty and
    // relative entries are skipped, so a program is never picked up from wherever the process happens to run.
    std::optional<std::filesystem::path> find_program(std::string_view name) const;
};

}  // namespace vantric::platform::dialogs
