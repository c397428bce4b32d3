/*
 * Draws the properties pages against an App built in memory, then checks the texts shown and the
 * commands pushed. A View owns the App, command list and tab that the frame builder works on, so a
 * test sets the selection or tab first, runs frames, and only then looks for text or clicks. The
 * commands are collected but not applied, so the project keeps the values it was built with.
 */
#include "app/ui/dialogs/property_views.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "model/model_builders.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::dialogs {
namespace {

using commands::Command;
using K = commands::CommandKind;
using vantric::testing::UiHarness;
namespace tk = vantric::ui::toolkit;
using namespace vantric::model::test;
using model::ObjectId;

// Layer 1 is red; object 1 is a point, 2 a two-vertex line, 3 a closed five-vertex polyline, 4 a text.
model::ProjectDocument design_project() {
    model::Layer red = layer(1, "Pit");
    red.color = {1, 0, 0, 1};
    model::DesignObject closed = straight_polyline(3, 1, 5);
    // Closed state and line weight are set on object 3 alone, so that a test that moves from
    // object 2 to object 3 has distinct values to look for.
    std::get<model::DesignPolyline>(closed.value).closed = true;
    std::get<model::DesignPolyline>(closed.value).line_weight = 2.5f;
    model::ProjectDocument document;
    document.design = store_with({red}, {point(1, 1), straight_polyline(2, 1, 2), closed, text(4, 1, "note")});
    return document;
}

// The builder captures this object by pointer, so a View must stay in place and outlive the
// builders it hands out.
struct View {
    App app;
    ProjectOverview overview;
    std::vector<Command> commands;
    UiHarness ui;
    bool edited = false;
    PropertiesTab tab = PropertiesTab::DesignObjects;

    View() {
        app.session.projects.push_back(design_project());
        app.session.active_project = 0;
    }
    // Replaces the selection instead of adding to it. The ids are not checked against the project.
    void select(std::vector<std::uint64_t> ids) {
        app.items.selection.clear();
        for (const auto id : ids) app.items.selection.insert(model::item_key(ObjectId{id}));
    }
    // The view in a 420-point host window, as the side bar holds it.
    UiHarness::Builder build() {
        return UiHarness::in_host_window(420.0f, [this](tk::Region& region) {
            settings_page(region, app, overview, tab, commands, edited);
        });
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) ui.frame(build());
    }
};

TEST(PropertyViews, TitleAndColourOfTheSelection) {
    const model::ProjectDocument project = design_project();
    struct Case {
        std::vector<std::uint64_t> ids;
        const char* title;
        std::array<float, 4> colour;
    };
    // Several ids give a count even when their kinds differ, while a single id gives its kind. Id
    // 99 matches no object, so it falls back to "Object" with an all-zero colour, as the empty
    // selection does for its colour.
    const Case cases[] = {{{3, 2, 1}, "3 objects", {1, 0, 0, 1}}, {{2}, "Line", {1, 0, 0, 1}},
                          {{3}, "Polyline", {1, 0, 0, 1}},        {{1}, "Point", {1, 0, 0, 1}},
                          {{4}, "Text", {1, 0, 0, 1}},            {{99}, "Object", {0, 0, 0, 0}},
                          {{}, "0 objects", {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        std::vector<ObjectId> ids;
        for (const auto id : c.ids) ids.push_back(ObjectId{id});
        EXPECT_EQ(design_selection_title(&project.design, ids), c.title);
        EXPECT_EQ(design_selection_colour(&project.design, ids), c.colour) << c.title;
    }
    model::ProjectDocument own = design_project();
    // The point is first in the store. Its own fixed green must win over the red of its layer.
    std::get<model::DesignPoint>(own.design.objects[0].value).color = model::ObjectColor::fixed(0, 0.5f, 0, 1);
    EXPECT_EQ(design_selection_colour(&own.design, {ObjectId{1}}), (std::array<float, 4>{0, 0.5f, 0, 1}));
}

TEST(PropertyViews, ShapeAppliesToThePolylinesOnlyAndTheCurrentChoicePushesNothing) {
    View view;
    view.select({1, 2, 3});
    view.frames(3);
    for (const char* text : {"3 objects", "Line colour", "Shape", "Fill", "Line weight"})
        EXPECT_TRUE(view.ui.has_text(text)) << text;
    // The first selected polyline (id 2) is open with fill Clear.
    ASSERT_TRUE(view.ui.click_text("Open", view.build()));
    ASSERT_TRUE(view.ui.click_text("Open", view.build())) << "the popup lists Open";
    EXPECT_TRUE(view.commands.empty());
    view.frames(2);
    ASSERT_TRUE(view.ui.click_text("Open", view.build()));
    // The popup needs a frame to be drawn before its "Closed" entry can be found.
    view.ui.frame(view.build());
    ASSERT_TRUE(view.ui.click_text("Closed", view.build()));
    ASSERT_EQ(view.commands.size(), 1u);
    EXPECT_EQ(view.commands[0].kind(), K::SetPolylineClosed);
    const auto& closed = view.commands[0].get<commands::payload::PolylineClosed>();
    EXPECT_TRUE(closed.closed);
    // Point 1 is left out, while polyline 3 stays a target although it is already closed.
    EXPECT_EQ(closed.targets, (std::vector<ObjectId>{ObjectId{2}, ObjectId{3}}));
    EXPECT_TRUE(view.edited);
}

TEST(PropertyViews, LineWeightEditFollowsThePolylineSelection) {
    View view;
    view.select({2});
    view.frames(2);
    // The edit pairs the ids it belongs to with the weight typed so far. It must exist before the
    // lines below dereference it.
    ASSERT_TRUE(view.app.dialogs.line_weight_edit);
    view.app.dialogs.line_weight_edit->second = 7.0f;  // an unsaved value in the field
    view.frames(2);
    EXPECT_TRUE(view.ui.has_text("7.00"));
    // A change of selection drops the unsaved 7.0 without a command and loads the 2.5 stored in
    // object 3.
    view.select({3});
    view.frames(2);
    EXPECT_EQ(view.app.dialogs.line_weight_edit->first, std::vector<ObjectId>{ObjectId{3}});
    EXPECT_EQ(view.app.dialogs.line_weight_edit->second, 2.5f);
    EXPECT_TRUE(view.ui.has_text("2.50"));
    EXPECT_TRUE(view.commands.empty()) << "showing the rows pushes nothing";
}

TEST(PropertyViews, TriangulationShowsItsMeshAndNothingWhenGone) {
    View view;
    view.tab = PropertiesTab::Triangulation;
    // The project holds no triangulation, so the name and counts on the page can come only from
    // this summary.
    TriangulationSummary summary;
    summary.id = model::TriangulationId{5};
    summary.name = "Topo";
    summary.vertex_count = 12345;
    summary.triangle_count = 678;
    view.overview.triangulations = {summary};
    view.app.items.selection = {model::item_key(model::TriangulationId{5})};
    view.frames(3);
    for (const char* text : {"Topo", "Face colour", "Mesh", "Vertices", "12345", "Triangles", "678"})
        EXPECT_TRUE(view.ui.has_text(text)) << text;
    // Id 6 has no summary in the overview, so the rows must disappear rather than keep showing
    // those of id 5.
    view.app.items.selection = {model::item_key(model::TriangulationId{6})};
    view.frames(2);
    EXPECT_FALSE(view.ui.has_text("Face colour"));
    EXPECT_TRUE(view.commands.empty());
}

}  // namespace
}  // namespace vantric::app::ui::dialogs
