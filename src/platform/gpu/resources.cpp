// Device-owned objects: buffers, textures, views, samplers, bind groups, layouts, shader modules, pipelines.
#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "platform/gpu/detail/vulkan_state.h"
#include "platform/gpu/readback.h"

namespace vantric::platform::gpu {

namespace detail {

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a TextureFormat is added; a value outside the enum falls through to undefined. `from_vk` is
// the inverse and has to gain the same pair, or a format would not survive the round trip.
VkFormat to_vk(TextureFormat format) {
    switch (format) {
        case TextureFormat::Undefined: return VK_FORMAT_UNDEFINED;
        case TextureFormat::R8Unorm: return VK_FORMAT_R8_UNORM;
        case TextureFormat::R32Float: return VK_FORMAT_R32_SFLOAT;
        case TextureFormat::Rgba8Unorm: return VK_FORMAT_R8G8B8A8_UNORM;
        case TextureFormat::Rgba8UnormSrgb: return VK_FORMAT_R8G8B8A8_SRGB;
        case TextureFormat::Bgra8Unorm: return VK_FORMAT_B8G8R8A8_UNORM;
        case TextureFormat::Bgra8UnormSrgb: return VK_FORMAT_B8G8R8A8_SRGB;
        case TextureFormat::Rgba16Float: return VK_FORMAT_R16G16B16A16_SFLOAT;
        case TextureFormat::Rgba32Float: return VK_FORMAT_R32G32B32A32_SFLOAT;
        case TextureFormat::Depth32Float: return VK_FORMAT_D32_SFLOAT;
    }
    return VK_FORMAT_UNDEFINED;
}

// VkFormat has far more values than the ones listed, so this direction needs a default. Callers
// must be ready for Undefined: it is the answer for a real Vulkan format that has no counterpart
// here as well as for VK_FORMAT_UNDEFINED.
TextureFormat from_vk(VkFormat format) {
    switch (format) {
        case VK_FORMAT_R8_UNORM: return TextureFormat::R8Unorm;
        case VK_FORMAT_R32_SFLOAT: return TextureFormat::R32Float;
        case VK_FORMAT_R8G8B8A8_UNORM: return TextureFormat::Rgba8Unorm;
        case VK_FORMAT_R8G8B8A8_SRGB: return TextureFormat::Rgba8UnormSrgb;
        case VK_FORMAT_B8G8R8A8_UNORM: return TextureFormat::Bgra8Unorm;
        case VK_FORMAT_B8G8R8A8_SRGB: return TextureFormat::Bgra8UnormSrgb;
        case VK_FORMAT_R16G16B16A16_SFLOAT: return TextureFormat::Rgba16Float;
        case VK_FORMAT_R32G32B32A32_SFLOAT: return TextureFormat::Rgba32Float;
        case VK_FORMAT_D32_SFLOAT: return TextureFormat::Depth32Float;
        default: return TextureFormat::Undefined;
    }
}

namespace {

// ShaderStage is a set of flags, so the bits are gathered one by one instead of through a switch:
// Vertex and Fragment together give both Vulkan bits. An empty set gives 0, which
// `create_bind_group_layout` refuses before it gets here.
VkShaderStageFlags to_vk(ShaderStage stages) {
    VkShaderStageFlags out = 0;
    if (has_flag(stages, ShaderStage::Vertex)) out |= VK_SHADER_STAGE_VERTEX_BIT;
    if (has_flag(stages, ShaderStage::Fragment)) out |= VK_SHADER_STAGE_FRAGMENT_BIT;
    if (has_flag(stages, ShaderStage::Compute)) out |= VK_SHADER_STAGE_COMPUTE_BIT;
    return out;
}

// Both storage buffer kinds become the same Vulkan descriptor type, as Vulkan makes no distinction
// in the layout. The read-only promise therefore lives in the stored BindGroupLayoutEntry and is
// compared with the shader by `kind_fits`. `create_bind_group` uses this function too, so the
// pool, the writes and the layout agree on the type.
VkDescriptorType descriptor_type(BindingType type) {
    switch (type) {
        case BindingType::UniformBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case BindingType::StorageBuffer:
        case BindingType::ReadOnlyStorageBuffer: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        case BindingType::Texture: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        case BindingType::Sampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
    }
    return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
}

// The vertex fetch converts Unorm8x4 to four floats from 0 to 1, so a byte of 255 arrives in the
// shader as 1.0. `vertex_scalar` relies on this when it counts the format as a float input.
VkFormat to_vk(VertexFormat format) {
    switch (format) {
        case VertexFormat::Float32: return VK_FORMAT_R32_SFLOAT;
        case VertexFormat::Float32x2: return VK_FORMAT_R32G32_SFLOAT;
        case VertexFormat::Float32x3: return VK_FORMAT_R32G32B32_SFLOAT;
        case VertexFormat::Float32x4: return VK_FORMAT_R32G32B32A32_SFLOAT;
        case VertexFormat::Uint32: return VK_FORMAT_R32_UINT;
        case VertexFormat::Unorm8x4: return VK_FORMAT_R8G8B8A8_UNORM;
    }
    return VK_FORMAT_UNDEFINED;
}

VkPrimitiveTopology to_vk(PrimitiveTopology topology) {
    switch (topology) {
        case PrimitiveTopology::PointList: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
        case PrimitiveTopology::LineList: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        case PrimitiveTopology::LineStrip: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
        case PrimitiveTopology::TriangleList: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        case PrimitiveTopology::TriangleStrip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    }
    return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

VkCompareOp to_vk(CompareFunction compare) {
    switch (compare) {
        case CompareFunction::Never: return VK_COMPARE_OP_NEVER;
        case CompareFunction::Less: return VK_COMPARE_OP_LESS;
        case CompareFunction::Equal: return VK_COMPARE_OP_EQUAL;
        case CompareFunction::LessEqual: return VK_COMPARE_OP_LESS_OR_EQUAL;
        case CompareFunction::Greater: return VK_COMPARE_OP_GREATER;
        case CompareFunction::NotEqual: return VK_COMPARE_OP_NOT_EQUAL;
        case CompareFunction::GreaterEqual: return VK_COMPARE_OP_GREATER_OR_EQUAL;
        case CompareFunction::Always: return VK_COMPARE_OP_ALWAYS;
    }
    return VK_COMPARE_OP_ALWAYS;
}

// These factors serve the colour and the alpha part of a blend alike. A value outside the enum
// falls back to a factor of one.
VkBlendFactor to_vk(BlendFactor factor) {
    switch (factor) {
        case BlendFactor::Zero: return VK_BLEND_FACTOR_ZERO;
        case BlendFactor::One: return VK_BLEND_FACTOR_ONE;
        case BlendFactor::SrcAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DstAlpha: return VK_BLEND_FACTOR_DST_ALPHA;
        case BlendFactor::OneMinusDstAlpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    }
    return VK_BLEND_FACTOR_ONE;
}

VkBlendOp to_vk(BlendOperation op) {
    switch (op) {
        case BlendOperation::Add: return VK_BLEND_OP_ADD;
        case BlendOperation::Subtract: return VK_BLEND_OP_SUBTRACT;
        case BlendOperation::ReverseSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
        case BlendOperation::Min: return VK_BLEND_OP_MIN;
        case BlendOperation::Max: return VK_BLEND_OP_MAX;
    }
    return VK_BLEND_OP_ADD;
}

VkSamplerAddressMode to_vk(AddressMode mode) {
    switch (mode) {
        case AddressMode::ClampToEdge: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case AddressMode::Repeat: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case AddressMode::MirrorRepeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    }
    return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
}

VkFilter to_vk(FilterMode mode) { return mode == FilterMode::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST; }

// Vulkan leaves linear filtering of 32-bit float formats optional, so those are treated as not
// filterable whatever the device can do, and so is depth. `create_bind_group` uses this to keep
// such textures out of bindings declared as Float; they still fit a binding declared as
// UnfilterableFloat.
bool filterable(TextureFormat format) {
    return format != TextureFormat::R32Float && format != TextureFormat::Rgba32Float && !is_depth_format(format);
}

}  // namespace

// ---- device state ------------------------------------------------------------------------------------------------

DeviceState::~DeviceState() {
    // The warming thread writes into the mapped memory of the chunks in `staging_warming`, which
    // are unmapped and freed further down, so it has to end first. Destroying a std::thread that
    // is still joinable would also terminate the program, hence the join comes before the early
    // return for a missing device.
    if (staging_warmer.joinable()) staging_warmer.join();
    if (device == VK_NULL_HANDLE) return;
    // Vulkan forbids destroying objects that the GPU still uses. Once the device is idle, whatever
    // the submissions held can be released, and the loops below may destroy the chunks, fences and
    // semaphores without looking at their state.
    vkDeviceWaitIdle(device);
    recycle(true);
    pending_writes.clear();
    pending_retained.clear();
    for (auto& chunk : staging_open) destroy(chunk);
    for (auto& chunk : staging_free) destroy(chunk);
    for (auto& chunk : staging_warming) destroy(chunk);
    for (VkFence fence : free_fences) vkDestroyFence(device, fence, nullptr);
    for (VkSemaphore semaphore : free_semaphores) vkDestroySemaphore(device, semaphore, nullptr);
    if (command_pool != VK_NULL_HANDLE) vkDestroyCommandPool(device, command_pool, nullptr);
    // The device goes last, since each destroy call above needs its handle.
    vkDestroyDevice(device, nullptr);
}

// Names are a debugging aid, so a missing entry point, an empty name or a null handle makes this a
// silent no-op and callers need not check for them. The handle comes as a 64-bit integer because
// one function serves all object types; `type` has to match the kind of handle that was cast.
void DeviceState::name_object(VkObjectType type, std::uint64_t handle, const std::string& name) const {
    auto* set_name = adapter->instance->set_object_name;
    if (!set_name || name.empty() || handle == 0) return;
    VkDebugUtilsObjectNameInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = name.c_str();
    set_name(device, &info);
}

// Without a handler the error is dropped; `set_uncaptured_error_handler` installs or replaces it.
void DeviceState::report(const Error& error) const {
    if (on_error) on_error(error);
}

// Looks for a memory type that is allowed by `type_bits`, has all `required` flags and, if
// possible, all `preferred` ones. With type_bits 0b110, type 0 is skipped; if type 1 has just the
// required flags it is remembered, and if type 2 has both sets it is returned. Were type 2 missing
// the preferred flags too, type 1 would be the answer. Callers that prefer a flag must therefore
// check whether they got it.
Result<std::uint32_t> DeviceState::find_memory_type(std::uint32_t type_bits, VkMemoryPropertyFlags required,
                                                    VkMemoryPropertyFlags preferred) const {
    std::optional<std::uint32_t> fallback;
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if (!(type_bits & (1u << i))) continue;
        VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
        if ((flags & required) != required) continue;
        if ((flags & preferred) == preferred) return i;
        // The first fit is kept over later ones, because Vulkan drivers list the better of
        // otherwise comparable memory types first.
        if (!fallback) fallback = i;
    }
    if (fallback) return *fallback;
    return fail("no GPU memory type fits the request");
}

// Makes one dedicated VkDeviceMemory per call; nothing is shared between resources, which is why
// callers bind at offset 0 and free the memory with their own object. `chosen_flags` may be null;
// otherwise it receives the real properties of the memory type, which may lack some of the
// preferred ones.
Result<VkDeviceMemory> DeviceState::allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags required,
                                             VkMemoryPropertyFlags preferred, VkMemoryPropertyFlags* chosen_flags) {
    auto type = VANTRIC_TRY(find_memory_type(requirements.memoryTypeBits, required, preferred));
    // Asking the driver for more than one allocation may hold, or more than the whole heap, is not an error it
    // has to report cleanly; refuse it here with the sizes instead.
    constexpr std::uint64_t MiB = 1u << 20;
    const std::uint64_t heap = memory.memoryHeaps[memory.memoryTypes[type].heapIndex].size;
    // The stricter of the two bounds counts: a heap of 8 GiB with a largest buffer of 4 GiB allows
    // 4 GiB. The bound holds for images as well, since `create_texture` allocates through here
    // too.
    const std::uint64_t most = std::min(heap, adapter->limits.max_buffer_size);
    // The needed size is rounded up to MiB and the limit down, so the message cannot show two
    // equal numbers: one byte more than a limit of 256 MiB reads as 257 needed and at most 256
    // offered.
    if (requirements.size > most)
        return fail("{} MiB of GPU memory are needed, but the device offers at most {} MiB in one allocation",
                    (requirements.size + MiB - 1) / MiB, most / MiB);
    VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = type;
    VkDeviceMemory out = VK_NULL_HANDLE;
    if (VkResult r = vkAllocateMemory(device, &info, nullptr, &out); r != VK_SUCCESS)
        return fail(vk_error(fmt::format("Could not allocate {} bytes of GPU memory", requirements.size), r));
    if (chosen_flags) *chosen_flags = memory.memoryTypes[type].propertyFlags;
    return out;
}

// Takes a semaphore from the free list if there is one and creates one otherwise. The caller owns
// the result; the destructor destroys the ones that are in the free list by then.
VkSemaphore DeviceState::acquire_semaphore() {
    if (!free_semaphores.empty()) {
        VkSemaphore s = free_semaphores.back();
        free_semaphores.pop_back();
        return s;
    }
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore s = VK_NULL_HANDLE;
    vkCreateSemaphore(device, &info, nullptr, &s);
    return s;
}

// Each handle is tested on its own, so a chunk that was only partly built can be passed in, as
// `make_staging_chunk` does when mapping fails. The reset at the end makes a second call on the
// same chunk harmless. The GPU must be done with the chunk.
void DeviceState::destroy(StagingChunk& chunk) {
    if (chunk.mapped) vkUnmapMemory(device, chunk.memory);
    if (chunk.buffer) vkDestroyBuffer(device, chunk.buffer, nullptr);
    if (chunk.memory) vkFreeMemory(device, chunk.memory, nullptr);
    chunk = {};
}

// Builds a buffer, its memory and a mapping that lasts as long as the chunk, so `stage` can copy
// into it without any further Vulkan call. On failure, what was made up to that point is released
// here, because StagingChunk is handled by value and cleaned up by an explicit `destroy`.
Result<StagingChunk> DeviceState::make_staging_chunk(std::uint64_t size) {
    StagingChunk fresh;
    fresh.size = size;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = fresh.size;
    // A staging chunk serves purely as the source of copies; the GPU does not write to it.
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    if (VkResult r = vkCreateBuffer(device, &info, nullptr, &fresh.buffer); r != VK_SUCCESS)
        return fail(vk_error("Could not create a staging buffer", r));
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, fresh.buffer, &requirements);
    // Coherent memory is required and not just preferred: `stage` writes with a plain memcpy and
    // flushes nothing, so with other memory the GPU could read stale bytes. Vulkan guarantees that
    // a type which is both host-visible and coherent exists for buffers.
    auto memory = allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                           VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, nullptr);
    if (!memory) {
        vkDestroyBuffer(device, fresh.buffer, nullptr);
        return fail(std::move(memory.error()).context("Could not create a staging buffer"));
    }
    fresh.memory = *memory;
    vkBindBufferMemory(device, fresh.buffer, fresh.memory, 0);
    void* mapped = nullptr;
    if (VkResult r = vkMapMemory(device, fresh.memory, 0, VK_WHOLE_SIZE, 0, &mapped); r != VK_SUCCESS) {
        destroy(fresh);
        return fail(vk_error("Could not map a staging buffer", r));
    }
    fresh.mapped = static_cast<std::byte*>(mapped);
    name_object(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(fresh.buffer), "Staging");
    return fresh;
}

