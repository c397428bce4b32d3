// The open flags and fields of the dialogs that commands open, fill and close. The dialogs themselves draw
// these and push the commands that act on them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/file_command_dialogs.h"
#include "formats/block_model_csv/csv_preview.h"
#include "model/drill_hole/drill_hole_source.h"
#include "model/ids.h"
#include "model/item_refs.h"
#include "model/plot/drawing_settings.h"

namespace vantric::app {

struct CreateTriangulationDialog {
    bool open = false;
    std::uint8_t surface_type = 0;         // 0 open surface, 1 closed solid
    std::vector<model::ObjectId> objects;  // collected in the viewport, in the order they were added
    std::string output_name;
};

struct TerrainTinDialog {
    bool open = false;
    std::optional<model::PointCloudId> point_cloud;
    bool adaptive = true;              // "Adaptive (quadtree)", else "Uniform grid"
    bool budget_by_percentage = true;  // "Percentage of cloud", else "Vertex count"
    double percentage = 1.0;
    std::uint32_t vertex_count = 1'000'000;
    std::uint32_t candidate_detail = 2;
    double max_edge = 0.0;    // metres; 0 sets no limit
    double fill_holes = 0.0;  // metres
    std::string name = "Surface";
};

// The clip boundary, its label and its pick live beside the dialogs (`picked_boundary`, `boundary_label`,
// `closed_polyline_pick`), since the viewport's pick writes them.
struct ClipSurfaceDialog {
    bool open = false;
    bool keep_outside = false;  // "Keep outside", else "Keep inside"
    bool automatic_name = true;
    std::optional<model::TriangulationId> surface;
    std::string output_name;
};

struct SliceByZDialog {
    bool open = false;
    bool automatic_name = true;
    std::optional<model::TriangulationId> surface;
    double z_min = 0.0, z_max = 100.0;
    std::string output_name;
};

struct TrimToTopologyDialog {
    bool open = false;
    bool keep_above = false;  // "Trim above", else "Trim below"
    bool automatic_name = true;
    std::optional<model::TriangulationId> reference_topology;
    std::optional<model::TriangulationId> surface_to_trim;
    std::string output_name;
};

struct CutPitShellDialog {
    bool open = false;
    bool automatic_name = true;
    std::optional<model::TriangulationId> topology;
    std::optional<model::TriangulationId> pit_shell;
    std::string output_name;
};

struct MergeShellDialog {
    bool open = false;
    bool automatic_name = true;
    bool two_entities = false;    // "Save as two entities"
    bool unload_sources = true;   // "Hide and unload sources"
    std::optional<model::TriangulationId> topology;
    std::optional<model::TriangulationId> solid;
    std::string output_name;
};

// The intervals, colours and Z range carry over from one opening to the next.
struct ContoursDialog {
    bool open = false;
    bool automatic_name = true;  // the new layer's name follows the chosen surface until the user edits it
    std::optional<model::TriangulationId> surface;
    std::optional<model::LayerId> layer;  // an existing layer of the active project; none: a new one
    double major_interval = 10.0, minor_interval = 2.0;
    std::array<float, 4> major_colour{1.0f, 0.5f, 0.0f, 1.0f}, minor_colour{0.8f, 0.8f, 0.8f, 1.0f};
    bool limit_z = false;
    double z_min = 0.0, z_max = 100.0;
    std::string new_layer_name = "Surface Contours";
};

struct OreTriangulationDialog {
    bool open = false;
    std::optional<model::BlockModelId> block_model;
    std::string variable;
    std::uint8_t filter = 0;  // 0 ">= threshold", 1 "<= threshold", 2 "Between"
    double threshold = 0.0;   // also the lower limit of "Between"
    double upper = 1.0;
    std::string output_name;
};

// Create Block Model: Ordinary Kriging of drill-hole fields onto a block grid. Opening and a change of the
// collection refill the variables, the grid and the variogram's range and sill from the collection.
struct KrigingDialog {
    bool open = false;
    std::optional<model::DrillHoleId> drill_holes;
    std::vector<std::string> variables;  // numeric field names, in the order they were chosen
    std::string output_name = "Kriged Block Model";
    std::array<double, 3> grid_min{0.0, 0.0, 0.0};
    std::array<double, 3> grid_max{100.0, 100.0, 100.0};
    std::array<double, 3> block_size{10.0, 10.0, 10.0};
    double range = 100.0;
    double sill = 1.0;
    double nugget = 0.0;
    std::uint32_t min_samples = 4;
    std::uint32_t max_samples = 16;
};

// One drill-hole CSV file chosen in the Import dialog: the mapping that the import carries (every role Ignore
// and no purpose when chosen), the header fields as written and every data record.
struct DrillHoleCsvChoice {
    model::drill_hole::DrillHoleCsvFile file;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

// The Import dialog (open while the App's `import_dialog_open` is set). `format` is the exchange format chosen in it, shared with the Export dialog (the
// numbering of the import file kinds, 0 none). The sources count only while `source_format` is `format`.
struct ImportDialogState {
    ImportFileKind format = ImportFileKind::AnyFile;
    ImportFileKind source_format = ImportFileKind::AnyFile;
    std::vector<std::filesystem::path> sources;
    std::optional<formats::block_model_csv::CsvPreview> block_model_mapping;
    std::vector<DrillHoleCsvChoice> drill_hole_files;
    std::optional<std::string> source_error;  // why the chosen CSV files could not be read
};

// The Export dialog (open while `export_dialog_open` is set): what each of its formats exports. The format is the Import dialog's.
struct ExportDialogState {
    bool one_layer = false;  // DXF of one layer instead of the whole project
    std::optional<std::uint32_t> project;
    std::optional<model::LayerId> layer;
    std::optional<model::TriangulationId> triangulation;
    std::optional<model::BlockModelId> block_model;
};

struct PendingItemDeletion {
    model::DatasetRef item;
    std::string name;
};

struct RenameDialogState {
    model::DatasetRef item;
    std::string name;
};

struct AxisValueDialogState {
    std::vector<model::ObjectId> targets;
    double value = 0.0;
    std::uint8_t axis = 0;  // 0 X, 1 Y, 2 Z
};

// Move to Layer: the objects, the target once one is chosen, and whether they are copied instead of moved.
struct MoveToLayerDialogState {
    std::vector<model::ObjectId> targets;
    std::optional<model::LayerId> layer;
    bool copy = false;
};

// Insert Point at Elevation: the polylines, the elevation and the text being typed for it.
struct InsertAtElevationDialogState {
    std::vector<model::ObjectId> polylines;
    double elevation = 0.0;
    std::string text;
    // The heights of those polylines' vertices, the range the elevation is offered in.
    double z_min = -1.7976931348623157e308, z_max = 1.7976931348623157e308;
};

struct DialogStates {
    CreateTriangulationDialog create_triangulation;
    TerrainTinDialog terrain_tin;
    ClipSurfaceDialog clip_surface;
    SliceByZDialog slice_by_z;
    TrimToTopologyDialog trim_to_topology;
    CutPitShellDialog cut_pit_shell;
    MergeShellDialog merge_shell;
    ContoursDialog contours;
    OreTriangulationDialog ore_triangulation;
    KrigingDialog kriging;
    ImportDialogState import_dialog;
    ExportDialogState export_dialog;
    // The engineering-drawing dialog is open exactly while its state exists.
    std::optional<model::plot::DrawingDialogState> drawing_dialog;

