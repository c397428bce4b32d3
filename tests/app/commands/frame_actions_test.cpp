// The requests the interface carries out at once: each kind does its work on the App, Lock Selection runs in
// its activity, and the table's names find their kinds.
#include "app/commands/frame_actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "fake_window.h"
#include "logging/activity.h"
#include "platform/dialogs/web_address.h"

namespace vantric::app::commands::frame_actions_test {
namespace {

using K = FrameActionKind;
namespace fp = frame_payload;
using model::EntityKind;
using model::ItemKey;
using model::ObjectId;

// Builds the key of a design object. A key pairs kind and id, so design(3) and triangulation 3 are
// different items, which the "deselect" case relies on.
ItemKey design(std::uint64_t id) { return ItemKey{EntityKind::DesignObject, id}; }

// One row of the table. The name labels any failure, before puts the App in a state the action has
// to change, and check reads the App afterwards. An empty before means a default App is a good
// enough start.
struct Case {
    const char* name;
    FrameAction action;
    std::function<void(App&)> before;
    std::function<void(const App&)> check;
};

// Runs every row on its own App and ticks off the kind it used, so the test also fails when a kind
// has no row at all.
TEST(FrameActions, EveryKindDoesItsWorkOnTheApp) {
    // The lambdas below capture opened and window by reference, so both are declared before the
    // table and live until the loop ends. They are shared by the rows: a second row that minimised
    // the same window would find a count of 2.
    std::vector<std::string> opened;
    const auto window = std::make_shared<test::FakeWindow>();
    const std::vector<Case> cases = {
        {"X-ray on", {K::SetXray, fp::Flag{true}}, {}, [](const App& a) { EXPECT_TRUE(a.view.xray_enabled); }},
        {"X-ray off", {K::SetXray, fp::Flag{false}}, [](App& a) { a.view.xray_enabled = true; },
         [](const App& a) { EXPECT_FALSE(a.view.xray_enabled); }},
        {"vertical exaggeration", {K::SetVerticalExaggeration, fp::Number{2.5}}, {},
         [](const App& a) { EXPECT_EQ(a.view.vertical_exaggeration_factor, 2.5); }},
        {"cursor mode", {K::SetCursorMode, fp::Cursor{CursorMode::SnapToLine}}, {},
         [](const App& a) { EXPECT_EQ(a.tools.cursor_mode, CursorMode::SnapToLine); }},
        {"active layer", {K::SetActiveLayer, fp::Layer{model::LayerId{7}}}, {},
         [](const App& a) { EXPECT_EQ(a.session.active_layer, model::LayerId{7}); }},
        {"no active layer", {K::SetActiveLayer, fp::Layer{}}, [](App& a) { a.session.active_layer = model::LayerId{7}; },
         [](const App& a) { EXPECT_FALSE(a.session.active_layer); }},
        {"drawing elevation", {K::SetDrawingElevation, fp::Number{105.5}}, {},
         [](const App& a) {
             // This action writes both elevations, while the style row action after it writes
             // last_elevation alone.
             EXPECT_EQ(a.tools.working_elevation, 105.5);
             EXPECT_EQ(a.tools.last_elevation, 105.5);
         }},
        {"style row elevation only", {K::SetStyleRowElevation, fp::Number{12.0}},
         [](App& a) { a.tools.working_elevation = 3.0; },
         [](const App& a) {
             // The row starts with working_elevation at 3.0, so an action that wrote 12.0 to both
             // fields would fail on the second check.
             EXPECT_EQ(a.tools.last_elevation, 12.0);
             EXPECT_EQ(a.tools.working_elevation, 3.0) << "new objects keep the drawing elevation";
         }},
        {"drawing colour", {K::SetDrawingColour, fp::Colour{{0.25f, 0.5f, 0.75f, 1.0f}}}, {},
         [](const App& a) { EXPECT_EQ(a.tools.draw_style.colour, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f})); }},
        {"drawing fill", {K::SetDrawingFill, fp::Fill{model::FillStyle::Crosses}}, {},
         [](const App& a) { EXPECT_EQ(a.tools.draw_style.fill, model::FillStyle::Crosses); }},
        {"properties tab", {K::ShowPropertiesTab, fp::Tab{2}}, {},
         [](const App& a) { EXPECT_EQ(a.properties.section, 2); }},
        {"minimise", FrameAction(K::MinimizeWindow), [&](App& a) { a.view.window = window; },
         [&](const App&) { EXPECT_EQ(window->minimise_requests, 1); }},
        {"maximise", {K::SetWindowMaximized, fp::Flag{true}}, [&](App& a) { a.view.window = window; },
         [&](const App&) { EXPECT_EQ(window->maximise_request, true); }},
        {"web address", {K::OpenWebAddress, fp::Address{"https://vantric.example/source/"}},
         [&](App& a) {
             // A recording launcher takes the place of the real one, so the address ends up in
             // opened. The empty pending result it returns is what the action then stores in
             // web_addresses.
             a.jobs.web_address_launcher = [&](std::string_view address) {
                 opened.emplace_back(address);
                 return platform::dialogs::PendingWebAddress();
             };
         },
         [&](const App& a) {
             EXPECT_EQ(opened, std::vector<std::string>{"https://vantric.example/source/"}) << "opened at once";
             EXPECT_EQ(a.jobs.web_addresses.size(), 1u);
         }},
        {"highlight", {K::HighlightObjects, fp::Objects{{ObjectId{3}, ObjectId{4}}}},
         [](App& a) { a.items.highlighted_items = {design(9)}; },
         [](const App& a) { EXPECT_EQ(a.items.highlighted_items, (ItemKeySet{design(3), design(4)})); }},
        {"no highlight", {K::HighlightObjects, fp::Objects{}}, [](App& a) { a.items.highlighted_items = {design(9)}; },
         [](const App& a) { EXPECT_TRUE(a.items.highlighted_items.empty()); }},
        {"deselect", {K::DeselectObjects, fp::Objects{{ObjectId{3}}}},
         [](App& a) { a.items.selection = {design(3), ItemKey{EntityKind::Triangulation, 3}}; },
         [](const App& a) { EXPECT_EQ(a.items.selection, (ItemKeySet{ItemKey{EntityKind::Triangulation, 3}})); }},
        {"hovered polyline", {K::SetHoveredPolyline, fp::Polyline{ObjectId{5}}}, {},
         [](const App& a) { EXPECT_EQ(a.tools.hovered_polyline, ObjectId{5}); }},
        {"no hovered polyline", {K::SetHoveredPolyline, fp::Polyline{}},
         [](App& a) { a.tools.hovered_polyline = ObjectId{5}; },
         [](const App& a) { EXPECT_FALSE(a.tools.hovered_polyline); }},
        {"close Create Triangulation", FrameAction(K::CloseCreateTriangulationDialog),
         [](App& a) {
             // Everything the close has to clear is filled first. With a default App the checks
             // for empty sets would pass even if the action did nothing.
             a.dialogs.create_triangulation.open = true;
             a.dialogs.create_triangulation.objects = {ObjectId{3}};
             a.items.selection = {design(3)};
             a.items.highlighted_items = {design(3)};
         },
         [](const App& a) {
             EXPECT_FALSE(a.dialogs.create_triangulation.open);
             EXPECT_TRUE(a.dialogs.create_triangulation.objects.empty());
             EXPECT_TRUE(a.items.selection.empty()) << "the collected objects leave the selection with the dialog";
             EXPECT_TRUE(a.items.highlighted_items.empty());
         }},
        {"cancel a surface pick", FrameAction(K::CancelSurfacePick),
         [](App& a) {
             // The pick, its hint and the highlight are set together because cancelling has to
             // clear all three.
             a.dialogs.surface_pick = 1;
             a.dialogs.status_hint = "pit_v2";
             a.items.highlighted_items = {ItemKey{EntityKind::Triangulation, 1}};
         },
         [](const App& a) {
             EXPECT_FALSE(a.dialogs.surface_pick);
             EXPECT_FALSE(a.dialogs.status_hint);
             EXPECT_TRUE(a.items.highlighted_items.empty());
         }},
    };
    // One flag for each kind, indexed by the kind's number. This needs the kinds to be numbered
    // from 0 to frame_action_kind_count - 1 without gaps.
    std::vector<bool> covered(frame_action_kind_count, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new App for each row keeps one action's changes out of the next row's checks.
        App app;
        // Calling an empty std::function throws, so rows without a preparation step are skipped
        // here.
        if (c.before) c.before(app);
        // The kind is ticked before the action runs, so a failing action is reported as a failure
        // and not also as a kind without a case.
        covered[static_cast<std::size_t>(c.action.kind())] = true;
        const FrameActionOutcome outcome = run_frame_action(app, c.action);
        // The streamed text is evaluated only when the check fails, so error() is not asked of a
        // successful status.
        EXPECT_TRUE(outcome.status) << outcome.status.error().chain();
        // None of the kinds in the table asks for the scene to be drawn again. Lock Selection
        // does, so it can't be a row here.
        EXPECT_FALSE(outcome.scene_invalidated);
        c.check(app);
    }
    // Lock Selection has its own test below.
    covered[static_cast<std::size_t>(K::LockSelection)] = true;
    // Row i of frame_action_table is taken as kind i, so the failure names the kind that lacks a
    // case. A newly added kind fails here until it gets a row above.
    for (std::size_t i = 0; i < covered.size(); ++i)
        EXPECT_TRUE(covered[i]) << frame_action_table[i].name << " has no case";
}

