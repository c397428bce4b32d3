// File work in flight as the event loop sees it: the file dialogs still open, and the saves and exports still
// running. The file commands own them; the loop only polls the dialogs and tests the lists for emptiness.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "logging/activity.h"

namespace vantric::app {

// The operation a finished file dialog yields.
struct FileOperation {
    std::string kind;  // what the dialog was for, such as "OpenProject"
    std::vector<std::filesystem::path> paths;
};

struct DialogStillOpen {};
struct DialogDismissed {};
using DialogPoll = std::variant<DialogStillOpen, DialogDismissed, FileOperation>;

struct PendingFileDialog {
    std::move_only_function<DialogPoll()> poll;  // never blocks
    std::optional<logging::ActivityHandle> activity;
};

struct RunningSave {
    std::string label;
};

}  // namespace vantric::app
