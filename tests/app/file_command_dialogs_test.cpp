// The file commands' dialogs: filters, default names and modes of each, and the request each yields.
#include "app/file_command_dialogs.h"

#include <gtest/gtest.h>

namespace vantric::app {
namespace {

using platform::dialogs::FileFilter;
using Mode = platform::dialogs::FileDialogMode;
using Kind = FileOperationKind;

// Each row builds one dialog and states all that is expected of it, so a new file command needs
// just a new row here.
TEST(FileCommandDialogs, EachDialogHasItsFilterNameAndMode) {
    struct Case {
        const char* what;
        FileCommandDialog setup;
        Mode mode;
        std::vector<FileFilter> filters;
        std::string name;
        Kind yields;
    };
    // Mesh names get the extension of their format appended, not exchanged: "Topo.v2" gives
    // "Topo.v2.ply" and not "Topo.ply". The layer, OMF, CSV and drawing dialogs take a complete
    // file name and use it unchanged. The three mesh formats yield the same request and differ in
    // filter and name.
    const Case cases[] = {
        {"new project", new_project_dialog_setup(), Mode::Save, {{"Project", {"omf"}}}, "new_project.omf", Kind::NewProjectAt},
        {"open project", open_project_dialog_setup(), Mode::OpenSeveral, {{"Project", {"omf"}}}, "", Kind::OpenProjects},
        {"save as", save_project_as_dialog_setup(), Mode::Save, {{"Project", {"omf"}}}, "project.omf", Kind::SaveProjectAs},
        {"layer DXF", layer_dxf_dialog_setup("Benches.dxf"), Mode::Save, {{"DXF", {"dxf"}}}, "Benches.dxf",
         Kind::ExportLayerDxf},
        {"project DXF", project_dxf_dialog_setup(), Mode::Save, {{"DXF", {"dxf"}}}, "project.dxf", Kind::ExportProjectDxf},
        {"OMF export", omf_export_dialog_setup("pit.omf"), Mode::Save, {{"Open Mining Format", {"omf"}}}, "pit.omf",
         Kind::ExportProjectOmf},
        {"mesh OBJ", mesh_export_dialog_setup("Topo", MeshExportFormat::Obj), Mode::Save, {{"Wavefront OBJ", {"obj"}}},
         "Topo.obj", Kind::ExportMesh},
        {"mesh STL", mesh_export_dialog_setup("Topo", MeshExportFormat::Stl), Mode::Save, {{"STL", {"stl"}}}, "Topo.stl",
         Kind::ExportMesh},
        {"mesh PLY", mesh_export_dialog_setup("Topo.v2", MeshExportFormat::Ply), Mode::Save, {{"PLY", {"ply"}}},
         "Topo.v2.ply", Kind::ExportMesh},
        {"block model CSV", block_model_csv_dialog_setup("model.csv"), Mode::Save, {{"CSV block model", {"csv"}}},
         "model.csv", Kind::ExportBlockModelCsv},
        {"viewport image", viewport_image_dialog_setup(), Mode::Save, {{"PNG image", {"png"}}}, "viewport.png",
         Kind::SaveViewportImage},
        {"engineering drawing", engineering_drawing_png_dialog_setup("Sheet 1.png"), Mode::Save, {{"PNG image", {"png"}}},
         "Sheet 1.png", Kind::SaveEngineeringDrawing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.setup.options.mode, c.mode);
        EXPECT_EQ(c.setup.options.filters, c.filters);
        EXPECT_EQ(c.setup.options.current_name, c.name);
        // The request kind decides what is done with the chosen path, so a wrong kind here would
        // run another command on it.
        EXPECT_EQ(c.setup.yields, c.yields);
        // Title, start folder and parent are the desktop's choice.
        EXPECT_TRUE(c.setup.options.title.empty());
        EXPECT_TRUE(c.setup.options.current_folder.empty());
        EXPECT_TRUE(c.setup.options.parent.empty());
    }
}

TEST(FileCommandDialogs, ImportDialogFollowsTheKind) {
    // The place in this list is the byte value of the import kind, so the order matters: GeoTIFF,
    // for example, stands at 11. A new kind belongs at its own value.
    const std::vector<std::optional<FileFilter>> filters = {
        std::nullopt,
        FileFilter{"Open Mining Format", {"omf"}},
        FileFilter{"AutoCAD DXF", {"dxf"}},
        FileFilter{"Wavefront OBJ", {"obj"}},
        FileFilter{"STL", {"stl"}},
        FileFilter{"PLY", {"ply"}},
        FileFilter{"LiDAR point cloud", {"las", "laz"}},
        FileFilter{"ASCII point cloud", {"xyz", "pts"}},
        FileFilter{"Point Cloud Data", {"pcd"}},
        FileFilter{"CSV block model", {"csv"}},
        FileFilter{"Drillhole CSV files", {"csv"}},
        FileFilter{"GeoTIFF", {"tif", "tiff"}},
    };
    // Checked before the loop, which indexes the list with each value below the count; a shorter
    // list would be read past its end.
    ASSERT_EQ(filters.size(), kImportFileKindCount);
    for (std::uint8_t value = 0; value < kImportFileKindCount; ++value) {
        // Converted to int so that the trace prints a number and not the character with that code.
        SCOPED_TRACE(int(value));
        const auto kind = import_file_kind_from_byte(value);
        ASSERT_TRUE(kind);
        const FileCommandDialog setup = import_file_dialog_setup(*kind);
        EXPECT_EQ(setup.yields, Kind::SetImportSources);
        // Value 9, the CSV block model, is the one kind that takes a single file. Drillhole CSV
        // files, value 10, accept several although their filter has the same extension.
        EXPECT_EQ(setup.options.mode, value == 9 ? Mode::OpenOne : Mode::OpenSeveral);
        EXPECT_TRUE(setup.options.current_name.empty());
        if (filters[value]) {
            EXPECT_EQ(setup.options.filters, std::vector<FileFilter>{*filters[value]});
        } else {
            EXPECT_TRUE(setup.options.filters.empty()) << "kind 0 shows every file";
        }
    }
    // Valid values run from 0 to 11, so 12 is the first one refused, and 255 is the largest a byte
    // can hold. Neither may yield a kind.
    EXPECT_FALSE(import_file_kind_from_byte(12));
    EXPECT_FALSE(import_file_kind_from_byte(255));
}

}  // namespace
}  // namespace vantric::app
