// Instance, adapters and device creation.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "platform/gpu/detail/vulkan_state.h"

namespace vantric::platform::gpu {

namespace detail {

// Codes without a case of their own fall to the default and show as a number, so a result from an
// extension not listed here still gives a usable message: VK_ERROR_FRAGMENTED_POOL, value -12,
// becomes "VkResult -12".
std::string vk_result_name(VkResult result) {
    switch (result) {
        case VK_SUCCESS: return "VK_SUCCESS";
        case VK_NOT_READY: return "VK_NOT_READY";
        case VK_TIMEOUT: return "VK_TIMEOUT";
        case VK_SUBOPTIMAL_KHR: return "VK_SUBOPTIMAL_KHR";
        case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
        case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
        case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
        case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
        case VK_ERROR_MEMORY_MAP_FAILED: return "VK_ERROR_MEMORY_MAP_FAILED";
        case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
        case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
        case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
        case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER";
        case VK_ERROR_TOO_MANY_OBJECTS: return "VK_ERROR_TOO_MANY_OBJECTS";
        case VK_ERROR_FORMAT_NOT_SUPPORTED: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
        case VK_ERROR_SURFACE_LOST_KHR: return "VK_ERROR_SURFACE_LOST_KHR";
        case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR: return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
        case VK_ERROR_OUT_OF_DATE_KHR: return "VK_ERROR_OUT_OF_DATE_KHR";
        case VK_ERROR_OUT_OF_POOL_MEMORY: return "VK_ERROR_OUT_OF_POOL_MEMORY";
        default: return fmt::format("VkResult {}", static_cast<int>(result));
    }
}

// Joins the failed step and the result name, as in "Could not create a command pool:
// VK_ERROR_OUT_OF_HOST_MEMORY".
Error vk_error(std::string_view what, VkResult result) {
    return Error(fmt::format("{}: {}", what, vk_result_name(result)));
}

// The messenger is a child of the instance, so it goes first. Either handle may be null, since
// creation can stop halfway. This body runs before the members are destroyed, so the mutex,
// message list and callback still exist for messages reported during vkDestroyInstance.
InstanceState::~InstanceState() {
    if (messenger != VK_NULL_HANDLE) {
        // Extension functions are looked up at run time, and the lookup needs a live instance,
        // which is another reason to do this before vkDestroyInstance.
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(instance, messenger, nullptr);
    }
    if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
}

namespace {

// Receives the messages of both the installed messenger and the one chained into instance
// creation. `user` is the raw InstanceState pointer set in Instance::create. It may run on any
// thread that calls Vulkan, so the shared message list is touched only under its mutex.
VKAPI_ATTR VkBool32 VKAPI_CALL debug_callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                              VkDebugUtilsMessageTypeFlagsEXT types,
                                              const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
    auto* state = static_cast<InstanceState*>(user);
    const bool error = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0;
    const bool warning = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) != 0;
    // Loader chatter of general type below error level is not a fault of ours.
    const bool validation = (types & (VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                      VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT)) != 0;
    // Errors pass whatever their type, warnings only when they are about validation or
    // performance. A warning of general type alone gives error = false and validation = false, and
    // is dropped before it is counted or passed on.
    if (!error && !(warning && validation)) return VK_FALSE;
    std::string text = data && data->pMessage ? data->pMessage : "(no message)";
    {
        // The lock covers only the append. It is released before the user's callback runs, so that
        // callback may itself call message_count() or messages() and will find this message
        // already in the list.
        std::lock_guard lock(state->message_mutex);
        state->messages.push_back(text);
    }
    if (state->on_message) state->on_message(error ? MessageSeverity::Error : MessageSeverity::Warning, text);
    // VK_FALSE lets the Vulkan call that caused the message go on; VK_TRUE would ask the layer to
    // abort it.
    return VK_FALSE;
}

// Uses Vulkan's two-step enumeration: a null array asks for the count, the second call fills the
// array. The elements start zeroed, so if fewer come back the second time, the leftover ones have
// empty names and match no real layer.
bool has_layer(const char* name) {
    std::uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    return std::any_of(layers.begin(), layers.end(), [&](const auto& l) { return std::strcmp(l.layerName, name) == 0; });
}

// Names are copied into strings because the property array dies on return. The null first argument
// asks for extensions of the Vulkan implementation and implicit layers, not those of a named
// layer.
std::vector<std::string> instance_extensions() {
    std::uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> props(count);
    vkEnumerateInstanceExtensionProperties(nullptr, &count, props.data());
    std::vector<std::string> names;
    for (const auto& p : props) names.emplace_back(p.extensionName);
    return names;
}

// The device-level counterpart of instance_extensions(): the answer belongs to one physical
// device, so two GPUs in the same machine can give different lists.
std::vector<std::string> device_extensions(VkPhysicalDevice physical) {
    std::uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> props(count);
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, props.data());
    std::vector<std::string> names;
    for (const auto& p : props) names.emplace_back(p.extensionName);
    return names;
}

