/*
 * Raises both rebuild flags and clears the view fingerprint and cached extents, so nothing derived
 * earlier counts as current.
 */
#include "app/renderer_state.h"

namespace vantric::app {

void invalidate_scene_caches(SceneRenderer& renderer) {
    renderer.rebuild_scene = true;
    renderer.rebuild_scene_overlays = true;
    renderer.scene_view_fingerprint = no_scene_view_fingerprint;
    renderer.visible_scene_extents.reset();
    renderer.cached_scene_bounds.reset();
}

}  // namespace vantric::app
