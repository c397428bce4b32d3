// The per-frame orderings of what the passes draw: translucent things back to front, opaque cubes front to
// back, stream items grouped by stream. Every ordering is stable, and keys compare in IEEE total order, so a
// NaN depth never breaks a sort (a positive NaN counts as farther than any number).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rendering/projections.h"

namespace vantric::rendering {

struct SceneBox {
    Vec3 min{}, max{};
};

// Depth along the view direction: (p - eye) · forward.
struct ViewDepth {
    DVec3 eye;
    DVec3 forward;
    static ViewDepth of(DVec3 eye, DVec3 target, double yaw, double pitch);
    double depth(DVec3 p) const { return dot(p - eye, forward); }
};

struct VolumeModelDrawItem {
    std::uint64_t id = 0;
    std::optional<WorldBox> bounds;  // none: depth 0
};
// Farthest first by the depth of the box centre.
void sort_volume_models(std::vector<VolumeModelDrawItem>& items, const ViewDepth& view);

struct TranslucentTriangulationDrawItem {
    std::uint64_t id = 0;
    WorldBox bounds;
};
// Farthest first by the depth of the box centre.
void sort_translucent_triangulations(std::vector<TranslucentTriangulationDrawItem>& items, const ViewDepth& view);

struct CubeChunkDrawItem {
    std::uint32_t chunk = 0;
    SceneBox bounds;  // scene coordinates
};
// Nearest first by the single-precision depth of the box centre; `eye` is in scene coordinates.
void sort_cube_chunks(std::vector<CubeChunkDrawItem>& items, Vec3 eye_scene, Vec3 forward);

// One contiguous run of indices of a per-frame geometry stream.
struct SceneStreamDrawItem {
    std::uint32_t first_index = 0;
    std::uint32_t end_index = 0;
    DVec3 reference;  // world point whose depth orders translucent items
    std::uint8_t pass_kind = 0;  // 0..3
    std::uint8_t stream = 0;     // 0 fill, 1 stroke
};

enum class StreamFilter : std::uint8_t { Fill = 0, Stroke = 1, Both = 2 };

// The items one stream draw selects, in drawing order: without x-ray those of `kind`, with x-ray every item
// whose kind is not 3; then only the filtered stream. Kind 1 is ordered farthest first by reference depth,
// ties fill before stroke; every other selection fill before stroke, each keeping its frame order.
std::vector<SceneStreamDrawItem> order_scene_stream_items(std::span<const SceneStreamDrawItem> frame_items,
                                                          std::uint8_t kind, bool xray, StreamFilter filter,
                                                          const ViewDepth& view);

// The part of an item's index run that a draw may use: clamped to the indices written to its stream this frame
// and cut down to whole triangles. Empty (count 0) when nothing of it was written.
struct IndexRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    friend bool operator==(const IndexRun&, const IndexRun&) = default;
};
IndexRun drawable_index_run(std::uint32_t first_index, std::uint32_t end_index, std::uint64_t written_indices);

}  // namespace vantric::rendering
