/*
 * Builds the pipeline objects the scene is drawn with, mostly from tables. The layouts from
 * create_bind_group_layouts feed create_scene_pipelines, which makes one pipeline layout per
 * LayoutKind and then turns the rows of pipeline_specs into pipelines. Small switches translate a
 * row's kinds into vertex layouts, blend states and bind groups. The result is a table indexed by
 * PipelineRole, which the draw code looks up. Slots, offsets and group numbers must agree with the
 * shaders and with what the draw code binds, since nothing here compares them.
 */
#include "rendering/graphics/pipelines.h"

#include <map>
#include <string>

#include <fmt/format.h>

#include "rendering/graphics/shader_library.h"

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;
using gpu::VertexFormat;
using gpu::VertexStepMode;

// Attributes read as format, byte offset, shader location. The first 3 floats take bytes 0 to 11,
// so the next 4 start at 12, and 12 + 16 gives the stride of 28. A change to the vertex data has
// to be repeated in these numbers.
gpu::VertexBufferLayout scene_vertex_layout() {
    return {28, VertexStepMode::Vertex, {{VertexFormat::Float32x3, 0, 0}, {VertexFormat::Float32x4, 12, 1}}};
}
// The offsets are running sums of the sizes before them: 12, then 12 + 16 = 28, 28 + 12 = 40 and
// 40 + 8 = 48. The last float ends at 52, the stride.
gpu::VertexBufferLayout stroke_vertex_layout() {
    return {52,
            VertexStepMode::Vertex,
            {{VertexFormat::Float32x3, 0, 0},
             {VertexFormat::Float32x4, 12, 1},
             {VertexFormat::Float32x3, 28, 2},
             {VertexFormat::Float32x2, 40, 3},
             {VertexFormat::Float32, 48, 4}}};
}
gpu::VertexBufferLayout surface_vertex_layout() {
    return {24, VertexStepMode::Vertex, {{VertexFormat::Float32x3, 0, 0}, {VertexFormat::Float32x3, 12, 1}}};
}
// Same bytes as the surface layout but stepped per instance: one 24-byte record serves all the
// vertices drawn for one edge.
gpu::VertexBufferLayout edge_input_layout() {
    return {24, VertexStepMode::Instance, {{VertexFormat::Float32x3, 0, 0}, {VertexFormat::Float32x3, 12, 1}}};
}
// The attributes end at byte 28 while the stride is 32, so the last 4 bytes of an instance go
// unread. A stride of 28 would start the second instance 4 bytes too early and shift later ones
// further.
gpu::VertexBufferLayout instance_input_layout() {
    return {32,
            VertexStepMode::Instance,
            {{VertexFormat::Float32x3, 0, 0}, {VertexFormat::Float32, 12, 1}, {VertexFormat::Float32x3, 16, 2}}};
}
// The second attribute packs four channels into 4 bytes and reaches the shader as 0 to 1, with 255
// becoming 1.0. That keeps a point at 16 bytes, where four floats would make it 28.
gpu::VertexBufferLayout colored_point_input_layout() {
    return {16, VertexStepMode::Instance, {{VertexFormat::Float32x3, 0, 0}, {VertexFormat::Unorm8x4, 12, 1}}};
}
gpu::VertexBufferLayout point_instance_layout() {
    return {12, VertexStepMode::Instance, {{VertexFormat::Float32x3, 0, 0}}};
}
// Takes shader location 1 because it is bound next to point_instance_layout, whose attribute
// already holds location 0.
gpu::VertexBufferLayout design_point_spacing_layout() {
    return {4, VertexStepMode::Instance, {{VertexFormat::Float32, 0, 1}}};
}
// One instance is three 4-float attributes, 3 × 16 = 48 bytes.
gpu::VertexBufferLayout segment_input_layout() {
    return {48,
            VertexStepMode::Instance,
            {{VertexFormat::Float32x4, 0, 0}, {VertexFormat::Float32x4, 16, 1}, {VertexFormat::Float32x4, 32, 2}}};
}
gpu::VertexBufferLayout raster_plane_vertex_layout() {
    return {16, VertexStepMode::Vertex, {{VertexFormat::Float32x2, 0, 0}, {VertexFormat::Float32x2, 8, 1}}};
}

