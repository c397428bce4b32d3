/*
 * Keeps the GPU data of the block models current and records their draws. A model whose cache
 * entry holds a volume is raycast into an offscreen target and upscaled onto the MSAA target;
 * without one its cubes are drawn as instances, opaque ones in the caller's pass and translucent
 * ones through an accumulation target. sync_block_models fills the cache in SceneRenderer that the
 * other functions look models up in. Volume feedback runs as a cycle: polling clears the cache's
 * feedback_frame flag, the begin function sets it, and readbacks start only while it is set.
 */
#include "rendering/graphics/block_model_passes.h"

#include <algorithm>
#include <cstddef>
#include <cmath>

#include "model/siphash.h"
#include "rendering/graphics/renderer.h"
#include "rendering/graphics/scene_bounds.h"
#include "rendering/projections.h"
#include "rendering/scene/block_model_gpu_cache.h"
#include "rendering/scene/block_model_volume.h"

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;
namespace bm = model::block_model;
using enum PipelineRole;

namespace {

bool shown(const bm::LoadedBlockModel& m, const FrameInputs& inputs) {
    return m.header.loaded && m.visible && !scene::set_contains(inputs.items.hidden, model::item_key(m.id));
}

// Null while no cache exists or the model has no entry in it. Code that has already passed
// volume_in_view or translucent_in_view dereferences the result unchecked, since a true answer
// there implies an entry.
const scene::BlockModelGpuEntry* entry_of(const SceneRenderer& r, const bm::LoadedBlockModel& m) {
    if (!r.block_models) return nullptr;
    const auto it = r.block_models->entries.find(m.id.value);
    return it == r.block_models->entries.end() ? nullptr : &it->second;
}

// The model's clipped world box passes the frustum, or it has none.
bool model_in_frustum(const SceneRenderer& r, const bm::LoadedBlockModel& m, const FrustumPlanes& planes) {
    const auto box = block_model_clipped_bounds(m);
    if (!box) return true;
    const DVec3 o = r.camera.scene_origin;
    // Subtracting the scene origin in double before narrowing keeps small offsets. A float near
    // 500000 moves in steps of 1/32, so 500000.01 would lose its fraction, while 500000.01 -
    // 500000 narrows to about 0.01.
    const Vec3 lo{static_cast<float>(box->min.x - o.x), static_cast<float>(box->min.y - o.y),
                  static_cast<float>(box->min.z - o.z)};
    const Vec3 hi{static_cast<float>(box->max.x - o.x), static_cast<float>(box->max.y - o.y),
                  static_cast<float>(box->max.z - o.z)};
    return aabb_in_frustum(planes, lo, hi);
}

// A chunk's bounds in the current scene frame: the instances' build origin minus the current origin added.
std::pair<Vec3, Vec3> chunk_bounds(const scene::BlockModelGpuEntry& e, const scene::GpuInstanceChunk& c,
                                   const DVec3& origin) {
    // The chunk bounds are relative to the origin the instances were built with, and the shift
    // moves them into the present frame without a rebuild. Built at x 1000 and now at 1200, the
    // shift is -200 and a minimum of 250 becomes 50.
    const double shift[3] = {e.instance_origin[0] - origin.x, e.instance_origin[1] - origin.y,
                             e.instance_origin[2] - origin.z};
    Vec3 lo, hi;
    for (int a = 0; a < 3; ++a) {
        lo[a] = static_cast<float>(c.cpu.bounds_min[a] + shift[a]);
        hi[a] = static_cast<float>(c.cpu.bounds_max[a] + shift[a]);
    }
    return {lo, hi};
}

// A true answer also guarantees an entry with a volume, on which the callers' unchecked
// dereferences rest. The model's box is tested first, then the volume's own box in scene
// coordinates.
bool volume_in_view(const SceneRenderer& r, const bm::LoadedBlockModel& m, const FrameInputs& inputs,
                    const FrustumPlanes& planes) {
    if (!shown(m, inputs) || !model_in_frustum(r, m, planes)) return false;
    const auto* e = entry_of(r, m);
    return e && e->volume && aabb_in_frustum(planes, e->volume->scene_min, e->volume->scene_max);
}

bool translucent_in_view(const SceneRenderer& r, const bm::LoadedBlockModel& m, const FrameInputs& inputs,
                         const FrustumPlanes& planes) {
    if (!shown(m, inputs) || !model_in_frustum(r, m, planes)) return false;
    const auto* e = entry_of(r, m);
    // An entry with a volume is shown by the raycast, so its translucent chunks are not considered
    // here.
    if (!e || e->volume) return false;
    const DVec3 o = r.camera.scene_origin;
    return std::any_of(e->translucent_chunks.begin(), e->translucent_chunks.end(), [&](const scene::GpuInstanceChunk& c) {
        const auto [lo, hi] = chunk_bounds(*e, c, o);
        return aabb_in_frustum(planes, lo, hi);
    });
}

Result<RenderTarget> make_target(const gpu::Device& device, std::string label, std::uint32_t w, std::uint32_t h,
                                 gpu::TextureFormat format) {
    RenderTarget t;
    t.descriptor = {std::move(label), std::max(1u, w), std::max(1u, h), 1, 1, format,
                    gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment};
    auto texture = device.create_texture(t.descriptor);
    if (!texture) return std::unexpected(texture.error());
    t.texture = std::move(*texture);
    auto view = t.texture.create_view();
    if (!view) return std::unexpected(view.error());
    t.view = std::move(*view);
    return t;
}

Result<BlockModelTransparencyTargets> make_transparency_targets(const SceneRenderer& r) {
    BlockModelTransparencyTargets t;
    auto accum = make_target(r.device, "Block Model Transparency Accum", r.target_size[0], r.target_size[1],
                             gpu::TextureFormat::Rgba16Float);
    if (!accum) return std::unexpected(accum.error());
    t.accumulation = std::move(*accum);
    // The volume raycast binds this depth group too, so the transparency targets are needed even
    // in a frame without translucent cubes. The group keeps referring to the depth view it was
    // made with.
    auto depth = r.device.create_bind_group(
        {"Block Model Transparency Bind Group", r.layouts.transparency_fallback, {{0, r.depth_target.view}}});
    if (!depth) return std::unexpected(depth.error());
    t.depth_bind_group = std::move(*depth);
    auto composite = r.device.create_bind_group({"Block Model Transparency Composite Bind Group",
                                                 r.layouts.transparency_composite, {{0, t.accumulation.view}}});
    if (!composite) return std::unexpected(composite.error());
    t.composite_bind_group = std::move(*composite);
    return t;
}

Result<BlockModelVolumeTargets> make_volume_targets(const SceneRenderer& r) {
    BlockModelVolumeTargets t;
    auto low = make_target(r.device, "Block Model Volume Low-Res Target", r.target_size[0], r.target_size[1],
                           gpu::srgb_form(r.surface_configuration.format));
    if (!low) return std::unexpected(low.error());
    t.low_resolution = std::move(*low);
    auto params = r.device.create_buffer(
        {"Block Model Volume Upscale Params", sizeof(Params), gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
    if (!params) return std::unexpected(params.error());
    t.upscale_params = std::move(*params);
    auto upscale = r.device.create_bind_group({"Block Model Volume Upscale Bind Group", r.layouts.volume_upscale,
                                               {{0, t.low_resolution.view}, {1, gpu::BufferBinding{t.upscale_params}}}});
    if (!upscale) return std::unexpected(upscale.error());
    t.upscale_bind_group = std::move(*upscale);
    const std::uint32_t w = t.low_resolution.descriptor.width, h = t.low_resolution.descriptor.height;
    // One beam texel stands for 8 × 8 pixels, rounded up so that the edge is covered: 1920 × 1081
    // gives 240 × 136. The width and height come from the descriptor, where they are already at
    // least 1.
    auto beam = make_target(r.device, "Block Model Volume Beam Target", (w + 7) / 8, (h + 7) / 8,
                            gpu::TextureFormat::R32Float);
    if (!beam) return std::unexpected(beam.error());
    t.beam = std::move(*beam);
    auto beam_group = r.device.create_bind_group({"Block Model Volume Beam Bind Group", r.layouts.beam, {{0, t.beam.view}}});
    if (!beam_group) return std::unexpected(beam_group.error());
    t.beam_bind_group = std::move(*beam_group);
    return t;
}

void set_viewport(gpu::RenderPassEncoder& pass, const ViewportRect& v) {
    pass.set_viewport(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.width),
                      static_cast<float>(v.height), 0.0f, 1.0f);
}

std::uint32_t non_uniform_bricks(const scene::BlockVolumeGpu& v) {
    return static_cast<std::uint32_t>(
        std::count(v.volume->uniform_flags.begin(), v.volume->uniform_flags.end(), std::uint8_t{0}));
}

scene::BlockVolumeGpu* volume_of(SceneRenderer& r, const bm::LoadedBlockModel& m) {
    if (!r.block_models) return nullptr;
    const auto it = r.block_models->entries.find(m.id.value);
    return it == r.block_models->entries.end() ? nullptr : it->second.volume.get();
}

// What the volumes' usage depends on: the view the camera uniform describes.
std::uint64_t view_key(const SceneRenderer& r) {
    // The hash runs over raw bytes, so a changed bit in the matrix, the viewport size, the motion
    // quality or the render scale counts as another view. The viewport's origin is left out, so
    // shifting the same view within the target keeps the key.
    model::SipHasher13 h;
    h.write(&r.camera_uniform.view_proj, sizeof(r.camera_uniform.view_proj));
    h.write(&r.camera_uniform.viewport, sizeof(r.camera_uniform.viewport));
    return h.finish();
}

// The camera eye in the volume's local frame (the rows were made for the volume's own origin).
Vec3 local_eye(const SceneRenderer& r, const scene::BlockVolumeGpu& v) {
    // Subtracts the volume's own scene_origin, not the camera's, because the rows expect input
    // relative to it. Each row's fourth number is an offset added after the products: a row of 1,
    // 0, 0, -10 turns an x of 25 into 15.
    const float e[3] = {static_cast<float>(r.camera.eye.x - v.scene_origin[0]),
                        static_cast<float>(r.camera.eye.y - v.scene_origin[1]),
                        static_cast<float>(r.camera.eye.z - v.scene_origin[2])};
    Vec3 out{};
    for (int k = 0; k < 3; ++k) {
        const Vec4& row = v.scene_to_local[k];
        out[k] = row[0] * e[0] + row[1] * e[1] + row[2] * e[2] + row[3];
    }
    return out;
}

void encode_volume_step(SceneRenderer& r, gpu::CommandEncoder& encoder, const FrameInputs& inputs,
                        const ViewportRect& viewport, const FrustumPlanes& planes, bool main_view) {
    std::vector<const bm::LoadedBlockModel*> volumes;
    for (const auto& m : inputs.block_models)
        if (volume_in_view(r, m, inputs, planes)) volumes.push_back(&m);
    if (volumes.empty()) return;
    // Both target sets must exist here; encode_block_model_passes creates them before the call,
    // and its any_volume test is the same one that filled the list.
    auto& targets = *r.block_model_targets.volume;
    const auto& depth_group = r.block_model_targets.transparency->depth_bind_group;
    // Only the main view moves the streamed bricks; the other views draw what it made resident.
    if (main_view)
        for (const auto* m : volumes) {
            scene::BlockVolumeGpu& v = *volume_of(r, *m);
            (void)scene::upkeep_volume_bricks(r.queue, v, local_eye(r, v), view_key(r), &r.log);
        }

    // Farthest first, so that nearer volumes are drawn later into the target they share. A box
    // from 10 to 30 on an axis looked along from 5 has its centre at depth 15; a model without
    // bounds counts as depth 0.
    if (volumes.size() > 1) {
        const DVec3 dir = view_direction(r.camera.eye, r.camera.target, r.camera.yaw, r.camera.pitch);
        auto depth = [&](const bm::LoadedBlockModel* m) {
            if (!m->world_bounds) return 0.0;
            double d = 0.0;
            const double e[3] = {r.camera.eye.x, r.camera.eye.y, r.camera.eye.z};
            const double c[3] = {dir.x, dir.y, dir.z};
            for (int a = 0; a < 3; ++a) d += ((m->world_bounds->min[a] + m->world_bounds->max[a]) * 0.5 - e[a]) * c[a];
            return d;
        };
        std::stable_sort(volumes.begin(), volumes.end(), [&](auto* a, auto* b) { return depth(a) > depth(b); });
    }

    const CameraUniform& cam = r.camera_uniform;
    // A render scale of 0 or less is read as 1. With a width of 1001 and a scale of 0.5, lw is
    // 500.5: the viewport and the upscale parameters keep the fraction, while the fallback scissor
    // below is rounded up to 501. The lower limit of 1 keeps the viewport from becoming empty.
    const float s = cam.viewport[3] > 0.0f ? cam.viewport[3] : 1.0f;
    const float lw = std::max(cam.viewport[0] * s, 1.0f), lh = std::max(cam.viewport[1] * s, 1.0f);
    const Params params{{lw, lh, 0.0f, 0.0f}};
    if (auto w = r.queue.write_buffer_value(targets.upscale_params, 0, params); !w) on_gpu_error(r.log, w.error());

    // Beam pre-pass: worth it when at most half of the occupied bricks need their cells.
    const bool beam = std::any_of(volumes.begin(), volumes.end(), [&](const bm::LoadedBlockModel* m) {
        const auto& v = *entry_of(r, *m)->volume;
        // One volume that qualifies is enough. With 100 occupied bricks, 50 non-uniform ones give
        // 100 <= 100 and the pass runs, while 51 give 102 and it does not. The 2ull widens the
        // product to 64 bits so that doubling cannot wrap.
        return 2ull * non_uniform_bricks(v) <= v.volume->occupied;
    });
    if (beam) {
        gpu::RenderPassDescriptor d;
        d.label = "Block Model Volume Beam Pass";
        d.color_attachments.push_back({targets.beam.view, {}, gpu::LoadOp::Clear, gpu::StoreOp::Store, {0, 0, 0, 0}});
        auto pass = encoder.begin_render_pass(d);
        const std::uint32_t bw = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::ceil(lw / 8.0f)));
        const std::uint32_t bh = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::ceil(lh / 8.0f)));
        // Only a lone volume is drawn into the beam target. With several, the pass consists of its
        // clear alone, so the raycast pass finds zeros in the texture it binds as group 3.
        if (volumes.size() == 1) {
            const auto& v = *entry_of(r, *volumes[0])->volume;
            pass.set_viewport(0, 0, static_cast<float>(bw), static_cast<float>(bh), 0, 1);
            pass.set_pipeline(r.pipelines[VolumeBeam]);
            pass.set_bind_group(0, r.camera_bind_group);
            std::uint32_t x0 = 0, y0 = 0, x1 = bw, y1 = bh;
            if (const auto rect = projected_box_pixel_rect(cam.view_proj, v.scene_min, v.scene_max, lw, lh)) {
                // Converts pixels to beam texels with one texel of margin on each side. For x 100
                // and width 50 this gives 12 - 1 = 11 and 157 / 8 + 1 = 20. The signed type
                // matters near the edge: x 3 gives 0 - 1 = -1, which is raised to 0 and would wrap
                // if unsigned.
                x0 = static_cast<std::uint32_t>(std::max<std::int64_t>(0, std::int64_t(rect->x / 8) - 1));
                y0 = static_cast<std::uint32_t>(std::max<std::int64_t>(0, std::int64_t(rect->y / 8) - 1));
                x1 = std::min<std::uint32_t>(bw, (rect->x + rect->width + 7) / 8 + 1);
                y1 = std::min<std::uint32_t>(bh, (rect->y + rect->height + 7) / 8 + 1);
            }
            const std::uint32_t w = x1 > x0 ? x1 - x0 : 0, h = y1 > y0 ? y1 - y0 : 0;
            if (w > 0 && h > 0) {
                pass.set_scissor_rect(x0, y0, w, h);
                pass.set_bind_group(1, v.bind_group);
                pass.draw(kFullScreenVertices, 1);
            }
        }
        pass.end();
    }

    {
        gpu::RenderPassDescriptor d;
        d.label = "Block Model Volume Raycast Pass";
        d.color_attachments.push_back(
            {targets.low_resolution.view, {}, gpu::LoadOp::Clear, gpu::StoreOp::Store, {0, 0, 0, 0}});
        auto pass = encoder.begin_render_pass(d);
        pass.set_viewport(0, 0, lw, lh, 0, 1);
        pass.set_pipeline(r.pipelines[VolumeRaycast]);
        pass.set_bind_group(0, r.camera_bind_group);
        pass.set_bind_group(2, depth_group);
        pass.set_bind_group(3, targets.beam_bind_group);
        for (const auto* m : volumes) {
            const auto& v = *entry_of(r, *m)->volume;
            // Used as it is when the box yields no projected rectangle: the scissor then covers
            // the whole scaled area. It serves to limit the pixels shaded, since the triangle
            // drawn is full-screen.
            PixelRect rect{0, 0, static_cast<std::uint32_t>(std::ceil(lw)), static_cast<std::uint32_t>(std::ceil(lh))};
            if (const auto p = projected_box_pixel_rect(cam.view_proj, v.scene_min, v.scene_max, lw, lh)) rect = *p;
            if (rect.width == 0 || rect.height == 0) continue;
            pass.set_scissor_rect(rect.x, rect.y, rect.width, rect.height);
            pass.set_bind_group(1, v.bind_group);
            pass.draw(kFullScreenVertices, 1);
        }
        pass.end();
    }

    gpu::RenderPassDescriptor d;
    d.label = "Block Model Volume Upscale Pass";
    // Load keeps what earlier passes drew into the MSAA target. The viewport is the view's own
    // rectangle again, so the scaled corner is stretched over exactly that area.
    d.color_attachments.push_back({r.msaa_target.view, {}, gpu::LoadOp::Load, gpu::StoreOp::Store, {}});
    auto pass = encoder.begin_render_pass(d);
    set_viewport(pass, viewport);
    pass.set_pipeline(r.pipelines[VolumeUpscale]);
    pass.set_bind_group(0, targets.upscale_bind_group);
    pass.draw(kFullScreenVertices, 1);
    pass.end();
}

