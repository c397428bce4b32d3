#include "ui/shell/frames.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

namespace vantric::ui::shell {
namespace {

ImU32 u32(Rgba8 c) { return packed(c); }

}  // namespace

ToolPanelColours tool_panel_colours(Rgba8 p, bool dark) {
    ToolPanelColours c;
    c.base = step_colour(p, dark ? 8 : 7);
    c.border = step_colour(p, dark ? 34 : -40);
    c.strip = dark ? capped_raise(c.base, 248, 7) : step_colour(c.base, -6);
    return c;
}

ToolPanelWindow ToolPanelWindow::make(std::string id, std::string title, const Rect& viewport) {
    ToolPanelWindow w;
    w.id = std::move(id);
    w.title = std::move(title);
    w.viewport = viewport;
    return w;
}

std::string truncate_with_ellipsis(ImFont* font, float size, const std::string& text, float max_width) {
    if (!font) font = ImGui::GetFont();
    const auto width = [&](const std::string& t) { return font->CalcTextSizeA(size, FLT_MAX, 0.0f, t.c_str()).x; };
    if (width(text) <= max_width) return text;
    static const std::string ellipsis = "\xE2\x80\xA6";
    std::string cut = text;
    while (!cut.empty()) {
        // Drop one whole UTF-8 character.
        std::size_t end = cut.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
        cut.erase(end);
        if (width(cut + ellipsis) <= max_width) break;
    }
    return cut + ellipsis;
}

void ToolPanelWindow::show(Rgba8 panel, bool dark, ImFont* bold_font, const std::function<void()>& content) const {
    const ToolPanelColours colours = tool_panel_colours(panel, dark);
    ImGui::SetNextWindowPos(ImVec2(viewport.left + offset_x, viewport.bottom - offset_y), ImGuiCond_Always,
                            ImVec2(0.0f, 1.0f));
    const float body_max = std::max(max_width, min_width);
    ImGui::SetNextWindowSizeConstraints(ImVec2(min_width, 0.0f), ImVec2(body_max, FLT_MAX));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 3.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, u32(colours.base));
    ImGui::PushStyleColor(ImGuiCol_Border, u32(colours.border));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoFocusOnAppearing;
    const bool visible = ImGui::Begin(id.c_str(), nullptr, flags);
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(4);
    if (visible) {
        const ImVec2 strip_min = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(min_width, 30.0f));
        // The content inside an invisible frame with margins 10, 10, 8, 8.
        ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + 10.0f, ImGui::GetCursorPosY() + 8.0f));
        ImGui::BeginGroup();
        if (content) content();
        ImGui::EndGroup();
        const ImVec2 group_max = ImGui::GetItemRectMax();
        ImGui::SetCursorScreenPos(ImVec2(group_max.x, group_max.y));
        ImGui::Dummy(ImVec2(10.0f, 8.0f));
        // The strip spans everything the body laid out, painted after the content it never overlaps.
        const float right = std::max({strip_min.x + min_width, group_max.x + 10.0f,
                                      ImGui::GetWindowPos().x + ImGui::GetWindowSize().x});
        ImDrawList* painter = ImGui::GetWindowDrawList();
        painter->AddRectFilled(strip_min, ImVec2(right, strip_min.y + 30.0f), u32(colours.strip), 3.0f,
                               ImDrawFlags_RoundCornersTop);
        ImFont* font = bold_font ? bold_font : ImGui::GetFont();
        constexpr float size = 13.0f;
        const std::string shown = truncate_with_ellipsis(font, size, title, right - strip_min.x - 20.0f);
        const ImU32 text = dark ? IM_COL32(210, 210, 210, 255) : IM_COL32(40, 40, 40, 255);
        painter->AddText(font, size, ImVec2(strip_min.x + 10.0f, strip_min.y + (30.0f - size) * 0.5f), text,
                         shown.c_str());
    }
    ImGui::End();
}

void context_menu_frame(const std::string& header, float width, const std::function<void()>& entries) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(4.0f, std::max(0.0f, (20.0f - ImGui::GetFontSize()) * 0.5f)));
    ImGui::BeginGroup();
    // Header: a strip `width` wide and 20 high, the text 6 points in, cut to width − 12, a rule along its bottom.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, 20.0f));
    ImDrawList* painter = ImGui::GetWindowDrawList();
    ImFont* font = ImGui::GetFont();
    constexpr float size = 11.0f;
    const ImVec4 text = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    const ImU32 weak = ImGui::ColorConvertFloat4ToU32(ImVec4(text.x, text.y, text.z, text.w * 0.6f));
    const std::string shown = truncate_with_ellipsis(font, size, header, width - 12.0f);
    painter->AddText(font, size, ImVec2(at.x + 6.0f, at.y + (20.0f - size) * 0.5f), weak, shown.c_str());
    painter->AddLine(ImVec2(at.x, at.y + 19.5f), ImVec2(at.x + width, at.y + 19.5f),
                     ImGui::GetColorU32(ImGuiCol_Border), 1.0f);
    // Entries inside margins of 6, 6, 4, 4, the body fixed at `width`.
    ImGui::SetCursorScreenPos(ImVec2(at.x + 6.0f, at.y + 20.0f + 4.0f));
    ImGui::PushItemWidth(width - 12.0f);
    ImGui::BeginGroup();
    if (entries) entries();
    ImGui::EndGroup();
    ImGui::PopItemWidth();
    const float bottom = ImGui::GetItemRectMax().y;
    ImGui::SetCursorScreenPos(ImVec2(at.x, bottom));
    ImGui::Dummy(ImVec2(width, 4.0f));
    ImGui::EndGroup();
    ImGui::PopStyleVar(2);
}

std::string context_menu_title(const std::vector<SelectionLabel>& labels) {
    if (labels.empty()) return "Properties";
    SelectionLabel running = labels.front();
    for (std::size_t i = 1; i < labels.size(); ++i) {
        const auto& next = labels[i];
        if (next.label == running.label) continue;
        if (next.design_object && running.design_object) {
            running.label = "Object";
            continue;
        }
        return "Properties";
    }
    return running.label + " Properties";
}

bool start_screen_tile(const char* id, void* icon, const std::string& label) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size(190.0f, 22.0f);
    const bool clicked = ImGui::InvisibleButton(id, size);
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + size.x, at.y + size.y);
    if (hovered) painter->AddRectFilled(at, end, ImGui::GetColorU32(ImGuiCol_ButtonHovered), 2.0f);
    const float centre_y = at.y + size.y * 0.5f;
    if (icon)
        painter->AddImage(static_cast<ImTextureID>(icon), ImVec2(at.x + 2.0f, centre_y - 11.0f),
                          ImVec2(at.x + 24.0f, centre_y + 11.0f));
    constexpr float text_size = 13.0f;
    painter->AddText(ImGui::GetFont(), text_size, ImVec2(at.x + 30.0f, centre_y - text_size * 0.5f),
                     ImGui::GetColorU32(ImGuiCol_Text), label.c_str());
    return clicked;
}

}  // namespace vantric::ui::shell
