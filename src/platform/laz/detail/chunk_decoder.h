// Decoding of one chunk of LAZ point data: its raw first point, then the compressed points after it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/error.h"
#include "platform/laz/laszip_vlr.h"
#include "platform/laz/detail/layered_items.h"

namespace vantric::platform::laz::detail {

class PointwiseRecordDecoder;
class ArithmeticDecoder;

class ChunkDecoder {
public:
    explicit ChunkDecoder(const LaszipVlr& vlr);
    ~ChunkDecoder();
    ChunkDecoder(const ChunkDecoder&) = delete;
    ChunkDecoder& operator=(const ChunkDecoder&) = delete;

    // Starts the chunk whose bytes lie in [begin, end); `index` only names it in errors. Layered chunks have
    // their point count and layer sizes read and checked against `end` here. `whole_points`, when not 0, says
    // that a pointwise chunk holds exactly that many points and ends exactly at `end` (its chunk-table entry);
    // layered chunks store their own count. Once all the points of a chunk of known size are decoded, its
    // compressed data must have been read to its last byte: damage that decodes to wrong values without
    // running out of bytes shows there.
    Status begin(const uint8_t* begin, const uint8_t* end, uint64_t index, uint64_t whole_points = 0);

    // Decodes the chunk's next `count` records into `out` (count x record length bytes).
    Status decode(uint8_t* out, uint64_t count);

    // The point count a layered chunk stores for itself (0 for pointwise chunks).
    uint64_t stored_count() const { return stored_count_; }
    // Where the chunk's data ends: for layered chunks after its last layer, for pointwise ones where the
    // decoder stopped (exact once every point of the chunk has been decoded).
    const uint8_t* data_end() const;

private:
    Status check(uint64_t decoded) const;
    Status check_whole_chunk_read() const;

    bool layered_;
    uint32_t record_length_;
    std::vector<uint32_t> item_sizes_;
    std::unique_ptr<PointwiseRecordDecoder> pointwise_;
    std::vector<std::unique_ptr<LayeredItemDecoder>> layered_items_;
    std::vector<Layer> layers_;  // reused from chunk to chunk
    std::unique_ptr<ArithmeticDecoder> decoder_;
    const uint8_t* raw_ = nullptr;
    const uint8_t* layers_end_ = nullptr;
    bool raw_pending_ = false;
    bool decoded_compressed_ = false;
    uint64_t stored_count_ = 0;
    uint64_t whole_points_ = 0;  // the points the chunk holds when known, else 0
    uint64_t decoded_ = 0;       // points of this chunk decoded so far
    uint64_t index_ = 0;
};

}  // namespace vantric::platform::laz::detail