void encode_transparency_step(SceneRenderer& r, gpu::CommandEncoder& encoder, const FrameInputs& inputs,
                              const ViewportRect& viewport, const FrustumPlanes& planes) {
    std::vector<const bm::LoadedBlockModel*> models;
    for (const auto& m : inputs.block_models)
        if (translucent_in_view(r, m, inputs, planes)) models.push_back(&m);
    if (models.empty()) return;
    const auto& targets = *r.block_model_targets.transparency;
    {
        gpu::RenderPassDescriptor d;
        d.label = "Block Model Transparency Clear";
        d.color_attachments.push_back(
            {targets.accumulation.view, {}, gpu::LoadOp::Clear, gpu::StoreOp::Store, {0, 0, 0, 0}});
        // This pass has no draws and exists for its clear; the next pass loads the zeros it
        // leaves.
        encoder.begin_render_pass(d).end();
    }
    {
        gpu::RenderPassDescriptor d;
        d.label = "Block Model Order-Independent Transparency Pass";
        d.color_attachments.push_back({targets.accumulation.view, {}, gpu::LoadOp::Load, gpu::StoreOp::Store, {}});
        auto pass = encoder.begin_render_pass(d);
        set_viewport(pass, viewport);
        pass.set_pipeline(r.pipelines[TransparencyFallback]);
        pass.set_bind_group(0, r.camera_bind_group);
        pass.set_bind_group(2, targets.depth_bind_group);
        const DVec3 o = r.camera.scene_origin;
        for (const auto* m : models) {
            const auto& e = *entry_of(r, *m);
            pass.set_bind_group(1, e.style_bind_group);
            for (const auto& c : e.translucent_chunks) {
                const auto [lo, hi] = chunk_bounds(e, c, o);
                // translucent_in_view proved only that some chunk of the model is visible, so each
                // is tested again. The survivors are drawn in stored order with no depth sort.
                if (!aabb_in_frustum(planes, lo, hi)) continue;
                pass.set_vertex_buffer(0, c.buffer);
                pass.draw(kCubeVertices, c.count);
            }
        }
        pass.end();
    }
    gpu::RenderPassDescriptor d;
    d.label = "Block Model Transparency Composite Pass";
    d.color_attachments.push_back({r.msaa_target.view, {}, gpu::LoadOp::Load, gpu::StoreOp::Store, {}});
    auto pass = encoder.begin_render_pass(d);
    set_viewport(pass, viewport);
    pass.set_pipeline(r.pipelines[TransparencyComposite]);
    pass.set_bind_group(0, targets.composite_bind_group);
    pass.draw(kFullScreenVertices, 1);
    pass.end();
}

}  // namespace

