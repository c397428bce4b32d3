#include "app/commands/small_commands.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/app_state.h"
#include "model/edit_history.h"
#include "model/design_database.h"

namespace vantric::app::commands {
namespace {

TEST(DefaultExportFileName, ReplacesWhatFileSystemsRejectAndTrims) {
    struct Case {
        const char* name;
        const char* stem;
    } cases[] = {{" x/y:z ", "x_y_z"}, {"   ", "layer"}, {"Pit | Phase 2", "Pit _ Phase 2"},
                 {"Été \"final\"?", "Été _final__"}, {"a*b<c>d\\e", "a_b_c_d_e"}};
    for (const auto& c : cases) EXPECT_EQ(default_export_file_name(c.name), c.stem) << c.name;
}

TEST(DefaultDrawingFileName, MakesALowerCaseStemOfTheFirstNonBlankTitle) {
    struct Case {
        const char* title;
        const char* subtitle;
        const char* file;
    } cases[] = {{"Pit Design 2024", "", "pit_design_2024.png"},
                 {"  ", " ", "plot.png"},
                 {"----", "", "plot.png"},
                 {"", "Stage 3", "stage_3.png"},
                 {"Mine \xC3\x89t\xC3\xA9", "", "mine_\xC3\x89t\xC3\xA9.png"},
                 {"(North)", "", "north.png"}};
    for (const auto& c : cases) {
        model::plot::DrawingDialogState dialog;
        dialog.title = c.title;
        dialog.subtitle = c.subtitle;
        EXPECT_EQ(default_drawing_file_name(dialog), c.file) << c.title;
    }
}

TEST(CircleCentreOfPolyline, OnlyTwoEqualSemicircleBulgesMakeACircle) {
    struct Case {
        double b0, b1;
        bool closed;
        bool circle;
    } cases[] = {{1.0, 1.0, true, true},  {1.0, 1.0000000005, true, true}, {1.0, -1.0, true, false},
                 {-1.0, -1.0, true, true}, {1.0, 1.0, false, false},       {0.5, 0.5, true, false}};
    for (const auto& c : cases) {
        const std::vector<model::PolyVertex> v = {{{0, 0, 10}, c.b0}, {{4, 0, 12}, c.b1}};
        const auto centre = circle_centre_of_polyline(v, c.closed);
        EXPECT_EQ(centre.has_value(), c.circle) << c.b0 << " " << c.b1;
        if (centre) {
            EXPECT_EQ(*centre, (model::Vec3{2, 0, 11}));
        }
    }
    EXPECT_FALSE(circle_centre_of_polyline({{{1, 1, 1}, 1.0}, {{1, 1, 1}, 1.0}}, true));
    EXPECT_FALSE(circle_centre_of_polyline({{{NAN, 1, 1}, 1.0}, {{1, 1, 1}, 1.0}}, true));
}

TEST(PerpendicularUpVector, IsAUnitVectorAtRightAnglesToTheView) {
    const auto check = [](std::array<double, 3> v, std::array<double, 3> u, std::array<double, 3> expected) {
        const auto r = perpendicular_up_vector(v, u);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], expected[i], 1e-12) << i;
    };
    check({0, 1, 0}, {0, 0, 1}, {0, 0, 1});
    check({0, 1, -1}, {0, 0, 1}, {0, std::sqrt(0.5), std::sqrt(0.5)});
    // Looking straight down along the up vector: the Y axis stands in.
    check({0, 0, -1}, {0, 0, 1}, {0, 1, 0});
    // A zero view direction leaves the up vector as it was.
    check({0, 0, 0}, {0, 0, 1}, {0, 0, 1});
}

TEST(DesignObjectAnchorCoordinate, ReadsTheObjectsAnchor) {
    model::DesignObject::Polyline line;
    line.verts = {{{3, 4, 5}, 0.0}};
    const model::DesignObject object(line);
    EXPECT_EQ(design_object_anchor_coordinate(&object, 1), 4.0);
    EXPECT_EQ(design_object_anchor_coordinate(nullptr, 0), 0.0);
    const model::DesignObject empty(model::DesignObject::Polyline{});
    EXPECT_EQ(design_object_anchor_coordinate(&empty, 2), 0.0);
}

