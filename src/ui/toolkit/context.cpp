#include "ui/toolkit/context.h"

#include <imgui_freetype.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/text/font_database.h"
#include "ui/toolkit/detail/internals.h"
#include "ui/toolkit/keyboard_claim.h"
#include "ui/toolkit/region.h"
#include "ui/toolkit/theme.h"

namespace vantric::ui::toolkit {
namespace {

using platform::window::CursorIcon;
using platform::window::WindowEvent;

// The sizes (points) each family is baked at: every size the interface sets text in. Other sizes are scaled
// from the nearest.
constexpr float kProportionalSizes[] = {9.0f, 10.0f, 11.0f, 12.0f, 12.5f, 13.0f, 14.0f, 18.0f};
constexpr float kBoldSizes[] = {11.0f, 12.5f, 13.0f, 18.0f};
constexpr float kMonospaceSizes[] = {12.0f, 13.0f};

// What Open Sans draws: Latin with its extensions (Vietnamese among them), Greek, Cyrillic, punctuation ("…",
// "•", "–"), super- and subscripts, currency, letterlike symbols, number forms and the mathematical operators
// ("≤", "−", "×" is Latin-1). Layer names, texts and paths from drawings in those scripts are shown as written.
constexpr ImWchar kTextRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x1E00, 0x1EFF, 0x2000, 0x206F,
                                   0x2070, 0x209F, 0x20A0, 0x20CF, 0x2100, 0x218F, 0x2200, 0x22FF, 0};
// What the symbol font adds where Open Sans has no glyph: arrows ("→", "↗", "↔"), technical symbols ("⏎"),
// geometric shapes ("▸", "▾"), check marks and crosses.
constexpr ImWchar kSymbolRanges[] = {0x2190, 0x21FF, 0x2300, 0x23FF, 0x25A0, 0x25FF, 0x2713, 0x2718, 0};

int key_index(Key key) { return static_cast<int>(key); }

// Dear ImGui keeps the font bytes it is given; these are read-only program data, so it must not free them.
ImFontConfig font_config(float pixels, bool merge) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.SizePixels = pixels;
    config.MergeMode = merge;
    config.PixelSnapH = false;
    return config;
}

void add_family_font(ImFontAtlas& atlas, FontFamily family, float points, float pixels_per_point,
                     std::vector<BakedFont>& fonts) {
    const float pixels = points * pixels_per_point;
    const auto regular = platform::text::embedded_open_sans_regular();
    const auto bold = platform::text::embedded_open_sans_bold();
    const auto symbols = platform::text::embedded_symbol_font();
    ImFont* font = nullptr;
    auto add = [&](std::span<const std::uint8_t> bytes, const ImWchar* ranges, bool merge) {
        ImFontConfig config = font_config(pixels, merge);
        return atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                                          pixels, &config, ranges);
    };
    switch (family) {
        case FontFamily::Proportional:
            font = add(regular, kTextRanges, false);
            add(symbols, kSymbolRanges, true);
            break;
        case FontFamily::Bold:
            font = add(bold, kTextRanges, false);
            add(symbols, kSymbolRanges, true);
            break;
        case FontFamily::Monospace: {
            // The toolkit's own monospace face first; Open Sans stands in for what it lacks.
            ImFontConfig config = font_config(pixels, false);
            config.FontDataOwnedByAtlas = true;
            font = atlas.AddFontDefault(&config);
            add(regular, kTextRanges, true);
            add(symbols, kSymbolRanges, true);
            break;
        }
    }
    fonts.push_back({family, points, font});
}

CursorIcon cursor_of(ImGuiMouseCursor cursor) {
    switch (cursor) {
        case ImGuiMouseCursor_TextInput: return CursorIcon::Text;
        case ImGuiMouseCursor_ResizeAll: return CursorIcon::Move;
        case ImGuiMouseCursor_ResizeNS: return CursorIcon::ResizeNS;
        case ImGuiMouseCursor_ResizeEW: return CursorIcon::ResizeEW;
        case ImGuiMouseCursor_ResizeNESW: return CursorIcon::ResizeNESW;
        case ImGuiMouseCursor_ResizeNWSE: return CursorIcon::ResizeNWSE;
        case ImGuiMouseCursor_Hand: return CursorIcon::Pointer;
        case ImGuiMouseCursor_NotAllowed: return CursorIcon::NotAllowed;
        default: return CursorIcon::Default;
    }
}

