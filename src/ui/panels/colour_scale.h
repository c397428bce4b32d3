// Colour arithmetic of the panels' looks, on the toolkit's straight-alpha 8-bit colours.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ui/toolkit/types.h"

namespace vantric::ui::panels {

// A value rounded and clamped to 0..255.
inline std::uint8_t channel(float value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// The colour with all four channels of its premultiplied form multiplied by `factor` (clamped to 255), handed
// back with straight alpha: below 1 an opaque colour keeps its hue and loses opacity, above 1 it brightens.
inline toolkit::Color32 scale_premultiplied(toolkit::Color32 c, float factor) {
    const float a = float(c.a) / 255.0f;
    const float alpha = std::clamp(float(c.a) * factor, 0.0f, 255.0f);
    if (alpha <= 0.0f) return toolkit::Color32::transparent();
    const auto un = [&](std::uint8_t v) { return channel(std::min(float(v) * a * factor, 255.0f) * 255.0f / alpha); };
    return {un(c.r), un(c.g), un(c.b), channel(alpha)};
}

}  // namespace vantric::ui::panels
