/*
 * Moves design objects by a delta measured from saved copies, either dragged on a screen gizmo or
 * taken from typed_translation. move_gizmo_layout projects the gizmo from the camera and the pick
 * or selection; hit testing, drag starts and the overlay read that layout. A press starts a drag
 * or picks an object, and pointer motion turns the cursor into a delta that preview_move shows on
 * the live objects. The edit reaches the undo history only through record_pending_move.
 * synchronise_move compares typed_translation with applied_translation and previews again when
 * they differ.
 */
#include "app/commands/design/move_tool.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/design/design_edits.h"
#include "app/commands/design/selection.h"
#include "app/frame_loop.h"
#include "app/project_session.h"
#include "app/renderer_state.h"
#include "app/selection_refresh.h"
#include "logging/activity.h"
#include "model/edit_history.h"
#include "rendering/graphics/camera.h"

namespace vantric::app {
namespace {

namespace graphics = rendering::graphics;
using Vec2 = std::array<double, 2>;

constexpr std::array<double, 3> world_axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// The two axes that span each plane handle: XY, XZ, YZ.
constexpr int plane_axes[3][2] = {{0, 1}, {0, 2}, {1, 2}};

void redraw(App& app) {
    if (app.view.renderer) app.view.renderer->scene_changed = true;
    app.view.redraw_requested = true;
}

bool finite(const std::array<double, 3>& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Falls back to 1 without a window and for a scale that is NaN, infinite, zero or negative, since
// the gizmo's size depends on it.
double interface_scale(const App& app) {
    const double s = app.view.window ? app.view.window->scale_factor() : 1.0;
    return std::isfinite(s) && s > 0.0 ? s : 1.0;
}

Vec2 screen_of(const graphics::ProjectedPoint& p) { return {p.x, p.y}; }

// A pick is enough by itself. Otherwise at least one selected design object must be unlocked, so a
// selection of locked objects cannot start a drag.
bool has_targets(const App& app) {
    if (app.tools.move_tool.pick) return true;
    return std::any_of(app.items.selection.begin(), app.items.selection.end(), [&](const model::ItemKey& key) {
        return key.kind == model::EntityKind::DesignObject && !app.items.locked_items.contains(key);
    });
}

bool drag_allowed(const App& app) { return active_document(app) && !app.view.fly_mode_requested && has_targets(app); }

// The objects shown at the delta from their saved copies, and the scene brought up to date with them.
void preview_move(App& app, const std::array<double, 3>& delta) {
    // Taken before the objects change, so refresh_moved_objects receives the state that preceded
    // the preview.
    const std::uint64_t before = model::project_state_fingerprint(app.session.projects);
    apply_move_delta_preview(app, delta);
    refresh_moved_objects(app, before);
}

// Ends the gesture only: the pending move and the typed delta stay, so the objects keep their
// previewed place until the move is recorded or cancelled.
void end_drag(App& app) {
    auto& m = app.tools.move_tool;
    m.drag.reset();
    m.highlighted_axis.reset();
    m.highlighted_plane.reset();
}

// The changed objects of the pending move as Replace edits {saved copy, live object}.
model::EditRecord::Batch changed_objects(const App& app, const PendingMove& move) {
    model::EditRecord::Batch batch;
    const auto* project = active_document(app);
    if (!project) return batch;
    for (const auto& original : move.originals) {
        const auto* live = model::find_design_object(project->design, original.id());
        // Objects that are gone from the store, or equal to their saved copy, give no record, so a
        // move that changed nothing yields an empty batch.
        if (live && !model::design_objects_equal(*live, original))
            batch.records.emplace_back(model::EditRecord::Replace{original, *live});
    }
    return batch;
}

// Takes the pending move and records it: one Batch pushed without being applied again (the objects already
// stand where the move put them). A move of another project is put back there. Returns the number recorded.
std::size_t record_pending_move(App& app) {
    end_drag(app);
    if (!app.tools.pending_move) return 0;
    // Taken out of the app first, so no pending move is left behind whichever branch follows.
    PendingMove move = std::move(*app.tools.pending_move);
    app.tools.pending_move.reset();
    const auto* project = active_document(app);
    std::size_t count = 0;
    if (project && project->document_number == move.document_number) {
        model::EditRecord::Batch batch = changed_objects(app, move);
        // Must be read before the next line moves the batch away.
        count = batch.records.size();
        model::EditRecord record(std::move(batch));
        // The preview has already changed the live objects, so refusing the edit means putting the
        // saved copies back.
        if (count > 0 && !design_edit_is_valid(app, record)) {
            restore_move_originals(app, move);
            logging::log_user_message(logging::MessageLevel::Warning, drawing_log_target,
                                      "The move was not applied: it would leave a coordinate that is not finite");
            count = 0;
        } else if (count > 0) {
            model::push_undo_entry(app.edit_history, std::move(record));
        }
    } else {
        restore_move_originals(app, move);
    }
    auto& m = app.tools.move_tool;
    // The objects now start from their new places; a delta left here would be counted from there
    // once more.
    m.typed_translation = {0.0, 0.0, 0.0};
    m.applied_translation = {nothing_applied, nothing_applied, nothing_applied};
    refresh_selection_state(app);
    redraw(app);
    return count;
}

}  // namespace

// Returns an empty layout when there is no renderer, no active project or nothing to place the
// gizmo on; callers check the present flags.
graphics::MoveGizmo move_gizmo_layout(const App& app) {
    const auto* renderer = app.view.renderer.get();
    const auto* project = active_document(app);
    const auto& pick = app.tools.move_tool.pick;
    if (!renderer || !project || (app.items.selection.empty() && !pick)) return {};
    std::vector<model::ItemKey> selected;
    std::optional<graphics::MovePick> pivot_pick;
    // A pick goes before the selection in placing the gizmo: hit_kind 0 puts it on the picked
    // vertex, another kind on the picked object as a whole. Without a pick the selected items
    // decide.
    if (pick && pick->hit_kind == 0) {
        pivot_pick = graphics::MovePick{pick->object, pick->vertex, std::nullopt};
    } else if (pick) {
        selected.push_back(model::item_key(pick->object));  // the whole polyline: its vertices' mean
    } else {
        selected.assign(app.items.selection.begin(), app.items.selection.end());
    }
    const auto pivot = graphics::move_gizmo_pivot(project->design, selected, pivot_pick);
    if (!pivot) return {};
    const auto& camera = renderer->camera;
    return graphics::project_move_gizmo(camera.viewport, graphics::camera_matrices(camera), camera, *pivot,
                                        static_cast<float>(interface_scale(app)));
}

std::optional<GizmoHit> gizmo_hit_test(const App& app, float x, float y) {
    return pick_move_gizmo_handle(move_gizmo_layout(app), x, y);
}

// Tests the plane squares first, then the axes, then the ring, so a square wins where it overlaps
// an axis. The cursor position must be in the same screen coordinates as the layout.
std::optional<GizmoHit> pick_move_gizmo_handle(const graphics::MoveGizmo& g, float x, float y) {
    if (!g.present || !g.pivot.present) return std::nullopt;
    const Vec2 c{x, y};
    for (std::uint8_t p = 0; p < 3; ++p) {
        // A handle that is faded out cannot be grabbed; the negated comparison also leaves out a
        // NaN fade.
        if (!(g.plane_fade[p] > 0.0f) || !g.planes[p].present) continue;
        int sign = 0;
        bool inside = true;
        for (int k = 0; k < 4 && inside; ++k) {
            const Vec2 a = screen_of(g.planes[p].corners[k]), b = screen_of(g.planes[p].corners[(k + 1) % 4]);
            // The cursor is inside when it lies on the same side of all four edges; either sign
            // will do, as the corners can run either way round on screen. For corners (0,0),
            // (10,0), (10,10), (0,10) the point (5,5) gives 50 at each edge, while (15,5) gives 50
            // and then -50 and is outside.
            const double cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
            // So close to zero the cursor is on the edge's line and the side is undecided. If that
            // holds for all edges, sign stays 0 and the collapsed square is not hit.
            if (std::abs(cross) <= 1.1920929e-7) continue;
            const int s = cross > 0 ? 1 : -1;
            if (sign == 0) sign = s;
            inside = s == sign;
        }
        if (inside && sign != 0) {
            GizmoHit hit{GizmoHit::Kind::Plane, p};
            hit.first = world_axes[plane_axes[p][0]];
            hit.second = world_axes[plane_axes[p][1]];
            return hit;
        }
    }
    // Nine pixels at scale 1, more at larger scales and no less at smaller ones.
    const double tolerance = 9.0 * std::max(1.0, static_cast<double>(g.window_scale));
    const double ring = g.pick_radius;
    const Vec2 o = screen_of(g.pivot);
    std::optional<std::uint8_t> nearest;
    double nearest_distance = 0.0;
    for (std::uint8_t a = 0; a < 3; ++a) {
        if (!g.axis_ends[a].present || !(g.axis_fade[a] > 0.0f)) continue;
        const Vec2 end = screen_of(g.axis_ends[a]);
        const double length = std::hypot(end[0] - o[0], end[1] - o[1]);
        Vec2 start = o;
        // Cuts off the part of the axis inside the ring: with a ring of 20 and a length of 100 the
        // tested part begins at 20. An axis that ends within the ring is tested from the pivot.
        if (length > ring) {
            start = {o[0] + (end[0] - o[0]) * ring / length, o[1] + (end[1] - o[1]) * ring / length};
        }
        const double dx = end[0] - start[0], dy = end[1] - start[1];
        const double l2 = dx * dx + dy * dy;
        double t = 0.0;
        // The clamp keeps the closest point on the tested part. An axis of almost no length is
        // treated as a point, which avoids dividing by a vanishing l2.
        if (l2 >= 1e-8) t = std::clamp(((c[0] - start[0]) * dx + (c[1] - start[1]) * dy) / l2, 0.0, 1.0);
        const double d = std::hypot(c[0] - (start[0] + t * dx), c[1] - (start[1] + t * dy));
        // The nearest axis wins, not the first within reach; an exact tie goes to the lower index.
        if (d < tolerance && (!nearest || d < nearest_distance)) {
            nearest = a;
            nearest_distance = d;
        }
    }
    if (nearest) {
        GizmoHit hit{GizmoHit::Kind::Axis, *nearest};
        hit.direction = world_axes[*nearest];
        return hit;
    }
    // The ring's band is narrower than an axis's: 0.7 of 9 gives 6.3 pixels to either side at
    // scale 1. Index 3 marks the plane spanned by the layout's right and up directions, and
    // begin_move_plane_drag relies on that number.
    if (ring > 0.0 && std::abs(std::hypot(c[0] - o[0], c[1] - o[1]) - ring) < 0.7 * tolerance) {
        GizmoHit hit{GizmoHit::Kind::Plane, 3};
        hit.first = {g.right.x, g.right.y, g.right.z};
        hit.second = {g.up.x, g.up.y, g.up.z};
        return hit;
    }
    return std::nullopt;
}

void begin_move_axis_drag(App& app, std::uint8_t axis, const std::array<double, 3>& direction, float x, float y) {
    if (!drag_allowed(app)) return;
    // Keeps the index within the layout's three axes.
    axis = std::min<std::uint8_t>(axis, 2);
    const graphics::MoveGizmo g = move_gizmo_layout(app);
    snapshot_move_originals(app);
    // A missing projection is replaced by the cursor position. If both are missing, the screen
    // direction comes out as zero and the drag moves nothing; the lower limit on length prevents a
    // division by zero.
    const Vec2 origin = g.pivot.present ? screen_of(g.pivot) : Vec2{x, y};
    const Vec2 end = g.axis_ends[axis].present ? screen_of(g.axis_ends[axis]) : Vec2{x, y};
    const double length = std::max(std::hypot(end[0] - origin[0], end[1] - origin[1]), 0.001);
    GizmoDrag::Axis shape;
    shape.direction = direction;
    shape.screen_direction = {static_cast<float>((end[0] - origin[0]) / length),
                              static_cast<float>((end[1] - origin[1]) / length)};
    // update_move_drag divides by this, so it must stay above zero.
    shape.pixels_per_unit = std::max(g.drag_scale[axis], 0.001);
    auto& m = app.tools.move_tool;
    // The drag starts from the delta already in place, so a second drag adds to the first.
    m.drag = GizmoDrag{shape, {x, y}, m.typed_translation};
    m.highlighted_axis = axis;
    m.highlighted_plane.reset();
    redraw(app);
}

namespace {

// A plane seen so nearly edge-on that a drag in it cannot be resolved.
bool edge_on(const Vec2& e, const Vec2& f) {
    // The limit is relative to the longer image, taken as at least 1. For (100,0) and (0,50) the
    // limit is 1 and the cross product 5000, so the plane is usable; for (100,0) and (100,0.005)
    // the product is only 0.5 and it is not.
    const double s = std::max({std::hypot(e[0], e[1]), std::hypot(f[0], f[1]), 1.0});
    return s * s * 1e-4 >= std::abs(e[0] * f[1] - e[1] * f[0]);
}

}  // namespace

void begin_move_plane_drag(App& app, std::uint8_t plane, const std::array<double, 3>& first,
                           const std::array<double, 3>& second, float x, float y) {
    if (!drag_allowed(app)) return;
    const graphics::MoveGizmo g = move_gizmo_layout(app);
    Vec2 e, f;
    if (plane >= 3) {
        e = g.unit_right;
        f = g.unit_up;
    } else {
        const Vec2 o = screen_of(g.pivot);
        Vec2 images[2];
        for (int i = 0; i < 2; ++i) {
            const int a = plane_axes[plane][i];
            if (!g.pivot.present || !g.axis_ends[a].present) return;
            const Vec2 end = screen_of(g.axis_ends[a]);
            const double dx = end[0] - o[0], dy = end[1] - o[1];
            const double length = std::hypot(dx, dy);
            // An axis seen end-on has no direction on screen, so no drag starts.
            if (length < 1e-6) return;
            // The screen shift for one unit along the axis: its direction on screen times the
            // pixels per unit.
            images[i] = {dx / length * g.drag_scale[a], dy / length * g.drag_scale[a]};
        }
        e = images[0];
        f = images[1];
    }
    // Refused before the snapshot, so a plane that cannot be dragged does not start a move.
    if (edge_on(e, f)) return;
    snapshot_move_originals(app);
    GizmoDrag::Plane shape{first, second, e, f};
    auto& m = app.tools.move_tool;
    m.drag = GizmoDrag{shape, {x, y}, m.typed_translation};
    m.highlighted_plane = plane;
    m.highlighted_axis.reset();
    redraw(app);
}

void update_move_drag(App& app) {
    auto& m = app.tools.move_tool;
    if (!m.drag || !app.input.cursor_position) return;
    const auto& cursor = *app.input.cursor_position;
    // Measured from where the drag began, not from the last motion, so the delta is worked out
    // afresh each time and rounding does not build up.
    const Vec2 d{cursor[0] - m.drag->cursor_start[0], cursor[1] - m.drag->cursor_start[1]};
    std::array<double, 3> delta = m.drag->delta_start;
    if (const auto* axis = std::get_if<GizmoDrag::Axis>(&m.drag->shape)) {
        // The cursor's shift along the axis on screen, in world units: 50 pixels at 25 pixels per
        // unit give t = 2, and a drag that began at 1 on that axis then stands at 3.
        const double t = (d[0] * axis->screen_direction[0] + d[1] * axis->screen_direction[1]) / axis->pixels_per_unit;
        for (int i = 0; i < 3; ++i) delta[i] += t * axis->direction[i];
    } else {
        const auto& plane = std::get<GizmoDrag::Plane>(m.drag->shape);
        const Vec2 e = plane.first_screen, f = plane.second_screen;
        if (edge_on(e, f)) return;
        const double det = e[0] * f[1] - e[1] * f[0];
        // Solves u * e + v * f = d, for which edge_on has ruled out a vanishing det. With e =
        // (20,0), f = (0,-10) and d = (40,30), det is -200, u is 2 and v is -3.
        const double u = (f[1] * d[0] - f[0] * d[1]) / det;
        const double v = (e[0] * d[1] - e[1] * d[0]) / det;
        for (int i = 0; i < 3; ++i) delta[i] += u * plane.first[i] + v * plane.second[i];
    }
    // Skipping a delta that is not finite leaves the last preview in place.
    if (!finite(delta)) return;
    m.typed_translation = delta;
    preview_move(app, delta);
    // With the same delta in both fields, synchronise_move has nothing left to preview when the
    // drag ends.
    m.applied_translation = delta;
    redraw(app);
}

bool select_object_at_cursor(App& app) {
    if (!active_document(app) || app.view.fly_mode_requested) return false;
    auto& m = app.tools.move_tool;
    const auto hit = pick_item_at_cursor(app);
    // A miss forgets the pick but leaves a pending move alone; the false result makes
    // move_tool_press treat the press as an ordinary selection click.
    if (!hit) {
        m.pick.reset();
        return false;
    }
    end_drag(app);
    if (app.tools.pending_move) {
        // A new pick abandons an unrecorded move: its objects go back to their saved copies and no
        // undo entry is made.
        PendingMove held = std::move(*app.tools.pending_move);
        app.tools.pending_move.reset();
        restore_move_originals(app, held);
    }
    m.typed_translation = {0.0, 0.0, 0.0};
    m.applied_translation = {nothing_applied, nothing_applied, nothing_applied};
    if (!activate_project_of_object(app, hit->object)) return false;
    // Set once the object's project is active, because move_gizmo_layout looks the object up
    // there.
    m.pick = MovePick{hit->object, hit->kind, hit->vertex};
    app.items.selection = {model::item_key(hit->object)};
    refresh_selection_state(app);
    redraw(app);
    return true;
}

void move_tool_press(App& app) {
    if (const auto at = app.input.cursor_position) {
        if (const auto hit = gizmo_hit_test(app, (*at)[0], (*at)[1])) {
            if (hit->kind == GizmoHit::Kind::Axis) {
                begin_move_axis_drag(app, hit->index, hit->direction, (*at)[0], (*at)[1]);
            } else {
                begin_move_plane_drag(app, hit->index, hit->first, hit->second, (*at)[0], (*at)[1]);
            }
            // Returns even when the drag was refused, so pressing a handle does not change the
            // selection.
            return;
        }
    }
    if (!select_object_at_cursor(app)) selection_click(app);
}

void move_tool_pointer_motion(App& app) {
    auto& m = app.tools.move_tool;
    if (m.drag) {
        update_move_drag(app);
        return;
    }
    std::optional<std::uint8_t> axis, plane;
    if (const auto at = app.input.cursor_position) {
        if (const auto hit = gizmo_hit_test(app, (*at)[0], (*at)[1])) {
            if (hit->kind == GizmoHit::Kind::Axis) {
                axis = hit->index;
            } else {
                plane = hit->index;
            }
        }
    }
    // Only a changed highlight asks for a redraw, not every motion; the scene itself is the same,
    // so scene_changed stays as it is.
    if (axis != m.highlighted_axis || plane != m.highlighted_plane) {
        m.highlighted_axis = axis;
        m.highlighted_plane = plane;
        app.view.redraw_requested = true;
    }
}

void commit_move(App& app, const std::array<double, 3>& delta) {
    if (!finite(delta)) {
        logging::log_user_message(logging::MessageLevel::Warning, drawing_log_target,
                                  "The move delta [{}, {}, {}] is not finite; nothing was moved", delta[0], delta[1],
                                  delta[2]);
        return;
    }
    snapshot_move_originals(app);
    // The objects must stand at the delta before recording, because record_pending_move finds the
    // changes by comparing live objects with their saved copies.
    apply_move_delta_preview(app, delta);
    if (!app.tools.pending_move) return;
    const std::size_t count = record_pending_move(app);
    // Zero covers both a move that changed nothing and one that was refused, which has already
    // logged its own warning.
    if (count > 0)
        logging::log_in_activity({"Move Selection", fmt::format("{} object(s)", count)},
                                 fmt::format("Applied move delta ([{}, {}, {}]) to {} object(s)", delta[0], delta[1],
                                             delta[2], count));
}

void commit_pending_move(App& app) { (void)record_pending_move(app); }

void synchronise_move(App& app) {
    auto& t = app.tools;
    auto& m = t.move_tool;
    if (t.active_tool == ToolKind::Move) {
        // While a drag runs, update_move_drag does the previewing; without a selection or pick
        // there is nothing to move.
        if (m.drag || (app.items.selection.empty() && !m.pick)) return;
        bool same = true;
        // An exact comparison is enough, because applied_translation is a plain copy of the typed
        // delta after a preview.
        for (std::size_t i = 0; i < 3; ++i) same = same && m.typed_translation[i] == m.applied_translation[i];
        if (same) return;
        snapshot_move_originals(app);
        preview_move(app, m.typed_translation);
        m.applied_translation = m.typed_translation;
    } else if (t.pending_move || m.pick || m.drag) {
        // Another tool is active, so what is left of the move is cancelled, not recorded.
        m.applied_translation = {nothing_applied, nothing_applied, nothing_applied};
        cancel_move(app);
    }
}

void project_move_gizmo_overlay(App& app) {
    auto& overlay = app.tools.overlays.move_gizmo;
    if (app.tools.active_tool != ToolKind::Move) {
        overlay.reset();
        return;
    }
    const graphics::MoveGizmo g = move_gizmo_layout(app);
    if (!g.present) {
        overlay.reset();
        return;
    }
    vantric::ui::shell::MoveGizmoOverlay o;
    o.centre = {g.pivot.x, g.pivot.y};
    o.ring_radius = g.pick_radius;
    for (int a = 0; a < 3; ++a) {
        // An axis end that could not be projected stays unset, while its opacity is copied in
        // either case.
        if (g.axis_ends[a].present) o.axes[a].end = vantric::ui::shell::ScreenPoint{g.axis_ends[a].x, g.axis_ends[a].y};
        o.axes[a].opacity = g.axis_fade[a];
    }
    for (int p = 0; p < 3; ++p) {
        if (g.planes[p].present) {
            std::array<vantric::ui::shell::ScreenPoint, 4> corners;
            for (int k = 0; k < 4; ++k) corners[k] = {g.planes[p].corners[k].x, g.planes[p].corners[k].y};
            o.planes[p].corners = corners;
        }
        o.planes[p].opacity = g.plane_fade[p];
    }
    // The same highlight is passed on as dragged or as hovered, depending on whether a drag is
    // running; the other pair keeps its initial value.
    const auto& m = app.tools.move_tool;
    (m.drag ? o.dragged_axis : o.hovered_axis) = m.highlighted_axis;
    (m.drag ? o.dragged_handle : o.hovered_handle) = m.highlighted_plane;
    overlay = o;
}

}  // namespace vantric::app