// Stacking rank of a window: its root's order; popups and menus above the foreground, tooltips on top.
int window_rank(const ImGuiWindow* window, const std::unordered_map<ImGuiID, Order>& orders) {
    const ImGuiWindow* root = window->RootWindow ? window->RootWindow : window;
    if (const auto it = orders.find(root->ID); it != orders.end()) return 2 * static_cast<int>(it->second);
    if (root->Flags & ImGuiWindowFlags_Tooltip) return 2 * static_cast<int>(Order::Tooltip);
    if (root->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Modal)) return 2 * static_cast<int>(Order::Foreground) + 1;
    return 2 * static_cast<int>(Order::Middle);
}

std::optional<PointerButton> pointer_button_of(const platform::window::MouseButton& button) {
    using platform::window::MouseButtonKind;
    switch (button.kind) {
        case MouseButtonKind::Left: return PointerButton::Primary;
        case MouseButtonKind::Right: return PointerButton::Secondary;
        case MouseButtonKind::Middle: return PointerButton::Middle;
        case MouseButtonKind::Back: return PointerButton::Extra1;
        case MouseButtonKind::Forward: return PointerButton::Extra2;
        case MouseButtonKind::Other: return std::nullopt;
    }
    return std::nullopt;
}

// The keys a text field acts on by themselves (moving the caret, deleting, leaving or confirming the field).
bool is_text_editing_key(Key key) {
    switch (key) {
        case Key::Tab:
        case Key::ArrowLeft:
        case Key::ArrowRight:
        case Key::ArrowUp:
        case Key::ArrowDown:
        case Key::PageUp:
        case Key::PageDown:
        case Key::Home:
        case Key::End:
        case Key::Insert:
        case Key::Delete:
        case Key::Backspace:
        case Key::Enter:
        case Key::NumpadEnter:
        case Key::Escape: return true;
        default: return false;
    }
}

bool is_control_text(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

// ---- ids ----------------------------------------------------------------------------------------------------------

Id make_id(std::string_view text, Id seed) { return ImHashStr(text.data(), text.size(), seed); }

Id make_id(std::string_view first, std::string_view second) { return make_id(second, make_id(first)); }

// ---- paint layers -------------------------------------------------------------------------------------------------

void PaintLayer::begin_frame(Rect screen_rect) {
    screen = screen_rect;
    used = 0;
    open_segment();
}

ImDrawList* PaintLayer::open_segment() {
    if (used == segments.size()) segments.push_back(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData()));
    ImDrawList* list = segments[used++].get();
    list->_ResetForNewFrame();
    list->Flags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex |
                  ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
    list->PushTextureID(to_im_texture(kFontTexture));
    list->PushClipRect(to_im(screen.min), to_im(screen.max));
    return list;
}

// ---- input queue --------------------------------------------------------------------------------------------------

void InputQueue::set_pixels_per_point(float pixels_per_point) {
    if (std::isfinite(pixels_per_point) && pixels_per_point > 0.0f) pixels_per_point_ = pixels_per_point;
}

