// A vertically scrolled view whose rows the caller paints itself: the view keeps its offset in the toolkit's
// memory, scrolls with the wheel while the pointer is over it and with a bar along its right edge, and hands
// back the offset so that the caller lays out only the rows that intersect the visible part. Lists of any
// length cost a frame only what is visible.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <array>
#include <optional>

#include "ui/toolkit/region.h"

namespace vantric::ui::panels {

struct ScrollView {
    toolkit::Rect viewport;  // where rows show: the area less the bar's strip
    float offset = 0.0f;     // how far the content is scrolled, in [0, max_offset]
    float max_offset = 0.0f;
    // Paints clipped to the viewport.
    toolkit::Painter painter;
    // The content's top edge on the screen.
    float content_top() const { return viewport.top() - offset; }
};

struct ScrollOptions {
    // While the view is at its bottom, it moves to the new bottom when the content grew. A view counts as at
    // its bottom from the frame it reaches it until the user scrolls it away: a frame that does not follow
    // leaves it above the grown content, still following from the next frame on.
    bool follow_bottom = false;
    float wheel_step = 48.0f;  // points per wheel notch
    // A band of the content (top and bottom, from the content's top) scrolled into view, as far as it fits.
    std::optional<std::array<float, 2>> reveal;
};

// Takes `area` of the region for a view of content `content_height` high. The bar's strip (the style's scroll
// bar width) is always kept free at the right edge, so the rows' width does not change when the bar appears.
ScrollView scroll_view(toolkit::Region& region, toolkit::Id id, toolkit::Rect area, float content_height,
                       const ScrollOptions& options = {});

// The rows [first, end) of pitch `pitch` that intersect the visible part [top, bottom) of the content, for
// `count` rows: floor(top / pitch) to ceil(bottom / pitch) + 1, the end held to the count and the first moved
// back by the same amount, so that a view scrolled to the end keeps drawing as many rows.
struct RowRange {
    std::size_t first = 0, end = 0;
};
RowRange visible_rows(float top, float bottom, float pitch, std::size_t count);

}  // namespace vantric::ui::panels
