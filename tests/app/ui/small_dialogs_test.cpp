#include "app/ui/shell/small_dialogs.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "app/commands/dispatch.h"
#include "model/model_builders.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::shell {
namespace {

using commands::CommandKind;
namespace payload = commands::payload;

ProjectOverview overview_with_layers(std::vector<std::pair<std::uint64_t, std::string>> layers) {
    ProjectOverview overview;
    ProjectSummary project;
    project.is_active = true;
    for (auto& [id, name] : layers) project.layers.push_back(LayerSummary{name, model::LayerId{id}});
    overview.projects.push_back(project);
    overview.has_active_project = true;
    return overview;
}

std::vector<model::ObjectId> ids(std::initializer_list<std::uint64_t> values) {
    std::vector<model::ObjectId> out;
    for (auto v : values) out.push_back(model::ObjectId{v});
    return out;
}

TEST(MoveToLayerDialog, TakesTheFirstLayerAndMovesOnConfirm) {
    App app;
    const auto overview = overview_with_layers({{7, "Pit"}, {9, "Roads"}});
    app.dialogs.move_to_layer_dialog = MoveToLayerDialogState{ids({3, 4}), std::nullopt, true};
    prepare_move_to_layer(app, overview);
    ASSERT_TRUE(app.dialogs.move_to_layer_dialog->layer);
    EXPECT_EQ(*app.dialogs.move_to_layer_dialog->layer, model::LayerId{7});
    EXPECT_EQ(move_to_layer_target_name(app, overview), "Pit");

    std::vector<commands::Command> commands;
    settle_move_to_layer(app, overview, {.confirmed = true}, commands);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind(), CommandKind::MoveObjectsToLayer);
    const auto& p = commands[0].get<payload::MoveToLayer>();
    EXPECT_EQ(p.targets, ids({3, 4}));
    EXPECT_EQ(p.layer, model::LayerId{7});
    EXPECT_TRUE(p.copy);
    EXPECT_FALSE(app.dialogs.move_to_layer_dialog);
}

TEST(MoveToLayerDialog, NoActiveProjectOrNoLayers) {
    App app;
    app.dialogs.move_to_layer_dialog = MoveToLayerDialogState{ids({3}), std::nullopt, false};
    prepare_move_to_layer(app, ProjectOverview{});
    EXPECT_FALSE(app.dialogs.move_to_layer_dialog) << "dropped while no project is active";

    const auto empty = overview_with_layers({});
    app.dialogs.move_to_layer_dialog = MoveToLayerDialogState{ids({3}), std::nullopt, false};
    prepare_move_to_layer(app, empty);
    ASSERT_TRUE(app.dialogs.move_to_layer_dialog);
    EXPECT_EQ(move_to_layer_target_name(app, empty), "Choose a layer");
    std::vector<commands::Command> commands;
    settle_move_to_layer(app, empty, {.confirmed = true}, commands);
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(app.dialogs.move_to_layer_dialog);
}

TEST(MoveToLayerDialog, ATargetNotInTheActiveProjectConfirmsNothing) {
    App app;
    const auto overview = overview_with_layers({{7, "Pit"}});
    app.dialogs.move_to_layer_dialog = MoveToLayerDialogState{ids({3}), model::LayerId{99}, false};
    EXPECT_EQ(move_to_layer_target_name(app, overview), "Choose a layer");
    std::vector<commands::Command> commands;
    settle_move_to_layer(app, overview, {.confirmed = true}, commands);
    EXPECT_TRUE(commands.empty());
}

TEST(SmallDialogs, CancelAndCloseDropTheRequestWithoutACommand) {
    for (const DialogOutcome outcome : {DialogOutcome{.cancelled = true}, DialogOutcome{.closed = true}}) {
        App app;
        const auto overview = overview_with_layers({{7, "Pit"}});
        app.dialogs.move_to_layer_dialog = MoveToLayerDialogState{ids({1}), model::LayerId{7}, false};
        app.dialogs.axis_value_dialog = AxisValueDialogState{ids({1}), 5.0, 2};
        app.dialogs.insert_at_elevation_dialog = InsertAtElevationDialogState{ids({1}), 5.0, "5"};
        app.dialogs.rename_dialog = RenameDialogState{model::DatasetRef{model::DatasetRef::Raster{model::RasterTextureId{2}}}, "A"};
        std::vector<commands::Command> commands;
        settle_move_to_layer(app, overview, outcome, commands);
        settle_axis_value(app, outcome, commands);
        settle_insert_at_elevation(app, outcome, commands);
        settle_rename(app, outcome, commands);
        EXPECT_TRUE(commands.empty());
        EXPECT_FALSE(app.dialogs.move_to_layer_dialog);
        EXPECT_FALSE(app.dialogs.axis_value_dialog);
        EXPECT_FALSE(app.dialogs.insert_at_elevation_dialog);
        EXPECT_FALSE(app.dialogs.rename_dialog);
        EXPECT_EQ(app.tools.working_elevation, 0.0);
    }
}

