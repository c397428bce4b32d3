// What the interface draws straight over the 3-D scene every frame: the cursor marker, the world axis gizmo
// (whose axis ends turn the view when clicked), the scale bar in the bottom-right corner, and the tools'
// screen-space feedback (selection rectangle, triangulation conflicts, the move gizmo and the picks of the
// chamfer, split and Bezier tools). The arithmetic is separate from the painting so that it can be checked
// alone. The tools' feedback takes no input and changes nothing.
//
// Positions handed in are in interface points unless named physical; the callers divide by pixels per point.
// Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/shell/chrome.h"

namespace vantric::ui::toolkit {
class Painter;
}

namespace vantric::ui::shell {

// ---- scale bar -------------------------------------------------------------------------------------------------

enum class ScaleUnit : std::uint8_t { Kilometre, Metre, Centimetre, Millimetre };

struct ScaleBarPlan {
    double length_metres = 0.0;  // L: a round number of metres
    float width_points = 0.0f;   // w = L / (metres per point)
    ScaleUnit unit = ScaleUnit::Metre;
    std::array<std::string, 6> labels;  // at 0, 0.05, 0.1, 0.25, 0.5 and 1 of the bar; the last with its unit
};

// The bar for `metres_per_point`, or none when that is not finite, positive and normal.
std::optional<ScaleBarPlan> plan_scale_bar(double metres_per_point);

// One tick label: "{:.3}", trailing zeros and a bare point dropped, "-0" as "0", and a leading "0." written ".".
std::string format_scale_label(double value);
// The characters of the four intermediate labels and the unit's name, in that unit.
std::size_t scale_label_set_width(ScaleUnit unit, double length_metres);
const char* scale_unit_name(ScaleUnit unit);

// The scale bar's allocated rectangle ((w + 36) × 21): 10 points above the scene's bottom and left of its
// right edge, moved left of the view toolbar's column when the two would overlap.
Rect place_scale_bar(const Rect& scene, float bar_width, const std::optional<Rect>& view_toolbar_column);

// Black ink with a white shadow over a bright background (luminance above 0.45), else the reverse.
struct ScaleBarInk {
    Rgba8 ink, shadow;
};
ScaleBarInk scale_bar_ink(const std::array<float, 4>& linear_background);

// Paints the bar and its labels (bold, 11 points) into the rectangle from `place_scale_bar`.
void paint_scale_bar(const toolkit::Painter& painter, const Rect& area, const ScaleBarPlan& plan,
                     const ScaleBarInk& ink);

// ---- world axis gizmo ------------------------------------------------------------------------------------------

struct GizmoAxisEntry {
    const char* label = "X";
    std::array<float, 2> direction{};  // unit screen direction of the end (x right, y down)
    std::array<float, 2> end{};        // screen position of the end
    std::array<float, 3> axis{};       // the signed world axis
    Rgba8 colour;
    float depth = 0.0f;                // along the viewing direction; +1 points away from the viewer
    bool positive = true;
};

// The six signed axis ends around the centre, sorted by depth, farthest first (stable: X, Y, Z, + before −).
std::vector<GizmoAxisEntry> gizmo_axis_entries(const std::array<float, 3>& view_direction,
                                               const std::array<float, 3>& up, const std::array<float, 2>& centre);

// The standard view a click at q chooses (0 +Z, 1 −Z, 2 +Y, 3 −Y, 4 −X, 5 +X), or none.
std::optional<std::uint8_t> gizmo_click_view(const std::vector<GizmoAxisEntry>& entries,
                                             const std::array<float, 2>& q);

// The disc and line alphas of an entry at that depth.
std::array<std::uint8_t, 2> gizmo_alphas(float depth);

void paint_axis_gizmo(const toolkit::Painter& painter, const std::vector<GizmoAxisEntry>& entries,
                      const std::array<float, 2>& centre);

// ---- cursor marker ---------------------------------------------------------------------------------------------

// A ring of radius 4 and a cross of ±8 points at p, in RGBA (255, 180, 0, 220); nothing when p is outside the
// scene (edges count as inside).
void paint_cursor_marker(const toolkit::Painter& painter, const Rect& scene, std::array<float, 2> p);

// ---- tool feedback ---------------------------------------------------------------------------------------------

// The selection rectangle between two points, cut to the scene: green with dashed sides for a left-to-right
// drag, blue with a solid inner outline otherwise.
void paint_selection_rectangle(const toolkit::Painter& painter, const Rect& scene, std::array<float, 2> start,
                               std::array<float, 2> current);

struct ConflictSegment {
    std::optional<std::array<float, 2>> a, b;
};
// Conflict segments whose two ends are present, then the conflict points.
void paint_triangulation_conflicts(const toolkit::Painter& painter, const std::vector<ConflictSegment>& segments,
                                   const std::vector<std::array<float, 2>>& points);

// ---- tool overlays ---------------------------------------------------------------------------------------------
// What the tools keep of their feedback on screen, each point already projected (a point behind the camera is
// absent). The tools store physical pixels; `scaled` turns a record into interface points.

using ScreenPoint = std::array<float, 2>;
using OptionalPoint = std::optional<ScreenPoint>;

struct MoveGizmoOverlay {
    ScreenPoint centre{};
    float ring_radius = 0.0f;
    struct Plane {
        std::optional<std::array<ScreenPoint, 4>> corners;
        float opacity = 0.0f;
    };
    struct Axis {
        OptionalPoint end;
        float opacity = 0.0f;
    };
    std::array<Plane, 3> planes{};  // 0 drawn in the Z colour, 1 in the Y colour, 2 in the X colour
    std::array<Axis, 3> axes{};     // X, Y, Z
    // The handle under the pointer and the one being dragged: 0 to 2 the planes, 3 the centre ring.
    std::optional<std::uint8_t> hovered_handle, dragged_handle;
    std::optional<std::uint8_t> hovered_axis, dragged_axis;

