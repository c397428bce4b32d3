// The console: the activity registry's entries, oldest first, one header row each (chevron, start time,
// status icon, title and summary), an expanded entry followed by its log lines wrapped to the panel's width
// in monospace columns. A context menu copies one entry or all of them as plain text. It only reads the
// frame's snapshot of the registry and pushes nothing.
//
// The row list is rebuilt only when the snapshot's generation, the set of expanded entries or the column count
// changes, and only the rows in view are laid out and painted, so a frame costs the same for ten entries or a
// hundred thousand.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "logging/activity.h"
#include "ui/toolkit/region.h"

namespace vantric::ui::panels {

struct ConsoleRow {
    enum class Kind : std::uint8_t { Header, Line };
    Kind kind = Kind::Header;
    std::size_t entry = 0;  // index in the snapshot's list
    std::size_t line = 0;   // index into the entry's lines (line rows)
    std::size_t start = 0, end = 0;  // byte range of the shown piece within that line (line rows)
    friend bool operator==(const ConsoleRow&, const ConsoleRow&) = default;
};

// Offsets from a row's left edge, in points.
inline constexpr float console_text_column = 114.0f;

// Columns a row holds at content width `width` with characters `char_width` wide: at least 1.
std::size_t console_columns(float width, float char_width);

// A character's width in columns at column `col`: a tab reaches the next multiple of 4, anything below U+0080
// takes 1, everything else 2.
std::size_t console_char_width(char32_t c, std::size_t col);

// Appends the line rows of one log text: pieces end at line feeds and before a character that would pass the
// last column (a character at column 0 always stays); the last piece is always appended, even when empty.
void append_console_line_rows(std::vector<ConsoleRow>& rows, std::string_view text, std::size_t entry, std::size_t line,
                              std::size_t columns);

// Every entry's header row, each expanded entry followed by its line rows.
std::vector<ConsoleRow> build_console_rows(std::span<const logging::ActivityEntry> entries,
                                           const std::unordered_set<std::uint64_t>& expanded, std::size_t columns);

// A piece as shown: every tab becomes spaces up to the next multiple of 4 columns, counted from the piece's
// start with the widths above.
std::string expand_console_tabs(std::string_view piece);

// The plain-text form of one entry: "[time] [LABEL] title: summary" and then each line of each log text
// indented by two spaces, every line ended by a line feed. The label is "PENDING" until the entry completed,
// then its level's "INFO", "SUCCESS", "WARN" or "ERROR".
void console_entry_text(std::string& out, const logging::ActivityEntry& entry);

// The panel's contents, drawn into the console's region.
void console_panel(toolkit::Region& region, const logging::ActivitySnapshot& snapshot);

}  // namespace vantric::ui::panels