TEST(SmallDialogs, NothingReportedKeepsTheRequest) {
    App app;
    app.dialogs.axis_value_dialog = AxisValueDialogState{ids({1}), 5.0, 0};
    std::vector<commands::Command> commands;
    settle_axis_value(app, {}, commands);
    EXPECT_TRUE(app.dialogs.axis_value_dialog);
    EXPECT_TRUE(commands.empty());
}

TEST(AxisValueDialog, ZSetsBothElevationsXAndYLeaveThem) {
    for (const std::uint8_t axis : {0, 1, 2}) {
        App app;
        app.tools.working_elevation = 1.0;
        app.tools.last_elevation = 2.0;
        app.dialogs.axis_value_dialog = AxisValueDialogState{ids({5, 6}), 125.5, axis};
        std::vector<commands::Command> commands;
        settle_axis_value(app, {.confirmed = true}, commands);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].kind(), CommandKind::MoveToAxisValue);
        const auto& p = commands[0].get<payload::AxisValue>();
        EXPECT_EQ(p.axis, axis);
        EXPECT_EQ(p.value, 125.5);
        EXPECT_EQ(p.targets, ids({5, 6}));
        EXPECT_EQ(app.tools.working_elevation, axis == 2 ? 125.5 : 1.0);
        EXPECT_EQ(app.tools.last_elevation, axis == 2 ? 125.5 : 2.0);
        EXPECT_FALSE(app.dialogs.axis_value_dialog);
    }
}

TEST(InsertAtElevationDialog, ConfirmInsertsAndRemembersTheElevation) {
    App app;
    app.dialogs.insert_at_elevation_dialog = InsertAtElevationDialogState{ids({8}), -12.25, "-12.25"};
    std::vector<commands::Command> commands;
    settle_insert_at_elevation(app, {.confirmed = true}, commands);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind(), CommandKind::InsertPointsAtElevation);
    EXPECT_EQ(commands[0].get<payload::InsertPoints>().elevation, -12.25);
    EXPECT_EQ(commands[0].get<payload::InsertPoints>().targets, ids({8}));
    EXPECT_EQ(app.tools.last_elevation, -12.25);
    EXPECT_EQ(app.tools.working_elevation, 0.0);
}

TEST(RenameDialog, ConfirmRenamesTheRequestedItemAndTitlesNameItsKind) {
    App app;
    const model::DatasetRef raster{model::DatasetRef::Raster{model::RasterTextureId{2}}};
    app.dialogs.rename_dialog = RenameDialogState{raster, "Orthophoto"};
    std::vector<commands::Command> commands;
    settle_rename(app, {.confirmed = true}, commands);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind(), CommandKind::RenameItem);
    EXPECT_EQ(commands[0].get<payload::Rename>().item, raster);
    EXPECT_EQ(commands[0].get<payload::Rename>().name, "Orthophoto");

    EXPECT_STREQ(rename_kind_label(raster), "Raster");
    EXPECT_STREQ(rename_kind_label(model::DatasetRef{model::DatasetRef::Layer{}}), "Layer");
    EXPECT_STREQ(rename_kind_label(model::DatasetRef{model::DatasetRef::DrillHole{}}), "Drill Holes");
    EXPECT_STREQ(rename_kind_label(model::DatasetRef{model::DatasetRef::PointCloud{}}), "Point Cloud");
    EXPECT_STREQ(axis_letter(1), "Y");
}

TEST(ObjectContextTitle, LooksUpDesignObjectsInTheActiveProject) {
    App app;
    model::ProjectDocument doc;
    model::upsert_design_object(doc.design, model::DesignObject::Point{model::ObjectId{1}, model::LayerId{1}, {}, {}});
    model::DesignObject::Polyline line{model::ObjectId{2}, model::LayerId{1}, {{}, {}}, false, {}};
    model::upsert_design_object(doc.design, line);
    app.session.projects.push_back(std::move(doc));
    app.session.active_project = 0;

    const auto title_of = [&](std::initializer_list<model::ItemKey> keys) {
        app.items.selection = ItemKeySet(keys);
        return object_context_title(app);
    };
    using K = model::EntityKind;
    EXPECT_EQ(title_of({}), "Properties");
    EXPECT_EQ(title_of({{K::DesignObject, 1}}), "Point Properties");
    EXPECT_EQ(title_of({{K::DesignObject, 2}}), "Line Properties");
    EXPECT_EQ(title_of({{K::DesignObject, 1}, {K::DesignObject, 2}}), "Object Properties");
    EXPECT_EQ(title_of({{K::DesignObject, 77}}), "Object Properties");
    EXPECT_EQ(title_of({{K::DrillHole, 4}}), "Drill Hole Properties");
    EXPECT_EQ(title_of({{K::DesignObject, 1}, {K::Triangulation, 3}}), "Properties");
}

