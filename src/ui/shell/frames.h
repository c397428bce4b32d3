// The shared frames of the interface shell: the tool-panel window pinned to the scene's bottom-left corner,
// the compact body of a context menu, and the large action tile of the start screen. Each draws with the
// toolkit's current context; contents are callbacks drawn inside the frame.
//
// Interface thread only.
#pragma once

#include <functional>
#include <vector>
#include <string>

#include "ui/shell/chrome.h"

struct ImFont;

namespace vantric::ui::shell {

// The three colours of a tool panel, from the theme's panel colour P: the window fill and base B, its 1-point
// border and the title strip S.
struct ToolPanelColours {
    Rgba8 base, border, strip;
};
ToolPanelColours tool_panel_colours(Rgba8 panel, bool dark);

// One tool panel's window for this frame: its bottom-left corner `offset` inside the viewport's bottom-left
// corner, not movable, a 30-point title strip over the content, the body between `min_width` (0: none) and
// `max_width` wide (a minimum above the maximum wins).
struct ToolPanelWindow {
    std::string title;
    std::string id;
    Rect viewport;
    float offset_x = 10.0f, offset_y = 10.0f;
    float min_width = 0.0f;
    float max_width = 320.0f;

    static ToolPanelWindow make(std::string id, std::string title, const Rect& viewport);
    // `panel` and `dark` give the theme's colours; `bold_font` draws the title (null: the current font).
    void show(Rgba8 panel, bool dark, ImFont* bold_font, const std::function<void()>& content) const;
};

// The text cut with a trailing "…" so that it fits `max_width` at `size` in `font`; unchanged when it fits.
std::string truncate_with_ellipsis(ImFont* font, float size, const std::string& text, float max_width);

// A context menu's body, exactly `width` wide: the compact context-menu spacing, a 20-point header strip with
// the text in 11-point weak text and a rule under it, then the entries inside margins of 6, 6, 4, 4.
void context_menu_frame(const std::string& header, float width, const std::function<void()>& entries);

// The object context menu's header: "{} Properties" filled with the running label of the selection, or
// "Properties" alone. `labels` holds each selected item's label and whether it is a design object's.
struct SelectionLabel {
    std::string label;
    bool design_object = false;
};
std::string context_menu_title(const std::vector<SelectionLabel>& labels);

// The start screen's tile: 190 × 22 points with click sense, lit under the pointer, a 22-point icon (texture
// id, may be null) and a 13-point label. True when clicked this frame (or activated from the keyboard).
bool start_screen_tile(const char* id, void* icon_texture, const std::string& label);

}  // namespace vantric::ui::shell
