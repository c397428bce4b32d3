/*
 * Draws the legend of one block model in Dear ImGui: fields that slice the model, a chooser for
 * its active variable, and either a list of category colours or a draggable colour ramp. The model
 * is read-only here, so an edit goes out as a command and a later frame draws whatever the model
 * then holds. For the ramp, the transfer function is turned into a strip of stops, the strip is
 * edited and sampled, and the strip is turned back into a function for the command. These
 * conversions rely on stops in ascending position, 0 at the minimum and 1 at the maximum. What
 * must outlast a frame, such as the selected stop or an open popup, sits in ImGui's state storage
 * under ids built from the salt and the model's id.
 */
#include "app/ui/panels/block_model_legend.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/app_state.h"
#include "common/text.h"
#include "common/utf8_text.h"
#include "model/block_model/block_variable_data.h"
#include "model/block_model/block_variable_decode.h"
#include "ui/dialogs/colour_conversion.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::panels {
namespace {

namespace bm = model::block_model;
namespace widgets = vantric::ui::dialogs;
using commands::Command;
using commands::CommandKind;

// The ramp is this tall where the page has room; a short page gets a shorter one, down to the least height
// at which its boundaries can still be told apart and dragged.
constexpr float full_ramp_height = 400.0f;
constexpr float least_ramp_height = 96.0f;
// A fraction of the ramp's height, not a value: on a ramp 400 pixels tall, dragged or newly added
// stops keep 4 pixels from their neighbours. Typed values use the much smaller gap in
// stop_value_limits.
constexpr float min_gap = 0.01f;
// Limits adding only; a function that already has more stops is still shown and edited. A discrete
// function has one colour more than it has boundaries, so 31 stops give 32 colours.
constexpr std::size_t max_stops = 31;
constexpr double narrow_range = 2.2e-16;
constexpr ImU32 weak_grey = IM_COL32(40, 40, 40, 255);

// Maps a value to its place on the ramp, 0 at the minimum and 1 at the maximum: 15 in the range 10
// to 20 gives 0.5. Values outside the range land on the nearer end, so the original value cannot
// be recovered from the position. The test is written as a negated comparison so that a NaN span
// also gives 0, as does a span too narrow to divide by.
float position_of(double value, double minimum, double maximum) {
    const double span = maximum - minimum;
    if (!(std::abs(span) >= narrow_range) || !std::isfinite(value)) return 0.0f;
    return static_cast<float>(std::clamp((value - minimum) / span, 0.0, 1.0));
}

// Inverse of position_of for values inside the range. The position is a float, so a value sent
// through both functions comes back rounded to float precision of the range.
double value_at(float position, double minimum, double maximum) {
    return minimum + static_cast<double>(position) * (maximum - minimum);
}

// Blends the four channels separately, alpha included. The factor is not clamped here, so callers
// keep it within 0 to 1.
std::array<float, 4> lerp(const std::array<float, 4>& a, const std::array<float, 4>& b, float f) {
    std::array<float, 4> out{};
    for (int i = 0; i < 4; ++i) out[i] = a[i] + (b[i] - a[i]) * f;
    return out;
}

ImU32 weak_text() { return ImGui::GetColorU32(ImGuiCol_TextDisabled); }

bool reset_button(const char* hover) {
    // The padding must match the one header_with_reset assumes when it works out the button's
    // width; change both together.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6.0f, 2.0f));
    const bool clicked = ImGui::SmallButton("Reset");
    ImGui::PopStyleVar();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hover);
    return clicked;
}

// A caption in the weak colour with a Reset button at the row's right end.
bool header_with_reset(const char* caption, const char* hover) {
    // The right edge is taken before the caption is drawn, because drawing it moves the cursor and
    // shrinks the available width.
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    ImGui::PushStyleColor(ImGuiCol_Text, weak_text());
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(caption);
    ImGui::PopStyleColor();
    ImGui::SameLine();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6.0f, 2.0f));
    // The 12 is the horizontal frame padding of 6 on both sides of the text in reset_button.
    const float width = ImGui::CalcTextSize("Reset").x + 12.0f;
    ImGui::PopStyleVar();
    // The larger of the two positions wins, so in a narrow panel the button follows the caption
    // instead of being drawn over it.
    ImGui::SetCursorPosX(std::max(right - width, ImGui::GetCursorPosX()));
    // Each section's Reset under its own id: two buttons of one label would share one.
    ImGui::PushID(caption);
    const bool clicked = reset_button(hover);
    ImGui::PopID();
    return clicked;
}

std::string category_text(std::size_t n) { return fmt::format("{} categor{}", n, n == 1 ? "y" : "ies"); }

// Gives the share of blocks that hold this code, or empty text while no counts have been decoded.
// A code absent from the counts, or a total of zero, reads "0%". A small but real share reads
// "<1%" so that it is not mistaken for none: 4 of 1000 gives "<1%", and 1 of 8 is 12.5 percent,
// which rounds to "13%".
std::string share_text(const bm::BlockVariableDecode* decode, std::uint32_t code) {
    if (!decode || !decode->category_counts) return {};
    const auto& counts = *decode->category_counts;
    const auto found = counts.counts.find(code);
    const double count = found == counts.counts.end() ? 0.0 : static_cast<double>(found->second);
    const double frac = counts.total ? count / static_cast<double>(counts.total) : 0.0;
    if (frac <= 0.0) return "0%";
    if (frac * 100.0 < 1.0) return "<1%";
    return fmt::format("{}%", static_cast<long long>(std::llround(frac * 100.0)));
}