// Freshly mapped memory is backed page by page as it is first written, which for a frame's tens of MiB of
// uploads costs more than the copy itself; touching the kept chunks once, off the caller's thread, moves that
// cost out of the frames.
void DeviceState::prepare_staging() {
    // The chunks are created on the calling thread, so the thread below makes no Vulkan calls. If
    // creation fails part of the way, the chunks made so far are still warmed and used.
    for (std::size_t i = 0; i < kStagingKeptChunks; ++i) {
        auto made = make_staging_chunk(kStagingChunkSize);
        if (!made) break;  // the writes make their chunks when they need them, as without these
        staging_warming.push_back(*made);
    }
    if (staging_warming.empty()) return;
    // The thread gets a copy of the mapped addresses, not the chunk list, so it shares no
    // container with other code. The memory behind the addresses must stay mapped until the thread
    // is joined, which both `stage` and the destructor do before they touch the chunks.
    std::vector<std::byte*> pages;
    for (const auto& chunk : staging_warming) pages.push_back(chunk.mapped);
    staging_warmer = std::thread([pages = std::move(pages)] {
        for (std::byte* p : pages) std::memset(p, 0, kStagingChunkSize);
    });
}

// Copies `data` into mapped staging memory and returns the buffer and offset where it lies. The
// caller's bytes are free again on return, but the copy to the final resource has yet to be
// recorded, which `write_buffer` and `write_texture` do by queueing a command with this result.
Result<std::pair<VkBuffer, std::uint64_t>> DeviceState::stage(std::span<const std::byte> data) {
    // The first write after `prepare_staging` waits for the warming to end and takes over its
    // chunks. Without the join, the thread's zeros could overwrite data that was just staged.
    // After it the thread is no longer joinable, so later writes skip this block.
    if (staging_warmer.joinable()) {
        staging_warmer.join();
        for (auto& chunk : staging_warming) staging_free.push_back(chunk);
        staging_warming.clear();
    }
    // Sizes are rounded up to 16, so 20 bytes take 32 and the next write starts on a multiple of
    // 16 again. Vulkan wants the buffer offset of a texture copy to be a multiple of the texel
    // size, and the largest texel here, Rgba32Float, has 16 bytes. `used` grows by this rounded
    // size, which keeps each offset aligned.
    const std::uint64_t size = (data.size() + 15) / 16 * 16;
    // Space is sought just in the newest open chunk. What is left at the end of earlier ones stays
    // unused until they are recycled, which keeps a write from searching the list.
    StagingChunk* chunk = staging_open.empty() ? nullptr : &staging_open.back();
    if (!chunk || chunk->size - chunk->used < size) {
        // A free chunk that is big enough, or a new one (oversized writes get a chunk of their own).
        auto it = std::find_if(staging_free.begin(), staging_free.end(), [&](const auto& c) { return c.size >= size; });
        if (it != staging_free.end()) {
            staging_open.push_back(*it);
            staging_free.erase(it);
        } else {
            // If the chunk cannot be made, the error returns before anything is pushed, so the
            // open list stays as it was. The counter covers just the chunks made here, not those
            // from `prepare_staging`, so it tells how often the kept ones were not enough.
            staging_open.push_back(VANTRIC_TRY(make_staging_chunk(std::max(size, kStagingChunkSize))));
            ++staging_chunks_on_demand;
        }
        // The pointer is taken anew because the push may have moved the chunks, and the one just
        // added is the last. It has to come with `used` at a value that leaves room, as its fit
        // was judged by its whole size.
        chunk = &staging_open.back();
    }
    const std::uint64_t offset = chunk->used;
    std::memcpy(chunk->mapped + offset, data.data(), data.size());
    chunk->used += size;
    return std::pair{chunk->buffer, offset};
}

// ---- destructors -------------------------------------------------------------------------------------------------

BufferState::~BufferState() {
    if (!device) return;
    if (mapped) vkUnmapMemory(device->device, memory);
    if (buffer) vkDestroyBuffer(device->device, buffer, nullptr);
    if (memory) vkFreeMemory(device->device, memory, nullptr);
}

// Memory serves as the sign of ownership: an image without its own memory is left alone.
// `create_texture` has to destroy the image itself if the allocation fails, since this destructor
// would not.
TextureState::~TextureState() {
    if (!device || memory == VK_NULL_HANDLE) return;  // swap-chain images belong to the swap chain
    if (image) vkDestroyImage(device->device, image, nullptr);
    vkFreeMemory(device->device, memory, nullptr);
}