EventAnswer InputQueue::push(const WindowEvent& event, const Context* context) {
    if (const auto* moved = event.get_if<WindowEvent::CursorMoved>())
        pointer_ = Vec2{static_cast<float>(moved->x / pixels_per_point_), static_cast<float>(moved->y / pixels_per_point_)};
    if (event.get_if<WindowEvent::CursorLeft>()) pointer_.reset();
    const bool pointer = context && (pointer_ ? context->wants_pointer_at(*pointer_) : context->wants_pointer());
    const bool keyboard = context && context->wants_keyboard();
    EventAnswer answer;
    auto& events = pending_.events;
    if (const auto* moved = event.get_if<WindowEvent::CursorMoved>()) {
        events.push_back(InputEvent::pointer_moved({static_cast<float>(moved->x / pixels_per_point_),
                                                     static_cast<float>(moved->y / pixels_per_point_)}));
        answer.repaint = true;
        answer.consumed = pointer;
    } else if (event.get_if<WindowEvent::CursorLeft>()) {
        events.push_back(InputEvent::pointer_gone());
        answer.repaint = true;
    } else if (const auto* input = event.get_if<WindowEvent::MouseInput>()) {
        if (const auto button = pointer_button_of(input->button)) {
            events.push_back(InputEvent::button_event(*button, input->state == platform::window::ElementState::Pressed));
            answer.repaint = true;
            answer.consumed = pointer;
        }
    } else if (const auto* wheel = event.get_if<WindowEvent::MouseWheel>()) {
        // Precise devices report pixels; one notch is about 40 of them.
        const float scale = wheel->in_lines ? 1.0f : 1.0f / 40.0f;
        events.push_back(InputEvent::wheel({static_cast<float>(wheel->x) * scale, static_cast<float>(wheel->y) * scale}));
        answer.repaint = true;
        answer.consumed = pointer;
    } else if (const auto* key = event.get_if<WindowEvent::KeyboardInput>()) {
        const bool pressed = key->state == platform::window::ElementState::Pressed;
        if (key->key.is_known())
            events.push_back(InputEvent::key_event(key->key.code, pressed, key->repeat, pending_.modifiers));
        if (pressed && key->text && !key->text->empty() && !is_control_text(*key->text) && !pending_.modifiers.ctrl &&
            !pending_.modifiers.super)
            events.push_back(InputEvent::text_input(*key->text));
        answer.repaint = true;
        const bool navigation = context && navigation_keys_claimed(*context) && is_navigation_key(key->key.code) &&
                                !pending_.modifiers.ctrl && !pending_.modifiers.super;
        answer.consumed = keyboard || navigation;
    } else if (const auto* text = event.get_if<WindowEvent::TextCommitted>()) {
        events.push_back(InputEvent::text_input(text->text));
        answer.repaint = true;
        answer.consumed = keyboard;
    } else if (const auto* mods = event.get_if<WindowEvent::ModifiersChanged>()) {
        pending_.modifiers = {mods->state.shift, mods->state.control, mods->state.alt, mods->state.super};
        answer.repaint = true;
    } else if (const auto* focus = event.get_if<WindowEvent::Focused>()) {
        events.push_back(InputEvent::focus(focus->gained));
        pending_.focused = focus->gained;
        answer.repaint = true;
    } else if (const auto* scale = event.get_if<WindowEvent::ScaleFactorChanged>()) {
        set_pixels_per_point(static_cast<float>(scale->scale_factor));
        answer.repaint = true;
    } else if (event.get_if<WindowEvent::Resized>()) {
        answer.repaint = true;
    }
    return answer;
}

FrameInput InputQueue::take(Vec2 screen_size_points, double time) {
    FrameInput out = std::move(pending_);
    pending_ = {};
    pending_.modifiers = out.modifiers;
    pending_.focused = out.focused;
    out.screen_size = screen_size_points;
    out.pixels_per_point = pixels_per_point_;
    out.time = time;
    return out;
}

// ---- context ------------------------------------------------------------------------------------------------------

Context::Context() : internals_(std::make_unique<Internals>()) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    imgui_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset | ImGuiBackendFlags_HasMouseCursors;
    io.BackendPlatformName = "vantric";
    io.BackendRendererName = "vantric";
    io.ConfigWindowsResizeFromEdges = false;
    io.ConfigInputTextCursorBlink = true;
    io.KeyMap[ImGuiKey_Tab] = key_index(Key::Tab);
    io.KeyMap[ImGuiKey_LeftArrow] = key_index(Key::ArrowLeft);
    io.KeyMap[ImGuiKey_RightArrow] = key_index(Key::ArrowRight);
    io.KeyMap[ImGuiKey_UpArrow] = key_index(Key::ArrowUp);
    io.KeyMap[ImGuiKey_DownArrow] = key_index(Key::ArrowDown);
    io.KeyMap[ImGuiKey_PageUp] = key_index(Key::PageUp);
    io.KeyMap[ImGuiKey_PageDown] = key_index(Key::PageDown);
    io.KeyMap[ImGuiKey_Home] = key_index(Key::Home);
    io.KeyMap[ImGuiKey_End] = key_index(Key::End);
    io.KeyMap[ImGuiKey_Insert] = key_index(Key::Insert);
    io.KeyMap[ImGuiKey_Delete] = key_index(Key::Delete);
    io.KeyMap[ImGuiKey_Backspace] = key_index(Key::Backspace);
    io.KeyMap[ImGuiKey_Space] = key_index(Key::Space);
    io.KeyMap[ImGuiKey_Enter] = key_index(Key::Enter);
    io.KeyMap[ImGuiKey_Escape] = key_index(Key::Escape);
    io.KeyMap[ImGuiKey_KeyPadEnter] = key_index(Key::NumpadEnter);
    io.KeyMap[ImGuiKey_A] = key_index(Key::KeyA);
    io.KeyMap[ImGuiKey_C] = key_index(Key::KeyC);
    io.KeyMap[ImGuiKey_V] = key_index(Key::KeyV);
    io.KeyMap[ImGuiKey_X] = key_index(Key::KeyX);
    io.KeyMap[ImGuiKey_Y] = key_index(Key::KeyY);
    io.KeyMap[ImGuiKey_Z] = key_index(Key::KeyZ);
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    build_fonts(1.0f);
    style_ = std::make_shared<const Style>(light_style());
    ImGui::SetCurrentContext(previous ? previous : imgui_);
}

