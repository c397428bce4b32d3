#include "app/ui/panels/block_model_legend.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/commands/dispatch.h"
#include "app/project_session.h"
#include "model/block_model/block_model_load.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::panels {
namespace {

namespace bm = model::block_model;
using commands::Command;
using K = commands::CommandKind;
using vantric::testing::UiHarness;
namespace tk = vantric::ui::toolkit;

// A row of ten unit blocks along x; Au runs 0, 10, ..., 90 and Cu 5 down to -4. `origin` places the local
// frame in the world, as a project file places its models at mine coordinates.
bm::LoadedBlockModel row_model(const bm::Xyz& origin = {0, 0, 0}) {
    std::vector<double> au, cu;
    for (int i = 0; i < 10; ++i) au.push_back(10.0 * i), cu.push_back(5.0 - i);
    std::vector<bm::BlockModelResource> resources;
    resources.push_back({bm::ResourceKind::Numeric, "Au", std::make_shared<const bm::ValueArray>(au), {}, {}});
    resources.push_back({bm::ResourceKind::Numeric, "Cu", std::make_shared<const bm::ValueArray>(cu), {}, {}});
    auto content = *bm::create_in_memory_block_model(10, {0, 0, 0}, {10, 1, 1}, std::move(resources));
    content.origin = origin;
    bm::RegularBlocks grid;
    grid.origin = {0, 0, 0};
    grid.cell_size = {1, 1, 1};
    grid.dims = {10, 1, 1};
    grid.count = 10;
    auto model = bm::assemble_loaded_block_model("Pit", model::build_dataset_header("pit.csv", std::nullopt),
                                                 std::move(content), bm::BlockGeometry{grid});
    model.id = model::BlockModelId{4};
    bm::ensure_active_variable_colors(model);
    return model;
}

TEST(BlockModelLegend, NumberTexts) {
    const std::pair<const char*, const char*> trims[] = {
        {"12.500", "12.5"}, {"3.000", "3"}, {"-0.000", "0"}, {"120", "120"}, {"-0", "0"}, {"0.050", "0.05"}};
    for (const auto& [in, out] : trims) EXPECT_EQ(trim_decimal_zeros(in), out) << in;
    const std::pair<double, const char*> numbers[] = {{22.5, "22.5"}, {1234.56, "1235"}, {0.12345, "0.123"},
                                                      {-15.04, "-15"}, {90, "90"}, {std::nan(""), "nan"}};
    for (const auto& [v, text] : numbers) EXPECT_EQ(ramp_number_text(v), text) << v;
}

TEST(BlockModelLegend, StripsSamplesAndTheMapTheyStandFor) {
    // The default bands over 0..90: boundaries at 0, 30 and 60.
    const bm::ColorTransferFunction bands = bm::default_color_transfer_function(0, 90);
    const ColourRampStrip strip = build_colour_ramp_strip(bands, 0, 90);
    ASSERT_EQ(strip.stops.size(), 3u);
    EXPECT_FALSE(strip.continuous);
    EXPECT_FLOAT_EQ(strip.stops[1].position, 1.0f / 3.0f);
    EXPECT_EQ(strip.stops[2].colour, bm::kDefaultHighColor);
    EXPECT_EQ(sample_colour_ramp_linear(strip, 0.5f), bm::kDefaultMiddleColor) << "bands do not blend";
    EXPECT_EQ(std::get<bm::DiscreteColorMap>(colour_ramp_function(strip)), std::get<bm::DiscreteColorMap>(bands));
    // Outside a narrow display range every stop sits at the bottom.
    for (const RampStop& s : build_colour_ramp_strip(bands, 5, 5).stops) EXPECT_EQ(s.position, 0.0f);

    bm::ContinuousColorMap list{{{0, 0, 0, 1}, {1, 1, 1, 1}}, 10, 20};
    const ColourRampStrip gradient = build_colour_ramp_strip(list, 0, 40);
    ASSERT_EQ(gradient.stops.size(), 2u);
    EXPECT_EQ(gradient.stops[1].value, 20);
    EXPECT_FLOAT_EQ(gradient.stops[1].position, 0.5f);
    EXPECT_EQ(sample_colour_ramp_linear(gradient, 0.2f), bm::kTransparent) << "below the first stop";
    const auto mid = sample_colour_ramp_linear(gradient, 0.375f);
    EXPECT_FLOAT_EQ(mid[0], 0.5f);
    EXPECT_EQ(sample_colour_ramp(gradient, 0.9f), 0xFFFFFFFFu);
    EXPECT_EQ(std::get<bm::ContinuousColorMap>(colour_ramp_function(gradient)), list);
}

// Typed values are limited in ramp positions first and then mapped to values: the last boundary may take
// values up to the display maximum, not up to 1.
TEST(BlockModelLegend, TypedValueLimitsAreTakenInRampPositions) {
    const ColourRampStrip strip = build_colour_ramp_strip(bm::default_color_transfer_function(0, 90), 0, 90);
    const auto [first_lo, first_hi] = stop_value_limits(strip, 0, 0, 90);
    EXPECT_DOUBLE_EQ(first_lo, 0.0);
    EXPECT_NEAR(first_hi, 30.0 - 0.009, 1e-4);
    const auto [last_lo, last_hi] = stop_value_limits(strip, 2, 0, 90);
    EXPECT_NEAR(last_lo, 30.0 + 0.009, 1e-4);
    EXPECT_DOUBLE_EQ(last_hi, 90.0);
    // A range that does not start at zero: the lower end of the first boundary is the display minimum.
    const ColourRampStrip offset = build_colour_ramp_strip(bm::default_color_transfer_function(100, 160), 100, 160);
    EXPECT_DOUBLE_EQ(stop_value_limits(offset, 0, 100, 160).first, 100.0);
    EXPECT_DOUBLE_EQ(stop_value_limits(offset, 2, 100, 160).second, 160.0);
}

struct Panel {
    App app;
    std::vector<Command> commands;
    UiHarness ui{tk::Vec2{600.0f, 900.0f}};

