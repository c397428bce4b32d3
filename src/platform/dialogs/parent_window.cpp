#include "platform/dialogs/parent_window.h"

#include <charconv>

#include <fmt/format.h>

namespace vantric::platform::dialogs {

ParentWindow ParentWindow::x11(std::uint64_t window_id) {
    ParentWindow parent;
    parent.handle_ = fmt::format("x11:{:x}", window_id);
    parent.x11_window_ = window_id;
    return parent;
}

Result<ParentWindow> ParentWindow::wayland(std::string_view exported_handle) {
    if (exported_handle.empty()) return fail("A Wayland parent window needs an exported handle");
    for (const char c : exported_handle) {
        if (c <= ' ' || c > '~')
            return fail("A Wayland window handle may hold only printable ASCII without spaces");
    }
    ParentWindow parent;
    parent.handle_ = fmt::format("wayland:{}", exported_handle);
    return parent;
}

Result<ParentWindow> ParentWindow::parse(std::string_view handle) {
    if (handle.empty()) return ParentWindow{};
    if (handle.starts_with("x11:")) {
        std::string_view digits = handle.substr(4);
        if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
        std::uint64_t id = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id, 16);
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
            return fail("Not an X11 window handle: {}", handle);
        return x11(id);
    }
    if (handle.starts_with("wayland:")) return wayland(handle.substr(8));
    return fail("Unknown kind of parent window handle: {}", handle);
}

}  // namespace vantric::platform::dialogs
