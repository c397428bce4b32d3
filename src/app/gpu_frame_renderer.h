// The frame renderer over the GPU layer: start-up on the window's Vulkan surface, the main window's interface
// toolkit, and the frame of the rendering engine with the App's state as its inputs.
//
// Interface thread only.
#pragma once

#include <memory>

#include "app/frame_hooks.h"
#include "rendering/render_log.h"

namespace vantric::app {

std::shared_ptr<FrameRenderer> make_gpu_frame_renderer();

// Where that renderer reports: console lines through the user messages, structured lines into the log under
// their own targets and levels, and debug lines composed only when the log's filter lets the target's through.
rendering::RenderLog renderer_log();

}  // namespace vantric::app
