/*
 * Turns the activity snapshot into a flat list of equally high rows and paints those in view. Each
 * frame `console_panel` applies a header click from an earlier frame, works out the column count,
 * rebuilds the cached row list if an input changed, then scrolls, paints and collects new clicks.
 * Open entries and cached rows live in the toolkit context between frames. Wrapping and tab
 * expansion share `console_char_width`, so a piece is painted as wide as it was measured.
 */
#include "ui/panels/console_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "common/utf8.h"
#include "ui/icons/icon_buttons.h"
#include "ui/panels/colour_scale.h"
#include "ui/panels/popup_menu.h"
#include "ui/panels/scroll_view.h"

namespace vantric::ui::panels {
namespace {

namespace tk = toolkit;
using logging::ActivityEntry;

// What the console remembers between frames: which entries are open, a header click waiting for the next
// frame, and the row list with the inputs it was built for.
struct ConsoleViewState {
    // Holds entry ids, not list positions, so an entry stays open when its index changes.
    std::unordered_set<std::uint64_t> expanded;
    bool pending_toggle = false;
    std::uint64_t toggle_id = 0;
    // The frame of the click; the toggle waits until the frame number has passed it.
    std::uint64_t toggle_frame = 0;
    // Goes up with each toggle, so the row cache can compare one number instead of the whole set.
    std::uint64_t expansion_changes = 0;
};

struct ConsoleRowCache {
    std::shared_ptr<const std::vector<ConsoleRow>> rows;
    // Kept only to be compared with the snapshot's list address; it is never read through.
    const void* entries = nullptr;
    std::uint64_t generation = 0;
    std::uint64_t expansion_changes = 0;
    std::size_t columns = 0;
};

const tk::Id view_id = tk::make_id("console_view");
const tk::Id cache_id = tk::make_id("console_rows");
const tk::Id scroll_id = tk::make_id("console_scroll");
const tk::Id menu_id = tk::make_id("console_menu");

// Completion is tested first, so an unfinished entry reads PENDING whatever its level.
std::string_view level_label(const ActivityEntry& e) {
    if (!e.completion_reported) return "PENDING";
    switch (e.level) {
        case MessageLevel::Info: return "INFO";
        case MessageLevel::Success: return "SUCCESS";
        case MessageLevel::Warning: return "WARN";
        case MessageLevel::Error: return "ERROR";
    }
    // Reached only by a value outside the four enumerators.
    return "INFO";
}

// Looks at the level alone; that an entry is still running is told by the summary text instead.
icons::Icon level_icon(MessageLevel level) {
    switch (level) {
        case MessageLevel::Success: return icons::Icon::ConsoleSuccess;
        case MessageLevel::Warning: return icons::Icon::ConsoleWarn;
        case MessageLevel::Error: return icons::Icon::ConsoleError;
        case MessageLevel::Info: break;
    }
    return icons::Icon::ConsoleInfo;
}

// Snaps each edge to a multiple of 1/32 point: 10.02 × 32 = 320.64 rounds to 321, which gives
// 10.03125. The edges are rounded rather than the size, so equal edges of two rectangles stay
// equal.
tk::Rect round_rect(tk::Rect r) {
    const auto round = [](float v) { return std::round(v * 32.0f) / 32.0f; };
    return tk::Rect::from_min_max({round(r.left()), round(r.top())}, {round(r.right()), round(r.bottom())});
}

// The chevron turned a quarter clockwise (pointing down) for an open entry: the image's corners handed to the
// screen corners rotated.
void paint_chevron(const tk::Painter& painter, tk::Rect rect, bool dark, bool open) {
    if (!open) {
        icons::paint_icon(painter, icons::icon_source(icons::Icon::ConsoleChevron, dark), rect);
        return;
    }
    // The texture is asked for in physical pixels: 10 points at 1.5 pixels per point give 15.
    const float pixels = std::max(1.0f, std::round(rect.width() * painter.context().pixels_per_point()));
    auto texture = icons::icon_textures(painter.context())
                       .texture(icons::icon_source(icons::Icon::ConsoleChevron, dark), std::uint32_t(pixels));
    if (!texture) return;
    ImDrawList* list = painter.draw_list();
    if (!list) return;
    const tk::Rect clip = painter.clip_rect();
    // The quad goes straight to the draw list, so the painter's clip has to be applied by hand;
    // `true` intersects it with the clip already in force.
    list->PushClipRect({clip.left(), clip.top()}, {clip.right(), clip.bottom()}, true);
    // Screen corners run clockwise from the top left. The image's top left (0, 0) lands on the
    // screen's top right, which is the quarter turn.
    list->AddImageQuad(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*texture)), {rect.left(), rect.top()},
                       {rect.right(), rect.top()}, {rect.right(), rect.bottom()}, {rect.left(), rect.bottom()}, {0, 1},
                       {0, 0}, {1, 0}, {1, 1});
    list->PopClipRect();
}