void slice_section(const bm::LoadedBlockModel& model, float width, std::vector<Command>& commands) {
    // A clip box of nullopt means no clipping, which is also how the code below reads a model
    // without one: it shows the full extent.
    if (header_with_reset("Slice", "Restore the full model range"))
        commands.emplace_back(CommandKind::SetBlockModelClipBox, commands::payload::ClipBox{model.id, std::nullopt});
    // The clip box lies in the model's own frame, so it is shown and bounded by the model's local extent:
    // the world box differs from it whenever the model is placed away from the world origin or turned.
    bm::BlockBox bounds;
    bounds.min = model.content.local_min;
    bounds.max = model.content.local_max;
    // Minimums for X, Y and Z sit at 0 to 2 and the matching maximums at 3 to 5, so a + 3 is the
    // partner of a. The command carries the same layout.
    std::array<double, 6> shown{};
    for (int a = 0; a < 3; ++a) {
        const double lo = model.clip_box ? model.clip_box->min[a] : bounds.min[a];
        const double hi = model.clip_box ? model.clip_box->max[a] : bounds.max[a];
        // Nested min and max stay defined even if a bound's minimum exceeds its maximum, which
        // std::clamp does not allow. A clip minimum of -5 on an extent of 0 to 100 is shown as 0.
        shown[a] = std::min(std::max(lo, bounds.min[a]), bounds.max[a]);
        shown[a + 3] = std::min(std::max(hi, bounds.min[a]), bounds.max[a]);
    }
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // What is left after the axis letter's 14 pixels and two gaps is split between the two fields.
    // A width of 200 with a spacing of 8 gives (200 - 14 - 16) / 2 = 85 pixels. The floor of 48
    // keeps the numbers usable in a narrow panel.
    const float field = std::max((width - 14.0f - 2.0f * spacing) / 2.0f, 48.0f);
    bool changed = false;
    static constexpr const char* axes[3] = {"X", "Y", "Z"};
    for (int a = 0; a < 3; ++a) {
        ImGui::PushID(a);
        const ImVec2 cell = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(14.0f, 20.0f));
        ImGui::GetWindowDrawList()->AddText(ImVec2(cell.x, cell.y + 3.0f), ImGui::GetColorU32(ImGuiCol_Text), axes[a]);
        // One pixel of drag moves the value by a five-hundredth of the extent, so 1000 units move
        // by 2 per pixel. The floor keeps a flat or tiny extent from getting a speed of zero.
        const float speed = static_cast<float>(std::max(std::abs(bounds.max[a] - bounds.min[a]) / 500.0, 0.001));
        ImGui::SameLine(0.0f, spacing);
        ImGui::SetNextItemWidth(field);
        // The minimum may rise only as far as the current maximum, and the maximum below may fall
        // only to the minimum. That second limit is read after the first field has run, so it
        // already includes this frame's edit. AlwaysClamp applies the limits to typed numbers as
        // well as dragged ones.
        double lo_min = bounds.min[a], lo_max = shown[a + 3];
        changed |= ImGui::DragScalar("##min", ImGuiDataType_Double, &shown[a], speed, &lo_min, &lo_max, "%.4f",
                                     ImGuiSliderFlags_AlwaysClamp);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s minimum", axes[a]);
        ImGui::SameLine(0.0f, spacing);
        ImGui::SetNextItemWidth(field);
        double hi_min = shown[a], hi_max = bounds.max[a];
        changed |= ImGui::DragScalar("##max", ImGuiDataType_Double, &shown[a + 3], speed, &hi_min, &hi_max, "%.4f",
                                     ImGuiSliderFlags_AlwaysClamp);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s maximum", axes[a]);
        ImGui::PopID();
    }
    // One command carries all six numbers, so editing a single field also fixes the other five at
    // their shown, clamped values.
    if (changed) commands.emplace_back(CommandKind::SetBlockModelClipBox, commands::payload::ClipBox{model.id, shown});
}

// Builds the chooser's caption. Categorical variables are tested first because they are described
// by their number of labels, not by a range. An active name that is no longer among the model's
// variables falls through to the range lookup, and without a range the caption says so.
std::string chooser_text(const bm::LoadedBlockModel& model, App& app) {
    if (!model.active_color_variable) return "Choose a variable";
    const std::string& name = *model.active_color_variable;
    const bm::BlockVariable* variable = model.content.find_variable(name);
    if (variable && bm::is_categorical_block_type(variable->type_name))
        return fmt::format("{} ({})", name, category_text(variable->category_labels.size()));
    if (const auto range = bm::block_variable_display_range(app.dialogs.block_variable_ranges, model, name))
        return fmt::format("{} {}", name, bm::format_range_label(range->first, range->second));
    return fmt::format("{} (no range)", name);
}

