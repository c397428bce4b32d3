// What the application shell reads and writes of the scene renderer: the camera controls that the viewer
// settings drive, the fly camera's planes, and the flags and caches that force the scene to be rebuilt.
// The rendering engine owns the renderer; these are the fields the shell relies on.
//
// Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vantric::app {

struct PlanCameraControls {
    double orbit_sensitivity = 0.003;
    double zoom_sensitivity = 0.005;
    bool invert_vertical_look = false;
    bool invert_horizontal_look = false;
    bool zoom_towards_cursor = true;
};

struct FlyCameraControls {
    double mouse_look_sensitivity = 0.003;
    bool invert_vertical_look = false;
    bool invert_horizontal_look = false;
    double field_of_view_radians = 40.0 * 0.017453292519943295;
    double near_clip_limit = 0.25;  // metres
    double max_clip_span = 150000.0;  // metres
    double near_plane = 0.25;       // current, metres
    double far_plane = 150000.25;   // current, metres
};

struct SceneExtents {
    std::array<double, 3> min{};
    std::array<double, 3> max{};
};

inline constexpr std::uint64_t no_scene_view_fingerprint = ~std::uint64_t{0};

struct SceneRenderer {
    PlanCameraControls plan_camera;
    FlyCameraControls fly_camera;
    bool fly_mode_active = false;

    bool rebuild_scene_streams = false;  // the next frame rebuilds the scene streams
    bool rebuild_scene = false;          // the two scene-rebuild flags the next frame reads and clears
    bool rebuild_scene_overlays = false;
    std::uint64_t scene_view_fingerprint = no_scene_view_fingerprint;
    std::optional<SceneExtents> visible_scene_extents;
    std::optional<SceneExtents> cached_scene_bounds;
};

// Sets both scene-rebuild flags, forgets the scene-view fingerprint and the cached extents, so that the
// next frame recomputes them.
void invalidate_scene_caches(SceneRenderer& renderer);

}  // namespace vantric::app
