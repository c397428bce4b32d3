// The drawing tools' state as the shell, the frame and the commands reset it: the active tool, a move in
// progress, a text edit in progress and the picks and previews that the frame keeps consistent with the active
// tool. The design editing commands (commands/design/) own the tools and fill these in.
//
// A new tool adds its value to ToolKind and its picks to ToolPicks; the tool frame
// (commands/design/tool_frame.h) routes presses, Enter, Escape and resets to it by its kind.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/design_object.h"
#include "model/ids.h"
#include "model/vector_math.h"
#include "ui/shell/scene_overlays.h"

namespace vantric::app {

struct App;

// The tools by their one-byte number, which the toolbar's buttons carry.
enum class ToolKind : std::uint8_t {
    None = 0,
    Point = 1,
    Line = 2,
    Polyline = 3,
    Circle = 4,
    Text = 5,
    DeletePoints = 6,
    MeasureDistance = 7,
    MeasureBatterAngle = 8,
    Offset = 9,
    Drape = 10,
    Relimit = 11,
    Explode = 12,
    Fuse = 13,
    Split = 14,
    Move = 15,
    Chamfer = 16,
    BatterBerm = 17,
    Bezier = 18,
    SliceLine = 19,
};

inline constexpr std::uint8_t last_tool_kind = 19;

// The tool of that byte; none for a byte no tool has.
constexpr std::optional<ToolKind> tool_kind_from_byte(std::uint8_t value) {
    if (value > last_tool_kind) return std::nullopt;
    return static_cast<ToolKind>(value);
}

// The cursor's snapping mode, chosen on the cursor toolbar and stepped by the mouse's Forward and Back buttons.
enum class CursorMode : std::uint8_t { Regular = 0, SnapToSurface = 1, SnapToLine = 2, SnapToPoint = 3 };

// The colour, weight and fill that objects drawn from scratch are given.
struct DrawingStyle {
    std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};  // linear RGBA, stored as a fixed colour
    float line_weight = 1.0f;
    model::FillStyle fill = model::FillStyle::Clear;
};

// A direct drag of one selected design object, started by a plain press on it with no tool: it moves in the
// plane at the pressed point's elevation, following the cursor's point there, once the pointer has gone the
// few pixels that keep a press a click (`moved`). The object as it was at the press is the undo step's before.
struct DrawingDrag {
    model::ObjectId object;
    std::uint32_t document_number = 0;
    double reference_elevation = 0.0;
    model::Vec3 last_world;
    std::array<float, 2> press_position{0.0f, 0.0f};
    bool moved = false;
    model::DesignObject before;
};

// The objects of a move in progress as they were before the move, in the project they belong to.
struct PendingMove {
    std::uint32_t document_number = 0;
    std::vector<model::DesignObject> originals;
};

// A text edit in progress: the text being edited, the text object placed for it (which has no undo step
// until the edit is applied), and the text panel's fields.
struct TextEdit {
    std::optional<model::ObjectId> placed_object;
    model::ObjectId object;
    std::string content;
    double height = 1.0;
    double rotation_degrees = 0.0;
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
    std::uint8_t focus_countdown = 0;  // frames in which the panel's text field still asks for the keyboard
};

inline constexpr double nothing_applied = std::numeric_limits<double>::quiet_NaN();

// What a move-tool click picked: the object alone, by one vertex (kind 0: a point object or a polyline
// vertex) or by its curve (kind 1: the whole polyline).
struct MovePick {
    model::ObjectId object;
    std::uint8_t hit_kind = 0;
    std::size_t vertex = 0;
};

// A gizmo drag in progress: along one axis, or in a plane spanned by two world directions.
struct GizmoDrag {
    struct Axis {
        std::array<double, 3> direction{1.0, 0.0, 0.0};  // world
        std::array<float, 2> screen_direction{1.0f, 0.0f};  // unit, pixels
        double pixels_per_unit = 1.0;  // at least 0.001
    };
    struct Plane {
        std::array<double, 3> first{1.0, 0.0, 0.0}, second{0.0, 1.0, 0.0};  // world basis
        std::array<double, 2> first_screen{1.0, 0.0}, second_screen{0.0, 1.0};  // pixels per world unit
    };
    std::variant<Axis, Plane> shape;
    std::array<float, 2> cursor_start{0.0f, 0.0f};
    std::array<double, 3> delta_start{0.0, 0.0, 0.0};
};

// The Move tool beyond its held originals: the move delta (typed or dragged) and the one last applied (NaN:
// nothing applied), the pick of a move-tool click, the drag, and the handles under the pointer or dragged
// (axes 0 to 2; planes 0 to 2 and 3 the free ring).
struct MoveToolState {
    std::array<double, 3> typed_translation{0.0, 0.0, 0.0};
    std::array<double, 3> applied_translation{nothing_applied, nothing_applied, nothing_applied};
    std::optional<MovePick> pick;
    std::optional<GizmoDrag> drag;
    std::optional<std::uint8_t> highlighted_axis, highlighted_plane;
};

// One open end of the fuse chain: the vertex index and its position.
struct FuseEnd {
    std::size_t index = 0;
    model::Vec3 position;
};

// The tools' transient picks and previews; a default value means nothing is pending.
struct ToolPicks {
    std::vector<model::Vec3> placement_points;  // Create Line and Create Polyline
    // The prompt that finishes a polyline of three or more points as open or closed, at the pointer.
    bool finish_polyline_popup = false;
    std::optional<std::array<float, 2>> finish_popup_anchor;
    bool finish_enter_armed = false;  // an Enter released since the prompt opened may choose "Open"
    std::array<std::optional<model::Vec3>, 2> distance_points;  // Measure distance
    std::vector<model::Vec3> batter_angle_points;               // Measure batter angle, at most three
    std::optional<model::Vec3> slice_line_start;
    std::optional<model::ObjectId> fuse_source;
    std::vector<FuseEnd> fuse_chain;
    std::optional<model::ObjectId> split_source;
};

// What the tools show over the scene, in physical pixels of the window, projected anew every frame (a point
// behind the camera is absent). The frame paints each while its tool is the active one; a tool clears its own.
struct ToolOverlays {
    // The selection rectangle's drag: where it started and where the pointer is now.
    std::optional<std::array<float, 2>> marquee_start, marquee_current;
    std::optional<vantric::ui::shell::MoveGizmoOverlay> move_gizmo;
    vantric::ui::shell::ChamferOverlay chamfer;
    vantric::ui::shell::SplitOverlay split;
    vantric::ui::shell::BezierOverlay bezier;
    vantric::ui::shell::RelimitOverlay relimit;
    vantric::ui::shell::OffsetOverlay offset;
    // The conflicts of the failed triangulation, while its report is present.
    std::vector<vantric::ui::shell::ConflictSegment> conflict_segments;
    std::vector<std::array<float, 2>> conflict_points;
};

// Puts each saved object back in the project with that document number, replacing the moved version (an
// object deleted meanwhile stays deleted); nothing when no open project has that number.
void restore_move_originals(App& app, const PendingMove& move);

// Copies of the selected design objects of the active project become the move's starting state. A starting
// state held for exactly these objects is kept; one held for others is first put back, so that the objects'
// places before the move are never lost.
void snapshot_move_originals(App& app);

// The live copies of the objects being moved become their starting state moved by the translation.
void apply_move_delta_preview(App& app, const std::array<double, 3>& translation);

// Removes the text object placed during the edit from its project and from the selection, then ends the
// edit. Nothing without an edit in progress.
void cancel_text_edit(App& app);

}  // namespace vantric::app
