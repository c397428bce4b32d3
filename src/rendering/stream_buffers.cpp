/*
 * Creates the renderer's stream buffers and point styles, then carries each frame's vertex and
 * index lists into those buffers. A list first passes through truncation, which shortens it to
 * what the device allows in one buffer, and then through upload, which grows the buffer if needed
 * and writes the part that changed. That order matters: the growth step treats a count above the
 * limit as a broken invariant instead of cutting it. The steps share the stream's slots, whose
 * capacity counts elements rather than bytes, and its latch for the truncation message.
 */
#include "rendering/stream_buffers.h"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

namespace vantric::rendering {

namespace gpu = platform::gpu;

GridUniform initial_grid_uniform() {
    GridUniform g;
    g.origin_plane = {0.0f, 0.0f, 0.0f, 0.0f};
    g.level_params = {0.0f, 1.0f, 0.0f, 0.0f};
    g.minor_color = {0.084376216f, 0.09758736f, 0.11697067f, 0.3f};
    g.major_color = {0.12477184f, 0.14412849f, 0.1714411f, 0.46f};
    g.x_axis_color = {0.1620294f, 0.038204364f, 0.045186203f, 0.82f};
    g.y_axis_color = {0.052860655f, 0.13013649f, 0.038204364f, 0.82f};
    return g;
}

// Both styles carry the same marker spacing, so the outer and inner parts of a marker are given
// one thinning distance; the two should be changed together.
DesignPointStyle outer_design_point_style() { return {{0, 0, 0, 1}, {8, kMarkerSpacingPixels, 0, 0}, {0, 0, 0, 0}}; }
DesignPointStyle inner_design_point_style() { return {{1, 1, 1, 1}, {6, kMarkerSpacingPixels, 0, 0}, {0, 0, 0, 0}}; }

Result<StreamBuffers> create_stream_buffers(const gpu::Device& device) {
    // Makes both buffers of a stream with room for exactly one element, so the capacity of 1
    // agrees with the byte size passed in. The label and message name are kept as views, so
    // callers must pass text that outlives the stream, as the literals below do.
    auto make = [&](std::string_view label, std::uint64_t vertex_size,
                    std::string_view message_name) -> Result<StreamBuffer> {
        StreamBuffer s;
        s.vertices.buffer = VANTRIC_TRY(device.create_buffer(
            {fmt::format("{} Vertex Buffer", label), vertex_size, gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst}));
        s.vertices.capacity = 1;
        s.indices.buffer = VANTRIC_TRY(device.create_buffer(
            {fmt::format("{} Index Buffer", label), 4, gpu::BufferUsage::Index | gpu::BufferUsage::CopyDst}));
        s.indices.capacity = 1;
        s.message_name = message_name;
        s.label = label;
        return s;
    };
    StreamBuffers out;
    // The record type named here must be the one later uploaded to that stream: the capacity is in
    // elements, so a smaller record would make the buffer shorter than its capacity claims.
    out.fill = VANTRIC_TRY(make("Fill", sizeof(SceneVertex), "Fill Buffer"));
    out.stroke = VANTRIC_TRY(make("Stroke", sizeof(StrokeVertex), "Stroke Buffer"));
    out.editor_overlay = VANTRIC_TRY(make("Editor Overlay", sizeof(StrokeVertex), "Editor Overlay Buffer"));
    out.dynamic_scene = VANTRIC_TRY(make("Dynamic Scene", sizeof(StrokeVertex), "Dynamic Scene Buffer"));
    out.document_text = VANTRIC_TRY(make("Document Text", sizeof(SceneVertex), "Document Text Buffer"));
    return out;
}

TessellationScratch create_tessellation_scratch() {
    TessellationScratch s;
    s.vertices.reserve(512);
    s.indices.reserve(1024);
    return s;
}

Result<DesignPointStyles> create_design_point_styles(const gpu::Device& device,
                                                     const gpu::BindGroupLayout& edge_style_layout) {
    const auto usage = gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst;
    const auto outer = outer_design_point_style();
    const auto inner = inner_design_point_style();
    DesignPointStyles out;
    out.outer = VANTRIC_TRY(device.create_buffer_init("Design Point Outer Style", usage, std::as_bytes(std::span(&outer, 1))));
    out.inner = VANTRIC_TRY(device.create_buffer_init("Design Point Inner Style", usage, std::as_bytes(std::span(&inner, 1))));
    // Both groups use the same layout and put their buffer at binding 0, so a draw can switch
    // between the styles by switching the group.
    out.outer_bind_group = VANTRIC_TRY(device.create_bind_group(
        {"Design Point Outer Style Bind Group", edge_style_layout, {{0, gpu::BufferBinding{out.outer}}}}));
    out.inner_bind_group = VANTRIC_TRY(device.create_bind_group(
        {"Design Point Inner Style Bind Group", edge_style_layout, {{0, gpu::BufferBinding{out.inner}}}}));
    return out;
}

StreamLimits stream_limits(std::uint64_t max_buffer_size, std::uint64_t vertex_size) {
    // Dividing by 12 first rounds down to whole triangles of three 4-byte indices: 100 bytes give
    // 8 triangles, so 24 indices, although 25 would fit.
    return {max_buffer_size / vertex_size, (max_buffer_size / 12) * 3};
}

StreamCut fit_stream_to_buffer(std::uint64_t max_buffer_size, std::uint64_t vertex_size, std::size_t vertex_count,
                               std::span<const std::uint32_t> indices) {
    const auto [max_vertices, max_indices] = stream_limits(max_buffer_size, vertex_size);
    if (vertex_count <= max_vertices && indices.size() <= max_indices) return {vertex_count, indices.size(), false};
    StreamCut cut;
    cut.truncated = true;
    cut.vertices = static_cast<std::size_t>(std::min<std::uint64_t>(vertex_count, max_vertices));
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(indices.size(), max_indices));
    n -= n % 3;
    std::size_t keep = 0;
    // Stops at the first triangle that uses a cut vertex instead of skipping it, so what remains
    // is a prefix and no index needs moving. With room for 4 vertices, the triangles 0 1 2, 2 3 4,
    // 0 2 3 keep 3 indices: the second needs vertex 4, and the third goes with it.
    for (; keep < n; keep += 3) {
        if (indices[keep] >= max_vertices || indices[keep + 1] >= max_vertices || indices[keep + 2] >= max_vertices)
            break;
    }
    cut.indices = keep;
    return cut;
}

