// Fixed-layout row bodies of the surface dialogs: a value part of a given width at the right edge, laid out
// left to right, and the caption cell in the rest of the row, as every labelled row has it. The value
// contents themselves (the Min/Max fields, interval fields, pick button) belong to the dialogs; these fix
// their widths and placement, and draw the two-way side choice of the clip and trim dialogs.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/dialogs/labelled_rows.h"

namespace vantric::ui::dialogs {

// The value-part width of the Slice by Z, boundary and side rows: 210 + item spacing + 52.
float fixed_input_row_width();

// A row whose value part is `value_width` wide, filled by `value_content(value_width, row_height)`, which
// returns whether it changed a value.
RowResponse dialog_input_row(std::string_view caption, const std::optional<std::string>& hint, float value_width,
                             const std::function<bool(float, float)>& value_content);

// Two dialog buttons (Secondary, at least 100 wide, the current one drawn selected) after `leading_space`
// (rounded to 1/32 point). Returns the index of the clicked one, if any.
std::optional<int> side_choice_button(float leading_space, std::string_view first, bool first_selected,
                                      std::string_view second, bool second_selected);

// The side rows of Clip Surface by Polyline ("Keep inside" / "Keep outside") and Trim to Topology ("Trim
// below" / "Trim above"): the first choice sets `flag` false, the second true; a click on the current
// choice changes nothing.
RowResponse clip_keep_side_row(std::string_view caption, const std::optional<std::string>& hint, bool& keep_outside);
RowResponse trim_side_row(std::string_view caption, const std::optional<std::string>& hint, bool& trim_above);

}  // namespace vantric::ui::dialogs
