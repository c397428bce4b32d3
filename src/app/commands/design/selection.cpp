/*
 * Turns presses, releases and hovering into changes of the selection and the design. Picking and
 * box selection project world points to viewport pixels and compare them there with the cursor or
 * a rectangle. selection_click handles the press: it selects at once, starts a drawing drag, or
 * leaves an anchor in app.tools for the release. update_drawing_drag then moves the object
 * directly in the store, and handle_selection_pointer, at the release, turns the drag into one
 * undo entry and decides between box and click from the anchor.
 */
#include "app/commands/design/selection.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/design/design_edits.h"
#include "app/commands/design/geometry_tools.h"
#include "app/commands/design/move_tool.h"
#include "app/frame_loop.h"
#include "app/interaction_seams.h"
#include "app/project_session.h"
#include "app/renderer_state.h"
#include "app/selection_refresh.h"
#include "logging/activity.h"
#include "model/polyline_geometry.h"
#include "rendering/graphics/camera.h"
#include "rendering/graphics/viewport_projection.h"
#include "rendering/projections.h"

namespace vantric::app {
namespace {

namespace graphics = rendering::graphics;
using Point2 = std::array<double, 2>;

void redraw_selection(App& app) {
    if (app.view.renderer) app.view.renderer->scene_changed = true;
    app.view.redraw_requested = true;
}

// An empty result means the point has no place in the viewport; callers must skip it and not treat
// it as a position.
std::optional<Point2> project(const ScreenPickQuery& q, const model::Vec3& p) {
    const auto v = graphics::world_to_viewport(q.view_projection, {p.x, p.y, p.z}, q.width, q.height);
    if (!v) return std::nullopt;
    return Point2{v->x, v->y};
}

// The parameter of the point of segment a-b nearest to c, clamped to the segment.
double nearest_parameter(const Point2& a, const Point2& b, const Point2& c) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double l2 = dx * dx + dy * dy;
    // Below a length of 0.0001 pixel the segment counts as a point, which also keeps the division
    // away from zero.
    if (l2 < 1e-8) return 0.0;
    // For a (0,0), b (10,0) and c (4,3) this is 40 / 100 = 0.4; for c (15,0) it would be 1.5 and
    // is clamped to the end, 1.
    return std::clamp(((c[0] - a[0]) * dx + (c[1] - a[1]) * dy) / l2, 0.0, 1.0);
}

double distance(const Point2& a, const Point2& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// An id without a layer counts as visible.
bool layer_hidden(const model::DesignDatabase& design, model::LayerId id) {
    const auto* layer = model::find_design_layer(design, id);
    return layer && !layer->visible;
}

// The query of the App's scene through the renderer's camera; none without a renderer or a cursor.
std::optional<ScreenPickQuery> query_of(const App& app) {
    if (!app.view.renderer || !app.input.cursor_position) return std::nullopt;
    const auto& camera = app.view.renderer->camera;
    ScreenPickQuery q;
    // The query points into the App instead of copying, so it is meant for use at once, before
    // these sets change.
    q.design = &app.items.scene_design;
    q.hidden = &app.items.hidden_items;
    q.locked = &app.items.locked_items;
    q.view_projection = graphics::camera_matrices(camera);
    q.width = camera.viewport.width;
    q.height = camera.viewport.height;
    // Picking compares this directly with projected points, so both must be in viewport pixels.
    q.cursor = {camera.cursor[0], camera.cursor[1]};
    return q;
}

// Falls back to 1 without a window and for a scale that is zero, negative or not finite, so a pick
// radius multiplied by it stays usable.
double window_scale(const App& app) {
    const double s = app.view.window ? app.view.window->scale_factor() : 1.0;
    return std::isfinite(s) && s > 0.0 ? s : 1.0;
}

// The selection click's pick, with the view's X-ray flag: a design object within 8 px of the cursor, unless
// the scene pick finds something else nearer along the cursor ray that hides it (in X-ray nothing hides it);
// else whatever the scene pick finds.
std::optional<PickHit> pick_scene_item(App& app) {
    const bool x_ray = app.view.xray_enabled;
    std::optional<PickHit> design;
    if (const auto q = query_of(app))
        if (const auto hit = screen_pick_design_objects(*q, 8.0, false))
            design = PickHit{static_cast<std::int32_t>(model::EntityKind::DesignObject), hit->object.value,
                             hit->position};
    if (design && x_ray) return design;
    auto scene = pick_scene_at_cursor(app, x_ray);
    // A negative kind stands for no item and is turned into an empty result, so the tests below
    // need only one form of nothing.
    if (scene && scene->kind < 0) scene.reset();
    if (!design) return scene;
    // If the scene pick also ends on a design object, the screen pick decides which one, as it
    // allows for the 8 px radius.
    if (!scene || scene->kind == design->kind) return design;
    const auto ray = graphics::cursor_ray(app.view.renderer->camera);
    auto along = [&](const model::Vec3& p) {
        // Depth is the length of the point's offset along the ray. With origin (0,0,0) and
        // direction (0,0,-1), a surface at z -5 has depth 5 and an object at z -8 has depth 8, so
        // the surface wins. On a tie, or without a ray, the design object is kept.
        return rendering::dot(rendering::DVec3{p.x, p.y, p.z} - ray->origin, ray->direction);
    };
    return ray && along(scene->point) < along(design->point) ? scene : design;
}

// Uses the same 8 px as pick_scene_item but does not ask whether a surface lies in front of the
// object.
std::optional<model::ObjectId> design_object_at_cursor(App& app) {
    if (const auto q = query_of(app)) {
        if (const auto hit = screen_pick_design_objects(*q, 8.0, false)) return hit->object;
    }
    return std::nullopt;
}

// The drape tool's second step, after its design objects were confirmed: the selection takes topologies.
bool drape_topology_phase(const App& app) { return app.tools.edit.drape.stage == 1; }

// The modes are those of update_selection_with_key: 0 replaces, 1 adds, 2 toggles. Shift wins when
// both keys are held.
int click_mode(const App& app) { return app.input.modifiers.shift ? 2 : app.input.modifiers.control ? 1 : 0; }

// Only stores the ids that are to be confirmed; nothing is deleted here. Without a design object
// in the selection no question is raised.
void open_delete_confirmation(App& app) {
    std::vector<model::ObjectId> ids;
    for (const auto& key : app.items.selection)
        if (key.kind == model::EntityKind::DesignObject) ids.push_back(model::ObjectId{key.id});
    if (ids.empty()) return;
    // Sorted so that the pending list does not depend on the selection's own iteration order.
    std::sort(ids.begin(), ids.end());
    app.dialogs.pending_selection_deletion = std::move(ids);
    app.view.redraw_requested = true;
}

// The Delete Points click: a removable polyline vertex under the cursor goes as one edit; else a point object
// under the cursor is selected alone and its deletion asked.
void delete_points_click(App& app) {
    auto* project = active_document(app);
    if (!project || app.view.fly_mode_requested) return;
    if (const auto hit = pick_design_object_at_cursor(app)) {
        const auto* object = model::find_design_object(project->design, hit->object);
        const auto* line = object ? object->get_if<model::DesignObject::Polyline>() : nullptr;
        // After the removal a closed polyline must keep three vertices and an open one two. A
        // polyline already at that minimum falls through to the point branch below, which ignores
        // it.
        if (line && hit->vertex < line->verts.size() && line->verts.size() > (line->closed ? 3u : 2u)) {
            model::DesignObject after = *object;
            auto& verts = after.get_if<model::DesignObject::Polyline>()->verts;
            const std::size_t n = verts.size();
            const std::size_t k = hit->vertex;
            // A vertex's bulge shapes the segment that starts there. Removing vertex 2 joins 1
            // directly to 3, and the arc meant for 1 to 2 would not fit that segment, so it
            // becomes straight. For vertex 0 of a closed polyline the segment before it starts at
            // the last vertex; in an open one there is none.
            if (k > 0) {
                verts[k - 1].bulge = 0.0;
            } else if (line->closed) {
                verts[n - 1].bulge = 0.0;
            }
            verts.erase(verts.begin() + static_cast<std::ptrdiff_t>(k));
            // If the edit is not recorded, the selection stays as it was and nothing is logged.
            if (!record_design_edit(app, model::EditRecord::Replace{*object, std::move(after)})) return;
            app.items.selection = {model::item_key(hit->object)};
            refresh_selection_state(app);
            logging::log_in_activity({"Delete Vertex", fmt::format("{}", hit->object)},
                                     fmt::format("Deleted vertex {} from polyline {}", k, hit->object));
            return;
        }
    }
    const auto id = design_object_at_cursor(app);
    if (!id) return;
    const auto* object = model::find_design_object(project->design, *id);
    if (!object || !object->is<model::DesignObject::Point>()) return;
    // The picked object may belong to another loaded project, so its project is activated before
    // the object is selected and its deletion asked.
    activate_project_of_object(app, *id);
    app.items.selection = {model::item_key(*id)};
    refresh_selection_state(app);
    open_delete_confirmation(app);
}

// Liang–Barsky: whether segment a-b meets the rectangle [lo, hi].
bool segment_meets_rect(const Point2& a, const Point2& b, const Point2& lo, const Point2& hi) {
    // t0 and t1 bound the part of the segment still inside the sides tested so far. For a (0,5), b
    // (10,5) and a rectangle from (2,0) to (8,10), the left side raises t0 to 0.2, the right side
    // lowers t1 to 0.8, and the level segment passes both Y sides, so it meets the rectangle.
    double t0 = 0.0, t1 = 1.0;
    const double d[2] = {b[0] - a[0], b[1] - a[1]};
    for (int axis = 0; axis < 2; ++axis) {
        const double p[2] = {-d[axis], d[axis]};
        const double q[2] = {a[axis] - lo[axis], hi[axis] - a[axis]};
        for (int side = 0; side < 2; ++side) {
            // The segment runs parallel to this side: it is either wholly outside or not limited
            // by it. A segment of zero length takes this path on both axes and so becomes a point
            // test.
            if (p[side] == 0.0) {
                if (q[side] < 0.0) return false;
                continue;
            }
            const double t = q[side] / p[side];
            if (p[side] < 0.0) {
                t0 = std::max(t0, t);
            } else {
                t1 = std::min(t1, t);
            }
            if (t0 > t1) return false;
        }
    }
    return true;
}

bool inside(const Point2& p, const Point2& lo, const Point2& hi) {
    return p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1];
}

// Whether a screen point lies in the triangle (either winding); a degenerate triangle holds nothing.
bool in_triangle(const Point2& p, const Point2& a, const Point2& b, const Point2& c) {
    // Twice the signed area. Multiplying each side test by it cancels the sign of the winding: in
    // a clockwise triangle both factors are negative for an inner point, and the product is
    // positive again. Points on an edge count as inside.
    const double area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    if (std::abs(area) <= 2.220446049250313e-16) return false;
    const auto side = [&](const Point2& u, const Point2& v) {
        return ((v[0] - u[0]) * (p[1] - u[1]) - (v[1] - u[1]) * (p[0] - u[0])) * area;
    };
    return side(a, b) >= 0.0 && side(b, c) >= 0.0 && side(c, a) >= 0.0;
}

// One drawn item of the box selection: its world points, joined as a strip (closed when `closed`), or as
// triangles when `triangles` holds indices.
struct BoxItem {
    std::vector<model::Vec3> points;
    bool closed = false;
    // Turned off for meshes, whose vertices are not in path order. With a single point the strip
    // has no segments, so only the point test applies.
    bool strip = true;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

bool box_takes(const ScreenPickQuery& q, const BoxItem& item, const Point2& lo, const Point2& hi, bool crossing) {
    std::vector<std::optional<Point2>> screen;
    screen.reserve(item.points.size());
    bool any = false;
    for (const auto& p : item.points) {
        screen.push_back(project(q, p));
        any = any || screen.back().has_value();
    }
    // Needed for the all_of below, which skips points without a screen position and would
    // otherwise accept an item that has none at all.
    if (!any) return false;
    // Without crossing, each point that has a screen position must lie in the box. With crossing,
    // one point inside or one edge touching the box is enough, and the cheaper point test runs
    // first.
    if (!crossing) {
        return std::all_of(screen.begin(), screen.end(), [&](const auto& s) { return !s || inside(*s, lo, hi); });
    }
    for (const auto& s : screen)
        if (s && inside(*s, lo, hi)) return true;
    const auto edge = [&](std::size_t i, std::size_t j) {
        return screen[i] && screen[j] && segment_meets_rect(*screen[i], *screen[j], lo, hi);
    };
    if (item.strip) {
        for (std::size_t i = 0; i + 1 < screen.size(); ++i)
            if (edge(i, i + 1)) return true;
        // With only two points the closing edge would be the segment already tested.
        if (item.closed && screen.size() > 2 && edge(screen.size() - 1, 0)) return true;
    }
    // A box drawn wholly within one large triangle holds no vertex and touches no edge. Its
    // corners then lie in the triangle, which is what this last test finds.
    const Point2 corners[4] = {lo, {hi[0], lo[1]}, hi, {lo[0], hi[1]}};
    for (const auto& t : item.triangles) {
        if (edge(t[0], t[1]) || edge(t[1], t[2]) || edge(t[2], t[0])) return true;
        if (!screen[t[0]] || !screen[t[1]] || !screen[t[2]]) continue;
        for (const auto& c : corners)
            if (in_triangle(c, *screen[t[0]], *screen[t[1]], *screen[t[2]])) return true;
    }
    return false;
}

// A polyline of the active project that a triangulation can use: two vertices at least, three when closed.
bool collectable_polyline(const App& app, model::ObjectId id) {
    const auto* project = active_document(app);
    const model::DesignObject* object = project ? model::find_design_object(project->design, id) : nullptr;
    const auto* line = object ? object->get_if<model::DesignObject::Polyline>() : nullptr;
    // The same minimum as for the closed and open cases in delete_points_click, so a polyline
    // reduced there as far as possible can still be collected.
    return line && line->verts.size() >= (line->closed ? 3u : 2u);
}

// The Left release while Create Triangulation collects polylines. A box appends every collectable polyline in
// it that is not listed yet, in the order the box finds them, whatever modifiers are held; a click drops a
// listed object under the cursor from the list or appends another collectable polyline. What is listed is
// selected.
void collect_polylines_at_release(App& app, const std::optional<std::array<std::array<float, 2>, 2>>& box,
                                  bool crossing) {
    auto& objects = app.dialogs.create_triangulation.objects;
    const auto listed = [&](model::ObjectId id) { return std::find(objects.begin(), objects.end(), id) != objects.end(); };
    if (box) {
        for (const auto& key : box_select_items(app, (*box)[0], (*box)[1], crossing)) {
            if (key.kind != model::EntityKind::DesignObject) continue;
            const model::ObjectId id{key.id};
            if (listed(id) || !collectable_polyline(app, id)) continue;
            objects.push_back(id);
            app.items.selection.insert(key);
        }
    } else {
        const auto id = design_object_at_cursor(app);
        if (!id) return;
        // A listed object is dropped without asking collectable_polyline again, so one that is no
        // longer usable can still be taken off the list.
        if (listed(*id)) {
            std::erase(objects, *id);
            app.items.selection.erase(model::item_key(*id));
        } else if (collectable_polyline(app, *id)) {
            objects.push_back(*id);
            app.items.selection.insert(model::item_key(*id));
        } else {
            return;
        }
    }
    refresh_selection_state(app);
}

// The press that may become a direct drag of the object: the cursor's point in the plane at the pressed
// point's elevation is where the drag starts. Nothing without a renderer or such a point, or for a locked
// object.
void begin_drawing_drag(App& app, model::ObjectId id, const model::Vec3& pressed) {
    // Cleared first, so that a press which fails the checks below leaves no earlier drag behind.
    app.tools.drawing_drag.reset();
    const auto* project = active_document(app);
    const auto* object = project ? model::find_design_object(project->design, id) : nullptr;
    if (!object || !app.view.renderer || !app.input.cursor_position || !std::isfinite(pressed.z) ||
        app.items.locked_items.contains(model::item_key(id)))
        return;
    const auto start = graphics::cursor_world_position(app.view.renderer->camera, pressed.z);
    if (!start) return;
    DrawingDrag drag;
    drag.object = id;
    // Ties the drag to this project; the later steps give it up when another one has become
    // active.
    drag.document_number = project->document_number;
    drag.reference_elevation = pressed.z;
    // Starts from the cursor's point in the plane and not from the pressed point, which may be
    // some pixels away from the cursor. The first movement would otherwise make the object jump by
    // that difference.
    drag.last_world = {start->x, start->y, start->z};
    drag.press_position = *app.input.cursor_position;
    // The state before the drag serves twice at the end: as the undo side of the record, and to
    // put the object back if its new place is refused.
    drag.before = *object;
    app.tools.drawing_drag = std::move(drag);
}

// The object moved by `delta` where it lies in the store: a point's or a text's position, every vertex of a
// polyline (bulges kept). False, with nothing changed, when a coordinate would not be finite.
bool shift_design_object(model::DesignObject& object, const model::Vec3& delta) {
    const auto finite = [](const model::Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
    if (auto* point = object.get_if<model::DesignObject::Point>()) {
        if (!finite(point->pos + delta)) return false;
        point->pos = point->pos + delta;
    } else if (auto* text = object.get_if<model::DesignObject::Text>()) {
        if (!finite(text->pos + delta)) return false;
        text->pos = text->pos + delta;
    } else if (auto* line = object.get_if<model::DesignObject::Polyline>()) {
        // All vertices are tested before the first is moved, since stopping halfway would leave
        // the polyline distorted in the store.
        for (const auto& v : line->verts)
            if (!finite(v.pos + delta)) return false;
        for (auto& v : line->verts) v.pos = v.pos + delta;
    }
    return true;
}

}  // namespace

// Moves the object in the store without an undo record at each step; finish_drawing_drag makes one
// record for the whole drag.
void update_drawing_drag(App& app) {
    auto& drag = app.tools.drawing_drag;
    if (!drag || !app.view.renderer || !app.input.cursor_position) return;
    auto* project = active_document(app);
    if (!project || project->document_number != drag->document_number) {
        drag.reset();
        return;
    }
    if (!drag->moved) {
        // Within the pixels that keep a press a click (as for a box), the press only selects.
        const auto& at = *app.input.cursor_position;
        const float size = std::max(std::abs(at[0] - drag->press_position[0]), std::abs(at[1] - drag->press_position[1]));
        // A cursor 2 px right and 2 px down of the press gives size 2 and is still a click. The
        // negated comparison also stops a NaN size. Once the object has moved this test is
        // skipped, so it can be dragged back to where it started.
        if (!(size >= 3.0f)) return;
    }
    const auto p = graphics::cursor_world_position(app.view.renderer->camera, drag->reference_elevation);
    if (!p) return;
    const model::Vec3 point{p->x, p->y, p->z};
    const model::Vec3 delta = point - drag->last_world;
    // Skips a step without movement, and in this form a NaN step too, before the store is touched.
    if (!(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z > 0.0)) return;
    auto& store = project->design;
    // The index is looked up at each step because the object list may have changed since the last
    // one.
    const auto found = model::design_object_position(store, drag->object);
    if (!found.found) {
        drag.reset();  // deleted meanwhile: nothing of it to move or record
        return;
    }
    if (!shift_design_object(store.objects[found.position], delta)) return;
    // The direct edit bypasses the edit history, so the counter and the object's sequence number
    // are raised here by hand to show the object as changed.
    store.change_counter += 1;
    store.object_change_sequence[drag->object] = store.change_counter;
    // Advanced only after a shift was made. If a step is refused, the next delta is still measured
    // from the last place the object reached, and no distance is lost.
    drag->last_world = point;
    drag->moved = true;
    refresh_selection_state(app);
    redraw_selection(app);
}

void finish_drawing_drag(App& app) {
    if (!app.tools.drawing_drag) return;
    // Taken out and cleared before the checks, so the drag is over on every return path.
    DrawingDrag drag = std::move(*app.tools.drawing_drag);
    app.tools.drawing_drag.reset();
    auto* project = active_document(app);
    // A press that never moved the object leaves no undo entry.
    if (!drag.moved || !project || project->document_number != drag.document_number) return;
    const auto* now = model::find_design_object(project->design, drag.object);
    if (!now) return;
    // The store already holds the moved object, so the record is only pushed to the history and
    // not applied a second time.
    model::EditRecord record(model::EditRecord::Replace{drag.before, *now});
    if (!design_edit_is_valid(app, record)) {
        // Written straight back without a record: to the history this drag did not happen.
        model::replace_design_object(project->design, drag.before);
        logging::log_user_message(logging::MessageLevel::Warning, drawing_log_target,
                                  "The object was put back: its new place is not valid");
    } else {
        model::push_undo_entry(app.edit_history, std::move(record));
    }
    refresh_selection_state(app);
    redraw_selection(app);
}

std::optional<ScreenPick> screen_pick_design_objects(const ScreenPickQuery& q, double radius, bool vertex_mode) {
    if (!q.design) return std::nullopt;
    std::optional<ScreenPick> best;
    // Starts at the radius and shrinks with each better hit. The comparison is strict, so a point
    // exactly at the radius is no hit, and of two equally near candidates the first one offered
    // stays.
    double best_distance = radius;
    // Kind 0 is a point object or a polyline vertex, kind 1 a place on a segment.
    const auto offer = [&](std::uint8_t kind, model::ObjectId id, std::size_t vertex, const model::Vec3& p,
                           const Point2& s) {
        const double d = distance(s, q.cursor);
        if (!(d < best_distance)) return;
        best_distance = d;
        best = ScreenPick{kind, id, vertex, p, s};
    };
    for (const auto& object : q.design->objects) {
        const model::ObjectId id = object.id();
        const model::ItemKey key = model::item_key(id);
        // Texts are left out of cursor picking, while box selection does take them.
        if (object.is<model::DesignObject::Text>()) continue;
        if ((q.hidden && q.hidden->contains(key)) || (q.locked && q.locked->contains(key))) continue;
        if (q.design->hidden_objects.contains(id) || layer_hidden(*q.design, object.layer())) continue;
        if (const auto* point = object.get_if<model::DesignObject::Point>()) {
            if (const auto s = project(q, point->pos)) offer(0, id, 0, point->pos, *s);
            continue;
        }
        const auto* line = object.get_if<model::DesignObject::Polyline>();
        if (!line) continue;
        // Vertex mode serves the removal of vertices, so it passes over polylines that have none
        // to spare: closed ones with three, open ones with two.
        if (vertex_mode && line->verts.size() < (line->closed ? 4u : 3u)) continue;
        // Vertices are offered before segments. With the cursor exactly on a corner both are
        // equally near, and the vertex is kept.
        for (std::size_t i = 0; i < line->verts.size(); ++i)
            if (const auto s = project(q, line->verts[i].pos)) offer(0, id, i, line->verts[i].pos, *s);
        if (vertex_mode) continue;
        // Arcs are picked along their flattened course. For a segment hit the index therefore
        // counts pieces of this outline, not the polyline's own vertices.
        const auto outline = model::flatten_polyline(line->verts, line->closed);
        const std::size_t n = outline.size();
        // An outline of five points has five segments when closed, the last from 4 back to 0
        // through the modulo below, and four when open. The subtraction is guarded because n is
        // unsigned.
        const std::size_t segments = line->closed ? n : (n > 0 ? n - 1 : 0);
        for (std::size_t i = 0; i < segments && n >= 2; ++i) {
            const auto& a = outline[i];
            const auto& b = outline[(i + 1) % n];
            const auto sa = project(q, a), sb = project(q, b);
            // A segment with an end that has no screen position is skipped whole; it is not
            // clipped.
            if (!sa || !sb) continue;
            const double t = nearest_parameter(*sa, *sb, q.cursor);
            const Point2 s{(*sa)[0] + t * ((*sb)[0] - (*sa)[0]), (*sa)[1] + t * ((*sb)[1] - (*sa)[1])};
            offer(1, id, i, a + (b - a) * t, s);
        }
    }
    return best;
}

std::optional<ScreenPick> pick_item_at_cursor(App& app) {
    const auto q = query_of(app);
    if (!q) return std::nullopt;
    // This radius follows the window's scale, 9 px at 1.5, while the other picks use fixed pixel
    // radii.
    return screen_pick_design_objects(*q, 6.0 * window_scale(app), false);
}

std::optional<ScreenPick> pick_design_object_at_cursor(App& app) {
    const auto q = query_of(app);
    if (!q) return std::nullopt;
    // A wider reach than for objects, as only vertices and point objects are offered in this mode.
    auto hit = screen_pick_design_objects(*q, 16.0, true);
    if (hit && hit->kind != 0) return std::nullopt;
    return hit;
}

// Mode 0 leaves only the key, mode 1 adds it, mode 2 adds it if missing and removes it if present.
// The hit point is stored as the world cursor in each case, even when the key is removed.
void update_selection_with_key(App& app, model::ItemKey key, const model::Vec3& hit, int mode) {
    app.tools.cursor_world = hit;
    auto& selection = app.items.selection;
    if (mode == 0) {
        selection = {key};
    } else if (mode == 1 || !selection.contains(key)) {
        selection.insert(key);
    } else {
        selection.erase(key);
    }
}

void selection_click(App& app) {
    auto& t = app.tools;
    const auto at = app.input.cursor_position;
    const auto set_anchor = [&] {
        t.overlays.marquee_start = at;
        t.overlays.marquee_current = at;
    };
    // Here the press decides nothing: box or click is settled at the release from the anchor.
    if (t.active_tool == ToolKind::Drape || t.box_select_mode) {
        set_anchor();
        return;
    }
    // While the dialog waits for a boundary it takes every click. One that finds no suitable
    // polyline is swallowed, and the waiting goes on.
    if (app.dialogs.closed_polyline_pick) {
        // The dialog's boundary: a closed polyline of at least three vertices.
        const auto id = design_object_at_cursor(app);
        const auto* project = active_document(app);
        const auto* object = id && project ? model::find_design_object(project->design, *id) : nullptr;
        const auto* line = object ? object->get_if<model::DesignObject::Polyline>() : nullptr;
        if (line && line->closed && line->verts.size() >= 3) {
            app.dialogs.picked_boundary = *id;
            app.dialogs.closed_polyline_pick = false;
            app.dialogs.status_hint.reset();
            refresh_selection_state(app);
        }
        return;
    }
    if (!app.view.renderer) {
        set_anchor();
        return;
    }
    if (!active_document(app) && app.datasets.triangulations.empty()) return;
    // An unfinished move is cancelled before the click can change the selection it works on.
    if (t.active_tool == ToolKind::Move) cancel_move(app);
    const auto hit = pick_scene_item(app);
    if (!hit) {
        app.dialogs.context_triangulation.reset();
        set_anchor();
    } else {
        const model::ItemKey key{static_cast<model::EntityKind>(hit->kind), hit->id};
        if (key.kind == model::EntityKind::DesignObject) {
            // Read before the selection is updated, as the key is selected after a plain click in
            // any case. A drag thus needs an object that was selected before this press, and a
            // first click only selects.
            const bool was_selected = app.items.selection.contains(key);
            // Done before the drag begins, because begin_drawing_drag looks for the object in the
            // active project.
            activate_project_of_object(app, model::ObjectId{hit->id});
            const int mode = click_mode(app);
            update_selection_with_key(app, key, hit->point, mode);
            app.dialogs.context_triangulation.reset();
            if (was_selected && mode == 0 && t.active_tool == ToolKind::None)
                begin_drawing_drag(app, model::ObjectId{hit->id}, hit->point);
        } else if (key.kind == model::EntityKind::Triangulation) {
            // A surface can fill much of the view, so a press on it may also be the start of a
            // box. The choice is put off: the release uses this click only if no box was drawn.
            t.pending_triangulation_click = std::pair{model::TriangulationId{hit->id}, hit->point};
            set_anchor();
        } else {
            int mode = click_mode(app);
            // A plain click on an item of these kinds that is already selected takes it out of the
            // selection.
            if (mode == 0 && app.items.selection.contains(key)) mode = 2;
            update_selection_with_key(app, key, hit->point, mode);
        }
    }
    refresh_selection_state(app);
    app.view.redraw_requested = true;
}

// Only sets the anchor; handle_selection_pointer then decides between deleting by box and by
// click.
void begin_delete_points_box(App& app) {
    app.tools.overlays.marquee_start = app.input.cursor_position;
    app.tools.overlays.marquee_current = app.input.cursor_position;
}

std::vector<model::ItemKey> box_select_items(const App& app, std::array<float, 2> anchor, std::array<float, 2> corner,
                                             bool crossing) {
    std::vector<model::ItemKey> keys;
    if (!app.view.renderer) return keys;
    const auto& camera = app.view.renderer->camera;
    // Only the projection and the viewport size are filled in, as box_takes reads nothing else of
    // the query.
    ScreenPickQuery q;
    q.view_projection = graphics::camera_matrices(camera);
    q.width = camera.viewport.width;
    q.height = camera.viewport.height;
    // The rectangle in viewport pixels.
    const double ox = camera.viewport.x, oy = camera.viewport.y;
    // The corners may come in any order and are in window pixels. With a viewport starting at x
    // 200, corners at 320 and 250 give the range 50 to 120.
    const Point2 lo{std::min(anchor[0], corner[0]) - ox, std::min(anchor[1], corner[1]) - oy};
    const Point2 hi{std::max(anchor[0], corner[0]) - ox, std::max(anchor[1], corner[1]) - oy};
    const auto& locked = app.items.locked_items;
    const auto& hidden = app.items.hidden_items;
    const auto& design = app.items.scene_design;
    for (const auto& object : design.objects) {
        const model::ItemKey key = model::item_key(object.id());
        if (locked.contains(key) || hidden.contains(key) || design.hidden_objects.contains(object.id()) ||
            layer_hidden(design, object.layer()))
            continue;
        BoxItem item;
        if (const auto* point = object.get_if<model::DesignObject::Point>()) {
            item.points = {point->pos};
        } else if (const auto* line = object.get_if<model::DesignObject::Polyline>()) {
            // Flattened, so that an arc is tested along its drawn course and not along its chord.
            item.points = model::flatten_polyline(line->verts, line->closed);
            item.closed = line->closed;
        } else if (const auto* text = object.get_if<model::DesignObject::Text>()) {
            // A text is represented by its position alone; the extent of its letters plays no
            // part.
            item.points = {text->pos};
        }
        if (box_takes(q, item, lo, hi, crossing)) keys.push_back(key);
    }
    for (const auto& surface : app.datasets.triangulations) {
        const model::ItemKey key = model::item_key(surface.id);
        if (!surface.header.loaded || !surface.visible || !surface.mesh || locked.contains(key) || hidden.contains(key))
            continue;
        BoxItem item;
        item.strip = false;
        item.points = surface.mesh->vertices();
        // The face indices refer to the vertex list copied just above, so its order must be kept.
        for (const auto& f : surface.mesh->faces()) item.triangles.push_back({f[0], f[1], f[2]});
        if (box_takes(q, item, lo, hi, crossing)) keys.push_back(key);
    }
    return keys;
}

void handle_selection_pointer(App& app) {
    commands::design::edit_tool_left_release(app);  // a dragged Bezier or chamfer handle is let go
    // Runs before the click or box below is worked out, so these see the object at its final place
    // and with its edit recorded.
    finish_drawing_drag(app);
    auto& t = app.tools;
    // Anchor, corner and pending surface are copied and cleared before anything branches, so
    // nothing is left over for the next release.
    const auto anchor = t.overlays.marquee_start;
    const auto corner = t.overlays.marquee_current;
    t.overlays.marquee_start.reset();
    t.overlays.marquee_current.reset();
    const auto pending_surface = t.pending_triangulation_click;
    t.pending_triangulation_click.reset();
    // A press that hit a design object set no anchor. This whole block is then skipped; otherwise
    // the last branch would clear the selection the press had just made.
    if (anchor && corner) {
        const double dx = std::abs((*corner)[0] - (*anchor)[0]);
        const double dy = std::abs((*corner)[1] - (*anchor)[1]);
        // A NaN height leaves the width to decide. A NaN width makes the comparison below false,
        // and the release counts as a click.
        const double size = std::isnan(dy) ? dx : std::max(dx, dy);
        const bool box = size >= 3.0;
        // The direction chooses the rule: from x 100 to 160 the box takes whatever it touches,
        // from 160 to 100 only what lies wholly inside.
        const bool crossing = (*corner)[0] > (*anchor)[0];
        const auto& mods = app.input.modifiers;
        auto& selection = app.items.selection;
        const auto* project = active_document(app);
        // Design objects found in the scene may belong to another loaded project and are filtered
        // out by this; items of other kinds pass.
        const auto in_active_project = [&](const model::ItemKey& key) {
            return key.kind != model::EntityKind::DesignObject ||
                   (project && model::find_design_object(project->design, model::ObjectId{key.id}));
        };
        if (app.dialogs.create_triangulation.open) {
            // The press went to the dialog's collection, whatever tool is active.
            collect_polylines_at_release(
                app, box ? std::optional(std::array{*anchor, *corner}) : std::nullopt, crossing);
        } else if (t.active_tool == ToolKind::DeletePoints) {
            if (box) {
                // The old selection goes first, so the question that follows covers only the
                // points in this box. If there are none, open_delete_confirmation does nothing.
                selection.clear();
                if (project) {
                    for (const auto& key : box_select_items(app, *anchor, *corner, crossing)) {
                        if (key.kind != model::EntityKind::DesignObject) continue;
                        const auto* object = model::find_design_object(project->design, model::ObjectId{key.id});
                        if (object && object->is<model::DesignObject::Point>()) selection.insert(key);
                    }
                }
                refresh_selection_state(app);
                open_delete_confirmation(app);
            } else {
                delete_points_click(app);
            }
        } else if (box) {
            std::vector<model::ItemKey> keys = box_select_items(app, *anchor, *corner, crossing);
            std::erase_if(keys, [&](const model::ItemKey& key) { return !in_active_project(key); });
            if (t.active_tool == ToolKind::Drape) {
                // Drape takes the design objects of the active project first, then the topologies.
                const model::EntityKind wanted = drape_topology_phase(app) ? model::EntityKind::Triangulation
                                                                           : model::EntityKind::DesignObject;
                std::erase_if(keys, [&](const model::ItemKey& key) { return key.kind != wanted; });
                if (!mods.shift && !mods.control) selection.clear();
            } else if (!mods.shift && !mods.control) {
                selection.clear();
            }
            // Shift toggles each key and Control only adds. With A and B selected, a Shift box
            // around B and C leaves A and C. Without modifiers the selection was cleared above, so
            // this just fills it.
            for (const auto& key : keys) {
                if (mods.shift && selection.contains(key)) {
                    selection.erase(key);
                } else {
                    selection.insert(key);
                }
            }
            // The move tool's pick was made for the earlier selection and is dropped with it.
            if (t.active_tool == ToolKind::Move) t.move_tool.pick.reset();
            refresh_selection_state(app);
        } else if (t.active_tool == ToolKind::Drape) {
            std::optional<model::ItemKey> key;
            const bool topologies = drape_topology_phase(app);
            if (topologies) {
                // The nearest surface under the cursor, unless something drawn lies in front of it.
                if (const auto hit = pick_scene_at_cursor(app);
                    hit && hit->kind == static_cast<std::int32_t>(model::EntityKind::Triangulation))
                    key = model::ItemKey{model::EntityKind::Triangulation, hit->id};
            } else if (const auto id = design_object_at_cursor(app); id && in_active_project(model::item_key(*id))) {
                key = model::item_key(*id);
            }
            if (key) {
                // In the topology step a plain click on a selected surface takes it off again; for
                // design objects that needs Shift.
                const bool deselect = mods.shift || (topologies && !mods.control);
                if (deselect && selection.contains(*key)) {
                    selection.erase(*key);
                } else {
                    if (!mods.shift && !mods.control) selection.clear();
                    selection.insert(*key);
                }
            } else if (!mods.shift && !mods.control) {
                selection.clear();
            }
            refresh_selection_state(app);
        } else if (pending_surface) {
            const model::ItemKey key = model::item_key(pending_surface->first);
            int mode = click_mode(app);
            // Same rule as in selection_click: a plain click on a selected surface deselects it.
            if (mode == 0 && selection.contains(key)) mode = 2;
            update_selection_with_key(app, key, pending_surface->second, mode);
            // The context surface is set only if the click left the surface selected, so it never
            // names one just taken off.
            app.dialogs.context_triangulation =
                selection.contains(key) ? std::optional(pending_surface->first) : std::nullopt;
            refresh_selection_state(app);
        } else if (!mods.shift && !mods.control) {
            selection.clear();
            app.dialogs.context_triangulation.reset();
            if (t.active_tool == ToolKind::Move) t.move_tool.pick.reset();
            refresh_selection_state(app);
        }
    }
    // Every handle drag ends with the button.
    if (t.move_tool.drag || t.move_tool.highlighted_axis || t.move_tool.highlighted_plane) {
        t.move_tool.drag.reset();
        t.move_tool.highlighted_axis.reset();
        t.move_tool.highlighted_plane.reset();
        redraw_selection(app);
    }
    app.view.redraw_requested = true;
}

void update_hover_object(App& app) {
    auto& t = app.tools;
    std::optional<model::ObjectId> hovered;
    if (t.active_tool == ToolKind::DeletePoints) {
        if (const auto hit = pick_design_object_at_cursor(app)) hovered = hit->object;
    } else if (t.active_tool == ToolKind::Move && !t.move_tool.drag && !t.move_tool.highlighted_axis &&
               !t.move_tool.highlighted_plane) {
        if (const auto hit = pick_item_at_cursor(app)) hovered = hit->object;
    }
    if (!hovered) {
        if (const auto id = design_object_at_cursor(app)) {
            const auto* project = active_document(app);
            const auto* object = project ? model::find_design_object(project->design, *id) : nullptr;
            // In Delete Points only point objects are accepted from this second pick. A polyline
            // is marked there only through the vertex pick above, as a click on its segment
            // removes nothing.
            if (t.active_tool != ToolKind::DeletePoints || (object && object->is<model::DesignObject::Point>()))
                hovered = id;
        }
    }
    // Refreshes only when the hovered object changes, not at every cursor movement. Despite the
    // field's name, the id may also be that of a point.
    if (hovered != t.hovered_polyline) {
        t.hovered_polyline = hovered;
        refresh_selection_state(app);
        redraw_selection(app);
    }
}

void delete_selection(App& app, std::span<const model::ObjectId> targets) {
    auto* project = active_document(app);
    if (targets.empty() || !project || app.view.fly_mode_requested) return;
    model::EditRecord::Batch batch;
    std::size_t skipped_locked = 0;
    for (const auto id : targets) {
        const auto* object = model::find_design_object(project->design, id);
        if (!object) continue;
        // A locked object is kept whatever else the selection held.
        if (app.items.locked_items.contains(model::item_key(id))) {
            ++skipped_locked;
            continue;
        }
        batch.records.emplace_back(model::EditRecord::RemoveObject{std::nullopt, *object});
    }
    // Reported before the empty check, so the user learns why nothing happened when all targets
    // were locked.
    if (skipped_locked > 0)
        logging::log_user_message(logging::MessageLevel::Warning, drawing_log_target,
                                  "{} locked object(s) were not deleted", skipped_locked);
    if (batch.records.empty()) return;
    // Counted before the batch is moved into the record.
    const std::size_t count = batch.records.size();
    // Selection and tool state are reset only after the edit was recorded, since they may still
    // name the removed objects. If it fails, all of it stays as it was.
    if (!record_design_edit(app, model::EditRecord(std::move(batch)))) return;
    app.items.selection.clear();
    reset_fuse_tool(app);
    app.tools.active_tool = ToolKind::None;
    logging::log_in_activity({"Delete Selection", fmt::format("{} object(s)", count)},
                             fmt::format("Deleted {} selected object(s)", count));
    refresh_selection_state(app);
    redraw_selection(app);
}

}  // namespace vantric::app
