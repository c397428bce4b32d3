/*
 * Stands in for the desktop around the dialog code: a private message bus, a fake portal on it,
 * fake dialog programs and an executor that runs blocking work on threads. Setup and results pass
 * through files in a test folder, which the waiting functions watch for changes. The bus must be
 * up before the portal, which needs its address. A bus or portal that fails to start records a
 * test failure and holds no process, as constructors cannot use fatal assertions.
 */
#include "desktop_fakes.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vantric::testing {
namespace fs = std::filesystem;
using platform::dialogs::detail::ChildProcess;

namespace {

constexpr const char* kDaemon = "/usr/bin/dbus-daemon";

// Waits on a descriptor that becomes readable when there is something to look at; without one, every
// `step` at most.
bool wait_on(int fd, const std::function<bool()>& ready, std::chrono::milliseconds limit,
             std::chrono::milliseconds step) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // ready comes before the clock, so it is asked at least once even with a limit of 0, and once
    // more after the last wait.
    while (!ready()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Rounding up matters at the end: with 0.4 ms left, rounding down would give poll a
        // timeout of 0 and spin until the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        // poll ignores a negative descriptor, which turns the call into a plain pause.
        pollfd polled{fd, POLLIN, 0};
        if (::poll(&polled, 1, static_cast<int>(std::min(left, step).count())) > 0 && fd >= 0 &&
            (polled.revents & POLLIN)) {
            // The events only wake the loop, as ready looks for itself. They are read away because
            // unread ones would make the next poll return at once.
            char events[4096];
            [[maybe_unused]] const auto drained = ::read(fd, events, sizeof events);
        }
    }
    return true;
}

bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit, const fs::path& folder) {
    return wait_for_change(folder, ready, limit);
}

std::string shell_quoted(const fs::path& path) { return "'" + path.native() + "'"; }

}  // namespace

// Gives the first reason why tests on the bus cannot run, or nothing when they can. Python is
// looked for before its modules, since the import check needs it.
std::optional<std::string> missing_bus_tools() {
    if (!have_program(kDaemon)) return "dbus-daemon is not installed (Debian package dbus-daemon)";
    if (!have_program(kDebianPython)) return "/usr/bin/python3 is not installed";
    if (!python_imports("dbus, dbus.mainloop.glib, gi.repository.GLib"))
        return "python3-dbus or python3-gi is not installed";
    return std::nullopt;
}

PrivateBus::PrivateBus(const fs::path& folder) {
    const fs::path socket = folder / "bus";
    const fs::path config = folder / "bus.conf";
    // No service directories: nothing is ever activated, so a missing name stays missing.
    write_file(config, fmt::format(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)",
                                   socket.native()));
    // --nofork keeps the daemon in the spawned process, the one that daemon_ holds.
    auto daemon = ChildProcess::spawn(kDaemon, {"dbus-daemon", "--nofork", "--config-file=" + config.native()}, false);
    if (!daemon) {
        ADD_FAILURE() << daemon.error().chain();
        return;
    }
    daemon_.emplace(std::move(*daemon));
    if (!wait_until([&] { return fs::exists(socket); }, std::chrono::seconds(10), folder)) {
        ADD_FAILURE() << "the private bus did not start";
        daemon_.reset();
        return;
    }
    // Set only after the socket has appeared, so a bus that failed to start leaves no address.
    address_ = "unix:path=" + socket.native();
}

