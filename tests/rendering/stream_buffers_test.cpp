/*
 * Checks the arithmetic that keeps streamed geometry inside one GPU buffer, without creating a
 * device. Vertex and index counts are limited by the buffer size, a stream over either limit is
 * shortened in place, and the loss is logged through a sink that stores the lines for the test to
 * count. The remaining tests cover how a buffer's capacity is chosen from the elements needed, and
 * the starting values of the grid and point styles. Small buffers of 120 bytes keep the cuts
 * countable by hand.
 */
#include <gtest/gtest.h>

#include "rendering/stream_buffers.h"

namespace vantric::rendering::graphics {
namespace {

struct CapturedStreamLog {
    std::vector<std::pair<std::uint8_t, std::string>> lines;
    // The returned callback holds a pointer to this object, so the log must stay in place for as
    // long as the sink is used. The text is copied into a string because a view need not outlive
    // the call.
    RenderLog sink() {
        return {[this](std::uint8_t level, std::string_view target, std::string_view text) {
                    EXPECT_EQ(target, "Vantric::rendering::graphics::buffers");
                    lines.emplace_back(level, std::string(text));
                },
                {}};
    }
};

TEST(StreamGuard, LimitsFollowFromTheBufferSize) {
    const std::uint64_t b = 268435456;  // 256 MiB
    // 268435456 / 52 is 5162220.3, rounded down. The index limit counts whole 12-byte triangles:
    // 22369621 of them make 67108863 indices, one fewer than the 67108864 that would fit as single
    // 4-byte values.
    EXPECT_EQ(stream_limits(b, 52).vertices, 5162220u);
    EXPECT_EQ(stream_limits(b, 52).indices, 67108863u);
    EXPECT_EQ(stream_limits(b, 28).vertices, 9586980u);
    EXPECT_EQ(stream_limits(b, 28).indices, 67108863u);
    // With no indices, only the vertex limit can decide the result.
    std::vector<std::uint32_t> none;
    // Exactly at the limit nothing is cut; one more vertex is cut.
    EXPECT_FALSE(fit_stream_to_buffer(b, 52, 5162220, none).truncated);
    EXPECT_TRUE(fit_stream_to_buffer(b, 52, 5162221, none).truncated);
    EXPECT_FALSE(fit_stream_to_buffer(b, 28, 9586980, none).truncated);
    EXPECT_TRUE(fit_stream_to_buffer(b, 28, 9586981, none).truncated);
}

TEST(StreamGuard, CutsAtTheFirstTriangleThatReachesADroppedVertex) {
    // A 120-byte buffer holds four 28-byte vertices and (120 / 12) * 3 = 30 indices; the third triangle is the
    // first to name a dropped vertex, so exactly six indices remain.
    const std::uint64_t b = 120;
    CapturedStreamLog log;
    std::size_t vertices = 6;
    std::vector<std::uint32_t> indices{0, 1, 2, 1, 2, 3, 2, 3, 4, 0, 1, 2};
    truncate_vertex_stream(b, 28, vertices, indices, "Fill Buffer", log.sink());
    EXPECT_EQ(vertices, 4u);
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 2, 3}));  // the later valid triangle goes too
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first, kLevelError);
    // The message gives the counts from before the cut, and 120 bytes come out as 0 in whole MiB.
    EXPECT_EQ(log.lines[0].second,
              "Fill Buffer: tessellated geometry (6 vertices, 12 indices) exceeds the GPU's 0 MiB per-buffer limit; "
              "truncating - some geometry will not be displayed");
}

