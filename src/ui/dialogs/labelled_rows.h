// The form lines of the settings page, the dialogs and the tool panels: a caption on the left and one value
// widget at the right edge of the container. In one container the value fields share one width that follows
// the widest caption of the previous frame, so their left edges line up just right of that caption.
//
// A container is the toolkit's current id scope: rows drawn under the same ids share a label column, rows in
// a nested `ImGui::PushID` scope keep their own. Interface thread only, inside the toolkit's frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantric::ui::dialogs {

// What a row's value widget did this frame.
struct RowResponse {
    bool changed = false;       // the bound value changed
    bool dragged = false;       // the widget is being dragged or typed into
    bool drag_stopped = false;  // it was active last frame and is not any more, having edited the value
    bool focus_lost = false;    // it was active last frame and is not any more, edited or not (Enter in a field)
};

// The commit rule of every editable row: an edit counts once the drag stopped, or at once when the value
// changed while nothing is being dragged. Dragging a number therefore commits once, on release.
constexpr bool commit_edit(const RowResponse& r) { return r.drag_stopped || (r.changed && !r.dragged); }

// Caption width on one line in the current font, plus the item spacing and 14 for the help marker when the
// row has a help text.
float measure_label_text_width(std::string_view caption, bool has_hint);

// The value column of a container: available width less the widest caption of the last completed frame
// and the item spacing, or half the available width in the container's first frame; always 100..260.
float label_column_width(float available_width, float widest_last_frame, float item_spacing_x);

// Records the caption width in the current container's label-column record and returns this row's value
// width. Every labelled row calls it exactly once per frame.
float labelled_row_value_width(float caption_width);

// The longest prefix of `text` (whole UTF-8 characters) that fits `max_width` with "…" after it, or the text
// itself when it fits; measured at `font_size` points (0: the current font size).
std::string elide_to_width(std::string_view text, float max_width, float font_size = 0.0f);

// The caption cell of a row at the cursor: the caption on one line, elided with "…" (its full text as
// tooltip), then a 14-point "i" marker with the help text as tooltip.
void row_label_with_help(std::string_view caption, const std::optional<std::string>& hint, float width,
                         float height);

// A small weak-coloured title with a thin rule to the right edge.
void section_heading(std::string_view title);

// A read-only row: caption in the caption column, value text in the value column in the weak text colour,
// elided with "…" when it does not fit.
void settings_labeled_row(std::string_view caption, std::string_view value);

// A fixed-width text cell: the text cut at the cell's right edge, never wrapped.
void status_text_cell(std::string_view text, float width);

// The generic row: `value_widget(value_width, row_height)` adds one widget at the cursor, which the row has
// put at the right edge for a widget `widget_width(value_width)` wide, and returns whether the value changed.
// The row adds the caption cell and the drag tracking. Its widgets' ids come from the caption and, when
// given, `id_salt` (the members pass the bound value's address, so equal captions in one container differ).
RowResponse labelled_row(std::string_view caption, const std::optional<std::string>& hint,
                         std::optional<float> own_value_width, const std::function<float(float)>& widget_width,
                         const std::function<bool(float, float)>& value_widget, const void* id_salt = nullptr);

// The five members. Each returns its value widget's response; the caller applies `commit_edit`. A number
// outside its range is shown held to the range but written back only when the user edits it, so merely
// showing a row never changes what it is bound to.
RowResponse labelled_row_toggle(std::string_view caption, const std::optional<std::string>& hint, bool& value);
RowResponse labelled_row_integer(std::string_view suffix, std::string_view caption,
                                 const std::optional<std::string>& hint, std::optional<float> own_value_width,
                                 std::uint32_t& value, std::uint32_t low, std::uint32_t high, float speed);
RowResponse labelled_row_float(std::string_view suffix, std::string_view caption,
                               const std::optional<std::string>& hint, std::optional<float> own_value_width,
                               double low, double high, double& value, double speed, int decimals);
// The 32-bit decimal cell (the "Line weight" row).
RowResponse labelled_row_float32(std::string_view suffix, std::string_view caption,
                                 const std::optional<std::string>& hint, std::optional<float> own_value_width,
                                 float& value, float low, float high, double speed, int decimals);
// With `take_keyboard` the field takes the keyboard in the next frame, its text selected, so that typing replaces
// it: for a window that opens to have one name typed.
RowResponse labelled_row_text(std::string_view placeholder, std::string_view caption,
                              const std::optional<std::string>& hint, std::optional<float> own_value_width,
                              std::string& value, bool take_keyboard = false);

// A colour row over a linear RGBA colour. The picker shows it as sRGB; the bound colour is written only when
// an edit commits, so a colour that is looked at and left alone stays bit for bit what it was. While a drag in
// the picker runs, the row keeps the colour being edited in the toolkit's memory, so callers may pass a
// fresh copy of the stored colour every frame. `opaque` hides alpha and commits alpha 1.
RowResponse labelled_row_colour(std::string_view caption, const std::optional<std::string>& hint,
                                std::array<float, 4>& linear_rgba, bool opaque = false);

// The sliding on/off switch, 32 points wide and max(height, 16) high. Returns whether it flipped.
bool toggle_switch(bool& value, float height);

}  // namespace vantric::ui::dialogs
