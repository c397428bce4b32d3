/*
 * Builds the value part of a dialog row and passes the answer to "did a value change" back out
 * through the row. The side rows share one body, which centres a pair of buttons and maps the
 * clicked index onto a bool: index 0 is false, index 1 is true. The flag belongs to the caller and
 * is written during the call.
 */
#include "ui/dialogs/dialog_input_rows.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "ui/dialogs/dialog_button.h"

namespace vantric::ui::dialogs {
namespace {

RowResponse two_way_row(std::string_view caption, const std::optional<std::string>& hint, bool& flag,
                        std::string_view first, std::string_view second) {
    const float width = fixed_input_row_width();
    return dialog_input_row(caption, hint, width, [&](float value_width, float) {
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        // Centres two 100-wide buttons and the gap between them. With a spacing of 8 the value
        // part is 270 wide and the leading space is (270 - 208) / 2 = 31. In a narrower part the
        // space stops at 0 instead of going negative.
        const auto clicked = side_choice_button(std::max((value_width - 200.0f - spacing) * 0.5f, 0.0f), first, !flag,
                                                second, flag);
        // A click on the side already chosen reports no change, so the caller does not react to
        // it.
        if (!clicked || (*clicked == 1) == flag) return false;
        flag = *clicked == 1;
        return true;
    });
}

}  // namespace

float fixed_input_row_width() { return 210.0f + ImGui::GetStyle().ItemSpacing.x + 52.0f; }

RowResponse dialog_input_row(std::string_view caption, const std::optional<std::string>& hint, float value_width,
                             const std::function<bool(float, float)>& value_content) {
    return labelled_row(
        caption, hint, value_width, [](float width) { return width; },
        [&](float width, float height) {
            // The group makes everything the callback draws count as one item in the row's layout.
            ImGui::BeginGroup();
            const bool changed = value_content(width, height);
            ImGui::EndGroup();
            return changed;
        });
}

std::optional<int> side_choice_button(float leading_space, std::string_view first, bool first_selected,
                                      std::string_view second, bool second_selected) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // A leading space of 31.01 becomes 31.0; the vertical position is left alone.
    ImGui::SetCursorScreenPos(ImVec2(start.x + std::round(leading_space * 32.0f) / 32.0f, start.y));
    std::optional<int> clicked;
    // Both buttons are submitted in every call, whichever is clicked, so the layout stays the
    // same.
    if (dialog_button({std::string(first), 100.0f, true, first_selected, DialogButtonStyle::Secondary}).clicked) clicked = 0;
    ImGui::SameLine();
    if (dialog_button({std::string(second), 100.0f, true, second_selected, DialogButtonStyle::Secondary}).clicked)
        clicked = 1;
    return clicked;
}

RowResponse clip_keep_side_row(std::string_view caption, const std::optional<std::string>& hint, bool& keep_outside) {
    return two_way_row(caption, hint, keep_outside, "Keep inside", "Keep outside");
}

RowResponse trim_side_row(std::string_view caption, const std::optional<std::string>& hint, bool& trim_above) {
    return two_way_row(caption, hint, trim_above, "Trim below", "Trim above");
}

}  // namespace vantric::ui::dialogs