bool sync_block_models(SceneRenderer& r, const FrameInputs& inputs) {
    // The cache is created with the first model. Once it exists, the sync also runs for an empty
    // model list, so that the cache is told of models that are gone.
    if (!r.block_models) {
        if (inputs.block_models.empty()) return false;
        r.block_models = std::make_unique<scene::BlockModelGpuCache>();
    }
    if (!r.block_models->submit && r.submit_job) r.block_models->submit = r.submit_job;
    scene::BlockModelSyncInputs in;
    in.device = &r.device;
    in.queue = &r.queue;
    in.scene_origin = {r.camera.scene_origin.x, r.camera.scene_origin.y, r.camera.scene_origin.z};
    in.models = inputs.block_models;
    in.edge_line_width = inputs.settings.block_model_edge_width * r.pixels_per_point;
    in.items = inputs.items;
    in.show_wireframes = inputs.settings.show_wireframes;
    in.boundary_highlights = inputs.settings.block_model_boundary_highlights;
    in.slice_view_active = r.camera.slice.has_value();
    in.style_layout = &r.layouts.surface_style;
    in.volume_layout = &r.layouts.volume;
    in.edge_style_layout = &r.layouts.edge_style;
    in.log = &r.log;
    // Both values are taken before the sync, which may change them. A build that ends inside the
    // call leaves building() false afterwards, and building_before still makes the result true, so
    // the caller learns of the change.
    const bool building_before = r.block_models->building();
    const std::uint64_t revision = r.block_models->revision;
    scene::sync_block_model_gpu_cache(*r.block_models, in);
    return building_before || r.block_models->building() || r.block_models->revision != revision;
}

