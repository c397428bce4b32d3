#include "platform/dialogs/dialog_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "common/text.h"

namespace vantric::platform::dialogs {
namespace {

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}


}  // namespace

DialogEnvironment DialogEnvironment::from_process() {
    DialogEnvironment env;
    env.session_bus_address = env_text("DBUS_SESSION_BUS_ADDRESS");
    if (env.session_bus_address.empty()) {
        const std::string runtime = env_text("XDG_RUNTIME_DIR");
        struct stat info {};
        if (!runtime.empty() && runtime.front() == '/') {
            const std::string socket = runtime + "/bus";
            if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
                env.session_bus_address = "unix:path=" + socket;
        }
    }
    env.search_path = env_text("PATH");
    env.current_desktop = env_text("XDG_CURRENT_DESKTOP");
    env.has_display = !env_text("DISPLAY").empty() || !env_text("WAYLAND_DISPLAY").empty() ||
                      !env_text("WAYLAND_SOCKET").empty();
    std::error_code error;
    env.working_folder = std::filesystem::current_path(error);
    if (error) env.working_folder = "/";
    return env;
}

bool DialogEnvironment::desktop_is(std::string_view name) const {
    std::string_view rest = current_desktop;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        if (equals_ignoring_ascii_case(rest.substr(0, colon), name)) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

std::optional<std::filesystem::path> DialogEnvironment::find_program(std::string_view name) const {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    std::string_view rest = search_path;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') {
            std::filesystem::path candidate = std::filesystem::path(entry) / name;
            struct stat info {};
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

}  // namespace vantric::platform::dialogs
