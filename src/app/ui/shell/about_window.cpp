/*
 * Draws the About window's body afresh on each call: about_dialog_body settles the width, and
 * about_contents then lays out the blocks from top to bottom at that width. Most of the drawing
 * helpers paint through the window's draw list, which does not move ImGui's cursor, so they also
 * reserve the painted area with an item; the cursor is what carries the position from one block to
 * the next. Nothing is kept here between calls. The results leave through the caller's about_open
 * flag and through the frame actions that open_link runs.
 */
#include "app/ui/shell/about_window.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "app/commands/frame_actions.h"
#include "app/version.h"
#include "ui/icons/icon_buttons.h"
#include "ui/toolkit/context.h"

namespace vantric::app::ui::shell {
namespace {

// A link of the window: the page opens in the browser at once, and the window stays open.
void open_link(App& app, std::string_view address) {
    // The payload gets an owning string built from the view, so it does not lean on the storage
    // behind `address`.
    commands::run_frame_action(app, {commands::FrameActionKind::OpenWebAddress,
                                     commands::frame_payload::Address{std::string(address)}});
}

namespace toolkit = vantric::ui::toolkit;
namespace icons = vantric::ui::icons;

// Lengths here are in points, not pixels. A wider window leaves the space beyond 440 empty; a
// narrower one makes the texts wrap sooner.
constexpr float body_max_width = 440.0f;
constexpr float logo_size = 52.0f;
// Shared by a button's hit area, its fill and the row reserved for the three buttons, so one
// change keeps them in step.
constexpr float button_height = 24.0f;
constexpr float button_min_width = 72.0f;

constexpr std::string_view tagline = "A free open-source mine design application.";
constexpr std::string_view copyright = "Copyright © 2026 the Vantric developers";
// Only the "\n\n" breaks the text into paragraphs. The literals are joined without a separator, so
// each piece that runs on needs its own trailing space.
constexpr std::string_view licence_notice =
    "Vantric is free software: you can redistribute it and/or modify it under the terms of the GNU General "
    "Public License as published by the Free Software Foundation, either version 3 of the License, or (at "
    "your option) any later version.\n\n"
    "Vantric is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without even the "
    "implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the GNU General Public "
    "License for more details.";
constexpr std::string_view licence_link = "Read the full licence \u2197";
constexpr std::string_view disclaimer =
    "OMF (Open Mining Format) is a data exchange format developed by the Global Mining Guidelines Group. "
    "Vantric reads and writes OMF files but is not affiliated with, endorsed by, or certified by GMG.";

// Both views point at string literals, which live as long as the program, so the table owns
// nothing and can be constexpr.
struct Credit {
    std::string_view name;
    std::string_view licence;
};
// The interface font, the format the projects are kept in, and the libraries the program is built on, each
// with the licence it is under.
constexpr Credit credits[] = {
    {"Open Sans", "Apache License 2.0"},
    {"Open Mining Format 2, \u00a9 2023 Global Mining Guidelines Group", "MIT License"},
    {"Dear ImGui, fmt, toml++, JSON for Modern C++, oneTBB and the Vulkan loader", "MIT / Apache-2.0"},
    {"SDL2, zlib, libpng, FreeType, HarfBuzz, cairo, librsvg, libcurl, libtiff, CGAL and the other system "
     "libraries", "their own free licences (zlib, LGPL, GPL and others)"},
};

ImU32 packed(toolkit::Color32 c) { return c.packed(); }

// Paints text at the cursor, then advances the layout by the measured extent. A wrap_width of 0
// means no wrapping. Measurement and painting must get the same font, size and wrap width, or the
// reserved height would not match the lines drawn and the next block would overlap them or leave a
// gap.
void text_in(ImFont* font, float size, ImU32 colour, std::string_view text, float wrap_width) {
    ImGui::PushFont(font);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 extent =
        font->CalcTextSizeA(size, FLT_MAX, wrap_width, text.data(), text.data() + text.size(), nullptr);
    list->AddText(font, size, at, colour, text.data(), text.data() + text.size(), wrap_width);
    // An empty text measures 0 wide; the floor keeps the item at least 1 point wide.
    ImGui::Dummy(ImVec2(std::max(extent.x, 1.0f), extent.y));
    ImGui::PopFont();
}

// A small heading in the weak text colour with a thin rule from its end to the body's right edge.
void section_heading(toolkit::Context& ui, std::string_view title, float width) {
    const toolkit::FontId font_id = ui.style().text_styles.small;
    ImFont* font = ui.font(font_id);
    // Two points above the small style. The measurement below must use this size and not
    // font_id.size, or the rule would start inside the title.
    const float size = font_id.size + 2.0f;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, title.data(), title.data() + title.size());
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddText(font, size, at, ImGui::GetColorU32(ImGuiCol_TextDisabled), title.data(), title.data() + title.size());
    // The rule's height is the middle of the text, moved to a half point so that a 1-point line
    // fills one row instead of straddling two: at.y 100 with a 15-point text gives round(107.5) +
    // 0.5 = 108.5.
    const float y = std::round(at.y + extent.y * 0.5f) + 0.5f;
    // A title that reaches the right edge leaves no room for the rule, and without this test the
    // line would run backwards over the text.
    if (at.x + extent.x + 6.0f < at.x + width)
        list->AddLine(ImVec2(at.x + extent.x + 6.0f, y), ImVec2(at.x + width, y), ImGui::GetColorU32(ImGuiCol_Border));
    ImGui::Dummy(ImVec2(width, extent.y));
}

// A separator across the body's width.
void rule(float width) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + 0.5f), ImVec2(at.x + width, at.y + 0.5f),
                                        ImGui::GetColorU32(ImGuiCol_Border));
    // One point high, so the line drawn at +0.5 lies in the middle of the reserved item.
    ImGui::Dummy(ImVec2(width, 1.0f));
}

