#include "ui/shell/frames.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "ui/icons/icon_buttons.h"
#include "ui/toolkit/context.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/region.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/wrapped_text.h"

namespace vantric::ui::shell {
namespace {

namespace tk = vantric::ui::toolkit;

// Lays out `content` inside an invisible frame with the margins (left, right, top, bottom) and returns the
// rectangle the frame covers. The content's right edge is moved in by the right margin while it runs: a row
// that fills the width then ends at the margin, so the frame is as wide as before instead of a margin wider
// (which, in a window sized to its content, would widen it by the margin every frame).
tk::Rect margined(tk::Region& region, float left, float right, float top, float bottom, const Content& content) {
    const tk::Vec2 start = region.cursor();
    ImGui::SetCursorScreenPos(ImVec2(start.x + left, start.y + top));
    ImGui::Indent(left);
    ImGui::BeginGroup();
    region.with_right_inset(right, [&] {
        if (content) content(region);
    });
    ImGui::EndGroup();
    ImGui::Unindent(left);
    const ImVec2 inner = ImGui::GetItemRectMax();
    ImGui::SetCursorScreenPos(inner);
    ImGui::Dummy(ImVec2(right, bottom));
    return tk::Rect::from_min_max(start, {inner.x + right, inner.y + bottom});
}

}  // namespace

ToolPanelColours tool_panel_colours(Rgba8 p, bool dark) {
    ToolPanelColours c;
    c.base = step_colour(p, dark ? 8 : 7);
    c.border = step_colour(p, dark ? 34 : -40);
    c.strip = dark ? capped_raise(c.base, 248, 7) : step_colour(c.base, -6);
    return c;
}

ToolPanelWindow ToolPanelWindow::make(std::string id, std::string title, const Rect& viewport) {
    ToolPanelWindow w;
    w.id = std::move(id);
    w.title = std::move(title);
    w.viewport = viewport;
    return w;
}

void ToolPanelWindow::show(tk::Region& parent, const Content& content) const {
    const bool dark = parent.dark_mode();
    const ToolPanelColours colours = tool_panel_colours(parent.style().visuals.panel_fill, dark);
    tk::AreaSpec spec;
    spec.id = tk::make_id(id);
    spec.order = tk::Order::Foreground;
    // A panel taller than the room above its corner (a short view in a small window) stands lower, over what
    // lies below the view, so that its title and its buttons stay on the screen. Its height is the last frame's.
    tk::Context& context = parent.context();
    const tk::Id height_key = tk::make_id("tool_panel_height", spec.id);
    const float height = context.temp<float>(height_key).value_or(0.0f);
    const tk::Rect screen = context.screen_rect();
    const float bottom = std::min(std::max(viewport.bottom - offset_y, screen.top() + height + 1.0f), screen.bottom());
    spec.fixed_pos = tk::Vec2{viewport.left + offset_x, bottom};
    spec.pivot = {0.0f, 1.0f};
    spec.min_width = min_width;
    spec.max_width = std::max(max_width, min_width);
    spec.frame.fill = colours.base;
    spec.frame.stroke = {1.0f, colours.border};
    spec.frame.corner_radius = tk::CornerRadius::same(3.0f);
    const tk::AreaResponse placed = parent.area(spec, [&](tk::Region& body) {
        tk::themed_frame_style(body, colours.base);
        // The strip: reserved first, widened to everything the body laid out, painted after the content.
        const tk::Rect reserved = body.allocate({min_width, 30.0f});
        const tk::Rect inner = margined(body, 10.0f, 10.0f, 8.0f, 8.0f, content);
        const float right = std::max({reserved.right(), inner.right(), body.max_rect().right()});
        const tk::Rect strip = tk::Rect::from_min_max(reserved.min, {right, reserved.top() + 30.0f});
        body.painter().rect_filled(strip, {3.0f, 3.0f, 0.0f, 0.0f}, colours.strip);
        const tk::FontId font{tk::FontFamily::Bold, 13.0f};
        const std::string shown = tk::elide_to_width(body.context(), title, font, std::max(strip.width() - 20.0f, 0.0f));
        if (!shown.empty())
            body.painter().text({strip.left() + 10.0f, strip.center().y}, tk::Align2::left_center(), shown, font,
                                body.style().visuals.text_color());
    });
    if (std::abs(placed.rect.height() - height) > 0.5f) {
        context.set_temp(height_key, placed.rect.height());
        context.request_repaint();
    }
}

void context_menu_frame(tk::Region& region, const std::string& header, float width, const Content& entries) {
    tk::context_menu_style(region);
    ImGui::PushItemWidth(width - 12.0f);
    tk::context_menu_header(region, header, width);
    const tk::Rect body = margined(region, 6.0f, 6.0f, 4.0f, 4.0f, entries);
    ImGui::PopItemWidth();
    // Exactly `width` wide: the header already claims it; nothing the entries do widens the body.
    (void)body;
}

std::string context_menu_title(const std::vector<SelectionLabel>& labels) {
    if (labels.empty()) return "Properties";
    SelectionLabel running = labels.front();
    for (std::size_t i = 1; i < labels.size(); ++i) {
        const auto& next = labels[i];
        if (next.label == running.label) continue;
        if (next.design_object && running.design_object) {
            running.label = "Object";
            continue;
        }
        return "Properties";
    }
    return running.label + " Properties";
}

tk::Response start_screen_tile(tk::Region& region, const icons::IconSource& icon, const std::string& label) {
    const tk::Response response = region.allocate_response({190.0f, 22.0f}, tk::make_id(label, region.id()),
                                                           tk::Sense::Click);
    const tk::Rect r = response.rect;
    const tk::Visuals& v = region.style().visuals;
    if (response.hovered) region.painter().rect_filled(r, tk::CornerRadius::same(2.0f), v.widgets.hovered.bg_fill);
    const float cy = r.center().y;
    icons::paint_icon(region.painter(), icon, tk::Rect::from_min_size({r.left() + 2.0f, cy - 11.0f}, {22.0f, 22.0f}));
    region.painter().text({r.left() + 30.0f, cy}, tk::Align2::left_center(), label,
                          {tk::FontFamily::Proportional, 13.0f}, v.text_color());
    return response;
}

}  // namespace vantric::ui::shell