// The dialogs driven as a user drives them: typed into and clicked in a headless frame; the commands they push
// run as the program runs them and change the project as the dialog said.
struct DialogApp {
    DialogApp() {
        model::ProjectDocument document;
        document.design = model::test::store_with({model::test::layer(1, "Pit"), model::test::layer(2, "Roads")},
                                                  {model::test::point(3, 1, 1, 2, 3), model::test::straight_polyline(4, 1, 3)});
        document.loaded_layers = {model::LayerId{1}, model::LayerId{2}};
        app.session.projects.push_back(std::move(document));
        app.session.active_project = 0;
    }
    vantric::testing::UiHarness::Builder builder() {
        return [this](vantric::ui::toolkit::Region& root) {
            const auto overview = project_overview_snapshot(app);
            show_small_dialogs(root, app, *overview, pushed);
            show_rename_dialog(root, app, pushed);
        };
    }
    void run_pushed() {
        commands::drain_commands(app, std::move(pushed));
        pushed.clear();
    }
    model::DesignDatabase& design() { return app.session.projects[0].design; }
    App app;
    std::vector<commands::Command> pushed;
};

TEST(SmallDialogs, TypedAndClickedTheyChangeTheProject) {
    namespace tk = vantric::ui::toolkit;
    {
        DialogApp d;
        vantric::testing::UiHarness ui({1280, 900});
        const auto build = d.builder();
        // A blank name cannot be confirmed; the name as typed is confirmed trimmed.
        d.app.dialogs.rename_dialog = RenameDialogState{model::DatasetRef{model::DatasetRef::Layer{model::LayerId{2}}}, "  "};
        ui.settle(build);
        EXPECT_TRUE(ui.has_text("Rename Layer"));
        ASSERT_TRUE(ui.click_text("Rename", build));
        ui.settle(build);
        EXPECT_TRUE(d.pushed.empty());
        d.app.dialogs.rename_dialog->name = "  Haul Roads ";
        ui.settle(build);
        ASSERT_TRUE(ui.click_text("Rename", build));
        ui.settle(build);
        d.run_pushed();
        EXPECT_EQ(d.design().layers[1].name, "Haul Roads");
        EXPECT_FALSE(d.app.dialogs.rename_dialog);
    }
    {
        DialogApp d;
        vantric::testing::UiHarness ui({1280, 900});
        const auto build = d.builder();
        d.app.dialogs.move_to_layer_dialog = MoveToLayerDialogState{ids({3, 4}), model::LayerId{2}, false};
        ui.settle(build);
        EXPECT_TRUE(ui.has_text("2 object(s) selected"));
        ASSERT_TRUE(ui.click_text("Copy", build));
        ui.settle(build);
        ui.press_key(tk::Key::Enter, build);
        ui.settle(build);
        d.run_pushed();
        EXPECT_EQ(model::test::object_ids(d.design()), (std::vector<std::uint64_t>{3, 4, 5, 6}));
        EXPECT_EQ(model::find_design_object(d.design(), model::ObjectId{5})->layer(), model::LayerId{2});
        EXPECT_FALSE(d.app.dialogs.move_to_layer_dialog);
    }
    {
        DialogApp d;
        vantric::testing::UiHarness ui({1280, 900});
        const auto build = d.builder();
        d.app.dialogs.axis_value_dialog = AxisValueDialogState{ids({3}), 42.5, 2};
        ui.settle(build);
        EXPECT_TRUE(ui.has_text("Set Z"));
        ASSERT_TRUE(ui.click_text("Apply", build));
        ui.settle(build);
        d.run_pushed();
        EXPECT_EQ(model::find_design_object(d.design(), model::ObjectId{3})->get_if<model::DesignObject::Point>()->pos.z, 42.5);
        EXPECT_EQ(d.app.tools.working_elevation, 42.5);
    }
}

}  // namespace
}  // namespace vantric::app::ui::shell
