// The explorer driven headless from an App with a project, layers and every dataset kind: the rows and their
// order, the section headers, what clicks, double clicks and toggles push, the context menus' entries and
// commands, and the file toolbar's enable rules.
#include "app/ui/panels/explorer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/dispatch.h"
#include "app/commands/undo_redo.h"
#include "app/project_overview.h"
#include "app_builders.h"
#include "model/model_builders.h"
#include "model/project_document.h"
#include "support/ui_harness.h"
#include "ui/shell/chrome.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::panels {
namespace {

namespace tk = vantric::ui::toolkit;
using commands::Command;
using commands::CommandKind;
using vantric::testing::UiHarness;
namespace payload = commands::payload;

// A readable form of a command's payload for the tables below.
std::string payload_text(const Command& c) {
    // Each overload prints one payload shape as a short tag followed by its numbers, so a table
    // row can compare a whole command as one string. The tags differ even where the ids could
    // coincide: tri:7 and raster:7 stay apart.
    struct Visitor {
        std::string operator()(const payload::Layer& p) const { return fmt::format("layer:{}", p.id.value); }
        std::string operator()(const payload::Triangulation& p) const { return fmt::format("tri:{}", p.id.value); }
        std::string operator()(const payload::Raster& p) const { return fmt::format("raster:{}", p.id.value); }
        std::string operator()(const payload::PointCloud& p) const { return fmt::format("pc:{}", p.id.value); }
        std::string operator()(const payload::BlockModel& p) const { return fmt::format("bm:{}", p.id.value); }
        std::string operator()(const payload::DrillHole& p) const { return fmt::format("dh:{}", p.id.value); }
        // Prints the kind as its number, then the id. Locking Surface 9 gives entity:1:2 (kind 1,
        // id 2) and locking Lidar gives entity:4:4. Reordering the enumerators behind the kind
        // would change these strings.
        std::string operator()(const payload::Entity& p) const {
            return fmt::format("entity:{}:{}", std::uint32_t(p.key.kind), p.key.id);
        }
        // The item is a variant of typed ids, so the visit reaches the id inside whichever
        // alternative it holds. The number in front comes from item_kind, which does not count as
        // the entity kind does: Lidar reads item:3:4 here but entity:4:4 as an entity.
        std::string operator()(const payload::Dataset& p) const {
            return std::visit([&](const auto& v) { return fmt::format("item:{}:{}", std::uint32_t(model::item_kind(p.item)), v.id.value); },
                              p.item.value);
        }
        std::string operator()(const payload::ProjectPath& p) const { return p.path.string(); }
        std::string operator()(const payload::ProjectRuntime& p) const { return fmt::format("runtime:{}", p.project); }
        // Prints the wanted state first and the section second. Hide All on Triangulations is
        // section:0:1, meaning off for section 1, and Lock All on Designs is section:1:0, meaning
        // on for section 0.
        std::string operator()(const payload::Section& p) const { return fmt::format("section:{}:{}", int(p.on), int(p.section)); }
        // The empty text still follows the space that pushed_text puts after the command's name,
        // so a command without a payload is expected with a trailing space, as in
        // "ClearTriangulationRaster ".
        std::string operator()(const payload::None&) const { return ""; }
    };
    // Every shape the explorer sends is listed above; the command's own shape picks one.
    std::string out = "?";
    // Reads the payload as T only once the command's declared shape is known to be T, so get is
    // not asked for a type the command does not carry. The test on "?" makes the first match
    // final. A command whose shape is not tried below keeps "?", which then shows up in the
    // failing comparison.
    const auto try_shape = [&]<typename T>() {
        if (out == "?" && commands::payload_shape(c.kind()) == commands::shape_of<T>) out = Visitor{}(c.get<T>());
    };
    // T appears in no parameter and cannot be deduced, hence the explicit call of the template
    // operator. A new payload shape needs both an overload in Visitor and a line here.
    try_shape.template operator()<payload::Layer>();
    try_shape.template operator()<payload::Triangulation>();
    try_shape.template operator()<payload::Raster>();
    try_shape.template operator()<payload::PointCloud>();
    try_shape.template operator()<payload::BlockModel>();
    try_shape.template operator()<payload::DrillHole>();
    try_shape.template operator()<payload::Entity>();
    try_shape.template operator()<payload::Dataset>();
    try_shape.template operator()<payload::ProjectPath>();
    try_shape.template operator()<payload::ProjectRuntime>();
    try_shape.template operator()<payload::Section>();
    try_shape.template operator()<payload::None>();
    return out;
}

// The App of the explorer tests: four tracked projects, the active one with three layers, and datasets of
// every kind, named so that natural order differs from byte order.
struct Explorer {
    App app;
    // Commands gathered over all frames since construction or the last clear. They are recorded
    // and not run, so a click leaves the App's layers and datasets as they were unless the test
    // drains this list itself.
    std::vector<Command> pushed;
    // The panel's exact width. The tests also compute the toggles' x positions from it, so the
    // layout and the click positions move together.
    float width = 340.0f;

