/*
 * Builds panels, floating areas and right-to-left rows on Dear ImGui windows, and turns pointer
 * input over a rectangle into a response. A panel or area settles its place first, opens a window,
 * then runs its content with a child region bound to that window; the child is destroyed before
 * the window ends. A region without a window works from the rectangle that edge panels have left
 * of it. Sizes measured while drawing are kept in the context's memory and used in the next frame.
 * Style changes overwrite the global Dear ImGui style, which a closing region sets back to its
 * parent's.
 */
#include "ui/toolkit/region.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ui/toolkit/detail/internals.h"

namespace vantric::ui::toolkit {

// The Dear ImGui style and body font that a region's style maps to.
struct Region::AppliedStyle {
    ImGuiStyle imgui;
    ImFont* font = nullptr;
};

namespace {

// Half the thickness of the grab zone: an edge at 200 can be grabbed from 197 to 203, on both
// sides of the border.
constexpr float kResizeGrabRadius = 3.0f;

ImVec4 col(Color32 c) { return to_im_vec4(c); }

// Starts from Dear ImGui's default style, so a field not assigned here keeps the library's
// default. The result is handed out as const because child regions share the same object with
// their parent.
std::shared_ptr<const Region::AppliedStyle> map_style(const Context& context, const Style& style) {
    auto applied = std::make_shared<Region::AppliedStyle>();
    ImGuiStyle& s = applied->imgui;
    const Spacing& sp = style.spacing;
    const Visuals& v = style.visuals;
    const Widgets& w = v.widgets;
    // Feeds the frame padding below. Dear ImGui makes a control as high as its text plus twice the
    // vertical padding, so an interaction height of 24 with 14-point text needs (24 - 14) * 0.5 =
    // 5; a button padding of 3 is raised to 5, one of 6 is kept.
    const float body = style.text_styles.body.size;
    s.Alpha = 1.0f;
    s.DisabledAlpha = 0.5f;
    s.WindowPadding = {sp.window_margin.left, sp.window_margin.top};
    // Dear ImGui has one rounding value per window, not one per corner, so the largest corner
    // radius stands for the four.
    s.WindowRounding = v.window_corner_radius.max_radius();
    s.WindowBorderSize = v.window_stroke.width;
    // Dear ImGui's default minimum of 32 by 32 would stretch a thin panel beyond the strip
    // computed for it.
    s.WindowMinSize = {1.0f, 1.0f};
    s.ChildRounding = 0.0f;
    s.ChildBorderSize = 0.0f;
    s.PopupRounding = v.menu_corner_radius.max_radius();
    s.PopupBorderSize = v.window_stroke.width;
    // Controls are at least as high as the interaction height; the caption keeps its padding.
    s.FramePadding = {sp.button_padding.x, std::max(sp.button_padding.y, (sp.interact_size.y - body) * 0.5f)};
    s.FrameRounding = w.inactive.corner_radius.max_radius();
    s.FrameBorderSize = w.inactive.bg_stroke.width;
    s.ItemSpacing = {sp.item_spacing.x, sp.item_spacing.y};
    s.ItemInnerSpacing = {sp.icon_spacing, sp.item_spacing.y};
    s.IndentSpacing = sp.indent;
    s.ScrollbarSize = sp.scroll_bar_width;
    s.ScrollbarRounding = sp.scroll_bar_width * 0.5f;
    s.GrabMinSize = sp.slider_rail_height * 2.0f;
    s.GrabRounding = w.inactive.corner_radius.max_radius();
    s.TabRounding = w.inactive.corner_radius.max_radius();
    s.AntiAliasedLines = true;
    s.AntiAliasedLinesUseTex = true;
    s.AntiAliasedFill = true;

    ImVec4* c = s.Colors;
    const Color32 text = v.text_color();
    c[ImGuiCol_Text] = col(text);
    c[ImGuiCol_TextDisabled] = col(v.weak_text());
    c[ImGuiCol_WindowBg] = col(v.window_fill);
    // Child windows show the fill of the window they lie in.
    c[ImGuiCol_ChildBg] = col(Color32::transparent());
    c[ImGuiCol_PopupBg] = col(v.window_fill);
    c[ImGuiCol_Border] = col(w.noninteractive.bg_stroke.color);
    c[ImGuiCol_BorderShadow] = col(Color32::transparent());
    c[ImGuiCol_FrameBg] = col(w.inactive.bg_fill);
    c[ImGuiCol_FrameBgHovered] = col(w.hovered.bg_fill);
    c[ImGuiCol_FrameBgActive] = col(w.active.bg_fill);
    c[ImGuiCol_TitleBg] = col(w.noninteractive.bg_fill);
    c[ImGuiCol_TitleBgActive] = col(w.noninteractive.bg_fill);
    c[ImGuiCol_TitleBgCollapsed] = col(w.noninteractive.bg_fill);
    c[ImGuiCol_MenuBarBg] = col(v.panel_fill);
    c[ImGuiCol_ScrollbarBg] = col(v.extreme_bg_color);
    c[ImGuiCol_ScrollbarGrab] = col(w.inactive.bg_fill);
    c[ImGuiCol_ScrollbarGrabHovered] = col(w.hovered.bg_fill);
    c[ImGuiCol_ScrollbarGrabActive] = col(w.active.bg_fill);
    c[ImGuiCol_CheckMark] = col(w.inactive.fg_stroke.color);
    c[ImGuiCol_SliderGrab] = col(w.hovered.bg_fill);
    c[ImGuiCol_SliderGrabActive] = col(w.active.bg_fill);
    c[ImGuiCol_Button] = col(w.inactive.weak_bg_fill);
    c[ImGuiCol_ButtonHovered] = col(w.hovered.weak_bg_fill);
    c[ImGuiCol_ButtonActive] = col(w.active.weak_bg_fill);
    c[ImGuiCol_Header] = col(v.selection.bg_fill);
    c[ImGuiCol_HeaderHovered] = col(w.hovered.weak_bg_fill);
    c[ImGuiCol_HeaderActive] = col(w.active.weak_bg_fill);
    c[ImGuiCol_Separator] = col(w.noninteractive.bg_stroke.color);
    c[ImGuiCol_SeparatorHovered] = col(w.hovered.bg_stroke.color);
    c[ImGuiCol_SeparatorActive] = col(w.active.bg_stroke.color);
    c[ImGuiCol_ResizeGrip] = col(Color32::transparent());
    c[ImGuiCol_ResizeGripHovered] = col(w.hovered.bg_stroke.color);
    c[ImGuiCol_ResizeGripActive] = col(w.active.bg_stroke.color);
    c[ImGuiCol_Tab] = col(w.inactive.bg_fill);
    c[ImGuiCol_TabHovered] = col(w.hovered.bg_fill);
    c[ImGuiCol_TabActive] = col(w.active.bg_fill);
    c[ImGuiCol_TabUnfocused] = col(w.inactive.bg_fill);
    c[ImGuiCol_TabUnfocusedActive] = col(w.active.bg_fill);
    c[ImGuiCol_PlotLines] = col(text);
    c[ImGuiCol_PlotLinesHovered] = col(v.hyperlink_color);
    c[ImGuiCol_PlotHistogram] = col(v.selection.stroke.color);
    c[ImGuiCol_PlotHistogramHovered] = col(v.hyperlink_color);
    c[ImGuiCol_TableHeaderBg] = col(w.noninteractive.bg_fill);
    c[ImGuiCol_TableBorderStrong] = col(w.noninteractive.bg_stroke.color);
    c[ImGuiCol_TableBorderLight] = col(w.noninteractive.bg_stroke.color);
    c[ImGuiCol_TableRowBg] = col(Color32::transparent());
    c[ImGuiCol_TableRowBgAlt] = col(v.faint_bg_color);
    c[ImGuiCol_TextSelectedBg] = col(v.selection.bg_fill);
    c[ImGuiCol_DragDropTarget] = col(v.selection.stroke.color);
    c[ImGuiCol_NavHighlight] = col(v.selection.stroke.color);
    c[ImGuiCol_NavWindowingHighlight] = col(v.selection.stroke.color);
    c[ImGuiCol_NavWindowingDimBg] = {0.0f, 0.0f, 0.0f, 0.2f};
    c[ImGuiCol_ModalWindowDimBg] = {0.0f, 0.0f, 0.0f, 0.2f};
    // Can be null; set_style checks it before pushing.
    applied->font = context.font(style.text_styles.body);
    return applied;
}

// Replaces the whole global style, including values pushed at that moment. A push still
// outstanding would write its saved old value into the new style when popped, so pushes have to be
// popped before a region's content can change the style.
void install(const Region::AppliedStyle& applied) { GImGui->Style = applied.imgui; }

// The "##" keeps the name from being displayed, and the id makes it unique: kind "panel" with id
// 42 gives "##panel0000002a". The resize code in edge_panel recognises panels by this prefix, so
// the two must change together.
std::string window_name(std::string_view kind, Id id) { return fmt::format("##{}{:08x}", kind, id); }

// Pushes the frame's margins, fill, outline and rounding for the next window; returns the counts to pop.
std::pair<int, int> push_frame(const Frame& frame) {
    // Window padding is one value per axis, so the two margins are averaged. Margins of 4 left and
    // 12 right become 8 on each side: the total of 16, and with it the content width, stays right,
    // though the content sits centred between them.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                        ImVec2((frame.inner_margin.left + frame.inner_margin.right) * 0.5f,
                               (frame.inner_margin.top + frame.inner_margin.bottom) * 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, frame.corner_radius.max_radius());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, frame.stroke.is_visible() ? frame.stroke.width : 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_im_vec4(frame.fill));
    ImGui::PushStyleColor(ImGuiCol_Border, to_im_vec4(frame.stroke.color));
    // Four style variables and two colours were pushed above. The counts must follow any change to
    // that list, or the callers leave the style stack unbalanced.
    return {4, 2};
}

