// The option panels of the geometry editing tools drawn in a headless frame: the batter-berm panel's width
// and margins over many frames, the foot rows laid out from the right, and the drape stage's count.
#include "app/ui/shell/edit_tool_panels.h"
#include "app/ui/shell/view_tool_panels.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/app_state.h"
#include "app_builders.h"
#include "model/design_database.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::shell {
namespace {

namespace tk = vantric::ui::toolkit;
using commands::CommandKind;
using vantric::testing::UiHarness;

const vantric::ui::shell::Rect scene{0.0f, 30.0f, 1280.0f, 800.0f};

struct Panels {
    App app;
    std::vector<commands::Command> pushed;
    UiHarness ui{{1280, 800}};
    UiHarness::Builder build = [this](tk::Region& root) { show_edit_tool_panels(root, app, scene, pushed); };
};

void open_batter_berm(App& app) {
    auto& bench = app.tools.edit.batter_berm;
    app.tools.active_tool = ToolKind::BatterBerm;
    bench.source = model::ObjectId{1};
    bench.panel_open = true;
    bench.bench_count_possible = 3;
    bench.preview = {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}};
}

// The panel keeps its 310-point minimum frame after frame (its rows fill the width they are given and must
// not widen it), everything inside stays 10 points off the right edge, and the foot row runs from the
// right: "Apply" rightmost with "Cancel" to its left.
TEST(BatterBermPanel, KeepsItsWidthWithTheFieldsInsideTheMarginAndApplyRightmost) {
    Panels p;
    open_batter_berm(p.app);
    p.ui.settle(p.build);
    const auto first = p.ui.drawn_box("Generate Batter-Berms");
    ASSERT_TRUE(first) << p.ui.all_text();
    for (int frame = 0; frame < 40; ++frame) p.ui.frame(p.build);
    const auto drawn_window = p.ui.drawn_box("Generate Batter-Berms");
    ASSERT_TRUE(drawn_window);
    EXPECT_NEAR(drawn_window->width(), first->width(), 0.01f) << "the same width after 40 more frames";
    // The outline's anti-aliased fringe lies one point outside the window.
    const auto box = tk::Rect::from_min_max(drawn_window->min + tk::Vec2{1, 1}, drawn_window->max - tk::Vec2{1, 1});
    EXPECT_NEAR(box.left(), scene.left + 10.0f, 0.5f);
    EXPECT_NEAR(box.width(), 310.0f, 0.5f) << "the minimum width: the rows do not grow the panel";

    // Whatever the body draws lies within the margins (fringes half a point beyond); only the window's fill,
    // outline and title strip reach its edges.
    for (const auto& [colour, drawn] : p.ui.colour_boxes()) {
        if (drawn.left() < box.left() + 5.0f) continue;  // the window's own frame and strip
        EXPECT_LE(drawn.right(), box.right() - 10.0f + 0.5f) << "colour " << std::hex << colour;
    }

    const auto apply = p.ui.find_text("Apply"), cancel = p.ui.find_text("Cancel");
    ASSERT_TRUE(apply && cancel) << p.ui.all_text();
    EXPECT_LT(cancel->right(), apply->left()) << "Cancel left of Apply";
    EXPECT_NEAR(apply->center().y, cancel->center().y, 1.0f);
    EXPECT_GT(apply->left(), box.center().x) << "the row starts at the right edge";

    ASSERT_TRUE(p.ui.click_text("Apply", p.build));
    ASSERT_EQ(p.pushed.size(), 1u);
    EXPECT_EQ(p.pushed[0].kind(), CommandKind::ApplyBatterBerm);
    p.pushed.clear();
    ASSERT_TRUE(p.ui.click_text("Cancel", p.build));
    ASSERT_EQ(p.pushed.size(), 1u);
    EXPECT_EQ(p.pushed[0].kind(), CommandKind::CancelBatterBerm);
}

