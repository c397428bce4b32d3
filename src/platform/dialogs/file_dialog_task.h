// A file dialog as the interface thread's task: it starts the platform dialog when first polled, is polled
// once per pass of the event loop without blocking, and finishes with the operation its owner builds from
// the chosen paths, or with nothing when no file was chosen.
//
// `Operation` is the owner's request type. The task owns whatever the operation needs (ids, snapshots) in
// the `make` function, which is called at most once with the chosen paths, exactly as the dialog returned
// them; when nothing is chosen `make` is dropped unused, and with it its captures.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/error.h"
#include "platform/dialogs/file_dialog.h"

namespace vantric::platform::dialogs {

// The paths a finished dialog hands to its operation: nothing when none was chosen; at most one for an
// open-one or save dialog; all of them, in the dialog's order, otherwise.
std::optional<std::vector<std::filesystem::path>> chosen_paths(FileDialogMode mode, const FileSelection& selection);

enum class FileDialogTaskState { NotStarted, Waiting, Finished };

template <typename Operation>
struct FileDialogTaskPoll {
    bool finished = false;
    // Present when the user chose a file and the owner built its operation.
    std::optional<Operation> operation;
    // The dialog layer's own failure (no dialog available, a broken answer). The owner treats it like a
    // dismissal but may report it.
    std::optional<Error> failure;
};

template <typename Operation>
class FileDialogTask {
public:
    using MakeOperation = std::move_only_function<Operation(std::vector<std::filesystem::path>)>;
    using Launcher = std::function<PendingFileDialog(FileDialogOptions)>;

    FileDialogTask(FileDialogOptions options, MakeOperation make, Launcher launcher)
        : options_(std::move(options)), make_(std::move(make)), launcher_(std::move(launcher)) {}

    FileDialogTaskState state() const { return state_; }
    const FileDialogOptions& options() const { return options_; }

    // One step; never blocks. Polling a finished task again is an invariant failure.
    FileDialogTaskPoll<Operation> poll() {
        if (state_ == FileDialogTaskState::Finished) invariant_failure("a finished file dialog task was polled again");
        if (state_ == FileDialogTaskState::NotStarted) {
            dialog_ = launcher_(options_);
            state_ = FileDialogTaskState::Waiting;
        }
        std::optional<FileDialogResult> result = dialog_.poll();
        if (!result) return {};
        state_ = FileDialogTaskState::Finished;
        FileDialogTaskPoll<Operation> done;
        done.finished = true;
        if (!*result) {
            done.failure = std::move(result->error());
        } else if (auto paths = chosen_paths(options_.mode, **result)) {
            done.operation = make_(std::move(*paths));
        }
        make_ = nullptr;
        return done;
    }

    // Starts the platform dialog on the executor's threads (which must outlive the task).
    static Launcher launcher_on(Executor& executor) {
        return [&executor](FileDialogOptions options) {
            DialogContext context;
            context.executor = &executor;
            return start_file_dialog(std::move(options), std::move(context));
        };
    }

private:
    FileDialogOptions options_;
    MakeOperation make_;
    Launcher launcher_;
    PendingFileDialog dialog_;
    FileDialogTaskState state_ = FileDialogTaskState::NotStarted;
};

}  // namespace vantric::platform::dialogs
