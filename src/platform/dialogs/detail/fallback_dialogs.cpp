/*
 * Turns dialog options into a zenity or kdialog command line, runs the program to its end and
 * turns its output and exit status back into a selection. The calling thread is blocked for as
 * long as the dialog is open, and only the cancel signal cuts that short. A program that cannot be
 * started is reported as unavailable, while anything that goes wrong after the start is an error
 * in the result. The argument builders and output parsers must agree on the separator, so a change
 * to one needs the same change in the other.
 */
#include "platform/dialogs/detail/fallback_dialogs.h"

#include <fmt/format.h>

#include "platform/dialogs/detail/child_process.h"

namespace vantric::platform::dialogs::detail::fallback {
namespace {

namespace fs = std::filesystem;

// Many thousands of chosen paths still fit; anything beyond is not a file dialog's answer.
constexpr std::size_t kOutputLimit = 16u << 20;

std::string title_of(const FileDialogOptions& options) {
    return options.title.empty() ? default_dialog_title(options.mode) : options.title;
}

// A relative folder is taken from the working folder: "docs" under "/home/u" gives "/home/u/docs".
// When both are empty the start is the root.
fs::path start_folder(const FileDialogOptions& options, const fs::path& working_folder) {
    fs::path folder = options.current_folder.empty() ? working_folder : options.current_folder;
    if (folder.is_relative()) folder = working_folder / folder;
    return folder.empty() ? fs::path("/") : folder;
}

// The folder with one trailing '/', which zenity needs to open inside it rather than select it.
std::string folder_text(const fs::path& folder) {
    std::string text = folder.native();
    if (text.empty() || text.back() != '/') text.push_back('/');
    return text;
}

// Only saving has a name to suggest: folder "/home/u" and cleaned name "a.txt" give
// "/home/u/a.txt". The other modes end in the folder's '/'.
std::string start_location(const FileDialogOptions& options, const fs::path& working_folder) {
    const std::string folder = folder_text(start_folder(options, working_folder));
    if (options.mode != FileDialogMode::Save || options.current_name.empty()) return folder;
    return folder + clean_suggested_name(options.current_name);
}

// Removes one line break at most, the one the program adds; a second one belongs to the file name
// and stays.
std::string strip_final_newline(std::string_view output) {
    if (!output.empty() && output.back() == '\n') output.remove_suffix(1);
    return std::string(output);
}

// One bad piece fails the whole answer, so a caller never receives part of a selection.
Result<std::vector<fs::path>> checked_paths(std::vector<std::string> texts, const char* program) {
    std::vector<fs::path> paths;
    for (std::string& text : texts) {
        if (text.empty() || text.front() != '/')
            return fail("{} answered with something that is not an absolute path: {}", program, text);
        paths.emplace_back(std::move(text));
    }
    return paths;
}

// The output less its final line break, split at `separator` when several files may be chosen. Every
// piece is a path, so it holds at least its leading '/': a separator is only looked for after that.
Result<std::vector<fs::path>> split_paths(std::string_view output, FileDialogMode mode, std::string_view separator,
                                          const char* program) {
    const std::string text = strip_final_newline(output);
    if (text.empty()) return std::vector<fs::path>{};
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        // Searching from start + 1 keeps a path's own leading '/' out of the match. With "//", the
        // text "/a///b" splits at 2 into "/a" and "/b", and "///b" splits at 1 into "/" and "/b".
        const std::size_t at =
            mode == FileDialogMode::OpenSeveral ? text.find(separator, start + 1) : std::string::npos;
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + separator.size();
    }
    return checked_paths(std::move(pieces), program);
}

}  // namespace

const char* program_name(DialogBackend backend) {
    switch (backend) {
    case DialogBackend::Kdialog: return "kdialog";
    case DialogBackend::Zenity: return "zenity";
    case DialogBackend::Portal: break;
    }
    // Reached for the portal and for any value outside the enumeration.
    return "portal";
}

std::vector<std::string> zenity_arguments(const FileDialogOptions& options, const fs::path& working_folder) {
    std::vector<std::string> args = {"zenity", "--file-selection", "--title=" + title_of(options)};
    if (options.mode == FileDialogMode::OpenSeveral) {
        args.push_back("--multiple");
        args.push_back(fmt::format("--separator={}", kZenitySeparator));
    }
    if (options.mode == FileDialogMode::Save) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    }
    // When opening without a given folder, the argument is left out and zenity picks its own
    // start; saving passes a location in every case.
    if (options.mode == FileDialogMode::Save || !options.current_folder.empty())
        args.push_back("--filename=" + start_location(options, working_folder));
    for (const FileFilter& filter : options.filters) {
        // The form is "Caption | pattern pattern", with "*" standing in when a filter names no
        // extensions.
        std::string text = "--file-filter=" + filter.name + " |";
        if (filter.extensions.empty()) text += " *";
        for (const std::string& extension : filter.extensions) text += " " + extension_glob(extension);
        args.push_back(std::move(text));
    }
    if (!options.accept_label.empty()) args.push_back("--ok-label=" + options.accept_label);
    return args;
}

