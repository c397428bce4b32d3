// The drawing-tool bar, the cursor toolbar and the view toolbar driven headless: what each button pushes or
// sets when clicked, which buttons are enabled and selected, and what the progress item shows.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "app/ui/menus/cursor_toolbar.h"
#include "app/ui/menus/drawing_toolbar.h"
#include "app/ui/menus/view_toolbar.h"
#include "support/ui_harness.h"
#include "ui/icons/icon_cache.h"
#include "ui/icons/icon_buttons.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::menus {
namespace {

namespace tk = vantric::ui::toolkit;
namespace icons = vantric::ui::icons;
namespace payload = commands::payload;
using commands::Command;
using commands::CommandKind;
using vantric::testing::UiHarness;

// A toolbar in a floating area at (10, 10); buttons are found by walking the pointer along a line and reading
// the tooltip each point shows.
struct Bar {
    // The panels read this state and write some of it directly. Pushed commands are only collected
    // in `pushed` and not carried out, so a test that needs their effect sets the field itself.
    App app;
    ProjectOverview overview;
    std::vector<Command> pushed;
    // The 900 by 700 surface is larger than the default area, which spans 10 to 610 both ways, so
    // the whole area fits on it.
    UiHarness ui{{900, 700}};
    // Set by the derived bar's constructor, before the first frame. Those lambdas capture the
    // bar's own `this`, so a copied bar would still draw from the original object.
    std::function<void(tk::Region&)> draw;
    tk::Vec2 size{600, 600};

    // The returned builder refers to this bar and reads `size` and `draw` at each build, so fields
    // changed between two clicks count in the next frame. The bar must outlive the builder.
    UiHarness::Builder builder() {
        return [this](tk::Region& root) {
            tk::AreaSpec spec;
            spec.id = tk::make_id("toolbar_under_test");
            spec.fixed_pos = tk::Vec2{10, 10};
            spec.fixed_size = size;
            root.area(spec, [this](tk::Region& r) { draw(r); });
        };
    }
    // The point of each tooltip along the line from `from`, in steps of 10 points.
    std::vector<std::pair<std::string, tk::Vec2>> walk(tk::Vec2 from, tk::Vec2 step, int count,
                                                       const std::vector<std::string>& tooltips) {
        // Results come in walking order, which lets the tests compare them by index with the
        // expected tooltip tables.
        std::vector<std::pair<std::string, tk::Vec2>> found;
        for (int i = 0; i < count; ++i) {
            const tk::Vec2 p{from.x + step.x * float(i), from.y + step.y * float(i)};
            // The pointer has to move before the frames are built, because the tooltip searched
            // for below depends on where it rests.
            ui.move_pointer(p);
            ui.settle(builder());
            // Several neighbouring points hit the same button. Comparing with the last find keeps
            // one entry per button, holding the first point that showed its tooltip; the later
            // clicks go to that point.
            for (const std::string& t : tooltips)
                if (ui.has_text(t) && (found.empty() || found.back().first != t)) found.emplace_back(t, p);
        }
        return found;
    }
    std::vector<Command> click(tk::Vec2 p) {
        // Clearing first makes the result hold this click's commands alone, whatever earlier
        // frames or clicks left behind.
        pushed.clear();
        ui.click(p, builder());
        // `pushed` is a member, so without the move it would be copied. The moved-from vector is
        // cleared again before the next click uses it.
        return std::move(pushed);
    }
};

// The order is part of what is tested, and the index is shared with `drawing_tools`: entry 6,
// "Move", goes with tool 15. A new button needs a row in both tables at the same place.
const std::vector<std::string> drawing_tooltips = {
    "New layer", "Create Point", "Create Line", "Create Polyline", "Create Circle", "Create Text",
    "Move", "Offset", "Drape to Topology", "Auto-Bench", "Relimit Line", "Fuse Polylines",
    "Chamfer Polyline Corners", "Bezier Polyline", "Split Polyline At Points", "Explode Polyline to Lines",
    "Delete Points"};
// Raw values rather than enumerators, so renumbering a tool fails the tests. The first entry,
// 0xff, belongs to "New layer", which has no tool of its own; the click test therefore starts at
// index 1.
const std::uint8_t drawing_tools[] = {0xff, 1, 2, 3, 4, 5, 15, 9, 10, 17, 11, 13, 16, 18, 14, 12, 6};

TEST(DrawingToolBar, EntriesInOrderWithTheirToolsAndThemedIcons) {
    // These icons come from the same folder in both themes; the other entries must switch between
    // the dark and the light folder.
    const std::vector<std::string> plain = {"New layer", "Create Text", "Auto-Bench", "Explode Polyline to Lines",
                                            "Delete Points"};
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        // New layer is on and the tools are off, so entry 0 alone may be enabled. This shows that
        // the two flags act independently.
        const auto entries = drawing_tool_entries(dark, true, false);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(drawing_tooltips[i]);
            EXPECT_EQ(entries[i].tooltip, drawing_tooltips[i]);
            EXPECT_EQ(entries[i].tool, drawing_tools[i]);
            EXPECT_EQ(entries[i].enabled, i == 0);
            const std::string uri(entries[i].icon.uri);
            const bool is_plain = std::find(plain.begin(), plain.end(), drawing_tooltips[i]) != plain.end();
            // For example, "Move" is expected under icons_dark when dark and icons_light
            // otherwise, while "New layer" stays in icons both times.
            const std::string folder = is_plain ? "res/ui/icons/" : dark ? "res/ui/icons_dark/" : "res/ui/icons_light/";
            EXPECT_TRUE(uri.starts_with("bytes://../../../" + folder)) << uri;
            EXPECT_FALSE(entries[i].icon.bytes.empty());
        }
    }
    // The loop checks just the folder prefix, so one full address is pinned here; index 6 is
    // "Move".
    EXPECT_EQ(std::string(drawing_tool_entries(true, true, false)[6].icon.uri),
              "bytes://../../../res/ui/icons_dark/move_element.svg");
}