// Moves the cursor down by `amount`. ImGui adds ItemSpacing.y after the Dummy, so that part is
// taken off first: with a spacing of 3, space(10) reserves 7 and the cursor moves 10. An amount
// below the spacing reserves 0 and still moves by the spacing.
void space(float amount) { ImGui::Dummy(ImVec2(0.0f, std::max(amount - ImGui::GetStyle().ItemSpacing.y, 0.0f))); }

// The 52 × 52 logo, or a placeholder frame when it cannot be drawn.
void logo(toolkit::Context& ui) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The texture is requested in physical pixels so that it stays sharp on a scaled display: 52
    // points at 1.5 pixels per point ask for 78.
    const auto pixels = static_cast<std::uint32_t>(std::lround(logo_size * ui.pixels_per_point()));
    auto texture = icons::icon_textures(ui).texture(icons::logo_source(), std::max<std::uint32_t>(pixels, 1));
    if (texture) {
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*texture)), ImVec2(logo_size, logo_size));
    } else {
        // Takes the same room as the image, so the header beside it stays put when there is no
        // texture. The frame is drawn from `at`, read earlier because the Dummy moves the cursor.
        ImGui::Dummy(ImVec2(logo_size, logo_size));
        ImGui::GetWindowDrawList()->AddRect(at, ImVec2(at.x + logo_size, at.y + logo_size),
                                            ImGui::GetColorU32(ImGuiCol_Border), 3.0f);
    }
}

void about_header(toolkit::Context& ui, float wrap) {
    const auto& styles = ui.style().text_styles;
    // The group keeps the three lines to the right of the logo: inside it a new line starts at the
    // group's left edge, while without it the second line would return to the window's margin.
    ImGui::BeginGroup();
    // The formatted title is a temporary that lives until text_in returns, which is long enough
    // because AddText turns the characters into vertices at once.
    text_in(ui.font(styles.heading), styles.heading.size, ImGui::GetColorU32(ImGuiCol_Text),
            fmt::format("{} {}", kProductName, kVersion), 0.0f);
    text_in(ui.font(styles.body), styles.body.size, ImGui::GetColorU32(ImGuiCol_Text), tagline, wrap);
    text_in(ui.font(styles.body), styles.body.size, ImGui::GetColorU32(ImGuiCol_TextDisabled), copyright, wrap);
    ImGui::EndGroup();
}

