// Vulkan surfaces for the windows of the two window systems the layer presents to.
#pragma once

#include "platform/gpu/detail/vulkan_state.h"

namespace vantric::platform::gpu::detail {

// The surface of the window, through the instance's Xlib or Wayland surface extension. Fails when a handle is
// unset, or when the driver offers no surface extension for that window system.
Result<VkSurfaceKHR> create_native_surface(const InstanceState& instance, const NativeSurfaceHandle& window);

}  // namespace vantric::platform::gpu::detail
