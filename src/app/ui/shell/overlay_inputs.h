// What the frame builder takes of the renderer's per-frame overlay information, in the units it draws with.
#pragma once

#include <array>
#include <optional>

namespace vantric::rendering::graphics {
struct FrameOverlayInfo;
}

namespace vantric::app::ui::shell {

struct OverlayInputs {
    float pixels_per_point = 1.0f;
    std::optional<std::array<float, 2>> cursor_marker;  // physical pixels
    std::array<float, 3> view_direction{0.0f, 0.0f, -1.0f};
    std::array<float, 3> up_direction{0.0f, 1.0f, 0.0f};
    std::optional<double> metres_per_pixel;  // the world size of one physical pixel at the scene
    void* bold_font = nullptr;               // the bold family's font, when the toolkit has one
};

OverlayInputs overlay_inputs(const rendering::graphics::FrameOverlayInfo& info);

}  // namespace vantric::app::ui::shell