TEST(DrawingToolBar, ToolsNeedAnActiveProjectWhoseActiveLayerStillExistsAndNoFlyOrSliceMode) {
    // One way to set up the state, and whether the drawing tools should then be enabled.
    struct Case {
        const char* name;
        std::function<void(App&, ProjectOverview&)> state;
        bool enabled;
    };
    // Builds the one state that enables the tools: an open project with layer 3, which is also the
    // active layer. The failing cases start from it and spoil a single condition, so a wrong
    // result points at that condition.
    const auto ready = [](App& app, ProjectOverview& overview) {
        model::ProjectDocument document;
        model::Layer layer;
        layer.id = model::LayerId{3};
        document.design.layers.push_back(layer);
        app.session.projects.push_back(std::move(document));
        app.session.active_project = 0;
        app.session.active_layer = model::LayerId{3};
        // This flag is kept apart from the session's own index. The "no active project" case
        // clears the flag alone and leaves index 0 in place, so the flag by itself must disable
        // the tools.
        overview.has_active_project = true;
    };
    const Case cases[] = {
        {"ready", ready, true},
        {"no active project", [&](App& a, ProjectOverview& o) { ready(a, o), o.has_active_project = false; }, false},
        {"no active layer", [&](App& a, ProjectOverview& o) { ready(a, o), a.session.active_layer.reset(); }, false},
        {"the active layer was deleted",
         [&](App& a, ProjectOverview& o) { ready(a, o), a.session.projects[0].design.layers.clear(); }, false},
        {"the active layer belongs to no open project",
         [&](App& a, ProjectOverview& o) { ready(a, o), a.session.active_layer = model::LayerId{4}; }, false},
        {"fly mode", [&](App& a, ProjectOverview& o) { ready(a, o), a.view.fly_mode_requested = true; }, false},
        {"slice view", [&](App& a, ProjectOverview& o) { ready(a, o), a.view.slice_view_active = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state per case matters because `ready` appends a project, and modes set by one
        // case would otherwise leak into the next.
        App app;
        ProjectOverview overview;
        c.state(app, overview);
        EXPECT_EQ(drawing_tools_enabled(app, overview), c.enabled);
    }
}

// Draws the drawing-tool bar from three fields that a test may change at any time, since the
// entries are rebuilt in every frame.
struct DrawingBar : Bar {
    bool new_layer_enabled = true, tools_enabled = true;
    // 17 is the number of entries, so by default they all stand in one column.
    std::uint32_t per_column = 17;
    DrawingBar() {
        draw = [this](tk::Region& r) {
            const auto entries = drawing_tool_entries(r.dark_mode(), new_layer_enabled, tools_enabled);
            drawing_toolbar_panel(r, entries, per_column, app, pushed);
        };
    }
    // Walks down one column at the given x. The 52 points run from y 15 to 525, enough for 17 rows
    // of 30 points, and a 10-point step cannot jump over a row of that height.
    std::vector<std::pair<std::string, tk::Vec2>> column(float x) {
        return walk({x, 15.0f}, {0.0f, 10.0f}, 52, drawing_tooltips);
    }
};

TEST(DrawingToolBar, EveryButtonSelectsItsToolAndNewLayerTogglesThePanel) {
    DrawingBar bar;
    const auto found = bar.column(25.0f);
    // Later lines index `found` by table position, so a missing or doubled button has to stop the
    // test here.
    ASSERT_EQ(found.size(), drawing_tooltips.size()) << bar.ui.all_text();
    for (std::size_t i = 1; i < found.size(); ++i) {
        SCOPED_TRACE(found[i].first);
        EXPECT_EQ(found[i].first, drawing_tooltips[i]);
        const auto pushed = bar.click(found[i].second);
        ASSERT_EQ(pushed.size(), 1u);
        EXPECT_EQ(pushed[0].kind(), CommandKind::SelectTool);
        EXPECT_EQ(static_cast<std::uint8_t>(pushed[0].get<payload::Tool>().tool), drawing_tools[i]);
    }

    // "New layer" opens the panel with the default name and ends the active tool; a second click only closes it.
    bar.app.dialogs.new_layer_name = "pit";
    auto pushed = bar.click(found[0].second);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].kind(), CommandKind::SelectTool);
    EXPECT_EQ(pushed[0].get<payload::Tool>().tool, ToolKind::None);
    EXPECT_TRUE(bar.app.dialogs.show_create_layer_panel);
    EXPECT_EQ(bar.app.dialogs.new_layer_name, "design");
    // Set again so that a closing click which also reset the name would be noticed.
    bar.app.dialogs.new_layer_name = "pit";
    // Closing must push no command, unlike opening, which pushes the selection of no tool.
    EXPECT_TRUE(bar.click(found[0].second).empty());
    EXPECT_FALSE(bar.app.dialogs.show_create_layer_panel);
    EXPECT_EQ(bar.app.dialogs.new_layer_name, "pit");
}

