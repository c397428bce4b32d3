// Plain descriptors, enumerations and limits of the GPU layer. Shaped after WebGPU so that rendering code reads in
// adapters, bind groups and pipelines; nothing here depends on Vulkan's headers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantric::platform::gpu {

// ---- flags -------------------------------------------------------------------------------------------------------

template <typename E>
constexpr E flags_or(E a, E b) {
    // A scoped enum has no built-in bitwise operators, so both values go through their 32-bit
    // form. The result may be a number no enumerator names, which is still a valid value of the
    // enum: BufferUsage CopySrc with CopyDst gives 4 | 8 = 12.
    return static_cast<E>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
// True as soon as one bit is shared, so a combined `flag` asks for any of its bits and not for all
// of them: Vertex tested against Vertex | Index is 32 & 48 = 32, hence true. A `flag` of None
// gives false for every set.
template <typename E>
constexpr bool has_flag(E set, E flag) {
    return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flag)) != 0;
}

// The bit positions are this enum's own: CopySrc is 4 here but 1 in TextureUsage, so a raw value
// must not be carried from one to the other.
enum class BufferUsage : std::uint32_t {
    None = 0,
    MapRead = 1 << 0,
    MapWrite = 1 << 1,
    CopySrc = 1 << 2,
    CopyDst = 1 << 3,
    Index = 1 << 4,
    Vertex = 1 << 5,
    Uniform = 1 << 6,
    Storage = 1 << 7,
};
// Each flag enum gets its own operator, so the plain enums of this header still refuse to be
// combined with `|`.
constexpr BufferUsage operator|(BufferUsage a, BufferUsage b) { return flags_or(a, b); }

enum class TextureUsage : std::uint32_t {
    None = 0,
    CopySrc = 1 << 0,
    CopyDst = 1 << 1,
    TextureBinding = 1 << 2,
    StorageBinding = 1 << 3,
    RenderAttachment = 1 << 4,
};
constexpr TextureUsage operator|(TextureUsage a, TextureUsage b) { return flags_or(a, b); }

// A set of stages as much as a single one: Vertex | Fragment is 3 and stands for both.
enum class ShaderStage : std::uint32_t { None = 0, Vertex = 1 << 0, Fragment = 1 << 1, Compute = 1 << 2 };
constexpr ShaderStage operator|(ShaderStage a, ShaderStage b) { return flags_or(a, b); }

// ---- formats -----------------------------------------------------------------------------------------------------

enum class TextureFormat : std::uint8_t {
    Undefined,
    R8Unorm,
    R32Float,
    Rgba8Unorm,
    Rgba8UnormSrgb,
    Bgra8Unorm,
    Bgra8UnormSrgb,
    Rgba16Float,
    Rgba32Float,
    Depth32Float,
};

std::string_view format_name(TextureFormat format);
bool is_depth_format(TextureFormat format);
bool is_srgb_format(TextureFormat format);
// The sRGB form of an 8-bit colour format (the format itself when it has none or already is sRGB).
TextureFormat srgb_form(TextureFormat format);
// The linear form of an 8-bit colour format (the format itself when it already is linear).
TextureFormat linear_form(TextureFormat format);
std::uint32_t texel_size(TextureFormat format);

enum class VertexFormat : std::uint8_t {
    Float32,
    Float32x2,
    Float32x3,
    Float32x4,
    Uint32,
    Unorm8x4,
};
std::uint32_t vertex_format_size(VertexFormat format);

enum class IndexFormat : std::uint8_t { Uint16, Uint32 };

// ---- adapters and limits -----------------------------------------------------------------------------------------

enum class DeviceType : std::uint8_t { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };
std::string_view device_type_name(DeviceType type);

enum class Backend : std::uint8_t { Vulkan };
std::string_view backend_name(Backend backend);

enum class PowerPreference : std::uint8_t { None, LowPower, HighPerformance };

struct AdapterInfo {
    std::string name;
    std::uint32_t vendor_id = 0;
    std::uint32_t device_id = 0;
    DeviceType device_type = DeviceType::Other;
    Backend backend = Backend::Vulkan;
    std::string pci_bus_id;
    std::string driver_name;
    std::string driver_info;
    std::uint32_t subgroup_min_size = 0;
    std::uint32_t subgroup_max_size = 0;
    bool transient_memory = false;
};

