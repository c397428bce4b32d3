// The properties panel: which block model, triangulation and design objects its section pages show as the
// selection changes, which page is open, and the tabs driven headless.
#include "app/ui/menus/properties_tabs.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "model/design_database.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::menus {
namespace {

namespace tk = vantric::ui::toolkit;
using dialogs::PropertiesTab;
using model::BlockModelId;
using model::ObjectId;
using model::TriangulationId;
using vantric::testing::UiHarness;

struct Panel {
    App app;
    ProjectOverview overview;
    std::vector<commands::Command> pushed;

    Panel() {
        model::ProjectDocument document;
        model::Layer layer;
        layer.id = model::LayerId{1};
        document.design.layers.push_back(layer);
        // Ids given out of order, so that neither insertion nor the hash set's order is the id order.
        for (const std::uint64_t id : {40, 7, 23, 3, 19}) {
            if (id == 23) {
                model::DesignObject::Polyline line;
                line.id = ObjectId{id};
                line.layer = layer.id;
                line.verts = {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}};
                model::upsert_design_object(document.design, line);
            } else {
                model::DesignObject::Point point;
                point.id = ObjectId{id};
                point.layer = layer.id;
                model::upsert_design_object(document.design, point);
            }
        }
        app.session.projects.push_back(std::move(document));
        app.session.active_project = 0;
        for (const std::uint64_t id : {5, 2, 9}) {
            auto& m = app.datasets.block_models.emplace_back();
            m.id = BlockModelId{id};
            m.header.loaded = true;
        }
        for (const std::uint64_t id : {8, 4}) {
            auto& t = overview.triangulations.emplace_back();
            t.id = TriangulationId{id};
            t.loaded = true;
        }
    }
    void select(std::vector<model::ItemKey> keys) {
        app.items.selection.clear();
        for (const auto& k : keys) app.items.selection.insert(k);
    }
    PropertiesTargets update() { return update_properties_targets(app, overview); }
};

model::ItemKey bm(std::uint64_t id) { return model::item_key(BlockModelId{id}); }
model::ItemKey tri(std::uint64_t id) { return model::item_key(TriangulationId{id}); }
model::ItemKey obj(std::uint64_t id) { return model::item_key(ObjectId{id}); }

TEST(PropertiesTargets, FollowTheSelectionAndOutliveAnEmptyOne) {
    Panel p;
    // Two selected block models: the earlier one in the list, and it stays while selected.
    p.select({bm(9), bm(2)});
    EXPECT_EQ(p.update().block_model, BlockModelId{2});
    p.select({bm(9), bm(2), bm(5), tri(4)});
    auto t = p.update();
    EXPECT_EQ(t.block_model, BlockModelId{2});
    EXPECT_EQ(t.triangulation, TriangulationId{4});
    // Nothing selected: the targets stay.
    p.select({});
    t = p.update();
    EXPECT_EQ(t.block_model, BlockModelId{2});
    EXPECT_EQ(t.triangulation, TriangulationId{4});
    // Only a triangulation: the block model goes.
    p.select({tri(8)});
    t = p.update();
    EXPECT_FALSE(t.block_model);
    EXPECT_EQ(t.triangulation, TriangulationId{8});
    // An unloaded candidate is dropped even though another selected block model is loaded.
    p.app.datasets.block_models[0].header.loaded = false;  // block model 5, first in the list
    p.select({bm(5), bm(9)});
    EXPECT_FALSE(p.update().block_model);
    // An unloaded triangulation is dropped while it stays selected.
    p.select({tri(8)});
    p.overview.triangulations[0].loaded = false;
    EXPECT_FALSE(p.update().triangulation);
}