// True when no item holds the pointer, or the given one does. It keeps a resize handle from
// lighting up while, say, a slider is dragged across it.
bool pointer_free_for(Id id) {
    const ImGuiContext& g = *GImGui;
    return g.ActiveId == 0 || g.ActiveId == id;
}

}  // namespace

// ---- region -------------------------------------------------------------------------------------------------------

Region::Region(Context& context, Region* parent, Id id, Rect max_rect, Painter painter, ImGuiWindow* window)
    : context_(&context),
      parent_(parent),
      id_(id),
      max_rect_(max_rect),
      available_(max_rect),
      painter_(painter),
      window_(window) {
    // A child shares its parent's style objects by pointer, so nothing is mapped or installed
    // again. The root starts from the context's shared style with no applied style, until
    // set_style gives it one.
    if (parent) {
        style_ = parent->style_;
        applied_ = parent->applied_;
    } else {
        style_ = context.shared_style();
    }
}

// Pops as many fonts as set_style pushed, however often it was called, then reinstalls the
// parent's style. A region that kept the inherited style leaves the global one untouched.
Region::~Region() {
    for (; pushed_fonts_ > 0; --pushed_fonts_) ImGui::PopFont();
    if (own_style_) restore_parent_style();
}

// Does nothing for the root or under a parent without an applied style; the style installed last
// then stays in effect.
void Region::restore_parent_style() {
    if (parent_ && parent_->applied_) install(*parent_->applied_);
}

