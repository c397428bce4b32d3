// The scene renderer as the application holds it: the rendering engine's record, one for the whole program.
#pragma once

#include "rendering/graphics/renderer.h"

namespace vantric::app {

using rendering::graphics::invalidate_scene_caches;
using rendering::graphics::SceneRenderer;

}  // namespace vantric::app
