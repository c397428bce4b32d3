/*
 * Turns a window handle into a Vulkan surface by choosing the Xlib or the Wayland path from the
 * alternative the handle holds. Both paths check the native handles first, then that the instance
 * has the matching surface extension, and only then call Vulkan. Failures come back as error
 * results, and nothing is kept here between calls.
 */
#include "platform/gpu/detail/native_surface.h"

#include <variant>

// The surface extensions' headers need the window systems' handle types and nothing else of them; declaring
// those few here keeps Xlib's macros (None, Status, Bool, ...) out of this file.
typedef struct _XDisplay Display;
// Has to stay identical to Xlib's own typedef, because vulkan_xlib.h builds its structures and
// function signatures from it.
typedef unsigned long Window;
typedef unsigned long VisualID;
struct wl_display;
struct wl_surface;
#include <vulkan/vulkan_wayland.h>
#include <vulkan/vulkan_xlib.h>

namespace vantric::platform::gpu::detail {
namespace {

Result<VkSurfaceKHR> create_xlib(const InstanceState& instance, const NativeSurfaceHandle::Xlib& window) {
    // X11 reserves id 0 for "no window", so zero counts as unset.
    if (!window.display || window.window == 0) return fail("no X11 display and window to create a surface for");
    // The create function may be called only on an instance that enabled its extension, so this
    // test must come before the call.
    if (!instance.xlib_surface)
        return fail("the Vulkan driver offers no {} for X11 windows", VK_KHR_XLIB_SURFACE_EXTENSION_NAME);
    VkXlibSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR};
    info.dpy = static_cast<Display*>(window.display);
    info.window = static_cast<Window>(window.window);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (VkResult r = vkCreateXlibSurfaceKHR(instance.instance, &info, nullptr, &surface); r != VK_SUCCESS)
        return fail(vk_error("Could not create a Vulkan surface for the X11 window", r));
    // A raw handle without an owner: the receiver must destroy it, and do so before the instance.
    return surface;
}

Result<VkSurfaceKHR> create_wayland(const InstanceState& instance, const NativeSurfaceHandle::Wayland& window) {
    if (!window.display || !window.surface) return fail("no Wayland display and surface to create a surface for");
    if (!instance.wayland_surface)
        return fail("the Vulkan driver offers no {} for Wayland windows", VK_KHR_WAYLAND_SURFACE_EXTENSION_NAME);
    VkWaylandSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_WAYLAND_SURFACE_CREATE_INFO_KHR};
    info.display = static_cast<wl_display*>(window.display);
    // Vulkan only borrows the wl_surface, which has to outlive the VkSurfaceKHR made from it.
    info.surface = static_cast<wl_surface*>(window.surface);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (VkResult r = vkCreateWaylandSurfaceKHR(instance.instance, &info, nullptr, &surface); r != VK_SUCCESS)
        return fail(vk_error("Could not create a Vulkan surface for the Wayland window", r));
    return surface;
}

}  // namespace

Result<VkSurfaceKHR> create_native_surface(const InstanceState& instance, const NativeSurfaceHandle& window) {
    if (const auto* xlib = std::get_if<NativeSurfaceHandle::Xlib>(&window.system)) return create_xlib(instance, *xlib);
    // std::get throws if the variant holds anything but Wayland, so another window system needs
    // its own branch above.
    return create_wayland(instance, std::get<NativeSurfaceHandle::Wayland>(window.system));
}

}  // namespace vantric::platform::gpu::detail