FakePortal::FakePortal(const PrivateBus& bus, const fs::path& folder, const nlohmann::json& scenario)
    : log_(folder / "portal.jsonl") {
    const fs::path scenario_file = folder / "scenario.json";
    const fs::path ready = folder / "portal.ready";
    write_file(scenario_file, scenario.dump());
    write_file(log_, "");
    // A ready file left in the folder would end the wait below before the portal is up.
    fs::remove(ready);
    // The fake reads the bus address from its environment; a small launcher sets it for that one program.
    const fs::path launcher = folder / "run_portal.sh";
    // exec replaces the shell with Python, so process_ holds the portal itself and not a shell
    // around it.
    write_file(launcher, fmt::format("#!/bin/sh\nDBUS_SESSION_BUS_ADDRESS={} exec {} {} {} {} {}\n", shell_quoted(bus.address()),
                                     kDebianPython, shell_quoted(source_dir() / "tools/dialogs/fake_portal.py"),
                                     shell_quoted(scenario_file), shell_quoted(log_), shell_quoted(ready)));
    fs::permissions(launcher, fs::perms::owner_all);
    auto process = ChildProcess::spawn(launcher, {"run_portal.sh"}, false);
    if (!process) {
        ADD_FAILURE() << process.error().chain();
        return;
    }
    process_.emplace(std::move(*process));
    if (!wait_until([&] { return fs::exists(ready); }, std::chrono::seconds(20), folder)) {
        ADD_FAILURE() << "the fake portal did not start";
        process_.reset();
    }
}

std::vector<nlohmann::json> FakePortal::calls() const {
    std::vector<nlohmann::json> calls;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // The last line may still be half written. Such a piece fails to parse, is passed over
        // without an exception, and is read again by the next call.
        auto parsed = nlohmann::json::parse(line, nullptr, false);
        if (!parsed.is_discarded()) calls.push_back(std::move(parsed));
    }
    return calls;
}

// Each look reads the whole log anew, so a call logged before the wait began counts too, and the
// earliest of its kind is returned.
std::optional<nlohmann::json> FakePortal::wait_for_call(const std::string& kind, std::chrono::milliseconds limit) const {
    std::optional<nlohmann::json> found;
    wait_until(
        [&] {
            for (auto& call : calls())
                if (call.value("call", "") == kind) {
                    found = call;
                    return true;
                }
            return false;
        },
        limit, log_.parent_path());
    return found;
}

// count is a total since the start of the log, not a number of new calls.
bool FakePortal::wait_for_calls(const std::string& kind, std::size_t count, std::chrono::milliseconds limit) const {
    return wait_until(
        [&] {
            std::size_t seen = 0;
            for (const nlohmann::json& call : calls()) seen += call.value("call", "") == kind;
            return seen >= count;
        },
        limit, log_.parent_path());
}

FakePrograms::FakePrograms(const fs::path& folder) : folder_(folder) { fs::create_directories(folder_); }

// Writes a script that records its arguments and open descriptors, prints output and exits with
// status. The output goes through a file and cat, so the shell interprets nothing in it.
void FakePrograms::install(const std::string& name, const std::string& output, int status, bool hold) {
    const fs::path out = folder_ / (name + ".out");
    write_file(out, output);
    std::string script = "#!/bin/bash\n";
    // Zero bytes separate the arguments, as no argument can contain one. Called without arguments,
    // printf still runs its format once, so arguments() then gives one empty string.
    script += fmt::format("printf '%s\\0' \"$@\" > {}\n", shell_quoted(folder_ / (name + ".argv")));
    // $$ is the script's own process, so the list shows its descriptors and not those of ls.
    script += fmt::format("ls /proc/$$/fd > {}\n", shell_quoted(folder_ / (name + ".fds")));
    script += fmt::format("cat {}\n", shell_quoted(out));
    // The sleeping child inherits the script's standard output and keeps it open while it lives.
    // Its process number goes to the file that held_child reads, and wait holds back the script's
    // own exit.
    if (hold) script += fmt::format("sleep 30 &\necho $! > {}\nwait\n", shell_quoted(folder_ / (name + ".held")));
    script += fmt::format("exit {}\n", status);
    const fs::path program = folder_ / name;
    write_file(program, script);
    fs::permissions(program, fs::perms::owner_all);
}

