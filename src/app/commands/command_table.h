// The command table: every command kind listed once, with its name, payload shape, the domain whose
// dispatcher carries it out, whether it needs an open project and how its activity label is made. The enum's
// count, `command_name`, `payload_shape`, `requires_open_project`, `command_activity_label` and the routing of
// `execute_command` all read it. Row i is the kind numbered i; command_table.cpp checks at compile time that
// the rows are exactly the kinds in order, that names are unique, and that every label rule reads a payload
// its row carries.
//
// Adding a command: an enumerator in command.h, a row here at its number, and a case in its domain's
// dispatcher (commands/<domain>/); a command without a case fails with "{name} is not available yet".
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/commands/command.h"

namespace vantric::app::commands {

// Where a command is carried out; each domain has its own dispatcher.
enum class CommandDomain : std::uint8_t {
    // The domain follows who does the work, not what the command's name mentions. ImportRaster,
    // ImportDrillHoles and ExportBlockModelCsv are routed here although they concern datasets,
    // while LoadRaster and LoadDrillHoles go to Datasets. In the same way DiscardLayerChanges
    // belongs here but DeleteLayer belongs to Design, and ExportEngineeringDrawing belongs here
    // while the dialog that prepares it is opened by Dialogs. Look at the row before searching for
    // a handler, and put a new case in the dispatcher that the row names.
    Projects,  // projects, imports, exports, saving, exiting and settings
    Datasets,  // triangulations, rasters, point clouds, block models, drill holes and what builds them
    Design,    // design layers and objects, tools, selection and the edit history
    View,      // camera, view modes and the window's own panels
    Dialogs,   // opening dialogs and confirmations with their starting values
};

// Written by hand, because C++ gives no count of an enum's values. The enumerators take the
// numbers 0 to 4 in the order they are declared, so the count is the last one plus one. A sixth
// domain would get number 5 and this must then become 6. Giving an enumerator an explicit number
// that leaves a gap would break the link between the count and the highest value.
inline constexpr std::size_t command_domain_count = 5;

// How a command's activity label is made. Fixed uses the row's title and detail; Silent commands run without
// an activity. Every other rule takes the row's title and makes the detail from the payload, except the four
// marked below, which make the title as well (their rows have none).
enum class LabelRule : std::uint8_t {
    // Silence is chosen per command, not per payload. SetMoveTranslation and MoveSelection both
    // carry a Translation, yet the first is silent and the second shows "[x, y, z]". It affects
    // the label only: the row's domain, payload shape and project flag still count, so
    // ChooseImportFiles is silent and needs an open project all the same.
    Silent,
    Fixed,
    OnOff,                 // "Enabled" / "Disabled"
    DetachedOrDocked,      // "Detached" / "Docked"
    ShownOrHidden,         // "Shown" / "Hidden"
    ProjectPath,           // the path as text
    FileCount,             // "{} file(s)"
    ProjectNumber,         // "Project {}"
    SourcePath,            // the block-model source's path
    Id,                    // the payload's id in its debug form, "RasterTextureId(7)"
    LayerShown,            // "{} shown"
    LayerHidden,           // "{} hidden"
    MeshExport,            // "{id} · {format}"
    LayerName,             // the new layer's name
    StandardView,          // the view's name
    RenameItem,            // title "Rename {kind}", detail "{item} to “{name}”"
    Translation,           // "[x, y, z]"
    EntityKey,             // the item key in its debug form
    SectionVisibility,     // title "Reveal All" / "Hide All", detail "{} section"
    SectionLock,           // title "Lock All" / "Unlock All", detail "{} section"
    ObjectCount,           // "{} object(s)" of the targets
    PolylineClosed,        // "{} object(s) · {closed}"
    LineWeight,            // "{} object(s) · {weight}"
    MoveOrCopyToLayer,     // title "Move …" / "Copy Objects to Layer", detail "{} object(s) · {layer}"
    AxisValue,             // "{} object(s) · {axis} {value}"
    VariableName,          // the variable's name
    DrillHoleSource,       // the drill-hole source's display name
    ColorField,            // the colouring field, "Uniform white" without one
    ColorPreset,           // the preset's name
    OutputName,            // the output name
    SourceCount,           // "{} object(s)" of the offset's sources
    ElevationPoints,       // "{} object(s) · Z {elevation}"
    TriangulationRequest,  // "{name} · {} object(s)"
    SliceRange,            // "{name} · {min} to {max}"
    ContourIntervals,      // "Major {} · minor {}"
};

// One line of the table, built at compile time. The first six constructor arguments have no
// defaults, so a row that leaves out its label rule or project flag does not compile. The last two
// may be dropped: SelectTool passes six values and has neither title nor detail, SetFlyMode passes
// seven and has the title "Fly Mode", CreateProject passes eight. The texts are views that own
// nothing. The table's rows point at string literals, which live as long as the program; a row
// built from a temporary string would be left with dangling views.
struct CommandRow {
    CommandKind kind;
    std::string_view name;
    PayloadShape shape;
    CommandDomain domain;
    bool needs_project;
    LabelRule label;
    std::string_view title;   // empty for silent rows and for rules that make their own title
    std::string_view detail;  // Fixed rows only

