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

// Reads the table of a chunked file (compressors 2 and 3) whose point data starts at `point_data_offset`.
// Nothing when the writer never wrote a table; an error when the table is damaged or lies outside the file.
Result<std::optional<std::vector<ChunkInfo>>> read_chunk_table(std::span<const uint8_t> file,
                                                               uint64_t point_data_offset, const LaszipVlr& vlr);

// How many points the chunks of a table hold, as far as the file tells. Chunks of varying size have their
// counts in the table, and layered chunks store their own; fixed-size pointwise chunks hold the chunk size
// each, except the last, whose count nothing records: then `points` counts the chunks before it, and the
// chunks hold more than that.
struct ChunkTablePoints {
    uint64_t points = 0;
    bool exact = true;
};
ChunkTablePoints chunk_table_points(std::span<const uint8_t> file, const std::vector<ChunkInfo>& chunks,
                                    const LaszipVlr& vlr);

// The chunks that hold the first `point_count` points, the last one cut to the points needed; an error when
// the chunks hold fewer points.
Result<std::vector<ChunkInfo>> chunks_for_points(std::vector<ChunkInfo> chunks, uint64_t point_count);

}  // namespace vantric::platform::laz