namespace {

constexpr auto V = gpu::ShaderStage::Vertex;
constexpr auto F = gpu::ShaderStage::Fragment;
constexpr auto VF = gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment;

gpu::BindGroupLayoutEntry uniform(std::uint32_t binding, gpu::ShaderStage stages) {
    return {binding, stages, gpu::BindingType::UniformBuffer};
}
// Visible to the fragment stage alone; a vertex shader that reads a texture would need a different
// entry.
gpu::BindGroupLayoutEntry texture(std::uint32_t binding, gpu::TextureSampleType type, bool multisampled = false) {
    return {binding, F, gpu::BindingType::Texture, type, multisampled};
}

}  // namespace

Result<BindGroupLayouts> create_bind_group_layouts(const gpu::Device& device) {
    using gpu::TextureSampleType;
    auto make = [&](std::string label, std::vector<gpu::BindGroupLayoutEntry> entries) {
        return device.create_bind_group_layout({std::move(label), std::move(entries)});
    };
    BindGroupLayouts out;
    out.camera = VANTRIC_TRY(make("camera_bind_group_layout", {uniform(0, VF)}));
    out.grid = VANTRIC_TRY(make("XY Grid Bind Group Layout", {uniform(0, F)}));
    out.surface_style = VANTRIC_TRY(make("surface_style_bind_group_layout", {uniform(0, VF)}));
    out.surface_chunk = VANTRIC_TRY(make("surface_chunk_bind_group_layout", {uniform(0, V)}));
    // A filtering sampler may be used only with a filterable texture type, so the texture and
    // sampler entries have to change together.
    out.raster_surface = VANTRIC_TRY(make(
        "raster_surface_bind_group_layout",
        {texture(0, TextureSampleType::Float),
         {1, F, gpu::BindingType::Sampler, TextureSampleType::Float, false, gpu::SamplerBindingType::Filtering},
         uniform(2, F)}));
    // The texture is a multisampled depth one. The two pipeline layouts that include this group
    // serve pipelines with one sample and no depth attachment, so comparing against depth there is
    // up to the shader.
    out.transparency_fallback = VANTRIC_TRY(
        make("block_model_transparency_fallback_bind_group_layout", {texture(0, TextureSampleType::Depth, true)}));
    // Unfilterable float means the shader fetches single texels and cannot use a filtering sampler
    // on them. The upscale and beam layouts below follow the same rule.
    out.transparency_composite = VANTRIC_TRY(make("block_model_transparency_composite_bind_group_layout",
                                                  {texture(0, TextureSampleType::UnfilterableFloat)}));
    out.volume_upscale = VANTRIC_TRY(make("block_model_volume_upscale_bind_group_layout",
                                          {texture(0, TextureSampleType::UnfilterableFloat), uniform(1, F)}));
    // Binding 0 is a uniform, 1 to 7 are read-only storage buffers and 8 is a storage buffer the
    // fragment shader may write, nine entries in all. The raycast and beam pipelines share this
    // group, so a change here reaches both.
    std::vector<gpu::BindGroupLayoutEntry> volume{uniform(0, F)};
    for (std::uint32_t b = 1; b <= 7; ++b) volume.push_back({b, F, gpu::BindingType::ReadOnlyStorageBuffer});
    volume.push_back({8, F, gpu::BindingType::StorageBuffer});
    out.volume = VANTRIC_TRY(make("block_model_volume_bind_group_layout", std::move(volume)));
    out.beam = VANTRIC_TRY(make("block_model_beam_bind_group_layout", {texture(0, TextureSampleType::UnfilterableFloat)}));
    out.edge_style = VANTRIC_TRY(make("edge_style_bind_group_layout", {uniform(0, VF)}));
    return out;
}

