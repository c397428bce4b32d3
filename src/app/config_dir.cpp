/*
 * Builds paths below the user's configuration folder by trying the environment first and the user
 * database last; config_dir fails only when base_directory finds no candidate.
 */
#include "app/config_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace vantric::app {
namespace {

std::optional<std::filesystem::path> user_database_home() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no limit.
    if (size <= 0) size = 512;
    // A buffer that turns out too small counts as "cannot be read": no retry.
    std::vector<char> buffer(static_cast<std::size_t>(size));
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A user without an entry gives return value 0 with found left null, so both are tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    if (!found->pw_dir || found->pw_dir[0] == '\0') return std::nullopt;
    return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> base_directory() {
    // A relative XDG_CONFIG_HOME is skipped and HOME is tried next.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return std::filesystem::path(xdg);
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        return std::filesystem::path(home) / ".config";
    if (auto home = user_database_home()) return *home / ".config";
    return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> config_dir(std::string_view entry) {
    auto base = base_directory();
    if (!base) return fail("no platform config directory");
    return *base / "vantric" / std::filesystem::path(entry);
}

}  // namespace vantric::app
