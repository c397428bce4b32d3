// The move tool in the fixed top-down view (3 px a metre): typed and dragged deltas, the picked vertex or
// curve, applying as one undo step, and every way a pending move is put back.
#include <gtest/gtest.h>

#include "app/commands/design/move_tool.h"
#include "app/commands/design/tool_frame.h"
#include "app/commands/dispatch.h"
#include "logging/log_capture.h"
#include "tool_driver.h"

namespace vantric::app {
namespace {

using test::ToolDriver;
using model::Vec3;
namespace c = commands;

// Returns copies, so a result stays valid after later moves. The id must name a stored polyline,
// as the lookup is not checked for null.
std::vector<Vec3> vertices(ToolDriver& d, model::ObjectId id) {
    std::vector<Vec3> out;
    for (const auto& v : model::find_design_object(d.design(), id)->get_if<model::DesignObject::Polyline>()->verts)
        out.push_back(v.pos);
    return out;
}

// Preview and apply take the same payload and differ in the kind alone: SetMoveTranslation shows
// the delta and MoveSelection records it.
c::Command translation(c::CommandKind kind, double x, double y, double z) {
    return c::Command(kind, c::payload::Translation{x, y, z});
}

TEST(MoveTool, ATypedDeltaMovesLiveAndApplyingRecordsOneUndoStep) {
    ToolDriver d;
    vantric::testing::LogCapture capture("info");
    const auto a = d.add_straight_polyline({{0, 0, 0}, {10, 0, 0}});
    const auto b = d.add_straight_polyline({{0, 5, 0}, {10, 5, 2}});
    d.app().items.selection = {model::item_key(a), model::item_key(b)};
    d.app().tools.active_tool = ToolKind::Move;
    const std::uint64_t before = d.fingerprint();
    ASSERT_TRUE(c::execute_command(d.app(), translation(c::CommandKind::SetMoveTranslation, 1, 0, 0)));
    EXPECT_EQ(vertices(d, a), (std::vector<Vec3>{{1, 0, 0}, {11, 0, 0}})) << "live";
    // The new delta replaces the first one. The start of b goes from (0, 5, 0) to (1, 7, 3);
    // adding to the earlier preview would put its x at 2.
    ASSERT_TRUE(c::execute_command(d.app(), translation(c::CommandKind::SetMoveTranslation, 1, 2, 3)));
    EXPECT_EQ(vertices(d, b), (std::vector<Vec3>{{1, 7, 3}, {11, 7, 5}})) << "from the originals, never cumulative";
    EXPECT_TRUE(d.app().edit_history.undo().empty()) << "nothing is recorded while previewing";
    // The objects already stand at the previewed place, so applying the same delta must record the
    // move without shifting them a second time.
    ASSERT_TRUE(c::execute_command(d.app(), translation(c::CommandKind::MoveSelection, 1, 2, 3)));
    EXPECT_EQ(d.app().edit_history.undo().size(), 1u);
    EXPECT_FALSE(d.app().tools.pending_move);
    EXPECT_EQ(capture.lines_containing("\"message\":\"Applied move delta ([1, 2, 3]) to 2 object(s)\"").size(), 1u);
    const std::uint64_t moved = d.fingerprint();
    // The modifier stays down for both keys: Z undoes the move of the two objects as one step, and
    // Y brings it back.
    d.modifiers(false, true);
    d.key(platform::window::KeyCode::KeyZ);
    EXPECT_EQ(d.fingerprint(), before);
    d.key(platform::window::KeyCode::KeyY);
    EXPECT_EQ(d.fingerprint(), moved);

    // A zero delta records nothing; a delta that is not finite is refused and moves nothing.
    d.app().items.selection = {model::item_key(a)};
    d.app().tools.active_tool = ToolKind::Move;
    ASSERT_TRUE(c::execute_command(d.app(), translation(c::CommandKind::MoveSelection, 0, 0, 0)));
    EXPECT_EQ(d.app().edit_history.undo().size(), 1u);
    // The commands still return success for such values, so the refusal has to be read from the
    // unchanged fingerprint and history. Both the preview and the apply path are tried.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        ASSERT_TRUE(c::execute_command(d.app(), translation(c::CommandKind::SetMoveTranslation, bad, 0, 0)));
        ASSERT_TRUE(c::execute_command(d.app(), translation(c::CommandKind::MoveSelection, 0, bad, 0)));
        EXPECT_EQ(d.fingerprint(), moved);
        EXPECT_EQ(d.app().edit_history.undo().size(), 1u);
    }
    // A finite delta whose result overflows is not stored either: the second of these two would.
    ASSERT_TRUE(c::execute_command(d.app(), translation(c::CommandKind::MoveSelection, 1.7e308, 0, 0)));
    // A double ends near 1.8e308. One move by 1.7e308 still fits and is recorded, but a second
    // would give 3.4e308, which is infinity, so the object must stay where the first one left it.
    const std::uint64_t far = d.fingerprint();
    ASSERT_NE(far, moved);
    ASSERT_TRUE(c::execute_command(d.app(), translation(c::CommandKind::MoveSelection, 1.7e308, 0, 0)));
    EXPECT_EQ(d.fingerprint(), far);
    EXPECT_EQ(d.app().edit_history.undo().size(), 2u);
    EXPECT_TRUE(std::isfinite(vertices(d, a)[1].x));
    EXPECT_FALSE(capture.lines_containing("not finite").empty());
}

// Presses a handle at a pixel offset from the gizmo's centre and drags by a further offset.
void drag_handle(ToolDriver& d, std::array<double, 2> grab, std::array<double, 2> by) {
    // Offsets are measured from the gizmo's centre on screen, so the object must be selected and
    // the move tool active beforehand. The centre is read once, before the drag moves the gizmo
    // along with the object.
    const auto g = move_gizmo_layout(d.app());
    ASSERT_TRUE(g.present && g.pivot.present);
    // Pixel y grows downwards, so a negative offset points up the screen and towards positive Y in
    // the design.
    const double x = g.pivot.x + grab[0], y = g.pivot.y + grab[1];
    // The pointer has to be over the handle before the press, because the press decides which
    // handle is dragged.
    d.move_to_pixel(x, y);
    d.press();
    ASSERT_TRUE(d.app().tools.move_tool.drag) << "the press hit a handle";
    d.move_to_pixel(x + by[0], y + by[1]);
    d.release();
}

TEST(MoveTool, AxisAndPlaneDragsMoveByScreenPixelsOverPixelsPerMetre) {
    struct Case {
        std::array<double, 2> grab, by;
        Vec3 delta;
        const char* why;
    };
    // Axes 80 px long, 3 px a metre; the XY handle sits 0.8 of the way out along the diagonal.
    const double diagonal = 0.8 * 80.0 / std::sqrt(2.0);
    // Deltas are pixels divided by 3. Dragging the X handle by (30, 7) gives 10 m and drops the 7,
    // and dragging Y by (2, -15) gives 5 m upwards and drops the 2.
    const Case cases[] = {
        {{40, 0}, {30, 7}, {10, 0, 0}, "X: only the pixels along the axis count"},
        {{0, -40}, {2, -15}, {0, 5, 0}, "Y points up the screen"},
        {{diagonal, -diagonal}, {30, -15}, {10, 5, 0}, "the XY plane takes both"},
    };
    for (const auto& k : cases) {
        ToolDriver d;
        const auto a = d.add_straight_polyline({{0, 0, 0}, {10, 0, 0}});
        d.app().items.selection = {model::item_key(a)};
        d.app().tools.active_tool = ToolKind::Move;
        drag_handle(d, k.grab, k.by);
        EXPECT_FALSE(d.app().tools.move_tool.drag) << "the release ends the drag";
        const auto v = vertices(d, a);
        EXPECT_NEAR(v[0].x, k.delta.x, 1e-6) << k.why;
        EXPECT_NEAR(v[0].y, k.delta.y, 1e-6) << k.why;
        // The far end must shift by the same amount, which tells a move of the whole line from one
        // that stretches it.
        EXPECT_NEAR(v[1].x, 10 + k.delta.x, 1e-6) << k.why;
        EXPECT_TRUE(d.app().tools.pending_move) << "the move waits to be applied";
        d.key(platform::window::KeyCode::Enter);
        EXPECT_EQ(d.app().tools.active_tool, ToolKind::None) << "Enter applies and leaves the tool";
        EXPECT_EQ(d.app().edit_history.undo().size(), 1u);
        // The drag had already changed the stored vertices, so Enter must turn that state into an
        // undo step and not add the delta again.
        EXPECT_NEAR(vertices(d, a)[0].x, k.delta.x, 1e-6) << "applying moves nothing again";
    }
}

TEST(MoveTool, AClickedVertexMovesAloneAndTheCurveMovesTheWholeLine) {
    ToolDriver d;
    const auto a = d.add_straight_polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}});
    d.app().tools.active_tool = ToolKind::Move;
    // Nothing is selected yet: the click both picks the vertex and selects its polyline, which is
    // what brings up the gizmo for the drag.
    d.click({20, 20, 0});
    ASSERT_TRUE(d.app().tools.move_tool.pick);
    EXPECT_EQ(d.app().tools.move_tool.pick->hit_kind, 0);
    EXPECT_EQ(d.app().tools.move_tool.pick->vertex, 2u);
    EXPECT_EQ(d.app().items.selection, ItemKeySet{model::item_key(a)});
    drag_handle(d, {40, 0}, {15, 0});
    // 15 px make 5 m, so the picked corner goes from x = 20 to 25 while the other two vertices
    // stay.
    EXPECT_EQ(vertices(d, a), (std::vector<Vec3>{{0, 0, 0}, {20, 0, 0}, {25, 20, 0}}));
    d.key(platform::window::KeyCode::Enter);

    // Enter left the tool, so it has to be chosen again before the next pick.
    d.app().tools.active_tool = ToolKind::Move;
    d.click({10, 0, 0});  // the curve between the first two vertices
    ASSERT_TRUE(d.app().tools.move_tool.pick);
    EXPECT_EQ(d.app().tools.move_tool.pick->hit_kind, 1);
    drag_handle(d, {0, -40}, {0, -30});
    // 30 px upwards make 10 m. All three vertices rise by it, including the corner moved before,
    // which goes from y = 20 to 30.
    EXPECT_EQ(vertices(d, a), (std::vector<Vec3>{{0, 10, 0}, {20, 10, 0}, {25, 30, 0}}));
}