// Creates new style objects instead of editing the shared ones, so the parent and regions already
// made from it keep theirs. Regions created from here on inherit the new pair.
void Region::set_style(Style style) {
    style_ = std::make_shared<const Style>(std::move(style));
    applied_ = map_style(*context_, *style_);
    install(*applied_);
    own_style_ = true;
    // The body font; the font stack is unwound when the region closes, before its window ends.
    if (applied_->font && GImGui->Font != applied_->font) {
        ImGui::PushFont(applied_->font);
        // Counted because a push happens only when the font differs from the current one; the
        // destructor must pop exactly this many.
        ++pushed_fonts_;
    }
}

// Hashes the counter with the region's id as seed. The counter starts at 0 in a new region, so an
// id stays the same from frame to frame only if the same calls come in the same order.
Id Region::next_auto_id() {
    const std::uint32_t n = auto_id_counter_++;
    return ImHashData(&n, sizeof(n), id_);
}

Rect Region::content_rect() const {
    if (!window_) return available_;
    const ImVec2 cursor = window_->DC.CursorPos;
    const ImRect& work = window_->WorkRect;
    // The right edge follows the work rectangle, which with_right_inset moves. The bottom takes
    // the lower of the work area and the visible inner area, so the rectangle reaches at least to
    // the visible bottom of the window.
    return Rect::from_min_max({cursor.x, cursor.y}, {work.Max.x, std::max(work.Max.y, window_->InnerClipRect.Max.y)});
}

void Region::with_right_inset(float inset, const std::function<void()>& content) {
    if (!window_) {
        content();
        return;
    }
    // Both rectangles are moved because Dear ImGui widgets take the available width from one or
    // the other. The saved edges are put back as they were, not recomputed by adding the inset, so
    // nested calls unwind exactly.
    ImGuiWindow* window = window_;
    const float content_right = window->ContentRegionRect.Max.x, work_right = window->WorkRect.Max.x;
    window->ContentRegionRect.Max.x -= inset;
    window->WorkRect.Max.x -= inset;
    content();
    window->ContentRegionRect.Max.x = content_right;
    window->WorkRect.Max.x = work_right;
}

Vec2 Region::cursor() const { return window_ ? from_im(window_->DC.CursorPos) : available_.min; }