    // Builds the state the expected tables rely on: the ids, names, flags and vector positions set
    // here are repeated in the tests as literal text and indices, so a change here has to be
    // followed there.
    Explorer() {
        model::ProjectDocument document;
        // Ids run against the natural order: Layer 10 is id 1, Layer 9 is id 2 and Old Design is
        // id 3. A tree sorted by id, by insertion or byte by byte would therefore fail the order
        // test.
        model::Layer ten = model::test::layer(1, "Layer 10"), nine = model::test::layer(2, "Layer 9"),
                     old = model::test::layer(3, "Old Design");
        ten.visible = true;
        nine.visible = false;
        // The store holds a single object besides the layers. Select All Objects on Layer 10 is
        // later expected to leave exactly object 1 selected.
        document.design = model::test::store_with({ten, nine, old}, {model::test::point(1, 1)});
        document.design.name = "Main Pit";
        document.path = "/data/Main.omf";
        // This number comes back as the payload of Deactivate Project, expected as runtime:1.
        document.document_number = 1;
        // Layer 3 is left out, which makes Old Design the unloaded layer: its double click loads
        // instead of unloading, its toggles ignore clicks and its menu has no Hide or Lock.
        document.loaded_layers = {model::LayerId{1}, model::LayerId{2}};
        app.session.projects.push_back(std::move(document));
        app.session.active_project = 0;
        app.session.active_layer = model::LayerId{1};
        // Layer 9 is locked as well as hidden, so its menu offers Unlock and Show, with Rename,
        // Discard Changes and Delete from Project greyed.
        app.items.locked_layers.insert(model::LayerId{2});
        // Listed out of order on purpose of the sort: Pit 10 stands before Pit 9 here and after it
        // in the tree. The root path has no file name to take a label from, and its row reads
        // "project".
        app.session.tracked_project_paths = {"/data/Pit 10.omf", "/data/Main.omf", "/data/Pit 9.omf", "/"};

        using test::dataset;
        auto s10 = dataset<LoadedTriangulation>(model::TriangulationId{1}, "Surface 10");
        auto s9 = dataset<LoadedTriangulation>(model::TriangulationId{2}, "Surface 9");
        auto archived = dataset<LoadedTriangulation>(model::TriangulationId{3}, "Archived");
        // An unloaded triangulation gives the tree a dataset row without working toggles; a single
        // click on it pushes nothing and a double click pushes LoadTriangulation.
        archived.header.loaded = false;
        archived.header.revision += 1;  // unsaved: its mesh stays in memory and is saved with the project
        // Ties Surface 10 to the raster with id 7, the one named Ortho below.
        s10.raster_texture_id = model::RasterTextureId{7};
        // The positions matter later: index 0 is Surface 10 and index 1 is Surface 9, which is how
        // the Hide All check finds them. The tree shows the three in another order: Archived,
        // Surface 9, Surface 10.
        app.datasets.triangulations = {s10, s9, archived};
        app.datasets.current_triangulation = model::TriangulationId{2};
        auto ortho = dataset<LoadedRaster>(model::RasterTextureId{7}, "Ortho");
        ortho.driver_name = "GTiff";
        ortho.projection = "EPSG:28355";
        ortho.source_size = {2048, 1024};
        app.datasets.rasters.push_back(std::move(ortho));
        app.datasets.point_clouds.push_back(dataset<LoadedPointCloud>(model::PointCloudId{4}, "Lidar"));
        app.datasets.block_models.push_back(dataset<LoadedBlockModel>(model::BlockModelId{5}, "Resource Model"));
        auto holes = dataset<DrillHoleCollection>(model::DrillHoleId{6}, "Exploration Holes");
        // The one drill hole dataset is unloaded, so its section has nothing loaded to act on and
        // all four entries of the Drill Holes header's menu are expected greyed.
        holes.header.loaded = false;
        app.datasets.drill_holes.push_back(std::move(holes));
        // The baselines as saved, so that only the entries' own flags mark a section unsaved.
        auto& b = app.datasets.saved_baselines;
        // Each baseline pairs an id with revision 0. Archived had its revision raised above, so it
        // no longer agrees with its baseline and its row carries the " *" mark, while Surface 9
        // and Surface 10 show none.
        for (const auto& t : app.datasets.triangulations) b.triangulations.emplace_back(t.id.value, 0);
        for (const auto& r : app.datasets.rasters) b.rasters.emplace_back(r.id.value, 0);
        for (const auto& p : app.datasets.point_clouds) b.point_clouds.emplace_back(p.id.value, 0);
        for (const auto& m : app.datasets.block_models) b.block_models.emplace_back(m.id.value, 0);
        for (const auto& d : app.datasets.drill_holes) b.drill_holes.emplace_back(d.id.value, 0);
    }

    // The returned function keeps a pointer to this Explorer, so the Explorer has to outlive it
    // and stay where it is. The harness calls it for every frame it draws.
    UiHarness::Builder builder() {
        return [this](tk::Region& root) {
            vantric::ui::shell::set_chrome_edges_enabled(root.context(), false);
            // Taken anew in each frame, so a change a test makes to the App between two frames
            // appears in the next one without rebuilding anything.
            const auto overview = project_overview_snapshot(app);
            tk::PanelSpec spec;
            spec.id = tk::make_id("explorer_test");
            spec.edge = tk::Edge::Left;
            spec.exact_size = width;
            root.edge_panel(spec, [&](tk::Region& r) {
                // The tree writes into a list that lives for one frame, and the commands are then
                // moved to the end of pushed. The order across frames is kept, which the double
                // click cases depend on.
                std::vector<Command> frame;
                explorer_tree(r, app, *overview, frame, {});
                for (auto& c : frame) pushed.push_back(std::move(c));
            });
        };
    }

