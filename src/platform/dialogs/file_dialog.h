// Asynchronous open and save file dialogs.
//
// `start_file_dialog` returns at once; the dialog runs on a thread of the caller's executor and its answer
// arrives later through the returned handle, which the interface thread polls (and which can also wake the
// event loop through `DialogContext::wake`). Backends, in order: the desktop's file-chooser portal on the session bus
// when it answers a probe; then kdialog when the desktop is KDE; zenity; kdialog; otherwise the request fails
// with "No file dialog available". The helper programs are started without a shell, every title, name and
// path being one argument of its own.
//
// Cancelling (or dropping the handle, or the executor cancelling its work) closes the dialog: the portal
// request is closed from the connection that opened it, a helper program is terminated with its process group.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/dialogs/dialog_environment.h"
#include "platform/dialogs/executor.h"
#include "platform/dialogs/parent_window.h"
#include "platform/dialogs/pending.h"

namespace vantric::platform::dialogs {

enum class FileDialogMode : std::uint8_t { OpenOne, OpenSeveral, Save };

// One entry of the dialog's filter list: a caption and file extensions without the dot ("tif", "tiff").
// Extensions match in any letter case. A filter without extensions matches every file.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;

    bool operator==(const FileFilter&) const = default;
};

struct FileDialogOptions {
    FileDialogMode mode = FileDialogMode::OpenOne;
    // Empty: "Open File", "Open Files" or "Save File" by mode.
    std::string title;
    // In order; the first is selected when the dialog opens. Empty: no filter, every file is shown.
    std::vector<FileFilter> filters;
    // Empty: wherever the desktop starts. (The portal honours it for opening only from interface version 4.)
    std::filesystem::path current_folder;
    // Save dialogs: the suggested file name. Path separators and NUL bytes in it are replaced by '_'.
    std::string current_name;
    // Empty: the desktop's own label.
    std::string accept_label;
    ParentWindow parent;
};

enum class DialogBackend : std::uint8_t { Portal, Kdialog, Zenity };

// What a finished dialog gave. Nothing chosen (any dismissal) is not an error.
struct FileSelection {
    // The chosen files as the dialog returned them, in its order; empty when nothing was chosen. Open-one and
    // save dialogs give at most one.
    std::vector<std::filesystem::path> paths;
    DialogBackend backend = DialogBackend::Portal;
    // The portal's response code when the portal answered: 0 chosen, 1 cancelled by the user, 2 ended in some
    // other way (Escape or closing the window with the GTK backend, or a request the portal rejected).
    std::optional<std::uint32_t> portal_response;
    // Set when the application cancelled the dialog.
    bool cancelled_by_app = false;
    // Why earlier backends were passed over, in order ("portal: ...").
    std::vector<std::string> skipped_backends;

    bool chosen() const { return !paths.empty(); }
};

using FileDialogResult = Result<FileSelection>;
using PendingFileDialog = Pending<FileDialogResult>;

// How a request reaches the desktop: the environment (taken on the calling thread by default), an optional
// wake-up, run on the dialog's thread once the result is ready, and the executor whose thread runs the
// request. Without an executor the request fails at once.
struct DialogContext {
    DialogEnvironment environment = DialogEnvironment::from_process();
    std::function<void()> wake;
    Executor* executor = nullptr;
};

PendingFileDialog start_file_dialog(FileDialogOptions options, DialogContext context = {});

// The title a dialog of that mode shows when the options name none.
std::string default_dialog_title(FileDialogMode mode);

// The suggested name as it is passed on: '/' and NUL become '_', bytes that are not UTF-8 become U+FFFD,
// and "." or ".." become "_".
std::string clean_suggested_name(std::string_view name);

// The glob for one extension that matches it in any letter case: "tif" gives "*.[tT][iI][fF]".
std::string extension_glob(std::string_view extension);

}  // namespace vantric::platform::dialogs