std::vector<std::string> kdialog_arguments(const FileDialogOptions& options, const fs::path& working_folder) {
    std::vector<std::string> args = {"kdialog", "--title=" + title_of(options)};
    if (const auto window = options.parent.x11_window()) args.push_back(fmt::format("--attach=0x{:x}", *window));
    if (options.mode == FileDialogMode::OpenSeveral) {
        args.push_back("--multiple");
        args.push_back("--separate-output");
    }
    args.push_back(options.mode == FileDialogMode::Save ? "--getsavefilename" : "--getopenfilename");
    // Passed even when no folder was chosen, because kdialog takes the filter as the positional
    // argument after the start location.
    args.push_back(start_location(options, working_folder));
    if (!options.filters.empty()) {
        // Qt name filters, "Caption (*.a *.A)|...". Both letter cases are listed since the matching of the
        // KDE dialog may heed case.
        std::string text;
        for (const FileFilter& filter : options.filters) {
            if (!text.empty()) text += "|";
            text += filter.name + " (";
            if (filter.extensions.empty()) text += "*";
            bool first = true;
            for (const std::string& extension : filter.extensions) {
                // Only ASCII letters are raised. "png" gives "*.png *.PNG", while "123" has no
                // other case and is listed once.
                std::string upper = extension;
                for (char& c : upper)
                    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                text += fmt::format("{}*.{}", first ? "" : " ", extension);
                if (upper != extension) text += fmt::format(" *.{}", upper);
                first = false;
            }
            text += ")";
        }
        args.push_back(std::move(text));
    }
    return args;
}

Result<std::vector<fs::path>> zenity_paths(std::string_view output, FileDialogMode mode) {
    return split_paths(output, mode, kZenitySeparator, "zenity");
}

Result<std::vector<fs::path>> kdialog_paths(std::string_view output, FileDialogMode mode) {
    return split_paths(output, mode, "\n", "kdialog");
}

// Both programs are returned in either case; the desktop only decides which goes first.
std::vector<DialogBackend> fallback_order(const DialogEnvironment& environment) {
    if (environment.desktop_is("KDE")) return {DialogBackend::Kdialog, DialogBackend::Zenity};
    return {DialogBackend::Zenity, DialogBackend::Kdialog};
}

Attempt run(DialogBackend backend, const fs::path& program, const FileDialogOptions& options,
            const DialogEnvironment& environment, const CancelSignal& cancel) {
    Attempt attempt;
    const char* name = program_name(backend);
    const auto arguments = backend == DialogBackend::Kdialog ? kdialog_arguments(options, environment.working_folder)
                                                             : zenity_arguments(options, environment.working_folder);
    auto child = ChildProcess::spawn(program, arguments, true);
    // Nothing has been shown to the user yet, so this is the one outcome that sets `unavailable`.
    if (!child) {
        attempt.unavailable = true;
        attempt.reason = child.error().chain();
        return attempt;
    }
    FileSelection selection;
    selection.backend = backend;
    // Output is read to its end before the wait, since a long selection could fill the pipe and
    // keep the program from exiting.
    auto output = child->read_output(&cancel, kOutputLimit);
    // A successful result holding no string means cancel was raised, which is an outcome and not
    // an error.
    if (output && !*output) {
        child->terminate();
        selection.cancelled_by_app = true;
        attempt.result = selection;
        return attempt;
    }
    if (!output) {
        child->terminate();
        attempt.result = fail(std::move(output.error()).context("The {} file dialog failed", name));
        return attempt;
    }
    auto status = child->wait(&cancel);
    if (status && !*status) {
        child->terminate();
        selection.cancelled_by_app = true;
        attempt.result = selection;
        return attempt;
    }
    // No terminate here: a failed wait has already marked the child as reaped.
    if (!status) {
        attempt.result = fail(std::move(status.error()).context("The {} file dialog failed", name));
        return attempt;
    }
    const ExitStatus ended = **status;
    if (!ended.exited) {
        attempt.result = fail("The {} file dialog was ended by signal {}", name, ended.code);
        return attempt;
    }
    // zenity: 1 is Cancel or Escape (and also a display it cannot open), 5 a timeout; kdialog: 1 is cancel.
    const bool dismissed = ended.code == 1 || (backend == DialogBackend::Zenity && ended.code == 5);
    // The selection carries the backend and no paths, and cancelled_by_app is not set, which keeps
    // the user's dismissal apart from the application's cancel.
    if (dismissed) {
        attempt.result = selection;
        return attempt;
    }
    if (ended.code != 0) {
        attempt.result = fail("The {} file dialog failed with exit status {}", name, ended.code);
        return attempt;
    }
    // Output is interpreted only after exit status 0; if it is empty, the result is a selection
    // without paths.
    auto paths = backend == DialogBackend::Kdialog ? kdialog_paths(**output, options.mode)
                                                   : zenity_paths(**output, options.mode);
    if (!paths) {
        attempt.result = fail(std::move(paths.error()));
        return attempt;
    }
    selection.paths = std::move(*paths);
    // split_paths yields a single piece at most in these modes, so this only upholds the limit
    // should the parsing change.
    if (options.mode != FileDialogMode::OpenSeveral && selection.paths.size() > 1) selection.paths.resize(1);
    attempt.result = selection;
    return attempt;
}

}  // namespace vantric::platform::dialogs::detail::fallback