    // One string per command, its name, a space and its payload, in the order pushed:
    // "SetLayerLock layer:2".
    std::vector<std::string> pushed_text() const {
        std::vector<std::string> out;
        for (const auto& c : pushed) out.push_back(fmt::format("{} {}", commands::command_name(c.kind()), payload_text(c)));
        return out;
    }
};

// The run whose whole text is `text`, drawn last (a menu lies over the tree).
std::optional<vantric::testing::TextRun> exact(const UiHarness& ui, std::string_view text) {
    // The whole text has to match, so "Layer 10" finds the menu's title and not the row "Layer 10
    // *". An unmarked row such as Surface 9 reads the same as its menu's title; there the higher
    // draw list wins, and within one list the later run.
    std::optional<vantric::testing::TextRun> found;
    for (const auto& run : ui.texts())
        if (run.text == text && (!found || run.draw_list >= found->draw_list)) found = run;
    return found;
}

// Enabled defaults to true, so the tables write {"Load"} for an ordinary entry and spell out false
// for a greyed one.
struct MenuEntry {
    std::string text;
    bool enabled = true;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};
// Lets GoogleTest print the entries of a failed comparison as readable text instead of raw bytes.
// It has to stay in the namespace of MenuEntry to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const MenuEntry& e) { return out << e.text << (e.enabled ? "" : " (off)"); }

// The entries of the open menu titled `title`: the runs drawn after the title in the menu's own draw list.
std::vector<MenuEntry> menu_entries(const UiHarness& ui, std::string_view title) {
    // Needs the menu to be open: without it, a row whose label equals the title would be taken for
    // the title and the rows after it for entries.
    const auto head = exact(ui, title);
    std::vector<MenuEntry> out;
    if (!head) return out;
    bool after = false;
    for (const auto& run : ui.texts()) {
        if (run.draw_list != head->draw_list) continue;
        if (!after) {
            // The title itself is skipped; collecting starts with the run after it. Runs in other
            // draw lists, such as the tree's, were passed over already.
            after = run.text == title;
            continue;
        }
        // Whether an entry is enabled is read from how it is drawn: greyed text has a lower alpha,
        // and above 200 counts as enabled. A theme that changes the opacity of disabled text can
        // upset this threshold.
        out.push_back({run.text, run.color.a > 200});
    }
    return out;
}

// The first click also acts as a single click. On Surface 10 a double click therefore pushes
// SetActiveTriangulation and then UnloadTriangulation, while a layer, whose single click pushes
// nothing, gives just the second command.
void double_click(UiHarness& ui, tk::Vec2 at, const UiHarness::Builder& build) {
    ui.click(at, build);
    ui.click(at, build);
}

// Opens the context menu of the row labelled `row` with a secondary click; false when the row is not drawn.
bool open_menu(UiHarness& ui, const UiHarness::Builder& build, std::string_view row) {
    // The row is looked up among the runs already drawn, so the tree has to be drawn before the
    // search. The second settle below lets the menu appear before the caller reads it. The label
    // must include the " *" of an unsaved row.
    ui.settle(build);
    const auto found = exact(ui, row);
    if (!found) return false;
    ui.click(found->rect.center(), build, tk::PointerButton::Secondary);
    ui.settle(build);
    return true;
}

// The view is 900 high so that the whole tree fits without scrolling; rows out of view are not
// drawn and would be absent from the list. The active project comes first with its sections under
// it, and the other projects follow the last section.
TEST(Explorer, RowsFollowTheTreeOrderWithNamesInNaturalOrder) {
    Explorer e;
    UiHarness ui({1280, 900});
    const auto build = e.builder();
    ui.settle(build);
    std::vector<std::string> rows;
    for (const auto& run : ui.texts()) rows.push_back(run.text);
    const std::vector<std::string> expected{
        "Projects",    "Main Pit *",     "Designs",           "Layer 9 *",    "Layer 10 *", "Old Design *",
        "Triangulations", "Archived *",  "Surface 9",         "Surface 10",   "Rasters",    "Ortho",
        "Point Clouds", "Lidar",         "Block Models",      "Resource Model", "Drill Holes", "Exploration Holes",
        "Pit 9",        "Pit 10",        "project"};
    EXPECT_EQ(rows, expected) << ui.all_text();
}

TEST(Explorer, ClicksDoubleClicksAndTogglesPushTheirCommands) {
    // One pointer action on one row and the exact commands it should push. Single and Double aim
    // at the label, Eye and Lock at the toggles on the same line. An empty list states that the
    // action pushes nothing.
    struct Case {
        const char* row;
        enum Action { Single, Double, Eye, Lock } action;
        std::vector<std::string> pushed;
    };
    const Case cases[] = {
        {"Layer 10 *", Case::Double, {"UnloadLayer layer:1"}},
        {"Old Design *", Case::Double, {"LoadLayer layer:3"}},
        {"Layer 10 *", Case::Single, {}},
        {"Layer 10 *", Case::Eye, {"SetLayerVisibility layer:1"}},
        {"Layer 9 *", Case::Lock, {"SetLayerLock layer:2"}},
        {"Old Design *", Case::Eye, {}},  // unloaded: dimmed toggles ignore clicks
        {"Surface 9", Case::Single, {"SetActiveTriangulation tri:2"}},
        {"Surface 10", Case::Double, {"SetActiveTriangulation tri:1", "UnloadTriangulation tri:1"}},
        {"Archived *", Case::Single, {}},
        {"Archived *", Case::Double, {"LoadTriangulation tri:3"}},
        {"Surface 9", Case::Lock, {"SetEntityLock entity:1:2"}},
        {"Ortho", Case::Single, {}},
        {"Ortho", Case::Lock, {"SetRasterLock raster:7"}},
        {"Ortho", Case::Eye, {"SetRasterVisibility raster:7"}},
        {"Lidar", Case::Single, {}},
        {"Lidar", Case::Lock, {"SetEntityLock entity:4:4"}},
        {"Lidar", Case::Double, {"ClosePointCloud pc:4"}},
        {"Resource Model", Case::Single, {"SelectBlockModel bm:5"}},
        {"Resource Model", Case::Lock, {"SetEntityLock entity:2:5"}},
        {"Resource Model", Case::Eye, {"SetBlockModelVisibility bm:5"}},
        {"Exploration Holes", Case::Double, {"LoadDrillHoles dh:6"}},
        {"Exploration Holes", Case::Lock, {}},
        {"Pit 9", Case::Double, {"ActivateProject /data/Pit 9.omf"}},
        {"Main Pit *", Case::Double, {}},
        {"project", Case::Single, {}},
    };
    for (const Case& c : cases) {
        // A new Explorer and harness for each case: the pushed list grows from frame to frame, and
        // the focus or a pending first click would otherwise carry over into the next case.
        Explorer e;
        UiHarness ui({1280, 900});
        const auto build = e.builder();
        ui.settle(build);
        const auto row = exact(ui, c.row);
        ASSERT_TRUE(row) << c.row << "\n" << ui.all_text();
        const float y = row->rect.center().y;
        const float right = e.width - 10.0f;  // the scroll bar's strip
        switch (c.action) {
            case Case::Single: ui.click(row->rect.center(), build); break;
            case Case::Double: double_click(ui, row->rect.center(), build); break;
            // With a width of 340 the strip leaves right at 330, so the visibility toggle is hit
            // at x = 300 and the lock toggle at x = 320.
            case Case::Eye: ui.click(tk::Vec2{right - 30.0f, y}, build); break;
            case Case::Lock: ui.click(tk::Vec2{right - 10.0f, y}, build); break;
        }
        ui.settle(build);
        EXPECT_EQ(e.pushed_text(), c.pushed) << c.row << " action " << int(c.action);
    }
}

// After a click a row holds the keyboard focus: Enter or Space activates it as a click does, Tab steps to its
// toggles and on through the tree (Shift+Tab back), the arrows move from line to line, and Escape or a press
// elsewhere gives the focus up. Meanwhile the navigation keys do not reach the view; other keys do.
TEST(Explorer, ARowTakesTheKeyboardFocusWhenClickedAndKeysActOnIt) {
    Explorer e;
    UiHarness ui({1280, 900});
    const auto build = e.builder();
    ui.settle(build);
    ui.click(exact(ui, "Surface 9")->rect.center(), build);
    ui.settle(build);
    ASSERT_EQ(e.pushed_text(), (std::vector<std::string>{"SetActiveTriangulation tri:2"}));
    // The focus cannot be read directly, so each step moves it with a key and then presses Enter
    // to learn from the pushed command where it landed.
    struct Step {
        tk::Key key;
        bool shift;
        std::vector<std::string> pushed;  // by an Enter after the key
    };
    // The steps form one chain, each starting where the one before left the focus, so they cannot
    // be reordered or dropped singly. Shift+Tab from Surface 9 reaches Archived in one stop, as
    // that row has no toggles to pass; Enter there pushes nothing, like a single click on it.
    const Step steps[] = {
        {tk::Key::Space, false, {"SetActiveTriangulation tri:2"}},         // the row itself (Space, then Enter)
        {tk::Key::Tab, false, {"SetTriangulationVisibility tri:2"}},       // its visibility toggle
        {tk::Key::Tab, false, {"SetEntityLock entity:1:2"}},               // its lock toggle
        {tk::Key::Tab, false, {"SetActiveTriangulation tri:1"}},           // the next row, Surface 10
        {tk::Key::ArrowUp, false, {"SetActiveTriangulation tri:2"}},       // the line above
        {tk::Key::Tab, true, {}},                                          // back to Archived: unloaded, no toggles
        {tk::Key::ArrowDown, false, {"SetActiveTriangulation tri:2"}},
        {tk::Key::Escape, false, {}},                                      // the focus given up
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(fmt::format("key {} shift {}", int(step.key), step.shift));
        // Drops what the Enter of the step before pushed, so that the check below sees just this
        // step's key.
        e.pushed.clear();
        // The window reports Shift held before the key, as a real keyboard does.
        if (step.shift) ui.set_modifiers({true, false, false, false});
        ui.press_key(step.key, build, {step.shift, false, false, false});
        if (step.shift) ui.set_modifiers({});
        ui.settle(build);
        // Space activates the row by itself, so its command is checked and cleared before Enter is
        // expected to push the same one again. The other keys may move or drop the focus but push
        // nothing.
        if (step.key == tk::Key::Space) {
            EXPECT_EQ(e.pushed_text(), step.pushed);
            e.pushed.clear();
        } else {
            EXPECT_TRUE(e.pushed.empty()) << "moving the focus pushes nothing";
        }
        ui.press_key(tk::Key::Enter, build);
        ui.settle(build);
        EXPECT_EQ(e.pushed_text(), step.pushed);
    }

    // A header activated from the keys opens and closes its section; the navigation keys are the tree's while
    // it holds the focus, and a press elsewhere gives it up.
    ui.click(exact(ui, "Surface 9")->rect.center(), build);
    ui.press_key(tk::Key::ArrowUp, build);  // Archived
    ui.press_key(tk::Key::ArrowUp, build);  // the Triangulations header
    ui.settle(build);
    // Proves the section open first; otherwise the row's absence after Enter would say nothing.
    ASSERT_TRUE(exact(ui, "Surface 10"));
    ui.press_key(tk::Key::Enter, build);
    ui.settle(build);
    EXPECT_FALSE(exact(ui, "Surface 10")) << "the section closed";
    // Builds a raw window event for window_event, whose consumed flag tells whether the toolkit
    // keeps the key from the view. press_key gives no such answer here.
    auto key_event = [](platform::window::KeyCode code) {
        platform::window::WindowEvent::KeyboardInput input;
        input.key.code = code;
        return platform::window::WindowEvent{input};
    };
    EXPECT_TRUE(ui.window_event(key_event(platform::window::KeyCode::Enter)).consumed);
    EXPECT_TRUE(ui.window_event(key_event(platform::window::KeyCode::ArrowDown)).consumed);
    EXPECT_FALSE(ui.window_event(key_event(platform::window::KeyCode::Delete)).consumed) << "not a navigation key";
    ui.settle(build);
    // The panel is 340 wide, so x = 900 lies well outside it. The press takes the focus from the
    // tree, after which the same Enter is no longer consumed.
    ui.click(tk::Vec2{900, 450}, build);  // beside the explorer
    ui.settle(build);
    EXPECT_FALSE(ui.window_event(key_event(platform::window::KeyCode::Enter)).consumed);
    // The click on Surface 9 above pushed a command of its own; without this clear the last check
    // would find it.
    e.pushed.clear();
    ui.press_key(tk::Key::Enter, build);
    ui.settle(build);
    EXPECT_TRUE(e.pushed.empty());
}

TEST(Explorer, ContextMenusListTheirEntriesForTheRowsState) {
    struct Case {
        const char* row;
        // The menu's title is the bare name, without the row's " *". The two differ for unsaved
        // rows, so a case names both.
        const char* title;
        std::vector<MenuEntry> entries;
    };
    // Shared by the locked Layer 9, where locking greys renaming and deleting but leaves Duplicate
    // enabled.
    const MenuEntry off_rename{"Rename", false}, off_delete{"Delete from Project", false};
    const Case cases[] = {
        {"Old Design *", "Old Design",
         {{"Load"}, {"Rename"}, {"Duplicate"}, {"Discard Changes..."}, {"Delete from Project"}}},
        {"Layer 9 *", "Layer 9",
         {{"Unload"}, {"Show"}, {"Unlock"}, {"Select All Objects"}, off_rename, {"Duplicate"},
          {"Discard Changes...", false}, off_delete}},
        {"Layer 10 *", "Layer 10",
         {{"Unload"}, {"Hide"}, {"Lock"}, {"Select All Objects"}, {"Rename"}, {"Duplicate"}, {"Discard Changes..."},
          {"Delete from Project"}}},
        {"Archived *", "Archived", {{"Load"}, {"Rename"}, {"Delete from Project"}}},
        {"Surface 9", "Surface 9", {{"Unload"}, {"Hide"}, {"Lock"}, {"Rename"}, {"Delete from Project"}}},
        {"Ortho", "Ortho",
         {{"Unload"}, {"Hide"}, {"Lock"}, {"Drape Over Surface"}, {"Undrape All"}, {"Clear Active Triangulation Texture"},
          {"Rename"}, {"Delete from Project"}}},
        {"Exploration Holes", "Exploration Holes", {{"Load"}, {"Rename"}, {"Delete from Project"}}},
        {"Main Pit *", "Main Pit", {{"Deactivate Project"}, {"Remove Project"}}},
        {"Pit 9", "Pit 9", {{"Activate Project"}, {"Remove Project"}}},
        {"Drill Holes", "Drill Holes",
         {{"Reveal All", false}, {"Hide All", false}, {"Lock All", false}, {"Unlock All", false}}},
        {"Designs", "Designs", {{"Reveal All"}, {"Hide All"}, {"Lock All"}, {"Unlock All"}}},
    };
    for (const Case& c : cases) {
        Explorer e;
        UiHarness ui({1280, 900});
        const auto build = e.builder();
        ASSERT_TRUE(open_menu(ui, build, c.row)) << c.row;
        // Compares text, order and enabled state together, so an added, moved or newly greyed
        // entry fails the case.
        EXPECT_EQ(menu_entries(ui, c.title), c.entries) << c.row << "\n" << ui.all_text();
        EXPECT_TRUE(e.pushed.empty()) << "opening a menu pushes nothing";
    }
}

TEST(Explorer, MenuEntriesPushTheirCommandAndCloseTheMenu) {
    struct Case {
        const char* row;
        const char* title;
        const char* entry;
        std::string pushed;
    };
    // The item payloads show the kind's number first: item:0:1 is layer 1, item:1:1 is Surface 10
    // and item:3:4 is Lidar. A project that is not active is named by its path, the active one by
    // its runtime number.
    const Case cases[] = {
        {"Layer 10 *", "Layer 10", "Rename", "BeginRenameItem item:0:1"},
        {"Layer 10 *", "Layer 10", "Select All Objects", "SelectLayerObjects layer:1"},
        {"Layer 9 *", "Layer 9", "Unlock", "SetLayerLock layer:2"},
        {"Old Design *", "Old Design", "Delete from Project", "RequestDeleteLayer layer:3"},
        {"Main Pit *", "Main Pit", "Deactivate Project", "CloseProject runtime:1"},
        {"Pit 9", "Pit 9", "Remove Project", "RemoveProject /data/Pit 9.omf"},
        {"Pit 9", "Pit 9", "Activate Project", "ActivateProject /data/Pit 9.omf"},
        {"Triangulations", "Triangulations", "Hide All", "SetSectionVisibility section:0:1"},
        {"Designs", "Designs", "Lock All", "SetSectionLock section:1:0"},
        {"Ortho", "Ortho", "Drape Over Surface", "DrapeRaster raster:7"},
        {"Ortho", "Ortho", "Clear Active Triangulation Texture", "ClearTriangulationRaster "},
        {"Surface 10", "Surface 10", "Delete from Project", "RequestDeleteItem item:1:1"},
        {"Lidar", "Lidar", "Rename", "BeginRenameItem item:3:4"},
        {"Resource Model", "Resource Model", "Hide", "SetBlockModelVisibility bm:5"},
        {"Exploration Holes", "Exploration Holes", "Load", "LoadDrillHoles dh:6"},
    };
    for (const Case& c : cases) {
        Explorer e;
        UiHarness ui({1280, 900});
        const auto build = e.builder();
        ASSERT_TRUE(open_menu(ui, build, c.row)) << c.row;
        // The menu lies in a higher draw list than the tree, so the entry is found there even if a
        // row had the same text.
        const auto item = exact(ui, c.entry);
        ASSERT_TRUE(item) << c.entry << "\n" << ui.all_text();
        ui.click(item->rect.center(), build);
        ui.settle(build);
        EXPECT_EQ(e.pushed_text(), std::vector<std::string>{c.pushed}) << c.row << " / " << c.entry;
        // Takes the pointer away so that no tooltip of the row underneath is drawn. A tooltip
        // would bring a second draw list and look like a menu still open.
        ui.pointer_gone();
        ui.settle(build);
        const auto runs = ui.texts();
        // The tree's text all lies in one draw list and an open menu adds another, so a single
        // list across all runs means the menu is gone.
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [&](const auto& run) { return run.draw_list == runs.front().draw_list; }))
            << "the menu closed\n" << ui.all_text();
    }
}

