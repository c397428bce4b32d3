/*
 * Draws a button by hand over an invisible toolkit item. The item takes the space and the input
 * first, the response picks a state, the state picks the colours, and the rectangle and caption
 * are then added to the window's draw list. Size and colour rules sit in functions that take all
 * their inputs as arguments and read no toolkit state.
 */
#include "ui/dialogs/dialog_button.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

namespace vantric::ui::dialogs {
namespace {

constexpr float button_height = 24.0f;
constexpr Rgba8 white{255, 255, 255, 255};

// The hovered step caps each channel at 239 first, so a channel never passes 255.
Rgba8 lighter_by_16(Rgba8 c) {
    auto up = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::min<int>(v, 239) + 16); };
    return {up(c.r), up(c.g), up(c.b), 255};
}

Rgba8 style_colour(ImGuiCol which) { return unpacked(ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[which])); }

}  // namespace

ButtonColours dialog_button_colours(DialogButtonStyle style, bool selected, bool enabled, ButtonState state,
                                    bool dark, Rgba8 accent, Rgba8 widget_fill, Rgba8 widget_text) {
    ButtonColours colours;
    // The widget colours come in already chosen for the state, so this branch adds no shading of
    // its own. The other branch starts from one base colour and shades it here.
    if (style == DialogButtonStyle::Secondary && !selected) {
        colours = {widget_fill, widget_text};
    } else {
        Rgba8 base = style == DialogButtonStyle::Danger ? (dark ? Rgba8{196, 75, 75, 255} : Rgba8{180, 58, 58, 255})
                                                        : (dark ? accent : shifted(accent, -45));
        // Pressed darkens and hovered lightens; a disabled button keeps the plain base whatever
        // state is passed.
        if (enabled && state == ButtonState::Pressed) base = shifted(base, -16);
        if (enabled && state == ButtonState::Hovered) base = lighter_by_16(base);
        colours = {base, white};
    }
    // Alpha fades along with the colour: white text becomes 102 in all four channels.
    if (!enabled) colours = {scaled(colours.fill, 0.4f), scaled(colours.text, 0.4f)};
    return colours;
}

// A caption 40 wide needs 64 and is raised to a minimum of 72, but gets 50 if only 50 is
// available. The floor of 1 keeps the width above zero, which ImGui::InvisibleButton requires.
float dialog_button_width(float caption_width, float min_width, float available_width) {
    float width = caption_width + 24.0f;
    if (!std::isnan(min_width)) width = std::max(width, min_width);
    return std::min(width, std::max(available_width, 1.0f));
}

ButtonResponse dialog_button(const DialogButton& button) {
    const ImVec2 caption = ImGui::CalcTextSize(button.caption.c_str(), button.caption.c_str() + button.caption.size());
    const float width = dialog_button_width(caption.x, button.min_width, ImGui::GetContentRegionAvail().x);
    const ImVec2 size(width, button_height);

    // The caption is the only source of the id, so enabled buttons in one id scope need different
    // captions.
    ImGui::PushID(button.caption.c_str());
    // Read before the item is submitted, since that moves the cursor.
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    ButtonResponse response;
    if (button.enabled) {
        response.clicked = ImGui::InvisibleButton("##dialog_button", size);
        response.hovered = ImGui::IsItemHovered();
        // The mouse test leaves out keyboard activation. An active item stays active when the
        // pointer is dragged off it, so held can be true while hovered is false.
        response.held = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
        if (response.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    } else {
        // Takes the same space without an id, so disabling a button does not shift the row and
        // leaves the response all false.
        ImGui::Dummy(size);
    }
    ImGui::PopID();
    // A button scrolled out of view skips only the painting.
    if (!ImGui::IsItemVisible()) return response;

    const ButtonState state = response.held ? ButtonState::Pressed
                              : response.hovered ? ButtonState::Hovered
                                                 : ButtonState::Idle;
    const ImGuiCol fill_slot = state == ButtonState::Pressed   ? ImGuiCol_ButtonActive
                               : state == ButtonState::Hovered ? ImGuiCol_ButtonHovered
                                                               : ImGuiCol_Button;
    const ButtonColours colours =
        dialog_button_colours(button.style, button.selected, button.enabled, button.enabled ? state : ButtonState::Idle,
                              style_is_dark(), accent_colour(), style_colour(button.enabled ? fill_slot : ImGuiCol_Button),
                              style_colour(ImGuiCol_Text));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 bottom_right(top_left.x + size.x, top_left.y + size.y);
    draw->AddRectFilled(top_left, bottom_right, packed(colours.fill), 3.0f);
    if (!button.caption.empty()) {
        // Whole coordinates keep the glyphs sharp when the leftover space is odd.
        const ImVec2 at(std::floor(top_left.x + (size.x - caption.x) * 0.5f),
                        std::floor(top_left.y + (size.y - caption.y) * 0.5f));
        draw->AddText(at, packed(colours.text), button.caption.c_str(),
                      button.caption.c_str() + button.caption.size());
    }
    return response;
}

}  // namespace vantric::ui::dialogs
