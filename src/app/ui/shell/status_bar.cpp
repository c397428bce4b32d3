/*
 * Turns the App's state into short texts and lays them out as one row of ImGui items. The text
 * functions draw nothing; status_bar_panel asks them for fresh texts on each call and keeps
 * nothing between frames. Readouts are plain text as wide as their content, each followed by a
 * separator line. The coordinates come last and go through clipped cells of equal width, so a
 * moving cursor does not shift the row.
 */
#include "app/ui/shell/status_bar.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "app/app_state.h"
#include "app/version.h"

namespace vantric::app::ui::shell {
namespace {

// Exactly `width` wide and one text row high: the text left-aligned, vertically centred, cut at the right edge,
// so that the cell does not move as its digits change.
void status_text_cell(const std::string& text, float width) {
    // The Dummy claims the cell in the layout, while the text goes straight to the draw list and
    // so cannot widen the row. The clip rectangle is intersected with the window's current one and
    // must be popped again.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetTextLineHeight();
    ImGui::Dummy(ImVec2(width, height));
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->PushClipRect(at, ImVec2(at.x + width, at.y + height), true);
    painter->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
    painter->PopClipRect();
}

// The toolkit's separator as a vertical line between two readouts of the row.
void vertical_separator() {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetFrameHeight();
    ImGui::Dummy(ImVec2(1.0f, height));
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + 2.0f), ImVec2(at.x, at.y + height - 2.0f),
                                        ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
}

}  // namespace

std::string group_thousands_two_decimals(double value) {
    std::string text = fmt::format("{:.2f}", value);
    const std::size_t sign = (!text.empty() && text.front() == '-') ? 1 : 0;
    std::size_t point = text.find('.');
    if (point == std::string::npos) point = text.size();
    // Commas go in from the right, so an insertion never shifts the places still to come:
    // "1234567.00" becomes "1234,567.00", then "1,234,567.00". A text without a point, such as
    // "inf", is counted to its end and gets no comma.
    for (std::size_t digits = point - sign; digits > 3; digits -= 3) text.insert(sign + digits - 3, 1, ',');
    return text;
}

std::vector<std::string> status_readouts(const App& app) {
    std::vector<std::string> out;
    out.push_back(fmt::format("{} {}", kProductName, kVersion));
    out.push_back(fmt::format("Selected: {}", app.items.selection.size()));
    const auto& settings = app.settings;
    if (settings.frame_counter_enabled)
        out.push_back(app.frame.measured_frame_rate ? fmt::format("FPS: {:.1f}", *app.frame.measured_frame_rate)
                                                   : std::string("FPS: --"));
    if (settings.debug_chunk_coloring) {
        if (const auto& c = app.frame.chunk_statistics) {
            // More chunks drawn than the total counts as 0 culled, so the difference never drops
            // below zero.
            const auto culled = c->chunks_drawn > c->chunks_total ? 0 : c->chunks_total - c->chunks_drawn;
            out.push_back(fmt::format("Chunks: {}/{} ({} culled)", c->chunks_drawn, c->chunks_total, culled));
        } else {
            out.push_back("Chunks: --");
        }
    }
    if (settings.debug_clip_planes) {
        if (const auto& r = app.frame.clip_range)
            out.push_back(fmt::format("Clip near/far/\u0394: {:.3f} / {:.3f} / {:.3f} m", (*r)[0], (*r)[1], (*r)[1] - (*r)[0]));
        else
            out.push_back("Clip near/far/\u0394: -- / -- / --");
    }
    return out;
}

std::array<std::string, 3> status_coordinate_texts(const std::optional<std::array<double, 3>>& point) {
    static constexpr const char* axes[] = {"X", "Y", "Z"};
    std::array<std::string, 3> out;
    for (int i = 0; i < 3; ++i)
        out[i] = point ? fmt::format("{}: {}", axes[i], group_thousands_two_decimals((*point)[i]))
                       : fmt::format("{}: --", axes[i]);
    return out;
}

std::array<std::string, 3> status_coordinate_texts(const App& app) {
    const auto& world = app.tools.cursor_world;
    return status_coordinate_texts(world ? std::optional<std::array<double, 3>>{{world->x, world->y, world->z}}
                                         : std::nullopt);
}

void status_bar_panel(vantric::ui::toolkit::Region&, const App& app) {
    const float row = ImGui::GetFrameHeight();
    const float top = ImGui::GetCursorPosY();
    const float available = ImGui::GetContentRegionAvail().y;
    // Half the spare height goes above the row; a panel lower than the row gives 0, not a negative
    // offset.
    ImGui::SetCursorPosY(top + std::max(0.0f, (available - row) * 0.5f));
    ImGui::AlignTextToFramePadding();
    for (const std::string& readout : status_readouts(app)) {
        ImGui::TextUnformatted(readout.c_str());
        ImGui::SameLine();
        vertical_separator();
        ImGui::SameLine();
    }
    // The width is measured from a sample text in the current font, so the cells follow the font
    // size but not the value shown.
    const float cell = (ImGui::CalcTextSize("RL: -8,888,888.88").x + 10.0f) * 0.9f;
    for (const std::string& text : status_coordinate_texts(app)) {
        status_text_cell(text, cell);
        ImGui::SameLine(0.0f, 0.0f);
    }
    // The last cell still ends in SameLine; this closes the row.
    ImGui::NewLine();
}

}  // namespace vantric::app::ui::shell
