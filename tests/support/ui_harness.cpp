/*
 * Drives the toolkit frame by frame on an artificial clock and reads the drawn result back from
 * its draw lists. The input methods only queue events; frame() hands them to the context, runs the
 * builder and points last_ at the result. Everything that reads text or boxes works on last_, so a
 * frame has to run first, and a queued event shows no effect until the next one. texts() is the
 * base of the text queries: it turns glyph quads back into characters through their place in the
 * font atlas and joins neighbours into runs.
 */
#include "support/ui_harness.h"

#include <imgui.h>

#include <cmath>
#include <map>
#include <tuple>

#include "common/utf8.h"

namespace vantric::testing {
namespace {

namespace tk = ui::toolkit;

// Both pointers refer into the font atlas and own nothing. texts() builds its table anew on each
// call, so they need not outlast one reading of the frame.
struct GlyphInfo {
    const ImFont* font = nullptr;
    const ImFontGlyph* glyph = nullptr;
};

// Glyphs of the atlas by their texture rectangle (quantised), the key that ties a drawn quad to its character.
using GlyphKey = std::tuple<long, long, long, long>;

// Scales by 2^20 and rounds, so that texture coordinates compare as integers: 0.25 becomes 262144.
// Drawn quads and atlas glyphs must both go through here, or their keys would not meet.
long quantise(float uv) { return std::lround(uv * 1048576.0f); }

// Maps every visible glyph of every font by its rectangle. If two glyphs share a rectangle,
// emplace keeps the first, so the quad reads as that one.
std::map<GlyphKey, GlyphInfo> glyph_table() {
    std::map<GlyphKey, GlyphInfo> table;
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (const ImFont* font : atlas->Fonts) {
        for (const ImFontGlyph& g : font->Glyphs) {
            // A blank has no quad to look up; texts() restores spaces from the gaps instead.
            if (!g.Visible) continue;
            table.emplace(GlyphKey{quantise(g.U0), quantise(g.V0), quantise(g.U1), quantise(g.V1)}, GlyphInfo{font, &g});
        }
    }
    return table;
}

// Code points of a UTF-8 text.
std::vector<unsigned int> code_points(std::string_view text) {
    std::vector<unsigned int> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        unsigned int cp = c;
        std::size_t n = 1;
        // The lead byte gives the length and the top bits. For the bytes C3 A9, C3 & 1F is 3, and
        // (3 << 6) | 29 gives E9, one code point from two bytes.
        if (c >= 0xF0) { cp = c & 0x07; n = 4; }
        else if (c >= 0xE0) { cp = c & 0x0F; n = 3; }
        else if (c >= 0xC0) { cp = c & 0x1F; n = 2; }
        // A sequence cut off by the end of the text stops here without reading past it; i then
        // steps beyond the end and the loop finishes.
        for (std::size_t k = 1; k < n && i + k < text.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// The smallest rectangle around both. Callers start from a real rectangle or vertex, since
// starting from an empty one at the origin would stretch the result to (0, 0).
tk::Rect merge(const tk::Rect& a, const tk::Rect& b) {
    return tk::Rect::from_min_max({std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)},
                                  {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y)});
}

}  // namespace

UiHarness::UiHarness(tk::Vec2 screen_size, float pixels_per_point)
    : queue_(pixels_per_point), screen_size_(screen_size) {}

// The body is moved into the returned closure, so the builder can be kept and run for many frames.
UiHarness::Builder UiHarness::in_host_window(float width, Builder body) {
    return [width, body = std::move(body)](tk::Region& root) {
        tk::AreaSpec spec;
        spec.id = tk::make_id("test_host_window");
        spec.fixed_pos = tk::Vec2{0.0f, 0.0f};
        // The two margins of 8 are taken off first: width 300 on a screen 800 high gives 284 by
        // 784. The height is read on each run, so a later set_screen_size takes effect.
        spec.fixed_size = tk::Vec2{width - 16.0f, root.context().screen_size().y - 16.0f};
        spec.frame.inner_margin = tk::Margin::same(8.0f);
        spec.frame.fill = root.style().visuals.panel_fill;
        root.area(spec, body);
    };
}

// The result is referred to, not copied, both in last_ and in the returned reference.
const tk::FrameResult& UiHarness::frame(const Builder& build) {
    context_.begin_frame(queue_.take(screen_size_, time_));
    build(context_.root());
    last_ = &context_.end_frame();
    // Advanced after the frame, so the first one runs at time 0 and the second at 1/60 s, whatever
    // the real clock says.
    time_ += 1.0 / 60.0;
    return *last_;
}

// Runs at least one frame if max_frames is positive. A return value equal to max_frames does not
// tell whether the last frame still wanted a repaint.
int UiHarness::settle(const Builder& build, int max_frames) {
    int n = 0;
    while (n < max_frames) {
        const auto& result = frame(build);
        ++n;
        // Only a delay of zero asks for another frame at once. No delay, or a positive one such as
        // a timed repaint, counts as settled.
        if (!result.repaint_delay || result.repaint_delay->count() > 0) break;
    }
    return n;
}

void UiHarness::move_pointer(tk::Vec2 position) { queue_.push(tk::InputEvent::pointer_moved(position)); }
void UiHarness::pointer_gone() { queue_.push(tk::InputEvent::pointer_gone()); }
// The event carries no position, so the pointer has to be moved first, as click() does.
void UiHarness::press(tk::PointerButton button) { queue_.push(tk::InputEvent::button_event(button, true)); }
void UiHarness::release(tk::PointerButton button) { queue_.push(tk::InputEvent::button_event(button, false)); }
void UiHarness::wheel(float lines_y) { queue_.push(tk::InputEvent::wheel({0.0f, lines_y})); }

void UiHarness::key(tk::Key key, bool pressed, bool repeat, tk::Modifiers modifiers) {
    queue_.push(tk::InputEvent::key_event(key, pressed, repeat, modifiers));
}

// Only the press carries the repeat flag; the release is queued right behind it, and both land in
// the same frame.
void UiHarness::tap_key(tk::Key k, tk::Modifiers modifiers, bool repeat) {
    key(k, true, repeat, modifiers);
    key(k, false, false, modifiers);
}

void UiHarness::type(std::string text) {
    queue_.push(tk::InputEvent::text_input(std::move(text)));
}

// Goes in as a window event rather than a toolkit event. The four flags are filled by position, so
// their order matters.
void UiHarness::set_modifiers(tk::Modifiers modifiers) {
    const platform::window::WindowEvent event{platform::window::WindowEvent::ModifiersChanged{
        {modifiers.shift, modifiers.ctrl, modifiers.alt, modifiers.super}}};
    queue_.push(event, nullptr);
}

// Uses three frames with one event each, so the toolkit sees the hover, the press and the release
// apart. Afterwards last_ is the release frame and the pointer is still at the position.
void UiHarness::click(tk::Vec2 position, const Builder& build, tk::PointerButton button) {
    move_pointer(position);
    frame(build);
    press(button);
    frame(build);
    release(button);
    frame(build);
}

void UiHarness::move_pointer_around(tk::Vec2 position, int frames, const Builder& build) {
    for (int i = 0; i < frames; ++i) {
        // The offset runs from 0 to 6 and falls back to 0: from x = 100 the pointer visits 100 to
        // 106, then 100 again, so neighbouring frames differ.
        move_pointer({position.x + static_cast<float>(i % 7), position.y});
        frame(build);
    }
}

bool UiHarness::click_text(std::string_view text, const Builder& build, tk::PointerButton button) {
    // The rectangle comes from the last frame drawn. If the text is missing, no event is queued
    // and no frame runs.
    const auto rect = find_text(text);
    if (!rect) return false;
    click(*rect, build, button);
    return true;
}

void UiHarness::press_key(tk::Key k, const Builder& build, tk::Modifiers modifiers) {
    tap_key(k, modifiers);
    frame(build);
}

std::vector<TextRun> UiHarness::texts() const {
    std::vector<TextRun> runs;
    if (!last_) return runs;
    // glyph_table() reads the atlas through ImGui::GetIO(), which uses the current context, so
    // this harness's own must be set first.
    ImGui::SetCurrentContext(context_.imgui());
    const auto table = glyph_table();
    const ImTextureID font_texture = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tk::kFontTexture));
    for (std::size_t list_index = 0; list_index < last_->draw_lists.size(); ++list_index) {
        const ImDrawList* list = last_->draw_lists[list_index];
        // Starting without a run in each list keeps the text of two draw lists from being joined.
        TextRun* run = nullptr;
        // expected_x is where the next glyph's origin falls if the text goes on without a gap;
        // space is the blank width at the last glyph's scale.
        float expected_x = 0.0f, line_top = 0.0f, space = 0.0f;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback || cmd.TextureId != font_texture) {
                run = nullptr;
                continue;
            }
            const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
            const ImDrawVert* vtx = list->VtxBuffer.Data + cmd.VtxOffset;
            for (unsigned i = 0; i + 6 <= cmd.ElemCount;) {
                const unsigned a = idx[i];
                // A glyph is two triangles over four consecutive vertices: with a = 8 the indices
                // read 8 9 10 8 10 11.
                const bool quad = idx[i + 1] == a + 1 && idx[i + 2] == a + 2 && idx[i + 3] == a && idx[i + 4] == a + 2 &&
                                  idx[i + 5] == a + 3;
                if (!quad) {
                    // Steps by one index, not three, so a quad is found at whatever offset it
                    // follows other shapes.
                    ++i;
                    continue;
                }
                const ImDrawVert& v0 = vtx[a];
                const ImDrawVert& v2 = vtx[a + 2];
                const auto found = table.find({quantise(v0.uv.x), quantise(v0.uv.y), quantise(v2.uv.x), quantise(v2.uv.y)});
                // Quads that match no glyph, such as filled rectangles, are passed over without
                // ending the run.
                if (found == table.end()) {
                    i += 6;
                    continue;
                }
                const ImFontGlyph& g = *found->second.glyph;
                const float span = g.X1 - g.X0;
                // Drawn size over atlas size: a glyph 8 wide drawn 4 wide has scale 0.5. A glyph
                // without width is measured by its height.
                const float scale = span > 0.0f ? (v2.pos.x - v0.pos.x) / span : (v2.pos.y - v0.pos.y) / std::max(g.Y1 - g.Y0, 1e-6f);
                // Takes the glyph's own offset back out, giving the pen position and the line's
                // top. Letters of different heights thereby share one top and stay on one line.
                const float origin = v0.pos.x - g.X0 * scale;
                const float top = v0.pos.y - g.Y0 * scale;
                const ImFontGlyph* blank = found->second.font->FindGlyphNoFallback(' ');
                const float space_here = blank ? blank->AdvanceX * scale : 4.0f * scale;
                bool joined = false;
                if (run && std::abs(top - line_top) < 0.5f) {
                    const float gap = origin - expected_x;
                    if (std::abs(gap) < 0.5f) {
                        joined = true;
                    } else if (gap > 0.0f && gap < space * 8.0f) {
                        // With a space of 4, a gap of 9 is 2.25 blanks and restores two. A gap of
                        // 32 or more, or a step back of half a point or more, starts a new run.
                        const int spaces = std::max(1, static_cast<int>(std::lround(gap / std::max(space, 0.01f))));
                        for (int s = 0; s < spaces; ++s) {
                            run->text += ' ';
                            const float x = expected_x + space * static_cast<float>(s);
                            // Restored blanks get rectangles too, because find_text() uses a
                            // character's index in the text as its index in char_rects.
                            run->char_rects.push_back(tk::Rect::from_min_max({x, run->rect.min.y}, {x + space, run->rect.max.y}));
                        }
                        joined = true;
                    }
                }
                const tk::Rect rect = tk::Rect::from_min_max({v0.pos.x, v0.pos.y}, {v2.pos.x, v2.pos.y});
                if (!joined) {
                    runs.push_back({});
                    // push_back may have moved the earlier runs, so the pointer is taken afresh.
                    run = &runs.back();
                    run->rect = rect;
                    // Red sits in the lowest byte and alpha in the highest. The run keeps the
                    // colour of its first glyph; a later change of colour does not split it.
                    const ImU32 c = v0.col;
                    run->color = {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                                  static_cast<std::uint8_t>((c >> 16) & 0xFF), static_cast<std::uint8_t>(c >> 24)};
                    run->draw_list = list_index;
                    line_top = top;
                }
                append_utf8(run->text, g.Codepoint);
                run->char_rects.push_back(rect);
                run->rect = merge(run->rect, rect);
                expected_x = origin + g.AdvanceX * scale;
                space = space_here;
                i += 6;
            }
        }
    }
    return runs;
}