    constexpr CommandRow(CommandKind kind, std::string_view name, PayloadShape shape, CommandDomain domain,
                         bool needs_project, LabelRule label, std::string_view title = {},
                         std::string_view detail = {})
        : kind(kind), name(name), shape(shape), domain(domain), needs_project(needs_project), label(label),
          title(title), detail(detail) {}
};

// The lambda is called on the spot, so the short aliases and the `payload` names it pulls in stay
// inside it and do not leak into each file that includes this header. `std::to_array` takes the
// array's size from the rows, so no length has to be kept in step. The position of a row is its
// meaning: a row inserted in the middle moves the ones after it up by one, and their enumerators
// must move with them. The number in each group heading is that of the group's first row:
// LoadTriangulation is 99, LoadBlockModel 100 and UnloadBlockModel 101.
inline constexpr auto command_table = [] {
    using namespace payload;
    using K = CommandKind;
    using D = CommandDomain;
    using L = LabelRule;
    // Names for the two values of `needs_project`, so that a row reads as words instead of a bare
    // true or false. `project` asks for an open project; `any` means the command may run with or
    // without one as far as the table is concerned. The flag is independent of the domain:
    // ImportOmf and ExportOmf both go to Projects, but only the import asks for an open project.
    // It also promises nothing about the command's target: an `any` command that names a dataset
    // can still find no entry with that id, and its handler has to cope.
    constexpr bool project = true, any = false;
    return std::to_array<CommandRow>({
        // 0: Tools, view modes and projects
        {K::SelectTool, "SelectTool", shape_of<Tool>, D::Design, any, L::Silent},
        {K::SetFlyMode, "SetFlyMode", shape_of<Flag>, D::View, any, L::OnOff, "Fly Mode"},
        {K::SetSliceMode, "SetSliceMode", shape_of<Flag>, D::View, any, L::OnOff, "Slice Mode"},
        {K::SetSlicePreviewDetached, "SetSlicePreviewDetached", shape_of<Flag>, D::View, any,
         L::DetachedOrDocked, "Slice Preview"},
        {K::CreateProject, "CreateProject", shape_of<None>, D::Projects, any,
         L::Fixed, "Create Project", "Choose a destination"},
        {K::OpenProject, "OpenProject", shape_of<None>, D::Projects, any,
         L::Fixed, "Open Project", "Choose one or more files"},
        {K::ActivateProject, "ActivateProject", shape_of<ProjectPath>, D::Projects, any,
         L::ProjectPath, "Activate Project"},
        {K::RemoveProject, "RemoveProject", shape_of<ProjectPath>, D::Projects, any,
         L::ProjectPath, "Remove Project"},
        {K::DismissStartScreen, "DismissStartScreen", shape_of<None>, D::View, any, L::Silent},

        // 9: Imports, rasters and point clouds
        {K::ImportOmf, "ImportOmf", shape_of<Paths>, D::Projects, project, L::FileCount, "Import OMF"},
        {K::ImportDxf, "ImportDxf", shape_of<Paths>, D::Projects, project, L::FileCount, "Import DXF"},
        {K::ImportTriangulation, "ImportTriangulation", shape_of<Paths>, D::Projects, project,
         L::FileCount, "Import Triangulation"},
        {K::ImportPointCloud, "ImportPointCloud", shape_of<Paths>, D::Projects, project,
         L::FileCount, "Import Point Cloud"},
        {K::ImportRaster, "ImportRaster", shape_of<Paths>, D::Projects, project, L::FileCount, "Import Raster"},
        {K::LoadRaster, "LoadRaster", shape_of<Raster>, D::Datasets, any, L::Id, "Load Raster"},
        {K::UnloadRaster, "UnloadRaster", shape_of<Raster>, D::Datasets, any, L::Id, "Unload Raster"},
        {K::SetRasterVisibility, "SetRasterVisibility", shape_of<Raster>, D::Datasets, any,
         L::Id, "Set Raster Visibility"},
        {K::SetRasterLock, "SetRasterLock", shape_of<Raster>, D::Datasets, any, L::Id, "Set Raster Lock"},
        {K::RemoveRaster, "RemoveRaster", shape_of<Raster>, D::Datasets, any, L::Id, "Remove Raster"},
        {K::DrapeRaster, "DrapeRaster", shape_of<Raster>, D::Datasets, any, L::Id, "Drape Raster"},
        {K::UndrapeRaster, "UndrapeRaster", shape_of<Raster>, D::Datasets, any, L::Id, "Undrape Raster"},
        {K::ClearTriangulationRaster, "ClearTriangulationRaster", shape_of<None>, D::Datasets, any,
         L::Fixed, "Clear Raster", "Removed from active triangulation"},
        {K::LoadPointCloud, "LoadPointCloud", shape_of<PointCloud>, D::Datasets, any, L::Id, "Load Point Cloud"},
        {K::ClosePointCloud, "ClosePointCloud", shape_of<PointCloud>, D::Datasets, any, L::Id, "Close Point Cloud"},
        {K::SetPointCloudVisibility, "SetPointCloudVisibility", shape_of<PointCloud>, D::Datasets, any,
         L::Id, "Set Point Cloud Visibility"},
        {K::RemovePointCloud, "RemovePointCloud", shape_of<PointCloud>, D::Datasets, any,
         L::Id, "Remove Point Cloud"},

        // 26: Files, exits and confirmations
        {K::ChooseImportFiles, "ChooseImportFiles", shape_of<ImportChoice>, D::Projects, project, L::Silent},
        {K::ImportCsvBlockModel, "ImportCsvBlockModel", shape_of<BlockModelCsv>, D::Projects, project,
         L::SourcePath, "Import CSV Block Model"},
        {K::ExportOmf, "ExportOmf", shape_of<None>, D::Projects, any,
         L::Fixed, "Export OMF", "All open Vantric data"},
        {K::ExportProjectDxf, "ExportProjectDxf", shape_of<ProjectRuntime>, D::Projects, any,
         L::ProjectNumber, "Export Project to DXF"},
        {K::ExportViewportImage, "ExportViewportImage", shape_of<None>, D::Projects, any,
         L::Fixed, "Export Viewport Image", "Choose a destination"},
        {K::ExportLayerDxf, "ExportLayerDxf", shape_of<Layer>, D::Projects, any, L::Id, "Export Layer to DXF"},
        {K::ExportTriangulation, "ExportTriangulation", shape_of<TriangulationExport>, D::Projects, any,
         L::MeshExport, "Export Triangulation"},
        {K::ExportBlockModelCsv, "ExportBlockModelCsv", shape_of<BlockModel>, D::Projects, any,
         L::Id, "Export Block Model CSV"},
        {K::RequestExit, "RequestExit", shape_of<None>, D::Projects, any,
         L::Fixed, "Exit Vantric", "Checking unsaved work"},
        {K::SaveAndExit, "SaveAndExit", shape_of<None>, D::Projects, any,
         L::Fixed, "Save and Exit", "Saving the current project"},
        {K::ExitWithoutSaving, "ExitWithoutSaving", shape_of<None>, D::Projects, any,
         L::Fixed, "Exit Without Saving", "Discarding unsaved changes"},
        {K::CancelExit, "CancelExit", shape_of<None>, D::Projects, any, L::Silent},
        {K::SaveAndReplaceProject, "SaveAndReplaceProject", shape_of<None>, D::Projects, any,
         L::Fixed, "Save and Replace Project", "Current project"},
        {K::DiscardAndReplaceProject, "DiscardAndReplaceProject", shape_of<None>, D::Projects, any,
         L::Fixed, "Discard and Replace Project", "Current project"},
        {K::CancelReplaceProject, "CancelReplaceProject", shape_of<None>, D::Projects, any, L::Silent},
        {K::ConfirmOmfRewrite, "ConfirmOmfRewrite", shape_of<None>, D::Projects, any,
         L::Fixed, "Confirm OMF Rewrite", "Save despite unsupported content"},
        {K::CancelOmfRewrite, "CancelOmfRewrite", shape_of<None>, D::Projects, any, L::Silent},

        // 43: Drawing, view toggles and settings
        {K::CreateLayer, "CreateLayer", shape_of<LayerName>, D::Design, project, L::LayerName, "Create Layer"},
        {K::FinishClosedPolyline, "FinishClosedPolyline", shape_of<None>, D::Design, any,
         L::Fixed, "Create Polyline", "Finish closed polyline"},
        {K::FinishOpenPolyline, "FinishOpenPolyline", shape_of<None>, D::Design, any,
         L::Fixed, "Create Line", "Finish open polyline"},
        {K::CreateCircleWithTypedRadius, "CreateCircleWithTypedRadius", shape_of<None>, D::Design, any,
         L::Fixed, "Create Circle", "Use typed radius"},
        {K::CancelOffset, "CancelOffset", shape_of<None>, D::Design, any, L::Silent},
        {K::ConfirmDrapeSelection, "ConfirmDrapeSelection", shape_of<None>, D::Design, any, L::Silent},
        {K::CancelRelimit, "CancelRelimit", shape_of<None>, D::Design, any, L::Silent},
        {K::ResetView, "ResetView", shape_of<None>, D::View, any, L::Fixed, "Reset View", "Fit to extents"},
        {K::SetWireframeVisibility, "SetWireframeVisibility", shape_of<Flag>, D::View, any,
         L::ShownOrHidden, "Set Topology Wireframes"},
        {K::SetPointVisibility, "SetPointVisibility", shape_of<Flag>, D::View, any,
         L::ShownOrHidden, "Set Point Visibility"},
        {K::SetStandardView, "SetStandardView", shape_of<StandardView>, D::View, any,
         L::StandardView, "Set Standard View"},
        {K::UpdateSettings, "UpdateSettings", shape_of<Settings>, D::Projects, any, L::Silent},
        {K::SelectBlockModel, "SelectBlockModel", shape_of<BlockModel>, D::Datasets, any, L::Silent},

        // 56: Saving, closing and layers
        {K::SaveProject, "SaveProject", shape_of<None>, D::Projects, any,
         L::Fixed, "Save Project", "Current project"},
        {K::SaveProjectAs, "SaveProjectAs", shape_of<ProjectRuntime>, D::Projects, any,
         L::ProjectNumber, "Save Project As"},
        {K::CloseProject, "CloseProject", shape_of<ProjectRuntime>, D::Projects, any,
         L::ProjectNumber, "Close Project"},
        {K::SaveAndCloseProject, "SaveAndCloseProject", shape_of<ProjectRuntime>, D::Projects, any,
         L::ProjectNumber, "Save and Close Project"},
        {K::CloseProjectWithoutSaving, "CloseProjectWithoutSaving", shape_of<ProjectRuntime>, D::Projects, any,
         L::ProjectNumber, "Close Project"},
        {K::CancelCloseProject, "CancelCloseProject", shape_of<None>, D::Projects, any, L::Silent},
        {K::DiscardProjectChanges, "DiscardProjectChanges", shape_of<ProjectRuntime>, D::Projects, any,
         L::ProjectNumber, "Discard Project Changes"},
        {K::RequestDiscardChanges, "RequestDiscardChanges", shape_of<Layer>, D::Projects, any, L::Silent},
        {K::DiscardLayerChanges, "DiscardLayerChanges", shape_of<Layer>, D::Projects, any,
         L::Id, "Discard Layer Changes"},
        {K::RequestDeleteLayer, "RequestDeleteLayer", shape_of<Layer>, D::Dialogs, any, L::Silent},
        {K::DeleteLayer, "DeleteLayer", shape_of<Layer>, D::Design, any, L::Id, "Delete Layer"},
        {K::RequestDeleteItem, "RequestDeleteItem", shape_of<Dataset>, D::Dialogs, any, L::Silent},
        {K::DuplicateLayer, "DuplicateLayer", shape_of<Layer>, D::Design, any, L::Id, "Duplicate Layer"},
        {K::RenameItem, "RenameItem", shape_of<Rename>, D::Design, any, L::RenameItem},
        {K::BeginRenameItem, "BeginRenameItem", shape_of<Dataset>, D::Dialogs, any, L::Silent},

        // 71: Moving, chamfers and visibility
        {K::SetMoveTranslation, "SetMoveTranslation", shape_of<Translation>, D::Design, any, L::Silent},
        {K::ApplyChamfer, "ApplyChamfer", shape_of<None>, D::Design, any,
         L::Fixed, "Chamfer", "Apply to selection"},
        {K::CancelChamfer, "CancelChamfer", shape_of<None>, D::Design, any, L::Silent},
        {K::ApplyBezierCurve, "ApplyBezierCurve", shape_of<None>, D::Design, any,
         L::Fixed, "Create Bezier Curve", "Apply to selection"},
        {K::CancelBezierCurve, "CancelBezierCurve", shape_of<None>, D::Design, any, L::Silent},
        {K::MoveSelection, "MoveSelection", shape_of<Translation>, D::Design, any,
         L::Translation, "Move Selection"},
        {K::CancelMoveSelection, "CancelMoveSelection", shape_of<None>, D::Design, any, L::Silent},
        {K::LoadLayer, "LoadLayer", shape_of<Layer>, D::Design, any, L::LayerShown, "Set Layer Visibility"},
        {K::UnloadLayer, "UnloadLayer", shape_of<Layer>, D::Design, any, L::LayerHidden, "Set Layer Visibility"},
        {K::SetLayerVisibility, "SetLayerVisibility", shape_of<Layer>, D::Design, any,
         L::Id, "Set Layer Visibility"},
        {K::SetLayerLock, "SetLayerLock", shape_of<Layer>, D::Design, any, L::Id, "Set Layer Lock"},
        {K::SetEntityLock, "SetEntityLock", shape_of<Entity>, D::Design, any, L::EntityKey, "Set Entity Lock"},
        {K::SetSectionVisibility, "SetSectionVisibility", shape_of<Section>, D::Design, any, L::SectionVisibility},
        {K::SetSectionLock, "SetSectionLock", shape_of<Section>, D::Design, any, L::SectionLock},
        {K::SelectLayerObjects, "SelectLayerObjects", shape_of<Layer>, D::Design, any,
         L::Id, "Select Layer Objects"},

        // 86: Triangulations and design objects
        {K::SetActiveTriangulation, "SetActiveTriangulation", shape_of<Triangulation>, D::Datasets, any,
         L::Id, "Set Current Triangulation"},
        {K::SetTriangulationVisibility, "SetTriangulationVisibility", shape_of<Triangulation>, D::Datasets, any,
         L::Id, "Set Triangulation Visibility"},
        {K::UnloadTriangulation, "UnloadTriangulation", shape_of<Triangulation>, D::Datasets, any,
         L::Id, "Unload Triangulation"},
        {K::SetObjectColor, "SetObjectColor", shape_of<ObjectColor>, D::Design, any,
         L::ObjectCount, "Set Object Colour"},
        {K::SetPolylineClosed, "SetPolylineClosed", shape_of<PolylineClosed>, D::Design, any,
         L::PolylineClosed, "Set Polyline Closed"},
        {K::SetObjectFill, "SetObjectFill", shape_of<ObjectFill>, D::Design, any,
         L::ObjectCount, "Set Object Fill"},
        {K::SetLineWeight, "SetLineWeight", shape_of<LineWeight>, D::Design, any, L::LineWeight, "Set Line Weight"},
        {K::MoveObjectsToLayer, "MoveObjectsToLayer", shape_of<MoveToLayer>, D::Design, any, L::MoveOrCopyToLayer},
        {K::MoveToAxisValue, "MoveToAxisValue", shape_of<AxisValue>, D::Design, any,
         L::AxisValue, "Move to Axis Value"},
        {K::EditText, "EditText", shape_of<TextEdit>, D::Design, any, L::Id, "Edit Text"},
        {K::CancelTextEdit, "CancelTextEdit", shape_of<None>, D::Design, any, L::Silent},
        {K::SetTriangulationColor, "SetTriangulationColor", shape_of<TriangulationColor>, D::Datasets, any,
         L::Id, "Set Triangulation Colour"},
        {K::CloseContextMenu, "CloseContextMenu", shape_of<None>, D::View, any, L::Silent},

        // 99: Block models and drill holes
        {K::LoadTriangulation, "LoadTriangulation", shape_of<Triangulation>, D::Datasets, any,
         L::Id, "Load Triangulation"},
        {K::LoadBlockModel, "LoadBlockModel", shape_of<BlockModel>, D::Datasets, any, L::Id, "Load Block Model"},
        {K::UnloadBlockModel, "UnloadBlockModel", shape_of<BlockModel>, D::Datasets, any,
         L::Id, "Unload Block Model"},
        {K::RemoveBlockModel, "RemoveBlockModel", shape_of<BlockModel>, D::Datasets, any,
         L::Id, "Remove Block Model"},
        {K::SetBlockModelVisibility, "SetBlockModelVisibility", shape_of<BlockModel>, D::Datasets, any,
         L::Id, "Set Block Model Visibility"},
        {K::SetBlockModelVariable, "SetBlockModelVariable", shape_of<BlockModelVariable>, D::Datasets, any,
         L::VariableName, "Set Block Model Variable"},
        {K::SetBlockModelColorRamp, "SetBlockModelColorRamp", shape_of<BlockModelRamp>, D::Datasets, any,
         L::Silent},
        {K::ResetBlockModelColorRamp, "ResetBlockModelColorRamp", shape_of<BlockModel>, D::Datasets, any,
         L::Silent},
        {K::SetBlockModelClipBox, "SetBlockModelClipBox", shape_of<ClipBox>, D::Datasets, any, L::Silent},
        {K::ImportDrillHoles, "ImportDrillHoles", shape_of<DrillHoleImport>, D::Projects, project,
         L::DrillHoleSource, "Import Drillholes"},
        {K::LoadDrillHoles, "LoadDrillHoles", shape_of<DrillHole>, D::Datasets, any, L::Id, "Load Drillholes"},
        {K::CloseDrillHoles, "CloseDrillHoles", shape_of<DrillHole>, D::Datasets, any, L::Id, "Close Drillholes"},
        {K::RemoveDrillHoles, "RemoveDrillHoles", shape_of<DrillHole>, D::Datasets, any,
         L::Id, "Remove Drillholes"},
        {K::SetDrillHoleVisibility, "SetDrillHoleVisibility", shape_of<DrillHole>, D::Datasets, any,
         L::Id, "Set Drillhole Visibility"},
        {K::SelectDrillHoleDataset, "SelectDrillHoleDataset", shape_of<DrillHole>, D::Datasets, any, L::Silent},
        {K::ColorDrillHoles, "ColorDrillHoles", shape_of<DrillHoleColorField>, D::Datasets, any,
         L::ColorField, "Colour Drillholes"},
        {K::SetDrillHoleColorPreset, "SetDrillHoleColorPreset", shape_of<DrillHolePreset>, D::Datasets, any,
         L::ColorPreset, "Set Drillhole Colour Preset"},
        {K::SetDrillHoleColorStops, "SetDrillHoleColorStops", shape_of<DrillHoleStops>, D::Datasets, any,
         L::Silent},
        {K::SetDrillHoleCategoryColors, "SetDrillHoleCategoryColors", shape_of<DrillHoleCategories>, D::Datasets, any,
         L::Silent},

        // 118: Surface dialogs and tools
        {K::OpenCreateBlockModelDialog, "OpenCreateBlockModelDialog", shape_of<OptionalDrillHole>, D::Dialogs, project,
         L::Silent},
        {K::CreateKrigedBlockModel, "CreateKrigedBlockModel", shape_of<Kriging>, D::Datasets, any,
         L::OutputName, "Create Block Model"},
        {K::OpenOreTriangulationDialog, "OpenOreTriangulationDialog", shape_of<None>, D::Dialogs, project,
         L::Silent},
        {K::CreateOreTriangulation, "CreateOreTriangulation", shape_of<OreTriangulation>, D::Datasets, any,
         L::OutputName, "Create Ore Triangulation"},
        {K::RemoveTriangulation, "RemoveTriangulation", shape_of<Triangulation>, D::Datasets, any,
         L::Id, "Remove Triangulation"},
        {K::HideSelection, "HideSelection", shape_of<None>, D::Design, any,
         L::Fixed, "Hide Selection", "Selected scene elements"},
        {K::ZoomToExtents, "ZoomToExtents", shape_of<None>, D::View, any,
         L::Fixed, "Zoom to Extents", "Preserve view angle"},
        {K::StartOffsetPreview, "StartOffsetPreview", shape_of<OffsetPreview>, D::Design, any,
         L::SourceCount, "Offset"},
        {K::RelimitLine, "RelimitLine", shape_of<Relimit>, D::Design, any, L::Id, "Relimit Line"},
        {K::BeginOffset, "BeginOffset", shape_of<None>, D::Design, any, L::Silent},
        {K::BeginRelimit, "BeginRelimit", shape_of<None>, D::Design, any, L::Silent},
        {K::BeginBatterBerm, "BeginBatterBerm", shape_of<None>, D::Design, any, L::Silent},
        {K::ApplyBatterBerm, "ApplyBatterBerm", shape_of<None>, D::Design, any,
         L::Fixed, "Create Batter Berm", "Apply generated rings"},
        {K::CancelBatterBerm, "CancelBatterBerm", shape_of<None>, D::Design, any, L::Silent},
        {K::OpenCreateTriangulationDialog, "OpenCreateTriangulationDialog", shape_of<None>, D::Dialogs, project,
         L::Silent},
        {K::OpenMoveToAxisValue, "OpenMoveToAxisValue", shape_of<Axis>, D::Dialogs, any, L::Silent},
        {K::InsertIntersectionPoints, "InsertIntersectionPoints", shape_of<None>, D::Design, any,
         L::Fixed, "Insert Intersection Points", "Selected polylines"},
        {K::OpenInsertPointAtElevation, "OpenInsertPointAtElevation", shape_of<None>, D::Dialogs, any, L::Silent},
        {K::InsertPointsAtElevation, "InsertPointsAtElevation", shape_of<InsertPoints>, D::Design, any,
         L::ElevationPoints, "Insert Points at Elevation"},

        // 137: Triangulation building and cuts
        {K::CreateTriangulation, "CreateTriangulation", shape_of<TriangulationRequest>, D::Datasets, any,
         L::TriangulationRequest, "Create Triangulation"},
        {K::CreateTriangulationWelded, "CreateTriangulationWelded", shape_of<TriangulationRequest>, D::Datasets, any,
         L::TriangulationRequest, "Create Triangulation"},
        {K::GenerateUpperSurface, "GenerateUpperSurface", shape_of<TriangulationRequest>, D::Datasets, any,
         L::TriangulationRequest, "Create Triangulation"},
        {K::OpenTerrainTinDialog, "OpenTerrainTinDialog", shape_of<None>, D::Dialogs, any, L::Silent},
        {K::CreatePointCloudTin, "CreatePointCloudTin", shape_of<PointCloudTin>, D::Datasets, any,
         L::Id, "Create Point Cloud TIN"},
        {K::DeleteSelection, "DeleteSelection", shape_of<Objects>, D::Design, any,
         L::Fixed, "Delete Selection", "Selected objects"},
        {K::OpenClipSurfaceDialog, "OpenClipSurfaceDialog", shape_of<None>, D::Dialogs, any, L::Silent},
        {K::PickClipBoundary, "PickClipBoundary", shape_of<None>, D::Dialogs, any, L::Silent},
        {K::ClipSurfaceByPolyline, "ClipSurfaceByPolyline", shape_of<ClipSurface>, D::Datasets, any,
         L::OutputName, "Cut Triangulation by Polyline"},
        {K::OpenSliceByZDialog, "OpenSliceByZDialog", shape_of<None>, D::Dialogs, any, L::Silent},
        {K::SliceTriangulationByZ, "SliceTriangulationByZ", shape_of<SliceByZ>, D::Datasets, any,
         L::SliceRange, "Cut Triangulation by Z"},
        {K::OpenTrimToTopologyDialog, "OpenTrimToTopologyDialog", shape_of<None>, D::Dialogs, any, L::Silent},
        {K::TrimToTopology, "TrimToTopology", shape_of<TrimToTopology>, D::Datasets, any,
         L::OutputName, "Trim Triangulation to Surface"},
        {K::OpenCutPitShellDialog, "OpenCutPitShellDialog", shape_of<None>, D::Dialogs, any, L::Silent},
        {K::CutTopologyWithPitShell, "CutTopologyWithPitShell", shape_of<CutPitShell>, D::Datasets, any,
         L::OutputName, "Cut Topology to Pit Shell"},
        {K::OpenMergeShellDialog, "OpenMergeShellDialog", shape_of<None>, D::Dialogs, any, L::Silent},
        {K::MergeShellIntoTopology, "MergeShellIntoTopology", shape_of<MergeShell>, D::Datasets, any,
         L::OutputName, "Merge Shell into Topology"},
        {K::OpenContoursDialog, "OpenContoursDialog", shape_of<None>, D::Dialogs, any, L::Silent},

        // 155: History, contours and drawings
        {K::Undo, "Undo", shape_of<None>, D::Design, any, L::Fixed, "Undo", "Previous edit"},
        {K::Redo, "Redo", shape_of<None>, D::Design, any, L::Fixed, "Redo", "Next edit"},
        {K::GenerateContours, "GenerateContours", shape_of<Contours>, D::Datasets, any,
         L::ContourIntervals, "Generate Contours"},
        {K::OpenEngineeringDrawingDialog, "OpenEngineeringDrawingDialog", shape_of<None>, D::Dialogs, any,
         L::Silent},
        {K::FitDrawingScale, "FitDrawingScale", shape_of<None>, D::Dialogs, any, L::Silent},
        {K::ExportEngineeringDrawing, "ExportEngineeringDrawing", shape_of<None>, D::Projects, any,
         L::Fixed, "Export Engineering Drawing", "Choose a destination"},
    });
}();

// The kind's number is the index, so this is a plain array access with no search: LoadBlockModel
// is number 100 and reads `command_table[100]`. That is right only while the rows stand in enum
// order. The index is not checked when the program runs, so `kind` must be a real enumerator and
// not, for instance, a number read from outside and cast. In a constant expression a bad index
// fails to compile instead. The reference points into the static table and stays valid for the
// whole run. Being constexpr lets `PayloadOf` use the row inside a template argument.
constexpr const CommandRow& command_row(CommandKind kind) { return command_table[static_cast<std::size_t>(kind)]; }

// Fields that label rules read from whichever payload carries them.
template <typename T>
inline constexpr bool is_typed_id = false;
// Matches a TypedId with whatever tag, so one test covers the ids of layers, rasters, block models
// and the rest. Everything else falls back to the false above, including a plain integer. The
// match is on the exact type: a const TypedId, a reference to one, or an optional holding one does
// not count. That is why the concept below strips const before it asks.
template <typename Tag>
inline constexpr bool is_typed_id<model::TypedId<Tag>> = true;

// `decltype(P::id)` looks at the declared type of the member without needing an object. A payload
// with no `id` member makes the concept false instead of stopping the compile, so code can try it
// on each payload type in turn. The member's type matters as well as its name: an `id` held as a
// bare number or as an optional TypedId is not accepted. Changing the type of an `id` field can
// therefore take a payload out of the reach of the label rule that prints ids.
template <typename P>
concept PayloadWithId = is_typed_id<std::remove_cv_t<decltype(P::id)>>;
// Both the member's name and its exact type have to match. A list of ids called something else, a
// const vector, or a vector of another id type makes this false, even though it could be counted
// just as well. A new payload that should get an "{} object(s)" label from its targets must
// declare the field in precisely this form. The concept speaks of the type only: an empty list
// satisfies it too, and the count is then 0.
template <typename P>
concept PayloadWithTargets = std::same_as<decltype(P::targets), std::vector<model::ObjectId>>;
// Lets a single label rule serve payloads that have nothing else in common. Six rows use
// OutputName, each with a payload type of its own: Kriging, OreTriangulation, ClipSurface,
// TrimToTopology, CutPitShell and MergeShell. The field has to be a `std::string` by value; a
// string view, an optional string or a const string does not satisfy the concept. Whether the name
// is empty is not something this can tell.
template <typename P>
concept PayloadWithOutputName = std::same_as<decltype(P::output_name), std::string>;

// Derived from the row, so there is no second routing list to maintain. ImportDrillHoles gives
// Projects and LoadDrillHoles gives Datasets, purely because their rows say so. Moving a command
// to another domain thus takes two edits that belong together: the row, and the case in the
// dispatcher. With only the row changed, the command arrives at a dispatcher that has no case for
// it. `kind` must meet the same condition as in `command_row`.
constexpr CommandDomain command_domain(CommandKind kind) { return command_row(kind).domain; }

// The payload type that the row of `Kind` names.
template <CommandKind Kind>
using PayloadOf = std::variant_alternative_t<static_cast<std::size_t>(command_row(Kind).shape), CommandPayload>;

// The payload of a command of kind `Kind`, typed by the table. A Command always carries its row's shape, so
// this never fails for a command of that kind.
template <CommandKind Kind>
PayloadOf<Kind>& payload_of(Command& command) {
    // `Kind` is the caller's claim and is not compared with the command's own kind, so use this
    // after a switch on the kind. `std::get` checks only which payload type is held and throws
    // `std::bad_variant_access` when it is another one. A wrong kind with the same shape goes
    // unnoticed: asking for LoadRaster on an UnloadRaster command succeeds, since both carry a
    // Raster. The reference is to the payload inside the command, so a handler can move large
    // parts out of it, after which the command no longer holds them. It must not outlive the
    // command.
    return std::get<PayloadOf<Kind>>(command.payload());
}
// Overload resolution picks this one when the command is const, which suits code that only reads
// it, such as making a label. The result is const too, so `std::move` on one of its fields
// generally ends in a copy; a handler that wants to take over a large list or a source needs the
// command as non-const. The return type is written out in both overloads, so a change to how the
// type is found belongs in `PayloadOf`, where both pick it up.
template <CommandKind Kind>
const PayloadOf<Kind>& payload_of(const Command& command) {
    // The type is settled at compile time: for SetFlyMode the row's shape is that of Flag, the
    // shape's number is used as the index into the CommandPayload variant, and the alternative
    // found there is Flag. So the numbers of PayloadShape have to follow the order of the
    // variant's alternatives; reordering one without the other would name the wrong type. Getting
    // by type also requires that the type occurs exactly once in the variant, otherwise this line
    // does not compile. Two payloads with the same fields must therefore be separate structs, not
    // aliases of one.
    return std::get<PayloadOf<Kind>>(command.payload());
}

// Used by each domain's dispatcher: a command of another domain reaching it is an invariant failure.
void expect_domain(const Command& command, CommandDomain domain);

}  // namespace vantric::app::commands