TEST(PropertiesTargets, DesignObjectsInIdOrderWithThePolylinesApartAndDeletedOnesDropped) {
    Panel p;
    p.select({obj(40), tri(4), obj(7), obj(23), obj(3), obj(19)});
    auto t = p.update();
    EXPECT_EQ(t.objects, (std::vector<ObjectId>{ObjectId{3}, ObjectId{7}, ObjectId{19}, ObjectId{23}, ObjectId{40}}));
    EXPECT_EQ(t.polylines, std::vector<ObjectId>{ObjectId{23}});
    // The order stays the id order as the set grows.
    p.app.items.selection.erase(obj(7));
    for (std::uint64_t extra = 100; extra < 160; ++extra) p.app.items.selection.insert(obj(extra));
    t = p.update();
    EXPECT_EQ(t.objects, (std::vector<ObjectId>{ObjectId{3}, ObjectId{19}, ObjectId{23}, ObjectId{40}}));

    // Deleted while nothing is selected: dropped, the others keep their order.
    p.select({});
    model::remove_design_object(p.app.session.projects[0].design, ObjectId{19});
    t = p.update();
    EXPECT_EQ(t.objects, (std::vector<ObjectId>{ObjectId{3}, ObjectId{23}, ObjectId{40}}));
    // No active project: nothing to show.
    p.app.session.active_project.reset();
    EXPECT_TRUE(p.update().objects.empty());
}

TEST(PropertiesTargets, AMissingTargetShowsTheInterfacePageWithoutForgettingTheChoice) {
    Panel p;
    p.app.properties.section = static_cast<std::uint8_t>(PropertiesTab::BlockModel);
    EXPECT_EQ(effective_properties_section(p.app, p.update()), PropertiesTab::Interface);
    p.select({bm(9)});
    EXPECT_EQ(effective_properties_section(p.app, p.update()), PropertiesTab::BlockModel);
    p.select({tri(4)});
    EXPECT_EQ(effective_properties_section(p.app, p.update()), PropertiesTab::Interface);
    EXPECT_EQ(p.app.properties.section, static_cast<std::uint8_t>(PropertiesTab::BlockModel));
    p.select({bm(9)});
    EXPECT_EQ(effective_properties_section(p.app, p.update()), PropertiesTab::BlockModel);
    p.app.properties.section = static_cast<std::uint8_t>(PropertiesTab::Camera);
    EXPECT_EQ(effective_properties_section(p.app, p.update()), PropertiesTab::Camera);
}

TEST(PropertiesTabs, ColoursFollowThePanelColour) {
    const TabColours dark = properties_tab_colours(tk::Color32::rgb(27, 27, 27), true);
    EXPECT_EQ(dark.strip, tk::Color32::rgb(17, 17, 17));
    EXPECT_EQ(dark.hover, (tk::Color32{27, 27, 27, 115}));
    const TabColours light = properties_tab_colours(tk::Color32::rgb(248, 248, 248), false);
    EXPECT_EQ(light.strip, tk::Color32::rgb(236, 236, 236));
    EXPECT_EQ(light.hover, (tk::Color32{248, 248, 248, 115}));
}

// The panel at the foot of a 280-point column, the tab strip along its right edge.
TEST(PropertiesTabs, ATabClickOpensItsPageAndSectionTabsComeWithTheirTargets) {
    Panel p;
    UiHarness ui{{800, 700}};
    bool changed = false;
    const UiHarness::Builder build = [&](tk::Region& root) {
        tk::PanelSpec column;
        column.id = tk::make_id("explorer_panel");
        column.edge = tk::Edge::Left;
        column.exact_size = 280.0f;
        root.edge_panel(column, [&](tk::Region& r) { properties_panel(r, p.app, p.overview, p.pushed, changed); });
    };
    ui.settle(build);
    ASSERT_TRUE(ui.has_text("Interface")) << ui.all_text();
    // The panel takes the default height H / 3 = 700 / 3 at the bottom: its strip starts at 700 − 233.3 + 3.
    const float top = 700.0f - 700.0f / 3.0f + 3.0f;
    const auto cell = [&](int i, bool after_gap) {
        return tk::Vec2{280.0f - 3.0f - 14.0f, top + 13.0f + 27.0f * float(i) + (after_gap ? 10.0f : 0.0f)};
    };
    ui.click(cell(1, false), build);
    ui.settle(build);
    EXPECT_EQ(p.app.properties.section, 1);
    EXPECT_TRUE(ui.has_text("Camera")) << ui.all_text();

    // A selected design object adds its tab below the gap.
    p.select({obj(23)});
    ui.settle(build);
    ui.click(cell(4, true), build);
    ui.settle(build);
    EXPECT_EQ(p.app.properties.section, static_cast<std::uint8_t>(PropertiesTab::DesignObjects));
    EXPECT_TRUE(ui.has_text("Polyline")) << ui.all_text();
    EXPECT_TRUE(p.pushed.empty());
}

}  // namespace
}  // namespace vantric::app::ui::menus
