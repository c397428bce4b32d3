/*
 * Draws the object context menu without a real window and checks which entries a selection brings
 * up and what a click on each of them leaves behind. A fixture holds everything the menu reads and
 * writes: the app state, the project overview, the command list and the flag for an outdated
 * scene. A test first fills the selection, then asks the fixture either for the entries shown or
 * for the commands one click pushes. Effects come out in two ways, as pushed commands and as
 * direct changes to the app state, so several tests look at both.
 */
#include "app/ui/menus/viewport_context_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "logging/log_capture.h"
#include "support/ui_harness.h"

namespace vantric::app::ui::menus {
namespace {

using commands::Command;
using commands::CommandKind;
using model::EntityKind;
using model::ItemKey;
using vantric::testing::UiHarness;
namespace toolkit = vantric::ui::toolkit;

// Kept in the order the menu draws them, because shown() filters this list and so returns its
// order, not the order on screen. An entry missing here would go unnoticed by shown().
const std::vector<std::string> all_entries = {"Colour by...", "Move to Layer...", "Hide Selection", "Lock Selection",
                                              "Close"};

// The menu inside a 220-point floating area, as the frame builder shows it.
struct MenuFixture {
    App app;
    ProjectOverview overview;
    std::vector<Command> commands;
    bool scene_invalidated = false;
    UiHarness ui{{800, 600}};

