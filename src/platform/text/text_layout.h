// Lines of styled text shaped into positioned glyphs (HarfBuzz), without wrapping.
//
// Layout coordinates run X to the right and Y down from the top-left corner of the first line box, in the
// units of the font size (pixels for a pixel size). Each line box is `line_height` tall; the baseline sits so
// that the font's ascender-to-descender box is centred in it.
//
//     TextLayout layout(64.0f, 70.4f);
//     layout.set_lines({{{"Pit A", attributes}}});
//     layout.shape(fonts);
//     for (const LayoutRun& run : layout.runs()) ...
//
// Each span is shaped with the face its attributes resolve to; characters that face lacks are shaped with a
// face that has them (`FontDatabase::fallback`), cluster by cluster, in left-to-right text. Spans follow one
// another in their given order (no reordering of mixed directions).
//
// `set_lines` keeps the shaped result of every line whose spans did not change and drops the rest, so a
// layout can be refilled cheaply.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/text/font_database.h"

namespace vantric::platform::text {

struct SpanAttributes {
    FontFamily family;
    std::uint16_t weight = 400;
    FontStyle style = FontStyle::normal;
    std::uint32_t color = 0xFF000000;  // packed A << 24 | R << 16 | G << 8 | B, carried through untouched
    std::uint64_t metadata = 0;         // carried through to every glyph of the span
    bool operator==(const SpanAttributes&) const = default;
};

struct TextSpan {
    std::string text;  // UTF-8; invalid bytes shape as replacement characters
    SpanAttributes attributes;
    bool operator==(const TextSpan&) const = default;
};

using TextLine = std::vector<TextSpan>;

struct LayoutGlyph {
    FaceId face;
    std::uint16_t glyph_id = 0;
    float font_size = 0;
    float x = 0;  // pen position from the line's left edge
    float y = 0;  // from the baseline, down
    float x_offset = 0;  // shaping offset in em, to the right
    float y_offset = 0;  // shaping offset in em, up
    float advance = 0;   // in layout units
    std::uint32_t cluster = 0;  // byte offset of the glyph's cluster in the line's text
    std::uint32_t color = 0;
    std::uint64_t metadata = 0;
};

struct LayoutRun {
    std::size_t line_index = 0;
    float line_top = 0;
    float line_y = 0;  // baseline
    float line_width = 0;
    std::span<const LayoutGlyph> glyphs;
};

class TextLayout {
public:
    TextLayout(float font_size, float line_height);

    float font_size() const { return font_size_; }
    float line_height() const { return line_height_; }

    void set_lines(std::vector<TextLine> lines);
    // Shapes every line not shaped yet. A face that cannot shape is an error; missing glyphs are not.
    [[nodiscard]] Status shape(FontDatabase& fonts);

    // One run per line, in line order (empty lines give runs without glyphs). Valid until the next change.
    std::vector<LayoutRun> runs() const;
    // The widest line's width (0 for no lines).
    float width() const;
    // Lines × line height.
    float height() const { return static_cast<float>(lines_.size()) * line_height_; }

private:
    struct Line {
        TextLine spans;
        bool shaped = false;
        float baseline = 0;  // from the line's top
        float width = 0;
        std::vector<LayoutGlyph> glyphs;
    };
    float font_size_;
    float line_height_;
    std::vector<Line> lines_;
};

}  // namespace vantric::platform::text
