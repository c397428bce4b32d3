// File dialogs through the helper programs zenity and kdialog, for desktops without a usable portal
// (internal to the dialog layer). Every title, name and path is one argument of its own, and start
// locations are absolute, so nothing in them can read as an option.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs/dialog_environment.h"
#include "platform/dialogs/file_dialog.h"

namespace vantric::platform::dialogs::detail::fallback {

// Joins the paths of a zenity selection of several files. A normalised absolute path never holds "//", so
// the split is exact even for names with '|' or line breaks.
inline constexpr std::string_view kZenitySeparator = "//";

// The argument vectors, program name first.
std::vector<std::string> zenity_arguments(const FileDialogOptions& options, const std::filesystem::path& working_folder);
std::vector<std::string> kdialog_arguments(const FileDialogOptions& options, const std::filesystem::path& working_folder);

// The chosen paths in a program's output: nothing for an empty output; an error for a path that is not
// absolute. A single choice is the whole output less its final line break, so a name may hold line breaks;
// kdialog lists several choices one per line.
Result<std::vector<std::filesystem::path>> zenity_paths(std::string_view output, FileDialogMode mode);
Result<std::vector<std::filesystem::path>> kdialog_paths(std::string_view output, FileDialogMode mode);

// The backends to try after the portal, in order: kdialog first on a KDE desktop.
std::vector<DialogBackend> fallback_order(const DialogEnvironment& environment);

// What running one program gave: `unavailable` when it could not be started (the next one is tried).
struct Attempt {
    bool unavailable = false;
    std::string reason;
    FileDialogResult result = FileSelection{};
};

Attempt run(DialogBackend backend, const std::filesystem::path& program, const FileDialogOptions& options,
            const DialogEnvironment& environment, const CancelSignal& cancel);

const char* program_name(DialogBackend backend);

}  // namespace vantric::platform::dialogs::detail::fallback
