// Selection by click and box in the fixed top-down view, the Delete Points tool and deleting the selection.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "app/commands/design/selection.h"
#include "app/commands/dialogs/dialog_commands.h"
#include "app/commands/dispatch.h"
#include "logging/log_capture.h"
#include "tool_driver.h"

namespace vantric::app {
namespace {

using test::ToolDriver;
using model::Vec3;

// Writes the point straight into the design without handing over the edit history, so the setup
// adds no undo step. The selection state is refreshed afterwards because the design was changed
// behind the commands' back.
model::ObjectId add_point(ToolDriver& d, Vec3 p) {
    model::DesignObject::Point point;
    point.id = *model::allocate_object_id(d.design());
    point.layer = model::LayerId{1};
    point.pos = p;
    model::upsert_design_object(d.design(), point);
    refresh_selection_state(d.app());
    return point.id;
}

// The result is a set, so the order in which a test names the ids does not matter.
ItemKeySet keys(std::initializer_list<model::ObjectId> ids) {
    ItemKeySet out;
    for (const auto id : ids) out.insert(model::item_key(id));
    return out;
}

// The steps share one driver and each starts from the selection the previous one left, so they
// cannot be reordered or dropped singly. For example, Shift removes the line in step three only
// because Ctrl had kept it in step two.
TEST(Selection, ClicksReplaceAddOrToggleAndEmptyGroundClears) {
    ToolDriver d;
    const auto a = d.add_straight_polyline({{-50, 0, 0}, {-30, 0, 0}});
    const auto b = add_point(d, {20, 20, 0});
    struct Step {
        Vec3 at;
        bool shift, control;
        ItemKeySet after;
        const char* why;
    };
    // The first click is 0.5 m off the line, which at 3 pixels a metre is 1.5 pixels, and it still
    // counts as a hit.
    const Step steps[] = {
        {{-40, 0.5, 0}, false, false, keys({a}), "a click near the line's curve selects it"},
        {{20, 20, 0}, false, true, keys({a, b}), "Ctrl adds"},
        {{-40, 0, 0}, true, false, keys({b}), "Shift toggles off"},
        {{20, 20, 0}, false, false, keys({b}), "a plain click on a selected object keeps it alone"},
        {{80, 80, 0}, true, false, keys({b}), "empty ground with Shift keeps the selection"},
        {{80, 80, 0}, false, false, {}, "empty ground without modifiers clears it"},
    };
    for (const auto& s : steps) {
        // Modifiers stay as last set until changed, so each step sets both before it clicks.
        d.modifiers(s.shift, s.control);
        d.click(s.at);
        EXPECT_EQ(d.app().items.selection, s.after) << s.why;
    }
}

// The horizontal direction of the drag picks the rule. The same rectangle, x from -5 to 20 and y
// from -5 to 15, is drawn both ways, so a difference in the result comes from the direction alone.
TEST(Selection, ABoxToTheRightCrossesOneToTheLeftMustEncloseAndThreePixelsMakeABox) {
    ToolDriver d;
    const auto inside = d.add_straight_polyline({{0, 0, 0}, {10, 0, 0}});
    const auto crossing = d.add_straight_polyline({{5, 10, 0}, {40, 10, 0}});
    const auto outside = add_point(d, {60, 60, 0});
    // Lies within both boxes at (5, 5) but is missing from the expected sets, because a locked
    // object is not picked.
    const auto locked = add_point(d, {5, 5, 0});
    d.app().items.locked_items.insert(model::item_key(locked));
    const auto drag = [&](Vec3 from, Vec3 to) {
        d.move_to(from);
        d.press();
        d.move_to(to);
        d.release();
    };
    drag({-5, -5, 0}, {20, 15, 0});
    EXPECT_EQ(d.app().items.selection, keys({inside, crossing})) << "rightwards: what the box touches";
    // The second line runs on to x = 40, beyond the box edge at 20, so it drops out when the box
    // must enclose.
    drag({20, 15, 0}, {-5, -5, 0});
    EXPECT_EQ(d.app().items.selection, keys({inside})) << "leftwards: only what lies wholly inside";
    // With equal x at both ends the box has no width and counts as enclosing. The line at y = 10
    // passes through x = 20, so a crossing box would have selected it.
    drag({20, -5, 0}, {20, 15, 0});
    EXPECT_TRUE(d.app().items.selection.empty()) << "straight up is a window box too";
    (void)outside;

    // 3.0 px is a box, 2.99 px is a click (which, on empty ground, clears).
    d.app().items.selection = keys({inside});
    // This is bare ground at pixel (340, 360), so neither the click nor the tiny box meets an
    // object.
    const auto p = d.pixel_of({-20, -20, 0});
    d.move_to_pixel(p[0], p[1]);
    d.press();
    d.move_to_pixel(p[0] + 2.99, p[1]);
    d.release();
    EXPECT_TRUE(d.app().items.selection.empty());
    // The click just before emptied the selection; it is filled again so that the next release has
    // something to clear.
    d.app().items.selection = keys({inside});
    d.move_to_pixel(p[0], p[1]);
    d.press();
    d.move_to_pixel(p[0] + 3.0, p[1]);
    d.release();
    EXPECT_TRUE(d.app().items.selection.empty()) << "an empty box without modifiers empties the selection";
    d.modifiers(false, true);
    d.app().items.selection = keys({inside});
    // Rightwards, so crossing: the line's end at (40, 10) lies in the box, while the first line,
    // ending at x = 10, lies outside and stays selected only through Ctrl.
    drag({30, 0, 0}, {45, 20, 0});
    EXPECT_EQ(d.app().items.selection, keys({inside, crossing})) << "Ctrl adds the boxed";
}

// One tool with two behaviours: a click takes a vertex off a polyline at once, while a box gathers
// point objects and leaves the deletion to a confirmation.
TEST(Selection, DeletePointsRemovesAVertexOrAsksForPointObjects) {
    ToolDriver d;
    vantric::testing::LogCapture capture("vantric::activity=info");
    const auto square = d.add_straight_polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}}, true);
    const auto triangle = d.add_straight_polyline({{50, 0, 0}, {70, 0, 0}, {60, 20, 0}}, true);
    {
        // Edits a copy and hands it back through replace_design_object, then refreshes, so that
        // the picking state matches the arcs.
        model::DesignObject arcs = *model::find_design_object(d.design(), square);
        // Giving every segment the same bulge lets the later checks tell which one was
        // straightened.
        for (auto& v : arcs.get_if<model::DesignObject::Polyline>()->verts) v.bulge = 0.25;
        model::replace_design_object(d.design(), std::move(arcs));
        refresh_selection_state(d.app());
    }
    const auto point = add_point(d, {-40, -40, 0});
    d.app().tools.active_tool = ToolKind::DeletePoints;
    // Taken once the setup is done. A single undo has to lead back to this value, which also shows
    // that the refused click on the triangle altered nothing.
    const std::uint64_t before = d.fingerprint();

    // A closed polyline needs three vertices, so the triangle is already at its minimum and the
    // click on its top corner is refused.
    d.click({60, 20, 0});
    EXPECT_EQ(model::find_design_object(d.design(), triangle)->get_if<model::DesignObject::Polyline>()->verts.size(), 3u)
        << "a closed triangle cannot lose a vertex";
    // Removing vertex 0 shifts the others down: (20, 0) becomes index 0 and (0, 20), formerly 3,
    // becomes index 2. The bulge at (0, 20) shaped the arc to the removed corner, so it must
    // become 0, while the untouched arcs keep 0.25.
    d.click({0, 0, 0});
    const auto* after = model::find_design_object(d.design(), square)->get_if<model::DesignObject::Polyline>();
    // An ASSERT, since the next checks index the vertices and must not run on a shorter list.
    ASSERT_EQ(after->verts.size(), 3u);
    EXPECT_EQ(after->verts[0].pos, (Vec3{20, 0, 0}));
    EXPECT_EQ(after->verts[2].bulge, 0.0) << "the vertex before the removed one (wrapping) is straightened";
    EXPECT_EQ(after->verts[0].bulge, 0.25);
    EXPECT_TRUE(after->closed);
    EXPECT_EQ(d.app().items.selection, keys({square}));
    EXPECT_EQ(capture.lines_containing(fmt::format("\"message\":\"Deleted vertex 0 from polyline {}\"", square)).size(), 1u);
    d.modifiers(false, true);
    d.key(platform::window::KeyCode::KeyZ);
    EXPECT_EQ(d.fingerprint(), before);
    d.modifiers(false, false);

    // A box selects only point objects, then asks.
    d.app().tools.active_tool = ToolKind::DeletePoints;
    // The box surrounds both polylines as well, so the selection of the single point shows that
    // they are filtered out.
    d.move_to({-60, -60, 0});
    d.press();
    d.move_to({100, 100, 0});
    d.release();
    EXPECT_EQ(d.app().items.selection, keys({point}));
    // The release stores the ids for the question to the user. The pointer is asserted first
    // because the next line dereferences it.
    ASSERT_TRUE(d.app().dialogs.pending_selection_deletion);
    EXPECT_EQ(*d.app().dialogs.pending_selection_deletion, std::vector<model::ObjectId>{point});
}

