/*
 * Makes the offscreen texture of the plan preview and turns a slice description into triangles on
 * the CPU. `build_slice_indicator_vertices` works out end points in world units and hands each
 * line to `push_overlay_segment`, which widens it and appends two triangles relative to the view
 * centre. Nothing is kept between calls: the caller owns the vertex list and the target.
 */
#include "rendering/scene/slice_indicator.h"

#include <algorithm>
#include <cmath>

namespace vantric::rendering::scene {

namespace gpu = platform::gpu;

namespace {

constexpr double kTiny = 0x1p-52;
constexpr std::array<float, 4> kSliceBlue{0.0953f, 0.3662f, 1.0f, 1.0f};
constexpr std::array<float, 4> kBandBlue{0.0953f, 0.3662f, 1.0f, 0.65f};

}  // namespace

Result<PreviewTarget> create_embedded_preview_target(const gpu::Device& device, gpu::TextureFormat format,
                                                     std::uint32_t width, std::uint32_t height) {
    PreviewTarget t;
    t.format = format;
    // A width or height of zero becomes one, so a texture without area is never requested.
    t.width = std::max<std::uint32_t>(width, 1);
    t.height = std::max<std::uint32_t>(height, 1);
    const gpu::TextureFormat srgb = gpu::srgb_form(format), linear = gpu::linear_form(format);
    gpu::TextureDescriptor d;
    d.label = "Embedded shaded top-down preview";
    d.width = t.width;
    d.height = t.height;
    d.format = srgb;
    d.usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc;
    // The interface view uses the linear form, so the texture declares it up front when it differs
    // from its own format.
    if (linear != srgb) d.view_formats = {linear};
    t.texture = VANTRIC_TRY(device.create_texture(d));
    t.view = VANTRIC_TRY(t.texture.create_view());
    t.interface_view = VANTRIC_TRY(t.texture.create_view({"Embedded shaded top-down preview interface view", linear}));
    return t;
}

void push_overlay_segment(std::vector<OverlayVertex>& out, std::array<float, 4> colour, const OverlayView& view,
                          double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double length = std::hypot(dx, dy);
    // The negated comparison also drops a NaN length, and it keeps the divisions by `length` below
    // defined.
    if (!(length > kTiny)) return;
    // Converts pixels to world units: the view spans twice `half_extent` over its pixel height. A
    // half width of 1 pixel, a half extent of 50 and 500 pixels give 1 * 100 / 500 = 0.2 units on
    // each side.
    const double h = std::max(view.half_width_pixels, 1e-9) * (std::max(view.half_extent, 1e-6) * 2.0) /
                     std::max<double>(view.viewport_pixels, 1.0);
    if (!(h > kTiny)) return;
    const double nx = -dy * h / length, ny = dx * h / length;
    auto vertex = [&](double x, double y) {
        // Subtracting the centre in double before narrowing keeps precision for plans far from the
        // world origin.
        out.push_back({{static_cast<float>(x - view.centre_x), static_cast<float>(y - view.centre_y)}, colour});
    };
    vertex(x0 + nx, y0 + ny);
    vertex(x0 - nx, y0 - ny);
    vertex(x1 - nx, y1 - ny);
    vertex(x0 + nx, y0 + ny);
    vertex(x1 - nx, y1 - ny);
    vertex(x1 + nx, y1 + ny);
}

void build_slice_indicator_vertices(std::vector<OverlayVertex>& out, const SliceIndicator& slice,
                                    const OverlayView& view) {
    out.clear();
    const auto [sx, sy] = slice.centre;
    const auto [ex, ey] = slice.direction;
    const double l = std::max(slice.half_length, 1.0);
    const double w = std::max(slice.thickness, 0.0) / 2.0;
    const double ax = -ey * w, ay = ex * w;
    const double px = sx - ex * l, py = sy - ey * l, qx = sx + ex * l, qy = sy + ey * l;
    auto segment = [&](const std::array<float, 4>& colour, double x0, double y0, double x1, double y1) {
        push_overlay_segment(out, colour, view, x0, y0, x1, y1);
    };

    segment(kBandBlue, px + ax, py + ay, qx + ax, qy + ay);
    segment(kBandBlue, px - ax, py - ay, qx - ax, qy - ay);
    segment(kBandBlue, px + ax, py + ay, px - ax, py - ay);
    segment(kBandBlue, qx + ax, qy + ay, qx - ax, qy - ay);

    segment(kSliceBlue, px, py, qx, qy);

    // The arrow points along the line's left-hand normal, the way the slice view looks.
    const double s = std::clamp(0.12 * l, 1.0, l);
    // For a half length of 50 the shaft is 0.12 * 50 = 6 units, and each barb goes back 0.22 * 6 =
    // 1.32 along both axes, so at 45 degrees.
    const double nx = -ey, ny = ex;
    const double tx = sx + nx * s, ty = sy + ny * s;
    segment(kSliceBlue, sx, sy, tx, ty);
    segment(kSliceBlue, tx, ty, tx + 0.22 * s * (-nx - ex), ty + 0.22 * s * (-ny - ey));
    segment(kSliceBlue, tx, ty, tx + 0.22 * s * (-nx + ex), ty + 0.22 * s * (-ny + ey));
}

}  // namespace vantric::rendering::scene