void draw_opaque_block_models(const SceneRenderer& r, gpu::RenderPassEncoder& pass, const FrameInputs& inputs) {
    if (!r.block_models || r.block_models->entries.empty()) return;
    const FrustumPlanes planes = frustum_planes(r.camera_uniform.view_proj);
    const DVec3 o = r.camera.scene_origin;
    const DVec3 dir = view_direction(r.camera.eye, r.camera.target, r.camera.yaw, r.camera.pitch);
    const Vec3 eye{static_cast<float>(r.camera.eye.x - o.x), static_cast<float>(r.camera.eye.y - o.y),
                   static_cast<float>(r.camera.eye.z - o.z)};
    const Vec3 view{static_cast<float>(dir.x), static_cast<float>(dir.y), static_cast<float>(dir.z)};
    for (const auto& m : inputs.block_models) {
        if (!shown(m, inputs) || !model_in_frustum(r, m, planes)) continue;
        const auto* e = entry_of(r, m);
        if (!e || e->volume || e->opaque_chunks.empty()) continue;
        struct Drawn {
            float depth;
            const scene::GpuInstanceChunk* chunk;
        };
        // Nearest first lets the depth test discard hidden cubes early. The order holds within one
        // model only; the models themselves keep their order in the inputs.
        std::vector<Drawn> drawn;
        for (const auto& c : e->opaque_chunks) {
            const auto [lo, hi] = chunk_bounds(*e, c, o);
            if (!aabb_in_frustum(planes, lo, hi)) continue;
            float depth = 0.0f;
            for (int a = 0; a < 3; ++a) depth += ((lo[a] + hi[a]) * 0.5f - eye[a]) * view[a];
            drawn.push_back({depth, &c});
        }
        if (drawn.empty()) continue;
        std::stable_sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) { return a.depth < b.depth; });
        pass.set_pipeline(r.pipelines[OpaqueBlockModelSurface]);
        pass.set_bind_group(0, r.camera_bind_group);
        pass.set_bind_group(1, e->style_bind_group);
        for (const Drawn& d : drawn) {
            pass.set_vertex_buffer(0, d.chunk->buffer);
            pass.draw(kCubeVertices, d.chunk->count);
        }
    }
}

