// Offset and relimit.
#include <cmath>
#include <numbers>
#include <utility>

#include "app/commands/design/edit_tool_support.h"
#include "app/commands/design/geometry_tools.h"
#include "app/project_session.h"
#include "app/renderer_state.h"
#include "model/design_database.h"
#include "model/polyline_editing.h"
#include "model/polyline_geometry.h"
#include "model/polyline_offset.h"
#include "rendering/graphics/viewport_projection.h"

namespace vantric::app::commands::design {

using support::active_polyline;
using support::warn;

// ---- Offset ----

namespace {

// Callers pass a non-empty list whose first entry resolves to a polyline; front() and the
// dereference below rely on that. The first entry becomes the primary source, the one that is lit
// as hovered.
void take_offset_sources(App& app, std::vector<model::ObjectId> sources) {
    auto& offset = app.tools.edit.offset;
    offset.primary_source = sources.front();
    offset.primary_closed = active_polyline(app, sources.front())->closed;
    offset.sources = std::move(sources);
    // This flag and the open panel mark the stage where sources are known but no distance is set.
    // start_offset_preview ends that stage by clearing both.
    offset.sources_chosen = true;
    offset.panel_open = true;
    app.tools.hovered_polyline = offset.primary_source;
    support::refresh_after_step(app);
}

// The plan position the side is chosen towards: the cursor on the plane at elevation 0, else the origin.
model::Vec2 offset_reference(const App& app) {
    if (!app.view.renderer) return {};
    const auto p = rendering::graphics::cursor_world_position(app.view.renderer->camera, 0.0);
    return p ? model::Vec2{p->x, p->y} : model::Vec2{};
}

// One source's offset. The outline is the flattened source the offset was computed from, and
// points are the new vertices. The preview keeps both, while the commit uses only points. The
// source id travels along because sources can drop out, so a result's index need not match its
// index in the source list.
struct OffsetResult {
    model::ObjectId source;
    std::vector<model::Vec3> outline;
    std::vector<model::Vec3> points;
    bool closed = false;
};

// Preview and commit both call this, so what is created comes from the same calculation as what is
// shown. It works from the settings stored by start_offset_preview and the cursor as it is now,
// and keeps nothing between calls.
std::vector<OffsetResult> offset_geometry(const App& app) {
    const auto& offset = app.tools.edit.offset;
    const model::Vec2 reference = offset_reference(app);
    // A target elevation takes precedence: while it is set, the stored horizontal distance and
    // vertical shift are not read. A panel entry of 120 at 45°, measured as an absolute height,
    // arrives here as gradient 1 and target elevation 120.
    const model::OffsetHeightMode mode =
        offset.to_elevation
            ? model::OffsetHeightMode{model::OffsetHeightMode::AbsoluteRl{offset.to_elevation->gradient,
                                                                         offset.to_elevation->target_elevation}}
            : model::OffsetHeightMode{model::OffsetHeightMode::Relative{offset.horizontal_distance, offset.vertical_shift}};
    // Both containers stay empty when draping is off, and are still passed on below together with
    // the flag.
    std::vector<model::OffsetCollisionSurface> surfaces;
    std::unordered_set<model::ItemKey> skipped;
    if (offset.drape_to_surfaces) {
        // Only loaded triangulations that have both a mesh and an index can be collided with. The
        // entries hold raw pointers into the datasets, so they must not outlive this call or a
        // change to the datasets.
        for (const auto& t : app.datasets.triangulations)
            if (t.header.loaded && t.mesh && t.index) surfaces.push_back({t.id, t.visible, t.mesh.get(), t.index.get()});
        // Hidden and locked items are merged into one set of keys, so an item that is both counts
        // once.
        skipped.insert(app.items.hidden_items.begin(), app.items.hidden_items.end());
        skipped.insert(app.items.locked_items.begin(), app.items.locked_items.end());
    }
    std::vector<OffsetResult> results;
    for (const model::ObjectId id : offset.sources) {
        const auto* line = active_polyline(app, id);
        // A source that no longer resolves to a polyline is left out instead of failing the whole
        // offset, so there may be fewer results than sources.
        if (!line) continue;
        // The result is built with empty points first because the next call reads its outline.
        OffsetResult r{id, model::flatten_polyline(line->verts, line->closed), {}, line->closed};
        r.points = model::compute_offset_geometry(r.outline, line->closed, reference, mode, offset.drape_to_surfaces,
                                                  surfaces, skipped);
        results.push_back(std::move(r));
    }
    return results;
}

}  // namespace

// Turns the panel's value and angle into a sideways run and a rise, or into a gradient and a
// target elevation. It changes no state; a refusal comes back as an error for the caller to show.
Result<payload::OffsetPreview> offset_request_from_panel(const App& app) {
    const auto& offset = app.tools.edit.offset;
    const double d = offset.value;
    const double a = offset.angle * std::numbers::pi / 180.0;
    const double g = std::tan(a);
    // The tangent above may already be NaN here, but nothing uses it before this check.
    if (!std::isfinite(d) || !std::isfinite(offset.angle)) return fail("Offset values must be finite numbers");
    payload::OffsetPreview request;
    request.sources = offset.sources;
    request.drape_to_surfaces = offset.collide;
    switch (offset.measure) {
        // The value is measured along the slope: 10 at 30° gives a run of 8.66 and a rise of 5.
        case OffsetMeasure::SlopeDistance:
            request.horizontal = d * std::cos(a);
            request.vertical = d * std::sin(a);
            break;
        case OffsetMeasure::Horizontal:
            // A width at a vertical angle would rise without bound.
            if (std::abs(offset.angle) >= 90.0) return fail("A horizontal width needs an angle between -90° and 90°");
            // The value is the run itself and the rise follows from the gradient: 10 at 30° rises
            // 5.77.
            request.horizontal = d;
            request.vertical = d * g;
            break;
        case OffsetMeasure::HeightRelative:
            // A flat offset has no slope to climb, so the height is taken as the sideways run instead of
            // dividing by a zero gradient.
            if (std::abs(g) < 1e-9) {
                request.horizontal = d;
                request.vertical = 0.0;
            } else {
                // The value is the rise, and the run is however far the slope needs to reach it: 5
                // at 30° needs a run of 5 / 0.577 = 8.66.
                request.horizontal = d / g;
                request.vertical = d;
            }
            break;
        case OffsetMeasure::HeightAbsolute:
            // The order is gradient, then elevation. start_offset_preview reads the pair back by
            // position, so the two places must agree.
            request.to_elevation = std::array<double, 2>{g, d};
            break;
    }
    // An absolute height may be 0, since that is a real elevation; for the other measures 0 means
    // no offset. The test is on the typed value and not on the run, so a slope distance of 10 at
    // 90°, whose run is practically 0, is still accepted as a vertical shift.
    if (!request.to_elevation && std::abs(d) <= 1e-9) return fail("Enter an offset value other than 0");
    return request;
}

// The object's project is activated before the lookup, so that the polyline is looked for in the
// project it belongs to. An object that is not a polyline is ignored.
void offset_pick_source(App& app, model::ObjectId object) {
    if (!activate_project_of_object(app, object) || !active_polyline(app, object)) return;
    take_offset_sources(app, {object});
}

// Objects other than polylines are filtered out, so a mixed selection works. If nothing is left,
// the tool's state stays as it was. The first polyline met in the selection becomes the primary
// source and decides which project is activated.
void set_offset_sources_from_selection(App& app) {
    std::vector<model::ObjectId> sources;
    for (const auto& key : app.items.selection)
        if (key.kind == model::EntityKind::DesignObject && active_polyline(app, model::ObjectId{key.id}))
            sources.push_back(model::ObjectId{key.id});
    if (sources.empty() || !activate_project_of_object(app, sources.front())) return;
    take_offset_sources(app, std::move(sources));
}

// Checks the request again instead of relying on offset_request_from_panel. Refusals are shown as
// warnings or pass quietly, and the returned status is a success on every path.
Status start_offset_preview(App& app, const payload::OffsetPreview& request) {
    if (request.sources.empty() || !activate_project_of_object(app, request.sources.front())) return {};
    // Finiteness has to be tested before the zero test below: comparisons with NaN are false, so a
    // NaN distance would not be caught there.
    const bool finite = std::isfinite(request.horizontal) && std::isfinite(request.vertical) &&
                        (!request.to_elevation ||
                         (std::isfinite((*request.to_elevation)[0]) && std::isfinite((*request.to_elevation)[1])));
    if (!finite) {
        warn(support::offset_target, "Offset distances and elevations must be finite numbers");
        return {};
    }
    // Both parts must be near 0 to be refused. A run of 0 with a rise of 5 is a valid offset
    // straight up.
    if (std::abs(request.horizontal) < 1e-9 && std::abs(request.vertical) < 1e-9 && !request.to_elevation) {
        warn(support::offset_target, "Offset distance must be greater than zero");
        return {};
    }
    // Sources may have gone since they were chosen. Those that remain are collected first, and the
    // tool's state is not touched unless at least one is left, which also makes the front() below
    // valid.
    std::vector<model::ObjectId> kept;
    for (const auto id : request.sources)
        if (active_polyline(app, id)) kept.push_back(id);
    if (kept.empty()) return {};
    auto& offset = app.tools.edit.offset;
    offset.primary_source = kept.front();
    offset.primary_closed = active_polyline(app, kept.front())->closed;
    offset.sources = std::move(kept);
    offset.horizontal_distance = request.horizontal;
    offset.vertical_shift = request.vertical;
    // An elevation left from an earlier preview must go even when this request has none, because
    // offset_geometry would prefer it to the new distances.
    offset.to_elevation.reset();
    if (request.to_elevation) offset.to_elevation = OffsetToElevation{(*request.to_elevation)[0], (*request.to_elevation)[1]};
    offset.drape_to_surfaces = request.drape_to_surfaces;
    offset.sources_chosen = false;
    offset.preview_active = true;
    offset.panel_open = false;
    // The preview shows at once where the pointer is, so that a click or Enter before the pointer moves
    // creates what was shown.
    update_offset_preview(app);
    return {};
}

// Recomputes the offset for the current cursor and replaces the shown preview only if it differs,
// so a pointer movement that changes nothing asks for no redraw.
void update_offset_preview(App& app) {
    auto& offset = app.tools.edit.offset;
    // A cursor and a renderer are required here because offset_reference would otherwise fall back
    // to the origin and choose the side from there.
    if (!offset.preview_active || !app.input.cursor_position || !app.view.renderer || offset.sources.empty() ||
        !activate_project_of_object(app, offset.sources.front()))
        return;
    std::vector<model::Vec3> outline, points;
    std::vector<OffsetPreviewRange> ranges;
    for (auto& r : offset_geometry(app)) {
        // The points of all sources share one list, and each range marks its part with the end
        // excluded. Two sources giving 4 and 3 points get the ranges 0 to 4 and 4 to 7.
        const std::size_t first = points.size();
        outline.insert(outline.end(), r.outline.begin(), r.outline.end());
        points.insert(points.end(), r.points.begin(), r.points.end());
        ranges.push_back({first, points.size(), r.closed});
    }
    // The ranges are compared as well, because the same points could be divided differently or
    // change from open to closed.
    if (points == offset.preview_points && ranges == offset.preview_ranges) return;
    // The separate lines are copied out while the local point list still holds its data; it is
    // moved into the preview state further down.
    offset.preview_lines.clear();
    for (const auto& r : ranges)
        offset.preview_lines.emplace_back(points.begin() + static_cast<std::ptrdiff_t>(r.first),
                                          points.begin() + static_cast<std::ptrdiff_t>(r.end));
    offset.preview_sources = std::move(outline);
    offset.preview_points = std::move(points);
    offset.preview_ranges = std::move(ranges);
    if (app.view.renderer) app.view.renderer->scene_changed = true;
    // The source may have been opened or closed since the preview began, so the flag is read again
    // from the polyline.
    if (offset.primary_source)
        if (const auto* line = active_polyline(app, *offset.primary_source)) offset.primary_closed = line->closed;
    app.view.redraw_requested = true;
}

// Creates one new polyline per remaining source and ends the tool. The sources themselves are not
// changed.
void commit_offset(App& app) {
    auto& offset = app.tools.edit.offset;
    // Without a running preview no distance has been set: a commit then would copy the sources onto themselves.
    if (!offset.preview_active || offset.sources.empty() || !app.input.cursor_position ||
        !activate_project_of_object(app, offset.sources.front()) || !app.view.renderer)
        return;
    // Computed afresh for the cursor at this moment rather than taken from preview_points, which
    // date from the last preview update.
    auto results = offset_geometry(app);
    auto* project = active_document(app);
    model::EditRecord::Batch batch;
    for (auto& r : results) {
        auto id = model::allocate_object_id(project->design);
        // Nothing has been recorded yet at this point, so a failed id leaves the design without
        // any of the new polylines and the preview still running.
        if (!id) return warn(support::offset_target, fmt::format("Offset: {}", id.error().chain()));
        std::vector<model::PolyVertex> vertices;
        vertices.reserve(r.points.size());
        // The offset points are already flattened, so the new vertices carry 0.0, which makes
        // straight segments. A curved source therefore gives a polyline of short straight pieces.
        for (const auto& p : r.points) vertices.push_back({p, 0.0});
        // The lookup can be dereferenced because offset_geometry returned only sources that
        // resolved, and no edit has been recorded since. All new objects go into one batch and so
        // are recorded as a single edit.
        batch.records.emplace_back(
            model::EditRecord::AddObject{support::derived_polyline(*active_polyline(app, r.source), *id, std::move(vertices), r.closed)});
    }
    // Counted now because the batch is moved away in the next statement.
    const std::size_t count = batch.records.size();
    // An empty batch is not recorded. If recording is refused, the function returns before the
    // reset, so the preview and its settings stay.
    if (count > 0 && !design::record_design_edit(app, std::move(batch))) return;
    reset_offset_tool(app);
    logging::log_in_activity({"Create Offset", fmt::format("{} object(s)", count)},
                             fmt::format("Created offset of {} object(s)", count));
}

// Ends the tool, after a commit or to abandon it. The distances, the drape setting and the panel's
// own entries are not cleared; start_offset_preview overwrites the distances and the drape setting
// before they are used again.
void reset_offset_tool(App& app) {
    auto& offset = app.tools.edit.offset;
    offset.sources_chosen = false;
    offset.preview_active = false;
    offset.panel_open = false;
    offset.sources.clear();
    offset.primary_source.reset();
    offset.to_elevation.reset();
    offset.preview_sources.clear();
    offset.preview_points.clear();
    offset.preview_ranges.clear();
    offset.preview_lines.clear();
    app.tools.hovered_polyline.reset();
    app.tools.active_tool = ToolKind::None;
    support::refresh_after_step(app);
}

// ---- Relimit ----

namespace {

// Accepts null so that a lookup can be passed in directly. Closed polylines are refused because
// they have no free end to extend or trim.
bool open_polyline(const model::DesignPolyline* line) { return line && !line->closed; }

// The caller has already checked that the object is an open polyline. This moves the tool from
// waiting for a source to showing the panel.
void take_relimit_source(App& app, model::ObjectId id) {
    auto& relimit = app.tools.edit.relimit;
    relimit.source = id;
    relimit.active = true;
    relimit.waiting_for_source = false;
    relimit.panel_open = true;
    app.tools.hovered_polyline.reset();
    // Must follow the assignment of the source, which this call reads to fill in the length.
    relimit_length_follow_choice(app);
}

}  // namespace

// Fills the length field to suit the mode. A line measuring 42 offers 42 as its absolute length,
// while the other mode starts at 0, meaning no change. Without a source, or with a length that
// cannot be measured, the field is 0.
void relimit_length_follow_choice(App& app) {
    auto& relimit = app.tools.edit.relimit;
    relimit.length = 0.0;
    if (relimit.mode != model::RelimitMode::AbsoluteLength || !relimit.source) return;
    if (const auto* line = active_polyline(app, *relimit.source))
        relimit.length = model::relimit_line_length(line->verts).value_or(0.0);
}

// Takes the first open polyline found in the selection and passes over everything else. Further
// open polylines in the selection are not used.
void start_relimit_from_selection(App& app) {
    auto& relimit = app.tools.edit.relimit;
    for (const auto& key : app.items.selection) {
        if (key.kind != model::EntityKind::DesignObject) continue;
        const model::ObjectId id{key.id};
        if (!open_polyline(active_polyline(app, id))) continue;
        take_relimit_source(app, id);
        app.view.redraw_requested = true;
        return;
    }
    // Reached only when the selection holds no usable line. relimit_pick_source accepts a click
    // only while this flag is set.
    relimit.waiting_for_source = true;
    app.view.redraw_requested = true;
}

// A click on a closed polyline or on another kind of object is ignored, and the tool goes on
// waiting for a source.
void relimit_pick_source(App& app, model::ObjectId object) {
    auto& relimit = app.tools.edit.relimit;
    if (!relimit.waiting_for_source || !activate_project_of_object(app, object) ||
        !open_polyline(active_polyline(app, object)))
        return;
    take_relimit_source(app, object);
    support::refresh_after_step(app);
}

// Finds where the source's end segments meet the clicked line and offers the results as
// candidates. Each refusal warns with its reason and returns before any relimit state is written,
// so after a missed click the tool still waits for a target.
void relimit_pick_target(App& app, std::optional<model::ObjectId> picked) {
    auto& relimit = app.tools.edit.relimit;
    if (!relimit.waiting_for_target)
        return warn(support::relimit_target, "Relimit: click ignored, tool is not currently waiting for a target pick");
    if (!picked || !app.view.renderer)
        return warn(support::relimit_target, "Relimit: click did not hit any object (nothing under cursor)");
    if (!relimit.source) return warn(support::relimit_target, "Relimit: no source line is set, aborting pick");
    if (*picked == *relimit.source)
        return warn(support::relimit_target, "Relimit: clicked the source line itself, pick a different line");
    // The source was checked when it was picked, but the design may have changed since, so it is
    // looked up and checked again.
    const auto* source = active_polyline(app, *relimit.source);
    if (!open_polyline(source) || source->verts.size() < 2)
        return warn(support::relimit_target,
                    fmt::format("Relimit: source object {} is no longer a valid open polyline", *relimit.source));
    const auto* object = support::active_object(app, *picked);
    if (!object) return warn(support::relimit_target, fmt::format("Relimit: clicked object {} no longer exists", *picked));
    const auto* target = object->get_if<model::DesignPolyline>();
    if (!target)
        return warn(support::relimit_target, fmt::format("Relimit: clicked object {} is not a polyline (it's a {})", *picked,
                                                         object->is<model::DesignPoint>() ? "Point" : "Text"));
    if (target->verts.size() < 2)
        return warn(support::relimit_target,
                    fmt::format("Relimit: clicked polyline {} has only {} vertex/vertices, need at least 2", *picked,
                                target->verts.size()));
    // Only the first and last segments of the source are tried, and in plan, so a target that
    // crosses just the middle of the line gives no candidates.
    auto candidates = model::relimit_endpoint_to_target(source->verts, target->verts, target->closed);
    if (candidates.empty())
        return warn(support::relimit_target, "Relimit: neither terminal segment crosses the selected target line in plan view");
    relimit.target = *picked;
    relimit.candidates = std::move(candidates);
    // The hovered candidate refers to the previous list and would be meaningless for the new one.
    relimit.hovered_candidate.reset();
    relimit.waiting_for_target = false;
    // The choice is left to relimit_choose_candidate even when there is only one candidate.
    relimit.choosing_side = true;
    app.tools.hovered_polyline.reset();
    support::refresh_after_step(app);
}

// Applies the candidate at this index of the list made by relimit_pick_target. An index past the
// end, or a source that is no longer a polyline, changes nothing.
void relimit_choose_candidate(App& app, std::size_t candidate) {
    auto& relimit = app.tools.edit.relimit;
    if (!relimit.choosing_side || !relimit.source || candidate >= relimit.candidates.size()) return;
    const auto* object = support::active_object(app, *relimit.source);
    const auto* line = object ? object->get_if<model::DesignPolyline>() : nullptr;
    if (!line || line->verts.size() < 2) return;
    // Copying the whole polyline keeps its other properties; only the vertices are replaced. The
    // record receives the object both before and after the change.
    model::DesignPolyline after = *line;
    after.verts = model::relimit_to_candidate(line->verts, relimit.candidates[candidate]);
    // Copied because the reset below clears the source before the log message names it.
    const model::ObjectId id = *relimit.source;
    if (!design::record_design_edit(app, model::EditRecord::Replace{*object, after})) return;
    reset_relimit_tool(app);
    logging::log_in_activity({"Relimit Line", fmt::format("{}", id)}, fmt::format("Relimited line {} to the selected target", id));
}

// Resizes the line named in the request, which need not be the tool's current source. Which end
// moves comes from the tool's state, since it is not read from the request.
Status commit_relimit_resize(App& app, const payload::Relimit& request) {
    // The mode arrives as a plain number, so it is limited to the two handled values before the
    // cast.
    if (request.mode != 1 && request.mode != 2) return {};
    const auto mode = static_cast<model::RelimitMode>(request.mode);
    auto& relimit = app.tools.edit.relimit;
    const bool at_end = relimit.length_at_end;
    const auto* object = support::active_object(app, request.id);
    const auto* line = object ? object->get_if<model::DesignPolyline>() : nullptr;
    if (!line || line->verts.size() < 2) return fail("Object {} is no longer a line of the active project", request.id);
    // The panel closed as it sent the value: a refused value brings it back on the same line.
    const auto refuse = [&](std::string message) -> Status {
        // If the tool has been left or has taken another line meanwhile, the panel stays as it is
        // and only the error is returned.
        if (app.tools.active_tool == ToolKind::Relimit && relimit.source == request.id) relimit.panel_open = true;
        return fail("{}", message);
    };
    if (!std::isfinite(request.length)) return refuse("The length must be a finite number");
    const auto total = model::relimit_line_length(line->verts);
    if (!total) return refuse("The line's length is not a finite number");
    auto vertices = model::resize_polyline_end(line->verts, mode, request.length, at_end);
    if (!vertices) {
        const auto& v = line->verts;
        // Used only to explain the refusal. For a line of 50 m whose end segment is 10 m, the
        // absolute message names the 40 m that the rest measures, and the other message names the
        // 10 m of the segment. The indexing relies on the check above for at least two vertices.
        const double moving = model::length(at_end ? v[v.size() - 1].pos - v[v.size() - 2].pos : v[1].pos - v[0].pos);
        const char* end = at_end ? "end" : "start";
        if (mode == model::RelimitMode::AbsoluteLength)
            return refuse(fmt::format("A length of {:.2f} m leaves no segment at the line's {}: the rest of the line "
                                      "measures {:.2f} m",
                                      request.length, end, *total - moving));
        return refuse(fmt::format("A change of {:.2f} m leaves no segment at the line's {}: the segment there "
                                  "measures {:.2f} m",
                                  request.length, end, moving));
    }
    model::DesignPolyline after = *line;
    after.verts = std::move(*vertices);
    if (auto recorded = design::record_design_edit(app, model::EditRecord::Replace{*object, after}); !recorded)
        return recorded;
    reset_relimit_tool(app);
    logging::log_in_activity({"Relimit Line", fmt::format("{}", request.id)},
                             fmt::format("Resized line {} using {} value {}", request.id, model::relimit_mode_name(mode),
                                         request.length));
    return {};
}

// Clears the source, target, candidates and every stage flag together, so that no stage survives
// into the next use. The chosen mode and length_at_end are not touched.
void reset_relimit_tool(App& app) {
    auto& relimit = app.tools.edit.relimit;
    relimit.source.reset();
    relimit.target.reset();
    relimit.candidates.clear();
    relimit.active = relimit.waiting_for_source = relimit.waiting_for_target = relimit.choosing_side = false;
    relimit.panel_open = false;
    relimit.hovered_at_end = true;
    relimit.hovered_candidate.reset();
    app.tools.hovered_polyline.reset();
    app.tools.active_tool = ToolKind::None;
    support::refresh_after_step(app);
}

}  // namespace vantric::app::commands::design
