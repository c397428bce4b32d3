// The menu bar driven headless: every entry clicked through the open menu (and its submenu), the command or
// flag it gives, its enable rule and the menu closing in the frame of the click.
#include "app/ui/menus/menu_bar.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "support/ui_harness.h"
#include "ui/toolkit/keyboard_claim.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::menus {
namespace {

namespace tk = vantric::ui::toolkit;
namespace payload = commands::payload;
using commands::Command;
using commands::CommandKind;
using vantric::testing::UiHarness;

// The bar in a top panel, as the frame builder adds it.
struct MenuBar {
    App app;
    ProjectOverview overview;
    std::vector<Command> pushed;
    // The bar's rectangle as returned in the latest frame, kept so that a test can check that the
    // titles fit inside it.
    tk::Rect row;
    UiHarness ui{{1280, 800}};

    // The bar is already drawn once a test receives the object, so its titles can be looked up at
    // once.
    MenuBar() { ui.settle(builder()); }

    // The builder and the panel callback inside it both capture this object by pointer, so the
    // object has to stay in place while they are in use.
    UiHarness::Builder builder() {
        return [this](tk::Region& root) {
            tk::PanelSpec spec;
            spec.id = tk::make_id("main_menu");
            spec.edge = tk::Edge::Top;
            spec.min_size = 20.0f;
            root.edge_panel(spec, [this](tk::Region& r) { row = menu_bar_panel(r, app, overview, pushed); });
        };
    }

    // Every state that enables every entry: an active project with unsaved changes and a second open one, a
    // selected design object, crossing polylines, loaded datasets of every kind.
    void enable_everything() {
        // The active project is placed second and has another number than the first, so a command
        // that carries 9 shows that the active project was used and not simply the first one.
        ProjectSummary other;
        other.document_number = 4;
        ProjectSummary active;
        active.document_number = 9;
        active.is_active = true;
        active.has_unsaved_changes = true;
        overview.projects = {other, active};
        // The flag is separate from the list of projects; the tests set both so that they agree.
        overview.has_active_project = true;
        app.items.selection.insert(model::item_key(model::ObjectId{5}));
        // Set by hand: the tests need the state in which crossings are available, not real
        // crossing polylines.
        app.tools.insert_intersections_available = true;
        overview.point_clouds.emplace_back().loaded = true;
        overview.drill_holes.emplace_back().loaded = true;
        // Left unloaded on purpose: the ore triangulation entry needs a block model that is
        // listed, loaded or not, while the point cloud and drill hole entries need a loaded one.
        overview.block_models.emplace_back().loaded = false;
    }

