// Open Project end to end through a real dialog program: the program's own launcher starts the zenity
// fallback (a stand-in script first on PATH that prints the chosen archive), the chosen file comes back as
// the open operation, and the archive is read on a job worker and installed as the loaded project.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "app/app_state.h"
#include "app/commands/dispatch.h"
#include "app/commands/projects/file_dialogs.h"
#include "app/jobs/completions.h"
#include "app/jobs/job_runner.h"
#include "platform/dialogs/desktop_fakes.h"
#include "logging/log_capture.h"
#include "project_archives.h"
#include "support/test_support.h"

namespace vantric::app::commands::projects {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sets or removes an environment variable for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(OpenProjectDialog, TheChosenArchiveIsOpenedAndInstalled) {
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
    const fs::path archive = dir.path() / "pit site.omf";
    test::ProjectArchive().name("Pit site").designs({test::LayerSpec{1, "Benches", {test::PointSpec{1, 1}}}}).write(archive);

    vantric::testing::FakePrograms programs(dir.path() / "bin");
    programs.install("zenity", archive.native() + "\n", 0);
    const std::string search_path = programs.folder().native() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    // No session bus, so the portal is passed over; a display, so the fallback may run.
    ScopedVariable path("PATH", search_path), bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt),
        runtime("XDG_RUNTIME_DIR", std::nullopt), desktop("XDG_CURRENT_DESKTOP", "GNOME"), display("DISPLAY", ":0"),
        wayland("WAYLAND_DISPLAY", std::nullopt);

    vantric::testing::LogCapture capture("vantric::activity=info");
    App app;
    ASSERT_FALSE(app.jobs.file_dialog_launcher) << "the program's own launcher is used";
    drain_commands(app, {Command(CommandKind::OpenProject)});
    ASSERT_EQ(app.jobs.file_dialog_queue.size(), 1u);

    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!app.jobs.file_dialog_queue.empty() && std::chrono::steady_clock::now() < until) {
        poll_file_dialogs(app);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(app.jobs.file_dialog_queue.empty()) << "the dialog did not finish";
    const auto args = programs.arguments("zenity");
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, (std::vector<std::string>{"--file-selection", "--title=Open Files", "--multiple", "--separator=//",
                                               "--file-filter=Project | *.[oO][mM][fF]"}));
    EXPECT_EQ(app.session.opening_project_paths, (std::vector<fs::path>{archive}));

    while (!app.jobs.completions.empty() && std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(jobs::job_runner().wait_until_idle(5s));
        jobs::poll_job_completions(app);
    }
    std::string log;
    for (const auto& line : capture.lines()) log += line + "\n";
    ASSERT_EQ(app.session.projects.size(), 1u) << log;
    const model::ProjectDocument* active = active_document(app);
    ASSERT_NE(active, nullptr);
    ASSERT_TRUE(active->path);
    EXPECT_EQ(*active->path, archive);
    EXPECT_EQ(active->design.layers.size(), 1u);
    EXPECT_EQ(app.session.tracked_project_paths, (std::vector<fs::path>{archive}));
    EXPECT_TRUE(app.session.opening_project_paths.empty());
    EXPECT_TRUE(capture.lines_containing("File dialog action failed").empty());
}

}  // namespace
}  // namespace vantric::app::commands::projects
