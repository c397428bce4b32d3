// The Import dialog's chosen files: stored for the kind they were chosen for, a CSV block model pre-read into
// its column mapping, every drill-hole CSV file read whole, and what could not be read shown in the dialog.
#include "app/commands/projects/import_sources.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/commands/dispatch.h"
#include "app/commands/projects/file_operations.h"
#include "app/project_session.h"
#include "app/ui/dialogs/csv_column_mapping.h"
#include "app/ui/dialogs/import_dialog.h"
#include "job_waiting.h"
#include "logging/log_capture.h"
#include "support/test_support.h"

namespace vantric::app::commands::projects {
namespace {

namespace fs = std::filesystem;
namespace op = file_operations;
using model::drill_hole::CsvColumnRole;
using model::drill_hole::CsvFilePurpose;

// Runs the import dialog's file operation without any file dialog and looks at the state it leaves
// behind.
struct Sources : ::testing::Test {
    // Asserts success for every choice, bad files included: a file that can't be read is reported
    // in source_error and does not make the operation fail.
    void choose(std::vector<fs::path> paths, ImportFileKind kind) {
        ASSERT_TRUE(execute_file_operation(app, op::SetImportSources{std::move(paths), kind}));
    }
    // A read-only view for the checks. The bundle test takes its own writable reference, since it
    // plays the user's part in the dialog.
    const ImportDialogState& dialog() const { return app.dialogs.import_dialog; }

