// Every menu entry and toolbar button of the whole frame, clicked through synthetic input: the command each
// pushes, checked against the table of what the menus and toolbars are for, and every such command reached.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "app/ui/shell/frame_ui.h"
#include "rendering/graphics/frame_overlay.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::shell {
namespace {

namespace tk = vantric::ui::toolkit;
namespace payload = commands::payload;
using commands::Command;
using commands::CommandKind;
using vantric::testing::UiHarness;

// A whole window in which every control is enabled.
struct Window {
    App app;
    ProjectOverview overview;
    rendering::graphics::FrameOverlayInfo overlay;
    // Commands from every frame drawn pile up here, settling frames included, so a test clears it
    // right before the click it wants to measure.
    std::vector<Command> pushed;
    // Passed to build_frame_ui on every frame and read afterwards; its edges are the reference
    // from which the test finds the toolbars, so it is read only once the constructor has settled
    // a layout.
    SceneRect scene;
    UiHarness ui{{1280, 900}};

    // Sets up the state first and settles last: an open and active project with one layer, unsaved
    // changes, a selection, an available intersection, and loaded data of the other kinds. Take
    // one of these away and a control that depends on it may no longer push its command.
    Window() {
        overlay.view_forward = {0, 0, -1};
        overlay.view_up = {0, 1, 0};
        model::ProjectDocument document;
        // The same number goes into the summary below, since App and the overview describe one
        // project in two places. It is also the 9 that the Save As and Close checks expect in
        // their payload.
        document.document_number = 9;
        model::Layer layer;
        layer.id = model::LayerId{1};
        document.design.layers.push_back(layer);
        app.session.projects.push_back(std::move(document));
        app.session.active_project = 0;
        // Names the layer pushed above; the two ids have to stay equal for the active layer to
        // exist in the document.
        app.session.active_layer = model::LayerId{1};
        ProjectSummary summary;
        summary.document_number = 9;
        summary.is_active = true;
        summary.has_unsaved_changes = true;
        overview.projects = {summary};
        overview.has_active_project = true;
        // No object 5 is put into the document; the key in the selection set is all that stands
        // for a selected object here.
        app.items.selection.insert(model::item_key(model::ObjectId{5}));
        app.tools.insert_intersections_available = true;
        overview.point_clouds.emplace_back().loaded = true;
        overview.drill_holes.emplace_back().loaded = true;
        overview.block_models.emplace_back();
        ui.settle(builder());
    }

    // The returned function holds a pointer to this Window, so it must not outlive it. Each frame
    // gets its own empty command list, whose contents are then appended to pushed, so a command
    // from an early frame is still there after later ones.
    UiHarness::Builder builder() {
        return [this](tk::Region& root) {
            std::vector<Command> frame;
            build_frame_ui(root, app, overview, frame, overlay, scene);
            for (auto& c : frame) pushed.push_back(std::move(c));
        };
    }

