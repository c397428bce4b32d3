/*
 * Turns a requested path into a PNG in two steps on either side of the frame's submission. The
 * first takes the request, draws the scene into a texture of its own and records a copy into a
 * mappable buffer; the second maps that buffer, crops and converts the rows, encodes them and
 * replaces the file. The request and the recorded readback travel between the calls in the
 * renderer's scene caches. Failures in either step end as a warning in the user log, and the frame
 * itself goes on.
 */
#include "rendering/graphics/screenshot.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>
#include <png.h>

#include "common/safe_file.h"
#include "rendering/graphics/passes.h"
#include "rendering/graphics/renderer.h"
#include "rendering/graphics/scene_caches.h"

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;

std::filesystem::path viewport_image_path(std::filesystem::path path) {
    // A path without a file name, such as one ending in a separator, stays as it is. "pit" becomes
    // "pit.png", while "pit.jpg" keeps its extension although the content is still PNG.
    if (!path.filename().empty() && !path.has_extension()) path += ".png";
    return path;
}

void request_viewport_image(SceneRenderer& r, std::filesystem::path path) {
    scene_caches(r).pending_screenshot = viewport_image_path(std::move(path));
    if (r.window) r.window->request_redraw();
}

// Texture-to-buffer copies need rows aligned to 256 bytes. Width 100 gives 400 bytes, and (400 +
// 255) / 256 = 2 in integer division, so 512; width 64 gives exactly 256 and gets no padding.
std::uint32_t padded_row_bytes(std::uint32_t width) { return (width * 4 + 255) / 256 * 256; }

Result<RgbaImage> readback_image(std::span<const std::byte> rows, std::uint32_t padded, std::uint32_t width,
                                 std::uint32_t height, gpu::TextureFormat format, ViewportRect rect) {
    // Only the channel order matters here, so the sRGB and linear forms of a format are treated
    // alike and the bytes are not converted.
    const gpu::TextureFormat linear = gpu::linear_form(format);
    const bool bgra = linear == gpu::TextureFormat::Bgra8Unorm;
    if (!bgra && linear != gpu::TextureFormat::Rgba8Unorm)
        return fail("Unsupported surface format for image export: {}", gpu::format_name(linear));
    // Ruling out zero sizes also keeps the `width - 1` and `height - 1` below from wrapping
    // around.
    if (width == 0 || height == 0 || padded < width * 4 || rows.size() < std::size_t(padded) * height)
        return fail("The readback holds {} bytes, short of {} rows of {} bytes", rows.size(), height, padded);
    // The origin is held inside the image and the size cut to what remains: with width 800, a
    // rectangle at x 700 and 200 wide gives 100 columns. One starting at x 900 still gives a
    // single column, at 799.
    const std::uint32_t x0 = std::min(rect.x, width - 1), y0 = std::min(rect.y, height - 1);
    RgbaImage image;
    image.width = std::max<std::uint32_t>(1, std::min(width - x0, rect.width));
    image.height = std::max<std::uint32_t>(1, std::min(height - y0, rect.height));
    image.pixels.resize(std::size_t(image.width) * image.height * 4);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // Source rows advance by the padded stride, destination rows by the packed width, which
        // drops the padding.
        const auto* src = reinterpret_cast<const std::uint8_t*>(rows.data()) + std::size_t(y0 + y) * padded + x0 * 4;
        std::uint8_t* dst = image.pixels.data() + std::size_t(y) * image.width * 4;
        std::memcpy(dst, src, std::size_t(image.width) * 4);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (bgra) std::swap(dst[x * 4], dst[x * 4 + 2]);
            dst[x * 4 + 3] = 255;
        }
    }
    return image;
}

Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) {
    // libpng reads as many bytes as the dimensions imply, so a short pixel buffer has to be
    // refused before the call.
    if (image.width == 0 || image.height == 0 || image.pixels.size() < std::size_t(image.width) * image.height * 4)
        return fail("The image of {}×{} pixels holds {} bytes", image.width, image.height, image.pixels.size());
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // A first pass that only measures; the zero row stride in both calls means packed rows from
    // the top.
    if (!png_image_write_get_memory_size(png, size, 0, image.pixels.data(), 0, nullptr))
        return fail("PNG encoding failed: {}", png.message);
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr))
        return fail("PNG encoding failed: {}", png.message);
    // `size` now holds the bytes really written, so anything beyond them is cut off.
    out.resize(size);
    return out;
}

