/*
 * Reads colours from the live ImGui style on each call and does the 8-bit arithmetic the widgets
 * use to derive shades from them. Nothing is cached, so a theme change shows at the next call.
 */
#include "ui/dialogs/dialog_style.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

namespace vantric::ui::dialogs {
namespace {

// Clamps before narrowing: 250 + 16 gives 255, where a plain cast would wrap to 10.
std::uint8_t channel(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// GetColorU32 also applies the style's global alpha, which ColorConvertFloat4ToU32 does not, so
// text colours fade with the window.
Rgba8 frame_colour(ImGuiCol which) { return unpacked(ImGui::GetColorU32(ImGui::GetStyle().Colors[which])); }

}  // namespace

Rgba8 shifted(Rgba8 c, int delta) { return {channel(c.r + delta), channel(c.g + delta), channel(c.b + delta), 255}; }

Rgba8 scaled(Rgba8 c, float factor) {
    auto s = [factor](std::uint8_t v) { return channel(static_cast<int>(std::floor(v * factor + 0.5f))); };
    return {s(c.r), s(c.g), s(c.b), s(c.a)};
}

std::uint32_t packed(Rgba8 c) {
    return static_cast<std::uint32_t>(c.r) | static_cast<std::uint32_t>(c.g) << 8 |
           static_cast<std::uint32_t>(c.b) << 16 | static_cast<std::uint32_t>(c.a) << 24;
}

Rgba8 unpacked(std::uint32_t c) {
    return {static_cast<std::uint8_t>(c & 0xff), static_cast<std::uint8_t>(c >> 8 & 0xff),
            static_cast<std::uint8_t>(c >> 16 & 0xff), static_cast<std::uint8_t>(c >> 24 & 0xff)};
}

bool style_is_dark() {
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    // The comparison is strict, so a weighted sum of exactly 0.5 counts as light.
    return 0.2126f * bg.x + 0.7152f * bg.y + 0.0722f * bg.z < 0.5f;
}

Rgba8 panel_fill() {
    Rgba8 c = unpacked(ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_WindowBg]));
    // Forced opaque, so that a translucent window background does not carry over into colours
    // derived from it.
    c.a = 255;
    return c;
}

Rgba8 accent_colour() {
    Rgba8 c = unpacked(ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_NavHighlight]));
    c.a = 255;
    return c;
}

Rgba8 text_colour() { return frame_colour(ImGuiCol_Text); }
Rgba8 weak_text_colour() { return frame_colour(ImGuiCol_TextDisabled); }

}  // namespace vantric::ui::dialogs
