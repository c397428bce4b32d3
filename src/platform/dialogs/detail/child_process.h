// A helper program started without a shell: an argument vector, standard input from /dev/null, standard
// error discarded, standard output optionally captured, no other descriptor inherited, its own process
// group (so that terminating it also ends anything it started), default signal dispositions.
//
// One thread uses a ChildProcess at a time. Dropping a running one terminates it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/dialogs/detail/cancel_signal.h"

namespace vantric::platform::dialogs::detail {

struct ExitStatus {
    bool exited = false;  // false: ended by a signal
    int code = 0;         // exit code, or the signal number
};

class ChildProcess {
public:
    // `arguments[0]` is the program's name as it sees it; `program` is the file executed. Fails when the
    // program cannot be started (it does not exist, is not executable, ...).
    static Result<ChildProcess> spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                      bool capture_output);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }

    // Reads standard output to its end. Nothing when `cancel` was raised first; an error when the output
    // grows beyond `limit` bytes or reading fails.
    Result<std::optional<std::string>> read_output(const CancelSignal* cancel, std::size_t limit);

    // Waits for the program to end. Nothing when `cancel` was raised first, or when `limit` passed.
    Result<std::optional<ExitStatus>> wait(const CancelSignal* cancel,
                                           std::optional<std::chrono::milliseconds> limit = std::nullopt);

    // Sends SIGTERM to the process group, and SIGKILL when it has not ended after a grace period; reaps it.
    void terminate();

    // Lets the program go: it is neither ended nor waited for any more (once this process ends, the system
    // reaps it). For programs that are the user's, such as a browser a helper started.
    void release();

private:
    ChildProcess(pid_t pid, int output_fd) : pid_(pid), output_fd_(output_fd) {}

    pid_t pid_ = -1;
    int output_fd_ = -1;
    bool reaped_ = false;
};

}  // namespace vantric::platform::dialogs::detail
