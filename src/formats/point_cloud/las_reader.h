// LAS reading (versions 1.0 to 1.4): the public header, and the decoding of uncompressed point records,
// which also serves the records the LAZ reader decompresses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/error.h"
#include "formats/point_cloud/point_cloud_file.h"
#include "platform/laz/las_header.h"

namespace vantric::formats::point_cloud {

// What the header yields for decoding the records.
struct LasPointLayout {
    platform::laz::LasHeader header;  // as read and checked
    uint16_t record_length = 0;
    uint64_t point_count = 0;
    uint64_t point_data_offset = 0;
    uint8_t format_id = 0;
    bool compressed = false;
    std::array<double, 3> scale{};
    std::array<double, 3> offset{};
    std::optional<uint16_t> color_offset;  // byte offset of red in a record, when records carry colour
};

using Rgb16 = std::array<uint16_t, 3>;

Result<PointCloudFileData> read_las_points(std::span<const uint8_t> bytes, const ProgressSpan& progress);

// Appends one point per whole record of `records` (a remainder is ignored), and one colour triple per record
// when the layout has colour. The lists must have room reserved for the records.
void decode_las_records(std::span<const uint8_t> records, const LasPointLayout& layout, std::vector<PointXyz>& points,
                        std::vector<Rgb16>& colors);

// Packed RGBA of 16-bit triples: shifted down to 8 bits when any component exceeds 255, else taken as is.
std::vector<uint32_t> pack_las_colors(std::span<const Rgb16> colors);

}  // namespace vantric::formats::point_cloud