Context::~Context() {
    root_.reset();
    internals_->background.segments.clear();
    ImGui::DestroyContext(imgui_);
}

void Context::build_fonts(float pixels_per_point) {
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas& atlas = *io.Fonts;
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = 0;
    // Glyphs rasterised at the physical size; the toolkit lays text out in points.
    atlas.TexDesiredWidth = 2048;
    auto& fonts = internals_->fonts;
    fonts.clear();
    for (const float size : kProportionalSizes) add_family_font(atlas, FontFamily::Proportional, size, pixels_per_point, fonts);
    for (const float size : kBoldSizes) add_family_font(atlas, FontFamily::Bold, size, pixels_per_point, fonts);
    for (const float size : kMonospaceSizes) add_family_font(atlas, FontFamily::Monospace, size, pixels_per_point, fonts);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    auto image = std::make_shared<ImageData>();
    image->width = static_cast<std::uint32_t>(width);
    image->height = static_cast<std::uint32_t>(height);
    image->rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    atlas.SetTexID(to_im_texture(kFontTexture));
    atlas.ClearTexData();
    internals_->live_textures[kFontTexture] = image;
    internals_->texture_changes.push_back({kFontTexture, std::move(image)});
    io.FontGlobalScale = 1.0f / pixels_per_point;
    io.FontDefault = font({FontFamily::Proportional, 12.5f});
    fonts_pixels_per_point_ = pixels_per_point;
}

ImFont* Context::font(FontId id) const {
    const BakedFont* best = nullptr;
    for (const BakedFont& f : internals_->fonts) {
        if (f.family != id.family) continue;
        if (!best || std::abs(f.size - id.size) < std::abs(best->size - id.size)) best = &f;
    }
    return best ? best->font : ImGui::GetIO().Fonts->Fonts[0];
}

