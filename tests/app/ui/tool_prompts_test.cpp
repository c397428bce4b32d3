// The prompt note over the scene for the drawing tools' states, with the measuring results it shows, and the
// drawing tools' panels driven in a headless frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/app_state.h"
#include "app/ui/shell/tool_panels.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::shell {
namespace {

TEST(ToolPrompts, EachStateHasItsNote) {
    // A prompt of nullopt expects no note at all, which the comparison keeps distinct from an
    // empty text.
    struct Case {
        std::function<void(App&)> setup;
        std::optional<std::string> prompt;
    };
    const Case cases[] = {
        {[](App&) {}, std::nullopt},
        {[](App& a) { a.tools.active_tool = ToolKind::Polyline; }, std::nullopt},
        {[](App& a) { a.tools.active_tool = ToolKind::Circle; }, "Click the circle centre"},
        {[](App& a) {
             a.tools.active_tool = ToolKind::Circle;
             // The presence of an entry marks the centre as placed: even with no text in it, the
             // note moves on from the centre to the perimeter.
             a.tools.circle_radius_entry = CircleRadiusEntry{};
         },
         "Click a perimeter point or type a radius"},
        {[](App& a) {
             a.tools.active_tool = ToolKind::Circle;
             // "0" reads as a number but is not positive, so the note asks for a valid radius
             // instead of offering Enter.
             a.tools.circle_radius_entry = CircleRadiusEntry{"0", std::nullopt, true, {}};
         },
         "Enter a positive decimal radius"},
        {[](App& a) {
             a.tools.active_tool = ToolKind::Circle;
             a.tools.circle_radius_entry = CircleRadiusEntry{"2.5", std::nullopt, true, {}};
         },
         "Press Enter to use the typed radius, or click to use the pointer radius"},
        {[](App& a) {
             a.tools.active_tool = ToolKind::MeasureDistance;
             // The distance is sqrt(1 + 4 + 4) = 3, shown with three decimals.
             a.tools.tool_picks.distance_points = {model::Vec3{0, 0, 0}, model::Vec3{1, 2, 2}};
         },
         "3.000 meters"},
        {[](App& a) { a.tools.active_tool = ToolKind::MeasureDistance; }, std::nullopt},
        {[](App& a) { a.tools.active_tool = ToolKind::MeasureBatterAngle; }, "Select first crest/toe point"},
        {[](App& a) {
             a.tools.active_tool = ToolKind::MeasureBatterAngle;
             // The first two points coincide and so define no crest or toe line. Although a third
             // point is present, the note must go on asking for the berm point rather than show an
             // angle.
             a.tools.tool_picks.batter_angle_points = {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}};
         },
         "Select opposite berm point"},
        {[](App& a) {
             a.tools.active_tool = ToolKind::MeasureBatterAngle;
             // The first two points give a line along x at height 10. The third lies 10 across
             // from that line and 10 below it, so the angle is atan(10 / 10) = 45 degrees.
             a.tools.tool_picks.batter_angle_points = {{0, 0, 10}, {10, 0, 10}, {5, 10, 0}};
         },
         "45.00\u00b0 batter angle"},
        {[](App& a) { a.tools.active_tool = ToolKind::Move; }, "Select an item"},
        {[](App& a) {
             a.tools.active_tool = ToolKind::Move;
             // No item with id 1 is added to the App: a non-empty selection is enough to silence
             // the request.
             a.items.selection.insert(model::item_key(model::ObjectId{1}));
         },
         std::nullopt},
        {[](App& a) { a.tools.active_tool = ToolKind::DeletePoints; }, "Select a point"},
        {[](App& a) { a.tools.active_tool = ToolKind::SliceLine; }, "Click the first point of the slice line"},
        {[](App& a) { a.view.slice_view_active = true; },
         "Slice view: middle-drag pan \u00b7 W/S move slab \u00b7 Q/E rotate \u00b7 Esc exit"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // A new App for each case keeps picks and flags from leaking into the next one. The number
        // in a failure message is the zero-based position in the table.
        App app;
        cases[i].setup(app);
        EXPECT_EQ(tool_prompt_for_state(app), cases[i].prompt) << "case " << i;
    }
}

// The editing tools' notes follow their steps; a state that needs no click shows none.
TEST(ToolPrompts, TheEditingToolsAskForTheirNextPick) {
    using Setup = std::function<void(App&, EditToolState&, ToolPicks&)>;
    // The setup receives the edit state and the picks as references into the same App, since a
    // tool's progress may be spread over both: Fuse and Split below use the two together.
    struct Case {
        ToolKind tool;
        Setup setup;
        std::optional<std::string> prompt;
    };
    // The id stands for a picked line without any object behind it; the notes are expected to
    // follow from the tool state alone.
    const model::ObjectId line{4};
    // Leaves the tool in its starting state, which gives the first question of each tool.
    const Setup none = [](App&, EditToolState&, ToolPicks&) {};
    const Case cases[] = {
        {ToolKind::Offset, none, "Select a line or polyline"},
        {ToolKind::Offset, [&](App&, EditToolState& e, ToolPicks&) { e.offset.sources = {line}; }, std::nullopt},
        {ToolKind::Offset, [&](App&, EditToolState& e, ToolPicks&) { e.offset.preview_active = true; }, "Choose offset side"},
        {ToolKind::Drape, none, "Select designs"},
        {ToolKind::Drape, [](App&, EditToolState& e, ToolPicks&) { e.drape.stage = 1; }, "Select topologies"},
        {ToolKind::Relimit, none, "Select line to relimit"},
        {ToolKind::Relimit, [&](App&, EditToolState& e, ToolPicks&) { e.relimit.source = line; }, std::nullopt},
        {ToolKind::Relimit,
         [&](App&, EditToolState& e, ToolPicks&) {
             e.relimit.source = line;
             // A source alone gives no note, as the case before shows. The waiting flag brings the
             // question back although a source is already set.
             e.relimit.waiting_for_source = true;
         },
         "Select line to relimit"},
        {ToolKind::Relimit,
         [&](App&, EditToolState& e, ToolPicks&) {
             e.relimit.source = line;
             // With the source known, this flag turns the question to the line that limits it.
             e.relimit.waiting_for_target = true;
         },
         "Select line to relimit to"},
        {ToolKind::Relimit,
         [&](App&, EditToolState& e, ToolPicks&) {
             e.relimit.source = line;
             e.relimit.waiting_for_target = true;  // the side choice comes first
             e.relimit.choosing_side = true;
         },
         "Choose relimit side"},
        {ToolKind::Fuse, none, "Select a line to fuse"},
        {ToolKind::Fuse, [&](App&, EditToolState& e, ToolPicks&) { e.fuse.chain = {{line}}; }, "Select the next line to fuse"},
        {ToolKind::Fuse,
         [&](App&, EditToolState& e, ToolPicks& p) {
             e.fuse.chain = {{line}};
             // A non-empty chain alone asks for the next line; a picked fuse_source takes
             // precedence over that and asks for the endpoint.
             p.fuse_source = model::ObjectId{5};
         },
         "Select the endpoint to join"},
        {ToolKind::Split, none, "Select a polyline or open line"},
        {ToolKind::Split, [&](App&, EditToolState&, ToolPicks& p) { p.split_source = line; }, "Select a split point"},
        {ToolKind::Split,
         [&](App&, EditToolState& e, ToolPicks& p) {
             p.split_source = line;
             // The split source stays set while the vertices are picked, so the note has to look
             // at the vertices before it falls back to the first split point.
             e.split.first_vertex = 1;
         },
         "Select second split point"},
        {ToolKind::Split,
         [&](App&, EditToolState& e, ToolPicks& p) {
             p.split_source = line;
             e.split.first_vertex = 1;
             // With both vertices chosen no click is outstanding, hence no note.
             e.split.second_vertex = 3;
         },
         std::nullopt},
        {ToolKind::Chamfer, none, "Select a polyline vertex"},
        {ToolKind::Chamfer, [](App&, EditToolState& e, ToolPicks&) { e.chamfer.corner = 2; }, std::nullopt},
        {ToolKind::BatterBerm, none, "Select a polyline"},
        {ToolKind::BatterBerm, [&](App&, EditToolState& e, ToolPicks&) { e.batter_berm.source = line; }, std::nullopt},
        {ToolKind::Bezier, none, "Select a polyline"},
        {ToolKind::Bezier, [&](App&, EditToolState& e, ToolPicks&) { e.bezier.source = line; }, "Click first vertex"},
        {ToolKind::Bezier,
         [&](App&, EditToolState& e, ToolPicks&) {
             e.bezier.source = line;
             // Vertex 0 is a real choice. Code that took index zero for "not set" would ask for
             // the first vertex again, and this case would fail.
             e.bezier.start_vertex = 0;
         },
         "Click second vertex"},
        {ToolKind::Bezier,
         [&](App&, EditToolState& e, ToolPicks&) {
             e.bezier.source = line;
             e.bezier.start_vertex = 0;
             e.bezier.end_vertex = 2;
         },
         std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        App app;
        app.tools.active_tool = cases[i].tool;
        cases[i].setup(app, app.tools.edit, app.tools.tool_picks);
        EXPECT_EQ(tool_prompt_for_state(app), cases[i].prompt) << "case " << i;
    }
    // The slice view's note wins over a tool's.
    App app;
    // Fuse on its own would ask "Select a line to fuse", so the two notes really compete here.
    app.tools.active_tool = ToolKind::Fuse;
    app.view.slice_view_active = true;
    EXPECT_EQ(tool_prompt_for_state(app), "Slice view: middle-drag pan \u00b7 W/S move slab \u00b7 Q/E rotate \u00b7 Esc exit");
}

// The finish choice: "Open" left of "Closed" in one row; the Enter that opened the panel (unarmed, or still
// in the panel's first frame) does not choose; an armed one chooses "Open"; either button closes it.
TEST(FinishPolylinePanel, EnterChoosesOpenOnlyOnceArmedAndEitherButtonCloses) {
    namespace tk = vantric::ui::toolkit;
    App app;
    // The list gathers commands over all frames, so a command pushed twice shows up in the size
    // checks; it is cleared by hand before the second round.
    std::vector<commands::Command> pushed;
    // The four numbers are left, top, right and bottom.
    const vantric::ui::shell::Rect scene{0.0f, 30.0f, 1280.0f, 800.0f};
    const vantric::testing::UiHarness::Builder build = [&](tk::Region& root) {
        show_drawing_tool_panels(root, app, scene, pushed);
    };
    vantric::testing::UiHarness ui({1280, 800});
    auto& picks = app.tools.tool_picks;

    picks.finish_polyline_popup = true;
    // Arming before the first frame matters: the refusal that follows can then come only from the
    // first-frame rule, not from a missing flag.
    picks.finish_enter_armed = true;
    ui.press_key(tk::Key::Enter, build);  // the opening press, its release already in
    EXPECT_TRUE(pushed.empty()) << "the panel's first frame takes no Enter";
    ui.settle(build);
    ASSERT_TRUE(ui.has_text("Finish Polyline")) << ui.all_text();
    const auto shape = ui.find_text("Shape"), open = ui.find_text("Open"), closed = ui.find_text("Closed");
    ASSERT_TRUE(shape && open && closed) << ui.all_text();
    EXPECT_LT(shape->max.x, open->min.x);
    EXPECT_LT(open->max.x, closed->min.x);
    EXPECT_NEAR(open->center().y, closed->center().y, 1.0f);
    EXPECT_GT(ui.drawn_box("Finish Polyline")->min.y, 400.0f) << "in the scene's lower-left corner";

    // The panel has been open for some frames by now, so the flag is the one thing left to hold
    // Enter back.
    picks.finish_enter_armed = false;
    ui.press_key(tk::Key::Enter, build);
    ui.settle(build);
    EXPECT_TRUE(pushed.empty()) << "not armed";
    EXPECT_TRUE(picks.finish_polyline_popup);

    picks.finish_enter_armed = true;
    ui.press_key(tk::Key::Enter, build);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].kind(), commands::CommandKind::FinishOpenPolyline);
    // The popup flag must fall with the same key press that pushes the command, otherwise a later
    // Enter could finish the line again.
    EXPECT_FALSE(picks.finish_polyline_popup);
    ui.settle(build);
    EXPECT_FALSE(ui.has_text("Finish Polyline"));

