/*
 * Lays out the settings rows of a dialog: a caption at the left, a value widget against the right
 * edge, and one shared value width so that the widgets line up. The typed rows supply a width rule
 * and a widget callback to one common row function, which places the widget, tracks its activity
 * and then draws the caption in the space left. Column widths, activity flags, knob positions and
 * unfinished colour edits live in the window's state storage under ids from the current id stack,
 * so the scope in which a row is called decides what it shares. Widths settle one frame late,
 * because a row can only use the captions measured in the frame before.
 */
#include "ui/dialogs/labelled_rows.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "ui/dialogs/colour_conversion.h"
#include "ui/dialogs/dialog_style.h"

namespace vantric::ui::dialogs {
namespace {

constexpr float help_marker_size = 14.0f;
constexpr const char* ellipsis = "\xE2\x80\xA6";  // "…"

float item_spacing_x() { return ImGui::GetStyle().ItemSpacing.x; }

// Measures on a single line, since the wrap width is 0 and the maximum unlimited. A font size of 0
// stands for the current one, here and in add_text, so both must be given the same size for the
// text to land where it was measured.
ImVec2 text_size(std::string_view text, float font_size = 0.0f) {
    ImFont* font = ImGui::GetFont();
    const float size = font_size > 0.0f ? font_size : ImGui::GetFontSize();
    return font->CalcTextSizeA(size, std::numeric_limits<float>::max(), 0.0f, text.data(), text.data() + text.size());
}

// Paints only: the cursor does not move and no item is registered, so the caller reserves the
// space.
void add_text(ImDrawList* draw, ImVec2 at, std::uint32_t colour, std::string_view text, float font_size = 0.0f) {
    const float size = font_size > 0.0f ? font_size : ImGui::GetFontSize();
    draw->AddText(ImGui::GetFont(), size, at, colour, text.data(), text.data() + text.size());
}

// A printf format of the toolkit's number fields: the number, then the suffix with its '%' doubled.
std::string number_format(int decimals, std::string_view suffix) {
    // One decimal with the suffix "%" gives "%.1f%%", which prints 12.5 as "12.5%".
    std::string format = "%." + std::to_string(std::clamp(decimals, 0, 15)) + "f";
    for (const char c : suffix) {
        format += c;
        if (c == '%') format += '%';
    }
    return format;
}

// Drag tracking of one row: whether its widget was active last frame and whether that activation edited
// the value, in the toolkit's memory under the row's id.
RowResponse track_row(bool changed, bool active) {
    // The keys depend on the id stack, so this must run while the row's own ids are still pushed;
    // otherwise all rows of the window would share one pair of flags.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID active_key = ImGui::GetID("##row_active");
    const ImGuiID edited_key = ImGui::GetID("##row_edited");
    const bool was_active = storage->GetBool(active_key);
    const bool edited = storage->GetBool(edited_key);
    storage->SetBool(active_key, active);
    // The edit mark lasts only as long as the activation. A drag that changes the value in its
    // second frame and is released in its fourth still reports a finished edit, while a click that
    // changes nothing reports only the release.
    storage->SetBool(edited_key, active && (edited || changed));
    // Counting `changed` here as well covers widgets that change in the very frame they are
    // released, such as the switch, whose earlier frames saw no edit.
    return {changed, active, was_active && !active && (edited || changed), was_active && !active};
}

// Converting a double outside the target's range is undefined in C++, so NaN and the two ends are
// handled before the cast. Fractions are cut: 7.9 becomes 7.
std::uint32_t saturating_u32(double v) {
    if (std::isnan(v) || v <= 0.0) return 0;
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(v);
}

}  // namespace

// The added width must equal what row_label_with_help reserves for the marker, or captions with a
// hint would be elided in a column measured to fit them. An 80-point caption with spacing 8 takes
// 102.
float measure_label_text_width(std::string_view caption, bool has_hint) {
    float width = text_size(caption).x;
    if (has_hint) width += item_spacing_x() + help_marker_size;
    return width;
}

// The result is the width of the value side, not of the captions. With 400 points available, a
// widest caption of 120 and spacing 8, the 272 left over is held to 260; without a measure yet,
// half of 400 gives 200. NaN is caught first because clamp would let it through.
float label_column_width(float available_width, float widest_last_frame, float item_spacing) {
    const float candidate =
        widest_last_frame > 0.0f ? available_width - widest_last_frame - item_spacing : available_width * 0.5f;
    return std::clamp(std::isnan(candidate) ? 100.0f : candidate, 100.0f, 260.0f);
}

// Every row calls this once per frame, outside its own pushed ids, so that all rows of one scope
// read and raise the same maximum.
float labelled_row_value_width(float caption_width) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID frame_key = ImGui::GetID("##label_column_frame");
    const ImGuiID this_key = ImGui::GetID("##label_column_this");
    const ImGuiID last_key = ImGui::GetID("##label_column_last");
    const int frame = ImGui::GetFrameCount();

