// The session file (last_session.toml): the tracked project paths and the path of the active project.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace vantric::app {

struct SessionFile {
    std::vector<std::filesystem::path> project_paths;
    std::optional<std::filesystem::path> current_project_path;

    bool operator==(const SessionFile&) const = default;
};

// "project_paths = …" and, with a current path, "current_project_path = …". Fails with "path contains
// invalid UTF-8 characters" for a path that is not valid UTF-8.
Result<std::string> session_file_text(std::span<const std::filesystem::path> project_paths,
                                      const std::optional<std::filesystem::path>& current_project_path);

// Reads the file text. Missing keys are empty; `active_path` is another name for `current_project_path`;
// unknown keys are ignored; a key of the wrong type or written twice rejects the whole file.
Result<SessionFile> load_session(std::string_view toml_text);

// A TOML string for a path: a basic string when it needs no escape but tabs, a literal string when it has
// no apostrophe, otherwise a fully escaped basic string.
std::string toml_path_string(std::string_view path);

}  // namespace vantric::app