// Device limits. "max" limits are upper bounds a device may use; the two alignments are lower bounds (a device
// may ask for a coarser alignment than the adapter needs, never a finer one).
struct Limits {
    std::uint32_t max_texture_dimension_1d = 8192;
    std::uint32_t max_texture_dimension_2d = 8192;
    std::uint32_t max_texture_dimension_3d = 2048;
    std::uint32_t max_texture_array_layers = 256;
    std::uint32_t max_bind_groups = 4;
    std::uint32_t max_bindings_per_bind_group = 1000;
    std::uint32_t max_dynamic_uniform_buffers_per_pipeline_layout = 8;
    std::uint32_t max_dynamic_storage_buffers_per_pipeline_layout = 4;
    std::uint32_t max_sampled_textures_per_shader_stage = 16;
    std::uint32_t max_samplers_per_shader_stage = 16;
    std::uint32_t max_storage_buffers_per_shader_stage = 8;
    std::uint32_t max_storage_textures_per_shader_stage = 4;
    std::uint32_t max_uniform_buffers_per_shader_stage = 12;
    // Zero leaves no room for binding arrays until a larger value is set.
    std::uint32_t max_binding_array_elements_per_shader_stage = 0;
    std::uint64_t max_uniform_buffer_binding_size = 65536;
    std::uint64_t max_storage_buffer_binding_size = 134217728;
    std::uint32_t max_vertex_buffers = 8;
    std::uint64_t max_buffer_size = 268435456;
    std::uint32_t max_vertex_attributes = 16;
    std::uint32_t max_vertex_buffer_array_stride = 2048;
    std::uint32_t max_inter_stage_shader_variables = 16;
    // Offsets into a uniform buffer have to be multiples of this value. With 256, blocks of 80
    // bytes that are bound one after another from the same buffer lie at 0, 256 and 512, not at 0,
    // 80 and 160.
    std::uint32_t min_uniform_buffer_offset_alignment = 256;
    std::uint32_t min_storage_buffer_offset_alignment = 256;
    std::uint32_t max_color_attachments = 8;
    // Applies together with max_color_attachments: two Rgba32Float targets take 16 bytes each and
    // already use up the 32, although eight attachments are allowed by count.
    std::uint32_t max_color_attachment_bytes_per_sample = 32;
    std::uint32_t max_compute_workgroup_storage_size = 16384;
    // Bounds the product of the three workgroup sizes, on top of the bound for each axis below. 16
    // × 16 × 1 = 256 fits, 16 × 16 × 2 = 512 does not, though each axis is well within its own
    // limit.
    std::uint32_t max_compute_invocations_per_workgroup = 256;
    std::uint32_t max_compute_workgroup_size_x = 256;
    std::uint32_t max_compute_workgroup_size_y = 256;
    std::uint32_t max_compute_workgroup_size_z = 64;
    std::uint32_t max_compute_workgroups_per_dimension = 65535;
    std::uint32_t max_immediate_size = 0;
    std::uint32_t max_non_sampler_bindings = 1000000;

    // Compares each member, so a limit added later takes part without a change here. It tests for
    // identical limits; whether one set satisfies another needs a comparison per field, with the
    // two alignments running the other way.
    bool operator==(const Limits&) const = default;
};

// ---- resources ---------------------------------------------------------------------------------------------------

struct BufferDescriptor {
    std::string label;
    std::uint64_t size = 0;
    BufferUsage usage = BufferUsage::None;
};

// There is no depth or layer count, so this can describe only two-dimensional textures of a single
// layer.
struct TextureDescriptor {
    std::string label;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    // Counts the full-size level too: a complete chain for 1024 × 512 has 11 levels, from 1024 ×
    // 512 down to 1 × 1.
    std::uint32_t mip_level_count = 1;
    std::uint32_t sample_count = 1;
    TextureFormat format = TextureFormat::Rgba8Unorm;
    TextureUsage usage = TextureUsage::None;
    // Other formats that views of this texture may use (the sRGB or linear form of the same format).
    std::vector<TextureFormat> view_formats;
};