// Returns the whole run that contains the text, not just the matching part. An empty text matches
// the first run, unlike in find_text().
std::optional<TextRun> UiHarness::find_run(std::string_view text) const {
    for (const TextRun& run : texts())
        if (run.text.find(text) != std::string::npos) return run;
    return std::nullopt;
}

std::optional<tk::Rect> UiHarness::find_text(std::string_view text) const {
    // Matching goes by code points, because char_rects has one entry for each; byte offsets would
    // drift after the first non-ASCII character.
    const auto needle = code_points(text);
    if (needle.empty()) return std::nullopt;
    const std::vector<TextRun> runs = texts();
    // Whole runs are tried first, so a button "Save" is found even when "Save Changes" was drawn
    // before it.
    for (const TextRun& run : runs)
        if (run.text == text) return run.rect;
    for (const TextRun& run : runs) {
        const auto chars = code_points(run.text);
        // Written as a sum because chars.size() - needle.size() would wrap around for a run
        // shorter than the text.
        for (std::size_t start = 0; start + needle.size() <= chars.size(); ++start) {
            if (!std::equal(needle.begin(), needle.end(), chars.begin() + static_cast<std::ptrdiff_t>(start))) continue;
            tk::Rect rect = run.char_rects[start];
            for (std::size_t k = 1; k < needle.size(); ++k) rect = merge(rect, run.char_rects[start + k]);
            return rect;
        }
    }
    return std::nullopt;
}