void Region::set_cursor(Vec2 position) {
    if (window_) ImGui::SetCursorScreenPos(to_im(position));
}

// Without a window the rectangle is placed at the start of the available area and nothing
// advances, so repeated calls return the same corner. With one, the item is registered under id 0:
// it takes part in layout but cannot become active.
Rect Region::allocate(Vec2 size) {
    if (!window_) return Rect::from_min_size(available_.min, size);
    const ImVec2 pos = window_->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(bb);
    ImGui::ItemAdd(bb, 0);
    return from_im(bb);
}

// Dear ImGui adds the item spacing after the dummy, so it is taken off first: 12 with a spacing of
// 4 gives a dummy of 8 and moves the cursor by 12. An amount below the spacing still moves it by
// the full spacing.
void Region::add_space(float amount) {
    if (window_) ImGui::Dummy(ImVec2(0.0f, std::max(amount - GImGui->Style.ItemSpacing.y, 0.0f)));
}

// Follows a press through Dear ImGui's active id: a press over the rectangle makes the id active,
// later frames report the hold, and the release decides between click and drag end. The call must
// therefore be repeated with the same id each frame while a button is held.
Response Region::interact(Rect rect, Id id, Sense sense, bool enabled) {
    Response r;
    r.rect = rect;
    r.id = id;
    r.enabled = enabled;
    ImGuiContext& g = *GImGui;
    // Just the visible part of the rectangle reacts, while the response still carries the full
    // one.
    const ImRect bb = to_im_rect(rect.intersect(window_ ? from_im(window_->ClipRect) : context_->screen_rect()));
    if (!window_) {
        // A region without a window senses hovering only, and only where no Dear ImGui window lies
        // under the pointer.
        r.hovered = rect.contains(from_im(g.IO.MousePos)) && g.HoveredWindow == nullptr;
        return r;
    }
    // Item registration alone does not keep an active id alive: without this a press held for more than one
    // frame was dropped as dead, and its release clicked nothing.
    if (g.ActiveId == id) ImGui::KeepAliveID(id);
    if (!ImGui::ItemAdd(bb, id)) return r;
    r.hovered = ImGui::ItemHoverable(bb, id);
    if (!enabled || (g.CurrentItemFlags & ImGuiItemFlags_Disabled) != 0)
        r.hovered_disabled = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    if (!enabled || sense == Sense::Hover) {
        // An item that is disabled in the middle of a press gives up the active id, so the later
        // release does not click it.
        if (g.ActiveId == id) ImGui::ClearActiveID();
        return r;
    }
    if (r.hovered && g.ActiveId != id) {
        // The lowest-numbered button wins when several go down in the same frame, and a press is
        // ignored while this id is already active.
        for (int b = 0; b < 3; ++b) {
            if (!g.IO.MouseClicked[b]) continue;
            ImGui::SetActiveID(id, window_);
            ImGui::FocusWindow(window_);
            // Set after SetActiveID, which resets the stored button when a new id becomes active.
            // The release branch needs it to tell primary, secondary and middle clicks apart.
            g.ActiveIdMouseButton = b;
            r.pressed = true;
            if (sense == Sense::Drag || sense == Sense::ClickAndDrag) r.drag_started = b == 0;
            break;
        }
    }
    if (g.ActiveId == id) {
        const int b = g.ActiveIdMouseButton;
        if (b >= 0 && b < 3 && g.IO.MouseDown[b]) {
            r.dragged = sense != Sense::Click && b == 0;
        } else {
            // The button is up: the press ends here wherever the pointer is, but a click also
            // needs the pointer over the visible part. With a drag threshold of 6, a press that
            // strayed 5 points (25 against 36) still clicks, while one that strayed 10 does not.
            // Sense::Click ignores the distance. The max guards the array index when no button was
            // recorded.
            const bool over = bb.Contains(g.IO.MousePos);
            const bool dragged_away = g.IO.MouseDragMaxDistanceSqr[std::max(b, 0)] >
                                      g.IO.MouseDragThreshold * g.IO.MouseDragThreshold;
            const bool click = over && (sense == Sense::Click || !dragged_away);
            r.clicked = click && b == 0;
            r.secondary_clicked = click && b == 1;
            r.middle_clicked = click && b == 2;
            r.drag_stopped = sense != Sense::Click && b == 0;
            ImGui::ClearActiveID();
        }
    }
    return r;
}