    // Whether a menu's (or submenu's) window is drawn in the last frame.
    std::size_t open_menus() const {
        std::size_t n = 0;
        for (const ImDrawList* list : ui.last_frame().draw_lists)
            if (list->_OwnerName && std::string_view(list->_OwnerName).starts_with("##Menu_")) ++n;
        return n;
    }
    void hover(std::string_view text) {
        const auto rect = ui.find_text(text);
        // A missing text ends this function only; the calling test goes on, with the failure
        // recorded.
        ASSERT_TRUE(rect) << text << " is not drawn:\n" << ui.all_text();
        ui.move_pointer(rect->center());
        ui.settle(builder());
    }
    // Opens the menu (and the submenu) and clicks the entry; what it pushed in that click.
    std::vector<Command> choose(const char* title, const char* submenu, const char* caption) {
        // Clears before the menu is opened, so that what is returned comes from this choice and
        // not from an earlier one.
        pushed.clear();
        ui.settle(builder());
        EXPECT_TRUE(ui.click_text(title, builder()));
        ui.settle(builder());
        // A submenu opens when the pointer rests on its title, so it is hovered and not clicked.
        if (submenu) hover(submenu);
        const auto rect = ui.find_text(caption);
        // Reports the failure and returns an empty list. A caller that expects a command then
        // fails as well, instead of reading one that is not there.
        if (!rect) {
            ADD_FAILURE() << caption << " is not drawn:\n" << ui.all_text();
            return {};
        }
        ui.click(*rect, builder());
        std::vector<Command> out = std::move(pushed);
        // A moved-from vector may hold anything valid, so it is emptied explicitly before the next
        // use.
        pushed.clear();
        return out;
    }
};

TEST(MenuBar, EveryEntryGivesItsCommandOrFlagAndClosesTheMenu) {
    using Check = std::function<void(const Command&)>;
    const Check project_9 = [](const Command& c) { EXPECT_EQ(c.get<payload::ProjectRuntime>().project, 9u); };
    // Makes a check for a given axis; the number is captured by value, so the three Move to
    // entries can share the code.
    const auto axis = [](std::uint8_t a) {
        return Check([a](const Command& c) { EXPECT_EQ(c.get<payload::Axis>().axis, a); });
    };
    struct Case {
        const char* title;
        const char* submenu;
        const char* caption;
        std::optional<CommandKind> kind;  // none: the entry sets a flag
        // May be empty; the command's kind is then the only thing compared.
        Check payload;
    };
    const Case cases[] = {
        {"File", nullptr, "Save Project", CommandKind::SaveProject, {}},
        {"File", nullptr, "Save Project As...", CommandKind::SaveProjectAs, project_9},
        {"File", nullptr, "New project...", CommandKind::CreateProject, {}},
        {"File", nullptr, "Open project...", CommandKind::OpenProject, {}},
        {"File", nullptr, "Close Project", CommandKind::CloseProject, project_9},
        {"File", nullptr, "Import...", std::nullopt, {}},
        {"File", nullptr, "Export...", std::nullopt, {}},
        {"File", nullptr, "Export Viewport Image...", CommandKind::ExportViewportImage, {}},
        {"File", nullptr, "Export Engineering Drawing...", CommandKind::OpenEngineeringDrawingDialog, {}},
        {"File", nullptr, "About Vantric...", std::nullopt, {}},
        {"File", nullptr, "Exit Vantric", CommandKind::RequestExit, {}},
        {"Design", "Insert Point", "At intersection", CommandKind::InsertIntersectionPoints, {}},
        {"Design", "Insert Point", "At elevation...", CommandKind::OpenInsertPointAtElevation, {}},
        {"Design", "Move to", "Set X...", CommandKind::OpenMoveToAxisValue, axis(0)},
        {"Design", "Move to", "Set Y...", CommandKind::OpenMoveToAxisValue, axis(1)},
        {"Design", "Move to", "Set Z...", CommandKind::OpenMoveToAxisValue, axis(2)},
        {"Triangulation", nullptr, "Create Triangulation...", CommandKind::OpenCreateTriangulationDialog, {}},
        {"Triangulation", nullptr, "Clip Surface by Polyline...", CommandKind::OpenClipSurfaceDialog, {}},
        {"Triangulation", nullptr, "Slice Triangulation by Z Range...", CommandKind::OpenSliceByZDialog, {}},
        {"Triangulation", nullptr, "Trim to Topology...", CommandKind::OpenTrimToTopologyDialog, {}},
        {"Triangulation", nullptr, "Cut Topology with Pit Shell...", CommandKind::OpenCutPitShellDialog, {}},
        {"Triangulation", nullptr, "Merge Shell into Topology...", CommandKind::OpenMergeShellDialog, {}},
        {"Triangulation", nullptr, "Generate Contour Lines...", CommandKind::OpenContoursDialog, {}},
        {"Point Cloud", nullptr, "Generate Terrain TIN...", CommandKind::OpenTerrainTinDialog, {}},
        {"Block Model", nullptr, "Create Block Model...", CommandKind::OpenCreateBlockModelDialog,
         [](const Command& c) { EXPECT_FALSE(c.get<payload::OptionalDrillHole>().id); }},
        {"Block Model", nullptr, "Create Ore Triangulation...", CommandKind::OpenOreTriangulationDialog, {}},
    };
    // Every entry gets a bar of its own, since a flag set by one choice would otherwise carry over
    // into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        MenuBar bar;
        bar.enable_everything();
        bar.app.dialogs.export_dialog_open = true;  // "Import..." closes it
        const std::vector<Command> pushed = bar.choose(c.title, c.submenu, c.caption);
        if (c.kind) {
            // Exactly one command per click; the check also has to come before the first element
            // is read.
            ASSERT_EQ(pushed.size(), 1u);
            EXPECT_EQ(pushed[0].kind(), *c.kind);
            if (c.payload) c.payload(pushed[0]);
        } else {
            EXPECT_TRUE(pushed.empty());
        }
        // The whole menu, submenu and all, has closed.
        bar.ui.frame(bar.builder());
        EXPECT_EQ(bar.open_menus(), 0u) << bar.ui.all_text();
        EXPECT_FALSE(bar.ui.has_text(c.caption));
    }

