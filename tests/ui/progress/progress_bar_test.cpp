/*
 * Draws the progress bar and the explorer's placeholder label headless, then checks the text runs
 * and the repaint request that one frame leaves in the harness. The bar tests share one pattern:
 * change the fields of a Bar, pass its builder to the harness and read the result. Positions are
 * in screen points, so the area's offset of 10 enters the expected x values.
 */
#include "ui/progress/progress_bar.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ui_harness.h"
#include "ui/progress/progress_text.h"
#include "ui/toolkit/context.h"

namespace vantric::ui::progress {
namespace {

using toolkit::Region;
using toolkit::Vec2;
using vantric::testing::UiHarness;

// The bar in an area of a given size, as at the end of the cursor toolbar.
struct Bar {
    UiHarness ui{{1200, 300}};
    Vec2 room{600, 24};
    std::string percent = "43% (1,234 of 5,000)";
    std::string label = "Importing drill holes";
    bool indeterminate = false;
    float fraction = 0.426f;

    // The closure keeps a pointer to this Bar and reads its fields during the frame, so the Bar
    // must outlive the frame, and a field has to be changed before frame() to show.
    UiHarness::Builder builder() {
        return [this](Region& root) {
            root.area({.id = toolkit::make_id("cursor_toolbar"), .fixed_pos = Vec2{10, 10}, .fixed_size = room},
                      [this](Region& r) { draw_progress_bar(r, percent, label, indeterminate, fraction); });
        };
    }
};

TEST(ProgressBar, DrawsTheLabelLeftAndThePercentageRight) {
    Bar bar;
    bar.ui.frame(bar.builder());
    const auto percent = bar.ui.find_text("43% (1,234 of 5,000)");
    const auto label = bar.ui.find_text("Importing drill holes");
    ASSERT_TRUE(percent && label) << bar.ui.all_text();
    EXPECT_LT(label->right(), percent->left());
    // The bar is 240 wide here (0.3 × 600 raised to 240); the percentage ends 6 points inside its right edge.
    EXPECT_NEAR(percent->right(), 10 + 240 - 6, 1.5f);
    EXPECT_NEAR(label->left(), 10 + 6, 1.5f);
}

TEST(ProgressBar, ALabelTooLongForTheRoomEndsInAnEllipsis) {
    Bar bar;
    bar.label = "Creating the triangulation of every selected polyline and breakline of the open project";
    bar.ui.frame(bar.builder());
    bool elided = false;
    // The bar runs from x 10 to 250, so a cut label must also end left of 250; an ellipsis alone
    // does not pass.
    for (const auto& run : bar.ui.texts())
        if (run.text.starts_with("Creating") && run.text.ends_with("\u2026")) elided = run.rect.right() < 250;
    EXPECT_TRUE(elided) << bar.ui.all_text();
}

TEST(ProgressBar, TooNarrowARoomDrawsNothing) {
    Bar bar;
    bar.room = {90, 24};
    bar.ui.frame(bar.builder());
    EXPECT_FALSE(bar.ui.has_text("Importing")) << bar.ui.all_text();
}

TEST(ProgressBar, AnIndeterminateBarKeepsTheInterfaceRepainting) {
    Bar bar;
    bar.indeterminate = true;
    bar.percent.clear();
    const auto& frame = bar.ui.frame(bar.builder());
    // The assertion stops the test before an empty delay is dereferenced; a delay of zero asks for
    // the next frame at once.
    ASSERT_TRUE(frame.repaint_delay);
    EXPECT_EQ(frame.repaint_delay->count(), 0);
    EXPECT_TRUE(bar.ui.has_text("Importing drill holes"));
    EXPECT_FALSE(bar.ui.has_text("%"));
}

TEST(ExplorerPlaceholderLabel, OneRowTwentyPointsIn) {
    UiHarness ui({400, 200});
    auto build = [&](Region& root) {
        root.area({.id = toolkit::make_id("explorer"), .fixed_pos = Vec2{0, 0}, .fixed_size = Vec2{200, 100}},
                  [](Region& r) { explorer_placeholder_label(r, "No block models are loaded in this project yet; import one from the File menu"); });
    };
    ui.frame(build);
    const auto texts = ui.texts();
    // A label that wrapped would give more than one run, and front() below needs at least one.
    ASSERT_EQ(texts.size(), 1u) << ui.all_text();
    EXPECT_TRUE(texts.front().text.ends_with("\u2026")) << texts.front().text << " " << texts.front().rect.left() << ".." << texts.front().rect.right();
    EXPECT_GE(texts.front().rect.left(), 20.0f);
    EXPECT_LE(texts.front().rect.right(), 200.5f);
}

}  // namespace
}  // namespace vantric::ui::progress
