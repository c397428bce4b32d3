// The tools' screen handles under the pointer, in the fixed top-down view (3 px a metre, world (0, 0) at
// pixel (400, 300)): the move gizmo's axes, planes and ring, the Bezier control handles, the chamfer radius
// handle and its drag, and the lines the hover lights for Explode and the relimit picks.
#include <gtest/gtest.h>

#include "app/commands/design/geometry_tools.h"
#include "app/commands/design/move_tool.h"
#include "app/commands/design/tool_handles.h"
#include "rendering/scene/document.h"
#include "tool_driver.h"

namespace vantric::app {
namespace {

using test::ToolDriver;
using model::Vec3;
namespace design = commands::design;

// Stores straight segments, each vertex with 0.0 beside its position, on layer 1 directly in the
// project database and returns the new id. The tests hand that id to the tool picks and compare it
// with what the hover finds.
model::ObjectId add_polyline(ToolDriver& d, std::vector<Vec3> points, bool closed = false) {
    model::DesignObject::Polyline line;
    line.id = *model::allocate_object_id(d.design());
    line.layer = model::LayerId{1};
    line.closed = closed;
    for (const auto& p : points) line.verts.push_back({p, 0.0});
    model::upsert_design_object(d.design(), line);
    refresh_selection_state(d.app());
    return line.id;
}

// The scene's strokes built as a frame builds them, so that picks at the cursor find what is drawn.
void draw_scene(ToolDriver& d) {
    auto& app = d.app();
    // The state only points at the app's scene design and its selection, hidden and locked sets,
    // so the geometry shows them as they stand at this call. Call this after the lines of a test
    // are added.
    rendering::scene::DesignSceneState state;
    state.design = &app.items.scene_design;
    state.items = {&app.items.selection, &app.items.hidden_items, &app.items.locked_items, nullptr, nullptr};
    // The strokes take the camera's own scene origin. With a different one they would be drawn
    // away from the pixels at which the pointer events look for them.
    const auto o = app.view.renderer->camera.scene_origin;
    state.scene_origin = {o.x, o.y, o.z};
    // Starting from an empty document keeps strokes of an earlier build out of the picks.
    app.view.renderer->document = rendering::scene::DocumentScene{};
    rendering::RenderLog log;
    rendering::scene::rebuild_document_geometry(app.view.renderer->document, state, {524288, 67108863}, nullptr, log);
}

// A hit as "axis 0", "plane 3" or "nothing".
std::string describe(const std::optional<GizmoHit>& hit) {
    // The empty case comes first because the next step dereferences the hit. Whatever is not an
    // axis reads as a plane, so the ring, which has plane index 3, appears as "plane 3".
    if (!hit) return "nothing";
    return std::string(hit->kind == GizmoHit::Kind::Axis ? "axis " : "plane ") + std::to_string(hit->index);
}

TEST(ToolHandles, PointerPositionsAroundTheMoveGizmoHitTheHandleUnderThem) {
    ToolDriver d;
    const auto a = add_polyline(d, {{-10, 0, 0}, {10, 0, 0}});
    d.app().items.selection = {model::item_key(a)};
    d.app().tools.active_tool = ToolKind::Move;
    const auto g = move_gizmo_layout(d.app());
    ASSERT_TRUE(g.present && g.pivot.present);
    // From straight above: X right and Y up, 80 px long; Z points at the viewer and is not shown; the ring is
    // 16 px across the centre; the XY square sits 0.8 of the way out on the diagonal, 11.3 px wide.
    ASSERT_NEAR(g.pivot.x, 400.0, 1e-3);
    // The layout is asserted, not merely expected: the offsets in the cases are measured from this
    // pivot and these axis lengths, so with any other layout their results would mean nothing.
    ASSERT_NEAR(g.pivot.y, 300.0, 1e-3);
    ASSERT_NEAR(g.axis_ends[0].x, 480.0, 1e-3);
    ASSERT_NEAR(g.axis_ends[1].y, 220.0, 1e-3);
    ASSERT_EQ(g.axis_fade[2], 0.0f);
    ASSERT_FLOAT_EQ(g.pick_radius, 16.0f);
    // Centre of the XY square along each screen axis: 0.8 × 80 = 64 px on the diagonal, 64 / √2 =
    // 45.25 px each way. Its half width is about 5.66 px, so an offset of 5 from the centre is
    // inside and 6.5 is outside.
    const double m = 0.8 * 80.0 / std::sqrt(2.0);
    struct Case {
        double dx, dy;
        const char* expected;
        const char* why;
    };
    // Offsets are in pixels from the pivot with y growing downwards, so up is negative. Axes catch
    // within 9 px: (86, 5) is √(6² + 5²) = 7.8 px from the tip. The ring catches within 0.7 × 9 =
    // 6.3 px of its 16 px radius: (-8, -8) is 11.3 px out, 4.7 px inside the ring, and too far
    // from either axis to hit one. (12, 2) is in reach of both, and the axis wins.
    const Case cases[] = {
        {40, 0, "axis 0", "on the X axis"},
        {40, 8.99, "axis 0", "8.99 px off the X axis"},
        {40, 9.01, "nothing", "9.01 px off is outside the tolerance"},
        {86, 5, "axis 0", "past the tip, within 9 px of it"},
        {0, -60, "axis 1", "Y points up the screen"},
        {12, 2, "axis 0", "an axis comes before the ring"},
        {-8, -8, "plane 3", "on the ring"},
        {-22.2, 0, "plane 3", "6.2 px outside the ring: within 0.7 of the tolerance"},
        {-22.4, 0, "nothing", "6.4 px outside it"},
        {0, 0, "nothing", "the centre: inside the ring, Z hidden"},
        {m, -m, "plane 0", "the middle of the XY square"},
        {m + 5, -m + 5, "plane 0", "inside its corner"},
        {m + 6.5, -m, "nothing", "beside it"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(describe(gizmo_hit_test(d.app(), static_cast<float>(400 + k.dx), static_cast<float>(300 + k.dy))),
                  k.expected)
            << k.why;

    // The pointer over a handle lights it; a press on it starts that handle's drag.
    d.move_to_pixel(400, 240);
    // The pointer is 60 px straight above the pivot, on the Y axis. Moving on to the square must
    // also clear this axis, since a press should find one lit handle, and 100 px below the pivot
    // nothing is in reach.
    EXPECT_EQ(d.app().tools.move_tool.highlighted_axis, std::optional<std::uint8_t>(1));
    d.move_to_pixel(400 + m, 300 - m);
    EXPECT_EQ(d.app().tools.move_tool.highlighted_plane, std::optional<std::uint8_t>(0));
    EXPECT_FALSE(d.app().tools.move_tool.highlighted_axis);
    d.move_to_pixel(400, 400);
    EXPECT_FALSE(d.app().tools.move_tool.highlighted_plane);
}

TEST(ToolHandles, GizmoLayoutsAtTheEdgesOfTheHitTest) {
    namespace graphics = rendering::graphics;
    // Hand-made layouts reach shapes the fixed top-down camera does not give, such as
    // foreshortened axes and ties. Each starts with a pivot at (100, 100) and a 16 px ring; the
    // cases add the axes or planes they need.
    auto gizmo = [] {
        graphics::MoveGizmo g;
        g.present = true;
        g.pivot = {1, 100, 100};
        g.pick_radius = 16;
        return g;
    };
    auto axis = [](graphics::MoveGizmo& g, int a, float x, float y) {
        g.axis_ends[a] = {1, x, y};
        g.axis_fade[a] = 1.0f;
    };
    {
        graphics::MoveGizmo g = gizmo();
        axis(g, 0, 110, 100);  // foreshortened to 10 px, inside the ring
        // The point lies 5 px behind the pivot, on the side away from the axis. It is in reach
        // only if the short axis is measured from the centre: the tip is 15 px away and the ring
        // 11 px, both too far.
        EXPECT_EQ(describe(pick_move_gizmo_handle(g, 95, 100)), "axis 0") << "hit from the centre, not from the ring";
        EXPECT_EQ(describe(pick_move_gizmo_handle(g, 105, 103)), "axis 0");
        g.axis_fade[0] = 0.0f;
        // The point is 5.8 px from the centre and so 10.2 px from the ring, beyond the ring's
        // tolerance. With the axis faded nothing else can answer for it.
        EXPECT_EQ(describe(pick_move_gizmo_handle(g, 105, 103)), "nothing") << "a faded axis is not there";
    }
    {
        graphics::MoveGizmo g = gizmo();
        axis(g, 0, 180, 96);
        axis(g, 2, 180, 104);
        // At x = 150 the two axes pass at y = 97.5 and 102.5, so y = 100 is equally far from both.
        // One pixel lower, axis 2 is about 1.5 px away and axis 0 about 3.5 px.
        EXPECT_EQ(describe(pick_move_gizmo_handle(g, 150, 100)), "axis 0") << "a tie keeps the first axis";
        EXPECT_EQ(describe(pick_move_gizmo_handle(g, 150, 101)), "axis 2") << "a later axis strictly nearer";
    }
    {
        graphics::MoveGizmo g = gizmo();
        g.planes[1].present = true;
        g.planes[1].corners = {{{1, 200, 200}, {1, 210, 200}, {1, 210, 210}, {1, 200, 210}}};
        g.plane_fade[1] = 0.5f;
        // The square lies about 145 px from the pivot, out of the ring's reach. Unlike axes and
        // ring it has no tolerance: its edge counts, one pixel outside does not. A half-faded
        // plane can still be hit; only a fade of zero removes it.
        EXPECT_EQ(describe(pick_move_gizmo_handle(g, 205, 200)), "plane 1") << "a point on an edge is inside";
        EXPECT_EQ(describe(pick_move_gizmo_handle(g, 205, 199)), "nothing");
        g.plane_fade[1] = 0.0f;
        EXPECT_EQ(describe(pick_move_gizmo_handle(g, 205, 205)), "nothing") << "a plane seen edge-on is not there";
    }
    EXPECT_EQ(describe(pick_move_gizmo_handle(graphics::MoveGizmo{}, 100, 100)), "nothing") << "no gizmo";
}

TEST(ToolHandles, BezierHandlesAreHitWithin12PixelsTheFirstOnATieAndFollowTheirDrag) {
    ToolDriver d;
    const auto a = add_polyline(d, {{-30, 0, 0}, {0, 0, 0}, {30, 0, 0}});
    d.app().tools.active_tool = ToolKind::Bezier;
    design::bezier_pick_source(d.app(), a);
    EXPECT_FALSE(design::pick_bezier_handle(d.app(), 400, 300)) << "no handles before both span vertices";
    design::bezier_pick_vertex(d.app(), 0);
    design::bezier_pick_vertex(d.app(), 2);
    auto& bezier = d.app().tools.edit.bezier;
    // Replaces the control points left by the vertex picks with round positions, 18 px apart on
    // screen, so that the distances in the cases can be read off directly.
    bezier.control_points = {Vec3{0, 0, 0}, Vec3{6, 0, 0}};  // pixels (400, 300) and (418, 300)
    struct Case {
        double x, y;
        std::optional<std::size_t> expected;
        const char* why;
    };
    // The 12 px limit is exclusive: 11.9 hits, 12 does not. At x = 409.5 the first handle is 9.5
    // px away and the second 8.5 px, so the nearer one wins despite its later index.
    const Case cases[] = {
        {400, 311.9, 0, "11.9 px away"},
        {400, 312, std::nullopt, "12 px away"},
        {409, 300, 0, "both 9 px away: the first"},
        {409.5, 300, 1, "the second strictly nearer"},
        {418, 288.1, 1, "the second alone"},
    };
    for (const auto& k : cases) EXPECT_EQ(design::pick_bezier_handle(d.app(), k.x, k.y), k.expected) << k.why;

    // The control points were written directly, so the overlay has to be projected again before
    // its pixels are read.
    design::project_edit_tool_overlays(d.app());
    const auto& overlay = d.app().tools.overlays.bezier;
    ASSERT_TRUE(overlay.controls[1]);
    EXPECT_FLOAT_EQ((*overlay.controls[1])[0], 418.0f);
    EXPECT_EQ(overlay.curve.size(), bezier.segment_count + 1u) << "the curve preview is drawn";

    d.move_to_pixel(418, 295);
    EXPECT_EQ(bezier.hovered_handle, std::optional<std::size_t>(1));
    d.press();
    d.move_to_pixel(430, 270);
    // Pixel (430, 270) is (30 / 3, 30 / 3) = (10, 10) in metres. The control point jumps to the
    // pointer itself: keeping the 5 px between press and handle would have given y = 8.33.
    EXPECT_NEAR(bezier.control_points[1].x, 10.0, 1e-9);
    EXPECT_NEAR(bezier.control_points[1].y, 10.0, 1e-9);
    d.release();
    // A drag still running would take the point to x = 33.3. The position is also far from both
    // handles, so the hover must clear.
    d.move_to_pixel(500, 100);
    EXPECT_NEAR(bezier.control_points[1].x, 10.0, 1e-9) << "the release ends the drag";
    EXPECT_FALSE(bezier.hovered_handle);
}

TEST(ToolHandles, TheChamferMarkerHandleHoverAndRadiusDrag) {
    ToolDriver d;
    // A 30 m square; its corner (30, 0) lies at pixel (490, 300), the next vertex (30, 30) 90 px above it.
    const auto square = add_polyline(d, {{0, 0, 0}, {30, 0, 0}, {30, 30, 0}, {0, 30, 0}}, true);
    add_polyline(d, {{-60, -60, 0}, {-30, -60, 0}});
    // Built after both lines are stored, because the chamfer hover looks for a corner among the
    // drawn strokes.
    draw_scene(d);
    d.app().tools.active_tool = ToolKind::Chamfer;
    auto& chamfer = d.app().tools.edit.chamfer;

    const auto& marker = d.app().tools.overlays.chamfer.first_marker;
    d.move_to({-30, -60, 0});
    EXPECT_FALSE(marker) << "an open polyline has no corner to round";
    // The pointer is at pixel (490, 298.5), 1.5 px above the corner, yet the marker must sit
    // exactly on the vertex.
    d.move_to({30, 0.5, 0});
    ASSERT_TRUE(marker) << "a corner of the closed square under the pointer is marked";
    EXPECT_FLOAT_EQ((*marker)[0], 490.0f);
    EXPECT_FLOAT_EQ((*marker)[1], 300.0f);
    // Projecting the overlays runs between pointer events and must leave the marker alone while no
    // corner is picked. After the pick the same call removes it, as checked at the end of this
    // test.
    design::project_edit_tool_overlays(d.app());
    EXPECT_TRUE(marker) << "the frame keeps the marker the pointer set";

    d.press();
    d.release();
    ASSERT_EQ(chamfer.corner, std::optional<std::size_t>(1));
    chamfer.radius = 5.0;  // the tip 15 px up the edge: the handle runs 40 px from the corner towards it
    const auto handle = design::chamfer_handle_layout(d.app());
    ASSERT_TRUE(handle && handle->tip && handle->direction);
    EXPECT_NEAR(handle->tip->y, 285.0, 1e-3);
    EXPECT_NEAR(handle->pixels_per_metre, 3.0, 1e-9);
    // The radius is capped at just under half of the 30 m edge, 14.97 m.
    EXPECT_NEAR(handle->maximum, 0.499 * 30.0, 1e-9);
    const auto [from, to] = design::chamfer_handle_segment(*handle);
    EXPECT_NEAR(to.y, 260.0, 1e-3);
    struct Case {
        double x, y;
        bool hovered;
        const char* why;
    };
    // The hover reaches 10 px around the segment from (490, 300) to (490, 260), including beyond
    // its end: 260 - 250.1 = 9.9 px is still in.
    const Case cases[] = {
        {499.9, 270, true, "9.9 px beside the handle"},
        {500.1, 270, false, "10.1 px beside it"},
        {490, 250.1, true, "9.9 px past its end"},
        {490, 249.9, false, "10.1 px past its end"},
    };
    for (const auto& k : cases) {
        d.move_to_pixel(k.x, k.y);
        EXPECT_EQ(chamfer.handle_hovered, k.hovered) << k.why;
    }

    // The hover has to be set before the press, since it decides whether the press starts a radius
    // drag or goes to the corner pick.
    d.move_to_pixel(492, 280);
    ASSERT_TRUE(chamfer.handle_hovered);
    d.press();
    EXPECT_TRUE(chamfer.dragging);
    EXPECT_EQ(chamfer.corner, std::optional<std::size_t>(1)) << "a press on the handle picks no corner";
    d.move_to_pixel(500, 274);  // 6 px up the handle: 2 m
    // The radius changes by the motion since the press, not to the pointer's position: 280 - 274 =
    // 6 px is 2 m, so 5 becomes 7. The 8 px sideways do not count.
    EXPECT_NEAR(chamfer.radius, 7.0, 1e-9);
    d.move_to_pixel(492, 0);
    EXPECT_NEAR(chamfer.radius, 0.499 * 30.0, 1e-9) << "no more than the corner allows";
    d.move_to_pixel(492, 600);
    EXPECT_NEAR(chamfer.radius, 0.001, 1e-12) << "no less than a millimetre";
    d.release();
    EXPECT_FALSE(chamfer.dragging);
    // This is where the drag began, so a drag still running would bring the radius back to 5.
    d.move_to_pixel(492, 280);
    EXPECT_NEAR(chamfer.radius, 0.001, 1e-12) << "the release ends the drag";
    design::project_edit_tool_overlays(d.app());
    const auto& overlay = d.app().tools.overlays.chamfer;
    EXPECT_FALSE(overlay.first_marker) << "no marker once the corner is picked";
    ASSERT_TRUE(overlay.corner);
    EXPECT_FLOAT_EQ((*overlay.corner)[0], 490.0f);
    // The square alone has four points, so more than four means the corner was replaced by an arc.
    EXPECT_GT(overlay.preview_ring.size(), 4u) << "the preview rounds the corner into several points";
    EXPECT_EQ(design::chamfer_handle_layout(d.app())->corner.x, 490.0);
    (void)square;
}

TEST(ToolHandles, ExplodeAndTheRelimitPicksLightTheLineAClickWouldTake) {
    ToolDriver d;
    const auto open = add_polyline(d, {{0, 0, 0}, {30, 0, 0}});
    const auto ring = add_polyline(d, {{0, 30, 0}, {30, 30, 0}, {30, 60, 0}}, true);
    draw_scene(d);
    auto hover_at = [&](const Vec3& p) {
        // The hover search runs at most once per interval, and these moves follow each other far
        // faster. Without the reset a move could return the line found by the previous one.
        d.app().tools.hover_poll_time.reset();  // past the poll interval
        d.move_to(p);
        return d.app().tools.hovered_polyline;
    };
    d.app().tools.active_tool = ToolKind::Explode;
    EXPECT_EQ(hover_at({15, 0, 0}), open);
    EXPECT_EQ(hover_at({15, 30, 0}), ring);
    // Away from both lines the earlier hit must be dropped, not kept.
    EXPECT_FALSE(hover_at({-50, -50, 0}));

    d.app().tools.active_tool = ToolKind::Relimit;
    d.app().tools.edit.relimit.waiting_for_source = true;
    EXPECT_EQ(hover_at({15, 0, 0}), open);
    EXPECT_FALSE(hover_at({15, 30, 0})) << "a closed line is no source";
    design::relimit_pick_source(d.app(), open);
    // The waiting flags are set by hand to put the tool in each picking stage. The closed ring,
    // refused as a source, is accepted as a target here.
    d.app().tools.edit.relimit.waiting_for_target = true;
    EXPECT_FALSE(hover_at({15, 0, 0})) << "the source is no target";
    EXPECT_EQ(hover_at({15, 30, 0}), ring);
}

// While a crossing is chosen, the end a click would move follows the pointer: the crossing nearest it on
// screen decides, and the click then moves that end.
TEST(ToolHandles, TheRelimitEndFollowsTheCrossingNearestThePointer) {
    ToolDriver d;
    const auto line = add_polyline(d, {{0, 0, 0}, {30, 0, 0}});
    // Crosses the line's continuation 10 m before its start and 10 m past its end.
    const auto target = add_polyline(d, {{-10, -20, 0}, {-10, 20, 0}, {40, 20, 0}, {40, -20, 0}});
    draw_scene(d);
    auto& relimit = d.app().tools.edit.relimit;
    d.app().tools.active_tool = ToolKind::Relimit;
    relimit.waiting_for_source = true;
    design::relimit_pick_source(d.app(), line);
    relimit.waiting_for_target = true;
    design::relimit_pick_target(d.app(), target);
    ASSERT_TRUE(relimit.choosing_side);
    ASSERT_EQ(relimit.candidates.size(), 2u);
    d.move_to({-6, 1, 0});
    // The flag is true after a tool reset, as the end of this test shows, so false here means that
    // the pointer's move set it.
    EXPECT_FALSE(relimit.hovered_at_end) << "nearest the start's extension";
    d.move_to({36, -1, 0});
    EXPECT_TRUE(relimit.hovered_at_end);
    d.move_to({-2, 0, 0});
    EXPECT_FALSE(relimit.hovered_at_end);
    // The view marks the end that moves and the segment it would travel to the crossing.
    design::project_edit_tool_overlays(d.app());
    const auto& marks = d.app().tools.overlays.relimit;
    // An absent mark counts as a mismatch. The 0.01 px margin absorbs rounding between the stored
    // screen point and the projection computed here.
    auto near_pixel = [&](const std::optional<vantric::ui::shell::ScreenPoint>& drawn, const Vec3& world) {
        const auto want = d.pixel_of(world);
        return drawn && std::abs((*drawn)[0] - want[0]) < 0.01 && std::abs((*drawn)[1] - want[1]) < 0.01;
    };
    EXPECT_TRUE(near_pixel(marks.side_from, {0, 0, 0}));
    EXPECT_TRUE(near_pixel(marks.side_to, {-10, 0, 0}));
    EXPECT_TRUE(marks.side_valid);
    EXPECT_TRUE(near_pixel(marks.endpoint, {0, 0, 0})) << "the panel is open";
    relimit.panel_open = false;
    // The marks change only when the overlays are projected, so each change of the tool's state
    // needs this call before they are read through the reference.
    design::project_edit_tool_overlays(d.app());
    EXPECT_FALSE(marks.endpoint);
    EXPECT_TRUE(marks.side_from) << "the side segment shows without the panel";
    d.click({-2, 0, 0});
    // Looked up by id after the click, which proves that relimiting changes the line under its own
    // id instead of storing a new one.
    const auto* moved = model::find_design_object(d.design(), line);
    ASSERT_NE(moved, nullptr);
    const auto& verts = moved->get_if<model::DesignObject::Polyline>()->verts;
    EXPECT_NEAR(verts.front().pos.x, -10.0, 1e-9) << "the start moved";
    EXPECT_NEAR(verts.back().pos.x, 30.0, 1e-9);
    // The last pointer position chose the start, so true can only come from the reset that follows
    // the committed click.
    EXPECT_TRUE(relimit.hovered_at_end) << "reset with the tool";
    design::project_edit_tool_overlays(d.app());
    EXPECT_FALSE(marks.side_from);

    // In the length modes the open panel's chosen end is marked.
    d.app().tools.active_tool = ToolKind::Relimit;
    relimit.waiting_for_source = true;
    design::relimit_pick_source(d.app(), line);
    relimit.mode = model::RelimitMode::AbsoluteLength;
    relimit.length_at_end = false;
    design::project_edit_tool_overlays(d.app());
    // The line now runs from -10 to 30, so its start is marked at the moved position, not at the
    // old 0.
    EXPECT_TRUE(near_pixel(marks.endpoint, {-10, 0, 0}));
    relimit.length_at_end = true;
    design::project_edit_tool_overlays(d.app());
    EXPECT_TRUE(near_pixel(marks.endpoint, {30, 0, 0}));
    // No crossing is being chosen in a length mode, so there is no segment to travel.
    EXPECT_FALSE(marks.side_from);
}

}  // namespace
}  // namespace vantric::app
