/*
 * Places, draws and drives the docked top-down preview. When drawn, the widget shows the texture
 * it was given, writes into `size` the pixel size wanted for the image, and turns middle drags and
 * wheel turns into edits of the caller's `view`. Pan and zoom work in physical pixels measured
 * against that size and the half extent derived from it, so both are computed before input is
 * applied. A click only queues a command.
 */
#include "app/ui/shell/top_down_preview_widget.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/commands/command_payloads.h"
#include "ui/toolkit/context.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::shell {

namespace tk = vantric::ui::toolkit;
using vantric::ui::shell::Rect;

namespace {

bool finite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// NaN and negatives give 0 and large values stop at the maximum, because converting an
// out-of-range double to an integer is undefined in C++.
std::uint32_t to_u32(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

}  // namespace

Rect place_top_down_preview(const Rect& scene, const std::optional<Rect>& column, const std::optional<Rect>& gizmo) {
    const bool has_column = column && !column->empty();
    float y = has_column ? column->top : scene.top + 104.0f;
    float s = std::clamp(std::min(scene.height(), scene.width()) * 0.24f, 160.0f, 320.0f);
    // Shrinks the side to the room above the bottom margin. In a 200 point high scene with its top
    // at 0 and no column, 160 becomes 200 - 10 - 104 = 86; that is under the floor, so the side
    // goes to 120 and the top to 70.
    s = std::max(std::min(s, scene.bottom - 10.0f - y), 1.0f);
    // The widget draws no smaller than its floor: a square cut below it would show only a corner of the image
    // and leave the rest of the widget beside it, under the column.
    const bool lifted = s < top_down_preview_min_side;
    if (lifted) {
        s = top_down_preview_min_side;
        y = std::max(scene.bottom - 10.0f - s, scene.top + 10.0f);
    }
    float x = scene.right - 10.0f - s;
    const auto overlaps = [&](const Rect& r) { return x + s >= r.left && x <= r.right && y <= r.bottom && y + s >= r.top; };
    if (has_column && overlaps(*column)) x = std::max(column->left - 10.0f - s, scene.left);
    // Taking the smaller x lets the gizmo move the square only further left, so the step clear of
    // the column is not undone.
    if (lifted && gizmo && !gizmo->empty() && overlaps(*gizmo)) x = std::max(std::min(x, gizmo->left - 10.0f - s), scene.left);
    return {x, y, x + s, y + s};
}

std::array<std::uint32_t, 2> top_down_preview_request(float width_points, float height_points, float ppp) {
    return {std::max(to_u32(std::round(double(ppp) * width_points)), 1u),
            std::max(to_u32(std::round(double(ppp) * height_points)), 1u)};
}

double top_down_preview_half_extent(double height_pixels, double ppp, double scale) {
    const double s = std::isfinite(scale) ? std::max(scale, 1.0) : 1.0;
    return std::max(height_pixels / std::max(ppp, 0.000001) * s * 2.0 / 158.4 * 0.5, 0.0001);
}

bool pan_top_down_preview(TopDownPreviewView& view, double dx, double dy, double half_extent, double hp) {
    if (!finite({dx, dy, half_extent, hp, view.zoom, view.centre_x, view.centre_y}) || hp == 0.0) return false;
    if (dx == 0.0 && dy == 0.0) return false;
    // The image height spans `2 * half_extent * zoom` world units. With zoom 1, half extent 50 and
    // 200 pixels, one pixel is 0.5, so dragging 10 pixels right lowers `centre_x` by 5. Screen y
    // grows downwards, hence the opposite sign below.
    const double per_pixel = view.zoom * half_extent * 2.0 / hp;
    view.centre_x -= dx * per_pixel;
    view.centre_y += dy * per_pixel;
    return true;
}

bool zoom_top_down_preview(TopDownPreviewView& view, double amount, double ox, double oy, double wp, double hp,
                           double half_extent) {
    if (amount == 0.0 || !finite({amount, ox, oy, wp, hp, half_extent, view.zoom}) || wp == 0.0 || hp == 0.0)
        return false;
    const double a = 0.005 * amount;
    // A smaller zoom shows less of the world. An amount of 100 divides it by 1.5 and -100
    // multiplies it by 1.5, so equal turns cancel unless a limit cuts one short.
    const double factor = amount > 0.0 ? 1.0 / (1.0 + a) : 1.0 - a;
    const double zoom = std::clamp(view.zoom * factor, 0.01, 100.0);
    if (zoom == view.zoom) return false;
    // The centre takes up what the pointer's offset loses. In a square image with half extent 50,
    // going from zoom 1 to 0.5 at the right edge gives a delta of 25: the edge was at centre + 50
    // and is now at (centre + 25) + 25.
    const double delta = half_extent * (view.zoom - zoom);
    view.centre_x += (2.0 * ox / wp - 1.0) * (wp / hp) * delta;
    view.centre_y += (1.0 - 2.0 * oy / hp) * delta;
    view.zoom = zoom;
    return true;
}

void overview_preview_widget(tk::Region& region, const std::optional<std::uint64_t>& texture,
                             std::array<std::uint32_t, 2>& size, TopDownPreviewView& view, double scale,
                             std::vector<commands::Command>& commands) {
    tk::Context& context = region.context();
    const tk::Rect available = region.available_rect();
    const float w = std::max(available.width(), top_down_preview_min_side);
    const float h = std::max(available.height(), top_down_preview_min_side);
    const tk::Id id = tk::make_id("overview_preview_image");
    const tk::Response response = region.allocate_response({w, h}, id, tk::Sense::ClickAndDrag);
    if (texture)
        region.painter().image(*texture, response.rect);
    else
        region.painter().rect_filled(response.rect, {}, region.style().visuals.panel_fill);

    const float ppp = context.pixels_per_point();
    size = top_down_preview_request(w, h, ppp);
    const double wp = size[0], hp = size[1];
    const double half_extent = top_down_preview_half_extent(hp, ppp, scale);

    // The middle button pans only when its press started on the image; it is remembered until released.
    const tk::Id middle_id = tk::make_id("overview_preview_middle_drag");
    if (response.pressed && ImGui::IsMouseClicked(ImGuiMouseButton_Middle)) context.set_temp(middle_id, true);
    // Cleared before the flag is read, so the frame of the release no longer pans. Until then the
    // drag goes on even after the pointer leaves the image.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Middle)) context.remove_temp<bool>(middle_id);
    bool changed = false;
    if (context.temp<bool>(middle_id)) {
        const ImVec2 delta = ImGui::GetIO().MouseDelta;
        changed |= pan_top_down_preview(view, double(delta.x) * ppp, double(delta.y) * ppp, half_extent, hp);
    }
    if (response.hovered) {
        const double amount = double(ImGui::GetIO().MouseWheel) * 100.0;
        // Without a pointer position the zoom is about the image's middle, where both centre
        // corrections are zero.
        double ox = wp / 2.0, oy = hp / 2.0;
        if (const auto pointer = context.pointer_position()) {
            ox = double(pointer->x - response.rect.left()) * ppp;
            oy = double(pointer->y - response.rect.top()) * ppp;
        }
        changed |= zoom_top_down_preview(view, amount, ox, oy, wp, hp, half_extent);
        ImGui::SetTooltip("%s", "Middle-drag to pan \u00b7 Scroll to zoom \u00b7 Click to detach");
    }
    if (changed) context.request_repaint();
    if (response.clicked)
        commands.emplace_back(commands::CommandKind::SetSlicePreviewDetached, commands::payload::Flag{true});
}

}  // namespace vantric::app::ui::shell