Response Region::allocate_response(Vec2 size, Id id, Sense sense) {
    if (!window_) return interact(Rect::from_min_size(available_.min, size), id, sense);
    const ImVec2 pos = window_->DC.CursorPos;
    const Rect rect = Rect::from_min_size(from_im(pos), size);
    // Only advances the layout; interact registers the item. Calling allocate here would register
    // the rectangle a second time, under id 0.
    ImGui::ItemSize(to_im_rect(rect));
    return interact(rect, id, sense);
}

// ---- panels -------------------------------------------------------------------------------------------------------

PanelResponse Region::edge_panel(const PanelSpec& spec, const std::function<void(Region&)>& content) {
    // An automatic id is taken even if the panel later turns out too small to draw, so the ids of
    // the panels after it do not shift.
    const Id id = spec.id != 0 ? spec.id : next_auto_id();
    PanelResponse response;
    Context::Internals& in = context_->internals();
    ImGuiContext& g = *GImGui;
    const bool vertical_edge = spec.edge == Edge::Left || spec.edge == Edge::Right;
    const float room = std::max(vertical_edge ? available_.width() : available_.height(), 0.0f);
    PanelMemory* memory = context_->temp_ptr<PanelMemory>(id);
    if (!memory) {
        context_->set_temp(id, PanelMemory{});
        memory = context_->temp_ptr<PanelMemory>(id);
    }
    const float margins = vertical_edge ? spec.frame.outer_margin.left + spec.frame.outer_margin.right +
                                              spec.frame.inner_margin.left + spec.frame.inner_margin.right
                                        : spec.frame.outer_margin.top + spec.frame.outer_margin.bottom +
                                              spec.frame.inner_margin.top + spec.frame.inner_margin.bottom;
    // In order of priority: the exact size, the size remembered for a resizable panel, the
    // default, and last the measured content plus margins. Only the resize code marks a size as
    // remembered, so a panel that cannot be resized keeps using its default.
    float size;
    if (spec.exact_size) {
        size = *spec.exact_size;
    } else if (spec.resizable && memory->sized) {
        size = memory->size;
    } else if (spec.default_size && !memory->sized) {
        size = *spec.default_size;
    } else {
        size = memory->content_size + margins;
    }
    // The minimum wins over a smaller maximum: limits of 200 and 100 give 200. An exact size skips
    // these limits but not the ones below.
    if (!spec.exact_size) size = std::min(std::max(size, spec.min_size), std::max(spec.max_size, spec.min_size));
    if (!std::isfinite(size) || size < 0.0f) size = 0.0f;
    // The room left comes last and beats the minimum: a panel with a minimum of 200 gets 150 if no
    // more is free.
    size = std::min(size, room);

    // Cuts the strip from the available area before anything is drawn, so the next panel starts
    // where this one ends: a left panel of 200 in 0..1000 leaves 200..1000.
    Rect rect = available_;
    switch (spec.edge) {
        case Edge::Top:
            rect.max.y = rect.min.y + size;
            available_.min.y = rect.max.y;
            break;
        case Edge::Bottom:
            rect.min.y = rect.max.y - size;
            available_.max.y = rect.min.y;
            break;
        case Edge::Left:
            rect.max.x = rect.min.x + size;
            available_.min.x = rect.max.x;
            break;
        case Edge::Right:
            rect.min.x = rect.max.x - size;
            available_.max.x = rect.min.x;
            break;
    }
    response.rect = rect;

    // The resize handle lies across the inner edge; a drag there moves the edge.
    if (spec.resizable && !spec.exact_size) {
        const Id handle = make_id("resize", id);
        Rect zone = rect;
        float edge_pos = 0.0f;
        switch (spec.edge) {
            case Edge::Top: edge_pos = rect.max.y; zone.min.y = edge_pos - kResizeGrabRadius; zone.max.y = edge_pos + kResizeGrabRadius; break;
            case Edge::Bottom: edge_pos = rect.min.y; zone.min.y = edge_pos - kResizeGrabRadius; zone.max.y = edge_pos + kResizeGrabRadius; break;
            case Edge::Left: edge_pos = rect.max.x; zone.min.x = edge_pos - kResizeGrabRadius; zone.max.x = edge_pos + kResizeGrabRadius; break;
            case Edge::Right: edge_pos = rect.min.x; zone.min.x = edge_pos - kResizeGrabRadius; zone.max.x = edge_pos + kResizeGrabRadius; break;
        }
        const Vec2 mouse = from_im(g.IO.MousePos);
        const ImGuiWindow* over = g.HoveredWindow ? g.HoveredWindow->RootWindow : nullptr;
        // Over the scene or another edge panel, not under a floating window.
        const bool over_panel = !over || std::string_view(over->Name).starts_with("##panel");
        // The panel being resized is kept in the context, so a drag goes on when the pointer
        // outruns the narrow zone, and across frames.
        const bool dragging = in.resizing_panel == id;
        response.resize_hovered = dragging || (zone.contains(mouse) && over_panel && pointer_free_for(handle));
        if (response.resize_hovered) in.panel_handle_hovered = true;
        if (!dragging && response.resize_hovered && g.IO.MouseClicked[0]) {
            in.resizing_panel = id;
            ImGui::SetActiveID(handle, g.HoveredWindow);
        }
        if (in.resizing_panel == id) {
            if (g.IO.MouseDown[0]) {
                // The handle is not submitted as an item, so its id has to be kept alive by hand
                // while the button is down. It is also claimed again if something else became
                // active in between.
                ImGui::KeepAliveID(handle);
                if (g.ActiveId != handle) ImGui::SetActiveID(handle, g.HoveredWindow);
                float wanted = 0.0f;
                switch (spec.edge) {
                    case Edge::Top: wanted = mouse.y - rect.min.y; break;
                    case Edge::Bottom: wanted = rect.max.y - mouse.y; break;
                    case Edge::Left: wanted = mouse.x - rect.min.x; break;
                    case Edge::Right: wanted = rect.max.x - mouse.x; break;
                }
                // Raising the upper bound to the minimum keeps std::clamp valid, as it requires
                // low <= high. This frame's rectangle is already fixed, so the new size shows in
                // the next one, hence the repaint.
                memory->size = std::clamp(wanted, spec.min_size, std::max(spec.max_size, spec.min_size));
                memory->sized = true;
                response.resize_dragged = true;
                context_->request_repaint();
            } else {
                in.resizing_panel.reset();
                if (g.ActiveId == handle) ImGui::ClearActiveID();
            }
        }
        if (response.resize_hovered || response.resize_dragged)
            ImGui::SetMouseCursor(vertical_edge ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
        // Fixes the first size shown as the remembered one; from then on a different default_size
        // has no effect on this panel.
        if (!memory->sized) {
            memory->size = size;
            memory->sized = true;
        }
    }

    const Margin& om = spec.frame.outer_margin;
    Rect frame_rect = Rect::from_min_max({rect.min.x + om.left, rect.min.y + om.top}, {rect.max.x - om.right, rect.max.y - om.bottom});
    response.frame_rect = frame_rect;
    // With no area left inside the outer margin the content is not run, but the strip stays taken
    // from the available area.
    if (!frame_rect.is_positive()) return response;

    ImGui::SetNextWindowPos(to_im(frame_rect.min), ImGuiCond_Always);
    ImGui::SetNextWindowSize(to_im(frame_rect.size()), ImGuiCond_Always);
    const auto [vars, colors] = push_frame(spec.frame);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing |
                             ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav;
    if (spec.frame.fill.a == 0) flags |= ImGuiWindowFlags_NoBackground;
    const std::string name = window_name("panel", id);
    ImGui::Begin(name.c_str(), nullptr, flags);
    // Popped right after Begin, which has already read the values. Windows opened by the content
    // thus do not inherit this frame, and a set_style in the content is not partly undone by a
    // later pop.
    ImGui::PopStyleVar(vars);
    ImGui::PopStyleColor(colors);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    context_->set_window_order(window->ID, Order::Background);
    // A panel inside another panel's region lies over it: panels are made at the back of the display order, so
    // one made after its parent would otherwise be drawn, and hovered, below it.
    if (window_) ImGui::BringWindowToDisplayFront(window);
    response.hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows);
    {
        Region child(*context_, this, id, frame_rect, Painter(*context_, window->DrawList, frame_rect), window);
        content(child);
    }
    // What the content took across the edge, for a panel that sizes itself.
    const ImVec2 extent(window->DC.CursorMaxPos.x - window->DC.CursorStartPos.x,
                        window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y);
    // The extent excludes the window padding, which is why the size calculation adds the margins:
    // content 24 high with margins of 4 and 4 gives a panel of 32 in the next frame. The 0.01
    // tolerance below keeps rounding noise from requesting repaints without end.
    const float content = vertical_edge ? extent.x : extent.y;
    if (std::abs(content - memory->content_size) > 0.01f && !spec.exact_size && !spec.default_size && !spec.resizable)
        context_->request_repaint();
    memory->content_size = std::max(content, 0.0f);

    if (spec.show_separator_line) {
        // The colour comes from this region's style, not from one the content may have set on the
        // child.
        const Stroke line{1.0f, style_->visuals.widgets.noninteractive.bg_stroke.color};
        ImDrawList* list = window->DrawList;
        // The line may lie in the outer margin, beyond the window's own clipping, so the clip
        // rectangle is replaced, not intersected. The half-point offsets keep the line inside the
        // panel: a bottom panel starting at 700 draws it at 700.5, covering 700 to 701.
        list->PushClipRect(to_im(rect.min - Vec2{1, 1}), to_im(rect.max + Vec2{1, 1}), false);
        switch (spec.edge) {
            case Edge::Top: list->AddLine({rect.min.x, rect.max.y - 0.5f}, {rect.max.x, rect.max.y - 0.5f}, to_im(line.color), line.width); break;
            case Edge::Bottom: list->AddLine({rect.min.x, rect.min.y + 0.5f}, {rect.max.x, rect.min.y + 0.5f}, to_im(line.color), line.width); break;
            case Edge::Left: list->AddLine({rect.max.x - 0.5f, rect.min.y}, {rect.max.x - 0.5f, rect.max.y}, to_im(line.color), line.width); break;
            case Edge::Right: list->AddLine({rect.min.x + 0.5f, rect.min.y}, {rect.min.x + 0.5f, rect.max.y}, to_im(line.color), line.width); break;
        }
        list->PopClipRect();
    }
    ImGui::End();
    return response;
}