// The command works on the ids in its payload; nothing is selected in this test. The locked id is
// skipped without failing the command, so three ids give a logged count of 2.
TEST(Selection, DeletingTheSelectionKeepsLockedObjectsAndUndoBringsTheRestBack) {
    ToolDriver d;
    vantric::testing::LogCapture capture("vantric::activity=info");
    const auto a = add_point(d, {0, 0, 0});
    const auto b = add_point(d, {1, 0, 0});
    const auto locked = add_point(d, {2, 0, 0});
    d.app().items.locked_items.insert(model::item_key(locked));
    const std::uint64_t before = d.fingerprint();
    ASSERT_TRUE(commands::execute_command(
        d.app(), commands::Command(commands::CommandKind::DeleteSelection, commands::payload::Objects{{a, b, locked}})));
    EXPECT_FALSE(model::find_design_object(d.design(), a));
    EXPECT_FALSE(model::find_design_object(d.design(), b));
    EXPECT_TRUE(model::find_design_object(d.design(), locked));
    EXPECT_EQ(capture.lines_containing("\"message\":\"Deleted 2 selected object(s)\"").size(), 1u);
    // One Ctrl+Z restores both points, so the two deletions have to be recorded as a single step.
    d.modifiers(false, true);
    d.key(platform::window::KeyCode::KeyZ);
    EXPECT_EQ(d.fingerprint(), before);

    // Only triangulations selected: nothing happens and nothing is logged.
    const auto undo_steps = d.app().edit_history.undo().size();
    // An empty list is a success, not an error, and it must not leave an empty step on the undo
    // stack.
    ASSERT_TRUE(commands::execute_command(
        d.app(), commands::Command(commands::CommandKind::DeleteSelection, commands::payload::Objects{})));
    EXPECT_EQ(d.app().edit_history.undo().size(), undo_steps);
}

