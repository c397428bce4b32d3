// A project's life through the commands, as the interface issues them and the frame drains them, with the
// desktop's dialogs answered by hand: a new project, edits, Save As under a new name, Close, and the project
// opened again from the tracked list with the content it had before it was closed.
#include <gtest/gtest.h>

#include "app/commands/dispatch.h"
#include "app/commands/projects/file_dialogs.h"
#include "app/commands/projects/project_saving.h"
#include "logging/log_capture.h"
#include "project_files.h"
#include "support/test_support.h"
#include "platform/dialogs/scripted_dialogs.h"

namespace vantric::app {
namespace {

namespace fs = std::filesystem;
using commands::Command;
using commands::CommandKind;
using namespace std::chrono_literals;

struct Session {
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
    vantric::testing::ScriptedDialogs desktop;
    App app;
    Session() { app.jobs.file_dialog_launcher = desktop.launcher(); }

    void run(Command command) {
        std::vector<Command> list;
        list.push_back(std::move(command));
        commands::drain_commands(app, std::move(list));
    }
    // The event loop's idle passes until the saves and jobs are done.
    void settle() {
        commands::projects::poll_file_dialogs(app);
        ASSERT_TRUE(test::finish_saves(app));
        ASSERT_TRUE(test::finish_job_completions(app, 20s));
        commands::projects::poll_file_dialogs(app);
    }
};

TEST(ProjectLifecycle, NewSaveAsCloseAndReopenFromTheTrackedListKeepTheContent) {
    vantric::testing::LogCapture capture("info");
    Session s;
    s.run(Command(CommandKind::CreateProject));
    s.settle();
    ASSERT_EQ(s.desktop.count(), 1u);
    s.desktop.choose(0, {s.dir / "site.omf"});
    s.settle();
    ASSERT_TRUE(active_document(s.app));
    EXPECT_EQ(active_document(s.app)->design.name, "site");

    // Edits: a layer with two points.
    model::ProjectDocument& project = *active_document(s.app);
    model::Layer layer = model::test::layer(1, "Benches");
    layer.id = model::with_document_number(layer.id, project.document_number);
    project.design.layers.push_back(layer);
    project.loaded_layers.insert(layer.id);
    test::add_point(s.app, 5);
    test::add_point(s.app, 6);
    const std::uint32_t id = project.document_number;
    ASSERT_TRUE(project_has_unsaved_changes(s.app, id));

    s.run(Command(CommandKind::SaveProjectAs, commands::payload::ProjectRuntime{id}));
    s.settle();
    ASSERT_EQ(s.desktop.count(), 2u);
    s.desktop.choose(1, {s.dir / "site_v2.omf"});
    s.settle();
    // Inside the command's activity the message is both a log event and a console line.
    EXPECT_FALSE(capture.lines_containing("Saved project as: " + (s.dir / "site_v2.omf").string()).empty());
    EXPECT_FALSE(project_has_unsaved_changes(s.app, id));
    const std::string before = test::content_fingerprint(s.app);

    s.run(Command(CommandKind::CloseProject, commands::payload::ProjectRuntime{id}));
    EXPECT_TRUE(s.app.session.projects.empty());
    EXPECT_EQ(s.app.session.tracked_project_paths, (std::vector<fs::path>{s.dir / "site.omf", s.dir / "site_v2.omf"}));

    s.run(Command(CommandKind::ActivateProject, commands::payload::ProjectPath{s.app.session.tracked_project_paths[1]}));
    s.settle();
    ASSERT_TRUE(active_document(s.app));
    EXPECT_EQ(active_document(s.app)->path, s.dir / "site_v2.omf");
    EXPECT_EQ(test::content_fingerprint(s.app), before);
    EXPECT_GT(active_document(s.app)->document_number, id);
    EXPECT_FALSE(project_has_unsaved_changes(s.app, active_document(s.app)->document_number));
}

}  // namespace
}  // namespace vantric::app
