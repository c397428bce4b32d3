// The top-down preview of the slice view: the offscreen texture the scene is drawn into from above, and the
// marker of the slice drawn over it (the slab's outline, the slice line and an arrow towards the side the
// slice view looks at), as thick flat segments in world units of the plan.
//
// The geometry is pure; the target is made on the interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/error.h"
#include "platform/gpu/gpu.h"

namespace vantric::rendering::scene {

// The texture "Embedded shaded top-down preview": drawn through its sRGB view, shown by the interface through
// its non-sRGB one (the interface pass writes gamma-encoded values as they are).
struct PreviewTarget {
    platform::gpu::Texture texture;
    platform::gpu::TextureView view;            // sRGB: the render target
    platform::gpu::TextureView interface_view;  // non-sRGB: for the interface
    platform::gpu::TextureFormat format = platform::gpu::TextureFormat::Undefined;  // the configuration's
    std::uint32_t width = 1, height = 1;
};

// A target of that size for a surface of `format`; the texture can also be copied from, so that its image can
// be read back.
Result<PreviewTarget> create_embedded_preview_target(const platform::gpu::Device& device,
                                                     platform::gpu::TextureFormat format, std::uint32_t width,
                                                     std::uint32_t height);

// One vertex of the slice overlay shader: plan position relative to the view centre, linear RGBA.
struct OverlayVertex {
    std::array<float, 2> position{};
    std::array<float, 4> colour{};
};
static_assert(sizeof(OverlayVertex) == 24);

// What the marker shows of the slice view.
struct SliceIndicator {
    std::array<double, 2> centre{};            // world x, y
    std::array<double, 2> direction{1.0, 0.0};  // unit plan vector along the slice line
    double half_length = 1.0;
    double thickness = 0.0;  // the slab's width across the line
};

// The plan view the marker is drawn in: its pixel height, the world point at its centre (vertices are relative
// to it), the marker's half line width in pixels and the world distance from the centre to the top edge.
struct OverlayView {
    std::uint32_t viewport_pixels = 1;
    double centre_x = 0.0, centre_y = 0.0;
    double half_width_pixels = 1.0;
    double half_extent = 1.0;
};

// Appends a segment as two triangles, `half_width_pixels` thick on each side; nothing for a segment shorter
// than 2^-52 or a thickness that small.
void push_overlay_segment(std::vector<OverlayVertex>& out, std::array<float, 4> colour, const OverlayView& view,
                          double x0, double y0, double x1, double y1);

// Replaces `out` with the marker: the slab outline (translucent), the slice line and the arrow (opaque), eight
// segments of six vertices, fewer when some are degenerate (a slab of no thickness has no ends).
void build_slice_indicator_vertices(std::vector<OverlayVertex>& out, const SliceIndicator& slice,
                                    const OverlayView& view);

}  // namespace vantric::rendering::scene
