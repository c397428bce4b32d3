/*
 * Shows how a drill-hole collection is coloured and turns edits into commands. The collection is
 * read-only here: colours and stops are copied, the widgets edit the copies, and a changed copy is
 * sent back whole, so an edit lasts only once its command has been applied. The active field
 * decides what appears: no field gives a note, a categorical field a list of colours, and a
 * numeric one a preset chooser with editable stops.
 */
#include "app/ui/dialogs/drill_hole_dialog.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "model/drill_hole/drill_hole_collection.h"
#include "ui/dialogs/dialog_button.h"
#include "ui/dialogs/labelled_rows.h"

namespace vantric::app::ui::dialogs {
namespace {

namespace dh = model::drill_hole;
namespace widgets = vantric::ui::dialogs;
using commands::Command;
using commands::CommandKind;
namespace payload = commands::payload;

// The toolkit's style stack must be balanced, so the pushed colour is popped before returning.
void secondary_note(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_TextDisabled));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

// A row laid out from the right edge leftwards: `controls` places its widgets itself, the caption fills the
// rest.
void right_aligned_row(const std::string& caption, float controls_width, const std::function<void(float)>& controls) {
    const float available = ImGui::GetContentRegionAvail().x;
    const float height = ImGui::GetFrameHeight();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // The callback receives the row's right edge in screen coordinates and finds the cursor at the
    // row's top. It moves the cursor freely, which is why it is put back to the start twice below.
    controls(start.x + available);
    ImGui::SetCursorScreenPos(start);
    widgets::row_label_with_help(caption, std::nullopt, std::max(available - controls_width, 0.0f), height);
    ImGui::SetCursorScreenPos(start);
    // Claims the whole row as one item, so the next row starts beneath it wherever the controls
    // left the cursor.
    ImGui::Dummy(ImVec2(available, height));
}

bool rgb_button(const char* id, std::array<float, 3>& rgb) {
    // Without inputs and label the editor shrinks to a colour swatch that opens the picker. It
    // writes into `rgb` directly and returns true in a frame that changes it.
    return ImGui::ColorEdit3(id, rgb.data(), ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel);
}

const dh::DrillField* active_field(const dh::DrillHoleCollection& c) {
    // Null stands for uniform white and has three causes: no field chosen, no dataset, or a chosen
    // name that the dataset lacks. Otherwise the result points into the dataset's field list, so
    // it is valid only while that list is unchanged.
    if (!c.color.active_field || !c.dataset) return nullptr;
    for (const auto& f : c.dataset->fields)
        if (f.name == *c.color.active_field) return &f;
    return nullptr;
}

}  // namespace

