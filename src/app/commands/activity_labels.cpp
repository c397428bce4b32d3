#include "app/commands/activity_labels.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "common/utf8_text.h"

namespace vantric::app::commands {
namespace {

using logging::ActivityLabel;
using K = CommandKind;

ActivityLabel label(std::string title, std::string detail) { return {std::move(title), std::move(detail)}; }

std::string path_text(const std::filesystem::path& path) { return to_valid_utf8(path.native()); }

std::string files(const payload::Paths& p) { return fmt::format("{} file(s)", p.paths.size()); }

std::string project(const Command& c) { return fmt::format("Project {}", c.get<payload::ProjectRuntime>().project); }

const char* enabled(bool on) { return on ? "Enabled" : "Disabled"; }
const char* shown(bool on) { return on ? "Shown" : "Hidden"; }

constexpr const char* section_names[] = {"Designs", "Triangulations", "Rasters", "Point Clouds", "Block Models",
                                         "Drill Holes"};
constexpr const char* kind_names[] = {"Layer", "Triangulation", "Raster", "Point Cloud", "Block Model", "Drill Holes"};
constexpr const char* axis_letters[] = {"X", "Y", "Z"};
constexpr const char* view_names[] = {"Up", "Down", "North", "South", "West", "East"};
constexpr const char* preset_names[] = {"Rainbow", "Grayscale", "Heat", "Green\u2013Yellow\u2013Red"};
constexpr const char* mesh_format_names[] = {"Obj", "Stl", "Ply"};

template <std::size_t N>
const char* name_of(const char* const (&names)[N], std::size_t index) {
    return index < N ? names[index] : "Unknown";
}

std::string section(const Command& c) {
    return fmt::format("{} section", name_of(section_names, c.get<payload::Section>().section));
}

std::string triangulation_detail(const Command& c) {
    const auto& p = c.get<payload::TriangulationRequest>();
    return fmt::format("{} \u00b7 {} object(s)", p.name, p.objects.size());
}

}  // namespace

namespace {

template <typename T>
std::string fixed_shortest(T value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string detail_number(double value) { return fixed_shortest(value); }
std::string detail_number(float value) { return fixed_shortest(value); }

std::optional<ActivityLabel> command_activity_label(const Command& c) {
    switch (c.kind()) {
        case K::SetFlyMode: return label("Fly Mode", enabled(c.get<payload::Flag>().on));
        case K::SetSliceMode: return label("Slice Mode", enabled(c.get<payload::Flag>().on));
        case K::SetSlicePreviewDetached:
            return label("Slice Preview", c.get<payload::Flag>().on ? "Detached" : "Docked");
        case K::CreateProject: return label("Create Project", "Choose a destination");
        case K::OpenProject: return label("Open Project", "Choose one or more files");
        case K::ActivateProject: return label("Activate Project", path_text(c.get<payload::ProjectPath>().path));
        case K::RemoveProject: return label("Remove Project", path_text(c.get<payload::ProjectPath>().path));
        case K::ImportOmf: return label("Import OMF", files(c.get<payload::Paths>()));
        case K::ImportDxf: return label("Import DXF", files(c.get<payload::Paths>()));
        case K::ImportTriangulation: return label("Import Triangulation", files(c.get<payload::Paths>()));
        case K::ImportPointCloud: return label("Import Point Cloud", files(c.get<payload::Paths>()));
        case K::ImportRaster: return label("Import Raster", files(c.get<payload::Paths>()));
        case K::LoadRaster: return label("Load Raster", fmt::format("{}", c.get<payload::Raster>().id));
        case K::UnloadRaster: return label("Unload Raster", fmt::format("{}", c.get<payload::Raster>().id));
        case K::SetRasterVisibility:
            return label("Set Raster Visibility", fmt::format("{}", c.get<payload::Raster>().id));
        case K::SetRasterLock: return label("Set Raster Lock", fmt::format("{}", c.get<payload::Raster>().id));
        case K::RemoveRaster: return label("Remove Raster", fmt::format("{}", c.get<payload::Raster>().id));
        case K::DrapeRaster: return label("Drape Raster", fmt::format("{}", c.get<payload::Raster>().id));
        case K::UndrapeRaster: return label("Undrape Raster", fmt::format("{}", c.get<payload::Raster>().id));
        case K::ClearTriangulationRaster: return label("Clear Raster", "Removed from active triangulation");
        case K::LoadPointCloud: return label("Load Point Cloud", fmt::format("{}", c.get<payload::PointCloud>().id));
        case K::ClosePointCloud: return label("Close Point Cloud", fmt::format("{}", c.get<payload::PointCloud>().id));
        case K::SetPointCloudVisibility:
            return label("Set Point Cloud Visibility", fmt::format("{}", c.get<payload::PointCloud>().id));
        case K::RemovePointCloud:
            return label("Remove Point Cloud", fmt::format("{}", c.get<payload::PointCloud>().id));
        case K::ImportCsvBlockModel:
            return label("Import CSV Block Model", path_text(c.get<payload::BlockModelCsv>().source.path));
        case K::ExportOmf: return label("Export OMF", "All open Vantric data");
        case K::ExportProjectDxf: return label("Export Project to DXF", project(c));
        case K::ExportViewportImage: return label("Export Viewport Image", "Choose a destination");
        case K::ExportLayerDxf: return label("Export Layer to DXF", fmt::format("{}", c.get<payload::Layer>().id));
        case K::ExportTriangulation: {
            const auto& p = c.get<payload::TriangulationExport>();
            return label("Export Triangulation",
                         fmt::format("{} \u00b7 {}", p.id, name_of(mesh_format_names, static_cast<std::size_t>(p.format))));
        }
        case K::ExportBlockModelCsv:
            return label("Export Block Model CSV", fmt::format("{}", c.get<payload::BlockModel>().id));
        case K::RequestExit: return label("Exit Vantric", "Checking unsaved work");
        case K::SaveAndExit: return label("Save and Exit", "Saving the current project");
        case K::ExitWithoutSaving: return label("Exit Without Saving", "Discarding unsaved changes");
        case K::SaveAndReplaceProject: return label("Save and Replace Project", "Current project");
        case K::DiscardAndReplaceProject: return label("Discard and Replace Project", "Current project");
        case K::ConfirmOmfRewrite: return label("Confirm OMF Rewrite", "Save despite unsupported content");
        case K::CreateLayer: return label("Create Layer", c.get<payload::LayerName>().name);
        case K::FinishClosedPolyline: return label("Create Polyline", "Finish closed polyline");
        case K::FinishOpenPolyline: return label("Create Line", "Finish open polyline");
        case K::CreateCircleWithTypedRadius: return label("Create Circle", "Use typed radius");
        case K::ResetView: return label("Reset View", "Fit to extents");
        case K::SetWireframeVisibility: return label("Set Topology Wireframes", shown(c.get<payload::Flag>().on));
        case K::SetPointVisibility: return label("Set Point Visibility", shown(c.get<payload::Flag>().on));
        case K::SetStandardView:
            return label("Set Standard View", name_of(view_names, c.get<payload::StandardView>().view));
        case K::SaveProject: return label("Save Project", "Current project");
        case K::SaveProjectAs: return label("Save Project As", project(c));
        case K::CloseProject: return label("Close Project", project(c));
        case K::SaveAndCloseProject: return label("Save and Close Project", project(c));
        case K::CloseProjectWithoutSaving: return label("Close Project", project(c));
        case K::DiscardProjectChanges: return label("Discard Project Changes", project(c));
        case K::DiscardLayerChanges:
            return label("Discard Layer Changes", fmt::format("{}", c.get<payload::Layer>().id));
        case K::DeleteLayer: return label("Delete Layer", fmt::format("{}", c.get<payload::Layer>().id));
        case K::DuplicateLayer: return label("Duplicate Layer", fmt::format("{}", c.get<payload::Layer>().id));
        case K::RenameItem: {
            const auto& p = c.get<payload::Rename>();
            return label(fmt::format("Rename {}", name_of(kind_names, p.item.value.index())),
                         fmt::format("{} to \u201c{}\u201d", model::debug_text(p.item), p.name));
        }
        case K::ApplyChamfer: return label("Chamfer", "Apply to selection");
        case K::ApplyBezierCurve: return label("Create Bezier Curve", "Apply to selection");
        case K::MoveSelection: {
            const auto& t = c.get<payload::Translation>();
            return label("Move Selection",
                         fmt::format("[{}, {}, {}]", detail_number(t.x), detail_number(t.y), detail_number(t.z)));
        }
        case K::LoadLayer:
            return label("Set Layer Visibility", fmt::format("{} shown", c.get<payload::Layer>().id));
        case K::UnloadLayer:
            return label("Set Layer Visibility", fmt::format("{} hidden", c.get<payload::Layer>().id));
        case K::SetLayerVisibility:
            return label("Set Layer Visibility", fmt::format("{}", c.get<payload::Layer>().id));
        case K::SetLayerLock: return label("Set Layer Lock", fmt::format("{}", c.get<payload::Layer>().id));
        case K::SetEntityLock: return label("Set Entity Lock", model::debug_text(c.get<payload::Entity>().key));
        case K::SetSectionVisibility:
            return label(c.get<payload::Section>().on ? "Reveal All" : "Hide All", section(c));
        case K::SetSectionLock: return label(c.get<payload::Section>().on ? "Lock All" : "Unlock All", section(c));
        case K::SelectLayerObjects:
            return label("Select Layer Objects", fmt::format("{}", c.get<payload::Layer>().id));
        case K::SetActiveTriangulation:
            return label("Set Current Triangulation", fmt::format("{}", c.get<payload::Triangulation>().id));
        case K::SetTriangulationVisibility:
            return label("Set Triangulation Visibility", fmt::format("{}", c.get<payload::Triangulation>().id));
        case K::UnloadTriangulation:
            return label("Unload Triangulation", fmt::format("{}", c.get<payload::Triangulation>().id));
        case K::SetObjectColor:
            return label("Set Object Colour", fmt::format("{} object(s)", c.get<payload::ObjectColor>().targets.size()));
        case K::SetPolylineClosed: {
            const auto& p = c.get<payload::PolylineClosed>();
            return label("Set Polyline Closed", fmt::format("{} object(s) \u00b7 {}", p.targets.size(), p.closed));
        }
        case K::SetObjectFill:
            return label("Set Object Fill", fmt::format("{} object(s)", c.get<payload::ObjectFill>().targets.size()));
        case K::SetLineWeight: {
            const auto& p = c.get<payload::LineWeight>();
            return label("Set Line Weight",
                         fmt::format("{} object(s) \u00b7 {}", p.targets.size(), detail_number(p.weight)));
        }
        case K::MoveObjectsToLayer: {
            const auto& p = c.get<payload::MoveToLayer>();
            return label(p.copy ? "Copy Objects to Layer" : "Move Objects to Layer",
                         fmt::format("{} object(s) \u00b7 {}", p.targets.size(), p.layer));
        }
        case K::MoveToAxisValue: {
            const auto& p = c.get<payload::AxisValue>();
            return label("Move to Axis Value", fmt::format("{} object(s) \u00b7 {} {}", p.targets.size(),
                                                           name_of(axis_letters, p.axis), detail_number(p.value)));
        }
        case K::EditText: return label("Edit Text", fmt::format("{}", c.get<payload::TextEdit>().id));
        case K::SetTriangulationColor:
            return label("Set Triangulation Colour", fmt::format("{}", c.get<payload::TriangulationColor>().id));
        case K::LoadTriangulation:
            return label("Load Triangulation", fmt::format("{}", c.get<payload::Triangulation>().id));
        case K::LoadBlockModel: return label("Load Block Model", fmt::format("{}", c.get<payload::BlockModel>().id));
        case K::UnloadBlockModel:
            return label("Unload Block Model", fmt::format("{}", c.get<payload::BlockModel>().id));
        case K::RemoveBlockModel:
            return label("Remove Block Model", fmt::format("{}", c.get<payload::BlockModel>().id));
        case K::SetBlockModelVisibility:
            return label("Set Block Model Visibility", fmt::format("{}", c.get<payload::BlockModel>().id));
        case K::SetBlockModelVariable:
            return label("Set Block Model Variable", c.get<payload::BlockModelVariable>().variable);
        case K::ImportDrillHoles: {
            const auto& source = c.get<payload::DrillHoleImport>().source;
            std::string name = source.name;
            if (source.single_file) {
                const auto file_name = source.single_file->filename();
                name = file_name.empty() ? "unsupported drillhole source" : to_valid_utf8(file_name.native());
            }
            return label("Import Drillholes", std::move(name));
        }
        case K::LoadDrillHoles: return label("Load Drillholes", fmt::format("{}", c.get<payload::DrillHole>().id));
        case K::CloseDrillHoles: return label("Close Drillholes", fmt::format("{}", c.get<payload::DrillHole>().id));
        case K::RemoveDrillHoles: return label("Remove Drillholes", fmt::format("{}", c.get<payload::DrillHole>().id));
        case K::SetDrillHoleVisibility:
            return label("Set Drillhole Visibility", fmt::format("{}", c.get<payload::DrillHole>().id));
        case K::ColorDrillHoles:
            return label("Colour Drillholes", c.get<payload::DrillHoleColorField>().field.value_or("Uniform white"));
        case K::SetDrillHoleColorPreset:
            return label("Set Drillhole Colour Preset", name_of(preset_names, c.get<payload::DrillHolePreset>().preset));
        case K::CreateKrigedBlockModel: return label("Create Block Model", c.get<payload::Kriging>().output_name);
        case K::CreateOreTriangulation:
            return label("Create Ore Triangulation", c.get<payload::OreTriangulation>().output_name);
        case K::RemoveTriangulation:
            return label("Remove Triangulation", fmt::format("{}", c.get<payload::Triangulation>().id));
        case K::HideSelection: return label("Hide Selection", "Selected scene elements");
        case K::ZoomToExtents: return label("Zoom to Extents", "Preserve view angle");
        case K::StartOffsetPreview:
            return label("Offset", fmt::format("{} object(s)", c.get<payload::OffsetPreview>().sources.size()));
        case K::RelimitLine: return label("Relimit Line", fmt::format("{}", c.get<payload::Relimit>().id));
        case K::ApplyBatterBerm: return label("Create Batter Berm", "Apply generated rings");
        case K::InsertIntersectionPoints: return label("Insert Intersection Points", "Selected polylines");
        case K::InsertPointsAtElevation: {
            const auto& p = c.get<payload::InsertPoints>();
            return label("Insert Points at Elevation",
                         fmt::format("{} object(s) \u00b7 Z {}", p.targets.size(), detail_number(p.elevation)));
        }
        case K::CreateTriangulation:
        case K::CreateTriangulationWelded:
        case K::GenerateUpperSurface: return label("Create Triangulation", triangulation_detail(c));
        case K::CreatePointCloudTin:
            return label("Create Point Cloud TIN", fmt::format("{}", c.get<payload::PointCloudTin>().id));
        case K::DeleteSelection: return label("Delete Selection", "Selected objects");
        case K::ClipSurfaceByPolyline:
            return label("Cut Triangulation by Polyline", c.get<payload::ClipSurface>().output_name);
        case K::SliceTriangulationByZ: {
            const auto& p = c.get<payload::SliceByZ>();
            return label("Cut Triangulation by Z", fmt::format("{} \u00b7 {} to {}", p.output_name,
                                                               detail_number(p.z_min), detail_number(p.z_max)));
        }
        case K::TrimToTopology:
            return label("Trim Triangulation to Surface", c.get<payload::TrimToTopology>().output_name);
        case K::CutTopologyWithPitShell:
            return label("Cut Topology to Pit Shell", c.get<payload::CutPitShell>().output_name);
        case K::MergeShellIntoTopology:
            return label("Merge Shell into Topology", c.get<payload::MergeShell>().output_name);
        case K::Undo: return label("Undo", "Previous edit");
        case K::Redo: return label("Redo", "Next edit");
        case K::GenerateContours: {
            const auto& s = c.get<payload::Contours>().settings;
            return label("Generate Contours", fmt::format("Major {} \u00b7 minor {}", detail_number(s.major_interval),
                                                          detail_number(s.minor_interval)));
        }
        case K::ExportEngineeringDrawing: return label("Export Engineering Drawing", "Choose a destination");
        default: return std::nullopt;
    }
}

}  // namespace vantric::app::commands
