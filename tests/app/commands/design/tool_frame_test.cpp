// Choosing, resetting and leaving tools: the refusals by camera mode and text edit, the toggle, what switching
// away resets, and what a right click, Escape and Enter end.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "app/commands/design/geometry_tools.h"
#include "app/commands/design/tool_frame.h"
#include "app/commands/dispatch.h"
#include "app/project_overview.h"
#include "app/ui/shell/frame_ui.h"
#include "rendering/graphics/frame_overlay.h"
#include "support/ui_harness.h"
#include "tool_driver.h"

namespace vantric::app {
namespace {

using test::ToolDriver;

TEST(ToolFrame, SelectToolRefusesByCameraModeAndTogglesTheActiveTool) {
    struct Case {
        bool fly, slice;
        ToolKind from, requested, result;
        const char* why;
    };
    const Case cases[] = {
        {false, false, ToolKind::None, ToolKind::Polyline, ToolKind::Polyline, "a tool is chosen"},
        {false, false, ToolKind::Polyline, ToolKind::Polyline, ToolKind::None, "choosing it again turns it off"},
        {false, false, ToolKind::Offset, ToolKind::Drape, ToolKind::Drape, "the drape tool, which starts afresh"},
        {false, false, ToolKind::Drape, ToolKind::Drape, ToolKind::None, "and is turned off again"},
        {false, false, ToolKind::None, ToolKind::None, ToolKind::None, "none on none stays none"},
        {true, false, ToolKind::None, ToolKind::MeasureDistance, ToolKind::None, "fly mode: only None"},
        {true, false, ToolKind::Move, ToolKind::None, ToolKind::None, "None is always accepted"},
        {false, true, ToolKind::None, ToolKind::MeasureBatterAngle, ToolKind::MeasureBatterAngle,
         "the slice view takes the measuring tools"},
        {false, true, ToolKind::None, ToolKind::Line, ToolKind::None, "and refuses the drawing tools"},
        {false, false, ToolKind::None, static_cast<ToolKind>(20), ToolKind::None, "a byte no tool has"},
        {false, false, ToolKind::Line, static_cast<ToolKind>(0xff), ToolKind::Line, "the toolbar's layer entry"},
    };
    for (const auto& c : cases) {
        ToolDriver d;
        d.app().view.fly_mode_requested = c.fly;
        d.app().view.slice_view_active = c.slice;
        d.app().tools.active_tool = c.from;
        ASSERT_TRUE(commands::execute_command(
            d.app(), commands::Command(commands::CommandKind::SelectTool, commands::payload::Tool{c.requested})));
        EXPECT_EQ(d.app().tools.active_tool, c.result) << c.why;
    }
}

TEST(ToolFrame, SwitchingToolsResetsWhatTheyHeld) {
    ToolDriver d;
    auto& t = d.app().tools;
    // The circle tool keeps its typed radius only while it stays chosen.
    t.active_tool = ToolKind::Circle;
    t.circle_radius_entry = CircleRadiusEntry{"4", std::nullopt, true, {}};
    select_tool(d.app(), ToolKind::Circle);
    EXPECT_FALSE(t.circle_radius_entry) << "turned off";
    t.active_tool = ToolKind::None;
    t.circle_radius_entry = CircleRadiusEntry{"4", std::nullopt, true, {}};
    select_tool(d.app(), ToolKind::None);
    EXPECT_FALSE(t.circle_radius_entry) << "None on None still drops the typed radius";

    // Entering the drape tool empties the selection and leaves the tool chosen; choosing a measuring tool
    // clears both measurements.
    d.app().items.selection = {model::item_key(model::ObjectId{3})};
    select_tool(d.app(), ToolKind::Drape);
    EXPECT_TRUE(d.app().items.selection.empty());
    EXPECT_EQ(t.active_tool, ToolKind::Drape);
    t.tool_picks.distance_points = {model::Vec3{1, 1, 1}, model::Vec3{2, 2, 2}};
    t.tool_picks.batter_angle_points = {{0, 0, 0}};
    select_tool(d.app(), ToolKind::MeasureDistance);
    EXPECT_FALSE(t.tool_picks.distance_points[0]);
    EXPECT_TRUE(t.tool_picks.batter_angle_points.empty());
    EXPECT_EQ(t.active_tool, ToolKind::MeasureDistance);

    // Nothing changes during a text edit.
    t.text_edit = TextEdit{};
    select_tool(d.app(), ToolKind::Point);
    EXPECT_EQ(t.active_tool, ToolKind::MeasureDistance);
    reset_active_tool(d.app());
    EXPECT_EQ(t.active_tool, ToolKind::MeasureDistance);
}

TEST(ToolFrame, ARightClickFinishesTheLineToolsAndResetsTheOthers) {
    struct Case {
        ToolKind tool;
        std::size_t points;
        ToolKind after;
        const char* why;
    };
    const Case cases[] = {
        {ToolKind::Line, 1, ToolKind::Line, "a line tool with a point drops it and stays"},
        {ToolKind::Line, 0, ToolKind::None, "with none it is left"},
        {ToolKind::MeasureDistance, 0, ToolKind::None, "another tool is reset"},
        {ToolKind::Explode, 0, ToolKind::None, "explode is left"},
    };
    for (const auto& c : cases) {
        ToolDriver d;
        d.move_to({0, 0, 0});
        d.app().tools.active_tool = c.tool;
        d.app().tools.tool_picks.placement_points.assign(c.points, model::Vec3{1, 2, 3});
        d.right_click();
        EXPECT_EQ(d.app().tools.active_tool, c.after) << c.why;
        EXPECT_TRUE(d.app().tools.tool_picks.placement_points.empty()) << c.why;
    }
    // A right press that moved 3 px before its release neither finishes nor resets.
    ToolDriver d;
    d.app().tools.active_tool = ToolKind::MeasureDistance;
    d.move_to_pixel(100, 100);
    d.button(platform::window::MouseButtonKind::Right, platform::window::ElementState::Pressed);
    d.move_to_pixel(103, 100);
    d.button(platform::window::MouseButtonKind::Right, platform::window::ElementState::Released);
    EXPECT_EQ(d.app().tools.active_tool, ToolKind::MeasureDistance);
}

TEST(ToolFrame, EscapeLeavesTheSliceViewFirstAndKeepsTheTool) {
    ToolDriver d;
    d.app().view.slice_view_active = true;
    d.app().tools.active_tool = ToolKind::MeasureDistance;
    d.key(platform::window::KeyCode::Escape);
    EXPECT_FALSE(d.app().view.slice_view_active);
    EXPECT_EQ(d.app().tools.active_tool, ToolKind::MeasureDistance);
    d.key(platform::window::KeyCode::Escape);
    EXPECT_EQ(d.app().tools.active_tool, ToolKind::None);

    // An open dialog owns Escape and Enter: the tool keeps what it holds.
    d.app().tools.active_tool = ToolKind::Polyline;
    d.app().tools.tool_picks.placement_points = {{0, 0, 0}, {1, 0, 0}};
    d.app().dialogs.about_dialog_open = true;
    d.key(platform::window::KeyCode::Escape);
    d.key(platform::window::KeyCode::Enter);
    EXPECT_EQ(d.app().tools.tool_picks.placement_points.size(), 2u);
    EXPECT_TRUE(d.polylines().empty());
}

// The window's frame draws the settings in a tab of the properties panel, whose edit copy then stays: that is
// no dialog, so Enter and Escape after clicks in the scene still reach the drawing tool.
TEST(ToolFrame, EnterAndEscapeReachTheToolBesideTheSettingsTab) {
    ToolDriver d;
    d.app().view.start_screen_dismissed = true;
    vantric::testing::UiHarness ui({1280, 800});
    rendering::graphics::FrameOverlayInfo overlay;
    overlay.view_forward = {0, 0, -1};
    overlay.view_up = {0, 1, 0};
    ui.settle([&](vantric::ui::toolkit::Region& root) {
        std::vector<commands::Command> pushed;
        ui::shell::SceneRect scene;
        ui::shell::build_frame_ui(root, d.app(), *project_overview_snapshot(d.app()), pushed, overlay, scene);
    });
    ASSERT_TRUE(d.app().dialogs.settings_window_copy) << "the frame drew the settings tab";

    d.app().tools.active_tool = ToolKind::Polyline;
    for (const model::Vec3 p : {model::Vec3{0, 0, 0}, model::Vec3{20, 0, 0}, model::Vec3{20, 20, 0}}) d.click(p);
    d.key(platform::window::KeyCode::Enter);
    EXPECT_TRUE(d.app().tools.tool_picks.finish_polyline_popup) << "three points and Enter ask how to finish";
    ASSERT_TRUE(commands::execute_command(d.app(), commands::Command(commands::CommandKind::FinishOpenPolyline)));
    ASSERT_EQ(d.polylines().size(), 1u);

    d.click({40, 0, 0});
    d.key(platform::window::KeyCode::Escape);
    EXPECT_TRUE(d.app().tools.tool_picks.placement_points.empty()) << "Escape drops the line being placed";
}

// The window's frame for a tool driver, run as the program runs it: the interface, then the commands it
// pushed. `frame` says whether the interface asked for `request` and whether the frame asked for another.
struct FrameRun {
    explicit FrameRun(ToolDriver& d) : d(d) {
        overlay.view_forward = {0, 0, -1};
        overlay.view_up = {0, 1, 0};
        ui.settle(build);
    }
    std::pair<bool, bool> frame(commands::CommandKind request) {
        pushed.clear();
        d.app().view.redraw_requested = false;
        ui.frame(build);
        const bool asked = std::any_of(pushed.begin(), pushed.end(),
                                       [&](const commands::Command& command) { return command.kind() == request; });
        commands::drain_commands(d.app(), std::exchange(pushed, {}));
        return {asked, d.app().view.redraw_requested};
    }

