// The toolkit's own state behind Context and Region: the paint layers, the frame's key presses, the fonts, the
// texture registry and the panels' resize drags. Included only by the toolkit's sources and its tests.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ui/toolkit/context.h"

namespace vantric::ui::toolkit {

inline ImVec2 to_im(Vec2 v) { return {v.x, v.y}; }
inline Vec2 from_im(ImVec2 v) { return {v.x, v.y}; }
inline ImU32 to_im(Color32 c) { return c.packed(); }
inline ImVec4 to_im_vec4(Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }
inline Rect from_im(const ImRect& r) { return Rect::from_min_max(from_im(r.Min), from_im(r.Max)); }
inline ImRect to_im_rect(const Rect& r) { return ImRect(to_im(r.min), to_im(r.max)); }
inline ImTextureID to_im_texture(TextureId id) { return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)); }
inline TextureId from_im_texture(ImTextureID id) { return static_cast<TextureId>(reinterpret_cast<std::uintptr_t>(id)); }

// A layer of the screen that is not a window (the background below every window): a sequence of draw lists,
// so that a reserved shape can be filled later and still lie below what was drawn after the reservation.
struct PaintLayer {
    std::vector<std::unique_ptr<ImDrawList>> segments;
    std::size_t used = 0;
    Rect screen;

    void begin_frame(Rect screen_rect);
    ImDrawList* open_segment();
    ImDrawList* current() { return segments[used - 1].get(); }
};

struct KeyPress {
    Key key = Key::Unidentified;
    bool repeat = false;
    Modifiers modifiers;
    bool consumed = false;
};

struct BakedFont {
    FontFamily family = FontFamily::Proportional;
    float size = 0.0f;  // points
    ImFont* font = nullptr;
};

struct PanelMemory {
    float size = 0.0f;          // the user's size of a resizable panel
    float content_size = 0.0f;  // what the content took across the edge in the last frame
    bool sized = false;
};

struct Context::Internals {
    PaintLayer background;
    std::unordered_map<ImGuiID, Order> window_orders;  // of the current frame
    std::vector<KeyPress> key_presses;                 // of the current frame
    std::vector<std::pair<int, float>> hidden_keys;    // key index and its duration before it was consumed
    std::vector<int> deferred_mouse_releases;          // pressed and released within one frame
    std::vector<int> deferred_key_releases;
    // Events held back to the next frame: from the release of a button or key that was pressed again within the
    // same frame's events on, so each press is seen in a frame of its own after the release before it.
    std::vector<InputEvent> held_events;
    std::vector<BakedFont> fonts;
    TextureId next_texture = kFontTexture + 1;
    std::vector<TextureChange> texture_changes;
    std::map<TextureId, std::shared_ptr<const ImageData>> live_textures;
    bool had_events = false;
    bool text_field_active = false;  // a text field had the keyboard in the last frame
    bool settle_frame = false;
    int follow_up_frames = 0;  // frames still to draw after the last input
    double last_time = -1.0;
    // The resize drag of an edge panel.
    std::optional<Id> resizing_panel;
    bool panel_handle_hovered = false;  // in the frame being built, or the last one between frames
    Clipboard clipboard;
    std::string pasted;  // the clipboard's text as last handed to a text field
};

}  // namespace vantric::ui::toolkit