// Escape closes an open row menu, and that press is the menu's alone: the toolkit answers it as its own, so
// the view behind does not also leave the slice view or drop a tool's pending step. The next Escape, with no
// menu open, is the view's again.
TEST(Explorer, EscapeClosesARowsMenuAndReachesNothingElse) {
    namespace w = platform::window;
    // Builds an Escape press or release. Both are sent each time, so that the second press is a
    // new one and not a key still held.
    const auto escape = [](w::ElementState state) {
        w::WindowEvent::KeyboardInput key;
        key.key.code = w::KeyCode::Escape;
        key.state = state;
        return w::WindowEvent{key};
    };
    for (const char* row : {"Layer 10 *", "Main Pit *", "Triangulations", "Surface 10", "Exploration Holes"}) {
        SCOPED_TRACE(row);
        Explorer e;
        UiHarness ui({1280, 900});
        const auto build = e.builder();
        ASSERT_TRUE(open_menu(ui, build, row));
        const auto open = ui.texts();
        // The reverse of the check further down: it shows that an open menu really brings a second
        // draw list, without which the later check would pass for the wrong reason.
        ASSERT_FALSE(std::all_of(open.begin(), open.end(), [&](const auto& run) { return run.draw_list == open.front().draw_list; }))
            << "the menu open\n" << ui.all_text();
        EXPECT_TRUE(ui.window_event(escape(w::ElementState::Pressed)).consumed) << "the open menu's Escape";
        ui.window_event(escape(w::ElementState::Released));
        ui.pointer_gone();  // no tooltip of the row under it
        ui.settle(build);
        const auto runs = ui.texts();
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [&](const auto& run) { return run.draw_list == runs.front().draw_list; }))
            << "the menu closed\n" << ui.all_text();
        EXPECT_TRUE(e.pushed_text().empty());
        // The same key with the menu closed must come back unconsumed, which proves that the first
        // press was taken by the menu and not by the panel as such.
        EXPECT_FALSE(ui.window_event(escape(w::ElementState::Pressed)).consumed) << "with no menu open";
        ui.window_event(escape(w::ElementState::Released));
        ui.settle(build);
    }
}

