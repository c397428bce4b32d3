// The toolkit's input: one record per frame of everything that happened since the previous one (pointer,
// buttons, wheel, keys with their repeat flag, text, modifiers, focus), plus the frame's pixels per point,
// screen size and time. `InputQueue` collects it from the main window's events between frames.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/events.h"
#include "ui/toolkit/types.h"

namespace vantric::ui::toolkit {

using Key = platform::window::KeyCode;

enum class PointerButton : std::uint8_t { Primary = 0, Secondary = 1, Middle = 2, Extra1 = 3, Extra2 = 4 };

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool super = false;  // the command key
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct InputEvent {
    enum class Kind : std::uint8_t { PointerMoved, PointerGone, Button, Wheel, Key, Text, Focus };
    Kind kind = Kind::PointerGone;
    Vec2 position;  // PointerMoved: points
    Vec2 delta;     // Wheel: lines (notches); positive y scrolls up
    PointerButton button = PointerButton::Primary;
    bool pressed = false;  // Button, Key
    Key key = Key::Unidentified;
    bool repeat = false;  // Key: an auto-repeat of a held key
    Modifiers modifiers;  // Key: as they were when it was pressed
    std::string text;     // Text
    bool gained = false;  // Focus

    static InputEvent pointer_moved(Vec2 position) {
        InputEvent e;
        e.kind = Kind::PointerMoved;
        e.position = position;
        return e;
    }
    static InputEvent pointer_gone() { return {}; }
    static InputEvent button_event(PointerButton button, bool pressed) {
        InputEvent e;
        e.kind = Kind::Button;
        e.button = button;
        e.pressed = pressed;
        return e;
    }
    static InputEvent wheel(Vec2 delta) {
        InputEvent e;
        e.kind = Kind::Wheel;
        e.delta = delta;
        return e;
    }
    static InputEvent key_event(Key key, bool pressed, bool repeat = false, Modifiers modifiers = {}) {
        InputEvent e;
        e.kind = Kind::Key;
        e.key = key;
        e.pressed = pressed;
        e.repeat = repeat;
        e.modifiers = modifiers;
        return e;
    }
    static InputEvent text_input(std::string text) {
        InputEvent e;
        e.kind = Kind::Text;
        e.text = std::move(text);
        return e;
    }
    static InputEvent focus(bool gained) {
        InputEvent e;
        e.kind = Kind::Focus;
        e.gained = gained;
        return e;
    }
};

struct FrameInput {
    std::vector<InputEvent> events;
    Modifiers modifiers;            // as they stand at the end of the events
    Vec2 screen_size{1280, 800};    // points
    float pixels_per_point = 1.0f;  // the window's scale factor
    double time = 0.0;              // seconds since the toolkit started; increases frame by frame
    bool focused = true;
};

// What the toolkit answers for one window event: whether it used it (a click on a panel, typing into a field),
// and whether the interface must be drawn again for it.
struct EventAnswer {
    bool consumed = false;
    bool repaint = false;
};

class Context;

// Collects the main window's events, converted to points, until the next frame takes them.
class InputQueue {
public:
    explicit InputQueue(float pixels_per_point = 1.0f) : pixels_per_point_(pixels_per_point) {}

    // Queues the event; the answer uses what the toolkit knew after the last frame (whether the pointer is over
    // the interface or a text field has the keyboard).
    EventAnswer push(const platform::window::WindowEvent& event, const Context* context);
    // Queues a synthetic event.
    void push(InputEvent event) { pending_.events.push_back(std::move(event)); }

    void set_pixels_per_point(float pixels_per_point);
    float pixels_per_point() const { return pixels_per_point_; }
    const Modifiers& modifiers() const { return pending_.modifiers; }
    // Where the pointer was last seen (points), if it is over the window.
    std::optional<Vec2> pointer() const { return pointer_; }

    // The queued events as the next frame's input; the queue starts over.
    FrameInput take(Vec2 screen_size_points, double time);

private:
    float pixels_per_point_ = 1.0f;
    FrameInput pending_;
    std::optional<Vec2> pointer_;
};

}  // namespace vantric::ui::toolkit
