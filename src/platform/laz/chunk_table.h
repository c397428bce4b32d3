// The chunk table of chunked LAZ point data: where each chunk starts and how many points it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/error.h"
#include "platform/laz/laszip_vlr.h"

namespace vantric::platform::laz {

struct ChunkInfo {
    uint64_t offset = 0;  // from the start of the file
    uint64_t bytes = 0;
    uint64_t points = 0;
};

// Reads the table of a chunked file (compressors 2 and 3) whose point data starts at `point_data_offset`,
// and gives every chunk that holds some of the first `point_count` points. Nothing when the writer never
// wrote a table; an error when the table is damaged, lies outside the file, or covers too few points.
Result<std::optional<std::vector<ChunkInfo>>> read_chunk_table(std::span<const uint8_t> file,
                                                               uint64_t point_data_offset, const LaszipVlr& vlr,
                                                               uint64_t point_count);

}  // namespace vantric::platform::laz
