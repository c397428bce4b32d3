// The per-user configuration directory: $XDG_CONFIG_HOME when it is set and absolute, else $HOME/.config,
// else the user database's home directory followed by .config; then the folder "vantric". Its entries:
// config.toml, last_session.toml, the folders logs and recovery.
//
// Any thread. Reads only the environment and the user database; creates nothing.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/error.h"

namespace vantric::app {

inline constexpr std::string_view settings_file_entry = "config.toml";
inline constexpr std::string_view session_file_entry = "last_session.toml";
inline constexpr std::string_view logs_entry = "logs";
inline constexpr std::string_view recovery_entry = "recovery";

// The entry's path, or "no platform config directory".
Result<std::filesystem::path> config_dir(std::string_view entry);

}  // namespace vantric::app