Vec2 Context::text_size(std::string_view text, FontId id) const {
    ImFont* f = font(id);
    const ImVec2 size = f->CalcTextSizeA(id.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    return {size.x, size.y};
}

void Context::set_clipboard(Clipboard clipboard) {
    internals_->clipboard = std::move(clipboard);
    ImGuiIO& io = imgui_->IO;
    io.ClipboardUserData = internals_.get();
    // The text handed to a field must live until the next request: it is kept in the internals.
    io.GetClipboardTextFn = [](void* data) -> const char* {
        auto* in = static_cast<Internals*>(data);
        in->pasted = in->clipboard.get ? in->clipboard.get() : std::string();
        return in->pasted.c_str();
    };
    io.SetClipboardTextFn = [](void* data, const char* text) {
        auto* in = static_cast<Internals*>(data);
        if (in->clipboard.set) in->clipboard.set(text ? text : "");
    };
}

void Context::set_style(Style style) { style_ = std::make_shared<const Style>(std::move(style)); }

void Context::set_window_order(Id window_id, Order order) { internals_->window_orders[window_id] = order; }

void Context::request_repaint(std::chrono::nanoseconds delay) {
    if (!requested_repaint_ || delay < *requested_repaint_) requested_repaint_ = delay;
}

TextureId Context::create_texture(ImageData image) {
    const TextureId id = internals_->next_texture++;
    update_texture(id, std::move(image));
    return id;
}

void Context::update_texture(TextureId id, ImageData image) {
    auto shared = std::make_shared<const ImageData>(std::move(image));
    internals_->live_textures[id] = shared;
    internals_->texture_changes.push_back({id, std::move(shared)});
}

void Context::free_texture(TextureId id) {
    if (id == kFontTexture || !internals_->live_textures.erase(id)) return;
    internals_->texture_changes.push_back({id, nullptr});
}

void Context::resend_textures() {
    auto& changes = internals_->texture_changes;
    changes.clear();
    for (const auto& [id, image] : internals_->live_textures) changes.push_back({id, image});
}

bool Context::wants_pointer() const {
    const ImGuiIO& io = imgui_->IO;
    return io.WantCaptureMouse || internals_->panel_handle_hovered || internals_->resizing_panel.has_value();
}

bool Context::wants_pointer_at(Vec2 position) const {
    const ImGuiContext& g = *imgui_;
    bool held = false;
    for (int b = 0; b < 5; ++b) held = held || (g.IO.MouseDown[b] && g.IO.MouseDownOwned[b]);
    return held || g.ActiveId != 0 || g.OpenPopupStack.Size > 0 || internals_->resizing_panel.has_value() ||
           interface_at(position);
}

bool Context::interface_at(Vec2 position) const {
    if (internals_->panel_handle_hovered || internals_->resizing_panel) return true;
    const ImVec2 p = to_im(position);
    for (const ImGuiWindow* w : imgui_->Windows) {
        if (!w->Active || w->Hidden || (w->Flags & ImGuiWindowFlags_NoMouseInputs)) continue;
        if (w->OuterRectClipped.Contains(p)) return true;
    }
    return false;
}

bool Context::pointer_over_interface() const {
    const auto p = pointer_position();
    return p ? interface_at(*p) : imgui_->HoveredWindow != nullptr;
}

bool Context::wants_keyboard() const { return imgui_->IO.WantCaptureKeyboard || imgui_->IO.WantTextInput; }

std::optional<Vec2> Context::pointer_position() const {
    const ImVec2 p = imgui_->IO.MousePos;
    if (p.x <= -FLT_MAX * 0.5f || p.y <= -FLT_MAX * 0.5f) return std::nullopt;
    return Vec2{p.x, p.y};
}

void Context::apply_input(const FrameInput& input) {
    ImGuiIO& io = ImGui::GetIO();
    Internals& in = *internals_;
    // Presses that were released within the last frame are released now: input of this frame like any event.
    const bool releases_due = !in.deferred_mouse_releases.empty() || !in.deferred_key_releases.empty();
    std::vector<InputEvent> events = std::move(in.held_events);
    in.held_events.clear();
    events.insert(events.end(), input.events.begin(), input.events.end());
    // Buttons and keys released in this frame: those whose release was deferred to it, then those pressed and
    // released within its events.
    std::vector<int> released_buttons = std::move(in.deferred_mouse_releases);
    std::vector<int> released_keys = std::move(in.deferred_key_releases);
    for (const int b : released_buttons) io.MouseDown[b] = false;
    for (const int k : released_keys) io.KeysDown[k] = false;
    in.deferred_mouse_releases.clear();
    in.deferred_key_releases.clear();
    in.key_presses.clear();
    // A press of a button or key already released in this frame would look like the earlier press held on (a
    // click beside a button and then one on it, both within one slow frame, would never click it): the events
    // from that release on wait for the next frame, so the pointer's moves between the two are not taken as
    // where the first press happened.
    // The interface library reads the pointer's position once a frame, so a button's press or release, or a
    // turn of the wheel, is seen where the pointer is when the frame starts: a move after it in the same frame
    // would put it there instead (a menu's title clicked and the pointer already on its way to an entry, or a
    // button clicked and left, within one slow frame, would never click; a list scrolled and left would not
    // scroll). The events from such a move on wait for the next frame.
    std::vector<std::pair<int, std::size_t>> released;  // button (0..4) or key (index + 8) and where it was released
    for (const int b : released_buttons) released.emplace_back(b, 0);
    for (const int k : released_keys) released.emplace_back(k + 8, 0);
    const auto code_of = [](const InputEvent& e) {
        if (e.kind == InputEvent::Kind::Button) return static_cast<int>(e.button);
        if (e.kind == InputEvent::Kind::Key && key_index(e.key) > 0) return key_index(e.key) + 8;
        return -1;
    };
    const auto hold_from = [&](std::size_t cut) {
        in.held_events.assign(std::make_move_iterator(events.begin() + std::ptrdiff_t(cut)),
                              std::make_move_iterator(events.end()));
        events.resize(cut);
    };
    bool at_pointer = !released_buttons.empty();  // a button or the wheel changed in this frame
    for (std::size_t i = 0; i < events.size(); ++i) {
        const InputEvent::Kind kind = events[i].kind;
        if (at_pointer && (kind == InputEvent::Kind::PointerMoved || kind == InputEvent::Kind::PointerGone)) {
            hold_from(i);
            break;
        }
        if (kind == InputEvent::Kind::Wheel) at_pointer = true;
        const int code = code_of(events[i]);
        if (code < 0) continue;
        const auto found = std::find_if(released.begin(), released.end(), [&](const auto& r) { return r.first == code; });
        if (events[i].pressed && found != released.end()) {
            hold_from(found->second);
            break;
        }
        if (kind == InputEvent::Kind::Button) at_pointer = true;
        if (!events[i].pressed && found == released.end()) released.emplace_back(code, i + 1);
    }
    // The interface library reads the modifiers once a frame, so a key is seen with those of its own press: a
    // Ctrl+A typed in full within one frame, Ctrl already up again when the frame starts, must still reach a
    // text field as Ctrl+A. A press whose modifiers differ from those of the frame's first press waits, with
    // everything after it, for the next frame. Presses of the modifier keys themselves do not count.
    const auto is_modifier_key = [](Key key) { return key >= Key::ControlLeft && key <= Key::SuperRight; };
    std::optional<Modifiers> press_modifiers;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const InputEvent& e = events[i];
        if (e.kind != InputEvent::Kind::Key || !e.pressed || key_index(e.key) <= 0 || is_modifier_key(e.key)) continue;
        if (!press_modifiers) {
            press_modifiers = e.modifiers;
        } else if (e.modifiers != *press_modifiers) {
            in.held_events.insert(in.held_events.begin(), std::make_move_iterator(events.begin() + std::ptrdiff_t(i)),
                                  std::make_move_iterator(events.end()));
            events.resize(i);
            break;
        }
    }
    // A text field takes a frame's characters before its keys, and of its keys only one that moves the caret,
    // deletes, leaves or confirms: text typed after Backspace, an arrow, Home, Delete, Tab or a shortcut within
    // one frame would land before the key acted (a fast "…07", Backspace and "36" came out as "…073"), and a
    // second such key would go unseen. While a field has the keyboard, what follows the first such press,
    // from the next text or the next such press on, waits for the next frame.
    bool editing_key_pressed = false;
    for (std::size_t i = 0; in.text_field_active && i < events.size(); ++i) {
        const InputEvent& e = events[i];
        const bool editing = e.kind == InputEvent::Kind::Key && e.pressed && !is_modifier_key(e.key) &&
                             (is_text_editing_key(e.key) || e.modifiers.ctrl || e.modifiers.super);
        if (editing_key_pressed && (editing || e.kind == InputEvent::Kind::Text)) {
            in.held_events.insert(in.held_events.begin(), std::make_move_iterator(events.begin() + std::ptrdiff_t(i)),
                                  std::make_move_iterator(events.end()));
            events.resize(i);
            break;
        }
        editing_key_pressed = editing_key_pressed || editing;
    }
    bool pressed_mouse[5] = {};
    std::vector<int> pressed_keys;
    in.had_events = !events.empty() || releases_due || !in.held_events.empty();
    for (const InputEvent& e : events) {
        switch (e.kind) {
            case InputEvent::Kind::PointerMoved: io.MousePos = to_im(e.position); break;
            case InputEvent::Kind::PointerGone: io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX); break;
            case InputEvent::Kind::Button: {
                const int b = static_cast<int>(e.button);
                if (e.pressed) {
                    io.MouseDown[b] = true;
                    pressed_mouse[b] = true;
                } else if (pressed_mouse[b]) {
                    // Pressed and released between two frames: the press is seen now, the release next frame.
                    in.deferred_mouse_releases.push_back(b);
                } else {
                    io.MouseDown[b] = false;
                }
                break;
            }
            case InputEvent::Kind::Wheel:
                io.MouseWheel += e.delta.y;
                io.MouseWheelH += e.delta.x;
                break;
            case InputEvent::Kind::Key: {
                const int k = key_index(e.key);
                if (k <= 0 || k >= 512) break;
                if (e.pressed) {
                    io.KeysDown[k] = true;
                    pressed_keys.push_back(k);
                    in.key_presses.push_back({e.key, e.repeat, e.modifiers, false});
                } else if (std::find(pressed_keys.begin(), pressed_keys.end(), k) != pressed_keys.end()) {
                    in.deferred_key_releases.push_back(k);
                } else {
                    io.KeysDown[k] = false;
                }
                break;
            }
            case InputEvent::Kind::Text: io.AddInputCharactersUTF8(e.text.c_str()); break;
            case InputEvent::Kind::Focus: io.AddFocusEvent(e.gained); break;
        }
    }
    const Modifiers& modifiers = press_modifiers ? *press_modifiers : input.modifiers;
    io.KeyCtrl = modifiers.ctrl;
    io.KeyShift = modifiers.shift;
    io.KeyAlt = modifiers.alt;
    io.KeySuper = modifiers.super;
}