// Views need the aspect that matches the format: depth for depth formats and colour for the rest.
// Stencil does not occur, as none of the formats mapped above has it.
VkImageAspectFlags TextureState::aspect() const {
    return is_depth_format(descriptor.format) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

// A view stores no device of its own and reaches it through its texture, so the texture must still
// be there when the view is destroyed. `create_view` sets `texture` after the view was created, so
// a failed one has nothing to release.
TextureViewState::~TextureViewState() {
    if (texture && view) vkDestroyImageView(texture->device->device, view, nullptr);
}

SamplerState::~SamplerState() {
    if (device && sampler) vkDestroySampler(device->device, sampler, nullptr);
}

BindGroupLayoutState::~BindGroupLayoutState() {
    if (device && layout) vkDestroyDescriptorSetLayout(device->device, layout, nullptr);
}

// The group has a pool to itself, made for exactly one set, so destroying the pool affects no
// other group. A null `set` with a valid pool is what remains when the allocation of the set
// failed.
BindGroupState::~BindGroupState() {
    if (!device || !pool) return;
    // Freed on its own before its pool goes: a driver may keep the set's debug name otherwise.
    if (set) vkFreeDescriptorSets(device->device, pool, 1, &set);
    vkDestroyDescriptorPool(device->device, pool, nullptr);
}

PipelineLayoutState::~PipelineLayoutState() {
    if (device && layout) vkDestroyPipelineLayout(device->device, layout, nullptr);
}

// The device is used without a check because `create_shader_module` sets it before it adds the
// first entry. That order lets a module that fails at its third entry release the first two here.
ShaderModuleState::~ShaderModuleState() {
    for (auto& e : entries) {
        if (e.module) vkDestroyShaderModule(device->device, e.module, nullptr);
    }
}

// Name and stage must both match, so a vertex and a fragment entry may share a name. If an entry
// was given twice, the first one wins. The pointer leads into `entries` and is valid as long as
// the module state lives and its list is not changed.
const ShaderModuleState::Entry* ShaderModuleState::find(std::string_view name, ShaderStage stage) const {
    for (const auto& e : entries) {
        if (e.name == name && e.stage == stage) return &e;
    }
    return nullptr;
}

RenderPipelineState::~RenderPipelineState() {
    if (device && pipeline) vkDestroyPipeline(device->device, pipeline, nullptr);
}

}  // namespace detail

using namespace detail;

// ---- handle accessors --------------------------------------------------------------------------------------------

std::uint64_t Buffer::size() const { return state_->size; }
BufferUsage Buffer::usage() const { return state_->usage; }
const std::string& Buffer::label() const { return state_->label; }

// Blocks until the device is idle, in contrast to `map_read_async`. The returned span points
// straight into the mapped memory, so it does not own its bytes: it ends with the buffer, and
// later GPU copies into the buffer change what it shows.
Result<std::span<const std::byte>> Buffer::map_read() {
    if (!has_flag(state_->usage, BufferUsage::MapRead))
        return fail("Buffer '{}' was not created for reading back (MapRead)", state_->label);
    // Pending writes may target this buffer; they go out with an empty submission.
    VANTRIC_TRY(state_->device->submit({}, {}));
    // The wait covers all work on the device, including the submission just made. Reading earlier
    // could show bytes from before a copy that is still running.
    VANTRIC_TRY(state_->device->wait_idle());
    // Memory that is not coherent may leave old bytes in the CPU's cache after the GPU wrote.
    // `allocate` just prefers coherence, so `make_buffer` noted what it got, and here the range is
    // invalidated once the GPU has finished and before the caller reads.
    if (!state_->coherent) {
        VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
        range.memory = state_->memory;
        range.size = VK_WHOLE_SIZE;
        vkInvalidateMappedMemoryRanges(state_->device->device, 1, &range);
    }
    // The length is the size that was asked for, not that of the allocation, so a buffer of size 0
    // gives an empty span although Vulkan made 4 bytes for it. The pointer is set because
    // `create_buffer` maps each buffer with MapRead usage.
    return std::span<const std::byte>(static_cast<const std::byte*>(state_->mapped), state_->size);
}

// Nothing to do: a readable buffer stays mapped from its creation until ~BufferState, so
// `map_read` can be called again without an unmap in between.
void Buffer::unmap() {}

// Queues the request and returns; nothing is submitted or waited for here. Unlike `map_read` it
// does not push out writes that still sit in `pending_writes`, so a caller who wants to read those
// has to submit first. A wrong usage is also reported through the callback instead of at once, so
// the caller has one place for errors.
void map_read_async(const Buffer& buffer, MapReadCallback done) {
    const auto& state = state_of(buffer);
    DeviceState& device = *state->device;
    PendingMap map;
    map.done = std::move(done);
    if (!has_flag(state->usage, BufferUsage::MapRead))
        map.error = fmt::format("Buffer '{}' was not created for reading back (MapRead)", state->label);
    else
        map.buffer = state;
    // The request is tied to the newest submission, since work submitted before it has to be
    // finished when the callback runs. With nothing in flight there is nothing to wait for, but
    // the callback is still put on a list and not called here, so it cannot run inside the
    // caller's own code.
    if (device.in_flight.empty())
        device.ready_maps.push_back(std::move(map));
    else
        device.in_flight.back().maps.push_back(std::move(map));
}

std::uint32_t Texture::width() const { return state_->descriptor.width; }
std::uint32_t Texture::height() const { return state_->descriptor.height; }
std::uint32_t Texture::sample_count() const { return state_->descriptor.sample_count; }
TextureFormat Texture::format() const { return state_->descriptor.format; }
TextureUsage Texture::usage() const { return state_->descriptor.usage; }
const std::string& Texture::label() const { return state_->descriptor.label; }

TextureFormat TextureView::format() const { return state_->format; }
std::uint32_t TextureView::sample_count() const { return state_->texture->descriptor.sample_count; }
// A view covers the texture from its first mip level, so its size is the full size of the texture.
// This holds as long as `create_view` sets the base level to 0.
std::uint32_t TextureView::width() const { return state_->texture->descriptor.width; }
std::uint32_t TextureView::height() const { return state_->texture->descriptor.height; }

const std::string& BindGroupLayout::label() const { return state_->descriptor.label; }
const std::vector<BindGroupLayoutEntry>& BindGroupLayout::entries() const { return state_->descriptor.entries; }
const std::string& BindGroup::label() const { return state_->label; }
const std::string& ShaderModule::label() const { return state_->label; }
bool ShaderModule::has_entry_point(std::string_view name, ShaderStage stage) const {
    return state_->find(name, stage) != nullptr;
}
const std::string& RenderPipeline::label() const { return state_->label; }

const Limits& Device::limits() const { return state_->limits; }
const AdapterInfo& Device::adapter_info() const { return state_->adapter->info; }

// Counts the chunks that `stage` had to create because no free one was large enough; those from
// `prepare_staging` are left out. A number that keeps growing means that writes outrun the kept
// chunks.
std::uint64_t Device::staging_buffers_made_for_writes() const { return state_->staging_chunks_on_demand; }

// Returns the largest device-local heap, not the sum: with heaps of 8 GiB and 256 MiB the result
// is 8 GiB. The small one is often a window for CPU access, and an allocation cannot span two
// heaps anyway. The result is 0 if no heap carries the flag.
std::uint64_t Device::device_memory_size() const {
    std::uint64_t largest = 0;
    for (std::uint32_t i = 0; i < state_->memory.memoryHeapCount; ++i) {
        const auto& heap = state_->memory.memoryHeaps[i];
        if (heap.flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) largest = std::max(largest, heap.size);
    }
    return largest;
}
void Device::set_uncaptured_error_handler(UncapturedErrorHandler handler) { state_->on_error = std::move(handler); }
// Passes false where the device's destructor passes true, as here work may still be in flight.
// This is one of the places from which the callbacks of `map_read_async` can run.
void Device::poll() const { state_->recycle(false); }

// ---- buffers -----------------------------------------------------------------------------------------------------

namespace {

// Creates the buffer, allocates and binds its memory and, for `host_visible`, maps it for good.
// `usage` is kept for the checks in later calls, while `vk_usage` is what Vulkan gets. Checks of
// the descriptor are up to `create_buffer`.
Result<std::shared_ptr<BufferState>> make_buffer(const std::shared_ptr<DeviceState>& device, std::string label,
                                                 std::uint64_t size, BufferUsage usage, VkBufferUsageFlags vk_usage,
                                                 bool host_visible) {
    auto state = std::make_shared<BufferState>();
    state->label = std::move(label);
    state->size = size;
    state->usage = usage;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    // Vulkan refuses buffers of size 0, so an empty one gets 4 bytes. `state->size` still says 0,
    // which keeps `write_buffer` from accepting any bytes for it.
    info.size = std::max<std::uint64_t>(size, 4);
    info.usage = vk_usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (VkResult r = vkCreateBuffer(device->device, &info, nullptr, &state->buffer); r != VK_SUCCESS)
        return fail(vk_error(fmt::format("Could not create buffer '{}'", state->label), r));
    // Set once the VkBuffer exists: from here on each early return hands the clean-up to
    // ~BufferState, which does nothing while the device is null.
    state->device = device;
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device->device, state->buffer, &requirements);
    VkMemoryPropertyFlags flags = 0;
    VkMemoryPropertyFlags required = host_visible ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT : 0;
    // Reading from uncached memory is very slow for the CPU, so buffers for reading back prefer
    // cached and coherent memory together. Host-visible memory is all that is required, so any
    // other host-visible type will do if there is no such one. Buffers the CPU does not map prefer
    // memory on the device.
    VkMemoryPropertyFlags preferred =
        host_visible ? (has_flag(usage, BufferUsage::MapRead) ? VK_MEMORY_PROPERTY_HOST_CACHED_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                                                              : VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)
                     : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    state->memory = VANTRIC_TRY(device->allocate(requirements, required, preferred, &flags).context(
        "Could not create buffer '{}'", state->label));
    vkBindBufferMemory(device->device, state->buffer, state->memory, 0);
    if (host_visible) {
        // Decided by the flags of the memory type that was chosen, not by those asked for.
        // `map_read` uses it to know whether it must invalidate before reading.
        state->coherent = (flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
        if (VkResult r = vkMapMemory(device->device, state->memory, 0, VK_WHOLE_SIZE, 0, &state->mapped); r != VK_SUCCESS)
            return fail(vk_error(fmt::format("Could not map buffer '{}'", state->label), r));
    }
    device->name_object(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(state->buffer), state->label);
    return state;
}

}  // namespace

