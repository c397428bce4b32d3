// The scene's bind-group layouts, pipeline layouts and render pipelines with their fixed-function state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/error.h"
#include "platform/gpu/gpu.h"

namespace vantric::rendering::graphics {

// Vertex-buffer layouts of the vertex and instance records (gpu_records.h).
platform::gpu::VertexBufferLayout scene_vertex_layout();
platform::gpu::VertexBufferLayout stroke_vertex_layout();
platform::gpu::VertexBufferLayout surface_vertex_layout();
platform::gpu::VertexBufferLayout edge_input_layout();
platform::gpu::VertexBufferLayout instance_input_layout();
platform::gpu::VertexBufferLayout colored_point_input_layout();
platform::gpu::VertexBufferLayout point_instance_layout();
platform::gpu::VertexBufferLayout segment_input_layout();
platform::gpu::VertexBufferLayout raster_plane_vertex_layout();
// The design-point markers' second instance stream: the spacing that keeps each marker.
platform::gpu::VertexBufferLayout design_point_spacing_layout();

// The eleven bind-group layouts. Start-up keeps all but the first two (whose only bind groups it makes itself).
struct BindGroupLayouts {
    platform::gpu::BindGroupLayout camera;                  // "camera_bind_group_layout"
    platform::gpu::BindGroupLayout grid;                    // "XY Grid Bind Group Layout"
    platform::gpu::BindGroupLayout surface_style;           // triangulation and block-model surfaces
    platform::gpu::BindGroupLayout surface_chunk;
    platform::gpu::BindGroupLayout raster_surface;
    platform::gpu::BindGroupLayout transparency_fallback;   // the multisampled scene depth
    platform::gpu::BindGroupLayout transparency_composite;
    platform::gpu::BindGroupLayout volume_upscale;
    platform::gpu::BindGroupLayout volume;
    platform::gpu::BindGroupLayout beam;
    platform::gpu::BindGroupLayout edge_style;              // edges, point clouds, design points
};

Result<BindGroupLayouts> create_bind_group_layouts(const platform::gpu::Device& device);

// The render pipelines by role, in the order start-up creates them.
enum class PipelineRole : std::uint8_t {
    DepthTestedStroke,
    OpaqueStroke,
    TriangulationEdge,
    ColoredPointCloud,
    UncoloredPointCloud,
    OpaqueDrillhole,
    XRayDrillhole,
    DesignPointOverlay,
    EditorOverlay,
    SceneFill,
    OpaqueTriangulationSurface,
    TransparentTriangulationSurface,
    Grid,
    RasterPlane,
    OpaqueBlockModelSurface,
    VolumeRaycast,
    VolumeBeam,
    TransparencyFallback,
    TransparencyComposite,
    VolumeUpscale,
    XRayDocumentFill,
    TransparentDocumentFill,
};
inline constexpr std::size_t kPipelineCount = 22;

enum class LayoutKind : std::uint8_t {
    Render,
    XYGrid,
    Surface,
    TriangulationSurface,
    TransparencyFallback,
    TransparencyComposite,
    VolumeUpscale,
    BlockModelVolume,
    BlockModelBeam,
    Edge,
    RasterPlane,
};
inline constexpr std::size_t kPipelineLayoutCount = 11;

enum class VertexKind : std::uint8_t {
    None, SceneVertex, StrokeVertex, SurfaceVertex, EdgeInput, InstanceInput, ColoredPointInput, PointInstance,
    SegmentInput, RasterPlaneVertex, DesignPointInstance,
};

// The vertex buffers a pipeline of that kind reads, in binding order.
std::vector<platform::gpu::VertexBufferLayout> vertex_layouts(VertexKind kind);

enum class TargetKind : std::uint8_t { SceneColor, R32Float, Rgba16Float };
enum class BlendKind : std::uint8_t { Replace, Alpha, Premultiplied, Additive };

struct DepthSpec {
    bool write = false;
    platform::gpu::CompareFunction compare = platform::gpu::CompareFunction::GreaterEqual;
    bool biased = false;  // constant 1, slope 1.0, clamp 0
};

struct PipelineSpec {
    PipelineRole role;
    std::string_view label;
    std::string_view module;
    LayoutKind layout;
    VertexKind vertex;
    platform::gpu::PrimitiveTopology topology;
    platform::gpu::CullMode cull;
    std::optional<DepthSpec> depth;
    TargetKind target;
    BlendKind blend;
    std::uint32_t samples;
    std::string_view vertex_entry = "vs_main";
    std::string_view fragment_entry = "fs_main";
};

std::span<const PipelineSpec> pipeline_specs();
std::string_view pipeline_layout_label(LayoutKind kind);

struct ScenePipelines {
    std::array<platform::gpu::RenderPipeline, kPipelineCount> table;
    const platform::gpu::RenderPipeline& operator[](PipelineRole role) const {
        return table[static_cast<std::size_t>(role)];
    }
};

// Builds the pipeline layouts and all pipelines for the scene colour format. The shader modules and pipeline
// layouts are released when this returns (the pipelines keep what they need). A module or pipeline that the
// device rejects fails the whole build with an error naming it.
Result<ScenePipelines> create_scene_pipelines(const platform::gpu::Device& device, const BindGroupLayouts& layouts,
                                              platform::gpu::TextureFormat scene_format);

}  // namespace vantric::rendering::graphics
