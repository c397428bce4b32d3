/*
 * Starts a helper with posix_spawn and tracks it through its process id and the read end of its
 * output pipe. Callers drain the output first and wait afterwards, since a program blocked on a
 * full pipe would not exit. Reading and waiting both give an empty optional on cancel and leave
 * the program running, so the caller then ends it with terminate or by dropping the object. Once
 * reaped_ is set the id is neither signalled nor waited for again, because the system may give it
 * to another process.
 */
#include "platform/dialogs/detail/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace vantric::platform::dialogs::detail {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kTerminateGrace{2'000};
constexpr std::chrono::milliseconds kReapStep{10};

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

// Splits a raw wait status: a program that returns 3 gives {true, 3}, one ended by SIGTERM gives
// {false, 15}.
ExitStatus status_from(int raw) {
    if (WIFEXITED(raw)) return {true, WEXITSTATUS(raw)};
    return {false, WIFSIGNALED(raw) ? WTERMSIG(raw) : 0};
}

}  // namespace

Result<ChildProcess> ChildProcess::spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                         bool capture_output) {
    if (arguments.empty()) return fail("A program needs at least its name as argument");
    int pipe_fds[2] = {-1, -1};
    if (capture_output && ::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return fail("Cannot make a pipe for {}: {}", program.native(), std::strerror(errno));

    FileActions files;
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    if (capture_output) {
        // The pipe's own descriptors are close-on-exec; the copy that dup2 makes at descriptor 1
        // is not, so it alone survives into the program.
        posix_spawn_file_actions_adddup2(&files.actions, pipe_fds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing of this process (bus sockets, files, the window system's connection) reaches the program.
    posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);

    SpawnAttributes attributes;
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes.attributes, &no_signals);
    posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
    // Group 0 means a new group whose id is the child's own pid, which is what lets terminate
    // signal -pid_.
    posix_spawnattr_setpgroup(&attributes.attributes, 0);
    // Without these flags posix_spawn ignores the mask, the dispositions and the group set above.
    posix_spawnattr_setflags(&attributes.attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers refer into `arguments`, which outlives the spawn call.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &files.actions, &attributes.attributes, argv.data(), environ);
    // The parent must drop its copy of the write end, or read_output would never see the end of
    // the stream.
    if (capture_output) ::close(pipe_fds[1]);
    if (spawned != 0) {
        if (capture_output) ::close(pipe_fds[0]);
        return fail("Cannot start {}: {}", program.native(), std::strerror(spawned));
    }
    return ChildProcess(pid, capture_output ? pipe_fds[0] : -1);
}

// The source is left with no id and no descriptor, so its destructor neither closes the pipe nor
// ends the program that now belongs to the new object.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), output_fd_(other.output_fd_), reaped_(other.reaped_) {
    other.pid_ = -1;
    other.output_fd_ = -1;
    other.reaped_ = true;
}

ChildProcess::~ChildProcess() {
    if (output_fd_ >= 0) ::close(output_fd_);
    if (pid_ > 0 && !reaped_) terminate();
}

Result<std::optional<std::string>> ChildProcess::read_output(const CancelSignal* cancel, std::size_t limit) {
    std::string output;
    if (output_fd_ < 0) return std::optional<std::string>(output);
    std::array<char, 4096> buffer{};
    for (;;) {
        if (cancel && cancel->raised()) return std::optional<std::string>();
        pollfd fds[2] = {{output_fd_, POLLIN, 0}, {cancel ? cancel->fd() : -1, POLLIN, 0}};
        // Without a cancel descriptor poll cannot be woken by a raise, so the flag is looked at
        // every 50 ms instead.
        const int timeout = cancel && cancel->fd() < 0 ? 50 : -1;
        const int polled = ::poll(fds, 2, timeout);
        if (polled < 0) {
            if (errno == EINTR) continue;
            return fail("Cannot wait for the output of a helper program: {}", std::strerror(errno));
        }
        // Any event counts, not just POLLIN: a hang-up with no data left must reach read, which
        // then returns 0.
        if (fds[0].revents == 0) continue;
        const ssize_t got = ::read(output_fd_, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return fail("Cannot read the output of a helper program: {}", std::strerror(errno));
        }
        if (got == 0) break;
        // Checked before appending, so the string never exceeds the limit: with 8 bytes held and a
        // limit of 10, 2 more are accepted and 3 more are an error.
        if (output.size() + static_cast<std::size_t>(got) > limit)
            return fail("A helper program wrote more than {} bytes", limit);
        output.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(output_fd_);
    output_fd_ = -1;
    return std::optional<std::string>(std::move(output));
}

Result<std::optional<ExitStatus>> ChildProcess::wait(const CancelSignal* cancel,
                                                     std::optional<std::chrono::milliseconds> limit) {
    if (pid_ <= 0 || reaped_) return fail("The helper program was already waited for");
    const auto deadline = limit ? std::optional(Clock::now() + *limit) : std::nullopt;
    for (;;) {
        int raw = 0;
        // The program is asked about before cancel and deadline are checked, so one that has
        // already ended reports its status even if cancel was raised meanwhile.
        const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            return std::optional<ExitStatus>(status_from(raw));
        }
        if (done < 0 && errno != EINTR) {
            // The id can no longer be relied on to be our child, so the destructor must not signal
            // it.
            reaped_ = true;
            return fail("Cannot learn how the helper program ended: {}", std::strerror(errno));
        }
        if (cancel && cancel->raised()) return std::optional<ExitStatus>();
        if (deadline && Clock::now() >= *deadline) return std::optional<ExitStatus>();
        // Serves as a 10 ms sleep that a raised cancel cuts short; poll ignores an entry whose
        // descriptor is -1.
        pollfd fd = {cancel ? cancel->fd() : -1, POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(kReapStep.count()));
    }
}

void ChildProcess::release() {
    if (output_fd_ >= 0) ::close(output_fd_);
    output_fd_ = -1;
    pid_ = -1;
    reaped_ = true;
}

void ChildProcess::terminate() {
    if (pid_ <= 0 || reaped_) return;
    // The program leads its own group, so the group goes with it. The leader is only observed, not reaped,
    // until the group has been killed: its id stays reserved meanwhile and cannot name another process.
    ::kill(-pid_, SIGTERM);
    const auto deadline = Clock::now() + kTerminateGrace;
    bool killed = false;
    for (;;) {
        // Zeroed because waitid with WNOHANG also returns 0 while the child still runs; only
        // si_pid tells the two cases apart.
        siginfo_t info{};
        const int observed = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        if (observed < 0 && errno != EINTR) break;
        if (observed == 0 && info.si_pid == pid_) break;
        if (!killed && Clock::now() >= deadline) {
            ::kill(-pid_, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(kReapStep);
    }
    ::kill(-pid_, SIGKILL);
    int raw = 0;
    // Collects the leader, which the loop above normally saw as ended, so this does not block for
    // long; only an interrupted call is repeated.
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

}  // namespace vantric::platform::dialogs::detail