    float widest_this = storage->GetFloat(this_key, 0.0f);
    float widest_last = storage->GetFloat(last_key, 0.0f);
    // The first row of a new frame turns the finished maximum into last frame's and starts again
    // from zero. Captions of 80, 120 and 100 in one frame give every row of the next a widest
    // caption of 120. A stored frame of -1 means that nothing was measured before.
    if (storage->GetInt(frame_key, -1) != frame) {
        widest_last = storage->GetInt(frame_key, -1) == -1 ? 0.0f : widest_this;
        widest_this = 0.0f;
    }
    // A NaN caption width is left out, so it cannot spoil the maximum for the other rows.
    if (!std::isnan(caption_width)) widest_this = std::max(widest_this, caption_width);
    storage->SetInt(frame_key, frame);
    storage->SetFloat(this_key, widest_this);
    storage->SetFloat(last_key, widest_last);
    return label_column_width(ImGui::GetContentRegionAvail().x, widest_last, item_spacing_x());
}

// Text that fits comes back unchanged. Otherwise characters are dropped from the end until the
// rest fits beside the ellipsis; if not even one does, the ellipsis stands alone, even where it is
// wider than `max_width`. The text is measured again for each dropped character, so the cost grows
// with the length cut off.
std::string elide_to_width(std::string_view text, float max_width, float font_size) {
    if (text_size(text, font_size).x <= max_width) return std::string(text);
    const float room = std::max(max_width - text_size(ellipsis, font_size).x, 0.0f);
    std::size_t end = text.size();
    while (end > 0) {
        // Step back one whole UTF-8 character.
        do --end;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
        if (text_size(text.substr(0, end), font_size).x <= room) break;
    }
    return std::string(text.substr(0, end)) + ellipsis;
}

// Draws without moving the cursor or registering an item; the caller reserves the row, before or
// after. For the same reason hovering is tested against rectangles and not against the last item.
void row_label_with_help(std::string_view caption, const std::optional<std::string>& hint, float width,
                         float height) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float reserved = hint ? item_spacing_x() + help_marker_size : 0.0f;
    const std::string shown = elide_to_width(caption, std::max(width - reserved, 0.0f));
    const ImVec2 size = text_size(shown);
    const float top = start.y + std::floor((height - size.y) * 0.5f);
    if (!shown.empty()) add_text(draw, ImVec2(start.x, top), ImGui::GetColorU32(ImGuiCol_Text), shown);
    const ImVec2 caption_max(start.x + size.x, top + size.y);
    if (shown.size() != caption.size() && ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(ImVec2(start.x, top), caption_max))
        ImGui::SetTooltip("%.*s", static_cast<int>(caption.size()), caption.data());
    if (!hint) return;

    // The marker follows the caption as drawn, elided or not, and is not aligned to the column
    // edge. The reserved width guarantees it room within `width` as long as that is at least the
    // reserve and the ellipsis together.
    const ImVec2 marker_min(caption_max.x + item_spacing_x(), start.y + std::floor((height - help_marker_size) * 0.5f));
    const ImVec2 marker_max(marker_min.x + help_marker_size, marker_min.y + help_marker_size);
    const ImVec2 centre((marker_min.x + marker_max.x) * 0.5f, (marker_min.y + marker_max.y) * 0.5f);
    const std::uint32_t weak = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    // The radius of 5.5 plus half the line width leaves the ring 1 point inside the 14-point
    // marker on each side.
    draw->AddCircle(centre, 5.5f, weak, 16, 1.0f);
    const ImVec2 i_size = text_size("i", 10.0f);
    add_text(draw, ImVec2(centre.x - i_size.x * 0.5f, centre.y - i_size.y * 0.5f - 0.25f), weak, "i", 10.0f);
    if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(marker_min, marker_max))
        ImGui::SetTooltip("%s", hint->c_str());
}