// Opening also starts a new, empty list, which the tests below rely on between boxes.
void open_create_triangulation(ToolDriver& d) {
    ASSERT_TRUE(commands::execute_command(
        d.app(), commands::Command(commands::CommandKind::OpenCreateTriangulationDialog, commands::payload::None{})));
}

// Returns a copy, so a result is a snapshot that later clicks do not change.
std::vector<model::ObjectId> collected(ToolDriver& d) { return d.app().dialogs.create_triangulation.objects; }

// Drops the order of the list, since the selection is a set; the order is checked on the vector
// itself.
ItemKeySet keys_of(const std::vector<model::ObjectId>& ids) {
    ItemKeySet out;
    for (const auto id : ids) out.insert(model::item_key(id));
    return out;
}

// Takes window pixels rather than metres, so fractions such as 2.99 reach the click threshold
// exactly. Whatever modifiers were set before stay in force during the drag.
void drag_pixels(ToolDriver& d, std::array<double, 2> from, std::array<double, 2> to) {
    d.move_to_pixel(from[0], from[1]);
    d.press();
    d.move_to_pixel(to[0], to[1]);
    d.release();
}

// With no tool, a press on a design object that is already selected and a drag past the click's 3 pixels
// move it with the cursor in the plane of the pressed point, as one undo step; a press that does not go that
// far still selects. A press on an unselected object, or with Shift, does not drag.
TEST(DrawingDrag, APressOnASelectedObjectAndADragMoveItAsOneUndoStep) {
    ToolDriver d;
    // The heights 5 and 2 differ from the ground at 0, so a drag computed in the ground plane
    // instead of the pressed point's would show up in z.
    const auto line = d.add_straight_polyline({{0, 0, 5}, {30, 0, 5}, {30, 20, 5}});
    const auto point = add_point(d, {-40, -40, 2});
    const auto other = d.add_straight_polyline({{-60, 40, 0}, {-20, 40, 0}});
    // Stands for the whole object by a single position, the first vertex for a polyline. It
    // handles these two kinds and no others.
    const auto position_of = [&](model::ObjectId id) {
        const auto* object = model::find_design_object(d.design(), id);
        if (const auto* p = object->get_if<model::DesignObject::Point>()) return p->pos;
        return object->get_if<model::DesignObject::Polyline>()->verts.front().pos;
    };
    struct Case {
        model::ObjectId id;
        Vec3 grip;  // a point on the object
    };
    // The line is gripped at (15, 0, 5), the middle of a segment, so the object must move by the
    // cursor's offset rather than jump to the cursor.
    for (const Case c : {Case{line, {15, 0, 5}}, Case{point, {-40, -40, 2}}}) {
        SCOPED_TRACE(c.id.value);
        const Vec3 start = position_of(c.id);
        // The object must be selected before the next press, since a press on an unselected one
        // does not drag.
        d.click(c.grip);
        ASSERT_EQ(d.app().items.selection, keys({c.id}));
        // Both baselines are read after the selecting click, so that only the press and the drag
        // are measured.
        const std::size_t steps = d.app().edit_history.undo().size();
        const std::uint64_t before = d.fingerprint();

        // A press that moves 2 pixels is a click: the object stays and stays selected.
        const auto px = d.pixel_of(c.grip);
        d.move_to_pixel(px[0], px[1]);
        d.press();
        // The diagonal of 2 by 2 pixels is about 2.83, still under the 3 at which a drag begins.
        d.move_to_pixel(px[0] + 2, px[1] - 2);
        d.release();
        EXPECT_EQ(d.fingerprint(), before);
        EXPECT_EQ(d.app().edit_history.undo().size(), steps);
        EXPECT_EQ(d.app().items.selection, keys({c.id}));

        // A drag: the object follows the cursor all the way, then one undo step takes it back.
        d.move_to(c.grip);
        d.press();
        d.move_to(c.grip + Vec3{3, 1, 0});
        // Offsets count from where the press began, not from the previous move: after 3 and then
        // 10 the line's first vertex is at x = 10, not 13, and after the last move it is at -20.
        d.move_to(c.grip + Vec3{10, 10, 0});
        EXPECT_NEAR(position_of(c.id).x, start.x + 10, 1e-9) << "moving while the button is held";
        d.move_to(c.grip + Vec3{-20, 30, 0});
        d.release();
        const Vec3 moved = position_of(c.id);
        EXPECT_NEAR(moved.x, start.x - 20, 1e-9);
        EXPECT_NEAR(moved.y, start.y + 30, 1e-9);
        EXPECT_EQ(moved.z, start.z) << "in the plane of the pressed point";
        // Three moves were made with the button held, yet the history may grow by one only, or
        // Ctrl+Z would take the object back piece by piece.
        EXPECT_EQ(d.app().edit_history.undo().size(), steps + 1) << "one step for the whole drag";
        EXPECT_EQ(d.app().items.selection, keys({c.id}));
        const std::uint64_t after = d.fingerprint();
        // Ctrl stays held for both Z and Y and is released at the end of the pass; otherwise the
        // next case's click would add to the selection instead of replacing it.
        d.modifiers(false, true);
        d.key(platform::window::KeyCode::KeyZ);
        EXPECT_EQ(d.fingerprint(), before);
        d.key(platform::window::KeyCode::KeyY);
        EXPECT_EQ(d.fingerprint(), after);
        d.modifiers(false, false);
    }

    // An unselected object is selected by the press, not dragged; Shift on a selected one toggles it off.
    const std::uint64_t before = d.fingerprint();
    // The order matters: the plain pass leaves the object selected, and the Shift pass needs it
    // selected to toggle it off. The 30 m travel is 90 pixels, far beyond a click, so an unmoved
    // design means that no drag began.
    for (const bool shift : {false, true}) {
        d.modifiers(shift, false);
        d.move_to({-40, 40, 0});
        d.press();
        d.move_to({-40, 10, 0});
        d.release();
        EXPECT_EQ(d.fingerprint(), before) << (shift ? "shift" : "plain");
        EXPECT_EQ(d.app().items.selection, shift ? ItemKeySet{} : keys({other}));
    }
    d.modifiers(false, false);
}

