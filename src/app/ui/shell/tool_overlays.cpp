/*
 * Paints the tools' feedback over the scene and prepares the positions of the triangulation
 * conflicts. project_triangulation_conflicts writes window positions into the App's overlay state,
 * and paint_tool_overlays reads them back, so the projection has to run first for the marks to
 * match the current view. Stored positions are in physical pixels and are scaled to interface
 * points just before they are painted. Both paint functions leave the App unchanged.
 */
#include "app/ui/shell/tool_overlays.h"

#include "app/app_state.h"
#include "rendering/graphics/overlay_projection.h"
#include "ui/shell/scene_overlays.h"
#include "ui/toolkit/context.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::shell {
namespace {

namespace graphics = rendering::graphics;
namespace vs = vantric::ui::shell;

std::optional<vs::ScreenPoint> window_point(const graphics::ProjectedPoint& p) {
    if (!p.present) return std::nullopt;
    return vs::ScreenPoint{p.x, p.y};
}

rendering::DVec3 d3(const model::Vec3& p) { return {p.x, p.y, p.z}; }

}  // namespace

void paint_tool_overlays(vantric::ui::toolkit::Region& root, const App& app, const vs::Rect& scene) {
    // The painter works in interface points: at 2 pixels per point, a stored x of 300 is painted
    // at 150.
    const float to_points = 1.0f / root.context().pixels_per_point();
    const auto points = [to_points](vs::ScreenPoint p) { return vs::ScreenPoint{p[0] * to_points, p[1] * to_points}; };
    const vantric::ui::toolkit::Painter painter = root.painter().with_clip_rect(scene.to_toolkit());
    const ToolOverlays& o = app.tools.overlays;

    if (o.marquee_start && o.marquee_current)
        vs::paint_selection_rectangle(painter, scene, points(*o.marquee_start), points(*o.marquee_current));
    // The report is tested again here, so positions left from an earlier projection are not
    // painted once it is gone.
    if (app.dialogs.triangulation_failure && (!o.conflict_segments.empty() || !o.conflict_points.empty())) {
        std::vector<vs::ConflictSegment> segments;
        // An end without a position stays empty instead of becoming a point at the origin; the
        // painter receives it that way.
        for (const auto& s : o.conflict_segments)
            segments.push_back({s.a ? std::optional(points(*s.a)) : std::nullopt,
                                s.b ? std::optional(points(*s.b)) : std::nullopt});
        std::vector<vs::ScreenPoint> conflicts;
        for (const auto& p : o.conflict_points) conflicts.push_back(points(p));
        vs::paint_triangulation_conflicts(painter, segments, conflicts);
    }
    switch (app.tools.active_tool) {
        case ToolKind::Move:
            if (o.move_gizmo && !app.items.selection.empty()) vs::paint_move_gizmo(painter, o.move_gizmo->scaled(to_points));
            break;
        case ToolKind::Chamfer: vs::paint_chamfer_picks(painter, o.chamfer.scaled(to_points)); break;
        case ToolKind::Split: vs::paint_split_picks(painter, o.split.scaled(to_points)); break;
        case ToolKind::Bezier: vs::paint_bezier_picks(painter, o.bezier.scaled(to_points)); break;
        case ToolKind::Relimit: vs::paint_relimit_marks(painter, o.relimit.scaled(to_points)); break;
        default: break;
    }
}

void draw_offset_preview(vantric::ui::toolkit::Region& root, const App& app, const vs::Rect& scene) {
    const auto& preview = app.tools.overlays.offset;
    // The preview flag and the vertices are held apart, so both are needed: the flag may be set
    // while there is nothing to draw.
    if (!app.tools.edit.offset.preview_active || preview.offset_vertices.empty()) return;
    const float to_points = 1.0f / root.context().pixels_per_point();
    vs::paint_offset_preview(root.painter().with_clip_rect(scene.to_toolkit()), preview.scaled(to_points));
}

void project_triangulation_conflicts(App& app, const rendering::DMat4& m, const graphics::ViewportRect& viewport) {
    ToolOverlays& o = app.tools.overlays;
    // Both lists are cleared before the report is looked at, so a report that has gone leaves no
    // marks behind.
    o.conflict_segments.clear();
    o.conflict_points.clear();
    const auto& failure = app.dialogs.triangulation_failure;
    if (!failure) return;
    for (const auto& p : failure->points)
        if (const auto q = window_point(graphics::project_point_to_window(viewport, m, d3(p)))) o.conflict_points.push_back(*q);
    for (const auto& [a, b] : failure->segments) {
        vs::ConflictSegment segment;
        if (const auto visible = graphics::clip_segment_to_near_plane(m, d3(a), d3(b))) {
            segment.a = window_point(graphics::project_point_to_window(viewport, m, visible->a));
            segment.b = window_point(graphics::project_point_to_window(viewport, m, visible->b));
        }
        // A segment entirely cut away is still added, with both ends empty, so the list keeps one
        // entry for each segment of the report, in its order.
        o.conflict_segments.push_back(segment);
    }
}

}  // namespace vantric::app::ui::shell
