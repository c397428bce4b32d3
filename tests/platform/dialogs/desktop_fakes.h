// Stand-ins for the desktop that the dialog tests run against: a private session bus (our own dbus-daemon
// configuration, nothing activatable on it), the fake portal of tools/dialogs, and fake zenity, kdialog and
// xdg-open programs that record their argument vectors.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/dialogs/detail/child_process.h"
#include "platform/dialogs/dialog_environment.h"
#include "platform/dialogs/executor.h"
#include "support/test_support.h"

namespace vantric::testing {

// The executor the dialog tests run their requests on: a thread per work. Destroying it cancels every work
// and joins every thread, as a program's own executor does at exit.
class ThreadExecutor final : public platform::dialogs::Executor {
public:
    ~ThreadExecutor() override;
    bool execute(platform::dialogs::BlockingWork work) override;
    // Cancels every work accepted so far (as the end of a program does).
    void cancel_all();
    // Refuses every later work.
    void refuse();
    // The names of the works accepted so far, in order.
    std::vector<std::string> names() const;

private:
    mutable std::mutex mutex_;
    bool refusing_ = false;
    std::vector<std::string> names_;
    std::vector<std::function<void()>> cancels_;
    std::vector<std::thread> threads_;
};

// Waits until `ready` holds, waking whenever something in `folder` changes (and at least every 100 ms);
// false when `limit` passed first.
bool wait_for_change(const std::filesystem::path& folder, const std::function<bool()>& ready,
                     std::chrono::milliseconds limit);

// Waits until the process has ended (gone, or a zombie nobody reaped yet); false when `limit` passed first.
bool wait_for_process_end(int pid, std::chrono::milliseconds limit);

// Why the bus tests cannot run here, or nothing when they can.
std::optional<std::string> missing_bus_tools();

class PrivateBus {
public:
    explicit PrivateBus(const std::filesystem::path& folder);
    const std::string& address() const { return address_; }
    bool running() const { return daemon_.has_value(); }
    // Ends the daemon: every connection to it is lost.
    void stop() { daemon_.reset(); }

private:
    std::string address_;
    std::optional<platform::dialogs::detail::ChildProcess> daemon_;
};

class FakePortal {
public:
    FakePortal(const PrivateBus& bus, const std::filesystem::path& folder, const nlohmann::json& scenario);
    bool running() const { return process_.has_value(); }
    // The calls so far, one object each.
    std::vector<nlohmann::json> calls() const;
    // Waits until the log holds a call of that kind.
    std::optional<nlohmann::json> wait_for_call(const std::string& kind,
                                                std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Waits until the log holds at least `count` calls of that kind.
    bool wait_for_calls(const std::string& kind, std::size_t count,
                        std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    std::filesystem::path log_;
    std::optional<platform::dialogs::detail::ChildProcess> process_;
};

// A folder of fake helper programs, meant as the whole search path of a test environment.
class FakePrograms {
public:
    explicit FakePrograms(const std::filesystem::path& folder);
    // A program that records its arguments, prints `output` exactly, and exits with `status`. With `hold`
    // it first waits in a child process (which keeps its output open) until it is killed.
    void install(const std::string& name, const std::string& output, int status, bool hold = false);
    // The recorded arguments of its last run (argv[1...]), or nothing when it did not run.
    std::optional<std::vector<std::string>> arguments(const std::string& name) const;
    // The open descriptors of its last run.
    std::vector<int> descriptors(const std::string& name) const;
    // The pid of the waiting child of a holding program, once it runs.
    std::optional<int> held_child(const std::string& name, std::chrono::milliseconds limit) const;
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

// An environment with no portal, a display, the fake programs alone on the search path.
platform::dialogs::DialogEnvironment fallback_environment(const FakePrograms& programs, std::string desktop = "GNOME");

// Whether a process has ended (gone, or a zombie nobody reaped yet).
bool process_ended(int pid);

}  // namespace vantric::testing