void drill_hole_display_dialog(const dh::DrillHoleCollection& collection, std::vector<Command>& commands) {
    const dh::DrillField* field = active_field(collection);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;

    // Field.
    const std::string shown = field ? field->label : "Uniform white";
    widgets::labelled_row(
        "Field", std::nullopt, std::nullopt, [](float w) { return w; },
        [&](float width, float) {
            ImGui::SetNextItemWidth(width);
            // The collection's id is part of the widget id, so the choosers of two collections do
            // not share their popup state.
            const std::string id = fmt::format("##drill_hole_field{}", collection.id.value);
            if (!ImGui::BeginCombo(id.c_str(), shown.c_str())) return false;
            bool picked = false;
            if (ImGui::Selectable("Uniform white", field == nullptr)) {
                commands.emplace_back(CommandKind::ColorDrillHoles, payload::DrillHoleColorField{collection.id, std::nullopt});
                picked = true;
            }
            if (collection.dataset) {
                for (std::size_t i = 0; i < collection.dataset->fields.size(); ++i) {
                    const auto& f = collection.dataset->fields[i];
                    // Fields may carry equal labels, and the index keeps their entries distinct
                    // for the toolkit.
                    ImGui::PushID(static_cast<int>(i));
                    // The current entry is found by comparing addresses, which works because
                    // `field` points into this same list. `picked` limits the chooser to one
                    // command a frame.
                    if (ImGui::Selectable(f.label.c_str(), field == &f) && !picked) {
                        commands.emplace_back(CommandKind::ColorDrillHoles, payload::DrillHoleColorField{collection.id, f.name});
                        picked = true;
                    }
                    ImGui::PopID();
                }
            }
            ImGui::EndCombo();
            return picked;
        });

    if (!field) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        secondary_note("All rendered intervals are opaque white.");
        return;
    }
    widgets::section_heading("Colour scale");

    if (!field->is_numeric()) {
        secondary_note("Categories beyond the first 12 and missing values remain white.");
        ImGui::Dummy(ImVec2(0.0f, 2.0f));
        // A copy for the swatches to edit, since the collection itself is const.
        auto categories = collection.color.categories;
        bool changed = false;
        for (std::size_t i = 0; i < categories.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            const float button = ImGui::GetFrameHeight();
            right_aligned_row(categories[i].value, button + spacing, [&](float right) {
                ImGui::SetCursorScreenPos(ImVec2(right - button, ImGui::GetCursorScreenPos().y));
                // The compound assignment always calls the button. A short-circuiting `changed ||
                // ...` would skip drawing the remaining swatches after the first change.
                changed |= rgb_button("##category", categories[i].color);
            });
            ImGui::PopID();
        }
        // Sends the colours of the whole list, not just the edited one, each with an alpha of 1
        // because the swatches edit three channels.
        if (changed) {
            payload::DrillHoleCategories p{collection.id, {}};
            for (const auto& c : categories) p.colors.push_back({c.value, {c.color[0], c.color[1], c.color[2], 1.0f}});
            commands.emplace_back(CommandKind::SetDrillHoleCategoryColors, std::move(p));
        }
        return;
    }

    // Preset.
    const auto preset = collection.color.preset;
    widgets::labelled_row(
        "Preset", std::nullopt, std::nullopt, [](float w) { return w; },
        [&](float width, float) {
            ImGui::SetNextItemWidth(width);
            const std::string id = fmt::format("##drill_hole_preset{}", collection.id.value);
            const std::string current(dh::drill_color_preset_display_name(preset));
            if (!ImGui::BeginCombo(id.c_str(), current.c_str())) return false;
            bool picked = false;
            // The loop covers the codes 0 to 3, and the command carries the bare code. A change to
            // the preset enumeration's values or count has to be matched here.
            for (std::uint8_t code = 0; code < 4; ++code) {
                const std::string label(dh::drill_color_preset_display_name(static_cast<dh::DrillColorPreset>(code)));
                if (ImGui::Selectable(label.c_str(), code == static_cast<std::uint8_t>(preset)) && !picked) {
                    commands.emplace_back(CommandKind::SetDrillHoleColorPreset, payload::DrillHolePreset{collection.id, code});
                    picked = true;
                }
            }
            ImGui::EndCombo();
            return picked;
        });
    secondary_note(collection.color.smooth ? "Smooth interpolation" : "Stepped bands");
    ImGui::Dummy(ImVec2(0.0f, 2.0f));

    // Categorical fields have returned above, so the numeric range is expected here; std::get
    // throws if the variant holds something else.
    const auto& range = std::get<dh::NumericFieldRange>(field->kind);
    auto stops = collection.color.stops;
    bool changed = false;
    // Removal is noted and carried out after the loop, because erasing inside it would shift the
    // stops still to be drawn and invalidate the reference `stop`.
    std::optional<std::size_t> remove;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        dh::DrillColorStop& stop = stops[i];
        // A stop stores a position from 0 to 1, shown as a value of the field: 0.25 in a range of
        // 2 to 10 reads 4. A range with practically no extent shows its minimum.
        const double value = std::abs(range.max - range.min) <= 2.22e-16
                                 ? range.min
                                 : range.min + (range.max - range.min) * static_cast<double>(stop.value);
        const std::string value_text = fmt::format("{:.6f}", value);
        const float button = ImGui::GetFrameHeight();
        const float text_width = ImGui::CalcTextSize(value_text.c_str()).x;
        // The minus button appears from three stops upwards, so removing one leaves at least two.
        const bool removable = stops.size() >= 3;
        const float minus = removable ? ImGui::CalcTextSize("\u2212").x + 2.0f * ImGui::GetStyle().FramePadding.x : 0.0f;
        // Adds up the swatch, the value text, the 145 point slider and the optional minus button
        // with the gaps between them: three gaps with the button, two without. It has to agree
        // with the steps of `x` below, or the caption would run into the controls.
        const float controls = button + text_width + 145.0f + minus + spacing * (removable ? 3.0f : 2.0f);
        right_aligned_row(fmt::format("Stop {}", i + 1), controls, [&](float right) {
            const float y = ImGui::GetCursorScreenPos().y;
            // `x` is the left edge of the widget being placed and moves leftwards: swatch, value,
            // slider, minus button.
            float x = right - button;
            ImGui::SetCursorScreenPos(ImVec2(x, y));
            changed |= rgb_button("##colour", stop.color);
            x -= spacing + text_width;
            // Plain text has no frame, so it is lowered by the frame padding to line up with the
            // framed widgets beside it.
            ImGui::SetCursorScreenPos(ImVec2(x, y + ImGui::GetStyle().FramePadding.y));
            ImGui::TextUnformatted(value_text.c_str());
            x -= spacing + 145.0f;
            ImGui::SetCursorScreenPos(ImVec2(x, y));
            ImGui::SetNextItemWidth(145.0f);
            changed |= ImGui::SliderFloat("##position", &stop.value, 0.0f, 1.0f, "%.3f");
            if (removable) {
                x -= spacing + minus;
                ImGui::SetCursorScreenPos(ImVec2(x, y));
                if (ImGui::SmallButton("\u2212")) remove = i;
            }
        });
        ImGui::PopID();
    }
    if (remove) {
        stops.erase(stops.begin() + static_cast<std::ptrdiff_t>(*remove));
        changed = true;
    }

    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    // At the maximum number of stops the button is left out altogether. The count already includes
    // a removal made in this frame.
    if (stops.size() < dh::max_drill_color_stops) {
        if (widgets::dialog_button({"Add stop", 72.0f, true, false, widgets::DialogButtonStyle::Secondary}).clicked &&
            !stops.empty()) {
            const std::size_t n = stops.size();
            // Takes the two middle stops: with 4 stops those at index 1 and 2, with 5 also 1 and
            // 2. A single stop serves as both, so the new one equals it.
            const dh::DrillColorStop& a = n < 2 ? stops[0] : stops[n / 2 - 1];
            const dh::DrillColorStop& b = n < 2 ? stops[0] : stops[n / 2];
            // The new stop is the average in position and colour, so 0.4 and 0.6 give 0.5. It is
            // complete before push_back, which may reallocate the list and leave `a` and `b`
            // dangling.
            dh::DrillColorStop mean{(a.value + b.value) / 2.0f, {}};
            for (int k = 0; k < 3; ++k) mean.color[k] = (a.color[k] + b.color[k]) / 2.0f;
            stops.push_back(mean);
            changed = true;
        }
        ImGui::SameLine();
    }
    // Sends the preset that is already selected through the same command as the chooser.
    if (widgets::dialog_button({"Reset preset", 72.0f, true, false, widgets::DialogButtonStyle::Secondary}).clicked)
        commands.emplace_back(CommandKind::SetDrillHoleColorPreset,
                              payload::DrillHolePreset{collection.id, static_cast<std::uint8_t>(preset)});

    // Slider, swatch, removal and addition all set the one flag, so the edits of a frame go out as
    // a single command with the full list of stops.
    if (changed) {
        payload::DrillHoleStops p{collection.id, {}};
        for (const auto& s : stops) {
            model::StoredColorStop stored;
            stored.t = s.value;
            stored.color = {s.color[0], s.color[1], s.color[2], 1.0f};
            p.stops.push_back(stored);
        }
        commands.emplace_back(CommandKind::SetDrillHoleColorStops, std::move(p));
    }
}

}  // namespace vantric::app::ui::dialogs
