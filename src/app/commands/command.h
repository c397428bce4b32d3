// The vocabulary of user requests: every panel, menu, toolbar and dialog pushes one Command per request into
// the frame's list, and the dispatcher runs them after the frame. A command is a kind, numbered 0 to 160 as
// the requests are listed, and the payload of that kind's shape. It is a plain owned value, consumed by
// running it, never kept across frames nor sent to another thread.
//
// What each kind is (its name, payload shape, domain, activity label and whether it needs an open project) is
// listed once, in the command table of command_table.h; the functions below read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/commands/command_payloads.h"

namespace vantric::app::commands {

enum class CommandKind : std::uint8_t {
    SelectTool = 0,
    SetFlyMode = 1,
    SetSliceMode = 2,
    SetSlicePreviewDetached = 3,
    CreateProject = 4,
    OpenProject = 5,
    ActivateProject = 6,
    RemoveProject = 7,
    DismissStartScreen = 8,
    ImportOmf = 9,
    ImportDxf = 10,
    ImportTriangulation = 11,
    ImportPointCloud = 12,
    ImportRaster = 13,
    LoadRaster = 14,
    UnloadRaster = 15,
    SetRasterVisibility = 16,
    SetRasterLock = 17,
    RemoveRaster = 18,
    DrapeRaster = 19,
    UndrapeRaster = 20,
    ClearTriangulationRaster = 21,
    LoadPointCloud = 22,
    ClosePointCloud = 23,
    SetPointCloudVisibility = 24,
    RemovePointCloud = 25,
    ChooseImportFiles = 26,
    ImportCsvBlockModel = 27,
    ExportOmf = 28,
    ExportProjectDxf = 29,
    ExportViewportImage = 30,
    ExportLayerDxf = 31,
    ExportTriangulation = 32,
    ExportBlockModelCsv = 33,
    RequestExit = 34,
    SaveAndExit = 35,
    ExitWithoutSaving = 36,
    CancelExit = 37,
    SaveAndReplaceProject = 38,
    DiscardAndReplaceProject = 39,
    CancelReplaceProject = 40,
    ConfirmOmfRewrite = 41,
    CancelOmfRewrite = 42,
    CreateLayer = 43,
    FinishClosedPolyline = 44,
    FinishOpenPolyline = 45,
    CreateCircleWithTypedRadius = 46,
    CancelOffset = 47,
    ConfirmDrapeSelection = 48,
    CancelRelimit = 49,
    ResetView = 50,
    SetWireframeVisibility = 51,
    SetPointVisibility = 52,
    SetStandardView = 53,
    UpdateSettings = 54,
    SelectBlockModel = 55,
    SaveProject = 56,
    SaveProjectAs = 57,
    CloseProject = 58,
    SaveAndCloseProject = 59,
    CloseProjectWithoutSaving = 60,
    CancelCloseProject = 61,
    DiscardProjectChanges = 62,
    RequestDiscardChanges = 63,
    DiscardLayerChanges = 64,
    RequestDeleteLayer = 65,
    DeleteLayer = 66,
    RequestDeleteItem = 67,
    DuplicateLayer = 68,
    RenameItem = 69,
    BeginRenameItem = 70,
    SetMoveTranslation = 71,
    ApplyChamfer = 72,
    CancelChamfer = 73,
    ApplyBezierCurve = 74,
    CancelBezierCurve = 75,
    MoveSelection = 76,
    CancelMoveSelection = 77,
    LoadLayer = 78,
    UnloadLayer = 79,
    SetLayerVisibility = 80,
    SetLayerLock = 81,
    SetEntityLock = 82,
    SetSectionVisibility = 83,
    SetSectionLock = 84,
    SelectLayerObjects = 85,
    SetActiveTriangulation = 86,
    SetTriangulationVisibility = 87,
    UnloadTriangulation = 88,
    SetObjectColor = 89,
    SetPolylineClosed = 90,
    SetObjectFill = 91,
    SetLineWeight = 92,
    MoveObjectsToLayer = 93,
    MoveToAxisValue = 94,
    EditText = 95,
    CancelTextEdit = 96,
    SetTriangulationColor = 97,
    CloseContextMenu = 98,
    LoadTriangulation = 99,
    LoadBlockModel = 100,
    UnloadBlockModel = 101,
    RemoveBlockModel = 102,
    SetBlockModelVisibility = 103,
    SetBlockModelVariable = 104,
    SetBlockModelColorRamp = 105,
    ResetBlockModelColorRamp = 106,
    SetBlockModelClipBox = 107,
    ImportDrillHoles = 108,
    LoadDrillHoles = 109,
    CloseDrillHoles = 110,
    RemoveDrillHoles = 111,
    SetDrillHoleVisibility = 112,
    SelectDrillHoleDataset = 113,
    ColorDrillHoles = 114,
    SetDrillHoleColorPreset = 115,
    SetDrillHoleColorStops = 116,
    SetDrillHoleCategoryColors = 117,
    OpenCreateBlockModelDialog = 118,
    CreateKrigedBlockModel = 119,
    OpenOreTriangulationDialog = 120,
    CreateOreTriangulation = 121,
    RemoveTriangulation = 122,
    HideSelection = 123,
    ZoomToExtents = 124,
    StartOffsetPreview = 125,
    RelimitLine = 126,
    BeginOffset = 127,
    BeginRelimit = 128,
    BeginBatterBerm = 129,
    ApplyBatterBerm = 130,
    CancelBatterBerm = 131,
    OpenCreateTriangulationDialog = 132,
    OpenMoveToAxisValue = 133,
    InsertIntersectionPoints = 134,
    OpenInsertPointAtElevation = 135,
    InsertPointsAtElevation = 136,
    CreateTriangulation = 137,
    CreateTriangulationWelded = 138,
    GenerateUpperSurface = 139,
    OpenTerrainTinDialog = 140,
    CreatePointCloudTin = 141,
    DeleteSelection = 142,
    OpenClipSurfaceDialog = 143,
    PickClipBoundary = 144,
    ClipSurfaceByPolyline = 145,
    OpenSliceByZDialog = 146,
    SliceTriangulationByZ = 147,
    OpenTrimToTopologyDialog = 148,
    TrimToTopology = 149,
    OpenCutPitShellDialog = 150,
    CutTopologyWithPitShell = 151,
    OpenMergeShellDialog = 152,
    MergeShellIntoTopology = 153,
    OpenContoursDialog = 154,
    Undo = 155,
    Redo = 156,
    GenerateContours = 157,
    OpenEngineeringDrawingDialog = 158,
    FitDrawingScale = 159,
    ExportEngineeringDrawing = 160,
};

// Every kind is a row of the command table (command_table.h), which checks that its rows are exactly the kinds
// 0 to this count minus one, in order.
inline constexpr std::size_t command_kind_count = static_cast<std::size_t>(CommandKind::ExportEngineeringDrawing) + 1;

using CommandPayload = std::variant<payload::Tool,
                             payload::Flag,
                             payload::None,
                             payload::ProjectPath,
                             payload::Paths,
                             payload::Raster,
                             payload::PointCloud,
                             payload::ImportChoice,
                             payload::BlockModelCsv,
                             payload::ProjectRuntime,
                             payload::Layer,
                             payload::TriangulationExport,
                             payload::BlockModel,
                             payload::LayerName,
                             payload::StandardView,
                             payload::Settings,
                             payload::Dataset,
                             payload::Rename,
                             payload::Translation,
                             payload::Entity,
                             payload::Section,
                             payload::Triangulation,
                             payload::ObjectColor,
                             payload::PolylineClosed,
                             payload::ObjectFill,
                             payload::LineWeight,
                             payload::MoveToLayer,
                             payload::AxisValue,
                             payload::TextEdit,
                             payload::TriangulationColor,
                             payload::BlockModelVariable,
                             payload::BlockModelRamp,
                             payload::ClipBox,
                             payload::DrillHoleImport,
                             payload::DrillHole,
                             payload::DrillHoleColorField,
                             payload::DrillHolePreset,
                             payload::DrillHoleStops,
                             payload::DrillHoleCategories,
                             payload::OptionalDrillHole,
                             payload::Kriging,
                             payload::OreTriangulation,
                             payload::OffsetPreview,
                             payload::Relimit,
                             payload::Axis,
                             payload::InsertPoints,
                             payload::TriangulationRequest,
                             payload::PointCloudTin,
                             payload::ClipSurface,
                             payload::SliceByZ,
                             payload::TrimToTopology,
                             payload::CutPitShell,
                             payload::MergeShell,
                             payload::Contours,
                             payload::Objects>;

// A payload shape is the position of its struct among CommandPayload's alternatives, so the variant above is
// the one list of shapes. `shape_of<payload::Flag>` names one.
enum class PayloadShape : std::uint8_t {};

namespace detail {

template <typename T, typename Variant>
struct ShapeIndex;

template <typename T, typename... Payloads>
struct ShapeIndex<T, std::variant<Payloads...>> {
    static constexpr std::size_t value = [] {
        constexpr bool matches[] = {std::is_same_v<T, Payloads>...};
        std::size_t found = sizeof...(Payloads), count = 0;
        for (std::size_t i = 0; i < sizeof...(Payloads); ++i)
            if (matches[i]) found = i, ++count;
        return count == 1 ? found : sizeof...(Payloads);
    }();
    static_assert(value < sizeof...(Payloads), "not one of the command payloads");
};

}  // namespace detail

template <typename T>
inline constexpr PayloadShape shape_of{static_cast<std::uint8_t>(detail::ShapeIndex<T, CommandPayload>::value)};

// The kind's name as its identifier spells it, "SelectTool" … "ExportEngineeringDrawing".
std::string_view command_name(CommandKind kind);
// The kind of that name; none for a name no command has.
std::optional<CommandKind> command_kind_named(std::string_view name);

// The shape each kind carries.
PayloadShape payload_shape(CommandKind kind);

// Requests that create data: they are refused while no project is open.
bool requires_open_project(CommandKind kind);

// Whether T is one of the payload structs (unlike shape_of, false rather than an error for any other type).
template <typename T, typename Variant = CommandPayload>
inline constexpr bool is_payload = false;
template <typename T, typename... Payloads>
inline constexpr bool is_payload<T, std::variant<Payloads...>> = (std::is_same_v<T, Payloads> || ...);

// The payload variant is built, copied and destroyed only in command.cpp: with its fifty-odd alternatives,
// every unit that did so itself spent seconds instantiating the variant's constructors and visitors.
class Command {
public:
    // The payload must be of the kind's shape (an invariant failure otherwise).
    Command(CommandKind kind, CommandPayload payload);
    Command(CommandKind kind);  // with payload::None
    template <typename T>
        requires is_payload<T>
    Command(CommandKind kind, T payload) : Command(kind, shape_of<T>, &payload) {}

    Command(const Command& other);
    Command(Command&& other) noexcept;
    Command& operator=(const Command& other);
    Command& operator=(Command&& other) noexcept;
    ~Command();

    CommandKind kind() const { return kind_; }
    std::uint8_t number() const { return static_cast<std::uint8_t>(kind_); }
    template <typename T> const T& get() const { return std::get<T>(payload_); }
    template <typename T> T& get() { return std::get<T>(payload_); }
    const CommandPayload& payload() const { return payload_; }
    CommandPayload& payload() { return payload_; }

private:
    // Moves the payload of that shape out of `payload`, which points to one.
    Command(CommandKind kind, PayloadShape shape, void* payload);

    CommandKind kind_;
    CommandPayload payload_;
};

}  // namespace vantric::app::commands