    pushed.clear();
    picks.finish_polyline_popup = true;
    // Left unarmed to show that a click on a button does not depend on the Enter rule.
    picks.finish_enter_armed = false;
    ui.settle(build);
    ASSERT_TRUE(ui.click_text("Closed", build));
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].kind(), commands::CommandKind::FinishClosedPolyline);
    EXPECT_FALSE(picks.finish_polyline_popup);
}

}  // namespace
}  // namespace vantric::app::ui::shell

namespace vantric::app::ui::shell {
namespace {

// Enter in the "Z scale ratio" field applies the input and closes the panel, whether or not the field was
// edited; Enter with the field unfocused does nothing; a typed value is held to 20.
TEST(VerticalExaggerationPanel, EnterInTheFieldAppliesAndCloses) {
    namespace tk = vantric::ui::toolkit;
    struct Case {
        const char* typed;
        double applied;
    };
    // The empty string means that nothing is typed and the starting 2.5 is applied as it stands;
    // 50 exceeds the limit and becomes 20.
    for (const Case c : {Case{"", 2.5}, Case{"50", 20.0}}) {
        SCOPED_TRACE(c.typed);
        App app;
        std::vector<commands::Command> pushed;
        const vantric::ui::shell::Rect scene{0.0f, 30.0f, 1280.0f, 800.0f};
        const vantric::testing::UiHarness::Builder build = [&](tk::Region& root) {
            show_drawing_tool_panels(root, app, scene, pushed);
        };
        vantric::testing::UiHarness ui({1280, 800});
        auto& d = app.dialogs;
        d.vertical_exaggeration_panel_open = true;
        // This starting value is also what makes the field read "2.5x", the text by which it is
        // found below.
        d.vertical_exaggeration_input = 2.5;
        ui.settle(build);
        ui.press_key(tk::Key::Enter, build);
        EXPECT_TRUE(d.vertical_exaggeration_panel_open) << "the field does not have the keyboard";
        // A double click puts the number field into typing.
        const auto field = ui.find_text("2.5x");
        ASSERT_TRUE(field) << ui.all_text();
        ui.click(*field, build);
        ui.click(*field, build);
        // True for a non-empty string, so the first case goes straight from the double click to
        // Enter.
        if (*c.typed) {
            ui.type(c.typed);
            // Typing takes no builder and draws nothing itself; this frame lets the field take the
            // text before Enter arrives.
            ui.frame(build);
        }
        ui.press_key(tk::Key::Enter, build);
        ui.settle(build);
        EXPECT_FALSE(d.vertical_exaggeration_panel_open);
        // The panel writes the factor into the view directly. Both 2.5 and 20 are exact in a
        // double, so plain equality is sound.
        EXPECT_EQ(app.view.vertical_exaggeration_factor, c.applied);
        EXPECT_TRUE(pushed.empty()) << "the panel pushes no command";
    }
}

}  // namespace
}  // namespace vantric::app::ui::shell

