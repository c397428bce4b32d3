/*
 * Shapes lines of styled spans into positioned glyphs with HarfBuzz and hands them out as runs.
 * `set_lines` stores the text and leaves changed lines unshaped, `shape` fills in glyphs, baseline
 * and width for those, and `runs` and `width` merely read the result. `shape` therefore has to run
 * between `set_lines` and `runs`, or new lines come out without glyphs. When it fails, the lines
 * before the failing one keep their result and the next call resumes there.
 */
#include "platform/text/text_layout.h"

#include <algorithm>
#include <memory>

#include "platform/text/detail/face_handles.h"

namespace vantric::platform::text {

namespace {

// Lets a `unique_ptr` own the HarfBuzz buffer, so that the early error returns of `shape` release
// it too.
struct BufferDeleter {
    void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};

}  // namespace

TextLayout::TextLayout(float font_size, float line_height) : font_size_(font_size), line_height_(line_height) {}

void TextLayout::set_lines(std::vector<TextLine> lines) {
    std::vector<Line> next(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines are compared index by index: a line inserted at the top shifts the rest, and those
        // are shaped again unless the line formerly at their index had equal spans. Comparing
        // spans is enough because font size and line height have no setters.
        if (i < lines_.size() && lines_[i].shaped && lines_[i].spans == lines[i]) {
            next[i] = std::move(lines_[i]);
        } else {
            next[i].spans = std::move(lines[i]);
        }
    }
    lines_ = std::move(next);
}

Status TextLayout::shape(FontDatabase& fonts) {
    // One buffer serves all pieces of the call; `shape_piece` clears it before each use.
    std::unique_ptr<hb_buffer_t, BufferDeleter> buffer(hb_buffer_create());
    for (Line& line : lines_) {
        if (line.shaped) continue;
        // An earlier call that failed midway may have left glyphs here.
        line.glyphs.clear();
        float pen = 0;
        float ascent = 0;
        float descent = 0;  // positive below the baseline
        bool have_metrics = false;
        std::uint32_t span_start = 0;
        // Widens the line's ascent and descent to cover one more face. With 1000 units per em,
        // ascender 800, descender -200 and font size 64, the scale is 0.064 and the face needs
        // 51.2 above and 12.8 below the baseline.
        auto take_metrics = [&](const FaceInfo& info) {
            float scale = font_size_ / static_cast<float>(info.units_per_em);
            ascent = std::max(ascent, static_cast<float>(info.ascender) * scale);
            descent = std::max(descent, static_cast<float>(-info.descender) * scale);
            have_metrics = true;
        };
        for (const TextSpan& span : line.spans) {
            auto face_id = fonts.resolve({span.attributes.family, span.attributes.weight, span.attributes.style});
            if (!face_id) return fail(std::move(face_id.error()));
            const FaceInfo* info = fonts.face(*face_id);
            FaceHandles* handles = fonts.handles(*face_id);
            if (info == nullptr || handles == nullptr) return fail("The font face is no longer available");
            // Taken before the empty-text check, so a line holding just an empty span still gets
            // its height from that span's face.
            take_metrics(*info);
            if (span.text.empty()) continue;
            const FontQuery query{span.attributes.family, span.attributes.weight, span.attributes.style};
            // Shapes bytes [from, to) of the span's text with a face (the rest of the text gives context) and
            // appends the glyphs.
            auto shape_piece = [&](FaceId face, std::size_t from, std::size_t to, std::vector<LayoutGlyph>& out) {
                const FaceInfo* piece_info = fonts.face(face);
                FaceHandles* piece_handles = fonts.handles(face);
                take_metrics(*piece_info);
                hb_buffer_clear_contents(buffer.get());
                // HarfBuzz numbers clusters by byte offset in the whole text passed, not from
                // `from`, so glyphs of a replacement piece keep span-relative clusters like those
                // they replace.
                hb_buffer_add_utf8(buffer.get(), span.text.data(), static_cast<int>(span.text.size()),
                                   static_cast<unsigned>(from), static_cast<int>(to - from));
                // Clearing the buffer also dropped direction and script, so they are guessed
                // afresh from each piece.
                hb_buffer_guess_segment_properties(buffer.get());
                hb_shape(piece_handles->hb_font, buffer.get(), nullptr, 0);
                unsigned count = 0;
                const hb_glyph_info_t* glyph_info = hb_buffer_get_glyph_infos(buffer.get(), &count);
                const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
                float em = static_cast<float>(piece_info->units_per_em);
                for (unsigned i = 0; i < count; ++i) {
                    LayoutGlyph glyph;
                    glyph.face = face;
                    // After shaping, HarfBuzz's `codepoint` field holds the glyph index, no longer
                    // the character.
                    glyph.glyph_id = static_cast<std::uint16_t>(glyph_info[i].codepoint);
                    glyph.font_size = font_size_;
                    // Positions are taken as font units. Offsets stay in em, while the advance is
                    // scaled to layout units: 500 units of a 1000-unit em at size 64 advance by
                    // 32.
                    glyph.x_offset = static_cast<float>(positions[i].x_offset) / em;
                    glyph.y_offset = static_cast<float>(positions[i].y_offset) / em;
                    glyph.advance = static_cast<float>(positions[i].x_advance) * (font_size_ / em);
                    glyph.cluster = glyph_info[i].cluster;
                    glyph.color = span.attributes.color;
                    glyph.metadata = span.attributes.metadata;
                    out.push_back(glyph);
                }
                return hb_buffer_get_direction(buffer.get());
            };
            std::vector<LayoutGlyph> glyphs;
            hb_direction_t direction = shape_piece(*face_id, 0, span.text.size(), glyphs);
            // Replacement relies on clusters rising from glyph to glyph, so that the next glyph's
            // cluster marks where a gap ends. In right-to-left text they fall.
            if (direction == HB_DIRECTION_LTR) {
                // Characters the face lacks come from a face that has them, cluster by cluster.
                std::vector<LayoutGlyph> mended;
                for (std::size_t i = 0; i < glyphs.size();) {
                    if (glyphs[i].glyph_id != 0) {
                        mended.push_back(glyphs[i++]);
                        continue;
                    }
                    std::size_t j = i;
                    while (j < glyphs.size() && glyphs[j].glyph_id == 0) ++j;
                    // The gap's bytes run from its first glyph's cluster to the next found glyph's
                    // cluster, or to the end of the text. In "aΩb" with Ω missing, the clusters
                    // are 0, 1 and 3, and the gap is bytes 1 to 3.
                    std::size_t from = glyphs[i].cluster;
                    std::size_t to = j < glyphs.size() ? glyphs[j].cluster : span.text.size();
                    auto character = static_cast<unsigned char>(span.text[from]);
                    char32_t code = character;
                    // Decodes the gap's first character, which alone picks the replacement face. Ω
                    // is CE A9: 0xCE & 0x1F = 0x0E, then 0x0E << 6 | 0x29 = 0x3A9. The loop's
                    // bounds check covers a sequence cut off by the end of the text.
                    int extra = character >= 0xF0 ? 3 : character >= 0xE0 ? 2 : character >= 0xC0 ? 1 : 0;
                    code &= extra == 3 ? 0x07u : extra == 2 ? 0x0Fu : extra == 1 ? 0x1Fu : 0x7Fu;
                    for (int k = 1; k <= extra && from + static_cast<std::size_t>(k) < span.text.size(); ++k) {
                        code = code << 6 | (static_cast<unsigned char>(span.text[from + static_cast<std::size_t>(k)]) & 0x3Fu);
                    }
                    // The range is empty when a missing glyph shares its cluster with the found
                    // glyph after it; there is then no separate text to shape again, and the
                    // original glyphs stay.
                    std::optional<FaceId> other = to > from ? fonts.fallback(code, query, *face_id) : std::nullopt;
                    if (other) {
                        shape_piece(*other, from, to, mended);
                    } else {
                        // Without a replacement the glyphs with id 0 stay, so the missing text
                        // still takes up its advance.
                        mended.insert(mended.end(), glyphs.begin() + static_cast<std::ptrdiff_t>(i),
                                      glyphs.begin() + static_cast<std::ptrdiff_t>(j));
                    }
                    i = j;
                }
                glyphs = std::move(mended);
            }
            // Pen positions are given out last, because replaced glyphs bring their own advances.
            // Clusters turn from span-relative into line-relative: after a first span "Pit " each
            // one grows by 4.
            for (LayoutGlyph& glyph : glyphs) {
                glyph.x = pen;
                glyph.cluster += span_start;
                pen += glyph.advance;
                line.glyphs.push_back(glyph);
            }
            span_start += static_cast<std::uint32_t>(span.text.size());
        }
        if (!have_metrics) {
            // A line without spans takes the default face's metrics so that its box matches its neighbours.
            auto face_id = fonts.resolve({});
            if (!face_id) return fail(std::move(face_id.error()));
            if (const FaceInfo* info = fonts.face(*face_id)) take_metrics(*info);
        }
        // Halves the space left over around the ascent-to-descent box: with line height 70.4,
        // ascent 51.2 and descent 12.8 the baseline is at 3.2 + 51.2 = 54.4. A box taller than the
        // line makes the half negative and overhangs equally at both edges.
        line.baseline = (line_height_ - (ascent + descent)) / 2 + ascent;
        line.width = pen;
        // Set last, so that a line left by an error return is shaped again next time.
        line.shaped = true;
    }
    return {};
}

std::vector<LayoutRun> TextLayout::runs() const {
    std::vector<LayoutRun> out;
    out.reserve(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        float top = static_cast<float>(i) * line_height_;
        // The run's glyphs are a view into the line's own vector, not a copy.
        out.push_back({i, top, top + line.baseline, line.width, line.glyphs});
    }
    return out;
}

float TextLayout::width() const {
    float widest = 0;
    // Lines not shaped yet count as 0 wide.
    for (const Line& line : lines_) widest = std::max(widest, line.width);
    return widest;
}

}  // namespace vantric::platform::text
