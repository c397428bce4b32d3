#include "ui/shell/scene_overlays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantric::ui::shell {
namespace {

TEST(ScaleBar, RoundLengthUnitAndLabels) {
    struct Case {
        const char* name;
        double metres_per_point;
        double length;
        float width;
        ScaleUnit unit;
        std::array<const char*, 6> labels;
    };
    const Case cases[] = {
        {"one metre a point: 200 m in metres", 1.0, 200.0, 200.0f, ScaleUnit::Metre, {"0", "10", "20", "50", "100", "200m"}},
        {"3.2 m a point: 1 km, km narrower than m", 3.2, 1000.0, 312.5f, ScaleUnit::Kilometre,
         {"0", ".05", ".1", ".25", ".5", "1km"}},
        {"r exactly 1.5 takes 2", 150.0 / 320.0, 200.0, 426.6667f, ScaleUnit::Metre, {"0", "10", "20", "50", "100", "200m"}},
        {"r exactly 7.5 takes 10", 750.0 / 320.0, 1000.0, 426.6667f, ScaleUnit::Kilometre,
         {"0", ".05", ".1", ".25", ".5", "1km"}},
        {"millimetres beat centimetres", 0.00001, 0.002, 200.0f, ScaleUnit::Millimetre,
         {"0", ".1", ".2", ".5", "1", "2mm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = plan_scale_bar(c.metres_per_point);
        ASSERT_TRUE(plan);
        EXPECT_DOUBLE_EQ(plan->length_metres, c.length);
        EXPECT_NEAR(plan->width_points, c.width, 1e-3);
        EXPECT_EQ(plan->unit, c.unit);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(plan->labels[i], c.labels[i]) << i;
    }
}

TEST(ScaleBar, NoBarForAPixelSizeThatIsNotPositiveFiniteAndNormal) {
    for (const double m : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::denorm_min()})
        EXPECT_FALSE(plan_scale_bar(m)) << m;
}

TEST(ScaleBar, LabelFormattingAndUnitWidths) {
    EXPECT_EQ(format_scale_label(0.25), ".25");
    EXPECT_EQ(format_scale_label(10.0), "10");
    EXPECT_EQ(format_scale_label(1.5), "1.5");
    EXPECT_EQ(format_scale_label(-0.0001), "0");
    EXPECT_EQ(format_scale_label(0.0), "0");
    // The four intermediate labels and the unit: km .01 .02 .05 .1 and "km"; m 10 20 50 100 and "m".
    EXPECT_EQ(scale_label_set_width(ScaleUnit::Kilometre, 200.0), 13u);
    EXPECT_EQ(scale_label_set_width(ScaleUnit::Metre, 200.0), 10u);
}

TEST(ScaleBar, PlacedInTheCornerOrLeftOfTheViewToolbarColumn) {
    const Rect scene{100, 50, 900, 600};
    const Rect free = place_scale_bar(scene, 200.0f, std::nullopt);
    EXPECT_EQ(free, (Rect{654, 569, 890, 590}));
    // A column far above the bar leaves it in place.
    EXPECT_EQ(place_scale_bar(scene, 200.0f, Rect{870, 60, 900, 300}), free);
    // A short scene whose column reaches down to the bar: the bar moves left of it.
    const Rect short_scene{100, 50, 900, 300};
    const Rect column{870, 60, 900, 300};
    const Rect moved = place_scale_bar(short_scene, 200.0f, column);
    EXPECT_FLOAT_EQ(moved.right, 860.0f);
    EXPECT_FLOAT_EQ(moved.bottom, 290.0f);
    // Never pushed past the scene's left edge.
    EXPECT_FLOAT_EQ(place_scale_bar(Rect{800, 50, 900, 300}, 200.0f, column).right, 800.0f + 236.0f);
}

TEST(ScaleBar, InkFollowsTheBackgroundsLuminance) {
    EXPECT_EQ(scale_bar_ink({0.5f, 0.5f, 0.5f, 1.0f}).ink, (Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(scale_bar_ink({0.5f, 0.5f, 0.5f, 1.0f}).shadow, (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(scale_bar_ink({0.0168f, 0.0252f, 0.0369f, 1.0f}).ink, (Rgba8{255, 255, 255, 255}));
}

const GizmoAxisEntry& entry(const std::vector<GizmoAxisEntry>& entries, int axis, bool positive) {
    for (const auto& e : entries)
        if (e.axis[axis] != 0.0f && e.positive == positive) return e;
    throw std::logic_error("no such entry");
}

TEST(AxisGizmo, TopViewGeometryAndOrder) {
    const std::array<float, 2> o{100, 100};
    const auto entries = gizmo_axis_entries({0, 0, -1}, {0, 1, 0}, o);
    ASSERT_EQ(entries.size(), 6u);
    // −Z points away from the viewer and is drawn first; +Z collapses onto the centre and is drawn last.
    EXPECT_EQ(entries.front().label, std::string("Z"));
    EXPECT_FALSE(entries.front().positive);
    EXPECT_TRUE(entries.back().positive);
    EXPECT_EQ(entries.back().label, std::string("Z"));
    EXPECT_EQ(entries.back().end, o);
    EXPECT_EQ(entries.back().direction, (std::array<float, 2>{0, -1}));
    EXPECT_NEAR(entry(entries, 0, true).end[0], 131.0f, 1e-4);  // X to the right
    EXPECT_NEAR(entry(entries, 1, true).end[1], 69.0f, 1e-4);   // Y up on screen
}

TEST(AxisGizmo, DegenerateCameraVectorsFallBack) {
    const auto entries = gizmo_axis_entries({0, 0, 0}, {0, 0, 0}, {0, 0});
    EXPECT_NEAR(entry(entries, 0, true).end[0], 31.0f, 1e-4);
    EXPECT_NEAR(entry(entries, 1, true).end[1], -31.0f, 1e-4);
}

TEST(AxisGizmo, ClicksChooseTheStandardView) {
    const std::array<float, 2> o{100, 100};
    const auto entries = gizmo_axis_entries({0, 0, -1}, {0, 1, 0}, o);
    struct Case {
        const char* name;
        std::array<float, 2> q;
        std::optional<std::uint8_t> view;
    };
    const Case cases[] = {
        {"2 points from the +X disc", {133, 100}, 5},
        {"beside the middle of the -Y stalk", {105, 123.5f}, 3},
        {"on the -X ring", {69, 100}, 4},
        {"on the +Y disc", {100, 69}, 2},
        {"empty space", {80, 80}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gizmo_click_view(entries, c.q), c.view);
    }
}

TEST(AxisGizmo, AlphasFadeWithDepth) {
    EXPECT_EQ(gizmo_alphas(-1.0f), (std::array<std::uint8_t, 2>{245, 180}));
    EXPECT_EQ(gizmo_alphas(1.0f), (std::array<std::uint8_t, 2>{80, 45}));
    EXPECT_EQ(gizmo_alphas(0.0f), (std::array<std::uint8_t, 2>{163, 113}));  // halves round away from zero
}

}  // namespace
}  // namespace vantric::ui::shell
