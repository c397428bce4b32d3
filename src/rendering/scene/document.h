// The document geometry of the active project: the static stroke chunks and the three document streams (fills,
// strokes, glyph meshes) with the per-object records the pass encoder, the tint and picking read. It is rebuilt
// only when the rebuild gate says something it depends on changed (the item sets, the hovered and edited
// objects, the design's revision, the window's scale); an unchanged frame costs one fingerprint comparison.
//
// Interface thread only. The CPU building (`rebuild_document_geometry`) and the upload
// (`upload_document_streams`) are separate so the first can be checked without a GPU.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/area_triangulation.h"
#include "model/design_database.h"
#include "platform/gpu/gpu.h"
#include "rendering/draw_order.h"
#include "rendering/gpu_records.h"
#include "rendering/render_log.h"
#include "rendering/scene/scene_state.h"
#include "rendering/scene/static_strokes.h"
#include "rendering/stream_buffers.h"

namespace vantric::rendering::scene {

struct TextSystem;

// How a batch is drawn: Opaque with depth writes, Translucent back to front by its depth point, Highlighted (one
// batch an object) over the others, OnTop (the text being edited) over everything.
enum class DrawClass : std::uint8_t { Opaque = 0, Translucent = 1, Highlighted = 2, OnTop = 3 };

// The document stream a batch draws from.
enum class DocumentBuffer : std::uint8_t { Fill = 0, Stroke = 1 };

// The stroke and fill indices ([start, end)) one design object added, and the point that orders it by depth:
// a point's or text's position, the mean of a polyline's vertices (0 without vertices).
struct DocumentObjectDraw {
    model::ItemKey key;
    std::uint32_t stroke_index_start = 0, stroke_index_end = 0;
    std::uint32_t fill_index_start = 0, fill_index_end = 0;
    model::Vec3 depth_point;
};

// The world corners of a text's label box: top-left, top-right, bottom-right, bottom-left.
struct TextPickBox {
    model::ItemKey key;
    std::array<model::Vec3, 4> corners;
};

struct DocumentDrawBatch {
    std::uint32_t first_index = 0, end_index = 0;
    model::Vec3 depth_point;
    DrawClass draw_class = DrawClass::Opaque;
    DocumentBuffer buffer = DocumentBuffer::Stroke;
    friend bool operator==(const DocumentDrawBatch&, const DocumentDrawBatch&) = default;
};

// A run of the document text stream's indices: OnTop for the text being edited, Highlighted otherwise.
struct TextDrawRange {
    std::uint32_t first_index = 0, end_index = 0;
    DrawClass draw_class = DrawClass::Highlighted;
    friend bool operator==(const TextDrawRange&, const TextDrawRange&) = default;
};

// The CPU side of the three document streams and what each rebuild records about them.
struct DocumentStreams {
    std::vector<rendering::SceneVertex> fill_vertices;
    std::vector<std::uint32_t> fill_indices;
    std::vector<StrokeVertex> stroke_vertices;
    std::vector<std::uint32_t> stroke_indices;
    std::vector<rendering::SceneVertex> text_vertices;
    std::vector<std::uint32_t> text_indices;
    std::vector<TextDrawRange> text_ranges;
    std::vector<DocumentObjectDraw> object_draws;
    std::vector<ObjectDrawRange> draw_ranges;  // of every object not locked; the tint passes and picking read them
    std::vector<TextPickBox> text_pick_boxes;
    std::vector<DocumentDrawBatch> batches;
    // What the text lists were built from: while it stays the same a rebuild keeps them (glyph meshes of
    // thousands of labels are the costliest part of a document) and the upload leaves their buffers alone.
    std::optional<std::uint64_t> text_key;
    bool text_changed = true;  // the last rebuild changed the text lists
    // The selected and hovered objects are drawn last, after every other object. Where the lists of those
    // others end, and what they were built from: while that stays the same, a rebuild for a hover or a
    // selection writes the selected and hovered objects again and keeps the rest.
    struct Unflagged {
        std::uint64_t key = 0;
        std::size_t stroke_vertices = 0, stroke_indices = 0, fill_vertices = 0, fill_indices = 0;
        std::size_t object_draws = 0, draw_ranges = 0, text_pick_boxes = 0;
        std::vector<DocumentDrawBatch> batches;
    };
    std::optional<Unflagged> unflagged;
    // Where the last rebuild began to write the stroke and fill lists: the upload leaves what lies before.
    std::size_t rewritten_stroke_vertices = 0, rewritten_stroke_indices = 0;
    std::size_t rewritten_fill_vertices = 0, rewritten_fill_indices = 0;
    std::optional<std::uint64_t> uploaded_unflagged;  // the key of the unflagged lists the buffers hold
};

// Fill triangulations by object, kept while the object's edit sequence stays the same, so that a rebuild for a
// hover or a selection does not triangulate every filled polygon again.
struct FillTriangulation {
    std::uint64_t edit_sequence = 0;
    std::optional<model::AreaTriangulation> area;  // none: the ring cannot be filled
    bool seen = false;
};
using FillCache = std::unordered_map<model::ObjectId, FillTriangulation>;

// What decides whether the document is rebuilt, as the last rebuild left it.
struct DocumentRebuildGate {
    std::optional<std::uint64_t> stored_content_fingerprint;
    bool document_dirty = true;
    std::uint64_t built_revision = 0;
    float document_pixels_per_point = 0.0f;
};

struct DocumentScene {
    DocumentRebuildGate gate;
    StaticStrokeCache static_strokes;
    DocumentStreams streams;
    FillCache fills;
    // Text failures already reported (object id and cause), so a hover that rebuilds the document does not
    // repeat them.
    std::unordered_set<std::string> reported_text_failures;
};

struct GateDecision {
    bool rebuild = false;
    bool content_changed = false;  // the content fingerprint differed: the editor overlay is dirty too
};

// The batches as the items the pass encoder orders and draws (pass kind = draw class, stream = buffer).
std::vector<rendering::SceneStreamDrawItem> scene_stream_draw_items(std::span<const DocumentDrawBatch> batches);

// Stores a new content fingerprint; asks for a rebuild when it changed, the document is marked dirty, the
// revision differs from the built one or the scale moved by more than 2^-23.
GateDecision check_document_rebuild(DocumentRebuildGate& gate, std::uint64_t content_fingerprint,
                                    std::uint64_t revision, float pixels_per_point);
// Records what the rebuild was made for and clears the dirty flag.
void finish_document_rebuild(DocumentRebuildGate& gate, std::uint64_t revision, float pixels_per_point);

// Every object of the design in database order, stably sorted so that the selected and the hovered ones come
// last and are drawn over the others.
std::vector<const model::DesignObject*> sort_design_objects_for_drawing(const model::DesignDatabase& design,
                                                                        const ItemKeySet* selected,
                                                                        std::optional<model::ObjectId> hovered);

// The document streams of the objects that are not in chunks, with their records, tints and draw batches.
// `text` may be null (no fonts): texts then get their boxes but no glyphs.
void build_document_streams(DocumentScene& scene, const DesignSceneState& state, TextSystem* text,
                            const RenderLog& log);

// The CPU part of a document rebuild: the static stroke chunks first, then the streams that skip them.
void rebuild_document_geometry(DocumentScene& scene, const DesignSceneState& state, const StaticStrokeLimits& limits,
                               TextSystem* text, const RenderLog& log);

// Cuts each stream to the device's buffer limit (logged once while it stays over), grows its buffers and writes
// fill vertices, fill indices, stroke vertices, stroke indices, text vertices and text indices in that order.
void upload_document_streams(DocumentStreams& streams, rendering::StreamBuffers& buffers,
                             const platform::gpu::Device& device, platform::gpu::Queue& queue,
                             const RenderLog& log);

// Where a frame's document step draws on the GPU.
struct DocumentGpu {
    const platform::gpu::Device& device;
    platform::gpu::Queue& queue;
    rendering::StreamBuffers& streams;
};

struct DocumentFrame {
    bool rebuilt = false;
    bool content_changed = false;
};

// The whole document step of a frame: the gate, then on a rebuild the chunks, the streams and their uploads.
DocumentFrame update_document(DocumentScene& scene, const DesignSceneState& state, std::uint64_t content_fingerprint,
                              TextSystem* text, DocumentGpu gpu, const RenderLog& log);

}  // namespace vantric::rendering::scene
