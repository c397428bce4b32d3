// A WebGPU-shaped GPU layer over Vulkan: instance, adapters, device and queue, surfaces, buffers, textures,
// samplers, bind groups, pipelines, command encoders and render passes. Objects are cheap shared handles; a
// resource lives while any handle or any unfinished GPU submission uses it. Memory, descriptor pools, layout
// transitions, barriers, command buffers and frames in flight stay inside the layer. A surface is made from the
// window system's own handles of a window (NativeSurfaceHandle); the layer knows no window library.
//
// Threading: a device and everything made from it are used from one thread at a time (the interface thread);
// only the message callbacks may run on other threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "common/error.h"
#include "platform/gpu/descriptors.h"

namespace vantric::platform::gpu {

namespace detail {
struct InstanceState;
struct AdapterState;
struct DeviceState;
struct SurfaceState;
struct BufferState;
struct TextureState;
struct TextureViewState;
struct SamplerState;
struct BindGroupLayoutState;
struct BindGroupState;
struct PipelineLayoutState;
struct ShaderModuleState;
struct RenderPipelineState;
struct EncoderState;
// The layer's own way to a handle's state (detail/vulkan_state.h); users of the layer have none.
struct HandleAccess;
}  // namespace detail

class Device;
class Surface;

// ---- messages ----------------------------------------------------------------------------------------------------

enum class MessageSeverity : std::uint8_t { Info, Warning, Error };

// A message from the validation layer or the driver. Called on whatever thread Vulkan reports on.
using MessageCallback = std::function<void(MessageSeverity, const std::string&)>;

// ---- instance and adapters ---------------------------------------------------------------------------------------

struct InstanceDescriptor {
    // Turns on the validation layer and the debug messenger; creation fails when the layer is missing.
    bool validation = false;
    // Enables the surface extensions for X11 (Xlib) and Wayland windows that the driver offers.
    bool presentation = false;
    MessageCallback on_message;
    // How the program introduces itself to the driver; empty and 0.0.0 by default.
    std::string application_name;
    std::array<std::uint32_t, 3> application_version{};  // major, minor, patch
};

// The window a surface presents to, as its window system knows it: an Xlib display and window, or a Wayland
// display and surface. Whoever made the window hands these out (a window layer); the GPU layer neither owns
// nor checks them beyond their being set, so the window must stay open while the surface lives.
struct NativeSurfaceHandle {
    struct Xlib {
        void* display = nullptr;   // Display*
        std::uint64_t window = 0;  // Window (XID)
    };
    struct Wayland {
        void* display = nullptr;  // wl_display*
        void* surface = nullptr;  // wl_surface*
    };
    std::variant<Xlib, Wayland> system;
};

class Adapter {
public:
    Adapter() = default;
    explicit Adapter(std::shared_ptr<detail::AdapterState> state) : state_(std::move(state)) {}
    explicit operator bool() const { return state_ != nullptr; }

    const AdapterInfo& info() const;
    const Limits& limits() const;
    bool can_present_to(const Surface& surface) const;
    SurfaceCapabilities surface_capabilities(const Surface& surface) const;

    struct DeviceDescriptor {
        std::string label;
        Limits required_limits;
    };
    // Fails when a required limit is beyond what the adapter offers.
    Result<Device> request_device(const DeviceDescriptor& descriptor) const;

private:
    friend struct detail::HandleAccess;
    std::shared_ptr<detail::AdapterState> state_;
};

struct RequestAdapterOptions {
    PowerPreference power_preference = PowerPreference::HighPerformance;
    const Surface* compatible_surface = nullptr;
    bool force_fallback_adapter = false;
};

// What adapter choice needs to know of one candidate.
struct AdapterCandidate {
    DeviceType device_type = DeviceType::Other;
    bool can_present = true;
};

// Adapter choice: with the high-performance preference discrete GPUs first, then integrated, then other,
// virtual and software devices (low power puts integrated first); within a kind the listed order holds and the
// first wins. Candidates that cannot present are skipped; a forced fallback takes software devices only.
// Returns the index of the chosen candidate, or an error naming why none fits.
Result<std::size_t> choose_adapter(std::span<const AdapterCandidate> candidates, PowerPreference preference,
                                   bool force_fallback);

class Instance {
public:
    Instance() = default;
    static Result<Instance> create(const InstanceDescriptor& descriptor);
    explicit operator bool() const { return state_ != nullptr; }

    std::vector<Adapter> enumerate_adapters() const;
    Result<Adapter> request_adapter(const RequestAdapterOptions& options) const;
    // A surface for a window; needs `presentation` and the driver's surface extension for that window
    // system. Fails for a handle with an unset display, window or surface.
    Result<Surface> create_surface(const NativeSurfaceHandle& window) const;