void variable_chooser(std::uint64_t salt, const bm::LoadedBlockModel& model, App& app, float width,
                      std::vector<Command>& commands) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // The key for the open flag and the popup's own id both include the salt and the model id, so
    // two legends, or two models in one legend, do not open each other's list.
    const ImGuiID popup_key = ImGui::GetID(fmt::format("variable_popup{}_{}", salt, model.id.value).c_str());
    const std::string popup_id = fmt::format("##variable_popup{}_{}", salt, model.id.value);
    bool open = storage->GetBool(popup_key, false);
    const std::string text = chooser_text(model, app);
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.0f, 0.5f));
    // The flag decides both the push here and the pop after the button, so it must not change in
    // between; otherwise ImGui's style stack is left unbalanced. The click is therefore handled
    // only after the pop.
    if (open) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
    const bool clicked = ImGui::Button(fmt::format("{}##chooser{}", text, model.id.value).c_str(), ImVec2(width, 22.0f));
    if (open) ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Choose the active block model variable");
    if (clicked) {
        if (open) {
            open = false;
        } else {
            open = true;
            ImGui::OpenPopup(popup_id.c_str());
        }
    }
    // Places the list directly under the chooser button and gives it the same width. A height of
    // zero lets ImGui fit the window to its content.
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y));
    ImGui::SetNextWindowSize(ImVec2(width, 0.0f));
    if (ImGui::BeginPopup(popup_id.c_str())) {
        // The filter text lives in the toolkit's memory under this model's id.
        static std::map<ImGuiID, std::string> filters;
        // The map is static and its entries are not erased here, so a filter is still there when
        // the list is opened again. The reference stays valid while other entries are added,
        // because std::map does not move its elements.
        std::string& filter = filters[ImGui::GetID(fmt::format("variable_filter{}_{}", salt, model.id.value).c_str())];
        // Typing goes to the filter as soon as the list opens.
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        ImGui::SetNextItemWidth(width - 12.0f);
        ImGui::InputTextWithHint("##filter", "Filter variables", &filter);
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        // The needle and each name are lowered alike, so "au" finds "CAU". Trimming makes a filter
        // of nothing but spaces count as empty, which lists every variable that is not hidden.
        const std::string needle = ascii_lower(trim_unicode_whitespace(filter));
        std::vector<const bm::BlockVariable*> rows;
        for (const bm::BlockVariable* v : bm::list_colorable_block_variables(model.content.variables)) {
            if (v->hidden) continue;
            const std::string lowered = ascii_lower(v->name);
            if (!needle.empty() && lowered.find(needle) == std::string::npos) continue;
            rows.push_back(v);
        }
        const float row_height = ImGui::GetTextLineHeightWithSpacing();
        // At least one row's height is kept so that "No matches" has a place; at most 220 pixels,
        // beyond which the child window scrolls. With rows of 17 pixels, 5 rows take 85 and 20
        // rows are cut from 340 to 220.
        const float list_height = std::clamp(row_height * static_cast<float>(rows.size()), row_height, 220.0f);
        ImGui::BeginChild("##variables", ImVec2(0.0f, list_height), false);
        const bool listed = !rows.empty();
        for (const bm::BlockVariable* v : rows) {
            std::string range;
            if (bm::is_categorical_block_type(v->type_name)) {
                range = category_text(v->category_labels.size());
            } else {
                const auto r = bm::block_variable_display_range(app.dialogs.block_variable_ranges, model, v->name);
                range = r ? bm::format_range_label(r->first, r->second) : "(no usable range)";
            }
            // Width and cursor are saved before the row is drawn, since Selectable moves the
            // cursor to the next line. The range text is then placed back on the same row, flush
            // right, and the floor of zero stops a long text from starting left of the row.
            const float right = ImGui::GetContentRegionAvail().x;
            const ImVec2 row = ImGui::GetCursorPos();
            if (ImGui::Selectable(fmt::format("{}##{}", v->name, v->name).c_str(), model.active_color_variable == v->name)) {
                commands.emplace_back(CommandKind::SetBlockModelVariable,
                                      commands::payload::BlockModelVariable{model.id, v->name});
                open = false;
                ImGui::CloseCurrentPopup();
            }
            const float range_width = ImGui::CalcTextSize(range.c_str()).x;
            ImGui::SetCursorPos(ImVec2(row.x + std::max(right - range_width, 0.0f), row.y));
            ImGui::PushStyleColor(ImGuiCol_Text, weak_text());
            ImGui::TextUnformatted(range.c_str());
            ImGui::PopStyleColor();
        }
        if (!listed) {
            ImGui::PushStyleColor(ImGuiCol_Text, weak_text());
            ImGui::TextUnformatted("No matches");
            ImGui::PopStyleColor();
        }
        ImGui::EndChild();
        ImGui::EndPopup();
    } else {
        // A popup that was dismissed by a click elsewhere or by Escape shows up only as BeginPopup
        // returning false. Clearing the flag here keeps the chooser from looking pressed
        // afterwards.
        open = false;
    }
    storage->SetBool(popup_key, open);
}

// The colour swatch of the selected stop or a category; returns whether a colour was picked.
bool colour_swatch(const char* id, std::array<float, 4>& linear, const char* hover, ImVec2 size) {
    // Colours are stored linear but the picker works in sRGB. The result is converted back only
    // when a colour was picked, so merely drawing the swatch cannot shift the stored colour by a
    // rounding error.
    widgets::SrgbRgba srgb = widgets::linear_to_srgb(linear);
    ImVec4 shown(srgb[0], srgb[1], srgb[2], srgb[3]);
    const bool picked = ImGui::ColorEdit4(id, &shown.x,
                                          ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                              ImGuiColorEditFlags_AlphaPreviewHalf);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hover);
    (void)size;
    if (picked) linear = widgets::srgb_to_linear({shown.x, shown.y, shown.z, shown.w});
    return picked;
}