TEST(Explorer, ALoadedDrillHoleDatasetOffersColourByAndALockedOneGreysRenameAndDelete) {
    Explorer e;
    // Turns the fixture's unloaded dataset into a loaded one, which adds Hide, Unlock and Colour
    // by... to the three entries the unloaded row has.
    e.app.datasets.drill_holes.front().header.loaded = true;
    // The lock is kept in the App under the item's kind and id, not in the dataset itself; 6 is
    // the id of Exploration Holes.
    e.app.items.locked_items.insert(model::ItemKey{model::EntityKind::DrillHole, 6});
    UiHarness ui({1280, 900});
    const auto build = e.builder();
    ASSERT_TRUE(open_menu(ui, build, "Exploration Holes"));
    const std::vector<MenuEntry> expected{{"Unload"}, {"Hide"}, {"Unlock"}, {"Colour by..."}, {"Rename", false},
                                          {"Delete from Project", false}};
    EXPECT_EQ(menu_entries(ui, "Exploration Holes"), expected);
    // A greyed entry ignores its click.
    ui.click(exact(ui, "Rename")->rect.center(), build);
    ui.settle(build);
    EXPECT_TRUE(e.pushed.empty());
}

TEST(Explorer, HoveredRowsShowTheirTooltips) {
    // One Explorer serves all cases here: opening a menu and hovering run no command, so its state
    // stays the same. The harness is new for each case, which leaves no menu or hover behind.
    Explorer e;
    e.app.datasets.point_clouds.front().header.source_filename = "scan.laz";
    struct Case {
        const char* row;
        std::vector<std::string> lines;
    };
    // Each line has to be a text run of its own, since exact compares whole runs. The zero counts
    // come from datasets built without points, holes or colour fields.
    const Case cases[] = {
        {"Ortho", {"ID: raster:7", "GTiff \u00b7 2048 \u00d7 1024", "EPSG:28355"}},
        {"Lidar", {"ID: point-cloud:4", "Source: scan.laz", "0 point(s)"}},
        {"Exploration Holes", {"ID: drill-holes:6", "0 hole(s)", "0 colour field(s)"}},
        {"Pit 9", {"/data/Pit 9.omf"}},
    };
    for (const Case& c : cases) {
        UiHarness ui({1280, 900});
        const auto build = e.builder();
        ui.settle(build);
        const auto row = exact(ui, c.row);
        ASSERT_TRUE(row) << c.row;
        ui.move_pointer(row->rect.center());
        ui.settle(build);
        for (const auto& line : c.lines) EXPECT_TRUE(exact(ui, line)) << c.row << ": " << line << "\n" << ui.all_text();
        // The row's context menu opens beside the pointer, which still rests on the row: the tooltip would lie
        // over the menu's first entries, so it is not shown while the menu is open.
        ui.click(row->rect.center(), build, tk::PointerButton::Secondary);
        // Puts the pointer back on the row after the click, so that the tooltip is absent because
        // of the menu and not because nothing is hovered.
        ui.move_pointer(row->rect.center());
        ui.settle(build);
        // Either entry proves that a menu is open: dataset rows offer Rename, project rows Remove
        // Project.
        ASSERT_TRUE(exact(ui, "Rename") || exact(ui, "Remove Project")) << c.row << ": no menu\n" << ui.all_text();
        for (const auto& line : c.lines)
            EXPECT_FALSE(exact(ui, line)) << c.row << ": " << line << " over the open menu\n" << ui.all_text();
    }
}

