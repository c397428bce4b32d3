// Window surfaces and their swap chains.
#include <algorithm>

#include <fmt/format.h>

#include "platform/gpu/detail/native_surface.h"
#include "platform/gpu/detail/vulkan_state.h"

namespace vantric::platform::gpu {

using namespace detail;

namespace {

// The default turns an unlisted mode into Fifo, so a caller that must not misreport one has to
// filter first, as surface_capabilities does.
PresentMode from_vk(VkPresentModeKHR mode) {
    switch (mode) {
        case VK_PRESENT_MODE_IMMEDIATE_KHR: return PresentMode::Immediate;
        case VK_PRESENT_MODE_MAILBOX_KHR: return PresentMode::Mailbox;
        case VK_PRESENT_MODE_FIFO_RELAXED_KHR: return PresentMode::FifoRelaxed;
        default: return PresentMode::Fifo;
    }
}

// Only the two Auto modes consult `available`. A mode named outright is passed on as it is, so the
// caller has to pick one that surface_capabilities listed.
VkPresentModeKHR to_vk(PresentMode mode, const std::vector<VkPresentModeKHR>& available) {
    auto has = [&](VkPresentModeKHR m) { return std::find(available.begin(), available.end(), m) != available.end(); };
    switch (mode) {
        case PresentMode::Immediate: return VK_PRESENT_MODE_IMMEDIATE_KHR;
        case PresentMode::Mailbox: return VK_PRESENT_MODE_MAILBOX_KHR;
        case PresentMode::FifoRelaxed: return VK_PRESENT_MODE_FIFO_RELAXED_KHR;
        // Relaxed FIFO waits for the vertical blank like FIFO but shows a late frame at once.
        // Plain FIFO needs no lookup because Vulkan requires it of presentable surfaces.
        case PresentMode::AutoVsync: return has(VK_PRESENT_MODE_FIFO_RELAXED_KHR) ? VK_PRESENT_MODE_FIFO_RELAXED_KHR
                                                                                  : VK_PRESENT_MODE_FIFO_KHR;
        // Immediate is preferred, then Mailbox. With {FIFO, MAILBOX} available the result is
        // MAILBOX, and with {FIFO} alone it is FIFO, which does wait for the vertical blank.
        case PresentMode::AutoNoVsync:
            if (has(VK_PRESENT_MODE_IMMEDIATE_KHR)) return VK_PRESENT_MODE_IMMEDIATE_KHR;
            if (has(VK_PRESENT_MODE_MAILBOX_KHR)) return VK_PRESENT_MODE_MAILBOX_KHR;
            return VK_PRESENT_MODE_FIFO_KHR;
        case PresentMode::Fifo: return VK_PRESENT_MODE_FIFO_KHR;
    }
    // Every named mode returns inside the switch, so only a value outside the enumeration gets
    // here.
    return VK_PRESENT_MODE_FIFO_KHR;
}

// An explicit mode is returned without a look at `supported`; Auto alone leaves the switch and
// takes the first supported bit below.
VkCompositeAlphaFlagBitsKHR to_vk(CompositeAlphaMode mode, VkCompositeAlphaFlagsKHR supported) {
    switch (mode) {
        case CompositeAlphaMode::Opaque: return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        case CompositeAlphaMode::PreMultiplied: return VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR;
        case CompositeAlphaMode::PostMultiplied: return VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR;
        case CompositeAlphaMode::Inherit: return VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
        case CompositeAlphaMode::Auto: break;
    }
    // The order is the preference: a surface that supports only INHERIT and PRE_MULTIPLIED gets
    // INHERIT.
    for (auto bit : {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
                     VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR}) {
        if (supported & bit) return bit;
    }
    return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
}

// Sorts a Vulkan result into the kinds a caller can act on. Results without a kind of their own
// become Other, and the message still carries the result's name.
SurfaceError surface_error(VkResult r, std::string_view what) {
    SurfaceErrorKind kind = SurfaceErrorKind::Other;
    switch (r) {
        case VK_TIMEOUT:
        case VK_NOT_READY: kind = SurfaceErrorKind::Timeout; break;
        case VK_ERROR_OUT_OF_DATE_KHR: kind = SurfaceErrorKind::Outdated; break;
        case VK_ERROR_SURFACE_LOST_KHR: kind = SurfaceErrorKind::Lost; break;
        case VK_ERROR_OUT_OF_HOST_MEMORY:
        case VK_ERROR_OUT_OF_DEVICE_MEMORY: kind = SurfaceErrorKind::OutOfMemory; break;
        default: break;
    }
    return {kind, fmt::format("{}: {}", what, vk_result_name(r))};
}

}  // namespace

namespace detail {

// Without a device the surface was never configured and there is nothing to release. The handle,
// the lists and the acquired index are all emptied, so a second call, such as the destructor's
// after a failed configure, finds nothing left to destroy.
void SurfaceState::destroy_swapchain() {
    if (!device) return;
    // Submitted work may still use the images and semaphores, so the device has to be idle before
    // any of them is destroyed.
    vkDeviceWaitIdle(device->device);
    device->recycle(true);
    images.clear();
    for (VkSemaphore s : render_done) vkDestroySemaphore(device->device, s, nullptr);
    render_done.clear();
    if (swapchain) vkDestroySwapchainKHR(device->device, swapchain, nullptr);
    swapchain = VK_NULL_HANDLE;
    // The index refers to the list just emptied. Left set, it would make get_current_texture reach
    // into that list instead of acquiring a new image.
    acquired.reset();
}

// Vulkan requires a surface's swap chains to be gone before the surface itself is destroyed, hence
// this order.
SurfaceState::~SurfaceState() {
    destroy_swapchain();
    if (surface) vkDestroySurfaceKHR(instance->instance, surface, nullptr);
}

}  // namespace detail

// The new surface has no device yet: Adapter::can_present_to needs a surface to choose an adapter
// by, and configure attaches the device later.
Result<Surface> Instance::create_surface(const NativeSurfaceHandle& window) const {
    if (!state_->presentation) return fail("the GPU instance was created without presentation support");
    auto state = std::make_shared<SurfaceState>();
    state->surface = VANTRIC_TRY(create_native_surface(*state_, window));
    state->instance = state_;
    return Surface(std::move(state));
}

bool Adapter::can_present_to(const Surface& surface) const {
    if (!surface || !state_->swapchain_extension) return false;
    // Starts as false, so a query that fails without writing an answer reads as "cannot present".
    VkBool32 supported = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(state_->physical, state_->graphics_family, state_of(surface)->surface, &supported);
    return supported == VK_TRUE;
}

// An empty surface gives the default, empty capabilities. Each list is queried twice, first for
// its length and then for its entries.
SurfaceCapabilities Adapter::surface_capabilities(const Surface& surface) const {
    SurfaceCapabilities out;
    if (!surface) return out;
    VkSurfaceKHR s = state_of(surface)->surface;
    std::uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(state_->physical, s, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(state_->physical, s, &count, formats.data());
    for (const auto& f : formats) {
        // configure requests the sRGB non-linear colour space for every swap chain, so a format
        // offered only with another colour space could not be used.
        if (f.colorSpace != VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) continue;
        TextureFormat format = detail::from_vk(f.format);
        if (format != TextureFormat::Undefined && std::find(out.formats.begin(), out.formats.end(), format) == out.formats.end())
            out.formats.push_back(format);
    }
    vkGetPhysicalDeviceSurfacePresentModesKHR(state_->physical, s, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(state_->physical, s, &count, modes.data());
    // The filter comes before from_vk because that function would report any other mode as Fifo,
    // listing it twice or wrongly.
    for (auto m : modes) {
        if (m == VK_PRESENT_MODE_IMMEDIATE_KHR || m == VK_PRESENT_MODE_MAILBOX_KHR || m == VK_PRESENT_MODE_FIFO_KHR ||
            m == VK_PRESENT_MODE_FIFO_RELAXED_KHR)
            out.present_modes.push_back(from_vk(m));
    }
    VkSurfaceCapabilitiesKHR caps{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(state_->physical, s, &caps);
    if (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) out.alpha_modes.push_back(CompositeAlphaMode::Opaque);
    if (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR)
        out.alpha_modes.push_back(CompositeAlphaMode::PreMultiplied);
    if (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR)
        out.alpha_modes.push_back(CompositeAlphaMode::PostMultiplied);
    if (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR) out.alpha_modes.push_back(CompositeAlphaMode::Inherit);
    // These are the same four pairs that configure maps the other way. It does not compare the
    // requested usage with them, so the caller should ask only for what is reported here.
    TextureUsage usage = TextureUsage::None;
    if (caps.supportedUsageFlags & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) usage = usage | TextureUsage::RenderAttachment;
    if (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT) usage = usage | TextureUsage::CopyDst;
    if (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) usage = usage | TextureUsage::CopySrc;
    if (caps.supportedUsageFlags & VK_IMAGE_USAGE_SAMPLED_BIT) usage = usage | TextureUsage::TextureBinding;
    out.usages = usage;
    return out;
}

// Replaces whatever swap chain the surface had. Missing swap-chain support is refused before the
// old one is touched; a failure after that leaves the surface without a swap chain, and
// get_current_texture then reports it as not configured.
Status Surface::configure(const Device& device, const SurfaceConfiguration& config) {
    auto& s = *state_;
    const auto& dev = state_of(device);
    if (!dev->swapchain) return fail("the device was created without swap-chain support");
    // Must run before `s.device` changes, as the old semaphores and swap chain belong to the
    // device that created them.
    s.destroy_swapchain();
    s.device = dev;
    VkPhysicalDevice physical = dev->adapter->physical;
    VkSurfaceCapabilitiesKHR caps{};
    if (VkResult r = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, s.surface, &caps); r != VK_SUCCESS)
        return fail(vk_error("Could not read the surface capabilities", r));
    std::uint32_t count = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical, s.surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical, s.surface, &count, modes.data());

    // One image more than the wanted latency, but no fewer than the surface demands: a latency of
    // 2 with a minimum of 2 gives 3 images, and with a minimum of 4 gives 4.
    std::uint32_t images = std::max(caps.minImageCount, config.desired_maximum_frame_latency + 1);
    // A maximum of zero means that the surface sets no upper limit.
    if (caps.maxImageCount > 0) images = std::min(images, caps.maxImageCount);
    // A swap chain cannot have a zero extent, so a requested width of 0 becomes 1 before clamping.
    // With limits of 1 to 4096, 5000 becomes 4096.
    VkExtent2D extent{std::clamp(std::max(config.width, 1u), caps.minImageExtent.width, std::max(caps.maxImageExtent.width, 1u)),
                      std::clamp(std::max(config.height, 1u), caps.minImageExtent.height, std::max(caps.maxImageExtent.height, 1u))};

    VkImageUsageFlags usage = 0;
    if (has_flag(config.usage, TextureUsage::RenderAttachment)) usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (has_flag(config.usage, TextureUsage::CopyDst)) usage |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (has_flag(config.usage, TextureUsage::CopySrc)) usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    if (has_flag(config.usage, TextureUsage::TextureBinding)) usage |= VK_IMAGE_USAGE_SAMPLED_BIT;

    // The base format goes first and is not repeated, so more than one entry means that a
    // different view format was asked for. Listing just the base format in `view_formats`
    // therefore needs no extension.
    std::vector<VkFormat> formats{detail::to_vk(config.format)};
    for (TextureFormat f : config.view_formats) {
        if (f != config.format) formats.push_back(detail::to_vk(f));
    }
    // Holds a pointer into `formats`, so that vector must neither grow nor go away before the swap
    // chain is created.
    VkImageFormatListCreateInfo format_list{VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO};
    format_list.viewFormatCount = static_cast<std::uint32_t>(formats.size());
    format_list.pViewFormats = formats.data();

    VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    if (formats.size() > 1) {
        if (!dev->mutable_swapchain_format)
            return fail("the surface cannot offer a second view format: {} is missing",
                        VK_KHR_SWAPCHAIN_MUTABLE_FORMAT_EXTENSION_NAME);
        // Vulkan accepts the mutable-format flag only together with a chained list of the view
        // formats, which must include the image format.
        info.flags = VK_SWAPCHAIN_CREATE_MUTABLE_FORMAT_BIT_KHR;
        info.pNext = &format_list;
    }
    info.surface = s.surface;
    info.minImageCount = images;
    info.imageFormat = detail::to_vk(config.format);
    info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = usage;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Using the current transform means the presentation engine has no rotation of its own to
    // apply.
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = to_vk(config.alpha_mode, caps.supportedCompositeAlpha);
    info.presentMode = to_vk(config.present_mode, modes);
    info.clipped = VK_TRUE;
    if (VkResult r = vkCreateSwapchainKHR(dev->device, &info, nullptr, &s.swapchain); r != VK_SUCCESS)
        return fail(vk_error("Could not configure the surface", r));

    // The requested count is only a minimum and the driver may create more, so the lists below
    // follow the count read back here.
    vkGetSwapchainImagesKHR(dev->device, s.swapchain, &count, nullptr);
    std::vector<VkImage> vk_images(count);
    vkGetSwapchainImagesKHR(dev->device, s.swapchain, &count, vk_images.data());
    // Stored only once the swap chain exists, and with the clamped size, so configuration() can
    // report a smaller or larger extent than was requested.
    s.configuration = config;
    s.configuration.width = extent.width;
    s.configuration.height = extent.height;
    // The swap chain's image index is also the index into `images` and `render_done`, so both
    // lists must grow together and in this order.
    for (std::uint32_t i = 0; i < count; ++i) {
        auto texture = std::make_shared<TextureState>();
        texture->device = dev;
        texture->image = vk_images[i];
        texture->descriptor.label = fmt::format("Surface Texture {}", i);
        dev->name_object(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<std::uint64_t>(vk_images[i]), texture->descriptor.label);
        texture->descriptor.width = extent.width;
        texture->descriptor.height = extent.height;
        texture->descriptor.format = config.format;
        texture->descriptor.usage = config.usage;
        texture->descriptor.view_formats = config.view_formats;
        texture->surface_link = std::make_shared<SurfaceImageLink>();
        texture->surface_link->image_index = i;
        s.images.push_back(texture);
        // One semaphore per image rather than per frame: the present that waits on it is known to
        // be done with it once the same image is acquired again.
        VkSemaphoreCreateInfo sem{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        VkSemaphore done = VK_NULL_HANDLE;
        vkCreateSemaphore(dev->device, &sem, nullptr, &done);
        s.render_done.push_back(done);
    }
    return {};
}

const SurfaceConfiguration& Surface::configuration() const { return state_->configuration; }

std::expected<SurfaceTexture, SurfaceError> Surface::get_current_texture() {
    auto& s = *state_;
    if (!s.swapchain) return std::unexpected(SurfaceError{SurfaceErrorKind::Other, "the surface is not configured"});
    // Until present() is called, further calls return the image already held instead of acquiring
    // a second one. The suboptimal flag is reported only by the call that acquired it.
    if (s.acquired) return SurfaceTexture{Texture(s.images[*s.acquired]), false};
    VkSemaphore acquire = s.device->acquire_semaphore();
    std::uint32_t index = 0;
    // Waits at most one second (the timeout is in nanoseconds). Success does not mean the image is
    // ready for writing; that is what the semaphore signals.
    VkResult r = vkAcquireNextImageKHR(s.device->device, s.swapchain, 1'000'000'000ull, acquire, VK_NULL_HANDLE, &index);
    // A suboptimal result still hands over an image and signals the semaphore, so it has to go on
    // as a success with the flag set.
    if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) {
        // A failed acquire leaves no signal pending, so the semaphore can be reused at once.
        s.device->free_semaphores.push_back(acquire);
        return std::unexpected(surface_error(r, "Could not acquire the next surface texture"));
    }
    auto& texture = s.images[index];
    // An undefined layout lets the next transition discard the previous contents, so a frame
    // cannot count on finding the last one in the image.
    texture->layout = VK_IMAGE_LAYOUT_UNDEFINED;
    texture->surface_link->acquire = acquire;
    texture->surface_link->acquire_waited = false;
    s.acquired = index;
    return SurfaceTexture{Texture(texture), r == VK_SUBOPTIMAL_KHR};
}

std::expected<void, SurfaceError> Surface::present() {
    auto& s = *state_;
    if (!s.acquired) return std::unexpected(SurfaceError{SurfaceErrorKind::Other, "no surface texture was acquired"});
    const std::uint32_t index = *s.acquired;
    // Cleared before anything can fail, so after an error the next get_current_texture acquires
    // anew instead of returning this image.
    s.acquired.reset();
    auto& texture = s.images[index];
    // Presenting takes a submission of its own, with no command buffers from the caller. It
    // signals the image's `render_done` semaphore, which the present below waits on, so the image
    // is not shown before its work is finished.
    DeviceState::SubmitExtras extras;
    extras.to_present.push_back(texture);
    extras.signal.push_back(s.render_done[index]);
    auto status = s.device->submit({}, std::move(extras));
    // The acquire semaphore is free once the submission that waited on it has finished.
    if (!s.device->in_flight.empty()) s.device->in_flight.back().semaphores.push_back(texture->surface_link->acquire);
    if (!status) return std::unexpected(SurfaceError{SurfaceErrorKind::Other, status.error().chain()});
    VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &s.render_done[index];
    info.swapchainCount = 1;
    info.pSwapchains = &s.swapchain;
    info.pImageIndices = &index;
    VkResult r = vkQueuePresentKHR(s.device->queue, &info);
    // A suboptimal present did show the image, so it counts as success. An outdated swap chain
    // comes back as Outdated, and the surface then needs configuring again.
    if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) return std::unexpected(surface_error(r, "Could not present"));
    return {};
}

}  // namespace vantric::platform::gpu
