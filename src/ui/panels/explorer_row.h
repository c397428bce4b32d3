// The explorer tree's widgets: the row of a project, layer or dataset with its visibility and lock toggles, the
// header row of a collapsible section, the open state a section keeps (opened when items appear), and the
// hover tooltip of a row. Each takes the rectangle its row occupies, so that the tree lays out only the rows in
// view; none knows the App.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/icons/icon_set.h"
#include "ui/toolkit/region.h"

namespace vantric::ui::panels {

// max(22, body text size + 8): every row, header and placeholder of the explorer.
float explorer_row_height(const toolkit::Style& style);

inline constexpr toolkit::Color32 explorer_unloaded_grey{140, 140, 140, 255};

struct ExplorerIcon {
    icons::Icon icon;
    toolkit::Color32 tint = toolkit::Color32::gray(255);
};

struct ExplorerLabel {
    std::string text;
    bool bold = false;
    std::optional<toolkit::Color32> color;
};

// Keyboard focus in the tree, kept in the toolkit's memory under one id. A press on a row, a toggle or a
// section header gives it the focus. While one holds it, Tab and Shift+Tab step through the tree's rows,
// toggles and headers in their order, the up and down arrows from line to line, Enter or Space activates it as
// a click would, and Escape or a press anywhere else gives the focus up. The keys it takes do not reach the
// view behind the interface.
struct TreeFocus {
    toolkit::Id focused = 0;    // the focused row, toggle or header; 0 for none
    toolkit::Id activated = 0;  // the one Enter or Space activated this frame
    toolkit::Id taken = 0;      // set by the widgets: the one a pointer press gave the focus this frame
    std::optional<std::size_t> moved_to_line;  // the line the keys moved the focus to this frame
    bool shown = false;  // the ring is drawn once a key has acted on the focus, not after a mere click
};

// One focusable widget of the tree: its id and the line it lies on.
struct FocusStop {
    toolkit::Id id = 0;
    std::size_t line = 0;
};

// The ids of a row's visibility and lock toggles.
toolkit::Id explorer_visibility_id(std::uint64_t row_id);
toolkit::Id explorer_lock_id(std::uint64_t row_id);

// Reads the tree's focus and, while it holds one, takes this frame's keys; `stops` lists every focusable widget
// of the tree top to bottom (it is read only while a widget has the focus, and a focus on a widget no longer
// listed is dropped).
TreeFocus begin_tree_focus(toolkit::Context& context, toolkit::Id id,
                           const std::function<std::vector<FocusStop>()>& stops);
// Stores the focus for the next frame: the widget a press took it to, none after a press elsewhere.
void end_tree_focus(toolkit::Context& context, toolkit::Id id, const TreeFocus& focus);
// The focus ring of the focused widget, while it is shown.
void paint_focus_ring(const toolkit::Region& region, const toolkit::Painter& painter, toolkit::Rect rect);

struct ExplorerRow {
    std::optional<ExplorerIcon> icon;
    ExplorerLabel label;
    std::uint64_t row_id = 0;
    bool selected = false;
    float indent = 0.0f;        // blank space before the icon cell
    std::uint8_t visibility = 2;  // 0 hidden, 1 visible, 2 no toggles
    bool locked = false;
    bool toggles_enabled = false;
    TreeFocus* focus = nullptr;  // the tree's keyboard focus, when the row takes part in it
};

struct ExplorerRowResponse {
    toolkit::Response row;
    bool single_clicked = false;  // a completed primary click that was not the second of a double click
    bool double_clicked = false;  // a completed primary click that ended a double click
    bool activated = false;       // Enter or Space while the row had the keyboard focus (also a single click)
    bool visibility_clicked = false;
    bool lock_clicked = false;
};

// The row's identity in the toolkit's memory.
toolkit::Id explorer_row_id(std::uint64_t row_id);

// Draws the row in `rect` (clipped to the painter of `clip`) and senses its clicks.
ExplorerRowResponse explorer_row(toolkit::Region& region, const toolkit::Painter& painter, toolkit::Rect rect,
                                 const ExplorerRow& row);

// A section header: the collapse triangle, the icon at 16 × 16, 4 points, the bold text in its colour. Returns
// the header's response; a primary click toggles the open state the caller holds.
// With the tree's focus, the header takes part in it: activated from the keyboard it reports a click.
toolkit::Response explorer_section_header(toolkit::Region& region, const toolkit::Painter& painter, toolkit::Rect rect,
                                          toolkit::Id id, icons::Icon icon, std::string_view text,
                                          toolkit::Color32 color, bool open, TreeFocus* focus = nullptr);

// The open state of a section kind, kept in the toolkit's memory under `id`, after the automatic rule: a
// section with no record opens when it has items; it opens when its item count grows; it keeps what the
// user chose while the content token stays and it is not emptied; otherwise it is open exactly when it has
// items.
bool section_open_state(toolkit::Context& context, toolkit::Id id, std::size_t count, std::uint64_t token);
// Flips the open state (a click on the header).
void toggle_section_open(toolkit::Context& context, toolkit::Id id);
// The open state without the automatic rule, with a default for the first frame.
bool plain_section_open(toolkit::Context& context, toolkit::Id id, bool default_open);

// A placeholder row: 20 points of space, then the text in weak italics cut to one line.
void explorer_placeholder(toolkit::Region& region, const toolkit::Painter& painter, toolkit::Rect rect,
                          std::string_view text);

// While the row is hovered: a tooltip with the text and, below it, `second_line` when there is one.
void item_tooltip(const toolkit::Response& row, std::string_view text, const std::optional<std::string>& second_line = {});

}  // namespace vantric::ui::panels
