// Drawing icons and the two icon buttons of the toolbars: the 30-point `ToolbarIconButton` (icon 19 × 19),
// whose highlights a button group joins into one strip, and the 26-point `IconButton` (icon 22 × 22 by its
// users' choice), which always paints its own highlight. Both take their exact size at the region's cursor,
// sense clicks, show the selection colour when selected (also under the pointer), the hover colour when
// hovered, nothing otherwise, and carry their tooltip as hover text.
//
// An icon that cannot be drawn leaves its button working: the icon square then shows a crossed frame.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <cstdint>
#include <string>

#include "ui/icons/icon_cache.h"
#include "ui/icons/icon_set.h"
#include "ui/toolkit/region.h"

namespace vantric::ui::icons {

// The icon textures of the toolkit context, made on first use and kept with the context.
IconTextureCache& icon_textures(toolkit::Context& context);

// Draws the icon (or picture) scaled exactly into the rectangle (points), rasterised at the rectangle's size in
// the display's pixels. False
// when the icon could not be drawn and the placeholder stands in its place.
bool paint_icon(const toolkit::Painter& painter, const IconSource& icon, toolkit::Rect rect,
                toolkit::Color32 tint = toolkit::Color32::gray(255));

// The widget id of a button: derived from the region's id and the salt when the salt is not 0, otherwise the
// region's next automatic id. The automatic counter advances in both cases, so the widgets after a button keep
// their ids whether or not it had a salt.
toolkit::Id icon_button_id(toolkit::Region& region, std::uint64_t id_salt);

struct ToolbarIconButton {
    IconSource icon;
    std::string tooltip;
    std::uint64_t id_salt = 0;  // 0: the region's next automatic id
    bool selected = false;

    static constexpr float size = 30.0f;
    static constexpr float icon_size = 19.0f;

    // Draws the button at the region's cursor; the caller reads a click from the result.
    toolkit::Response show(toolkit::Region& region) const;
};

struct IconButton {
    IconSource icon;
    std::string tooltip;
    std::uint64_t id_salt = 0;
    toolkit::Vec2 size{26.0f, 26.0f};
    toolkit::Vec2 icon_size{22.0f, 22.0f};
    float corner_radius = 3.0f;
    bool selected = false;

    // Draws the button at the region's cursor, disabled (no clicks, drawn dimmed) when `enabled` is false.
    toolkit::Response show(toolkit::Region& region, bool enabled = true) &&;
};

// Between these two calls of one frame, the `ToolbarIconButton`s drawn into the region collect their
// highlights instead of painting them; `paint_button_group` paints them as one strip whose two ends are
// rounded. Without an open group a toolbar button paints its own highlight with all four corners rounded.
void begin_button_group(toolkit::Region& region);
void paint_button_group(toolkit::Region& region);

}  // namespace vantric::ui::icons