std::string_view pipeline_layout_label(LayoutKind kind) {
    switch (kind) {
        case LayoutKind::Render: return "Render Pipeline Layout";
        case LayoutKind::XYGrid: return "XY Grid Pipeline Layout";
        case LayoutKind::Surface: return "Surface Pipeline Layout";
        case LayoutKind::TriangulationSurface: return "Triangulation Surface Pipeline Layout";
        case LayoutKind::TransparencyFallback: return "Block Model Transparency Fallback Pipeline Layout";
        case LayoutKind::TransparencyComposite: return "Block Model Transparency Composite Pipeline Layout";
        case LayoutKind::VolumeUpscale: return "Block Model Volume Upscale Pipeline Layout";
        case LayoutKind::BlockModelVolume: return "Block Model Volume Pipeline Layout";
        case LayoutKind::BlockModelBeam: return "Block Model Beam Pipeline Layout";
        case LayoutKind::Edge: return "Edge Pipeline Layout";
        case LayoutKind::RasterPlane: return "Raster Plane Pipeline Layout";
    }
    // Reached for a value with no case above: the pipeline layout would then be created with an
    // empty label.
    return "";
}

// A row gives role, label, shader module, layout, vertex kind, topology, culling, depth, target,
// blending and sample count, and may end with the names of its shader entry points. DepthSpec
// reads as write, compare, biased. OpaqueStroke's {true, GE, true}, for example, writes depth,
// tests it and is biased, while EditorOverlay's {false, Always, false} ignores depth altogether.
std::span<const PipelineSpec> pipeline_specs() {
    using enum PipelineRole;
    using gpu::CompareFunction;
    using gpu::CullMode;
    using gpu::PrimitiveTopology;
    constexpr auto List = PrimitiveTopology::TriangleList;
    constexpr auto Strip = PrimitiveTopology::TriangleStrip;
    // Depth is reversed, so larger is nearer: over a stored 0.3, a fragment at 0.4 passes and one
    // at 0.2 fails. Equal depth passes too, which lets the later of two coplanar draws win.
    constexpr auto GE = CompareFunction::GreaterEqual;
    // Used for overlays and x-ray: with no depth test and no depth write, the order of the draws
    // decides what is on top.
    constexpr auto Always = CompareFunction::Always;
    // The rows with four samples and no depth, the composite and the upscale, cannot be used in
    // the main or document pass, because a pipeline's depth format has to match the pass and those
    // passes attach depth.
    static const PipelineSpec specs[kPipelineCount] = {
        {DepthTestedStroke, "Depth-tested Stroke Render Pipeline", "stroke", LayoutKind::Render,
         VertexKind::StrokeVertex, List, CullMode::None, DepthSpec{false, GE, true}, TargetKind::SceneColor,
         BlendKind::Alpha, 4},
        {OpaqueStroke, "Opaque Depth-writing Stroke Render Pipeline", "stroke", LayoutKind::Render,
         VertexKind::StrokeVertex, List, CullMode::None, DepthSpec{true, GE, true}, TargetKind::SceneColor,
         BlendKind::Alpha, 4},
        {TriangulationEdge, "Instanced Triangulation Edge Pipeline", "edge", LayoutKind::Edge, VertexKind::EdgeInput,
         List, CullMode::None, DepthSpec{false, GE, true}, TargetKind::SceneColor, BlendKind::Alpha, 4},
        {ColoredPointCloud, "Colored Point Cloud Pipeline", "point_cloud", LayoutKind::Edge,
         VertexKind::ColoredPointInput, Strip, CullMode::None, DepthSpec{true, GE, false}, TargetKind::SceneColor,
         BlendKind::Replace, 4, "vs_colored"},
        {UncoloredPointCloud, "Uncolored Point Cloud Pipeline", "point_cloud", LayoutKind::Edge,
         VertexKind::PointInstance, Strip, CullMode::None, DepthSpec{true, GE, false}, TargetKind::SceneColor,
         BlendKind::Replace, 4, "vs_uncolored"},
        {OpaqueDrillhole, "Opaque Drillhole Cylinder Pipeline", "drill_hole", LayoutKind::Render,
         VertexKind::SegmentInput, List, CullMode::None, DepthSpec{true, GE, false}, TargetKind::SceneColor,
         BlendKind::Replace, 4},
        {XRayDrillhole, "X-Ray Drillhole Cylinder Pipeline", "drill_hole", LayoutKind::Render, VertexKind::SegmentInput,
         List, CullMode::None, DepthSpec{false, Always, false}, TargetKind::SceneColor, BlendKind::Replace, 4},
        {DesignPointOverlay, "Design Point Overlay Pipeline", "design_point", LayoutKind::Edge,
         VertexKind::DesignPointInstance, Strip, CullMode::None, DepthSpec{false, Always, false}, TargetKind::SceneColor,
         BlendKind::Alpha, 4},
        {EditorOverlay, "Editor Overlay Render Pipeline", "stroke", LayoutKind::Render, VertexKind::StrokeVertex, List,
         CullMode::None, DepthSpec{false, Always, false}, TargetKind::SceneColor, BlendKind::Alpha, 4},
        {SceneFill, "Render Pipeline", "shader", LayoutKind::Render, VertexKind::SceneVertex, List, CullMode::None,
         DepthSpec{true, GE, false}, TargetKind::SceneColor, BlendKind::Alpha, 4},
        {OpaqueTriangulationSurface, "Opaque Triangulation Surface Pipeline", "surface",
         LayoutKind::TriangulationSurface, VertexKind::SurfaceVertex, List, CullMode::None, DepthSpec{true, GE, false},
         TargetKind::SceneColor, BlendKind::Alpha, 4},
        {TransparentTriangulationSurface, "Transparent Triangulation Surface Pipeline", "surface",
         LayoutKind::TriangulationSurface, VertexKind::SurfaceVertex, List, CullMode::None, DepthSpec{false, GE, false},
         TargetKind::SceneColor, BlendKind::Alpha, 4},
        {Grid, "Infinite XY Grid Pipeline", "grid", LayoutKind::XYGrid, VertexKind::None, List, CullMode::None,
         DepthSpec{false, GE, false}, TargetKind::SceneColor, BlendKind::Alpha, 4},
        {RasterPlane, "Raster Plane Pipeline", "raster_plane", LayoutKind::RasterPlane, VertexKind::RasterPlaneVertex,
         Strip, CullMode::None, DepthSpec{false, GE, false}, TargetKind::SceneColor, BlendKind::Alpha, 4},
        {OpaqueBlockModelSurface, "Opaque Block Model Surface Pipeline", "block_model", LayoutKind::Surface,
         VertexKind::InstanceInput, List, CullMode::Front, DepthSpec{true, GE, false}, TargetKind::SceneColor,
         BlendKind::Replace, 4},
        {VolumeRaycast, "Block Model Volume Raycast Pipeline", "block_model_volume", LayoutKind::BlockModelVolume,
         VertexKind::None, List, CullMode::None, std::nullopt, TargetKind::SceneColor, BlendKind::Premultiplied, 1},
        {VolumeBeam, "Block Model Volume Beam Pipeline", "block_model_volume", LayoutKind::BlockModelBeam,
         VertexKind::None, List, CullMode::None, std::nullopt, TargetKind::R32Float, BlendKind::Replace, 1, "vs_main",
         "fs_beam"},
        {TransparencyFallback, "Block Model Transparency Fallback Pipeline", "block_model_transparency_fallback",
         LayoutKind::TransparencyFallback, VertexKind::InstanceInput, List, CullMode::None, std::nullopt,
         TargetKind::Rgba16Float, BlendKind::Additive, 1},
        {TransparencyComposite, "Block Model Transparency Composite Pipeline", "block_model_transparency_composite",
         LayoutKind::TransparencyComposite, VertexKind::None, List, CullMode::None, std::nullopt,
         TargetKind::SceneColor, BlendKind::Premultiplied, 4},
        {VolumeUpscale, "Block Model Volume Upscale Pipeline", "block_model_volume_upscale", LayoutKind::VolumeUpscale,
         VertexKind::None, List, CullMode::None, std::nullopt, TargetKind::SceneColor, BlendKind::Premultiplied, 4},
        {XRayDocumentFill, "X-Ray Document Fill Pipeline", "shader", LayoutKind::Render, VertexKind::SceneVertex, List,
         CullMode::None, DepthSpec{false, Always, false}, TargetKind::SceneColor, BlendKind::Alpha, 4},
        {TransparentDocumentFill, "Transparent Document Fill Pipeline", "shader", LayoutKind::Render,
         VertexKind::SceneVertex, List, CullMode::None, DepthSpec{false, GE, false}, TargetKind::SceneColor,
         BlendKind::Alpha, 4},
    };
    // The table has static storage, so the returned span stays valid after the call.
    return specs;
}