// Checks the descriptor, translates its usage and makes the buffer. A new non-mappable buffer is
// not yet zeroed on return: its fill waits in `pending_writes` for the next submission, together
// with the queue's writes.
Result<Buffer> Device::create_buffer(const BufferDescriptor& descriptor) const {
    if (descriptor.size > state_->limits.max_buffer_size)
        return fail("Buffer '{}' of {} bytes exceeds the device's maximum buffer size of {} bytes", descriptor.label,
                    descriptor.size, state_->limits.max_buffer_size);
    if (descriptor.usage == BufferUsage::None) return fail("Buffer '{}' has no usage", descriptor.label);
    const bool map_read = has_flag(descriptor.usage, BufferUsage::MapRead);
    // The mask keeps any usage bit other than MapRead and CopyDst. MapRead with CopyDst leaves 0
    // and passes; MapRead with CopySrc or Storage leaves a bit and is refused. This keeps memory
    // that was chosen for CPU reads out of the GPU's regular work.
    if (map_read && (static_cast<std::uint32_t>(descriptor.usage) &
                     ~static_cast<std::uint32_t>(BufferUsage::MapRead | BufferUsage::CopyDst)) != 0)
        return fail("Buffer '{}': a MapRead buffer may only also be a copy destination", descriptor.label);
    if (has_flag(descriptor.usage, BufferUsage::MapWrite))
        return fail("Buffer '{}': MapWrite buffers are not offered; use Queue::write_buffer", descriptor.label);

    VkBufferUsageFlags usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;  // zero fill and queue writes
    if (has_flag(descriptor.usage, BufferUsage::CopySrc)) usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    if (has_flag(descriptor.usage, BufferUsage::Index)) usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (has_flag(descriptor.usage, BufferUsage::Vertex)) usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (has_flag(descriptor.usage, BufferUsage::Uniform)) usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (has_flag(descriptor.usage, BufferUsage::Storage)) usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    auto state = VANTRIC_TRY(make_buffer(state_, descriptor.label, descriptor.size, descriptor.usage, usage, map_read));
    // New buffers read as zeros, as the GPU layer promises everywhere.
    const std::uint64_t fill = (std::max<std::uint64_t>(descriptor.size, 4) + 3) / 4 * 4;
    // Mapped memory is cleared at once by the CPU. Other buffers get a fill command, which enters
    // the list before any `write_buffer` to this buffer can, so the zeros come first and the data
    // after them; the other order would wipe the data.
    if (map_read) {
        std::memset(state->mapped, 0, fill);
    } else {
        state_->pending_writes.push_back(CmdFillBuffer{state, 0, fill});
    }
    return Buffer(std::move(state));
}

Result<Buffer> Device::create_buffer_init(std::string label, BufferUsage usage,
                                          std::span<const std::byte> contents) const {
    // The size is rounded up to whole words because `write_buffer` takes multiples of 4, and
    // CopyDst is added because it refuses a target without it. With 10 bytes the buffer has 12:
    // the first 8 are written directly, then the last 2 with two zeros at offset 8. Empty contents
    // make an empty buffer and no writes.
    auto buffer = VANTRIC_TRY(create_buffer({label, (contents.size() + 3) / 4 * 4, usage | BufferUsage::CopyDst}));
    // The whole words go from the caller's bytes to the staging memory in one copy (vertex data of a large
    // surface is hundreds of MB); only a last partial word is padded with zeros.
    const std::size_t whole = contents.size() / 4 * 4;
    if (whole > 0) VANTRIC_TRY(queue().write_buffer(buffer, 0, contents.first(whole)));
    if (whole < contents.size()) {
        // The array starts out as zeros, so the bytes after the copied rest are zero, not
        // leftovers.
        std::array<std::byte, 4> tail{};
        std::copy(contents.begin() + static_cast<std::ptrdiff_t>(whole), contents.end(), tail.begin());
        VANTRIC_TRY(queue().write_buffer(buffer, whole, tail));
    }
    return buffer;
}

// Stages the data right away and queues the copy, so the caller may reuse its memory after the
// call, while the buffer changes with a later submission. All checks come before `stage`, so a
// refused write uses up no staging memory.
Status Queue::write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::byte> data) {
    if (!buffer) return fail("write_buffer: no buffer");
    const auto& target = state_of(buffer);
    if (!has_flag(target->usage, BufferUsage::CopyDst))
        return fail("Buffer '{}' is not a copy destination and cannot be written", target->label);
    if (offset % 4 != 0 || data.size() % 4 != 0)
        return fail("write_buffer to '{}': offset {} and size {} must be multiples of 4", target->label, offset,
                    data.size());
    // Written with a subtraction so that a huge offset cannot wrap around: the first test makes
    // sure that size minus offset is not negative. With a size of 16, an offset of 12 and 8 bytes,
    // the 8 exceed the remaining 4 and the write is refused.
    if (offset > target->size || data.size() > target->size - offset)
        return fail("write_buffer to '{}': {} bytes at offset {} exceed its size of {} bytes", target->label,
                    data.size(), offset, target->size);
    // An empty write succeeds without staging anything, but it comes after the checks, so a bad
    // offset or a wrong usage is reported even then. A zero-sized copy would be invalid in Vulkan.
    if (data.empty()) return {};
    auto [source, source_offset] = VANTRIC_TRY(state_->stage(data));
    state_->pending_writes.push_back(CmdStagedBufferWrite{source, source_offset, target, offset, data.size()});
    return {};
}

// Works like `write_buffer`: check, stage, queue. The rows keep the caller's spacing in the
// staging memory, which is why `bytes_per_row` is passed on with the command. It is a distance in
// bytes here, and the checks make sure it is a whole number of texels.
Status Queue::write_texture(const Texture& texture, Origin3d origin, std::span<const std::byte> data,
                            std::uint32_t bytes_per_row, Extent3d size) {
    if (!texture) return fail("write_texture: no texture");
    const auto& target = state_of(texture);
    const auto& d = target->descriptor;
    if (!has_flag(d.usage, TextureUsage::CopyDst))
        return fail("Texture '{}' is not a copy destination and cannot be written", d.label);
    const std::uint32_t texel = texel_size(d.format);
    // The test for a zero texel size comes first, as the remainder after it would otherwise divide
    // by zero. Rows may be longer than the region: for Rgba8Unorm, 256 bytes per row hold 10
    // texels of 4 bytes and leave a gap of 216.
    if (texel == 0 || bytes_per_row % texel != 0 || bytes_per_row < size.width * texel)
        return fail("write_texture to '{}': {} bytes per row do not hold {} texels", d.label, bytes_per_row, size.width);
    if (origin.x + size.width > d.width || origin.y + size.height > d.height)
        return fail("write_texture to '{}': the region leaves the texture", d.label);
    // The last row needs no padding, so just its texels are counted. With 256 bytes per row and 10
    // by 3 texels of 4 bytes, that is 256 * 2 + 40 = 552 bytes, and a caller whose data ends right
    // after the last texel is accepted. The factors are widened first, so the product is formed in
    // 64 bits.
    const std::uint64_t needed = std::uint64_t(bytes_per_row) * (size.height - 1) + std::uint64_t(size.width) * texel;
    // Must come before `needed` is used: with a height of 0 the row count minus one has wrapped
    // around, and the value means nothing. An empty region is a success that queues no copy.
    if (size.width == 0 || size.height == 0) return {};
    if (data.size() < needed) return fail("write_texture to '{}': {} bytes given, {} needed", d.label, data.size(), needed);
    // Bytes beyond `needed` are cut off, so a caller may pass a larger block without paying
    // staging memory for the rest.
    auto [source, source_offset] = VANTRIC_TRY(state_->stage(data.first(static_cast<std::size_t>(needed))));
    state_->pending_writes.push_back(CmdStagedTextureWrite{source, source_offset, bytes_per_row, target, origin, size});
    return {};
}

// ---- textures ----------------------------------------------------------------------------------------------------

