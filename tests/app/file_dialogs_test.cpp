// The queue of file dialogs: what each dialog shows and which operation its choice becomes, polling in queue
// order with the open dialogs kept in order, dismissals that abandon only the flow waiting on that dialog,
// and the activity a dialog keeps open until its outcome is known. The desktop is a scripted stand-in.
#include "app/commands/projects/file_dialogs.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/app_state.h"
#include "app/commands/dispatch.h"
#include "app/project_session.h"
#include "logging/log_capture.h"
#include "platform/dialogs/scripted_dialogs.h"
#include "support/test_support.h"

namespace vantric::app::commands::projects {
namespace {

namespace fs = std::filesystem;
namespace op = file_operations;
using platform::dialogs::FileDialogMode;
using platform::dialogs::FileFilter;
using vantric::testing::ScriptedDialogs;

// Takes a new task from start to outcome. The first poll puts the dialog on the desktop and must
// report it as unfinished. The answer then goes to the newest dialog, so the task has to be the
// last one started, and the second poll yields the operation. The checks are EXPECT because ASSERT
// cannot be used in a function that returns a value.
std::optional<FileOperation> finish(DialogTaskBox task, ScriptedDialogs& desktop, std::vector<fs::path> chosen) {
    EXPECT_FALSE(task->poll().finished);
    desktop.choose(desktop.count() - 1, std::move(chosen));
    auto done = task->poll();
    EXPECT_TRUE(done.finished);
    return std::move(done.operation);
}

// One dialog of the catalogue. setup is what the desktop must have been shown, setup.yields is the
// kind the resulting operation must have, and check looks at the values carried inside that
// operation.
struct DialogCase {
    const char* name;
    std::function<DialogTaskBox(DialogLauncher)> make;
    FileCommandDialog setup;
    std::function<void(const FileOperation&)> check;
};

TEST(FileDialogs, EachDialogShowsItsCatalogueEntryAndYieldsItsOperation) {
    // The byte 0xff never occurs in valid UTF-8, so b only compares equal if the chosen path
    // reaches the operation without a lossy conversion to text.
    const fs::path a = "/data/a b.x", b = "/data/\xff.y";
    // Factories that take only a launcher stand in the table directly. The others are wrapped in a
    // lambda that binds their extra arguments, such as project 7 or layer 3, so that the operation
    // can be checked for them. The check lambdas hold a and b by reference, which is valid because
    // the table lives in the same scope.
    const std::vector<DialogCase> cases{
        {"new project", new_project_dialog, new_project_dialog_setup(),
         [&](const FileOperation& o) { EXPECT_EQ(std::get<op::NewProjectAt>(o).path, a); }},
        {"open project", open_project_dialog, open_project_dialog_setup(),
         [&](const FileOperation& o) { EXPECT_EQ(std::get<op::OpenProjects>(o).paths, (op::Paths{a, b})); }},
        {"save as", [](DialogLauncher l) { return save_project_as_dialog(7, std::move(l)); },
         save_project_as_dialog_setup(),
         [&](const FileOperation& o) {
             // Two paths were chosen, but a save has one target: the first path, a.
             EXPECT_EQ(std::get<op::SaveProjectAs>(o).path, a);
             EXPECT_EQ(std::get<op::SaveProjectAs>(o).project, 7u);
         }},
        {"layer dxf", [](DialogLauncher l) { return layer_dxf_dialog("Pit.dxf", model::LayerId{3}, 7, std::move(l)); },
         layer_dxf_dialog_setup("Pit.dxf"),
         [&](const FileOperation& o) {
             // The layer and the project were fixed when the dialog was made and must come through
             // it unchanged; only the path comes from the desktop.
             const auto& e = std::get<op::ExportLayerDxf>(o);
             EXPECT_EQ(e.path, a);
             EXPECT_EQ(e.layer, model::LayerId{3});
             EXPECT_EQ(e.project, 7u);
         }},
        {"project dxf", [](DialogLauncher l) { return project_dxf_dialog(9, std::move(l)); }, project_dxf_dialog_setup(),
         [&](const FileOperation& o) { EXPECT_EQ(std::get<op::ExportProjectDxf>(o).project, 9u); }},
        {"omf export", [](DialogLauncher l) { return omf_export_dialog("Pit.omf", nullptr, std::move(l)); },
         omf_export_dialog_setup("Pit.omf"),
         [&](const FileOperation& o) { EXPECT_EQ(std::get<op::ExportProjectOmf>(o).path, a); }},
        {"mesh export",
         [](DialogLauncher l) { return mesh_export_dialog("Pit", model::TriangulationId{4}, MeshExportFormat::Ply, std::move(l)); },
         mesh_export_dialog_setup("Pit", MeshExportFormat::Ply),
         [&](const FileOperation& o) { EXPECT_EQ(std::get<op::ExportMesh>(o).triangulation, model::TriangulationId{4}); }},
        {"block model csv",
         [](DialogLauncher l) { return block_model_csv_dialog("Grade.csv", model::BlockModelId{5}, std::move(l)); },
         block_model_csv_dialog_setup("Grade.csv"),
         [&](const FileOperation& o) { EXPECT_EQ(std::get<op::ExportBlockModelCsv>(o).block_model, model::BlockModelId{5}); }},
        {"viewport image", viewport_image_dialog, viewport_image_dialog_setup(),
         [&](const FileOperation& o) { EXPECT_EQ(std::get<op::SaveViewportImage>(o).path, a); }},
        {"drawing", [](DialogLauncher l) { return engineering_drawing_png_dialog("Plan.png", std::move(l)); },
         engineering_drawing_png_dialog_setup("Plan.png"),
         [&](const FileOperation& o) { EXPECT_EQ(std::get<op::SaveEngineeringDrawing>(o).path, a); }},
        {"import drill holes", [](DialogLauncher l) { return import_file_dialog(ImportFileKind::DrillholeCsv, std::move(l)); },
         import_file_dialog_setup(ImportFileKind::DrillholeCsv),
         [&](const FileOperation& o) {
             // A dialog that opens several files keeps all the chosen paths, in the order of the
             // choice.
             EXPECT_EQ(std::get<op::SetImportSources>(o).paths, (op::Paths{a, b}));
             EXPECT_EQ(std::get<op::SetImportSources>(o).kind, ImportFileKind::DrillholeCsv);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs desktop;
        // Every dialog gets the same two paths. Operations with a single path must take a, those
        // with a list must hold {a, b}.
        auto operation = finish(c.make(desktop.launcher()), desktop, {a, b});
        // ASSERT, because options(0) is read next and needs a dialog to be there.
        ASSERT_EQ(desktop.count(), 1u);
        const auto& shown = desktop.options(0);
        EXPECT_EQ(shown.mode, c.setup.options.mode);
        EXPECT_EQ(shown.filters, c.setup.options.filters);
        EXPECT_EQ(shown.current_name, c.setup.options.current_name);
        // The title and the start folder stay empty for every entry, so a dialog that begins to
        // set one has to change this check too.
        EXPECT_TRUE(shown.title.empty());
        EXPECT_TRUE(shown.current_folder.empty());
        ASSERT_TRUE(operation);
        // Compares the kind promised by the setup with the operation really built. If they differ,
        // the std::get in check throws as well, which also fails the test.
        EXPECT_EQ(file_operation_kind(*operation), c.setup.yields);
        c.check(*operation);
    }
}

// A finished poll without an operation is how a dismissal is told from a dialog that is still
// open, which reports finished as false.
TEST(FileDialogs, ADismissedDialogYieldsNothingAndTheImportDialogFollowsItsKind) {
    ScriptedDialogs desktop;
    auto task = import_file_dialog(ImportFileKind::CsvBlockModel, desktop.launcher());
    EXPECT_FALSE(task->poll().finished);
    // The mode depends on the import kind: a CSV block model is read from one file, while the
    // AnyFile kind below accepts several and sets no filter.
    EXPECT_EQ(desktop.options(0).mode, FileDialogMode::OpenOne);
    EXPECT_EQ(desktop.options(0).filters, (std::vector<FileFilter>{{"CSV block model", {"csv"}}}));
    desktop.dismiss(0);
    auto done = task->poll();
    EXPECT_TRUE(done.finished);
    EXPECT_FALSE(done.operation);

    // The same desktop is used again, so this second dialog has index 1.
    auto any = import_file_dialog(ImportFileKind::AnyFile, desktop.launcher());
    EXPECT_FALSE(any->poll().finished);
    EXPECT_TRUE(desktop.options(1).filters.empty());
    EXPECT_EQ(desktop.options(1).mode, FileDialogMode::OpenSeveral);
}

// An App whose dialogs start on the scripted desktop.
struct DialogApp {
    // Members are built in this order and destroyed in reverse, so home and desktop exist before
    // the App and outlive it.
    vantric::testing::TempHome home;
    ScriptedDialogs desktop;
    App app;
    // Commands that make their own dialogs take this launcher from the App. Tests that build a
    // task by hand pass the desktop's launcher themselves.
    DialogApp() { app.jobs.file_dialog_launcher = desktop.launcher(); }
    void queue(DialogTaskBox task, DialogWaiter waiter = DialogWaiter::None) {
        queue_file_dialog(app, std::move(task), waiter);
    }
};

TEST(PollFileDialogs, FinishedDialogsRunInQueueOrderAndTheOpenOnesKeepTheirOrder) {
    // The operations run inside poll_file_dialogs, so the test learns of their failures from the
    // captured log lines.
    vantric::testing::LogCapture capture("vantric::activity=info");
    DialogApp d;
    d.queue(viewport_image_dialog(d.desktop.launcher()));
    d.queue(engineering_drawing_png_dialog("Plan.png", d.desktop.launcher()));
    d.queue(project_dxf_dialog(3, d.desktop.launcher()));
    // Starts the dialogs in queue order, which fixes their desktop indexes: 0 is the viewport
    // image, 1 the drawing, 2 the project DXF.
    poll_file_dialogs(d.app);
    ASSERT_EQ(d.desktop.count(), 3u) << "every queued dialog starts on its first poll";
    EXPECT_EQ(d.app.jobs.file_dialog_queue.size(), 3u);

    // The second finishes first: it runs, and the others stay queued in their order.
    d.desktop.choose(1, {"/data/plan.png"});
    // Cleared so that a true value after the poll can only come from this pass.
    d.app.view.redraw_requested = false;
    poll_file_dialogs(d.app);
    EXPECT_TRUE(d.app.view.redraw_requested);
    ASSERT_EQ(d.app.jobs.file_dialog_queue.size(), 2u);
    // The queue closes the gap while desktop indexes stay as they were: queue position 1 now holds
    // desktop dialog 2.
    EXPECT_EQ(d.app.jobs.file_dialog_queue[0].dialog->options().current_name, "viewport.png");
    EXPECT_EQ(d.app.jobs.file_dialog_queue[1].dialog->options().current_name, "project.dxf");
    // The drawing's dialog was closed meanwhile: its path is refused with the reason.
    EXPECT_EQ(capture.lines_containing("File dialog action failed: The engineering drawing dialog is not open").size(), 1u);

    // Both others finish in the same pass: they run in queue order.
    d.desktop.choose(2, {"/data/p.dxf"});
    // Answered in the reverse of the queue order, 2 before 0. If the operations ran in the order
    // of the answers, the two log lines below would be swapped.
    d.desktop.choose(0, {"/data/v.png"});
    // Drops the drawing's failure, so that exactly the two lines of the next pass are counted.
    capture.clear();
    poll_file_dialogs(d.app);
    EXPECT_TRUE(d.app.jobs.file_dialog_queue.empty());
    const auto lines = capture.lines_containing("File dialog action failed");
    ASSERT_EQ(lines.size(), 2u);
    // Without a renderer the viewport image is refused.
    EXPECT_NE(lines[0].find("The renderer is not initialised yet"), std::string::npos) << lines[0];
    // No project 3 is open any more.
    EXPECT_NE(lines[1].find("The project selected for export is no longer open"), std::string::npos) << lines[1];
}

// The waiter given to the save dialog and what must have changed after its dismissal. The three
// flags are expected results, not inputs.
struct DismissalCase {
    const char* name;
    DialogWaiter waiter;
    bool exit_abandoned;
    bool close_abandoned;
    bool back_to_replace;
};

TEST(PollFileDialogs, ADismissalAbandonsOnlyTheFlowWaitingOnThatDialog) {
    // Giving up an exit also gives up the pending close, so that case sets two flags. Giving up a
    // close leaves the exit alone, and a replace touches neither but brings its own question back.
    const std::vector<DismissalCase> cases{
        {"nothing waits", DialogWaiter::None, false, false, false},
        {"exit waits", DialogWaiter::Exit, true, true, false},
        {"close waits", DialogWaiter::Close, false, true, false},
        {"save-then-replace waits", DialogWaiter::Replace, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogApp d;
        // All the flows are made pending in every case, whichever one waits. Only so can the test
        // see that a dismissal leaves the others untouched.
        d.app.exit_flow.deferred_exit = d.app.exit_flow.exit_skips_save = true;
        d.app.dialogs.exit_confirmation_open = true;
        d.app.dialogs.pending_close = 4;
        d.app.exit_flow.replace_after_save = true;
        // An unrelated dialog dismissed at the same time changes nothing of these flows.
        d.queue(open_project_dialog(d.desktop.launcher()));
        // The save dialog is the only one queued with a waiter; the open dialog before it has
        // none.
        d.queue(save_project_as_dialog(4, d.desktop.launcher()), c.waiter);
        poll_file_dialogs(d.app);
        // Both dialogs are dismissed before the next poll, so one pass handles the two outcomes
        // together.
        d.desktop.dismiss(0);
        d.desktop.dismiss(1);
        poll_file_dialogs(d.app);
        EXPECT_TRUE(d.app.jobs.file_dialog_queue.empty());
        // The three exit fields must be cleared together or stay together.
        EXPECT_EQ(d.app.exit_flow.deferred_exit, !c.exit_abandoned);
        EXPECT_EQ(d.app.exit_flow.exit_skips_save, !c.exit_abandoned);
        EXPECT_EQ(d.app.dialogs.exit_confirmation_open, !c.exit_abandoned);
        EXPECT_EQ(d.app.dialogs.pending_close.has_value(), !c.close_abandoned);
        // With Replace waiting, the replace dialog opens again and the mark to replace after the
        // save is dropped. In the other cases the dialog stays closed and the mark stays set.
        EXPECT_EQ(d.app.dialogs.replace_dialog_open, c.back_to_replace);
        EXPECT_EQ(d.app.exit_flow.replace_after_save, !c.back_to_replace);
    }
}

// The file is chosen here, not dismissed, and the operation then fails for want of a renderer. So
// it is the failure itself that must end the waiting exit.
TEST(PollFileDialogs, AFailedOperationAbandonsTheExitOnlyWhenTheExitWaitedOnIt) {
    for (const DialogWaiter waiter : {DialogWaiter::None, DialogWaiter::Exit}) {
        // A new capture for each round, so that the count of one below covers a single waiter.
        vantric::testing::LogCapture capture("vantric::activity=info");
        DialogApp d;
        d.app.exit_flow.deferred_exit = true;
        d.queue(viewport_image_dialog(d.desktop.launcher()), waiter);
        poll_file_dialogs(d.app);
        d.desktop.choose(0, {"/data/v.png"});
        poll_file_dialogs(d.app);
        EXPECT_EQ(capture.lines_containing("File dialog action failed: The renderer is not initialised yet").size(), 1u);
        EXPECT_EQ(d.app.exit_flow.deferred_exit, waiter == DialogWaiter::None);
    }
}

// Returns a pointer into the snapshot's entries, not a copy, and null when no entry has the id.
const logging::ActivityEntry* find_activity(const logging::ActivitySnapshot& snapshot, std::uint64_t id) {
    for (const auto& entry : *snapshot.entries)
        if (entry.id == id) return &entry;
    return nullptr;
}

// Matches part of a line, so the expected text need not be the whole line.
bool has_line(const logging::ActivityEntry& entry, std::string_view text) {
    return std::any_of(entry.lines.begin(), entry.lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Follows one activity through its dialog: it is current while the dialog is queued, finished by
// its command while the dialog is open, and reported complete only after the poll that sees the
// answer.
TEST(PollFileDialogs, TheCommandsActivityStaysOpenUntilTheDialogsOutcome) {
    struct Case {
        const char* name;
        std::function<void(ScriptedDialogs&)> answer;
        bool cancelled;
        // Null means that no line is looked for.
        const char* line;  // logged into the activity
    };
    // A dialog that cannot be shown counts as cancelled just like a dismissal, but leaves its
    // reason in the activity. A chosen file whose operation fails is not a cancellation.
    const std::vector<Case> cases{
        {"dismissed", [](ScriptedDialogs& s) { s.dismiss(0); }, true, nullptr},
        {"no dialog available", [](ScriptedDialogs& s) { s.fail(0, "No file dialog available"); }, true,
         "File dialog failed: No file dialog available"},
        {"chosen", [](ScriptedDialogs& s) { s.choose(0, {"/data/v.png"}); }, false,
         "File dialog action failed: The renderer is not initialised yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogApp d;
        const std::uint64_t id = logging::start_activity({"Export Viewport Image", ""});
        {
            // The request takes up the activity that is current when it is queued, so queueing has
            // to happen inside this scope. The scope ends before the polls, which must therefore
            // make the activity current again by themselves.
            logging::CurrentActivityScope scope(id);
            d.queue(viewport_image_dialog(d.desktop.launcher()));
        }
        // Finishes the activity while the dialog is still waiting, so that only the request's
        // handle can keep it open.
        logging::finish_activity(id);
        poll_file_dialogs(d.app);
        const auto* open = find_activity(logging::activity_snapshot(), id);
        ASSERT_NE(open, nullptr);
        EXPECT_FALSE(open->completion_reported) << "the dialog's handle keeps the activity open";

        c.answer(d.desktop);
        poll_file_dialogs(d.app);
        EXPECT_EQ(logging::current_activity(), std::nullopt) << "the interface thread's activity is put back";
        const auto snapshot = logging::activity_snapshot();
        const auto* done = find_activity(snapshot, id);
        ASSERT_NE(done, nullptr);
        EXPECT_TRUE(done->completion_reported);
        EXPECT_EQ(done->cancelled, c.cancelled);
        if (c.cancelled) {
            EXPECT_EQ(done->status, "Cancelled");
        }
        if (c.line) {
            EXPECT_TRUE(has_line(*done, c.line)) << "the outcome is logged inside the command's activity";
        }
    }
}

TEST(FileDialogCommands, ProjectAndImportCommandsOnlyQueueTheirDialog) {
    DialogApp d;
    // Neither command is refused although no project is open, and no dialog starts until the poll
    // below.
    drain_commands(d.app, {Command(CommandKind::CreateProject), Command(CommandKind::OpenProject)});
    ASSERT_EQ(d.app.jobs.file_dialog_queue.size(), 2u);
    EXPECT_TRUE(d.app.jobs.file_dialog_queue[0].activity) << "the request carries the command's activity";
    poll_file_dialogs(d.app);
    ASSERT_EQ(d.desktop.count(), 2u);
    // Creating a project asks for the place of the new file, so its dialog is a save dialog.
    EXPECT_EQ(d.desktop.options(0).mode, FileDialogMode::Save);
    EXPECT_EQ(d.desktop.options(0).current_name, "new_project.omf");
    EXPECT_EQ(d.desktop.options(1).mode, FileDialogMode::OpenSeveral);
    EXPECT_EQ(d.desktop.options(1).filters, (std::vector<FileFilter>{{"Project", {"omf"}}}));

    // Choosing import files needs a project and a known kind.
    auto refused = execute_command(d.app, Command(CommandKind::ChooseImportFiles, payload::ImportChoice{11}));
    // Kind 11 is a known one, as the last import below shows, so this refusal comes from the
    // missing project alone.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(), "Create or open a project before importing, drawing, or generating data");
    // An empty document is enough to pass the project check.
    install_opened_project(d.app, model::ProjectDocument{});
    auto unknown = execute_command(d.app, Command(CommandKind::ChooseImportFiles, payload::ImportChoice{12}));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().chain(), "Unknown import file kind 12");
    ASSERT_TRUE(execute_command(d.app, Command(CommandKind::ChooseImportFiles, payload::ImportChoice{11})));
    // Two from before plus the accepted import: neither refusal left a dialog in the queue.
    ASSERT_EQ(d.app.jobs.file_dialog_queue.size(), 3u);
    poll_file_dialogs(d.app);
    ASSERT_EQ(d.desktop.count(), 3u);
    // The first two dialogs are still unanswered, so the import dialog is the third on the
    // desktop, index 2.
    EXPECT_EQ(d.desktop.options(2).filters, (std::vector<FileFilter>{{"GeoTIFF", {"tif", "tiff"}}}));
}

}  // namespace
}  // namespace vantric::app::commands::projects
