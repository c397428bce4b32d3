// The one-line strip along the window's bottom edge: the product and its version, the selection count, the
// diagnostic readouts the settings switch on, and the cursor point's coordinates in cells of fixed width.
// It only reads the App and pushes no command.
//
// Interface thread only.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vantric::app {
struct App;
}
namespace vantric::ui::toolkit {
class Region;
}

namespace vantric::app::ui::shell {

// A number with two decimals and "," between groups of three digits of its integer part (a leading minus sign
// stays in front): -1234.5 gives "-1,234.50".
std::string group_thousands_two_decimals(double value);

// The readouts left to right, without the coordinate cells: "Vantric 0.3.0", "Selected: {}", then the FPS,
// chunk and clip readouts that the settings switch on.
std::vector<std::string> status_readouts(const App& app);

// The three coordinate cells' texts, "X: 1,234.50" or "X: --".
std::array<std::string, 3> status_coordinate_texts(const std::optional<std::array<double, 3>>& cursor_point);
// The cells for the cursor's world point as the pointer handling last found it (snapped or not).
std::array<std::string, 3> status_coordinate_texts(const App& app);

// The panel's contents: one row, one control high, vertically centred.
void status_bar_panel(vantric::ui::toolkit::Region& region, const App& app);

}  // namespace vantric::app::ui::shell
