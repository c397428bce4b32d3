#include "platform/dialogs/file_dialog_task.h"

namespace vantric::platform::dialogs {

std::optional<std::vector<std::filesystem::path>> chosen_paths(FileDialogMode mode, const FileSelection& selection) {
    if (selection.paths.empty()) return std::nullopt;
    std::vector<std::filesystem::path> paths = selection.paths;
    if (mode != FileDialogMode::OpenSeveral) paths.resize(1);
    return paths;
}

}  // namespace vantric::platform::dialogs
