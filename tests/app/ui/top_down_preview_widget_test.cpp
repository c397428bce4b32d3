// The docked top-down preview's widget: its placement in the scene, the size it asks the renderer for, and its
// pan, zoom and detach gestures driven through the toolkit headless.
#include "app/ui/shell/top_down_preview_widget.h"

#include <gtest/gtest.h>

#include "support/ui_harness.h"
#include "ui/toolkit/context.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::shell {
namespace {

namespace tk = vantric::ui::toolkit;
using vantric::testing::UiHarness;
using vantric::ui::shell::Rect;

TEST(TopDownPreviewWidget, PlacementSizeAndHalfExtent) {
    // A 1000 × 600 scene: 0.24 × 600 = 144, raised to 160; 104 below the top, 10 in from the right.
    EXPECT_EQ(place_top_down_preview({0, 0, 1000, 600}, std::nullopt), (Rect{830, 104, 990, 264}));
    // A column at the right edge from y = 50: the square starts at its top and moves left of it.
    EXPECT_EQ(place_top_down_preview({0, 0, 2000, 1500}, Rect{1950, 50, 1990, 400}), (Rect{1620, 50, 1940, 370}));
    // A short scene: the square is limited to what is left below its top, but never below the widget's 120
    // points; it is lifted to end 10 above the bottom instead, and kept left of a gizmo it is lifted beside.
    EXPECT_EQ(place_top_down_preview({0, 0, 1000, 240}, std::nullopt), (Rect{864, 104, 990, 230}));
    EXPECT_EQ(place_top_down_preview({0, 0, 1000, 200}, std::nullopt), (Rect{870, 70, 990, 190}));
    EXPECT_EQ(place_top_down_preview({0, 0, 1000, 200}, std::nullopt, Rect{908, 16, 984, 92}), (Rect{778, 70, 898, 190}));
    EXPECT_EQ(place_top_down_preview({0, 0, 1000, 100}, Rect{970, 10, 1000, 250}), (Rect{840, 10, 960, 130}))
        << "no room below: at the top, 10 left of the column";

    EXPECT_EQ(top_down_preview_request(300, 200, 2.0f), (std::array<std::uint32_t, 2>{600, 400}));
    EXPECT_EQ(top_down_preview_request(0.2f, 0.2f, 1.0f), (std::array<std::uint32_t, 2>{1, 1}));
    // The renderer's rule: height / scale × length / 158.4, the length at least 1.
    EXPECT_NEAR(top_down_preview_half_extent(400, 2.0, 50.0), 200.0 * 50.0 / 158.4, 1e-12);
    EXPECT_EQ(top_down_preview_half_extent(400, 2.0, 0.5), top_down_preview_half_extent(400, 2.0, 1.0));
}

TEST(TopDownPreviewWidget, ZoomKeepsThePointUnderThePointerAndStopsAtItsLimits) {
    struct Case {
        double amount, ox, oy, zoom_after;
    };
    const Case cases[] = {{100, 300, 200, 1.0 / 1.5}, {-100, 300, 200, 1.5}, {100, 600, 0, 1.0 / 1.5}};
    for (const Case& c : cases) {
        TopDownPreviewView view;
        const double r = 10.0, wp = 600, hp = 400;
        // The world point under the pointer before, relative to the preview's centre at zoom 1.
        auto world = [&](const TopDownPreviewView& v) {
            return std::array<double, 2>{v.centre_x + (2 * c.ox / wp - 1) * (wp / hp) * r * v.zoom,
                                         v.centre_y + (1 - 2 * c.oy / hp) * r * v.zoom};
        };
        const auto before = world(view);
        ASSERT_TRUE(zoom_top_down_preview(view, c.amount, c.ox, c.oy, wp, hp, r));
        EXPECT_NEAR(view.zoom, c.zoom_after, 1e-12);
        EXPECT_NEAR(world(view)[0], before[0], 1e-9);
        EXPECT_NEAR(world(view)[1], before[1], 1e-9);
    }
    TopDownPreviewView view;
    for (int i = 0; i < 40; ++i) zoom_top_down_preview(view, 100, 1, 1, 10, 10, 1);
    EXPECT_EQ(view.zoom, 0.01);
    EXPECT_FALSE(zoom_top_down_preview(view, 100, 1, 1, 10, 10, 1)) << "at the limit nothing changes";
    for (int i = 0; i < 40; ++i) zoom_top_down_preview(view, -100, 1, 1, 10, 10, 1);
    EXPECT_EQ(view.zoom, 100.0);
    EXPECT_FALSE(zoom_top_down_preview(view, 100, 1, 1, 0, 10, 1));
    EXPECT_FALSE(zoom_top_down_preview(view, std::nan(""), 1, 1, 10, 10, 1));

    TopDownPreviewView panned;
    ASSERT_TRUE(pan_top_down_preview(panned, 20, 10, 10.0, 400));
    EXPECT_DOUBLE_EQ(panned.centre_x, -1.0);  // 20 px at 20 / 400 units a pixel, the content follows
    EXPECT_DOUBLE_EQ(panned.centre_y, 0.5);
    EXPECT_FALSE(pan_top_down_preview(panned, 20, 10, 10.0, 0));
}

struct Widget {
    std::optional<std::uint64_t> texture;
    std::array<std::uint32_t, 2> size{};
    TopDownPreviewView view;
    std::vector<commands::Command> pushed;