struct TextureViewDescriptor {
    std::string label;
    // Undefined: the texture's own format.
    TextureFormat format = TextureFormat::Undefined;
};

enum class FilterMode : std::uint8_t { Nearest, Linear };
enum class AddressMode : std::uint8_t { ClampToEdge, Repeat, MirrorRepeat };

struct SamplerDescriptor {
    std::string label;
    AddressMode address_mode_u = AddressMode::ClampToEdge;
    AddressMode address_mode_v = AddressMode::ClampToEdge;
    FilterMode mag_filter = FilterMode::Nearest;
    FilterMode min_filter = FilterMode::Nearest;
    // Chooses between mip levels, apart from the filtering within a level: Linear blends the two
    // nearest levels, Nearest takes one.
    FilterMode mipmap_filter = FilterMode::Nearest;
};

// ---- binding layouts ---------------------------------------------------------------------------------------------

enum class BindingType : std::uint8_t {
    UniformBuffer,
    StorageBuffer,
    ReadOnlyStorageBuffer,
    Texture,
    Sampler,
};

// UnfilterableFloat is for formats such as R32Float, which devices need not be able to filter
// linearly; such a texture goes with a NonFiltering sampler.
enum class TextureSampleType : std::uint8_t { Float, UnfilterableFloat, Depth, Uint, Sint };
enum class SamplerBindingType : std::uint8_t { Filtering, NonFiltering, Comparison };

// One flat struct serves all binding types: `type` decides which of the later fields mean
// anything, and the rest keep their defaults.
struct BindGroupLayoutEntry {
    std::uint32_t binding = 0;
    // Starts out visible to no stage, so each entry has to name the stages that read it.
    ShaderStage visibility = ShaderStage::None;
    BindingType type = BindingType::UniformBuffer;
    // Textures only.
    TextureSampleType sample_type = TextureSampleType::Float;
    bool multisampled = false;
    // Samplers only.
    SamplerBindingType sampler_type = SamplerBindingType::Filtering;

    // Looks at every field whatever the `type`: two uniform buffer entries that differ only in
    // `sampler_type` compare unequal. Leaving unused fields at their defaults keeps equal layouts
    // equal.
    bool operator==(const BindGroupLayoutEntry&) const = default;
};

struct BindGroupLayoutDescriptor {
    std::string label;
    // An entry carries its own binding number, so its position in this list is not that number.
    std::vector<BindGroupLayoutEntry> entries;
};

// ---- pipelines ---------------------------------------------------------------------------------------------------

enum class PrimitiveTopology : std::uint8_t { PointList, LineList, LineStrip, TriangleList, TriangleStrip };
enum class FrontFace : std::uint8_t { Ccw, Cw };
enum class CullMode : std::uint8_t { None, Front, Back };
enum class CompareFunction : std::uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class VertexStepMode : std::uint8_t { Vertex, Instance };

enum class BlendFactor : std::uint8_t { Zero, One, SrcAlpha, OneMinusSrcAlpha, DstAlpha, OneMinusDstAlpha };
// After the factors are applied, Subtract is src - dst and ReverseSubtract is dst - src. Vulkan
// ignores the factors for Min and Max.
enum class BlendOperation : std::uint8_t { Add, Subtract, ReverseSubtract, Min, Max };

// The defaults compute src × 1 + dst × 0, which is the same result as replacing without blending.
struct BlendComponent {
    BlendFactor src_factor = BlendFactor::One;
    BlendFactor dst_factor = BlendFactor::Zero;
    BlendOperation operation = BlendOperation::Add;
};

// The choice depends on how the source colour is stored. Colour 0.8 with alpha 0.25 over 0.4 gives
// 0.8 × 0.25 + 0.4 × 0.75 = 0.5 with alpha_blending(); premultiplied_alpha_blending() reaches the
// same 0.5 from a source already stored as 0.2. Mixing the two up applies alpha twice or not at
// all.
struct BlendState {
    BlendComponent color;
    BlendComponent alpha;

