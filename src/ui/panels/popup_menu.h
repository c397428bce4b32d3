// The context menus of the panels' rows: opened by a secondary click on a row, drawn at the pointer above
// everything in the compact context-menu frame, and drawn every frame by the row that owns it, so its entries
// always act on that row's current state. One menu is open per menu id; opening another replaces it. A press
// outside the menu or Escape closes it, as does an entry that fires.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <functional>
#include <string>

#include "ui/toolkit/region.h"

namespace vantric::ui::panels {

// Opens the menu `menu` for the owner (a row's id) at the pointer.
void open_popup_menu(toolkit::Context& context, toolkit::Id menu, toolkit::Id owner);
bool popup_menu_open(const toolkit::Context& context, toolkit::Id menu, toolkit::Id owner);
// True while the menu is open for any owner: the rows under it then show no tooltips, which would cover it.
bool popup_menu_open_anywhere(const toolkit::Context& context, toolkit::Id menu);
void close_popup_menu(toolkit::Context& context, toolkit::Id menu);

// Draws the owner's menu while it is open: `width` wide, the title in the header strip (none for an empty
// title, the menu then being at least `width` wide), then the entries;
// `entries` returns true when one of them fired, which closes the menu.
void show_popup_menu(toolkit::Region& region, toolkit::Id menu, toolkit::Id owner, const std::string& title, float width,
                     const std::function<bool(toolkit::Region&)>& entries);

// One entry: the toolkit's menu button; greyed and deaf to clicks when disabled. True when chosen by the
// primary button or the keyboard.
bool menu_entry(const char* label, bool enabled = true);

}  // namespace vantric::ui::panels
