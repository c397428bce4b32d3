// The Import and Export dialogs driven through synthetic input: what each format shows, which command each
// button pushes (and when it pushes none), the column mapping of the two CSV imports, and the choosers of the
// Export dialog with their default picks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "app/ui/dialogs/csv_column_mapping.h"
#include "app/ui/dialogs/export_dialog.h"
#include "app/ui/dialogs/import_dialog.h"
#include "app/ui/dialogs/modal_dialogs.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::dialogs {
namespace {

namespace fs = std::filesystem;
namespace payload = commands::payload;
using commands::Command;
using K = commands::CommandKind;
using F = ImportFileKind;
using Kind = CsvColumnRole::Kind;
using vantric::testing::UiHarness;
namespace tk = vantric::ui::toolkit;

// Holds the state the dialogs read and the queue they push into. Nothing here executes or drains
// the commands, so they pile up until a test clears them, and each size check counts what was
// pushed since the last clear.
struct ImportExportHost {
    App app;
    ProjectOverview overview;
    std::vector<Command> commands;
    UiHarness ui;

    // The returned callable captures this, so the host must stay in place while a frame runs. It
    // reads the members afresh on each frame, which lets a test change app or overview directly
    // and see the result after the next frame.
    UiHarness::Builder build() {
        return [this](tk::Region& root) { show_modal_dialogs(root, app, overview, commands); };
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) ui.frame(build());
    }
    // State written directly by a test reaches the drawn text only once frames have run, so call
    // this between such a write and a text check.
    void settle() { frames(4); }
    // How often the text is drawn, counting each occurrence within a line.
    std::size_t count_text(std::string_view text) const {
        // The search resumes after the whole match, so overlapping matches count once: "aa" in
        // "aaaa" gives 2. The text must not be empty, because the search advances by its length. A
        // text split over two runs is not counted.
        std::size_t count = 0;
        for (const auto& run : ui.texts())
            for (auto at = run.text.find(text); at != std::string::npos; at = run.text.find(text, at + text.size())) ++count;
        return count;
    }
    bool click(std::string_view caption) { return ui.click_text(caption, build()); }
    // A combo box's popup is laid out in the frame after the click and drawn in the one after that.
    bool open_popup(std::string_view caption) {
        if (!click(caption)) return false;
        frames(2);
        return true;
    }
    void press(tk::Key key) { ui.press_key(key, build()); }
    // Whether the text is drawn within the side margins of the window that draws `in_window`.
    bool within_margins(std::string_view in_window, std::string_view text) const {
        // Only the horizontal extent is checked. With a window from 100 to 500 the text must lie
        // between 108 and 492. If the window or the text was not drawn, the answer is false rather
        // than a failure of its own.
        const auto box = ui.drawn_box(in_window);
        const auto rect = ui.find_text(text);
        return box && rect && rect->left() >= box->left() + 8.0f && rect->right() <= box->right() - 8.0f;
    }
    ImportDialogState& import() { return app.dialogs.import_dialog; }
    // Sources count only together with the format they were chosen for, so both are set in one
    // step. The format on show is a separate field and stays as it was; a test that wants to see
    // these files sets that too.
    void choose(F kind, std::vector<fs::path> paths) {
        import().source_format = kind;
        import().sources = std::move(paths);
    }
};

ProjectSummary summary_of(std::string name, std::uint32_t number, bool active, std::vector<LayerSummary> layers = {}) {
    ProjectSummary p;
    p.name = std::move(name);
    p.document_number = number;
    p.is_active = active;
    p.layers = std::move(layers);
    return p;
}

