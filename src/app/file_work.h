// File work in flight as the event loop sees it: the file dialogs still open, and the saves and exports still
// running. The file commands own them; the loop only polls them and tests the lists for emptiness.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "app/dataset_baselines.h"
#include "app/file_operation.h"
#include "common/error.h"
#include "common/one_shot.h"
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

// What a project save makes the project's saved state once it has succeeded, taken when the save began: a
// change made while the file is written keeps the project changed.
struct SaveBaseline {
    SavedDatasetBaselines dataset_revisions;
    std::optional<std::string> previous_name;  // present only for Save As: the name before the save
    std::unordered_map<std::uint64_t, std::uint64_t> layer_hashes;  // local layer id to digest
    std::uint64_t content_hash = 0;
    std::uint32_t project = 0;  // runtime id of the saved project
    bool close_after_save = false;  // a close waits for this save
};

namespace save_kinds {
struct TriangulationExport { std::string name; };
struct ProjectSave { SaveBaseline baseline; };
struct DxfExport { std::string description; };  // what was exported
struct OmfExport {};  // all open data written to an archive that is not the open project's file
}  // namespace save_kinds

using BackgroundSaveKind = std::variant<save_kinds::TriangulationExport, save_kinds::ProjectSave, save_kinds::DxfExport,
                                        save_kinds::OmfExport>;

// One write running on an I/O worker: a project save or a DXF, mesh or OMF export. Its target is busy for
// every other file operation until it is handled, once, when its result arrives or its worker ends without one.
struct BackgroundSaveEntry {
    OneShotReceiver<Status> result;
    std::filesystem::path target;
    BackgroundSaveKind kind;
    std::optional<logging::ActivityHandle> activity;
    std::uint64_t job = 0;  // the pending item's job id
};

}  // namespace vantric::app
