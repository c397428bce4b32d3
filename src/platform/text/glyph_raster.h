// Grey-scale coverage images of glyphs (FreeType's anti-aliased rasteriser, outlines unhinted so that images
// match the shaped positions), and painting a whole layout pixel by pixel.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "common/error.h"
#include "platform/text/font_database.h"
#include "platform/text/text_layout.h"

namespace vantric::platform::text {

struct GlyphImage {
    // Offset of the image's top-left pixel from the glyph origin (x right, y down), in pixels.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;  // width × height, row by row from the top, 0..255
};

// The glyph at `size_px` pixels per em, its origin moved right by `shift_x` pixels (0 ≤ shift < 1).
[[nodiscard]] Result<GlyphImage> rasterize_glyph(FontDatabase& fonts, FaceId face, std::uint16_t glyph_id,
                                                 float size_px, float shift_x = 0);

// Images of the glyphs painted so far, by face, glyph, size and quarter-pixel shift.
class GlyphImageCache {
public:
    [[nodiscard]] Result<const GlyphImage*> get(FontDatabase& fonts, FaceId face, std::uint16_t glyph_id,
                                                float size_px, int quarter);

private:
    std::map<std::tuple<FaceId, std::uint16_t, std::uint32_t, int>, GlyphImage> images_;
};

// Calls `pixel(x, y, coverage)` for every covered pixel of every glyph, x and y as whole pixels from the
// layout's top-left corner; coverage is already scaled by the glyph colour's alpha. Pixels of overlapping
// glyphs are reported once per glyph.
[[nodiscard]] Status paint_layout(FontDatabase& fonts, const TextLayout& layout, GlyphImageCache& cache,
                                  const std::function<void(int x, int y, std::uint8_t coverage)>& pixel);

}  // namespace vantric::platform::text
