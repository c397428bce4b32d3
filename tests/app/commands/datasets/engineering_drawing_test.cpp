// The engineering-drawing commands on an App without a GPU: the dialog's starting values, fitting the scale, the
// refusals that keep the dialog open, the legend, and how the export's outcome is reported.
#include "app/commands/datasets/engineering_drawing.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/app_state.h"
#include "app/commands/datasets/triangulation_session.h"
#include "app/project_session.h"
#include "logging/log_capture.h"
#include "rendering/graphics/renderer.h"
#include "triangulation/session.h"

namespace vantric::app::commands::datasets {
namespace {

namespace plot = model::plot;

class EngineeringDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        model::ProjectDocument project;
        project.path = "/projects/pit_phase2.final.omf";
        install_opened_project(app, std::move(project));
        app.view.renderer = std::make_unique<rendering::graphics::SceneRenderer>();
    }
    // A flat surface over [x0, x1] × [y0, y1].
    void add_surface(double x0, double y0, double x1, double y1, std::string name = "Topo") {
        auto build = triangulation::build_result_triangulation(
            name + ".obj", {{x0, y0, 10}, {x1, y0, 10}, {x1, y1, 30}, {x0, y1, 30}}, {{0, 1, 2}, {0, 2, 3}},
            triangulation::SurfaceType::Surface);
        ASSERT_TRUE(build);
        ASSERT_TRUE(add_triangulation_to_session(app, std::move(*build)));
    }
    std::size_t logged(std::string_view start) const {
        return capture.lines_containing("\"message\":\"" + std::string(start)).size();
    }
    App app;
    vantric::testing::LogCapture capture{"info"};
};

TEST_F(EngineeringDrawing, OpeningFillsTheBlanksAndKeepsWhatWasEdited) {
    add_surface(1000, 5000, 3000, 6000);
    open_engineering_drawing_dialog(app);
    ASSERT_TRUE(app.dialogs.drawing_dialog);
    plot::DrawingDialogState& state = *app.dialogs.drawing_dialog;
    EXPECT_EQ(state.project, "pit_phase2.final");
    EXPECT_TRUE(std::regex_match(state.date, std::regex(R"(\d{4}-\d{2}-\d{2})"))) << state.date;
    EXPECT_EQ(state.easting, 2000);
    EXPECT_EQ(state.northing, 5500);
    EXPECT_EQ(state.paper, plot::PaperSize::A3);
    EXPECT_EQ(state.title, "Plan");

    // Opened again: typed values stay, a cleared date is today's again, a moved centre stays.
    state.title = "Stage 3";
    state.date = "  ";
    state.project = "Gold";
    state.easting = 10;
    open_engineering_drawing_dialog(app);
    EXPECT_EQ(app.dialogs.drawing_dialog->title, "Stage 3");
    EXPECT_EQ(app.dialogs.drawing_dialog->project, "Gold");
    EXPECT_EQ(app.dialogs.drawing_dialog->easting, 10);
    EXPECT_TRUE(std::regex_match(app.dialogs.drawing_dialog->date, std::regex(R"(\d{4}-\d{2}-\d{2})")));
}

TEST_F(EngineeringDrawing, FittingPicksTheSmallestConventionalScale) {
    // Nothing happens while the dialog is closed.
    EXPECT_TRUE(fit_drawing_scale_to_visible_data(app));
    EXPECT_FALSE(app.dialogs.drawing_dialog);
    open_engineering_drawing_dialog(app);
    auto refused = fit_drawing_scale_to_visible_data(app);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "There is nothing visible to fit the drawing to");

    // 2000 m by 1000 m on A3's 396 × 273 mm frame need 1:5303 and 1:3846: 1:10,000.
    add_surface(0, 0, 2000, 1000);
    app.dialogs.drawing_dialog->framing = plot::DrawingFraming::EnteredCoordinates;
    ASSERT_TRUE(fit_drawing_scale_to_visible_data(app));
    EXPECT_EQ(app.dialogs.drawing_dialog->scale_denominator, 10000);
    EXPECT_EQ(app.dialogs.drawing_dialog->framing, plot::DrawingFraming::AllVisibleData);
    EXPECT_EQ(logged("Drawing scale fitted to visible data: 1:10,000"), 1u);

    // A sheet that does not lay out is refused with the layout's reason and the scale is kept.
    app.dialogs.drawing_dialog->scale_denominator = 0;
    app.dialogs.drawing_dialog->margin_mm = 12;
    refused = fit_drawing_scale_to_visible_data(app);
    // The scale is what the fit replaces, so the layout it computes is that of the state as it is.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "The plot scale must be a positive number");
}