    MoveGizmoOverlay scaled(float factor) const;
};

struct ChamferOverlay {
    OptionalPoint first_marker;
    OptionalPoint corner;
    OptionalPoint target;                         // where the arrow points, when present
    std::optional<std::array<float, 2>> direction;  // else this direction
    std::array<bool, 2> highlighted{};
    std::vector<OptionalPoint> preview_ring;      // closed

    ChamferOverlay scaled(float factor) const;
};

struct SplitOverlay {
    std::vector<OptionalPoint> vertices;
    std::array<std::optional<std::size_t>, 2> chosen;

    SplitOverlay scaled(float factor) const;
};

struct BezierOverlay {
    std::vector<OptionalPoint> polyline;  // the edited polyline as drawn
    std::vector<OptionalPoint> vertices;
    std::array<std::optional<std::size_t>, 2> picked;
    std::vector<OptionalPoint> curve;     // the preview of the curve
    std::array<OptionalPoint, 2> controls;
    std::array<bool, 2> control_active{};  // hovered or dragged

    BezierOverlay scaled(float factor) const;
};

// The relimit tool's marks: the end that will move, and while a crossing is chosen the segment from that end
// to the crossing nearest the pointer, red when taking it would leave the line no terminal segment.
struct RelimitOverlay {
    OptionalPoint endpoint;
    OptionalPoint side_from, side_to;
    bool side_valid = true;

    RelimitOverlay scaled(float factor) const;
};

// The offset tool's preview while the side is chosen: the offset vertices and, index for index, the source
// vertices they come from; each string runs from its start to its end index in the offset vertices.
struct OffsetOverlay {
    struct String {
        std::size_t start = 0, end = 0;
        bool closed = false;
        friend bool operator==(const String&, const String&) = default;
    };
    std::vector<OptionalPoint> offset_vertices;
    std::vector<OptionalPoint> source_vertices;
    std::vector<String> strings;

    OffsetOverlay scaled(float factor) const;
};

// The dashes of a dashed line from a to b: 6 points long with gaps of 4, the last one cut at b; none when the
// two points coincide.
std::vector<std::array<ScreenPoint, 2>> dashed_line_segments(ScreenPoint a, ScreenPoint b);

// The plane handles, the centre ring and the axis arrows; an active handle (hovered or dragged) is white, the
// others at 60 % of their opacity.
void paint_move_gizmo(const toolkit::Painter& painter, const MoveGizmoOverlay& gizmo);
// The first pick's marker, the arrow at the corner and the preview ring.
void paint_chamfer_picks(const toolkit::Painter& painter, const ChamferOverlay& picks);
// The polyline's vertices with the chosen ones ringed in blue.
void paint_split_picks(const toolkit::Painter& painter, const SplitOverlay& picks);
// The edited polyline, its vertices, the picked ones, the curve preview and the two control handles.
void paint_bezier_picks(const toolkit::Painter& painter, const BezierOverlay& picks);
// A filled 7-point amber disc on the end that moves; the side segment 2.5 points wide, only with both ends.
void paint_relimit_marks(const toolkit::Painter& painter, const RelimitOverlay& marks);
// Dashed amber connectors from each source vertex to its offset (both present), then the offset strings in
// yellow, 2 points wide; a segment is drawn only with both of its ends, a string past the vertices not at all.
void paint_offset_preview(const toolkit::Painter& painter, const OffsetOverlay& preview);

}  // namespace vantric::ui::shell