// Blanks are dropped on both sides since a wrap swallows one: "Save all" above "changes" and the
// text "Save all changes" both contain "Saveallchanges".
bool UiHarness::has_wrapped_text(std::string_view text) const {
    const auto without_spaces = [](std::string_view s) {
        std::string out;
        for (const char c : s)
            if (c != ' ' && c != '\n') out += c;
        return out;
    };
    std::string all;
    for (const TextRun& run : texts()) all += without_spaces(run.text);
    return all.find(without_spaces(text)) != std::string::npos;
}

std::optional<tk::Rect> UiHarness::drawn_box(std::string_view text) const {
    const auto run = find_run(text);
    if (!run || !last_) return std::nullopt;
    const ImDrawList* list = last_->draw_lists[run->draw_list];
    if (list->VtxBuffer.Size == 0) return std::nullopt;
    tk::Rect box = tk::Rect::from_min_max({list->VtxBuffer[0].pos.x, list->VtxBuffer[0].pos.y},
                                          {list->VtxBuffer[0].pos.x, list->VtxBuffer[0].pos.y});
    for (const ImDrawVert& v : list->VtxBuffer) box = merge(box, tk::Rect::from_min_max({v.pos.x, v.pos.y}, {v.pos.x, v.pos.y}));
    return box;
}

std::map<std::uint32_t, tk::Rect> UiHarness::colour_boxes() const {
    std::map<std::uint32_t, tk::Rect> boxes;
    if (!last_) return boxes;
    for (const ImDrawList* list : last_->draw_lists)
        for (const ImDrawVert& v : list->VtxBuffer) {
            const tk::Rect at = tk::Rect::from_min_max({v.pos.x, v.pos.y}, {v.pos.x, v.pos.y});
            // The first vertex of a colour opens its box as a single point, and later ones widen
            // it. The key is the full packed value, so the same colour at another alpha is a
            // separate entry.
            const auto [it, fresh] = boxes.emplace(v.col, at);
            if (!fresh) it->second = merge(it->second, at);
        }
    return boxes;
}

std::string UiHarness::all_text() const {
    std::string out;
    for (const TextRun& run : texts()) {
        out += run.text;
        out += '\n';
    }
    return out;
}

}  // namespace vantric::testing
