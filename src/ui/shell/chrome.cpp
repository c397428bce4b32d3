#include "ui/shell/chrome.h"

#include <imgui.h>

#include <algorithm>

namespace vantric::ui::shell {
namespace {

std::uint8_t saturate(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

ImVec2 v2(float x, float y) { return ImVec2(x, y); }

// The chrome flag's keys in the storage that lives for the whole context. The frame number beside the flag
// makes a value stored in an earlier frame count as absent.
constexpr ImGuiID chrome_flag_key = 0x6368726fu;   // fixed ids, distinct from every hashed label's
constexpr ImGuiID chrome_frame_key = 0x6368726eu;

// The storage of the window that is current outside any Begin/End: the toolkit's implicit background window,
// which exists from the first new frame on and is never dropped.
ImGuiStorage* context_storage(ImGuiContext* context, ImGuiContext*& previous) {
    previous = ImGui::GetCurrentContext();
    if (context) ImGui::SetCurrentContext(context);
    if (!ImGui::GetCurrentContext()) return nullptr;
    return ImGui::GetStateStorage();
}

}  // namespace

Rgba8 step_colour(Rgba8 c, int by) { return {saturate(c.r + by), saturate(c.g + by), saturate(c.b + by), 255}; }

Rgba8 capped_raise(Rgba8 c, int cap, int by) {
    return {saturate(std::min<int>(c.r, cap) + by), saturate(std::min<int>(c.g, cap) + by),
            saturate(std::min<int>(c.b, cap) + by), 255};
}

std::uint32_t packed(Rgba8 c) { return IM_COL32(c.r, c.g, c.b, c.a); }

Rgba8 unpacked(std::uint32_t p) {
    return {static_cast<std::uint8_t>(p >> IM_COL32_R_SHIFT), static_cast<std::uint8_t>(p >> IM_COL32_G_SHIFT),
            static_cast<std::uint8_t>(p >> IM_COL32_B_SHIFT), static_cast<std::uint8_t>(p >> IM_COL32_A_SHIFT)};
}

ChromeColours chrome_colours(Rgba8 p, bool dark) {
    ChromeColours c;
    c.band = step_colour(p, dark ? -13 : -22);
    c.card_outline = dark ? capped_raise(p, 241, 14) : step_colour(p, -34);
    c.window_fill = step_colour(p, dark ? 8 : 7);
    c.window_outline = step_colour(p, dark ? 34 : -40);
    c.grip = step_colour(p, dark ? 48 : -80);
    c.grip_active = step_colour(p, dark ? 110 : -150);
    c.side_bar_darker = step_colour(p, dark ? -5 : -6);
    return c;
}

void stroke_rect_inside(ImDrawList& painter, const Rect& r, float radius, float width, Rgba8 colour) {
    const float h = width * 0.5f;
    const Rect s = r.shrunk(h);
    if (s.right < s.left || s.bottom < s.top) return;
    painter.AddRect(v2(s.left, s.top), v2(s.right, s.bottom), packed(colour), std::max(0.0f, radius - h), 0, width);
}

void stroke_rect_outside(ImDrawList& painter, const Rect& r, float radius, float width, Rgba8 colour) {
    const float h = width * 0.5f;
    const Rect g = r.shrunk(-h);
    painter.AddRect(v2(g.left, g.top), v2(g.right, g.bottom), packed(colour), radius + h, 0, width);
}

void paint_chrome_frame(ImDrawList& painter, Rgba8 base, bool dark, const Rect& r, float outer_radius) {
    const ChromeColours c = chrome_colours(base, dark);
    const Rect grown = r.shrunk(-3.0f);
    painter.AddRect(v2(grown.left, grown.top), v2(grown.right, grown.bottom), packed(c.band), outer_radius, 0, 5.0f);
    stroke_rect_outside(painter, r, 3.0f, 3.5f, c.band);
    stroke_rect_inside(painter, r, 3.0f, 1.0f, c.card_outline);
}

std::vector<Rect> gap_fill_rects(const Rect& screen, const Rect& scene) {
    const Rect candidates[] = {
        {screen.left, screen.top, screen.right, scene.top},
        {screen.left, scene.bottom, screen.right, screen.bottom},
        {screen.left, scene.top, scene.left, scene.bottom},
        {scene.right, scene.top, screen.right, scene.bottom},
    };
    std::vector<Rect> rects;
    for (const Rect& r : candidates)
        if (!r.empty()) rects.push_back(r);
    return rects;
}

std::array<std::array<float, 2>, 3> grip_dots(float ax, float ay, float bx, float by) {
    const float mx = (ax + bx) * 0.5f, my = (ay + by) * 0.5f;
    if (ax == bx) return {{{mx, my - 5.0f}, {mx, my}, {mx, my + 5.0f}}};
    return {{{mx - 5.0f, my}, {mx, my}, {mx + 5.0f, my}}};
}

bool chrome_edges_enabled(ImGuiContext* context) {
    ImGuiContext* previous = nullptr;
    ImGuiStorage* storage = context_storage(context, previous);
    bool enabled = true;
    if (storage && storage->GetInt(chrome_frame_key, -1) == ImGui::GetFrameCount())
        enabled = storage->GetBool(chrome_flag_key, true);
    ImGui::SetCurrentContext(previous);
    return enabled;
}

void set_chrome_edges_enabled(bool enabled, ImGuiContext* context) {
    ImGuiContext* previous = nullptr;
    if (ImGuiStorage* storage = context_storage(context, previous)) {
        storage->SetBool(chrome_flag_key, enabled);
        storage->SetInt(chrome_frame_key, ImGui::GetFrameCount());
    }
    ImGui::SetCurrentContext(previous);
}

}  // namespace vantric::ui::shell
