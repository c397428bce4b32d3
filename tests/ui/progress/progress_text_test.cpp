/*
 * Checks the arithmetic and text behind the progress bar as plain function calls, with no frame
 * drawn. The bar's size comes from the room, the fill span from a fraction or a time in seconds,
 * and the colours from the panel colour and the theme. The text and size cases sit in tables,
 * where a trace names the failing row.
 */
#include "ui/progress/progress_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantric::ui::progress {
namespace {

TEST(ProgressLabelText, PercentageAndGroupedCounts) {
    struct Case {
        const char* name;
        std::optional<ItemCounts> counts;
        float fraction;
        const char* text;
    };
    // The percentage comes from the fraction and not from the counts: 1234 of 5000 would be 25%,
    // but 0.426 gives 43%. It is rounded to the nearest whole number, so 0.995 already reads 100%,
    // and a fraction that is not a number reads 0%.
    const Case cases[] = {
        {"counts", ItemCounts{1234, 5000}, 0.426f, "43% (1,234 of 5,000)"},
        {"half, no counts", std::nullopt, 0.5f, "50%"},
        {"nothing done", std::nullopt, 0.0f, "0%"},
        {"all done", ItemCounts{5000, 5000}, 1.0f, "100% (5,000 of 5,000)"},
        {"rounded up", std::nullopt, 0.995f, "100%"},
        {"large counts", ItemCounts{999, 1234567890123}, 0.0f, "0% (999 of 1,234,567,890,123)"},
        {"not a number", std::nullopt, std::numeric_limits<float>::quiet_NaN(), "0%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(progress_label_text(c.counts, c.fraction), c.text);
    }
    EXPECT_EQ(grouped_thousands(0), "0");
    // Exactly three digits must not gain a leading comma.
    EXPECT_EQ(grouped_thousands(100), "100");
    EXPECT_EQ(grouped_thousands(1000), "1,000");
    // The largest 64-bit unsigned value, whose 20 digits leave a first group of two.
    EXPECT_EQ(grouped_thousands(18446744073709551615ull), "18,446,744,073,709,551,615");
}

TEST(ProgressBarSize, WidthAndHeightFollowTheRoom) {
    struct Case {
        float width, height;
        float bar_width, bar_height;
        bool drawn;
    };
    // The bar's height is the room's less 2, held between 16 and 32: 24 gives 22, 10 gives 16 and
    // 40 gives 32. The 90-point row still reports a size, so a caller has to look at drawn as
    // well.
    const Case cases[] = {
        {300, 24, 240, 22, true},    // 0.3 × 300 = 90 is raised to 240, below 300
        {2000, 24, 520, 22, true},   // capped at 520
        {1000, 24, 300, 22, true},   // 0.3 × 1000
        {200, 24, 200, 22, true},    // the room itself when narrower than 240
        {90, 24, 90, 22, false},     // below 96: nothing at all
        {500, 10, 240, 16, true},    // height at least 16
        {500, 40, 240, 32, true},    // and at most 32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " × " << c.height);
        const ProgressBarSize size = progress_bar_size(c.width, c.height);
        EXPECT_FLOAT_EQ(size.width, c.bar_width);
        EXPECT_FLOAT_EQ(size.height, c.bar_height);
        EXPECT_EQ(size.drawn, c.drawn);
    }
}

TEST(ProgressFillSpan, FractionAndSweep) {
    EXPECT_FLOAT_EQ(progress_fill_span(100, 340, false, 0.0f, 0).right, 100);
    EXPECT_FLOAT_EQ(progress_fill_span(100, 340, false, 0.25f, 0).right, 160);
    EXPECT_FLOAT_EQ(progress_fill_span(100, 340, false, 1.0f, 0).right, 340);
    EXPECT_FLOAT_EQ(progress_fill_span(100, 340, false, 7.0f, 0).right, 340);  // clamped
    EXPECT_FLOAT_EQ(progress_fill_span(100, 340, false, -1.0f, 0).right, 100);

    // The sweep starts at the left edge, reaches the right edge after one second and is back after two.
    const FillSpan start = progress_fill_span(100, 340, true, 0.0f, 0.0);
    EXPECT_FLOAT_EQ(start.left, 100);
    EXPECT_FLOAT_EQ(start.right - start.left, 72);  // 30 % of 240
    // At t = 1 the segment starts at right − segment scaled by the phase, as the rule is written: (340 − 72).
    EXPECT_NEAR(progress_fill_span(100, 340, true, 0.0f, 1.0).left, 268, 1e-3);
    EXPECT_NEAR(progress_fill_span(100, 340, true, 0.0f, 2.0).left, 100, 1e-3);
    // Half-way out: 100 + 0.5 × (268 − 100) = 184.
    EXPECT_NEAR(progress_fill_span(100, 340, true, 0.0f, 0.5).left, 184, 1e-3);
}

TEST(ProgressBarColors, StepsFromThePanelColourPerTheme) {
    const ProgressBarColors dark = progress_bar_colors({27, 27, 27, 255}, true);
    EXPECT_EQ(dark.track, (Rgba8{19, 19, 19, 255}));
    EXPECT_EQ(dark.inner_border, (Rgba8{11, 11, 11, 255}));
    EXPECT_EQ(dark.fill_top, (Rgba8{31, 31, 31, 255}));
    EXPECT_EQ(dark.fill_bottom, (Rgba8{25, 25, 25, 255}));
    EXPECT_EQ(dark.leading_edge, (Rgba8{41, 41, 41, 255}));
    EXPECT_EQ(dark.outer_ring, (Rgba8{27, 27, 27, 255}));
    EXPECT_EQ(dark.stripes, (Rgba8{255, 255, 255, 14}));

    // The panel's alpha of 0 is ignored. The track steps down by 12 (248 to 236, 20 to 8) and the
    // leading edge by 42 (248 to 206, 20 to 0).
    const ProgressBarColors light = progress_bar_colors({248, 20, 0, 0}, false);
    EXPECT_EQ(light.track, (Rgba8{236, 8, 0, 255}));  // each channel alone, clamped at 0, always opaque
    EXPECT_EQ(light.leading_edge, (Rgba8{206, 0, 0, 255}));
    // 250 + 14 = 264 stops at 255; wrapping in 8 bits would give 8.
    EXPECT_EQ(progress_bar_colors({250, 250, 250, 255}, true).leading_edge, (Rgba8{255, 255, 255, 255}));
}

}  // namespace
}  // namespace vantric::ui::progress
