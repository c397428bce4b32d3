/*
 * Shows a dialog as a movable foreground area with an optional title strip. Colours and width
 * limits are worked out first; inside the area the strip's space is reserved, the body runs, and
 * the strip is painted last, once the body's real width is known. A click on the cross is
 * collected in a local flag and acted on after the area has ended. The column variant wraps the
 * caller's body in a one-column table and goes through the same path.
 */
#include "ui/dialogs/dialog_window.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "ui/toolkit/context.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/region.h"
#include "ui/toolkit/theme.h"
#include "ui/toolkit/wrapped_text.h"

namespace vantric::ui::dialogs {
namespace {

namespace tk = vantric::ui::toolkit;

constexpr float strip_height = 30.0f;
constexpr tk::FontId title_font{tk::FontFamily::Bold, 13.0f};

tk::Color32 colour(Rgba8 c) { return {c.r, c.g, c.b, c.a}; }
Rgba8 rgba(tk::Color32 c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

DialogFrameColours dialog_frame_colours(Rgba8 panel, bool dark) {
    // A dark panel of 30 gives a base of 38, a border of 64 and a third colour of 45; a light one
    // of 240 gives 247, 200 and 241. The title bar repeats the third shift on the base, so the two
    // have to change together.
    const Rgba8 base = shifted(panel, dark ? 8 : 7);
    return {base, shifted(panel, dark ? 34 : -40), shifted(base, dark ? 7 : -6)};
}

// The id depends on the title, so dialogs shown at the same time need different titles.
std::uint64_t DialogWindow::id() const { return tk::make_id("dragable_menu", title); }

void paint_window_title(tk::Region& region, std::string_view title, const StripRect& strip, bool closable) {
    // Leaves 10 on the left and, on the right, 30 for the close square or 10 without one: a
    // closable strip 200 wide has 160 for the title. The strip width computed in the show method
    // uses the same insets.
    const float wrap = std::max(strip.right - strip.left - 10.0f - (closable ? 30.0f : 10.0f), 0.0f);
    const std::string shown = tk::elide_to_width(region.context(), title, title_font, wrap);
    if (shown.empty()) return;
    const float height = region.context().text_size(shown, title_font).y;
    const float top = (strip.top + strip.bottom) * 0.5f - height * 0.5f;
    region.painter().text({strip.left + 10.0f, top}, tk::Align2::left_top(), shown, title_font,
                          region.style().visuals.text_color());
}

void dialog_title_bar(tk::Region& region, std::string_view title, const StripRect& strip, Rgba8 base, bool closable,
                      bool& close_requested) {
    const bool dark = region.dark_mode();
    const tk::Painter& painter = region.painter();
    painter.rect_filled(tk::Rect::from_min_max({strip.left, strip.top}, {strip.right, strip.bottom}),
                        {3.0f, 3.0f, 0.0f, 0.0f}, colour(shifted(base, dark ? 7 : -6)));
    paint_window_title(region, title, strip, closable);
    if (!closable) return;

    // With the strip's right edge at 200 the square spans 175 to 195, inside the 30 the title
    // keeps clear.
    const tk::Rect square =
        tk::Rect::from_center_size({strip.right - 15.0f, (strip.top + strip.bottom) * 0.5f}, {20.0f, 20.0f});
    // Mixing in the region's id keeps the close squares of different dialogs apart.
    const tk::Response response = region.interact(square, tk::make_id("close", region.id()), tk::Sense::Click);
    const tk::Visuals& v = region.style().visuals;
    tk::Color32 cross = v.weak_text();
    if (response.hovered) {
        painter.rect_filled(square, tk::CornerRadius::same(3.0f), colour(shifted(base, dark ? 26 : -26)));
        cross = v.text_color();
    }
    // An inset of 6 on each side leaves a cross 8 wide in the square of 20.
    const tk::Vec2 a = square.min + tk::Vec2{6.0f, 6.0f}, b = square.max - tk::Vec2{6.0f, 6.0f};
    painter.line_segment(a, b, {1.3f, cross});
    painter.line_segment({b.x, a.y}, {a.x, b.y}, {1.3f, cross});
    // Only ever set, never cleared, so the caller has to start it at false.
    if (response.clicked) close_requested = true;
}

bool DialogWindow::show(tk::Region& parent, const Body& body) const {
    // A null flag pointer means the dialog has no open state of its own and is shown on every
    // call.
    if (open && !*open) return false;
    const bool dark = parent.dark_mode();
    const DialogFrameColours colours = dialog_frame_colours(rgba(parent.style().visuals.panel_fill), dark);
    const float margin_left = margins[0], margin_right = margins[1], margin_top = margins[2],
                margin_bottom = margins[3];
    // A maximum below the minimum gives way to the minimum, so the range is never inverted.
    const float limit = std::max(max_width, min_width);
    // Measured in the face it is painted in, so that a strip sized for the title never cuts it.
    const float title_width = parent.context().text_size(title, title_font).x;
    const float strip_width = title_bar ? std::max(min_width, title_width + 10.0f + (closable ? 30.0f : 10.0f)) : 0.0f;

    tk::AreaSpec spec;
    spec.id = id();
    spec.order = tk::Order::Foreground;
    spec.movable = true;
    // A dialog that opens while another is shown comes in front of it: a confirmation behind a larger dialog
    // would wait unseen, and the Escape meant for the dialog in front would answer it.
    spec.raise_on_appearing = true;
    // Rounded to 1/32 of a point; the pivot of one half puts the dialog's middle there, not its
    // corner.
    const tk::Vec2 centre = parent.context().screen_rect().center();
    spec.default_pos = tk::Vec2{std::round(centre.x * 32.0f) / 32.0f, std::round(centre.y * 32.0f) / 32.0f};
    spec.pivot = {0.5f, 0.5f};
    spec.frame.fill = colour(colours.base);
    spec.frame.stroke = {1.0f, colour(colours.border)};
    spec.frame.corner_radius = tk::CornerRadius::same(3.0f);
    // The region lies within [min_width, limit]; the body within that less the side margins. Only a title
    // strip wider than the limit widens the region further.
    const float sides = margin_left + margin_right;
    // With a minimum of 300, a maximum of 500 and side margins of 24 in total, the body gets 276
    // to 476.
    DialogBodyLimits limits{std::max(min_width - sides, 0.0f), std::max(limit - sides, 1.0f)};
    if (fixed_size) {
        spec.fixed_size = tk::Vec2{(*fixed_size)[0], (*fixed_size)[1]};
        const float body_width = std::max((*fixed_size)[0] - sides, 0.0f);
        // Equal limits pin the body to one width, the fixed width less the side margins.
        limits = {body_width, body_width};
    } else {
        spec.min_width = min_width;
        spec.max_width = std::max(limit, strip_width);
    }

    bool close_clicked = false;
    parent.area(spec, [&](tk::Region& region) {
        tk::themed_frame_style(region, colour(colours.base));
        const tk::Vec2 origin = region.cursor();
        // The strip's place is reserved first and painted after the body, over the reserved space only.
        if (title_bar) region.allocate({strip_width, strip_height});
        // Read after the reservation, so the body starts below the strip; without a title bar
        // nothing is reserved and it equals the origin.
        const tk::Vec2 start = region.cursor();
        ImGui::SetCursorScreenPos(ImVec2(origin.x + margin_left, start.y + margin_top));
        ImGui::BeginGroup();
        // An item of no height holds the group open to the minimum width even when the body draws
        // less.
        if (limits.min_width > 0.0f) ImGui::Dummy(ImVec2(limits.min_width, 0.0f));
        // The wrap position is in window coordinates.
        ImGui::PushTextWrapPos(ImGui::GetCursorPos().x + limits.max_width);
        body(region, limits);
        ImGui::PopTextWrapPos();
        ImGui::EndGroup();
        // The group is the last item here, so this is the corner of all the body drew. It has to
        // be read before another item is submitted.
        const ImVec2 body_max = ImGui::GetItemRectMax();
        ImGui::SetCursorScreenPos(body_max);
        // Placed at that corner, this item extends the content by the right and bottom margins.
        ImGui::Dummy(ImVec2(margin_right, margin_bottom));
        if (title_bar) {
            // A body wider than the reserved strip stretches the painted strip, so the close
            // square stays at the dialog's right edge.
            const float right = std::max(origin.x + strip_width, body_max.x + margin_right);
            dialog_title_bar(region, title, StripRect{origin.x, origin.y, right, origin.y + strip_height},
                             colours.base, closable, close_clicked);
        }
    });
    // The body has already run in the frame of the click. Without an open flag the return value is
    // the only sign, and hiding the dialog is up to the caller.
    if (close_clicked && open) *open = false;
    return close_clicked;
}

bool DialogWindow::show_in_column(tk::Region& parent, const std::function<void(tk::Region&)>& body) const {
    return show(parent, [&](tk::Region& region, const DialogBodyLimits& limits) {
        // A minimum of 0 means no set width, so the column takes the maximum instead.
        const float width = limits.min_width > 0.0f ? limits.min_width : limits.max_width;
        // EndTable may be called only when BeginTable returned true. When it returns false the
        // body is not called in that frame, so the caller cannot count on its side effects.
        if (!ImGui::BeginTable("##dialog_body", 1,
                               ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoPadInnerX | ImGuiTableFlags_NoPadOuterX,
                               ImVec2(width, 0.0f)))
            return;
        ImGui::TableSetupColumn("##body", ImGuiTableColumnFlags_WidthFixed, width);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        body(region);
        ImGui::EndTable();
    });
}

}  // namespace vantric::ui::dialogs
