// The block-model page of the properties panel: the slice box axis by axis, the chooser of the variable that
// colours the model, and its legend: a vertical colour ramp with draggable boundaries for numeric variables,
// one colour row per category for categorical ones. The panel edits nothing itself; every change is one
// command for the dispatcher.
//
// Interface thread only, inside the toolkit's frame. The ramp helpers below are pure.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands/command.h"
#include "model/block_model/block_coloring.h"
#include "model/block_model/color_transfer_function.h"

namespace vantric::ui::toolkit {
class Region;
}
namespace vantric::app {
struct App;
}

namespace vantric::app::ui::panels {

// Trailing zeros of a decimal text dropped, then a bare trailing "."; "-0" becomes "0".
std::string trim_decimal_zeros(std::string text);
// A ramp value as the legend writes it: 0 decimals from 1000 up, 1 from 10 up, else 3; zeros trimmed.
std::string ramp_number_text(double value);

// One editable stop of the ramp: the band starting at `value` has `colour`; `position` is its place on the
// ramp, 0 at the bottom.
struct RampStop {
    std::uint64_t id = 0;
    double value = 0.0;
    std::array<float, 4> colour{};  // linear RGBA
    float position = 0.0f;
    bool inclusive = false;
};

struct ColourRampStrip {
    std::vector<RampStop> stops;
    bool continuous = false;  // a gradient over a colour list, else bands
};

// The stops of a colour map over the display range: bands give one stop per boundary, a colour list one per
// colour; categories give none.
ColourRampStrip build_colour_ramp_strip(const model::block_model::ColorTransferFunction& map, double minimum,
                                        double maximum);
// The drawing colour (8-bit sRGB, premultiplied, packed) at ramp position t.
std::uint32_t sample_colour_ramp(const ColourRampStrip& strip, float t);
// The linear colour at t, before conversion for drawing.
std::array<float, 4> sample_colour_ramp_linear(const ColourRampStrip& strip, float t);
// The colour map the stops stand for (before repair): bands above a transparent colour, or a colour list
// from the first to the last stop's value.
model::block_model::ColorTransferFunction colour_ramp_function(const ColourRampStrip& strip);

// The values a typed boundary may take: between the neighbours' positions (0 and 1 at the ends) less a
// margin of 0.0001 of the ramp, taken in ramp positions and only then mapped to values.
std::pair<double, double> stop_value_limits(const ColourRampStrip& strip, std::size_t index, double minimum,
                                            double maximum);

// The whole panel for one model, `width` the room it has. Pushes SetBlockModelClipBox, SetBlockModelVariable,
// SetBlockModelColorRamp and ResetBlockModelColorRamp.
void block_model_legend_panel(std::uint64_t id_salt, const model::block_model::LoadedBlockModel& model, App& app,
                              std::vector<commands::Command>& commands);

}  // namespace vantric::app::ui::panels