void section_heading(std::string_view title) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4.0f);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const ImVec2 title_size = text_size(title, 11.0f);
    const float width = ImGui::GetContentRegionAvail().x;
    const float height = std::max(title_size.y, 14.0f);
    // The space is taken before the visibility test, so a heading scrolled out of view keeps its
    // height and the rows below do not jump.
    ImGui::Dummy(ImVec2(width, height));
    if (ImGui::IsItemVisible()) {
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const float middle = start.y + height * 0.5f;
        add_text(draw, ImVec2(start.x, std::floor(middle - title_size.y * 0.5f)), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                 title, 11.0f);
        // A 60-point title in a 300-point row puts the rule from 68 to 300. A title that leaves no
        // room gets no rule. The half point in the line's height centres it on one pixel row at a
        // scale of 1.
        const float rule_start = start.x + title_size.x + 8.0f;
        if (rule_start < start.x + width)
            draw->AddLine(ImVec2(rule_start, std::floor(middle) + 0.5f), ImVec2(start.x + width, std::floor(middle) + 0.5f),
                          ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
    }
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2.0f);
}

// The read-only row takes part in the same column as the editable ones, so its value starts where
// their widgets start. With 400 points available and a value width of 200, the value begins at 200
// and the caption gets 192 at a spacing of 8.
void settings_labeled_row(std::string_view caption, std::string_view value) {
    const float height = ImGui::GetFrameHeight();
    const float value_width = labelled_row_value_width(measure_label_text_width(caption, false));
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float value_left = start.x + std::max(width - value_width, 0.0f);

    const std::string shown = elide_to_width(value, value_width);
    const ImVec2 size = text_size(shown);
    add_text(ImGui::GetWindowDrawList(), ImVec2(value_left, start.y + std::floor((height - size.y) * 0.5f)),
             ImGui::GetColorU32(ImGuiCol_TextDisabled), shown);
    row_label_with_help(caption, std::nullopt, std::max(value_left - start.x - item_spacing_x(), 0.0f), height);
    ImGui::Dummy(ImVec2(width, height));
}

// Cuts overlong text at the cell's edge without an ellipsis. The cell takes its full width
// whatever the text, so neighbours stay in place when a status changes.
void status_text_cell(std::string_view text, float width) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetTextLineHeight();
    ImGui::Dummy(ImVec2(width, height));
    if (!ImGui::IsItemVisible()) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(start, ImVec2(start.x + width, start.y + height), true);
    add_text(draw, start, ImGui::GetColorU32(ImGuiCol_Text), text);
    draw->PopClipRect();
}

// The value callback must leave its widget as the last submitted item, because the activity check
// right after it asks about that item. It runs before this function returns, so the callers'
// lambdas may capture locals by reference.
RowResponse labelled_row(std::string_view caption, const std::optional<std::string>& hint,
                         std::optional<float> own_value_width, const std::function<float(float)>& widget_width,
                         const std::function<bool(float, float)>& value_widget, const void* id_salt) {
    // Called even when the row brings its own width, so that its caption still counts in the
    // shared column, and before PushID, so that the column's keys are those of the surrounding
    // scope.
    const float column = labelled_row_value_width(measure_label_text_width(caption, hint.has_value()));
    const float value_width = own_value_width.value_or(column);
    const float available = ImGui::GetContentRegionAvail().x;
    const float height = ImGui::GetFrameHeight();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float widget = widget_width(value_width);
    // With 400 points available, a 32-point switch starts at 368 and leaves the caption 360 at a
    // spacing of 8. A widget wider than the row starts at the left edge.
    const float widget_left = start.x + std::max(available - widget, 0.0f);

    ImGui::PushID(caption.data(), caption.data() + caption.size());
    // The salt is the address of the bound value, which keeps two rows with the same caption
    // apart. That address must stay the same between frames, or an active drag loses its widget.
    if (id_salt) ImGui::PushID(id_salt);
    ImGui::SetCursorScreenPos(ImVec2(widget_left, start.y));
    const bool changed = value_widget(value_width, height);
    const RowResponse response = track_row(changed, ImGui::IsItemActive());
    if (id_salt) ImGui::PopID();
    ImGui::PopID();

    ImGui::SetCursorScreenPos(start);
    row_label_with_help(caption, hint, std::max(widget_left - start.x - item_spacing_x(), 0.0f), height);
    // Going back to the start and covering the row with one item makes it exactly one frame height
    // tall, wherever the widget left the cursor.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(available, height));
    return response;
}

