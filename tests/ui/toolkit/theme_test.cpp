// The theme: the program's changes to the standard visuals, the refresh that follows the dark-mode setting,
// the stepped colours of themed frames (the worked examples and the saturating edges), and the compact style
// and header of context menus.
#include <gtest/gtest.h>

#include "support/ui_harness.h"
#include "ui/toolkit/region.h"
#include "ui/toolkit/theme.h"

namespace vantric::ui::toolkit {
namespace {

using testing::UiHarness;

TEST(Theme, TheProgramStyleDropsShadowsAndUsesTheBlueSelectionInBothThemes) {
    for (const bool dark : {false, true}) {
        const Style s = program_style(dark);
        EXPECT_EQ(s.visuals.dark_mode, dark);
        EXPECT_EQ(s.visuals.window_shadow, Shadow{});
        EXPECT_EQ(s.visuals.popup_shadow, Shadow{});
        EXPECT_EQ(s.visuals.selection.bg_fill, (Color32{87, 163, 255, 89}));
        EXPECT_EQ(s.visuals.selection.stroke.color, Color32::rgb(87, 163, 255));
        EXPECT_FLOAT_EQ(s.visuals.selection.stroke.width, standard_style(dark).visuals.selection.stroke.width);
        EXPECT_FLOAT_EQ(s.tooltip_delay, 0.0f);
        EXPECT_FALSE(s.tooltip_only_when_still);
        // Everything else is the standard style.
        Style expected = standard_style(dark);
        expected.visuals.window_shadow = expected.visuals.popup_shadow = {};
        expected.visuals.selection = s.visuals.selection;
        expected.tooltip_delay = 0.0f;
        expected.tooltip_only_when_still = false;
        EXPECT_EQ(s, expected);
    }
}

TEST(Theme, TheRefreshFollowsTheSettingAndRestoresReplacedVisuals) {
    UiHarness ui;
    Context& c = ui.context();
    EXPECT_TRUE(refresh_theme(c, false)) << "the start-up style is the standard light one";
    EXPECT_FALSE(refresh_theme(c, false));
    EXPECT_TRUE(refresh_theme(c, true));
    EXPECT_TRUE(c.style().visuals.dark_mode);
    EXPECT_EQ(c.style().visuals.window_shadow, Shadow{});
    EXPECT_TRUE(refresh_theme(c, false));
    EXPECT_FALSE(c.style().visuals.dark_mode);
    EXPECT_EQ(c.style().visuals.selection.stroke.color, kSelectionBlue);
    c.set_style(light_style());
    EXPECT_TRUE(refresh_theme(c, false)) << "a replaced selection colour brings the theme back";
}

struct FrameColours {
    Color32 noninteractive_fill, noninteractive_outline, inactive_fill, hovered_fill, hovered_outline, active_fill,
        active_outline, text_edit, extreme, faint;
};

FrameColours themed(bool dark, Color32 base) {
    UiHarness ui;
    ui.context().set_style(program_style(dark));
    FrameColours out{};
    ui.frame([&](Region& root) {
        themed_frame_style(root, base);
        const Visuals& v = root.style().visuals;
        out = {v.widgets.noninteractive.bg_fill, v.widgets.noninteractive.bg_stroke.color, v.widgets.inactive.bg_fill,
               v.widgets.hovered.bg_fill,        v.widgets.hovered.bg_stroke.color,        v.widgets.active.bg_fill,
               v.widgets.active.bg_stroke.color, v.text_edit_bg_color,                    v.extreme_bg_color,
               v.faint_bg_color};
    });
    return out;
}

TEST(ThemedFrameStyle, ColoursStepFromTheBaseAsTheWorkedExamplesSay) {
    struct Case {
        bool dark;
        Color32 base;
        std::array<int, 10> gray;  // the ten colours of FrameColours, all channels alike
    };
    const Case cases[] = {
        {true, Color32::gray(128), {138, 146, 144, 154, 166, 162, 174, 112, 120, 134}},
        {false, Color32::gray(128), {118, 110, 112, 102, 90, 94, 82, 144, 136, 122}},
        // Saturation: every "up" is 255 in the dark theme near white, every "up" 0 in the light theme at black.
        {true, Color32::gray(248), {255, 255, 255, 255, 255, 255, 255, 232, 240, 254}},
        {false, Color32::gray(0), {0, 0, 0, 0, 0, 0, 0, 16, 8, 0}},
        // Alpha of the base plays no part.
        {true, Color32{128, 128, 128, 0}, {138, 146, 144, 154, 166, 162, 174, 112, 120, 134}},
    };
    for (const Case& c : cases) {
        const FrameColours f = themed(c.dark, c.base);
        const Color32 got[] = {f.noninteractive_fill, f.noninteractive_outline, f.inactive_fill, f.hovered_fill,
                               f.hovered_outline,     f.active_fill,            f.active_outline, f.text_edit,
                               f.extreme,             f.faint};
        for (std::size_t i = 0; i < 10; ++i)
            EXPECT_EQ(got[i], Color32::gray(static_cast<std::uint8_t>(c.gray[i])))
                << (c.dark ? "dark" : "light") << " base " << int(c.base.r) << " colour " << i;
    }
    // Each channel is stepped on its own.
    EXPECT_EQ(themed(true, Color32::rgb(48, 32, 16)).noninteractive_fill, Color32::rgb(58, 42, 26));
}

TEST(ThemedFrameStyle, SpacingTextColoursAndTheRestOfTheStyleOnlyInsideTheRegion) {
    UiHarness ui;
    ui.context().set_style(program_style(true));
    Style inside, after;
    ui.frame([&](Region& root) {
        PanelSpec spec{.id = make_id("dialog_body"), .edge = Edge::Left, .exact_size = 200.0f};
        root.edge_panel(spec, [&](Region& body) {
            themed_frame_style(body, Color32::gray(40));
            inside = body.style();
        });
        after = root.style();
    });
    EXPECT_EQ(inside.spacing.item_spacing, (Vec2{8, 6}));
    EXPECT_EQ(inside.spacing.button_padding, (Vec2{12, 4}));
    EXPECT_FLOAT_EQ(inside.spacing.interact_size.y, 24.0f);
    EXPECT_FLOAT_EQ(inside.spacing.slider_rail_height, 4.0f);
    EXPECT_FLOAT_EQ(inside.spacing.icon_width, 16.0f);
    EXPECT_FLOAT_EQ(inside.spacing.icon_width_inner, 9.0f);
    EXPECT_FLOAT_EQ(inside.spacing.icon_spacing, 6.0f);
    EXPECT_TRUE(inside.visuals.slider_trailing_fill);
    EXPECT_EQ(inside.visuals.widgets.noninteractive.fg_stroke.color, Color32::gray(210));
    EXPECT_EQ(inside.visuals.widgets.inactive.fg_stroke.color, Color32::gray(205));
    EXPECT_EQ(inside.visuals.widgets.inactive.bg_stroke, (Stroke{0.0f, Color32::transparent()}));
    EXPECT_EQ(inside.visuals.widgets.hovered.corner_radius, CornerRadius::same(3.0f));
    EXPECT_FLOAT_EQ(inside.visuals.widgets.active.expansion, 0.0f);
    // The parent's style is untouched.
    EXPECT_EQ(after, program_style(true));
}

TEST(ContextMenu, CompactStyleAndAHeaderCutToItsWidth) {
    UiHarness ui({400, 300});
    Style menu;
    auto build = [&](Region& root) {
        root.area({.id = make_id("menu"), .fixed_pos = Vec2{10, 10}}, [&](Region& r) {
            context_menu_style(r);
            menu = r.style();
            context_menu_header(r, "A header far too long for the narrow strip it is given", 80.0f);
            context_menu_separator(r);
        });
    };
    ui.settle(build);
    EXPECT_EQ(menu.spacing.item_spacing, (Vec2{4, 1}));
    EXPECT_EQ(menu.spacing.button_padding, (Vec2{4, 1}));
    EXPECT_FLOAT_EQ(menu.spacing.interact_size.y, 20.0f);
    EXPECT_FLOAT_EQ(menu.spacing.combo_width, 108.0f);
    EXPECT_FLOAT_EQ(menu.spacing.text_edit_width, 108.0f);
    EXPECT_EQ(menu.text_styles.body, (FontId{FontFamily::Proportional, 12.0f}));
    EXPECT_EQ(menu.text_styles.button, (FontId{FontFamily::Proportional, 12.0f}));
    const auto header = ui.find_run("A header");
    ASSERT_TRUE(header) << ui.all_text();
    EXPECT_TRUE(header->text.ends_with("\u2026")) << header->text;
    EXPECT_LE(header->rect.width(), 80.0f - 12.0f + 0.5f);
    EXPECT_EQ(header->color, menu.visuals.weak_text());
}

TEST(Visuals, WeakTextIsTheExplicitColourOrTheTextColourFaded) {
    Visuals v = program_style(true).visuals;
    v.override_text_color = Color32::rgb(200, 100, 50);
    v.weak_text_factor = 0.5f;
    EXPECT_EQ(v.weak_text(), (Color32{200, 100, 50, 128}));
    v.weak_text_color = Color32::rgb(1, 2, 3);
    EXPECT_EQ(v.weak_text(), Color32::rgb(1, 2, 3));
}

}  // namespace
}  // namespace vantric::ui::toolkit