TEST(DrawingToolBar, DisabledButtonsPushNothing) {
    // The two enabling flags and the number of buttons that should still react.
    struct Case {
        const char* name;
        bool new_layer, tools;
        std::size_t acting;  // buttons that push a command
    };
    // The buttons' places are read off an enabled bar.
    const auto found = DrawingBar().column(25.0f);
    ASSERT_EQ(found.size(), drawing_tooltips.size());
    // Without a project nothing reacts. With a project but no active layer just "New layer" does,
    // hence 0 and 1.
    const Case cases[] = {{"no project", false, false, 0}, {"no active layer", true, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingBar bar;
        bar.new_layer_enabled = c.new_layer;
        bar.tools_enabled = c.tools;
        std::size_t acting = 0;
        // Counts buttons, not commands: a click adds one however many commands it pushes.
        for (const auto& [tooltip, at] : found) acting += bar.click(at).empty() ? 0 : 1;
        EXPECT_EQ(acting, c.acting);
    }
}

// A disabled button still names itself when the pointer rests on it, so a new user learns what each tool is
// before a project and a layer enable it; its tooltip is not dimmed with it.
TEST(DrawingToolBar, DisabledButtonsShowTheirNames) {
    for (const bool new_layer : {false, true}) {
        SCOPED_TRACE(new_layer ? "no active layer" : "no project");
        DrawingBar bar;
        bar.new_layer_enabled = new_layer;
        bar.tools_enabled = false;
        // The walk finds buttons by their tooltips alone, so a full count already proves that the
        // disabled ones show theirs.
        const auto found = bar.column(25.0f);
        ASSERT_EQ(found.size(), drawing_tooltips.size()) << bar.ui.all_text();
        for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].first, drawing_tooltips[i]);
        // The walk left the pointer at the foot of the column, so it goes back to "Create
        // Polyline" to bring that tooltip up again.
        bar.ui.move_pointer(found[3].second);
        bar.ui.settle(bar.builder());
        const auto texts = bar.ui.texts();
        const auto shown = std::find_if(texts.begin(), texts.end(), [&](const auto& run) { return run.text == drawing_tooltips[3]; });
        ASSERT_NE(shown, texts.end());
        EXPECT_EQ(shown->color.a, 255) << "drawn at full strength";
    }
}

