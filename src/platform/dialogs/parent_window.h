// The application window a dialog should stay above, in the portal's handle form: "x11:XID" (XID in
// hexadecimal) on X11, "wayland:HANDLE" with an xdg-foreign export handle on Wayland, or empty when the
// window system gives nothing to pass (the dialog then simply is not transient for the window).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace vantric::platform::dialogs {

class ParentWindow {
public:
    ParentWindow() = default;

    static ParentWindow x11(std::uint64_t window_id);
    // The handle must be non-empty printable ASCII without spaces.
    static Result<ParentWindow> wayland(std::string_view exported_handle);
    // Reads a handle string as produced by `handle()`; an empty text is no parent.
    static Result<ParentWindow> parse(std::string_view handle);

    // The string for the portal's parent_window argument.
    const std::string& handle() const { return handle_; }
    bool empty() const { return handle_.empty(); }
    // The X11 window id, for fallback programs that take one.
    std::optional<std::uint64_t> x11_window() const { return x11_window_; }

    bool operator==(const ParentWindow&) const = default;

private:
    std::string handle_;
    std::optional<std::uint64_t> x11_window_;
};

}  // namespace vantric::platform::dialogs
