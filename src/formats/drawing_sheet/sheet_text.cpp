/*
 * Shapes texts with the context's fonts and blends their glyphs into the sheet. Measuring and
 * drawing both go through shape_sheet_text, so a text drawn at a size takes the width that was
 * measured for it.
 */
#include "formats/drawing_sheet/sheet_text.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "formats/drawing_sheet/sheet_painter.h"

namespace vantric::formats::drawing_sheet {

namespace text = platform::text;

Result<std::unique_ptr<SheetTextContext>> create_sheet_text_context() {
    auto context = std::make_unique<SheetTextContext>();
    VANTRIC_TRY(context->fonts.add_font_data(text::embedded_open_sans_regular()));
    context->fonts.use_system_fonts(true);
    return context;
}

Result<text::TextLayout> shape_sheet_text(SheetTextContext& context, std::string_view content, double size) {
    const auto px = static_cast<float>(std::max(size, 1.0));
    text::TextLayout layout(px, 1.25f * px);
    text::SpanAttributes attributes;
    attributes.family = text::FontFamily::sans_serif();
    std::vector<text::TextLine> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = content.find('\n', start);
        // Empty lines are kept: "a\n" gives two lines. On the last line end is npos, and substr
        // cuts the oversized length to what is left.
        lines.push_back({text::TextSpan{std::string(content.substr(start, end - start)), attributes}});
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    layout.set_lines(std::move(lines));
    VANTRIC_TRY(layout.shape(context.fonts));
    return layout;
}

Result<double> measure_sheet_text(SheetTextContext& context, std::string_view content, double size) {
    if (content.empty()) return 0.0;
    const auto layout = VANTRIC_TRY(shape_sheet_text(context, content, size));
    return static_cast<double>(layout.width());
}

Status draw_sheet_text(SheetTextContext& context, SheetImage& image, std::string_view content, TextAlign align,
                       Rgb colour, double x, double y, double size) {
    if (content.empty()) return {};
    // The widest line decides the shift, so a text of several lines moves as one block.
    const double width = VANTRIC_TRY(measure_sheet_text(context, content, size));
    if (align == TextAlign::Centre) x -= width / 2;
    else if (align == TextAlign::Right) x -= width;
    const auto layout = VANTRIC_TRY(shape_sheet_text(context, content, size));
    return text::paint_layout(context.fonts, layout, context.glyphs, [&](int ox, int oy, std::uint8_t value) {
        // Rounded after the glyph offset is added, so each glyph pixel lands on one whole sheet
        // pixel; those off the sheet are dropped by the blend.
        blend_sheet_pixel(image, static_cast<std::int64_t>(std::round(x + ox)),
                          static_cast<std::int64_t>(std::round(y + oy)), colour, value / 255.0);
    });
}

}  // namespace vantric::formats::drawing_sheet