namespace {

std::optional<gpu::VertexBufferLayout> vertex_layout(VertexKind kind) {
    switch (kind) {
        case VertexKind::None:
        // Design points read two buffers, which one layout cannot describe, so vertex_layouts
        // handles that kind before it calls here.
        case VertexKind::DesignPointInstance: return std::nullopt;
        case VertexKind::SceneVertex: return scene_vertex_layout();
        case VertexKind::StrokeVertex: return stroke_vertex_layout();
        case VertexKind::SurfaceVertex: return surface_vertex_layout();
        case VertexKind::EdgeInput: return edge_input_layout();
        case VertexKind::InstanceInput: return instance_input_layout();
        case VertexKind::ColoredPointInput: return colored_point_input_layout();
        case VertexKind::PointInstance: return point_instance_layout();
        case VertexKind::SegmentInput: return segment_input_layout();
        case VertexKind::RasterPlaneVertex: return raster_plane_vertex_layout();
    }
    return std::nullopt;
}

}  // namespace

// The position in the list is the vertex buffer slot. Design points get the instance position in
// slot 0 and the spacing in slot 1, the order draw_design_points binds them in. VertexKind::None
// gives an empty list, for pipelines whose shader makes its vertices from the vertex number.
std::vector<gpu::VertexBufferLayout> vertex_layouts(VertexKind kind) {
    if (kind == VertexKind::DesignPointInstance) return {point_instance_layout(), design_point_spacing_layout()};
    std::vector<gpu::VertexBufferLayout> out;
    if (auto layout = vertex_layout(kind)) out.push_back(*layout);
    return out;
}