    // colour: src × src.a + dst × (1 - src.a); alpha: src + dst × (1 - src.a)
    static BlendState alpha_blending();
    // colour and alpha: src + dst × (1 - src.a)
    static BlendState premultiplied_alpha_blending();
    // colour and alpha: src + dst
    static BlendState additive();
};

struct VertexAttribute {
    VertexFormat format = VertexFormat::Float32;
    std::uint64_t offset = 0;
    std::uint32_t shader_location = 0;
};

// Stride and offsets are in bytes. A Float32x3 at offset 0 followed by a Float32x2 at offset 12
// makes a tightly packed stride of 20. With VertexStepMode::Instance the buffer advances once per
// instance instead of once per vertex.
struct VertexBufferLayout {
    std::uint64_t array_stride = 0;
    VertexStepMode step_mode = VertexStepMode::Vertex;
    std::vector<VertexAttribute> attributes;
};

// The offset is `constant` in units of the depth format's resolution plus `slope_scale` times the
// polygon's depth slope. A `clamp` of zero means no clamping, not a bias held at zero.
struct DepthBiasState {
    std::int32_t constant = 0;
    float slope_scale = 0.0f;
    float clamp = 0.0f;
};

struct DepthStencilState {
    TextureFormat format = TextureFormat::Depth32Float;
    // With these defaults the depth attachment has no effect: every fragment passes and none
    // writes its depth. Ordinary occlusion needs both this flag and a real comparison.
    bool depth_write_enabled = false;
    CompareFunction depth_compare = CompareFunction::Always;
    DepthBiasState bias;
};

struct ColorTargetState {
    // Has to be set, as Vulkan requires a pipeline's colour formats to agree with the attachments
    // of the pass it draws in.
    TextureFormat format = TextureFormat::Undefined;
    std::optional<BlendState> blend;  // none: replace
};

// ---- passes ------------------------------------------------------------------------------------------------------

enum class LoadOp : std::uint8_t { Load, Clear };
// After Discard the attachment's contents are undefined, so it suits only results that nothing
// reads later, such as a depth buffer used within one pass.
enum class StoreOp : std::uint8_t { Store, Discard };

struct Color {
    double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
};

struct Origin3d {
    std::uint32_t x = 0, y = 0, z = 0;
};

// The defaults span one texel, not an empty region.
struct Extent3d {
    std::uint32_t width = 1, height = 1, depth_or_array_layers = 1;
};

// ---- surfaces ----------------------------------------------------------------------------------------------------

enum class PresentMode : std::uint8_t { AutoVsync, AutoNoVsync, Fifo, FifoRelaxed, Immediate, Mailbox };
std::string_view present_mode_name(PresentMode mode);

// PreMultiplied means the rendered colour already contains its alpha; with PostMultiplied the
// compositor multiplies it in.
enum class CompositeAlphaMode : std::uint8_t { Auto, Opaque, PreMultiplied, PostMultiplied, Inherit };

struct SurfaceCapabilities {
    std::vector<TextureFormat> formats;
    std::vector<PresentMode> present_modes;
    std::vector<CompositeAlphaMode> alpha_modes;
    TextureUsage usages = TextureUsage::None;
};

struct SurfaceConfiguration {
    TextureUsage usage = TextureUsage::RenderAttachment;
    TextureFormat format = TextureFormat::Undefined;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    // Fifo is the one mode Vulkan guarantees for every surface that can present, so this default
    // needs no look at SurfaceCapabilities::present_modes.
    PresentMode present_mode = PresentMode::Fifo;
    // More queued frames smooth out uneven frame times but lengthen the delay from input to
    // display.
    std::uint32_t desired_maximum_frame_latency = 2;
    CompositeAlphaMode alpha_mode = CompositeAlphaMode::Auto;
    // Lets a swap-chain image be viewed in another format, for example Bgra8Unorm images through a
    // Bgra8UnormSrgb view.
    std::vector<TextureFormat> view_formats;
};

// Why the surface gave no frame. The renderer reacts per kind (retry, reconfigure, give up).
enum class SurfaceErrorKind : std::uint8_t { Timeout, Outdated, Lost, OutOfMemory, Other };
std::string_view surface_error_kind_name(SurfaceErrorKind kind);

}  // namespace vantric::platform::gpu
