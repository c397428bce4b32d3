#include "ui/toolkit/theme.h"

#include <algorithm>
#include <cmath>

#include "ui/toolkit/context.h"
#include "ui/toolkit/region.h"
#include "ui/toolkit/wrapped_text.h"

namespace vantric::ui::toolkit {
namespace {

WidgetVisuals widget(std::uint8_t weak, std::uint8_t fill, Stroke outline, Stroke text, float expansion = 0.0f) {
    WidgetVisuals w;
    w.weak_bg_fill = Color32::gray(weak);
    w.bg_fill = Color32::gray(fill);
    w.bg_stroke = outline;
    w.fg_stroke = text;
    w.corner_radius = CornerRadius::same(2.0f);
    w.expansion = expansion;
    return w;
}

std::uint8_t clamp_channel(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

Color32 step(Color32 base, int k) {
    return Color32::rgb(clamp_channel(base.r + k), clamp_channel(base.g + k), clamp_channel(base.b + k));
}

}  // namespace

Style standard_style(bool dark) {
    Style style;
    Visuals& v = style.visuals;
    v.dark_mode = dark;
    if (dark) {
        v.widgets.noninteractive = widget(27, 27, {1.0f, Color32::gray(60)}, {1.0f, Color32::gray(140)});
        v.widgets.inactive = widget(60, 60, {}, {1.0f, Color32::gray(180)});
        v.widgets.hovered = widget(70, 70, {1.0f, Color32::gray(150)}, {1.5f, Color32::gray(240)}, 1.0f);
        v.widgets.active = widget(55, 55, {1.0f, Color32::gray(255)}, {2.0f, Color32::gray(255)}, 1.0f);
        v.widgets.open = widget(45, 27, {1.0f, Color32::gray(60)}, {1.0f, Color32::gray(210)});
        v.selection = {Color32::rgb(0, 92, 128), {1.0f, Color32::rgb(192, 222, 255)}};
        v.hyperlink_color = Color32::rgb(90, 170, 255);
        v.faint_bg_color = Color32::gray(5);
        v.extreme_bg_color = Color32::gray(10);
        v.text_edit_bg_color = Color32::gray(10);
        v.code_bg_color = Color32::gray(64);
        v.warn_fg_color = Color32::rgb(255, 143, 0);
        v.error_fg_color = Color32::rgb(255, 0, 0);
        v.window_fill = Color32::gray(27);
        v.window_stroke = {1.0f, Color32::gray(60)};
        v.panel_fill = Color32::gray(27);
        v.window_shadow = {{10.0f, 20.0f}, 15.0f, 0.0f, {0, 0, 0, 96}};
        v.popup_shadow = {{6.0f, 10.0f}, 8.0f, 0.0f, {0, 0, 0, 96}};
    } else {
        v.widgets.noninteractive = widget(248, 248, {1.0f, Color32::gray(190)}, {1.0f, Color32::gray(80)});
        v.widgets.inactive = widget(230, 230, {}, {1.0f, Color32::gray(60)});
        v.widgets.hovered = widget(220, 220, {1.0f, Color32::gray(105)}, {1.5f, Color32::gray(0)}, 1.0f);
        v.widgets.active = widget(165, 165, {1.0f, Color32::gray(0)}, {2.0f, Color32::gray(0)}, 1.0f);
        v.widgets.open = widget(220, 220, {1.0f, Color32::gray(160)}, {1.0f, Color32::gray(0)});
        v.selection = {Color32::rgb(144, 209, 255), {1.0f, Color32::rgb(0, 83, 125)}};
        v.hyperlink_color = Color32::rgb(0, 155, 255);
        v.faint_bg_color = Color32::gray(245);
        v.extreme_bg_color = Color32::gray(255);
        v.text_edit_bg_color = Color32::gray(255);
        v.code_bg_color = Color32::gray(230);
        v.warn_fg_color = Color32::rgb(255, 100, 0);
        v.error_fg_color = Color32::rgb(255, 0, 0);
        v.window_fill = Color32::gray(248);
        v.window_stroke = {1.0f, Color32::gray(190)};
        v.panel_fill = Color32::gray(248);
        v.window_shadow = {{10.0f, 20.0f}, 15.0f, 0.0f, {0, 0, 0, 25}};
        v.popup_shadow = {{6.0f, 10.0f}, 8.0f, 0.0f, {0, 0, 0, 25}};
    }
    style.tooltip_delay = 0.5f;
    style.tooltip_only_when_still = true;
    return style;
}

Style dark_style() { return standard_style(true); }
Style light_style() { return standard_style(false); }

Style program_style(bool dark) {
    Style style = standard_style(dark);
    style.visuals.window_shadow = {};
    style.visuals.popup_shadow = {};
    style.visuals.selection.bg_fill = {kSelectionBlue.r, kSelectionBlue.g, kSelectionBlue.b, 89};
    style.visuals.selection.stroke.color = kSelectionBlue;
    style.tooltip_delay = 0.0f;
    style.tooltip_only_when_still = false;
    return style;
}

bool refresh_theme(Context& context, bool dark_mode) {
    const Visuals& v = context.style().visuals;
    if (v.dark_mode == dark_mode && v.selection.stroke.color == kSelectionBlue) return false;
    context.set_style(program_style(dark_mode));
    return true;
}

Color32 step_up(Color32 base, int k, bool dark) { return step(base, dark ? k : -k); }
Color32 step_down(Color32 base, int k, bool dark) { return step(base, dark ? -k : k); }

void themed_frame_style(Region& region, Color32 base) {
    const bool dark = region.dark_mode();
    Style style = region.style();
    Spacing& s = style.spacing;
    s.item_spacing = {8.0f, 6.0f};
    s.button_padding = {12.0f, 4.0f};
    s.interact_size.y = 24.0f;
    s.slider_rail_height = 4.0f;
    s.icon_width = 16.0f;
    s.icon_width_inner = 9.0f;
    s.icon_spacing = 6.0f;

    Visuals& v = style.visuals;
    v.slider_trailing_fill = true;
    v.text_edit_bg_color = step_down(base, 16, dark);
    v.extreme_bg_color = step_down(base, 8, dark);
    v.faint_bg_color = step_up(base, 6, dark);
    auto set = [&](WidgetVisuals& w, int fill, std::optional<int> outline) {
        w.weak_bg_fill = w.bg_fill = step_up(base, fill, dark);
        w.bg_stroke = outline ? Stroke{1.0f, step_up(base, *outline, dark)} : Stroke{0.0f, Color32::transparent()};
        w.corner_radius = CornerRadius::same(3.0f);
        w.expansion = 0.0f;
    };
    set(v.widgets.noninteractive, 10, 18);
    set(v.widgets.inactive, 16, std::nullopt);
    set(v.widgets.hovered, 26, 38);
    set(v.widgets.active, 34, 46);
    set(v.widgets.open, 26, 38);
    v.widgets.noninteractive.fg_stroke.color = dark ? Color32::gray(210) : Color32::gray(40);
    v.widgets.inactive.fg_stroke.color = dark ? Color32::gray(205) : Color32::gray(45);
    region.set_style(std::move(style));
}

void context_menu_style(Region& region) {
    Style style = region.style();
    style.spacing.item_spacing = {4.0f, 1.0f};
    style.spacing.button_padding = {4.0f, 1.0f};
    style.spacing.interact_size.y = 20.0f;
    style.spacing.combo_width = 108.0f;
    style.spacing.text_edit_width = 108.0f;
    style.text_styles.body = {FontFamily::Proportional, 12.0f};
    style.text_styles.button = {FontFamily::Proportional, 12.0f};
    region.set_style(std::move(style));
}

void context_menu_header(Region& region, std::string_view text, float width) {
    const Rect strip = region.allocate({width, 20.0f});
    const Visuals& v = region.style().visuals;
    const Color32 color = v.weak_text();
    const FontId font{FontFamily::Proportional, 11.0f};
    const std::string shown = elide_to_width(region.context(), text, font, std::max(width - 12.0f, 0.0f));
    const Painter& painter = region.painter();
    painter.text({strip.left() + 6.0f, strip.center().y}, Align2::left_center(), shown, font, color);
    painter.hline(strip.left(), strip.right(), strip.bottom(), {1.0f, v.widgets.noninteractive.bg_stroke.color});
}

void context_menu_separator(Region& region) {
    region.add_space(2.0f);
    const Rect strip = region.allocate({region.content_rect().width(), 1.0f});
    const Visuals& v = region.style().visuals;
    region.painter().hline(strip.left(), strip.right(), strip.center().y, {1.0f, v.widgets.noninteractive.bg_stroke.color});
    region.add_space(2.0f);
}

Color32 Visuals::weak_text() const {
    if (weak_text_color) return *weak_text_color;
    // Multiplying every channel of a premultiplied colour fades it; with the straight alpha the toolkit draws
    // with, that is the same colour at a lower alpha.
    const Color32 t = text_color();
    return {t.r, t.g, t.b, clamp_channel(static_cast<int>(std::lround(t.a * weak_text_factor)))};
}

const FontId& TextStyles::of(TextStyle style) const {
    switch (style) {
        case TextStyle::Small: return small;
        case TextStyle::Body: return body;
        case TextStyle::Monospace: return monospace;
        case TextStyle::Button: return button;
        case TextStyle::Heading: return heading;
    }
    return body;
}

}  // namespace vantric::ui::toolkit