void Context::begin_frame(const FrameInput& input) {
    ImGui::SetCurrentContext(imgui_);
    Internals& in = *internals_;
    const float ppp = std::isfinite(input.pixels_per_point) && input.pixels_per_point > 0.0f ? input.pixels_per_point : 1.0f;
    if (ppp != fonts_pixels_per_point_) build_fonts(ppp);
    pixels_per_point_ = ppp;
    screen_size_ = {std::max(input.screen_size.x, 1.0f), std::max(input.screen_size.y, 1.0f)};
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = to_im(screen_size_);
    io.DisplayFramebufferScale = ImVec2(ppp, ppp);
    const double dt = in.last_time < 0.0 ? 1.0 / 60.0 : input.time - in.last_time;
    io.DeltaTime = static_cast<float>(std::clamp(dt, 1e-5, 1.0));
    in.last_time = in.last_time < 0.0 ? input.time : std::max(input.time, in.last_time);
    time_ = in.last_time;
    apply_input(input);
    in.window_orders.clear();
    in.panel_handle_hovered = false;
    requested_repaint_.reset();
    frame_links_.clear();
    frame_copied_.reset();

    ImGui::NewFrame();
    in.background.begin_frame(screen_rect());
    root_.reset(new Region(*this, nullptr, make_id("vantric_root"), screen_rect(),
                           Painter(*this, &in.background, screen_rect()), nullptr));
    root_->style_ = style_;
    root_->set_style(*style_);
    in_frame_ = true;
}

