// The interface renderer on lavapipe with the validation layer on: a whole frame whose interface run draws
// the toolkit's lists over the scene. Where a window lies the surface shows the window's colour (written as
// the toolkit's gamma-encoded bytes through the linear view), elsewhere the scene's background; text samples
// the font atlas; clip rectangles become scissors.
#include <gtest/gtest.h>

#include <cmath>

#include "rendering/frame_fixture.h"
#include "rendering/graphics/interface_renderer.h"
#include "support/toolkit_step.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::ui::toolkit {
namespace {

namespace graphics = rendering::graphics;
using graphics::testing::FrameFixture;
using graphics::testing::Rgba;

using vantric::testing::ToolkitStep;

class InterfaceOverScene : public FrameFixture {
protected:
    void SetUp() override {
        start(96, 64);
        if (!r) return;
        auto ui = graphics::create_interface_renderer(r->device, r->interface_format);
        ASSERT_TRUE(ui) << ui.error().chain();
        r->ui = *ui;
        inputs.settings.background = {0.2f, 0.4f, 0.6f, 1.0f};
        inputs.settings.show_xy_grid = false;
        look_down_at(0, 0, 10);
    }

    std::vector<Rgba> draw_interface(const testing::UiHarness::Builder& build) {
        harness.set_screen_size({96, 64});
        const FrameResult& frame = harness.frame(build);
        step.frame = &frame;
        inputs.interface = &step;
        draw();
        return surface();
    }

    static float encoded(std::uint8_t byte) { return graphics::testing::srgb_to_linear(byte); }

    testing::UiHarness harness{{96, 64}};
    ToolkitStep step;
};

TEST_F(InterfaceOverScene, AWindowCoversTheSceneWhereItLiesAndTheSceneShowsEverywhereElse) {
    auto build = [](Region& root) {
        AreaSpec spec{.id = make_id("card"), .fixed_pos = Vec2{10, 8}, .fixed_size = Vec2{30, 20}};
        spec.frame.fill = Color32::rgb(200, 40, 40);
        root.area(spec, [](Region&) {});
        // Half-transparent white over the scene: blended in gamma space.
        root.painter().rect_filled(Rect::from_min_max({60, 40}, {80, 60}), {}, Color32{255, 255, 255, 128});
    };
    draw_interface(build);  // the area measures itself in its first frame
    const auto image = draw_interface(build);
    const Rgba inside = at(image, 20, 15);
    EXPECT_NEAR(inside[0], encoded(200), 0.01f);
    EXPECT_NEAR(inside[1], encoded(40), 0.01f);
    EXPECT_NEAR(inside[2], encoded(40), 0.01f);
    const Rgba outside = at(image, 50, 30);
    EXPECT_NEAR(outside[0], graphics::testing::through_srgb(0.2f), 0.01f);
    EXPECT_NEAR(outside[1], graphics::testing::through_srgb(0.4f), 0.01f);
    EXPECT_NEAR(outside[2], graphics::testing::through_srgb(0.6f), 0.01f);
    // Straight-alpha blending of the gamma-encoded bytes: (255 + background byte) / 2 per channel.
    const Rgba blended = at(image, 70, 50);
    auto byte_of = [](float linear) {
        const float e = linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
        return e * 255.0f;
    };
    EXPECT_NEAR(byte_of(blended[0]), (255.0f * 128 + byte_of(outside[0]) * 127) / 255.0f, 2.0f);
    EXPECT_NEAR(byte_of(blended[2]), (255.0f * 128 + byte_of(outside[2]) * 127) / 255.0f, 2.0f);
}

TEST_F(InterfaceOverScene, TextSamplesTheFontAtlasAndClipRectanglesBecomeScissors) {
    auto build = [](Region& root) {
        const Painter& p = root.painter();
        p.text({4, 4}, Align2::left_top(), "Vantric", {FontFamily::Bold, 18.0f}, Color32::gray(255));
        // A rectangle that reaches past its clip only shows inside the clip.
        p.with_clip_rect(Rect::from_min_max({50, 40}, {70, 60})).rect_filled(Rect::from_min_max({40, 30}, {90, 64}), {}, Color32::gray(0));
    };
    const auto image = draw_interface(build);
    const Rect text = *harness.find_text("Vantric");
    const float background = graphics::testing::through_srgb(0.2f);
    int lit = 0;
    for (int y = static_cast<int>(text.top()); y < static_cast<int>(text.bottom()); ++y)
        for (int x = static_cast<int>(text.left()); x < static_cast<int>(text.right()); ++x)
            if (at(image, x, y)[0] > background + 0.3f) ++lit;
    EXPECT_GT(lit, 20) << "the glyphs are drawn from the atlas";
    EXPECT_NEAR(at(image, 60, 50)[0], 0.0f, 0.01f);
    EXPECT_NEAR(at(image, 45, 35)[0], background, 0.01f);
    EXPECT_NEAR(at(image, 80, 50)[0], background, 0.01f);
    EXPECT_GE(r->ui->last_frame.draw_calls, 2u);
}

}  // namespace
}  // namespace vantric::ui::toolkit