bool toggle_switch(bool& value, float height) {
    const ImVec2 slot(32.0f, std::max(height, 16.0f));
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("##switch", slot);
    // The flag flips before anything is drawn, so the track takes its new colour in the frame of
    // the click.
    if (clicked) value = !value;
    if (!ImGui::IsItemVisible()) return clicked;

    // The knob slides over a short eased animation; its progress is kept under the bound flag's address, so
    // a flag changed elsewhere slides the knob as well.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID(&value);
    // A switch seen for the first time starts at the end that matches its flag, so opening a
    // dialog does not set its switches in motion.
    float progress = storage->GetFloat(key, value ? 1.0f : 0.0f);
    // A full slide takes 0.083 seconds whatever the frame rate, because each frame adds its own
    // share of that time.
    const float step = ImGui::GetIO().DeltaTime / 0.083f;
    progress = value ? std::min(progress + step, 1.0f) : std::max(progress - step, 0.0f);
    storage->SetFloat(key, progress);
    // The cubic moves fast at first and slows towards 1: a progress of 0.5 gives 1 - 0.125 =
    // 0.875.
    const float t = 1.0f + (progress - 1.0f) * (progress - 1.0f) * (progress - 1.0f);

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 centre(start.x + slot.x * 0.5f, start.y + slot.y * 0.5f);
    const ImVec2 track_min(centre.x - 16.0f, centre.y - 8.0f), track_max(centre.x + 16.0f, centre.y + 8.0f);
    draw->AddRectFilled(track_min, track_max, ImGui::GetColorU32(value ? ImGuiCol_CheckMark : ImGuiCol_FrameBg), 8.0f);
    const ImGuiCol outline = ImGui::IsItemActive() ? ImGuiCol_ButtonActive
                             : ImGui::IsItemHovered() ? ImGuiCol_ButtonHovered
                                                      : ImGuiCol_Border;
    draw->AddRect(track_min, track_max, ImGui::GetColorU32(outline), 8.0f);
    // The knob's centre travels 16 points, from 8 to 24 within the 32-point track; at t = 0.875 it
    // stands at 22.
    const float knob_x = (track_min.x + 8.0f) * (1.0f - t) + (track_max.x - 8.0f) * t;
    draw->AddCircleFilled(ImVec2(knob_x, centre.y), 6.0f, ImGui::GetColorU32(value ? ImGuiCol_Text : ImGuiCol_TextDisabled));
    return clicked;
}

// The switch ignores the column width and stays at 32 points against the right edge.
RowResponse labelled_row_toggle(std::string_view caption, const std::optional<std::string>& hint, bool& value) {
    return labelled_row(
        caption, hint, std::nullopt, [](float) { return 32.0f; },
        [&](float, float height) { return toggle_switch(value, height); }, &value);
}

RowResponse labelled_row_integer(std::string_view suffix, std::string_view caption,
                                 const std::optional<std::string>& hint, std::optional<float> own_value_width,
                                 std::uint32_t& value, std::uint32_t low, std::uint32_t high, float speed) {
    const std::string format = number_format(0, suffix);
    return labelled_row(
        caption, hint, own_value_width, [](float width) { return width; },
        [&](float width, float) {
            // The drag works in double, which holds every 32-bit integer exactly, and the result
            // is converted back. If `high` is below `low`, the range shrinks to `low` alone,
            // because clamp needs ordered bounds.
            const double lo = low, hi = std::max(low, high);
            double shown = std::clamp(static_cast<double>(value), lo, hi);
            ImGui::SetNextItemWidth(width);
            if (!ImGui::DragScalar("##value", ImGuiDataType_Double, &shown, speed, &lo, &hi, format.c_str(),
                                   ImGuiSliderFlags_AlwaysClamp))
                return false;
            const std::uint32_t written = saturating_u32(shown);
            // Small drag steps may leave the whole number as it was; those frames report no
            // change. A stored 500 in a range of 0 to 100 is shown as 100 but stays 500 until the
            // user edits it.
            if (written == value) return false;
            value = written;
            return true;
        },
        &value);
}

namespace {

// One drag row for both float widths: the shown value is clamped for display only and written back only when
// the user changed it, so an out-of-range value that is merely shown stays as it is.
template <typename T>
RowResponse labelled_drag_row(ImGuiDataType type, std::string_view suffix, std::string_view caption,
                              const std::optional<std::string>& hint, std::optional<float> own_value_width, T low,
                              T high, T& value, double speed, int decimals) {
    const std::string format = number_format(decimals, suffix);
    return labelled_row(
        caption, hint, own_value_width, [](float width) { return width; },
        [&](float width, float) {
            const T lo = low, hi = std::max(low, high);
            // NaN would pass through clamp, so it is shown as the low bound. As NaN equals
            // nothing, the first edit always replaces it.
            T shown = std::isnan(value) ? lo : std::clamp(value, lo, hi);
            ImGui::SetNextItemWidth(width);
            if (!ImGui::DragScalar("##value", type, &shown, static_cast<float>(speed), &lo, &hi, format.c_str(),
                                   ImGuiSliderFlags_AlwaysClamp) ||
                shown == value)
                return false;
            value = shown;
            return true;
        },
        &value);
}

}  // namespace

