// Viewport images: a requested path is taken by the next frame, which draws the scene once more (without the
// interface) into a target of the window's size, reads it back after the frame's submission, crops it to
// the 3-D view's rectangle and writes an opaque 8-bit RGBA PNG through the safe file replacement.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "platform/gpu/gpu.h"
#include "rendering/graphics/camera.h"

namespace vantric::rendering::graphics {

struct SceneRenderer;
struct FrameInputs;

inline constexpr std::string_view kScreenshotTarget = "Vantric::rendering::graphics::screenshot";

// A readback recorded into a frame, completed after that frame's submission.
struct ScreenshotReadback {
    std::filesystem::path path;
    platform::gpu::Buffer buffer;
    ViewportRect viewport;
    platform::gpu::TextureFormat format = platform::gpu::TextureFormat::Undefined;
    std::uint32_t padded_row_bytes = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The path an image is saved under: ".png" appended to a file name without an extension.
std::filesystem::path viewport_image_path(std::filesystem::path path);

// Stores the request for the next frame (a newer one replaces an older one not yet taken) and asks for a
// redraw.
void request_viewport_image(SceneRenderer& renderer, std::filesystem::path path);

// Width × 4 rounded up to a multiple of 256.
std::uint32_t padded_row_bytes(std::uint32_t width);

struct RgbaImage {
    std::vector<std::uint8_t> pixels;  // rows from the top, R, G, B, A; alpha 255
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The packed, opaque RGBA image of the padded rows (BGRA swapped), cropped to the viewport clamped into it.
Result<RgbaImage> readback_image(std::span<const std::byte> rows, std::uint32_t padded_row_bytes, std::uint32_t width,
                                 std::uint32_t height, platform::gpu::TextureFormat format, ViewportRect viewport);

// 8-bit RGBA PNG without ancillary chunks.
Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image);

// Records the screenshot's scene passes and its copy into the frame's encoder when a request is pending.
void prepare_screenshot(SceneRenderer& renderer, platform::gpu::CommandEncoder& encoder, const FrameInputs& inputs);

// Reads back, converts and writes the image recorded by `prepare_screenshot`, and reports the outcome.
void complete_screenshot(SceneRenderer& renderer);

}  // namespace vantric::rendering::graphics