    // Validation and driver messages of warning level or worse seen so far.
    std::size_t message_count() const;
    std::vector<std::string> messages() const;

private:
    friend struct detail::HandleAccess;
    std::shared_ptr<detail::InstanceState> state_;
};

// ---- resources ---------------------------------------------------------------------------------------------------

class Buffer {
public:
    Buffer() = default;
    explicit Buffer(std::shared_ptr<detail::BufferState> state) : state_(std::move(state)) {}
    explicit operator bool() const { return state_ != nullptr; }

    std::uint64_t size() const;
    BufferUsage usage() const;
    const std::string& label() const;

    // Waits for all submitted work, then gives the buffer's bytes (needs MapRead usage). The view stays valid
    // until `unmap` or the next submission.
    Result<std::span<const std::byte>> map_read();
    void unmap();

private:
    friend struct detail::HandleAccess;
    std::shared_ptr<detail::BufferState> state_;
};

class TextureView {
public:
    TextureView() = default;
    explicit TextureView(std::shared_ptr<detail::TextureViewState> state) : state_(std::move(state)) {}
    explicit operator bool() const { return state_ != nullptr; }
    TextureFormat format() const;
    std::uint32_t sample_count() const;
    std::uint32_t width() const;
    std::uint32_t height() const;

private:
    friend struct detail::HandleAccess;
    std::shared_ptr<detail::TextureViewState> state_;
};

class Texture {
public:
    Texture() = default;
    explicit Texture(std::shared_ptr<detail::TextureState> state) : state_(std::move(state)) {}
    explicit operator bool() const { return state_ != nullptr; }

    std::uint32_t width() const;
    std::uint32_t height() const;
    std::uint32_t sample_count() const;
    TextureFormat format() const;
    TextureUsage usage() const;
    const std::string& label() const;

    Result<TextureView> create_view(const TextureViewDescriptor& descriptor = {}) const;

private:
    friend struct detail::HandleAccess;
    std::shared_ptr<detail::TextureState> state_;
};

class Sampler {
public:
    Sampler() = default;
    explicit Sampler(std::shared_ptr<detail::SamplerState> state) : state_(std::move(state)) {}
    explicit operator bool() const { return state_ != nullptr; }

private:
    friend struct detail::HandleAccess;
    std::shared_ptr<detail::SamplerState> state_;
};

class BindGroupLayout {
public:
    BindGroupLayout() = default;
    explicit BindGroupLayout(std::shared_ptr<detail::BindGroupLayoutState> state) : state_(std::move(state)) {}
    explicit operator bool() const { return state_ != nullptr; }
    const std::string& label() const;
    const std::vector<BindGroupLayoutEntry>& entries() const;

private:
    friend struct detail::HandleAccess;
    std::shared_ptr<detail::BindGroupLayoutState> state_;
};

struct BufferBinding {
    Buffer buffer;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;  // 0: the rest of the buffer
};

using BindingResource = std::variant<BufferBinding, TextureView, Sampler>;

struct BindGroupEntry {
    std::uint32_t binding = 0;
    BindingResource resource;
};

struct BindGroupDescriptor {
    std::string label;
    BindGroupLayout layout;
    std::vector<BindGroupEntry> entries;
};

class BindGroup {
public:
    BindGroup() = default;
    explicit BindGroup(std::shared_ptr<detail::BindGroupState> state) : state_(std::move(state)) {}
    explicit operator bool() const { return state_ != nullptr; }
    const std::string& label() const;

private:
    friend struct detail::HandleAccess;
    std::shared_ptr<detail::BindGroupState> state_;
};

struct PipelineLayoutDescriptor {
    std::string label;
    std::vector<BindGroupLayout> bind_group_layouts;
};

class PipelineLayout {
public:
    PipelineLayout() = default;
    explicit PipelineLayout(std::shared_ptr<detail::PipelineLayoutState> state) : state_(std::move(state)) {}
    explicit operator bool() const { return state_ != nullptr; }

private:
    friend struct detail::HandleAccess;
    std::shared_ptr<detail::PipelineLayoutState> state_;
};

// One compiled entry point of a shader module (SPIR-V whose own entry is "main").
struct ShaderEntryPoint {
    std::string name;
    ShaderStage stage = ShaderStage::Vertex;
    std::span<const std::uint32_t> spirv;
};

struct ShaderModuleDescriptor {
    std::string label;
    std::vector<ShaderEntryPoint> entry_points;
};

class ShaderModule {
public:
    ShaderModule() = default;
    explicit ShaderModule(std::shared_ptr<detail::ShaderModuleState> state) : state_(std::move(state)) {}
    explicit operator bool() const { return state_ != nullptr; }
    const std::string& label() const;
    bool has_entry_point(std::string_view name, ShaderStage stage) const;

private:
    friend struct detail::HandleAccess;
    std::shared_ptr<detail::ShaderModuleState> state_;
};

struct VertexState {
    ShaderModule module;
    std::string entry_point = "vs_main";
    std::vector<VertexBufferLayout> buffers;
};

struct FragmentState {
    ShaderModule module;
    std::string entry_point = "fs_main";
    std::vector<ColorTargetState> targets;
};

struct PrimitiveState {
    PrimitiveTopology topology = PrimitiveTopology::TriangleList;
    FrontFace front_face = FrontFace::Ccw;
    CullMode cull_mode = CullMode::None;
};

struct MultisampleState {
    std::uint32_t count = 1;
    std::uint32_t mask = 0xffffffffu;
    bool alpha_to_coverage_enabled = false;
};

struct RenderPipelineDescriptor {
    std::string label;
    PipelineLayout layout;
    VertexState vertex;
    PrimitiveState primitive;
    std::optional<DepthStencilState> depth_stencil;
    MultisampleState multisample;
    std::optional<FragmentState> fragment;
};

class RenderPipeline {
public:
    RenderPipeline() = default;
    explicit RenderPipeline(std::shared_ptr<detail::RenderPipelineState> state) : state_(std::move(state)) {}
    explicit operator bool() const { return state_ != nullptr; }
    const std::string& label() const;

private:
    friend struct detail::HandleAccess;
    std::shared_ptr<detail::RenderPipelineState> state_;
};

// ---- commands ----------------------------------------------------------------------------------------------------

struct RenderPassColorAttachment {
    TextureView view;
    TextureView resolve_target;  // empty: no resolve
    LoadOp load_op = LoadOp::Clear;
    StoreOp store_op = StoreOp::Store;
    Color clear_value;
};

struct RenderPassDepthStencilAttachment {
    TextureView view;
    LoadOp depth_load_op = LoadOp::Clear;
    StoreOp depth_store_op = StoreOp::Store;
    float depth_clear_value = 0.0f;
    bool depth_read_only = false;
};

struct RenderPassDescriptor {
    std::string label;
    std::vector<RenderPassColorAttachment> color_attachments;
    std::optional<RenderPassDepthStencilAttachment> depth_stencil_attachment;
};

class CommandBuffer {
public:
    CommandBuffer() = default;
    explicit CommandBuffer(std::shared_ptr<detail::EncoderState> state) : state_(std::move(state)) {}
    explicit operator bool() const { return state_ != nullptr; }

private:
    friend struct detail::HandleAccess;
    std::shared_ptr<detail::EncoderState> state_;
};

class RenderPassEncoder;

class CommandEncoder {
public:
    CommandEncoder() = default;
    explicit CommandEncoder(std::shared_ptr<detail::EncoderState> state) : state_(std::move(state)) {}

