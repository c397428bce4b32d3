// The Vulkan objects behind the GPU layer's handles, and the layer's one way to reach them from a handle.
// Private to the GPU layer: only its .cpp files include it, so that vulkan.h stays out of the rest of the program.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <vulkan/vulkan.h>

#include "platform/gpu/gpu.h"
#include "platform/gpu/readback.h"
#include "platform/gpu/spirv_interface.h"

namespace vantric::platform::gpu::detail {

std::string vk_result_name(VkResult result);
Error vk_error(std::string_view what, VkResult result);

VkFormat to_vk(TextureFormat format);
TextureFormat from_vk(VkFormat format);

// Handles keep their state private; the layer's code reads it through here.
struct HandleAccess {
    template <typename Handle>
    static const auto& state(const Handle& handle) {
        return handle.state_;
    }
};

// The shared state behind a handle (empty for an empty handle).
template <typename Handle>
const auto& state_of(const Handle& handle) {
    return HandleAccess::state(handle);
}

struct InstanceState {
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    bool debug_utils = false;
    bool presentation = false;
    // The window-system surface extensions enabled with `presentation`.
    bool xlib_surface = false;
    bool wayland_surface = false;
    MessageCallback on_message;
    mutable std::mutex message_mutex;
    std::vector<std::string> messages;

    PFN_vkSetDebugUtilsObjectNameEXT set_object_name = nullptr;
    PFN_vkCmdBeginDebugUtilsLabelEXT cmd_begin_label = nullptr;
    PFN_vkCmdEndDebugUtilsLabelEXT cmd_end_label = nullptr;

    ~InstanceState();
};

struct AdapterState {
    std::shared_ptr<InstanceState> instance;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    std::uint32_t api_version = 0;
    std::uint32_t graphics_family = 0;
    bool core_dynamic_rendering = false;  // Vulkan 1.3
    bool swapchain_extension = false;
    bool mutable_format_extension = false;
    AdapterInfo info;
    Limits limits;
};

struct TextureState;
struct BufferState;
struct EncoderState;

// Host-visible memory that queue writes are copied through. Chunks are owned by the device (raw handles, so
// that no chunk keeps its device alive) and reused once the submission that read them has finished.
struct StagingChunk {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::byte* mapped = nullptr;
    std::uint64_t size = 0;
    std::uint64_t used = 0;
};
inline constexpr std::uint64_t kStagingChunkSize = 4u << 20;
// Standard chunks kept for reuse, and made ready when the device is created: enough for a frame's uploads of
// a few tens of MiB in writes of up to a chunk each.
inline constexpr std::size_t kStagingKeptChunks = 12;

// A read-back mapping that waits for the submissions before it.
struct PendingMap {
    std::shared_ptr<BufferState> buffer;  // none: the request was refused with `error`
    std::string error;
    MapReadCallback done;
};

// Everything a submission keeps alive until its fence has signalled.
struct Submission {
    VkFence fence = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    std::vector<std::shared_ptr<const void>> retained;
    std::vector<VkSemaphore> semaphores;
    std::vector<StagingChunk> staging;
    std::vector<PendingMap> maps;  // completed with this submission
};

// ---- recorded commands -------------------------------------------------------------------------------------------

struct CmdBeginPass {
    RenderPassDescriptor descriptor;
};
struct CmdEndPass {};
struct CmdSetPipeline {
    std::shared_ptr<struct RenderPipelineState> pipeline;
};
struct CmdSetBindGroup {
    std::uint32_t index = 0;
    std::shared_ptr<struct BindGroupState> group;
};
struct CmdSetVertexBuffer {
    std::uint32_t slot = 0;
    std::shared_ptr<BufferState> buffer;
    std::uint64_t offset = 0;
};
struct CmdSetIndexBuffer {
    std::shared_ptr<BufferState> buffer;
    IndexFormat format = IndexFormat::Uint32;
    std::uint64_t offset = 0;
};
struct CmdSetViewport {
    float x, y, width, height, min_depth, max_depth;
};
struct CmdSetScissor {
    std::uint32_t x, y, width, height;
};
struct CmdDraw {
    std::uint32_t vertex_count, instance_count, first_vertex, first_instance;
};
struct CmdDrawIndexed {
    std::uint32_t index_count, instance_count, first_index;
    std::int32_t base_vertex;
    std::uint32_t first_instance;
};
struct CmdCopyBufferToBuffer {
    std::shared_ptr<BufferState> source;
    std::uint64_t source_offset;
    std::shared_ptr<BufferState> destination;
    std::uint64_t destination_offset;
    std::uint64_t size;
};
// A queue write: from staging memory into a buffer or a texture.
struct CmdStagedBufferWrite {
    VkBuffer source;
    std::uint64_t source_offset;
    std::shared_ptr<BufferState> destination;
    std::uint64_t destination_offset;
    std::uint64_t size;
};
struct CmdStagedTextureWrite {
    VkBuffer source;
    std::uint64_t source_offset;
    std::uint32_t bytes_per_row;
    std::shared_ptr<TextureState> texture;
    Origin3d origin;
    Extent3d size;
};
struct CmdCopyTextureToBuffer {
    std::shared_ptr<TextureState> texture;
    Origin3d origin;
    std::shared_ptr<BufferState> buffer;
    std::uint64_t offset;
    std::uint32_t bytes_per_row;
    Extent3d size;
};
struct CmdCopyBufferToTexture {
    std::shared_ptr<BufferState> buffer;
    std::uint64_t offset;
    std::uint32_t bytes_per_row;
    std::shared_ptr<TextureState> texture;
    Origin3d origin;
    Extent3d size;
};
struct CmdCopyTextureToTexture {
    std::shared_ptr<TextureState> source;
    std::shared_ptr<TextureState> destination;
    Extent3d size;
};
struct CmdFillBuffer {
    std::shared_ptr<BufferState> buffer;
    std::uint64_t offset;
    std::uint64_t size;
};
struct CmdPushDebugGroup {
    std::string label;
};
struct CmdPopDebugGroup {};

using Command = std::variant<CmdBeginPass, CmdEndPass, CmdSetPipeline, CmdSetBindGroup, CmdSetVertexBuffer,
                             CmdSetIndexBuffer, CmdSetViewport, CmdSetScissor, CmdDraw, CmdDrawIndexed,
                             CmdCopyBufferToBuffer, CmdCopyTextureToBuffer, CmdCopyBufferToTexture, CmdCopyTextureToTexture, CmdFillBuffer,
                             CmdStagedBufferWrite, CmdStagedTextureWrite, CmdPushDebugGroup, CmdPopDebugGroup>;

// ---- device ------------------------------------------------------------------------------------------------------

struct DeviceState : std::enable_shared_from_this<DeviceState> {
    std::shared_ptr<AdapterState> adapter;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    VkCommandPool command_pool = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memory{};
    Limits limits;
    std::string label;
    bool swapchain = false;
    bool mutable_swapchain_format = false;

