/*
 * Gives tests their private surroundings and runs outside programs for them. Objects acquire a
 * folder, an environment or a server process in their constructor and give it back in their
 * destructor, so their scope sets how long it lasts. The Python helpers form a chain: text is
 * written to a temporary file, a command line is quoted and assembled, and `run_command` hands it
 * to the shell and waits for it. HOME, the XDG variables and DISPLAY belong to the whole process,
 * so overlapping changes to them must be undone in reverse order.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>

#include "common/file_io.h"

namespace vantric::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = fs::temp_directory_path() / ("vantric-test-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(rd()));
        std::error_code ec;
        // `create_directory` returns false for a name that already exists, so a folder is taken
        // only if this call made it; a collision or an error leads to another random name, up to
        // 100 times.
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("could not create a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The `error_code` overload reports a failed removal without throwing, which a destructor must
    // not do.
    fs::remove_all(path_, ec);
}

// Copies the value, because a later `setenv` may invalidate the pointer from `getenv`. An unset
// variable gives nullopt, distinct from one set to an empty string, so `restore_env` can bring
// back either state.
static std::optional<std::string> get_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

static void restore_env(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
}

TempHome::TempHome()
    : saved_home_(get_env("HOME")), saved_config_(get_env("XDG_CONFIG_HOME")), saved_cache_(get_env("XDG_CACHE_HOME")) {
    fs::create_directories(dir_.path() / ".config");
    fs::create_directories(dir_.path() / ".cache");
    ::setenv("HOME", dir_.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_.path() / ".config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir_.path() / ".cache").c_str(), 1);
}

// The variables are restored in this body, before the member `dir_` is destroyed, so they stop
// pointing at the folder before it is deleted.
TempHome::~TempHome() {
    restore_env("HOME", saved_home_);
    restore_env("XDG_CONFIG_HOME", saved_config_);
    restore_env("XDG_CACHE_HOME", saved_cache_);
}

fs::path source_dir() {
    if (const char* dir = std::getenv("VANTRIC_SOURCE_DIR")) return dir;
    return VANTRIC_TEST_SOURCE_DIR;
}

fs::path build_dir() {
    if (const char* dir = std::getenv("VANTRIC_BUILD_DIR")) return dir;
    return VANTRIC_TEST_BUILD_DIR;
}

std::optional<fs::path> shared_fixtures_dir() {
    if (const char* dir = std::getenv("VANTRIC_SHARED_FIXTURES")) {
        // A variable that names no directory is passed over, and the default place beside the
        // source tree is tried.
        if (fs::is_directory(dir)) return fs::path(dir);
    }
    auto candidate = source_dir() / ".." / "shared" / "fixtures";
    // `canonical` removes the ".." and needs an existing path, hence the check before it.
    if (fs::is_directory(candidate)) return fs::canonical(candidate);
    return std::nullopt;
}

std::string read_file(const fs::path& path) {
    auto bytes = read_whole_file(path);
    if (!bytes) {
        ADD_FAILURE() << "cannot read " << path << ": " << bytes.error().message();
        return {};
    }
    return std::move(*bytes);
}

void write_file(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

CommandOutput run_command(const std::string& command_line) {
    CommandOutput result;
    // If no pipe can be opened, the result keeps its default status of -1 and empty output.
    FILE* pipe = ::popen(command_line.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
    int status = ::pclose(pipe);
    // An exit code of 3 gives 3, while a shell ended by a signal gives -1, so a test for zero
    // rejects both.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace {

// A "VmHWM:" or "VmRSS:" line of /proc/self/status, in bytes.
std::optional<std::uint64_t> status_bytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The kernel gives these sizes in kB: for "VmRSS: 2048 kB", `stoull` skips the blanks, stops
    // after 2048, and the result is 2097152 bytes.
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::string(key).size())) * 1024;
    return std::nullopt;
}

}  // namespace

ResidentPeak::ResidentPeak() {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    // The stream buffers the "5", so a refused write may show only on closing; the state is tested
    // after that, and `start_` stays empty on failure.
    reset.close();
    if (reset) start_ = status_bytes("VmRSS:");
}

std::optional<std::uint64_t> ResidentPeak::growth() const {
    const auto peak = status_bytes("VmHWM:");
    if (!start_ || !peak) return std::nullopt;
    // Both values are unsigned, so a peak below the start would wrap to a huge number; it counts
    // as 0 growth.
    return *peak > *start_ ? *peak - *start_ : 0;
}

std::string python_program() { return kDebianPython; }

bool python_imports(const std::string& modules) {
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    // Held while the interpreter runs too, so a second thread asking waits for the stored answer.
    // Failures are stored as well.
    std::lock_guard lock(mutex);
    if (auto it = known.find(modules); it != known.end()) return it->second;
    // The command line is appended to, not concatenated: GCC 12 warns falsely of a bounds overrun on the
    // concatenation once it sees the interpreter's constant path, as it does here.
    std::string command = python_program();
    command.append(" -c 'import ").append(modules).append("' 2>/dev/null");
    const bool ok = have_program(kDebianPython) && run_command(command).status == 0;
    known.emplace(modules, ok);
    return ok;
}

// Inside single quotes the shell takes every character literally but the quote itself, so an embedded quote
// closes the quoted run, is escaped, and opens the next.
std::string shell_quoted(const std::string& word) {
    // For example, it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

CommandOutput run_python_file(const fs::path& script, const PythonCall& call) {
    // Appended to, not concatenated, for the same false warning as above.
    std::string command;
    // The environment words go in unquoted, so that the shell reads them as assignments; a value
    // with spaces must already carry its own quoting.
    if (!call.environment.empty()) command.append(call.environment).append(" ");
    command.append(python_program()).append(" ").append(shell_quoted(script.string()));
    for (const auto& argument : call.arguments) command.append(" ").append(shell_quoted(argument));
    if (!call.input.empty()) command.append(" < ").append(shell_quoted(call.input.string()));
    if (call.errors == PythonErrors::Merged) command.append(" 2>&1");
    if (call.errors == PythonErrors::Dropped) command.append(" 2>/dev/null");
    return run_command(command);
}

CommandOutput run_python_script(const std::string& script, const PythonCall& call) {
    // The folder outlives the run, since `run_command` returns only after the command has ended.
    TempDir dir;
    write_file(dir / "script.py", script);
    return run_python_file(dir / "script.py", call);
}

CommandOutput run_python_script_with_input(const std::string& script, const std::string& input, PythonErrors errors) {
    TempDir dir;
    write_file(dir / "input.txt", input);
    return run_python_script(script, {.input = dir / "input.txt", .errors = errors});
}

std::optional<std::string> python_output(const std::string& script, const std::string& input) {
    // Empty input still becomes an empty file, so the script meets end of file at once and does
    // not read the test's own standard input.
    auto out = run_python_script_with_input(script, input, PythonErrors::Left);
    if (out.status == 0) return std::move(out.out);
    ADD_FAILURE() << "the Python check exited with status " << out.status << "; its output:\n" << out.out;
    return std::nullopt;
}

bool have_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
    return run_command("command -v '" + name + "' >/dev/null 2>&1").status == 0;
}

PrivateXServer::PrivateXServer(const std::string& screen, bool export_display) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        // Xvfb picks a free display itself and writes its number and a newline to this descriptor,
        // which stays open across the exec.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        // Reached only when the exec fails; `_exit` skips the exit handlers and buffered output
        // copied from the parent.
        _exit(127);
    }
    // The parent must drop its write end, or the read loop below would never see end of file if
    // the child died without writing a number.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // `pid_` is already set here, so the destructor still reaps a child that failed to start.
    if (number.empty()) return;
    display_ = ":" + number;
    if (export_display) {
        setenv("DISPLAY", display_.c_str(), 1);
        exported_ = true;
    }
}

PrivateXServer::~PrivateXServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waiting reaps the child, so no zombie is left behind.
        waitpid(pid_, nullptr, 0);
    }
    if (exported_) unsetenv("DISPLAY");
}

}  // namespace vantric::testing
