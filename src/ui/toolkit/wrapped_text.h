// Text laid out for painting: rows of a text in one font, wrapped to a width in one of the wrap modes, a cut
// row ending in "…". Widths are in points at the size asked for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit/types.h"

namespace vantric::ui::toolkit {

class Context;

inline constexpr std::string_view kEllipsis = "\u2026";

enum class WrapMode : std::uint8_t {
    Extend,    // one row per line of the text, as wide as it is
    Wrap,      // rows broken at spaces (anywhere when a word alone is too wide) to fit the width
    Truncate,  // one row per line, cut to the width and ended with "…"
};

struct TextWrapping {
    WrapMode mode = WrapMode::Extend;
    float max_width = 0.0f;    // ignored by Extend
    std::size_t max_rows = 0;  // 0: as many as needed; a text with more rows is cut and ends in the overflow mark
    bool break_anywhere = false;  // break inside words rather than at spaces
    std::string_view overflow = kEllipsis;

    static TextWrapping one_row_elided(float width) { return {WrapMode::Truncate, width, 1, true, kEllipsis}; }
    static TextWrapping wrap(float width) { return {WrapMode::Wrap, width, 0, false, kEllipsis}; }
};

struct TextRow {
    std::string text;
    float width = 0.0f;
};

struct TextLayout {
    FontId font;
    std::vector<TextRow> rows;
    Vec2 size;            // widest row by the rows' total height
    float row_height = 0.0f;
    bool elided = false;  // something was cut off
    bool is_empty() const { return rows.empty() || (rows.size() == 1 && rows.front().text.empty()); }
    // The text as laid out, rows joined by new lines.
    std::string text() const;
};

TextLayout layout_text(const Context& context, std::string_view text, FontId font, const TextWrapping& wrapping = {});

// The longest start of the text that fits the width together with the mark, followed by the mark; the whole
// text when it fits. A width too small for even the mark gives the mark alone.
std::string elide_to_width(const Context& context, std::string_view text, FontId font, float max_width,
                           std::string_view mark = kEllipsis);

}  // namespace vantric::ui::toolkit
