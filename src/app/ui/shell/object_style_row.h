// The strip under the menu bar with the defaults of objects drawn from scratch: the layer they go to, the
// elevation they are drawn at, their colour and the fill of closed polylines. Every control writes the App
// directly; the row pushes no command.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <string>
#include <string_view>

#include "model/design_object.h"

struct ImDrawList;

namespace vantric::ui::toolkit {
class Region;
struct Rect;
}

namespace vantric::app {
struct App;
struct ProjectOverview;
}

namespace vantric::app::ui::shell {

// The row's controls, left to right, in the current panel.
void object_style_row(vantric::ui::toolkit::Region& region, App& app, const ProjectOverview& overview);

// The closed face of the layer chooser: names of 23 characters or more are cut to 21 and "…".
std::string style_row_layer_face(std::string_view name);

// A swatch of the fill: the theme's background (black when dark, white when light), a black outline, and
// the pattern in the opposite colour: nothing, hatch lines rising to the right, both sets, or solid.
void paint_fill_pattern_swatch(ImDrawList& list, const vantric::ui::toolkit::Rect& rect, model::FillStyle fill,
                               bool dark);
// The 45-degree lines of a swatch, 6 points apart and 1.2 wide, clipped to the rectangle; they start one
// height left of it so the corners are covered. `rising`: bottom-left to top-right, else top-left to
// bottom-right.
void paint_hatch_lines(ImDrawList& list, const vantric::ui::toolkit::Rect& rect, std::uint32_t colour, bool rising);

}  // namespace vantric::app::ui::shell