TEST(StreamGuard, StreamsThatFitAreLeftAloneAndUnlogged) {
    CapturedStreamLog log;
    struct Case {
        std::size_t vertices;
        std::vector<std::uint32_t> indices;
    };
    const Case cases[] = {
        {0, {}},                                    // no geometry
        {4, {0, 1, 2, 1, 2, 3, 0, 1, 2, 3}},        // a trailing partial triangle stays when nothing overflows
    };
    for (const auto& c : cases) {
        // Working copies, since the call edits both arguments in place and the originals are
        // compared afterwards.
        std::size_t vertices = c.vertices;
        auto indices = c.indices;
        truncate_vertex_stream(1u << 20, 52, vertices, indices, "Stroke Buffer", log.sink());
        EXPECT_EQ(vertices, c.vertices);
        EXPECT_EQ(indices, c.indices);
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST(StreamGuard, IndexOverflowAloneRoundsDownToWholeTriangles) {
    CapturedStreamLog log;
    // Two 52-byte vertices take 104 of the 120 bytes, so the vertices fit and only the indices are
    // over.
    std::size_t vertices = 2;
    std::vector<std::uint32_t> indices(40, 1);  // a 120-byte buffer holds 30 indices
    truncate_vertex_stream(120, 52, vertices, indices, "Editor Overlay Buffer", log.sink());
    EXPECT_EQ(vertices, 2u);
    EXPECT_EQ(indices.size(), 30u);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(StreamGuard, AStreamThatStaysTooLongIsReportedOnce) {
    CapturedStreamLog log;
    bool reported = false;
    for (int frame = 0; frame < 3; ++frame) {
        // Rebuilt on each pass because the call shortens them; otherwise the second pass would
        // already fit and clear the flag.
        std::size_t vertices = 6;
        std::vector<std::uint32_t> indices{0, 1, 2, 3, 4, 5};
        truncate_vertex_stream(120, 28, vertices, indices, "Fill Buffer", log.sink(), &reported);
        EXPECT_EQ(vertices, 4u);
    }
    EXPECT_EQ(log.lines.size(), 1u);
    // Once it fits again the latch opens, so a later overflow is reported anew.
    std::size_t fits = 2;
    std::vector<std::uint32_t> few{0, 1, 1};
    truncate_vertex_stream(120, 28, fits, few, "Fill Buffer", log.sink(), &reported);
    EXPECT_FALSE(reported);
    // Six vertices exceed the limit of four again, though the one triangle names only kept ones.
    // The vertex count alone is enough for a second report.
    std::size_t again = 6;
    std::vector<std::uint32_t> more{0, 1, 2};
    truncate_vertex_stream(120, 28, again, more, "Fill Buffer", log.sink(), &reported);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(StreamGrowth, CapacitiesArePowersOfTwoWithinTheBufferLimit) {
    struct Case {
        std::uint64_t needed, element, limit, capacity;
    };
    const Case cases[] = {
        {0, 4, 1 << 20, 1},         {1, 4, 1 << 20, 1},          {3, 52, 1 << 20, 4},
        {3000, 52, 1 << 20, 4096},  {4096, 28, 1 << 20, 4096},   {4097, 28, 1 << 20, 8192},
        {19000, 52, 1 << 20, 20164},  // capped at ⌊2^20 / 52⌋
        {1, 52, 10, 1},               // a limit below one element still allows one
    };
    // For 19000 elements the next power of two is 32768, above the 20164 that fit, so the cap wins
    // and still covers the need.
    for (const auto& c : cases) EXPECT_EQ(scene_stream_capacity(c.needed, c.element, c.limit), c.capacity) << c.needed;
}

TEST(StartupValues, GridAndDesignPointStylesHoldTheirFirstValues) {
    const GridUniform g = initial_grid_uniform();
    // Compared exactly, without a tolerance, so even a tiny change to a starting value fails here.
    EXPECT_EQ(g.level_params, (Vec4{0, 1, 0, 0}));
    EXPECT_EQ(g.major_color[3], 0.46f);
    EXPECT_EQ(g.y_axis_color, (Vec4{0.052860655f, 0.13013649f, 0.038204364f, 0.82f}));
    EXPECT_EQ(outer_design_point_style().options[0], 8.0f);
    EXPECT_EQ(outer_design_point_style().color, (Vec4{0, 0, 0, 1}));
    EXPECT_EQ(inner_design_point_style().options[0], 6.0f);
    EXPECT_EQ(inner_design_point_style().color, (Vec4{1, 1, 1, 1}));
}

}  // namespace
}  // namespace vantric::rendering::graphics