bool contains(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The default also takes device types this switch does not know, so an unfamiliar value still
// yields a usable adapter.
DeviceType device_type(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return DeviceType::IntegratedGpu;
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return DeviceType::DiscreteGpu;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return DeviceType::VirtualGpu;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return DeviceType::Cpu;
        default: return DeviceType::Other;
    }
}

// Translates Vulkan's limits into the layer's own terms. `max_allocation` comes separately because
// VkPhysicalDeviceLimits holds no such size. The result is what check_limits() later compares
// requests against, so a value set too high here would let a request through that the driver
// cannot meet.
Limits limits_of(const VkPhysicalDeviceLimits& l, std::uint64_t max_allocation) {
    Limits out;
    out.max_texture_dimension_1d = l.maxImageDimension1D;
    out.max_texture_dimension_2d = l.maxImageDimension2D;
    out.max_texture_dimension_3d = l.maxImageDimension3D;
    out.max_texture_array_layers = l.maxImageArrayLayers;
    // A bind group corresponds to a Vulkan descriptor set, so the number of sets that can be bound
    // at once is the limit.
    out.max_bind_groups = l.maxBoundDescriptorSets;
    // A fixed value that does not depend on the device, like max_non_sampler_bindings below; the
    // others are taken or computed from what the driver reports, except the zero for binding
    // arrays.
    out.max_bindings_per_bind_group = 65535;
    out.max_dynamic_uniform_buffers_per_pipeline_layout = l.maxDescriptorSetUniformBuffersDynamic;
    out.max_dynamic_storage_buffers_per_pipeline_layout = l.maxDescriptorSetStorageBuffersDynamic;
    out.max_sampled_textures_per_shader_stage = l.maxPerStageDescriptorSampledImages;
    out.max_samplers_per_shader_stage = l.maxPerStageDescriptorSamplers;
    out.max_storage_buffers_per_shader_stage = l.maxPerStageDescriptorStorageBuffers;
    out.max_storage_textures_per_shader_stage = l.maxPerStageDescriptorStorageImages;
    out.max_uniform_buffers_per_shader_stage = l.maxPerStageDescriptorUniformBuffers;
    out.max_binding_array_elements_per_shader_stage = 0;  // binding arrays are not offered by this layer
    out.max_uniform_buffer_binding_size = l.maxUniformBufferRange;
    out.max_storage_buffer_binding_size = l.maxStorageBufferRange;
    out.max_vertex_buffers = l.maxVertexInputBindings;
    // Every buffer owns one allocation, so the allocation limit is the buffer limit.
    out.max_buffer_size = max_allocation;
    out.max_vertex_attributes = l.maxVertexInputAttributes;
    out.max_vertex_buffer_array_stride = l.maxVertexInputBindingStride;
    // Vulkan counts single components, while this limit counts variables of up to four components:
    // 128 components give 32 variables.
    out.max_inter_stage_shader_variables = l.maxVertexOutputComponents / 4;
    // Vulkan gives both alignments as 64-bit sizes, hence the narrowing. Unlike the maximums, a
    // smaller value here is the more capable one, which is why check_limits() treats these two
    // differently.
    out.min_uniform_buffer_offset_alignment = static_cast<std::uint32_t>(l.minUniformBufferOffsetAlignment);
    out.min_storage_buffer_offset_alignment = static_cast<std::uint32_t>(l.minStorageBufferOffsetAlignment);
    out.max_color_attachments = l.maxColorAttachments;
    // Allows 16 bytes for each attachment, so a device with 8 colour attachments gets 128 bytes
    // per sample.
    out.max_color_attachment_bytes_per_sample = l.maxColorAttachments * 16;
    out.max_compute_workgroup_storage_size = l.maxComputeSharedMemorySize;
    out.max_compute_invocations_per_workgroup = l.maxComputeWorkGroupInvocations;
    out.max_compute_workgroup_size_x = l.maxComputeWorkGroupSize[0];
    out.max_compute_workgroup_size_y = l.maxComputeWorkGroupSize[1];
    out.max_compute_workgroup_size_z = l.maxComputeWorkGroupSize[2];
    // Vulkan has a count per axis but the layer has one number for all three, so only the smallest
    // holds on every axis: counts of 65535, 65535 and 1024 give 1024.
    out.max_compute_workgroups_per_dimension =
        std::min({l.maxComputeWorkGroupCount[0], l.maxComputeWorkGroupCount[1], l.maxComputeWorkGroupCount[2]});
    // Immediate data is the layer's term for what Vulkan calls push constants.
    out.max_immediate_size = l.maxPushConstantsSize;
    out.max_non_sampler_bindings = 1000000;
    return out;
}

