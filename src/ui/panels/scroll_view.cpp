/*
 * Works out which rows of a list are in view and runs a vertical scroll area with a draggable bar.
 * Each scroll_view call loads the stored offset, applies following, wheel, reveal and drag in that
 * order, then clamps and stores it for the next frame.
 */
#include "ui/panels/scroll_view.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace vantric::ui::panels {
namespace {

namespace tk = toolkit;

struct ScrollMemory {
    float offset = 0.0f;
    float content_height = 0.0f;
    // Starts true, so a view that follows its bottom does so from its first content.
    bool at_bottom = true;
};

}  // namespace

RowRange visible_rows(float top, float bottom, float pitch, std::size_t count) {
    // The negated comparison also rejects a NaN pitch.
    if (count == 0 || !(pitch > 0.0f)) return {};
    const double first = std::floor(std::max(top, 0.0f) / pitch);
    // The end is exclusive, with one spare row. For top 45, bottom 100, pitch 22 and ten rows, the
    // range is 2 to 6.
    const double end = std::ceil(std::max(bottom, 0.0f) / pitch) + 1.0;
    RowRange r;
    // Compared as doubles before the cast, since converting a value too large for size_t is
    // undefined.
    r.first = first >= double(count) ? count : std::size_t(first);
    r.end = end >= double(count) ? count : std::size_t(end);
    if (end > double(count)) {
        const double over = end - double(count);
        // An end past the list moves the start back by the excess: with five rows, the range 2 to
        // 6 becomes 1 to 5.
        r.first = over >= double(r.first) ? 0 : r.first - std::size_t(over);
    }
    r.first = std::min(r.first, r.end);
    return r;
}

ScrollView scroll_view(tk::Region& region, tk::Id id, tk::Rect area, float content_height, const ScrollOptions& options) {
    tk::Context& context = region.context();
    ScrollMemory memory = context.temp<ScrollMemory>(id).value_or(ScrollMemory{});
    const float bar = region.style().spacing.scroll_bar_width;
    const float height = std::max(area.height(), 0.0f);
    const float content = std::max(content_height, 0.0f);

    ScrollView view;
    view.viewport = tk::Rect::from_min_max(area.min, {std::max(area.left(), area.right() - bar), area.bottom()});
    view.max_offset = std::max(content - height, 0.0f);

    float offset = memory.offset;
    if (options.follow_bottom && memory.at_bottom && content > memory.content_height) offset = view.max_offset;
    // Taken after following but before input, so that a jump to the bottom does not count as the
    // user's scrolling.
    const float kept = offset;

    const ImGuiIO& io = ImGui::GetIO();
    if (area.is_positive() && ImGui::IsWindowHovered() && area.contains({io.MousePos.x, io.MousePos.y}) &&
        io.MouseWheel != 0.0f)
        offset -= io.MouseWheel * options.wheel_step;

    if (options.reveal) {
        // The top edge is tested last and wins when the range is taller than the view: for height
        // 100 and range 50 to 250, the offset goes to 150, then 50.
        if ((*options.reveal)[1] > offset + height) offset = (*options.reveal)[1] - height;
        if ((*options.reveal)[0] < offset) offset = (*options.reveal)[0];
    }

    // The bar: a track along the right edge and a thumb sized to the visible share, dragged by the pointer.
    if (view.max_offset > 0.0f && area.is_positive()) {
        const tk::Rect track = tk::Rect::from_min_max({area.right() - bar, area.top()}, area.max);
        // Height 100 and content 400 give a thumb of 25 and a travel of 75, so one point of drag
        // scrolls 300 / 75 = 4.
        const float thumb_h = std::max(height * height / std::max(content, 1.0f), std::min(16.0f, height));
        const float travel = std::max(height - thumb_h, 1.0f);
        const float clamped = std::clamp(offset, 0.0f, view.max_offset);
        const float thumb_top = track.top() + travel * (clamped / view.max_offset);
        const tk::Rect thumb = tk::Rect::from_min_max({track.left() + 2.0f, thumb_top},
                                                      {track.right() - 2.0f, thumb_top + thumb_h});
        const tk::Response drag = region.interact(thumb, tk::make_id("scroll_thumb", id), tk::Sense::Drag);
        if (drag.dragged) offset += io.MouseDelta.y * (view.max_offset / travel);
        const tk::Visuals& v = region.style().visuals;
        const tk::Painter painter = region.painter().with_clip_rect(track);
        painter.rect_filled(track, {}, v.extreme_bg_color);
        const tk::WidgetVisuals& look = drag.dragged ? v.widgets.active : drag.hovered ? v.widgets.hovered : v.widgets.inactive;
        painter.rect_filled(thumb, tk::CornerRadius::same((thumb.width()) * 0.5f), look.bg_fill);
    }

    offset = std::clamp(offset, 0.0f, view.max_offset);
    view.offset = offset;
    view.painter = region.painter().with_clip_rect(view.viewport);
    memory.offset = offset;
    memory.content_height = content;
    // Only the user's scrolling takes a view away from its bottom.
    const bool user_scrolled = offset != std::clamp(kept, 0.0f, view.max_offset);
    // Half a point of tolerance absorbs rounding. Content that grows without user input leaves the
    // flag set.
    memory.at_bottom = offset >= view.max_offset - 0.5f || (memory.at_bottom && !user_scrolled);
    context.set_temp(id, memory);
    // The view's whole area belongs to the region's layout.
    region.set_cursor(area.min);
    region.allocate(area.size());
    return view;
}

}  // namespace vantric::ui::panels
