// The text of a drawing sheet: one-line layouts at a size in pixels, measured and blended into the sheet image.
// The sheet asks for the sans-serif family at normal weight; the system's fonts and the embedded Open Sans
// Regular answer it.
//
// A context belongs to one sheet and one thread; concurrent exports each make their own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/error.h"
#include "platform/text/font_database.h"
#include "platform/text/glyph_raster.h"
#include "platform/text/text_layout.h"

namespace vantric::formats::drawing_sheet {

struct SheetImage;

struct SheetTextContext {
    platform::text::FontDatabase fonts;
    platform::text::GlyphImageCache glyphs;
};

using Rgb = std::array<std::uint8_t, 3>;
enum class TextAlign : std::uint8_t { Left = 0, Centre = 1, Right = 2 };

// The fonts with the embedded face added and the system's fonts on.
Result<std::unique_ptr<SheetTextContext>> create_sheet_text_context();

// `text` laid out at max(size, 1) pixels with lines 1.25 × that high, every line shaped; nothing wraps.
Result<platform::text::TextLayout> shape_sheet_text(SheetTextContext& context, std::string_view text, double size);

// The width in pixels of the widest line; 0 for an empty text.
Result<double> measure_sheet_text(SheetTextContext& context, std::string_view text, double size);

// Blends the text into the image with the top of its line box at y and its left edge, centre or right edge at x.
// An empty text draws nothing.
Status draw_sheet_text(SheetTextContext& context, SheetImage& image, std::string_view text, TextAlign align,
                       Rgb colour, double x, double y, double size);

}  // namespace vantric::formats::drawing_sheet
