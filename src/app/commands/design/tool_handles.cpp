/*
 * Turns the picks and settings of the edit tools into screen geometry, both for hit tests on
 * pointer events and for drawing. The chamfer's hit area and its picture come from the same
 * projected preview, so they agree for a given camera and radius. Pointer motion and presses write
 * the chamfer's hover, drag and radius state; project_edit_tool_overlays later reads that state
 * and rebuilds the overlays. A press has to come before drag motion, because the radius is
 * measured from the values the press stores.
 */
#include "app/commands/design/tool_handles.h"

#include <algorithm>
#include <cmath>

#include "app/commands/design/edit_tool_support.h"
#include "app/commands/design/geometry_tools.h"
#include "app/interaction_seams.h"
#include "app/renderer_state.h"
#include "model/polyline_editing.h"
#include "rendering/graphics/camera.h"
#include "rendering/graphics/overlay_projection.h"

namespace vantric::app::commands::design {

namespace {

constexpr double bezier_handle_pixels = 12.0;
// Half width of the grab area around the handle segment; hit tests compare squared lengths, so 10
// px is tested as 100.
constexpr double chamfer_handle_pixels = 10.0;
constexpr double chamfer_handle_length = 40.0;
// Wider than the handle tolerances: a corner is a single point, and the pointer must already be on
// its polyline before this distance is tried.
constexpr double corner_pick_pixels = 20.0;

namespace graphics = rendering::graphics;

vantric::ui::shell::OptionalPoint overlay_point(const graphics::ProjectedPoint& p) {
    if (!p.present) return std::nullopt;
    return vantric::ui::shell::ScreenPoint{p.x, p.y};
}

// Keeps one entry per input point, empty where the point has no place on screen. Picked vertices
// and string ranges are stored as indices, so dropping a point would shift them: three vertices
// with the second off projection give {p0, empty, p2}, and index 2 still names the third.
std::vector<vantric::ui::shell::OptionalPoint> overlay_points(const std::vector<graphics::ProjectedPoint>& points) {
    std::vector<vantric::ui::shell::OptionalPoint> out;
    out.reserve(points.size());
    for (const auto& p : points) out.push_back(overlay_point(p));
    return out;
}

// Dereferences the renderer without a test, so callers must have checked that it exists. The
// motion handler and the overlay projection both return early without one.
std::vector<vantric::ui::shell::OptionalPoint> window_points(const App& app, const std::vector<model::Vec3>& points) {
    const auto& camera = app.view.renderer->camera;
    return overlay_points(graphics::project_points_to_viewport(camera.viewport, graphics::camera_matrices(camera), points));
}

// Built anew on each call from the current radius and camera, so nothing has to be invalidated
// when either changes. A missing renderer, source or corner, or a source that no longer resolves
// to a polyline, gives a default preview.
graphics::ChamferPreview chamfer_preview(const App& app) {
    const auto& chamfer = app.tools.edit.chamfer;
    if (!app.view.renderer || !chamfer.source || !chamfer.corner) return {};
    const auto* line = support::active_polyline(app, *chamfer.source);
    if (!line) return {};
    const auto& camera = app.view.renderer->camera;
    // A segment count of 0 is previewed as 1.
    return graphics::project_chamfer_preview(camera.viewport, graphics::camera_matrices(camera), line->verts,
                                             line->closed, *chamfer.corner, std::max<std::uint32_t>(chamfer.segments, 1),
                                             chamfer.radius);
}

std::optional<model::Vec2> window_pointer(const App& app) {
    if (!app.input.cursor_position) return std::nullopt;
    return model::Vec2{(*app.input.cursor_position)[0], (*app.input.cursor_position)[1]};
}

std::vector<model::Vec3> positions(const std::vector<model::PolyVertex>& vertices) {
    std::vector<model::Vec3> out;
    out.reserve(vertices.size());
    for (const auto& v : vertices) out.push_back(v.pos);
    return out;
}

// The closed polyline corner under the pointer, the one a press would pick.
std::optional<std::pair<model::ObjectId, std::size_t>> corner_under_pointer(App& app) {
    const auto hit = pick_scene_at_cursor(app);
    // The pick reports its kind as a plain integer, hence the cast; hits on other kinds of entity
    // never reach the polyline lookup.
    if (!hit || hit->kind != static_cast<std::int32_t>(model::EntityKind::DesignObject)) return std::nullopt;
    const model::ObjectId id{hit->id};
    const auto* line = support::active_polyline(app, id);
    // An open line is refused whole, its inner vertices included, and a closed one needs at least
    // three vertices.
    if (!line || !line->closed || line->verts.size() <= 2) return std::nullopt;
    const auto vertex = vertex_near_pointer(app, id, corner_pick_pixels);
    if (!vertex) return std::nullopt;
    return std::pair{id, *vertex};
}

}  // namespace

// Distances start at the 12 px limit and shrink with each better handle. With the handles 9 and 7
// px away the result is 1; a single handle at exactly 12 px is a miss.
std::optional<std::size_t> pick_bezier_handle(const App& app, double x, double y) {
    const auto& bezier = app.tools.edit.bezier;
    if (!bezier.start_vertex || !bezier.end_vertex) return std::nullopt;
    const model::Vec2 p{x, y};
    std::optional<std::size_t> best;
    double best_distance = bezier_handle_pixels;
    for (std::size_t i = 0; i < 2; ++i) {
        const auto s = project_to_screen(app, bezier.control_points[i]);
        // A handle without a screen position cannot be grabbed, but the other one still can.
        if (!s) continue;
        const double d = length(*s - p);
        // Strictly nearer: on a tie the first handle keeps it.
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}

// Fails only when the preview is inactive or the corner itself is off projection. Tip and
// direction may be missing on their own, and each user of the layout has to handle that.
std::optional<ChamferHandle> chamfer_handle_layout(const App& app) {
    const graphics::ChamferPreview preview = chamfer_preview(app);
    if (!preview.active || !preview.corner.present) return std::nullopt;
    ChamferHandle h;
    h.corner = {preview.corner.x, preview.corner.y};
    if (preview.radius_handle.present) h.tip = model::Vec2{preview.radius_handle.x, preview.radius_handle.y};
    // Without an axis the scale stays at its default of 1.0, which means nothing by itself; the
    // drag checks the direction before it divides by the scale.
    if (preview.drag_axis) {
        h.direction = model::Vec2{(*preview.drag_axis)[0], (*preview.drag_axis)[1]};
        h.pixels_per_metre = preview.drag_scale;
    }
    h.maximum = preview.largest_radius;
    return h;
}

// Keeps the handle long enough to grab however small the radius is. A tip 50 px away is used as it
// is; one 10 px away is pushed out by 40 / 10 = 4 times to 40 px. At 4 px or less the
// corner-to-tip direction is too unsteady to use, so the stored direction takes over.
std::pair<model::Vec2, model::Vec2> chamfer_handle_segment(const ChamferHandle& h) {
    const model::Vec2 a = h.corner;
    if (h.tip) {
        const model::Vec2 d = *h.tip - a;
        const double l = length(d);
        if (l > chamfer_handle_length) return {a, *h.tip};
        if (l > 4.0) return {a, a + d * (chamfer_handle_length / l)};
    }
    const model::Vec2 along = h.direction.value_or(model::Vec2{1.0, 0.0});
    return {a, a + along * chamfer_handle_length};
}

// Finds the nearest point of the segment and measures from there; clamping t to 0..1 rounds the
// grab area off at both ends. For a segment from (0,0) to (40,0), the pointer (46,3) gives t = 1
// and an offset of (6,3), whose square 45 is below 100: a hit.
bool chamfer_handle_hit(const ChamferHandle& h, const model::Vec2& p) {
    const auto [a, b] = chamfer_handle_segment(h);
    const model::Vec2 ab = b - a;
    const double l2 = dot(ab, ab);
    // A segment of almost no length is treated as the point a, which avoids dividing by zero.
    const double t = l2 < 1e-6 ? 0.0 : std::clamp(dot(p - a, ab) / l2, 0.0, 1.0);
    const model::Vec2 off = p - a - ab * t;
    return dot(off, off) < chamfer_handle_pixels * chamfer_handle_pixels;
}

// Runs in one of three modes: marking a corner before the pick, dragging the radius, or tracking
// hover. The drag branch returns before the hover test, so the handle stays highlighted when the
// pointer strays from it during a drag.
bool chamfer_pointer_motion(App& app) {
    auto& chamfer = app.tools.edit.chamfer;
    const auto p = window_pointer(app);
    if (!p || !app.view.renderer) return false;
    auto& marker = app.tools.overlays.chamfer.first_marker;
    if (!chamfer.corner) {
        std::optional<vantric::ui::shell::ScreenPoint> marked;
        if (const auto corner = corner_under_pointer(app))
            if (const auto* line = support::active_polyline(app, corner->first))
                marked = window_points(app, {line->verts[corner->second].pos}).front();
        // Motion that leaves the marker where it was asks for no redraw.
        if (marked == marker) return false;
        marker = marked;
        return true;
    }
    marker.reset();
    const auto handle = chamfer_handle_layout(app);
    if (chamfer.dragging) {
        // The handle's direction and scale follow the corner's edge, not the radius: they stand as at the press.
        if (!handle || !handle->direction) return false;
        const model::Vec2 moved{p->x - chamfer.pointer_at_press[0], p->y - chamfer.pointer_at_press[1]};
        // The pointer's move is projected on the handle's direction, so sideways motion has no
        // effect. Pressed at radius 2.0 and moved 30 px along the direction at 15 px per metre,
        // the radius becomes 2.0 + 30 / 15 = 4.0.
        const double radius = chamfer.radius_at_press + dot(moved, *handle->direction) / handle->pixels_per_metre;
        // A scale of zero makes the quotient infinite or NaN, and the last radius is then kept.
        // The upper bound is raised to at least 0.001 because std::clamp requires its low bound
        // not to exceed its high one.
        if (std::isfinite(radius)) chamfer.radius = std::clamp(radius, 0.001, std::max(handle->maximum, 0.001));
        return true;
    }
    const bool hovered = handle && chamfer_handle_hit(*handle, *p);
    if (hovered == chamfer.handle_hovered) return false;
    chamfer.handle_hovered = hovered;
    return true;
}

bool chamfer_press_handle(App& app) {
    auto& chamfer = app.tools.edit.chamfer;
    const auto p = window_pointer(app);
    if (!p || !chamfer.corner) return false;
    const auto handle = chamfer_handle_layout(app);
    if (!handle || !chamfer_handle_hit(*handle, *p)) return false;
    chamfer.dragging = true;
    chamfer.handle_hovered = true;
    // The drag is measured from the press and not from the previous motion, so clamping loses
    // nothing: pulling past the maximum and back to the same spot gives the same radius again.
    chamfer.radius_at_press = chamfer.radius;
    chamfer.pointer_at_press = {static_cast<float>(p->x), static_cast<float>(p->y)};
    app.view.redraw_requested = true;
    return true;
}

void project_edit_tool_overlays(App& app) {
    auto& o = app.tools.overlays;
    if (!app.view.renderer) return;
    // The chamfer's corner marker follows the pointer (set on motion); everything else is projected anew.
    const auto& edit = app.tools.edit;
    // Saved before the reset below wipes it, and only while the chamfer tool still waits for a
    // corner; with another tool active the marker goes.
    const auto marker = app.tools.active_tool == ToolKind::Chamfer && !edit.chamfer.corner
                            ? o.chamfer.first_marker
                            : std::nullopt;
    o.chamfer = {};
    o.chamfer.first_marker = marker;
    o.split = {};
    o.bezier = {};
    o.relimit = {};
    o.offset = {};
    // Drawn whenever a preview is active, whichever tool is chosen. The ranges index the projected
    // vertices, which works because projection keeps the count and order of the points.
    if (const auto& offset = edit.offset; offset.preview_active && !offset.preview_points.empty()) {
        o.offset.offset_vertices = window_points(app, offset.preview_points);
        o.offset.source_vertices = window_points(app, offset.preview_sources);
        for (const auto& range : offset.preview_ranges) o.offset.strings.push_back({range.first, range.end, range.closed});
    }
    // The overlays were cleared above, so a case that breaks early shows nothing stale.
    switch (app.tools.active_tool) {
        case ToolKind::Chamfer: {
            const auto& chamfer = edit.chamfer;
            if (!chamfer.corner) break;
            const graphics::ChamferPreview preview = chamfer_preview(app);
            if (!preview.active) break;
            o.chamfer.corner = overlay_point(preview.corner);
            o.chamfer.target = overlay_point(preview.radius_handle);
            if (preview.drag_axis)
                o.chamfer.direction = std::array<float, 2>{static_cast<float>((*preview.drag_axis)[0]),
                                                           static_cast<float>((*preview.drag_axis)[1])};
            o.chamfer.highlighted = {chamfer.handle_hovered, chamfer.dragging};
            o.chamfer.preview_ring = overlay_points(preview.outline);
            break;
        }
        case ToolKind::Split: {
            const auto& source = app.tools.tool_picks.split_source;
            const auto* line = source ? support::active_polyline(app, *source) : nullptr;
            if (!line) break;
            o.split.vertices = window_points(app, positions(line->verts));
            o.split.chosen = {edit.split.first_vertex, edit.split.second_vertex};
            break;
        }
        case ToolKind::Bezier: {
            const auto& bezier = edit.bezier;
            const auto* line = bezier.source ? support::active_polyline(app, *bezier.source) : nullptr;
            if (!line) break;
            o.bezier.polyline = window_points(app, positions(line->verts));
            // The first point is repeated to close the drawn line. A closed line of 4 vertices
            // gives 5 polyline points, and the vertex list is cut back to 4 so that no vertex
            // appears twice.
            if (line->closed && !line->verts.empty()) o.bezier.polyline.push_back(o.bezier.polyline.front());
            o.bezier.vertices = o.bezier.polyline;
            o.bezier.vertices.resize(line->verts.size());
            o.bezier.picked = {bezier.start_vertex, bezier.end_vertex};
            // Stored picks may lie beyond the polyline's present end, so they are checked before
            // indexing. On failure the line and its vertices still show, without curve or
            // controls.
            if (!bezier.start_vertex || !bezier.end_vertex || *bezier.start_vertex >= line->verts.size() ||
                *bezier.end_vertex >= line->verts.size())
                break;
            const auto& camera = app.view.renderer->camera;
            o.bezier.curve = overlay_points(graphics::project_bezier_curve(
                camera.viewport, graphics::camera_matrices(camera), line->verts[*bezier.start_vertex].pos,
                bezier.control_points[0], bezier.control_points[1], line->verts[*bezier.end_vertex].pos,
                std::max<std::uint32_t>(bezier.segment_count, 2)));
            const auto controls = window_points(app, {bezier.control_points[0], bezier.control_points[1]});
            for (std::size_t i = 0; i < 2; ++i) {
                o.bezier.controls[i] = controls[i];
                o.bezier.control_active[i] = bezier.hovered_handle == i || bezier.dragged_handle == i;
            }
            break;
        }
        case ToolKind::Relimit: {
            const auto& relimit = edit.relimit;
            const auto* line = relimit.source ? support::active_polyline(app, *relimit.source) : nullptr;
            if (!line || line->verts.size() < 2) break;
            const auto& verts = line->verts;
            const std::size_t n = verts.size();
            std::optional<bool> marked_end;  // the end the panel is about to move
            // The hovered index is checked against the candidate list before use.
            if (relimit.choosing_side && relimit.hovered_candidate && *relimit.hovered_candidate < relimit.candidates.size()) {
                const auto& c = relimit.candidates[*relimit.hovered_candidate];
                // Each end is paired with its neighbour, which stays put: in a line of 4 vertices
                // the end moves vertex 3 against vertex 2, the start moves vertex 0 against vertex
                // 1. This is why fewer than two vertices end the case above.
                const auto& moved = c.at_end ? verts[n - 1].pos : verts[0].pos;
                const auto& fixed = c.at_end ? verts[n - 2].pos : verts[1].pos;
                const auto ends = window_points(app, {moved, c.point});
                o.relimit.side_from = ends[0];
                o.relimit.side_to = ends[1];
                // Taking a crossing on the fixed neighbour would leave the line no terminal segment.
                o.relimit.side_valid = model::length(c.point - fixed) > 1e-9;
                marked_end = c.at_end;
            } else if (relimit.mode != model::RelimitMode::Intersect) {
                marked_end = relimit.length_at_end;
            }
            // The end marker needs the open panel, while the line to a hovered crossing is drawn
            // without it.
            if (relimit.panel_open && marked_end)
                o.relimit.endpoint = window_points(app, {*marked_end ? verts[n - 1].pos : verts[0].pos}).front();
            break;
        }
        default: break;
    }
}

}  // namespace vantric::app::commands::design
