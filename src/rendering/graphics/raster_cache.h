// The GPU form of the loaded rasters: one texture, sampler, world-to-UV uniform and bind group a raster (what
// draped surfaces sample), and the flat image plane drawn in an exact top-down orthographic view. Entries
// follow the scene origin; a reloaded picture or an edited georeference under the same id is uploaded again.
//
// Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "model/ids.h"
#include "model/raster/raster_image.h"
#include "platform/gpu/gpu.h"
#include "rendering/gpu_records.h"

namespace vantric::rendering::graphics {

struct SceneRenderer;
struct FrameInputs;

struct RasterGpuEntry {
    platform::gpu::Texture texture;
    platform::gpu::Buffer map_uniform;
    platform::gpu::BindGroup bind_group;
    std::optional<platform::gpu::Buffer> plane_vertices;
    model::raster::WorldToUv world_to_uv;
    std::array<double, 3> origin{};
    // The pixels it was made from: another picture under the same id is uploaded again.
    std::weak_ptr<const std::vector<std::uint8_t>> pixels;
};

using RasterCache = std::unordered_map<std::uint64_t, RasterGpuEntry>;

// The uniform for coordinates relative to the origin (x, y).
RasterMap raster_map_for(const model::raster::WorldToUv& map, double ox, double oy);

// The plane's four corners (UV (0, 0), (1, 0), (0, 1), (1, 1)) relative to the origin, or none when the map's
// 2 × 2 part is singular or not finite.
std::optional<std::array<RasterPlaneVertex, 4>> raster_plane_vertices(const model::raster::WorldToUv& map, double ox,
                                                                      double oy);

struct RasterPixels {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
};

// The picture as the texture takes it: a side of 0 counts as 1; larger than `max_side` on either side it is
// reduced (nearest sample) to fit. Fails when the buffer is shorter than the size needs.
Result<RasterPixels> raster_texture_pixels(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                           std::uint32_t height, std::uint32_t max_side);

// Creates every GPU resource of one raster; errors name what the device refused.
Result<RasterGpuEntry> upload_raster_texture(SceneRenderer& renderer, const RasterPixels& pixels,
                                             const model::raster::WorldToUv& map, std::string label);

// Makes the 1×1 white fallback with a zero map when it is missing.
void ensure_fallback_raster(SceneRenderer& renderer);

// Prunes, refreshes and uploads the entries of the frame's rasters.
void sync_raster_cache(SceneRenderer& renderer, const FrameInputs& inputs);

// The group a triangulation draped with `raster` binds: the raster's own when it is resident, else the
// fallback's.
const platform::gpu::BindGroup& raster_bind_group_for(const SceneRenderer& renderer,
                                                      const std::optional<model::RasterTextureId>& raster);

// The flat image planes of the visible rasters that no triangulation drapes, in an exact top-down
// orthographic view.
void draw_raster_planes(const SceneRenderer& renderer, platform::gpu::RenderPassEncoder& pass,
                        const FrameInputs& inputs);

}  // namespace vantric::rendering::graphics