// Sets only group 1 and the vertex buffer: the edge pipeline and the camera group 0 must already
// be bound in `pass`. Models with a volume get their edges too, and chunks are not culled singly
// once the model's box has passed.
void draw_block_model_edges(const SceneRenderer& r, gpu::RenderPassEncoder& pass, const FrameInputs& inputs) {
    if (!r.block_models || r.block_models->entries.empty()) return;
    const FrustumPlanes planes = frustum_planes(r.camera_uniform.view_proj);
    for (const auto& m : inputs.block_models) {
        if (!shown(m, inputs) || !model_in_frustum(r, m, planes)) continue;
        const auto* e = entry_of(r, m);
        if (!e || e->edges.empty()) continue;
        pass.set_bind_group(1, e->edge_style_bind_group);
        for (const auto& c : e->edges) {
            pass.set_vertex_buffer(0, c.buffer);
            pass.draw(kEdgeVertices, c.count);
        }
    }
}

void encode_block_model_passes(SceneRenderer& r, gpu::CommandEncoder& encoder, const FrameInputs& inputs,
                               const ViewportRect& viewport, bool main_view) {
    const FrustumPlanes planes = frustum_planes(r.camera_uniform.view_proj);
    const bool any_volume = std::any_of(inputs.block_models.begin(), inputs.block_models.end(),
                                        [&](const auto& m) { return volume_in_view(r, m, inputs, planes); });
    // Looked for only when no volume is in view, because a volume already calls for the
    // transparency targets; encode_transparency_step does its own search either way.
    const bool any_translucent =
        !any_volume && std::any_of(inputs.block_models.begin(), inputs.block_models.end(),
                                   [&](const auto& m) { return translucent_in_view(r, m, inputs, planes); });
    auto& targets = r.block_model_targets;
    if (any_volume || any_translucent) {
        if (!targets.transparency) {
            auto made = make_transparency_targets(r);
            if (!made) {
                // A failure records nothing for this view and leaves the member empty, so the next
                // call tries again.
                r.log.user(kLevelError, kInitTarget, made.error().chain());
                return;
            }
            targets.transparency = std::move(*made);
        }
        if (any_volume && !targets.volume) {
            auto made = make_volume_targets(r);
            if (!made) {
                r.log.user(kLevelError, kInitTarget, made.error().chain());
                return;
            }
            targets.volume = std::move(*made);
        }
        if (!any_volume) targets.volume.reset();
    } else {
        targets = {};
        return;
    }
    // Volumes come first, so translucent cubes are composited over them in the MSAA target.
    if (any_volume) encode_volume_step(r, encoder, inputs, viewport, planes, main_view);
    encode_transparency_step(r, encoder, inputs, viewport, planes);
}

