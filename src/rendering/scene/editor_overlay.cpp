/*
 * Builds the temporary line work shown while a user places points, measures, selects or fuses, and
 * uploads it to the GPU in two streams. update_editor_streams runs a frame's work: the batter
 * preview goes into the dynamic stream first, then the overlay is built again if it is marked
 * dirty. Each preview helper tests its own inputs and appends to one shared StrokeBatch, so
 * inactive tools add nothing. EditorOverlayScene carries the state between frames: the CPU lists,
 * the dirty flag and the measure and prompt state last seen. check_editor_overlay has to run
 * before the flag is read, because it turns a change in those two into a rebuild.
 */
#include "rendering/scene/editor_overlay.h"

#include <algorithm>
#include <cmath>

namespace vantric::rendering::scene {

namespace {

// Upper bound on the dashes of one closing line, so a very long or strongly magnified line cannot
// flood the overlay's lists.
constexpr double max_dashes = 4096.0;
constexpr double dash_px = 6.0;
constexpr double gap_px = 4.0;

// Ignores z, so lengths compared through this are horizontal ones; squared, which spares a root
// where only a threshold matters.
double plan_length_squared(const model::Vec3& v) { return v.x * v.x + v.y * v.y; }

// A cross of two bars along world X and Y through the point.
void push_cross(StrokeBatch& batch, const model::Vec3& p, const Vec4& color, float along_px, float width) {
    push_offset_stroke_quad(batch, p, {1, 0, 0}, color, along_px, width);
    push_offset_stroke_quad(batch, p, {0, 1, 0}, color, along_px, width);
}

// The screen position of a point in pixels, when it projects into the depth range.
std::optional<std::pair<double, double>> screen_of(const rendering::DMat4& m, const model::Vec3& p, double width,
                                                    double height) {
    const auto clip = m.apply({p.x, p.y, p.z});
    // Rejects points on or behind the eye plane before the division by w. The negated comparison
    // also rejects NaN.
    if (!(clip[3] > 0x1p-52)) return std::nullopt;
    const double depth = clip[2] / clip[3];
    if (!(depth >= 0.0 && depth <= 1.0)) return std::nullopt;
    // Clip y points up and pixel y points down, hence the opposite signs. With x/w = 0.5 and y/w =
    // 0.5 in an 800 by 600 viewport the result is (600, 150). Points beside the viewport still get
    // a position; just the depth is limited.
    return std::pair{(clip[0] / clip[3] * 0.5 + 0.5) * width, (0.5 - clip[1] / clip[3] * 0.5) * height};
}

void placement_preview(StrokeBatch& batch, const EditorOverlayInputs& in) {
    const auto& points = in.placed_points;
    // Written as i + 1 < size because size - 1 would wrap around for an empty list.
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        push_world_line_segment(batch, points[i], points[i + 1], drawing_preview_color, 1.0f);
    if (points.empty()) return;
    if (in.finish_prompt_open) {
        const model::Vec3 d = points.back() - points.front();
        // With one placed point, front and back are the same and there is nothing to close. The
        // limit is on the squared distance, so it stands for 1e-9 in length.
        if (model::dot(d, d) <= 1e-18) return;
        for (const auto& [a, b] : closing_line_dashes(points.back(), points.front(), in.view_projection,
                                                      in.viewport_width, in.viewport_height))
            push_world_line_segment(batch, a, b, drawing_preview_color, 1.0f);
    } else if (in.cursor_point) {
        push_world_line_segment(batch, points.back(), *in.cursor_point, drawing_preview_color, 1.0f);
    }
}

// A typed radius wins over the cursor's distance, while the cursor still sets the direction of the
// radius line; without a cursor it runs along +X. Centre (10, 5), typed radius 2 and cursor (10,
// 9) give the direction (0, 1) and the rim point (10, 7).
void circle_preview(StrokeBatch& batch, const EditorOverlayInputs& in) {
    if (!in.circle_centre) return;
    const model::Vec3 centre = *in.circle_centre;
    push_cross(batch, centre, drawing_preview_color, 7.0f, 1.5f);
    std::optional<double> radius = in.circle_typed_radius;
    model::Vec3 toward{};
    // The height difference is dropped so that the rim stays at the centre's elevation.
    if (in.cursor_point) toward = {in.cursor_point->x - centre.x, in.cursor_point->y - centre.y, 0.0};
    if (!radius && in.cursor_point) radius = std::sqrt(plan_length_squared(toward));
    if (!radius || !std::isfinite(*radius) || !(*radius > tiny)) return;
    model::Vec3 direction{1, 0, 0};
    if (plan_length_squared(toward) > tiny) direction = toward * (1.0 / std::sqrt(plan_length_squared(toward)));
    const model::Vec3 rim = centre + direction * *radius;
    push_world_line_segment(batch, centre, rim, drawing_preview_color, 1.5f);
    // Two vertices at opposite ends of a diameter, closed, describe the whole circle: in the
    // example above they are (10, 3) and (10, 7).
    const model::PolyVertex circle[2] = {{centre - direction * *radius, 1.0}, {rim, 1.0}};
    push_polyline_strokes(batch, circle, true, drawing_preview_color, 1.0f);
}

void slice_line_preview(StrokeBatch& batch, const EditorOverlayInputs& in) {
    if (!in.slice_line_start) return;
    push_cross(batch, *in.slice_line_start, drawing_preview_color, 8.0f, 2.0f);
    if (in.cursor_point) push_world_line_segment(batch, *in.slice_line_start, *in.cursor_point, drawing_preview_color, 2.0f);
}

void distance_measure(StrokeBatch& batch, const EditorOverlayInputs& in) {
    const auto& m = in.measure;
    if (!m.distance_active || !m.distance_first) return;
    // Until the second point is set, the line follows the cursor; with neither, just the first
    // cross is drawn.
    const std::optional<model::Vec3> end = m.distance_second ? m.distance_second : in.cursor_point;
    if (end) {
        push_world_line_segment(batch, *m.distance_first, *end, measure_color, 2.0f);
        push_cross(batch, *end, measure_color, 8.0f, 2.0f);
    }
    push_cross(batch, *m.distance_first, measure_color, 8.0f, 2.0f);
}

// Draws as much as there are points for: a cross for one, the base line for two, and the line to
// the third point for three. The cursor stands in for the next missing point, so the preview runs
// one step ahead of the clicks.
void batter_angle_measure(StrokeBatch& batch, const EditorOverlayInputs& in) {
    const auto& m = in.measure;
    if (!m.angle_active) return;
    std::vector<model::Vec3> p(m.angle_points.begin(), m.angle_points.begin() + std::min<std::size_t>(3, m.angle_points.size()));
    if (p.size() < 3 && in.cursor_point) p.push_back(*in.cursor_point);
    if (p.empty()) return;
    push_cross(batch, p[0], measure_color, 8.0f, 2.0f);
    if (p.size() < 2) return;
    push_world_line_segment(batch, p[0], p[1], measure_color, 2.0f);
    push_cross(batch, p[1], measure_color, 8.0f, 2.0f);
    if (p.size() < 3) return;
    const model::Vec3 base = p[1] - p[0];
    const double base_squared = plan_length_squared(base);
    bool to_foot = base_squared > 1e-12;
    model::Vec3 foot;
    if (to_foot) {
        const model::Vec3 d = p[2] - p[0];
        // Projects the third point onto the base line in plan, then takes the height at that place
        // on the line. For p0 (0, 0, 0), p1 (10, 0, 5) and p2 (4, 3, 8), t is 40 / 100 = 0.4 and
        // the foot is (4, 0, 2). t is not clamped, so the foot may lie beyond either end of the
        // base.
        const double t = (d.x * base.x + d.y * base.y) / base_squared;
        foot = {p[0].x + base.x * t, p[0].y + base.y * t, p[0].z + base.z * t};
        const model::Vec3 off = p[2] - foot;
        // A third point lying on the base line would give a line of no length, so the line from p1
        // is drawn instead. Height is tested separately: a point straight above its foot keeps the
        // vertical line.
        if (std::sqrt(plan_length_squared(off)) <= 1e-9 && std::abs(off.z) <= 1e-9) to_foot = false;
    }
    if (to_foot) {
        push_world_line_segment(batch, foot, p[2], measure_color, 2.0f);
        push_cross(batch, foot, measure_color, 6.0f, 1.5f);
    } else {
        push_world_line_segment(batch, p[1], p[2], measure_color, 2.0f);
    }
    push_cross(batch, p[2], measure_color, 8.0f, 2.0f);
}

void selection_handles(StrokeBatch& batch, const EditorOverlayInputs& in) {
    if (!in.selection_pick || in.design == nullptr) return;
    const SelectionPick& pick = *in.selection_pick;
    // The object is looked up by id at each build, so a pick whose object is no longer in the
    // design draws no handles.
    const model::DesignObject* object = model::find_design_object(*in.design, pick.object);
    if (object == nullptr) return;
    const float s = batch.scale;
    if (const auto* point = object->get_if<model::DesignPoint>()) {
        if (pick.vertex == std::size_t{0} && !pick.circle_centre_mode) push_screen_disc(batch, point->pos, marker_color, 5.5f * s);
        return;
    }
    const auto* polyline = object->get_if<model::DesignPolyline>();
    if (polyline == nullptr) return;
    if (pick.circle_centre_mode) {
        if (pick.circle_centre) push_vertex_marker(batch, *pick.circle_centre);
        return;
    }
    for (std::size_t i = 0; i < polyline->verts.size(); ++i) {
        const model::Vec3& p = polyline->verts[i].pos;
        if (pick.vertex == i) {
            push_screen_disc(batch, p, marker_color, 5.5f * s);
        } else {
            // The larger disc goes in before the smaller one, which leaves a rim 1.5 * s wide
            // around unpicked vertices; the picked vertex is a single larger disc.
            push_screen_disc(batch, p, marker_color, 4.5f * s);
            push_screen_disc(batch, p, selection_color, 3.0f * s);
        }
    }
}

// Joins the chained polylines into one run of points, each in the direction it will be walked,
// then marks the ends that can be picked. Consecutive entries that do not touch are bridged by a
// straight segment, since the run is drawn as one line.
void fuse_preview(StrokeBatch& batch, const EditorOverlayInputs& in) {
    std::vector<model::Vec3> chain;
    for (const FuseChainEntry& entry : in.fuse_chain) {
        const model::DesignObject* object = in.design ? model::find_design_object(*in.design, entry.object) : nullptr;
        const auto* polyline = object ? object->get_if<model::DesignPolyline>() : nullptr;
        if (polyline == nullptr || polyline->verts.empty()) continue;
        const auto& v = polyline->verts;
        const std::size_t n = v.size();
        std::vector<model::Vec3> points;
        points.reserve(n);
        if (entry.closed) {
            // Starts at the chosen vertex and wraps around: with 4 vertices and start 2 the order
            // is 2, 3, 0, 1. The start is not repeated, so the ring's last side is left out.
            for (std::size_t k = 0; k < n; ++k) points.push_back(v[(entry.start_vertex + k) % n].pos);
        } else if (entry.reversed) {
            // The test comes before the decrement, so the unsigned counter visits n - 1 down to 0
            // and stops without wrapping.
            for (std::size_t k = n; k-- > 0;) points.push_back(v[k].pos);
        } else {
            for (const auto& vertex : v) points.push_back(vertex.pos);
        }
        // The entry's first point is dropped where it repeats the end of the chain so far.
        std::size_t first = 0;
        if (!chain.empty()) {
            const model::Vec3 d = points.front() - chain.back();
            // Squared limit: ends closer than 1e-8 count as the same point. Keeping both would add
            // a segment of no length.
            if (model::dot(d, d) <= 1e-16) first = 1;
        }
        chain.insert(chain.end(), points.begin() + static_cast<std::ptrdiff_t>(first), points.end());
    }
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        push_world_line_segment(batch, chain[i], chain[i + 1], drawing_preview_color, 1.0f);

    if (in.fuse_chain.empty() && !in.fuse_source_picked) return;
    const float s = batch.scale;
    if (in.fuse_highlighted_end) {
        push_screen_disc(batch, *in.fuse_highlighted_end, marker_color, 5.5f * s);
        push_screen_disc(batch, *in.fuse_highlighted_end, selection_color, 4.0f * s);
    }
    if (in.fuse_source_picked) {
        for (const model::Vec3& end : in.fuse_candidate_ends) {
            if (in.fuse_highlighted_end) {
                const model::Vec3 d = end - *in.fuse_highlighted_end;
                // The highlighted end already has its own two discs, so a candidate within 1e-5 of
                // it is skipped; a plain disc added later would cover them.
                if (model::dot(d, d) <= 1e-10) continue;
            }
            push_screen_disc(batch, end, marker_color, 5.0f * s);
        }
    } else if (in.fuse_pending_end) {
        push_screen_disc(batch, *in.fuse_pending_end, marker_color, 5.0f * s);
    }
}

}  // namespace

// Raises the dirty flag but does not lower it, so a request made elsewhere survives;
// build_editor_overlay clears it.
void check_editor_overlay(EditorOverlayScene& scene, const MeasureState& measure, bool finish_prompt_open) {
    if (!(measure == scene.drawn_measure)) {
        scene.drawn_measure = measure;
        scene.overlay_dirty = true;
    }
    if (finish_prompt_open != scene.drawn_finish_prompt) {
        scene.drawn_finish_prompt = finish_prompt_open;
        scene.overlay_dirty = true;
    }
}

std::vector<std::pair<model::Vec3, model::Vec3>> closing_line_dashes(const model::Vec3& from, const model::Vec3& to,
                                                                     const rendering::DMat4& view_projection,
                                                                     double viewport_width, double viewport_height) {
    std::vector<std::pair<model::Vec3, model::Vec3>> dashes;
    const model::Vec3 d = to - from;
    const double length = std::sqrt(model::dot(d, d));
    if (!(length > 0.0) || !std::isfinite(length)) return dashes;
    double pixels_per_metre = 1.0;
    const auto a = screen_of(view_projection, from, viewport_width, viewport_height);
    const auto b = screen_of(view_projection, to, viewport_width, viewport_height);
    // One average scale serves the whole line, so under perspective the nearer dashes look longer.
    // If either end does not project, the scale stays at 1 pixel per metre.
    if (a && b) pixels_per_metre = std::hypot(b->first - a->first, b->second - a->second) / length;
    // Both ends can fall on the same pixel position, for example when looking along the line; a
    // scale of 0 would make the period infinite.
    if (!(pixels_per_metre > 0.0) || !std::isfinite(pixels_per_metre)) pixels_per_metre = 1.0;
    double period = (dash_px + gap_px) / pixels_per_metre;
    double count = std::ceil(length / period);
    // Beyond the cap the period is stretched so that the dashes still span the whole line. The
    // negated test also catches NaN, which must not reach the integer cast below.
    if (!(count <= max_dashes)) {
        period = length / max_dashes;
        count = max_dashes;
    }
    const double dash = period * (dash_px / (dash_px + gap_px));
    const model::Vec3 unit = d * (1.0 / length);
    dashes.reserve(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
        const double start = period * static_cast<double>(k);
        if (start >= length) break;
        const double end = std::min(start + dash, length);
        // A dash reaching the end uses the given point itself, so rounding cannot leave it
        // slightly off the target.
        dashes.emplace_back(from + unit * start, end >= length ? to : from + unit * end);
    }
    return dashes;
}

void build_editor_overlay(EditorOverlayScene& scene, const EditorOverlayInputs& in) {
    scene.overlay_vertices.clear();
    scene.overlay_indices.clear();
    // The batch writes straight into the scene's lists, which is why they are emptied first and
    // can be uploaded as they stand afterwards.
    StrokeBatch batch{scene.overlay_vertices, scene.overlay_indices, in.scene_origin, in.pixels_per_point, {}};
    placement_preview(batch, in);
    circle_preview(batch, in);
    if (in.cursor_snapped && in.cursor_point) push_screen_disc(batch, *in.cursor_point, marker_color, 5.0f * batch.scale);
    slice_line_preview(batch, in);
    distance_measure(batch, in);
    batter_angle_measure(batch, in);
    if (in.hovered_vertex) push_screen_disc(batch, *in.hovered_vertex, marker_color, 5.5f * batch.scale);
    selection_handles(batch, in);
    fuse_preview(batch, in);
    scene.overlay_dirty = false;
}

// Returns whether the stream needs an upload. While the tool is active that is each call. After it
// is switched off, one more call empties the lists and returns true, so the old preview leaves the
// GPU buffer; later calls return false.
bool build_dynamic_scene(EditorOverlayScene& scene, const DynamicSceneInputs& in, const model::Vec3& scene_origin,
                         float pixels_per_point) {
    if (!in.batter_tool_active && scene.dynamic_vertices.empty()) return false;
    scene.dynamic_vertices.clear();
    scene.dynamic_indices.clear();
    if (!in.batter_tool_active) return true;
    StrokeBatch batch{scene.dynamic_vertices, scene.dynamic_indices, scene_origin, pixels_per_point, {}};
    for (const auto& ring : in.preview_polylines) {
        for (std::size_t i = 0; i + 1 < ring.size(); ++i)
            push_world_line_segment(batch, ring[i], ring[i + 1], batter_preview_color, 2.0f);
        if (in.source_closed && ring.size() >= 2)
            push_world_line_segment(batch, ring.front(), ring.back(), batter_preview_color, 2.0f);
    }
    return true;
}

void update_editor_streams(EditorOverlayScene& scene, const EditorOverlayInputs& overlay,
                           const DynamicSceneInputs& dynamic, rendering::StreamBuffers& buffers,
                           const platform::gpu::Device& device, platform::gpu::Queue& queue,
                           const rendering::RenderLog& log) {
    // Handled before the overlay's early return below, because the batter preview can change while
    // the overlay stays clean.
    if (build_dynamic_scene(scene, dynamic, overlay.scene_origin, overlay.pixels_per_point)) {
        rendering::truncate_stroke_vertex_stream(device, scene.dynamic_vertices, scene.dynamic_indices,
                                                buffers.dynamic_scene, log);
        rendering::upload_stream(device, queue, buffers.dynamic_scene,
                                std::span<const StrokeVertex>(scene.dynamic_vertices), scene.dynamic_indices, log);
    }
    check_editor_overlay(scene, overlay.measure, overlay.finish_prompt_open);
    if (!scene.overlay_dirty) return;
    build_editor_overlay(scene, overlay);
    // Must come before the upload, which sends the lists as this call leaves them.
    rendering::truncate_stroke_vertex_stream(device, scene.overlay_vertices, scene.overlay_indices,
                                            buffers.editor_overlay, log);
    rendering::upload_stream(device, queue, buffers.editor_overlay, std::span<const StrokeVertex>(scene.overlay_vertices),
                            scene.overlay_indices, log);
}

}  // namespace vantric::rendering::scene
