// Runs the program itself with a private configuration folder and checks what it leaves behind: the exit
// status, standard error and the day's log file, read back with jq.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_support.h"
#include "window_session.h"

namespace vantric::app {
namespace {
namespace fs = std::filesystem;
using vantric::testing::run_command;

// The program of the same build tree.
std::optional<fs::path> program() {
    const fs::path path = test::started_program();
    if (!fs::exists(path)) return std::nullopt;
    return path;
}

struct ProgramRun {
    int status;
    std::string stderr_text;
};

// Starts the program with only the given environment (plus PATH), standard error captured.
ProgramRun run_program(const fs::path& binary, const vantric::testing::TempDir& dir, const std::string& env) {
    const fs::path err = dir / "stderr.txt";
    const auto result = run_command("env -i PATH=\"$PATH\" " + env + " '" + binary.string() + "' 2>'" + err.string() +
                                    "' >/dev/null");
    return ProgramRun{result.status, vantric::testing::read_file(err)};
}

using test::only_log_file;

// The error that ended the program is the last line of standard error, after "Error: ".
bool ends_with_error_line(const std::string& text) {
    if (text.empty() || text.back() != '\n') return false;
    const auto start = text.rfind('\n', text.size() - 2);
    return text.compare(start == std::string::npos ? 0 : start + 1, 7, "Error: ") == 0;
}

TEST(ProgramMain, WarnsAboutADamagedSettingsFileInTheLogAndExitsCleanly) {
    // The settings are read once the window system answered, so this runs the program in a private X server.
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    if (!vantric::testing::have_program("jq")) GTEST_SKIP() << "jq is not installed; skipping";
    vantric::testing::TempDir dir;
    const fs::path config = dir / "home" / ".config";
    fs::create_directories(config / "vantric");
    vantric::testing::write_file(config / "vantric" / "config.toml", "dark_mode = 3\nshow_block_model_boundary_highlights = true\n");

    const auto run = test::run_window_session(dir.path());
    EXPECT_EQ(run.values.at("exit"), "0") << run.stderr_text;
    const auto log = only_log_file(config / "vantric" / "logs");
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->filename().string().starts_with("vantric.20"));
    EXPECT_TRUE(log->filename().string().ends_with(".jsonl"));
    const auto checked = run_command(
        "jq -r 'select(.fields.message | startswith(\"Failed to load config file: \")) | "
        "[(keys_unsorted | join(\",\")), .level, .target, .fields.source_target] | join(\" \")' '" +
        log->string() + "'");
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, "timestamp,level,fields,target WARN vantric::activity Vantric::app\n");
    // Every line of the run, whoever emitted it, is one JSON object with the keys in the same order.
    const auto all_keys = run_command("jq -r 'keys_unsorted | join(\",\")' '" + log->string() + "' | sort -u");
    EXPECT_EQ(all_keys.status, 0);
    EXPECT_TRUE(all_keys.out == "timestamp,level,fields,target\n" ||
                all_keys.out == "timestamp,level,fields,target\ntimestamp,level,fields,target,span,spans\n")
        << all_keys.out;

    // A filter that admits only another target keeps the warning out of the file.
    fs::remove_all(config / "vantric" / "logs");
    vantric::testing::TempDir second;
    fs::create_directories(second / "home" / ".config" / "vantric");
    fs::copy_file(config / "vantric" / "config.toml", second / "home" / ".config" / "vantric" / "config.toml");
    const auto filtered_run = test::run_window_session(second.path(), "VANTRIC_LOG=Vantric::app::jobs=debug");
    EXPECT_EQ(filtered_run.values.at("exit"), "0") << filtered_run.stderr_text;
    const auto filtered = only_log_file(second / "home" / ".config" / "vantric" / "logs");
    ASSERT_TRUE(filtered);
    EXPECT_EQ(vantric::testing::read_file(*filtered).find("Failed to load config file"), std::string::npos);
}

TEST(ProgramMain, ReturnsNormallyWithEveryThreadJoinedWhetherClosedOrTerminated) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    if (!vantric::testing::have_program("jq")) GTEST_SKIP() << "jq is not installed; skipping";
    for (const test::SessionEnd end : {test::SessionEnd::CloseRequest, test::SessionEnd::Sigterm}) {
        SCOPED_TRACE(end == test::SessionEnd::Sigterm ? "SIGTERM" : "close request");
        vantric::testing::TempDir dir;
        const auto run = test::run_window_session(dir.path(), "", end);
        ASSERT_EQ(run.values.at("exit"), "0") << run.stderr_text;
        // Within the runner's limit of a few seconds, and then some for a loaded machine.
        ASSERT_TRUE(run.values.contains("exit_ms"));
        EXPECT_LT(std::stoi(run.values.at("exit_ms")), end == test::SessionEnd::Sigterm ? 8000 : 10000);
        const auto log = only_log_file(run.config_home / "vantric" / "logs");
        ASSERT_TRUE(log);
        // The release check has run on the io workers, so both of them are joined, and the runner's joins
        // all come before the last words of the run.
        const auto joins = run_command("jq -r '.fields.message | select(startswith(\"Joined \") or . == \"Vantric shut down cleanly\")' '" +
                                       log->string() + "'");
        ASSERT_EQ(joins.status, 0);
        EXPECT_TRUE(joins.out.starts_with("Joined worker thread io-worker-0\nJoined worker thread io-worker-1\n")) << joins.out;
        EXPECT_TRUE(joins.out.ends_with("\nVantric shut down cleanly\n")) << joins.out;
        const auto overdue = run_command("grep -c 'did not end within' '" + log->string() + "'");
        EXPECT_EQ(overdue.out, "0\n");
    }
}

TEST(ProgramMain, RunsOnWhenTheLogCannotBeCreated) {
    const auto binary = program();
    if (!binary) GTEST_SKIP() << "the program is not built";
    vantric::testing::TempDir dir;
    const fs::path config = dir / "config";
    fs::create_directories(config);
    vantric::testing::write_file(config / "vantric", "a file where the folder should be");
    const ProgramRun run = run_program(*binary, dir,
                                "HOME='" + dir.path().string() + "' XDG_CONFIG_HOME='" + config.string() +
                                    "' VANTRIC_LOG='nonsense=loud,warn'");
    // Without a display the program then ends with the window system's error.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.stderr_text.find("Failed to initialise diagnostic file logging: failed to create log directory: "),
              std::string::npos)
        << run.stderr_text;
    // Without a log file the filter is never read, so its invalid item is not reported.
    EXPECT_EQ(run.stderr_text.find("nonsense"), std::string::npos) << run.stderr_text;
    EXPECT_TRUE(ends_with_error_line(run.stderr_text)) << run.stderr_text;
}

TEST(ProgramMain, ReportsInvalidFilterItemsOnStandardError) {
    const auto binary = program();
    if (!binary) GTEST_SKIP() << "the program is not built";
    vantric::testing::TempDir dir;
    const ProgramRun run = run_program(*binary, dir,
                                "HOME='" + dir.path().string() + "' VANTRIC_LOG='Vantric::app=loud,warn'");
    EXPECT_EQ(run.status, 1);  // no display
    EXPECT_NE(run.stderr_text.find("Vantric::app=loud"), std::string::npos) << run.stderr_text;
    EXPECT_TRUE(ends_with_error_line(run.stderr_text)) << run.stderr_text;
    EXPECT_TRUE(fs::is_directory(dir / ".config" / "vantric" / "logs"));
}

}  // namespace
}  // namespace vantric::app