// ---- areas --------------------------------------------------------------------------------------------------------

AreaResponse Region::area(const AreaSpec& spec, const std::function<void(Region&)>& content) {
    const Id id = spec.id != 0 ? spec.id : next_auto_id();
    AreaResponse response;
    // A fixed position is set each frame and so overrides dragging; the default counts only until
    // Dear ImGui knows the window.
    if (spec.fixed_pos) {
        ImGui::SetNextWindowPos(to_im(*spec.fixed_pos), ImGuiCond_Always, to_im(spec.pivot));
    } else if (spec.default_pos) {
        ImGui::SetNextWindowPos(to_im(*spec.default_pos), ImGuiCond_FirstUseEver, to_im(spec.pivot));
    }
    const std::string name = window_name("area", id);
    // A movable area stays inside the screen: one the user left near an edge, or one centred on a screen
    // smaller than itself, is pushed back in, its top-left corner first.
    if (spec.movable && spec.constrain_to_screen && !spec.fixed_pos) {
        // Needs the position and size from the previous frame, so an area that was not shown then
        // is skipped. On an 800-wide screen a 300-wide area at 600 moves to 500; a 1000-wide one
        // at -100 gets -200 from the min and then 0 from the max, which puts its left edge first.
        if (const ImGuiWindow* existing = ImGui::FindWindowByName(name.c_str()); existing && existing->WasActive) {
            // The frame's stroke lies beyond the window's right and bottom edges.
            const Rect screen = context_->screen_rect();
            const ImVec2 at = existing->Pos, size(existing->Size.x + spec.frame.stroke.width, existing->Size.y + spec.frame.stroke.width);
            const ImVec2 inside(std::max(std::min(at.x, screen.max.x - size.x), screen.min.x),
                                std::max(std::min(at.y, screen.max.y - size.y), screen.min.y));
            if (inside.x != at.x || inside.y != at.y) ImGui::SetNextWindowPos(inside, ImGuiCond_Always, ImVec2(0.0f, 0.0f));
        }
    }
    const Margin& m = spec.frame.inner_margin;
    // The spec's sizes describe the content, while Dear ImGui's include the padding: a width of
    // 100 with margins of 8 and 8 makes a window of 116.
    if (spec.fixed_size) {
        ImGui::SetNextWindowSize(ImVec2(spec.fixed_size->x + m.left + m.right, spec.fixed_size->y + m.top + m.bottom),
                                 ImGuiCond_Always);
    } else if (spec.min_width > 0.0f || std::isfinite(spec.max_width)) {
        const float pad = m.left + m.right;
        // Bounds the width alone; the height stays free, and an infinite maximum is passed as
        // FLT_MAX.
        ImGui::SetNextWindowSizeConstraints(ImVec2(spec.min_width + pad, 0.0f),
                                            ImVec2(std::isfinite(spec.max_width) ? spec.max_width + pad : FLT_MAX, FLT_MAX));
    }
    const auto [vars, colors] = push_frame(spec.frame);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                             ImGuiWindowFlags_NoFocusOnAppearing;
    if (!spec.fixed_size) flags |= ImGuiWindowFlags_AlwaysAutoResize;
    if (!spec.movable) flags |= ImGuiWindowFlags_NoMove;
    if (!spec.interactable) flags |= ImGuiWindowFlags_NoInputs;
    if (spec.frame.fill.a == 0) flags |= ImGuiWindowFlags_NoBackground;
    ImGui::Begin(name.c_str(), nullptr, flags);
    ImGui::PopStyleVar(vars);
    ImGui::PopStyleColor(colors);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    context_->set_window_order(window->ID, spec.order);
    if (spec.raise_on_appearing && window->Appearing) ImGui::BringWindowToDisplayFront(window);
    const Rect rect = Rect::from_min_size(from_im(window->Pos), from_im(window->Size));
    {
        Region child(*context_, this, id, rect, Painter(*context_, window->DrawList, rect), window);
        content(child);
    }
    // Read again because the content ran in between and may have moved or resized the window.
    response.rect = Rect::from_min_size(from_im(window->Pos), from_im(window->Size));
    // Grown past the screen's edge in this frame: the next frame pushes it back inside.
    if (spec.movable && spec.constrain_to_screen && !spec.fixed_pos) {
        const Rect screen = context_->screen_rect();
        const float stroke = spec.frame.stroke.width;
        const Rect& r = response.rect;
        const bool wide = r.width() + stroke > screen.width(), tall = r.height() + stroke > screen.height();
        // One larger than the screen stays at its top-left corner.
        const bool outside = (r.left() < screen.left() || r.top() < screen.top() || (!wide && r.right() + stroke > screen.right()) ||
                              (!tall && r.bottom() + stroke > screen.bottom())) &&
                             !(wide && tall && r.left() == screen.left() && r.top() == screen.top());
        if (outside) context_->request_repaint();
    }
    response.hovered = spec.interactable && ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows);
    // Dear ImGui moves the window itself; this reports whether the window it is moving now belongs
    // to this area.
    response.dragged = GImGui->MovingWindow && GImGui->MovingWindow->RootWindow == window;
    ImGui::End();
    return response;
}

