// A headless interface for tests: a toolkit context with no renderer, synthetic input queued for the next
// frame, and the frame's draw lists read back as text runs (every glyph quad of the font atlas, joined into
// words and lines), so that a test can find a text, read its rectangle and click it.
//
//     UiHarness ui;
//     ui.settle(build);                          // a few frames, until auto-sized windows have their size
//     ASSERT_TRUE(ui.has_text("Save Changes"));
//     ui.click(*ui.find_text("Save Changes"), build);   // press in one frame, release in the next
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit/context.h"
#include "ui/toolkit/input.h"
#include "ui/toolkit/region.h"
#include "ui/toolkit/types.h"

namespace vantric::testing {

// One line of text as drawn: its characters (spaces restored from the gaps between glyphs), each with its
// rectangle in points.
struct TextRun {
    std::string text;
    ui::toolkit::Rect rect;
    ui::toolkit::Color32 color;
    std::size_t draw_list = 0;  // index in the frame's draw lists, back to front
    std::vector<ui::toolkit::Rect> char_rects;  // one per character (code point) of text
};

class UiHarness {
public:
    using Builder = std::function<void(ui::toolkit::Region&)>;

    explicit UiHarness(ui::toolkit::Vec2 screen_size = {1280.0f, 800.0f}, float pixels_per_point = 1.0f);

    // A builder that runs `body` in a host window at the screen's top-left corner, `width` points wide and as
    // high as the screen, with margins of 8 points: the room a panel gives its rows.
    static Builder in_host_window(float width, Builder body);

    ui::toolkit::Context& context() { return context_; }
    ui::toolkit::Vec2 screen_size() const { return screen_size_; }
    void set_screen_size(ui::toolkit::Vec2 size) { screen_size_ = size; }

    // Runs one frame with the queued input; time advances by 1/60 s a frame.
    const ui::toolkit::FrameResult& frame(const Builder& build);
    // Runs frames until the interface asks for no immediate repaint (at most max_frames); returns how many ran.
    int settle(const Builder& build, int max_frames = 6);

    // ---- input for the next frame ----
    void move_pointer(ui::toolkit::Vec2 position);
    void pointer_gone();
    void press(ui::toolkit::PointerButton button = ui::toolkit::PointerButton::Primary);
    void release(ui::toolkit::PointerButton button = ui::toolkit::PointerButton::Primary);
    void wheel(float lines_y);
    void key(ui::toolkit::Key key, bool pressed, bool repeat = false, ui::toolkit::Modifiers modifiers = {});
    // A press and release in the same frame.
    void tap_key(ui::toolkit::Key key, ui::toolkit::Modifiers modifiers = {}, bool repeat = false);
    void type(std::string text);
    void set_modifiers(ui::toolkit::Modifiers modifiers);
    // A window event (physical pixels) as the program's event handling passes it, with the toolkit's answer.
    ui::toolkit::EventAnswer window_event(const platform::window::WindowEvent& event) { return queue_.push(event, &context_); }

    // ---- clicks over frames ----
    // Moves there and settles (hover), presses in one frame, releases in the next.
    void click(ui::toolkit::Vec2 position, const Builder& build,
               ui::toolkit::PointerButton button = ui::toolkit::PointerButton::Primary);
    void click(const ui::toolkit::Rect& rect, const Builder& build,
               ui::toolkit::PointerButton button = ui::toolkit::PointerButton::Primary) {
        click(rect.center(), build, button);
    }
    // Finds the text in the last frame and clicks its centre; false when it is not drawn.
    bool click_text(std::string_view text, const Builder& build,
                    ui::toolkit::PointerButton button = ui::toolkit::PointerButton::Primary);
    // Runs `frames` frames with the pointer moving back and forth a few points to the right of `position`, as
    // a pointer on its way across a window does: each frame sees a new position.
    void move_pointer_around(ui::toolkit::Vec2 position, int frames, const Builder& build);
    // A key press (and release) within one frame, run now.
    void press_key(ui::toolkit::Key key, const Builder& build, ui::toolkit::Modifiers modifiers = {});

    // ---- the last frame's draw lists ----
    const ui::toolkit::FrameResult& last_frame() const { return *last_; }
    std::vector<TextRun> texts() const;
    // The rectangle of the text drawn as a line of its own, else of its first drawn occurrence within a line.
    std::optional<ui::toolkit::Rect> find_text(std::string_view text) const;
    std::optional<TextRun> find_run(std::string_view text) const;
    bool has_text(std::string_view text) const { return find_text(text).has_value(); }
    // A text that may be wrapped over several lines: the lines are read in drawing order, spaces ignored.
    bool has_wrapped_text(std::string_view text) const;
    // Everything drawn by the draw list that holds the text (a window's frame covers the whole window).
    std::optional<ui::toolkit::Rect> drawn_box(std::string_view text) const;
    std::size_t draw_list_count() const { return last_ ? last_->draw_lists.size() : 0; }
    // The box of the vertices drawn in each colour (packed as the toolkit packs it). Anti-aliasing fringes carry
    // the colour at alpha 0 and so have boxes of their own.
    std::map<std::uint32_t, ui::toolkit::Rect> colour_boxes() const;
    // Every line drawn, joined by new lines, for failure messages.
    std::string all_text() const;

private:
    ui::toolkit::Context context_;
    ui::toolkit::InputQueue queue_;
    ui::toolkit::Vec2 screen_size_;
    double time_ = 0.0;
    const ui::toolkit::FrameResult* last_ = nullptr;
};

}  // namespace vantric::testing
