// The viewport's own keys: Backquote takes the working elevation from the pick under the cursor, Delete asks
// to delete the selected design objects, Enter finishes a placement, and Escape ends one pending state a press;
// the selection click of a Left press without a tool, and the drape tool's selection of topologies.
#include <gtest/gtest.h>

#include "app/commands/design/selection.h"
#include "app/commands/design/tool_frame.h"
#include "app/interaction_seams.h"
#include "app/selection_refresh.h"
#include "event_fakes.h"
#include "logging/log_capture.h"
#include "model/spatial/triangulation_index.h"
#include "rendering/graphics/camera_navigation.h"

namespace vantric::app {
namespace {

namespace w = platform::window;
using test::RunningApp;

void press(App& app, w::KeyCode code, w::ElementState state = w::ElementState::Pressed) {
    w::WindowEvent::KeyboardInput key;
    key.key.code = code;
    key.state = state;
    handle_viewport_key(app, key);
}

// A level surface at that elevation under an orthographic camera looking straight down at the view's centre.
void surface_under_cursor(RunningApp& r, double z) {
    auto& camera = r.app.view.renderer->camera;
    test::look_straight_down(camera);
    camera.cursor = {400, 300};
    r.app.input.cursor_position = std::array<float, 2>{400, 300};
    model::triangulation::LoadedTriangulation t;
    t.id = model::TriangulationId{4};
    auto mesh = model::triangulation::build_triangulation_mesh(
        {{-1000, -1000, z}, {1000, -1000, z}, {1000, 1000, z}, {-1000, 1000, z}}, {{0, 1, 2}, {0, 2, 3}});
    ASSERT_TRUE(mesh);
    t.mesh = std::make_shared<const model::triangulation::TriangulationMesh>(std::move(*mesh));
    t.index = std::make_shared<const model::spatial::TriangulationIndex>(model::spatial::build_triangulation_index(*t.mesh));
    r.app.datasets.triangulations.push_back(std::move(t));
}

TEST(ViewportKeys, BackquoteTakesTheElevationUnderTheCursorToATenthOfAMillimetre) {
    RunningApp r;
    vantric::testing::LogCapture capture("vantric::activity=info");
    press(r.app, w::KeyCode::Backquote);
    EXPECT_EQ(r.app.tools.working_elevation, 0.0) << "nothing under the cursor: nothing changes";
    EXPECT_TRUE(capture.lines_containing("Set elevation").empty());

    surface_under_cursor(r, 123.456789);
    press(r.app, w::KeyCode::Backquote, w::ElementState::Released);
    EXPECT_EQ(r.app.tools.working_elevation, 0.0) << "a release does nothing";
    press(r.app, w::KeyCode::Backquote);
    EXPECT_EQ(r.app.tools.working_elevation, 123.4568);
    EXPECT_EQ(r.app.tools.last_elevation, 123.4568) << "the style row's Z field shows it";
    EXPECT_EQ(capture.lines_containing("\"message\":\"Set elevation from cursor hit to Z 123.4568\"").size(), 1u);
    EXPECT_EQ(capture.lines_containing("\"summary\":\"Z 123.4568\"").size(), 1u);

    r.app.items.hidden_items.insert(model::item_key(model::TriangulationId{4}));
    r.app.tools.working_elevation = r.app.tools.last_elevation = 7;
    press(r.app, w::KeyCode::Backquote);
    EXPECT_EQ(r.app.tools.working_elevation, 7.0) << "a hidden surface is not under the cursor";
    EXPECT_EQ(r.app.tools.last_elevation, 7.0);
}

TEST(ViewportKeys, DeleteAsksOnlyForSelectedDesignObjects) {
    RunningApp r;
    r.app.items.selection.insert(model::item_key(model::TriangulationId{2}));
    press(r.app, w::KeyCode::Delete);
    EXPECT_FALSE(r.app.dialogs.pending_selection_deletion) << "only a triangulation is selected";
    r.app.items.selection.insert(model::item_key(model::ObjectId{9}));
    r.app.items.selection.insert(model::item_key(model::ObjectId{3}));
    press(r.app, w::KeyCode::Backspace);
    ASSERT_TRUE(r.app.dialogs.pending_selection_deletion);
    EXPECT_EQ(*r.app.dialogs.pending_selection_deletion, (std::vector<model::ObjectId>{model::ObjectId{3}, model::ObjectId{9}}));
}

TEST(ViewportKeys, EscapeEndsOnePendingStateAPressInnermostFirst) {
    RunningApp r;
    auto& app = r.app;
    app.dialogs.viewport_context_menu_open = true;
    app.view.slice_view_active = true;
    app.tools.active_tool = ToolKind::Circle;
    app.tools.circle_radius_entry = CircleRadiusEntry{"12", std::array<float, 2>{5, 5}, false, {}};
    struct Step {
        bool menu, slice, entry;
        std::string text;
        ToolKind tool;
        const char* why;
    };
    const Step steps[] = {
        {false, true, true, "12", ToolKind::Circle, "the context menu first"},
        {false, false, true, "12", ToolKind::Circle, "then the slice view, the tool stays"},
        {false, false, true, "", ToolKind::Circle, "then the typed radius"},
        {false, false, false, "", ToolKind::Circle, "then the emptied entry"},
        {false, false, false, "", ToolKind::None, "then the tool"},
        {false, false, false, "", ToolKind::None, "nothing left"},
    };
    for (const auto& s : steps) {
        press(app, w::KeyCode::Escape);
        EXPECT_EQ(app.dialogs.viewport_context_menu_open, s.menu) << s.why;
        EXPECT_EQ(app.view.slice_view_active, s.slice) << s.why;
        EXPECT_EQ(app.tools.circle_radius_entry.has_value(), s.entry) << s.why;
        if (app.tools.circle_radius_entry) {
            EXPECT_EQ(app.tools.circle_radius_entry->text, s.text) << s.why;
        }
        EXPECT_EQ(app.tools.active_tool, s.tool) << s.why;
    }

    // A polyline being placed: Enter finishes it, Escape drops it.
    app.tools.active_tool = ToolKind::Polyline;
    app.tools.tool_picks.placement_points = {{0, 0, 0}, {1, 0, 0}};
    press(app, w::KeyCode::Escape);
    EXPECT_TRUE(app.tools.tool_picks.placement_points.empty());
    EXPECT_EQ(app.tools.active_tool, ToolKind::None);
}

// A dialog that takes Enter and Escape keeps them from the viewport: the press that closes it leaves the slice
// view and the polyline being placed as they were.
TEST(ViewportKeys, AnOpenDialogKeepsEnterAndEscapeFromTheViewport) {
    RunningApp r;
    auto& app = r.app;
    struct Dialog {
        void (*set_open)(DialogStates&, bool);
        const char* name;
    };
    const Dialog dialogs[] = {
        {[](DialogStates& d, bool open) {
             d.drill_hole_display_dataset = open ? std::optional(model::DrillHoleId{3}) : std::nullopt;
         },
         "the drill-hole colour dialog"},
        {[](DialogStates& d, bool open) { d.kriging.open = open; }, "the kriging dialog"},
        {[](DialogStates& d, bool open) { d.about_dialog_open = open; }, "the About box"},
    };
    for (const auto& [set_open, name] : dialogs) {
        app.view.slice_view_active = true;
        app.tools.active_tool = ToolKind::Polyline;
        app.tools.tool_picks.placement_points = {{0, 0, 0}, {1, 0, 0}};
        set_open(app.dialogs, true);
        press(app, w::KeyCode::Escape);
        EXPECT_TRUE(app.view.slice_view_active) << name;
        press(app, w::KeyCode::Enter);
        EXPECT_EQ(app.tools.tool_picks.placement_points.size(), 2u) << name << ": the placement is not finished";
        EXPECT_EQ(app.tools.active_tool, ToolKind::Polyline) << name;
        set_open(app.dialogs, false);
        press(app, w::KeyCode::Escape);
        EXPECT_FALSE(app.view.slice_view_active) << name << ": once it is closed, Escape reaches the view";
    }
}

// Clicks on the surface under the cursor (id 4) beside another selected surface (id 8), with each modifier:
// a plain click replaces the selection or, on a selected surface, removes it; Control adds; Shift toggles.
void expect_surface_clicks(RunningApp& r) {
    const model::ItemKey surface = model::item_key(model::TriangulationId{4});
    const model::ItemKey other = model::item_key(model::TriangulationId{8});
    struct Step {
        bool shift, control;
        ItemKeySet before, after;
        const char* why;
    };
    const Step steps[] = {
        {false, false, {other}, {surface}, "a plain click replaces the selection"},
        {false, false, {surface, other}, {other}, "a plain click on a selected surface only removes it"},
        {false, true, {other}, {surface, other}, "Control adds"},
        {true, false, {surface, other}, {other}, "Shift toggles"},
    };
    for (const auto& s : steps) {
        r.app.items.selection = s.before;
        r.app.input.modifiers.shift = s.shift;
        r.app.input.modifiers.control = s.control;
        handle_left_press(r.app);
        handle_selection_pointer(r.app);  // a surface's selection changes with the release
        EXPECT_EQ(r.app.items.selection, s.after) << s.why;
    }
    r.app.input.modifiers = {};
}

TEST(ViewportInput, ALeftPressWithoutAToolSelectsWhatLiesUnderTheCursor) {
    RunningApp r;
    surface_under_cursor(r, 12.0);
    const model::ItemKey other = model::item_key(model::TriangulationId{8});
    expect_surface_clicks(r);
    r.app.tools.active_tool = ToolKind::Line;
    r.app.items.selection = {other};
    handle_left_press(r.app);
    handle_selection_pointer(r.app);
    EXPECT_EQ(r.app.items.selection, ItemKeySet{other}) << "a drawing tool's click is not a selection click";
    r.app.tools.active_tool = ToolKind::None;
    r.app.datasets.triangulations.front().visible = false;
    handle_left_press(r.app);
    handle_selection_pointer(r.app);
    EXPECT_TRUE(r.app.items.selection.empty()) << "a click on nothing selects nothing";
}

// A design point straight under the cursor, below or above the level surface at 12 m: a click takes the point
// only where the view shows it, in front of the surface, or through the surface in X-ray.
TEST(ViewportInput, TheSelectionClickDoesNotTakeADesignObjectThatASurfaceHidesUnlessXRayIsOn) {
    const model::ItemKey surface = model::item_key(model::TriangulationId{4});
    const model::ItemKey point = model::item_key(model::ObjectId{1});
    struct Case {
        double z;
        bool x_ray;
        ItemKeySet selected;
        const char* why;
    };
    const Case cases[] = {
        {0.0, false, {surface}, "under the surface the surface is clicked"},
        {0.0, true, {point}, "in X-ray the point under it is"},
        {20.0, false, {point}, "above the surface the point is"},
        {20.0, true, {point}, "and in X-ray too"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RunningApp r;
        surface_under_cursor(r, 12.0);
        model::ProjectDocument document;
        document.document_number = 1;
        model::Layer layer;
        layer.id = model::LayerId{1};
        layer.name = "Design";
        document.design.layers = {layer};
        document.loaded_layers.insert(layer.id);
        model::DesignObject::Point p;
        p.id = model::ObjectId{1};
        p.layer = layer.id;
        p.pos = {0.0, 0.0, c.z};
        model::upsert_design_object(document.design, p);
        r.app.session.projects.push_back(std::move(document));
        r.app.session.active_project = 0;
        refresh_selection_state(r.app);
        r.app.view.xray_enabled = c.x_ray;
        handle_left_press(r.app);
        handle_selection_pointer(r.app);
        EXPECT_EQ(r.app.items.selection, c.selected);
    }
}

// The drape tool selects design objects first; once they are confirmed, clicks and boxes take topologies.
TEST(ViewportInput, TheDrapeToolsSecondStepSelectsTopologiesInTheView) {
    RunningApp r;
    surface_under_cursor(r, 12.0);
    auto& t = r.app.tools;
    t.active_tool = ToolKind::Drape;
    t.edit.drape.stage = 1;
    const model::ItemKey surface = model::item_key(model::TriangulationId{4});
    expect_surface_clicks(r);

    // A box around the cursor takes the surface it crosses.
    r.app.items.selection.clear();
    handle_left_press(r.app);
    t.overlays.marquee_current = std::array<float, 2>{450, 350};
    handle_selection_pointer(r.app);
    EXPECT_EQ(r.app.items.selection, ItemKeySet{surface}) << "a box";

    // An unloaded surface is not taken, nor is a surface in the first step.
    r.app.items.selection.clear();
    r.app.datasets.triangulations.front().header.loaded = false;
    handle_left_press(r.app);
    handle_selection_pointer(r.app);
    EXPECT_TRUE(r.app.items.selection.empty()) << "unloaded";
    handle_left_press(r.app);
    t.overlays.marquee_current = std::array<float, 2>{450, 350};
    handle_selection_pointer(r.app);
    EXPECT_TRUE(r.app.items.selection.empty()) << "unloaded, in a box";
    r.app.datasets.triangulations.front().header.loaded = true;
    t.edit.drape.stage = 0;
    handle_left_press(r.app);
    handle_selection_pointer(r.app);
    EXPECT_TRUE(r.app.items.selection.empty()) << "the first step takes design objects only";
}

}  // namespace
}  // namespace vantric::app
