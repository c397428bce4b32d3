// The framed boxes of dialog bodies: the explanatory hint box, and the framed label the other boxes (an
// estimate, a hover description) are made of. Both fill the theme's faint background behind wrapped text.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantric::ui::toolkit {
class Region;
}

namespace vantric::ui::dialogs {

// A box with corner radius 3 across the available width (at least `min_text_width` plus the side margins),
// filled with the faint background, holding `text` wrapped inside margins of `margin_x` left and right and
// `margin_y` top and bottom, in the packed colour `colour`.
void framed_label(std::string_view text, std::uint32_t colour, float margin_x, float margin_y,
                  float min_text_width = 0.0f);

// The explanatory box of the dialogs: a framed label with margins of 8 and 6, in the weak text colour unless
// the style overrides the text colour.
void hint_box(toolkit::Region& region, std::string_view text);

}  // namespace vantric::ui::dialogs