    ToolDriver& d;
    vantric::testing::UiHarness ui{{1280, 800}};
    rendering::graphics::FrameOverlayInfo overlay;
    std::vector<commands::Command> pushed;
    vantric::testing::UiHarness::Builder build = [this](vantric::ui::toolkit::Region& root) {
        ui::shell::SceneRect scene;
        ui::shell::build_frame_ui(root, d.app(), *project_overview_snapshot(d.app()), pushed, overlay, scene);
    };
};

// A tool that waits for its source has the frame ask it every frame to take one from the selection. While
// nothing is selected that request changes nothing and must ask for no further frame, or a still window with
// the tool chosen draws nonstop; once a polyline is selected the request takes it, asks for the frame that
// shows the tool's panel, and stops repeating.
TEST(ToolFrame, AToolWaitingForItsSourceAsksForNoFrameUntilASourceIsSelected) {
    struct Case {
        ToolKind tool;
        commands::CommandKind request;
        const char* panel;
    };
    const Case cases[] = {
        {ToolKind::Offset, commands::CommandKind::BeginOffset, "Offset Element"},
        {ToolKind::BatterBerm, commands::CommandKind::BeginBatterBerm, "Generate Batter-Berms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        ToolDriver d;
        const auto ring = d.add_straight_polyline({{0, 0, 0}, {40, 0, 0}, {40, 30, 0}, {0, 30, 0}}, true);
        d.app().view.start_screen_dismissed = true;
        d.app().tools.active_tool = c.tool;
        FrameRun run(d);
        for (int i = 0; i < 3; ++i) {
            const auto [asked, redraw] = run.frame(c.request);
            EXPECT_TRUE(asked) << "the frame asks the tool to begin, frame " << i;
            EXPECT_FALSE(redraw) << "with nothing to take, no further frame is asked for, frame " << i;
        }
        EXPECT_FALSE(run.ui.has_text(c.panel));

        d.app().items.selection.insert(model::item_key(ring));
        refresh_selection_state(d.app());
        EXPECT_EQ(run.frame(c.request), std::pair(true, true)) << "the source is taken and its panel asked for";
        EXPECT_FALSE(run.frame(c.request).first) << "the tool has begun";
        run.ui.settle(run.build);  // the panel sizes itself in its first frames
        EXPECT_TRUE(run.ui.has_text(c.panel)) << run.ui.all_text();
    }

    // Relimit begins at once, waiting for a click on its source: that change is drawn in the next frame.
    ToolDriver d;
    d.app().view.start_screen_dismissed = true;
    d.app().tools.active_tool = ToolKind::Relimit;
    FrameRun run(d);
    EXPECT_EQ(run.frame(commands::CommandKind::BeginRelimit), std::pair(true, true));
    EXPECT_TRUE(d.app().tools.edit.relimit.waiting_for_source);
    EXPECT_EQ(run.frame(commands::CommandKind::BeginRelimit), std::pair(false, false));
    EXPECT_TRUE(run.ui.has_text("Select line to relimit")) << run.ui.all_text();
}

// Enter commits an offset only once its preview runs: while the panel waits for the distance it makes nothing
// (it once copied the source onto itself), then it creates the offset on the pointer's side.
TEST(ToolFrame, EnterCommitsAnOffsetOnlyWhileItsPreviewRuns) {
    ToolDriver d;
    const auto line = d.add_straight_polyline({{0, 0, 0}, {40, 0, 0}});
    d.app().tools.active_tool = ToolKind::Offset;
    commands::design::offset_pick_source(d.app(), line);
    ASSERT_TRUE(d.app().tools.edit.offset.sources_chosen);
    d.move_to({20, 10, 0});
    d.key(platform::window::KeyCode::Enter);
    EXPECT_EQ(d.polylines().size(), 1u) << "no distance yet, nothing to create";
    EXPECT_TRUE(d.app().tools.edit.offset.sources_chosen) << "the panel still waits";

    ASSERT_TRUE(commands::design::start_offset_preview(d.app(), {{line}, std::nullopt, 5.0, 0.0, false}));
    d.move_to({20, 10, 0});
    d.key(platform::window::KeyCode::Enter);
    ASSERT_EQ(d.polylines().size(), 2u);
    const auto lines = d.polylines();
    for (const auto& v : lines[1].verts) EXPECT_NEAR(v.pos.y, 5.0, 1e-9) << "on the pointer's side";
    EXPECT_EQ(d.app().tools.active_tool, ToolKind::None);
}

}  // namespace
}  // namespace vantric::app