Region& Context::root() { return *root_; }

bool Context::consume_key_press(Key key) {
    Internals& in = *internals_;
    bool removed = false, fresh = false;
    for (KeyPress& press : in.key_presses) {
        const bool same = press.key == key || (key == Key::Enter && press.key == Key::NumpadEnter);
        if (!same || press.consumed || press.modifiers.ctrl || press.modifiers.super) continue;
        press.consumed = true;
        removed = true;
        if (!press.repeat) fresh = true;
    }
    if (removed) {
        // Widgets that ask the toolkit later in the frame see no press of the key either.
        ImGuiIO& io = imgui_->IO;
        for (const Key k : {key, key == Key::Enter ? Key::NumpadEnter : key}) {
            const int index = key_index(k);
            if (io.KeysDownDuration[index] < 0.0f) continue;
            in.hidden_keys.emplace_back(index, io.KeysDownDuration[index]);
            io.KeysDownDuration[index] = -1.0f;
        }
    }
    return fresh;
}

bool Context::key_pressed(Key key, bool include_repeats) const {
    for (const KeyPress& press : internals_->key_presses)
        if (press.key == key && !press.consumed && (include_repeats || !press.repeat)) return true;
    return false;
}

const FrameResult& Context::end_frame() {
    Internals& in = *internals_;
    root_.reset();
    ImGui::EndFrame();

    // Stacking orders: background areas, ordinary windows, foreground areas, popups and tooltips, each group in
    // the toolkit's own order (the window used last on top). Children stay right after their parents.
    ImVector<ImGuiWindow*>& windows = imgui_->Windows;
    std::stable_sort(windows.begin(), windows.end(), [&](const ImGuiWindow* a, const ImGuiWindow* b) {
        return window_rank(a, in.window_orders) < window_rank(b, in.window_orders);
    });

    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    result_.draw_lists.clear();
    for (std::size_t i = 0; i < in.background.used; ++i) {
        const ImDrawList* list = in.background.segments[i].get();
        if (list->VtxBuffer.Size > 0) result_.draw_lists.push_back(list);
    }
    for (int i = 0; data && i < data->CmdListsCount; ++i) result_.draw_lists.push_back(data->CmdLists[i]);
    result_.screen_size = screen_size_;
    result_.pixels_per_point = pixels_per_point_;
    result_.texture_changes = std::move(in.texture_changes);
    in.texture_changes.clear();

    // Consumed keys count as held again from the next frame on, so that a key held down is no fresh press then.
    ImGuiIO& io = imgui_->IO;
    for (const auto& [index, duration] : in.hidden_keys) io.KeysDownDuration[index] = duration;
    in.hidden_keys.clear();

    const ImGuiMouseCursor cursor = ImGui::GetMouseCursor();
    result_.cursor_hidden = cursor == ImGuiMouseCursor_None;
    result_.cursor = cursor_of(cursor);

    // Another frame: at once after input, and once more after that, since what input changes shows a frame or
    // two later (hover and sizes follow one frame later; a popup closed by a click was drawn in the frame
    // that closed it); while a window is still measuring itself, for deferred releases, and for the text
    // cursor's blink.
    std::optional<std::chrono::nanoseconds> repaint = requested_repaint_;
    auto at_least = [&](std::chrono::nanoseconds d) {
        if (!repaint || d < *repaint) repaint = d;
    };
    bool settling = !in.deferred_mouse_releases.empty() || !in.deferred_key_releases.empty() || !in.held_events.empty();
    for (const ImGuiWindow* w : windows)
        if (w->Active && (w->Appearing || w->HiddenFramesCannotSkipItems > 0 || w->AutoFitFramesX > 0 ||
                          w->AutoFitFramesY > 0))
            settling = true;
    if (in.had_events) in.follow_up_frames = 2;
    if (in.follow_up_frames > 0) {
        --in.follow_up_frames;
        settling = true;
    }
    if (settling) at_least(std::chrono::nanoseconds{0});
    if (io.WantTextInput) at_least(std::chrono::milliseconds(530));
    // Read from the field's own state: the library's flag for it lags a frame behind.
    in.text_field_active = imgui_->ActiveId != 0 && imgui_->ActiveId == imgui_->InputTextState.ID;
    result_.repaint_delay = repaint;
    result_.opened_links = std::move(frame_links_);
    if (frame_copied_ && in.clipboard.set) in.clipboard.set(*frame_copied_);
    result_.copied_text = std::move(frame_copied_);
    // While a field takes typing, the toolkit keeps its text cursor's place (left edge, top of the line).
    result_.text_input_area.reset();
    if (io.WantTextInput && imgui_->PlatformImePos.x < FLT_MAX) {
        const ImFont* font = io.FontDefault;
        const float height = font ? font->FontSize * io.FontGlobalScale : 13.0f;
        const Vec2 at = from_im(imgui_->PlatformImePos);
        result_.text_input_area = Rect::from_min_size(at, {1.0f, height});
    }
    in_frame_ = false;
    ++frame_number_;
    return result_;
}

namespace {
// The frame number of the last claim, kept in the context's memory.
const Id navigation_claim_id = make_id("navigation_keys_claimed");
}  // namespace

void claim_navigation_keys(Context& context) { context.set_temp(navigation_claim_id, context.frame_number()); }

bool navigation_keys_claimed(const Context& context) {
    const auto frame = context.temp<std::uint64_t>(navigation_claim_id);
    // During a frame its own claims count; between frames those of the frame that just ended.
    const std::uint64_t current = context.in_frame() ? context.frame_number() : context.frame_number() - 1;
    return frame && *frame == current;
}

bool is_navigation_key(Key key) {
    switch (key) {
        case Key::Tab:
        case Key::ArrowUp:
        case Key::ArrowDown:
        case Key::Enter:
        case Key::NumpadEnter:
        case Key::Space:
        case Key::Escape: return true;
        default: return false;
    }
}

}  // namespace vantric::ui::toolkit
