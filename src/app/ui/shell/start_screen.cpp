#include "app/ui/shell/start_screen.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "app/release_check.h"
#include "app/version.h"
#include "ui/shell/chrome.h"
#include "ui/shell/frames.h"

namespace vantric::app::ui::shell {
namespace {

using commands::Command;
using commands::CommandKind;
namespace vs = vantric::ui::shell;

constexpr float screen_width = 500.0f;
constexpr float screen_height = 350.0f;
constexpr float column_width = 190.0f;

ImU32 weak_text() {
    const ImVec4 t = ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
    return ImGui::ColorConvertFloat4ToU32(t);
}

// A 12-point caption in the weak text colour, as wide as the column.
void column_caption(const char* caption) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    constexpr float size = 12.0f;
    ImGui::Dummy(ImVec2(column_width, size + 2.0f));
    ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), size, at, weak_text(), caption);
}

void start_project_buttons(const StartScreenInput& in, std::vector<Command>& commands) {
    ImGui::BeginGroup();
    column_caption("Project");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 4.0f));
    if (vs::start_screen_tile("start_new_project", in.icons.create_project, "New project"))
        commands.emplace_back(CommandKind::CreateProject);
    if (vs::start_screen_tile("start_load_project", in.icons.open_project, "Load project"))
        commands.emplace_back(CommandKind::OpenProject);
    ImGui::PopStyleVar();
    ImGui::EndGroup();
}

void start_application_buttons(const StartScreenInput& in, std::vector<Command>& commands,
                               StartScreenOutcome& outcome) {
    ImGui::BeginGroup();
    column_caption("Application");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 4.0f));
    if (vs::start_screen_tile("start_website", in.icons.open_website, "Website")) outcome.web_address = vendor_web_site();
    const bool close = vs::start_screen_tile("start_close", in.icons.close_project, "Close");
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    if (close || in.escape_pressed) {
        commands.emplace_back(CommandKind::DismissStartScreen);
        outcome.escape_taken = !close && in.escape_pressed;
    }
}

void start_screen_actions(const StartScreenInput& in, std::vector<Command>& commands, StartScreenOutcome& outcome) {
    ImGui::Dummy(ImVec2(30.0f, 1.0f));
    ImGui::SameLine(0.0f, 0.0f);
    start_project_buttons(in, commands);
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::Dummy(ImVec2(60.0f, 1.0f));
    ImGui::SameLine(0.0f, 0.0f);
    start_application_buttons(in, commands, outcome);
}

// The footer's row: the copyright line on the left and "Vantric: 0.3.0" at the right end.
void start_screen_footer(const ImVec2& origin) {
    const float height = std::max(20.0f, ImGui::GetFrameHeight());
    const float top = origin.y + screen_height - height;
    ImGui::SetCursorScreenPos(ImVec2(origin.x + 8.0f, top + (height - ImGui::GetTextLineHeight()) * 0.5f));
    ImGui::TextUnformatted(start_screen_copyright_line);
    const std::string version = fmt::format("{}: {}", kProductName, kVersion);
    const float width = ImGui::CalcTextSize(version.c_str()).x;
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(
        ImVec2(origin.x + screen_width - 8.0f - width, top + (height - ImGui::GetTextLineHeight()) * 0.5f));
    ImGui::TextUnformatted(version.c_str());
}

// The primary "Download" button: at least 92 wide, 24 high, in the selection highlight colour.
bool download_button() {
    const char* caption = "Download";
    const float width = std::max(92.0f, ImGui::CalcTextSize(caption).x + 24.0f);
    ImVec4 accent = ImGui::GetStyleColorVec4(ImGuiCol_Header);
    accent.w = 1.0f;
    ImGui::PushStyleColor(ImGuiCol_Button, accent);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    const bool clicked = ImGui::Button(caption, ImVec2(width, 24.0f));
    ImGui::PopStyleColor(2);
    return clicked;
}

void start_screen_version_area(const std::string& version, bool dark, StartScreenOutcome& outcome) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float inner_width = 476.0f;
    const float row_height = 24.0f;
    const float text_height = ImGui::GetTextLineHeight() * 2.0f + 2.0f;
    const float height = std::max(row_height, text_height);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + inner_width + 24.0f, at.y + height + 18.0f);
    painter->AddRectFilled(at, end, ImGui::GetColorU32(ImGuiCol_WindowBg), 3.0f);
    painter->AddRect(at, end, dark ? IM_COL32(125, 190, 255, 255) : IM_COL32(25, 95, 165, 255), 3.0f, 0, 1.0f);

    // The two notice lines on the left, the button at the right end, vertically centred.
    ImGui::SetCursorScreenPos(ImVec2(at.x + 12.0f, at.y + 9.0f + (height - text_height) * 0.5f));
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 2.0f));
    ImGui::TextUnformatted(fmt::format("{} {} is available", kProductName, version).c_str());
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextUnformatted(fmt::format("Currently installed: {}", kVersion).c_str());
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    const float button_width = std::max(92.0f, ImGui::CalcTextSize("Download").x + 24.0f);
    ImGui::SetCursorScreenPos(
        ImVec2(at.x + 12.0f + inner_width - button_width, at.y + 9.0f + (height - row_height) * 0.5f));
    if (download_button()) outcome.web_address = vendor_downloads_page();
    ImGui::SetCursorScreenPos(ImVec2(at.x, end.y));
    ImGui::Dummy(ImVec2(end.x - at.x, 0.0f));
}

}  // namespace

std::string vendor_web_site() { return default_release_endpoint().base_url + "/"; }
std::string vendor_downloads_page() { return downloads_url(default_release_endpoint()); }

StartScreenOutcome show_start_screen(const StartScreenInput& in, std::vector<Command>& commands) {
    StartScreenOutcome outcome;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing;
    if (ImGui::Begin("start_screen", nullptr, flags)) {
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const ImVec2 end(origin.x + screen_width, origin.y + screen_height);
        ImDrawList* painter = ImGui::GetWindowDrawList();
        painter->AddRectFilled(origin, end, ImGui::GetColorU32(ImGuiCol_WindowBg));
        painter->AddRect(origin, end, ImGui::GetColorU32(ImGuiCol_Border));

        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 16.0f));
        const ImVec2 splash(screen_width, screen_width * 120.0f / 500.0f);
        if (in.icons.splash)
            ImGui::Image(static_cast<ImTextureID>(in.icons.splash), splash);
        else
            ImGui::Dummy(splash);
        start_screen_actions(in, commands, outcome);
        ImGui::PopStyleVar();
        start_screen_footer(origin);
        ImGui::SetCursorScreenPos(end);
        ImGui::Dummy(ImVec2(0.0f, 0.0f));
        if (in.release_notice) {
            ImGui::SetCursorScreenPos(ImVec2(origin.x, end.y + 8.0f));
            start_screen_version_area(*in.release_notice, in.dark, outcome);
        }
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
    return outcome;
}

}  // namespace vantric::app::ui::shell
