// Uploads of the static stroke chunks and the document streams on a real device (lavapipe under validation).
#include <gtest/gtest.h>

#include "../render_fixture.h"
#include "model/model_builders.h"
#include "rendering/scene/document.h"

namespace vantric::rendering::scene {
namespace {

namespace gpu = platform::gpu;
namespace mt = model::test;
using graphics::testing::RenderTest;

// Runs the upload code on a real device and checks its bookkeeping (capacities, buffer sizes, log
// lines) and, in the last test, the pixels it yields. The chunk buffer tests own a buffer and its
// capacity and pass both back into every call, so each step starts from what the one before left.
// The stream and document tests work on the fixture's shared streams instead, and their first
// expectations rely on those still being in their starting state.
class SceneUpload : public RenderTest {
protected:
    // Rows of pixel column x that a draw covered.
    int covered_rows(std::uint32_t x) {
        auto all = pixels();
        int rows = 0;
        // Pixels are row-major, so y * kSize + x walks down one column. Alpha above one half
        // counts as covered, which needs a background that is cleared below that.
        for (std::uint32_t y = 0; y < kSize; ++y) rows += all[y * kSize + x][3] > 0.5f ? 1 : 0;
        return rows;
    }

    rendering::RenderLog log_of(std::vector<std::string>& lines) {
        rendering::RenderLog log;
        // The callback keeps a reference to lines, so the vector must outlive the log. A message
        // from any other target fails the test.
        log.user_message = [&lines](std::uint8_t, std::string_view target, std::string_view text) {
            EXPECT_EQ(target, "Vantric::rendering::scene::static_strokes");
            lines.emplace_back(text);
        };
        return log;
    }
};

TEST_F(SceneUpload, ChunkBuffersGrowByPowersOfTwo) {
    std::vector<std::string> lines;
    const auto log = log_of(lines);
    gpu::Buffer buffer;
    std::uint64_t capacity = 0;
    std::vector<std::byte> data(3000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::byte(i * 7);
    const std::uint64_t limit = r->device.limits().max_buffer_size;
    ASSERT_TRUE(create_static_stroke_chunk_buffer(r->device, r->queue, buffer, capacity, data, static_chunk_vertex_label,
                                                  gpu::BufferUsage::Vertex, limit, log));
    // 3000 bytes round up to the next power of two, 4096.
    EXPECT_EQ(capacity, 4096u);
    EXPECT_EQ(buffer.size(), 4096u);
    EXPECT_EQ(buffer.label(), "Static Stroke Chunk Vertex Buffer");
    // The caller asked for Vertex only; CopyDst is added because queue writes need it.
    EXPECT_EQ(buffer.usage(), gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst);

    data.resize(5000, std::byte{9});
    ASSERT_TRUE(create_static_stroke_chunk_buffer(r->device, r->queue, buffer, capacity, data, static_chunk_vertex_label,
                                                  gpu::BufferUsage::Vertex, limit, log));
    // 5000 bytes no longer fit in 4096, so the buffer is replaced by one of 8192.
    EXPECT_EQ(capacity, 8192u);
    // A smaller upload keeps the buffer; no data at all changes nothing.
    const gpu::Buffer kept = buffer;
    data.resize(100);
    ASSERT_TRUE(create_static_stroke_chunk_buffer(r->device, r->queue, buffer, capacity, data, static_chunk_vertex_label,
                                                  gpu::BufferUsage::Vertex, limit, log));
    ASSERT_TRUE(create_static_stroke_chunk_buffer(r->device, r->queue, buffer, capacity, {}, static_chunk_vertex_label,
                                                  gpu::BufferUsage::Vertex, limit, log));
    EXPECT_EQ(capacity, 8192u);
    EXPECT_EQ(buffer.size(), kept.size());
    EXPECT_TRUE(lines.empty());
}

TEST_F(SceneUpload, DataBeyondTheBufferLimitIsNotUploadedAndSaysSo) {
    std::vector<std::string> lines;
    const auto log = log_of(lines);
    gpu::Buffer buffer;
    std::uint64_t capacity = 0;
    std::vector<std::byte> small(64), large(3 << 20);
    // This small upload succeeds first, so the refusal below starts from a live buffer and a
    // nonzero capacity.
    ASSERT_TRUE(create_static_stroke_chunk_buffer(r->device, r->queue, buffer, capacity, small, static_chunk_index_label,
                                                  gpu::BufferUsage::Index, 2 << 20, log));
    // The 2 MiB limit is passed in by the test, so 3 MiB is refused whatever the device itself
    // allows.
    EXPECT_FALSE(create_static_stroke_chunk_buffer(r->device, r->queue, buffer, capacity, large,
                                                   static_chunk_vertex_label, gpu::BufferUsage::Vertex, 2 << 20, log));
    // A refusal also drops the earlier buffer and zeroes its capacity, so old contents cannot be
    // drawn in place of the new.
    EXPECT_FALSE(buffer);
    EXPECT_EQ(capacity, 0u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Static Stroke Chunk Vertex Buffer needs 3 MiB, exceeding the GPU's 2 MiB per-buffer limit; "
                        "this stroke chunk will not be drawn");
}

TEST_F(SceneUpload, StreamBuffersStartWithOneRecordAndGrowInPowersOfTwo) {
    auto& stroke = r->streams.stroke;
    // Stream capacities count records, not bytes: one index is the 4 bytes checked next.
    EXPECT_EQ(stroke.vertices.capacity, 1u);
    EXPECT_EQ(stroke.indices.buffer.size(), 4u);
    std::vector<StrokeVertex> vertices(3);
    vertices[2].color = {0.25f, 0.5f, 0.75f, 1.0f};
    std::vector<std::uint32_t> indices{0, 1, 2};
    rendering::upload_stream(r->device, r->queue, stroke, std::span<const StrokeVertex>(vertices), indices, r->log);
    EXPECT_EQ(stroke.vertices.capacity, 4u);
    // Three vertices round up to four records of 52 bytes each, 208 bytes in all.
    EXPECT_EQ(stroke.vertices.buffer.size(), 4u * 52u);
    EXPECT_EQ(stroke.vertices.buffer.label(), "Stroke Vertex Buffer");
    EXPECT_EQ(stroke.indices.capacity, 4u);
    // Fewer records later keep the buffer; an index list of one keeps the one-index buffer.
    const gpu::Buffer kept = stroke.vertices.buffer;
    vertices.resize(1);
    rendering::upload_stream(r->device, r->queue, stroke, std::span<const StrokeVertex>(vertices), {}, r->log);
    EXPECT_EQ(stroke.vertices.buffer.size(), kept.size());
    auto& fill = r->streams.fill;
    std::vector<rendering::SceneVertex> one(1);
    std::vector<std::uint32_t> single{0};
    rendering::upload_stream(r->device, r->queue, fill, std::span<const rendering::SceneVertex>(one), single, r->log);
    EXPECT_EQ(fill.indices.capacity, 1u);
    EXPECT_EQ(fill.indices.buffer.size(), 4u);
}

TEST_F(SceneUpload, AChunkIsDrawnFromItsBuffersAndAnUnchangedFrameUploadsNothing) {
    // A level line across the middle of the first camera's view (x and y in -1..1 over 16 pixels), 4 pt wide.
    auto line = mt::polyline(1, 1, {{{-0.5, 0, 0}}, {{0.5, 0, 0}}});
    line.get_if<model::DesignPolyline>()->line_weight = 4.0f;
    // The opaque straight line goes to a static chunk, while the point goes to the stroke stream,
    // so one update exercises both paths.
    model::DesignDatabase store = mt::store_with({mt::layer(1, "A")}, {line, mt::point(2, 1, 0.9, 0.9)});
    DesignSceneState state;
    state.design = &store;
    DocumentScene scene;
    // This variable does not hide the namespace alias of the same name: lookup before :: ignores
    // variables, so gpu::Buffer below still compiles.
    DocumentGpu gpu{r->device, r->queue, r->streams};
    auto first = update_document(scene, state, 11, nullptr, gpu, r->log);
    EXPECT_TRUE(first.rebuilt);
    EXPECT_TRUE(first.content_changed);
    ASSERT_EQ(scene.static_strokes.chunks.size(), 1u);
    const auto& chunk = scene.static_strokes.chunks[0];
    // One segment without joins is a quad: two triangles, six indices.
    EXPECT_EQ(chunk.draw_index_count, 6u);
    EXPECT_EQ(r->streams.stroke.vertices.capacity, 8u);  // the point's two bars
    // Only the chunk's own buffers are bound, so the point in the stream cannot add to the covered
    // rows.
    render([&](gpu::RenderPassEncoder& pass) {
        pass.set_pipeline(pipeline(graphics::PipelineRole::OpaqueStroke));
        pass.set_vertex_buffer(0, chunk.vertex_buffer);
        pass.set_index_buffer(chunk.index_buffer, gpu::IndexFormat::Uint32);
        pass.draw_indexed(chunk.draw_index_count);
    });
    // Eight pixels span one unit, so the line covers columns 4 to 11. Column 8 lies inside it and
    // shows the 4 pt width as four rows.
    EXPECT_EQ(covered_rows(8), 4);
    // The centre of column 1 is at x = 1.5 / 8 - 1 = -0.81, left of the line's start at -0.5.
    EXPECT_EQ(covered_rows(1), 0);  // beyond the line's end

    const gpu::Buffer chunk_vertices = chunk.vertex_buffer;
    // With the same store, revision and arguments the update returns without rebuilding.
    EXPECT_FALSE(update_document(scene, state, 11, nullptr, gpu, r->log).rebuilt);
    // A new revision rebuilds, but the unchanged chunk is neither re-tessellated nor uploaded again.
    state.revision = 2;
    EXPECT_TRUE(update_document(scene, state, 11, nullptr, gpu, r->log).rebuilt);
    EXPECT_FALSE(scene.static_strokes.chunks[0].needs_upload);
    EXPECT_EQ(scene.static_strokes.chunks[0].vertex_buffer.size(), chunk_vertices.size());
}

}  // namespace
}  // namespace vantric::rendering::scene
