/*
 * Answers fixed questions about the GPU enums (names, byte sizes, sRGB and linear counterparts),
 * builds the blend presets and picks an adapter from a list of candidates. Each function works
 * from its arguments alone, so there is no shared state and no order of calls to keep. The enum
 * switches without a default label fall through to a fallback return when a value matches no
 * enumerator, which leaves a compiler free to warn about an enumerator missing from the list.
 */
#include "platform/gpu/descriptors.h"

#include <algorithm>
#include <array>

#include "common/error.h"
#include "platform/gpu/gpu.h"

namespace vantric::platform::gpu {

std::string_view format_name(TextureFormat format) {
    switch (format) {
        case TextureFormat::Undefined: return "Undefined";
        case TextureFormat::R8Unorm: return "R8Unorm";
        case TextureFormat::R32Float: return "R32Float";
        case TextureFormat::Rgba8Unorm: return "Rgba8Unorm";
        case TextureFormat::Rgba8UnormSrgb: return "Rgba8UnormSrgb";
        case TextureFormat::Bgra8Unorm: return "Bgra8Unorm";
        case TextureFormat::Bgra8UnormSrgb: return "Bgra8UnormSrgb";
        case TextureFormat::Rgba16Float: return "Rgba16Float";
        case TextureFormat::Rgba32Float: return "Rgba32Float";
        case TextureFormat::Depth32Float: return "Depth32Float";
    }
    return "Undefined";
}

bool is_depth_format(TextureFormat format) { return format == TextureFormat::Depth32Float; }

bool is_srgb_format(TextureFormat format) {
    return format == TextureFormat::Rgba8UnormSrgb || format == TextureFormat::Bgra8UnormSrgb;
}

// A format without an sRGB counterpart here comes back unchanged, and so does one that is sRGB
// already, so applying this twice changes nothing more.
TextureFormat srgb_form(TextureFormat format) {
    switch (format) {
        case TextureFormat::Rgba8Unorm: return TextureFormat::Rgba8UnormSrgb;
        case TextureFormat::Bgra8Unorm: return TextureFormat::Bgra8UnormSrgb;
        default: return format;
    }
}

TextureFormat linear_form(TextureFormat format) {
    switch (format) {
        case TextureFormat::Rgba8UnormSrgb: return TextureFormat::Rgba8Unorm;
        case TextureFormat::Bgra8UnormSrgb: return TextureFormat::Bgra8Unorm;
        default: return format;
    }
}

// Bytes per texel, channels times channel width: Rgba16Float is 4 x 2 = 8. Undefined gives 0, so
// check before dividing by the result.
std::uint32_t texel_size(TextureFormat format) {
    switch (format) {
        case TextureFormat::Undefined: return 0;
        case TextureFormat::R8Unorm: return 1;
        case TextureFormat::R32Float:
        case TextureFormat::Rgba8Unorm:
        case TextureFormat::Rgba8UnormSrgb:
        case TextureFormat::Bgra8Unorm:
        case TextureFormat::Bgra8UnormSrgb:
        case TextureFormat::Depth32Float: return 4;
        case TextureFormat::Rgba16Float: return 8;
        case TextureFormat::Rgba32Float: return 16;
    }
    return 0;
}

std::uint32_t vertex_format_size(VertexFormat format) {
    switch (format) {
        case VertexFormat::Float32: return 4;
        case VertexFormat::Float32x2: return 8;
        case VertexFormat::Float32x3: return 12;
        case VertexFormat::Float32x4: return 16;
        case VertexFormat::Uint32: return 4;
        case VertexFormat::Unorm8x4: return 4;
    }
    return 0;
}

std::string_view device_type_name(DeviceType type) {
    switch (type) {
        case DeviceType::Other: return "Other";
        case DeviceType::IntegratedGpu: return "IntegratedGpu";
        case DeviceType::DiscreteGpu: return "DiscreteGpu";
        case DeviceType::VirtualGpu: return "VirtualGpu";
        case DeviceType::Cpu: return "Cpu";
    }
    return "Other";
}

std::string_view backend_name(Backend backend) {
    switch (backend) {
        case Backend::Vulkan: return "Vulkan";
    }
    return "Vulkan";
}

std::string_view present_mode_name(PresentMode mode) {
    switch (mode) {
        case PresentMode::AutoVsync: return "AutoVsync";
        case PresentMode::AutoNoVsync: return "AutoNoVsync";
        case PresentMode::Fifo: return "Fifo";
        case PresentMode::FifoRelaxed: return "FifoRelaxed";
        case PresentMode::Immediate: return "Immediate";
        case PresentMode::Mailbox: return "Mailbox";
    }
    return "Fifo";
}

std::string_view surface_error_kind_name(SurfaceErrorKind kind) {
    switch (kind) {
        case SurfaceErrorKind::Timeout: return "Timeout";
        case SurfaceErrorKind::Outdated: return "Outdated";
        case SurfaceErrorKind::Lost: return "Lost";
        case SurfaceErrorKind::OutOfMemory: return "OutOfMemory";
        case SurfaceErrorKind::Other: return "Other";
    }
    return "Other";
}

// For colour not yet multiplied by alpha. Alpha itself takes factor One, or it would be weighted
// twice: 0.5 drawn over 0 gives 0.5, not 0.25.
BlendState BlendState::alpha_blending() {
    return {{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add},
            {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add}};
}

// Source colour must already carry its alpha, hence factor One: full red at alpha 0.5 arrives as
// 0.5.
BlendState BlendState::premultiplied_alpha_blending() {
    return {{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add},
            {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add}};
}

BlendState BlendState::additive() {
    return {{BlendFactor::One, BlendFactor::One, BlendOperation::Add},
            {BlendFactor::One, BlendFactor::One, BlendOperation::Add}};
}

Result<std::size_t> choose_adapter(std::span<const AdapterCandidate> candidates, PowerPreference preference,
                                   bool force_fallback) {
    // Lower is better and -1 excludes. The preference only swaps discrete and integrated; the
    // other types share rank 2, so a Cpu adapter can win unforced when nothing better can present.
    auto rank = [&](DeviceType type) {
        if (force_fallback) return type == DeviceType::Cpu ? 0 : -1;
        switch (type) {
            case DeviceType::DiscreteGpu: return preference == PowerPreference::LowPower ? 1 : 0;
            case DeviceType::IntegratedGpu: return preference == PowerPreference::LowPower ? 0 : 1;
            default: return 2;
        }
    };
    std::optional<std::size_t> best;
    int best_rank = 99;
    std::size_t presentable = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Filtered before ranking, and counted so that the failures below can be told apart.
        if (!candidates[i].can_present) continue;
        ++presentable;
        int r = rank(candidates[i].device_type);
        if (r < 0) continue;
        // With LowPower, discrete, integrated, integrated rank 1, 0, 0, and index 1 is returned.
        if (r < best_rank) {  // strict: the first of a kind wins
            best_rank = r;
            best = i;
        }
    }
    if (best) return *best;
    // Must precede the next test, since an empty list also leaves presentable at 0.
    if (candidates.empty()) return fail("no Vulkan adapter is available");
    if (presentable == 0) return fail("none of the {} adapters can present to the surface", candidates.size());
    // Reached only under force_fallback: otherwise every presentable candidate ranks 0 to 2 and
    // one becomes best.
    return fail("no software adapter is available for the forced fallback");
}

}  // namespace vantric::platform::gpu
