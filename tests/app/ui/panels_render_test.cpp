// The explorer and the console drawn by the interface renderer on lavapipe, under the validation layer, from an
// App with a project, layers, datasets of every kind and a console of many entries: in the dark and the light
// theme, each frame kept as a PNG under the build folder (artifacts/) for people to look at, and checked in
// its pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "app/ui/panels/explorer.h"
#include "app_builders.h"
#include "logging/activity.h"
#include "model/model_builders.h"
#include "rendering/frame_fixture.h"
#include "rendering/graphics/interface_renderer.h"
#include "rendering/graphics/screenshot.h"
#include "support/test_support.h"
#include "support/toolkit_step.h"
#include "support/ui_harness.h"
#include "ui/panels/console_panel.h"
#include "ui/shell/chrome.h"
#include "ui/toolkit/region.h"
#include "ui/toolkit/theme.h"

namespace vantric::app::ui::panels {
namespace {

namespace tk = vantric::ui::toolkit;
namespace graphics = rendering::graphics;
using graphics::testing::FrameFixture;
using graphics::testing::Rgba;

using vantric::testing::ToolkitStep;

constexpr std::uint32_t width = 900, height = 640;

// The project of the render: the active project's layers, one of them unloaded and one locked, and datasets of
// every kind, some with long names.
App sample_app() {
    App app;
    model::ProjectDocument document;
    std::vector<model::Layer> layers;
    for (std::uint64_t i = 1; i <= 6; ++i) {
        auto l = model::test::layer(i, i == 6 ? "Haul road design for the northern ramp extension, stage 4" :
                                                "Bench " + std::to_string(i * 5));
        l.visible = i != 3;
        layers.push_back(l);
        if (i != 4) document.loaded_layers.insert(l.id);
    }
    document.design = model::test::store_with(layers, {model::test::point(1, 1)});
    document.design.name = "North Pit";
    document.path = "/data/North Pit.omf";
    document.document_number = 1;
    document.saved_content_hash = model::hash_project_content(document);
    app.session.projects.push_back(std::move(document));
    app.session.active_project = 0;
    app.session.active_layer = model::LayerId{2};
    app.items.locked_layers.insert(model::LayerId{5});
    app.session.tracked_project_paths = {"/data/North Pit.omf", "/data/South Pit.omf", "/data/Stockpiles 2026.omf"};
    using test::dataset;
    app.datasets.triangulations = {dataset<LoadedTriangulation>(model::TriangulationId{1}, "Topography"),
                                   dataset<LoadedTriangulation>(model::TriangulationId{2}, "Pit shell 12")};
    app.datasets.current_triangulation = model::TriangulationId{1};
    app.datasets.rasters.push_back(dataset<LoadedRaster>(model::RasterTextureId{3}, "Orthophoto 2025"));
    auto cloud = dataset<LoadedPointCloud>(model::PointCloudId{4}, "Drone survey");
    cloud.header.loaded = false;
    app.datasets.point_clouds.push_back(std::move(cloud));
    app.datasets.block_models.push_back(dataset<LoadedBlockModel>(model::BlockModelId{5}, "Resource model 2026"));
    app.datasets.drill_holes.push_back(dataset<DrillHoleCollection>(model::DrillHoleId{6}, "Exploration holes"));
    return app;
}

std::shared_ptr<std::vector<logging::ActivityEntry>> sample_console() {
    auto entries = std::make_shared<std::vector<logging::ActivityEntry>>();
    const MessageLevel levels[] = {MessageLevel::Success, MessageLevel::Info, MessageLevel::Warning, MessageLevel::Error};
    for (std::uint64_t i = 1; i <= 2000; ++i) {
        logging::ActivityEntry e;
        e.id = i;
        e.started_clock = "14:0" + std::to_string(i % 10) + ":1" + std::to_string(i % 6);
        e.title = i % 3 == 0 ? "Import Point Cloud" : i % 3 == 1 ? "Open Project" : "Save Project";
        e.status = "Complete";
        e.level = levels[i % 4];
        e.completion_reported = i != 2000;
        if (i == 2000) e.status = "Working\u2026";
        if (i % 3 == 2) e.lines = {"Column \"grade\" has 12 empty cells\tkept as missing", "Second line"};
        entries->push_back(std::move(e));
    }
    return entries;
}

class PanelsRender : public FrameFixture {
protected:
    void SetUp() override {
        start(width, height);
        if (!r) return;
        auto ui = graphics::create_interface_renderer(r->device, r->interface_format);
        ASSERT_TRUE(ui) << ui.error().chain();
        r->ui = *ui;
        inputs.settings.background = {0.05f, 0.07f, 0.1f, 1.0f};
        inputs.settings.show_xy_grid = false;
        look_down_at(0, 0, 10);
    }

