// File work in flight as the event loop sees it: the file dialogs still open, and the saves and exports still
// running. The file commands own them; the loop only polls the dialogs and tests the lists for emptiness.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/file_operation.h"
#include "logging/activity.h"
#include "platform/dialogs/file_dialog_task.h"

namespace vantric::app {

using FileDialogTask = platform::dialogs::FileDialogTask<FileOperation>;

// The flow that waits on a dialog's answer, if any: dismissing that dialog abandons this flow and no other.
enum class DialogWaiter : std::uint8_t {
    None,     // nothing waits: a dismissal only ends the dialog's own activity
    Exit,     // Save and Exit waits for a destination
    Close,    // closing the project waits for a destination
    Replace,  // saving before a project replacement waits for a destination
};

// One open file dialog: the boxed task and the activity of the command that asked for it, kept open until
// the dialog's outcome is known.
struct FileDialogRequest {
    std::unique_ptr<FileDialogTask> dialog;
    std::optional<logging::ActivityHandle> activity;
    DialogWaiter waiter = DialogWaiter::None;
};

struct RunningSave {
    std::string label;
};

}  // namespace vantric::app