Result<Texture> Device::create_texture(const TextureDescriptor& descriptor) const {
    const auto& d = descriptor;
    if (d.format == TextureFormat::Undefined) return fail("Texture '{}' has no format", d.label);
    if (d.width == 0 || d.height == 0) return fail("Texture '{}' has a zero size", d.label);
    if (d.width > state_->limits.max_texture_dimension_2d || d.height > state_->limits.max_texture_dimension_2d)
        return fail("Texture '{}' of {}x{} exceeds the device's 2-D texture limit of {}", d.label, d.width, d.height,
                    state_->limits.max_texture_dimension_2d);
    if (d.sample_count != 1 && d.sample_count != 4)
        return fail("Texture '{}': sample count {} is not 1 or 4", d.label, d.sample_count);
    // Vulkan does not allow multisampled images with more than one mip level.
    if (d.sample_count > 1 && d.mip_level_count != 1)
        return fail("Texture '{}': a multisampled texture has one mip level", d.label);
    // Formats are compared by their `srgb_form`, so a view may differ from the texture in how
    // values are encoded but not in channels or size. This keeps the list within formats that
    // Vulkan treats as compatible for a mutable image.
    for (TextureFormat f : d.view_formats) {
        if (f != d.format && srgb_form(f) != srgb_form(d.format))
            return fail("Texture '{}': view format {} is not a form of {}", d.label, format_name(f), format_name(d.format));
    }

    VkImageUsageFlags usage = 0;
    if (has_flag(d.usage, TextureUsage::CopySrc)) usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    if (has_flag(d.usage, TextureUsage::CopyDst)) usage |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (has_flag(d.usage, TextureUsage::TextureBinding)) usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (has_flag(d.usage, TextureUsage::StorageBinding)) usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    // Vulkan has separate usage bits for depth and colour attachments, while the descriptor has
    // one flag, so the format decides.
    if (has_flag(d.usage, TextureUsage::RenderAttachment))
        usage |= is_depth_format(d.format) ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (usage == 0) return fail("Texture '{}' has no usage", d.label);

    // The texture's own format comes first and is not repeated. The vector must stay unchanged
    // from here until vkCreateImage has run, as `format_list` points into it.
    std::vector<VkFormat> formats{to_vk(d.format)};
    for (TextureFormat f : d.view_formats) {
        if (f != d.format) formats.push_back(to_vk(f));
    }
    VkImageFormatListCreateInfo format_list{VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO};
    format_list.viewFormatCount = static_cast<std::uint32_t>(formats.size());
    format_list.pViewFormats = formats.data();

    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    // The image is made mutable just when a second format is really wanted, since that flag can
    // cost a driver its compression. The list then tells it which formats to expect, so it may
    // keep more of its optimisations.
    if (formats.size() > 1) {
        info.flags = VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
        info.pNext = &format_list;
    }
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = to_vk(d.format);
    info.extent = {d.width, d.height, 1};
    info.mipLevels = d.mip_level_count;
    info.arrayLayers = 1;
    info.samples = d.sample_count == 4 ? VK_SAMPLE_COUNT_4_BIT : VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;

    // What the driver can make of this format and usage: an image beyond its largest resource is not an error
    // the driver has to report, so it is refused here with the sizes.
    VkImageFormatProperties properties{};
    // Asked with the same format, type, tiling, usage and flags that go into vkCreateImage; a
    // field changed in one place but not in the other would make the answer worthless. The general
    // limit tested above says nothing about a particular format.
    if (vkGetPhysicalDeviceImageFormatProperties(state_->adapter->physical, info.format, info.imageType, info.tiling,
                                                 info.usage, info.flags, &properties) != VK_SUCCESS)
        return fail("Texture '{}': the device cannot make {} textures for this usage", d.label, format_name(d.format));
    if (!(properties.sampleCounts & info.samples))
        return fail("Texture '{}': the device offers no {}-sample {} textures", d.label, d.sample_count,
                    format_name(d.format));
    if (d.width > properties.maxExtent.width || d.height > properties.maxExtent.height)
        return fail("Texture '{}' of {}x{} exceeds the device's largest {} texture of {}x{}", d.label, d.width, d.height,
                    format_name(d.format), properties.maxExtent.width, properties.maxExtent.height);
    // Widened to 64 bits before multiplying. For 4096 by 4096 texels of 4 bytes with 4 samples
    // this gives 268435456 bytes, or 256 MiB. Smaller mip levels are not counted, so it is a lower
    // bound; `allocate` later checks the size that the driver really asks for.
    const std::uint64_t bytes = std::uint64_t(d.width) * d.height * texel_size(d.format) * d.sample_count;
    if (bytes > properties.maxResourceSize) {
        constexpr std::uint64_t MiB = 1u << 20;
        return fail("Texture '{}' of {}x{} needs {} MiB; the device holds at most {} MiB in one {} texture", d.label,
                    d.width, d.height, (bytes + MiB - 1) / MiB, properties.maxResourceSize / MiB, format_name(d.format));
    }

    auto state = std::make_shared<TextureState>();
    state->descriptor = d;
    if (VkResult r = vkCreateImage(state_->device, &info, nullptr, &state->image); r != VK_SUCCESS)
        return fail(vk_error(fmt::format("Could not create texture '{}'", d.label), r));
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(state_->device, state->image, &requirements);
    auto memory = state_->allocate(requirements, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, nullptr);
    // The image has to be destroyed by hand: `state->device` is not set yet and there is no
    // memory, so ~TextureState would leave it. Setting the device after this point also keeps the
    // destructor from destroying the image a second time.
    if (!memory) {
        vkDestroyImage(state_->device, state->image, nullptr);
        return fail(std::move(memory.error()).context("Could not create texture '{}'", d.label));
    }
    state->memory = *memory;
    state->device = state_;
    vkBindImageMemory(state_->device, state->image, state->memory, 0);
    state_->name_object(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<std::uint64_t>(state->image), d.label);
    return Texture(std::move(state));
}

// An Undefined format in the descriptor stands for the texture's own. Other formats must have been
// listed in `view_formats` when the texture was made, since the image was created mutable for just
// those.
Result<TextureView> Texture::create_view(const TextureViewDescriptor& descriptor) const {
    const auto& d = state_->descriptor;
    TextureFormat format = descriptor.format == TextureFormat::Undefined ? d.format : descriptor.format;
    if (format != d.format &&
        std::find(d.view_formats.begin(), d.view_formats.end(), format) == d.view_formats.end())
        return fail("Texture '{}' does not allow views of format {}", d.label, format_name(format));
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = state_->image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = to_vk(format);
    // The fields are aspect, first mip level, number of levels, first layer and number of layers:
    // the view takes all mip levels of the single layer.
    info.subresourceRange = {state_->aspect(), 0, d.mip_level_count, 0, 1};
    auto view = std::make_shared<TextureViewState>();
    view->format = format;
    view->label = descriptor.label.empty() ? d.label + " View" : descriptor.label;
    if (VkResult r = vkCreateImageView(state_->device->device, &info, nullptr, &view->view); r != VK_SUCCESS)
        return fail(vk_error(fmt::format("Could not create a view of texture '{}'", d.label), r));
    view->texture = state_;
    state_->device->name_object(VK_OBJECT_TYPE_IMAGE_VIEW, reinterpret_cast<std::uint64_t>(view->view), view->label);
    return TextureView(std::move(view));
}

Result<Sampler> Device::create_sampler(const SamplerDescriptor& d) const {
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = to_vk(d.mag_filter);
    info.minFilter = to_vk(d.min_filter);
    info.mipmapMode = d.mipmap_filter == FilterMode::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = to_vk(d.address_mode_u);
    info.addressModeV = to_vk(d.address_mode_v);
    // The descriptor has no third address mode. Textures here are two-dimensional, so the value
    // has no effect on sampling.
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    // The structure starts out zeroed, and a maximum of 0 would hold sampling to the first mip
    // level. 32 is above the level count of any texture with 32-bit dimensions, so the texture's
    // own levels are the real bound.
    info.maxLod = 32.0f;
    auto state = std::make_shared<SamplerState>();
    if (VkResult r = vkCreateSampler(state_->device, &info, nullptr, &state->sampler); r != VK_SUCCESS)
        return fail(vk_error(fmt::format("Could not create sampler '{}'", d.label), r));
    state->device = state_;
    state_->name_object(VK_OBJECT_TYPE_SAMPLER, reinterpret_cast<std::uint64_t>(state->sampler), d.label);
    return Sampler(std::move(state));
}

// ---- binding layouts and groups ----------------------------------------------------------------------------------

Result<BindGroupLayout> Device::create_bind_group_layout(const BindGroupLayoutDescriptor& descriptor) const {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (const auto& e : descriptor.entries) {
        for (const auto& other : bindings) {
            // Binding numbers have to be unique within a layout. `create_bind_group` builds on
            // this when it compares counts. The search through the earlier bindings is quadratic,
            // which is fine for lists as short as these.
            if (other.binding == e.binding)
                return fail("Bind group layout '{}' names binding {} twice", descriptor.label, e.binding);
        }
        if (e.visibility == ShaderStage::None)
            return fail("Bind group layout '{}': binding {} is visible to no stage", descriptor.label, e.binding);
        VkDescriptorSetLayoutBinding b{};
        b.binding = e.binding;
        b.descriptorType = descriptor_type(e.type);
        b.descriptorCount = 1;
        b.stageFlags = to_vk(e.visibility);
        bindings.push_back(b);
    }
    if (bindings.size() > state_->limits.max_bindings_per_bind_group)
        return fail("Bind group layout '{}' has more bindings than the device allows", descriptor.label);
    VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    info.bindingCount = static_cast<std::uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    auto state = std::make_shared<BindGroupLayoutState>();
    state->descriptor = descriptor;
    if (VkResult r = vkCreateDescriptorSetLayout(state_->device, &info, nullptr, &state->layout); r != VK_SUCCESS)
        return fail(vk_error(fmt::format("Could not create bind group layout '{}'", descriptor.label), r));
    state->device = state_;
    state_->name_object(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, reinterpret_cast<std::uint64_t>(state->layout),
                        descriptor.label);
    return BindGroupLayout(std::move(state));
}

