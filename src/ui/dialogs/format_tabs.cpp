/*
 * Draws the shared pieces of the format dialogs straight into the current window, keeping no state
 * of its own beyond what the toolkit holds. A click on a format button travels up through the
 * category list to the column, which passes on only a real change of the bound value. The source
 * row takes its value width from the label column that the labelled rows share, so it lines up
 * with them. The four text styles differ only in the scale, colour and wrapping they hand to one
 * helper.
 */
#include "ui/dialogs/format_tabs.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "ui/dialogs/labelled_rows.h"

namespace vantric::ui::dialogs {
namespace {

const ImVec4 error_colour{255 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1.0f};
constexpr float tab_width = 220.0f;
constexpr float tab_height = 25.0f;

// The scale applies to the whole current window, so it goes back to 1.0 before returning,
// otherwise later widgets would inherit it. A wrap position of 0 wraps at the window's right
// content edge. The text is passed by its ends, so it needs no terminator and a '%' in it is
// printed as it is.
void scaled_text(std::string_view text, float scale, std::optional<ImVec4> colour, bool wrapped) {
    ImGui::SetWindowFontScale(scale);
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    if (wrapped) ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (wrapped) ImGui::PopTextWrapPos();
    if (colour) ImGui::PopStyleColor();
    ImGui::SetWindowFontScale(1.0f);
}

}  // namespace

bool import_export_format_tab(std::string_view caption, bool selected) {
    const std::string label(caption);
    if (selected) {
        // The accent replaces both the resting and the hovered colour, so the selected entry keeps
        // its look under the pointer. The two pushes must match the pop of 2 below.
        const ImVec4 accent = ImGui::GetStyleColorVec4(ImGuiCol_Header);
        ImGui::PushStyleColor(ImGuiCol_Button, accent);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, accent);
    }
    // With 300 points available the button is 300 wide; with 180 it stays at 220 and reaches past
    // the column.
    const float width = std::max(tab_width, ImGui::GetContentRegionAvail().x);
    const bool clicked = ImGui::Button(label.c_str(), ImVec2(width, tab_height));
    if (selected) ImGui::PopStyleColor(2);
    return clicked;
}

bool format_category_list(std::span<const FormatCategory> categories, std::uint8_t& current) {
    bool changed = false;
    for (const auto& category : categories) {
        // A closed header skips its entries for this frame; `current` keeps its value even when
        // the chosen entry is hidden.
        if (!ImGui::CollapsingHeader(category.caption.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) continue;
        for (const auto& entry : category.entries) {
            // Clicking the entry that is already chosen reports no change, so callers can reset
            // dependent options on true alone.
            if (import_export_format_tab(entry.caption, current == entry.value) && current != entry.value) {
                current = entry.value;
                changed = true;
            }
        }
    }
    return changed;
}

bool format_column(const char* id, std::span<const FormatCategory> categories, std::uint8_t& current, float width,
                   float height, float gap) {
    ImGui::BeginChild(id, ImVec2(width, height), false);
    const bool changed = format_category_list(categories, current);
    // EndChild is owed for every BeginChild, whatever that returned, and must come before
    // SameLine, which places the cursor beside the child as a whole.
    ImGui::EndChild();
    ImGui::SameLine(0.0f, gap);
    return changed;
}

bool source_chooser_row(std::string_view label, std::string_view help, std::string_view file_text) {
    const float height = ImGui::GetFrameHeight();
    const float available = ImGui::GetContentRegionAvail().x;
    // The caption width includes the help marker. Passing it on also enters this row in the shared
    // label column, so a long source label narrows the value column of its neighbours in the next
    // frame.
    const float caption = measure_label_text_width(label, true);
    const float value_width = labelled_row_value_width(caption);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    row_label_with_help(label, std::string(help), std::max(available - value_width, caption), height);

    // Right to left: the button at the right edge, the file text in the value column to its left.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float button_width =
        dialog_button_width(ImGui::CalcTextSize("Choose...").x, 3.8f * height, std::max(value_width, 1.0f));
    const float right = start.x + available;
    ImGui::SetCursorScreenPos(ImVec2(right - button_width, start.y));
    const bool clicked = dialog_button({"Choose...", 3.8f * height, true, false, DialogButtonStyle::Secondary}).clicked;

    // With 500 points available, a value width of 260, a 76-point button, spacing 8 and a
    // 150-point caption, the button starts at 424 and the box runs from 156 to 416. In a narrow
    // row the box gives up width before it covers the caption.
    const float box_right = right - button_width - spacing;
    const float box_left = std::max(start.x + caption, box_right - value_width);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRect(ImVec2(box_left, start.y), ImVec2(box_right, start.y + height), ImGui::GetColorU32(ImGuiCol_Border),
                  3.0f);
    // The 8 points keep the text 4 points clear of the border on either side.
    const std::string shown = elide_to_width(file_text, std::max(box_right - box_left - 8.0f, 0.0f));
    const ImVec2 size = ImGui::CalcTextSize(shown.c_str());
    draw->AddText(ImVec2(std::floor((box_left + box_right - size.x) * 0.5f), std::floor(start.y + (height - size.y) * 0.5f)),
                  ImGui::GetColorU32(ImGuiCol_Text), shown.c_str());
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + height + ImGui::GetStyle().ItemSpacing.y));
    // Moving the cursor alone does not enlarge the window's content; the empty item makes the new
    // position count.
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    return clicked;
}

std::optional<std::size_t> right_to_left_buttons(std::span<const DialogButton> buttons, float width) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 row = ImGui::GetCursorScreenPos();
    float right = row.x + width;
    std::optional<std::size_t> clicked;
    // In a 300-point row with spacing 8, buttons of 80 and 90 points start at 220 and 122. Each
    // width is worked out against the room still left, at least 1 point. The loop goes on after a
    // click so that the remaining buttons are still drawn.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const float w = dialog_button_width(ImGui::CalcTextSize(buttons[i].caption.c_str()).x, buttons[i].min_width,
                                            std::max(right - row.x, 1.0f));
        right -= w;
        ImGui::SetCursorScreenPos(ImVec2(right, row.y));
        if (dialog_button(buttons[i]).clicked && !clicked) clicked = i;
        right -= spacing;
    }
    return clicked;
}

// The ratio is 1.44, which brings a 12.5-point font to 18 points.
void heading_text(std::string_view text) { scaled_text(text, 18.0f / 12.5f, std::nullopt, false); }
void small_note(std::string_view text) { scaled_text(text, 0.85f, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled), true); }
void error_line(std::string_view text) { scaled_text(text, 1.0f, error_colour, true); }
void weak_line(std::string_view text) { scaled_text(text, 1.0f, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled), true); }

}  // namespace vantric::ui::dialogs
