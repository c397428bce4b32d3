/*
 * Draws wrapped text over a rounded fill whose height is known only after the text has been laid
 * out. The hint box merely picks the colour and margins and leaves the drawing to the framed
 * label.
 */
#include "ui/dialogs/hint_box.h"

#include <algorithm>

#include <imgui.h>

#include "ui/toolkit/region.h"

namespace vantric::ui::dialogs {

void framed_label(std::string_view text, std::uint32_t colour, float margin_x, float margin_y, float min_text_width) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float available = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // The text goes first on the upper channel, so that the fill behind it can take the text's height.
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(start.x + margin_x, start.y + margin_y));
    // With 300 points available and margins of 8, the text wraps at 284. The wrap position below
    // is in window coordinates, hence the cursor's window x and not its screen x.
    const float wrap = std::max(available - 2.0f * margin_x, 1.0f);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    const float bottom = ImGui::GetItemRectMax().y + margin_y;
    const float width = std::max(available, min_text_width + 2.0f * margin_x);
    // Channel 0 is merged beneath channel 1, so the fill lands behind text that was drawn before
    // it. The split must be merged before anything else draws in this window.
    draw->ChannelsSetCurrent(0);
    draw->AddRectFilled(start, ImVec2(start.x + width, bottom), ImGui::GetColorU32(ImGuiCol_TableRowBgAlt), 3.0f);
    draw->ChannelsMerge();
    // The cursor returns to the corner so that one item covers the whole box: the next widget
    // starts below it, and a hover test after the call sees the box and not just the text.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, bottom - start.y));
}

void hint_box(toolkit::Region& region, std::string_view text) {
    const auto& visuals = region.style().visuals;
    framed_label(text, visuals.override_text_color.value_or(visuals.weak_text()).packed(), 8.0f, 6.0f);
}

}  // namespace vantric::ui::dialogs