    // The returned builder captures this, so the fixture must stay in place while the harness uses
    // it. Equal minimum and maximum widths pin the area at 220 points, whatever the entries need.
    UiHarness::Builder builder() {
        return [this](toolkit::Region& root) {
            toolkit::AreaSpec spec;
            spec.id = toolkit::make_id("context_menu", "canvas_properties");
            spec.order = toolkit::Order::Foreground;
            spec.fixed_pos = toolkit::Vec2{100, 100};
            spec.min_width = spec.max_width = 220.0f;
            root.area(spec, [this](toolkit::Region&) { object_context_menu(app, overview, commands, scene_invalidated); });
        };
    }
    std::vector<std::string> shown() {
        ui.settle(builder());
        std::vector<std::string> out;
        for (const auto& entry : all_entries)
            if (ui.has_text(entry)) out.push_back(entry);
        return out;
    }
    std::vector<CommandKind> click(const std::string& entry) {
        ui.settle(builder());
        // Cleared after the menu has settled, so that the kinds returned come from the click
        // alone.
        commands.clear();
        EXPECT_TRUE(ui.click_text(entry, builder())) << entry << " is not shown:\n" << ui.all_text();
        std::vector<CommandKind> kinds;
        for (const Command& c : commands) kinds.push_back(c.kind());
        return kinds;
    }
};

ItemKey key(EntityKind kind, std::uint64_t id) { return {kind, id}; }

TEST(ObjectContextMenu, EntriesFollowTheSelection) {
    struct Case {
        const char* name;
        std::vector<ItemKey> selection;
        std::vector<std::string> entries;
    };
    // In these cases a drill-hole dataset brings "Colour by...", a design object brings "Move to
    // Layer...", and a selection of any of the three kinds brings hide and lock. "Close" needs no
    // selection.
    const Case cases[] = {
        {"nothing selected", {}, {"Close"}},
        {"a triangulation", {key(EntityKind::Triangulation, 4)}, {"Hide Selection", "Lock Selection", "Close"}},
        {"a drill-hole dataset and two polylines",
         {key(EntityKind::DrillHole, 2), key(EntityKind::DesignObject, 10), key(EntityKind::DesignObject, 11)},
         all_entries},
        {"two drill-hole datasets: one entry", {key(EntityKind::DrillHole, 2), key(EntityKind::DrillHole, 3)},
         {"Colour by...", "Hide Selection", "Lock Selection", "Close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture menu;
        menu.app.items.selection.insert(c.selection.begin(), c.selection.end());
        EXPECT_EQ(menu.shown(), c.entries) << menu.ui.all_text();
        // Drawn top to bottom in that order.
        float last_top = -1.0f;
        // The positions are checked on their own because shown() cannot reveal a wrong order. Each
        // top must be strictly greater than the one before, so two entries on the same line fail;
        // starting from -1 lets the first sit at 0.
        for (const auto& entry : c.entries) {
            const auto rect = menu.ui.find_text(entry);
            ASSERT_TRUE(rect);
            EXPECT_GT(rect->top(), last_top) << entry;
            last_top = rect->top();
        }
        EXPECT_TRUE(menu.commands.empty()) << "drawing the menu pushes nothing";
    }
}

TEST(ObjectContextMenu, EveryEntryPushesItsCommandThenClosesTheMenuOnce) {
    struct Case {
        const char* entry;
        std::vector<CommandKind> pushed;
    };
    // Moving to a layer and locking push nothing but the close command: they change the app state
    // directly, which the two tests below check. Colouring and hiding push a command of their own
    // first, and the order in the list matters.
    const Case cases[] = {
        {"Colour by...", {CommandKind::SelectDrillHoleDataset, CommandKind::CloseContextMenu}},
        {"Move to Layer...", {CommandKind::CloseContextMenu}},
        {"Hide Selection", {CommandKind::HideSelection, CommandKind::CloseContextMenu}},
        {"Lock Selection", {CommandKind::CloseContextMenu}},
        {"Close", {CommandKind::CloseContextMenu}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        MenuFixture menu;
        // Drill holes and a design object together make all five entries available, so one
        // selection serves each case.
        menu.app.items.selection = {key(EntityKind::DrillHole, 7), key(EntityKind::DrillHole, 5),
                                    key(EntityKind::DesignObject, 10)};
        EXPECT_EQ(menu.click(c.entry), c.pushed);
        if (c.pushed.front() == CommandKind::SelectDrillHoleDataset) {
            // Of several selected datasets the one with the lowest id, so the choice never depends on set order.
            EXPECT_EQ(menu.commands.front().get<commands::payload::DrillHole>().id, model::DrillHoleId{5});
        }
    }
}

TEST(ObjectContextMenu, MoveToLayerStoresTheRequestWithTheActiveProjectsFirstLayer) {
    for (const bool has_layers : {true, false}) {
        SCOPED_TRACE(has_layers ? "with layers" : "without layers");
        MenuFixture menu;
        // Only design objects can become targets. The ids go in as 12 and 3 and are expected as 3
        // and 12, and the triangulation is left out.
        menu.app.items.selection = {key(EntityKind::DesignObject, 12), key(EntityKind::DesignObject, 3),
                                    key(EntityKind::Triangulation, 1)};
        auto layer = [](std::string name, std::uint64_t id) {
            LayerSummary summary;
            summary.name = std::move(name);
            summary.id = model::LayerId{id};
            return summary;
        };
        ProjectSummary other;
        other.layers.push_back(layer("Other", 99));
        ProjectSummary active;
        active.is_active = true;
        if (has_layers) {
            active.layers.push_back(layer("Pit", 4));
            active.layers.push_back(layer("Roads", 5));
        }
        // The inactive project stands first, so taking the first project in the list would give
        // layer 99 instead of 4. Without layers in the active project the request holds no layer,
        // rather than falling back to the other project's.
        menu.overview.projects = {other, active};
        EXPECT_EQ(menu.click("Move to Layer..."), std::vector<CommandKind>{CommandKind::CloseContextMenu});
        ASSERT_TRUE(menu.app.dialogs.move_to_layer_dialog);
        const auto& request = *menu.app.dialogs.move_to_layer_dialog;
        EXPECT_EQ(request.targets, (std::vector<model::ObjectId>{model::ObjectId{3}, model::ObjectId{12}}));
        EXPECT_EQ(request.layer, has_layers ? std::optional(model::LayerId{4}) : std::nullopt);
        EXPECT_FALSE(request.copy);
        // The click only stores a request for the dialog; no object has moved yet, so the scene is
        // still valid.
        EXPECT_FALSE(menu.scene_invalidated);
    }
}

TEST(ObjectContextMenu, LockSelectionLocksEveryKindAtOnceAndReportsTheCount) {
    vantric::testing::LogCapture capture("info");
    MenuFixture menu;
    const std::vector<ItemKey> keys = {key(EntityKind::DesignObject, 10), key(EntityKind::Triangulation, 2),
                                       key(EntityKind::PointCloud, 9)};
    menu.app.items.selection.insert(keys.begin(), keys.end());
    EXPECT_EQ(menu.click("Lock Selection"), std::vector<CommandKind>{CommandKind::CloseContextMenu});
    EXPECT_TRUE(menu.app.items.selection.empty());
    for (const ItemKey& k : keys) {
        // Each key must be in both sets, the locked items and the explicitly locked ones; a lock
        // that filled only one of them would fail here.
        EXPECT_TRUE(menu.app.items.locked_items.contains(k));
        EXPECT_TRUE(menu.app.items.explicitly_locked_items.contains(k));
    }
    EXPECT_TRUE(menu.scene_invalidated);
    EXPECT_FALSE(capture.lines_containing("Locked 3 object(s)").empty());
    // With the selection gone the next frame offers only "Close".
    EXPECT_EQ(menu.shown(), std::vector<std::string>{"Close"});
}

}  // namespace
}  // namespace vantric::app::ui::menus