// A link in the hyperlink colour, underlined while hovered; true when clicked.
bool hyperlink(toolkit::Context& ui, std::string_view text) {
    const toolkit::FontId font_id = ui.style().text_styles.body;
    ImFont* font = ui.font(font_id);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 extent = font->CalcTextSizeA(font_id.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    // Provides the hit area and moves the cursor; the text is painted over it from the saved
    // position. ImGui asserts on a zero-sized invisible button, hence the floor of 1. The id is
    // fixed, so another link in the same window would need a different one.
    const bool clicked = ImGui::InvisibleButton("##licence_link", ImVec2(std::max(extent.x, 1.0f), extent.y));
    const bool hovered = ImGui::IsItemHovered();
    const ImU32 colour = packed(ui.style().visuals.hyperlink_color);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddText(font, font_id.size, at, colour, text.data(), text.data() + text.size());
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        list->AddLine(ImVec2(at.x, at.y + extent.y - 1.0f), ImVec2(at.x + extent.x, at.y + extent.y - 1.0f), colour);
    }
    return clicked;
}

enum class ButtonLook : std::uint8_t { Primary, Secondary };

// Called both to draw a button and to place it, since a row built from the right needs each width
// beforehand. The caption gets 12 points on either side, with a floor of 72: a 40-point text gives
// 72, a 60-point one 84.
float button_width(toolkit::Context& ui, std::string_view caption) {
    const toolkit::FontId font_id = ui.style().text_styles.button;
    const float text = ui.font(font_id)->CalcTextSizeA(font_id.size, FLT_MAX, 0.0f, caption.data(),
                                                       caption.data() + caption.size()).x;
    return std::max(button_min_width, text + 24.0f);
}

// A 24-point dialog button whose top-left corner is placed at `at`: the accent fill with white text for the
// main action, the theme's widget colours otherwise; lighter while hovered, darker while pressed.
bool dialog_button(toolkit::Context& ui, const char* id, std::string_view caption, ButtonLook look, ImVec2 at) {
    const float width = button_width(ui, caption);
    ImGui::SetCursorScreenPos(at);
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(width, button_height));
    // Both queries refer to the last item, so they must directly follow the InvisibleButton.
    const bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
    const toolkit::Visuals& visuals = ui.style().visuals;
    toolkit::Color32 fill, text;
    if (look == ButtonLook::Primary) {
        fill = visuals.selection.bg_fill;
        // On a light theme the fill is darkened for contrast with the white caption: a channel of
        // 144 becomes 99, and one of 30 stops at 0.
        if (!visuals.dark_mode)
            for (std::uint8_t* c : {&fill.r, &fill.g, &fill.b}) *c = static_cast<std::uint8_t>(std::max(*c - 45, 0));
        // Held is tested first because a pressed button is usually hovered as well. The sum is
        // made in int and clamped, so 250 + 16 stays at 255 instead of wrapping to 10.
        const int step = held ? -16 : hovered ? 16 : 0;
        for (std::uint8_t* c : {&fill.r, &fill.g, &fill.b})
            *c = static_cast<std::uint8_t>(std::clamp(*c + step, 0, 255));
        // Makes the button opaque even if the theme's selection colour is translucent.
        fill.a = 255;
        text = toolkit::Color32::gray(255);
    } else {
        const toolkit::WidgetVisuals& state =
            held ? visuals.widgets.active : hovered ? visuals.widgets.hovered : visuals.widgets.inactive;
        fill = state.bg_fill;
        text = state.fg_stroke.color;
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(at, ImVec2(at.x + width, at.y + button_height), packed(fill), 3.0f);
    const toolkit::FontId font_id = ui.style().text_styles.button;
    ImFont* font = ui.font(font_id);
    const ImVec2 extent = font->CalcTextSizeA(font_id.size, FLT_MAX, 0.0f, caption.data(), caption.data() + caption.size());
    list->AddText(font, font_id.size,
                  ImVec2(std::round(at.x + (width - extent.x) * 0.5f), std::round(at.y + (button_height - extent.y) * 0.5f)),
                  packed(text), caption.data(), caption.data() + caption.size());
    return clicked;
}

