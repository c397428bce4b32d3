// Running a `FileOperation` on the interface thread: the two confirmations that can hold one back (replacing
// a project with unsaved work or an open text edit; rewriting an OMF file whose content cannot all be kept),
// then the arm of its variant, which completes at once or starts the background job that does the file work.
//
// Interface thread only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/file_operation.h"
#include "common/error.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::projects {

// Runs the operation, consuming its payload whatever the outcome. A held operation is a success.
[[nodiscard]] Status execute_file_operation(App& app, FileOperation operation);

// The refusal of an operation whose target path is already being saved, exported or opened.
Error busy_path_error(const std::filesystem::path& path);

// The path with ".{extension}" appended when its final component has none: no '.' after its first
// character, "..", or no final name at all.
std::filesystem::path with_default_extension(std::filesystem::path path, std::string_view extension);

// A path's final component when it is a normal name in valid UTF-8, else "project.omf".
std::string operation_display_name(const std::filesystem::path& path);

}  // namespace vantric::app::commands::projects