// The dialog keeps two formats: the one shown, and the one its sources belong to. This test moves
// them apart and together again, and expects an import to be possible only while they agree.
TEST(ImportDialog, OpensOnOmfAndImportsOnlyWhatWasChosenForTheFormatShown) {
    ImportExportHost h;
    h.overview.projects.push_back(summary_of("Pit", 1, true));
    h.app.dialogs.import_dialog_open = true;
    h.settle();
    EXPECT_EQ(h.import().format, F::OpenMiningFormat);
    EXPECT_TRUE(h.ui.has_text("Import Open Mining Format"));
    EXPECT_TRUE(h.ui.has_text("No .omf chosen"));
    EXPECT_TRUE(h.within_margins("Import Open Mining Format", "Choose...")) << "the right-hand column is not cut";
    // The click itself succeeds on a disabled button, because it only needs the caption to be
    // found. The empty command list is what proves that the button did nothing.
    ASSERT_TRUE(h.click("Import"));
    EXPECT_TRUE(h.commands.empty()) << "nothing chosen: Import is disabled";

    // Files chosen for DXF are hidden under OBJ and shown again under DXF.
    h.import().format = F::Dxf;
    h.choose(F::Dxf, {"/data/site plan.dxf"});
    h.settle();
    EXPECT_TRUE(h.ui.has_text("site plan.dxf"));
    EXPECT_TRUE(h.ui.has_text("Add to project:"));
    EXPECT_TRUE(h.ui.has_text("Pit"));
    ASSERT_TRUE(h.click("Wavefront OBJ (.obj)"));
    EXPECT_EQ(h.import().format, F::WavefrontObj);
    EXPECT_TRUE(h.ui.has_text("No file chosen"));
    h.press(tk::Key::Enter);
    EXPECT_TRUE(h.commands.empty());
    EXPECT_TRUE(h.app.dialogs.import_dialog_open) << "Enter with Import disabled leaves the dialog open";
    // Going back to DXF is enough to enable Import again. The path chosen earlier was kept while
    // OBJ was shown, so it is not chosen a second time.
    ASSERT_TRUE(h.click("Drawing Exchange Format (.dxf)"));
    ASSERT_TRUE(h.click("Import"));
    ASSERT_EQ(h.commands.size(), 1u);
    EXPECT_EQ(h.commands[0].kind(), K::ImportDxf);
    EXPECT_EQ(h.commands[0].get<payload::Paths>().paths, (std::vector<fs::path>{"/data/site plan.dxf"}));
    EXPECT_FALSE(h.app.dialogs.import_dialog_open);
    EXPECT_EQ(h.import().sources.size(), 1u) << "a successful import leaves the sources in place";
}

TEST(ImportDialog, ChooseAsksForTheFormatsFilesAndSeveralFilesGoInOneCommand) {
    ImportExportHost h;
    h.app.dialogs.import_dialog_open = true;
    h.import().format = F::GeoTiff;
    h.settle();
    ASSERT_TRUE(h.click("Choose..."));
    ASSERT_EQ(h.commands.size(), 1u);
    EXPECT_EQ(h.commands[0].kind(), K::ChooseImportFiles);
    EXPECT_EQ(h.commands[0].get<payload::ImportChoice>().choice, 11);
    EXPECT_TRUE(h.app.dialogs.import_dialog_open);
    // Choosing only pushes a request and leaves the dialog open. The request is dropped here so
    // that the next size check counts the import alone.
    h.commands.clear();

    // No file chooser runs in this test, so the chosen files are written into the dialog state by
    // hand.
    h.choose(F::GeoTiff, {"/a.tif", "/b.tif", "/c.tiff"});
    h.settle();
    EXPECT_TRUE(h.ui.has_text("3 files selected"));
    h.press(tk::Key::Enter);
    ASSERT_EQ(h.commands.size(), 1u);
    EXPECT_EQ(h.commands[0].kind(), K::ImportRaster);
    EXPECT_EQ(h.commands[0].get<payload::Paths>().paths.size(), 3u);

    // Default forgets this format's sources; Escape closes without a command.
    h.commands.clear();
    // A successful import closes the dialog but keeps its sources. Reopening it therefore gives
    // Default three files to forget.
    h.app.dialogs.import_dialog_open = true;
    h.settle();
    ASSERT_TRUE(h.click("Default"));
    EXPECT_TRUE(h.import().sources.empty());
    EXPECT_EQ(h.import().source_format, F::AnyFile);
    EXPECT_TRUE(h.app.dialogs.import_dialog_open);
    h.press(tk::Key::Escape);
    EXPECT_FALSE(h.app.dialogs.import_dialog_open);
    EXPECT_TRUE(h.commands.empty());
}

