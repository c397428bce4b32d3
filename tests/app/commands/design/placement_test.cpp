// The placement and measuring tools driven by clicks at world positions in a fixed top-down view: what they
// create, as one undo step each that undo and redo take back and bring back exactly.
#include <gtest/gtest.h>

#include "app/commands/design/placement.h"
#include "app/commands/design/tool_frame.h"
#include "app/commands/dispatch.h"
#include "logging/log_capture.h"
#include "tool_driver.h"

namespace vantric::app {
namespace {

using test::ToolDriver;
using model::Vec3;

void expect_vertices(const model::DesignObject::Polyline& line, const std::vector<Vec3>& expected, const char* why) {
    ASSERT_EQ(line.verts.size(), expected.size()) << why;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(line.verts[i].pos.x, expected[i].x, 1e-9) << why << " vertex " << i;
        EXPECT_NEAR(line.verts[i].pos.y, expected[i].y, 1e-9) << why << " vertex " << i;
        EXPECT_NEAR(line.verts[i].pos.z, expected[i].z, 1e-9) << why << " vertex " << i;
    }
}

// Undo takes every step back to the state before it, redo brings each back, fingerprint for fingerprint.
void expect_undo_redo_exact(ToolDriver& d, const std::vector<std::uint64_t>& states) {
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        d.key(platform::window::KeyCode::KeyZ, std::nullopt);  // without Ctrl: nothing
        ASSERT_EQ(d.fingerprint(), states.back());
    }
    d.modifiers(false, true);
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        d.key(platform::window::KeyCode::KeyZ);
        EXPECT_EQ(d.fingerprint(), states[i - 1]) << "undo of step " << i;
    }
    for (std::size_t i = 1; i < states.size(); ++i) {
        d.key(platform::window::KeyCode::KeyY);
        EXPECT_EQ(d.fingerprint(), states[i]) << "redo of step " << i;
    }
    d.modifiers(false, false);
}

TEST(PlacementTools, TheViewMapsWorldPointsToTheirPixels) {
    // The fixture's view, computed by hand: 3 px a metre, y up on the ground and down on the screen.
    ToolDriver d;
    const auto p = d.pixel_of({10, 20, 0});
    EXPECT_NEAR(p[0], 400 + 30, 1e-9);
    EXPECT_NEAR(p[1], 300 - 60, 1e-9);
}

TEST(PlacementTools, CreateLineDrawsOneTwoVertexLineAClickEachItsOwnUndoStep) {
    ToolDriver d;
    vantric::testing::LogCapture capture("vantric::activity=info");
    d.app().tools.active_tool = ToolKind::Line;
    std::vector<std::uint64_t> states{d.fingerprint()};
    const Vec3 p{0, 0, 0}, q{30, 10, 0}, s{30, -20, 0};
    d.click(p);
    EXPECT_TRUE(d.polylines().empty()) << "one point is no line yet";
    d.click(q);
    states.push_back(d.fingerprint());
    d.click(s);
    states.push_back(d.fingerprint());
    const auto lines = d.polylines();
    ASSERT_EQ(lines.size(), 2u);
    expect_vertices(lines[0], {p, q}, "P-Q");
    expect_vertices(lines[1], {q, s}, "Q-R");
    for (const auto& line : lines) {
        EXPECT_FALSE(line.closed);
        EXPECT_EQ(line.layer, model::LayerId{1});
        EXPECT_TRUE(line.color.is_fixed()) << "new objects take the drawing colour, never the layer's";
        EXPECT_EQ(line.verts[0].bulge, 0.0);
    }
    EXPECT_EQ(capture.lines_containing("\"message\":\"Created line segment with 2 vertices\"").size(), 2u);
    EXPECT_EQ(d.app().edit_history.undo().size(), 2u);
    expect_undo_redo_exact(d, states);
}