// Collects everything into one string first, so the clipboard is written once with the entries in
// list order.
void copy_all(tk::Context& context, const std::vector<ActivityEntry>& entries) {
    std::string out;
    for (const ActivityEntry& e : entries) console_entry_text(out, e);
    context.copy_text(std::move(out));
}

}  // namespace

std::size_t console_columns(float width, float char_width) {
    const float usable = std::max(width - console_text_column, 1.0f);
    // One column is held back: width 514 with 8-point characters leaves 400 points, 50 columns,
    // and gives 49. A panel narrower than the text column yields a negative number here, which the
    // next line turns into 1.
    const double n = std::floor(usable / std::max(char_width, 1.0f)) - 1.0;
    return n < 1.0 ? 1 : std::size_t(n);
}

std::size_t console_char_width(char32_t c, std::size_t col) {
    if (c == U'\t') return 4 - (col % 4);
    return c < 0x80 ? 1 : 2;
}

// Ranges are byte offsets into `text`, so the rows hold no text of their own. With 4 columns,
// "abcdef" gives 0..4 and 4..6. "a\n" gives 0..1 and the empty 2..2.
void append_console_line_rows(std::vector<ConsoleRow>& rows, std::string_view text, std::size_t entry, std::size_t line,
                              std::size_t columns) {
    const auto piece = [&](std::size_t start, std::size_t end) {
        rows.push_back({ConsoleRow::Kind::Line, entry, line, start, end});
    };
    std::size_t start = 0, col = 0, pos = 0;
    while (pos < text.size()) {
        // Decoding moves `pos` past the character, so its first byte is kept for ending a piece
        // before it.
        const std::size_t at = pos;
        const char32_t c = next_utf8_code_point(text, pos);
        if (c == U'\n') {
            piece(start, at);
            // The next piece starts after the line feed, which belongs to neither row.
            start = pos;
            col = 0;
            continue;
        }
        const std::size_t w = console_char_width(c, col);
        // Without `col > 0`, a character wider than the whole row would first produce an empty
        // piece.
        if (col > 0 && col + w > columns) {
            piece(start, at);
            start = at;
            // Measured again, because a tab's width depends on its column: with 3 columns the tab
            // in "ab\t" is 2 wide at column 2, but 4 wide on its new row.
            col = console_char_width(c, 0);
        } else {
            col += w;
        }
    }
    piece(start, text.size());
}

// Rows carry the entry's index in `entries`, so the result fits only the list it was built from.
std::vector<ConsoleRow> build_console_rows(std::span<const ActivityEntry> entries,
                                           const std::unordered_set<std::uint64_t>& expanded, std::size_t columns) {
    std::vector<ConsoleRow> rows;
    rows.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        rows.push_back({ConsoleRow::Kind::Header, i, 0, 0, 0});
        // A closed entry adds just its header, so its log text is not walked.
        if (!expanded.contains(entries[i].id)) continue;
        for (std::size_t l = 0; l < entries[i].lines.size(); ++l)
            append_console_line_rows(rows, entries[i].lines[l], i, l, columns);
    }
    return rows;
}