// Works in three steps: each layout entry is matched with a given resource and checked, a pool
// that fits exactly one set is made, and the resources are written into the set. Nothing is
// created in Vulkan until all entries have passed, so a refused group leaves nothing to undo.
Result<BindGroup> Device::create_bind_group(const BindGroupDescriptor& descriptor) const {
    if (!descriptor.layout) return fail("Bind group '{}' has no layout", descriptor.label);
    const auto& layout = state_of(descriptor.layout);
    const auto& entries = layout->descriptor.entries;
    auto state = std::make_shared<BindGroupState>();
    state->label = descriptor.label;
    state->layout = layout;
    // With equal counts and unique binding numbers in the layout, finding a resource for each
    // layout entry below also proves that there are no extra or repeated ones. Without this test,
    // an entry for an unknown binding would be ignored.
    if (descriptor.entries.size() != entries.size())
        return fail("Bind group '{}' has {} entries but its layout '{}' has {}", descriptor.label,
                    descriptor.entries.size(), layout->descriptor.label, entries.size());

    // Holds what one descriptor write needs until the set exists. Just one of the two infos is
    // filled, depending on the type; the other stays zeroed and is not referenced.
    struct Pending {
        VkDescriptorType type;
        std::uint32_t binding;
        VkDescriptorBufferInfo buffer{};
        VkDescriptorImageInfo image{};
    };
    std::vector<Pending> writes;
    for (const auto& layout_entry : entries) {
        auto it = std::find_if(descriptor.entries.begin(), descriptor.entries.end(),
                               [&](const BindGroupEntry& e) { return e.binding == layout_entry.binding; });
        if (it == descriptor.entries.end())
            return fail("Bind group '{}' gives nothing for binding {}", descriptor.label, layout_entry.binding);
        Pending p{descriptor_type(layout_entry.type), layout_entry.binding};
        switch (layout_entry.type) {
            case BindingType::UniformBuffer:
            case BindingType::StorageBuffer:
            case BindingType::ReadOnlyStorageBuffer: {
                const auto* binding = std::get_if<BufferBinding>(&it->resource);
                if (!binding || !binding->buffer)
                    return fail("Bind group '{}': binding {} needs a buffer", descriptor.label, layout_entry.binding);
                const auto& buffer = state_of(binding->buffer);
                const bool uniform = layout_entry.type == BindingType::UniformBuffer;
                if (!has_flag(buffer->usage, uniform ? BufferUsage::Uniform : BufferUsage::Storage))
                    return fail("Bind group '{}': buffer '{}' at binding {} lacks {} usage", descriptor.label,
                                buffer->label, layout_entry.binding, uniform ? "uniform" : "storage");
                if (binding->offset >= buffer->size && buffer->size > 0)
                    return fail("Bind group '{}': offset {} is outside buffer '{}'", descriptor.label, binding->offset,
                                buffer->label);
                // A size of 0 stands for the rest of the buffer: with 256 bytes and an offset of
                // 64, 192 bytes are bound. This value, not the 0, is what the limit check and the
                // record in `buffer_sizes` see.
                const std::uint64_t size = binding->size ? binding->size : buffer->size - binding->offset;
                // Uniform and storage buffers have different offset alignments on a device, and
                // different size limits as well, so both are picked by the binding's type.
                const std::uint64_t align = uniform ? state_->limits.min_uniform_buffer_offset_alignment
                                                    : state_->limits.min_storage_buffer_offset_alignment;
                if (binding->offset % align != 0)
                    return fail("Bind group '{}': offset {} is not aligned to {}", descriptor.label, binding->offset, align);
                const std::uint64_t max = uniform ? state_->limits.max_uniform_buffer_binding_size
                                                  : state_->limits.max_storage_buffer_binding_size;
                if (size > max)
                    return fail("Bind group '{}': binding {} of {} bytes exceeds the limit of {}", descriptor.label,
                                layout_entry.binding, size, max);
                // Vulkan does not accept a range of 0, so an empty buffer is bound with the 4
                // bytes it really has. `buffer_sizes` receives the size without this minimum, so a
                // later comparison with the size a shader needs is not misled.
                p.buffer = {buffer->buffer, binding->offset, std::max<std::uint64_t>(size, 4)};
                // The descriptor set knows only the raw handle and does not keep the buffer alive,
                // so the group records the buffer next to it. Views and samplers are recorded for
                // the same reason.
                state->buffers.push_back(buffer);
                state->buffer_sizes.emplace_back(layout_entry.binding, size);
                break;
            }
            case BindingType::Texture: {
                const auto* view = std::get_if<TextureView>(&it->resource);
                if (!view || !*view)
                    return fail("Bind group '{}': binding {} needs a texture view", descriptor.label, layout_entry.binding);
                const auto& vs = state_of(*view);
                const auto& td = vs->texture->descriptor;
                if (!has_flag(td.usage, TextureUsage::TextureBinding))
                    return fail("Bind group '{}': texture '{}' lacks texture-binding usage", descriptor.label, td.label);
                // Shaders read multisampled textures through a different type, so the two must
                // agree in both directions. Any count above 1 is multisampled.
                if ((td.sample_count > 1) != layout_entry.multisampled)
                    return fail("Bind group '{}': texture '{}' at binding {} is {}multisampled but its layout says "
                                "otherwise", descriptor.label, td.label, layout_entry.binding,
                                td.sample_count > 1 ? "" : "not ");
                const bool depth = is_depth_format(vs->format);
                // The format of the view counts, not that of the texture. Depth takes depth
                // formats; Float takes colour formats that can be filtered; UnfilterableFloat
                // takes any, depth included, so R32Float fits here but not under Float. The
                // integer sample types fail, as none of the offered formats holds integers.
                const bool sample_ok =
                    layout_entry.sample_type == TextureSampleType::Depth ? depth
                    : layout_entry.sample_type == TextureSampleType::Float ? (!depth && filterable(vs->format))
                    : layout_entry.sample_type == TextureSampleType::UnfilterableFloat ? true
                                                                                       : false;
                if (!sample_ok)
                    return fail("Bind group '{}': texture format {} does not suit binding {}", descriptor.label,
                                format_name(vs->format), layout_entry.binding);
                // Texture and sampler are separate descriptors, so the sampler field is null. The
                // layout named here is a promise: the image has to be in it when a draw reads the
                // set.
                p.image = {VK_NULL_HANDLE, vs->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
                state->views.push_back(vs);
                break;
            }
            case BindingType::Sampler: {
                const auto* sampler = std::get_if<Sampler>(&it->resource);
                if (!sampler || !*sampler)
                    return fail("Bind group '{}': binding {} needs a sampler", descriptor.label, layout_entry.binding);
                p.image = {state_of(*sampler)->sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
                state->samplers.push_back(state_of(*sampler));
                break;
            }
        }
        writes.push_back(p);
    }

    // Vulkan wants the pool's capacity per descriptor type, so equal types are counted together:
    // two uniform buffers, a texture and a sampler give three entries with counts 2, 1 and 1. The
    // set then uses up the pool exactly.
    std::vector<VkDescriptorPoolSize> sizes;
    for (const auto& w : writes) {
        auto it = std::find_if(sizes.begin(), sizes.end(), [&](const auto& s) { return s.type == w.type; });
        if (it == sizes.end()) sizes.push_back({w.type, 1});
        else ++it->descriptorCount;
    }
    VkDescriptorPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    // Needed because ~BindGroupState frees the set by itself before it destroys the pool, which
    // Vulkan allows just for pools with this flag.
    pool_info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    pool_info.maxSets = 1;
    pool_info.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    pool_info.pPoolSizes = sizes.data();
    if (VkResult r = vkCreateDescriptorPool(state_->device, &pool_info, nullptr, &state->pool); r != VK_SUCCESS)
        return fail(vk_error(fmt::format("Could not create bind group '{}'", descriptor.label), r));
    // Set as soon as the pool exists, so that a failure to allocate the set lets the destructor
    // release the pool.
    state->device = state_;
    VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    alloc.descriptorPool = state->pool;
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &layout->layout;
    if (VkResult r = vkAllocateDescriptorSets(state_->device, &alloc, &state->set); r != VK_SUCCESS)
        return fail(vk_error(fmt::format("Could not allocate bind group '{}'", descriptor.label), r));

    std::vector<VkWriteDescriptorSet> vk_writes;
    // The loop must go by reference: each Vulkan write stores a pointer into an element of
    // `writes`, and a copy would be gone before vkUpdateDescriptorSets reads it. For the same
    // reason nothing may be added to `writes` from here on.
    for (auto& w : writes) {
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = state->set;
        write.dstBinding = w.binding;
        write.descriptorCount = 1;
        write.descriptorType = w.type;
        if (w.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER || w.type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER)
            write.pBufferInfo = &w.buffer;
        else
            write.pImageInfo = &w.image;
        vk_writes.push_back(write);
    }
    vkUpdateDescriptorSets(state_->device, static_cast<std::uint32_t>(vk_writes.size()), vk_writes.data(), 0, nullptr);
    state_->name_object(VK_OBJECT_TYPE_DESCRIPTOR_SET, reinterpret_cast<std::uint64_t>(state->set), descriptor.label);
    return BindGroup(std::move(state));
}

// The position of a layout in the list is its group number in the shaders. `layouts` for Vulkan
// and `groups` for the checks are filled side by side, and `check_resources` indexes `groups` with
// the set number from the shader.
Result<PipelineLayout> Device::create_pipeline_layout(const PipelineLayoutDescriptor& descriptor) const {
    if (descriptor.bind_group_layouts.size() > state_->limits.max_bind_groups)
        return fail("Pipeline layout '{}' has {} bind groups; the device allows {}", descriptor.label,
                    descriptor.bind_group_layouts.size(), state_->limits.max_bind_groups);
    auto state = std::make_shared<PipelineLayoutState>();
    state->label = descriptor.label;
    std::vector<VkDescriptorSetLayout> layouts;
    for (const auto& l : descriptor.bind_group_layouts) {
        if (!l) return fail("Pipeline layout '{}' has an empty bind group layout", descriptor.label);
        layouts.push_back(state_of(l)->layout);
        state->groups.push_back(state_of(l));
    }
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = static_cast<std::uint32_t>(layouts.size());
    info.pSetLayouts = layouts.data();
    if (VkResult r = vkCreatePipelineLayout(state_->device, &info, nullptr, &state->layout); r != VK_SUCCESS)
        return fail(vk_error(fmt::format("Could not create pipeline layout '{}'", descriptor.label), r));
    state->device = state_;
    state_->name_object(VK_OBJECT_TYPE_PIPELINE_LAYOUT, reinterpret_cast<std::uint64_t>(state->layout), descriptor.label);
    return PipelineLayout(std::move(state));
}

// ---- shaders and pipelines ---------------------------------------------------------------------------------------

Result<ShaderModule> Device::create_shader_module(const ShaderModuleDescriptor& descriptor) const {
    auto state = std::make_shared<ShaderModuleState>();
    state->device = state_;
    state->label = descriptor.label;
    for (const auto& entry : descriptor.entry_points) {
        // A SPIR-V module starts with a header of five words, the first being its magic number.
        // The length is tested first, so the read of word 0 stays inside the data.
        if (entry.spirv.size() < 5 || entry.spirv[0] != 0x07230203u)
            return fail("Shader module '{}': entry point '{}' is not SPIR-V", descriptor.label, entry.name);
        VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        info.codeSize = entry.spirv.size_bytes();
        info.pCode = entry.spirv.data();
        // Done before the Vulkan module exists, so an error here has no handle to release. The
        // same holds for a failed creation, after which the entry is not added to the list.
        auto interface = read_spirv_interface(entry.spirv);
        if (!interface)
            return fail(std::move(interface.error()).context("Shader module '{}': entry point '{}'", descriptor.label,
                                                             entry.name));
        ShaderModuleState::Entry e{entry.name, entry.stage, VK_NULL_HANDLE, std::move(*interface)};
        if (VkResult r = vkCreateShaderModule(state_->device, &info, nullptr, &e.module); r != VK_SUCCESS)
            return fail(vk_error(fmt::format("Could not create shader module '{}' ({})", descriptor.label, entry.name), r));
        state_->name_object(VK_OBJECT_TYPE_SHADER_MODULE, reinterpret_cast<std::uint64_t>(e.module),
                            fmt::format("{} ({})", descriptor.label, entry.name));
        state->entries.push_back(std::move(e));
    }
    return ShaderModule(std::move(state));
}

namespace {

// Anything but Vertex reads as fragment. That suffices because the entries that reach it come from
// `create_render_pipeline`, which looks up just these two stages.
std::string_view stage_name(ShaderStage stage) { return stage == ShaderStage::Vertex ? "vertex" : "fragment"; }

std::string_view resource_kind_name(SpirvResourceKind kind) {
    switch (kind) {
        case SpirvResourceKind::UniformBuffer: return "uniform buffer";
        case SpirvResourceKind::StorageBuffer: return "writable storage buffer";
        case SpirvResourceKind::ReadOnlyStorageBuffer: return "read-only storage buffer";
        case SpirvResourceKind::Texture: return "texture";
        case SpirvResourceKind::Sampler: return "sampler";
        case SpirvResourceKind::CombinedImageSampler: return "combined image sampler";
        case SpirvResourceKind::StorageTexture: return "storage texture";
        case SpirvResourceKind::Other: break;
    }
    return "resource of an unknown kind";
}

std::string_view binding_type_name(BindingType type) {
    switch (type) {
        case BindingType::UniformBuffer: return "uniform buffer";
        case BindingType::StorageBuffer: return "storage buffer";
        case BindingType::ReadOnlyStorageBuffer: return "read-only storage buffer";
        case BindingType::Texture: return "texture";
        case BindingType::Sampler: return "sampler";
    }
    return "binding";
}

// Decides whether a resource in the shader can be served by a binding of the layout. A shader that
// writes needs StorageBuffer and is refused on a read-only binding. Combined image samplers,
// storage textures and unknown kinds fit nothing, since BindingType has no counterpart for them.
bool kind_fits(SpirvResourceKind kind, BindingType type) {
    switch (kind) {
        case SpirvResourceKind::UniformBuffer: return type == BindingType::UniformBuffer;
        case SpirvResourceKind::StorageBuffer: return type == BindingType::StorageBuffer;
        // A shader that only reads may use a buffer the layout lets it write.
        case SpirvResourceKind::ReadOnlyStorageBuffer:
            return type == BindingType::ReadOnlyStorageBuffer || type == BindingType::StorageBuffer;
        case SpirvResourceKind::Texture: return type == BindingType::Texture;
        case SpirvResourceKind::Sampler: return type == BindingType::Sampler;
        default: return false;
    }
}

// Compares the number type that the shader reads with the one the binding promises. The three
// float-like types are equal from the shader's side; whether the texture can be filtered or holds
// depth is checked against the real view in `create_bind_group`.
bool sample_type_fits(SpirvScalar scalar, TextureSampleType type) {
    switch (type) {
        case TextureSampleType::Float:
        case TextureSampleType::UnfilterableFloat:
        case TextureSampleType::Depth: return scalar == SpirvScalar::Float;
        case TextureSampleType::Uint: return scalar == SpirvScalar::Uint;
        case TextureSampleType::Sint: return scalar == SpirvScalar::Sint;
    }
    return false;
}

SpirvScalar vertex_scalar(VertexFormat format) {
    return format == VertexFormat::Uint32 ? SpirvScalar::Uint : SpirvScalar::Float;
}

// The number of channels a fragment output must supply at least. Single-channel formats need one;
// the others count as four, so an output of three components does not fill an Rgba8Unorm target,
// while one of four fits R8Unorm.
std::uint32_t format_components(TextureFormat format) {
    switch (format) {
        case TextureFormat::R8Unorm:
        case TextureFormat::R32Float: return 1;
        default: return 4;
    }
}

// Shaders may be stripped of their names, so a missing one leaves the message without the bracket
// and the location alone identifies the variable.
std::string variable_name(const SpirvVariable& v) { return v.name.empty() ? std::string() : fmt::format(" ('{}')", v.name); }

// The shader's bindings against the pipeline layout: every binding the stage declares must exist in the layout,
// be visible to the stage and be of a matching kind. Buffer blocks leave their declared size for the draw check.
Status check_resources(const ShaderModuleState::Entry& entry, const PipelineLayoutState& layout,
                       std::vector<RenderPipelineState::MinBindingSize>& min_sizes) {
    for (const SpirvResource& r : entry.interface.resources) {
        const std::string what = fmt::format("{} entry point '{}': binding {} of group {}{}", stage_name(entry.stage),
                                             entry.name, r.binding, r.set,
                                             r.name.empty() ? std::string() : fmt::format(" ('{}')", r.name));
        if (r.array_length != 1) return fail("{} is an array of resources, which bind groups do not offer", what);
        // Tested before the set number is used as an index into `groups`. A layout with two groups
        // accepts the sets 0 and 1.
        if (r.set >= layout.groups.size())
            return fail("{} lies beyond the {} bind groups of layout '{}'", what, layout.groups.size(), layout.label);
        const auto& group = *layout.groups[r.set];
        const auto& entries = group.descriptor.entries;
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const BindGroupLayoutEntry& e) { return e.binding == r.binding; });
        if (it == entries.end()) return fail("{} is missing from bind group layout '{}'", what, group.descriptor.label);
        // One layout may serve several stages, so the entry must contain this stage among its
        // visibility flags but may have others as well.
        if (!has_flag(it->visibility, entry.stage))
            return fail("{} is not visible to the {} stage in bind group layout '{}'", what, stage_name(entry.stage),
                        group.descriptor.label);
        if (!kind_fits(r.kind, it->type))
            return fail("{} is a {} in the shader but a {} in bind group layout '{}'", what, resource_kind_name(r.kind),
                        binding_type_name(it->type), group.descriptor.label);
        if (r.kind == SpirvResourceKind::Texture) {
            if (r.multisampled != it->multisampled)
                return fail("{} is {}multisampled in the shader but {}multisampled in bind group layout '{}'", what,
                            r.multisampled ? "" : "not ", it->multisampled ? "" : "not ", group.descriptor.label);
            if (!sample_type_fits(r.sampled_type, it->sample_type))
                return fail("{} samples another kind of value than bind group layout '{}' gives", what,
                            group.descriptor.label);
        }
        // A size of 0 means that there is nothing to demand. A block that both stages declare is
        // added once for each, possibly with different sizes, because the caller passes the same
        // list for both.
        if (r.block_size > 0) min_sizes.push_back({r.set, r.binding, r.block_size, r.name});
    }
    return {};
}

// Vertex inputs against the vertex buffers, fragment inputs against vertex outputs, fragment outputs against the
// colour targets.
Status check_stage_io(const RenderPipelineDescriptor& d, const ShaderModuleState::Entry& vertex,
                      const ShaderModuleState::Entry* fragment) {
    for (const SpirvVariable& in : vertex.interface.inputs) {
        const VertexAttribute* found = nullptr;
        for (const auto& buffer : d.vertex.buffers) {
            for (const auto& a : buffer.attributes) {
                // `create_render_pipeline` has already refused locations that are used twice, so
                // at most one attribute matches. Attributes that no input reads are not an error.
                if (a.shader_location == in.location) found = &a;
            }
        }
        if (!found)
            return fail("vertex entry point '{}': input location {}{} has no attribute in the vertex buffers",
                        vertex.name, in.location, variable_name(in));
        // Component counts are left out on purpose of this comparison of number types: Vulkan
        // fills missing components of an attribute and ignores surplus ones. Reading floats as
        // integers, or the reverse, is not allowed.
        if (vertex_scalar(found->format) != in.scalar)
            return fail("vertex entry point '{}': input location {}{} reads another number type than its attribute",
                        vertex.name, in.location, variable_name(in));
    }
    // A pipeline without a fragment stage has no further interfaces to compare, and `d.fragment`,
    // which is used below, is set just when there is one.
    if (!fragment) return {};
    for (const SpirvVariable& in : fragment->interface.inputs) {
        auto it = std::find_if(vertex.interface.outputs.begin(), vertex.interface.outputs.end(),
                               [&](const SpirvVariable& out) { return out.location == in.location; });
        if (it == vertex.interface.outputs.end())
            return fail("fragment entry point '{}': input location {}{} is not written by vertex entry point '{}'",
                        fragment->name, in.location, variable_name(in), vertex.name);
        // Between the stages, number type and component count must both be the same; a vertex
        // output of three components does not serve a fragment input of four. Outputs that the
        // fragment stage does not read are allowed.
        if (it->scalar != in.scalar || it->components != in.components)
            return fail("fragment entry point '{}': input location {}{} differs in type from the output of vertex "
                        "entry point '{}'",
                        fragment->name, in.location, variable_name(in), vertex.name);
    }
    const auto& targets = d.fragment->targets;
    // The loop goes over the targets, not the outputs: each target must be written, while an
    // output without a target is ignored. The index of a target is the output location it belongs
    // to.
    for (std::uint32_t i = 0; i < targets.size(); ++i) {
        auto it = std::find_if(fragment->interface.outputs.begin(), fragment->interface.outputs.end(),
                               [&](const SpirvVariable& out) { return out.location == i; });
        if (it == fragment->interface.outputs.end())
            return fail("fragment entry point '{}' writes nothing to colour target {}", fragment->name, i);
        // The formats offered as colour targets are all seen as floats by the shader, including
        // the normalised ones, so an integer output fits none of them.
        if (it->scalar != SpirvScalar::Float || it->components < format_components(targets[i].format))
            return fail("fragment entry point '{}': output location {}{} does not fill a {} target", fragment->name, i,
                        variable_name(*it), format_name(targets[i].format));
    }
    return {};
}

}  // namespace