TEST(Explorer, ClosedSectionsMarkUnsavedContentAndOpenOnesDoNot) {
    Explorer e;
    UiHarness ui({1280, 900});
    const auto build = e.builder();
    ui.settle(build);
    // Designs holds changed layers (never saved), Triangulations an unsaved entry, Rasters nothing unsaved.
    for (const char* header : {"Designs", "Triangulations", "Rasters"}) {
        // The sections start open and unmarked, so the plain header text is found and one click
        // closes each.
        ui.click(exact(ui, header)->rect.center(), build);
        ui.settle(build);
    }
    EXPECT_TRUE(exact(ui, "Designs *")) << ui.all_text();
    EXPECT_TRUE(exact(ui, "Triangulations *"));
    // The exact match matters: Rasters has nothing unsaved, and "Rasters *" would not satisfy it.
    EXPECT_TRUE(exact(ui, "Rasters"));
    EXPECT_FALSE(exact(ui, "Layer 10 *"));
    EXPECT_FALSE(exact(ui, "Surface 9"));
    // A closed section stays closed while its content stays; a new item opens it.
    ui.settle(build);
    EXPECT_FALSE(exact(ui, "Surface 9"));
    // Added behind the tree's back, directly in the App; the next frame has to notice that the
    // section's content changed and open it.
    e.app.datasets.triangulations.push_back(test::dataset<LoadedTriangulation>(model::TriangulationId{8}, "Added"));
    // A matching baseline keeps the new item from counting as unsaved. Archived still does, so the
    // unmarked header below is due to the section being open.
    e.app.datasets.saved_baselines.triangulations.emplace_back(8, 0);
    ui.settle(build);
    EXPECT_TRUE(exact(ui, "Added")) << ui.all_text();
    EXPECT_TRUE(exact(ui, "Triangulations")) << "an open section shows no mark";
}