// GCC 12 warns that the open editor's index may be read uninitialised, which no path does: every read is
// behind a test that it is set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void colour_ramp_editor(std::uint64_t salt, const bm::LoadedBlockModel& model, App& app, float width, float ramp_height,
                        std::vector<Command>& commands, double minimum, double maximum) {
    // The strip is a fresh copy of the model's function on each call. Changes to it last only if
    // the changed flag is set, which sends the rebuilt function as a command at the end.
    ColourRampStrip strip = build_colour_ramp_strip(bm::active_color_transfer_function(model), minimum, maximum);
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID selected_key = ImGui::GetID(fmt::format("selected_color_stop{}_{}", salt, model.id.value).c_str());
    const ImGuiID editor_key = ImGui::GetID(fmt::format("stop_value_popup_open{}_{}", salt, model.id.value).c_str());
    // The stored index may come from a longer ramp, for instance before another variable was
    // chosen. An index out of range falls back to the first stop, while the open editor below
    // falls back to none, stored as -1.
    std::size_t selected = static_cast<std::size_t>(std::max(storage->GetInt(selected_key, 0), 0));
    if (selected >= strip.stops.size()) selected = 0;
    std::optional<std::size_t> editor;
    if (const int e = storage->GetInt(editor_key, -1); e >= 0 && static_cast<std::size_t>(e) < strip.stops.size())
        editor = static_cast<std::size_t>(e);

    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    std::array<std::string, 5> ticks;
    float widest = 0.0f;
    ImFont* font = ImGui::GetFont();
    // The five tick labels are made before anything is drawn, because the widest of them decides
    // how the whole group is centred. A range of 0 to 200 gives 0, 50, 100, 150 and 200.
    for (int k = 0; k < 5; ++k) {
        ticks[k] = ramp_number_text(minimum + 0.25 * k * (maximum - minimum));
        widest = std::max(widest, font->CalcTextSizeA(11.0f, FLT_MAX, 0.0f, ticks[k].c_str()).x);
    }
    // Offsets from the group's left edge: typed values at 0, handles at 63, the strip from 72 to
    // 88 and tick labels at 94. The sum adds the widest label, a gap of 6 and 40 for the swatch.
    // If the panel is narrower than that, the group starts at its left edge.
    const float needed = 94.0f + widest + 6.0f + 40.0f;
    const float left = origin.x + std::max((width - needed) / 2.0f, 0.0f);
    const float top = origin.y, bottom = origin.y + ramp_height, strip_left = left + 72.0f, strip_right = left + 88.0f;
    // Screen y grows downwards while positions grow upwards, hence the subtraction from the
    // bottom. On a ramp from y 100 to 500, position 0.25 lies at 400.
    const auto y_of = [&](float position) { return bottom - position * ramp_height; };

    // The strip over a checkerboard, so that transparency shows.
    draw->AddRectFilled(ImVec2(strip_left, top), ImVec2(strip_right, bottom), IM_COL32(130, 130, 130, 255), 2.0f);
    for (int row = 0; row * 4.0f < ramp_height; ++row)
        for (int col = 0; col * 4.0f < 16.0f; ++col)
            if ((row + col) % 2 == 0)
                draw->AddRectFilled(ImVec2(strip_left + col * 4.0f, top + row * 4.0f),
                                    ImVec2(std::min(strip_left + col * 4.0f + 4.0f, strip_right),
                                           std::min(top + row * 4.0f + 4.0f, bottom)),
                                    IM_COL32(90, 90, 90, 255));
    // Dividing by 95, not 96, makes the lowest band sample exactly 0 and the highest exactly 1, so
    // both ends of the ramp show their true colour. Each band reaches half a pixel into the next
    // to hide seams, but not beyond the top.
    for (int j = 0; j < 96; ++j) {
        const float band = ramp_height / 96.0f;
        const float y1 = bottom - j * band;
        draw->AddRectFilled(ImVec2(strip_left, std::max(y1 - band - 0.5f, top)), ImVec2(strip_right, y1),
                            sample_colour_ramp(strip, static_cast<float>(j) / 95.0f));
    }
    draw->AddRect(ImVec2(strip_left, top), ImVec2(strip_right, bottom), weak_grey, 0.0f);

    bool changed = false;
    // Used as a flag only: the number stored in it is not read. The new stop's position is worked
    // out from the mouse after the loop.
    std::optional<float> add_at;
    ImGui::SetCursorScreenPos(ImVec2(strip_left, top));
    ImGui::InvisibleButton("##ramp_strip", ImVec2(16.0f, ramp_height));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Double-click to add a boundary here");
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) add_at = 0.0f;

    // Removal and adding wait until the loop is over, since changing the vector inside it would
    // invalidate the stop references and shift the indices.
    std::optional<std::size_t> remove;
    const ImU32 separator = ImGui::GetColorU32(ImGuiCol_Separator);
    for (std::size_t i = 0; i < strip.stops.size(); ++i) {
        RampStop& stop = strip.stops[i];
        // Widgets are identified by the stop's id, not its index, so a discrete boundary that
        // keeps its id also keeps its hover and drag state when boundaries are added or removed
        // around it.
        ImGui::PushID(static_cast<int>(stop.id));
        const float y = y_of(stop.position);
        ImGui::SetCursorScreenPos(ImVec2(left + 63.0f - 9.0f, y - 9.0f));
        ImGui::InvisibleButton("color_stop_handle", ImVec2(18.0f, 18.0f),
                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                                   ImGuiButtonFlags_MouseButtonMiddle);
        const bool handle_hovered = ImGui::IsItemHovered();
        const bool handle_active = ImGui::IsItemActive();
        if (handle_hovered)
            ImGui::SetTooltip("%s", strip.stops.size() >= 2
                                        ? "Drag to move \u00B7 Right-click to remove \u00B7 Middle-click toggles \u2264"
                                        : "Drag to move \u00B7 Middle-click toggles \u2264");
        if (handle_hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) add_at = 0.0f;
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
            selected = i;
            editor = i;
        }
        // ImGui reports dragging only once the mouse has moved past its threshold, so a plain
        // click selects the stop and opens its editor without moving it.
        if (handle_active && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
            selected = i;
            // A stop stays at least min_gap away from both neighbours, which preserves the
            // ascending order. When the neighbours are too close for that, the limits cross: at
            // 0.50 and 0.51 they are 0.51 and 0.50. Taking the larger as the upper limit gives
            // std::clamp a valid interval, and the stop goes to 0.51.
            const float low = i == 0 ? 0.0f : strip.stops[i - 1].position + min_gap;
            const float high = i + 1 == strip.stops.size() ? 1.0f : strip.stops[i + 1].position - min_gap;
            const float t = std::clamp((bottom - ImGui::GetIO().MousePos.y) / ramp_height, low, std::max(low, high));
            // Differences of about float precision are ignored, so holding a handle still does not
            // send a command on each frame.
            if (std::abs(t - stop.position) > 1.0f / 8388608.0f) {
                stop.position = t;
                stop.value = value_at(t, minimum, maximum);
                changed = true;
            }
            if (editor) editor = i;
        }
        // At least two stops are required, so removal cannot empty the ramp.
        if (handle_hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right) && strip.stops.size() >= 2) remove = i;
        // Only discrete bands have a side on which the boundary value itself falls. A continuous
        // function stores no such flag, so toggling it there would be lost.
        if (handle_hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Middle) && !strip.continuous) {
            stop.inclusive = !stop.inclusive;
            changed = true;
        }

        const float label_height = std::min(ImGui::GetFrameHeight(), 18.0f);
        ImGui::SetCursorScreenPos(ImVec2(left, y - label_height / 2.0f));
        ImGui::InvisibleButton("color_stop_value_label", ImVec2(46.0f, label_height));
        const bool label_hovered = ImGui::IsItemHovered();
        if (label_hovered) {
            ImGui::SetTooltip("Click to type this boundary's value");
            ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
        }
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
            selected = i;
            editor = i;
        }

        const bool highlighted = i == selected || handle_hovered || handle_active || label_hovered;
        draw->AddLine(ImVec2(left + 63.0f, y), ImVec2(strip_left, y), separator, highlighted ? 1.5f : 1.0f);
        draw->AddCircleFilled(ImVec2(left + 63.0f, y), highlighted ? 5.5f : 4.5f, widgets::premultiplied_srgb8(stop.colour));
        draw->AddCircle(ImVec2(left + 63.0f, y), highlighted ? 5.5f : 4.5f,
                        highlighted ? IM_COL32(0, 0, 0, 255) : weak_grey, 0, highlighted ? 1.5f : 1.0f);
        // An empty optional compares unequal to any index, so the number is drawn for every stop
        // but the one being edited, where the input field takes its place.
        if (editor != i) {
            const std::string text = ramp_number_text(stop.value);
            const ImVec2 size = font->CalcTextSizeA(10.0f, FLT_MAX, 0.0f, text.c_str());
            draw->AddText(font, 10.0f, ImVec2(left, y - size.y / 2.0f),
                          highlighted ? ImGui::GetColorU32(ImGuiCol_Text) : weak_text(), text.c_str());
        }
        if (stop.inclusive) {
            const char* le = "\u2264";
            const ImVec2 size = font->CalcTextSizeA(9.0f, FLT_MAX, 0.0f, le);
            draw->AddText(font, 9.0f, ImVec2(left + 51.0f - size.x, y - size.y / 2.0f), ImGui::GetColorU32(ImGuiCol_Text), le);
        }
        ImGui::PopID();
    }

    // The typed value of the stop whose editor is open, within its neighbours.
    if (editor && *editor < strip.stops.size()) {
        RampStop& stop = strip.stops[*editor];
        const float y = y_of(stop.position);
        ImGui::SetCursorScreenPos(ImVec2(left, y - 9.0f));
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0f, 2.0f));
        ImGui::SetNextItemWidth(60.0f);
        const auto [low, high] = stop_value_limits(strip, *editor, minimum, maximum);
        double typed = stop.value;
        const float speed = static_cast<float>(std::max(std::abs(maximum - minimum) / 250.0, 0.0001));
        if (ImGui::DragScalar("##stop_value", ImGuiDataType_Double, &typed, speed, &low, &high, "%.6g",
                              ImGuiSliderFlags_AlwaysClamp) &&
            typed != stop.value) {
            // The typed number is turned into a position and the value is then derived from that
            // position, so the two agree. The stored value can therefore differ from the typed one
            // in the last float digits.
            const float lo_p = position_of(low, minimum, maximum), hi_p = position_of(high, minimum, maximum);
            stop.position = std::clamp(position_of(typed, minimum, maximum), lo_p, std::max(lo_p, hi_p));
            stop.value = value_at(stop.position, minimum, maximum);
            changed = true;
        }
        const bool editing = ImGui::IsItemActive() || ImGui::IsItemHovered();
        ImGui::PopStyleVar();
        // A click on empty space closes the editor. The click that opened it lands on a handle or
        // a label, which counts as a hovered item, so it does not close the editor in the same
        // frame.
        if (!editing && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsAnyItemHovered()) editor.reset();
    }

    // The selected stop's colour.
    if (!strip.stops.empty()) {
        // The index is valid here: it was checked when loaded and has since been set only to
        // indices of the loop above. Removal happens later.
        RampStop& stop = strip.stops[selected];
        // The swatch sits right of the tick labels, is pulled left to stay inside the panel, and
        // goes no further left than where the labels begin. Vertically it keeps 9 pixels from both
        // ends, which needs a ramp at least 18 tall; least_ramp_height provides that.
        const float x = std::max(std::min(left + 94.0f + widest + 6.0f, origin.x + width - 40.0f), left + 94.0f);
        const float y = std::clamp(y_of(stop.position), top + 9.0f, bottom - 9.0f);
        ImGui::SetCursorScreenPos(ImVec2(x + 20.0f - 9.0f, y - 9.0f));
        if (colour_swatch("##stop_colour", stop.colour, "Click to edit color; right-click to remove", ImVec2(40, 18)))
            changed = true;
        if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right) && strip.stops.size() >= 2)
            remove = selected;
    }

    if (remove) {
        // Erasing shifts the later stops down by one, so the editor's index must follow its stop:
        // with stop 1 removed, an editor on stop 3 moves to 2. An editor on the removed stop
        // closes.
        strip.stops.erase(strip.stops.begin() + static_cast<std::ptrdiff_t>(*remove));
        if (editor && *editor == *remove) editor.reset();
        else if (editor && *editor > *remove) editor = *editor - 1;
        selected = std::min(selected, strip.stops.empty() ? std::size_t{0} : strip.stops.size() - 1);
        changed = true;
    }
    if (add_at && strip.stops.size() < max_stops) {
        float t = std::clamp((bottom - ImGui::GetIO().MousePos.y) / std::max(ramp_height, 1.0f), 0.0f, 1.0f);
        // Moves the new stop away from any stop closer than min_gap: a click at 0.505 beside a
        // stop at 0.50 ends at 0.51. Each move may run into another neighbour, hence the repeats.
        // The round limit ends the loop when stops are too crowded to leave a free place.
        for (std::size_t round = 0; round <= strip.stops.size(); ++round) {
            const auto near = std::find_if(strip.stops.begin(), strip.stops.end(),
                                           [&](const RampStop& s) { return std::abs(s.position - t) < min_gap; });
            if (near == strip.stops.end()) break;
            t = near->position >= t ? std::max(near->position - min_gap, 0.0f) : std::min(near->position + min_gap, 1.0f);
        }
        RampStop added;
        added.id = app.dialogs.next_colour_stop_id;
        // The counter is shared through the app's dialog state. At its largest value it stays put
        // instead of wrapping round to 0.
        if (app.dialogs.next_colour_stop_id != std::numeric_limits<std::uint64_t>::max()) ++app.dialogs.next_colour_stop_id;
        added.value = value_at(t, minimum, maximum);
        // The new stop takes the colour the ramp already has at that place, so a discrete ramp
        // looks the same until the colour is edited. It has to be sampled before the insertion,
        // and the insertion keeps the stops sorted as the sampling expects.
        added.colour = sample_colour_ramp_linear(strip, t);
        added.position = t;
        const auto at = std::find_if(strip.stops.begin(), strip.stops.end(), [&](const RampStop& s) { return s.position >= t; });
        strip.stops.insert(at, added);
        changed = true;
    }

    // Ticks last, over everything.
    for (int k = 0; k < 5; ++k) {
        const float y = y_of(0.25f * k);
        draw->AddLine(ImVec2(strip_right, y), ImVec2(strip_right + 3.0f, y), separator);
        const ImVec2 size = font->CalcTextSizeA(11.0f, FLT_MAX, 0.0f, ticks[k].c_str());
        // A label taller than the ramp is skipped, because the clamp on the next line would then
        // get an upper limit below its lower one.
        if (size.y > ramp_height) continue;
        const float ty = std::clamp(y - size.y / 2.0f, top, bottom - size.y);
        draw->AddText(font, 11.0f, ImVec2(left + 94.0f, ty), ImGui::GetColorU32(ImGuiCol_Text), ticks[k].c_str());
    }

    if (changed) {
        // Selection and editor are remembered by value, because turning the strip into a function
        // and sanitising it may change the number and order of stops. The function is converted
        // back into a strip, and the stop nearest in value gives the index to store for the next
        // frame.
        const double selected_value = strip.stops.empty() ? 0.0 : strip.stops[std::min(selected, strip.stops.size() - 1)].value;
        std::optional<double> editor_value;
        if (editor && *editor < strip.stops.size()) editor_value = strip.stops[*editor].value;
        bm::ColorTransferFunction map = colour_ramp_function(strip);
        const auto range = model.decode_cache ? model.decode_cache->range : std::nullopt;
        bm::sanitise_color_transfer_function(map, range);
        const ColourRampStrip rebuilt = build_colour_ramp_strip(map, minimum, maximum);
        const auto nearest = [&](double value) {
            std::size_t best = 0;
            for (std::size_t i = 1; i < rebuilt.stops.size(); ++i)
                if (std::abs(rebuilt.stops[i].value - value) < std::abs(rebuilt.stops[best].value - value)) best = i;
            return best;
        };
        selected = nearest(selected_value);
        if (editor_value) editor = nearest(*editor_value);
        // The function is moved into the command, so this must stay after the last use of map,
        // which is building the rebuilt strip.
        commands.emplace_back(CommandKind::SetBlockModelColorRamp, commands::payload::BlockModelRamp{model.id, std::move(map)});
    }
    storage->SetInt(selected_key, static_cast<int>(selected));
    storage->SetInt(editor_key, editor ? static_cast<int>(*editor) : -1);
    // The widgets above were placed at absolute positions. Returning to the origin and reserving
    // the full block makes the next item start below the ramp, wherever the last widget ended.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, ramp_height));
}
#pragma GCC diagnostic pop

