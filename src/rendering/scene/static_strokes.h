// Static stroke chunks: the lines of straight, opaque design polylines that nobody is interacting with, kept
// on the GPU per design layer and re-tessellated only when one of their members changes. Every other design
// object (points, texts, arcs, filled or translucent polylines, and whatever is selected, hovered, hidden,
// locked, faded or highlighted) is left to the document streams, which skip exactly `static_stroke_objects`.
//
// A polyline too long for one chunk is split into runs of segments, each placed like an object of its own,
// so that a contour of any length is drawn from chunks rather than rebuilt with the per-frame streams.
//
// Interface thread only. The CPU work (`sync_static_stroke_chunks`) and the upload
// (`upload_static_stroke_chunks`) are separate so that the first can be checked without a GPU.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/design_database.h"
#include "platform/gpu/gpu.h"
#include "rendering/render_log.h"
#include "rendering/scene/build.h"
#include "rendering/scene/scene_state.h"

namespace vantric::rendering::scene {

inline constexpr std::string_view static_strokes_target = "Vantric::rendering::scene::static_strokes";
inline constexpr std::string_view static_chunk_vertex_label = "Static Stroke Chunk Vertex Buffer";
inline constexpr std::string_view static_chunk_index_label = "Static Stroke Chunk Index Buffer";

// Per chunk at most min(⌊L / 52⌋, 2^19) vertices and 3 × ⌊L / 12⌋ indices, L the device's buffer limit.
struct StaticStrokeLimits {
    std::uint64_t vertices = 0;
    std::uint64_t indices = 0;
};
StaticStrokeLimits static_stroke_limits(std::uint64_t max_buffer_size);

// A run of one polyline's segments, [first_segment, end_segment), with the joints at their start vertices,
// and what it reserves in its chunk.
struct StaticStrokePiece {
    model::ObjectId object;
    std::uint64_t first_segment = 0;
    std::uint64_t end_segment = 0;
    StrokeReservation reserved;
};

struct StaticStrokeChunk {
    std::optional<model::Box3> bounds;        // union of the items' bounds
    std::vector<StaticStrokePiece> members;   // in the order they were placed
    std::vector<StrokeVertex> vertices;       // relative to the cache's `built_origin`
    std::vector<std::uint32_t> indices;
    std::vector<ObjectDrawRange> items;       // one per member piece that drew at least one finite vertex
    model::LayerId layer;
    std::uint64_t vertex_total = 0;           // reserved by the members
    std::uint64_t index_total = 0;
    platform::gpu::Buffer vertex_buffer;      // "Static Stroke Chunk Vertex Buffer"
    platform::gpu::Buffer index_buffer;       // "Static Stroke Chunk Index Buffer"
    std::uint64_t vertex_capacity = 0;        // bytes
    std::uint64_t index_capacity = 0;
    std::uint32_t draw_index_count = 0;       // 0 draws nothing
    bool visible = true;                      // the layer's visible flag, refreshed every rebuild
    bool dirty = false;                       // must be re-tessellated
    bool needs_upload = false;                // re-tessellated since its last upload
    // Since the last rebuild only whole members left and new ones were placed after the others (a hover, a
    // selection): the rebuild then takes the leavers' strokes out and adds the newcomers' at the end, which
    // gives the lists a whole re-tessellation gives, instead of tessellating every member again.
    bool members_changed_otherwise = false;
    std::size_t built_members = 0;               // the first members whose strokes the lists hold
    std::vector<model::ObjectId> left_since_built;  // members that held strokes in the lists and left
    // Where the lists differ from what was last uploaded (elements): the upload writes from there on.
    std::size_t upload_vertices_from = 0, upload_indices_from = 0;
};

// Where an object's strokes lie and the stroke key they were tessellated with (0 until the first rebuild).
struct ChunkAssignment {
    std::uint64_t chunk = 0;                 // the chunk of its first piece
    std::uint64_t key = 0;
    std::vector<std::uint64_t> more_chunks;  // chunks of its further pieces, in segment order
    std::uint64_t seen = 0;                  // the last sync that found it eligible
};

struct StaticStrokeCache {
    std::vector<StaticStrokeChunk> chunks;  // creation order; indices stay valid until a full reset
    std::unordered_map<model::ObjectId, ChunkAssignment> chunk_assignments;
    model::ObjectIdSet static_stroke_objects;  // placed by the latest rebuild; the streams skip exactly these
    model::Vec3 built_origin;
    float built_pixels_per_point = 0.0f;
    std::uint64_t sync_count = 0;
    // What every stored stroke key was computed from. While the design, its change counter and its layers'
    // colours stay the same no key can have changed, so a sync for a hover or a selection does not recompute
    // a hundred thousand of them.
    const model::DesignDatabase* keyed_design = nullptr;
    std::uint64_t keyed_change_counter = 0;
    std::uint64_t keyed_layer_colors = 0;
    // The objects the item sets and the hover kept out at the last sync; while the design stays the same, a
    // sync looks only at the objects that entered or left them.
    model::ObjectIdSet excluded;
    bool excluded_known = false;
    std::uint64_t keyed_revision = 0;
    std::size_t keyed_object_count = 0;
    StaticStrokeLimits limits;  // of the last sync
};

// SipHash-1-3 (zero keys) of the edit sequence, the number 4, the four colour components' bits and the layer:
// what decides whether an object's strokes must be tessellated again.
std::uint64_t static_stroke_object_key(std::uint64_t edit_sequence, const Vec4& color, model::LayerId layer);

// Puts a run of an object's strokes into the first chunk of that layer with room for it (a sum that
// overflows does not fit), or into a new chunk appended for the layer; marks it dirty. Returns its index.
std::uint64_t place_static_stroke_piece(StaticStrokeCache& cache, model::LayerId layer, const StaticStrokePiece& piece,
                                        const StaticStrokeLimits& limits);

// Places a whole object and records it as (chunk, key 0) in `chunk_assignments`.
void update_static_strokes(StaticStrokeCache& cache, model::LayerId layer, model::ObjectId object,
                           std::uint64_t vertex_count, std::uint64_t index_count, const StaticStrokeLimits& limits);

// The runs a straight polyline of n vertices is cut into so that each fits a chunk: one run when the whole
// fits, else runs of as many segments as the limits allow at the most a segment can draw. Empty when not even
// one segment fits.
std::vector<StaticStrokePiece> static_stroke_pieces(model::ObjectId object, std::size_t vertex_count, bool closed,
                                                    const StaticStrokeLimits& limits);

// Whether the object's strokes belong in a chunk: a straight polyline, not closed with a fill, opaque (alpha
// of at least 0.999), in none of the item sets, not hovered. Its layer's visibility does not matter.
bool is_static_stroke_object(const model::DesignObject& object, const Vec4& color, const DesignSceneState& state);

// Whether the object would be in a chunk were it neither selected nor hovered.
bool static_when_unflagged(const model::DesignObject& object, const Vec4& color, const DesignSceneState& state,
                           const StaticStrokeLimits& limits);

// The chunk update of a document rebuild: a full reset when the scene origin or the scale changed, the
// eligible objects assigned (moved when their layer changed, re-placed when they outgrew their place), the
// others removed, each chunk's visibility refreshed and every dirty chunk re-tessellated (in parallel; each
// chunk alone). Leaves the re-tessellated chunks marked for upload.
void sync_static_stroke_chunks(StaticStrokeCache& cache, const DesignSceneState& state, const StaticStrokeLimits& limits);

// The buffer capacity an upload of `size` bytes needs: the next power of two at or above it (1 for 1), at
// most the limit.
std::uint64_t static_stroke_buffer_capacity(std::uint64_t size, std::uint64_t max_buffer_size);

// Uploads `data` into the buffer slot, growing it to `static_stroke_buffer_capacity` when it is missing or too
// small. Nothing to do for no data. Data larger than the limit logs the limit message, drops the buffer and
// answers false. The first `kept_bytes` are already in the buffer and are not written again, unless it had to
// be replaced.
bool create_static_stroke_chunk_buffer(const platform::gpu::Device& device, platform::gpu::Queue& queue,
                                       platform::gpu::Buffer& buffer, std::uint64_t& capacity,
                                       std::span<const std::byte> data, std::string_view label,
                                       platform::gpu::BufferUsage usage, std::uint64_t max_buffer_size,
                                       const rendering::RenderLog& log, std::uint64_t kept_bytes = 0);

// Uploads every chunk re-tessellated since its last upload and sets its draw count (0 when an upload failed).
void upload_static_stroke_chunks(StaticStrokeCache& cache, const platform::gpu::Device& device,
                                 platform::gpu::Queue& queue, std::uint64_t max_buffer_size,
                                 const rendering::RenderLog& log);

}  // namespace vantric::rendering::scene