namespace {

// Alpha expects plain colour and Premultiplied a colour already multiplied by its alpha. Source
// 1.0 with alpha 0.25 over 0.4 gives 0.25 + 0.75 × 0.4 = 0.55 under Alpha; under Premultiplied the
// shader has to output 0.25 to reach the same value. Replace has no blend state, so the source
// overwrites the target.
std::optional<gpu::BlendState> blend_state(BlendKind kind) {
    switch (kind) {
        case BlendKind::Replace: return std::nullopt;
        case BlendKind::Alpha: return gpu::BlendState::alpha_blending();
        case BlendKind::Premultiplied: return gpu::BlendState::premultiplied_alpha_blending();
        case BlendKind::Additive: return gpu::BlendState::additive();
    }
    return std::nullopt;
}

// The position in the list is the group index used by set_bind_group and the shaders. The camera
// is group 0 wherever it appears; the composite and the upscale have no camera, so their own group
// takes index 0. The same group can sit at different indices: raster_surface is 3 for
// triangulations and 1 for raster planes.
std::vector<gpu::BindGroupLayout> groups_of(LayoutKind kind, const BindGroupLayouts& l) {
    switch (kind) {
        case LayoutKind::Render: return {l.camera};
        case LayoutKind::XYGrid: return {l.camera, l.grid};
        case LayoutKind::Surface: return {l.camera, l.surface_style};
        case LayoutKind::TriangulationSurface: return {l.camera, l.surface_style, l.surface_chunk, l.raster_surface};
        case LayoutKind::TransparencyFallback: return {l.camera, l.surface_style, l.transparency_fallback};
        case LayoutKind::TransparencyComposite: return {l.transparency_composite};
        case LayoutKind::VolumeUpscale: return {l.volume_upscale};
        case LayoutKind::BlockModelVolume: return {l.camera, l.volume, l.transparency_fallback, l.beam};
        case LayoutKind::BlockModelBeam: return {l.camera, l.volume};
        case LayoutKind::Edge: return {l.camera, l.edge_style};
        case LayoutKind::RasterPlane: return {l.camera, l.raster_surface};
    }
    return {};
}

}  // namespace

