// The choices of a drop-down row: one selectable entry per option, the current one drawn selected. Picking
// an entry that is not the current one writes its value and marks the row changed; picking the current one
// changes nothing. The same loop serves every value kind (optional ids, texts, small codes).
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/labelled_rows.h"

namespace vantric::ui::dialogs {

template <typename T>
struct Option {
    T value;
    std::string caption;
};

// One selectable entry of an open popup; returns whether it was clicked or activated from the keyboard.
bool option_entry(std::size_t index, std::string_view caption, bool selected);

// Runs inside the open popup of a combo box. An empty list draws an empty popup and changes nothing.
// Optional values compare as "both empty, or both present and equal", which `==` on std::optional gives.
template <typename T, typename Equal = std::equal_to<T>>
bool option_list_popup(const std::vector<Option<T>>& options, T& current, Equal equal = {}) {
    bool changed = false;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const bool selected = equal(options[i].value, current);
        if (option_entry(i, options[i].caption, selected) && !selected) {
            current = options[i].value;
            changed = true;
        }
    }
    return changed;
}

// A drop-down row: a combo box under `id` showing `current_text`, whose popup runs `options` (which returns
// whether the value changed). The row reports changed in the frame of a change.
RowResponse labelled_row_combo(std::string_view caption, const std::optional<std::string>& hint, std::string_view id,
                               std::string_view current_text, std::optional<float> own_value_width,
                               const std::function<bool()>& options);

}  // namespace vantric::ui::dialogs