    // Only one pass is open at a time; it must be ended before the encoder records anything else.
    RenderPassEncoder begin_render_pass(const RenderPassDescriptor& descriptor);
    void copy_buffer_to_buffer(const Buffer& source, std::uint64_t source_offset, const Buffer& destination,
                               std::uint64_t destination_offset, std::uint64_t size);
    // Rows of the buffer are `bytes_per_row` apart (a multiple of the texel size).
    void copy_texture_to_buffer(const Texture& source, Origin3d origin, const Buffer& destination,
                                std::uint64_t offset, std::uint32_t bytes_per_row, Extent3d size);
    void copy_buffer_to_texture(const Buffer& source, std::uint64_t offset, std::uint32_t bytes_per_row,
                                const Texture& destination, Origin3d origin, Extent3d size);
    // Copies the region from the origin of mip level 0 of one single-sampled texture to another whose format
    // differs at most in its sRGB form.
    void copy_texture_to_texture(const Texture& source, const Texture& destination, Extent3d size);
    // Sets the bytes of a range (offset and size multiples of 4; size 0: to the end) to zero.
    void clear_buffer(const Buffer& buffer, std::uint64_t offset = 0, std::uint64_t size = 0);
    void push_debug_group(std::string label);
    void pop_debug_group();

    // The recorded commands, or the first encoding error (a wrong usage, a missing binding, a format mismatch).
    Result<CommandBuffer> finish();

private:
    friend struct detail::HandleAccess;
    std::shared_ptr<detail::EncoderState> state_;
};

class RenderPassEncoder {
public:
    RenderPassEncoder() = default;
    explicit RenderPassEncoder(std::shared_ptr<detail::EncoderState> state) : state_(std::move(state)) {}

