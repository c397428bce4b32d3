// Fuse, split, Bezier span, chamfer and explode.
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "app/commands/design/edit_tool_support.h"
#include "app/commands/design/geometry_tools.h"
#include "app/frame_loop.h"
#include "app/project_session.h"
#include "app/renderer_state.h"
#include "app/selection_refresh.h"
#include "model/design_database.h"
#include "model/polyline_editing.h"

namespace vantric::app::commands::design {

using support::active_polyline;
using support::warn;

namespace {

// Radius in pixels for every "on this spot" test in the fuse tool: both helpers below compare
// squared distances against its square, 256, so no square root is needed.
constexpr double end_pick_pixels = 16.0;

// Without a renderer this answers false, so callers treat a missing camera as not flying.
bool fly_mode(const App& app) { return app.view.renderer && app.view.renderer->camera.fly; }

// The input state only tells whether there is a cursor at all; the coordinates come from the
// camera's copy. Empty without a renderer or a cursor, which near_pointer turns into "not near".
std::optional<model::Vec2> pointer(const App& app) {
    if (!app.view.renderer || !app.input.cursor_position) return std::nullopt;
    const auto& c = app.view.renderer->camera.cursor;
    return model::Vec2{c[0], c[1]};
}

// Both points on screen within 16 pixels of each other; false without a renderer.
bool points_close_on_screen(const App& app, const model::Vec3& a, const model::Vec3& b) {
    // The test depends on the view: two ends that are far apart in the model can still count as
    // close when zoomed out. A point that does not project makes the answer false.
    const auto sa = project_to_screen(app, a), sb = project_to_screen(app, b);
    if (!sa || !sb) return false;
    const model::Vec2 d = *sa - *sb;
    return dot(d, d) <= end_pick_pixels * end_pick_pixels;
}

// True when the point projects within 16 pixels of the cursor: offsets of 12 and 9 give 225 and
// pass, 12 and 11 give 265 and fail. `distance` receives the squared pixel distance, also for a
// point out of reach, but is left untouched when there is no cursor or no projection.
bool near_pointer(const App& app, const model::Vec3& point, double* distance = nullptr) {
    const auto p = pointer(app);
    const auto s = project_to_screen(app, point);
    if (!p || !s) return false;
    const model::Vec2 d = *s - *p;
    if (distance) *distance = dot(d, d);
    return dot(d, d) <= end_pick_pixels * end_pick_pixels;
}

// Anything that is not a point is called a text, so call this only for an object already known not
// to be a polyline, as fuse_click does.
std::string_view kind_word(const model::DesignObject& object) {
    return object.is<model::DesignPoint>() ? "Point" : "Text";
}

void end_fuse_chain(App& app) {
    app::reset_fuse_tool(app);
    support::refresh_after_step(app);
}

// The fuse chain's last member closed into a ring.
void close_fuse_ring(App& app) {
    auto& fuse = app.tools.edit.fuse;
    // front() needs a non-empty chain; fuse_click gets here only with exactly one member. The
    // object is looked up again by id because it may have been removed or changed since it was
    // picked.
    const model::ObjectId id = fuse.chain.front().object;
    const auto* object = support::active_object(app, id);
    if (!object) return warn(support::fuse_target, fmt::format("Fuse: source object {} no longer exists", id));
    const auto* line = object->get_if<model::DesignPolyline>();
    if (!line || line->closed)
        return warn(support::fuse_target, fmt::format("Fuse: source object {} is no longer a valid open polyline", id));
    auto too_few = [](std::size_t n) {
        warn(support::fuse_target,
             fmt::format("Fuse: line needs at least 3 distinct vertices to close into a polyline (has {})", n));
    };
    if (line->verts.size() < 3) return too_few(line->verts.size());
    // Work on a copy, so that a refusal further down leaves the design untouched.
    model::DesignPolyline after = *line;
    const auto& first = after.verts.front().pos;
    const auto& last = after.verts.back().pos;
    // A closed line joins its last vertex to its first by itself, so an end that already sits on
    // the start would be a duplicate. Four vertices with the last on the first become a ring of
    // three; three such vertices leave two and are refused.
    if (model::fuse_ends_coincide(first, last) || points_close_on_screen(app, first, last)) {
        after.verts.pop_back();
        if (after.verts.size() == 2) return too_few(2);
    }
    after.closed = true;
    // The chain ends only once the edit is recorded; a refused edit keeps the chain and its ring
    // marker for another click.
    if (design::record_design_edit(app, model::EditRecord::Replace{*object, after})) end_fuse_chain(app);
}

}  // namespace

// ---- Fuse ----

std::vector<std::pair<std::size_t, model::Vec3>> fuse_endpoint_markers(const App& app) {
    std::vector<std::pair<std::size_t, model::Vec3>> markers;
    // The chain here holds the two ends of the line waiting for its joining end; commit_fuse
    // empties it, so no markers are returned between picks. Each pair is a vertex index and its
    // position.
    for (const auto& end : app.tools.tool_picks.fuse_chain) markers.emplace_back(end.index, end.position);
    return markers;
}



// One click handler for two states. With no source waiting, the click closes the ring or picks the
// next line; with a source waiting, `picked` is ignored and only the pointer's distance to the two
// ends counts.
void fuse_click(App& app, std::optional<model::ObjectId> picked) {
    if (!active_document(app) || fly_mode(app)) return;
    auto& picks = app.tools.tool_picks;
    auto& fuse = app.tools.edit.fuse;
    if (!picks.fuse_source) {
        // Tested before the picked object, because the ring marker lies on the chain's own line
        // and that line would otherwise be refused as already part of the chain.
        if (fuse.chain.size() == 1 && fuse.ring_marker && near_pointer(app, *fuse.ring_marker)) return close_fuse_ring(app);
        if (!picked)
            return warn(support::fuse_target, "Fuse: click did not hit any object (nothing under cursor)");
        const model::ObjectId id = *picked;
        if (std::any_of(fuse.chain.begin(), fuse.chain.end(), [&](const FuseChainEntry& e) { return e.object == id; }))
            return warn(support::fuse_target,
                        fmt::format("Fuse: object {} is already part of the fuse chain, click a different line", id));
        const auto* object = support::active_object(app, id);
        if (!object) return warn(support::fuse_target, fmt::format("Fuse: clicked object {} no longer exists", id));
        const auto* line = object->get_if<model::DesignPolyline>();
        if (!line)
            return warn(support::fuse_target, fmt::format("Fuse: clicked object {} is not an open polyline (it's a {})",
                                                          id, kind_word(*object)));
        if (line->closed)
            return warn(support::fuse_target,
                        fmt::format("Fuse: clicked object {} is a closed polyline, fuse only works on open polylines", id));
        if (line->verts.size() < 2)
            return warn(support::fuse_target,
                        fmt::format("Fuse: clicked polyline {} has only {} vertex/vertices, need at least 2", id,
                                    line->verts.size()));
        // Marker 0 is the line's first vertex and marker 1 its last. A line of five vertices gives
        // the indices 0 and 4. commit_fuse takes the marker number, not the vertex index.
        picks.fuse_chain = {{0, line->verts.front().pos}, {line->verts.size() - 1, line->verts.back().pos}};
        // A join point exists once the chain has a member. If the new line already has an end
        // there, the choice is clear and the second click is skipped. `ends` is in the same order
        // as the markers, so `k` is a valid marker number.
        if (fuse.join_point) {
            const std::vector<model::Vec3> ends = {line->verts.front().pos, line->verts.back().pos};
            if (auto k = model::find_coincident_vertex(ends, *fuse.join_point)) return commit_fuse(app, id, *k);
        }
        picks.fuse_source = id;
        app.items.selection.insert(model::item_key(id));
        support::refresh_after_step(app);
        return;
    }
    // A source waits for the click that chooses its joining end: the nearer end within 16 pixels.
    std::optional<std::size_t> chosen;
    // Squared pixels, as near_pointer reports them; it is read only once `chosen` is set. On a tie
    // the first vertex's marker wins, because only a strictly smaller distance replaces it.
    double best = 0.0;
    for (std::size_t i = 0; i < picks.fuse_chain.size(); ++i) {
        double d = 0.0;
        if (!near_pointer(app, picks.fuse_chain[i].position, &d)) continue;
        if (!chosen || d < best) {
            chosen = i;
            best = d;
        }
    }
    // A miss only warns: the source and its two markers stay, so the next click can try again.
    if (!chosen) return warn(support::fuse_target, "Fuse: click was not close enough to either endpoint of the selected line");
    commit_fuse(app, *picks.fuse_source, *chosen);
}

// Adds the line to the chain with the chosen end, then waits if it is the first member. With a
// second member it replaces both lines by the fused one, which becomes the sole member of a new
// chain if it is open.
void commit_fuse(App& app, model::ObjectId object_id, std::size_t marker) {
    auto& picks = app.tools.tool_picks;
    auto& fuse = app.tools.edit.fuse;
    if (marker >= picks.fuse_chain.size())
        return warn(support::fuse_target, fmt::format("Fuse: endpoint marker {} no longer exists", marker));
    const auto* line = active_polyline(app, object_id);
    if (!line) return warn(support::fuse_target, fmt::format("Fuse: object {} is no longer a valid polyline", object_id));
    // Both values are copied out because the marker list is cleared further down, before the
    // members are fused.
    const std::size_t k = picks.fuse_chain[marker].index;
    const model::Vec3 point = picks.fuse_chain[marker].position;
    const std::size_t n = line->verts.size();
    if (fuse.chain.empty()) {
        // The first member has to end at the join point, so it is reversed when its first vertex
        // was chosen: four vertices picked at index 0 run 3, 2, 1, 0.
        fuse.chain.push_back({object_id, k, k == 0, line->closed, false});
        fuse.join_point = point;
        fuse.ring_marker.reset();
        // The free end becomes the ring marker, where a click closes the line on itself. Two
        // vertices cannot form a ring, so such a line gets none.
        if (!line->closed && n >= 3) fuse.ring_marker = k == 0 ? line->verts.back().pos : line->verts.front().pos;
    } else {
        // Set when the two joining ends are the same point or look like it on screen. It is
        // decided now, with the camera as it is at the click, and handed on to the fusing step.
        const bool proximity = (fuse.join_point && model::fuse_ends_coincide(point, *fuse.join_point)) ||
                               (fuse.join_point && points_close_on_screen(app, point, *fuse.join_point));
        // A later member has to start at the join point, the opposite of the first one, so it is
        // reversed when its last vertex was chosen.
        fuse.chain.push_back({object_id, k, k + 1 == n, line->closed, proximity});
        if (line->closed) {
            // On a closed member the far end is the vertex just before the chosen one. Adding n
            // before subtracting keeps the unsigned index from wrapping below zero: k = 0 with n =
            // 5 gives 4.
            fuse.join_point = line->verts[(k + n - 1) % n].pos;
        } else {
            fuse.join_point = k == 0 ? line->verts.back().pos : line->verts.front().pos;
        }
        fuse.ring_marker.reset();
    }
    picks.fuse_source.reset();
    picks.fuse_chain.clear();
    app.items.selection.erase(model::item_key(object_id));
    support::refresh_after_step(app);
    // A single member has nothing to join yet; its join point is kept for the next pick.
    if (fuse.chain.size() < 2) return;

    auto* project = active_document(app);
    if (!project) return warn(support::fuse_target, "Fuse: no active project, cannot commit");
    std::vector<model::FuseMember> members;
    std::vector<const model::DesignObject*> sources;
    for (const FuseChainEntry& entry : fuse.chain) {
        const auto* source = model::find_design_object(project->design, entry.object);
        const auto* member = source ? source->get_if<model::DesignPolyline>() : nullptr;
        if (!member) {
            fuse.chain.pop_back();
            return warn(support::fuse_target,
                        fmt::format("Fuse: segment object {} is no longer a valid polyline, aborting", entry.object));
        }
        // A reversed open member runs from its last vertex back to the first.
        members.push_back({member->verts, member->closed, entry.vertex, entry.reverse && !member->closed, entry.proximity});
        sources.push_back(source);
    }
    // Filled in for the warning when the members cannot be fused.
    std::size_t refused_count = 0;
    auto fused = model::fuse_members(members, &refused_count);
    if (!fused) {
        fuse.chain.pop_back();
        return warn(support::fuse_target, fmt::format("Fuse: result has too few vertices ({}), aborting", refused_count));
    }
    // The fused line is derived from its first member: it keeps that line's layer and style.
    const auto& first = *sources.front()->get_if<model::DesignPolyline>();
    auto id = model::allocate_object_id(project->design);
    if (!id) {
        fuse.chain.pop_back();
        return warn(support::fuse_target, fmt::format("Fuse: {}", id.error().chain()));
    }
    const std::size_t vertex_count = fused->vertices.size();
    const bool closed = fused->closed;
    model::EditRecord::Batch batch;
    // The new line and the removals of its sources go into one batch. The derived line has to be
    // built before recording, while `first` still points at a live object.
    batch.records.emplace_back(model::EditRecord::AddObject{support::derived_polyline(first, *id, fused->vertices, closed)});
    for (const auto* source : sources) batch.records.emplace_back(model::EditRecord::RemoveObject{std::nullopt, *source});
    const std::size_t member_count = sources.size();
    if (!design::record_design_edit(app, std::move(batch))) {
        fuse.chain.pop_back();
        return;
    }
    // The joined lines are gone (`sources` pointed into the design and is stale now): none of them stays
    // selected behind the fused one.
    for (const FuseChainEntry& entry : fuse.chain) app.items.selection.erase(model::item_key(entry.object));
    logging::log_in_activity({"Fuse Lines", fmt::format("{} source line(s)", member_count)},
                             fmt::format("Created {} {} with {} vertices from {} source line(s)",
                                         closed ? "closed polyline" : "open polyline", *id, vertex_count, member_count));
    // A ring has no free end to continue from, so the tool's chain is reset here. An open result
    // carries on below.
    if (closed) return end_fuse_chain(app);
    const auto& verts = active_polyline(app, *id)->verts;
    // The fused line acts as a first member whose last vertex was chosen: not reversed, with its
    // end as the join point. The next line picked is therefore joined there without choosing this
    // end again.
    fuse.chain = {{*id, verts.size() - 1, false, false, false}};
    fuse.join_point = verts.back().pos;
    fuse.ring_marker.reset();
    // Same limit as for a first member: at least three vertices before the line may close on
    // itself.
    if (verts.size() > 2) fuse.ring_marker = verts.front().pos;
    app.items.selection.insert(model::item_key(*id));
    support::refresh_after_step(app);
}

// ---- Split ----

namespace {

// An open line needs an interior vertex, so at least three vertices. A ring needs two non-adjacent
// vertices, so at least four, since in a triangle every pair is adjacent.
bool qualifies_for_split(const model::DesignPolyline& line) { return line.verts.size() > (line.closed ? 3u : 2u); }

}  // namespace

void split_pick_source(App& app, model::ObjectId object) {
    if (!activate_project_of_object(app, object)) return;
    const auto* line = active_polyline(app, object);
    if (!line || !qualifies_for_split(*line)) return;
    app.tools.tool_picks.split_source = object;
    // Vertices chosen on an earlier source would be meaningless indices on this one.
    app.tools.edit.split = {};
    app.items.selection.insert(model::item_key(object));
    support::refresh_after_step(app);
}

// An open line is cut at one interior vertex and splits on the first valid pick. A ring needs two
// different vertices, so the first pick is only stored and the second one commits.
void split_pick_vertex(App& app, std::size_t vertex) {
    auto& split = app.tools.edit.split;
    const auto source = app.tools.tool_picks.split_source;
    if (!source || (split.first_vertex && split.second_vertex)) return;
    const auto* line = active_polyline(app, *source);
    if (!line || vertex >= line->verts.size()) return;
    if (!line->closed) {
        if (vertex == 0 || vertex + 1 == line->verts.size())
            return warn(support::split_target, "Split At Points: choose an interior vertex of the open line");
        split.first_vertex = vertex;
        return commit_split(app);
    }
    if (!split.first_vertex) {
        split.first_vertex = vertex;
        app.view.redraw_requested = true;
        return;
    }
    // Clicking the stored vertex again changes nothing; the tool keeps waiting for a different
    // one.
    if (vertex == *split.first_vertex) return;
    split.second_vertex = vertex;
    commit_split(app);
}

void commit_split(App& app) {
    auto& split = app.tools.edit.split;
    const auto source_id = app.tools.tool_picks.split_source;
    if (!source_id || !split.first_vertex || !activate_project_of_object(app, *source_id)) return;
    const auto* object = support::active_object(app, *source_id);
    const auto* line = object ? object->get_if<model::DesignPolyline>() : nullptr;
    // This check makes it valid to read the second vertex of a ring below; an open line has none.
    if (!line || (line->closed && !split.second_vertex)) return;
    auto pieces = line->closed ? model::split_closed_vertices_between(line->verts, *split.first_vertex, *split.second_vertex)
                               : model::split_open_vertices_at(line->verts, *split.first_vertex);
    if (!pieces) {
        warn(support::split_target, line->closed ? "Split At Points: choose two non-adjacent polyline vertices"
                                                 : "Split At Points: choose an interior vertex of the open line");
        // Only the vertices are forgotten. The source stays picked, so another pair can be chosen
        // on the same line.
        split = {};
        app.view.redraw_requested = true;
        return;
    }
    auto* project = active_document(app);
    auto first_id = model::allocate_object_id(project->design);
    // When the first allocation fails, its error is copied into `second_id`, so the warning can
    // read `second_id` whichever of the two failed.
    auto second_id = first_id ? model::allocate_object_id(project->design) : first_id;
    if (!first_id || !second_id) return warn(support::split_target, fmt::format("Split At Points: {}", second_id.error().chain()));
    model::EditRecord::Batch batch;
    batch.records.emplace_back(model::EditRecord::RemoveObject{std::nullopt, *object});
    // Both pieces are open, also when the source was a ring, and are derived from the source line
    // while it still exists.
    batch.records.emplace_back(model::EditRecord::AddObject{support::derived_polyline(*line, *first_id, std::move(pieces->first), false)});
    batch.records.emplace_back(model::EditRecord::AddObject{support::derived_polyline(*line, *second_id, std::move(pieces->second), false)});
    if (!design::record_design_edit(app, std::move(batch))) return;
    // The source has been removed by now, so `object` and `line` must not be read from here on.
    app.items.selection.clear();
    app.tools.tool_picks.split_source.reset();
    split = {};
    app.tools.active_tool = ToolKind::None;
    logging::log_in_activity({"Split Line", "Created 2 open polylines"}, "Split source polyline into two open polylines");
    support::refresh_after_step(app);
}

// Drops the source and the vertices but leaves the active tool as it is, unlike commit_split,
// which also leaves the tool.
void reset_split_tool(App& app) {
    app.tools.tool_picks.split_source.reset();
    app.tools.edit.split = {};
    app.view.redraw_requested = true;
}

// ---- Bezier span ----

void bezier_pick_source(App& app, model::ObjectId object) {
    if (!activate_project_of_object(app, object)) return;
    const auto* line = active_polyline(app, object);
    // A span needs two different vertices: an open line must have at least two, a ring at least
    // three.
    if (!line || line->verts.size() <= (line->closed ? 2u : 1u)) return;
    auto& bezier = app.tools.edit.bezier;
    bezier.source = object;
    bezier.source_closed = line->closed;
    bezier.start_vertex.reset();
    bezier.end_vertex.reset();
    bezier.panel_open = true;
    app.view.redraw_requested = true;
}

void bezier_pick_vertex(App& app, std::size_t vertex) {
    auto& bezier = app.tools.edit.bezier;
    if (!bezier.source || (bezier.start_vertex && bezier.end_vertex)) return;
    const auto* line = active_polyline(app, *bezier.source);
    if (!line || vertex >= line->verts.size()) return;
    if (!bezier.start_vertex) {
        bezier.start_vertex = vertex;
        app.view.redraw_requested = true;
        return;
    }
    if (vertex == *bezier.start_vertex) return;
    // On an open line the span runs in index order, whichever end was clicked first: 7 and then 3
    // gives 3 to 7. A ring offers two ways round, so there the order of `s` and `e` comes from the
    // span chooser and must not be sorted.
    std::size_t s = std::min(*bezier.start_vertex, vertex), e = std::max(*bezier.start_vertex, vertex);
    if (line->closed) std::tie(s, e) = model::choose_shorter_bezier_span(line->verts, *bezier.start_vertex, vertex);
    bezier.start_vertex = s;
    bezier.end_vertex = e;
    const model::Vec3 p0 = line->verts[s].pos, p3 = line->verts[e].pos;
    // With the control points at one and two thirds of the chord, the curve starts out as the
    // straight line between its ends. From (0, 0, 0) to (9, 0, 0) they lie at x = 3 and x = 6.
    bezier.control_points = {p0 + (p3 - p0) * (1.0 / 3.0), p0 + (p3 - p0) * (2.0 / 3.0)};
    bezier.use_longest_path = false;
    app.view.redraw_requested = true;
}

void commit_bezier_span(App& app) {
    auto& bezier = app.tools.edit.bezier;
    if (!bezier.source || !bezier.start_vertex || !bezier.end_vertex || !activate_project_of_object(app, *bezier.source)) return;
    const auto* object = support::active_object(app, *bezier.source);
    const auto* line = object ? object->get_if<model::DesignPolyline>() : nullptr;
    if (!line) return;
    const std::size_t s = *bezier.start_vertex, e = *bezier.end_vertex;
    // At least two segments, so that at least one sampled point lies between the ends; k segments
    // have k - 1 points between them.
    const std::uint32_t k = std::max<std::uint32_t>(bezier.segment_count, 2);
    // Indices that no longer fit the polyline (it was edited meanwhile) leave the tool as it is.
    auto vertices = model::replace_span_with_bezier(line->verts, line->closed, s, e, bezier.control_points[0],
                                                    bezier.control_points[1], k);
    if (!vertices) return;
    model::DesignPolyline after = *line;
    after.verts = std::move(*vertices);
    // A curve that changes nothing is not recorded, which avoids an empty edit. The tool is reset
    // either way, also when recording fails.
    if (!model::design_objects_equal(*object, after)) {
        if (design::record_design_edit(app, model::EditRecord::Replace{*object, after}))
            logging::log_in_activity({"Create Bezier Curve", fmt::format("Vertices {} to {}", s, e)},
                                     fmt::format("Replaced polyline span {}→{} with {} sampled intermediate points", s, e, k - 1));
    }
    reset_bezier_tool(app);
    support::refresh_after_step(app);
}

void reset_bezier_tool(App& app) {
    // The segment count is the one setting that outlives a reset, so it has to be read before the
    // state is overwritten.
    const std::uint32_t segments = app.tools.edit.bezier.segment_count;
    app.tools.edit.bezier = {};
    app.tools.edit.bezier.segment_count = segments;
    app.tools.overlays.bezier = {};
    app.tools.active_tool = ToolKind::None;
    app.view.redraw_requested = true;
}

// ---- Chamfer and explode ----

void chamfer_pick_corner(App& app, model::ObjectId object, std::size_t vertex) {
    if (!activate_project_of_object(app, object)) return;
    const auto* line = active_polyline(app, object);
    // Only corners of closed lines with at least three vertices can be chamfered; other picks are
    // ignored without a warning.
    if (!line || !line->closed || line->verts.size() <= 2 || vertex >= line->verts.size()) return;
    auto& chamfer = app.tools.edit.chamfer;
    chamfer.source = object;
    chamfer.corner = vertex;
    chamfer.dragging = false;
    // When no maximum radius can be worked out for this corner, the limit becomes zero rather than
    // unlimited.
    chamfer.radius_limit = model::chamfer_corner_max_radius(line->verts, vertex).value_or(0.0);
    app.view.redraw_requested = true;
}

void commit_chamfer(App& app) {
    auto& chamfer = app.tools.edit.chamfer;
    if (!chamfer.source || !chamfer.corner || !activate_project_of_object(app, *chamfer.source)) return;
    const auto* object = support::active_object(app, *chamfer.source);
    const auto* line = object ? object->get_if<model::DesignPolyline>() : nullptr;
    if (!line || !line->closed) return;
    const std::size_t corner = *chamfer.corner;
    // An infinite or NaN radius records nothing, but the tool still ends below, just as it does
    // after an edit that changes nothing.
    if (std::isfinite(chamfer.radius)) {
        model::DesignPolyline after = *line;
        after.verts = model::chamfer_polyline_corner(line->verts, corner, chamfer.segments, chamfer.radius);
        if (!model::design_objects_equal(*object, after) && design::record_design_edit(app, model::EditRecord::Replace{*object, after}))
            logging::log_in_activity({"Chamfer", fmt::format("Radius {:.3f}", chamfer.radius)},
                                     fmt::format("Chamfered corner {} with radius {:.3f} and {} segments", corner,
                                                 chamfer.radius, chamfer.segments));
    }
    cancel_chamfer(app);
    support::refresh_after_step(app);
}

// Also the normal end of commit_chamfer. The radius and the segment count are kept for the next
// corner.
void cancel_chamfer(App& app) {
    auto& chamfer = app.tools.edit.chamfer;
    chamfer.source.reset();
    chamfer.corner.reset();
    chamfer.dragging = false;
    chamfer.handle_hovered = false;
    // With no corner picked there is nothing to limit the radius, so the limit is set to the
    // largest double until chamfer_pick_corner works out a new one.
    chamfer.radius_limit = std::numeric_limits<double>::max();
    app.tools.active_tool = ToolKind::None;
    if (app.view.renderer) app.view.renderer->scene_changed = true;
    app.view.redraw_requested = true;
}

void explode_polyline(App& app, model::ObjectId object_id) {
    if (!active_document(app) || fly_mode(app) || !activate_project_of_object(app, object_id)) return;
    // The hovered polyline may be the one about to be removed, so the hover is dropped first.
    app.tools.hovered_polyline.reset();
    const auto* object = support::active_object(app, object_id);
    const auto* line = object ? object->get_if<model::DesignPolyline>() : nullptr;
    if (!line || line->verts.size() < 2) return;
    auto* project = active_document(app);
    model::EditRecord::Batch batch;
    batch.records.emplace_back(model::EditRecord::RemoveObject{std::nullopt, *object});
    const auto segments = model::explode_polyline_segments(line->verts, line->closed);
    for (const auto& segment : segments) {
        auto id = model::allocate_object_id(project->design);
        // Returning here discards the unrecorded batch, so the source line stays whole even if
        // some segments already had ids.
        if (!id) return warn(support::edit_target, fmt::format("Explode: {}", id.error().chain()));
        auto piece = support::derived_polyline(*line, *id, {segment[0], segment[1]}, false);
        // The pieces take over the source's style, but a segment of two vertices encloses no area,
        // so the fill is cleared.
        piece.get_if<model::DesignPolyline>()->fill = model::FillStyle::Clear;
        batch.records.emplace_back(model::EditRecord::AddObject{std::move(piece)});
    }
    if (!design::record_design_edit(app, std::move(batch))) return;
    // The removed line must not stay selected. This uses the id, since `object` and `line` are not
    // to be read after the edit.
    app.items.selection.erase(model::item_key(object_id));
    app.tools.active_tool = ToolKind::None;
    logging::log_in_activity({"Explode Polyline", fmt::format("{} line(s)", segments.size())},
                             fmt::format("Exploded polyline into {} line segments", segments.size()));
    support::refresh_after_step(app);
}

}  // namespace vantric::app::commands::design
