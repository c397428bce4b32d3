// The project commands in the real program: under a private X server, with the zenity fallback answering the
// file dialogs, the start screen's New project tile creates a project file, closing the window ends the
// program with the project tracked in the session file, and after a restart a double click on the project in
// the explorer's tracked list opens the same file again with the content it was closed with. Screenshots of
// every step are kept under the build folder (test-artifacts/project_window).
#include <gtest/gtest.h>

#include <fstream>

#include "app/app_state.h"
#include "project_files.h"
#include "support/test_support.h"
#include "window_session.h"

namespace vantric::app {
namespace {

namespace fs = std::filesystem;

// Offsets from the centre of the program's first window (900 × 500): the start screen's New project and Close
// tiles, and the first row of the explorer's Projects section.
constexpr int new_project_dx = -160, new_project_dy = -12;
constexpr int close_tile_dx = 72, close_tile_dy = 14;
constexpr int first_project_dx = -350, first_project_dy = -158;

std::map<std::string, std::string> run_steps(const fs::path& work, const std::vector<std::string>& steps) {
    const fs::path program = vantric::testing::build_dir() / "src" / "vantric";
    const fs::path script = vantric::testing::source_dir() / "tests" / "app" / "project_window_session.sh";
    const fs::path close_tool = vantric::testing::source_dir() / "tools" / "close_window.py";
    std::string command = "xvfb-run -a -s '-screen 0 1600x1000x24' '" + script.string() + "' '" + program.string() +
                          "' '" + work.string() + "' '" + close_tool.string() + "'";
    for (const auto& step : steps) command += " '" + step + "'";
    const auto output = vantric::testing::run_command(command);
    std::map<std::string, std::string> values;
    std::istringstream lines(output.out);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] += line.substr(equals + 1);
    }
    return values;
}

std::string fingerprint_of_file(const fs::path& path) {
    vantric::testing::TempHome home;
    App app;
    if (!test::open_project_file(app, path) || !active_document(app)) return "does not open";
    return test::content_fingerprint(app);
}

TEST(ProjectWindow, NewProjectCloseAndReopenInTheRealProgram) {
    if (const auto missing = test::window_session_unavailable()) GTEST_SKIP() << *missing;
    vantric::testing::TempDir dir;
    const fs::path work = dir.path();
    const fs::path project = work / "projects" / "site.omf";
    fs::create_directories(work / "projects");
    fs::create_directories(work / "bin");
    // The fallback dialog program: each run prints the next answer.
    { std::ofstream(work / "answers") << project.string() << "\n" << project.string() << "\n"; }
    {
        std::ofstream zenity(work / "bin" / "zenity");
        zenity << "#!/bin/sh\nanswers='" << (work / "answers").string() << "'\n"
               << "echo \"$@\" >> '" << (work / "dialog_calls").string() << "'\n"
               << "line=$(head -n 1 \"$answers\")\ntail -n +2 \"$answers\" > \"$answers.rest\"; mv \"$answers.rest\" \"$answers\"\n"
               << "[ -z \"$line\" ] && exit 1\nruns=$(wc -l < '" << (work / "dialog_calls").string() << "')\n"
               << "touch '" << (work / "dialog_").string() << "'$runs\nprintf '%s\\n' \"$line\"\n";
    }
    fs::permissions(work / "bin" / "zenity", fs::perms::owner_all);

    const auto click = [](int count, int dx, int dy, const std::string& until) {
        return "click:" + std::to_string(count) + ":" + std::to_string(dx) + ":" + std::to_string(dy) +
               (until.empty() ? "" : ":" + until);
    };
    // The New project tile is clicked until the dialog program has run.
    auto first = run_steps(work, {"shot:1-start", click(1, new_project_dx, new_project_dy, (work / "dialog_1").string()),
                                  "file:" + project.string(), "log:Created new project", "shot:2-created",
                                  "title:created", "close"});
    ASSERT_FALSE(first["window"].empty()) << vantric::testing::read_file(work / "stderr.txt");
    EXPECT_EQ(first["file_site.omf"], "0");
    EXPECT_EQ(first["exit"], "0");
    EXPECT_NE(first["title_created"].find("site"), std::string::npos) << first["title_created"];
    const fs::path session = work / "home" / ".config" / "vantric" / "last_session.toml";
    ASSERT_TRUE(fs::exists(session));
    EXPECT_NE(vantric::testing::read_file(session).find(project.string()), std::string::npos) << "the project is tracked";
    const std::string created = vantric::testing::read_file(project);
    const std::string before = fingerprint_of_file(project);
    ASSERT_NE(before, "does not open");

    // The log's record is "Opened project 'site' from site.omf"; the steps' text avoids the quotes.
    auto second = run_steps(work, {"shot:3-restarted", click(1, close_tile_dx, close_tile_dy, ""), "shot:4-tracked",
                                   click(2, first_project_dx, first_project_dy, "log=from site.omf"), "shot:5-reopened",
                                   "title:reopened", "close"});
    EXPECT_EQ(second["click"], "00") << "the start screen closed, and the tracked project opened on a double click";
    EXPECT_NE(second["title_reopened"].find("site"), std::string::npos) << second["title_reopened"];
    EXPECT_EQ(second["exit"], "0");
    EXPECT_EQ(fingerprint_of_file(project), before);
    EXPECT_EQ(vantric::testing::read_file(project), created) << "a clean project is not written again";

    const fs::path artifacts = vantric::testing::build_dir() / "test-artifacts" / "project_window";
    fs::create_directories(artifacts);
    for (const char* shot : {"1-start", "2-created", "3-restarted", "4-tracked", "5-reopened"}) {
        const fs::path png = work / (std::string(shot) + ".png");
        EXPECT_TRUE(fs::exists(png)) << shot;
        if (fs::exists(png)) fs::copy_file(png, artifacts / png.filename(), fs::copy_options::overwrite_existing);
    }
}

}  // namespace
}  // namespace vantric::app
