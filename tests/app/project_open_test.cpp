// Opening and switching projects: archives read on the job workers and installed as the one loaded document,
// with the stored ids and names of their datasets, the saved baseline, the notices, the refusals that leave
// the open project as it was, and the replace confirmation that holds a switch over unsaved work.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatch.h"
#include "app/commands/projects/project_install.h"
#include "app/commands/projects/project_open.h"
#include "app/jobs/completions.h"
#include "app/project_session.h"
#include "formats/omf_project/omf_project_reader.h"
#include "logging/log_capture.h"
#include "model/edit_history.h"
#include "model/model_builders.h"
#include "project_archives.h"
#include "job_waiting.h"
#include "support/test_support.h"

namespace vantric::app::commands::projects {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LayerSpec;
using test::PointSpec;
using test::ProjectArchive;
using test::SurfaceSpec;

// Polls the completions until none is left, waiting for the pools between polls.
bool poll_open_until_done(App& app, std::chrono::milliseconds timeout = 20s) {
    // True means that the completions were worked off in time. It says nothing about whether a
    // project was opened.
    return test::finish_job_completions(app, timeout);
}

}  // namespace
}  // namespace vantric::app::commands::projects
namespace vantric::testing {
// Turns captured log lines into one text for assertion messages, so that a failed open shows its
// logged reason in the test output.
inline std::string joined_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}
}  // namespace vantric::testing
namespace vantric::app::commands::projects {
namespace {

// A refused or failed open also returns true here, because its job has finished as well. Tests
// must look at the session and the log to learn the outcome.
bool open_path(App& app, const fs::path& path) {
    start_project_open_job(app, path, opening_project_label);
    return poll_open_until_done(app);
}

// Tests create this before their App, so the temporary home is in place when the App first writes
// its session file and is removed after the App is gone.
struct OpenWorkspace {
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
    fs::path session_file() const { return home.config_home() / "vantric" / "last_session.toml"; }
};

std::vector<std::string> triangulation_names(const App& app) {
    std::vector<std::string> names;
    for (const auto& t : app.datasets.triangulations) names.push_back(t.name);
    return names;
}

// Ids and names are both listed in storage order, so entries at the same index in the two lists
// belong to the same surface.
std::vector<std::uint64_t> triangulation_ids(const App& app) {
    std::vector<std::uint64_t> ids;
    for (const auto& t : app.datasets.triangulations) ids.push_back(t.id.value);
    return ids;
}

// Follows one real archive through the job, the install and the session record, and checks that a
// freshly opened project does not count as edited.
TEST(OpenProject, InstallsTheReferenceArchiveAsTheOneSavedDocument) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    OpenWorkspace ws;
    vantric::testing::LogCapture capture;
    App app;
    const fs::path path = fixtures / "omf" / "examples_pyramid_pyramid.omf";
    ASSERT_TRUE(open_path(app, path));

    // The size is asserted before projects[0] is used, and the streamed log lines give the reason
    // if the open was refused.
    ASSERT_EQ(app.session.projects.size(), 1u) << vantric::testing::joined_lines(capture.lines_containing("Could not open"));
    ASSERT_EQ(app.session.active_project, std::optional<std::size_t>(0));
    const model::ProjectDocument& document = app.session.projects[0];
    EXPECT_EQ(document.path, path);
    EXPECT_NE(document.document_number, 0u);
    EXPECT_EQ(document.design.name, "Pyramid");
    // The path leaves the opening list when the job ends. If it stayed there, a later open of the
    // same path would be taken for one still running.
    EXPECT_TRUE(app.session.opening_project_paths.empty());
    ASSERT_EQ(app.session.tracked_project_paths.size(), 1u);
    EXPECT_TRUE(paths_equal(app.session.tracked_project_paths[0], path));
    // Opening also writes the path to the session file on disk, not just to the tracked paths in
    // memory.
    EXPECT_NE(vantric::testing::read_file(ws.session_file()).find(path.string()), std::string::npos);

    // The surface is loaded, the line set is a design layer, and nothing counts as changed.
    ASSERT_EQ(app.datasets.triangulations.size(), 1u);
    EXPECT_EQ(app.datasets.triangulations[0].name, "Pyramid surface");
    // A surface counts as unchanged while its saved revision equals its current one, so the
    // install has to set both to the same value.
    EXPECT_EQ(app.datasets.triangulations[0].header.saved_revision, app.datasets.triangulations[0].header.revision);
    ASSERT_FALSE(document.design.layers.empty());
    EXPECT_FALSE(document.design.objects.empty());
    EXPECT_FALSE(project_has_unsaved_changes(app, document.document_number));
    ASSERT_TRUE(app.datasets.current_triangulation);
    EXPECT_EQ(*app.datasets.current_triangulation, app.datasets.triangulations[0].id);
    for (const auto& layer : document.design.layers) EXPECT_TRUE(document.loaded_layers.contains(layer.id));

