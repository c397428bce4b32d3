// The button of every dialog button row, tool panel and confirmation: a 24-point rounded rectangle with a
// centred caption whose colours tell the main action (Primary), an ordinary one (Secondary) and a
// destructive one (Danger) apart.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <cstdint>
#include <string>

#include "ui/dialogs/dialog_style.h"

namespace vantric::ui::dialogs {

enum class DialogButtonStyle : std::uint8_t { Primary = 0, Secondary = 1, Danger = 2 };

struct DialogButton {
    std::string caption;
    float min_width = 72.0f;  // a value that is not a number is ignored
    bool enabled = true;
    bool selected = false;  // a Secondary button drawn as a Primary one (the current one of a pair of choices)
    DialogButtonStyle style = DialogButtonStyle::Secondary;
};

struct ButtonResponse {
    bool clicked = false;  // a completed primary click (or the toolkit's keyboard activation) this frame
    bool hovered = false;
    bool held = false;
};

enum class ButtonState : std::uint8_t { Idle, Hovered, Pressed };

struct ButtonColours {
    Rgba8 fill;
    Rgba8 text;
};

// The fill and caption colours of a button in a state: `widget_fill` and `widget_text` are the theme's
// ordinary widget colours of that state, `accent` the theme's selection colour.
ButtonColours dialog_button_colours(DialogButtonStyle style, bool selected, bool enabled, ButtonState state,
                                    bool dark, Rgba8 accent, Rgba8 widget_fill, Rgba8 widget_text);

// The width a caption of `caption_width` gets: max(min_width, caption + 24), at most the available width,
// which counts as at least 1.
float dialog_button_width(float caption_width, float min_width, float available_width);

// Lays out, senses and paints one button at the cursor.
ButtonResponse dialog_button(const DialogButton& button);

}  // namespace vantric::ui::dialogs
