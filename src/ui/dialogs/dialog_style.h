// The few theme facts the dialog widgets derive their colours from: whether the style is dark, the panel
// fill and the accent, all read from the current toolkit style. Colours here are 8-bit sRGB with alpha.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <cstdint>

namespace vantric::ui::dialogs {

struct Rgba8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend constexpr bool operator==(Rgba8, Rgba8) = default;
};

// Red, green and blue moved by `delta` each (saturating at 0 and 255); alpha 255.
Rgba8 shifted(Rgba8 colour, int delta);
// Every channel, alpha included, multiplied by `factor` and rounded to nearest (the faded look).
Rgba8 scaled(Rgba8 colour, float factor);
// ImGui's packing (red in the low byte).
std::uint32_t packed(Rgba8 colour);
Rgba8 unpacked(std::uint32_t colour);

// A dark style is one whose window fill is darker than mid grey.
bool style_is_dark();
// The panel fill of the theme: the toolkit's window background.
Rgba8 panel_fill();
// The accent colour of selected items.
Rgba8 accent_colour();
// The style's text colour and its weak (disabled) text colour.
Rgba8 text_colour();
Rgba8 weak_text_colour();

}  // namespace vantric::ui::dialogs