    void set_pipeline(const RenderPipeline& pipeline);
    void set_bind_group(std::uint32_t index, const BindGroup& group);
    void set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset = 0);
    void set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset = 0);
    // In pixels of the attachments, origin top-left, y down; depth range 0..1 by default.
    void set_viewport(float x, float y, float width, float height, float min_depth = 0.0f, float max_depth = 1.0f);
    void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
    void draw(std::uint32_t vertex_count, std::uint32_t instance_count = 1, std::uint32_t first_vertex = 0,
              std::uint32_t first_instance = 0);
    void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count = 1, std::uint32_t first_index = 0,
                      std::int32_t base_vertex = 0, std::uint32_t first_instance = 0);
    void end();

private:
    friend struct detail::HandleAccess;
    std::shared_ptr<detail::EncoderState> state_;
};

// ---- device and queue --------------------------------------------------------------------------------------------

// A GPU error that no operation reported to its caller (a failed submission, a lost device).
using UncapturedErrorHandler = std::function<void(const Error&)>;

class Queue {
public:
    Queue() = default;
    explicit Queue(std::shared_ptr<detail::DeviceState> state) : state_(std::move(state)) {}

    // Writes take effect before the next submission's commands (sizes and offsets multiples of 4).
    Status write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::byte> data);
    template <typename T>
    Status write_buffer_value(const Buffer& buffer, std::uint64_t offset, const T& value) {
        return write_buffer(buffer, offset, std::as_bytes(std::span(&value, 1)));
    }
    // `data` holds rows `bytes_per_row` apart covering `size` texels from `origin` of mip level 0.
    Status write_texture(const Texture& texture, Origin3d origin, std::span<const std::byte> data,
                         std::uint32_t bytes_per_row, Extent3d size);
    Status submit(std::span<const CommandBuffer> command_buffers);
    Status submit(const CommandBuffer& command_buffer) { return submit(std::span(&command_buffer, 1)); }
    // Blocks until everything submitted so far has finished on the GPU.
    Status wait_idle();

private:
    friend struct detail::HandleAccess;
    std::shared_ptr<detail::DeviceState> state_;
};

class Device {
public:
    Device() = default;
    explicit Device(std::shared_ptr<detail::DeviceState> state) : state_(std::move(state)) {}
    explicit operator bool() const { return state_ != nullptr; }

    Queue queue() const { return Queue(state_); }
    const Limits& limits() const;
    const AdapterInfo& adapter_info() const;
    // Bytes of the largest memory heap local to the device: what all of its textures and buffers share.
    std::uint64_t device_memory_size() const;
    // Staging buffers that queue writes had to have made for them, because none made ready beforehand was free.
    std::uint64_t staging_buffers_made_for_writes() const;

    void set_uncaptured_error_handler(UncapturedErrorHandler handler);

    Result<Buffer> create_buffer(const BufferDescriptor& descriptor) const;
    // A buffer holding `contents` (padded with zeros to a multiple of 4 bytes).
    Result<Buffer> create_buffer_init(std::string label, BufferUsage usage, std::span<const std::byte> contents) const;
    Result<Texture> create_texture(const TextureDescriptor& descriptor) const;
    Result<Sampler> create_sampler(const SamplerDescriptor& descriptor) const;
    Result<BindGroupLayout> create_bind_group_layout(const BindGroupLayoutDescriptor& descriptor) const;
    Result<BindGroup> create_bind_group(const BindGroupDescriptor& descriptor) const;
    Result<PipelineLayout> create_pipeline_layout(const PipelineLayoutDescriptor& descriptor) const;
    Result<ShaderModule> create_shader_module(const ShaderModuleDescriptor& descriptor) const;
    Result<RenderPipeline> create_render_pipeline(const RenderPipelineDescriptor& descriptor) const;
    CommandEncoder create_command_encoder(std::string label = {}) const;

    // Frees what finished submissions held; never blocks.
    void poll() const;

private:
    friend struct detail::HandleAccess;
    std::shared_ptr<detail::DeviceState> state_;
};

// ---- surfaces ----------------------------------------------------------------------------------------------------

struct SurfaceError {
    SurfaceErrorKind kind = SurfaceErrorKind::Other;
    std::string message;
};

struct SurfaceTexture {
    Texture texture;
    bool suboptimal = false;
};

class Surface {
public:
    Surface() = default;
    explicit Surface(std::shared_ptr<detail::SurfaceState> state) : state_(std::move(state)) {}
    explicit operator bool() const { return state_ != nullptr; }

    // (Re)creates the swap chain; the previous frame's textures become invalid.
    Status configure(const Device& device, const SurfaceConfiguration& configuration);
    const SurfaceConfiguration& configuration() const;
    std::expected<SurfaceTexture, SurfaceError> get_current_texture();
    std::expected<void, SurfaceError> present();

private:
    friend struct detail::HandleAccess;
    std::shared_ptr<detail::SurfaceState> state_;
};

}  // namespace vantric::platform::gpu