// Checks the whole description against the device, the layout and the shaders' interfaces before
// Vulkan sees it, as a driver need not report such mismatches. The structures that follow are
// locals linked by pointers, so they and the vectors behind them must stay in place until
// vkCreateGraphicsPipelines returns.
Result<RenderPipeline> Device::create_render_pipeline(const RenderPipelineDescriptor& d) const {
    // Gives each message the pipeline's label. It copies nothing, so it is meant for use within
    // this call.
    auto error = [&](std::string_view what) { return fail("Render pipeline '{}': {}", d.label, what); };
    if (!d.layout) return error("no pipeline layout");
    if (!d.vertex.module) return error("no vertex shader module");
    const auto* vertex_entry = state_of(d.vertex.module)->find(d.vertex.entry_point, ShaderStage::Vertex);
    if (!vertex_entry)
        return error(fmt::format("module '{}' has no vertex entry point '{}'", d.vertex.module.label(), d.vertex.entry_point));
    const ShaderModuleState::Entry* fragment_entry = nullptr;
    if (d.fragment) {
        if (!d.fragment->module) return error("no fragment shader module");
        fragment_entry = state_of(d.fragment->module)->find(d.fragment->entry_point, ShaderStage::Fragment);
        if (!fragment_entry)
            return error(fmt::format("module '{}' has no fragment entry point '{}'", d.fragment->module.label(),
                                     d.fragment->entry_point));
    }
    if (d.multisample.count != 1 && d.multisample.count != 4) return error("sample count must be 1 or 4");
    if (d.vertex.buffers.size() > state_->limits.max_vertex_buffers) return error("too many vertex buffers");

    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    // The position in the list is the slot number that a draw binds the buffer to.
    for (std::uint32_t slot = 0; slot < d.vertex.buffers.size(); ++slot) {
        const auto& layout = d.vertex.buffers[slot];
        if (layout.array_stride > state_->limits.max_vertex_buffer_array_stride || layout.array_stride % 4 != 0)
            return error(fmt::format("vertex buffer {} has an invalid stride of {}", slot, layout.array_stride));
        bindings.push_back({slot, static_cast<std::uint32_t>(layout.array_stride),
                            layout.step_mode == VertexStepMode::Instance ? VK_VERTEX_INPUT_RATE_INSTANCE
                                                                         : VK_VERTEX_INPUT_RATE_VERTEX});
        for (const auto& a : layout.attributes) {
            // An attribute has to lie within one stride: with a stride of 12, a Float32x3 at
            // offset 0 ends at 12 and passes, at offset 4 it ends at 16 and is refused. A stride
            // of 0 makes all vertices read the same place, so there is no end to exceed.
            if (a.offset + vertex_format_size(a.format) > std::max<std::uint64_t>(layout.array_stride, 1) &&
                layout.array_stride != 0)
                return error(fmt::format("attribute {} ends beyond the stride of buffer {}", a.shader_location, slot));
            // `attributes` collects across all buffers, so a location that two different buffers
            // claim is found too. `check_stage_io` relies on this having been done.
            for (const auto& other : attributes) {
                if (other.location == a.shader_location)
                    return error(fmt::format("shader location {} is used twice", a.shader_location));
            }
            attributes.push_back({a.shader_location, slot, to_vk(a.format), static_cast<std::uint32_t>(a.offset)});
        }
    }
    if (attributes.size() > state_->limits.max_vertex_attributes) return error("too many vertex attributes");

    std::vector<RenderPipelineState::MinBindingSize> min_sizes;
    // The fragment entry is null for a pipeline without that stage and is skipped. Both stages add
    // to the same `min_sizes`, which ends up in the pipeline state.
    for (const auto* entry : {vertex_entry, fragment_entry}) {
        if (!entry) continue;
        if (auto checked = check_resources(*entry, *state_of(d.layout), min_sizes); !checked)
            return error(checked.error().chain());
    }
    if (auto checked = check_stage_io(d, *vertex_entry, fragment_entry); !checked) return error(checked.error().chain());

    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertex_entry->module;
    // The name from the descriptor served to find the entry in the module; Vulkan is given a fixed
    // "main". The SPIR-V of each entry therefore has to export its function under that name, or
    // creating the pipeline is invalid.
    stages[0].pName = "main";
    if (fragment_entry) {
        stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = fragment_entry->module;
        stages[1].pName = "main";
    }

    VkPipelineVertexInputStateCreateInfo vertex_input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertex_input.vertexBindingDescriptionCount = static_cast<std::uint32_t>(bindings.size());
    vertex_input.pVertexBindingDescriptions = bindings.data();
    vertex_input.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
    vertex_input.pVertexAttributeDescriptions = attributes.data();

    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = to_vk(d.primitive.topology);

    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // The counts are required even though the viewport and scissor themselves are dynamic and set
    // while recording; the pointers stay null for that reason.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = d.primitive.cull_mode == CullMode::Front  ? VK_CULL_MODE_FRONT_BIT
                      : d.primitive.cull_mode == CullMode::Back ? VK_CULL_MODE_BACK_BIT
                                                                : VK_CULL_MODE_NONE;
    // The viewport is flipped (negative height) so that y points up in normalised device coordinates; Vulkan
    // then sees the same winding as the application describes.
    raster.frontFace = d.primitive.front_face == FrontFace::Ccw ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    raster.lineWidth = 1.0f;
    // The clamp alone does not switch the bias on, since with both factors at 0 there is nothing
    // to clamp.
    if (d.depth_stencil && (d.depth_stencil->bias.constant != 0 || d.depth_stencil->bias.slope_scale != 0.0f)) {
        raster.depthBiasEnable = VK_TRUE;
        raster.depthBiasConstantFactor = static_cast<float>(d.depth_stencil->bias.constant);
        raster.depthBiasSlopeFactor = d.depth_stencil->bias.slope_scale;
        raster.depthBiasClamp = d.depth_stencil->bias.clamp;
    }

    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = d.multisample.count == 4 ? VK_SAMPLE_COUNT_4_BIT : VK_SAMPLE_COUNT_1_BIT;
    // A local copy, because Vulkan takes a pointer to the mask. One 32-bit word is enough for up
    // to 32 samples, and at most 4 are used here.
    VkSampleMask mask = d.multisample.mask;
    multisample.pSampleMask = &mask;
    multisample.alphaToCoverageEnable = d.multisample.alpha_to_coverage_enabled ? VK_TRUE : VK_FALSE;

    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    if (d.depth_stencil) {
        if (!is_depth_format(d.depth_stencil->format)) return error("the depth-stencil format is not a depth format");
        // Having a depth-stencil state means that the test is on. A pipeline that should draw
        // regardless of depth uses CompareFunction::Always, and switches the write off separately
        // if it wants to.
        depth.depthTestEnable = VK_TRUE;
        depth.depthWriteEnable = d.depth_stencil->depth_write_enabled ? VK_TRUE : VK_FALSE;
        depth.depthCompareOp = to_vk(d.depth_stencil->depth_compare);
        // The stencil test stays disabled, as its flag is left at zero; these neutral operations
        // keep the stencil values in any case.
        depth.front = depth.back = {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_ALWAYS, 0, 0, 0};
    }

    std::vector<VkPipelineColorBlendAttachmentState> blends;
    std::vector<VkFormat> color_formats;
    std::vector<TextureFormat> formats;
    if (d.fragment) {
        for (const auto& target : d.fragment->targets) {
            if (target.format == TextureFormat::Undefined || is_depth_format(target.format))
                return error("a colour target has no colour format");
            VkPipelineColorBlendAttachmentState b{};
            // Has to be set explicitly, as the zeroed structure would write no channel at all.
            // Without a blend state the target is then simply overwritten.
            b.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                               VK_COLOR_COMPONENT_A_BIT;
            if (target.blend) {
                b.blendEnable = VK_TRUE;
                b.srcColorBlendFactor = to_vk(target.blend->color.src_factor);
                b.dstColorBlendFactor = to_vk(target.blend->color.dst_factor);
                b.colorBlendOp = to_vk(target.blend->color.operation);
                b.srcAlphaBlendFactor = to_vk(target.blend->alpha.src_factor);
                b.dstAlphaBlendFactor = to_vk(target.blend->alpha.dst_factor);
                b.alphaBlendOp = to_vk(target.blend->alpha.operation);
            }
            blends.push_back(b);
            // Three lists grow in step, one element per target: the blend states and the Vulkan
            // formats go to the driver, which needs equal counts for both, and `formats` is kept
            // in the pipeline state.
            color_formats.push_back(to_vk(target.format));
            formats.push_back(target.format);
        }
    }
    if (formats.size() > state_->limits.max_color_attachments) return error("too many colour targets");
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blend.attachmentCount = static_cast<std::uint32_t>(blends.size());
    blend.pAttachments = blends.data();

    // Viewport and scissor are left out of the pipeline, so one pipeline serves targets of any
    // size. Both must be set in a command buffer before a draw.
    VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamic_states;

    // The pipeline is made for dynamic rendering: instead of a render pass it names just the
    // formats of its attachments. A pass that draws with it must use attachments of these formats.
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = static_cast<std::uint32_t>(color_formats.size());
    rendering.pColorAttachmentFormats = color_formats.data();
    rendering.depthAttachmentFormat = d.depth_stencil ? to_vk(d.depth_stencil->format) : VK_FORMAT_UNDEFINED;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.pNext = &rendering;
    // The array has room for two stages, and the count keeps Vulkan from reading the zeroed second
    // one when there is no fragment shader.
    info.stageCount = fragment_entry ? 2 : 1;
    info.pStages = stages;
    info.pVertexInputState = &vertex_input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = d.depth_stencil ? &depth : nullptr;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = state_of(d.layout)->layout;

    auto state = std::make_shared<RenderPipelineState>();
    if (VkResult r = vkCreateGraphicsPipelines(state_->device, VK_NULL_HANDLE, 1, &info, nullptr, &state->pipeline);
        r != VK_SUCCESS)
        return fail(vk_error(fmt::format("Could not create render pipeline '{}'", d.label), r));
    // Set after success, so a failed creation leaves a state whose destructor does nothing. The
    // following fields keep what Vulkan cannot be asked for later: formats, sample count, number
    // of vertex buffers and smallest binding sizes.
    state->device = state_;
    state->layout = state_of(d.layout);
    state->label = d.label;
    // The move is possible because the structures given to Vulkan point to `color_formats` and not
    // to this list, and its size was checked before.
    state->color_formats = std::move(formats);
    state->depth_format = d.depth_stencil ? d.depth_stencil->format : TextureFormat::Undefined;
    state->sample_count = d.multisample.count;
    state->vertex_buffer_count = d.vertex.buffers.size();
    state->min_binding_sizes = std::move(min_sizes);
    state_->name_object(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<std::uint64_t>(state->pipeline), d.label);
    return RenderPipeline(std::move(state));
}

}  // namespace vantric::platform::gpu