void prepare_screenshot(SceneRenderer& r, gpu::CommandEncoder& encoder, const FrameInputs& inputs) {
    auto& caches = scene_caches(r);
    if (!caches.pending_screenshot) return;
    const std::filesystem::path path = std::move(*caches.pending_screenshot);
    // Cleared before the checks, so a request that fails is reported once and not tried again on
    // each frame.
    caches.pending_screenshot.reset();
    const std::uint32_t width = std::max<std::uint32_t>(1, r.surface_configuration.width);
    const std::uint32_t height = std::max<std::uint32_t>(1, r.surface_configuration.height);
    auto report = [&](const Error& error) {
        r.log.user(kLevelWarning, kScreenshotTarget,
                   fmt::format("Could not save viewport image {}: {}", path.string(), error.chain()));
    };
    const std::uint32_t limit = r.device.limits().max_texture_dimension_2d;
    if (width > limit || height > limit)
        return report(Error::format("the view of {}×{} pixels exceeds the device's texture limit of {}", width, height,
                                    limit));
    // The scene passes draw through the renderer's own targets, whose size has to agree with the
    // texture they end in.
    if (width != r.msaa_target.texture.width() || height != r.msaa_target.texture.height())
        return report(Error::format("the render targets are {}×{} pixels, not the window's {}×{}",
                                    r.msaa_target.texture.width(), r.msaa_target.texture.height(), width, height));
    // With an sRGB target the colours are encoded as they are stored, so the copied bytes can go
    // into the PNG as they are.
    const gpu::TextureFormat format = gpu::srgb_form(r.surface_configuration.format);
    auto target = r.device.create_texture({"Screenshot Target", width, height, 1, 1, format,
                                           gpu::TextureUsage::CopySrc | gpu::TextureUsage::RenderAttachment});
    if (!target) return report(target.error());
    auto view = target->create_view();
    if (!view) return report(view.error());
    const std::uint32_t padded = padded_row_bytes(width);
    auto buffer = r.device.create_buffer({"Screenshot Readback Buffer", std::uint64_t(padded) * height,
                                          gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst});
    if (!buffer) return report(buffer.error());
    encode_scene_passes(r, encoder, *view, r.viewport_rect, inputs, SceneView::Main);
    // Recorded after the scene passes in the same encoder, so the copy sees the finished picture;
    // the whole window is copied and cropped later on the CPU.
    encoder.copy_texture_to_buffer(*target, {}, *buffer, 0, padded, {width, height, 1});
    caches.screenshot = ScreenshotReadback{path, std::move(*buffer), r.viewport_rect, format, padded, width, height};
}

void complete_screenshot(SceneRenderer& r) {
    auto& caches = scene_caches(r);
    if (!caches.screenshot) return;
    // Moved out and cleared first, so that every outcome below leaves no readback behind and the
    // buffer is released on return.
    ScreenshotReadback shot = std::move(*caches.screenshot);
    caches.screenshot.reset();
    auto written = [&]() -> Status {
        auto rows = shot.buffer.map_read();
        if (!rows) return std::unexpected(rows.error().context("Buffer map failed"));
        auto image = readback_image(*rows, shot.padded_row_bytes, shot.width, shot.height, shot.format, shot.viewport);
        // `rows` points into the mapped memory and must not be used after this; the image already
        // owns its copy of the pixels.
        shot.buffer.unmap();
        if (!image) return std::unexpected(image.error());
        const auto png = VANTRIC_TRY(encode_png(*image));
        return replace_file_atomically(shot.path, std::as_bytes(std::span(png)));
    }();
    if (written)
        r.log.user(kLevelInfo, kScreenshotTarget, fmt::format("Saved viewport image: {}", shot.path.string()));
    else
        r.log.user(kLevelWarning, kScreenshotTarget,
                   fmt::format("Could not save viewport image {}: {}", shot.path.string(), written.error().chain()));
}

}  // namespace vantric::rendering::graphics
