// The file chooser and open-URI requests of the desktop portal (internal to the dialog layer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialogs/dialog_environment.h"
#include "platform/dialogs/file_dialog.h"
#include "platform/dialogs/detail/portal_bus.h"

namespace vantric::platform::dialogs::detail::portal {

// The FileChooser call for the options' mode (OpenFile or SaveFile, signature "ssa{sv}"). `version` is the
// interface version the portal reported: the start folder of an Open dialog is passed only from version 4.
Message file_chooser_call(const FileDialogOptions& options, std::uint32_t version, const std::string& token);

// The OpenURI.OpenURI call for a checked web address.
Message open_uri_call(const ParentWindow& parent, const std::string& address, const std::string& token);

// What trying the portal gave: either it is not usable here (`unavailable`, with the reason) and the next
// backend is tried, or it answered and `result` is final.
struct Attempt {
    bool unavailable = false;
    std::string reason;
    FileDialogResult result = FileSelection{};
};

Attempt try_file_dialog(const FileDialogOptions& options, const DialogEnvironment& environment,
                        const CancelSignal& cancel);

// The selection that a portal answer stands for: code 0 with URIs gives their paths (every URI must be a
// local file, or the whole answer is an error); any other code, or no URIs, means nothing was chosen.
FileDialogResult selection_from_response(const Response& response, FileDialogMode mode);

}  // namespace vantric::platform::dialogs::detail::portal