// Returns null for a device the layer cannot use: one below Vulkan 1.2, one without dynamic
// rendering, or one without a graphics queue. enumerate_adapters() leaves those out, so an adapter
// obtained there has passed all three tests.
std::shared_ptr<AdapterState> describe_adapter(const std::shared_ptr<InstanceState>& instance,
                                               VkPhysicalDevice physical) {
    VkPhysicalDeviceProperties base{};
    vkGetPhysicalDeviceProperties(physical, &base);
    // This test must precede the extended property query below, which relies on structures that
    // are core only from 1.1 and 1.2 on.
    if (base.apiVersion < VK_API_VERSION_1_2) return nullptr;

    auto extensions = device_extensions(physical);
    // Dynamic rendering became core in 1.3; a 1.2 device must list the extension instead. The flag
    // is kept in the adapter state, because request_device() needs it to enable the extension and
    // to pick the matching function names.
    const bool core13 = base.apiVersion >= VK_API_VERSION_1_3;
    if (!core13 && !contains(extensions, VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME)) return nullptr;

    std::uint32_t family_count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, nullptr);
    std::vector<VkQueueFamilyProperties> families(family_count);
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, families.data());
    // Takes the first family with graphics support and stops. An optional is used because index 0
    // is a valid family. Graphics queues can also do transfers even when they do not report the
    // transfer bit, so copies need no second family.
    std::optional<std::uint32_t> graphics;
    for (std::uint32_t i = 0; i < family_count; ++i) {
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
            graphics = i;
            break;
        }
    }
    if (!graphics) return nullptr;

    VkPhysicalDeviceDriverProperties driver{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
    VkPhysicalDeviceSubgroupProperties subgroup{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SUBGROUP_PROPERTIES};
    VkPhysicalDeviceMaintenance3Properties maintenance3{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES};
    VkPhysicalDevicePCIBusInfoPropertiesEXT pci{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PCI_BUS_INFO_PROPERTIES_EXT};
    // The PCI structure belongs to an extension and may be chained only when the device lists it.
    // Domain 0, bus 1, device 0, function 0 is then formatted as "0000:01:00.0".
    const bool has_pci = contains(extensions, VK_EXT_PCI_BUS_INFO_EXTENSION_NAME);
    // Links the structures so that one query fills them all: props, driver, subgroup, maintenance3
    // and, if supported, pci. They are locals pointing to each other, so they must all stay in
    // scope until the call.
    driver.pNext = &subgroup;
    subgroup.pNext = &maintenance3;
    if (has_pci) maintenance3.pNext = &pci;
    VkPhysicalDeviceProperties2 props{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    props.pNext = &driver;
    vkGetPhysicalDeviceProperties2(physical, &props);

    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(physical, &memory);

    auto state = std::make_shared<AdapterState>();
    // This shared reference keeps the Vulkan instance alive for as long as the adapter state
    // exists, even after the caller drops its Instance handle.
    state->instance = instance;
    state->physical = physical;
    state->api_version = base.apiVersion;
    state->graphics_family = *graphics;
    state->core_dynamic_rendering = core13;
    state->swapchain_extension = contains(extensions, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    state->mutable_format_extension = contains(extensions, VK_KHR_SWAPCHAIN_MUTABLE_FORMAT_EXTENSION_NAME);
    AdapterInfo& info = state->info;
    info.name = base.deviceName;
    info.vendor_id = base.vendorID;
    info.device_id = base.deviceID;
    info.device_type = device_type(base.deviceType);
    info.backend = Backend::Vulkan;
    // Software and virtual devices sit on no PCI bus; their id stays empty.
    if (has_pci)
        info.pci_bus_id = fmt::format("{:04x}:{:02x}:{:02x}.{:x}", pci.pciDomain, pci.pciBus, pci.pciDevice, pci.pciFunction);
    info.driver_name = driver.driverName;
    info.driver_info = driver.driverInfo;
    info.subgroup_min_size = subgroup.subgroupSize;
    info.subgroup_max_size = subgroup.subgroupSize;
    // A single lazily allocated memory type is enough. Such memory suits attachments whose
    // contents never leave the render pass, since the driver may put off or avoid backing it.
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if (memory.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT) info.transient_memory = true;
    }
    state->limits = limits_of(base.limits, maintenance3.maxMemoryAllocationSize);
    return state;
}

// Compares every required limit with the adapter's; the first one beyond it is the error.
Status check_limits(const Limits& required, const Limits& have) {
// The check for limits where more is better: equal passes, and 16384 required against 8192 offered
// fails. `#field` puts the member's name in the message, and the `return` leaves check_limits()
// itself, not just the macro.
#define VANTRIC_GPU_MAX_LIMIT(field)                                                                              \
    if (required.field > have.field)                                                                             \
        return fail("Limit '{}' value {} is better than allowed {}", #field, required.field, have.field);
// For alignments a smaller number is the stronger demand, so the comparison is reversed, and the
// value must also be a power of two. With 64 offered, 32 fails as too small, 96 fails because 96 &
// 95 is 64, and 128 passes.
#define VANTRIC_GPU_ALIGN_LIMIT(field)                                                                            \
    if (required.field < have.field || (required.field & (required.field - 1)) != 0)                             \
        return fail("Limit '{}' value {} is better than allowed {}", #field, required.field, have.field);
    // The order of this list decides which error is reported when several limits are exceeded. A
    // field added to Limits is checked only once it has a line here, and needs a value in
    // limits_of() to be compared with.
    VANTRIC_GPU_MAX_LIMIT(max_texture_dimension_1d)
    VANTRIC_GPU_MAX_LIMIT(max_texture_dimension_2d)
    VANTRIC_GPU_MAX_LIMIT(max_texture_dimension_3d)
    VANTRIC_GPU_MAX_LIMIT(max_texture_array_layers)
    VANTRIC_GPU_MAX_LIMIT(max_bind_groups)
    VANTRIC_GPU_MAX_LIMIT(max_bindings_per_bind_group)
    VANTRIC_GPU_MAX_LIMIT(max_dynamic_uniform_buffers_per_pipeline_layout)
    VANTRIC_GPU_MAX_LIMIT(max_dynamic_storage_buffers_per_pipeline_layout)
    VANTRIC_GPU_MAX_LIMIT(max_sampled_textures_per_shader_stage)
    VANTRIC_GPU_MAX_LIMIT(max_samplers_per_shader_stage)
    VANTRIC_GPU_MAX_LIMIT(max_storage_buffers_per_shader_stage)
    VANTRIC_GPU_MAX_LIMIT(max_storage_textures_per_shader_stage)
    VANTRIC_GPU_MAX_LIMIT(max_uniform_buffers_per_shader_stage)
    VANTRIC_GPU_MAX_LIMIT(max_binding_array_elements_per_shader_stage)
    VANTRIC_GPU_MAX_LIMIT(max_uniform_buffer_binding_size)
    VANTRIC_GPU_MAX_LIMIT(max_storage_buffer_binding_size)
    VANTRIC_GPU_MAX_LIMIT(max_vertex_buffers)
    VANTRIC_GPU_MAX_LIMIT(max_buffer_size)
    VANTRIC_GPU_MAX_LIMIT(max_vertex_attributes)
    VANTRIC_GPU_MAX_LIMIT(max_vertex_buffer_array_stride)
    VANTRIC_GPU_MAX_LIMIT(max_inter_stage_shader_variables)
    VANTRIC_GPU_ALIGN_LIMIT(min_uniform_buffer_offset_alignment)
    VANTRIC_GPU_ALIGN_LIMIT(min_storage_buffer_offset_alignment)
    VANTRIC_GPU_MAX_LIMIT(max_color_attachments)
    VANTRIC_GPU_MAX_LIMIT(max_color_attachment_bytes_per_sample)
    VANTRIC_GPU_MAX_LIMIT(max_compute_workgroup_storage_size)
    VANTRIC_GPU_MAX_LIMIT(max_compute_invocations_per_workgroup)
    VANTRIC_GPU_MAX_LIMIT(max_compute_workgroup_size_x)
    VANTRIC_GPU_MAX_LIMIT(max_compute_workgroup_size_y)
    VANTRIC_GPU_MAX_LIMIT(max_compute_workgroup_size_z)
    VANTRIC_GPU_MAX_LIMIT(max_compute_workgroups_per_dimension)
    VANTRIC_GPU_MAX_LIMIT(max_immediate_size)
    VANTRIC_GPU_MAX_LIMIT(max_non_sampler_bindings)
#undef VANTRIC_GPU_MAX_LIMIT
#undef VANTRIC_GPU_ALIGN_LIMIT
    return {};
}

}  // namespace

}  // namespace detail

using namespace detail;

// Gathers extensions and layers first, so a missing requirement fails with a clear name before any
// Vulkan object exists. Later failures simply return: dropping `state` runs ~InstanceState(),
// which destroys whatever was made.
Result<Instance> Instance::create(const InstanceDescriptor& descriptor) {
    auto state = std::make_shared<InstanceState>();
    // Set before vkCreateInstance, because with validation on, messages can already arrive during
    // that call.
    state->on_message = descriptor.on_message;
    // Remembered for request_device(): the swapchain extension on a device requires the surface
    // extension on its instance.
    state->presentation = descriptor.presentation;

    auto available = instance_extensions();
    std::vector<const char*> extensions;
    // Enabled whenever it is offered, not just for validation, so object names and command labels
    // also work in ordinary runs. Only validation treats its absence as an error, since the
    // messenger depends on it.
    if (contains(available, VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) {
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        state->debug_utils = true;
    } else if (descriptor.validation) {
        return fail("Vulkan instance extension {} is not available", VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    }
    if (descriptor.presentation) {
        // The base surface extension is mandatory for presentation. The two window system
        // extensions are not: either or both may be missing here, and the flags record which were
        // enabled.
        if (!contains(available, VK_KHR_SURFACE_EXTENSION_NAME))
            return fail("Vulkan instance extension {} is not available", VK_KHR_SURFACE_EXTENSION_NAME);
        extensions.push_back(VK_KHR_SURFACE_EXTENSION_NAME);
        // Surfaces are made for Xlib and Wayland windows; each extension is enabled when the driver has it.
        if (contains(available, "VK_KHR_xlib_surface")) {
            extensions.push_back("VK_KHR_xlib_surface");
            state->xlib_surface = true;
        }
        if (contains(available, "VK_KHR_wayland_surface")) {
            extensions.push_back("VK_KHR_wayland_surface");
            state->wayland_surface = true;
        }
    }
    std::vector<const char*> layers;
    if (descriptor.validation) {
        if (!has_layer("VK_LAYER_KHRONOS_validation"))
            return fail("the Vulkan validation layer VK_LAYER_KHRONOS_validation is not installed");
        layers.push_back("VK_LAYER_KHRONOS_validation");
    }

    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    const auto& [major, minor, patch] = descriptor.application_version;
    // An empty name leaves both pointers null, which Vulkan accepts. Otherwise they point into the
    // descriptor's string, which outlives the creation call.
    if (!descriptor.application_name.empty()) {
        app.pApplicationName = descriptor.application_name.c_str();
        app.pEngineName = descriptor.application_name.c_str();
    }
    // Packs the numbers into one integer, with 10 bits for minor and 12 for patch: 1.2.3 becomes
    // (1 << 22) + (2 << 12) + 3 = 4202499.
    app.applicationVersion = VK_MAKE_API_VERSION(0, major, minor, patch);
    app.engineVersion = app.applicationVersion;
    // The highest version the program will use, not a minimum for devices. Devices of version 1.2
    // are still listed, and describe_adapter() decides on them.
    app.apiVersion = VK_API_VERSION_1_3;

    VkDebugUtilsMessengerCreateInfoEXT messenger_info{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    messenger_info.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messenger_info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                 VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                 VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messenger_info.pfnUserCallback = debug_callback;
    // A raw pointer is enough: the state stays at one heap address while its shared pointer is
    // moved, and its destructor removes the messenger before the state goes away.
    messenger_info.pUserData = state.get();

    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    if (descriptor.validation) info.pNext = &messenger_info;  // also covers creation and destruction

    if (VkResult r = vkCreateInstance(&info, nullptr, &state->instance); r != VK_SUCCESS)
        return fail(vk_error("Could not create the Vulkan instance", r));

    if (descriptor.validation) {
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(state->instance, "vkCreateDebugUtilsMessengerEXT"));
        // On failure the messenger handle is still null, so the destructor skips it and destroys
        // just the instance.
        if (!create || create(state->instance, &messenger_info, nullptr, &state->messenger) != VK_SUCCESS)
            return fail("Could not install the Vulkan debug messenger");
    }
    // These functions can be looked up because the extension was enabled above; without it the
    // lookups are skipped.
    if (state->debug_utils) {
        state->set_object_name = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
            vkGetInstanceProcAddr(state->instance, "vkSetDebugUtilsObjectNameEXT"));
        state->cmd_begin_label = reinterpret_cast<PFN_vkCmdBeginDebugUtilsLabelEXT>(
            vkGetInstanceProcAddr(state->instance, "vkCmdBeginDebugUtilsLabelEXT"));
        state->cmd_end_label = reinterpret_cast<PFN_vkCmdEndDebugUtilsLabelEXT>(
            vkGetInstanceProcAddr(state->instance, "vkCmdEndDebugUtilsLabelEXT"));
    }
    Instance instance;
    instance.state_ = std::move(state);
    return instance;
}

// Keeps the order in which Vulkan lists the devices, which settles ties in choose_adapter(). Every
// call queries the devices again and builds new adapter states. The instance must not be empty, as
// `state_` is used unchecked.
std::vector<Adapter> Instance::enumerate_adapters() const {
    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(state_->instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(state_->instance, &count, devices.data());
    std::vector<Adapter> adapters;
    for (VkPhysicalDevice device : devices) {
        if (auto adapter = describe_adapter(state_, device)) adapters.emplace_back(std::move(adapter));
    }
    return adapters;
}

// Candidate i describes adapters[i], since the loop adds exactly one per adapter; that is what
// lets the chosen index be used directly. Skipping an adapter in the loop would break this.
Result<Adapter> Instance::request_adapter(const RequestAdapterOptions& options) const {
    auto adapters = enumerate_adapters();
    std::vector<AdapterCandidate> candidates;
    for (const auto& adapter : adapters) {
        // Without a surface every adapter counts as able to present, so that test rules nobody
        // out.
        candidates.push_back({adapter.info().device_type,
                              options.compatible_surface == nullptr || adapter.can_present_to(*options.compatible_surface)});
    }
    auto chosen = VANTRIC_TRY(choose_adapter(candidates, options.power_preference, options.force_fallback_adapter));
    return adapters[chosen];
}

// The lock is needed even for a count, because debug_callback may be appending on another thread.
std::size_t Instance::message_count() const {
    std::lock_guard lock(state_->message_mutex);
    return state_->messages.size();
}

// Returns a copy, made while the lock is still held, so the caller can read it while new messages
// arrive.
std::vector<std::string> Instance::messages() const {
    std::lock_guard lock(state_->message_mutex);
    return state_->messages;
}

// Both references point into the shared adapter state and stay valid only while something holds
// that state.
const AdapterInfo& Adapter::info() const { return state_->info; }
const Limits& Adapter::limits() const { return state_->limits; }

// Checks the limits before creating anything, then makes a device with one queue, its rendering
// functions and its command pool.
Result<Device> Adapter::request_device(const DeviceDescriptor& descriptor) const {
    VANTRIC_TRY(check_limits(descriptor.required_limits, state_->limits));

    auto device = std::make_shared<DeviceState>();
    device->adapter = state_;
    // The device gets the limits that were asked for, not the adapter's larger ones, so
    // Device::limits() reports what the program declared it needs.
    device->limits = descriptor.required_limits;
    device->label = descriptor.label;

    // Vulkan requires a priority for each queue, read through a pointer, so this local must last
    // until vkCreateDevice.
    float priority = 1.0f;
    VkDeviceQueueCreateInfo queue_info{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queue_info.queueFamilyIndex = state_->graphics_family;
    queue_info.queueCount = 1;
    queue_info.pQueuePriorities = &priority;

    std::vector<const char*> extensions;
    if (!state_->core_dynamic_rendering) extensions.push_back(VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME);
    // Needs both the instance's surface support and the device's own extension. A missing
    // swapchain extension is no error here; the device is then made without it. The mutable format
    // extension builds on the swapchain one, hence the nesting.
    if (state_->instance->presentation && state_->swapchain_extension) {
        extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
        device->swapchain = true;
        if (state_->mutable_format_extension) {
            extensions.push_back(VK_KHR_SWAPCHAIN_MUTABLE_FORMAT_EXTENSION_NAME);
            device->mutable_swapchain_format = true;
        }
    }

    // Asking for an unsupported feature makes vkCreateDevice fail with a bare result code. Testing
    // first gives an error that names the adapter and what it lacks.
    VkPhysicalDeviceFeatures available{};
    vkGetPhysicalDeviceFeatures(state_->physical, &available);
    if (!available.fragmentStoresAndAtomics)
        return fail("the adapter '{}' cannot write storage buffers from fragment shaders", state_->info.name);

    // Dynamic rendering must be switched on as a feature even where it is core. Because
    // VkPhysicalDeviceFeatures2 is chained, the ordinary features travel inside it and
    // pEnabledFeatures has to stay null.
    VkPhysicalDeviceDynamicRenderingFeatures dynamic_rendering{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES};
    dynamic_rendering.dynamicRendering = VK_TRUE;
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    features.pNext = &dynamic_rendering;
    features.features.fragmentStoresAndAtomics = VK_TRUE;

    VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    info.pNext = &features;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue_info;
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    if (VkResult r = vkCreateDevice(state_->physical, &info, nullptr, &device->device); r != VK_SUCCESS)
        return fail(vk_error("Could not create the Vulkan device", r));
    // Index 0 is the only queue, since just one was requested from this family.
    vkGetDeviceQueue(device->device, state_->graphics_family, 0, &device->queue);
    vkGetPhysicalDeviceMemoryProperties(state_->physical, &device->memory);

    // A 1.2 device knows these functions only under their KHR names. Both forms have the same
    // signature, so the rest of the layer can call through one pair of pointers.
    const char* begin_name = state_->core_dynamic_rendering ? "vkCmdBeginRendering" : "vkCmdBeginRenderingKHR";
    const char* end_name = state_->core_dynamic_rendering ? "vkCmdEndRendering" : "vkCmdEndRenderingKHR";
    device->cmd_begin_rendering =
        reinterpret_cast<PFN_vkCmdBeginRendering>(vkGetDeviceProcAddr(device->device, begin_name));
    device->cmd_end_rendering = reinterpret_cast<PFN_vkCmdEndRendering>(vkGetDeviceProcAddr(device->device, end_name));
    if (!device->cmd_begin_rendering || !device->cmd_end_rendering)
        return fail("the Vulkan driver offers no dynamic rendering entry points");

    VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Lets command buffers be reset one at a time; without the flag only the whole pool could be
    // reset, together with buffers still in use.
    pool_info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool_info.queueFamilyIndex = state_->graphics_family;
    if (VkResult r = vkCreateCommandPool(device->device, &pool_info, nullptr, &device->command_pool); r != VK_SUCCESS)
        return fail(vk_error("Could not create a command pool", r));

    if (!descriptor.label.empty()) {
        device->name_object(VK_OBJECT_TYPE_DEVICE, reinterpret_cast<std::uint64_t>(device->device), descriptor.label);
    }
    // Runs last, once the device, queue, memory properties and command pool are all in place.
    device->prepare_staging();
    return Device(std::move(device));
}

}  // namespace vantric::platform::gpu