    std::optional<std::pair<model::LayerId, std::string>> pending_layer_deletion;
    std::optional<PendingItemDeletion> pending_item_deletion;
    std::optional<RenameDialogState> rename_dialog;
    std::optional<AxisValueDialogState> axis_value_dialog;
    std::optional<MoveToLayerDialogState> move_to_layer_dialog;
    std::optional<InsertAtElevationDialogState> insert_at_elevation_dialog;
    bool about_dialog_open = false;
    std::optional<model::DrillHoleId> drill_hole_display_dataset;

    bool close_confirmation_open = false;
    std::optional<std::uint32_t> pending_close;
    bool close_removes_project = false;  // the pending close also removes the project from the tracked ones

    // The confirmations below act on what they captured when they opened, never on the live selection.
    std::optional<std::vector<model::ObjectId>> pending_selection_deletion;  // "Delete Objects"
    std::optional<std::uint32_t> pending_project_discard;                    // "Discard Changes"
    std::optional<std::pair<model::LayerId, std::string>> pending_layer_discard;  // "Discard Layer Changes"

    // The "Line weight" row's edit copy: the polylines it belongs to and the weight being edited.
    std::optional<std::pair<std::vector<model::ObjectId>, float>> line_weight_edit;

    // Viewport picks that the dialogs wait on: the surface input a pick fills (its `SurfacePickTarget`), the
    // clip boundary's pick, and what a click would take under the cursor.
    std::optional<std::uint8_t> surface_pick;
    bool closed_polyline_pick = false;
    std::optional<model::ObjectId> picked_boundary;
    std::string boundary_label;
    std::optional<std::string> status_hint;
};

}  // namespace vantric::app
