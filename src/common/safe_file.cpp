/*
 * Replaces a file by writing the new content to a temporary file in the same folder, syncing it
 * and renaming it over the target, so that the target's name leads to either the old or the new
 * content. The public replace functions all end in replace_resolved, which keeps that order of
 * steps. Temporary names carry the writer's process id and a shared counter;
 * remove_abandoned_temporaries parses them again to tell leftovers of ended processes from files
 * still being written.
 */
#include "common/safe_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "common/utf8_text.h"

namespace vantric {
namespace fs = std::filesystem;
namespace {

std::atomic<std::uint64_t> temp_counter{0};

std::string shown(const fs::path& path) { return to_valid_utf8(path.native()); }

std::string errno_text(int error) { return std::error_code(error, std::system_category()).message(); }

// The process's file-creation mask, read without changing it (umask() would race with other threads).
mode_t creation_mask() {
    // Read once and kept, so a later change of the mask is not seen. The value is octal text:
    // "0022" becomes 022, which is also the fallback when the line is not found.
    static const mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
        return static_cast<mode_t>(022);
    }();
    return mask;
}

// The file a target finally names: symbolic links are followed, relative ones against their own folder.
fs::path resolve_links(const fs::path& target) {
    fs::path current = target;
    // rename() replaces a link itself, not what it points to, hence the resolving beforehand. A
    // relative link is joined to its folder: /a/link naming ../b/f gives /a/../b/f. The bound ends
    // a cycle of links.
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec))) return current;
        const fs::path next = fs::read_symlink(current, ec);
        if (ec) return current;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current;
}

// For calls that return 0 on success and set errno otherwise; a call that returns a descriptor
// does not fit.
template <typename Call>
int retry_interrupted(Call&& call) {
    int result;
    do {
        result = call();
    } while (result != 0 && errno == EINTR);
    return result;
}

// Closes and removes the temporary file on every early way out.
class TempGuard {
public:
    explicit TempGuard(TempFile file) : file_(std::move(file)) {}
    ~TempGuard() {
        close();
        if (!committed_) ::unlink(file_.path.c_str());
    }
    int fd() const { return file_.fd; }
    const fs::path& path() const { return file_.path; }
    void close() {
        if (file_.fd >= 0) ::close(file_.fd);
        // Marks the descriptor as closed, so the destructor does not close a number that may have
        // been reused since.
        file_.fd = -1;
    }
    void commit() { committed_ = true; }

private:
    TempFile file_;
    bool committed_ = false;
};

void sync_directory(const fs::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the replacement has already happened
    // Syncing the folder makes the rename itself durable; a failure here is not reported.
    retry_interrupted([&] { return ::fsync(fd); });
    ::close(fd);
}

Status replace_resolved(const fs::path& target, const ContentWriter& write_content) {
    const fs::path final_path = resolve_links(target);

    std::optional<mode_t> mode;
    struct stat info {};
    // The mask keeps the permission, set-id and sticky bits and drops the file type: 0100644 gives
    // 0644. For a target that does not exist yet, mode stays empty.
    if (::stat(final_path.c_str(), &info) == 0) mode = info.st_mode & 07777;

    // From here on the guard owns the file, so an error return closes and unlinks it.
    TempGuard temp(VANTRIC_TRY(unique_temp_path_beside(final_path)));
    VANTRIC_TRY(write_content(temp.fd(), temp.path()));

    // The temporary file is private while it is written; it then takes the target's mode, or the default
    // mode of a new file.
    const mode_t final_mode = mode ? *mode : (0666 & ~creation_mask());
    // fchmod ignores the creation mask, which is why it was applied by hand above: 0666 with a
    // mask of 022 gives 0644.
    if (retry_interrupted([&] { return ::fchmod(temp.fd(), final_mode); }) != 0)
        return fail("{}", errno_text(errno)).error().context(fmt::format("preserve permissions for {}", shown(target)));
    // Must come before the rename; otherwise a crash could leave the target's name on content that
    // had not reached the disk.
    if (retry_interrupted([&] { return ::fsync(temp.fd()); }) != 0)
        return fail("{}", errno_text(errno)).error().context(fmt::format("sync {}", shown(temp.path())));
    temp.close();
    if (::rename(temp.path().c_str(), final_path.c_str()) != 0)
        return fail("{}", errno_text(errno)).error().context(fmt::format("replace {}", shown(target)));
    temp.commit();

    const fs::path parent = final_path.parent_path();
    sync_directory(parent.empty() ? fs::path(".") : parent);
    return {};
}

}  // namespace

