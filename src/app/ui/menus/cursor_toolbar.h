// The cursor toolbar under the 3-D view: the four cursor snapping modes, the two measuring tools and, at its
// right end, the background work that runs or ended last. The mode buttons set the App's cursor mode at once;
// the measuring tools push `Command::SelectTool`.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/commands/command.h"
#include "app/jobs/pending_items.h"

namespace vantric::ui::toolkit {
class Region;
}
namespace vantric::app {
struct App;
}

namespace vantric::app::ui::menus {

// What the progress bar shows.
struct ProgressView {
    std::string text;   // the percentage, with the counts when the item counts
    std::string label;
    bool indeterminate = false;
    float fraction = 0.0f;
    bool operator==(const ProgressView&) const = default;
};

// The running item with its fraction (animated when none is known); else the item that ended last, as
// "{}: Finished" at a full bar, or "{}: Failed" or "{}: Cancelled" where it stopped, with no percentage; else
// nothing.
std::optional<ProgressView> progress_view(const jobs::ProgressSnapshot& current,
                                          const std::optional<jobs::PreviousProgress>& last);

void cursor_toolbar_panel(vantric::ui::toolkit::Region& region, App& app, std::vector<commands::Command>& commands);

}  // namespace vantric::app::ui::menus