TEST(PlacementTools, CreatePolylineClosesOnItsFirstPointAndFinishesOpenOnEnter) {
    ToolDriver d;
    d.app().tools.active_tool = ToolKind::Polyline;
    const std::uint64_t empty = d.fingerprint();
    const std::vector<Vec3> ring{{-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0}};
    for (const auto& p : ring) d.click(p);
    d.click(ring[0]);  // the same pixel: exactly the first point
    auto lines = d.polylines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].closed);
    expect_vertices(lines[0], ring, "the closing click's duplicate is dropped");
    const std::uint64_t closed = d.fingerprint();

    // Two points and Enter: an open line at once. Three points and Enter: the finish prompt, then its choice.
    d.click({50, 0, 0});
    d.click({60, 0, 0});
    d.key(platform::window::KeyCode::Enter);
    ASSERT_EQ(d.polylines().size(), 2u);
    expect_vertices(d.polylines()[1], {{50, 0, 0}, {60, 0, 0}}, "Enter on two points");
    const std::uint64_t open = d.fingerprint();
    for (const Vec3 p : {Vec3{0, 50, 0}, Vec3{10, 55, 0}, Vec3{20, 50, 0}}) d.click(p);
    d.key(platform::window::KeyCode::Enter);
    EXPECT_TRUE(d.app().tools.tool_picks.finish_polyline_popup);
    EXPECT_TRUE(d.app().tools.tool_picks.finish_enter_armed) << "released, the next Enter may choose";
    EXPECT_EQ(d.polylines().size(), 2u) << "three points ask first";
    d.click({30, 60, 0});
    EXPECT_EQ(d.app().tools.tool_picks.placement_points.size(), 3u) << "clicks wait while the prompt is open";
    ASSERT_TRUE(commands::execute_command(d.app(), commands::Command(commands::CommandKind::FinishClosedPolyline)));
    ASSERT_EQ(d.polylines().size(), 3u);
    EXPECT_TRUE(d.polylines()[2].closed);
    EXPECT_FALSE(d.app().tools.tool_picks.finish_polyline_popup);
    expect_undo_redo_exact(d, {empty, closed, open, d.fingerprint()});
}

TEST(PlacementTools, ThreePointsWhoseLastIsTheFirstMakeAnOpenLine) {
    ToolDriver d;
    vantric::testing::LogCapture capture("vantric::activity=info");
    d.app().tools.active_tool = ToolKind::Polyline;
    d.app().tools.tool_picks.placement_points = {{0, 0, 0}, {10, 0, 0}, {0, 0, 0}};
    commit_closed_polyline(d.app());
    ASSERT_EQ(d.polylines().size(), 1u);
    EXPECT_FALSE(d.polylines()[0].closed);
    EXPECT_EQ(d.polylines()[0].verts.size(), 2u);
    EXPECT_EQ(capture.lines_containing("\"message\":\"Created open polyline with 2 vertices\"").size(), 1u);
}

TEST(PlacementTools, CreatePointPlacesAPointWhereTheCursorMeetsTheWorkingPlane) {
    ToolDriver d;
    vantric::testing::LogCapture capture("vantric::activity=info");
    d.app().tools.active_tool = ToolKind::Point;
    d.app().tools.working_elevation = 12.5;
    const std::uint64_t before = d.fingerprint();
    d.click({-10, 5, 12.5});
    ASSERT_EQ(d.design().objects.size(), 1u);
    const auto* point = d.design().objects[0].get_if<model::DesignObject::Point>();
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->pos.x, -10, 1e-9);
    EXPECT_NEAR(point->pos.y, 5, 1e-9);
    EXPECT_EQ(point->pos.z, 12.5);
    EXPECT_EQ(capture.lines_containing("\"message\":\"Placed point at -10.000, 5.000, 12.500\"").size(), 1u);
    expect_undo_redo_exact(d, {before, d.fingerprint()});

    // Without an active layer, in fly mode, or in a snapping mode without a snap target, a click places nothing.
    struct Case {
        std::function<void(App&)> setup;
        const char* why;
    };
    const Case refusals[] = {
        {[](App& a) { a.session.active_layer.reset(); }, "no active layer"},
        {[](App& a) { a.view.fly_mode_requested = true; }, "fly mode"},
        {[](App& a) { a.tools.cursor_mode = CursorMode::SnapToPoint; }, "snapping finds nothing"},
    };
    for (const auto& c : refusals) {
        ToolDriver e;
        e.app().tools.active_tool = ToolKind::Point;
        c.setup(e.app());
        e.click({0, 0, 0});
        EXPECT_TRUE(e.design().objects.empty()) << c.why;
    }
}

