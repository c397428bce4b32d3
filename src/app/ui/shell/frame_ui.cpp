#include "app/ui/shell/frame_ui.h"

namespace vantric::app::ui::shell {

bool build_frame_ui(vantric::ui::toolkit::Region&, App&, const ProjectOverview&, std::vector<commands::Command>&,
                    const rendering::graphics::FrameOverlayInfo&, SceneRect&) {
    // Nothing is laid out yet: the scene keeps the whole window.
    return false;
}

}  // namespace vantric::app::ui::shell