    PFN_vkCmdBeginRendering cmd_begin_rendering = nullptr;
    PFN_vkCmdEndRendering cmd_end_rendering = nullptr;

    UncapturedErrorHandler on_error;

    // Writes and zero fills waiting for the next submission, with the staging buffers they read.
    std::vector<Command> pending_writes;
    std::vector<std::shared_ptr<const void>> pending_retained;

    std::vector<StagingChunk> staging_open;  // written since the last submission
    std::vector<StagingChunk> staging_free;
    // The kept chunks as the device made them, their pages touched on `staging_warmer` so that the first
    // writes into them fault in nothing on the caller's thread; they join `staging_free` at the first write.
    std::vector<StagingChunk> staging_warming;
    std::thread staging_warmer;
    std::uint64_t staging_chunks_on_demand = 0;  // made by a write that found none free

    std::deque<Submission> in_flight;
    std::vector<PendingMap> ready_maps;  // asked for while nothing was in flight
    std::vector<VkFence> free_fences;
    std::vector<VkCommandBuffer> free_command_buffers;
    std::vector<VkSemaphore> free_semaphores;

    ~DeviceState();

    void name_object(VkObjectType type, std::uint64_t handle, const std::string& name) const;
    void report(const Error& error) const;

    Result<std::uint32_t> find_memory_type(std::uint32_t type_bits, VkMemoryPropertyFlags required,
                                           VkMemoryPropertyFlags preferred) const;
    Result<VkDeviceMemory> allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags required,
                                    VkMemoryPropertyFlags preferred, VkMemoryPropertyFlags* chosen_flags);

    VkSemaphore acquire_semaphore();

    // Copies `data` into staging memory for the next submission; returns the buffer and offset holding it.
    Result<std::pair<VkBuffer, std::uint64_t>> stage(std::span<const std::byte> data);
    Result<StagingChunk> make_staging_chunk(std::uint64_t size);
    // Makes the kept chunks and starts touching their pages on a thread of its own.
    void prepare_staging();
    void destroy(StagingChunk& chunk);

