// The frame as far as the window needs it today: acquire the surface's next texture, clear it through the
// scene's sRGB view, present. The scene passes and the interface pass are recorded into this frame by the
// frame renderer; the error kinds are what the frame sequence reacts to.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "common/error.h"
#include "platform/gpu/types.h"

namespace vantric::rendering::graphics {

struct SceneRenderer;

// 0 timeout and 1 outdated (no frame this time), 2 lost and 3 out of memory (rebuild the surface), 4 any other
// failure.
struct RenderError {
    std::uint8_t kind = 4;
    std::string message;
};

std::uint8_t render_error_kind(platform::gpu::SurfaceErrorKind kind);

// The background the frame is cleared to (linear RGBA).
inline constexpr platform::gpu::Color frame_clear_color{0.02, 0.025, 0.03, 1.0};

// Draws and presents one frame of the main view. Without a surface (offscreen renderer) the stand-in texture is
// drawn and nothing is presented.
std::expected<void, RenderError> render_frame(SceneRenderer& renderer);

// Reconfigures the main surface at that size (each side at least 1) and recreates the colour, scene-cache and
// depth targets to match.
Status resize_render_targets(SceneRenderer& renderer, std::uint32_t width, std::uint32_t height);

}  // namespace vantric::rendering::graphics
