/*
 * Parses SVG text with librsvg, draws it with cairo and repacks the result as plain RGBA bytes;
 * the embedded logo is one such text. The drawing size is the document's own pixel size times the
 * scale, rounded up to whole pixels. The librsvg and cairo objects are C handles without
 * destructors, so each early return has to release whatever exists by then.
 */
#include "app/window_icon.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>

namespace vantric::app {
namespace {

// Terraces of an open pit seen from above, on a rounded tile.
constexpr std::string_view logo = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120" viewBox="0 0 120 120">
  <rect x="4" y="4" width="112" height="112" rx="22" fill="#1f3a4d"/>
  <ellipse cx="60" cy="62" rx="46" ry="38" fill="#c58b4a"/>
  <ellipse cx="60" cy="64" rx="35" ry="28" fill="#a86d35"/>
  <ellipse cx="60" cy="66" rx="24" ry="19" fill="#8a5426"/>
  <ellipse cx="60" cy="68" rx="13" ry="10" fill="#5e3514"/>
  <path d="M22 34 L60 18 L98 34" fill="none" stroke="#e8eef2" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)svg";

}  // namespace

// The view points at a string literal, so it stays valid for the whole run and the caller frees
// nothing.
std::string_view embedded_logo_svg() { return logo; }

Result<RasterImage> rasterize_svg(std::string_view svg, double scale) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    if (!handle) {
        // The text is copied before the GError that owns it is freed.
        std::string message = error ? error->message : "the SVG document could not be read";
        if (error) g_error_free(error);
        return fail("{}", message);
    }
    gdouble width = 0, height = 0;
    // A document sized in percentages has no pixel size of its own and ends here, as does an empty
    // one.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) || width <= 0 || height <= 0) {
        g_object_unref(handle);
        return fail("the SVG document has no intrinsic size in pixels");
    }
    // Rounding up keeps a partly covered last column or row: 120 at scale 1.33 is 159.6 and gets
    // 160 pixels. The viewport below keeps 159.6, so the drawing is not stretched to fill them.
    const int w = static_cast<int>(std::ceil(width * scale));
    const int h = static_cast<int>(std::ceil(height * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0.0, 0.0, width * scale, height * scale};
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
    cairo_destroy(cr);
    g_object_unref(handle);
    if (!drawn) {
        std::string message = error ? error->message : "the SVG document could not be drawn";
        if (error) g_error_free(error);
        cairo_surface_destroy(surface);
        return fail("{}", message);
    }
    // Pending drawing must reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    RasterImage image;
    image.width = static_cast<std::uint32_t>(w);
    image.height = static_cast<std::uint32_t>(h);
    image.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Cairo keeps premultiplied ARGB in native 32-bit words.
            std::uint32_t pixel;
            // Source rows lie stride bytes apart, which cairo may make larger than w * 4, while
            // output rows are packed without gaps.
            std::memcpy(&pixel, data + y * stride + x * 4, 4);
            std::uint8_t* out = &image.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            // Shifting the word gives the channels whatever the byte order: 0xFF1F3A4D becomes 1F,
            // 3A, 4D, FF. The colours stay multiplied by alpha.
            out[0] = static_cast<std::uint8_t>(pixel >> 16);
            out[1] = static_cast<std::uint8_t>(pixel >> 8);
            out[2] = static_cast<std::uint8_t>(pixel);
            out[3] = static_cast<std::uint8_t>(pixel >> 24);
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

}  // namespace vantric::app