// Follows one mapping from no file, through a mapping that lacks a role, to a valid one, and
// checks that Import pushes nothing until the last stage.
TEST(ImportDialog, ABlockModelMappingIsEditedInItsGridAndImportedOnlyWhenValid) {
    ImportExportHost h;
    h.app.dialogs.import_dialog_open = true;
    h.import().format = F::CsvBlockModel;
    h.settle();
    EXPECT_TRUE(h.ui.has_wrapped_text("Choose a CSV file to map its columns."));

    using R = BlockRole;
    h.choose(F::CsvBlockModel, {"/data/model.csv"});
    // Headers, row cells and roles run in parallel, seven of each. The "size" column starts as
    // Value, so dz is the single role missing and the message reports 0 selected.
    h.import().block_model_mapping = formats::block_model_csv::CsvPreview{
        {"x", "y", "z", "dx", "dy", "size", "Au"}, {{"1", "2", "3", "1", "1", "1", "0.5"}},
        {R::X, R::Y, R::Z, R::DX, R::DY, R::Value, R::Value}};
    h.settle();
    EXPECT_TRUE(h.ui.has_text("Column mapping"));
    // Seven columns are wider than the body: the grid scrolls instead of squeezing its columns.
    const auto first = h.ui.find_text("x"), second = h.ui.find_text("y");
    ASSERT_TRUE(first && second);
    EXPECT_GE(second->left() - first->left(), 110.0f);
    EXPECT_TRUE(h.ui.has_text("Select exactly one 'dz' column (currently selected 0)"));
    ASSERT_TRUE(h.click("Import"));
    EXPECT_TRUE(h.commands.empty());

    // The sixth column's chooser (the first "Value" shown) becomes dz.
    ASSERT_TRUE(h.open_popup("Value"));
    ASSERT_TRUE(h.click("dz"));
    EXPECT_EQ(h.import().block_model_mapping->roles[5], R::DZ);
    EXPECT_FALSE(h.ui.has_text("Select exactly one"));
    ASSERT_TRUE(h.click("Import"));
    ASSERT_EQ(h.commands.size(), 1u);
    EXPECT_EQ(h.commands[0].kind(), K::ImportCsvBlockModel);
    // This refers into the first command, so the command list must not change while it is in use.
    const auto& source =
        std::get<model::block_model::CsvBlockModelSource>(h.commands[0].get<payload::BlockModelCsv>().source);
    EXPECT_EQ(source.path, "/data/model.csv");
    // One number per column, in file order. The sixth, 9, is the column just changed to dz, and
    // the 0 after it is the "Au" column, still a Value.
    EXPECT_EQ(source.column_roles, (std::vector<std::uint8_t>{4, 5, 6, 7, 8, 9, 0}));
}