TEST_F(EngineeringDrawing, RefusalsLeaveTheDialogOpen) {
    auto refused = export_engineering_drawing(app);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "The engineering drawing dialog is not open");
    refused = save_engineering_drawing(app, "plan");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "The engineering drawing dialog is not open");

    open_engineering_drawing_dialog(app);
    app.dialogs.drawing_dialog->scale_denominator = -5;
    refused = export_engineering_drawing(app);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "The plot scale must be a positive number");
    EXPECT_TRUE(app.jobs.file_dialog_queue.empty());

    app.dialogs.drawing_dialog->scale_denominator = 1000;
    refused = save_engineering_drawing(app, "plan");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "There is nothing visible to draw");
    EXPECT_TRUE(app.dialogs.drawing_dialog);
    EXPECT_TRUE(app.jobs.completions.empty());
    // Entered coordinates with nothing visible centre the map at height 0.
    app.dialogs.drawing_dialog->framing = plot::DrawingFraming::EnteredCoordinates;
    app.dialogs.drawing_dialog->easting = 7;
    app.dialogs.drawing_dialog->northing = 8;
    EXPECT_EQ(drawing_map_centre(app, *app.dialogs.drawing_dialog), (std::array<double, 3>{7, 8, 0}));
}

TEST_F(EngineeringDrawing, TheLegendListsVisibleLoadedSurfacesThenVisibleLoadedLayers) {
    for (int i = 0; i < 11; ++i) add_surface(i, 0, i + 1, 1, "S" + std::to_string(i));
    app.datasets.triangulations[3].visible = false;        // hidden in the explorer
    app.datasets.triangulations[5].header.loaded = false;  // unloaded, still listed
    auto& design = active_document(app)->design;
    for (std::uint64_t l = 1; l <= 5; ++l) {
        model::Layer layer;
        layer.id = model::LayerId{l};
        layer.name = "L" + std::to_string(l);
        design.layers.push_back(layer);
        if (l != 1) active_document(app)->loaded_layers.insert(layer.id);
    }
    const auto legend = drawing_legend(app);
    ASSERT_EQ(legend.size(), 12u);
    EXPECT_EQ(legend[2].name, "S2.obj");
    EXPECT_EQ(legend[3].name, "S4.obj");  // S3 is hidden
    EXPECT_EQ(legend[4].name, "S6.obj");  // S5 is unloaded
    EXPECT_EQ(legend[8].name, "S10.obj");
    EXPECT_EQ(legend[9].name, "L2");  // L1 is not loaded
    EXPECT_EQ(legend[11].name, "L4");
}

TEST_F(EngineeringDrawing, OnlyAPlainCancelIsSilent) {
    struct Case {
        Result<formats::drawing_sheet::DrawingExportResult> result;
        const char* logged;
    } cases[] = {
        {formats::drawing_sheet::DrawingExportResult{"/out/plan.png", 4961, 3508, 300},
         "Saved engineering drawing: /out/plan.png (4961 × 3508 px at 300 dpi)"},
        {std::unexpected(Error("Cancelled")), nullptr},
        {std::unexpected(Error("Cancelled by the disk")), "Could not write the engineering drawing: Cancelled by the disk"},
        {std::unexpected(Error("Cancelled").context("Could not save /out/plan.png")),
         "Could not write the engineering drawing: Could not save /out/plan.png: Cancelled"},
    };
    for (auto& c : cases) {
        capture.clear();
        apply_plot_result(app, std::move(c.result));
        if (c.logged)
            EXPECT_EQ(logged(c.logged), 1u) << c.logged;
        else
            EXPECT_TRUE(capture.lines_containing("engineering drawing").empty());
    }
}

}  // namespace
}  // namespace vantric::app::commands::datasets