std::optional<std::vector<std::string>> FakePrograms::arguments(const std::string& name) const {
    const fs::path file = folder_ / (name + ".argv");
    // Without the file, the program has not run yet.
    if (!fs::exists(file)) return std::nullopt;
    const std::string data = read_file(file);
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < data.size()) {
        // For a, zero, b, zero the loop takes a at 0 and b at 2, then stops at start = 4, so the
        // last zero adds no empty argument.
        const std::size_t end = data.find('\0', start);
        args.push_back(data.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

std::vector<int> FakePrograms::descriptors(const std::string& name) const {
    std::istringstream in(read_file(folder_ / (name + ".fds")));
    std::vector<int> fds;
    for (int fd = 0; in >> fd;) fds.push_back(fd);
    return fds;
}

std::optional<int> FakePrograms::held_child(const std::string& name, std::chrono::milliseconds limit) const {
    const fs::path file = folder_ / (name + ".held");
    std::optional<int> pid;
    wait_until(
        [&] {
            if (!fs::exists(file)) return false;
            std::istringstream in(read_file(file));
            int value = 0;
            // The shell creates the file before echo fills it, so an empty file means waiting on.
            if (!(in >> value)) return false;
            pid = value;
            return true;
        },
        limit, folder_);
    return pid;
}

platform::dialogs::DialogEnvironment fallback_environment(const FakePrograms& programs, std::string desktop) {
    platform::dialogs::DialogEnvironment env;
    // With no bus address and only the fakes' folder to search, the installed scripts are the
    // programs that can be found.
    env.session_bus_address.clear();
    env.search_path = programs.folder().native();
    env.current_desktop = std::move(desktop);
    env.has_display = true;
    env.working_folder = programs.folder();
    return env;
}

ThreadExecutor::~ThreadExecutor() {
    // New work is refused before the cancels are called. Work accepted after them would never be
    // cancelled, and the join could wait on it without end.
    refuse();
    cancel_all();
    // Work may hand further work to this executor on its way out (and is refused), so the threads are
    // joined without the lock.
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads = std::move(threads_);
    }
    for (std::thread& thread : threads) thread.join();
}

bool ThreadExecutor::execute(platform::dialogs::BlockingWork work) {
    std::lock_guard lock(mutex_);
    if (refusing_) return false;
    names_.push_back(work.name);
    cancels_.push_back(std::move(work.cancel));
    // The thread may start at once; if its work calls back into the executor, it waits for the
    // lock until this call is done.
    threads_.emplace_back([run = std::move(work.run)]() mutable { run(); });
    return true;
}

// Cancels run from a copy and without the lock, so they may use the executor themselves. The list
// is not emptied, so the destructor can call a cancel again, even after its work has ended, and a
// cancel must bear that.
void ThreadExecutor::cancel_all() {
    std::vector<std::function<void()>> cancels;
    {
        std::lock_guard lock(mutex_);
        cancels = cancels_;
    }
    for (const auto& cancel : cancels)
        if (cancel) cancel();
}

void ThreadExecutor::refuse() {
    std::lock_guard lock(mutex_);
    refusing_ = true;
}

std::vector<std::string> ThreadExecutor::names() const {
    std::lock_guard lock(mutex_);
    return names_;
}

bool wait_for_change(const fs::path& folder, const std::function<bool()>& ready, std::chrono::milliseconds limit) {
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd >= 0 && ::inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        ::close(fd);
        // Without a watch, for instance on a missing folder, ready is asked about every 100 ms
        // instead.
        return wait_on(-1, ready, limit, std::chrono::milliseconds(100));
    }
    // The watch is in place before ready is first asked, so a file that appears in between still
    // wakes the poll.
    const bool done = wait_on(fd, ready, limit, std::chrono::milliseconds(100));
    if (fd >= 0) ::close(fd);
    return done;
}

bool wait_for_process_end(int pid, std::chrono::milliseconds limit) {
    // A pidfd becomes readable when its process ends; the flag check covers a process gone before it opened.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // If no pidfd can be had, fd is -1 and process_ended is simply asked at each step.
    const bool done = wait_on(fd, [&] { return process_ended(pid); }, limit, std::chrono::milliseconds(100));
    if (fd >= 0) ::close(fd);
    return done;
}

bool process_ended(int pid) {
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    if (!stat) return true;
    std::string text;
    std::getline(stat, text);
    // The program's name stands in parentheses and may itself contain spaces or a closing one, so
    // the last is sought. In 42 (a) b) Z the state is two places after it.
    const auto close = text.rfind(')');
    // Z marks a process that has ended but has not been collected by its parent, so it counts as
    // ended. A line too short to hold a state counts as still running.
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

}  // namespace vantric::testing