std::uint64_t peek_temp_counter() { return temp_counter.load(); }

Result<TempFile> unique_temp_path_beside(const fs::path& target) {
    const fs::path parent = target.parent_path();
    const fs::path directory = parent.empty() ? fs::path(".") : parent;
    fs::path name = target.filename();
    // A path such as "out/" has no file name, so its temporary is named after "output".
    if (name.empty() || name == "." || name == "..") name = "output";
    const auto pid = ::getpid();
    for (int attempt = 0; attempt < temp_file_attempts; ++attempt) {
        const std::uint64_t counter = temp_counter.fetch_add(1);
        const fs::path candidate_name = name.native() + ".tmp-" + std::to_string(pid) + "-" + std::to_string(counter);
        // A bare target name keeps a bare temporary name, created in the current folder.
        const fs::path candidate = parent.empty() ? candidate_name : directory / candidate_name;
        // O_EXCL checks for the name and claims it in one step, so two writers cannot end up with
        // the same file. A taken name costs one attempt and the next one uses a new counter value.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return TempFile{candidate, fd};
        if (errno == EEXIST) continue;
        return fail("{}", errno_text(errno)).error().context(fmt::format("create {}", shown(candidate)));
    }
    return fail("could not allocate a unique temporary beside {}", shown(target));
}

namespace {

// The target name and writer's process id of a temporary file name, when it has that form.
std::optional<std::pair<std::string_view, pid_t>> parse_temp_name(std::string_view name) {
    // The last marker counts, so a target name may contain one itself: "a.tmp-1-2.tmp-77-5" gives
    // the target "a.tmp-1-2" and process 77.
    const std::size_t marker = name.rfind(".tmp-");
    if (marker == std::string_view::npos || marker == 0) return std::nullopt;
    const std::string_view rest = name.substr(marker + 5);
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return std::nullopt;
    const auto digits = [](std::string_view text) {
        // Nineteen digits fit in 64 bits, so stoull below cannot throw.
        return text.size() <= 19 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) return std::nullopt;
    const unsigned long long pid = std::stoull(std::string(rest.substr(0, dash)));
    if (pid == 0 || pid > static_cast<unsigned long long>(std::numeric_limits<pid_t>::max())) return std::nullopt;
    return std::pair{name.substr(0, marker), static_cast<pid_t>(pid)};
}

// Signal 0 tests for existence without sending anything. A failure other than ESRCH, such as a
// missing permission, counts as running, so in doubt the file is kept.
bool process_runs(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

std::size_t remove_abandoned_temporaries(const fs::path& folder, const std::function<bool(std::string_view)>& wanted) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return 0;
    std::size_t removed = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().native();
        const auto parsed = parse_temp_name(name);
        if (!parsed || !wanted(parsed->first) || process_runs(parsed->second)) continue;
        std::error_code kind_ec;
        // The status is that of the entry itself, so a symbolic link with a matching name is left
        // in place.
        if (!fs::is_regular_file(fs::symlink_status(it->path(), kind_ec))) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

Status write_all(int fd, std::span<const std::byte> content) {
    const std::byte* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        // write() may take fewer bytes than offered: if 6 of 10 are taken, the next round offers
        // the remaining 4. Empty content skips the loop and succeeds.
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("{}", errno_text(errno));
        }
        if (n == 0) return fail("failed to write whole buffer");
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

Status replace_file_atomically(const fs::path& target, std::span<const std::byte> content) {
    const fs::path parent = target.parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        // Missing folders are created for in-memory content; replace_file_with has no such step
        // and expects the folder to exist.
        fs::create_directories(parent, ec);
        if (ec) return fail("{}", ec.message());
    }
    return replace_resolved(target, [&](int fd, const fs::path&) { return write_all(fd, content); });
}

Status replace_file_atomically(const fs::path& target, std::string_view content) {
    return replace_file_atomically(target, std::as_bytes(std::span(content.data(), content.size())));
}

Status replace_file_with(const fs::path& target, const ContentWriter& write_content) {
    return replace_resolved(target, write_content);
}

}  // namespace vantric
