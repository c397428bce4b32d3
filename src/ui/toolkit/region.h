// The layout region: the toolkit's handle for one area of the screen into which panels, areas and widgets are
// added. It carries the toolkit context, the style (shared with the parent until changed), a painter clipped to
// the area and access to the toolkit's memory.
//
// The root region of a frame is the whole screen. Edge panels are taken from it outermost first: a panel
// added earlier takes the full length of its edge, later ones fit inside what is left, and what remains at
// the end is the central area (`available_rect`). Areas float above in one of three stacking orders. Inside a
// panel or area, Dear ImGui's widgets lay themselves out top to bottom as usual; `RightToLeftRow` places them
// from the right edge instead.
//
// Interface thread only; regions live for one call of their content.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "ui/toolkit/context.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/style.h"
#include "ui/toolkit/types.h"

struct ImGuiWindow;

namespace vantric::ui::toolkit {

enum class Edge : std::uint8_t { Top, Bottom, Left, Right };

struct PanelSpec {
    Id id = 0;  // 0: the region's next automatic id
    Edge edge = Edge::Top;
    // The panel's thickness across its edge: exactly this when set; else the remembered size (resized by the
    // user, or the content's own size of the last frame), starting at the default, kept in [min, max].
    std::optional<float> exact_size;
    std::optional<float> default_size;
    float min_size = 0.0f;
    float max_size = std::numeric_limits<float>::infinity();
    bool resizable = false;
    bool show_separator_line = true;
    Frame frame;
};

struct PanelResponse {
    Rect rect;        // what the panel took of the remaining area
    Rect frame_rect;  // inside the outer margin: where its fill lies
    bool hovered = false;
    bool resize_hovered = false;
    bool resize_dragged = false;
};

struct AreaSpec {
    Id id = 0;
    Order order = Order::Middle;
    // Where the area's pivot point lies: every frame when fixed, else on first appearance only (the area then
    // keeps where the user drags it when movable).
    std::optional<Vec2> fixed_pos;
    std::optional<Vec2> default_pos;
    Vec2 pivot{0.0f, 0.0f};  // 0..1 of the area's size
    bool movable = false;
    bool interactable = true;  // false: clicks pass through to what lies below
    std::optional<Vec2> fixed_size;  // of the content; none: the content's own size
    float min_width = 0.0f;
    float max_width = std::numeric_limits<float>::infinity();
    Frame frame;
    bool constrain_to_screen = true;
    // Each time the area appears again after frames without it, it comes to the front of its stacking
    // order, as a newly opened dialog does; otherwise it keeps its place below the areas used since.
    bool raise_on_appearing = false;
};

struct AreaResponse {
    Rect rect;
    bool hovered = false;
    bool dragged = false;
};

// How a rectangle reacts to the pointer.
enum class Sense : std::uint8_t { Hover, Click, Drag, ClickAndDrag };

struct Response {
    Rect rect;
    Id id = 0;
    bool hovered = false;
    bool clicked = false;            // primary button released over it after a press on it
    bool secondary_clicked = false;
    bool middle_clicked = false;
    bool pressed = false;            // any button went down on it this frame
    bool dragged = false;            // held down after a press on it
    bool drag_started = false;
    bool drag_stopped = false;
    bool enabled = true;
    // The pointer rests on it while it is disabled (here or by a disabled scope): its tooltip still shows.
    bool hovered_disabled = false;
};

class Region {
public:
    struct AppliedStyle;

    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    ~Region();

    Context& context() const { return *context_; }
    Id id() const { return id_; }
    // The whole area of the region (for the root, the screen).
    Rect max_rect() const { return max_rect_; }
    // What edge panels have left of the region.
    Rect available_rect() const { return available_; }
    Painter& painter() { return painter_; }

    const Style& style() const { return *style_; }
    // Gives the region (and what it adds from now on) its own style.
    void set_style(Style style);
    bool dark_mode() const { return style_->visuals.dark_mode; }

    // The next automatic id of the region (derived from the region's id and a counter), and a step of the
    // counter without using it, so that the ids after a skipped panel stay the same.
    Id next_auto_id();
    void skip_auto_id() { ++auto_id_counter_; }

    // ---- panels and areas ----
    PanelResponse edge_panel(const PanelSpec& spec, const std::function<void(Region&)>& content);
    AreaResponse area(const AreaSpec& spec, const std::function<void(Region&)>& content);

    // ---- layout inside a panel or area ----
    // The free rectangle from the layout cursor to the region's content edges.
    Rect content_rect() const;
    Vec2 cursor() const;
    void set_cursor(Vec2 position);
    // Takes a rectangle of the size at the cursor (the next row) and advances the cursor past it.
    Rect allocate(Vec2 size);
    // Makes the rectangle interactive under the id; disabled rectangles only sense hovering.
    Response interact(Rect rect, Id id, Sense sense, bool enabled = true);
    // allocate + interact.
    Response allocate_response(Vec2 size, Id id, Sense sense);
    void add_space(float amount);
    // Runs `content` with the right edge of the content area (where width-filling widgets end) moved `inset`
    // points inwards, and restores it afterwards. A frame whose right margin is laid out after its content
    // uses it, so that rows filling the width leave the margin free instead of claiming it anew each frame.
    void with_right_inset(float inset, const std::function<void()>& content);

    // ---- keys (see Context) ----
    bool consume_escape() { return context_->consume_escape(); }
    bool consume_enter() { return context_->consume_enter(); }

    // The toolkit window the region adds widgets to (none for the root).
    ImGuiWindow* window() const { return window_; }

private:
    friend class Context;
    friend class RightToLeftRow;
    Region(Context& context, Region* parent, Id id, Rect max_rect, Painter painter, ImGuiWindow* window);
    void restore_parent_style();

    Context* context_ = nullptr;
    Region* parent_ = nullptr;
    Id id_ = 0;
    Rect max_rect_;
    Rect available_;
    Painter painter_;
    ImGuiWindow* window_ = nullptr;
    std::shared_ptr<const Style> style_;
    std::shared_ptr<const AppliedStyle> applied_;
    bool own_style_ = false;
    int pushed_fonts_ = 0;
    std::uint32_t auto_id_counter_ = 0;
};

// A row inside a panel or area whose items are placed from its right edge leftwards, the first item
// rightmost, with the style's item spacing between them. An item of unknown width is measured when drawn
// and placed by the width it had in the previous frame.
//
//     RightToLeftRow row(region, make_id("status_right"), 20.0f);
//     row.item([&] { ImGui::TextUnformatted("12 fps"); });
//     row.item(80.0f, [&] { ImGui::Button("Stop", {80, 0}); });
class RightToLeftRow {
public:
    RightToLeftRow(Region& region, Id id, float height);
    ~RightToLeftRow();
    // An item of known width; returns its rectangle.
    Rect item(float width, const std::function<void()>& draw);
    // An item measured as drawn.
    Rect item(const std::function<void()>& draw);
    // Room left between the row's left edge and the last item.
    Rect remaining() const { return Rect::from_min_max(start_, {right_, start_.y + height_}); }

private:
    Region& region_;
    Id id_;
    Vec2 start_;
    float right_;
    float height_;
    std::uint32_t index_ = 0;
};

}  // namespace vantric::ui::toolkit
