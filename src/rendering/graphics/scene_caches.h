// The GPU caches of the loaded datasets that the frame keeps in line with the App's lists and the scene
// passes draw from: triangulation chunks and edges, rasters and the fallback raster, drill holes, design points, and what further dataset kinds add.
// The renderer holds one behind `SceneRenderer::caches`; only the frame's cache steps, the passes and tests
// include this header.
//
// Interface thread only.
#pragma once

#include <filesystem>
#include <optional>

#include "rendering/graphics/dataset_instances.h"
#include "rendering/graphics/plot_map.h"
#include "rendering/graphics/point_cloud_gpu.h"
#include "rendering/graphics/raster_cache.h"
#include "rendering/graphics/screenshot.h"
#include "rendering/graphics/triangulation_gpu_cache.h"

namespace vantric::rendering::graphics {

struct SceneCaches {
    TriangulationGpuCache triangulations;
    SurfaceLanding surface_landing;
    RasterCache rasters;
    std::optional<RasterGpuEntry> fallback_raster;
    DrillHoleInstances drill_holes;
    PointCloudGpuCache point_clouds;
    DesignPointState design_points;  // the chunks themselves are the renderer's `design_point_chunks`
    // A viewport image asked for and not yet taken by a frame; the one a frame recorded, until it is written.
    std::optional<std::filesystem::path> pending_screenshot;
    std::optional<ScreenshotReadback> screenshot;
    // The drawing dialog's map preview: what the app asks for, the record kept for it, the fingerprint of its
    // image and the texture the interface shows.
    std::optional<PlotPreviewRequest> plot_preview_request;
    std::shared_ptr<PlotPreview> plot_preview;
    std::optional<std::uint64_t> plot_preview_fingerprint;
    std::optional<std::uint64_t> plot_preview_texture;
};

// The renderer's caches, made empty on first use.
SceneCaches& scene_caches(SceneRenderer& renderer);
const SceneCaches& scene_caches(const SceneRenderer& renderer);

}  // namespace vantric::rendering::graphics
