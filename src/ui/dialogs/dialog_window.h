// The one floating window kind of every dialog: a movable area in the foreground with a themed frame and a
// 30-point title strip carrying the title (bold) and a close cross, over the dialog's body. A `DialogWindow`
// is built fresh each frame; the toolkit remembers only the window's position under its id, so a dialog
// opens centred the first time and where the user left it afterwards. Dialog windows are not modal: several
// can be open and the rest of the interface stays usable. The window handles no keys: Enter and Escape are
// its body's.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/dialogs/dialog_style.h"

namespace vantric::ui::toolkit {
class Region;
}

namespace vantric::ui::dialogs {

// The colours of a dialog frame, derived from the theme's panel fill every frame.
struct DialogFrameColours {
    Rgba8 base;    // the window fill, base of the body's style
    Rgba8 border;  // the 1-point frame border
    Rgba8 strip;   // the title strip
};
DialogFrameColours dialog_frame_colours(Rgba8 panel_fill, bool dark);

// A rectangle in screen points.
struct StripRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// The widths the body may take inside the margins: the frame keeps its region within [min_width, max_width].
struct DialogBodyLimits {
    float min_width = 0.0f;
    float max_width = 400.0f;
};

struct DialogWindow {
    std::string title;
    // The caller's open flag (true before showing); the close cross sets it to false. No flag: always open.
    bool* open = nullptr;
    std::optional<std::array<float, 2>> fixed_size;  // body plus margins plus strip, in points
    float min_width = 0.0f;
    float max_width = 400.0f;                            // the larger of this and min_width applies
    std::array<std::int8_t, 4> margins{8, 8, 6, 6};      // left, right, top, bottom
    bool title_bar = true;
    bool closable = true;

    explicit DialogWindow(std::string title_text) : title(std::move(title_text)) {}

    // The toolkit id: from ("dragable_menu", title), so equal titles share a position.
    std::uint64_t id() const;

    using Body = std::function<void(toolkit::Region&, const DialogBodyLimits&)>;
    // Draws the window for this frame over `parent` (the frame's root region) and runs `body` in its region,
    // styled for the window's fill, inside the margins. Returns whether the close cross was clicked (the open
    // flag is then false).
    bool show(toolkit::Region& parent, const Body& body) const;

    // The same with the body in one column as wide as the narrowest body the limits allow: rows that fill the
    // available width then end at the body's right margin instead of at the window's edge, where a window that
    // fits its content would otherwise widen by the margin frame by frame up to its largest width.
    bool show_in_column(toolkit::Region& parent, const std::function<void(toolkit::Region&)>& body) const;
};

// The title in the strip: bold 13 points, one row, elided with "…" to the strip width less 10 and less 30 for
// the cross (10 when not closable), 10 points from the left edge, vertically centred. An empty title paints
// nothing.
void paint_window_title(toolkit::Region& region, std::string_view title, const StripRect& strip, bool closable);

// Paints the strip (top corners rounded), the title and, when closable, the 20-point close cross 15 points
// from the right edge. Sets `close_requested` when the cross is clicked with the primary button (never
// clears it).
void dialog_title_bar(toolkit::Region& region, std::string_view title, const StripRect& strip, Rgba8 base,
                      bool closable, bool& close_requested);

}  // namespace vantric::ui::dialogs
