// The interface's theme: the toolkit's standard dark and light visuals, the program's changes to them (no
// shadows, the blue selection), the per-frame refresh that follows the dark-mode setting, and the styles that
// dialogs, tool panels, the settings page and context menus give their own regions.
#pragma once

#include <string_view>

#include "ui/toolkit/style.h"
#include "ui/toolkit/types.h"

namespace vantric::ui::toolkit {

class Context;
class Region;

// The toolkit's standard style with dark or light visuals.
Style standard_style(bool dark);
Style dark_style();
Style light_style();

// The program's style: the standard one with no window, popup or menu shadows, the selection fill
// RGB (87, 163, 255) at alpha 89 and the opaque selection stroke of the same blue (width unchanged), and
// tooltips that appear at once, also while the pointer moves.
Style program_style(bool dark);

inline constexpr Color32 kSelectionBlue = Color32::rgb(87, 163, 255);

// Installs the program's style when the context's style is not in the theme the setting asks for, or when its
// selection stroke is no longer the program's blue (something else replaced the visuals). True when it did.
bool refresh_theme(Context& context, bool dark_mode);

// The step rule of the themed frames: per channel, "up" is lighter in the dark theme and darker in the light
// theme, saturating at 0 and 255; the result is opaque.
Color32 step_up(Color32 base, int k, bool dark);
Color32 step_down(Color32 base, int k, bool dark);

// Restyles the region (and its children) for a dialog, tool-panel or settings body whose fill is `base`:
// wider spacing, and widget fills and outlines stepped from the base.
void themed_frame_style(Region& region, Color32 base);

// The compact style of a context-menu body.
void context_menu_style(Region& region);
// The header strip of a context menu: `width` wide, 20 high, the text at 11 points in the weak text colour
// cut with "…", a rule along its bottom edge.
void context_menu_header(Region& region, std::string_view text, float width);
// The thin rule between groups of context-menu entries.
void context_menu_separator(Region& region);

}  // namespace vantric::ui::toolkit