void truncate_vertex_stream(std::uint64_t max_buffer_size, std::uint64_t vertex_size, std::size_t& vertex_count,
                            std::vector<std::uint32_t>& indices, std::string_view stream_name, const RenderLog& log,
                            bool* reported) {
    const StreamCut cut = fit_stream_to_buffer(max_buffer_size, vertex_size, vertex_count, indices);
    // A stream that fits again clears the latch, so a later overflow is reported anew.
    if (reported != nullptr && !cut.truncated) *reported = false;
    if (!cut.truncated) return;
    if (reported == nullptr || !*reported) {
        // Logged before the counts are overwritten below, so the message gives the sizes as
        // tessellated. The limit is shown in whole MiB, rounded down.
        log.user(kLevelError, kBuffersTarget,
                 fmt::format("{}: tessellated geometry ({} vertices, {} indices) exceeds the GPU's {} MiB per-buffer "
                             "limit; truncating - some geometry will not be displayed",
                             stream_name, vertex_count, indices.size(), max_buffer_size >> 20));
        if (reported != nullptr) *reported = true;
    }
    vertex_count = cut.vertices;
    indices.resize(cut.indices);
}

namespace {

template <typename Vertex>
void truncate_records(const gpu::Device& device, std::vector<Vertex>& vertices, std::vector<std::uint32_t>& indices,
                      StreamBuffer& stream, const RenderLog& log) {
    std::size_t count = vertices.size();
    truncate_vertex_stream(device.limits().max_buffer_size, sizeof(Vertex), count, indices, stream.message_name, log,
                           &stream.truncation_reported);
    // The shared routine sees the vertices just as a count, so the list itself is shortened here;
    // the count never grows.
    vertices.resize(count);
}

// Writes the list from `from` on, or whole when its buffer had to be replaced (a new buffer holds nothing).
template <typename Element>
void upload_list(const gpu::Device& device, gpu::Queue& queue, StreamSlot& slot, std::span<const Element> list,
                 std::size_t from, gpu::BufferUsage usage, std::string_view label, const RenderLog& log) {
    if (list.empty()) return;
    // Remembered before the call below, which may replace the buffer. A replacement always has a
    // larger capacity than the old one, so comparing the two reveals it.
    const std::uint64_t capacity = slot.capacity;
    const bool had_buffer = static_cast<bool>(slot.buffer);
    if (!write_scene_stream(device, slot, list.size(), sizeof(Element), usage, label, log)) return;
    if (!had_buffer || slot.capacity != capacity) from = 0;
    // The list may have become shorter than the part already uploaded. With 10 elements left and a
    // tail of 12, the start becomes 10 and nothing is written; unclamped, the subspan would begin
    // past the end.
    from = std::min(from, list.size());
    if (from == list.size()) return;
    write_went_through(queue.write_buffer(slot.buffer, from * sizeof(Element), std::as_bytes(list.subspan(from))), &log,
                       kBuffersTarget);
}

template <typename Vertex>
void upload_records(const gpu::Device& device, gpu::Queue& queue, StreamBuffer& stream, std::span<const Vertex> vertices,
                    std::span<const std::uint32_t> indices, const RenderLog& log, StreamTail tail = {}) {
    upload_list(device, queue, stream.vertices, vertices, tail.vertices, gpu::BufferUsage::Vertex,
                fmt::format("{} Vertex Buffer", stream.label), log);
    upload_list(device, queue, stream.indices, indices, tail.indices, gpu::BufferUsage::Index,
                fmt::format("{} Index Buffer", stream.label), log);
}

}  // namespace