    // app is declared last and so destroyed first, while the directories and the log capture still
    // exist.
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
    vantric::testing::LogCapture capture;
    App app;
};

TEST_F(Sources, DrillHoleFilesAreReadWholeOrTheBundleIsDroppedWithTheFirstFilesReason) {
    // The spaces around East are deliberate: they are checked as part of the stored header further
    // down.
    vantric::testing::write_file(dir / "collar.csv", "HoleID, East ,North\nH1,1,2\nH2,3,4\n");
    // Headers are compared without outer spaces and without regard to case, so "from" clashes with
    // "FROM" and " Depth " with "depth". One blank among named headers counts as an invalid
    // header, while a row of blanks only counts as having no columns. The byte \xff can't occur in
    // UTF-8.
    const std::vector<std::pair<std::string, std::string>> refused{
        {"HoleID,from,FROM\nH1,0,1\n", "CSV headers must be nonblank and unique"},
        {" , \nH1,1\n", "CSV header has no columns"},
        {"HoleID,,to\n", "CSV headers must be nonblank and unique"},
        {"HoleID, Depth ,depth\n", "CSV headers must be nonblank and unique"},
        {"", "CSV file is empty"},
        {"HoleID,\xff\n", "CSV file must be UTF-8"},
    };
    for (const auto& [text, message] : refused) {
        SCOPED_TRACE(message);
        // The bad file stands between a good one and one that does not exist. Getting its message,
        // and not the one for a missing file, shows that reading stops at the first failure.
        vantric::testing::write_file(dir / "second.csv", text);
        choose({dir / "collar.csv", dir / "second.csv", dir / "never read.csv"}, ImportFileKind::DrillholeCsv);
        EXPECT_TRUE(dialog().drill_hole_files.empty()) << "the files read before go too";
        EXPECT_EQ(dialog().source_error, message);
        // The choice itself is kept: all three paths stay listed although none of their contents
        // do.
        EXPECT_EQ(dialog().sources.size(), 3u);
        EXPECT_EQ(dialog().source_format, ImportFileKind::DrillholeCsv);
    }
    // For a file that can't be opened the dialog shows the system's own error text.
    choose({dir / "missing.csv"}, ImportFileKind::DrillholeCsv);
    EXPECT_EQ(dialog().source_error, "No such file or directory");

    // A good choice after a bad one clears the message; headers and rows are kept as written.
    choose({dir / "collar.csv"}, ImportFileKind::DrillholeCsv);
    EXPECT_FALSE(dialog().source_error);
    ASSERT_EQ(dialog().drill_hole_files.size(), 1u);
    // Refers into the dialog's state, so it must not be used after another choose().
    const DrillHoleCsvChoice& choice = dialog().drill_hole_files[0];
    EXPECT_EQ(choice.file.path, (dir / "collar.csv").string());
    EXPECT_EQ(choice.file.purpose, CsvFilePurpose::Unassigned);
    // One default role for each of the three headers, so later code can index the roles by column.
    EXPECT_EQ(choice.file.roles, std::vector<CsvColumnRole>(3));
    // Trimming is used only to compare headers; the stored text keeps its spaces.
    EXPECT_EQ(choice.headers, (std::vector<std::string>{"HoleID", " East ", "North"}));
    EXPECT_EQ(choice.rows, (std::vector<std::vector<std::string>>{{"H1", "1", "2"}, {"H2", "3", "4"}}));
    // Bad files are a matter for the dialog, so none of the choices above was logged as a failed
    // action.
    EXPECT_TRUE(capture.lines_containing("File dialog action failed").empty());
}

TEST_F(Sources, ABlockModelChoiceIsPreReadAndOtherKindsAreOnlyStored) {
    // An empty choice gets a message of its own instead of leaving the dialog blank.
    choose({}, ImportFileKind::CsvBlockModel);
    EXPECT_EQ(dialog().source_error, "Choose a CSV block-model file");
    // The quote before y is never closed. The header line counts as row 1 in the message.
    vantric::testing::write_file(dir / "bad.csv", "x,\"y\n");
    choose({dir / "bad.csv"}, ImportFileKind::CsvBlockModel);
    EXPECT_FALSE(dialog().block_model_mapping);
    EXPECT_EQ(dialog().source_error, "CSV row 1 has an unterminated quoted field");

    vantric::testing::write_file(dir / "model.csv", "x,y,z,dx,dy,dz,rock\n1,2,3,1,1,1,ox\n");
    // Only the first file is read ahead: the broken second one causes no error.
    choose({dir / "model.csv", dir / "bad.csv"}, ImportFileKind::CsvBlockModel);
    EXPECT_FALSE(dialog().source_error);
    ASSERT_TRUE(dialog().block_model_mapping);
    // The last column is rock, whose only value is the text "ox", so it is proposed as a category.
    EXPECT_EQ(dialog().block_model_mapping->roles.back(), formats::block_model_csv::BlockModelColumnRole::Category);

    // Another kind replaces the sources and leaves the mappings to their own kinds.
    choose({dir / "a.tif", dir / "b.tif"}, ImportFileKind::GeoTiff);
    // Neither file exists, yet both paths are stored without an error, because this kind is not
    // read when it is chosen.
    EXPECT_EQ(dialog().sources, (std::vector<fs::path>{dir / "a.tif", dir / "b.tif"}));
    EXPECT_EQ(dialog().source_format, ImportFileKind::GeoTiff);
    EXPECT_TRUE(dialog().block_model_mapping);
}

// A bundle written by Python's csv module, chosen, given purposes in the dialog (the roles as the dialog
// guesses them), imported with the command the dialog builds, and compared with what Python wrote.
TEST_F(Sources, AChosenDrillHoleBundleImportsWithTheRolesTheDialogGuesses) {
    install_opened_project(app, model::ProjectDocument{});
    // The hole column is spelled in three ways (Hole ID, HOLE_ID, hole-id), so the guess has to
    // recognise each of them for the files to be joined.
    const auto wrote = vantric::testing::run_python_script(
        "import csv, sys\n"
        "d = sys.argv[1]\n"
        "def put(name, rows):\n"
        "    with open(d + '/' + name, 'w', newline='') as f: csv.writer(f).writerows(rows)\n"
        "put('collar.csv', [['Hole ID', 'Easting', 'Northing', 'RL'], ['DH1', 100, 200, 50], ['DH2', 110, 200, 60]])\n"
        "put('survey.csv', [['HOLE_ID', 'Depth', 'Azimuth', 'Dip'], ['DH1', 0, 90, -60], ['DH2', 0, 0, -90]])\n"
        "put('assays.csv', [['hole-id', 'From', 'To', 'Au (g/t)'], ['DH1', 0, 10, 1.5], ['DH1', 10, 20, 2.5], ['DH2', 0, 5, 0.1]])\n",
        {.arguments = {dir.path().string()}, .errors = vantric::testing::PythonErrors::Left});
    ASSERT_EQ(wrote.status, 0) << wrote.out;

    choose({dir / "collar.csv", dir / "survey.csv", dir / "assays.csv"}, ImportFileKind::DrillholeCsv);
    ImportDialogState& state = app.dialogs.import_dialog;
    ASSERT_EQ(state.drill_hole_files.size(), 3u) << state.source_error.value_or("");
    // Matched to the files by position, so the order has to be that of the choose() call above.
    const CsvFilePurpose purposes[] = {CsvFilePurpose::Collar, CsvFilePurpose::Survey, CsvFilePurpose::Interval};
    // The operation filled in source_format; format is a separate field, which the test sets
    // before it asks for the command.
    state.format = ImportFileKind::DrillholeCsv;
    EXPECT_FALSE(ui::dialogs::import_command(state)) << "no purpose yet";
    // The purpose is set before the roles because each guess depends on both the purpose and the
    // header.
    for (std::size_t f = 0; f < 3; ++f) {
        auto& choice = state.drill_hole_files[f];
        choice.file.purpose = purposes[f];
        for (std::size_t c = 0; c < choice.headers.size(); ++c)
            choice.file.roles[c] = ui::dialogs::guess_drill_hole_column_role(purposes[f], choice.headers[c]);
    }
    auto command = ui::dialogs::import_command(state);
    ASSERT_TRUE(command);
    ASSERT_TRUE(execute_command(app, std::move(*command)));
    ASSERT_TRUE(test::finish_job_completions(app, std::chrono::seconds(30)));

    // The three files make one data set, not three.
    ASSERT_EQ(app.datasets.drill_holes.size(), 1u) << capture.lines_containing("drill").size();
    const auto& holes = app.datasets.drill_holes[0];
    // Made from the first file's name without its extension and the number of other files.
    EXPECT_EQ(holes.name, "collar + 2 files");
    ASSERT_EQ(holes.hole_count(), 2u);
    // Easting, Northing and RL become x, y and z, so the row 100, 200, 50 arrives unchanged.
    EXPECT_EQ(holes.dataset->holes[0].collar, (model::Vec3{100, 200, 50}));
    EXPECT_EQ(holes.dataset->holes[1].collar, (model::Vec3{110, 200, 60}));
}

}  // namespace
}  // namespace vantric::app::commands::projects