TEST(DrawingToolBar, ColumnsWrapInTableOrderAndTheActiveToolIsSelected) {
    DrawingBar bar;
    // With 9 per column the 17 entries split into 9 and 8: indices 0 to 8 on the left, ending in
    // "Drape to Topology", and 9 to 16 on the right, starting with "Auto-Bench".
    bar.per_column = 9;
    bar.app.tools.active_tool = ToolKind::Move;
    const auto first = bar.column(25.0f);
    // The second column is probed 30 points to the right of the first. Both walks start at the
    // same y, so equal first hits mean that the columns start level.
    const auto second = bar.column(55.0f);
    ASSERT_EQ(first.size(), 9u);
    ASSERT_EQ(second.size(), 8u);
    EXPECT_EQ(first.back().first, "Drape to Topology");
    EXPECT_EQ(second.front().first, "Auto-Bench");
    EXPECT_FLOAT_EQ(second.front().second.y, first.front().second.y);

    // The selection colour lies behind "Move" alone.
    bar.ui.move_pointer({500, 500});
    bar.ui.settle(bar.builder());
    const auto selection = bar.ui.context().style().visuals.selection.bg_fill.packed();
    // The limits start reversed, so the first matching vertex sets both. If the colour is never
    // drawn, `top` stays at 1e9 and the first check below fails.
    float top = 1e9f, bottom = -1e9f;
    for (const ImDrawList* list : bar.ui.last_frame().draw_lists)
        for (const ImDrawVert& v : list->VtxBuffer)
            if (v.col == selection) top = std::min(top, v.pos.y), bottom = std::max(bottom, v.pos.y);
    // Index 6 is "Move", still in the left column. The coloured range must contain the point where
    // its tooltip appeared.
    const float move_y = first[6].second.y;
    EXPECT_LE(top, move_y);
    EXPECT_GE(bottom, move_y);
    // One button's height with a little room for rounding; a second selected button higher or
    // lower would stretch the range beyond it.
    EXPECT_LE(bottom - top, 30.01f);
}

struct CursorBar : Bar {
    CursorBar() {
        // A single row 28 points high, covering y 10 to 38 and x 10 to 610. The test walks it at y
        // 23.
        size = {600, 28};
        draw = [this](tk::Region& r) {
            cursor_toolbar_panel(r, app, pushed);
        };
    }
};

const std::vector<std::string> cursor_tooltips = {"Cursor: Regular", "Cursor: Snap to surface", "Cursor: Snap to line",
                                                  "Cursor: Snap to point", "Measure distance", "Measure batter angle"};