    UiHarness::Builder builder() {
        return [this](tk::Region& root) {
            tk::AreaSpec spec;
            spec.id = tk::make_id("overview_preview");
            spec.fixed_pos = tk::Vec2{100, 100};
            spec.fixed_size = tk::Vec2{300, 200};
            root.area(spec, [&](tk::Region& r) { overview_preview_widget(r, texture, size, view, 50.0, pushed); });
        };
    }
};

TEST(TopDownPreviewWidget, GesturesPanZoomAndDetach) {
    Widget w;
    UiHarness ui({1280, 800}, 2.0f);
    ui.settle(w.builder());
    EXPECT_EQ(w.size, (std::array<std::uint32_t, 2>{600, 400}));

    // One wheel line at the centre: 100 pixels in, the zoom divided by 1.5, the centre unchanged.
    ui.move_pointer({250, 200});
    ui.wheel(1.0f);
    ui.frame(w.builder());
    EXPECT_NEAR(w.view.zoom, 1.0 / 1.5, 1e-9);
    EXPECT_NEAR(w.view.centre_x, 0.0, 1e-9);
    EXPECT_NEAR(w.view.centre_y, 0.0, 1e-9);

    // A middle drag of 10 points right: the centre moves left by 20 px at zoom × 2R / 400 units a pixel.
    const double r = top_down_preview_half_extent(400, 2.0, 50.0);
    ui.press(tk::PointerButton::Middle);
    ui.frame(w.builder());
    ui.move_pointer({260, 200});
    ui.frame(w.builder());
    ui.release(tk::PointerButton::Middle);
    ui.frame(w.builder());
    EXPECT_NEAR(w.view.centre_x, -20.0 * w.view.zoom * 2 * r / 400, 1e-9);
    EXPECT_TRUE(w.pushed.empty()) << "a middle drag does not detach";

    // A primary drag neither pans nor detaches; a plain click detaches.
    const TopDownPreviewView before = w.view;
    ui.press();
    ui.frame(w.builder());
    ui.move_pointer({300, 250});
    ui.frame(w.builder());
    ui.release();
    ui.frame(w.builder());
    EXPECT_TRUE(w.pushed.empty());
    EXPECT_EQ(w.view.centre_x, before.centre_x);
    ui.click(tk::Vec2{250, 200}, w.builder());
    ASSERT_EQ(w.pushed.size(), 1u);
    EXPECT_EQ(w.pushed[0].kind(), commands::CommandKind::SetSlicePreviewDetached);
}

}  // namespace
}  // namespace vantric::app::ui::shell