Result<ScenePipelines> create_scene_pipelines(const gpu::Device& device, const BindGroupLayouts& layouts,
                                              gpu::TextureFormat scene_format) {
    // Modules in start-up order, except raster_plane, which is compiled just before its pipeline, and the
    // interface's and the slice marker's, which their own users compile.
    std::map<std::string_view, gpu::ShaderModule> modules;
    // The map's keys are views onto the module names and own no text, so those names have to
    // outlive the map.
    for (std::string_view name : kShaderModuleNames) {
        if (name == "raster_plane" || name == "interface" || name == "slice_overlay") continue;
        modules[name] = VANTRIC_TRY(create_shader_module(device, name));
    }
    std::map<LayoutKind, gpu::PipelineLayout> pipeline_layouts;
    // Kinds are walked by number, so LayoutKind has to run from 0 without gaps and
    // kPipelineLayoutCount has to cover it. A kind past the count would be missing from the map,
    // and the operator[] lookup below would hand out an empty layout without an error.
    for (std::size_t k = 0; k < kPipelineLayoutCount; ++k) {
        auto kind = static_cast<LayoutKind>(k);
        pipeline_layouts[kind] = VANTRIC_TRY(
            device.create_pipeline_layout({std::string(pipeline_layout_label(kind)), groups_of(kind, layouts)}));
    }

    ScenePipelines out;
    for (const PipelineSpec& spec : pipeline_specs()) {
        // A module compiled for one row is reused by later rows that name it, as the stroke rows
        // do; raster_plane is compiled here when its row comes up.
        if (!modules.contains(spec.module)) modules[spec.module] = VANTRIC_TRY(create_shader_module(device, spec.module));
        const auto& module = modules[spec.module];
        gpu::RenderPipelineDescriptor d;
        d.label = std::string(spec.label);
        d.layout = pipeline_layouts[spec.layout];
        d.vertex.module = module;
        d.vertex.entry_point = std::string(spec.vertex_entry);
        d.vertex.buffers = vertex_layouts(spec.vertex);
        d.primitive.topology = spec.topology;
        // Counter-clockwise faces count as front faces. This matters to the opaque block model
        // row, which culls its front faces; the other rows cull nothing.
        d.primitive.front_face = gpu::FrontFace::Ccw;
        d.primitive.cull_mode = spec.cull;
        // A row without depth leaves the depth state unset, so its pipeline belongs in a pass with
        // no depth attachment. The others need a Depth32Float attachment, and changing that format
        // means changing it here as well.
        if (spec.depth) {
            gpu::DepthStencilState depth;
            depth.format = gpu::TextureFormat::Depth32Float;
            depth.depth_write_enabled = spec.depth->write;
            depth.depth_compare = spec.depth->compare;
            // A positive bias raises the depth, which with reversed depth moves a stroke towards
            // the viewer. Lines lying on a surface then pass the greater-or-equal test instead of
            // flickering against it. The two depth-tested stroke rows and the triangulation edges
            // use it.
            if (spec.depth->biased) depth.bias = {1, 1.0f, 0.0f};
            d.depth_stencil = depth;
        }
        // Has to equal the sample count of the targets drawn into: 1 for the volume raycast, the
        // beam and the transparency fallback, 4 for the other rows.
        d.multisample.count = spec.samples;
        // SceneColor rows take the format passed in, so pipelines built for one scene format
        // cannot draw into a target of another. The two intermediate formats are fixed.
        const gpu::TextureFormat target = spec.target == TargetKind::SceneColor ? scene_format
                                          : spec.target == TargetKind::R32Float ? gpu::TextureFormat::R32Float
                                                                                : gpu::TextureFormat::Rgba16Float;
        // Both stages come from the same module and differ in their entry points, which is how the
        // beam and raycast rows share one shader source.
        d.fragment = gpu::FragmentState{module, std::string(spec.fragment_entry), {{target, blend_state(spec.blend)}}};
        auto pipeline = device.create_render_pipeline(d);
        // The first pipeline that fails ends the build, with its label added to the error, so the
        // caller does not receive a partly filled table.
        if (!pipeline) return fail(std::move(pipeline.error()).context("Could not build pipeline '{}'", spec.label));
        // Stored by role and not by row number, so rows may be reordered. Two rows with the same
        // role would leave just the later one.
        out.table[static_cast<std::size_t>(spec.role)] = std::move(*pipeline);
    }
    return out;
}

}  // namespace vantric::rendering::graphics