    // Records the pending writes and then each command list into one command buffer and submits it.
    struct SubmitExtras {
        std::vector<VkSemaphore> wait;
        std::vector<VkSemaphore> signal;
        std::vector<std::shared_ptr<TextureState>> to_present;
    };
    Status submit(const std::vector<std::shared_ptr<EncoderState>>& encoders, SubmitExtras extras);
    void recycle(bool wait_all);
    Status wait_idle();
};

struct BufferState {
    std::shared_ptr<DeviceState> device;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    bool coherent = true;
    std::uint64_t size = 0;
    BufferUsage usage = BufferUsage::None;
    std::string label;
    ~BufferState();
};

// A swap-chain image's tie to its surface: the semaphore the first submission that draws to it must wait on.
struct SurfaceImageLink {
    VkSemaphore acquire = VK_NULL_HANDLE;
    bool acquire_waited = false;
    std::uint32_t image_index = 0;
};

struct TextureState {
    std::shared_ptr<DeviceState> device;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;  // none for swap-chain images
    TextureDescriptor descriptor;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;  // as of the last recorded submission
    std::shared_ptr<SurfaceImageLink> surface_link;
    ~TextureState();
    VkImageAspectFlags aspect() const;
};

struct TextureViewState {
    std::shared_ptr<TextureState> texture;
    VkImageView view = VK_NULL_HANDLE;
    TextureFormat format = TextureFormat::Undefined;
    std::string label;
    ~TextureViewState();
};

struct SamplerState {
    std::shared_ptr<DeviceState> device;
    VkSampler sampler = VK_NULL_HANDLE;
    ~SamplerState();
};

struct BindGroupLayoutState {
    std::shared_ptr<DeviceState> device;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    BindGroupLayoutDescriptor descriptor;
    ~BindGroupLayoutState();
};

struct BindGroupState {
    std::shared_ptr<DeviceState> device;
    std::shared_ptr<BindGroupLayoutState> layout;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::string label;
    std::vector<std::shared_ptr<BufferState>> buffers;
    std::vector<std::shared_ptr<TextureViewState>> views;
    std::vector<std::shared_ptr<SamplerState>> samplers;
    // Bytes bound at each buffer binding, for the draw-time check against what the pipeline's shaders declare.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> buffer_sizes;
    ~BindGroupState();
};

struct PipelineLayoutState {
    std::shared_ptr<DeviceState> device;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    std::vector<std::shared_ptr<BindGroupLayoutState>> groups;
    std::string label;
    ~PipelineLayoutState();
};

struct ShaderModuleState {
    std::shared_ptr<DeviceState> device;
    std::string label;
    struct Entry {
        std::string name;
        ShaderStage stage;
        VkShaderModule module = VK_NULL_HANDLE;
        SpirvInterface interface;
    };
    std::vector<Entry> entries;
    const Entry* find(std::string_view name, ShaderStage stage) const;
    ~ShaderModuleState();
};

struct RenderPipelineState {
    std::shared_ptr<DeviceState> device;
    std::shared_ptr<PipelineLayoutState> layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    std::string label;
    std::vector<TextureFormat> color_formats;
    TextureFormat depth_format = TextureFormat::Undefined;
    std::uint32_t sample_count = 1;
    std::size_t vertex_buffer_count = 0;
    // The smallest buffer each shader block may be bound to (its declared size).
    struct MinBindingSize {
        std::uint32_t group = 0, binding = 0;
        std::uint64_t size = 0;
        std::string name;
    };
    std::vector<MinBindingSize> min_binding_sizes;
    ~RenderPipelineState();
};

struct EncoderState {
    std::shared_ptr<DeviceState> device;
    std::string label;
    std::vector<Command> commands;
    std::optional<Error> error;
    bool finished = false;

    // Validation state of the open pass.
    bool pass_open = false;
    std::vector<TextureFormat> pass_color_formats;
    TextureFormat pass_depth_format = TextureFormat::Undefined;
    std::uint32_t pass_samples = 1;
    std::uint32_t pass_width = 0, pass_height = 0;
    std::shared_ptr<RenderPipelineState> pipeline;
    std::vector<std::shared_ptr<BindGroupState>> groups;
    std::vector<bool> vertex_slots;
    bool index_bound = false;

    void fail_with(Error error_value) {
        if (!error) error = std::move(error_value);
    }
};

struct SurfaceState {
    std::shared_ptr<InstanceState> instance;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    std::shared_ptr<DeviceState> device;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    SurfaceConfiguration configuration;
    std::vector<std::shared_ptr<TextureState>> images;
    std::vector<VkSemaphore> render_done;  // one per swap-chain image
    std::optional<std::uint32_t> acquired;
    void destroy_swapchain();
    ~SurfaceState();
};

}  // namespace vantric::platform::gpu::detail
