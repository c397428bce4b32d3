// The style of a layout region in the interface's own vocabulary: spacing, the text styles, and the visuals
// (dark flag, fills, text colours and the five widget states). A region's style is shared with its parent
// until the region changes it (copy on write); what a region changes applies to it and its children only.
// The toolkit maps it onto Dear ImGui's style while the region is open.
#pragma once

#include <optional>

#include "ui/toolkit/types.h"

namespace vantric::ui::toolkit {

// One state of a widget: fills, outline, text colour, rounding and how far it grows.
struct WidgetVisuals {
    Color32 weak_bg_fill;
    Color32 bg_fill;
    Stroke bg_stroke;  // the outline
    Stroke fg_stroke;  // the text and icon colour
    CornerRadius corner_radius = CornerRadius::same(2.0f);
    float expansion = 0.0f;
    friend bool operator==(const WidgetVisuals&, const WidgetVisuals&) = default;
};

struct Widgets {
    WidgetVisuals noninteractive;  // labels, frames, separators
    WidgetVisuals inactive;        // controls at rest
    WidgetVisuals hovered;
    WidgetVisuals active;  // pressed or dragged
    WidgetVisuals open;    // an open combo box or menu button
    friend bool operator==(const Widgets&, const Widgets&) = default;
};

struct Selection {
    Color32 bg_fill;
    Stroke stroke;
    friend bool operator==(const Selection&, const Selection&) = default;
};

struct Shadow {
    Vec2 offset;
    float blur = 0.0f;
    float spread = 0.0f;
    Color32 color = Color32::transparent();
    friend bool operator==(const Shadow&, const Shadow&) = default;
};

struct Visuals {
    bool dark_mode = true;
    std::optional<Color32> override_text_color;
    std::optional<Color32> weak_text_color;
    float weak_text_factor = 0.6f;  // weak text: the text colour with every channel multiplied by this
    Widgets widgets;
    Selection selection;
    Color32 hyperlink_color;
    Color32 faint_bg_color;    // striped rows
    Color32 extreme_bg_color;  // the most recessed background: scroll tracks, sunken areas
    Color32 text_edit_bg_color;
    Color32 code_bg_color;
    Color32 warn_fg_color;
    Color32 error_fg_color;
    Color32 window_fill;
    Stroke window_stroke;
    CornerRadius window_corner_radius = CornerRadius::same(6.0f);
    Shadow window_shadow;
    Shadow popup_shadow;
    CornerRadius menu_corner_radius = CornerRadius::same(6.0f);
    Color32 panel_fill;
    bool slider_trailing_fill = false;

    // The text colour of ordinary labels: the override when one is set, else the non-interactive text colour.
    Color32 text_color() const { return override_text_color.value_or(widgets.noninteractive.fg_stroke.color); }
    // The weak text colour: the explicit one when set, else the text colour scaled by the weak-text factor.
    Color32 weak_text() const;
    friend bool operator==(const Visuals&, const Visuals&) = default;
};

struct Spacing {
    Vec2 item_spacing{8.0f, 3.0f};
    Vec2 button_padding{4.0f, 1.0f};  // between a button's caption and its edge
    Margin window_margin = Margin::same(6.0f);
    Margin menu_margin = Margin::same(6.0f);
    float indent = 18.0f;
    Vec2 interact_size{40.0f, 18.0f};  // minimum width and the height of interactive controls
    float slider_width = 100.0f;
    float slider_rail_height = 8.0f;
    float combo_width = 100.0f;
    float text_edit_width = 280.0f;
    float icon_width = 14.0f;  // check box and radio
    float icon_width_inner = 8.0f;
    float icon_spacing = 4.0f;
    float tooltip_width = 500.0f;
    float scroll_bar_width = 10.0f;
    friend bool operator==(const Spacing&, const Spacing&) = default;
};

enum class TextStyle : std::uint8_t { Small, Body, Monospace, Button, Heading };

struct TextStyles {
    FontId small{FontFamily::Proportional, 9.0f};
    FontId body{FontFamily::Proportional, 12.5f};
    FontId monospace{FontFamily::Monospace, 12.0f};
    FontId button{FontFamily::Proportional, 12.5f};
    FontId heading{FontFamily::Proportional, 18.0f};
    const FontId& of(TextStyle style) const;
    friend bool operator==(const TextStyles&, const TextStyles&) = default;
};

struct Style {
    Spacing spacing;
    TextStyles text_styles;
    Visuals visuals;
    // Tooltips: shown after this many seconds of hovering, and only while the pointer rests when set.
    float tooltip_delay = 0.0f;
    bool tooltip_only_when_still = false;
    friend bool operator==(const Style&, const Style&) = default;
};

}  // namespace vantric::ui::toolkit