// The objects cover each reason for being taken or left: usable open and closed lines, one
// reaching out of the box, too few vertices, a point, a text, a locked line and one far away.
TEST(CreateTriangulationCollection, ABoxAppendsTheUsablePolylinesInItAndAClickTogglesOne) {
    ToolDriver d;
    const auto listed = d.add_straight_polyline({{0, 0, 0}, {10, 0, 0}});
    // Its ends lie at heights 5 and -5, which the top-down box must ignore.
    const auto open = d.add_straight_polyline({{0, 10, 5}, {10, 10, -5}});
    const auto triangle = d.add_straight_polyline({{20, 0, 0}, {30, 0, 0}, {25, 10, 0}}, true);
    const auto crossing = d.add_straight_polyline({{40, 20, 0}, {80, 20, 0}});
    const auto lone_vertex = d.add_straight_polyline({{5, 20, 0}});
    // Two vertices are enough for an open polyline but not for a closed one, which needs three.
    const auto closed_pair = d.add_straight_polyline({{15, 15, 0}, {18, 15, 0}}, true);
    const auto point = add_point(d, {12, 5, 0});
    model::DesignObject::Text label;
    label.id = *model::allocate_object_id(d.design());
    label.layer = model::LayerId{1};
    label.pos = {12, 12, 0};
    label.content = "Pad";
    label.height = 2;
    model::upsert_design_object(d.design(), label);
    const auto locked = d.add_straight_polyline({{30, 15, 0}, {35, 15, 0}});
    // The lock is written directly into both sets, as the lock command would leave them.
    d.app().items.explicitly_locked_items.insert(model::item_key(locked));
    d.app().items.locked_items.insert(model::item_key(locked));
    const auto outside = d.add_straight_polyline({{60, -40, 0}, {70, -40, 0}});
    // Has to follow the text and the locks, which were put in without a command.
    refresh_selection_state(d.app());
    (void)lone_vertex, (void)closed_pair, (void)point, (void)outside;

    open_create_triangulation(d);
    d.click({5, 0, 0});
    ASSERT_EQ(collected(d), std::vector{listed}) << "a click collects the polyline under the cursor";

    // Rightwards from (-5, -5) to (45, 25): a crossing box. Shift changes nothing in the collection: the box
    // only appends, in store order, what is not listed yet.
    d.modifiers(true, false);
    d.move_to({-5, -5, 0});
    d.press();
    d.move_to({45, 25, 0});
    // A reference, so the check after the release sees the live overlay and not a copy from the
    // middle of the drag.
    const auto& overlays = d.app().tools.overlays;
    ASSERT_TRUE(overlays.marquee_start && overlays.marquee_current) << "the rubber band is drawn during the drag";
    EXPECT_EQ((*overlays.marquee_current)[0], float(d.pixel_of({45, 25, 0})[0]));
    d.release();
    EXPECT_FALSE(overlays.marquee_start) << "the rubber band goes with the button";
    // The clicked line stays first, then the others follow in the order they were created. The
    // last one is included although it runs on to x = 80, because a crossing box needs only a part
    // of it.
    EXPECT_EQ(collected(d), (std::vector{listed, open, triangle, crossing}));
    EXPECT_EQ(d.app().items.selection, keys_of(collected(d))) << "the collected objects are the selection";
    d.modifiers(false, false);

    // The same box again adds nothing twice.
    drag_pixels(d, d.pixel_of({-5, -5, 0}), d.pixel_of({45, 25, 0}));
    EXPECT_EQ(collected(d).size(), 4u);

    // A drag below 3 px is a click: on a listed polyline it leaves the list and the selection.
    const auto at = d.pixel_of({5, 10, 0});
    drag_pixels(d, at, {at[0] + 2.99, at[1]});
    EXPECT_EQ(collected(d), (std::vector{listed, triangle, crossing}));
    EXPECT_FALSE(d.app().items.selection.contains(model::item_key(open)));
    d.click({12, 5, 0});
    EXPECT_EQ(collected(d).size(), 3u) << "a point object is never collected";

    // Leftwards: a window box takes only what lies wholly inside, after what is listed.
    open_create_triangulation(d);
    d.modifiers(false, true);
    drag_pixels(d, d.pixel_of({45, 25, 0}), d.pixel_of({-5, -5, 0}));
    // Reopening emptied the list, or the line reaching x = 80 would still be in it from before; a
    // window box ending at x = 45 does not take that line.
    EXPECT_EQ(collected(d), (std::vector{listed, open, triangle}));
    EXPECT_EQ(d.app().items.selection, keys_of(collected(d))) << "Ctrl does not box the point or the text";
    d.modifiers(false, false);

    // An empty box keeps the list.
    drag_pixels(d, d.pixel_of({-100, -80, 0}), d.pixel_of({-90, -70, 0}));
    EXPECT_EQ(collected(d).size(), 3u);

    // Closing the dialog in the middle of a drag (Escape, Cancel) ends the box with it.
    d.move_to({45, 25, 0});
    d.press();
    d.move_to({-5, -5, 0});
    // Closing comes between press and release on purpose: the release that follows must not be
    // taken for the end of an ordinary selection box.
    commands::dialogs::close_create_triangulation_dialog(d.app());
    d.release();
    EXPECT_TRUE(d.app().items.selection.empty()) << "the dialog's box selects nothing once the dialog is gone";
    open_create_triangulation(d);

    // Once the dialog is closed the same box selects as usual again.
    commands::dialogs::close_create_triangulation_dialog(d.app());
    // The same box that selected nothing above now picks up the point at (12, 5), which shows that
    // the abandoned drag left nothing behind.
    drag_pixels(d, d.pixel_of({45, 25, 0}), d.pixel_of({-5, -5, 0}));
    EXPECT_TRUE(collected(d).empty());
    EXPECT_TRUE(d.app().items.selection.contains(model::item_key(point)));
}