    EXPECT_EQ(capture.lines_containing("Opened project 'Pyramid' from examples_pyramid_pyramid.omf").size(), 1u);
    // The reader's notices are logged with the file's name and kept for the rewrite question.
    for (const auto& notice : document.rewrite_warnings)
        EXPECT_FALSE(capture.lines_containing("examples_pyramid_pyramid.omf: " + notice).empty()) << notice;
    // Opening stores the notices but does not answer the question about rewriting the file; that
    // remains for a later step.
    EXPECT_FALSE(document.rewrite_confirmed);
}

// The archive repeats ids and names on purpose, for surfaces, layers and objects alike. The
// project must open with each clash resolved and still count as unchanged.
TEST(OpenProject, DatasetsKeepTheirStoredIdsUnlessAnEarlierOneTookThem) {
    OpenWorkspace ws;
    vantric::testing::LogCapture capture;
    const fs::path path = ws.dir / "site.omf";
    // Surface ids are 7, 7, 3 and none. Object 10 and layer 1 appear in both designs elements, and
    // object 11 is the hidden one.
    ProjectArchive()
        .name("  ")
        .crs("EPSG:32633", "m")
        .designs({LayerSpec{1, "Pit", {PointSpec{10, 1, {1, 2, 3}}, PointSpec{11, 1, {4, 5, 6}, true}}}})
        .designs({LayerSpec{1, "Pit", {PointSpec{10, 1, {7, 8, 9}}}}, LayerSpec{2, "Dump", {}}})
        .surface(SurfaceSpec{7, ""})
        .surface(SurfaceSpec{7, " "})
        .surface(SurfaceSpec{3, "Item"})
        .surface(SurfaceSpec{std::nullopt, "Ridge"})
        .write(path);
    App app;
    ASSERT_TRUE(open_path(app, path));
    ASSERT_EQ(app.session.projects.size(), 1u);
    const model::DesignDatabase& design = app.session.projects[0].design;

    // The ids are settled in file order. The first 7 is kept and moves the counter to 8, the
    // second 7 gets 8, the 3 is free and kept, and the surface without an id gets 9, which leaves
    // the counter at 10.
    EXPECT_EQ(triangulation_ids(app), (std::vector<std::uint64_t>{7, 8, 3, 9}));
    // Both blank names fall back to "Item" before the surface really called "Item" is reached, so
    // that one becomes "Item (3)". Earlier entries have precedence even when their name is a
    // fallback.
    EXPECT_EQ(triangulation_names(app), (std::vector<std::string>{"Item", "Item (2)", "Item (3)", "Ridge"}));
    EXPECT_EQ(app.datasets.next_ids.triangulation, 10u);
    // The first surface in the file becomes the current one, not the one with the lowest id.
    EXPECT_EQ(app.datasets.current_triangulation, model::TriangulationId{7});

    // A blank project name leaves the store named after the file; the console shows the name as read.
    EXPECT_EQ(design.name, "site");
    EXPECT_EQ(design.coordinate_reference_system, "EPSG:32633");
    EXPECT_EQ(design.units, "m");
    EXPECT_EQ(capture.lines_containing("Opened project '  ' from site.omf").size(), 1u);

    // The second designs element repeats layer 1 and object 10: they take fresh ids and the project opens.
    std::vector<std::string> names;
    for (const auto& l : design.layers) names.push_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Pit", "Pit (2)", "Dump"}));
    ASSERT_EQ(design.objects.size(), 3u);
    // Ids are compared without their document number, which differs from run to run. The repeated
    // object 10 receives 12, the next id after the highest one, 11.
    std::set<std::uint32_t> local_ids;
    for (const auto& o : design.objects) local_ids.insert(model::local_id(o.id()));
    EXPECT_EQ(local_ids, (std::set<std::uint32_t>{10, 11, 12}));
    EXPECT_EQ(design.hidden_objects.size(), 1u);
    // Fresh ids and changed names make the loaded project differ from its file, yet they are part
    // of the saved baseline and do not count as edits.
    EXPECT_FALSE(project_has_unsaved_changes(app, app.session.projects[0].document_number));
}

// Opens a, b and then a again, so that going back to a file already seen is shown to be a new
// install with a higher number.
TEST(OpenProject, EveryInstallGetsANewRuntimeIdAndEmptiesTheUndoHistory) {
    OpenWorkspace ws;
    const fs::path a = ws.dir / "a.omf", b = ws.dir / "b.omf";
    ProjectArchive().designs({LayerSpec{1, "Pit", {PointSpec{1, 1}}}}).surface(SurfaceSpec{1, "A"}).write(a);
    ProjectArchive().surface(SurfaceSpec{1, "B"}).write(b);
    App app;
    std::vector<std::uint32_t> numbers;
    for (const fs::path& path : {a, b, a}) {
        // An entry is pushed before each open, so an empty history afterwards is the work of the
        // install and not just the state of a new App.
        model::push_undo_entry(app.edit_history, model::EditRecord::AddObject{model::test::point(99, 1)});
        ASSERT_TRUE(open_path(app, path));
        ASSERT_EQ(app.session.projects.size(), 1u);
        numbers.push_back(app.session.projects[0].document_number);
        EXPECT_TRUE(app.edit_history.undo().empty());
        // The datasets of the replaced project went with it.
        ASSERT_EQ(app.datasets.triangulations.size(), 1u);
        EXPECT_EQ(app.datasets.triangulations[0].name, path == b ? "B" : "A");
    }
    EXPECT_LT(numbers[0], numbers[1]);
    EXPECT_LT(numbers[1], numbers[2]);
    // The layer and object ids carry the new document number.
    EXPECT_EQ(model::document_number_of(app.session.projects[0].design.layers[0].id), numbers[2]);
}

// The document number is part of every layer and object id, so a number used twice could let old
// ids match objects of another project. Running out must therefore refuse the open.
TEST(OpenProject, ARuntimeIdIsNeverGivenTwiceEvenWhenTheCounterIsUsedUp) {
    vantric::testing::LogCapture capture("vantric::activity=info");
    OpenWorkspace ws;
    const fs::path a = ws.dir / "a.omf", b = ws.dir / "b.omf";
    ProjectArchive().surface(SurfaceSpec{1, "A"}).write(a);
    ProjectArchive().surface(SurfaceSpec{1, "B"}).write(b);
    App app;
    // Two numbers are left: the first open takes 0xFFFFFFFE and the second 0xFFFFFFFF. The third
    // must not wrap around to 0.
    app.session.next_document_number = 0xFFFF'FFFEu;
    ASSERT_TRUE(open_path(app, a));
    ASSERT_TRUE(open_path(app, b));
    EXPECT_EQ(app.session.projects[0].document_number, 0xFFFF'FFFFu);
    // No number is left: the open is refused and the loaded project stays, with its datasets.
    ASSERT_TRUE(open_path(app, a));
    ASSERT_EQ(app.session.projects.size(), 1u);
    EXPECT_EQ(app.session.projects[0].document_number, 0xFFFF'FFFFu);
    // The number is checked before the loaded project is given up, so surface B is still there
    // after the refusal.
    EXPECT_EQ(triangulation_names(app), (std::vector<std::string>{"B"}));
    EXPECT_EQ(capture.lines_containing("Could not open project a.omf: Every project number of this run has been used").size(), 1u);
}

// Each failure happens while another project is open, which shows that the old document is not
// removed until the new one has been read.
TEST(OpenProject, AFailedReadIsReportedAndTheOpenProjectStays) {
    OpenWorkspace ws;
    const fs::path good = ws.dir / "good.omf";
    ProjectArchive().surface(SurfaceSpec{1, "Kept"}).write(good);
    vantric::testing::write_file(ws.dir / "garbage.omf", "not an archive at all");
    fs::create_directories(ws.dir / "folder.omf");

    struct Case {
        fs::path path;
        std::string message;
    };
    // The three basic cases fail at different points: the file does not exist, it exists but is no
    // archive, or the path is a directory with the right extension.
    std::vector<Case> cases{
        {ws.dir / "missing.omf", "read " + (ws.dir / "missing.omf").string() + ": No such file or directory"},
        {ws.dir / "garbage.omf", "open OMF archive"},
        {ws.dir / "folder.omf", "read " + (ws.dir / "folder.omf").string()},
    };
    // These cases need the shared fixtures and are added when that folder is found; the three
    // above run either way.
    if (auto fixtures = vantric::testing::shared_fixtures_dir()) {
        cases.push_back({*fixtures / "omf" / "tests_omf1_test_proj.omf", "This is an OMF 1 file"});
        cases.push_back({*fixtures / "omf" / "omf-python_tests_data_missing_parquet.omf", ""});
    }
    App app;
    ASSERT_TRUE(open_path(app, good));
    const std::uint32_t number = app.session.projects[0].document_number;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        // A new capture for each case lets the count of exactly one message refer to that case
        // alone.
        vantric::testing::LogCapture capture;
        ASSERT_TRUE(open_path(app, c.path));
        const auto lines = capture.lines_containing("Could not open " + c.path.string() + ": ");
        ASSERT_EQ(lines.size(), 1u) << vantric::testing::joined_lines(capture.lines());
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("\"source_target\":\"Vantric::app::commands::file\""), std::string::npos);
        EXPECT_TRUE(app.session.opening_project_paths.empty());
        ASSERT_EQ(app.session.projects.size(), 1u);
        // An unchanged number proves that the old project was kept in place and not installed a
        // second time.
        EXPECT_EQ(app.session.projects[0].document_number, number);
        EXPECT_EQ(triangulation_names(app), (std::vector<std::string>{"Kept"}));
    }
}

// The read succeeds here and the refusal comes from checking the store, a later stage than in the
// failed reads.
TEST(OpenProject, ARefusedDesignStoreLeavesTheOpenProjectUntouched) {
    OpenWorkspace ws;
    const fs::path good = ws.dir / "good.omf";
    ProjectArchive().designs({LayerSpec{1, "Pit", {PointSpec{1, 1}}}}).surface(SurfaceSpec{4, "Kept"}).write(good);
    App app;
    ASSERT_TRUE(open_path(app, good));
    const std::uint32_t number = app.session.projects[0].document_number;
    // The number alone would not show a partly changed design, so the content is hashed as well
    // before the attempt.
    const std::uint64_t content = model::hash_project_content(app.session.projects[0]);

    // The import is built in memory and bad.omf is never written, because the apply step is called
    // directly. The NAN given to the point is what makes the store invalid.
    formats::omf_project::OmfProjectImport bad;
    bad.name = "Bad";
    bad.warnings = {"Project author is not retained"};
    bad.designs.push_back(model::test::store_with({model::test::layer(1, "Pit")}, {model::test::point(1, 1, NAN)}));
    vantric::testing::LogCapture capture;
    EXPECT_FALSE(apply_opened_project(app, ws.dir / "bad.omf", "bad.omf", std::move(bad), false));
    const auto lines = capture.lines_containing("Could not open project bad.omf: invalid project document: ");
    ASSERT_EQ(lines.size(), 1u) << capture.lines().size();
    // The notices are reported even so.
    EXPECT_EQ(capture.lines_containing("bad.omf: Project author is not retained").size(), 1u);
    ASSERT_EQ(app.session.projects.size(), 1u);
    EXPECT_EQ(app.session.projects[0].document_number, number);
    EXPECT_EQ(model::hash_project_content(app.session.projects[0]), content);
    EXPECT_EQ(triangulation_names(app), (std::vector<std::string>{"Kept"}));
}

// Planning works on a list of ids and a counter, with no App involved, so a shortage is known
// before any dataset is replaced.
TEST(OpenProject, StoredIdsThatLeaveNoFreshIdAreRefusedBeforeAnythingChanges) {
    std::uint64_t counter = 1;
    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    // The 5 is kept and moves the counter to 6. The missing id gets 6, the repeated 5 gets 7, and
    // the highest value is kept as stored.
    auto ids = plan_stable_dataset_ids({5, std::nullopt, 5, top}, counter, "triangulation");
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (std::vector<std::uint64_t>{5, 6, 7, top}));
    // The counter stops at the highest value; adding one would wrap it to 0 and lead to ids being
    // handed out again.
    EXPECT_EQ(counter, top);
    std::uint64_t saturated = 1;
    // The stored id is already the highest possible, so there is no fresh id after it for the
    // datasets without one.
    auto none_left = plan_stable_dataset_ids({top, std::nullopt, std::nullopt}, saturated, "triangulation");
    ASSERT_FALSE(none_left);
    EXPECT_EQ(none_left.error().chain(), "No triangulation id is left: every id has been handed out");
    // On failure the caller's counter keeps its old value, so a refused open uses up no ids.
    EXPECT_EQ(saturated, 1u);
}

