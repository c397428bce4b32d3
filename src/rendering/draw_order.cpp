/*
 * Turns the items of a frame into the order they are drawn in and trims index runs for their
 * draws. The three sort functions differ only in key and comparison and share one stable sort,
 * which works on precomputed keys. Scene stream items are first filtered into a copy, so the
 * caller's span stays as it was, and that copy is then sorted by depth or merely partitioned by
 * stream.
 */
#include "rendering/draw_order.h"

#include <algorithm>
#include <compare>

namespace vantric::rendering {

ViewDepth ViewDepth::of(DVec3 eye, DVec3 target, double yaw, double pitch) {
    return {eye, view_direction(eye, target, yaw, pitch)};
}

namespace {

// Farther first: a greater depth in total order comes first.
template <typename T>
bool farther(T a, T b) {
    // std::stable_sort needs a strict weak ordering, which a plain > no longer is once a NaN turns
    // up among the keys. Total order also puts -0.0 below +0.0.
    return std::strong_order(a, b) == std::strong_ordering::greater;
}

template <typename T>
bool nearer(T a, T b) {
    return std::strong_order(a, b) == std::strong_ordering::less;
}

template <typename Item, typename Key, typename Before>
void stable_sort_by(std::vector<Item>& items, Key key, Before before) {
    if (items.size() < 2) return;
    // Pairing each key with its index lets the sort compute a key once per item and shuffle small
    // pairs; every index occurs once, so no item is moved from twice below.
    std::vector<std::pair<decltype(key(items[0])), std::size_t>> keyed;
    keyed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) keyed.emplace_back(key(items[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return before(a.first, b.first); });
    std::vector<Item> sorted;
    sorted.reserve(items.size());
    for (const auto& k : keyed) sorted.push_back(std::move(items[k.second]));
    items = std::move(sorted);
}

}  // namespace

void sort_volume_models(std::vector<VolumeModelDrawItem>& items, const ViewDepth& view) {
    stable_sort_by(
        items, [&](const VolumeModelDrawItem& i) { return i.bounds ? view.depth(i.bounds->centre()) : 0.0; },
        farther<double>);
}

void sort_translucent_triangulations(std::vector<TranslucentTriangulationDrawItem>& items, const ViewDepth& view) {
    stable_sort_by(
        items, [&](const TranslucentTriangulationDrawItem& i) { return view.depth(i.bounds.centre()); },
        farther<double>);
}

void sort_cube_chunks(std::vector<CubeChunkDrawItem>& items, Vec3 eye, Vec3 forward) {
    stable_sort_by(
        items,
        [&](const CubeChunkDrawItem& i) {
            float depth = 0.0f;
            for (int a = 0; a < 3; ++a) depth += ((i.bounds.min[a] + i.bounds.max[a]) * 0.5f - eye[a]) * forward[a];
            return depth;
        },
        nearer<float>);
}

std::vector<SceneStreamDrawItem> order_scene_stream_items(std::span<const SceneStreamDrawItem> frame_items,
                                                          std::uint8_t kind, bool xray, StreamFilter filter,
                                                          const ViewDepth& view) {
    std::vector<SceneStreamDrawItem> selected;
    for (const auto& item : frame_items) {
        const bool kind_ok = xray ? item.pass_kind != 3 : item.pass_kind == kind;
        // Works because Fill and Stroke have the values 0 and 1 that the stream field uses.
        const bool stream_ok = filter == StreamFilter::Both || item.stream == static_cast<std::uint8_t>(filter);
        if (kind_ok && stream_ok) selected.push_back(item);
    }
    if (!xray && kind == 1) {
        stable_sort_by(
            selected, [&](const SceneStreamDrawItem& i) { return std::pair{view.depth(i.reference), i.stream}; },
            [](const std::pair<double, std::uint8_t>& a, const std::pair<double, std::uint8_t>& b) {
                auto order = std::strong_order(a.first, b.first);
                if (order != std::strong_ordering::equal) return order == std::strong_ordering::greater;
                return a.second < b.second;
            });
    } else {
        std::stable_partition(selected.begin(), selected.end(), [](const SceneStreamDrawItem& i) { return i.stream == 0; });
    }
    return selected;
}

IndexRun drawable_index_run(std::uint32_t first_index, std::uint32_t end_index, std::uint64_t written_indices) {
    const std::uint64_t end = std::min<std::uint64_t>(end_index, written_indices);
    if (end <= first_index) return {first_index, 0};
    // Here end exceeds first_index, so the subtraction cannot wrap. First 6, end 20 and 17 written
    // indices give end 17, 11 / 3 * 3 = 9 and thus a count of 9.
    return {first_index, static_cast<std::uint32_t>((end - first_index) / 3 * 3)};
}

}  // namespace vantric::rendering