    // The point of each tooltip along the line, sampled every 10 points.
    std::map<std::string, tk::Vec2> walk(tk::Vec2 from, tk::Vec2 step, int count, const std::set<std::string>& tips) {
        // Keeps the first point at which each tooltip was seen. A button 30 points long is met by
        // about three samples 10 apart, and the later ones do not replace the first.
        std::map<std::string, tk::Vec2> found;
        for (int i = 0; i < count; ++i) {
            const tk::Vec2 p{from.x + step.x * float(i), from.y + step.y * float(i)};
            // The text is looked up only after the frames that follow the move, because a tooltip
            // can be drawn only once the interface has seen the pointer over its button.
            ui.move_pointer(p);
            ui.settle(builder());
            for (const std::string& t : tips)
                if (!found.contains(t) && ui.has_text(t)) found[t] = p;
        }
        // Parks the pointer in the middle of the 1280 × 900 window, away from the toolbars, so
        // that the last tooltip does not linger into the next walk.
        ui.move_pointer({640, 450});
        ui.settle(builder());
        return found;
    }
};

// One row of the table. With a menu the label is looked up as a caption after opening that menu,
// and the submenu if there is one; without a menu the label is a tooltip and the control is
// clicked at the point a walk found for it.
struct Control {
    const char* label;           // caption or tooltip
    const char* menu = nullptr;  // the menu title; none: a toolbar button
    const char* submenu = nullptr;
    CommandKind kind;
    // Looks into the payload. Left empty, the row compares only the kind of the command.
    std::function<void(const Command&)> check = {};
};

// Compares the tool by its number, so the table pins the numeric values too: giving an enumerator
// another value fails here even if every button still picks the right tool.
void tool(const Command& c, std::uint8_t t) { EXPECT_EQ(static_cast<std::uint8_t>(c.get<payload::Tool>().tool), t); }

// Works in two stages: one window is scanned for the positions of the toolbar buttons, then every
// control is clicked in a window of its own. The positions carry over because each Window is built
// with the same size and state.
TEST(FrameControls, EveryMenuEntryAndToolbarButtonPushesItsCommand) {
    // The flag is the state asked for, not the present one: "Hide Points" expects false and "Show
    // Wireframes" expects true. The inner lambda copies v, as the outer call has returned by the
    // time the check runs.
    const auto on = [](bool v) { return [v](const Command& c) { EXPECT_EQ(c.get<payload::Flag>().on, v); }; };
    const auto tool_of = [](std::uint8_t t) { return [t](const Command& c) { tool(c, t); }; };
    const auto project_9 = [](const Command& c) { EXPECT_EQ(c.get<payload::ProjectRuntime>().project, 9u); };
    const auto axis = [](std::uint8_t a) {
        return [a](const Command& c) { EXPECT_EQ(c.get<payload::Axis>().axis, a); };
    };
    // Many rows share a kind, such as SelectTool or OpenMoveToAxisValue. Only their payload check
    // tells them apart, so a new row of such a kind needs one as well.
    const std::vector<Control> controls = {
        {"Save Project", "File", nullptr, CommandKind::SaveProject},
        {"Save Project As...", "File", nullptr, CommandKind::SaveProjectAs, project_9},
        {"New project...", "File", nullptr, CommandKind::CreateProject},
        {"Open project...", "File", nullptr, CommandKind::OpenProject},
        {"Close Project", "File", nullptr, CommandKind::CloseProject, project_9},
        {"Export Viewport Image...", "File", nullptr, CommandKind::ExportViewportImage},
        {"Export Engineering Drawing...", "File", nullptr, CommandKind::OpenEngineeringDrawingDialog},
        {"Exit Vantric", "File", nullptr, CommandKind::RequestExit},
        {"At intersection", "Design", "Insert Point", CommandKind::InsertIntersectionPoints},
        {"At elevation...", "Design", "Insert Point", CommandKind::OpenInsertPointAtElevation},
        {"Set X...", "Design", "Move to", CommandKind::OpenMoveToAxisValue, axis(0)},
        {"Set Y...", "Design", "Move to", CommandKind::OpenMoveToAxisValue, axis(1)},
        {"Set Z...", "Design", "Move to", CommandKind::OpenMoveToAxisValue, axis(2)},
        {"Create Triangulation...", "Triangulation", nullptr, CommandKind::OpenCreateTriangulationDialog},
        {"Clip Surface by Polyline...", "Triangulation", nullptr, CommandKind::OpenClipSurfaceDialog},
        {"Slice Triangulation by Z Range...", "Triangulation", nullptr, CommandKind::OpenSliceByZDialog},
        {"Trim to Topology...", "Triangulation", nullptr, CommandKind::OpenTrimToTopologyDialog},
        {"Cut Topology with Pit Shell...", "Triangulation", nullptr, CommandKind::OpenCutPitShellDialog},
        {"Merge Shell into Topology...", "Triangulation", nullptr, CommandKind::OpenMergeShellDialog},
        {"Generate Contour Lines...", "Triangulation", nullptr, CommandKind::OpenContoursDialog},
        {"Generate Terrain TIN...", "Point Cloud", nullptr, CommandKind::OpenTerrainTinDialog},
        {"Create Block Model...", "Block Model", nullptr, CommandKind::OpenCreateBlockModelDialog,
         [](const Command& c) { EXPECT_FALSE(c.get<payload::OptionalDrillHole>().id); }},
        {"Create Ore Triangulation...", "Block Model", nullptr, CommandKind::OpenOreTriangulationDialog},
        // The drawing-tool bar ("New layer" pushes the end of the active tool as it opens its panel).
        {"New layer", nullptr, nullptr, CommandKind::SelectTool, tool_of(0)},
        {"Create Point", nullptr, nullptr, CommandKind::SelectTool, tool_of(1)},
        {"Create Line", nullptr, nullptr, CommandKind::SelectTool, tool_of(2)},
        {"Create Polyline", nullptr, nullptr, CommandKind::SelectTool, tool_of(3)},
        {"Create Circle", nullptr, nullptr, CommandKind::SelectTool, tool_of(4)},
        {"Create Text", nullptr, nullptr, CommandKind::SelectTool, tool_of(5)},
        {"Move", nullptr, nullptr, CommandKind::SelectTool, tool_of(15)},
        {"Offset", nullptr, nullptr, CommandKind::SelectTool, tool_of(9)},
        {"Drape to Topology", nullptr, nullptr, CommandKind::SelectTool, tool_of(10)},
        {"Auto-Bench", nullptr, nullptr, CommandKind::SelectTool, tool_of(17)},
        {"Relimit Line", nullptr, nullptr, CommandKind::SelectTool, tool_of(11)},
        {"Fuse Polylines", nullptr, nullptr, CommandKind::SelectTool, tool_of(13)},
        {"Chamfer Polyline Corners", nullptr, nullptr, CommandKind::SelectTool, tool_of(16)},
        {"Bezier Polyline", nullptr, nullptr, CommandKind::SelectTool, tool_of(18)},
        {"Split Polyline At Points", nullptr, nullptr, CommandKind::SelectTool, tool_of(14)},
        {"Explode Polyline to Lines", nullptr, nullptr, CommandKind::SelectTool, tool_of(12)},
        {"Delete Points", nullptr, nullptr, CommandKind::SelectTool, tool_of(6)},
        // The cursor toolbar's measuring tools.
        {"Measure distance", nullptr, nullptr, CommandKind::SelectTool, tool_of(7)},
        {"Measure batter angle", nullptr, nullptr, CommandKind::SelectTool, tool_of(8)},
        // The view toolbar.
        {"Reset view", nullptr, nullptr, CommandKind::ResetView},
        {"Zoom to extents", nullptr, nullptr, CommandKind::ZoomToExtents},
        {"Hide Points", nullptr, nullptr, CommandKind::SetPointVisibility, on(false)},
        {"Show Wireframes", nullptr, nullptr, CommandKind::SetWireframeVisibility, on(true)},
        {"Vertical Slice View", nullptr, nullptr, CommandKind::SelectTool, tool_of(19)},
        {"Enable Flying Mode", nullptr, nullptr, CommandKind::SetFlyMode, on(true)},
    };
    // What the menus and toolbars are there to request.
    const std::set<CommandKind> every_kind = {
        CommandKind::SaveProject, CommandKind::SaveProjectAs, CommandKind::CreateProject, CommandKind::OpenProject,
        CommandKind::CloseProject, CommandKind::ExportViewportImage, CommandKind::OpenEngineeringDrawingDialog,
        CommandKind::RequestExit, CommandKind::InsertIntersectionPoints, CommandKind::OpenInsertPointAtElevation,
        CommandKind::OpenMoveToAxisValue, CommandKind::OpenCreateTriangulationDialog,
        CommandKind::OpenClipSurfaceDialog, CommandKind::OpenSliceByZDialog, CommandKind::OpenTrimToTopologyDialog,
        CommandKind::OpenCutPitShellDialog, CommandKind::OpenMergeShellDialog, CommandKind::OpenContoursDialog,
        CommandKind::OpenTerrainTinDialog, CommandKind::OpenCreateBlockModelDialog,
        CommandKind::OpenOreTriangulationDialog, CommandKind::SelectTool, CommandKind::ResetView,
        CommandKind::ZoomToExtents, CommandKind::SetPointVisibility, CommandKind::SetWireframeVisibility,
        CommandKind::SetSliceMode, CommandKind::SetFlyMode};

    Window window;
    std::set<std::string> tips;
    for (const Control& c : controls)
        if (!c.menu) tips.insert(c.label);
    tips.insert("Exit Slice View");
    // Starting points are taken from the laid-out scene instead of fixed coordinates, so the walks
    // follow changes in the width of the side bar or the height of the bars.
    const SceneRect s = window.scene;
    // The drawing-tool bar's column, the cursor toolbar's row and the view toolbar's column.
    std::map<std::string, tk::Vec2> at = window.walk({s.left - 21.0f, s.top - 20.0f}, {0.0f, 10.0f}, 60, tips);
    // emplace leaves a tooltip that is already in the map alone, so an earlier walk wins. Forty
    // samples 8 apart reach 312 points to the right of the start.
    for (auto& [k, v] : window.walk({s.left - 21.0f, s.bottom + 22.0f}, {8.0f, 0.0f}, 40, tips)) at.emplace(k, v);
    // The view buttons are 30 wide and end at the scene's right edge, so 15 points in is the
    // middle of the column. The samples go down 390 points.
    for (auto& [k, v] : window.walk({s.right - 15.0f, s.top}, {0.0f, 10.0f}, 40, tips)) at.emplace(k, v);

    std::set<CommandKind> reached;
    for (const Control& c : controls) {
        SCOPED_TRACE(c.label);
        // A new window per control keeps an open menu, panel or changed setting from one click out
        // of the next.
        Window w;
        if (c.menu) {
            ASSERT_TRUE(w.ui.click_text(c.menu, w.builder()));
            w.ui.settle(w.builder());
            if (c.submenu) {
                const auto title = w.ui.find_text(c.submenu);
                ASSERT_TRUE(title) << w.ui.all_text();
                // A submenu is opened by resting the pointer on its title, not by a click; its
                // entries can be found only after the settling that follows.
                w.ui.move_pointer(title->center());
                w.ui.settle(w.builder());
            }
            const auto entry = w.ui.find_text(c.label);
            ASSERT_TRUE(entry) << w.ui.all_text();
            // Drops whatever opening the menu pushed, so that the count below belongs to the entry
            // alone.
            w.pushed.clear();
            w.ui.click(*entry, w.builder());
        } else {
            ASSERT_TRUE(at.contains(c.label)) << "no button shows " << c.label;
            w.pushed.clear();
            w.ui.click(at[c.label], w.builder());
        }
        // Exactly one command: a control that pushes twice fails just like a dead one, and the
        // index below is known to be valid.
        ASSERT_EQ(w.pushed.size(), 1u);
        EXPECT_EQ(w.pushed[0].kind(), c.kind);
        if (c.check) c.check(w.pushed[0]);
        reached.insert(w.pushed[0].kind());
    }

    // In the slice view the slice button leaves it.
    Window slice;
    // The constructor has already settled with the slice view off, so the frame has to be settled
    // again before the click to pick up the change.
    slice.app.view.slice_view_active = true;
    slice.ui.settle(slice.builder());
    ASSERT_TRUE(at.contains("Vertical Slice View"));
    slice.pushed.clear();
    // The button is clicked where the ordinary view showed its tooltip; that it now pushes
    // SetSliceMode instead of SelectTool shows that the same place has changed its meaning.
    slice.ui.click(at["Vertical Slice View"], slice.builder());
    ASSERT_EQ(slice.pushed.size(), 1u);
    EXPECT_EQ(slice.pushed[0].kind(), CommandKind::SetSliceMode);
    reached.insert(slice.pushed[0].kind());

    // Set equality works both ways: a kind that no control reached and a kind missing from the
    // list both fail. SetSliceMode gets in only through the slice window above.
    EXPECT_EQ(reached, every_kind);
}

}  // namespace
}  // namespace vantric::app::ui::shell