// Counting starts at column 0, as wrapping does for each new piece, so both agree on the tab
// stops: "a\tb" becomes "a", three spaces and "b".
std::string expand_console_tabs(std::string_view piece) {
    std::string out;
    out.reserve(piece.size());
    std::size_t col = 0, pos = 0;
    while (pos < piece.size()) {
        const std::size_t at = pos;
        const char32_t c = next_utf8_code_point(piece, pos);
        const std::size_t w = console_char_width(c, col);
        if (c == U'\t')
            out.append(w, ' ');
        else
            out.append(piece.substr(at, pos - at));
        col += w;
    }
    return out;
}

// Appends to `out` without clearing it, which lets `copy_all` join entries.
void console_entry_text(std::string& out, const ActivityEntry& e) {
    out += fmt::format("[{}] [{}] {}: {}\n", e.started_clock, level_label(e), e.title, e.status);
    for (const std::string& text : e.lines) {
        std::string_view rest = text;
        // An empty text adds no line, and a final line feed adds no blank one, while blank lines
        // in between are kept as two spaces.
        while (!rest.empty()) {
            const std::size_t nl = rest.find('\n');
            std::string_view one = rest.substr(0, nl);
            // Only a carriage return directly before a line feed is dropped: "x\r\ny" is copied as
            // the two lines "x" and "y".
            if (nl != std::string_view::npos && one.ends_with('\r')) one.remove_suffix(1);
            out += "  ";
            out += one;
            out += '\n';
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
    }
}

void console_panel(tk::Region& region, const logging::ActivitySnapshot& snapshot) {
    tk::Context& context = region.context();
    const tk::Style& style = region.style();
    const tk::Visuals& v = style.visuals;
    const std::uint64_t frame = context.frame_number();
    static const std::vector<ActivityEntry> none;
    // A snapshot without a list is handled as an empty one.
    const std::vector<ActivityEntry>& entries = snapshot.entries ? *snapshot.entries : none;

    // A header click of an earlier frame takes effect now.
    ConsoleViewState& view = [&]() -> ConsoleViewState& {
        // The state is created on first use and then fetched again, so the reference is to the
        // stored object and not to the temporary.
        if (!context.temp_ptr<ConsoleViewState>(view_id)) context.set_temp(view_id, ConsoleViewState{});
        return *context.temp_ptr<ConsoleViewState>(view_id);
    }();
    bool expanded_now = false;
    // Applied before the rows are built, so the list, the chevrons and the scroll height of this
    // frame all see the same set of open entries.
    if (view.pending_toggle && view.toggle_frame < frame) {
        view.pending_toggle = false;
        // `erase` returns 0 when the entry was closed, which makes this the opening case;
        // otherwise the erase has already closed it.
        if (view.expanded.erase(view.toggle_id) == 0) {
            view.expanded.insert(view.toggle_id);
            expanded_now = true;
        }
        ++view.expansion_changes;
    }

    const tk::FontId mono = style.text_styles.monospace;
    const tk::FontId body = style.text_styles.body;
    // A 13-point font gives 21 and is raised to 22; a 16-point font gives 24.
    const float row_h = std::max(mono.size + 8.0f, 22.0f);
    const float pitch = row_h + style.spacing.item_spacing.y;
    // One digit stands for every column, which holds because the font is monospaced.
    const float char_w = std::max(context.text_size("0", mono).x, 1.0f);
    const tk::Rect area = region.content_rect().intersect(region.max_rect());
    // The bar's width is taken off whether or not a bar shows, so its appearance cannot change the
    // wrapping.
    const float width = std::max(area.width() - style.spacing.scroll_bar_width, 0.0f);
    const std::size_t columns = console_columns(width, char_w);

    ConsoleRowCache* cache = context.temp_ptr<ConsoleRowCache>(cache_id);
    // Each input of `build_console_rows` is covered: the list by address and generation, the open
    // set by its counter, and the column count. Any new input needs a field here too, or stale
    // rows would be shown.
    if (!cache || !cache->rows || cache->entries != snapshot.entries.get() || cache->generation != snapshot.generation ||
        cache->expansion_changes != view.expansion_changes || cache->columns != columns) {
        ConsoleRowCache made;
        made.rows = std::make_shared<const std::vector<ConsoleRow>>(build_console_rows(entries, view.expanded, columns));
        made.entries = snapshot.entries.get();
        made.generation = snapshot.generation;
        made.expansion_changes = view.expansion_changes;
        made.columns = columns;
        context.set_temp(cache_id, made);
        cache = context.temp_ptr<ConsoleRowCache>(cache_id);
    }
    // Shares ownership, so the list outlives a replacement of the cache entry during the loop
    // below.
    const std::shared_ptr<const std::vector<ConsoleRow>> rows = cache->rows;

    // Each entry has a header row, so no rows means no entries.
    if (rows->empty()) {
        const tk::Rect r = region.allocate({std::max(area.width(), 1.0f), row_h});
        region.painter().text({r.left() + 4.0f, r.center().y}, tk::Align2::left_center(), "No console activity yet", body,
                              v.text_color());
        return;
    }

    ScrollOptions options;
    // The frame that shows an entry's new lines keeps the view still; the view still counts as at its bottom,
    // so later activities are followed again.
    options.follow_bottom = !expanded_now;
    const ScrollView scroll = scroll_view(region, scroll_id, area, float(rows->size()) * pitch, options);
    const tk::Rect viewport = scroll.viewport;
    // All rows share one pitch, so the visible range follows from the scroll offset without
    // measuring any row.
    const RowRange range = visible_rows(scroll.offset, scroll.offset + viewport.height(), pitch, rows->size());
    const tk::Painter& painter = scroll.painter;

    const tk::Color32 text = v.text_color(), weak = v.weak_text();
    // The light stripe is the panel colour under black at 4.5%: channels shrink to 95.5%, and
    // alpha regains 255 × 0.045 = 11.475, so an opaque panel stays opaque.
    const tk::Color32 stripe = v.dark_mode ? scale_premultiplied(v.window_fill, 1.4f)
                                           : tk::Color32{channel(v.panel_fill.r * 0.955f), channel(v.panel_fill.g * 0.955f),
                                                         channel(v.panel_fill.b * 0.955f),
                                                         channel(v.panel_fill.a * 0.955f + 11.475f)};
    // On an opaque fill this keeps the colour and lowers alpha to 56 (255 × 0.22 = 56.1).
    const tk::Color32 backing = scale_premultiplied(v.window_fill, 0.22f);
    const tk::Color32 guide = scale_premultiplied(weak, 0.45f);
    const tk::FontId time_font{tk::FontFamily::Proportional, std::max(body.size - 1.0f, 8.0f)};
    const tk::FontId title_font{tk::FontFamily::Bold, body.size};

    for (std::size_t i = range.first; i < range.end; ++i) {
        const ConsoleRow& row = (*rows)[i];
        // The index is valid because the cache check ties these rows to this very list.
        const ActivityEntry& e = entries[row.entry];
        const tk::Rect r = round_rect(tk::Rect::from_min_size(
            {viewport.left(), scroll.content_top() + float(i) * pitch}, {viewport.width(), row_h}));
        const tk::Id row_id = tk::make_id(fmt::format("{}:{}:{}", e.id, row.line, row.start), scroll_id);
        // Cut to the viewport, so a half-scrolled row reacts only where it can be seen.
        const tk::Response response = region.interact(r.intersect(viewport), row_id, tk::Sense::Click);
        // Parity comes from the entry, not the row, so an open entry and its lines share one
        // background.
        if (row.entry % 2 == 1) painter.rect_filled(r, {}, stripe);
        const float cy = r.center().y;
        if (row.kind == ConsoleRow::Kind::Header) {
            const bool open = view.expanded.contains(e.id);
            if (!e.lines.empty())
                paint_chevron(painter, tk::Rect::from_center_size({r.left() + 12.0f, cy}, {10.0f, 10.0f}), v.dark_mode, open);
            painter.with_clip_rect(tk::Rect::from_min_max({r.left() + 24.0f, r.top()}, {r.left() + 82.0f, r.bottom()}))
                .text({r.left() + 24.0f, cy}, tk::Align2::left_center(), e.started_clock, time_font, weak);
            icons::paint_icon(painter, icons::icon_source(level_icon(e.level), v.dark_mode),
                              tk::Rect::from_center_size({r.left() + 99.0f, cy}, {13.0f, 13.0f}));
            const float title_left = r.left() + console_text_column;
            const float room = std::max(r.right() - 6.0f - title_left, 1.0f);
            // A long title is cut at 210 points, which puts the summary at 114 + 210 + 8 = 332
            // from the row's left edge; a short title lets it move closer.
            const float title_w = std::min({context.text_size(e.title, title_font).x, 210.0f, room});
            painter.with_clip_rect(tk::Rect::from_min_max({title_left, r.top()}, {title_left + title_w, r.bottom()}))
                .text({title_left, cy}, tk::Align2::left_center(), e.title, title_font, text);
            const float summary_left = title_left + title_w + 8.0f;
            if (summary_left < r.right() - 6.0f) {
                const std::string summary = e.completion_reported ? e.status : fmt::format("In progress \u00b7 {}", e.status);
                painter.with_clip_rect(tk::Rect::from_min_max({summary_left, r.top()}, {r.right() - 6.0f, r.bottom()}))
                    .text({summary_left, cy}, tk::Align2::left_center(), summary, body, weak);
            }
            // Entries without lines have no chevron and ignore clicks, so the two conditions must
            // stay alike.
            if (response.clicked && !e.lines.empty()) {
                // Only noted here, since the rows being walked were built for the current open
                // set. The repaint request brings the next frame, which applies it.
                view.pending_toggle = true;
                view.toggle_id = e.id;
                view.toggle_frame = frame;
                context.request_repaint();
            }
        } else {
            painter.rect_filled(tk::Rect::from_min_max({r.left() + console_text_column - 8.0f, r.top()}, r.max), {}, backing);
            painter.vline(r.left() + console_text_column - 5.0f + 0.5f, r.top(), r.bottom(), {1.0f, guide});
            const std::string_view line = e.lines[row.line];
            // The byte range is cut first and tabs are expanded afterwards, as the range counts
            // bytes of the unexpanded line.
            const std::string shown = expand_console_tabs(line.substr(row.start, row.end - row.start));
            painter.with_clip_rect(tk::Rect::from_min_max({r.left() + console_text_column, r.top()}, {r.right() - 4.0f, r.bottom()}))
                .text({r.left() + console_text_column, cy}, tk::Align2::left_center(), shown, mono, weak);
        }
        if (response.secondary_clicked) open_popup_menu(context, menu_id, tk::make_id("entry", row_id));
        show_popup_menu(region, menu_id, tk::make_id("entry", row_id), {}, 140.0f, [&](tk::Region&) {
            // Copies the whole entry, even when the menu was opened on one of its wrapped lines.
            if (menu_entry("Copy message")) {
                std::string out;
                console_entry_text(out, e);
                context.copy_text(std::move(out));
                return true;
            }
            if (menu_entry("Copy all")) {
                copy_all(context, entries);
                return true;
            }
            return false;
        });
    }
}

}  // namespace vantric::ui::panels
