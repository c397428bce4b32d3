// Projection of world points into window pixels for the flat overlays the interface draws over the 3-D view
// (conflict markers, previews, handles, the move gizmo), and the overlay records built from it. Nothing here
// draws or touches the GPU.
//
// Two projections of a point p with the f64 view-projection (rows r0..r3), w = r3 · p:
//   clip range (A): on screen only when its depth (r2 · p) / w lies in 0..1;
//   finite (B):     on screen whenever the projection is finite.
// Neither gives a position to a point on or behind the eye plane (w ≤ 2^-52): the pixel mapping alone would
// mirror it into the view. Overlay lines are clipped at the near plane before their ends are projected, so a
// line running past the camera is drawn up to where it leaves the view, never folded back into it.
//
// Screen positions are f32 physical pixels of the window, origin top-left, y down. Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/design_database.h"
#include "model/item_refs.h"
#include "model/vector_math.h"
#include "rendering/graphics/camera.h"

namespace vantric::rendering::graphics {

enum class ProjectionRange : std::uint8_t { ClipRange, Finite };

// One projected overlay point as lists store it: a presence flag and the window position.
struct ProjectedPoint {
    std::uint32_t present = 0;
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const ProjectedPoint&) const = default;
};
static_assert(sizeof(ProjectedPoint) == 12);

struct ScreenPoint {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const ScreenPoint&) const = default;
};

// The position relative to the viewport's top-left corner: width × (0.5·ndc.x + 0.5), height × (0.5 − 0.5·ndc.y),
// formed in f64 and narrowed to f32.
std::optional<ScreenPoint> project_point_to_viewport(const DMat4& view_projection, DVec3 world, float width,
                                                     float height, ProjectionRange range = ProjectionRange::Finite);

// The window position: the viewport's origin added (in f32).
ProjectedPoint project_point_to_window(const ViewportRect& viewport, const DMat4& view_projection, DVec3 world,
                                       ProjectionRange range = ProjectionRange::Finite);

// Each point's window position (finite projection), absent entries kept: one entry per point.
std::vector<ProjectedPoint> project_points_to_viewport(const ViewportRect& viewport, const DMat4& view_projection,
                                                       std::span<const model::Vec3> points);
// The window positions of the points that project into the clip range, the others left out.
std::vector<ProjectedPoint> projected_points_in_clip_range(const ViewportRect& viewport, const DMat4& view_projection,
                                                           std::span<const model::Vec3> points);

// The part of the world segment a-b on the visible side of the near plane (with reversed depth the near plane
// is depth 1, clip z = w) and in front of the eye, or none when nothing of it is.
struct WorldSegment {
    DVec3 a, b;
    bool operator==(const WorldSegment&) const = default;
};
std::optional<WorldSegment> clip_segment_to_near_plane(const DMat4& view_projection, DVec3 a, DVec3 b);

// A line through the points (closed back to the first when asked) as the screen polylines to draw: each
// segment clipped at the near plane, a new run wherever a segment had to be cut or could not be projected.
using ScreenRun = std::vector<ScreenPoint>;
std::vector<ScreenRun> project_line_to_window(const ViewportRect& viewport, const DMat4& view_projection,
                                              std::span<const model::Vec3> points, bool closed);

// The window positions of a cubic Bézier from p0 through the controls p1, p2 to p3 at t = i / n for
// i = 0..n, n at least 2 (finite projection, absent entries kept).
std::vector<ProjectedPoint> project_bezier_curve(const ViewportRect& viewport, const DMat4& view_projection,
                                                 const model::Vec3& p0, const model::Vec3& p1, const model::Vec3& p2,
                                                 const model::Vec3& p3, std::uint32_t segments);

// ---- move gizmo ------------------------------------------------------------------------------------------------

// The object the move tool picked: whole, or by one vertex.
struct MovePick {
    model::ObjectId object;
    std::optional<std::size_t> vertex;
    std::optional<model::Vec3> circle_centre;  // the picked polyline's centre when it is a full circle
};

// Where the gizmo stands: the picked vertex, point or circle centre; without a pick the mean of every position
// of the selected design objects (a point's position, a polyline's vertices, a text's insertion point). None
// when nothing gives a position.
std::optional<model::Vec3> move_gizmo_pivot(const model::DesignDatabase& design,
                                            std::span<const model::ItemKey> selected,
                                            const std::optional<MovePick>& pick);

struct GizmoPlaneHandle {
    bool present = false;
    std::array<ProjectedPoint, 4> corners{};
};

struct MoveGizmo {
    bool present = false;
    DVec3 right{1, 0, 0}, up{0, 1, 0};          // the camera's unit axes
    std::array<double, 3> drag_scale{1, 1, 1};  // pixels per world unit along X, Y, Z
    std::array<double, 2> unit_right{1, 0};     // screen offset of one world unit along `right`
    std::array<double, 2> unit_up{0, 1};        // ... and along `up`
    ProjectedPoint pivot;
    std::array<ProjectedPoint, 3> axis_ends{};
    std::array<GizmoPlaneHandle, 3> planes{};   // XY, XZ, YZ
    std::array<float, 3> axis_fade{};
    std::array<float, 3> plane_fade{};
    float pick_radius = 0.0f;                   // pixels
    float window_scale = 1.0f;
};

// The gizmo at the pivot for the camera: axes 80 × scale pixels long, faded as they turn towards the viewer,
// plane diamonds faded as their planes turn edge-on. The empty gizmo when the pivot does not project.
MoveGizmo project_move_gizmo(const ViewportRect& viewport, const DMat4& view_projection, const ViewCamera& camera,
                             const model::Vec3& pivot, float window_scale);

// ---- chamfer preview -------------------------------------------------------------------------------------------

// The largest fillet radius that keeps both tangent points within 0.499 of their edges at the corner (in plan),
// or the largest finite double when the corner does not limit it.
double chamfer_largest_radius(std::span<const model::PolyVertex> vertices, std::size_t corner);

struct ChamferPreview {
    bool active = false;
    std::vector<ProjectedPoint> outline;          // the chamfered polyline, or the unchanged one when refused
    std::vector<ScreenRun> outline_lines;         // the same outline as lines clipped at the near plane
    std::optional<std::string> refusal;           // why the corner cannot be chamfered
    ProjectedPoint corner;
    std::optional<std::array<double, 2>> edge_direction;  // unit screen vector from the corner to the next vertex
    ProjectedPoint radius_handle;
    std::optional<std::array<double, 2>> drag_axis;       // unit screen vector of a radius drag
    double drag_scale = 0.0;                               // pixels per metre along it
    double largest_radius = 1.7976931348623157e308;
    double radius = 0.0;                                   // the tool's radius after clamping
};

// The preview of chamfering vertex `corner` of a closed polyline with the tool's segment count and radius
// (lowered to the largest radius when larger). Inactive for an open polyline, 2 vertices or fewer, or a corner
// out of range.
ChamferPreview project_chamfer_preview(const ViewportRect& viewport, const DMat4& view_projection,
                                       std::span<const model::PolyVertex> vertices, bool closed, std::size_t corner,
                                       std::uint32_t segments, double radius);

}  // namespace vantric::rendering::graphics