TEST(CursorToolbar, ModesAreSetAtOnceAndMeasureToolsPushTheirToolUnlessFlying) {
    CursorBar bar;
    // 40 points in steps of 6 reach from x 12 to 246, the part of the row that holds the buttons.
    const auto found = bar.walk({12.0f, 23.0f}, {6.0f, 0.0f}, 40, cursor_tooltips);
    ASSERT_EQ(found.size(), cursor_tooltips.size()) << bar.ui.all_text();
    // Counts 3, 2, 1, 0; the test before the decrement ends the loop without the unsigned index
    // wrapping. Ending at 0 means that "Regular" is clicked while mode 1 is set, so its click has
    // to change something.
    for (std::size_t mode = 4; mode-- > 0;) {
        SCOPED_TRACE(found[mode].first);
        EXPECT_EQ(found[mode].first, cursor_tooltips[mode]);
        // No command is expected: the cursor mode is written straight into the app state.
        EXPECT_TRUE(bar.click(found[mode].second).empty());
        EXPECT_EQ(static_cast<int>(bar.app.tools.cursor_mode), static_cast<int>(mode));
        // Clicking the chosen mode again keeps it.
        (void)bar.click(found[mode].second);
        EXPECT_EQ(static_cast<int>(bar.app.tools.cursor_mode), static_cast<int>(mode));
    }
    for (const auto& [index, tool] : {std::pair{4, ToolKind::MeasureDistance}, std::pair{5, ToolKind::MeasureBatterAngle}}) {
        const auto pushed = bar.click(found[index].second);
        ASSERT_EQ(pushed.size(), 1u);
        EXPECT_EQ(pushed[0].get<payload::Tool>().tool, tool);
    }
    // Flying silences the measure buttons. It is switched off again before the slice view is
    // tried, which must not block them, although it does block the drawing tools.
    bar.app.view.fly_mode_requested = true;
    EXPECT_TRUE(bar.click(found[4].second).empty());
    bar.app.view.fly_mode_requested = false;
    bar.app.view.slice_view_active = true;
    EXPECT_EQ(bar.click(found[5].second).size(), 1u);
}

