#include "platform/dialogs/file_dialog.h"

#include <exception>
#include <memory>

#include <fmt/format.h>

#include "common/text.h"
#include "common/utf8_text.h"
#include "platform/dialogs/detail/fallback_dialogs.h"
#include "platform/dialogs/detail/pending_result.h"
#include "platform/dialogs/detail/portal_requests.h"

namespace vantric::platform::dialogs {

using namespace detail;

namespace {

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

FileDialogResult with_skipped(FileDialogResult result, std::vector<std::string> skipped) {
    if (result) result->skipped_backends = std::move(skipped);
    return result;
}

FileDialogResult run_file_dialog(FileDialogOptions options, const DialogEnvironment& environment,
                                 const CancelSignal& cancel) {
    std::vector<std::string> skipped;
    if (!options.current_folder.empty() && options.current_folder.is_relative())
        options.current_folder = environment.working_folder / options.current_folder;
    for (const FileFilter& filter : options.filters) {
        if (filter.name.empty()) return fail("A file dialog filter needs a caption");
    }

    portal::Attempt portal = portal::try_file_dialog(options, environment, cancel);
    if (!portal.unavailable) return portal.result;
    skipped.push_back("portal: " + portal.reason);

    if (!environment.has_display) {
        skipped.push_back("zenity and kdialog: no display to show them on");
    } else {
        std::vector<DialogBackend> tried;
        for (const DialogBackend backend : fallback::fallback_order(environment)) {
            const char* name = fallback::program_name(backend);
            const auto program = environment.find_program(name);
            if (!program) {
                skipped.push_back(fmt::format("{}: not found", name));
                continue;
            }
            if (cancel.raised()) {
                FileSelection cancelled;
                cancelled.backend = backend;
                cancelled.cancelled_by_app = true;
                return with_skipped(cancelled, std::move(skipped));
            }
            fallback::Attempt attempt = fallback::run(backend, *program, options, environment, cancel);
            if (!attempt.unavailable) return with_skipped(std::move(attempt.result), std::move(skipped));
            skipped.push_back(fmt::format("{}: {}", name, attempt.reason));
        }
    }
    return fail(Error(join(skipped, "; ")).context("No file dialog available"));
}

}  // namespace

std::string default_dialog_title(FileDialogMode mode) {
    switch (mode) {
    case FileDialogMode::OpenOne: return "Open File";
    case FileDialogMode::OpenSeveral: return "Open Files";
    case FileDialogMode::Save: return "Save File";
    }
    return "Open File";
}

std::string clean_suggested_name(std::string_view name) {
    std::string clean = to_valid_utf8(name);
    for (char& c : clean)
        if (c == '/' || c == '\0') c = '_';
    if (clean == "." || clean == "..") clean = "_";
    return clean;
}

std::string extension_glob(std::string_view extension) {
    std::string glob = "*.";
    for (const char c : extension) {
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        if (lower || upper) {
            const char small = ascii_lower(c);
            const char large = static_cast<char>(small - 'a' + 'A');
            glob += fmt::format("[{}{}]", small, large);
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            glob += fmt::format("[{}]", c);  // a literal character, not a wildcard
        } else {
            glob.push_back(c);
        }
    }
    return glob;
}

PendingFileDialog start_file_dialog(FileDialogOptions options, DialogContext context) {
    auto [pending, completer] = make_pending<FileDialogResult>(std::move(context.wake));
    if (!context.executor) {
        completer.complete(fail("No executor to run the file dialog on"));
        return std::move(pending);
    }
    // The completer stays reachable here too, so that a refusal can be answered with its own message.
    auto shared = std::make_shared<Completer<FileDialogResult>>(std::move(completer));
    BlockingWork work;
    work.name = "file-dialog";
    work.cancel = shared->canceller();
    work.run = [options = std::move(options), environment = std::move(context.environment), shared]() mutable {
        try {
            shared->complete(run_file_dialog(options, environment, shared->cancel_signal()));
        } catch (const std::exception& error) {
            shared->complete(fail("The file dialog failed: {}", error.what()));
        }
    };
    if (!context.executor->execute(std::move(work)))
        shared->complete(fail("The file dialog could not start: the program is shutting down"));
    return std::move(pending);
}

}  // namespace vantric::platform::dialogs
