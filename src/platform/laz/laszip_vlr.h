// The laszip variable-length record: how the point records of a LAZ file were compressed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace vantric::platform::laz {

// The record's user id and record id.
inline constexpr std::string_view kLaszipUserId = "laszip encoded";
inline constexpr uint16_t kLaszipRecordId = 22204;
// Chunk size that marks chunks of varying point counts, listed in the chunk table.
inline constexpr uint32_t kVariableChunkSize = 0xFFFFFFFFu;

enum class Compressor : uint16_t { None = 0, Pointwise = 1, PointwiseChunked = 2, LayeredChunked = 3 };

enum class ItemType : uint16_t {
    Byte = 0,
    Short = 1,
    Int = 2,
    Long = 3,
    Float = 4,
    Double = 5,
    Point10 = 6,
    GpsTime11 = 7,
    Rgb12 = 8,
    WavePacket13 = 9,
    Point14 = 10,
    Rgb14 = 11,
    RgbNir14 = 12,
    WavePacket14 = 13,
    Byte14 = 14,
};

struct LazItem {
    ItemType type = ItemType::Byte;
    uint16_t size = 0;
    uint16_t version = 0;
};

struct LaszipVlr {
    Compressor compressor = Compressor::None;
    uint16_t coder = 0;
    uint8_t version_major = 0;
    uint8_t version_minor = 0;
    uint16_t revision = 0;
    uint32_t options = 0;
    uint32_t chunk_size = 0;
    int64_t special_evlr_count = -1;
    int64_t special_evlr_offset = -1;
    std::vector<LazItem> items;

    // Chunks list their own point counts in the chunk table (chunk size 0 is taken to mean the same).
    bool variable_chunks() const { return chunk_size == kVariableChunkSize || chunk_size == 0; }
    // Bytes of one decompressed record: the sum of the item sizes.
    uint32_t point_size() const;
};

// Parses and checks a record payload: its length, the compressor and coder, and every item's type, size and
// version against what this decoder supports, and that the items suit the compressor.
Result<LaszipVlr> parse_laszip_vlr(std::span<const uint8_t> payload);

std::string_view item_type_name(ItemType type);

}  // namespace vantric::platform::laz