TEST(PlacementTools, CreateCircleTakesItsRadiusFromTheSecondClickOrTheTypedText) {
    ToolDriver d;
    d.app().tools.active_tool = ToolKind::Circle;
    const Vec3 centre{10, 10, 0};
    d.click(centre);
    ASSERT_TRUE(d.app().tools.circle_radius_entry);
    d.click(centre);
    EXPECT_TRUE(d.polylines().empty()) << "a radius of 0 keeps the centre and waits";
    ASSERT_TRUE(d.app().tools.circle_radius_entry);
    d.click({13, 14, 0});
    ASSERT_EQ(d.polylines().size(), 1u);
    const auto circle = d.polylines()[0];
    EXPECT_TRUE(circle.closed);
    // Radius 5, the first vertex towards the pointer, the second opposite, two half-circle arcs.
    expect_vertices(circle, {{13, 14, 0}, {7, 6, 0}}, "circle through the pointer");
    EXPECT_EQ(circle.verts[0].bulge, 1.0);
    EXPECT_EQ(circle.verts[1].bulge, 1.0);
    EXPECT_FALSE(d.app().tools.circle_radius_entry);

    // Typing 1 . 5 . 2 gives 1.52 (the second point is dropped); Enter makes the circle towards the pointer.
    d.click({-40, 0, 0});
    d.move_to({-40, 30, 0});
    for (const char c : std::string("1.5.2")) d.type(c);
    ASSERT_TRUE(d.app().tools.circle_radius_entry);
    EXPECT_EQ(d.app().tools.circle_radius_entry->text, "1.52");
    d.key(platform::window::KeyCode::Enter);
    ASSERT_EQ(d.polylines().size(), 2u);
    expect_vertices(d.polylines()[1], {{-40, 1.52, 0}, {-40, -1.52, 0}}, "typed radius");

    // Enter on no text, or on "0", creates nothing.
    d.click({0, -40, 0});
    d.key(platform::window::KeyCode::Enter);
    d.type('0');
    d.key(platform::window::KeyCode::Enter);
    EXPECT_EQ(d.polylines().size(), 2u);
    EXPECT_TRUE(d.app().tools.circle_radius_entry);
}

// A typed radius holds while the pointer stays within 8 pixels of where typing began; beyond, the text is
// dropped so that the pointer's radius is the one offered.
TEST(PlacementTools, MovingAwayFromWhereTheRadiusWasTypedDropsIt) {
    ToolDriver d;
    d.app().tools.active_tool = ToolKind::Circle;
    d.click({0, 0, 0});
    const auto at = d.pixel_of({30, 0, 0});
    d.move_to_pixel(at[0], at[1]);
    d.type('1');
    d.type('2');
    auto& entry = *d.app().tools.circle_radius_entry;
    ASSERT_EQ(entry.text, "12");
    d.move_to_pixel(at[0] + 5, at[1] + 6);  // 7.8 pixels away
    EXPECT_EQ(entry.text, "12");
    EXPECT_TRUE(entry.anchor);
    d.move_to_pixel(at[0] + 6, at[1] + 6);  // 8.5 pixels away
    EXPECT_EQ(entry.text, "");
    EXPECT_FALSE(entry.anchor);
    EXPECT_TRUE(d.app().tools.circle_radius_entry) << "the centre stays";
}

// While the radius box holds the keyboard the toolkit claims every pointer event; over the scene they stay
// the view's, so the pointer still moves the preview and a click takes its radius. Over a panel they do not.
TEST(PlacementTools, TheRadiusBoxLeavesThePointerToTheView) {
    for (const bool over_panel : {true, false}) {
        SCOPED_TRACE(over_panel ? "over a panel" : "over the scene");
        ToolDriver d;
        d.app().tools.active_tool = ToolKind::Circle;
        d.click({0, 0, 0});
        ASSERT_TRUE(d.app().tools.circle_radius_entry);
        d.r.toolkit->answer.consumed = true;
        d.r.toolkit->over_interface = over_panel;
        d.click({0, 20, 0});
        EXPECT_EQ(d.polylines().size(), over_panel ? 0u : 1u);
    }
}

