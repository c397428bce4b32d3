// LAZ reading: finding and checking the laszip record of a compressed LAS file, and driving the
// decompressor in bounded batches whose records the LAS record decoder turns into points as they come.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "common/error.h"
#include "platform/laz/laz_decompressor.h"
#include "platform/laz/laszip_vlr.h"
#include "formats/point_cloud/las_reader.h"

namespace vantric::formats::point_cloud {

// Records decompressed at once (between two progress reports): at most 512 MiB of them, at least one.
uint64_t laz_batch_points(uint64_t point_count, uint16_t record_length);

// The laszip record of a compressed file, checked against the header's record length.
Result<platform::laz::LaszipVlr> find_laszip_vlr(std::span<const uint8_t> bytes, const LasPointLayout& layout);

// The decompressor a file's point data calls for: parallel over its chunk table when the table can be read,
// else sequential.
struct LazPointSource {
    std::variant<std::monostate, platform::laz::ParallelDecompressor, platform::laz::SequentialDecompressor> decompressor;
    // Set when the chunk table holds more points than the header declares: the header's count is what is
    // read, and the user is told of the points left unread.
    std::optional<std::string> warning;
};

// Finds and checks the laszip record and creates the decompressor (nothing for a file of no points).
Result<LazPointSource> open_laz_point_source(std::span<const uint8_t> bytes, const LasPointLayout& layout);

Status decompress_laz_points_parallel(platform::laz::ParallelDecompressor& decompressor, const LasPointLayout& layout,
                                      std::vector<PointXyz>& points, std::vector<uint32_t>& colors,
                                      const ProgressSpan& progress);
Status decompress_laz_points(platform::laz::SequentialDecompressor& decompressor, const LasPointLayout& layout,
                             std::vector<PointXyz>& points, std::vector<uint32_t>& colors, const ProgressSpan& progress);

// Runs whichever decompressor the source holds.
Status decompress_laz_source(LazPointSource& source, const LasPointLayout& layout, std::vector<PointXyz>& points,
                             std::vector<uint32_t>& colors, const ProgressSpan& progress);

}  // namespace vantric::formats::point_cloud