// The foot rows of the other tool panels follow the same order: the first action rightmost.
TEST(EditToolPanels, FootRowsRunFromTheRight) {
    struct Case {
        const char* title;
        std::function<void(App&)> open;
        const char* right;
        const char* left;
    };
    const Case cases[] = {
        {"Chamfer", [](App& a) { a.tools.active_tool = ToolKind::Chamfer; }, "Apply", "Cancel"},
        {"Bezier Curve", [](App& a) { a.tools.edit.bezier.panel_open = true; }, "Apply", "Cancel"},
        {"Relimit Line",
         [](App& a) {
             a.tools.edit.relimit.panel_open = true;
             a.tools.edit.relimit.mode = model::RelimitMode::AbsoluteLength;
         },
         "Apply", "Cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Panels p;
        c.open(p.app);
        p.ui.settle(p.build);
        const auto box = p.ui.drawn_box(c.title);
        const auto right = p.ui.find_text(c.right), left = p.ui.find_text(c.left);
        ASSERT_TRUE(box && right && left) << p.ui.all_text();
        EXPECT_LT(left->right(), right->left());
        EXPECT_GT(right->left(), box->center().x);
    }
}

// In the smallest window the view is short: a panel taller than the room above its corner stands lower, over
// what lies below the view, with its title and its buttons on the screen. In a larger window it keeps its
// corner.
TEST(EditToolPanels, ATallPanelStaysOnTheScreenAboveAShortView) {
    struct Case {
        const char* title;
        std::function<void(App&)> open;
        const char* button;
    };
    const Case cases[] = {
        {"Offset Element",
         [](App& a) {
             a.tools.edit.offset.panel_open = true;
             a.tools.edit.offset.sources = {model::ObjectId{1}};
             a.tools.edit.offset.measure = OffsetMeasure::HeightRelative;
         },
         "Cancel"},
        {"Generate Batter-Berms", open_batter_berm, "Apply"},
    };
    // The view of a 900 × 500 window with the side bar, toolbars and console shown.
    const vantric::ui::shell::Rect short_view{412.0f, 62.0f, 893.0f, 235.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        App app;
        std::vector<commands::Command> pushed;
        c.open(app);
        UiHarness ui({900, 500});
        const UiHarness::Builder build = [&](tk::Region& root) { show_edit_tool_panels(root, app, short_view, pushed); };
        ui.settle(build, 12);
        const auto box = ui.drawn_box(c.title);
        const auto title = ui.find_text(c.title), button = ui.find_text(c.button);
        ASSERT_TRUE(box && title && button) << ui.all_text();
        EXPECT_GE(box->top(), -0.5f);
        EXPECT_LE(box->bottom(), 500.5f);
        EXPECT_GE(title->top(), 0.0f);
        EXPECT_LE(button->bottom(), 500.0f);
        EXPECT_NEAR(box->left(), short_view.left + 10.0f, 1.5f);

        Panels p;  // the full-size window: the corner 10 points inside the view's
        c.open(p.app);
        p.ui.settle(p.build);
        const auto full = p.ui.drawn_box(c.title);
        ASSERT_TRUE(full);
        EXPECT_NEAR(full->bottom(), scene.bottom - 10.0f, 1.5f);
    }
}

// With a complete span on a closed polyline: the path choice and the two control points are labelled rows,
// choosing the other path swaps the span's ends and the control points, and Enter applies.
TEST(BezierPanel, PathChoiceSwapsTheSpanAndEnterApplies) {
    Panels p;
    auto& bezier = p.app.tools.edit.bezier;
    p.app.tools.active_tool = ToolKind::Bezier;
    bezier.panel_open = true;
    bezier.source = model::ObjectId{3};
    bezier.source_closed = true;
    bezier.start_vertex = 1;
    bezier.end_vertex = 4;
    bezier.control_points = {model::Vec3{1, 2, 3}, model::Vec3{4, 5, 6}};
    p.ui.settle(p.build);
    const auto path = p.ui.find_text("Replace path"), shortest = p.ui.find_text("Shortest"),
               longest = p.ui.find_text("Longest"), first = p.ui.find_text("Control point 1"),
               x = p.ui.find_text("X 1.000");
    ASSERT_TRUE(path && shortest && longest && first && x) << p.ui.all_text();
    EXPECT_LT(path->right(), shortest->left());
    EXPECT_LT(shortest->right(), longest->left());
    EXPECT_LT(first->right(), x->left());
    EXPECT_NEAR(first->center().y, x->center().y, 1.0f) << "the coordinates share the row of their label";

    ASSERT_TRUE(p.ui.click_text("Longest", p.build));
    EXPECT_TRUE(bezier.use_longest_path);
    EXPECT_EQ(bezier.start_vertex, 4u);
    EXPECT_EQ(bezier.end_vertex, 1u);
    EXPECT_EQ(bezier.control_points[0].x, 4.0);
    EXPECT_EQ(bezier.control_points[1].x, 1.0);
    EXPECT_TRUE(p.pushed.empty());

    p.ui.press_key(tk::Key::Enter, p.build);
    ASSERT_EQ(p.pushed.size(), 1u);
    EXPECT_EQ(p.pushed[0].kind(), CommandKind::ApplyBezierCurve);
}

// The drape panel counts what the current stage picks and offers "Confirm Selection" only when there is some.
TEST(DrapePanel, CountsTheSelectionOfTheCurrentStage) {
    Panels p;
    p.app.tools.active_tool = ToolKind::Drape;
    p.ui.settle(p.build);
    EXPECT_TRUE(p.ui.has_text("0 selected")) << p.ui.all_text();
    const auto box = p.ui.drawn_box("Drape to Topology");
    ASSERT_TRUE(box);
    EXPECT_GE(box->width(), 280.0f - 1.5f) << "the panel's minimum width";
    ASSERT_TRUE(p.ui.click_text("Confirm Selection", p.build));
    EXPECT_TRUE(p.pushed.empty()) << "disabled without a selection";

    p.app.items.selection = {model::item_key(model::ObjectId{4}), model::item_key(model::ObjectId{5}),
                             model::item_key(model::TriangulationId{2})};
    p.ui.settle(p.build);
    EXPECT_TRUE(p.ui.has_text("2 selected")) << p.ui.all_text();
    p.app.tools.edit.drape.stage = 1;
    p.ui.settle(p.build);
    EXPECT_TRUE(p.ui.has_text("1 selected")) << p.ui.all_text();
    ASSERT_TRUE(p.ui.click_text("Confirm Selection", p.build));
    ASSERT_EQ(p.pushed.size(), 1u);
    EXPECT_EQ(p.pushed[0].kind(), CommandKind::ConfirmDrapeSelection);
}

// The option rows of the two fixed-width panels (offset 350, relimit 335 points): each caption is drawn whole
// with its help marker after it and its options to the right on the same line, nothing reaches past the right
// margin, hovering the marker shows the help, and a click on an option sets the tool state.
TEST(EditToolPanels, OptionRowsFitTheirFixedWidthsWithHelpMarkers) {
    struct Row {
        const char* caption;
        std::vector<const char*> options;
        const char* help;
    };
    struct Case {
        const char* title;
        float width;
        std::function<void(App&)> open;
        std::vector<Row> rows;
        const char* click;
        std::function<bool(const App&)> clicked;
    };
    auto offset = [](OffsetMeasure measure) {
        return [measure](App& a) {
            a.tools.edit.offset.panel_open = true;
            a.tools.edit.offset.sources = {model::ObjectId{1}};
            a.tools.edit.offset.measure = measure;
        };
    };
    auto relimit = [](model::RelimitMode mode) {
        return [mode](App& a) {
            a.tools.edit.relimit.panel_open = true;
            a.tools.edit.relimit.source = model::ObjectId{1};
            a.tools.edit.relimit.mode = mode;
        };
    };
    const Row measure{"Measure", {"Distance", "Width", "Height"},
                      "Choose whether the entered value is distance along the slope, horizontal width, or vertical height."};
    const Row height_mode{"Height mode", {"Relative (+/-)", "Absolute RL"},
                          "Relative applies a vertical change to every point. Absolute RL projects every point onto one "
                          "target elevation."};
    const Row mode{"Mode", {"Intersect", "Absolute length", "Relative (+/-)"},
                   "Intersect moves one endpoint to another line. Absolute sets the final line length. Relative adds or "
                   "subtracts length."};
    const Row end{"Move which end", {"Start", "End"}, "Select the endpoint that changes; the other endpoint remains fixed."};
    const Case cases[] = {
        {"Offset Element", 350, offset(OffsetMeasure::SlopeDistance), {measure}, "Width",
         [](const App& a) { return a.tools.edit.offset.measure == OffsetMeasure::Horizontal; }},
        {"Offset Element", 350, offset(OffsetMeasure::HeightRelative), {measure, height_mode}, "Absolute RL",
         [](const App& a) { return a.tools.edit.offset.measure == OffsetMeasure::HeightAbsolute; }},
        {"Relimit Line", 335, relimit(model::RelimitMode::Intersect), {mode}, "Absolute length",
         [](const App& a) { return a.tools.edit.relimit.mode == model::RelimitMode::AbsoluteLength; }},
        {"Relimit Line", 335, relimit(model::RelimitMode::RelativeLength), {mode, end}, "Start",
         [](const App& a) { return !a.tools.edit.relimit.length_at_end; }},
        {"Relimit Line", 335, relimit(model::RelimitMode::RelativeLength), {mode, end}, "Intersect",
         [](const App& a) {
             return a.tools.edit.relimit.mode == model::RelimitMode::Intersect && a.tools.edit.relimit.waiting_for_target;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " / " + c.click);
        Panels p;
        c.open(p.app);
        p.ui.settle(p.build);
        const auto box = p.ui.drawn_box(c.title);
        ASSERT_TRUE(box) << p.ui.all_text();
        EXPECT_NEAR(box->width(), c.width + 2.0f, 1.0f) << "the fixed width (with the outline's fringe)";
        const float right_margin = box->right() - 1.0f - 10.0f + 0.5f;
        for (const auto& run : p.ui.texts()) EXPECT_LE(run.rect.right(), right_margin) << run.text;
        EXPECT_EQ(p.ui.all_text().find("\xE2\x80\xA6"), std::string::npos) << "nothing elided:\n" << p.ui.all_text();
        for (const auto& row : c.rows) {
            SCOPED_TRACE(row.caption);
            const auto caption = p.ui.find_text(row.caption);
            ASSERT_TRUE(caption) << p.ui.all_text();
            // The marker: the "i" drawn on the caption's line just after it.
            std::optional<tk::Rect> marker;
            for (const auto& run : p.ui.texts())
                if (run.text == "i" && std::abs(run.rect.center().y - caption->center().y) < 3.0f &&
                    run.rect.left() > caption->right() && run.rect.left() < caption->right() + 30.0f)
                    marker = run.rect;
            ASSERT_TRUE(marker) << "a help marker after the caption";
            float left = marker->right();
            for (const char* option : row.options) {
                const auto drawn = p.ui.find_text(option);
                ASSERT_TRUE(drawn) << option;
                EXPECT_GT(drawn->left(), left + 4.0f) << option << " clear of what stands left of it";
                EXPECT_NEAR(drawn->center().y, caption->center().y, 6.0f) << option << " on the caption's line";
                left = drawn->right();
            }
            p.ui.move_pointer(marker->center());
            p.ui.settle(p.build);
            EXPECT_TRUE(p.ui.has_wrapped_text(row.help)) << p.ui.all_text();
            p.ui.move_pointer({5.0f, 5.0f});
            p.ui.settle(p.build);
        }
        ASSERT_TRUE(p.ui.click_text(c.click, p.build));
        EXPECT_TRUE(c.clicked(p.app));
        EXPECT_TRUE(p.pushed.empty());
    }
}

// While a crossing is being chosen the relimit panel names the end a click would move, in amber.
TEST(RelimitPanel, NamesTheEndTheChosenCrossingMoves) {
    for (const bool at_end : {false, true}) {
        Panels p;
        auto& relimit = p.app.tools.edit.relimit;
        relimit.panel_open = true;
        relimit.source = model::ObjectId{1};
        relimit.choosing_side = true;
        relimit.hovered_at_end = at_end;
        p.ui.settle(p.build);
        const char* expected = at_end ? "Moving: End endpoint" : "Moving: Start endpoint";
        const auto run = p.ui.find_run(expected);
        ASSERT_TRUE(run) << p.ui.all_text();
        EXPECT_FALSE(p.ui.has_text(at_end ? "Moving: Start endpoint" : "Moving: End endpoint"));
        EXPECT_EQ(run->color.packed(), tk::Color32::rgb(220, 180, 0).packed());
        EXPECT_TRUE(p.ui.has_wrapped_text("Hover to choose which end to move, then click to confirm."));
    }
}

// The length row follows the mode chosen: the line's own length in "Absolute length", no change in
// "Relative (+/-)", whatever was typed before the switch. "Apply" sends the value shown.
TEST(RelimitPanel, TheLengthFollowsTheChosenMode) {
    Panels p;
    auto& design = test::open_design_project(p.app).design;
    model::DesignObject::Polyline line;
    line.id = *model::allocate_object_id(design);
    line.layer = model::LayerId{1};
    line.verts = {{{0, 0, 0}, 0.0}, {{6, 8, 0}, 0.0}, {{6, 8, 5}, 0.0}};  // 10 m and 5 m
    model::upsert_design_object(design, line);
    auto& relimit = p.app.tools.edit.relimit;
    p.app.tools.active_tool = ToolKind::Relimit;
    relimit.panel_open = true;
    relimit.source = line.id;
    relimit.mode = model::RelimitMode::Intersect;
    relimit.length = 3.0;  // typed for another line
    p.ui.settle(p.build);
    ASSERT_TRUE(p.ui.click_text("Absolute length", p.build)) << p.ui.all_text();
    p.ui.settle(p.build);
    EXPECT_DOUBLE_EQ(relimit.length, 15.0);
    EXPECT_TRUE(p.ui.has_text("15.00m")) << p.ui.all_text();
    relimit.length = 12.5;  // typed
    ASSERT_TRUE(p.ui.click_text("Relative (+/-)", p.build));
    p.ui.settle(p.build);
    EXPECT_EQ(relimit.length, 0.0);
    ASSERT_TRUE(p.ui.click_text("Absolute length", p.build));
    p.ui.settle(p.build);
    EXPECT_DOUBLE_EQ(relimit.length, 15.0) << "not the value typed in the other mode";
    p.pushed.clear();
    ASSERT_TRUE(p.ui.click_text("Apply", p.build));
    ASSERT_EQ(p.pushed.size(), 1u);
    EXPECT_EQ(p.pushed[0].kind(), CommandKind::RelimitLine);
}

// The Edit Text panel: Enter in the text field applies what was typed, Escape discards, and the second
// button reads "Discard" for a text placed by this edit.
TEST(EditTextPanel, EnterInTheTextFieldAppliesAndEscapeDiscards) {
    for (const bool placed : {false, true}) {
        SCOPED_TRACE(placed ? "placed" : "existing");
        Panels p;
        TextEdit edit;
        edit.object = model::ObjectId{7};
        edit.content = "Pit";
        edit.height = 2.5;
        edit.focus_countdown = 2;
        if (placed) edit.placed_object = model::ObjectId{7};
        p.app.tools.text_edit = edit;
        const UiHarness::Builder build = [&](tk::Region& root) { show_view_tool_panels(root, p.app, scene, p.pushed); };
        p.ui.settle(build);
        EXPECT_TRUE(p.ui.has_text(placed ? "Discard" : "Cancel")) << p.ui.all_text();
        // The field takes the keyboard with its text selected, so typing replaces it.
        p.ui.type("Bench 3");
        p.ui.frame(build);
        EXPECT_EQ(p.app.tools.text_edit->content, "Bench 3");
        EXPECT_TRUE(p.pushed.empty());
        p.ui.press_key(tk::Key::Enter, build);
        ASSERT_EQ(p.pushed.size(), 1u) << "Enter in the field applies";
        EXPECT_EQ(p.pushed[0].kind(), CommandKind::EditText);
        p.pushed.clear();
        p.ui.press_key(tk::Key::Enter, build);
        EXPECT_TRUE(p.pushed.empty()) << "Enter outside the field does nothing";
        p.pushed.clear();
        p.ui.press_key(tk::Key::Escape, build);
        ASSERT_EQ(p.pushed.size(), 1u);
        EXPECT_EQ(p.pushed[0].kind(), CommandKind::CancelTextEdit);
    }
}

// The text field is 240 points wide; the panel widens, within its largest width, so that the row's caption
// is shown whole beside it rather than cut to an ellipsis.
TEST(EditTextPanel, TheTextRowKeepsItsCaption) {
    Panels p;
    TextEdit edit;
    edit.object = model::ObjectId{7};
    edit.content = "Pit";
    edit.focus_countdown = 2;
    p.app.tools.text_edit = edit;
    const UiHarness::Builder build = [&](tk::Region& root) { show_view_tool_panels(root, p.app, scene, p.pushed); };
    p.ui.settle(build);
    const auto texts = p.ui.texts();
    const auto caption = std::find_if(texts.begin(), texts.end(), [](const auto& run) { return run.text == "Text"; });
    ASSERT_NE(caption, texts.end()) << p.ui.all_text();
    const auto value = p.ui.find_run("Pit");
    ASSERT_TRUE(value);
    EXPECT_LT(caption->rect.max.x, value->rect.min.x);
    const auto panel = p.ui.drawn_box("Edit Text");
    ASSERT_TRUE(panel);
    EXPECT_LE(panel->width(), 320.5f);
    // And it stays that wide.
    p.ui.move_pointer_around(panel->center(), 20, build);
    const auto later = p.ui.drawn_box("Edit Text");
    ASSERT_TRUE(later);
    EXPECT_NEAR(later->width(), panel->width(), 0.01f);
}

}  // namespace
}  // namespace vantric::app::ui::shell