// The activity whose lines hold the text, if any.
const logging::ActivityEntry* activity_with_line(const logging::ActivitySnapshot& snapshot, std::string_view text) {
    // The first entry with a matching line wins. The returned pointer leads into the entries the
    // snapshot refers to, so the caller has to keep the snapshot while using it.
    for (const auto& entry : *snapshot.entries)
        for (const auto& line : entry.lines)
            if (line.find(text) != std::string::npos) return &entry;
    // Null means no line matched, so the caller checks the pointer before reading the entry.
    return nullptr;
}

// Follows one lock through the selection, both lock sets, the scene flag and the activity log.
TEST(FrameActions, LockSelectionLocksTheGivenItemsInItsActivity) {
    App app;
    const ItemKey kept{EntityKind::PointCloud, 4};
    // Three items are selected but only two are handed to the action. The third shows that the
    // payload decides what is locked, not the current selection.
    app.items.selection = {design(10), ItemKey{EntityKind::Triangulation, 2}, kept};
    const FrameActionOutcome outcome =
        run_frame_action(app, {K::LockSelection, fp::Items{{design(10), ItemKey{EntityKind::Triangulation, 2}}}});
    ASSERT_TRUE(outcome.status);
    EXPECT_TRUE(outcome.scene_invalidated);
    EXPECT_EQ(app.items.selection, (ItemKeySet{kept})) << "only the given items leave the selection";
    // Each given item has to be in both sets: locked_items and explicitly_locked_items.
    for (const ItemKey& k : {design(10), ItemKey{EntityKind::Triangulation, 2}}) {
        EXPECT_TRUE(app.items.locked_items.contains(k));
        EXPECT_TRUE(app.items.explicitly_locked_items.contains(k));
    }
    EXPECT_FALSE(app.items.locked_items.contains(kept));

    // The snapshot is taken without naming an App, so the entry is looked up by its text and not
    // by its position. The local variable keeps the entries alive for the pointer below.
    const auto snapshot = logging::activity_snapshot();
    // The 2 is the number of items in the payload; three were selected.
    const logging::ActivityEntry* entry = activity_with_line(snapshot, "Locked 2 object(s)");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->title, "Lock Selection");
    // The activity is already finished when run_frame_action returns, with no polling in between.
    EXPECT_TRUE(entry->finished);

    // Nothing to lock leaves the scene image as it is.
    EXPECT_FALSE(run_frame_action(app, {K::LockSelection, fp::Items{}}).scene_invalidated);
}

// The check sits in the FrameAction constructor, so a kind with the wrong payload throws before
// there is an action to run.
TEST(FrameActions, APayloadOfAnotherShapeIsAProgrammingError) {
    // SetXray takes a Flag, so a Number is refused even though 1.0 could be read as true.
    EXPECT_THROW(FrameAction(K::SetXray, fp::Number{1.0}), InvariantFailure);
    // The form without a payload is only for kinds that need none, such as MinimizeWindow.
    EXPECT_THROW(FrameAction(K::LockSelection), InvariantFailure);
    // The count itself is one past the last kind. It is refused although the payload is the empty
    // one.
    EXPECT_THROW(FrameAction(static_cast<K>(frame_action_kind_count), fp::None{}), InvariantFailure);
}

}  // namespace
}  // namespace vantric::app::commands::frame_actions_test
