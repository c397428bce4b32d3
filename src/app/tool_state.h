// The drawing tools' state as the shell, the frame and the commands reset it: the active tool, a move in
// progress, a text edit in progress and the picks and previews that the frame keeps consistent with the active
// tool. The design editing commands own the tools and fill these in; the numbering of ToolKind is theirs too.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "model/design_object.h"
#include "model/ids.h"
#include "model/vector_math.h"
#include "ui/shell/scene_overlays.h"

namespace vantric::app {

struct App;

// The tools by number. Only the values that the event loop and the frame name are listed; other numbers are
// the drawing tools' own.
enum class ToolKind : std::uint32_t {
    None = 0,
    CreateLine = 2,
    CreatePolyline = 3,
    CreateCircle = 4,
    DeletePoints = 6,
    MeasureDistance = 7,
    MeasureAngle = 8,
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

// The Move tool beyond its held originals: typed and applied translation (NaN: nothing applied), the drag and
// the gizmo interaction with its two hover flags.
struct MoveToolState {
    std::array<double, 3> typed_translation{0.0, 0.0, 0.0};
    std::array<double, 3> applied_translation{nothing_applied, nothing_applied, nothing_applied};
    bool drag_active = false;
    bool gizmo_active = false;
    bool gizmo_hover_axis = false;
    bool gizmo_hover_plane = false;
};

// One open end of the fuse chain: the vertex index and its position.
struct FuseEnd {
    std::size_t index = 0;
    model::Vec3 position;
};

// The tools' transient picks and previews; a default value means nothing is pending.
struct ToolPicks {
    std::vector<model::Vec3> placement_points;  // Create Line and Create Polyline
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