// ---- right-to-left rows -------------------------------------------------------------------------------------------

RightToLeftRow::RightToLeftRow(Region& region, Id id, float height) : region_(region), id_(id), height_(height) {
    // Start and right edge are captured once, so an inset set with with_right_inset has to be in
    // place before the row is created.
    start_ = region.cursor();
    right_ = region.content_rect().max.x;
    if (region.window()) ImGui::BeginGroup();
}

RightToLeftRow::~RightToLeftRow() {
    if (!region_.window()) return;
    // Items leave the cursor wherever they were drawn. Going back to the start and covering the
    // full width with a dummy gives the group the row's height, and what follows continues below
    // the row.
    ImGui::SetCursorScreenPos(to_im(start_));
    ImGui::Dummy(ImVec2(std::max(region_.content_rect().max.x - start_.x, 0.0f), height_));
    ImGui::EndGroup();
}

// Places the item against the current right edge, then moves that edge past it: with the edge at
// 400, a width of 80 and a spacing of 8, the item starts at 320 and the next one ends at 312.
Rect RightToLeftRow::item(float width, const std::function<void()>& draw) {
    const Rect rect = Rect::from_min_size({right_ - width, start_.y}, {width, height_});
    if (region_.window()) ImGui::SetCursorScreenPos(to_im(rect.min));
    draw();
    right_ = rect.min.x - GImGui->Style.ItemSpacing.x;
    // Counts items of known width too, so the key of a measured item depends on its position in
    // the row.
    ++index_;
    return rect;
}

Rect RightToLeftRow::item(const std::function<void()>& draw) {
    // The width is stored per position, not per content: inserting an item before this one makes
    // it start with its neighbour's width, corrected in the next frame.
    const Id key = ImHashData(&index_, sizeof(index_), id_);
    const float remembered = region_.context().temp<float>(key).value_or(0.0f);
    const float x = right_ - remembered;
    if (region_.window()) ImGui::SetCursorScreenPos(ImVec2(x, start_.y));
    ImGui::BeginGroup();
    draw();
    ImGui::EndGroup();
    // The group's size is the width really drawn. If 40 was remembered and 55 is drawn, the item
    // runs 15 past its place in this frame; the new width is stored and the repaint places it
    // correctly.
    const float width = ImGui::GetItemRectSize().x;
    if (std::abs(width - remembered) > 0.01f) {
        region_.context().set_temp(key, width);
        region_.context().request_repaint();
    }
    // The rectangle and the next right edge use the remembered width, matching where the item was
    // placed in this frame.
    const Rect rect = Rect::from_min_size({x, start_.y}, {remembered, height_});
    right_ = x - GImGui->Style.ItemSpacing.x;
    ++index_;
    return rect;
}

}  // namespace vantric::ui::toolkit
