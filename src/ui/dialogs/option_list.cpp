/*
 * Draws a drop-down's entries and its row, which runs the caller's callback inside the popup and
 * passes that result on as the row's change.
 */
#include "ui/dialogs/option_list.h"

#include <string>

#include <imgui.h>

namespace vantric::ui::dialogs {

bool option_entry(std::size_t index, std::string_view caption, bool selected) {
    // The index scopes the widget id, so two options with equal captions stay separate entries.
    ImGui::PushID(static_cast<int>(index));
    const std::string label(caption);
    const bool clicked = ImGui::Selectable(label.c_str(), selected);
    ImGui::PopID();
    return clicked;
}

RowResponse labelled_row_combo(std::string_view caption, const std::optional<std::string>& hint, std::string_view id,
                               std::string_view current_text, std::optional<float> own_value_width,
                               const std::function<bool()>& options) {
    // The toolkit shows no text from "##" on: "unit" becomes "##unit", an id without a second
    // caption.
    const std::string combo_id = "##" + std::string(id);
    const std::string preview(current_text);
    return labelled_row(
        caption, hint, own_value_width, [](float width) { return width; },
        [&](float width, float) {
            ImGui::SetNextItemWidth(width);
            bool changed = false;
            if (ImGui::BeginCombo(combo_id.c_str(), preview.c_str())) {
                // Runs only while the popup is open; a closed box reports no change.
                changed = options();
                ImGui::EndCombo();
            }
            return changed;
        });
}

}  // namespace vantric::ui::dialogs
