// The shared frames of the interface shell: the tool-panel window pinned to the scene's bottom-left corner,
// the compact body of a context menu and its header from the selection, and the large action tile of the
// start screen. Contents are callbacks that draw into the region they are handed.
//
// Interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/icons/icon_set.h"
#include "ui/shell/chrome.h"
#include "ui/toolkit/types.h"

namespace vantric::ui::toolkit {
class Region;
struct Response;
}  // namespace vantric::ui::toolkit

namespace vantric::ui::shell {

using Content = std::function<void(toolkit::Region&)>;

// The three colours of a tool panel, from the theme's panel colour P: the window fill and base B, its 1-point
// border and the title strip S.
struct ToolPanelColours {
    Rgba8 base, border, strip;
};
ToolPanelColours tool_panel_colours(Rgba8 panel, bool dark);

// One tool panel's window for this frame: its bottom-left corner `offset` inside the viewport's bottom-left
// corner, in the foreground, not movable, a 30-point title strip over the content, the body between
// `min_width` (0: none) and `max_width` wide (a minimum above the maximum wins).
struct ToolPanelWindow {
    std::string title;
    std::string id;
    Rect viewport;
    float offset_x = 10.0f, offset_y = 10.0f;
    float min_width = 0.0f;
    float max_width = 320.0f;

    static ToolPanelWindow make(std::string id, std::string title, const Rect& viewport);
    // Draws the window over `parent` (the frame's root region); the theme's panel colour and dark flag are the
    // parent's style.
    void show(toolkit::Region& parent, const Content& content) const;
};

// A context menu's body in `region`, exactly `width` wide: the compact context-menu style, a 20-point header
// strip with the text in 11-point weak text and a rule under it, then the entries inside margins 6, 6, 4, 4.
void context_menu_frame(toolkit::Region& region, const std::string& header, float width, const Content& entries);

// The object context menu's header: "{} Properties" filled with the running label of the selection, or
// "Properties" alone. `labels` holds each selected item's label and whether it is a design object's.
struct SelectionLabel {
    std::string label;
    bool design_object = false;
};
std::string context_menu_title(const std::vector<SelectionLabel>& labels);

// The start screen's tile: 190 × 22 points with click sense, lit under the pointer, a 22-point icon and a
// 13-point label. Acts on the response's click.
toolkit::Response start_screen_tile(toolkit::Region& region, const icons::IconSource& icon, const std::string& label);

}  // namespace vantric::ui::shell