void poll_block_model_volume_feedback(SceneRenderer& r) {
    if (!r.block_models) return;
    // Ends the previous feedback frame: start_block_model_volume_readbacks does nothing until
    // begin_block_model_volume_feedback sets the flag again. That gives the order poll, begin,
    // draw, start readbacks.
    r.block_models->feedback_frame = false;
    const auto& entries = r.block_models->entries;
    // The device is polled only if some volume waits for a readback. The loop below covers hidden
    // and culled models as well, so a readback begun while a model was in view can still be
    // completed.
    if (std::none_of(entries.begin(), entries.end(),
                     [](const auto& kv) { return kv.second.volume && kv.second.volume->usage_receiver; }))
        return;
    r.device.poll();
    for (auto& [id, e] : r.block_models->entries)
        if (e.volume) (void)scene::poll_volume_usage_feedback(*e.volume, &r.log);
}

void begin_block_model_volume_feedback(SceneRenderer& r, gpu::CommandEncoder& encoder, const FrameInputs& inputs) {
    if (!r.block_models) return;
    r.block_models->feedback_frame = true;
    const FrustumPlanes planes = frustum_planes(r.camera_uniform.view_proj);
    // The cycle's phase picks the pixel of every 8 × 8 tile that samples usage, so that 64 cycles cover a tile.
    const float phase = static_cast<float>((r.frame_counter / 8) % 64);
    for (const auto& m : inputs.block_models) {
        if (!volume_in_view(r, m, inputs, planes)) continue;
        scene::BlockVolumeGpu& v = *volume_of(r, m);
        // While a readback is pending, the volume keeps its usage buffer, phase and feedback_view,
        // so that the usage still belongs to the view stored with it.
        if (!v.feedback() || v.usage_receiver) continue;
        // lod lies at offset 32, so the write covers just the four bytes from 40 on and leaves the
        // rest of the uniform alone.
        if (auto w = r.queue.write_buffer_value(v.uniform, offsetof(BlockVolume, lod) + 2 * sizeof(float), phase); !w)
            on_gpu_error(r.log, w.error());
        // The clear is recorded into the encoder, so this function has to run before the passes
        // that fill the buffer are recorded; later, it would wipe their marks.
        encoder.clear_buffer(v.usage);
        v.feedback_view = view_key(r);
    }
}