// Random straight polylines against boxes in the fixed view: the expected ids come from the vertices' window
// pixels (3 px a metre, world origin at pixel (400, 300), y upwards), with the segment test done by orientation.
TEST(CreateTriangulationCollection, RandomBoxesCollectWhatTheGeometrySays) {
    using P = std::array<double, 2>;
    // Window y grows downwards, so a higher point gets a smaller pixel y: (10, 20) becomes (430,
    // 240).
    const auto pixel = [](const Vec3& p) { return P{400.0 + 3.0 * p.x, 300.0 - 3.0 * p.y}; };
    // The edges belong to the box.
    const auto inside = [](const P& p, const P& lo, const P& hi) {
        return p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1];
    };
    // Gives the side of the line from a to b on which c lies, as 1, -1 or 0 when the three are in
    // line.
    const auto orient = [](const P& a, const P& b, const P& c) {
        const double v = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        return (v > 0) - (v < 0);
    };
    // Two segments cross when each has its ends on opposite sides of the other. Mere touching
    // gives 0 and does not count, a case random doubles hardly ever produce.
    const auto cross = [&](const P& a, const P& b, const P& c, const P& e) {
        return orient(a, b, c) * orient(a, b, e) < 0 && orient(c, e, a) * orient(c, e, b) < 0;
    };
    // Summed over the seeds, so that the test cannot pass with boxes that take everything or
    // nothing.
    std::size_t taken = 0, left = 0;
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        // The engine's sequence is fixed by the standard, but the distributions may turn it into
        // other numbers on another standard library, so a failing seed is repeatable only with the
        // same one.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> x(-120, 120), y(-90, 90), z(-50, 50), step(-25, 25);
        ToolDriver d;
        std::vector<std::pair<model::ObjectId, std::vector<Vec3>>> lines;
        std::vector<bool> closed_flags;
        for (int i = 0; i < 60; ++i) {
            // One to five vertices, about a third of them closed, so the lines include some too
            // short to be collected.
            const int count = 1 + int(rng() % 5);
            const bool closed = rng() % 3 == 0;
            // Braces evaluate their elements from left to right, which fixes the order of the
            // draws; a call with parentheses would leave it open.
            std::vector<Vec3> points{{x(rng), y(rng), z(rng)}};
            for (int k = 1; k < count; ++k)
                points.push_back({points.back().x + step(rng), points.back().y + step(rng), z(rng)});
            lines.emplace_back(d.add_straight_polyline(points, closed), points);
            closed_flags.push_back(closed);
        }
        // Doubling the ranges puts the corners between pixels 160 and 640 across and 120 and 480
        // down, wherever the two fall relative to each other.
        const P a{400 + x(rng) * 2, 300 + y(rng) * 2}, b{400 + x(rng) * 2, 300 + y(rng) * 2};
        const P lo{std::min(a[0], b[0]), std::min(a[1], b[1])}, hi{std::max(a[0], b[0]), std::max(a[1], b[1])};
        // Both directions use the same lines and the same rectangle; reopening the dialog in each
        // pass clears what the first one collected.
        for (const bool rightwards : {true, false}) {
            SCOPED_TRACE(rightwards ? "crossing" : "window");
            std::vector<model::ObjectId> expected;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const auto& points = lines[i].second;
                const bool closed = closed_flags[i];
                // Lines too short to be usable must stay out of the result and are left out of
                // both counts too.
                if (points.size() < (closed ? 3u : 2u)) continue;
                std::vector<P> px;
                for (const auto& p : points) px.push_back(pixel(p));
                bool takes;
                if (rightwards) {
                    // A vertex inside settles it. The segment test is still needed for a line that
                    // passes right through with all its vertices outside.
                    takes = std::any_of(px.begin(), px.end(), [&](const P& p) { return inside(p, lo, hi); });
                    const P corners[4] = {lo, {hi[0], lo[1]}, hi, {lo[0], hi[1]}};
                    // A closed line has one segment more, from the last vertex to the first, which
                    // the modulo below provides; for an open one the index stops short of
                    // wrapping.
                    const std::size_t segments = closed ? px.size() : px.size() - 1;
                    for (std::size_t k = 0; k < segments && !takes; ++k)
                        for (int e = 0; e < 4 && !takes; ++e)
                            takes = cross(px[k], px[(k + 1) % px.size()], corners[e], corners[(e + 1) % 4]);
                } else {
                    // Checking the vertices is enough here: a rectangle is convex, so a straight
                    // segment between two points inside it cannot leave it.
                    takes = std::all_of(px.begin(), px.end(), [&](const P& p) { return inside(p, lo, hi); });
                }
                if (takes) expected.push_back(lines[i].first);
                ++(takes ? taken : left);
            }
            open_create_triangulation(d);
            // Starting at the low x makes the drag run rightwards and cross; starting at the high
            // x makes it enclose.
            drag_pixels(d, rightwards ? lo : hi, rightwards ? hi : lo);
            // Compares vectors, so the order counts as well: the lines are expected in the order
            // in which they were created.
            EXPECT_EQ(collected(d), expected);
            EXPECT_EQ(d.app().items.selection, keys_of(expected));
        }
    }
    EXPECT_GT(taken, 10u) << "the boxes take some lines";
    EXPECT_GT(left, 20u) << "and leave some";
}

}  // namespace
}  // namespace vantric::app