// Both files get the same headers on purpose, so any difference in the guessed roles comes from
// the purpose picked for each file.
TEST(ImportDialog, ADrillHoleBundleNeedsAPurposeForEveryFileAndGuessesRolesFromHeaders) {
    ImportExportHost h;
    h.app.dialogs.import_dialog_open = true;
    h.import().format = F::DrillholeCsv;
    h.choose(F::DrillholeCsv, {"/d/assays.csv", "/d/collar.csv"});
    for (const auto* name : {"/d/assays.csv", "/d/collar.csv"}) {
        DrillHoleCsvChoice choice;
        choice.file.path = name;
        choice.headers = {"HOLE_ID", "From", "To", "Au (g/t)"};
        // One role per header, all at their default, which the grid shows as "Unmapped".
        choice.file.roles.assign(4, CsvColumnRole{});
        for (int r = 0; r < 10; ++r) choice.rows.push_back({"H" + std::to_string(r), "0", "1", "0.5"});
        h.import().drill_hole_files.push_back(std::move(choice));
    }
    h.settle();
    // Two files of four columns each give 8 unmapped choosers.
    EXPECT_EQ(h.count_text("Unmapped"), 8u);
    EXPECT_TRUE(h.ui.has_text("H2"));
    EXPECT_FALSE(h.ui.has_text("H3")) << "three preview rows at most";
    ASSERT_TRUE(h.click("Import"));
    EXPECT_TRUE(h.commands.empty());

    // The first file's purpose chooser: Interval guesses every column.
    ASSERT_TRUE(h.open_popup("Choose purpose…"));
    // Picking a purpose fills in the roles from the headers at once. "Au (g/t)" matches no fixed
    // Interval role, so it becomes an attribute that keeps the header as its name.
    ASSERT_TRUE(h.click("Interval"));
    const auto& roles = h.import().drill_hole_files[0].file.roles;
    EXPECT_EQ(roles, (std::vector<CsvColumnRole>{CsvColumnRole::of(Kind::Dhid), CsvColumnRole::of(Kind::From),
                                                 CsvColumnRole::of(Kind::To), CsvColumnRole::named("Au (g/t)")}));
    ASSERT_TRUE(h.click("Import"));
    EXPECT_TRUE(h.commands.empty()) << "the second file still has no purpose";
    // The first file now shows its own purpose, so the first match for this caption is the second
    // file's chooser.
    ASSERT_TRUE(h.open_popup("Choose purpose…"));
    // Under Collar the same headers yield just the hole id. From, To and the grade column stay at
    // the default role, and the import is still accepted.
    ASSERT_TRUE(h.click("Collar"));
    EXPECT_EQ(h.import().drill_hole_files[1].file.roles,
              (std::vector<CsvColumnRole>{CsvColumnRole::of(Kind::Dhid), {}, {}, {}}));
    ASSERT_TRUE(h.click("Import"));
    ASSERT_EQ(h.commands.size(), 1u);
    EXPECT_EQ(h.commands[0].kind(), K::ImportDrillHoles);
    const auto& bundle = std::get<model::drill_hole::CsvSource>(h.commands[0].get<payload::DrillHoleImport>().source);
    // The label takes the first file's name without its extension and the number of the others: 2
    // files give "+ 1 files".
    EXPECT_EQ(bundle.label, "assays + 1 files");
    ASSERT_EQ(bundle.files.size(), 2u);
    EXPECT_EQ(bundle.files[1].purpose, CsvFilePurpose::Collar);
}

TEST(CsvColumnMapping, RoleGuessesAndMappingRules) {
    struct Guess {
        CsvFilePurpose purpose;
        const char* header;
        CsvColumnRole role;
    };
    // Case, outer spaces and separators do not matter, so "Hole ID" and "hole-id" both match, but
    // the whole name must: "eastings" and "depth_m" are ignored. The purpose decides as well,
    // since HOLE_ID is ignored while no purpose is assigned.
    const std::vector<Guess> guesses{
        {CsvFilePurpose::Collar, "Hole ID", CsvColumnRole::of(Kind::Dhid)},
        {CsvFilePurpose::Survey, "hole-id", CsvColumnRole::of(Kind::Dhid)},
        {CsvFilePurpose::Collar, "Easting", CsvColumnRole::of(Kind::East)},
        {CsvFilePurpose::Collar, "eastings", CsvColumnRole::of(Kind::Ignore)},
        {CsvFilePurpose::Collar, "RL", CsvColumnRole::of(Kind::Elevation)},
        {CsvFilePurpose::Survey, "depth_m", CsvColumnRole::of(Kind::Ignore)},
        {CsvFilePurpose::Survey, "Bearing", CsvColumnRole::of(Kind::Azimuth)},
        {CsvFilePurpose::Survey, "Inclination", CsvColumnRole::of(Kind::Dip)},
        {CsvFilePurpose::Interval, " Cu % ", CsvColumnRole::named("Cu %")},
        {CsvFilePurpose::ExplicitSegments, "Start_X", CsvColumnRole::of(Kind::StartX)},
        {CsvFilePurpose::ExplicitSegments, "z2", CsvColumnRole::of(Kind::EndZ)},
        {CsvFilePurpose::ExplicitSegments, "Diam", CsvColumnRole::of(Kind::Diameter)},
        {CsvFilePurpose::Unassigned, "HOLE_ID", CsvColumnRole::of(Kind::Ignore)},
    };
    for (const auto& g : guesses)
        EXPECT_EQ(guess_drill_hole_column_role(g.purpose, g.header), g.role) << g.header;
    EXPECT_EQ(drill_hole_roles_offered(CsvFilePurpose::Interval),
              (std::vector<Kind>{Kind::Ignore, Kind::Dhid, Kind::From, Kind::To, Kind::Attribute}));

    using R = BlockRole;
    const std::vector<std::pair<std::vector<R>, std::string>> rules{
        {{R::X, R::X, R::Y, R::Z, R::DX, R::DY, R::DZ}, "Select exactly one 'x' column (currently selected 2)"},
        {{}, "CSV mapping has 0 columns but the file has 2"},
        {{R::X, R::Y, R::Z, R::DX, R::DY, R::DZ, R::ID, R::ID}, "Select at most one 'ID' column (currently selected 2)"},
    };
    // The empty mapping is checked against a file of 2 columns to trigger the count message. The
    // others pass their own size, so the count agrees and the role rules are reached.
    for (const auto& [roles, message] : rules)
        EXPECT_EQ(block_model_mapping_problem(roles, roles.empty() ? 2 : roles.size()), message);
    // A valid mapping returns no message. A Category column beside the six required roles is
    // accepted.
    EXPECT_FALSE(block_model_mapping_problem(std::vector<R>{R::X, R::Y, R::Z, R::DX, R::DY, R::DZ, R::Category}, 7));
}

