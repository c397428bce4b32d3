// The interface toolkit of one window: the Dear ImGui context with the program's fonts, the frame begun from
// our own input record and ended into draw lists for the interface renderer, the root layout region, the
// toolkit's memory (per-id values that live across frames), key presses that the first caller consumes,
// the stacking orders of areas and the images the interface shows.
//
//     Context ui;                       // fonts built, no GPU needed
//     ui.begin_frame(queue.take(size, time));
//     build(ui.root());                 // panels, areas, widgets
//     const FrameResult& frame = ui.end_frame();   // draw lists, repaint request, cursor
//
// Interface thread only. One Context is current for Dear ImGui between begin_frame and end_frame.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/window/window.h"
#include "ui/toolkit/input.h"
#include "ui/toolkit/style.h"
#include "ui/toolkit/types.h"

struct ImGuiContext;
struct ImDrawList;
struct ImFont;

namespace vantric::ui::toolkit {

class Region;

// An image the interface draws (the font atlas, icons, previews), addressed in draw commands by this id.
using TextureId = std::uint64_t;
inline constexpr TextureId kFontTexture = 1;

// RGBA8 pixels, straight alpha, rows top to bottom.
struct ImageData {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// A change of the interface's textures that the renderer applies before it draws the frame.
struct TextureChange {
    TextureId id = 0;
    std::shared_ptr<const ImageData> image;  // whole new contents; none: the texture is freed
};

struct FrameResult {
    // The frame's draw lists, back to front: the background layer's segments, the windows in their stacking
    // orders, the foreground layer.
    std::vector<const ImDrawList*> draw_lists;
    Vec2 screen_size;               // points
    float pixels_per_point = 1.0f;  // the scale the lists are drawn at
    // Textures to create, update or free before the lists are drawn, in order.
    std::vector<TextureChange> texture_changes;
    // When the interface wants the next frame: zero for at once, none for never.
    std::optional<std::chrono::nanoseconds> repaint_delay;
    platform::window::CursorIcon cursor = platform::window::CursorIcon::Default;
    bool cursor_hidden = false;
    std::vector<std::string> opened_links;
    std::optional<std::string> copied_text;
    // The text cursor of the field that takes typing (points), for the window system's input method; none
    // while no field does.
    std::optional<Rect> text_input_area;
};

// Where text fields copy to and paste from: the window system's clipboard.
struct Clipboard {
    std::function<std::string()> get;
    std::function<void(std::string_view)> set;
};

class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // ---- the frame ----
    void begin_frame(const FrameInput& input);
    // The root layout region of the frame: the whole screen, with the background layer's painter.
    Region& root();
    const FrameResult& end_frame();
    bool in_frame() const { return in_frame_; }
    std::uint64_t frame_number() const { return frame_number_; }
    float pixels_per_point() const { return pixels_per_point_; }
    Vec2 screen_size() const { return screen_size_; }
    Rect screen_rect() const { return Rect::from_min_size({0, 0}, screen_size_); }
    double time() const { return time_; }
    // Asks for another frame after the delay (the shortest request of a frame wins).
    void request_repaint(std::chrono::nanoseconds delay = std::chrono::nanoseconds{0});

    // ---- what the toolkit knows after the last frame ----
    // The pointer is over a panel, window or menu, or a widget holds it (a drag that started on one), or a
    // popup is open (a click anywhere closes it). At a position: with the windows of the last frame, for events
    // that arrive before the next frame has looked at the pointer.
    bool wants_pointer() const;
    bool wants_pointer_at(Vec2 position) const;
    // A panel, window or menu of the last frame lies under the point (or under the pointer).
    bool pointer_over_interface() const;
    bool interface_at(Vec2 position) const;
    // A widget takes keyboard input (a focused text field).
    bool wants_keyboard() const;
    std::optional<Vec2> pointer_position() const;