TEST(CursorToolbar, ProgressShowsTheRunningItemOrHowTheLastOneEnded) {
    using jobs::ItemOutcome;
    using jobs::PreviousProgress;
    using jobs::ProgressSnapshot;
    // With state 1 the step counts are added to the text; with state 0 they are left out, even
    // when given.
    const auto running = [](std::uint8_t state, bool has_fraction, float f, std::uint64_t done, std::uint64_t total) {
        ProgressSnapshot s;
        s.state = state;
        s.has_fraction = has_fraction;
        s.fraction = f;
        s.steps_done = done;
        s.steps_total = total;
        s.label = "Reading cloud…";
        return s;
    };
    // A default snapshot stands for nothing running, which is when `progress_view` turns to the
    // last item.
    const ProgressSnapshot idle;
    const auto ended = [](std::uint8_t state, std::uint64_t total, ItemOutcome outcome, bool has_fraction, float f) {
        return PreviousProgress{state, total, "Reading cloud", outcome, has_fraction, f};
    };
    // The running item, the last ended one if any, and the expected view; an empty view means that
    // nothing is shown.
    struct Case {
        const char* name;
        ProgressSnapshot current;
        std::optional<PreviousProgress> last;
        std::optional<ProgressView> view;
    };
    // The text is rounded but the bar is not: 0.4267 gives "43%" and stays 0.4267. A value of 1.7
    // is cut to 1. Finishing raises 0.9 to 1, while a failed item keeps its 0.5 and loses the
    // percentage. An ended item without a fraction shows 0, not the indeterminate look, as that is
    // for running work.
    const Case cases[] = {
        {"nothing ever ran", idle, std::nullopt, std::nullopt},
        {"a fraction", running(0, true, 0.4267f, 0, 0), std::nullopt, ProgressView{"43%", "Reading cloud…", false, 0.4267f}},
        {"counts", running(1, true, 0.5f, 1234, 2468), std::nullopt,
         ProgressView{"50% (1,234 of 2,468)", "Reading cloud…", false, 0.5f}},
        {"no fraction, even with counts", running(0, false, 0.0f, 3, 9), std::nullopt,
         ProgressView{"", "Reading cloud…", true, 0.0f}},
        {"a fraction above one", running(0, true, 1.7f, 0, 0), std::nullopt,
         ProgressView{"100%", "Reading cloud…", false, 1.0f}},
        {"the running item before the last one", running(0, true, 0.25f, 0, 0), ended(0, 0, ItemOutcome::Failed, true, 0.5f),
         ProgressView{"25%", "Reading cloud…", false, 0.25f}},
        {"finished", idle, ended(0, 0, ItemOutcome::Finished, true, 0.9f),
         ProgressView{"100%", "Reading cloud: Finished", false, 1.0f}},
        {"finished, counting", idle, ended(1, 250, ItemOutcome::Finished, true, 0.9f),
         ProgressView{"100% (250 of 250)", "Reading cloud: Finished", false, 1.0f}},
        {"failed half-way", idle, ended(1, 250, ItemOutcome::Failed, true, 0.5f),
         ProgressView{"", "Reading cloud: Failed", false, 0.5f}},
        {"cancelled without a fraction", idle, ended(0, 0, ItemOutcome::Cancelled, false, 0.0f),
         ProgressView{"", "Reading cloud: Cancelled", false, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto view = progress_view(c.current, c.last);
        // Both views must be present or both absent, which makes reading `c.view` below valid once
        // `view` is known to exist.
        ASSERT_EQ(view.has_value(), c.view.has_value());
        if (!view) continue;
        EXPECT_EQ(view->text, c.view->text);
        EXPECT_EQ(view->label, c.view->label);
        EXPECT_EQ(view->indeterminate, c.view->indeterminate);
        EXPECT_FLOAT_EQ(view->fraction, c.view->fraction);
    }

    // Drawn at the right end of the row, after the buttons.
    CursorBar bar;
    // Nothing is running in a fresh app, so the drawn item has to come from this ended one.
    bar.app.jobs.previous_progress = ended(0, 0, ItemOutcome::Failed, true, 0.5f);
    bar.ui.settle(bar.builder());
    // The row ends at x 610, so the label is expected to begin near x 376.
    const auto label = bar.ui.find_text("Reading cloud: Failed");
    ASSERT_TRUE(label) << bar.ui.all_text();
    // The bar is 240 wide (the least) at the row's right end, its label 6 points in.
    EXPECT_NEAR(label->left(), 610.0f - 240.0f + 6.0f, 4.0f);
    EXPECT_FALSE(bar.ui.has_text("Finished"));
}

// Draws the view toolbar on the app state without extra settings; a test steers it through `app`
// alone.
struct ViewBar : Bar {
    ViewBar() {
        draw = [this](tk::Region& r) { view_toolbar_area(r, app, pushed); };
    }
};

TEST(ViewToolbar, TooltipsAndSelectedLooksFollowTheState) {
    App app;
    // Asks for the buttons anew at each call, so the same lambda reports the state before and
    // after the changes below.
    auto tooltips = [&] {
        std::vector<std::string> out;
        for (const auto& b : view_toolbar_buttons(app)) out.push_back(b.tooltip);
        return out;
    };
    auto selected = [&] {
        std::vector<bool> out;
        for (const auto& b : view_toolbar_buttons(app)) out.push_back(b.selected);
        return out;
    };
    EXPECT_EQ(tooltips(), (std::vector<std::string>{"Reset view", "Zoom to extents", "Vertical Exaggeration (1.00\u00d7)",
                                                    "Enable X-Ray Vision", "Hide Points", "Show Wireframes",
                                                    "Vertical Slice View", "Enable Flying Mode"}));
    // Points are visible at the start, so their button, index 4, is the selected one. Its tooltip
    // names what a click would do, while its look shows the present state.
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, false, false, true, false, false, false}));
    // Any factor shown here has two decimals, and 1.5 marks the button as selected where 1.0 did
    // not.
    app.view.vertical_exaggeration_factor = 1.5;
    app.view.xray_enabled = true;
    app.view.points_visible = false;
    app.view.wireframes_visible = true;
    app.view.fly_mode_requested = true;
    // Choosing the slice line already selects the slice button, but its tooltip changes only when
    // the slice view itself is active, as checked further down.
    app.tools.active_tool = ToolKind::SliceLine;
    EXPECT_EQ(tooltips(), (std::vector<std::string>{"Reset view", "Zoom to extents", "Vertical Exaggeration (1.50\u00d7)",
                                                    "Disable X-Ray Vision", "Show Points", "Hide Wireframes",
                                                    "Vertical Slice View", "Disable Flying Mode"}));
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, true, true, false, true, true, true}));
    // The tool is dropped first, so the slice view alone must account for the selected look.
    app.tools.active_tool = ToolKind::None;
    app.view.slice_view_active = true;
    EXPECT_EQ(tooltips()[6], "Exit Slice View");
    EXPECT_TRUE(selected()[6]);
}