namespace vantric::app::ui::shell {
namespace {

// The panel opens with its default name selected in a field that has the keyboard: the name typed replaces it
// and Enter creates the layer, with no click into the field first.
TEST(CreateLayerPanel, TheNameTypedWhenItOpensReplacesTheDefault) {
    namespace tk = vantric::ui::toolkit;
    App app;
    app.session.projects.emplace_back();
    // The index refers to the project appended just before it, so the two steps must keep this
    // order.
    app.session.active_project = 0;
    std::vector<commands::Command> pushed;
    const vantric::ui::shell::Rect scene{0.0f, 30.0f, 1280.0f, 800.0f};
    const vantric::testing::UiHarness::Builder build = [&](tk::Region& root) {
        show_drawing_tool_panels(root, app, scene, pushed);
    };
    vantric::testing::UiHarness ui({1280, 800});
    app.dialogs.show_create_layer_panel = true;
    app.dialogs.new_layer_name = "design";
    // The panel needs frames to appear and take the keyboard before any text is sent to it.
    ui.settle(build);
    ASSERT_TRUE(ui.has_text("Create a new layer")) << ui.all_text();
    ui.type("Benches");
    ui.settle(build);
    ui.press_key(tk::Key::Enter, build);
    ASSERT_EQ(pushed.size(), 1u) << ui.all_text();
    EXPECT_EQ(pushed[0].kind(), commands::CommandKind::CreateLayer);
    // The exact match also proves the replacement: had the default not been selected, the name
    // would still contain "design".
    EXPECT_EQ(pushed[0].get<commands::payload::LayerName>().name, "Benches");
    // Nothing in this test carries out the command, so the panel must close itself when it pushes
    // it.
    EXPECT_FALSE(app.dialogs.show_create_layer_panel);
}

}  // namespace
}  // namespace vantric::app::ui::shell

