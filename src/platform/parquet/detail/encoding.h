// Value and level encodings: the RLE/bit-packed hybrid (levels, dictionary indices, booleans), the legacy
// MSB-first bit packing of levels, DELTA_BINARY_PACKED, and the hybrid encoder the writer uses for levels.
// Decoders stream: they never allocate in proportion to a count read from the file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"

namespace vantric::platform::parquet::detail {

// RLE/bit-packed hybrid stream of values of `bit_width` bits (0..32), without a length prefix.
class RleDecoder {
public:
    RleDecoder() = default;
    RleDecoder(std::span<const std::uint8_t> data, int bit_width) : data_(data), bit_width_(bit_width) {}
    // Decodes exactly `count` values; fails when the stream holds fewer.
    [[nodiscard]] Status decode(std::uint32_t* out, std::size_t count);
    // Same, for levels.
    [[nodiscard]] Status decode(std::int16_t* out, std::size_t count);

private:
    Status next_run();
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    int bit_width_ = 0;
    std::uint64_t run_left_ = 0;      // values left in the current run
    bool run_is_literal_ = false;
    std::uint32_t run_value_ = 0;
    std::size_t literal_bit_ = 0;     // bit position of the next literal value within data_
};

// Legacy BIT_PACKED levels: values packed from the most significant bit, no header.
class BitPackedLevelDecoder {
public:
    BitPackedLevelDecoder() = default;
    BitPackedLevelDecoder(std::span<const std::uint8_t> data, int bit_width) : data_(data), bit_width_(bit_width) {}
    [[nodiscard]] Status decode(std::int16_t* out, std::size_t count);

private:
    std::span<const std::uint8_t> data_;
    std::size_t bit_ = 0;
    int bit_width_ = 0;
};

// DELTA_BINARY_PACKED integers (INT32 arithmetic wraps at 32 bits, INT64 at 64).
class DeltaBinaryPackedDecoder {
public:
    DeltaBinaryPackedDecoder() = default;
    DeltaBinaryPackedDecoder(std::span<const std::uint8_t> data, bool is_32_bit) : data_(data), is_32_(is_32_bit) {}
    [[nodiscard]] Status init();  // reads the header
    std::uint64_t total_count() const { return total_; }
    [[nodiscard]] Status decode(std::int64_t* out, std::size_t count);
    // Walks the rest of the stream and returns the offset just past its last byte (decoding state is consumed).
    [[nodiscard]] Result<std::size_t> skip_to_end();

private:
    Status begin_block();
    Status begin_miniblock();
    std::span<const std::uint8_t> data_;
    bool is_32_ = false;
    std::size_t pos_ = 0;
    std::uint64_t block_size_ = 0, miniblocks_ = 0, per_miniblock_ = 0, total_ = 0;
    std::uint64_t emitted_ = 0;
    std::int64_t last_ = 0;
    std::int64_t min_delta_ = 0;
    std::vector<std::uint8_t> widths_;
    std::size_t miniblock_index_ = 0;
    std::uint64_t miniblock_left_ = 0;
    std::size_t miniblock_bit_ = 0;     // bit position within data_ of the next packed delta
    int width_ = 0;
    bool first_pending_ = true;
};

Result<std::uint64_t> read_uleb(std::span<const std::uint8_t> data, std::size_t& pos);

// Appends the hybrid encoding of `values` (each below 2^bit_width) to `out`.
void encode_rle_hybrid(std::span<const std::int16_t> values, int bit_width, std::vector<std::uint8_t>& out);

// The number of bits needed to hold `max_value`.
int bit_width_for(std::uint64_t max_value);

}  // namespace vantric::platform::parquet::detail
