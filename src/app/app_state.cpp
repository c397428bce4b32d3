/*
 * Builds the program's state at startup and answers path and active-document questions about it.
 * new_app reads the session and the settings through read_config_entry, which chains the folder
 * lookup, the file read and a converter, so that one Result carries an error, an absent file or a
 * value. A failed read only logs a warning and leaves the defaults in place. The remembered paths
 * are tracked before the temporary-file cleanup runs, because the cleanup takes its folders from
 * that list.
 */
#include "app/app_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "app/config_dir.h"
#include "app/project_overview.h"
#include "app/release_check.h"
#include "app/renderer_state.h"
#include "app/session_file.h"
#include "common/safe_file.h"
#include "common/text.h"
#include "common/utf8_text.h"
#include "logging/activity.h"
#include "logging/log.h"

namespace vantric::app {
namespace {

constexpr std::string_view app_log_target = "Vantric::app";

// The whole file as UTF-8 text; nothing (and no error) when it does not exist.
Result<std::optional<std::string>> read_text_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::optional<std::string>();
        return fail("could not read {}: {}", to_valid_utf8(path.native()),
                    std::error_code(errno, std::system_category()).message());
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt the read before any byte arrives; that is a retry, not a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may overwrite errno, so the read's own error is kept first.
            const int error = errno;
            ::close(fd);
            return fail("could not read {}: {}", to_valid_utf8(path.native()),
                        std::error_code(error, std::system_category()).message());
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Checked on the whole text, since one buffer may end in the middle of a multi-byte character.
    if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return std::optional<std::string>(std::move(text));
}

// Reads one configuration entry with its converter; nothing when the file does not exist.
template <typename T, typename Convert>
Result<std::optional<T>> read_config_entry(std::string_view entry, Convert&& convert) {
    const auto path = VANTRIC_TRY(config_dir(entry));
    auto text = VANTRIC_TRY(read_text_file(path));
    // An absent file never reaches the converter, so the caller can tell it from an empty one.
    if (!text) return std::optional<T>();
    return std::optional<T>(VANTRIC_TRY(convert(*text)));
}

}  // namespace

BackgroundWork::BackgroundWork() = default;
BackgroundWork::~BackgroundWork() = default;
BackgroundWork::BackgroundWork(BackgroundWork&&) noexcept = default;
BackgroundWork& BackgroundWork::operator=(BackgroundWork&&) noexcept = default;

// Defaulted here because destroying the renderer's unique_ptr needs the complete SceneRenderer,
// which the header only declares.
App::App() = default;
App::~App() = default;
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;

// The views point into the path's own string, so the path must outlive the result. "/a//b/./c/"
// gives "/", "a", "b", "c", while "./a" keeps its "." and so differs from "a". A ".." stays as it
// is.
std::vector<std::string_view> path_components(const std::filesystem::path& path) {
    const std::string_view text = path.native();
    std::vector<std::string_view> parts;
    const bool rooted = !text.empty() && text.front() == '/';
    if (rooted) parts.push_back("/");
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find('/', begin);
        if (end == std::string_view::npos) end = text.size();
        const auto part = text.substr(begin, end - begin);
        // A "." counts only as the very first component of a relative path.
        if (!part.empty() && !(part == "." && (rooted || begin != 0))) parts.push_back(part);
        begin = end + 1;
    }
    return parts;
}

// Compares text only and never asks the file system, so links are not followed and "a/../b"
// differs from "b".
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
    return path_components(a) == path_components(b);
}

// The first spelling is the one kept: once "/a/b" is tracked, "/a//b/" adds nothing.
void track_project_path(App& app, std::filesystem::path path) {
    for (const auto& tracked : app.session.tracked_project_paths)
        if (paths_equal(tracked, path)) return;
    app.session.tracked_project_paths.push_back(std::move(path));
}

// The pointer leads into the projects vector, so adding or removing a project can leave it
// dangling.
model::ProjectDocument* active_document(App& app) {
    if (!app.session.active_project || *app.session.active_project >= app.session.projects.size()) return nullptr;
    return &app.session.projects[*app.session.active_project];
}

const model::ProjectDocument* active_document(const App& app) {
    if (!app.session.active_project || *app.session.active_project >= app.session.projects.size()) return nullptr;
    return &app.session.projects[*app.session.active_project];
}

App new_app() {
    App app;

    SessionFile session;
    if (auto read = read_config_entry<SessionFile>(session_file_entry, load_session); !read) {
        logging::log_user_message(logging::MessageLevel::Warning, app_log_target, "Failed to load session file: {}",
                                  read.error().chain());
    } else if (*read) {
        session = std::move(**read);
    }

    AppSettings settings;
    if (auto read = read_config_entry<AppSettings>(settings_file_entry, load_settings); !read) {
        logging::log_user_message(logging::MessageLevel::Warning, app_log_target, "Failed to load config file: {}",
                                  read.error().chain());
    } else if (*read) {
        settings = **read;
    }

    for (auto& path : session.project_paths) track_project_path(app, std::move(path));
    // Goes last and through the same duplicate check, so it is added only when the list did not
    // hold it.
    if (session.current_project_path) track_project_path(app, std::move(*session.current_project_path));

    // The ranges are applied to the defaults too, when no settings were read.
    app.settings = apply_settings_ranges(settings);
    remove_abandoned_project_temporaries(app);
    return app;
}

void remove_abandoned_project_temporaries(const App& app) {
    // A save or recovery copy killed part-way leaves its temporary file beside the target; the target itself
    // is untouched, so the temporary holds nothing worth keeping.
    const auto project_file = [](std::string_view target) {
        // The length test must come first: for a shorter name, size minus 4 would wrap around and
        // substr would throw.
        return target.size() >= 4 && equals_ignoring_ascii_case(target.substr(target.size() - 4), ".omf");
    };
    std::vector<std::filesystem::path> folders;
    for (const auto& tracked : app.session.tracked_project_paths) {
        std::filesystem::path folder = tracked.parent_path();
        // A bare file name has an empty parent, which stands for the working directory.
        if (folder.empty()) folder = ".";
        // Projects that share a folder cause one scan of it, not one each.
        if (std::none_of(folders.begin(), folders.end(), [&](const auto& f) { return paths_equal(f, folder); }))
            folders.push_back(std::move(folder));
    }
    // Without a recovery folder the cleanup still covers the projects' folders.
    if (auto recovery = config_dir(recovery_entry)) folders.push_back(std::move(*recovery));
    for (const auto& folder : folders) {
        if (const std::size_t removed = remove_abandoned_temporaries(folder, project_file))
            logging::info(app_log_target, "Removed {} unfinished temporary file(s) in {}", removed, to_valid_utf8(folder.native()));
    }
}

}  // namespace vantric::app