TEST(HideSelection, HidesSelectedItemsOnceAndLeavesHiddenOnesAlone) {
    App app;
    app.session.projects.emplace_back();
    app.session.active_project = 0;
    model::DesignObject::Point point;
    point.id = model::ObjectId{1};
    model::upsert_design_object(app.session.projects[0].design, point);
    LoadedTriangulation shown, hidden;
    shown.id = model::TriangulationId{1};
    hidden.id = model::TriangulationId{2};
    hidden.visible = false;
    app.datasets.triangulations = {shown, hidden};
    app.items.selection = {model::item_key(model::ObjectId{1}), model::item_key(model::TriangulationId{1}),
                     model::item_key(model::TriangulationId{2})};
    const auto counter = app.session.projects[0].design.change_counter;
    hide_selection(app);
    EXPECT_TRUE(app.session.projects[0].design.hidden_objects.contains(model::ObjectId{1}));
    EXPECT_EQ(app.session.projects[0].design.change_counter, counter + 1);
    EXPECT_FALSE(app.datasets.triangulations[0].visible);
    EXPECT_EQ(app.datasets.triangulations[0].header.revision, 2u);  // raised once from the revision it was built with
    EXPECT_EQ(app.datasets.triangulations[1].header.revision, 1u);
    EXPECT_EQ(app.session.projects[0].revision, 1u);
}

TEST(RenameDesignLayer, LoadedAndUnloadedLayersRenameUndoably) {
    App app;
    app.session.projects.emplace_back();
    app.session.active_project = 0;
    auto& design = app.session.projects[0].design;
    for (std::uint64_t id : {1, 2}) {
        model::Layer layer;
        layer.id = model::LayerId{id};
        layer.name = id == 1 ? "Loaded" : "Stored";
        design.layers.push_back(layer);
    }
    app.session.projects[0].loaded_layers.insert(model::LayerId{1});

    rename_design_layer(app, model::LayerId{1}, "Loaded");
    EXPECT_TRUE(app.edit_history.undo().empty());
    rename_design_layer(app, model::LayerId{1}, "Benches");
    EXPECT_EQ(design.layers[0].name, "Benches");
    EXPECT_EQ(app.edit_history.undo().size(), 1u);
    EXPECT_EQ(app.session.active_layer, model::LayerId{1});

    rename_design_layer(app, model::LayerId{2}, "Ramps");
    EXPECT_EQ(design.layers[1].name, "Ramps");
    ASSERT_EQ(app.edit_history.undo().size(), 2u) << "the earlier rename stays undoable";
    ASSERT_TRUE(model::undo_edit(app.edit_history, design));
    EXPECT_EQ(design.layers[1].name, "Stored");
}

TEST(ClearTriangulationRaster, NeedsALoadedActiveTriangulation) {
    App app;
    ASSERT_FALSE(clear_triangulation_raster(app));
    EXPECT_EQ(clear_triangulation_raster(app).error().chain(), "Select a triangulation first");
    app.datasets.current_triangulation = model::TriangulationId{3};
    EXPECT_EQ(clear_triangulation_raster(app).error().chain(), "The active triangulation is no longer loaded");
    LoadedTriangulation t;
    t.id = model::TriangulationId{3};
    t.raster_texture_id = model::RasterTextureId{1};
    app.datasets.triangulations.push_back(t);
    EXPECT_TRUE(clear_triangulation_raster(app));
    EXPECT_FALSE(app.datasets.triangulations[0].raster_texture_id);
    EXPECT_EQ(app.datasets.triangulations[0].header.revision, 2u);
}

model::block_model::BlockVariable block_variable(std::string name, std::string type, bool hidden) {
    model::block_model::BlockVariable variable;
    variable.name = std::move(name);
    variable.type_name = std::move(type);
    variable.hidden = hidden;
    return variable;
}

TEST(NumericVariableNames, TheGivenNameOrTheFirstEligibleNumericVariable) {
    LoadedBlockModel model;
    model.content.variables = {block_variable("rock", "namedbyte", false), block_variable("density", "double", true),
                               block_variable("grade", "float", false)};
    EXPECT_EQ(default_numeric_variable_name(std::nullopt, model), "grade");
    EXPECT_EQ(default_numeric_variable_name("rock", model), "rock");
    EXPECT_EQ(existing_numeric_variable_name("density", model), "density");
    EXPECT_FALSE(existing_numeric_variable_name("rock", model));
    EXPECT_FALSE(existing_numeric_variable_name(std::nullopt, model));
}

}  // namespace
}  // namespace vantric::app::commands