void category_rows(const bm::LoadedBlockModel& model, const bm::BlockVariable& variable, float width,
                   std::vector<Command>& commands) {
    // A categorical variable can be active while the function is of another kind; no rows are
    // drawn then. Edits go to a working copy, and the whole map is sent, using the same command as
    // the ramp.
    const auto& map = bm::active_color_transfer_function(model);
    const auto* categories = std::get_if<bm::CategoryColorMap>(&map);
    if (!categories) return;
    bm::CategoryColorMap working = *categories;
    bool changed = false;
    const std::optional<double> empty = bm::block_variable_empty_value(variable);
    const bm::BlockVariableDecode* decode = model.decode_cache ? &*model.decode_cache : nullptr;
    ImGui::BeginGroup();
    for (const auto& [code, name] : variable.category_labels) {
        ImGui::PushID(static_cast<int>(code));
        const bool is_default = empty && *empty == static_cast<double>(code);
        const std::string share = share_text(decode, code);
        const ImVec2 cell = ImGui::GetCursorScreenPos();
        // The share gets a fixed width of 34 pixels, so swatches and names line up whether the
        // text is empty, "<1%" or "100%".
        ImGui::Dummy(ImVec2(34.0f, ImGui::GetFrameHeight()));
        ImGui::GetWindowDrawList()->AddText(ImVec2(cell.x, cell.y + 3.0f), weak_text(), share.c_str());
        ImGui::SameLine();
        // Empty values that are hidden have no colour to show, so their row has no swatch and the
        // label says so instead.
        if (!(is_default && model.hide_empty_color_values)) {
            // A code without a colour shows the fallback, but that fallback is not written to the
            // map; an entry appears only once a colour is picked.
            const auto found = working.colors.find(code);
            std::array<float, 4> colour = found == working.colors.end() ? bm::kUncoloredCategory : found->second;
            if (colour_swatch("##category_colour", colour,
                              is_default ? "Edit the colour used for empty values" : "Edit this category colour",
                              ImVec2(18, 18))) {
                working.colors[code] = colour;
                changed = true;
            }
            ImGui::SameLine();
        }
        std::string label(trim_unicode_whitespace(name));
        if (label.empty()) label = "(blank)";
        if (is_default) label += model.hide_empty_color_values ? " (empty \u00B7 hidden)" : " (empty)";
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(label.c_str());
        ImGui::PopID();
    }
    ImGui::EndGroup();
    (void)width;
    const std::size_t n = variable.category_labels.size();
    if (n >= 32) {
        ImGui::PushStyleColor(ImGuiCol_Text, weak_text());
        ImGui::TextWrapped("All %zu categories keep their colour; only the first %d are drawn distinctly", n, 31);
        ImGui::PopStyleColor();
    }
    if (changed) commands.emplace_back(CommandKind::SetBlockModelColorRamp, commands::payload::BlockModelRamp{model.id, working});
}

}  // namespace