RowResponse labelled_row_float(std::string_view suffix, std::string_view caption,
                               const std::optional<std::string>& hint, std::optional<float> own_value_width,
                               double low, double high, double& value, double speed, int decimals) {
    // The data type must match the template argument, since the toolkit reads the value and both
    // bounds through untyped pointers.
    return labelled_drag_row<double>(ImGuiDataType_Double, suffix, caption, hint, own_value_width, low, high, value,
                                     speed, decimals);
}

// Here `value` comes before the bounds, while the double version takes it after them.
RowResponse labelled_row_float32(std::string_view suffix, std::string_view caption,
                                 const std::optional<std::string>& hint, std::optional<float> own_value_width,
                                 float& value, float low, float high, double speed, int decimals) {
    return labelled_drag_row<float>(ImGuiDataType_Float, suffix, caption, hint, own_value_width, low, high, value,
                                    speed, decimals);
}

RowResponse labelled_row_text(std::string_view placeholder, std::string_view caption,
                              const std::optional<std::string>& hint, std::optional<float> own_value_width,
                              std::string& value, bool take_keyboard) {
    // The toolkit needs a terminated string, which a view does not promise.
    const std::string hint_text(placeholder);
    return labelled_row(
        caption, hint, own_value_width, [](float width) { return width; },
        [&](float width, float) {
            // A text field given the keyboard this way opens with its whole text selected.
            if (take_keyboard) ImGui::SetKeyboardFocusHere();
            ImGui::SetNextItemWidth(width);
            // The bound string follows the typing, so `changed` can be true for many frames of one
            // edit; callers that want the finished text wait for the end of the activation.
            return ImGui::InputTextWithHint("##value", hint_text.c_str(), &value);
        },
        &value);
}

// The picker works on an sRGB copy, while the bound colour is linear and is written only on
// commit. The first edit puts the copy into storage, later frames show it in place of the bound
// colour, and the frame that ends the edit converts it back. This row passes no salt, so colour
// rows in one scope need different captions.
RowResponse labelled_row_colour(std::string_view caption, const std::optional<std::string>& hint,
                                std::array<float, 4>& linear_rgba, bool opaque) {
    bool had_edit = false;
    SrgbRgba edited{};
    RowResponse response = labelled_row(
        caption, hint, std::nullopt, [](float) { return ImGui::GetFrameHeight(); },
        [&](float, float) {
            ImGuiStorage* storage = ImGui::GetStateStorage();
            const ImGuiID editing_key = ImGui::GetID("##colour_editing");
            const ImGuiID channel_keys[4] = {ImGui::GetID("##colour_r"), ImGui::GetID("##colour_g"),
                                             ImGui::GetID("##colour_b"), ImGui::GetID("##colour_a")};
            // Read before the mark is updated below, so in the frame of the release it is still
            // true and the last edited colour is at hand to be committed.
            had_edit = storage->GetBool(editing_key);
            SrgbRgba shown = linear_to_srgb(linear_rgba);
            // Without the stored copy, each frame would start again from the unchanged bound
            // colour and the picker would jump back during the drag.
            if (had_edit)
                for (int i = 0; i < 4; ++i) shown[i] = storage->GetFloat(channel_keys[i]);
            // Opaque colours are shown with full alpha whatever is stored, and the commit below
            // writes 1 as well.
            if (opaque) shown[3] = 1.0f;
            ImGuiColorEditFlags flags = ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                        ImGuiColorEditFlags_Float;
            flags |= opaque ? ImGuiColorEditFlags_NoAlpha
                            : ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_AlphaPreviewHalf;
            const bool changed = ImGui::ColorEdit4("##value", shown.data(), flags);
            if (changed) {
                for (int i = 0; i < 4; ++i) storage->SetFloat(channel_keys[i], shown[i]);
                had_edit = true;
            }
            edited = shown;
            // The edit copy lives while the picker is being dragged; it is dropped once the edit commits.
            storage->SetBool(editing_key, had_edit && ImGui::IsItemActive());
            return changed;
        },
        nullptr);
    response.drag_stopped = response.drag_stopped && had_edit;
    // Whether a changed frame already touches the bound colour is up to commit_edit; merely
    // showing the row never does, which spares the value a needless round trip through sRGB.
    if (had_edit && commit_edit(response)) {
        linear_rgba = srgb_to_linear(edited);
        if (opaque) linear_rgba[3] = 1.0f;
    }
    return response;
}

}  // namespace vantric::ui::dialogs