TEST(Explorer, EmptyStatesShowTheirPlaceholders) {
    {
        Explorer e;
        // An empty App has no tracked projects, and the placeholder takes the place of the tree's
        // rows.
        e.app = App{};
        UiHarness ui({1280, 900});
        ui.settle(e.builder());
        EXPECT_TRUE(ui.has_text("No tracked projects")) << ui.all_text();
    }
    Explorer e;
    e.app.datasets = LoadedDatasets{};
    // The project itself stays active, so its section headers are still drawn and there is
    // something to click; just their contents are gone.
    e.app.session.projects.front().design.layers.clear();
    UiHarness ui({1280, 900});
    const auto build = e.builder();
    // Sections start closed when empty; open each to see its placeholder.
    ui.settle(build);
    for (const char* header : {"Designs", "Triangulations", "Rasters", "Point Clouds", "Block Models", "Drill Holes"}) {
        ui.click(exact(ui, header)->rect.center(), build);
        ui.settle(build);
    }
    for (const char* text : {"No design layers", "No triangulations", "No image textures", "No point clouds",
                             "No block models", "No drill holes"})
        EXPECT_TRUE(ui.has_text(text)) << text << "\n" << ui.all_text();
}

TEST(Explorer, ALongNameIsCutWithAnEllipsisAndTheTogglesKeepTheirPlace) {
    Explorer e;
    // The first layer is Layer 10 with id 1, still loaded and visible, so its toggle works and is
    // expected to push layer:1.
    e.app.session.projects.front().design.layers.front().name = "Layer 10 " + std::string(200, 'x');
    UiHarness ui({1280, 900});
    const auto build = e.builder();
    ui.settle(build);
    // The point of the cut is not known in advance, so the row is found by part of its text
    // instead of the whole.
    const auto row = ui.find_run("Layer 10 xxx");
    ASSERT_TRUE(row) << ui.all_text();
    EXPECT_TRUE(row->text.ends_with("\u2026")) << row->text;
    // The label has to end left of 340 - 10 - 40 = 290, short of the visibility toggle clicked at
    // x = 300 just below.
    EXPECT_LT(row->rect.right(), e.width - 10.0f - 40.0f);
    ui.click(tk::Vec2{e.width - 40.0f, row->rect.center().y}, build);
    ui.settle(build);
    EXPECT_EQ(e.pushed_text(), std::vector<std::string>{"SetLayerVisibility layer:1"});
}

TEST(Explorer, RowsTooManyForTheViewAreScrolledAndOnlyTheVisibleOnesDrawn) {
    Explorer e;
    auto& layers = e.app.session.projects.front().design.layers;
    layers.clear();
    for (std::uint64_t i = 1; i <= 400; ++i) layers.push_back(model::test::layer(i, fmt::format("Bench {}", i)));
    UiHarness ui({1280, 600});
    const auto build = e.builder();
    ui.settle(build);
    EXPECT_TRUE(ui.has_text("Bench 2 *"));
    EXPECT_FALSE(ui.has_text("Bench 400"));
    // With 400 layers in a view 600 high, a bound of 40 runs holds if rows out of view are skipped
    // and breaks clearly if they are all laid out.
    EXPECT_LT(ui.texts().size(), 40u);
    // The wheel acts on what lies under the pointer, so it is placed over the tree first.
    ui.move_pointer({100, 300});
    // Each notch gets a frame of its own to take effect. The 60 steps go well past what is needed
    // to reach the end, where scrolling stops at the last row.
    for (int i = 0; i < 60; ++i) {
        ui.wheel(-10.0f);
        ui.frame(build);
    }
    ui.settle(build);
    EXPECT_TRUE(ui.has_text("project")) << ui.all_text();
    EXPECT_FALSE(ui.has_text("Bench 2 *"));
}

// ---- the file toolbar --------------------------------------------------------------------------------------------

struct Toolbar {
    App app;
    // Filled in by the test instead of being derived from the App, so a case can state "active"
    // and "unsaved" directly without building a document that has those properties.
    ProjectOverview overview;
    std::vector<Command> pushed;

    UiHarness::Builder builder() {
        return [this](tk::Region& root) {
            vantric::ui::shell::set_chrome_edges_enabled(root.context(), false);
            tk::PanelSpec spec;
            spec.id = tk::make_id("column_test");
            spec.edge = tk::Edge::Left;
            spec.exact_size = 300.0f;
            root.edge_panel(spec, [&](tk::Region& r) {
                std::vector<Command> frame;
                // The empty function stands where the column's content would be drawn, leaving the
                // toolbar alone. The App is passed so that Import and Export can set its dialog
                // flags themselves; they push no command.
                explorer_column(r, app, overview, frame, tk::Color32::gray(40), tk::Color32::gray(30), [](tk::Region&) {});
                for (auto& c : frame) pushed.push_back(std::move(c));
            });
        };
    }
};