    // One bar for three choices in a row: Import closes the export dialog, Export then closes the
    // import dialog, and About opens beside them. This shows the flags working on each other,
    // which separate bars could not.
    MenuBar flags;
    flags.enable_everything();
    flags.app.dialogs.export_dialog_open = true;
    (void)flags.choose("File", nullptr, "Import...");
    EXPECT_TRUE(flags.app.dialogs.import_dialog_open);
    EXPECT_FALSE(flags.app.dialogs.export_dialog_open);
    (void)flags.choose("File", nullptr, "Export...");
    EXPECT_TRUE(flags.app.dialogs.export_dialog_open);
    EXPECT_FALSE(flags.app.dialogs.import_dialog_open);
    EXPECT_FALSE(flags.app.dialogs.about_dialog_open);
    (void)flags.choose("File", nullptr, "About Vantric...");
    EXPECT_TRUE(flags.app.dialogs.about_dialog_open);
}

TEST(MenuBar, EntriesAreDisabledUntilTheirConditionHolds) {
    struct Case {
        const char* name;
        std::function<void(MenuBar&)> state;
        const char* title;
        const char* submenu;
        const char* caption;
        bool enabled;
    };
    const auto nothing = [](MenuBar&) {};
    // The unsaved-changes mark is left at its default, so Save Project stays disabled while Save
    // Project As and Close Project are available.
    const auto saved_project = [](MenuBar& b) {
        ProjectSummary p;
        p.document_number = 2;
        p.is_active = true;
        b.overview.projects = {p};
        b.overview.has_active_project = true;
    };
    // Any design object enables the entry for an elevation, but the one for intersections also
    // waits for the flag that crossings are available, which is not set here.
    const auto polyline_selected = [](MenuBar& b) { b.app.items.selection.insert(model::item_key(model::ObjectId{3})); };
    // Entries appear with the state that just fails their condition as well as with one that meets
    // it, for instance a point cloud that is listed but not loaded.
    const Case cases[] = {
        {"no project: Save Project", nothing, "File", nullptr, "Save Project", false},
        {"no project: Save Project As", nothing, "File", nullptr, "Save Project As...", false},
        {"no project: Close Project", nothing, "File", nullptr, "Close Project", false},
        {"no project: Import", nothing, "File", nullptr, "Import...", false},
        {"no project: Export", nothing, "File", nullptr, "Export...", false},
        {"no project: New project", nothing, "File", nullptr, "New project...", true},
        {"no project: Export Viewport Image", nothing, "File", nullptr, "Export Viewport Image...", true},
        {"no project: About", nothing, "File", nullptr, "About Vantric...", true},
        {"saved project: Save Project", saved_project, "File", nullptr, "Save Project", false},
        {"saved project: Save Project As", saved_project, "File", nullptr, "Save Project As...", true},
        {"saved project: Close Project", saved_project, "File", nullptr, "Close Project", true},
        {"one polyline: At intersection", polyline_selected, "Design", "Insert Point", "At intersection", false},
        {"one polyline: At elevation", polyline_selected, "Design", "Insert Point", "At elevation...", true},
        {"a cloud listed but not loaded", [](MenuBar& b) { b.overview.point_clouds.emplace_back(); }, "Point Cloud",
         nullptr, "Generate Terrain TIN...", false},
        {"drill holes listed but not loaded", [](MenuBar& b) { b.overview.drill_holes.emplace_back(); }, "Block Model",
         nullptr, "Create Block Model...", false},
        {"a block model listed but not loaded", [](MenuBar& b) { b.overview.block_models.emplace_back(); },
         "Block Model", nullptr, "Create Ore Triangulation...", true},
        {"no block model", nothing, "Block Model", nullptr, "Create Ore Triangulation...", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuBar bar;
        c.state(bar);
        const std::vector<Command> pushed = bar.choose(c.title, c.submenu, c.caption);
        // About is the one enabled entry in this table that sets a flag instead of pushing a
        // command, so its flag counts as an effect too.
        const bool acted = !pushed.empty() || bar.app.dialogs.about_dialog_open;
        EXPECT_EQ(acted, c.enabled);
        // A disabled entry leaves the menu open.
        bar.ui.frame(bar.builder());
        // The second sign, independent of the first: an entry that acted closes its menu, and a
        // click on a disabled one leaves it open.
        EXPECT_EQ(bar.open_menus() > 0, !c.enabled);
    }
}

TEST(MenuBar, TitlesInOrderWithThreeThatNeverOpenAndADesignMenuGreyedWithoutADesignObject) {
    MenuBar bar;
    bar.enable_everything();
    bar.ui.settle(bar.builder());
    // Starts left of the row, so that the first title passes; after that each title must begin
    // further right than the one before it.
    float last = -1.0f;
    for (const MenuTitle& t : menu_titles) {
        const auto rect = bar.ui.find_text(t.title);
        ASSERT_TRUE(rect) << t.title;
        EXPECT_GT(rect->left(), last) << t.title;
        last = rect->left();
        // Within the row, so that no title is clipped at its end.
        EXPECT_TRUE(bar.row.contains(rect->min) && bar.row.contains(rect->max)) << t.title;
        ASSERT_TRUE(bar.ui.click_text(t.title, bar.builder()));
        bar.ui.settle(bar.builder());
        // A title marked as not usable is drawn and can be clicked, but no menu window may appear.
        EXPECT_EQ(bar.open_menus() > 0, t.usable) << t.title;
        // A click beside the menu closes it.
        bar.ui.click(tk::Vec2{900, 600}, bar.builder());
        bar.ui.settle(bar.builder());
        EXPECT_EQ(bar.open_menus(), 0u) << t.title;
    }

    // With the File menu open, hovering a title opens its menu instead, except for the three that never open.
    ASSERT_TRUE(bar.ui.click_text("File", bar.builder()));
    bar.ui.settle(bar.builder());
    for (const MenuTitle& t : menu_titles) {
        // Hovering is enough here because a menu is already open; with none open the titles are
        // clicked, as above.
        bar.hover(t.title);
        if (t.usable) {
            // Exactly one, so the menu of the title before must have closed when this one opened.
            EXPECT_EQ(bar.open_menus(), 1u) << t.title;
        }
    }
    // The last menu hovered, "Block Model", stays open over "Drill Holes".
    EXPECT_EQ(bar.open_menus(), 1u);
    EXPECT_TRUE(bar.ui.has_text("Create Ore Triangulation...")) << bar.ui.all_text();

    // Only a triangulation selected: the Design menu opens, its submenus do not.
    MenuBar design;
    design.app.items.selection.insert(model::item_key(model::TriangulationId{2}));
    design.ui.settle(design.builder());
    ASSERT_TRUE(design.ui.click_text("Design", design.builder()));
    design.ui.settle(design.builder());
    EXPECT_EQ(design.open_menus(), 1u);
    design.hover("Insert Point");
    // Still the Design menu alone: the greyed submenu title opens no window of its own when
    // hovered.
    EXPECT_EQ(design.open_menus(), 1u);
    EXPECT_FALSE(design.ui.has_text("At elevation..."));
    design.hover("Move to");
    EXPECT_FALSE(design.ui.has_text("Set X..."));
}

// A menu's title clicked and the pointer moved on to an entry and clicking it, faster than frames are drawn:
// the entry still gives its command and closes the menu, wherever the frames fall between the six events.
// Escape closes an open menu, a submenu with it, and the press goes no further: while a menu is open the
// window-event handling leaves Escape to it, so it does not also leave the slice view or reset a tool.
TEST(MenuBar, EscapeClosesTheOpenMenuAndIsTheMenusAlone) {
    MenuBar bar;
    bar.enable_everything();
    struct Case {
        const char* title;
        const char* submenu;
    };
    for (const Case c : {Case{"File", nullptr}, Case{"Design", "Insert Point"}}) {
        SCOPED_TRACE(c.title);
        bar.ui.settle(bar.builder());
        // Checked before, during and after the open menu: the claim must be absent at first, hold
        // while a menu is open and be given up once it closes, or the rest of the program would go
        // on missing Escape.
        EXPECT_FALSE(tk::navigation_keys_claimed(bar.ui.context()));
        ASSERT_TRUE(bar.ui.click_text(c.title, bar.builder()));
        bar.ui.settle(bar.builder());
        if (c.submenu) bar.hover(c.submenu);
        // The submenu counts as a window too, so at least two must be open in the Design case
        // before Escape is pressed.
        ASSERT_GE(bar.open_menus(), c.submenu ? 2u : 1u);
        EXPECT_TRUE(tk::navigation_keys_claimed(bar.ui.context()));
        bar.pushed.clear();
        // A single press has to close both the submenu and the menu beneath it.
        bar.ui.press_key(tk::Key::Escape, bar.builder());
        bar.ui.settle(bar.builder());
        EXPECT_EQ(bar.open_menus(), 0u) << bar.ui.all_text();
        // Closing by Escape chooses nothing, so the entry under the pointer must not have pushed
        // its command.
        EXPECT_TRUE(bar.pushed.empty());
        EXPECT_FALSE(tk::navigation_keys_claimed(bar.ui.context()));
    }
}

// Opens the menu once at a normal pace to learn where the title and the entry lie, closes it, and
// then replays the two clicks as bare pointer events at those places.
TEST(MenuBar, ATitleAndAnEntryClickedWithinSlowFramesStillChooseTheEntry) {
    MenuBar bar;
    bar.enable_everything();
    bar.ui.settle(bar.builder());
    const auto title = bar.ui.find_text("Triangulation");
    ASSERT_TRUE(title);
    ASSERT_TRUE(bar.ui.click_text("Triangulation", bar.builder()));
    bar.ui.settle(bar.builder());
    // The entry is drawn only while its menu is open, so its position has to be taken now and kept
    // for the replay.
    const auto entry = bar.ui.find_text("Create Triangulation...");
    ASSERT_TRUE(entry) << bar.ui.all_text();
    bar.ui.click(tk::Vec2{900, 600}, bar.builder());
    bar.ui.settle(bar.builder());
    ASSERT_EQ(bar.open_menus(), 0u);
    // Two clicks, each as a move, a press and a release. The calls draw no frame themselves, so
    // the loop below decides when one falls between them.
    const std::function<void()> events[] = {
        [&] { bar.ui.move_pointer(title->center()); }, [&] { bar.ui.press(); }, [&] { bar.ui.release(); },
        [&] { bar.ui.move_pointer(entry->center()); }, [&] { bar.ui.press(); }, [&] { bar.ui.release(); }};
    // Tries one frame after each of the six events in turn. With 2, the title's click is seen in
    // the first frame, and the move to the entry and its click wait for the frames of the settling
    // that follows.
    for (int frame_after = 0; frame_after < 6; ++frame_after) {
        bar.pushed.clear();
        for (int i = 0; i < 6; ++i) {
            events[i]();
            if (i == frame_after) bar.ui.frame(bar.builder());
        }
        // The longer settling gives the events that are still waiting enough frames to be handled
        // one after another.
        bar.ui.settle(bar.builder(), 12);
        // One and no more: a lost click would leave the list empty, and one handled twice would
        // give two commands.
        ASSERT_EQ(bar.pushed.size(), 1u) << "a frame after event " << frame_after;
        EXPECT_EQ(bar.pushed.front().kind(), CommandKind::OpenCreateTriangulationDialog) << "a frame after event " << frame_after;
        // The bar is used again in the next round, which relies on the menu being closed when it
        // starts.
        EXPECT_EQ(bar.open_menus(), 0u) << "a frame after event " << frame_after;
    }
}

}  // namespace
}  // namespace vantric::app::ui::menus
