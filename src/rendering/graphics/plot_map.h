// The plan map of an engineering drawing: the scene straight from above by an orthographic camera, rendered
// offscreen at the map frame's pixel size and read back as opaque RGBA rows.
//
// The drawing shows what the plan view shows, never the interface's transient state: the scene caches are
// brought in line for the map with the selection, hover, highlight and edited text left out (and in line with
// the main view again afterwards), texts and design points are drawn, and the point-cloud chunks are made
// resident at the level the map's camera wants before their pixels are kept. A map larger than one target the
// device holds comfortably is rendered in tiles, each its own orthographic slice of the map, so the size of a
// sheet is bounded by the CPU image alone; the tile size follows the device's texture limit and memory.
//
// Interface thread only; blocks while the GPU renders and the readback is mapped.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/error.h"
#include "rendering/graphics/frame_inputs.h"
#include "rendering/graphics/slice_preview.h"

namespace vantric::rendering::graphics {

struct SceneRenderer;

// Where the map looks: its centre (z as true elevation, before vertical exaggeration) and the ground distance
// from the centre to its top edge.
struct PlotMapRequest {
    std::array<double, 3> centre{0, 0, 0};
    double half_height = 1.0;
};

// The engineering-drawing dialog's map preview: its size in pixels and where the map looks (centre z as true
// elevation, the ground distance from the centre to the top edge).
struct PlotPreviewRequest {
    std::uint32_t width = 1, height = 1;
    std::array<double, 3> centre{0, 0, 0};
    double half_height = 1.0;
};

// The largest map side a drawing may have, whatever the device allows.
inline constexpr std::uint32_t kPlotMapSideLimit = 12000;

// Bytes of GPU memory one pixel of a map tile takes: the multisampled colour and depth targets, the resolve
// target and its readback row.
std::uint64_t plot_tile_bytes_per_pixel(std::uint32_t sample_count);

// The side of the square tiles a map is rendered in: the device's texture limit (at most 4096), halved while
// a tile would take more than a quarter of the device's memory (at most 512 MiB); at least 256. Nothing when
// even the smallest tile does not fit.
std::optional<std::uint32_t> plot_tile_side(std::uint32_t max_texture_side, std::uint64_t device_memory,
                                            std::uint32_t sample_count);

// The scene that the map shows: the frame's inputs with the selection, hover, highlight, dialog picks, edited
// text and the tools' previews left out.
FrameInputs plot_inputs_of(const FrameInputs& inputs);

// Renders the map of `width` × `height` pixels, tile by tile, and returns its pixels (RGBA rows from the top,
// alpha 255). The renderer's per-view state and its camera buffer are the main view's again afterwards. Fails
// with the first GPU error; nothing is returned then.
Result<std::vector<std::uint8_t>> render_plot_map(SceneRenderer& renderer, std::uint32_t width, std::uint32_t height,
                                                  const PlotMapRequest& request, const FrameInputs& inputs);

// The id under which the interface finds the drawing dialog's map preview (beside the docked slice preview's).
inline constexpr std::uint64_t kPlotPreviewTextureId = 0x7650'7276'0000'0002ull;

// The drawing dialog's map preview, made when the dialog first shows one and dropped when it closes.
struct PlotPreview {
    scene::PreviewTarget target;  // "Plot Preview Target"
    PerViewState view;
    std::uint32_t width = 0, height = 0;
};

// Everything that changes the preview's image: the scene's view fingerprint, its size and where it looks.
std::uint64_t plot_preview_fingerprint(const FrameInputs& inputs, const PlotPreviewRequest& request);

// What the next frames are to preview (none while the dialog shows no map), and the interface's id of the
// preview's texture while there is an image to show.
void set_plot_preview_request(SceneRenderer& renderer, std::optional<PlotPreviewRequest> request);
std::optional<std::uint64_t> plot_preview_texture(const SceneRenderer& renderer);

// The frame's step for the drawing dialog's preview: without a request the record, its fingerprint and the
// published texture are dropped; otherwise the image is rendered again when its fingerprint changed (the frame's
// caches as they are, selection included: the dialog shows the scene beside the main view) and published.
// Returns whether it rendered.
bool render_plot_preview(SceneRenderer& renderer, const FrameInputs& inputs);

}  // namespace vantric::rendering::graphics