void truncate_stroke_vertex_stream(const gpu::Device& device, std::vector<StrokeVertex>& vertices,
                                   std::vector<std::uint32_t>& indices, StreamBuffer& stream, const RenderLog& log) {
    truncate_records(device, vertices, indices, stream, log);
}

void truncate_scene_vertex_stream(const gpu::Device& device, std::vector<SceneVertex>& vertices,
                                  std::vector<std::uint32_t>& indices, StreamBuffer& stream, const RenderLog& log) {
    truncate_records(device, vertices, indices, stream, log);
}

std::uint64_t scene_stream_capacity(std::uint64_t needed, std::uint64_t element_size, std::uint64_t max_buffer_size) {
    // At least 1, so a capacity is never 0 even when one element exceeds the limit.
    const std::uint64_t limit = std::max<std::uint64_t>(1, max_buffer_size / element_size);
    // Above 2^63 the next power of two does not fit in 64 bits and bit_ceil would be undefined, so
    // the limit is taken directly. For 40 elements of 16 bytes and a 1000-byte limit, the power is
    // 64 and the limit 62, so the result is 62, still enough for the 40.
    const std::uint64_t power = needed <= 1 ? 1 : needed > (std::uint64_t{1} << 63) ? limit : std::bit_ceil(needed);
    return std::min(power, limit);
}

bool write_scene_stream(const gpu::Device& device, StreamSlot& slot, std::uint64_t needed, std::uint64_t element_size,
                        gpu::BufferUsage usage, std::string_view label, const RenderLog& log) {
    if (slot.buffer && slot.capacity >= needed) return true;
    const std::uint64_t max_buffer_size = device.limits().max_buffer_size;
    const std::uint64_t limit = std::max<std::uint64_t>(1, max_buffer_size / element_size);
    // Past this point the capacity would be capped below the needed count, and the caller's write
    // would run over the end of the buffer.
    if (needed > limit) invariant_failure("scene stream was not clamped to the device buffer limit");
    const std::uint64_t capacity = scene_stream_capacity(needed, element_size, max_buffer_size);
    const std::uint64_t size = std::max<std::uint64_t>(4, element_size * capacity);
    auto created = device.create_buffer({std::string(label), size, usage | gpu::BufferUsage::CopyDst});
    if (!created) {
        log.user(kLevelError, kBuffersTarget, fmt::format("Could not create {}: {}", label, created.error().chain()));
        return false;
    }
    // The old contents are not copied over, so the caller has to write its whole list again.
    // Buffer and capacity change together and only after creation succeeded, which keeps the slot
    // consistent on failure.
    slot.buffer = std::move(*created);
    slot.capacity = capacity;
    return true;
}

void upload_stream(const gpu::Device& device, gpu::Queue& queue, StreamBuffer& stream,
                   std::span<const StrokeVertex> vertices, std::span<const std::uint32_t> indices, const RenderLog& log,
                   StreamTail tail) {
    upload_records(device, queue, stream, vertices, indices, log, tail);
}

void upload_stream(const gpu::Device& device, gpu::Queue& queue, StreamBuffer& stream,
                   std::span<const SceneVertex> vertices, std::span<const std::uint32_t> indices, const RenderLog& log,
                   StreamTail tail) {
    upload_records(device, queue, stream, vertices, indices, log, tail);
}

}  // namespace vantric::rendering
