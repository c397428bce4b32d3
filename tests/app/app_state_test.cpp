/*
 * Starts the App over configuration files a test has just written and checks what new_app() takes
 * from them and what it logs. ConfigFiles gives a test its own temporary home, the files are
 * written next, and a LogCapture has to exist before new_app() runs, since the warnings come out
 * during that call. warnings() then picks them from the captured lines. The session file and the
 * settings file are loaded independently, so damage to one must leave the other's values in force.
 * The last test needs no files and checks how project paths are compared and tracked.
 */
#include "app/app_state.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "app/settings.h"
#include "logging/log_capture.h"
#include "support/test_support.h"

namespace vantric::app {
namespace {
namespace fs = std::filesystem;

// `home` must stay declared before `dir`, whose initialiser asks it for the configuration folder.
// Only the folder is created: a test that calls neither session() nor settings() runs as a first
// start.
struct ConfigFiles {
    vantric::testing::TempHome home;
    fs::path dir = home.config_home() / "vantric";
    ConfigFiles() { fs::create_directories(dir); }
    void session(std::string_view text) { vantric::testing::write_file(dir / "last_session.toml", text); }
    void settings(std::string_view text) { vantric::testing::write_file(dir / "config.toml", text); }
};

// Matches the raw text of the JSON line, so a blank after the colon in the log format would make
// every warning go unseen here.
std::vector<std::string> warnings(const vantric::testing::LogCapture& capture) {
    std::vector<std::string> found;
    for (const auto& line : capture.lines_containing("\"level\":\"WARN\"")) found.push_back(line);
    return found;
}

TEST(NewApp, FirstStartIsSilentWithDefaults) {
    ConfigFiles files;
    vantric::testing::LogCapture capture;
    const App app = new_app();
    EXPECT_TRUE(warnings(capture).empty());
    EXPECT_TRUE(app.session.tracked_project_paths.empty());
    EXPECT_EQ(app.settings.frame_rate_cap, 144u);
    EXPECT_FALSE(app.settings.dark_mode);
    EXPECT_TRUE(app.session.projects.empty());
    EXPECT_FALSE(app.session.active_project);
    EXPECT_EQ(app.session.next_document_number, 1u);
    // 1073741824 bytes is 1024 × 1024 × 1024, or 1 GiB.
    EXPECT_EQ(app.edit_history.budget_bytes(), 1073741824u);
    EXPECT_EQ(app.dialogs.new_layer_name, "Design");
    EXPECT_FALSE(fs::exists(files.dir / "config.toml"));  // nothing is written at start
}

TEST(NewApp, SessionPathsAreTrackedOnceAndNothingOpens) {
    struct Case {
        const char* name;
        const char* session;
        std::vector<fs::path> tracked;
    };
    // In the first case all three spellings reduce to the same components, so the first one stays
    // and the current path adds nothing. In the second, "/c.omf" is missing from the list and is
    // appended after "/b.omf".
    const Case cases[] = {
        {"duplicates and a current path equal to them",
         "project_paths = [\"/data/pit.omf\", \"/data//pit.omf\", \"/data/./pit.omf/\"]\n"
         "current_project_path = \"/data/pit.omf\"\n",
         {"/data/pit.omf"}},
        {"an active path that is not listed goes last",
         "project_paths = [\"/a.omf\", \"/b.omf\"]\nactive_path = \"/c.omf\"\n",
         {"/a.omf", "/b.omf", "/c.omf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home for each case, so that no session file is left over from the one before.
        ConfigFiles files;
        files.session(c.session);
        const App app = new_app();
        EXPECT_EQ(app.session.tracked_project_paths, c.tracked);
        EXPECT_TRUE(app.session.projects.empty());
        EXPECT_FALSE(app.session.active_project);
    }
}

TEST(NewApp, DamagedFilesAreWarningsAndIndependentOfEachOther) {
    struct Case {
        const char* name;
        const char* session;
        const char* settings;
        const char* warning;
        std::size_t tracked;
        std::uint32_t frame_rate_cap;
    };
    // A file that fails to load counts for nothing, even where some of its lines are good: the
    // first case keeps the default cap of 144 and still tracks its one path. In the second the
    // session tracks 0 paths while the settings are read, their cap of 0 raised to 20.
    const Case cases[] = {
        {"settings with a number for a boolean", "project_paths = [\"/a.omf\"]\n",
         "dark_mode = 1\nshow_block_model_boundary_highlights = true\n", "Failed to load config file: ", 1, 144},
        {"session with project_paths twice", "project_paths = []\nproject_paths = [\"/a.omf\"]\n",
         "frame_rate_cap = 0\nfly_near_clip_limit = 1000\nshow_block_model_boundary_highlights = true\n",
         "Failed to load session file: ", 0, 20},
        {"session with a string for the list", "project_paths = \"/a.omf\"\n", nullptr,
         "Failed to load session file: ", 0, 144},
        {"settings that are not UTF-8", nullptr, "dark_mode = true # \xff\n", "Failed to load config file: ", 0, 144},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigFiles files;
        // A null text leaves the file out altogether. A missing file is no warning, so the count
        // of one below belongs to the damaged file.
        if (c.session) files.session(c.session);
        if (c.settings) files.settings(c.settings);
        vantric::testing::LogCapture capture;
        const App app = new_app();
        const auto found = warnings(capture);
        // Has to be fatal, because found[0] is read next.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_NE(found[0].find(c.warning), std::string::npos) << found[0];
        EXPECT_NE(found[0].find("\"source_target\":\"Vantric::app\""), std::string::npos) << found[0];
        EXPECT_EQ(app.session.tracked_project_paths.size(), c.tracked);
        EXPECT_EQ(app.settings.frame_rate_cap, c.frame_rate_cap);
    }
    ConfigFiles files;
    // Values outside their range are moved to the nearest limit instead of failing the file: 0
    // becomes 20 and 1000 becomes 100.
    files.settings("frame_rate_cap = 0\nfly_near_clip_limit = 1000\nshow_block_model_boundary_highlights = true\n");
    const App app = new_app();
    EXPECT_EQ(app.settings.frame_rate_cap, 20u);
    EXPECT_EQ(app.settings.fly_near_clip_limit, 100.0);
    EXPECT_FALSE(app.dialogs.settings_window_copy);
}

// Without HOME, XDG_CONFIG_HOME and a user-database entry there is no configuration folder; only a child
// process that drops to a user without an entry can show it.
TEST(NewAppDeathTest, WithoutAConfigurationFolderBothFilesAreWarnings) {
    constexpr uid_t stranger = 54321;
    // Only root may switch to an arbitrary user id, and an entry for that id could supply a home
    // folder after HOME is unset.
    if (::geteuid() != 0 || ::getpwuid(stranger) != nullptr)
        GTEST_SKIP() << "needs root and a user id without a user-database entry";
    // This style runs the test binary anew for the child rather than going on from a bare fork,
    // which matters once the process has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports by exit code, as its expectations would not reach the parent: 2 when
    // dropping the user failed, 1 when a check failed, 0 when all held. The group is changed
    // before the user, because without root the process could no longer do it.
    EXPECT_EXIT(
        {
            ::unsetenv("XDG_CONFIG_HOME");
            ::unsetenv("HOME");
            if (::setgid(stranger) != 0 || ::setuid(stranger) != 0) ::_exit(2);
            vantric::testing::LogCapture capture;
            const App app = new_app();
            const auto found = warnings(capture);
            const bool ok = found.size() == 2 &&
                            found[0].find("Failed to load session file: no platform config directory") != std::string::npos &&
                            found[1].find("Failed to load config file: no platform config directory") != std::string::npos &&
                            app.session.tracked_project_paths.empty() && app.settings == AppSettings{};
            ::_exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The comparison works on the path text alone. Doubled separators, an inner "." and a trailing
// slash make no difference, but a leading "." counts and ".." is not resolved.
TEST(TrackProjectPath, ComparesComponentByComponent) {
    EXPECT_TRUE(paths_equal("/data/pit.omf", "/data//pit.omf"));
    EXPECT_TRUE(paths_equal("/data/pit.omf", "/data/./pit.omf"));
    EXPECT_TRUE(paths_equal("/data/pit.omf/", "/data/pit.omf"));
    EXPECT_TRUE(paths_equal("./pit.omf", "./pit.omf"));
    EXPECT_FALSE(paths_equal("./pit.omf", "pit.omf"));
    EXPECT_FALSE(paths_equal("/data/pit.omf", "data/pit.omf"));
    EXPECT_FALSE(paths_equal("/data/../pit.omf", "/pit.omf"));
    App app;
    track_project_path(app, "/b.omf");
    track_project_path(app, "/a.omf");
    track_project_path(app, "//b.omf");
    // "//b.omf" equals the first entry, so two paths remain, in the order they were added and not
    // sorted.
    EXPECT_EQ(app.session.tracked_project_paths, (std::vector<fs::path>{"/b.omf", "/a.omf"}));
}

}  // namespace
}  // namespace vantric::app