TEST(FileToolbar, ButtonsFollowTheProjectAndHistoryAndOpenOneDialogAtATime) {
    // Centres of Save, Import, Export, Undo and Redo: 26-point buttons 2 apart, 12 between groups, from 6 in.
    const float xs[] = {19.0f, 57.0f, 85.0f, 123.0f, 151.0f};
    struct Case {
        const char* what;
        bool active, unsaved, undo, redo;
        // Index into xs. Save is centred at 6 + 13 = 19 and ends at 32; a gap of 12 and half a
        // button put Import at 57, Export follows 28 further at 85, another group gap gives Undo
        // 123, and Redo is at 151.
        int button;
        std::vector<CommandKind> pushed;
        // The flags expected after the click. Where the button is greyed or opens no dialog, they
        // equal the ones set beforehand: import closed and export open.
        bool import_open, export_open;
    };
    const Case cases[] = {
        {"save without a project", false, false, false, false, 0, {}, false, true},
        {"import without a project", false, false, false, false, 1, {}, false, true},
        {"save with nothing unsaved", true, false, false, false, 0, {}, false, true},
        {"save with unsaved changes", true, true, false, false, 0, {CommandKind::SaveProject}, false, true},
        {"import closes export", true, false, false, false, 1, {}, true, false},
        {"export closes import", true, false, false, false, 2, {}, false, true},
        {"undo with an empty history", true, false, false, false, 3, {}, false, true},
        {"undo", true, false, true, false, 3, {CommandKind::Undo}, false, true},
        {"redo", true, false, false, true, 4, {CommandKind::Redo}, false, true},
    };
    for (const Case& c : cases) {
        Toolbar t;
        // Without an active project the overview stays empty, and neither Save nor Import reacts.
        if (c.active) {
            ProjectSummary p;
            p.name = "Pit";
            p.is_active = true;
            p.has_unsaved_changes = c.unsaved;
            t.overview.projects.push_back(p);
        }
        // Undo and redo follow these two flags of the frame and not the command history, so no
        // edit has to be made first.
        t.app.frame.can_undo = c.undo;
        t.app.frame.can_redo = c.redo;
        // One dialog flag is set beforehand so that opening the other shows it closing.
        t.app.dialogs.export_dialog_open = c.button != 2;
        t.app.dialogs.import_dialog_open = c.button == 2;
        UiHarness ui({800, 600});
        const auto build = t.builder();
        ui.settle(build);
        ui.click(tk::Vec2{xs[c.button], 17.0f}, build);
        ui.settle(build);
        std::vector<CommandKind> kinds;
        for (const auto& cmd : t.pushed) kinds.push_back(cmd.kind());
        EXPECT_EQ(kinds, c.pushed) << c.what;
        EXPECT_EQ(t.app.dialogs.import_dialog_open, c.import_open) << c.what;
        EXPECT_EQ(t.app.dialogs.export_dialog_open, c.export_open) << c.what;
    }
}

// The layer and section entries carried out: a menu entry clicked in the explorer, the frame's commands run as
// the program runs them, the result checked, and an undoable result undone and redone to the same content.
TEST(Explorer, LayerAndSectionEntriesDoWhatTheySay) {
    struct Case {
        const char* row;
        const char* title;
        const char* entry;
        // Judges the App after the command has run. The checks address layers by position: index 0
        // is Layer 10 and index 1 is Layer 9.
        std::function<bool(const App&)> done;
        bool undoable;
    };
    const auto layer_names = [](const App& app) {
        std::vector<std::string> names;
        for (const auto& l : app.session.projects[0].design.layers) names.push_back(l.name);
        return names;
    };
    // Lock All ends with two locked layers out of three: Layer 9 was locked already, Layer 10 is
    // added, and the unloaded Old Design is left alone. Duplicate is the one case marked undoable,
    // so it alone goes through the undo and redo below.
    const Case cases[] = {
        {"Layer 10 *", "Layer 10", "Duplicate",
         [&](const App& a) { return layer_names(a).back() == "Layer 10 copy"; }, true},
        {"Layer 10 *", "Layer 10", "Hide", [](const App& a) { return !a.session.projects[0].design.layers[0].visible; },
         false},
        {"Layer 10 *", "Layer 10", "Unload",
         [](const App& a) { return !a.session.projects[0].loaded_layers.contains(model::LayerId{1}); }, false},
        {"Layer 10 *", "Layer 10", "Select All Objects",
         [](const App& a) { return a.items.selection == ItemKeySet{model::item_key(model::ObjectId{1})}; }, false},
        {"Layer 9 *", "Layer 9", "Unlock", [](const App& a) { return a.items.locked_layers.empty(); }, false},
        {"Old Design *", "Old Design", "Load",
         [](const App& a) { return a.session.projects[0].loaded_layers.contains(model::LayerId{3}); }, false},
        {"Designs", "Designs", "Lock All", [](const App& a) { return a.items.locked_layers.size() == 2; }, false},
        {"Designs", "Designs", "Reveal All", [](const App& a) { return a.session.projects[0].design.layers[1].visible; },
         false},
        {"Triangulations", "Triangulations", "Hide All",
         [](const App& a) { return !a.datasets.triangulations[0].visible && !a.datasets.triangulations[1].visible; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " / " + c.entry);
        Explorer e;
        UiHarness ui({1280, 900});
        const auto build = e.builder();
        // Taken before the menu is opened, so that undo is held to the content from before any
        // interaction.
        const auto before = model::hash_project_content(e.app.session.projects[0]);
        ASSERT_TRUE(open_menu(ui, build, c.row));
        const auto item = exact(ui, c.entry);
        ASSERT_TRUE(item) << ui.all_text();
        ui.click(item->rect.center(), build);
        ui.settle(build);
        // One click must yield exactly one command; a second would make it unclear which of them
        // produced the result.
        ASSERT_EQ(e.pushed.size(), 1u);
        // Here the recorded commands finally act on the App. The list is moved out, so pushed is
        // not to be read again in this case.
        commands::drain_commands(e.app, std::move(e.pushed));
        EXPECT_TRUE(c.done(e.app));
        if (!c.undoable) continue;
        const auto after = model::hash_project_content(e.app.session.projects[0]);
        // True undoes and false redoes. The content hash must return first to the value from
        // before the command and then to the one after it, which catches an undo that restores the
        // layer list but not the rest of the content.
        commands::undo_or_redo(e.app, true);
        EXPECT_EQ(model::hash_project_content(e.app.session.projects[0]), before);
        commands::undo_or_redo(e.app, false);
        EXPECT_EQ(model::hash_project_content(e.app.session.projects[0]), after);
    }
}

}  // namespace
}  // namespace vantric::app::ui::panels