    explicit Panel(const bm::Xyz& origin = {0, 0, 0}) {
        install_opened_project(app, model::ProjectDocument{});
        app.datasets.block_models.push_back(row_model(origin));
    }
    UiHarness::Builder build() {
        return UiHarness::in_host_window(300.0f, [this](tk::Region&) {
            block_model_legend_panel(7, app.datasets.block_models[0], app, commands);
        });
    }
    void settle() {
        ui.settle(build());
        commands.clear();
    }
    void apply() {
        drain_commands(app, std::move(commands));
        commands.clear();
    }
    const bm::LoadedBlockModel& model() const { return app.datasets.block_models[0]; }
};

TEST(BlockModelLegend, ShowsTheSliceTheChooserAndTheRampOfTheActiveVariable) {
    Panel p;
    p.settle();
    for (const char* text : {"Slice", "Reset", "X", "Y", "Z", "Colour mapping", "Au (0 - 90)", "22.5", "45", "67.5", "90",
                             "30", "60"})
        EXPECT_TRUE(p.ui.has_text(text)) << text << "\n" << p.ui.all_text();

    // The chooser lists every colourable variable with its range; a row sets the variable.
    ASSERT_TRUE(p.ui.click_text("Au (0 - 90)", p.build()));
    p.ui.settle(p.build());
    EXPECT_TRUE(p.ui.has_text("(-4 - 5)")) << p.ui.all_text();
    p.ui.type("  cU ");
    p.ui.settle(p.build());
    EXPECT_FALSE(p.ui.find_run("(0 - 90)") && p.ui.find_run("(0 - 90)")->text == "(0 - 90)") << "filtered out";
    ASSERT_TRUE(p.ui.click_text("Cu", p.build()));
    ASSERT_FALSE(p.commands.empty());
    EXPECT_EQ(p.commands.back().kind(), K::SetBlockModelVariable);
    EXPECT_EQ(p.commands.back().get<commands::payload::BlockModelVariable>().variable, "Cu");
    p.commands.clear();

    // Reset rebuilds the colours; the slice's Reset removes the clip box.
    p.app.datasets.block_models[0].clip_box = bm::BlockModelSlice{{2, 0, 0}, {5, 1, 1}};
    p.settle();
    const auto resets = p.ui.texts();
    std::vector<tk::Rect> reset_rects;
    for (const auto& run : resets)
        if (run.text == "Reset") reset_rects.push_back(run.rect);
    ASSERT_EQ(reset_rects.size(), 2u);
    p.ui.click(reset_rects[0], p.build());
    p.ui.click(reset_rects[1], p.build());
    ASSERT_EQ(p.commands.size(), 2u);
    EXPECT_EQ(p.commands[0].kind(), K::SetBlockModelClipBox);
    EXPECT_FALSE(p.commands[0].get<commands::payload::ClipBox>().box);
    EXPECT_EQ(p.commands[1].kind(), K::ResetBlockModelColorRamp);
    p.apply();
    EXPECT_FALSE(p.model().clip_box);
}

// The ramp is 400 points tall where the page has room. On a page as short as the program's default window
// gives it, the ramp is shortened to fit the page under the mapping rows, and the page scrolls once, when the
// model first shows, so that the whole ramp is in view; scrolling back keeps the ramp's height.
TEST(BlockModelLegend, OnAShortPageTheRampFitsAndIsScrolledIntoView) {
    // From the two middle tick labels, which are never held inside the strip's ends.
    const auto ramp_span = [](const Panel& p) {
        const auto half = p.ui.find_text("45"), three_quarters = p.ui.find_text("67.5");
        return half && three_quarters ? std::optional<float>((half->center().y - three_quarters->center().y) * 4.0f)
                                      : std::nullopt;
    };
    Panel tall;
    tall.settle();
    ASSERT_TRUE(ramp_span(tall));
    EXPECT_NEAR(*ramp_span(tall), 400.0f, 1.0f);

    Panel p;
    p.ui.set_screen_size({600.0f, 236.0f});  // a host window 220 points tall, 204 inside its margins
    p.settle();
    const auto span = ramp_span(p);
    ASSERT_TRUE(span) << p.ui.all_text();
    EXPECT_GE(*span, 95.0f);
    EXPECT_LT(*span, 204.0f);
    const float ramp_bottom = p.ui.find_text("45")->center().y + *span / 2.0f;
    EXPECT_GE(ramp_bottom - *span, 8.0f) << "the ramp's top in view";
    EXPECT_LE(ramp_bottom, 228.5f) << "and its bottom";
    EXPECT_FALSE(p.ui.has_text("Slice") && p.ui.find_text("Slice")->top() >= 8.0f) << "the slice rows scrolled above";
    // Back at the top the page stays there; scrolled down again, the ramp has kept its height.
    p.ui.move_pointer({150.0f, 100.0f});
    p.ui.wheel(30.0f);
    p.ui.settle(p.build());
    p.settle();
    ASSERT_TRUE(p.ui.find_text("Slice"));
    EXPECT_GE(p.ui.find_text("Slice")->top(), 8.0f);
    p.ui.wheel(-30.0f);
    p.ui.settle(p.build());
    ASSERT_TRUE(ramp_span(p));
    EXPECT_NEAR(*ramp_span(p), *span, 0.5f);
}

TEST(BlockModelLegend, DoubleClickAddsABoundaryThatTheDispatcherStores) {
    Panel p;
    p.settle();
    const auto top = p.ui.find_text("90");
    const auto bottom_tick = p.ui.find_text("22.5");
    ASSERT_TRUE(top && bottom_tick);
    // Halfway up the strip, which lies 6 to 22 points left of the tick labels.
    const tk::Vec2 at{top->left() - 14.0f, top->center().y + 0.5f * 400.0f};
    p.ui.move_pointer(at);
    p.ui.settle(p.build());
    for (int i = 0; i < 2; ++i) {
        p.ui.press();
        p.ui.frame(p.build());
        p.ui.release();
        p.ui.frame(p.build());
    }
    ASSERT_EQ(p.commands.size(), 1u) << p.ui.all_text();
    const auto& bands = std::get<bm::DiscreteColorMap>(p.commands[0].get<commands::payload::BlockModelRamp>().ramp);
    ASSERT_EQ(bands.boundaries.size(), 4u);
    EXPECT_EQ(bands.boundaries[2].id, 1000u) << "the first boundary added in the run";
    // The pointer was placed from the tick label's box, a few points off the ramp's exact middle.
    EXPECT_NEAR(bands.boundaries[2].value, 45.0, 2.0);
    EXPECT_EQ(bands.colors[3], bm::kDefaultMiddleColor) << "the colour the ramp showed there";
    EXPECT_EQ(p.app.dialogs.next_colour_stop_id, 1001u);
    p.apply();
    EXPECT_EQ(std::get<bm::DiscreteColorMap>(p.model().color_maps.at("Au")).boundaries.size(), 4u);
}

// The clip box is in the model's own frame: for a model placed at mine coordinates the fields show and
// bound it by the local extent, where the world box would clamp every value onto the model's world corner.
TEST(BlockModelLegend, TheSliceOfAPlacedModelIsShownInItsOwnFrame) {
    Panel p({500000, 7000000, 200});
    ASSERT_TRUE(p.model().world_bounds);
    ASSERT_EQ(p.model().world_bounds->min[0], 500000.0);
    p.app.datasets.block_models[0].clip_box = bm::BlockModelSlice{{2, 0, 0}, {5, 1, 1}};
    p.settle();
    for (const char* text : {"2.0000", "5.0000", "0.0000", "1.0000"})
        EXPECT_TRUE(p.ui.has_text(text)) << text << "\n" << p.ui.all_text();
    EXPECT_FALSE(p.ui.has_text("500000.0000")) << p.ui.all_text();
}

TEST(BlockModelCommands, ClipBoxesAreClampedAndBadOnesIgnored) {
    struct Case {
        const char* label;
        std::optional<std::array<double, 6>> box;
        std::optional<std::array<double, 6>> stored;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"inside", std::array<double, 6>{1, 0, 0, 4, 1, 1}, std::array<double, 6>{1, 0, 0, 4, 1, 1}},
        {"larger than the bounds", std::array<double, 6>{-5, -5, -5, 50, 5, 5}, std::array<double, 6>{0, 0, 0, 10, 1, 1}},
        {"inverted", std::array<double, 6>{6, 0, 0, 4, 1, 1}, std::nullopt},
        {"not finite", std::array<double, 6>{nan, 0, 0, 4, 1, 1}, std::nullopt},
        {"absent", std::nullopt, std::nullopt},
    };
    // Each case on a model at the world origin and on one placed at mine coordinates: the box is local
    // either way.
    for (const bm::Xyz& origin : {bm::Xyz{0, 0, 0}, bm::Xyz{500000, 7000000, 200}})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (origin[0] == 0 ? "" : ", placed"));
            Panel p(origin);
            const auto revision = p.model().header.revision;
            std::vector<Command> frame;
            frame.emplace_back(K::SetBlockModelClipBox, commands::payload::ClipBox{p.model().id, c.box});
            drain_commands(p.app, std::move(frame));
            ASSERT_EQ(p.model().clip_box.has_value(), c.stored.has_value());
            EXPECT_EQ(p.model().header.revision, revision + (c.stored ? 1 : 0));
            if (!c.stored) continue;
            for (int a = 0; a < 3; ++a) {
                EXPECT_EQ(p.model().clip_box->min[a], (*c.stored)[a]);
                EXPECT_EQ(p.model().clip_box->max[a], (*c.stored)[a + 3]);
            }
        }
}

}  // namespace
}  // namespace vantric::app::ui::panels
