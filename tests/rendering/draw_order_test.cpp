/*
 * Checks the orders in which scene items are drawn, and how an index run is trimmed before
 * drawing. The ordering tests place a few boxes or points at known depths, sort them and compare
 * the ids, chunk numbers or first indices that come out. Most of them look from the origin along
 * +X, which makes an item's depth its x coordinate. Volumes and translucent triangulations go
 * farthest first, cube chunks nearest first.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "rendering/draw_order.h"

namespace vantric::rendering::graphics {
namespace {

// Looking along +X from the origin.
const ViewDepth kView = ViewDepth::of({0, 0, 0}, {1, 0, 0}, 0.0, 0.0);

// A box two units on a side centred on the X axis, so under kView its centre lies at depth x.
WorldBox at(double x) { return {{x - 1, -1, -1}, {x + 1, 1, 1}}; }

template <typename T>
std::vector<std::uint64_t> ids(const std::vector<T>& items) {
    std::vector<std::uint64_t> out;
    for (const auto& i : items) out.push_back(i.id);
    return out;
}

TEST(DrawOrder, VolumesFarthestFirstWithUnboundedOnTheEyePlane) {
    // The unbounded item 2 must land between depths 5 and -3, as if its depth were 0. Items 1 and
    // 5 tie, so an unstable sort could swap them.
    std::vector<VolumeModelDrawItem> items{{1, at(5)}, {2, std::nullopt}, {3, at(20)}, {4, at(-3)}, {5, at(5)}};
    sort_volume_models(items, kView);
    EXPECT_EQ(ids(items), (std::vector<std::uint64_t>{3, 1, 5, 2, 4}));  // equal depths keep their order
}

TEST(DrawOrder, TranslucentTriangulationsFarthestFirstAndNanIsFarthest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares false with every number, so a bare depth comparison would give the sort no
    // consistent order.
    std::vector<TranslucentTriangulationDrawItem> items{{1, at(2)}, {2, {{nan, 0, 0}, {nan, 0, 0}}}, {3, at(9)}};
    sort_translucent_triangulations(items, kView);
    EXPECT_EQ(ids(items), (std::vector<std::uint64_t>{2, 3, 1}));
    std::vector<TranslucentTriangulationDrawItem> single{{7, at(1)}}, empty;
    sort_translucent_triangulations(single, kView);
    sort_translucent_triangulations(empty, kView);
    EXPECT_EQ(ids(single), (std::vector<std::uint64_t>{7}));
    EXPECT_TRUE(empty.empty());
}

TEST(DrawOrder, EyeOnTheTargetFollowsYawAndPitch) {
    // Yaw 90 degrees: looking along +Y.
    const ViewDepth view = ViewDepth::of({0, 0, 0}, {0, 0, 0}, 1.5707963267948966, 0.0);
    // Both boxes are centred on x = 0, so only a view along Y separates them, at depths 2 and 9.
    std::vector<TranslucentTriangulationDrawItem> items{{1, {{-1, 1, -1}, {1, 3, 1}}}, {2, {{-1, 8, -1}, {1, 10, 1}}}};
    sort_translucent_triangulations(items, view);
    EXPECT_EQ(ids(items), (std::vector<std::uint64_t>{2, 1}));
}

TEST(DrawOrder, CubeChunksNearestFirstInSinglePrecision) {
    std::vector<CubeChunkDrawItem> chunks{{0, {{9, 0, 0}, {11, 1, 1}}}, {1, {{1, 0, 0}, {2, 1, 1}}}, {2, {{4, 0, 0}, {6, 1, 1}}}};
    sort_cube_chunks(chunks, {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(chunks[0].chunk, 1u);
    EXPECT_EQ(chunks[1].chunk, 2u);
    EXPECT_EQ(chunks[2].chunk, 0u);
}

TEST(DrawOrder, StreamItemsTranslucentByDepthOtherwiseFillBeforeStroke) {
    // The first index doubles as the item's identity in the expectations. Stream 0 is fill, stream
    // 1 is stroke.
    auto item = [](std::uint32_t first, double x, std::uint8_t kind, std::uint8_t stream) {
        return SceneStreamDrawItem{first, first + 3, {x, 0, 0}, kind, stream};
    };
    const std::vector<SceneStreamDrawItem> frame{item(0, 5, 1, 1), item(3, 5, 1, 0), item(6, 9, 1, 1),
                                                 item(9, 1, 0, 1), item(12, 2, 0, 0), item(15, 3, 3, 0),
                                                 item(18, 4, 2, 1)};
    auto firsts = [](const std::vector<SceneStreamDrawItem>& items) {
        std::vector<std::uint32_t> out;
        for (const auto& i : items) out.push_back(i.first_index);
        return out;
    };
    // Kind 1: farthest first; at equal depth the fill stream first.
    EXPECT_EQ(firsts(order_scene_stream_items(frame, 1, false, StreamFilter::Both, kView)),
              (std::vector<std::uint32_t>{6, 3, 0}));
    // Kind 0: fill before stroke, frame order within each.
    EXPECT_EQ(firsts(order_scene_stream_items(frame, 0, false, StreamFilter::Both, kView)),
              (std::vector<std::uint32_t>{12, 9}));
    EXPECT_EQ(firsts(order_scene_stream_items(frame, 0, false, StreamFilter::Stroke, kView)),
              (std::vector<std::uint32_t>{9}));
    // X-ray: every kind but 3, fill first.
    EXPECT_EQ(firsts(order_scene_stream_items(frame, 0, true, StreamFilter::Both, kView)),
              (std::vector<std::uint32_t>{3, 12, 0, 6, 9, 18}));
    // The only item of kind 2 is a stroke, so the fill filter leaves nothing.
    EXPECT_TRUE(order_scene_stream_items(frame, 2, false, StreamFilter::Fill, kView).empty());
}

TEST(DrawOrder, IndexRunsAreClampedToWhatWasWrittenInWholeTriangles) {
    struct Case {
        std::uint32_t first, end;
        std::uint64_t written;
        IndexRun expected;
    };
    // The expected run is the first index and a count: the smaller of end and written, less first,
    // rounded down to a multiple of 3. For 6, 20, 13 that is 7, hence 6. When first lies beyond
    // written, the count must be 0 and not a wrapped unsigned difference.
    const Case cases[] = {
        {0, 12, 100, {0, 12}},  // all written
        {6, 20, 100, {6, 12}},  // a trailing partial triangle is not drawn
        {6, 20, 13, {6, 6}},    // the stream was cut short this frame
        {30, 36, 13, {30, 0}},  // nothing of it written
        {9, 9, 100, {9, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(drawable_index_run(c.first, c.end, c.written), c.expected) << c.first;
}

}  // namespace
}  // namespace vantric::rendering::graphics