TEST(PlacementTools, ATypedRadiusWithoutACursorPointStartsAtPlusX) {
    ToolDriver d;
    d.app().tools.active_tool = ToolKind::Circle;
    d.click({0, 0, 3});
    d.app().tools.cursor_world.reset();
    commit_circle(d.app(), 2.0);
    ASSERT_EQ(d.polylines().size(), 1u);
    expect_vertices(d.polylines()[0], {{2, 0, 0}, {-2, 0, 0}}, "+X first");
}

// Each drawing tool still creates its object on a hidden current layer, and the console says that it went to
// a hidden layer, once per object; on a shown layer nothing is said.
TEST(PlacementTools, DrawingOnAHiddenLayerSaysWhereTheObjectWent) {
    const std::string note = "The new object is on the hidden layer 'Design': show the layer to see it";
    struct Tool {
        const char* name;
        ToolKind tool;
        std::vector<Vec3> clicks;
    };
    for (const bool hidden : {true, false}) {
        for (const Tool& t : {Tool{"point", ToolKind::Point, {{0, 0, 0}}},
                              Tool{"line", ToolKind::Line, {{0, 0, 0}, {20, 0, 0}}},
                              Tool{"polyline", ToolKind::Polyline, {{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 0, 0}}},
                              Tool{"circle", ToolKind::Circle, {{0, 0, 0}, {10, 0, 0}}},
                              Tool{"text", ToolKind::Text, {{-30, -30, 0}}}}) {
            SCOPED_TRACE(std::string(t.name) + (hidden ? " on a hidden layer" : " on a shown layer"));
            ToolDriver d;
            d.design().layers.front().visible = !hidden;
            vantric::testing::LogCapture capture;
            d.app().tools.active_tool = t.tool;
            for (const auto& p : t.clicks) d.click(p);
            EXPECT_EQ(d.design().objects.size(), 1u) << "the object is created all the same";
            EXPECT_EQ(capture.lines_containing(note).size(), hidden ? 1u : 0u);
        }
    }
}

TEST(MeasuringTools, DistanceAndBatterAngleFromClickedPoints) {
    ToolDriver d;
    d.app().tools.active_tool = ToolKind::MeasureDistance;
    d.click({0, 0, 0});
    d.click({30, 40, 0});
    auto& distance = d.app().tools.tool_picks.distance_points;
    ASSERT_TRUE(distance[0] && distance[1]);
    EXPECT_NEAR(std::hypot(distance[1]->x - distance[0]->x, distance[1]->y - distance[0]->y), 50.0, 1e-9);
    d.click({5, 5, 0});
    EXPECT_TRUE(distance[0] && !distance[1]) << "a third click starts a new measurement";
    EXPECT_TRUE(d.design().objects.empty()) << "measuring creates nothing";

    // The angle: the berm point 10 m out in plan and 10 m down from the crest line gives 45°.
    EXPECT_NEAR(*batter_angle_degrees({0, 0, 100}, {10, 0, 100}, {5, 10, 90}), 45.0, 1e-12);
    EXPECT_NEAR(*batter_angle_degrees({0, 0, 0}, {0, 10, 10}, {20, 5, 5}), 0.0, 1e-12) << "on the sloped line's height";
    EXPECT_FALSE(batter_angle_degrees({1, 1, 0}, {1, 1, 5}, {3, 3, 3})) << "p0 = p1 in plan";
    EXPECT_FALSE(batter_angle_degrees({0, 0, 0}, {10, 0, 0}, {5, 0, 0})) << "p2 on the line";

    d.app().tools.active_tool = ToolKind::MeasureBatterAngle;
    for (const Vec3 p : {Vec3{0, 0, 0}, Vec3{10, 0, 0}, Vec3{5, 10, 0}, Vec3{1, 1, 0}}) d.click(p);
    EXPECT_EQ(d.app().tools.tool_picks.batter_angle_points.size(), 1u) << "a fourth click starts again";
}

}  // namespace
}  // namespace vantric::app