// Two guards are covered: one compares paths by what they point to and not by their spelling, the
// other refuses a switch while an open is running.
TEST(SwitchProject, ActivatingTheActivePathDoesNothingAndARunningOpenBlocksOthers) {
    OpenWorkspace ws;
    const fs::path a = ws.dir / "a.omf", b = ws.dir / "b.omf";
    ProjectArchive().surface(SurfaceSpec{1, "A"}).write(a);
    ProjectArchive().surface(SurfaceSpec{1, "B"}).write(b);
    App app;
    ASSERT_TRUE(open_path(app, a));
    const std::uint32_t number = app.session.projects[0].document_number;

    using K = CommandKind;
    // The extra "." names the same file as the active project, so the command succeeds without
    // queuing a job.
    ASSERT_TRUE(execute_command(app, Command(K::ActivateProject, payload::ProjectPath{ws.dir / "." / "a.omf"})));
    EXPECT_TRUE(app.jobs.completions.empty());

    // A second open of a path that is opening starts nothing; a switch waits for every running open.
    start_project_open_job(app, b, opening_project_label);
    start_project_open_job(app, ws.dir / "./b.omf", opening_project_label);
    EXPECT_EQ(app.jobs.completions.size(), 1u);
    // The file c.omf does not exist, but the error is about waiting: the running open is checked
    // before the target is read.
    auto refused = execute_command(app, Command(K::ActivateProject, payload::ProjectPath{a.parent_path() / "c.omf"}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(), "Wait for the project to finish opening");
    ASSERT_TRUE(poll_open_until_done(app));
    EXPECT_EQ(triangulation_names(app), (std::vector<std::string>{"B"}));
    EXPECT_GT(app.session.projects[0].document_number, number);

    // A is no longer the active project, so the same kind of command that did nothing before now
    // starts a real open.
    ASSERT_TRUE(execute_command(app, Command(K::ActivateProject, payload::ProjectPath{a})));
    ASSERT_TRUE(poll_open_until_done(app));
    EXPECT_EQ(triangulation_names(app), (std::vector<std::string>{"A"}));
}

// Goes through the confirmation twice, once cancelled and once discarded, to show that the switch
// is held in between and neither lost nor started early.
TEST(SwitchProject, UnsavedChangesHoldTheSwitchUntilTheyAreDiscarded) {
    OpenWorkspace ws;
    const fs::path a = ws.dir / "a.omf", b = ws.dir / "b.omf";
    ProjectArchive().designs({LayerSpec{1, "Pit", {PointSpec{1, 1}}}}).write(a);
    ProjectArchive().surface(SurfaceSpec{1, "B"}).write(b);
    App app;
    ASSERT_TRUE(open_path(app, a));
    // This reference points into the session's project list, so it is used just until the switch
    // replaces that project; later checks read the session again.
    model::ProjectDocument& document = app.session.projects[0];
    // The new point needs an id stamped with this document's number, like the loaded ones. Its
    // layer id is taken from the installed design and already carries it.
    model::upsert_design_object(document.design,
                                model::test::point(model::with_document_number(model::ObjectId{5}, document.document_number).value,
                                                   document.design.layers[0].id.value));
    // Without an unsaved change the switch would start at once and there would be no dialog to
    // test, so this is asserted first.
    ASSERT_TRUE(project_has_unsaved_changes(app, document.document_number));

    using K = CommandKind;
    ASSERT_TRUE(execute_command(app, Command(K::ActivateProject, payload::ProjectPath{b})));
    // No job may be queued while the question is open; the requested switch is kept as the held
    // operation instead.
    EXPECT_TRUE(app.jobs.completions.empty());
    EXPECT_TRUE(app.dialogs.replace_dialog_open);
    ASSERT_TRUE(app.exit_flow.held_replace_operation);

    // Cancelling drops the held operation as well as the dialog, so the switch cannot start later
    // by itself, and the edited design keeps both points.
    ASSERT_TRUE(execute_command(app, Command(K::CancelReplaceProject)));
    EXPECT_FALSE(app.exit_flow.held_replace_operation);
    EXPECT_FALSE(app.dialogs.replace_dialog_open);
    EXPECT_TRUE(app.jobs.completions.empty());
    EXPECT_EQ(app.session.projects[0].design.objects.size(), 2u);

    ASSERT_TRUE(execute_command(app, Command(K::ActivateProject, payload::ProjectPath{b})));
    // Discarding releases the held switch, which then runs as an ordinary open job and has to be
    // polled like any other.
    ASSERT_TRUE(execute_command(app, Command(K::DiscardAndReplaceProject)));
    EXPECT_FALSE(app.exit_flow.held_replace_operation);
    ASSERT_TRUE(poll_open_until_done(app));
    EXPECT_EQ(triangulation_names(app), (std::vector<std::string>{"B"}));
}

}  // namespace
}  // namespace vantric::app::commands::projects