    // ---- keys ----
    // Removes from this frame's input every press of the key (and of its numeric-keypad twin for Enter) made
    // without Ctrl or the command key; Shift and Alt do not matter. True when a press that was not an
    // auto-repeat was among them: a held key never confirms anything. Later callers in the frame see nothing.
    bool consume_key_press(Key key);
    bool consume_escape() { return consume_key_press(Key::Escape); }
    bool consume_enter() { return consume_key_press(Key::Enter); }
    // Whether the key was pressed this frame and not consumed yet (nothing is removed).
    bool key_pressed(Key key, bool include_repeats = false) const;

    // ---- memory: values kept by id and type until replaced or removed ----
    template <typename T>
    void set_temp(Id id, T value) {
        memory_[{id, std::type_index(typeid(T))}] = std::move(value);
    }
    template <typename T>
    std::optional<T> temp(Id id) const {
        const auto it = memory_.find({id, std::type_index(typeid(T))});
        if (it == memory_.end()) return std::nullopt;
        return std::any_cast<T>(it->second);
    }
    template <typename T>
    T* temp_ptr(Id id) {
        const auto it = memory_.find({id, std::type_index(typeid(T))});
        return it == memory_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    template <typename T>
    void remove_temp(Id id) {
        memory_.erase({id, std::type_index(typeid(T))});
    }

    // ---- style ----
    // The style that the root region starts each frame with.
    const Style& style() const { return *style_; }
    std::shared_ptr<const Style> shared_style() const { return style_; }
    void set_style(Style style);

    // ---- stacking orders ----
    // Puts the toolkit window with this id into an order for the frame (windows not named here are Middle).
    void set_window_order(Id window_id, Order order);

    // ---- fonts ----
    // The baked font nearest to the size in the family; text drawn with an explicit size is scaled from it.
    ImFont* font(FontId font) const;
    // Width and height in points of the text on one line.
    Vec2 text_size(std::string_view text, FontId font) const;

    // ---- textures ----
    TextureId create_texture(ImageData image);
    void update_texture(TextureId id, ImageData image);
    void free_texture(TextureId id);
    // Hands every live texture to the renderer again with the next frame (a new renderer has none of them).
    void resend_textures();

    // ---- links and clipboard ----
    void open_link(std::string url) { frame_links_.push_back(std::move(url)); }
    // Copied text goes to the connected clipboard at the end of the frame (and is handed out with the frame).
    void copy_text(std::string text) { frame_copied_ = std::move(text); }
    // Connects the clipboard; until then text fields use one of their own that stays inside the program.
    void set_clipboard(Clipboard clipboard);

    // ---- access for the toolkit's own units ----
    ImGuiContext* imgui() const { return imgui_; }
    struct Internals;
    Internals& internals() { return *internals_; }

private:
    struct MemoryKey {
        Id id;
        std::type_index type;
        bool operator==(const MemoryKey&) const = default;
    };
    struct MemoryKeyHash {
        std::size_t operator()(const MemoryKey& k) const noexcept {
            return std::hash<std::uint64_t>{}((std::uint64_t{k.id} << 32) ^ k.type.hash_code());
        }
    };

    void build_fonts(float pixels_per_point);
    void apply_input(const FrameInput& input);

    ImGuiContext* imgui_ = nullptr;
    std::unique_ptr<Internals> internals_;
    std::unique_ptr<Region> root_;
    std::shared_ptr<const Style> style_;
    std::unordered_map<MemoryKey, std::any, MemoryKeyHash> memory_;
    std::vector<std::string> frame_links_;
    std::optional<std::string> frame_copied_;
    FrameResult result_;
    bool in_frame_ = false;
    std::uint64_t frame_number_ = 0;
    float pixels_per_point_ = 1.0f;
    float fonts_pixels_per_point_ = 0.0f;
    Vec2 screen_size_{1280, 800};
    double time_ = 0.0;
    std::optional<std::chrono::nanoseconds> requested_repaint_;
};

}  // namespace vantric::ui::toolkit
