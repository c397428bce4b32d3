#include "ui/dialogs/dialog_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <imgui.h>

#include "ui/dialogs/labelled_rows.h"

namespace vantric::ui::dialogs {
namespace {

constexpr float strip_height = 30.0f;
constexpr float title_font_size = 13.0f;

ImVec2 title_text_size(std::string_view title) {
    return ImGui::GetFont()->CalcTextSizeA(title_font_size, std::numeric_limits<float>::max(), 0.0f, title.data(),
                                           title.data() + title.size());
}

}  // namespace

DialogFrameColours dialog_frame_colours(Rgba8 panel, bool dark) {
    const Rgba8 base = shifted(panel, dark ? 8 : 7);
    return {base, shifted(panel, dark ? 34 : -40), shifted(base, dark ? 7 : -6)};
}

std::string DialogWindow::window_name() const { return "###dragable_menu" + title; }

void paint_window_title(std::string_view title, const StripRect& strip, bool closable) {
    const float wrap = std::max(strip.right - strip.left - 10.0f - (closable ? 30.0f : 10.0f), 0.0f);
    const std::string shown = elide_to_width(title, wrap, title_font_size);
    if (shown.empty()) return;
    const ImVec2 size = title_text_size(shown);
    const float top = (strip.top + strip.bottom) * 0.5f - size.y * 0.5f;
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), title_font_size, ImVec2(strip.left + 10.0f, top),
                                        packed(text_colour()), shown.data(), shown.data() + shown.size());
}

void dialog_title_bar(std::string_view title, const StripRect& strip, Rgba8 base, bool closable,
                      bool& close_requested) {
    const bool dark = style_is_dark();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(ImVec2(strip.left, strip.top), ImVec2(strip.right, strip.bottom),
                        packed(shifted(base, dark ? 7 : -6)), 3.0f, ImDrawFlags_RoundCornersTop);
    paint_window_title(title, strip, closable);
    if (!closable) return;

    const ImVec2 centre(strip.right - 15.0f, (strip.top + strip.bottom) * 0.5f);
    const ImVec2 square_min(centre.x - 10.0f, centre.y - 10.0f), square_max(centre.x + 10.0f, centre.y + 10.0f);
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(square_min);
    const bool clicked = ImGui::InvisibleButton("##close", ImVec2(20.0f, 20.0f), ImGuiButtonFlags_MouseButtonLeft);
    const bool hovered = ImGui::IsItemHovered();
    ImGui::SetCursorScreenPos(cursor);

    Rgba8 cross = weak_text_colour();
    if (hovered) {
        draw->AddRectFilled(square_min, square_max, packed(shifted(base, dark ? 26 : -26)), 3.0f);
        cross = text_colour();
    }
    const ImVec2 a(square_min.x + 6.0f, square_min.y + 6.0f), b(square_max.x - 6.0f, square_max.y - 6.0f);
    draw->AddLine(a, b, packed(cross), 1.3f);
    draw->AddLine(ImVec2(b.x, a.y), ImVec2(a.x, b.y), packed(cross), 1.3f);
    if (clicked) close_requested = true;
}

bool DialogWindow::show(const std::function<void(const DialogBodyLimits&)>& body) const {
    if (open && !*open) return false;
    const DialogFrameColours colours = dialog_frame_colours(panel_fill(), style_is_dark());
    const float margin_left = margins[0], margin_right = margins[1], margin_top = margins[2],
                margin_bottom = margins[3];
    const float limit = std::max(max_width, min_width);
    const float strip_width =
        title_bar ? std::max(min_width, title_text_size(title).x + 10.0f + (closable ? 30.0f : 10.0f)) : 0.0f;

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(std::round(viewport->GetCenter().x * 32.0f) / 32.0f,
                                   std::round(viewport->GetCenter().y * 32.0f) / 32.0f),
                            ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                             ImGuiWindowFlags_NoScrollWithMouse;
    DialogBodyLimits limits{min_width, limit};
    if (fixed_size) {
        ImGui::SetNextWindowSize(ImVec2((*fixed_size)[0], (*fixed_size)[1]));
        const float body_width = std::max((*fixed_size)[0] - margin_left - margin_right, 0.0f);
        limits = {body_width, body_width};
    } else {
        flags |= ImGuiWindowFlags_AlwaysAutoResize;
        ImGui::SetNextWindowSizeConstraints(
            ImVec2(min_width + margin_left + margin_right, 0.0f),
            ImVec2(std::max(limit + margin_left + margin_right, strip_width), std::numeric_limits<float>::max()));
    }

    ImGui::PushStyleColor(ImGuiCol_WindowBg, packed(colours.base));
    ImGui::PushStyleColor(ImGuiCol_Border, packed(colours.border));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 3.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    const std::string name = window_name();
    const bool visible = ImGui::Begin(name.c_str(), nullptr, flags);
    ImGui::PopStyleVar(4);
    ImGui::PopStyleColor(2);

    bool close_clicked = false;
    if (visible) {
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        if (title_bar) ImGui::Dummy(ImVec2(strip_width, strip_height));
        const float body_top = ImGui::GetCursorScreenPos().y + margin_top;
        ImGui::SetCursorScreenPos(ImVec2(origin.x + margin_left, body_top));
        ImGui::BeginGroup();
        if (limits.min_width > 0.0f) ImGui::Dummy(ImVec2(limits.min_width, 0.0f));
        // The wrap position is in window coordinates.
        ImGui::PushTextWrapPos(ImGui::GetCursorPos().x + limits.max_width);
        body(limits);
        ImGui::PopTextWrapPos();
        ImGui::EndGroup();
        const ImVec2 body_max = ImGui::GetItemRectMax();
        ImGui::SetCursorScreenPos(body_max);
        ImGui::Dummy(ImVec2(margin_right, margin_bottom));

        if (title_bar) {
            const float right = std::max(origin.x + strip_width, body_max.x + margin_right);
            dialog_title_bar(title, StripRect{origin.x, origin.y, right, origin.y + strip_height}, colours.base,
                             closable, close_clicked);
        }
    }
    ImGui::End();
    if (close_clicked && open) *open = false;
    return close_clicked;
}

}  // namespace vantric::ui::dialogs
