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

Result<PointCloudFileData> read_las_points(std::span<const uint8_t> bytes, const ProgressSpan& progress);

// Decodes each whole record of `records` (a remainder is ignored) into `points`, and into `colors` when the
// layout has colour, both with room for the records. Colours are written in a provisional packed form that
// `finish_las_colors` completes once every record is decoded: whether the file's colours are 8- or 16-bit
// depends on all of them, and the form keeps what either answer needs in the 32 bits the result keeps.
void decode_las_records(std::span<const uint8_t> records, const LasPointLayout& layout, PointXyz* points,
                        uint32_t* colors);

// Packed RGBA of the decoded colours, in place: shifted down to 8 bits when any component of any point
// exceeds 255, else taken as is.
void finish_las_colors(std::span<uint32_t> colors);

}  // namespace vantric::formats::point_cloud