// "Close" rightmost, then "Source Code", then "Website", laid out from the right edge of the body.
void about_link_buttons(toolkit::Context& ui, bool& about_open, App& app, float width) {
    // Both keys are asked for, so that each press is taken whichever of them came.
    const bool enter = ui.consume_enter();
    const bool escape = ui.consume_escape();
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float right = row.x + width;

    // After each subtraction `right` is the left edge of the button about to be drawn: from row.x
    // + 440, a 72-point "Close" starts at row.x + 368. The next step takes off the spacing and the
    // next button's own width.
    right -= button_width(ui, "Close");
    const bool close = dialog_button(ui, "##about_close", "Close", ButtonLook::Primary, ImVec2(right, row.y));
    right -= spacing + button_width(ui, "Source Code");
    const bool source = dialog_button(ui, "##about_source", "Source Code", ButtonLook::Secondary, ImVec2(right, row.y));
    right -= spacing + button_width(ui, "Website");
    const bool website = dialog_button(ui, "##about_website", "Website", ButtonLook::Secondary, ImVec2(right, row.y));
    // Placing the buttons moved the cursor about, so it returns to the row's start and a single
    // item covers the whole row for the layout.
    ImGui::SetCursorScreenPos(row);
    ImGui::Dummy(ImVec2(width, button_height));

    if (close || enter || escape) about_open = false;
    if (source) open_link(app, about_source_address);
    if (website) open_link(app, about_website_address);
}

// Expects a width of at least 1, which both calls ensure: a wrap width of 0 would turn wrapping
// off.
void about_contents(toolkit::Context& ui, bool& about_open, App& app, float width) {
    const auto& styles = ui.style().text_styles;
    logo(ui);
    ImGui::SameLine(0.0f, 4.0f);
    // What remains beside the logo and the 4-point gap: 440 − 52 − 4 = 384.
    about_header(ui, std::max(width - logo_size - 4.0f, 1.0f));

    space(10.0f);
    rule(width);
    space(6.0f);

    text_in(ui.font(styles.small), styles.small.size, ImGui::GetColorU32(ImGuiCol_Text), licence_notice, width);
    space(4.0f);
    if (hyperlink(ui, licence_link)) open_link(app, about_licence_address);

    space(6.0f);
    section_heading(ui, "Third-party components", width);
    for (const Credit& credit : credits)
        text_in(ui.font(styles.small), styles.small.size, ImGui::GetColorU32(ImGuiCol_Text),
                fmt::format("\u2022 {} \u2014 {}", credit.name, credit.licence), width);

    space(10.0f);
    rule(width);
    space(6.0f);
    text_in(ui.font(styles.small), styles.small.size, ImGui::GetColorU32(ImGuiCol_TextDisabled), disclaimer, width);
    space(12.0f);
    about_link_buttons(ui, about_open, app, width);
}

}  // namespace

void about_dialog_body(toolkit::Context& ui, const AboutWindowFrame& frame, bool& about_open, App& app) {
    float width = std::min(ImGui::GetContentRegionAvail().x, body_max_width);
    if (frame.fixed_size) {
        // The binding follows the array's order. A 400-point window with side margins of 14 leaves
        // 372; a 300-point height with a title strip and margins of 12 leaves 300 − 30 − 24 = 246.
        const auto& [left, right, top, bottom] = frame.margins;
        width = std::min((*frame.fixed_size)[0] - (left + right), body_max_width);
        const float height =
            std::max((*frame.fixed_size)[1] - (frame.title_bar ? 30.0f : 0.0f) - (top + bottom), 0.0f);
        // The body's contents are clipped to the fixed size; a height of 0 shows nothing of them.
        ImGui::BeginChild("##about_body", ImVec2(std::max(width, 1.0f), std::max(height, 1.0f)), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        // The child above is given at least 1 point because ImGui reads a size of 0 as "use the
        // space left", so the real height is tested here. When the contents are skipped, Enter and
        // Escape are not consumed either.
        if (height > 0.0f) about_contents(ui, about_open, app, std::max(width, 1.0f));
        // ImGui wants EndChild after every BeginChild, whatever that returned.
        ImGui::EndChild();
        return;
    }
    // Without a fixed size the body takes the window's width up to 440 points; long texts wrap there.
    width = std::max(width < 1.0f ? body_max_width : width, 1.0f);
    // A window that sizes itself to its content would otherwise widen by its margin each frame until it
    // reaches its limit, and a window drawn only on events would stop short with the body over its margin.
    if (frame.body_width) width = std::max(std::min(*frame.body_width, body_max_width), 1.0f);
    // The width now lies between 1 and 440: an available width under 1 became 440, and body_width,
    // when set, took precedence over both.
    about_contents(ui, about_open, app, width);
}

}  // namespace vantric::app::ui::shell
