// Helpers shared by the test binaries: temporary folders, the source tree and the shared fixtures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantric::testing {

// A fresh folder under the system temporary directory, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME at a private temporary folder for the object's lifetime.
class TempHome {
public:
    TempHome();
    ~TempHome();
    const std::filesystem::path& home() const { return dir_.path(); }
    std::filesystem::path config_home() const { return dir_.path() / ".config"; }

private:
    TempDir dir_;
    std::optional<std::string> saved_home_, saved_config_, saved_cache_;
};

// The repository root and the build tree (VANTRIC_SOURCE_DIR / VANTRIC_BUILD_DIR override them).
std::filesystem::path source_dir();
std::filesystem::path build_dir();

// The shared folder of files written by other tools, or nothing when it is absent; tests then skip.
std::optional<std::filesystem::path> shared_fixtures_dir();

// Reads a whole file into a string; fails the current test when it cannot.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);

// Runs a shell command line and returns its exit status and standard output (for outside checking tools).
struct CommandOutput {
    int status = -1;
    std::string out;
};
CommandOutput run_command(const std::string& command_line);
// The word quoted for the shell, so that it reaches a command as one argument, unchanged.
std::string shell_quoted(const std::string& word);

// True when an executable of that name is on PATH (or the path exists and is executable).
bool have_program(const std::string& name);

// Starts Xvfb on a free display for the object's lifetime; display() is empty when it could not start. With
// `export_display` it is also set as DISPLAY for the same lifetime.
class PrivateXServer {
public:
    explicit PrivateXServer(const std::string& screen = "1024x768x24", bool export_display = false);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    const std::string& display() const { return display_; }

private:
    int pid_ = -1;
    bool exported_ = false;
    std::string display_;
};

// The growth of the process's resident memory at its peak, from the moment the object is made: the kernel's
// record of the peak is reset then (Linux clear_refs) and read back on asking. Nothing where either fails.
class ResidentPeak {
public:
    ResidentPeak();
    // Bytes by which the peak since construction exceeds the resident size at construction.
    std::optional<std::uint64_t> growth() const;

private:
    std::optional<std::uint64_t> start_;
};

// The interpreter that sees Debian's Python modules (python3-ezdxf, python3-shapely, ...).
inline constexpr const char* kDebianPython = "/usr/bin/python3";
// The same as a string to build command lines on. Out of line: GCC 12 warns falsely of a bounds overrun
// when it follows the constant's known length through an inlined concatenation.
std::string python_program();

// True when that interpreter imports every module named (comma separated, as in an import statement). Each
// answer is worked out once per test process.
bool python_imports(const std::string& modules);

// Where a script's standard error goes: into its output, so that a failure message can show it; left to
// the test's own, for output that is parsed while a module may print warnings; or nowhere.
enum class PythonErrors { Merged, Left, Dropped };

// How to run a script file: its arguments, NAME=value words (space separated) set for the script alone, a
// file for its standard input (none when empty), and where its standard error goes. The empty initializers
// keep GCC 12 from warning of a missing one wherever a designated initializer leaves a member out.
struct PythonCall {
    std::vector<std::string> arguments{};
    std::string environment{};
    std::filesystem::path input{};
    PythonErrors errors = PythonErrors::Merged;
};

// Runs the script file under that interpreter as `call` says, with the script, every argument and the input
// quoted for the shell, and returns its exit status and output.
CommandOutput run_python_file(const std::filesystem::path& script, const PythonCall& call = {});

// The same for a script given as text, which is written to a file of its own first.
CommandOutput run_python_script(const std::string& script, const PythonCall& call = {});

// Runs `script` with the text `input` on its standard input, and returns its exit status and output, with
// its standard error sent where `errors` says.
CommandOutput run_python_script_with_input(const std::string& script, const std::string& input,
                                           PythonErrors errors = PythonErrors::Merged);

// The standard output of `script` fed `input`, for a comparison that parses it; nothing, with a failure
// recorded for the current test, when the script exits unsuccessfully. Its standard error goes to the
// test's own, where a traceback shows in the test's log and a module's warnings stay out of what is parsed.
std::optional<std::string> python_output(const std::string& script, const std::string& input = {});

}  // namespace vantric::testing

// Skips the current test when Debian's Python lacks any of the modules (comma separated).
#define VANTRIC_REQUIRE_PYTHON_MODULES(modules)                                                             \
    if (!::vantric::testing::python_imports(modules))                                                      \
    GTEST_SKIP() << "/usr/bin/python3 cannot import " << (modules) << " (scripts/setup installs them); skipping"

// Skips the current test with a message when the shared fixtures are not present.
#define VANTRIC_REQUIRE_FIXTURES(var)                                                        \
    auto var##_opt = ::vantric::testing::shared_fixtures_dir();                             \
    if (!var##_opt) GTEST_SKIP() << "shared fixtures folder not found; skipping";           \
    const std::filesystem::path var = *var##_opt