TEST(MoveTool, APendingMoveIsPutBackByAnotherToolEscapeUndoAndSavedWithTheFileFirst) {
    struct Case {
        std::function<void(ToolDriver&)> end;
        bool recorded;
        const char* why;
    };
    // In the first case choosing a tool is followed by synchronise_move, standing in for the end
    // of the frame, where the move is put back. The last case alone keeps the move.
    const Case cases[] = {
        {[](ToolDriver& d) { select_tool(d.app(), ToolKind::Point); synchronise_move(d.app()); }, false,
         "another tool, at the end of the frame"},
        {[](ToolDriver& d) { d.key(platform::window::KeyCode::Escape); }, false, "Escape"},
        {[](ToolDriver& d) { d.move_to({90, 90, 0}); d.right_click(); }, false, "a right click"},
        {[](ToolDriver& d) { ASSERT_TRUE(c::execute_command(d.app(), c::Command(c::CommandKind::CancelMoveSelection))); },
         false, "Cancel"},
        {[](ToolDriver& d) { d.modifiers(false, true); d.key(platform::window::KeyCode::KeyZ); }, false, "undo"},
        {[](ToolDriver& d) { commit_pending_move(d.app()); }, true, "a file operation records it first"},
    };
    for (const auto& k : cases) {
        ToolDriver d;
        const auto a = d.add_straight_polyline({{0, 0, 0}, {10, 0, 0}});
        const auto locked = d.add_straight_polyline({{0, 50, 0}, {10, 50, 0}});
        d.app().items.locked_items.insert(model::item_key(locked));
        // The locked object is deliberately part of the selection, so it is the lock that keeps it
        // in place and not its absence from the selection.
        d.app().items.selection = {model::item_key(a), model::item_key(locked)};
        d.app().tools.active_tool = ToolKind::Move;
        const std::uint64_t before = d.fingerprint();
        ASSERT_TRUE(c::execute_command(d.app(), translation(c::CommandKind::SetMoveTranslation, 4, 0, 0)));
        EXPECT_EQ(vertices(d, locked)[0].x, 0.0) << "a locked object is not moved";
        // The preview must really have changed the store, or finding the old fingerprint
        // afterwards would say nothing about putting it back.
        ASSERT_NE(d.fingerprint(), before);
        k.end(d);
        EXPECT_FALSE(d.app().tools.pending_move) << k.why;
        if (k.recorded) {
            // The value is 4 and not 8: recording the pending move must not apply its delta on top
            // of the preview.
            EXPECT_EQ(vertices(d, a)[0].x, 4.0) << k.why;
            EXPECT_EQ(d.app().edit_history.undo().size(), 1u) << k.why;
        } else {
            EXPECT_EQ(d.fingerprint(), before) << k.why;
            EXPECT_TRUE(d.app().edit_history.undo().empty()) << k.why;
        }
    }
}

TEST(MoveTool, APlaneSeenEdgeOnCannotBeDragged) {
    ToolDriver d;
    const auto a = d.add_straight_polyline({{0, 0, 0}, {10, 0, 0}});
    d.app().items.selection = {model::item_key(a)};
    d.app().tools.active_tool = ToolKind::Move;
    // From straight above, the XZ plane's handles shrink to a line: its drag is refused.
    begin_move_plane_drag(d.app(), 1, {1, 0, 0}, {0, 0, 1}, 400, 300);
    EXPECT_FALSE(d.app().tools.move_tool.drag);
    // The same pixel with the X and Y axes, a plane that faces the view, does start a drag, so the
    // refusal above came from the plane and not from the selection or the position.
    begin_move_plane_drag(d.app(), 0, {1, 0, 0}, {0, 1, 0}, 400, 300);
    EXPECT_TRUE(d.app().tools.move_tool.drag);
}

}  // namespace
}  // namespace vantric::app
