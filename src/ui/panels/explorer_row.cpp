/*
 * Draws the explorer's rows, section headers and placeholders, and keeps the tree's keyboard focus
 * and the sections' open flags in the context's temp storage. begin_tree_focus loads the stored
 * focus and applies this frame's keys. The widgets then compare their ids with focused and
 * activated and write taken when pressed, so end_tree_focus has to run after them to store the
 * outcome. The open flag has one key, shared by the automatic rule, the plain variant and the
 * flip.
 */
#include "ui/panels/explorer_row.h"

#include <imgui.h>

#include <algorithm>

#include "ui/icons/icon_buttons.h"
#include "ui/panels/colour_scale.h"
#include "ui/toolkit/keyboard_claim.h"
#include "ui/toolkit/wrapped_text.h"

namespace vantric::ui::panels {
namespace {

namespace tk = toolkit;

constexpr float icon_cell = 20.0f;
constexpr float icon_drawn = 14.0f;
constexpr float toggle_cell = 20.0f;

// What section_open_state saw on its previous call, to tell growth and a changed token from an
// unchanged section.
struct SectionRecord {
    std::size_t count = 0;
    std::uint64_t token = 0;
};

// The flag has its own key beside the SectionRecord, so a user's flip leaves the recorded count
// and token alone.
tk::Id open_id(tk::Id id) { return tk::make_id("section_open", id); }

// A toggle cell: its icon centred, lit under the pointer while it reacts to clicks, dimmed when it does not.
bool toggle(tk::Region& region, const tk::Painter& painter, tk::Rect cell, tk::Id id, icons::Icon icon, bool on,
            bool enabled, TreeFocus* focus) {
    const tk::Visuals& v = region.style().visuals;
    // Only the part of the cell inside the clip rectangle senses the pointer; a row scrolled half
    // out of view takes no clicks beyond the edge.
    const tk::Response response = region.interact(cell.intersect(painter.clip_rect()), id, tk::Sense::Click, enabled);
    // MouseClicked is true only in the frame the button goes down, so holding it does not take the
    // focus again.
    if (focus && enabled && response.pressed && ImGui::GetIO().MouseClicked[0]) focus->taken = id;
    tk::Color32 ink = v.text_color();
    if (!enabled) {
        ink = scale_premultiplied(ink, 0.4f);
    } else if (response.hovered) {
        const tk::Rect lit = tk::Rect::from_min_max({cell.left() + 1.0f, cell.top() + 3.0f}, {cell.right() - 1.0f, cell.bottom() - 3.0f});
        painter.rect_filled(lit, tk::CornerRadius::same(3.0f), v.widgets.hovered.bg_fill);
        ink = v.widgets.hovered.fg_stroke.color;
    } else if (!on) {
        ink = scale_premultiplied(ink, 0.7f);
    }
    // The white drawing takes the tint as it is.
    icons::paint_icon(painter, icons::icon_source(icon, true), tk::Rect::from_center_size(cell.center(), {icon_drawn, icon_drawn}), ink);
    if (focus && focus->shown && focus->focused == id) paint_focus_ring(region, painter, cell);
    // A keyboard activation counts as a click, but a disabled toggle reports neither.
    return enabled && (response.clicked || (focus && focus->activated == id));
}

}  // namespace

// A body size of 13 gives 21, raised to 22; a size of 16 gives 24.
float explorer_row_height(const tk::Style& style) { return std::max(22.0f, style.text_styles.body.size + 8.0f); }

// Hashes the raw bytes of the number under a fixed parent id. The length is explicit, so zero
// bytes count too.
tk::Id explorer_row_id(std::uint64_t row_id) {
    return tk::make_id(std::string_view(reinterpret_cast<const char*>(&row_id), sizeof row_id), tk::make_id("explorer_row"));
}

ExplorerRowResponse explorer_row(tk::Region& region, const tk::Painter& painter, tk::Rect rect, const ExplorerRow& row) {
    const tk::Style& style = region.style();
    const tk::Visuals& v = style.visuals;
    const tk::Id id = explorer_row_id(row.row_id);
    ExplorerRowResponse out;

    const bool toggles = row.visibility != 2;
    const float label_left = rect.left() + row.indent + icon_cell;
    // Without an indent, a row from 0 to 200 has its label from 20 to 160 with toggles and to 200
    // without. The max keeps the width from going negative in a narrow row.
    const float label_right = std::max(label_left, rect.right() - (toggles ? 2.0f * toggle_cell : 0.0f));
    const tk::Rect label = tk::Rect::from_min_max({label_left, rect.top()}, {label_right, rect.bottom()});

    // The toggles take their clicks before the row, which spans them.
    if (toggles) {
        const tk::Rect eye = tk::Rect::from_min_size({label_right, rect.center().y - toggle_cell * 0.5f}, {toggle_cell, toggle_cell});
        const tk::Rect lock = tk::Rect::from_min_size({label_right + toggle_cell, eye.top()}, {toggle_cell, toggle_cell});
        // The names "visibility" and "lock" must match those in explorer_visibility_id and
        // explorer_lock_id, or the focus stops would name widgets that do not exist.
        out.visibility_clicked = toggle(region, painter, eye, tk::make_id("visibility", id),
                                        row.visibility == 1 ? icons::Icon::EntryVisible : icons::Icon::EntryHidden,
                                        row.visibility == 1, row.toggles_enabled, row.focus);
        out.lock_clicked = toggle(region, painter, lock, tk::make_id("lock", id),
                                  row.locked ? icons::Icon::EntryLocked : icons::Icon::EntryUnlocked, row.locked,
                                  row.toggles_enabled, row.focus);
    }
    out.row = region.interact(rect.intersect(painter.clip_rect()), id, tk::Sense::Click);
    if (out.row.clicked) {
        // The press that ended this click was the second of a double click.
        const bool second = ImGui::GetIO().MouseClickedLastCount[0] == 2;
        out.double_clicked = second;
        out.single_clicked = !second;
    }
    if (row.focus) {
        if (out.row.pressed && ImGui::GetIO().MouseClicked[0]) row.focus->taken = id;
        // The keyboard sets single_clicked but not out.row.clicked, so a caller reading only the
        // raw response misses it.
        if (row.focus->activated == id) out.activated = out.single_clicked = true;
    }

    // The label as a selectable item: the selection fill when selected, the hover fill under the pointer.
    if (row.selected)
        painter.rect_filled(label, tk::CornerRadius::same(2.0f), v.selection.bg_fill);
    else if (out.row.hovered)
        painter.rect_filled(label, tk::CornerRadius::same(2.0f), v.widgets.hovered.weak_bg_fill);
    if (row.icon)
        icons::paint_icon(painter, icons::icon_source(row.icon->icon, true),
                          tk::Rect::from_center_size({rect.left() + row.indent + icon_cell * 0.5f, rect.center().y},
                                                     {icon_drawn, icon_drawn}),
                          row.icon->tint);
    const tk::FontId font = row.label.bold ? tk::FontId{tk::FontFamily::Bold, style.text_styles.body.size}
                                           : style.text_styles.body;
    const tk::Color32 ink = row.label.color.value_or(v.text_color());
    // Two points stay free on each side of the text: a label 130 wide leaves room for 126.
    const float room = std::max(label.width() - 4.0f, 0.0f);
    if (room > 0.0f) {
        const std::string shown = tk::elide_to_width(region.context(), row.label.text, font, room);
        painter.with_clip_rect(label).text({label.left() + 2.0f, label.center().y}, tk::Align2::left_center(), shown, font, ink);
    }
    if (row.focus && row.focus->shown && row.focus->focused == id) paint_focus_ring(region, painter, label);
    return out;
}

// Only reports the click and draws the state it is given; the caller flips the stored flag.
tk::Response explorer_section_header(tk::Region& region, const tk::Painter& painter, tk::Rect rect, tk::Id id,
                                     icons::Icon icon, std::string_view text, tk::Color32 color, bool open,
                                     TreeFocus* focus) {
    const tk::Style& style = region.style();
    tk::Response response = region.interact(rect.intersect(painter.clip_rect()), id, tk::Sense::Click);
    if (focus) {
        if (response.pressed && ImGui::GetIO().MouseClicked[0]) focus->taken = id;
        // Written into the response itself, so callers test one field for pointer and keyboard
        // alike.
        if (focus->activated == id) response.clicked = true;
        if (focus->shown && focus->focused == id) paint_focus_ring(region, painter, rect);
    }
    if (response.hovered) painter.rect_filled(rect, tk::CornerRadius::same(2.0f), style.visuals.widgets.hovered.weak_bg_fill);
    // The collapse triangle, pointing right when closed and down when open.
    const tk::Vec2 c{rect.left() + 8.0f, rect.center().y};
    const tk::Color32 ink = style.visuals.text_color();
    if (open) {
        const tk::Vec2 pts[] = {{c.x - 4.0f, c.y - 2.5f}, {c.x + 4.0f, c.y - 2.5f}, {c.x, c.y + 3.5f}};
        painter.convex_polygon(pts, ink, {});
    } else {
        const tk::Vec2 pts[] = {{c.x - 2.5f, c.y - 4.0f}, {c.x + 3.5f, c.y}, {c.x - 2.5f, c.y + 4.0f}};
        painter.convex_polygon(pts, ink, {});
    }
    const float icon_left = rect.left() + 18.0f;
    // This icon is painted without a tint, so the drawing is chosen by theme, unlike the rows'
    // white one.
    icons::paint_icon(painter, icons::icon_source(icon, style.visuals.dark_mode),
                      tk::Rect::from_min_size({icon_left, rect.center().y - 8.0f}, {16.0f, 16.0f}));
    const tk::FontId font{tk::FontFamily::Bold, style.text_styles.body.size};
    // Measured from the header's left edge, the icon spans 18 to 34 and the text starts at 38.
    const float text_left = icon_left + 16.0f + 4.0f;
    const float room = std::max(rect.right() - text_left, 0.0f);
    if (room > 0.0f)
        painter.with_clip_rect(rect).text({text_left, rect.center().y}, tk::Align2::left_center(),
                                          tk::elide_to_width(region.context(), text, font, room), font, color);
    return response;
}

bool section_open_state(tk::Context& context, tk::Id id, std::size_t count, std::uint64_t token) {
    const tk::Id record_id = tk::make_id("section_record", id);
    // Read before the record is overwritten below; the other order would compare the count with
    // itself and never see growth.
    const std::optional<SectionRecord> previous = context.temp<SectionRecord>(record_id);
    context.set_temp(record_id, SectionRecord{count, token});
    const std::optional<bool> state = context.temp<bool>(open_id(id));
    // With the token unchanged, going from 3 items to 5 opens a closed section, 5 to 4 keeps the
    // user's choice, and 4 to 0 closes it. Staying at 0 keeps the choice, so an empty section can
    // be held open. A new token with no growth discards the choice.
    bool open = state.value_or(count > 0);
    if (!previous)
        open = count > 0;
    else if (count > previous->count)
        open = true;
    else if (token == previous->token && (count > 0 || previous->count == 0))
        open = state.value_or(count > 0);
    else
        open = count > 0;
    // Stored even when the rule overrode the user, so that the next flip starts from the state on
    // screen.
    context.set_temp(open_id(id), open);
    return open;
}

void toggle_section_open(tk::Context& context, tk::Id id) {
    // A missing flag reads as closed, so the first flip opens the section.
    context.set_temp(open_id(id), !context.temp<bool>(open_id(id)).value_or(false));
}

bool plain_section_open(tk::Context& context, tk::Id id, bool default_open) {
    const std::optional<bool> state = context.temp<bool>(open_id(id));
    // The default is stored, not just returned: toggle_section_open takes a missing flag for
    // closed, and the first click on a section open by default would leave it open.
    if (!state) context.set_temp(open_id(id), default_open);
    return state.value_or(default_open);
}

void explorer_placeholder(tk::Region& region, const tk::Painter& painter, tk::Rect rect, std::string_view text) {
    const tk::FontId font = region.style().text_styles.body;
    const float left = rect.left() + 20.0f;
    // Laid out first because the height is needed to centre the row by hand.
    const tk::TextLayout layout = tk::layout_text(region.context(), text, font,
                                                  tk::TextWrapping::one_row_elided(std::max(rect.right() - left, 0.0f)));
    painter.with_clip_rect(rect).text_layout({left, rect.center().y - layout.size.y * 0.5f}, layout,
                                             region.style().visuals.weak_text());
}

void item_tooltip(const tk::Response& row, std::string_view text, const std::optional<std::string>& second_line) {
    if (!row.hovered) return;
    ImGui::BeginTooltip();
    // The end is passed because a string_view need not be null-terminated. Unformatted output
    // shows a percent sign in a name as it is.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (second_line) ImGui::TextUnformatted(second_line->c_str());
    ImGui::EndTooltip();
}

tk::Id explorer_visibility_id(std::uint64_t row_id) { return tk::make_id("visibility", explorer_row_id(row_id)); }
tk::Id explorer_lock_id(std::uint64_t row_id) { return tk::make_id("lock", explorer_row_id(row_id)); }

namespace {
// The part of TreeFocus that outlives the frame; activated, taken and moved_to_line start empty
// each time.
struct FocusMemory {
    tk::Id focused = 0;
    bool shown = false;
};
}  // namespace

TreeFocus begin_tree_focus(tk::Context& context, tk::Id id, const std::function<std::vector<FocusStop>()>& stops) {
    TreeFocus focus;
    const FocusMemory memory = context.temp<FocusMemory>(id).value_or(FocusMemory{});
    focus.focused = memory.focused;
    focus.shown = memory.shown;
    // With no focus the stop list is not built and no key is consumed.
    if (focus.focused == 0) return focus;
    const std::vector<FocusStop> list = stops();
    const auto at = std::find_if(list.begin(), list.end(), [&](const FocusStop& s) { return s.id == focus.focused; });
    if (at == list.end()) {
        focus.focused = 0;
        return focus;
    }
    tk::claim_navigation_keys(context);
    const bool shift = ImGui::GetIO().KeyShift;
    std::size_t index = std::size_t(at - list.begin());
    const std::size_t line = at->line;
    // Escape is handled first, so a frame with Escape neither activates nor moves anything.
    if (context.consume_escape()) {
        focus.focused = 0;
        return focus;
    }
    // Both keys are consumed before the test; joined in one condition, Enter would leave a
    // simultaneous Space for others.
    const bool enter = context.consume_enter();
    const bool space = context.consume_key_press(tk::Key::Space);
    if (enter || space) focus.activated = focus.focused;
    const std::size_t before = index;
    if (context.consume_key_press(tk::Key::Tab)) {
        // Adding the size first keeps the unsigned index from wrapping below zero: at 0 of 5
        // stops, Shift+Tab gives (0 + 5 - 1) % 5 = 4. The list cannot be empty here, since the
        // focus was found in it.
        index = shift ? (index + list.size() - 1) % list.size() : (index + 1) % list.size();
    } else if (context.consume_key_press(tk::Key::ArrowDown)) {
        // The first widget of the next line that has one.
        for (std::size_t i = index + 1; i < list.size(); ++i)
            if (list[i].line != line) {
                index = i;
                break;
            }
    } else if (context.consume_key_press(tk::Key::ArrowUp)) {
        std::size_t i = index;
        while (i > 0 && list[i - 1].line == line) --i;
        if (i > 0) {
            const std::size_t above = list[i - 1].line;
            while (i > 0 && list[i - 1].line == above) --i;
            index = i;
        }
    }
    if (index != before) {
        focus.focused = list[index].id;
        focus.moved_to_line = list[index].line;
    }
    if (focus.activated != 0 || index != before) focus.shown = true;
    return focus;
}

void end_tree_focus(tk::Context& context, tk::Id id, const TreeFocus& focus) {
    FocusMemory next{focus.focused, focus.shown};
    const ImGuiIO& io = ImGui::GetIO();
    // A press on a widget also sets MouseClicked, so taken must be tested first or the focus would
    // be lost at once. A pointer press hides the ring until a key acts.
    if (focus.taken != 0)
        next = {focus.taken, false};
    else if (io.MouseClicked[0] || io.MouseClicked[1] || io.MouseClicked[2])
        next = {};
    context.set_temp(id, next);
    // Covers a focus taken by this frame's press, when begin_tree_focus had none and returned
    // before claiming the keys.
    if (next.focused != 0) tk::claim_navigation_keys(context);
}

void paint_focus_ring(const tk::Region& region, const tk::Painter& painter, tk::Rect rect) {
    // Shrunk and stroked on the inside, the ring stays within the widget's rectangle.
    painter.rect_stroke(rect.shrink(1.0f), tk::CornerRadius::same(2.0f),
                        tk::Stroke{1.0f, region.style().visuals.selection.stroke.color}, tk::StrokeKind::Inside);
}

}  // namespace vantric::ui::panels
