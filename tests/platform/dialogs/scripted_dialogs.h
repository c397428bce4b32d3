// A stand-in for the desktop's file dialogs: the launcher records every dialog it starts, and the test
// answers each one by hand (files chosen, dismissed, or a failure of the dialog layer).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/dialogs/detail/pending_result.h"
#include "platform/dialogs/file_dialog.h"

namespace vantric::testing {

class ScriptedDialogs {
public:
    struct Started {
        platform::dialogs::FileDialogOptions options;
        std::optional<platform::dialogs::detail::Completer<platform::dialogs::FileDialogResult>> completer;
    };

    // The same type as every `FileDialogTask`'s launcher.
    using Launcher = std::function<platform::dialogs::PendingFileDialog(platform::dialogs::FileDialogOptions)>;

    Launcher launcher() {
        return [started = started_](platform::dialogs::FileDialogOptions options) {
            auto [pending, completer] = platform::dialogs::detail::make_pending<platform::dialogs::FileDialogResult>();
            started->push_back(Started{std::move(options), std::move(completer)});
            return std::move(pending);
        };
    }

    std::size_t count() const { return started_->size(); }
    const platform::dialogs::FileDialogOptions& options(std::size_t index) const { return started_->at(index).options; }

    void choose(std::size_t index, std::vector<std::filesystem::path> paths) {
        platform::dialogs::FileSelection selection;
        selection.paths = std::move(paths);
        started_->at(index).completer->complete(std::move(selection));
    }
    void dismiss(std::size_t index) { choose(index, {}); }
    void fail(std::size_t index, std::string message) {
        started_->at(index).completer->complete(platform::dialogs::FileDialogResult(std::unexpected(Error(std::move(message)))));
    }

private:
    std::shared_ptr<std::vector<Started>> started_ = std::make_shared<std::vector<Started>>();
};

}  // namespace vantric::testing
