/*
 * Turns world positions into window pixels for what is drawn over the scene: points, lines,
 * curves, the move gizmo and the chamfer preview. Everything goes through one projection that
 * yields no position for a point on or behind the eye plane, and callers carry that as a point
 * that is not present. Lines are first cut at the near plane in world space, so that a segment
 * with one hidden end still shows its visible part. Results are in window coordinates, with the
 * viewport's corner already added.
 */
#include "rendering/graphics/overlay_projection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rendering/graphics/polyline_chamfer.h"

namespace vantric::rendering::graphics {

namespace {

constexpr double eye_plane = 0x1p-52;
// Stands for a corner that sets no limit: comparing a finite radius with it never cuts the radius
// down.
constexpr double unlimited = std::numeric_limits<double>::max();

DVec3 d3(const model::Vec3& p) { return {p.x, p.y, p.z}; }

double screen_distance(const ProjectedPoint& a, const ProjectedPoint& b) {
    return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

ProjectedPoint to_window(const ViewportRect& viewport, std::optional<ScreenPoint> p) {
    if (!p) return {};
    return {1, p->x + static_cast<float>(viewport.x), p->y + static_cast<float>(viewport.y)};
}

// 0 up to `low`, 1 from `high`, linear between, in single precision.
float fade(double value, float low, float high, float width) {
    const float v = static_cast<float>(value);
    // The negated test also sends NaN to 0. The width has to equal high - low, or the ramp jumps
    // at its upper end: 0.32 between 0.2 and 0.44 with width 0.24 gives 0.5.
    if (!(v > low)) return 0.0f;
    if (v >= high) return 1.0f;
    return (v - low) / width;
}

// The vector must not have zero length, since the division would fill the result with infinities
// or NaN.
DVec3 unit(DVec3 v) {
    const double length = std::sqrt(dot(v, v));
    return v * (1.0 / length);
}

}  // namespace

// Divides by w and maps -1..1 to pixels, with y turned round because window rows count downwards.
// In a viewport of 800 x 600, device coordinates (0.5, 0.5) become (600, 150). Points outside the
// viewport's sides are still returned; ClipRange only adds a test of the depth.
std::optional<ScreenPoint> project_point_to_viewport(const DMat4& m, DVec3 world, float width, float height,
                                                     ProjectionRange range) {
    const auto clip = m.apply(world);
    const double w = clip[3];
    // On or behind the eye plane there is no position: the division would mirror the point into view.
    if (!(w > eye_plane)) return std::nullopt;
    const double depth = clip[2] / w, x = clip[0] / w, y = clip[1] / w;
    if (range == ProjectionRange::ClipRange && !(depth >= 0.0 && depth <= 1.0)) return std::nullopt;
    if (!std::isfinite(depth) || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return ScreenPoint{static_cast<float>(static_cast<double>(width) * (0.5 * x + 0.5)),
                       static_cast<float>(static_cast<double>(height) * (0.5 - 0.5 * y))};
}

ProjectedPoint project_point_to_window(const ViewportRect& viewport, const DMat4& m, DVec3 world, ProjectionRange range) {
    return to_window(viewport, project_point_to_viewport(m, world, static_cast<float>(viewport.width),
                                                         static_cast<float>(viewport.height), range));
}

// Gives one entry per input point, hidden ones included, so an index into the result is also an
// index into the points.
std::vector<ProjectedPoint> project_points_to_viewport(const ViewportRect& viewport, const DMat4& m,
                                                       std::span<const model::Vec3> points) {
    std::vector<ProjectedPoint> out;
    out.reserve(points.size());
    for (const auto& p : points) out.push_back(project_point_to_window(viewport, m, d3(p)));
    return out;
}

// Unlike project_points_to_viewport this drops the hidden points, so positions in the result no
// longer match the input.
std::vector<ProjectedPoint> projected_points_in_clip_range(const ViewportRect& viewport, const DMat4& m,
                                                           std::span<const model::Vec3> points) {
    std::vector<ProjectedPoint> out;
    for (const auto& p : points) {
        const auto projected = project_point_to_window(viewport, m, d3(p), ProjectionRange::ClipRange);
        if (projected.present) out.push_back(projected);
    }
    return out;
}

// Works on the parameter t along the segment, 0 at a and 1 at b, and narrows the range once for
// each plane. The distances are linear in t because they are taken before the division by w.
std::optional<WorldSegment> clip_segment_to_near_plane(const DMat4& view_projection, DVec3 a, DVec3 b) {
    const auto ca = view_projection.apply(a), cb = view_projection.apply(b);
    // Signed distances to the near plane (w - z) and to the eye plane (w); both must be positive.
    const double na = ca[3] - ca[2], nb = cb[3] - cb[2];
    const double ea = ca[3], eb = cb[3];
    double t0 = 0.0, t1 = 1.0;
    for (auto [from, to] : {std::pair{na, nb}, std::pair{ea, eb}}) {
        if (!std::isfinite(from) || !std::isfinite(to)) return std::nullopt;
        if (from < 0.0 && to < 0.0) return std::nullopt;
        // The crossing lies where the distance reaches zero: from -1 to 3 it is -1 / (-1 - 3) =
        // 0.25, so the first quarter is cut off.
        if (from < 0.0) t0 = std::max(t0, from / (from - to));
        if (to < 0.0) t1 = std::min(t1, from / (from - to));
    }
    if (t0 > t1) return std::nullopt;
    const DVec3 d = b - a;
    // An end that was not cut is returned exactly as given rather than recomputed;
    // project_line_to_window compares for equality to tell whether an end was clipped.
    return WorldSegment{t0 > 0.0 ? a + d * t0 : a, t1 < 1.0 ? a + d * t1 : b};
}

// Joins visible segments into runs and starts a new one after each gap. Of four points in an open
// line with the second behind the camera, the first run goes from point 0 to the cut, the second
// from the next cut through points 2 and 3. A closed line that is visible throughout gives one run
// ending on its first point again.
std::vector<ScreenRun> project_line_to_window(const ViewportRect& viewport, const DMat4& m,
                                              std::span<const model::Vec3> points, bool closed) {
    std::vector<ScreenRun> runs;
    const std::size_t n = points.size();
    // A closed line has one segment more, from the last point back to the first, which the modulo
    // below provides.
    const std::size_t segments = n < 2 ? 0 : (closed ? n : n - 1);
    bool open_run = false;  // the last run ends at this segment's start, unclipped
    for (std::size_t s = 0; s < segments; ++s) {
        const DVec3 a = d3(points[s]), b = d3(points[(s + 1) % n]);
        const auto clipped = clip_segment_to_near_plane(m, a, b);
        const ProjectedPoint pa = clipped ? project_point_to_window(viewport, m, clipped->a) : ProjectedPoint{};
        const ProjectedPoint pb = clipped ? project_point_to_window(viewport, m, clipped->b) : ProjectedPoint{};
        if (!pa.present || !pb.present) {
            open_run = false;
            continue;
        }
        // Continues the last run only if it ended at this very vertex and this segment starts
        // there uncut.
        if (!open_run || !(clipped->a == a)) runs.push_back({{pa.x, pa.y}});
        runs.back().push_back({pb.x, pb.y});
        open_run = clipped->b == b;
    }
    return runs;
}

std::vector<ProjectedPoint> project_bezier_curve(const ViewportRect& viewport, const DMat4& m, const model::Vec3& p0,
                                                 const model::Vec3& p1, const model::Vec3& p2, const model::Vec3& p3,
                                                 std::uint32_t segments) {
    // At least two segments, hence at least three points. The result has n + 1 entries with hidden
    // points kept in their place, and t runs from exactly 0 to exactly 1, so the curve begins at
    // p0 and ends at p3.
    const std::uint32_t n = std::max<std::uint32_t>(segments, 2);
    std::vector<ProjectedPoint> out;
    out.reserve(n + 1);
    for (std::uint32_t i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n), u = 1.0 - t;
        const double b0 = u * u * u, b1 = 3.0 * u * u * t, b2 = 3.0 * u * t * t, b3 = t * t * t;
        const DVec3 point{b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x, b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y,
                          b0 * p0.z + b1 * p1.z + b2 * p2.z + b3 * p3.z};
        out.push_back(project_point_to_window(viewport, m, point));
    }
    return out;
}

std::optional<model::Vec3> move_gizmo_pivot(const model::DesignDatabase& design, std::span<const model::ItemKey> selected,
                                            const std::optional<MovePick>& pick) {
    // A pick decides alone: if it does not resolve to a position there is no pivot, and the
    // selection is not tried instead.
    if (pick) {
        const model::DesignObject* object = model::find_design_object(design, pick->object);
        if (object == nullptr) return std::nullopt;
        if (const auto* point = object->get_if<model::DesignPoint>())
            return pick->vertex == std::size_t{0} ? std::optional(point->pos) : std::nullopt;
        if (const auto* polyline = object->get_if<model::DesignPolyline>()) {
            // A polyline picked without a vertex uses the picked circle's centre, which may itself
            // be empty. A vertex index past the end falls through to no pivot.
            if (!pick->vertex) return pick->circle_centre;
            if (*pick->vertex < polyline->verts.size()) return polyline->verts[*pick->vertex].pos;
        }
        return std::nullopt;
    }
    model::Vec3 sum;
    std::uint64_t count = 0;
    for (const model::ItemKey& key : selected) {
        if (key.kind != model::EntityKind::DesignObject) continue;
        const model::DesignObject* object = model::find_design_object(design, model::ObjectId{key.id});
        if (object == nullptr) continue;
        if (const auto* point = object->get_if<model::DesignPoint>()) {
            sum = sum + point->pos;
            ++count;
        } else if (const auto* polyline = object->get_if<model::DesignPolyline>()) {
            for (const auto& v : polyline->verts) sum = sum + v.pos;
            // Every vertex counts as much as a single point object. A point at x = 0 and a
            // polyline with three vertices at x = 4 put the pivot at x = 3, not 2.
            count += polyline->verts.size();
        } else if (const auto* text = object->get_if<model::DesignText>()) {
            sum = sum + text->pos;
            ++count;
        }
    }
    // Nothing usable was selected, or only polylines without vertices; this also avoids the
    // division by zero.
    if (count == 0) return std::nullopt;
    return sum * (1.0 / static_cast<double>(count));
}

// Sizes the gizmo to about the same length on screen at any distance: it measures how many pixels
// one world unit covers at the pivot and derives the world length of the axes from that. An early
// return leaves the gizmo not present.
MoveGizmo project_move_gizmo(const ViewportRect& viewport, const DMat4& m, const ViewCamera& camera,
                             const model::Vec3& pivot_point, float window_scale) {
    MoveGizmo gizmo;
    const DVec3 pivot = d3(pivot_point);
    const DVec3 forward = view_direction(camera.eye, camera.target, camera.yaw, camera.pitch);
    DVec3 up_hint = camera.up;
    // When the view runs along the up vector their cross product vanishes and gives no right
    // direction, so the world x axis takes the place of up. The test uses the squared length.
    if (dot(cross(forward, up_hint), cross(forward, up_hint)) <= 1e-9) up_hint = {1, 0, 0};
    const DVec3 right = unit(cross(forward, up_hint));
    const DVec3 up = unit(cross(right, forward));

    const ProjectedPoint centre = project_point_to_window(viewport, m, pivot);
    if (!centre.present) return gizmo;
    // The screen offset of a step of one world unit. If the stepped point is hidden, the fallback
    // is one pixel to the right or upwards, where up is -1 because window y grows downwards.
    auto offset = [&](DVec3 direction, std::array<double, 2> fallback) {
        const ProjectedPoint step = project_point_to_window(viewport, m, pivot + direction);
        if (!step.present) return fallback;
        return std::array<double, 2>{static_cast<double>(step.x) - centre.x, static_cast<double>(step.y) - centre.y};
    };
    const auto along_right = offset(right, {1, 0}), along_up = offset(up, {0, -1});
    const double length_right = std::hypot(along_right[0], along_right[1]);
    const double length_up = std::hypot(along_up[0], along_up[1]);
    const double s = std::fmax(length_right, length_up);
    if (!(s > 1e-9)) return gizmo;

    const float h = 80.0f * window_scale;
    // If one world unit covers 40 pixels and h is 80, the axes become 2 units long.
    const double world_length = static_cast<double>(h) / s;
    gizmo.present = true;
    gizmo.right = right;
    gizmo.up = up;
    gizmo.unit_right = along_right;
    gizmo.unit_up = along_up;
    gizmo.pivot = centre;
    const DVec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double ratio[3] = {};
    for (int a = 0; a < 3; ++a) {
        gizmo.axis_ends[a] = project_point_to_window(viewport, m, pivot + axes[a] * world_length);
        const double pixels = gizmo.axis_ends[a].present ? screen_distance(centre, gizmo.axis_ends[a]) : 0.0;
        // How much of the full length the axis keeps on screen: near 1 when it lies across the
        // view, near 0 when it points at the eye. Such a short axis is hard to grab, so it fades
        // out.
        ratio[a] = std::clamp(pixels / static_cast<double>(h), 0.0, 1.0);
        gizmo.axis_fade[a] = fade(ratio[a], 0.2f, 0.44f, 0.24f);
        // Pixels per world unit along this axis, kept above zero even for an axis seen end on.
        gizmo.drag_scale[a] = std::fmax(pixels / world_length, 1e-6);
    }
    // The planes XY, XZ, YZ and the axis each one leaves out.
    const int first[3] = {0, 0, 1}, second[3] = {1, 2, 2}, normal[3] = {2, 1, 0};
    for (int p = 0; p < 3; ++p) {
        const double q = ratio[normal[p]];
        // With q as the sine of the angle between the plane's normal and the view, g is its
        // cosine, which is 0 for a plane seen edge on. For q = 0.98, g is about 0.199 and the
        // handle fades to about 0.32.
        const double g = std::sqrt(std::fmax(1.0 - q * q, 0.0));
        gizmo.plane_fade[p] = fade(g, 0.175f, 0.25f, 0.075f);
        if (!(gizmo.plane_fade[p] > 0.0f)) continue;
        // d runs along the diagonal between the two axes and e across it. Stepping 0.1 of the
        // length both ways along each gives a small square whose sides are parallel to the axes,
        // spanning about 0.49 to 0.64 of the axis length.
        const DVec3 d = unit(axes[first[p]] + axes[second[p]]), e = unit(axes[second[p]] - axes[first[p]]);
        const DVec3 mid = pivot + d * (0.8 * world_length);
        const DVec3 corners[4] = {mid - d * (0.1 * world_length), mid + e * (0.1 * world_length),
                                  mid + d * (0.1 * world_length), mid - e * (0.1 * world_length)};
        GizmoPlaneHandle handle;
        handle.present = true;
        for (int c = 0; c < 4; ++c) {
            handle.corners[c] = project_point_to_window(viewport, m, corners[c]);
            handle.present = handle.present && handle.corners[c].present;
        }
        // A plane handle is stored only if all four corners project, so it is never drawn with a
        // corner missing.
        if (handle.present) gizmo.planes[p] = handle;
    }
    gizmo.pick_radius = 0.2f * h;
    gizmo.window_scale = h / 80.0f;
    return gizmo;
}

// Measured in plan, from x and y only, with neighbours taken round the end as in a closed outline.
// Degenerate corners, with an edge of almost no length or edges in one line, report no limit
// instead of dividing by nearly zero.
double chamfer_largest_radius(std::span<const model::PolyVertex> v, std::size_t corner) {
    const std::size_t n = v.size();
    if (n < 3 || corner >= n) return unlimited;
    const model::Vec3& k = v[corner].pos;
    const model::Vec3& a = v[(corner + n - 1) % n].pos;
    const model::Vec3& b = v[(corner + 1) % n].pos;
    const double e0x = a.x - k.x, e0y = a.y - k.y, e1x = b.x - k.x, e1y = b.y - k.y;
    const double l0 = std::hypot(e0x, e0y), l1 = std::hypot(e1x, e1y);
    if (l0 < 1e-10 || l1 < 1e-10) return unlimited;
    const double px = e0x / l0, py = e0y / l0, qx = e1x / l1, qy = e1y / l1;
    if (std::abs(px * qy - py * qx) < 1e-6) return unlimited;
    const double sx = px + qx, sy = py + qy, sl = std::hypot(sx, sy);
    if (sl < 1e-10) return unlimited;
    // The sum of the two unit edges points along the bisector, so these are the sine and cosine of
    // half the corner angle.
    const double sin_phi = std::abs(px * sy - py * sx) / sl, cos_phi = (px * sx + py * sy) / sl;
    if (sin_phi < 1e-6 || std::abs(cos_phi) < 1e-10) return unlimited;
    // The cut uses up to 0.499 of the shorter edge, so equal cuts at both ends of an edge do not
    // meet. The radius is that length times the tangent of the half angle: a right angle with
    // edges of 10 and 4 gives 1.996 * 1 = 1.996.
    return std::fmin(0.499 * l1, 0.499 * l0) * sin_phi / cos_phi;
}

ChamferPreview project_chamfer_preview(const ViewportRect& viewport, const DMat4& m,
                                       std::span<const model::PolyVertex> vertices, bool closed, std::size_t corner,
                                       std::uint32_t segments, double radius) {
    ChamferPreview preview;
    const std::size_t n = vertices.size();
    // Open outlines, fewer than three vertices or a corner out of range leave the preview
    // inactive.
    if (!closed || n <= 2 || corner >= n) return preview;
    preview.active = true;
    preview.largest_radius = chamfer_largest_radius(vertices, corner);
    preview.radius = radius > preview.largest_radius ? preview.largest_radius : radius;

    std::vector<model::Vec3> outline;
    auto chamfered = chamfer_polyline_corner(vertices, corner, segments, preview.radius);
    // If the chamfer is refused, its message is kept and the outline below falls back to the
    // unchanged vertices, so there is still something to show.
    if (!chamfered) preview.refusal = chamfered.error().message();
    for (const auto& v : chamfered ? *chamfered : std::vector<model::PolyVertex>(vertices.begin(), vertices.end()))
        outline.push_back(v.pos);
    preview.outline = project_points_to_viewport(viewport, m, outline);
    preview.outline_lines = project_line_to_window(viewport, m, outline, true);

    const model::Vec3& k = vertices[corner].pos;
    const model::Vec3& b = vertices[(corner + 1) % n].pos;
    preview.corner = project_point_to_window(viewport, m, d3(k));
    const ProjectedPoint next = project_point_to_window(viewport, m, d3(b));
    const double pixels = preview.corner.present && next.present ? screen_distance(preview.corner, next) : 0.0;
    if (preview.corner.present && next.present) {
        // The floor keeps the division defined when both points fall on the same pixel position;
        // the direction is then zero.
        const double length = std::fmax(pixels, 1e-6);
        preview.edge_direction = std::array<double, 2>{(static_cast<double>(next.x) - preview.corner.x) / length,
                                                       (static_cast<double>(next.y) - preview.corner.y) / length};
    }
    const double ex = b.x - k.x, ey = b.y - k.y, edge = std::hypot(ex, ey);
    // An edge that runs straight up has no length in plan, so there is no direction to place the
    // handle along and it stays absent.
    if (edge > 1e-10) {
        // The handle sits at the radius, measured in plan from the corner towards the next vertex,
        // at the corner's height: corner (0, 0), next vertex (10, 0) and radius 2 give (2, 0).
        const model::Vec3 handle{k.x + preview.radius * ex / edge, k.y + preview.radius * ey / edge, k.z};
        preview.radius_handle = project_point_to_window(viewport, m, d3(handle));
        if (preview.edge_direction && pixels > 1e-4) {
            preview.drag_axis = preview.edge_direction;
            // Pixels per world unit along the edge: 200 pixels for an edge of 10 units give 20, so
            // a drag of 40 pixels corresponds to 2 units of radius.
            preview.drag_scale = pixels / edge;
        }
    }
    return preview;
}

}  // namespace vantric::rendering::graphics
