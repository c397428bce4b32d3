// The GPU buffers start-up creates besides the pipelines (camera and grid uniforms, the ten per-frame stream
// buffers, the design-point styles), the guard that cuts a frame's tessellated geometry to the device's
// per-buffer limit before it is written, and the growth of the stream buffers by powers of two.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "platform/gpu/gpu.h"
#include "rendering/gpu_records.h"
#include "rendering/render_log.h"

namespace vantric::rendering {

// The grid uniform's values until the first frame rewrites them.
GridUniform initial_grid_uniform();
// A string's markers are thinned on the screen so that they never lie closer than this (interface points) along
// it: hundreds of dense contours stay lines with markers on them instead of a field of markers.
inline constexpr float kMarkerSpacingPixels = 16.0f;

DesignPointStyle outer_design_point_style();
DesignPointStyle inner_design_point_style();

// A GPU buffer of a stream and how many elements it holds; capacities only grow.
struct StreamSlot {
    platform::gpu::Buffer buffer;
    std::uint64_t capacity = 0;  // elements
};

struct StreamBuffer {
    StreamSlot vertices;
    StreamSlot indices;
    std::string_view message_name;  // the stream's name in messages ("Stroke Buffer")
    std::string_view label;         // its buffers' labels start with it ("Stroke")
    bool truncation_reported = false;  // the cut to the buffer limit was reported and still applies
};

// The five per-frame streams, each a vertex and an index buffer sized for one record at start.
struct StreamBuffers {
    StreamBuffer fill;            // SceneVertex: filled shapes
    StreamBuffer stroke;          // StrokeVertex
    StreamBuffer editor_overlay;  // StrokeVertex
    StreamBuffer dynamic_scene;   // StrokeVertex
    StreamBuffer document_text;   // SceneVertex
};

// Scratch lists of the filled-shape tessellator, kept between frames.
struct TessellationScratch {
    std::vector<SceneVertex> vertices;
    std::vector<std::uint32_t> indices;
};

Result<StreamBuffers> create_stream_buffers(const platform::gpu::Device& device);
TessellationScratch create_tessellation_scratch();

struct DesignPointStyles {
    platform::gpu::Buffer outer;
    platform::gpu::Buffer inner;
    platform::gpu::BindGroup outer_bind_group;
    platform::gpu::BindGroup inner_bind_group;
};
Result<DesignPointStyles> create_design_point_styles(const platform::gpu::Device& device,
                                                     const platform::gpu::BindGroupLayout& edge_style_layout);

// The largest vertex count (B / V) and index count (whole triangles of 4-byte indices) one buffer holds.
struct StreamLimits {
    std::uint64_t vertices = 0;
    std::uint64_t indices = 0;
};
StreamLimits stream_limits(std::uint64_t max_buffer_size, std::uint64_t vertex_size);

// How much of a stream fits one buffer of `max_buffer_size` bytes. Returns the vertex and index counts to keep
// (a prefix of whole triangles whose vertices all survive) and whether anything had to be cut.
struct StreamCut {
    std::size_t vertices = 0;
    std::size_t indices = 0;
    bool truncated = false;
};
StreamCut fit_stream_to_buffer(std::uint64_t max_buffer_size, std::uint64_t vertex_size, std::size_t vertex_count,
                               std::span<const std::uint32_t> indices);

// Shorten the lists in place when they exceed the device's maximum buffer size, with an error line naming the
// stream the first time it has to be cut (not again while it stays too long). Streams that fit are left
// untouched, trailing partial triangle included.
void truncate_stroke_vertex_stream(const platform::gpu::Device& device, std::vector<StrokeVertex>& vertices,
                                   std::vector<std::uint32_t>& indices, StreamBuffer& stream, const RenderLog& log);
void truncate_scene_vertex_stream(const platform::gpu::Device& device, std::vector<SceneVertex>& vertices,
                                  std::vector<std::uint32_t>& indices, StreamBuffer& stream, const RenderLog& log);
// As above with the limit given directly; `reported` is the stream's latch (null: report every time).
void truncate_vertex_stream(std::uint64_t max_buffer_size, std::uint64_t vertex_size, std::size_t& vertex_count,
                            std::vector<std::uint32_t>& indices, std::string_view stream_name, const RenderLog& log,
                            bool* reported = nullptr);

// The capacity a stream buffer grows to for `needed` elements of `element_size` bytes: the next power of two
// (1 for 0 or 1), at most the largest count one buffer holds.
std::uint64_t scene_stream_capacity(std::uint64_t needed, std::uint64_t element_size, std::uint64_t max_buffer_size);

// Makes sure the slot holds at least `needed` elements, replacing its buffer with a larger one of
// max(4, element_size × capacity) bytes (usage plus copy destination, the label) when it does not; writes
// nothing. The count must already be cut to the buffer limit. False when the device refused the buffer (the
// slot keeps its old one).
bool write_scene_stream(const platform::gpu::Device& device, StreamSlot& slot, std::uint64_t needed,
                        std::uint64_t element_size, platform::gpu::BufferUsage usage, std::string_view label,
                        const RenderLog& log);

// Where a list's new contents begin: what lies before is already in the buffer.
struct StreamTail {
    std::size_t vertices = 0;
    std::size_t indices = 0;
};

// Grows the stream's buffers and writes each non-empty list: vertices first, then indices, each from its tail
// on (the whole list when its buffer had to be replaced).
void upload_stream(const platform::gpu::Device& device, platform::gpu::Queue& queue, StreamBuffer& stream,
                   std::span<const StrokeVertex> vertices, std::span<const std::uint32_t> indices, const RenderLog& log,
                   StreamTail tail = {});
void upload_stream(const platform::gpu::Device& device, platform::gpu::Queue& queue, StreamBuffer& stream,
                   std::span<const SceneVertex> vertices, std::span<const std::uint32_t> indices, const RenderLog& log,
                   StreamTail tail = {});

}  // namespace vantric::rendering