TEST(ExportDialog, OffersItsFormatsWithDefaultPicksAndPushesTheChosenExport) {
    ImportExportHost h;
    // The layer is given a name and an id but is not marked as loaded, which matters once the
    // export is limited to one layer.
    LayerSummary unloaded{"Old", model::LayerId{3}};
    h.overview.projects = {summary_of("First", 1, false), summary_of("Second", 2, true, {unloaded})};
    TriangulationSummary surface;
    surface.name = "Topo";
    surface.id = model::TriangulationId{7};
    surface.loaded = true;
    h.overview.triangulations = {surface};
    // The Export dialog shares its format with the Import dialog. This one is not kept when Export
    // opens, and the format falls back to Open Mining Format.
    h.import().format = F::LidarPointCloud;
    h.app.dialogs.export_dialog_open = true;
    h.settle();
    EXPECT_EQ(h.import().format, F::OpenMiningFormat);
    EXPECT_TRUE(h.ui.has_wrapped_text("2 design document, 1 triangulation(s), 0 block model(s)"));

    ASSERT_TRUE(h.click("Drawing Exchange Format (.dxf)"));
    EXPECT_EQ(h.app.dialogs.export_dialog.project, 2u) << "the active project, not the first";
    EXPECT_TRUE(h.ui.has_text("Second"));
    // The active project's one layer is not loaded, so there is nothing to pick and Export stays
    // disabled until Default turns the limit off.
    h.app.dialogs.export_dialog.one_layer = true;
    h.settle();
    EXPECT_TRUE(h.ui.has_text("Choose a loaded layer"));
    ASSERT_TRUE(h.click("Export"));
    EXPECT_TRUE(h.commands.empty());
    ASSERT_TRUE(h.click("Default"));
    EXPECT_FALSE(h.app.dialogs.export_dialog.one_layer);
    ASSERT_TRUE(h.click("Export"));
    ASSERT_EQ(h.commands.size(), 1u);
    EXPECT_EQ(h.commands[0].kind(), K::ExportProjectDxf);
    EXPECT_EQ(h.commands[0].get<payload::ProjectRuntime>().project, 2u);
    EXPECT_FALSE(h.app.dialogs.export_dialog_open);

    h.commands.clear();
    h.app.dialogs.export_dialog_open = true;
    // This format is kept on opening, unlike the point cloud above. The triangulation is never
    // picked by the test, so the id 7 in the command comes from the default pick.
    h.import().format = F::WavefrontObj;
    h.settle();
    EXPECT_TRUE(h.ui.has_text("Topo"));
    ASSERT_TRUE(h.click("STL (.stl)"));
    h.press(tk::Key::Enter);
    ASSERT_EQ(h.commands.size(), 1u);
    EXPECT_EQ(h.commands[0].kind(), K::ExportTriangulation);
    EXPECT_EQ(h.commands[0].get<payload::TriangulationExport>().id, model::TriangulationId{7});
    EXPECT_EQ(h.commands[0].get<payload::TriangulationExport>().format, commands::MeshFormat::Stl);
}

}  // namespace
}  // namespace vantric::app::ui::dialogs