// Zeros are cut only after a decimal point, so "2.500" becomes "2.5" and "3.000" becomes "3", but
// "100" stays whole. A small negative number formatted as "-0.000" shrinks to "-0" and is returned
// as "0".
std::string trim_decimal_zeros(std::string text) {
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

// Larger numbers get fewer decimals so labels stay short: 1234.6 gives "1235", 12.34 gives "12.3"
// and 0.1234 gives "0.123". Values that are not finite contain no decimal point and pass through
// the trimming unchanged.
std::string ramp_number_text(double value) {
    const double a = std::abs(value);
    const int decimals = !std::isfinite(value) ? 3 : a >= 1000.0 ? 0 : a >= 10.0 ? 1 : 3;
    return trim_decimal_zeros(fmt::format("{:.{}f}", value, decimals));
}

// Turns a transfer function into stops. With n boundaries a discrete function has n + 1 colours;
// the first lies below the lowest boundary and gets no stop, so stop i takes colour i + 1, or
// transparent if that is absent. A continuous function spreads its colours evenly: three over 0 to
// 10 give stops at 0, 5 and 10. A single colour sits at the minimum, which avoids dividing by
// zero. A category map gives an empty strip.
ColourRampStrip build_colour_ramp_strip(const bm::ColorTransferFunction& map, double minimum, double maximum) {
    ColourRampStrip strip;
    if (const auto* bands = std::get_if<bm::DiscreteColorMap>(&map)) {
        for (std::size_t i = 0; i < bands->boundaries.size(); ++i) {
            const auto& b = bands->boundaries[i];
            RampStop stop{b.id, b.value, i + 1 < bands->colors.size() ? bands->colors[i + 1] : bm::kTransparent,
                          position_of(b.value, minimum, maximum), b.less_equal};
            strip.stops.push_back(stop);
        }
    } else if (const auto* list = std::get_if<bm::ContinuousColorMap>(&map)) {
        strip.continuous = true;
        const std::size_t n = list->colors.size();
        for (std::size_t i = 0; i < n; ++i) {
            const double value = n == 1 ? list->min
                                        : static_cast<double>(i) * (list->max - list->min) / static_cast<double>(n - 1) +
                                              list->min;
            strip.stops.push_back({i + 1, value, list->colors[i], position_of(value, minimum, maximum), false});
        }
    }
    return strip;
}

// Expects stops in ascending position. Below the first stop the result is transparent; from the
// last one upwards it is that stop's colour. This early return also guarantees that a stop above t
// exists for the code below. With stops at 0.25 and 0.75, a t of 0.5 gives the lower stop's colour
// on a discrete strip and an even blend on a continuous one.
std::array<float, 4> sample_colour_ramp_linear(const ColourRampStrip& strip, float t) {
    if (strip.stops.empty() || t < strip.stops.front().position) return bm::kTransparent;
    if (t >= strip.stops.back().position) return strip.stops.back().colour;
    std::size_t a = 0;
    while (a + 1 < strip.stops.size() && strip.stops[a + 1].position <= t) ++a;
    const RampStop& lo = strip.stops[a];
    const RampStop& hi = strip.stops[a + 1];
    if (!strip.continuous) return lo.colour;
    const float gap = hi.position - lo.position;
    // Two stops at practically the same position would make the division blow up, so the lower
    // colour is used.
    const float f = gap <= 1.0f / 8388608.0f ? 0.0f : std::clamp((t - lo.position) / gap, 0.0f, 1.0f);
    return lerp(lo.colour, hi.colour, f);
}

std::uint32_t sample_colour_ramp(const ColourRampStrip& strip, float t) {
    return widgets::premultiplied_srgb8(sample_colour_ramp_linear(strip, t));
}

// Rebuilds a function from the edited strip. Discrete boundaries keep their own values and ids,
// with a transparent colour added below the first. A continuous function stores only its ends and
// evenly spaced colours, so the stops are resampled: stops at 0, 2 and 10 become colours at 0, 5
// and 10, the middle one lying 3/8 of the way from the second stop to the third.
bm::ColorTransferFunction colour_ramp_function(const ColourRampStrip& strip) {
    if (!strip.continuous) {
        bm::DiscreteColorMap bands;
        bands.colors.push_back(bm::kTransparent);
        for (const RampStop& s : strip.stops) {
            bands.boundaries.push_back({s.id, s.value, s.inclusive});
            bands.colors.push_back(s.colour);
        }
        return bands;
    }
    bm::ContinuousColorMap list;
    if (strip.stops.empty()) {
        list.colors = {bm::kTransparent, bm::kTransparent};
        list.min = 0.0, list.max = 1.0;
        return list;
    }
    const double first = strip.stops.front().value, last = strip.stops.back().value;
    // At least two samples are taken, because the spacing divides by n - 1. A single stop gives
    // the same colour twice, with the minimum equal to the maximum.
    const std::size_t n = std::max<std::size_t>(strip.stops.size(), 2);
    for (std::size_t j = 0; j < n; ++j) {
        const double v = first + static_cast<double>(j) * (last - first) / static_cast<double>(n - 1);
        std::array<float, 4> colour = strip.stops.front().colour;
        // The last sample takes the last colour directly, so rounding in v cannot push it past the
        // final segment and leave it with the first stop's colour.
        if (v >= strip.stops.back().value) {
            colour = strip.stops.back().colour;
        } else {
            for (std::size_t k = 0; k + 1 < strip.stops.size(); ++k) {
                const RampStop &a = strip.stops[k], &b = strip.stops[k + 1];
                if (v < a.value || v > b.value) continue;
                const double gap = b.value - a.value;
                const float f = gap > 0.0 ? static_cast<float>(std::clamp((v - a.value) / gap, 0.0, 1.0)) : 0.0f;
                colour = lerp(a.colour, b.colour, f);
                break;
            }
        }
        list.colors.push_back(colour);
    }
    list.min = first, list.max = last;
    return list;
}

// Gives the values a stop may take when typed, a ten-thousandth of the ramp short of its
// neighbours. In a range of 0 to 100 with neighbours at 0.2 and 0.6, that is 20.01 to 59.99. If
// the neighbours are too close, both limits collapse to the lower one. The pair is returned in
// ascending order even when the range runs downwards.
std::pair<double, double> stop_value_limits(const ColourRampStrip& strip, std::size_t index, double minimum,
                                            double maximum) {
    const float low = index == 0 ? 0.0f : strip.stops[index - 1].position + 0.0001f;
    const float high = index + 1 >= strip.stops.size() ? 1.0f : strip.stops[index + 1].position - 0.0001f;
    const double a = value_at(low, minimum, maximum), b = value_at(std::max(low, high), minimum, maximum);
    return {std::min(a, b), std::max(a, b)};
}

void block_model_legend_panel(std::uint64_t id_salt, const bm::LoadedBlockModel& model, App& app,
                              std::vector<Command>& commands) {
    // The floor of 200 keeps the rows and the ramp laid out sensibly in a very narrow panel; they
    // then extend past its edge.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 200.0f);
    // The salt and the model id start the id stack, so the same model shown in two legends keeps
    // separate widgets and stored state. Both pushes need their pops at the end of the function.
    ImGui::PushID(static_cast<int>(id_salt));
    ImGui::PushID(static_cast<int>(model.id.value));
    slice_section(model, width, commands);

    const auto colourable = bm::list_colorable_block_variables(model.content.variables);
    // The mapping section appears if there is a variable to choose, or if one is already active
    // even though it is hidden.
    const bool any = std::any_of(colourable.begin(), colourable.end(), [](const bm::BlockVariable* v) { return !v->hidden; });
    if (model.active_color_variable || any) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        const float mapping_top = ImGui::GetCursorPosY();
        ImGui::Separator();
        if (header_with_reset("Colour mapping", "Rebuild this variable's colours from its data"))
            commands.emplace_back(CommandKind::ResetBlockModelColorRamp, commands::payload::BlockModel{model.id});
        ImGui::Dummy(ImVec2(0.0f, 2.0f));
        variable_chooser(id_salt, model, app, width, commands);
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        // A short page (the window's default size leaves it a few rows) would hide the ramp below the slice
        // rows. The ramp takes the room left under the chooser when that is enough; else the page's height
        // less the mapping rows above it, and the first time a model shows, the page scrolls just far enough
        // down for the mapping and its ramp to be seen whole. Heights are taken unscrolled, so that
        // scrolling never resizes the ramp; the page's padding is where its first row starts, and as much
        // lies below its last.
        const float padding = ImGui::GetCursorStartPos().y + ImGui::GetScrollY();
        const float page = ImGui::GetWindowHeight() - 2.0f * padding;
        // Below the ramp: the item spacing and half of a highlighted handle at its bottom end.
        const float margin = ImGui::GetStyle().ItemSpacing.y + 6.0f;
        const float room_below = page - (ImGui::GetCursorPosY() - padding) - margin;
        const float rows_above = ImGui::GetCursorPosY() - mapping_top;
        // With a page of 500 and a margin of 10, 300 used above leaves 190, and the ramp takes it.
        // With 430 used only 60 is left, too little; if the mapping rows take 60 of it, the ramp
        // may have 500 - 60 - 10 = 430, cut to 400, and the page has to scroll.
        const float ramp_height =
            room_below >= least_ramp_height
                ? std::min(room_below, full_ramp_height)
                : std::clamp(page - rows_above - margin, least_ramp_height, full_ramp_height);
        // Categorical variables are tested first, as they are edited by row and ignore the ramp
        // height. A variable without a range gets a message in a block as tall as the ramp, so the
        // layout keeps its size when data arrives.
        if (model.active_color_variable) {
            const std::string& name = *model.active_color_variable;
            const bm::BlockVariable* variable = model.content.find_variable(name);
            if (variable && bm::is_categorical_block_type(variable->type_name)) {
                category_rows(model, *variable, width, commands);
            } else if (const auto range = bm::block_variable_display_range(app.dialogs.block_variable_ranges, model, name)) {
                colour_ramp_editor(id_salt, model, app, width, ramp_height, commands, range->first, range->second);
            } else {
                const ImVec2 at = ImGui::GetCursorScreenPos();
                ImGui::Dummy(ImVec2(width, ramp_height));
                const char* text = "No data for this variable";
                const ImVec2 size = ImGui::GetFont()->CalcTextSizeA(11.0f, FLT_MAX, 0.0f, text);
                ImGui::GetWindowDrawList()->AddText(ImGui::GetFont(), 11.0f,
                                                    ImVec2(at.x + (width - size.x) / 2.0f, at.y + (ramp_height - size.y) / 2.0f),
                                                    weak_text(), text);
            }
        }
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID shown_key = ImGui::GetID("mapping_scrolled_into_view");
        if (!storage->GetBool(shown_key, false)) {
            // Set on the first showing whether or not the page scrolls, so later frames leave the
            // user's own scrolling alone.
            storage->SetBool(shown_key, true);
            // The first term brings the mapping's heading to the top, the second brings the ramp's
            // end to the bottom; the smaller one scrolls no further than needed and keeps the
            // heading in view. With 200 and 120 the page scrolls to 120. It moves only downwards,
            // so a page already scrolled further stays where it is.
            const float needed = std::min(mapping_top - padding, ImGui::GetCursorPosY() + 6.0f - padding - page);
            if (needed > ImGui::GetScrollY()) ImGui::SetScrollY(needed);
        }
    }
    ImGui::PopID();
    ImGui::PopID();
}

}  // namespace vantric::app::ui::panels