TEST(ViewToolbar, EveryButtonPushesItsCommandOrSetsItsField) {
    ViewBar bar;
    std::vector<std::string> all;
    // Tooltips depend on the state, so they are taken from the same app just before the walk that
    // searches for them.
    for (const auto& b : view_toolbar_buttons(bar.app)) all.push_back(b.tooltip);
    const auto found = bar.walk({25.0f, 15.0f}, {0.0f, 10.0f}, 24, all);
    ASSERT_EQ(found.size(), 8u) << bar.ui.all_text();
    // Indices follow the button order, from 0 for "Reset view" to 7 for flying. They stay usable
    // after a tooltip changes, because the positions were recorded beforehand.
    const auto at = [&](std::size_t i) { return found[i].second; };
    // Checks for exactly one command and returns its kind. It uses EXPECT because ASSERT cannot be
    // used in a function that returns a value. On an empty list it returns a kind that no check
    // here expects, so the comparison fails without reading `c[0]`.
    const auto only = [](const std::vector<Command>& c) {
        EXPECT_EQ(c.size(), 1u);
        return c.empty() ? CommandKind::CloseContextMenu : c[0].kind();
    };
    EXPECT_EQ(only(bar.click(at(0))), CommandKind::ResetView);
    EXPECT_EQ(only(bar.click(at(1))), CommandKind::ZoomToExtents);

    // The panel is already open with an outdated 7 in its input. The click must keep it open and
    // load the current factor, 2, so this button does not toggle as "New layer" does.
    bar.app.view.vertical_exaggeration_factor = 2.0;
    bar.app.dialogs.vertical_exaggeration_input = 7.0;
    bar.app.dialogs.vertical_exaggeration_panel_open = true;
    EXPECT_TRUE(bar.click(at(2)).empty());
    EXPECT_TRUE(bar.app.dialogs.vertical_exaggeration_panel_open);
    EXPECT_EQ(bar.app.dialogs.vertical_exaggeration_input, 2.0);

    // X-ray is flipped directly in the state, so two clicks without any command bring it back to
    // off.
    EXPECT_TRUE(bar.click(at(3)).empty());
    EXPECT_TRUE(bar.app.view.xray_enabled);
    EXPECT_TRUE(bar.click(at(3)).empty());
    EXPECT_FALSE(bar.app.view.xray_enabled);

    // Points start visible and wireframes hidden, so the commands ask for off and on respectively.
    // The flag carries the wanted state, not the present one.
    auto pushed = bar.click(at(4));
    // A failed check stops the test here, which keeps the read of `pushed[0]` within bounds.
    ASSERT_EQ(only(pushed), CommandKind::SetPointVisibility);
    EXPECT_FALSE(pushed[0].get<payload::Flag>().on);
    pushed = bar.click(at(5));
    ASSERT_EQ(only(pushed), CommandKind::SetWireframeVisibility);
    EXPECT_TRUE(pushed[0].get<payload::Flag>().on);

    // The slice button arms the slice-line tool, or leaves the slice view, never both.
    pushed = bar.click(at(6));
    ASSERT_EQ(only(pushed), CommandKind::SelectTool);
    EXPECT_EQ(pushed[0].get<payload::Tool>().tool, ToolKind::SliceLine);
    // Set by hand, since the pushed tool selection is not carried out. The same button must now
    // ask to leave the slice view.
    bar.app.view.slice_view_active = true;
    pushed = bar.click(at(6));
    ASSERT_EQ(only(pushed), CommandKind::SetSliceMode);
    EXPECT_FALSE(pushed[0].get<payload::Flag>().on);

    // The slice view is still active here, and the fly button must push its command all the same.
    pushed = bar.click(at(7));
    ASSERT_EQ(only(pushed), CommandKind::SetFlyMode);
    EXPECT_TRUE(pushed[0].get<payload::Flag>().on);
}

}  // namespace
}  // namespace vantric::app::ui::menus
