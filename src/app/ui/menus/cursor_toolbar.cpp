/*
 * Draws one row from left to right: the cursor mode buttons, a gap, the measuring tools, then the
 * progress bar in whatever width remains. Mode buttons act on the App through a frame action,
 * while the measuring tools are handed the command list. What the bar says is worked out
 * separately in progress_view, which reads only its two arguments, so the panel merely passes on
 * its result or draws no bar.
 */
#include "app/ui/menus/cursor_toolbar.h"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/frame_actions.h"
#include "app/ui/menus/tool_buttons.h"
#include "ui/icons/icon_buttons.h"
#include "ui/progress/progress_bar.h"
#include "ui/progress/progress_text.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::menus {
namespace {

namespace tk = vantric::ui::toolkit;
namespace icons = vantric::ui::icons;
namespace progress = vantric::ui::progress;
using icons::Icon;

struct ModeButton {
    Icon icon;
    const char* tooltip;
    CursorMode mode;
};
constexpr ModeButton mode_buttons[] = {
    {Icon::CursorSelect, "Cursor: Regular", CursorMode::Regular},
    {Icon::SnapToSurface, "Cursor: Snap to surface", CursorMode::SnapToSurface},
    {Icon::SnapToLine, "Cursor: Snap to line", CursorMode::SnapToLine},
    {Icon::SnapToPoint, "Cursor: Snap to point", CursorMode::SnapToPoint},
};

void cursor_mode_button(tk::Region& region, const ModeButton& b, App& app) {
    icons::IconButton button;
    button.icon = icons::icon_source(b.icon, region.dark_mode());
    button.tooltip = b.tooltip;
    button.id_salt = tk::make_id("cursor_mode", b.tooltip);
    // An id of 0 is replaced by 1, so the salt handed to the button is never zero.
    if (button.id_salt == 0) button.id_salt = 1;
    // Read before the click is handled, so a new choice lights up from the next frame.
    button.selected = app.tools.cursor_mode == b.mode;
    if (std::move(button).show(region).clicked)
        commands::run_frame_action(app, {commands::FrameActionKind::SetCursorMode, commands::frame_payload::Cursor{b.mode}});
}

}  // namespace

std::optional<ProgressView> progress_view(const jobs::ProgressSnapshot& current,
                                          const std::optional<jobs::PreviousProgress>& last) {
    // Every state but 2 counts as running and hides the previous item; state 1 also adds step
    // counts.
    if (current.state != 2) {
        if (!current.has_fraction) return ProgressView{"", current.label, true, 0.0f};
        const float f = std::clamp(current.fraction, 0.0f, 1.0f);
        std::optional<progress::ItemCounts> counts;
        if (current.state == 1) counts = progress::ItemCounts{current.steps_done, current.steps_total};
        return ProgressView{progress::progress_label_text(counts, f), current.label, false, f};
    }
    if (!last) return std::nullopt;
    switch (last->outcome) {
        case jobs::ItemOutcome::Finished: {
            std::optional<progress::ItemCounts> counts;
            // The total stands on both sides, so an item of 8 steps reads as 8 of 8 whatever its
            // last snapshot said.
            if (last->state == 1) counts = progress::ItemCounts{last->steps_total, last->steps_total};
            return ProgressView{progress::progress_label_text(counts, 1.0f), fmt::format("{}: Finished", last->label),
                                false, 1.0f};
        }
        case jobs::ItemOutcome::Failed:
        case jobs::ItemOutcome::Cancelled: {
            // Where the work stopped, without a percentage that could read as done.
            const float f = last->has_fraction ? std::clamp(last->fraction, 0.0f, 1.0f) : 0.0f;
            const char* how = last->outcome == jobs::ItemOutcome::Failed ? "Failed" : "Cancelled";
            return ProgressView{"", fmt::format("{}: {}", last->label, how), false, f};
        }
    }
    // Reached only by an outcome that none of the cases names.
    return std::nullopt;
}

void cursor_toolbar_panel(tk::Region& region, App& app, std::vector<commands::Command>& commands) {
    const tk::Rect room = region.content_rect();
    constexpr float button = 26.0f;
    // Centres the buttons vertically: in a row 40 high they start 7 below the top. A row lower
    // than a button gives 0, not a negative offset.
    region.set_cursor({room.left(), room.top() + std::max(room.height() - button, 0.0f) * 0.5f});
    for (const ModeButton& b : mode_buttons) {
        cursor_mode_button(region, b, app);
        ImGui::SameLine();
    }
    ImGui::Dummy(ImVec2(12.0f, 1.0f));
    ImGui::SameLine();
    measure_tool_buttons(region, !app.view.fly_mode_requested, app, commands);
    ImGui::SameLine();

    // The progress bar starts at the row's right end and takes what the buttons left.
    const float left = region.cursor().x;
    // The left edge is the cursor after the last SameLine, so this must follow all the buttons.
    const tk::Rect rest = tk::Rect::from_min_max({left, room.top()}, room.max);
    if (const auto view = progress_view(app.jobs.progress, app.jobs.previous_progress))
        progress::draw_progress_bar_at_right(region, rest, view->text, view->label, view->indeterminate, view->fraction);
}

}  // namespace vantric::app::ui::menus
