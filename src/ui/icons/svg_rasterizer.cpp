/*
 * Draws an SVG document into a cairo surface through librsvg and converts the surface's words into
 * RGBA bytes. `rasterize_svg` releases the handle, context and surface by hand on each way out, so
 * a new early return must do the same. Its pixels stay premultiplied; `unpremultiplied` is a
 * separate step on a copy.
 */
#include "ui/icons/svg_rasterizer.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace vantric::ui::icons {
namespace {

// Takes ownership of the error: the text is copied before the error is freed, and the pointer is
// cleared so it cannot be freed twice. A null error gives the fallback.
std::string take_message(GError*& error, std::string_view fallback) {
    std::string message = error && error->message ? error->message : std::string(fallback);
    if (error) g_error_free(error);
    error = nullptr;
    return message;
}

}  // namespace

Result<RgbaImage> rasterize_svg(std::string_view svg, std::uint32_t width, std::uint32_t height) {
    // Runs before the casts to int and the buffer size below; at the limit the image takes 2048 ×
    // 2048 × 4 = 16,777,216 bytes.
    if (width == 0 || height == 0 || width > max_raster_side || height > max_raster_side)
        return fail("An icon cannot be drawn at {} × {} pixels (1 to {} a side)", width, height, max_raster_side);
    if (svg.empty()) return fail("The SVG document is empty");

    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    if (!handle) return fail("The SVG document could not be read: {}", take_message(error, "no reason given"));

    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    // Cairo reports failure through a status and returns a surface object even then, so it is
    // still destroyed here.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        g_object_unref(handle);
        return fail("No {} × {} drawing surface could be made", width, height);
    }
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
    const gboolean drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
    // Read before the context is destroyed. librsvg can report success while the context holds an
    // error, so both results are checked.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    g_object_unref(handle);
    if (!drawn || status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return fail("The SVG document could not be drawn: {}",
                    drawn ? std::string(cairo_status_to_string(status)) : take_message(error, "no reason given"));
    }
    // Finishes pending drawing before the memory is read directly.
    cairo_surface_flush(surface);

    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows are stepped by cairo's stride, which may exceed width × 4; the output has no such
    // padding.
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Cairo keeps premultiplied ARGB in native-endian 32-bit words.
            std::uint32_t pixel;
            std::memcpy(&pixel, data + static_cast<std::size_t>(y) * stride + x * 4, 4);
            std::uint8_t* out = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            // Shifting the word gives the same result on either byte order: 0x80402010 becomes the
            // bytes 40 20 10 80 (hex).
            out[0] = static_cast<std::uint8_t>(pixel >> 16);
            out[1] = static_cast<std::uint8_t>(pixel >> 8);
            out[2] = static_cast<std::uint8_t>(pixel);
            out[3] = static_cast<std::uint8_t>(pixel >> 24);
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

RgbaImage unpremultiplied(const RgbaImage& image) {
    RgbaImage out = image;
    for (std::size_t i = 0; i + 3 < out.pixels.size(); i += 4) {
        const unsigned alpha = out.pixels[i + 3];
        // At alpha 0 no colour can be recovered, and at 255 the division would change nothing.
        if (alpha == 0 || alpha == 255) continue;
        // Adding half of alpha rounds to nearest: channel 64 at alpha 128 gives (16320 + 64) / 128
        // = 128. The cap catches a channel larger than its alpha.
        for (std::size_t c = 0; c < 3; ++c)
            out.pixels[i + c] = static_cast<std::uint8_t>(std::min(255u, (out.pixels[i + c] * 255u + alpha / 2) / alpha));
    }
    return out;
}

}  // namespace vantric::ui::icons