    // The explorer in a left panel and the console along the bottom, as the frame builder places them.
    testing::UiHarness::Builder builder(bool dark) {
        return [this, dark](tk::Region& root) {
            tk::refresh_theme(root.context(), dark);
            vantric::ui::shell::set_chrome_edges_enabled(root.context(), false);
            const auto overview = project_overview_snapshot(app);
            const tk::Color32 fill = root.style().visuals.panel_fill;
            tk::PanelSpec console;
            console.id = tk::make_id("render_console");
            console.edge = tk::Edge::Bottom;
            console.exact_size = 220.0f;
            console.frame.fill = fill;
            root.edge_panel(console, [&](tk::Region& r) {
                vantric::ui::panels::console_panel(r, {1, entries});
            });
            tk::PanelSpec side;
            side.id = tk::make_id("render_explorer");
            side.edge = tk::Edge::Left;
            side.exact_size = 300.0f;
            root.edge_panel(side, [&](tk::Region& r) {
                std::vector<commands::Command> commands;
                explorer_column(r, app, *overview, commands, fill, fill, [](tk::Region& p) {
                    p.painter().text(p.content_rect().min + tk::Vec2{4, 10}, tk::Align2::left_center(), "Properties",
                                     p.style().text_styles.body, p.style().visuals.weak_text());
                });
            });
        };
    }

    std::vector<Rgba> render(bool dark) {
        harness.set_screen_size({float(width), float(height)});
        const auto build = builder(dark);
        harness.settle(build);
        // Open an entry with lines once: the click lands on a header row and is applied in the next frame.
        if (!expanded) {
            if (const auto row = harness.find_text("Save Project")) harness.click(*row, build);
            harness.settle(build);
            // The open entry pushed the newest ones below the view, which stays where it was: scroll down.
            harness.move_pointer({600, float(height) - 100.0f});
            harness.wheel(-20.0f);
            harness.frame(build);
            expanded = true;
        }
        harness.move_pointer({600, 120});
        harness.settle(build);
        // The renderer of this test has seen none of the textures the earlier frames made.
        harness.context().resend_textures();
        const tk::FrameResult& frame = harness.frame(build);
        step.frame = &frame;
        inputs.interface = &step;
        draw();
        return surface();
    }

    void keep(const std::vector<Rgba>& image, const std::string& name) {
        graphics::RgbaImage png;
        png.width = width;
        png.height = height;
        for (const Rgba& p : image)
            for (int c = 0; c < 4; ++c) {
                const float v = std::clamp(p[c], 0.0f, 1.0f);
                const float e = c == 3 ? v : v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
                png.pixels.push_back(std::uint8_t(std::lround(e * 255.0f)));
            }
        for (std::size_t i = 3; i < png.pixels.size(); i += 4) png.pixels[i] = 255;
        const auto bytes = graphics::encode_png(png);
        ASSERT_TRUE(bytes);
        const auto dir = vantric::testing::build_dir() / "artifacts";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    }

    App app = sample_app();
    std::shared_ptr<std::vector<logging::ActivityEntry>> entries = sample_console();
    vantric::testing::UiHarness harness{{float(width), float(height)}};
    ToolkitStep step;
    bool expanded = false;
};

TEST_F(PanelsRender, ExplorerAndConsoleInBothThemes) {
    for (const bool dark : {true, false}) {
        const auto image = render(dark);
        keep(image, dark ? "panels_dark.png" : "panels_light.png");
        // The rows' texts are where the harness read them: a row's label differs from the panel behind it.
        const auto label = harness.find_text("Bench 10");
        ASSERT_TRUE(label) << harness.all_text();
        const auto panel = at(image, 295, std::uint32_t(label->center().y));
        bool ink = false;
        for (float x = label->left(); x < label->right(); x += 1.0f) {
            const Rgba p = at(image, std::uint32_t(x), std::uint32_t(label->center().y));
            ink |= std::fabs(p[0] - panel[0]) > 0.15f;
        }
        EXPECT_TRUE(ink) << "the label is drawn";
        // The scene shows between the explorer and nothing covers it.
        const Rgba scene = at(image, 600, 200);
        EXPECT_NEAR(scene[2], graphics::testing::through_srgb(0.1f), 0.02f);
        // The newest console entry is in view at the bottom.
        EXPECT_TRUE(harness.has_text("In progress")) << harness.all_text();
        EXPECT_TRUE(harness.has_text("kept as missing"));
    }
}

}  // namespace
}  // namespace vantric::app::ui::panels