namespace vantric::app::ui::shell {
namespace {

namespace tk = vantric::ui::toolkit;

// The circle tool with a centre placed at (0, 0, 0) and the pointer at a window point.
struct RadiusBox {
    // The scene parameter hides the member of the same name; the initialiser list copies it into
    // the member that the builder reads on each frame.
    explicit RadiusBox(std::array<float, 2> pointer, vantric::ui::shell::Rect scene = {0.0f, 30.0f, 1280.0f, 800.0f})
        : scene(scene) {
        app.tools.active_tool = ToolKind::Circle;
        app.tools.circle_radius_entry = CircleRadiusEntry{};
        app.input.cursor_position = pointer;
        // From the centre at the origin this point is sqrt(9 + 16) = 5 away, which gives the hint
        // "5.000".
        app.tools.cursor_world = model::Vec3{3, 4, 0};
    }
    // Dereferences an optional, so it may be called only while a centre is placed. Tests that
    // could have lost the centre assert its presence first.
    CircleRadiusEntry& entry() { return *app.tools.circle_radius_entry; }
    // Counts over all frames drawn so far, so a command repeated in a later frame is noticed;
    // other kinds of command are ignored.
    std::size_t circle_commands() const {
        return static_cast<std::size_t>(std::count_if(pushed.begin(), pushed.end(), [](const commands::Command& c) {
            return c.kind() == commands::CommandKind::CreateCircleWithTypedRadius;
        }));
    }
    App app;
    std::vector<commands::Command> pushed;
    vantric::ui::shell::Rect scene;
    vantric::testing::UiHarness ui{{1280, 800}};
    // Captures this, so a RadiusBox must not be copied or moved once built: a copied builder would
    // still draw the first object's state.
    vantric::testing::UiHarness::Builder build = [this](tk::Region& root) {
        show_circle_radius_input(root, app, scene, pushed);
    };
};

// The box sits 12 points right of and below the pointer, flips to the left near the right edge (and up near
// the bottom), and sticks to the left edge of a scene too narrow for it; its hint is the pointer's radius.
TEST(CircleRadiusInput, FollowsThePointerInsideTheScene) {
    struct Case {
        const char* name;
        std::array<float, 2> pointer;
        vantric::ui::shell::Rect scene;
        float left, top;  // of the box
    };
    // The box is 132 by 34. Beside: 500 + 12 = 512. Near the right edge 1250 + 12 + 132 = 1394
    // passes 1280, so the left becomes 1106. Near the bottom 790 + 12 + 34 = 836 passes 800, so
    // the top becomes 744. The narrow scene spans 200 to 300: the right side does not fit, the
    // left side would start at 156, and the box is held at 200.
    for (const Case& c : {Case{"beside", {500, 400}, {0, 30, 1280, 800}, 512, 412},
                          Case{"near the right edge", {1250, 400}, {0, 30, 1280, 800}, 1250 - 12 - 132, 412},
                          Case{"near the bottom", {500, 790}, {0, 30, 1280, 800}, 512, 790 - 12 - 34},
                          Case{"a narrow scene", {300, 400}, {200, 30, 300, 800}, 200, 412}}) {
        SCOPED_TRACE(c.name);
        RadiusBox b(c.pointer, c.scene);
        b.ui.settle(b.build);
        const auto hint = b.ui.find_text("5.000");
        ASSERT_TRUE(hint) << b.ui.all_text();
        const auto unit = b.ui.find_text("m");
        ASSERT_TRUE(unit);
        // The field starts 6 points in from the box's left edge, its text a few points further.
        EXPECT_NEAR(hint->left(), c.left + 6.0f, 8.0f);
        // Together with the tolerance above this leaves a one-sided range: for a box at 512 the
        // hint must start right of 518 and no further than 526.
        EXPECT_GT(hint->left(), c.left + 6.0f);
        // 17 is half of the box's height of 34, so the unit is centred vertically.
        EXPECT_NEAR(unit->center().y, c.top + 17.0f, 4.0f);
        EXPECT_NEAR(unit->left(), c.left + 6.0f + 94.0f + 8.0f, 3.0f) << "the unit after the 94-point field";
    }
}

// The field has the keyboard: typed digits become the radius, Enter with a valid one pushes the circle
// command once; an invalid text turns the outline red and Enter does nothing; Escape clears the text and
// keeps the centre, a second Escape drops the centre.
TEST(CircleRadiusInput, TypingEnterAndEscape) {
    {
        RadiusBox b({500, 400});
        b.ui.settle(b.build);
        // No click comes first: the text arrives only if the field took the keyboard by itself
        // while the frames settled.
        b.ui.type("2.5");
        b.ui.frame(b.build);
        EXPECT_EQ(b.entry().text, "2.5");
        EXPECT_EQ(b.entry().anchor, (std::array<float, 2>{500, 400})) << "where typing began";
        b.ui.press_key(tk::Key::Enter, b.build);
        EXPECT_EQ(b.circle_commands(), 1u);
        EXPECT_EQ(b.ui.colour_boxes().count(tk::Color32{220, 70, 70, 255}.packed()), 0u);
    }
    // A decimal comma, a sign and an exponent are each refused, although common number parsers
    // accept the last two.
    for (const char* invalid : {"2,5", "-1", "1e3"}) {
        SCOPED_TRACE(invalid);
        RadiusBox b({500, 400});
        b.ui.settle(b.build);
        b.ui.type(invalid);
        b.ui.settle(b.build);
        // The text is kept as typed and only marked, so the user can correct it; it is not
        // filtered on input.
        EXPECT_EQ(b.entry().text, invalid);
        EXPECT_EQ(b.ui.colour_boxes().count(tk::Color32{220, 70, 70, 255}.packed()), 1u) << "the red outline";
        b.ui.press_key(tk::Key::Enter, b.build);
        b.ui.settle(b.build);
        EXPECT_EQ(b.circle_commands(), 0u);
        // The refused Enter must not lose the placed centre either.
        ASSERT_TRUE(b.app.tools.circle_radius_entry);
    }
    {
        RadiusBox b({500, 400});
        b.ui.settle(b.build);
        b.ui.type("12");
        b.ui.settle(b.build);
        b.ui.press_key(tk::Key::Escape, b.build);
        b.ui.settle(b.build);
        // Must precede the calls of entry() below, which dereference the optional.
        ASSERT_TRUE(b.app.tools.circle_radius_entry) << "the centre stays";
        EXPECT_EQ(b.entry().text, "");
        // The anchor goes with the text, so the next typing can set a new one.
        EXPECT_FALSE(b.entry().anchor);
        b.ui.type("7");
        b.ui.settle(b.build);
        // Equality with "7" alone also shows that nothing of the earlier "12" is left.
        EXPECT_EQ(b.entry().text, "7") << "the field has the keyboard again";
        b.ui.press_key(tk::Key::Escape, b.build);
        // Settling between the two presses lets the first one clear the "7", so that the second
        // finds an empty field and drops the centre.
        b.ui.settle(b.build);
        b.ui.press_key(tk::Key::Escape, b.build);
        b.ui.settle(b.build);
        EXPECT_FALSE(b.app.tools.circle_radius_entry) << "the second Escape drops the centre";
        // Dropping the centre does not leave the tool: it is back in the state whose note is
        // "Click the circle centre".
        EXPECT_EQ(b.app.tools.active_tool, ToolKind::Circle);
        EXPECT_EQ(b.circle_commands(), 0u);
    }
}

}  // namespace
}  // namespace vantric::app::ui::shell
