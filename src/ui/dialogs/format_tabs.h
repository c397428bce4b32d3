// The pieces the Import and Export dialogs share that know nothing of the App: the category list of
// exchange formats on the left, the source row with its "Choose..." button, a right-to-left button row, and
// the text styles of a dialog body (heading, small note, error line).
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/dialog_button.h"

namespace vantric::ui::dialogs {

struct FormatEntry {
    std::uint8_t value = 0;
    std::string caption;
};

struct FormatCategory {
    std::string caption;
    std::vector<FormatEntry> entries;
};

// One selectable entry of the list: a button at least 220 × 25 points, drawn selected when `selected`.
// Returns whether it was clicked.
bool import_export_format_tab(std::string_view caption, bool selected);

// Collapsing headers (open at first, identified by their captions) holding the entries; a click sets
// `current`. Returns whether it changed.
bool format_category_list(std::span<const FormatCategory> categories, std::uint8_t& current);

// The format column of the import and export dialogs: the category list in a child of `width` × `height`
// named `id`, then the cursor on the same line `gap` to its right for the dialog's body. Returns whether the
// choice changed.
bool format_column(const char* id, std::span<const FormatCategory> categories, std::uint8_t& current, float width,
                   float height, float gap);

// The source row: the label with its help marker, then, right to left, the "Choose..." button (at least 3.8
// row heights wide) and the file text centred in a box the width of the value column. Returns whether the
// button was clicked.
bool source_chooser_row(std::string_view label, std::string_view help, std::string_view file_text);

// A row of buttons laid out from the right edge of a row `width` wide: the first button is the rightmost.
// Returns the index of the one clicked, if any.
std::optional<std::size_t> right_to_left_buttons(std::span<const DialogButton> buttons, float width);

void heading_text(std::string_view text);
void small_note(std::string_view text);          // wrapped, smaller and weak
void error_line(std::string_view text);          // wrapped, in the error colour
void weak_line(std::string_view text);

}  // namespace vantric::ui::dialogs
