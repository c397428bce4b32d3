// What the frame hands the interface builder besides the App: the pixel size at the scene (plan views), the
// 3-D cursor's place on the screen, the camera's directions and the console's data; and the hand-over of the
// scene rectangle the interface laid out back into the viewport the scene is drawn in.
//
// Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "rendering/graphics/camera.h"

namespace vantric::rendering::graphics {

struct FrameOverlayInfo {
    // Metres a pixel spans at the scene; only while the projection is orthographic (plan and orbit views).
    std::optional<double> metres_per_pixel;
    // The activity registry's snapshot of this frame (a std::vector of the console's entries, shared and read
    // only); opaque to the renderer, handed on to the console panel. Empty before the first snapshot.
    std::shared_ptr<const void> activities;
    std::uint64_t activities_generation = 0;
    // The 3-D cursor's world point projected into the window, physical pixels from the top-left corner; none
    // without a cursor point or when it cannot be projected.
    std::optional<std::array<float, 2>> cursor_screen;
    std::array<float, 3> view_forward{0.0f, 1.0f, 0.0f};  // unit vector from the eye to the target
    std::array<float, 3> view_up{0.0f, 0.0f, 1.0f};
};

// The view part of the overlay information: the cursor's screen position inside `viewport`, the view
// directions from the camera, and metres per pixel in orthographic projections (twice the half-height over
// the viewport's height, a height of 0 counting as 1).
FrameOverlayInfo frame_overlay_info(const ViewCamera& camera, const ViewportRect& viewport,
                                    const std::optional<DVec3>& cursor_point);

// The viewport of the scene from the rectangle (in points) the interface laid it out in: scaled by the pixels
// per point, rounded half away from zero and saturated to u32, width and height at least 1. An empty,
// inverted or non-finite rectangle gives the whole surface (each side at least 1).
ViewportRect scene_viewport_from_points(float left, float top, float right, float bottom, float pixels_per_point,
                                        std::uint32_t surface_width, std::uint32_t surface_height);

// Keeps the scene in place on screen while the start screen is up and the panels around the view settle: when
// the viewport's centre moved by half a pixel or more from where it was anchored, the camera is panned by
// the same amount and the anchor follows. The first frame without the start screen drops the anchor for good.
// `anchor` is the offset of the viewport's centre from the surface's centre at the last anchoring.
void keep_view_anchored(std::optional<std::array<double, 2>>& anchor, ViewCamera& camera, std::uint32_t surface_width,
                        std::uint32_t surface_height, const ViewportRect& viewport, bool start_screen_shown);

}  // namespace vantric::rendering::graphics