bool start_block_model_volume_readbacks(SceneRenderer& r, const FrameInputs& inputs) {
    if (!r.block_models || !r.block_models->feedback_frame || r.block_models->entries.empty()) return false;
    const FrustumPlanes planes = frustum_planes(r.camera_uniform.view_proj);
    bool started = false;
    for (const auto& m : inputs.block_models)
        if (volume_in_view(r, m, inputs, planes)) started |= scene::start_volume_usage_readback(r.device, r.queue, *volume_of(r, m));
    return started;
}

bool block_model_volumes_streaming(const SceneRenderer& r, const FrameInputs& inputs) {
    if (!r.block_models) return false;
    const FrustumPlanes planes = frustum_planes(r.camera_uniform.view_proj);
    return std::any_of(inputs.block_models.begin(), inputs.block_models.end(), [&](const bm::LoadedBlockModel& m) {
        if (!volume_in_view(r, m, inputs, planes)) return false;
        // Any one of the four conditions means that work for a visible volume is still open: a
        // readback under way, bricks waiting for upload, usage not yet received, or usage that has
        // changed. Volumes out of view do not count.
        const auto& v = *entry_of(r, m)->volume;
        return v.usage_receiver.has_value() || !v.upload_queue.empty() || v.awaiting_usage || v.usage_changed;
    });
}

}  // namespace vantric::rendering::graphics
