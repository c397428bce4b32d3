#include "ui/dialogs/fitted_rows.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "ui/toolkit/context.h"
#include "ui/toolkit/region.h"

namespace vantric::ui::dialogs {

float dialog_rows_limit(float screen_height, float below) {
    // The title strip, the body's margins above and below, and 8 points to each edge of the work area.
    constexpr float window_chrome = 30.0f + 12.0f + 2.0f * 8.0f;
    return std::max(screen_height - window_chrome - below, 96.0f);
}

void rows_within_height(toolkit::Region& region, const char* id, float limit, const std::function<void()>& rows) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID(id);
    const float measured = storage->GetFloat(key, limit);
    const float item_width = ImGui::CalcItemWidth();
    ImGui::BeginChild(id, ImVec2(0.0f, std::min(measured, limit)), false);
    ImGui::PushItemWidth(item_width);
    rows();
    ImGui::PopItemWidth();
    // The cursor stands one item spacing below the last row, in the child's scrolled coordinates.
    const float now = std::ceil(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y);
    ImGui::EndChild();
    // A window that fits its content takes its size from the frame before, so a new height reaches the window
    // one frame after it reaches the rows: a change asks for two more frames, or a still window keeps the
    // height of the frame before (on opening, the whole limit).
    ImGui::PushID(id);
    const ImGuiID settle_key = ImGui::GetID("settle");
    ImGui::PopID();
    int settle = storage->GetInt(settle_key, 0);
    if (now != measured) {
        storage->SetFloat(key, now);
        settle = 2;
    }
    if (settle > 0) {
        storage->SetInt(settle_key, settle - 1);
        region.context().request_repaint();
    }
}

}  // namespace vantric::ui::dialogs
