/*
 * Turns glyph outlines into 8-bit coverage images with FreeType and paints a shaped layout through
 * a per-pixel callback. `paint_layout` splits each glyph's x position into a whole pixel and a
 * quarter-pixel step, asks the cache for the matching image, and the cache rasterises on a miss.
 * Rasterising changes the size and the glyph slot of the FT_Face held by the font database, so its
 * steps must run in order: set size, load, shift, render, copy out.
 */
#include "platform/text/glyph_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <bit>
#include <cmath>
#include <cstring>

#include "platform/text/detail/face_handles.h"

namespace vantric::platform::text {

Result<GlyphImage> rasterize_glyph(FontDatabase& fonts, FaceId face, std::uint16_t glyph_id, float size_px,
                                   float shift_x) {
    FaceHandles* handles = fonts.handles(face);
    if (handles == nullptr) return fail("The font face is no longer available");
    // Written as `!(size_px > 0)` so that NaN is refused along with zero and negative sizes.
    if (!(size_px > 0) || !std::isfinite(size_px) || size_px > 4096) {
        return fail("A glyph cannot be drawn at {} pixels", size_px);
    }
    FT_Face ft = handles->ft_face;
    if (glyph_id >= ft->num_glyphs) return fail("Glyph {} is not in the font, which has {} glyphs", glyph_id, ft->num_glyphs);
    // FreeType takes sizes in 1/64 point, and at 72 dpi a point is a pixel: 12.5 px becomes 800.
    // The zero width means "same as the height".
    FT_Error error = FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::lround(size_px * 64)), 72, 72);
    if (error != 0) return fail("Could not set the font size {}: {}", size_px, freetype_error_text(error));
    error = FT_Load_Glyph(ft, glyph_id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    if (error != 0) return fail("Could not load glyph {}: {}", glyph_id, freetype_error_text(error));
    if (ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return fail("Glyph {} has no outline", glyph_id);
    GlyphImage image;
    // A blank glyph such as the space is a success with a 0 × 0 image, not an error.
    if (ft->glyph->outline.n_points == 0) return image;
    // The shift is in 1/64 pixel (0.25 px is 16) and has to come before rendering, which replaces
    // the slot's outline with a bitmap.
    FT_Outline_Translate(&ft->glyph->outline, static_cast<FT_Pos>(std::lround(shift_x * 64)), 0);
    error = FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL);
    if (error != 0) return fail("Could not draw glyph {}: {}", glyph_id, freetype_error_text(error));
    const FT_Bitmap& bitmap = ft->glyph->bitmap;
    image.left = ft->glyph->bitmap_left;
    // FreeType measures the top row upwards from the baseline, the image downwards: a `bitmap_top`
    // of 10 gives -10.
    image.top = -ft->glyph->bitmap_top;
    image.width = static_cast<int>(bitmap.width);
    image.height = static_cast<int>(bitmap.rows);
    image.coverage.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    for (int row = 0; row < image.height; ++row) {
        // Rows are copied one by one because `pitch`, the byte step between rows, can differ from
        // the width; the image is stored without padding.
        const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        std::memcpy(image.coverage.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width),
                    source, static_cast<std::size_t>(image.width));
    }
    return image;
}

Result<const GlyphImage*> GlyphImageCache::get(FontDatabase& fonts, FaceId face, std::uint16_t glyph_id, float size_px,
                                               int quarter) {
    // The size takes part by its exact bits, so two sizes share an image only when the floats are
    // identical.
    auto key = std::make_tuple(face, glyph_id, std::bit_cast<std::uint32_t>(size_px), quarter);
    // Map nodes do not move on insertion, so pointers handed out earlier stay valid while the
    // cache grows.
    if (auto it = images_.find(key); it != images_.end()) return &it->second;
    auto image = rasterize_glyph(fonts, face, glyph_id, size_px, static_cast<float>(quarter) / 4);
    // Failures are not stored; the next request for the same glyph tries again.
    if (!image) return fail(std::move(image.error()));
    return &images_.emplace(key, std::move(*image)).first->second;
}

// Stops at the first glyph without an image and returns its error; pixels reported up to then stay
// reported.
Status paint_layout(FontDatabase& fonts, const TextLayout& layout, GlyphImageCache& cache,
                    const std::function<void(int x, int y, std::uint8_t coverage)>& pixel) {
    for (const LayoutRun& run : layout.runs()) {
        for (const LayoutGlyph& glyph : run.glyphs) {
            // Shaping offsets are in em, hence the factor. The vertical one points up while the
            // layout's y points down, so it is subtracted.
            double origin_x = glyph.x + glyph.x_offset * glyph.font_size;
            double origin_y = run.line_y + glyph.y - glyph.y_offset * glyph.font_size;
            // 10.6 splits into pixel 10 and quarter 2 (0.6 × 4 = 2.4, floored). `floor` keeps the
            // fraction positive left of the origin too: -0.3 gives pixel -1 and quarter 2.
            double whole_x = std::floor(origin_x);
            int quarter = static_cast<int>(std::floor((origin_x - whole_x) * 4));
            // For a tiny negative x the fraction rounds to exactly 1.0, which would give quarter
            // 4.
            if (quarter > 3) quarter = 3;
            auto image = cache.get(fonts, glyph.face, glyph.glyph_id, glyph.font_size, quarter);
            if (!image) return fail(std::move(image.error()));
            const GlyphImage& g = **image;
            unsigned alpha = glyph.color >> 24;
            int base_x = static_cast<int>(whole_x) + g.left;
            // Vertically the baseline snaps to a whole pixel; only x has sub-pixel steps.
            int base_y = static_cast<int>(std::lround(origin_y)) + g.top;
            for (int row = 0; row < g.height; ++row) {
                for (int col = 0; col < g.width; ++col) {
                    unsigned value = g.coverage[static_cast<std::size_t>(row * g.width + col)];
                    // Adding 127 rounds the division to nearest: coverage 200 at alpha 128 gives
                    // 25727 / 255 = 100, and 255 at alpha 255 stays 255.
                    value = (value * alpha + 127) / 255;
                    if (value != 0) pixel(base_x + col, base_y + row, static_cast<std::uint8_t>(value));
                }
            }
        }
    }
    return {};
}

}  // namespace vantric::platform::text
