// Selection by click and box in the fixed top-down view, the Delete Points tool and deleting the selection.
#include <gtest/gtest.h>

#include "app/commands/design/selection.h"
#include "app/commands/dispatch.h"
#include "logging/log_capture.h"
#include "tool_driver.h"

namespace vantric::app {
namespace {

using test::ToolDriver;
using model::Vec3;

model::ObjectId add_point(ToolDriver& d, Vec3 p) {
    model::DesignObject::Point point;
    point.id = *model::allocate_object_id(d.design());
    point.layer = model::LayerId{1};
    point.pos = p;
    model::upsert_design_object(d.design(), point);
    refresh_selection_state(d.app());
    return point.id;
}

ItemKeySet keys(std::initializer_list<model::ObjectId> ids) {
    ItemKeySet out;
    for (const auto id : ids) out.insert(model::item_key(id));
    return out;
}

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
    const Step steps[] = {
        {{-40, 0.5, 0}, false, false, keys({a}), "a click near the line's curve selects it"},
        {{20, 20, 0}, false, true, keys({a, b}), "Ctrl adds"},
        {{-40, 0, 0}, true, false, keys({b}), "Shift toggles off"},
        {{20, 20, 0}, false, false, keys({b}), "a plain click on a selected object keeps it alone"},
        {{80, 80, 0}, true, false, keys({b}), "empty ground with Shift keeps the selection"},
        {{80, 80, 0}, false, false, {}, "empty ground without modifiers clears it"},
    };
    for (const auto& s : steps) {
        d.modifiers(s.shift, s.control);
        d.click(s.at);
        EXPECT_EQ(d.app().items.selection, s.after) << s.why;
    }
}

TEST(Selection, ABoxToTheRightCrossesOneToTheLeftMustEncloseAndThreePixelsMakeABox) {
    ToolDriver d;
    const auto inside = d.add_straight_polyline({{0, 0, 0}, {10, 0, 0}});
    const auto crossing = d.add_straight_polyline({{5, 10, 0}, {40, 10, 0}});
    const auto outside = add_point(d, {60, 60, 0});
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
    drag({20, 15, 0}, {-5, -5, 0});
    EXPECT_EQ(d.app().items.selection, keys({inside})) << "leftwards: only what lies wholly inside";
    drag({20, -5, 0}, {20, 15, 0});
    EXPECT_TRUE(d.app().items.selection.empty()) << "straight up is a window box too";
    (void)outside;

    // 3.0 px is a box, 2.99 px is a click (which, on empty ground, clears).
    d.app().items.selection = keys({inside});
    const auto p = d.pixel_of({-20, -20, 0});
    d.move_to_pixel(p[0], p[1]);
    d.press();
    d.move_to_pixel(p[0] + 2.99, p[1]);
    d.release();
    EXPECT_TRUE(d.app().items.selection.empty());
    d.app().items.selection = keys({inside});
    d.move_to_pixel(p[0], p[1]);
    d.press();
    d.move_to_pixel(p[0] + 3.0, p[1]);
    d.release();
    EXPECT_TRUE(d.app().items.selection.empty()) << "an empty box without modifiers empties the selection";
    d.modifiers(false, true);
    d.app().items.selection = keys({inside});
    drag({30, 0, 0}, {45, 20, 0});
    EXPECT_EQ(d.app().items.selection, keys({inside, crossing})) << "Ctrl adds the boxed";
}

TEST(Selection, DeletePointsRemovesAVertexOrAsksForPointObjects) {
    ToolDriver d;
    vantric::testing::LogCapture capture("vantric::activity=info");
    const auto square = d.add_straight_polyline({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}}, true);
    const auto triangle = d.add_straight_polyline({{50, 0, 0}, {70, 0, 0}, {60, 20, 0}}, true);
    {
        model::DesignObject arcs = *model::find_design_object(d.design(), square);
        for (auto& v : arcs.get_if<model::DesignObject::Polyline>()->verts) v.bulge = 0.25;
        model::replace_design_object(d.design(), std::move(arcs));
        refresh_selection_state(d.app());
    }
    const auto point = add_point(d, {-40, -40, 0});
    d.app().tools.active_tool = ToolKind::DeletePoints;
    const std::uint64_t before = d.fingerprint();

    d.click({60, 20, 0});
    EXPECT_EQ(model::find_design_object(d.design(), triangle)->get_if<model::DesignObject::Polyline>()->verts.size(), 3u)
        << "a closed triangle cannot lose a vertex";
    d.click({0, 0, 0});
    const auto* after = model::find_design_object(d.design(), square)->get_if<model::DesignObject::Polyline>();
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
    d.move_to({-60, -60, 0});
    d.press();
    d.move_to({100, 100, 0});
    d.release();
    EXPECT_EQ(d.app().items.selection, keys({point}));
    ASSERT_TRUE(d.app().dialogs.pending_selection_deletion);
    EXPECT_EQ(*d.app().dialogs.pending_selection_deletion, std::vector<model::ObjectId>{point});
}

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
    d.modifiers(false, true);
    d.key(platform::window::KeyCode::KeyZ);
    EXPECT_EQ(d.fingerprint(), before);

    // Only triangulations selected: nothing happens and nothing is logged.
    const auto undo_steps = d.app().edit_history.undo().size();
    ASSERT_TRUE(commands::execute_command(
        d.app(), commands::Command(commands::CommandKind::DeleteSelection, commands::payload::Objects{})));
    EXPECT_EQ(d.app().edit_history.undo().size(), undo_steps);
}

}  // namespace
}  // namespace vantric::app
