// The point-cloud model: the bounds of a cloud and its display-ready form, spatially coherent chunks of
// single-precision points stored in level-of-detail order so that any prefix of a chunk is an even subsample.
//
// Everything here is pure computation on read-only inputs; it runs on the data-parallel pool and gives the
// same result whatever the number of threads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace vantric::model::point_cloud {

struct PointXyz {
    double x = 0, y = 0, z = 0;
    bool operator==(const PointXyz&) const = default;
};

// Axis-aligned box of the finite points, in file (project) units.
struct PointCloudBounds {
    PointXyz min;
    PointXyz max;
    bool operator==(const PointCloudBounds&) const = default;
};

struct ChunkPoint {
    float x, y, z;
};
struct ColoredChunkPoint {
    float x, y, z;
    uint32_t rgba;  // packed 8-bit colour as the reader delivered it: red in the lowest byte
};

struct Box3f {
    std::array<float, 3> min{};
    std::array<float, 3> max{};
};

// A run of consecutive stored points within one level band, with the box of their positions.
struct ChunkBlock {
    uint32_t start = 0;
    uint32_t end = 0;  // exclusive
    std::array<float, 3> min{};
    std::array<float, 3> max{};
};

inline constexpr uint32_t kMaxChunkPoints = 1u << 18;
inline constexpr uint32_t kLevelCount = 19;
inline constexpr uint32_t kBlockPoints = 512;

struct PointCloudChunk {
    // Offsets from the chunk set's centre, in level-of-detail order; the form is the same for every chunk of
    // a set (coloured when the set has colours).
    std::variant<std::vector<ChunkPoint>, std::vector<ColoredChunkPoint>> points;
    std::vector<ChunkBlock> blocks;
    // Entry j: how many leading points form level j; ceil(n / 2^j) for a chunk of n points.
    std::array<uint32_t, kLevelCount> level_counts{};
    float spacing = 0;  // typical distance between neighbouring points
    std::array<float, 3> min{};
    std::array<float, 3> max{};

    size_t size() const;
};

struct PointCloudChunks {
    std::vector<PointCloudChunk> chunks;  // in ascending spatial-key order
    PointXyz centre;
    bool has_colors = false;
};

// The box of the points whose three coordinates are all finite; nothing when there is none.
std::optional<PointCloudBounds> compute_point_cloud_bounds(std::span<const PointXyz> points);

// Chunks of the finite points (non-finite ones are left out), positioned relative to the centre of
// `bounds`. `colors` may be absent or of any length; points past its end are opaque white.
PointCloudChunks build_point_cloud_chunks(std::span<const PointXyz> points,
                                          std::optional<std::span<const uint32_t>> colors,
                                          const PointCloudBounds& bounds);

// A point of a chunk with its Z-order key, in key order.
struct KeyedPoint {
    uint64_t key = 0;
    uint64_t index = 0;  // position in the input list
};

struct LodOrder {
    std::vector<uint32_t> order;  // positions within the chunk's keyed points
    std::array<uint32_t, kLevelCount> level_counts{};
};

// The level-of-detail order of one chunk's key-sorted points.
LodOrder chunk_lod_order(std::span<const KeyedPoint> keyed);

// The 90th percentile of each point's distance to its nearest of the next eight points in the order given.
// `offsets` holds the stored (single-precision) offsets, ordered so that neighbours follow each other: the
// chunk builder passes them along a Z-order curve with one cell size on every axis.
float chunk_point_spacing(std::span<const std::array<float, 3>> offsets);

}  // namespace vantric::model::point_cloud
