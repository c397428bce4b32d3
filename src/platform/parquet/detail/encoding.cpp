/*
 * Decodes and encodes the integer streams that carry levels, dictionary indices and delta-packed
 * values. Each decoder keeps a cursor into borrowed bytes, so successive decode calls continue
 * where the last one stopped and a run or miniblock may span several calls. RleDecoder alternates
 * between parsing a run header and draining that run. DeltaBinaryPackedDecoder needs init first,
 * then opens blocks and miniblocks on demand. The decoders check packed data for length before
 * calling read_bits, which has no check of its own.
 */
#include "platform/parquet/detail/encoding.h"

#include <algorithm>
#include <cstring>

namespace vantric::platform::parquet::detail {

namespace {
// Reads `width` bits (up to 64) starting at stream bit `bit`, least-significant first. The caller ensures the
// bits lie inside `data`.
std::uint64_t read_bits(std::span<const std::uint8_t> data, std::size_t bit, int width) {
    // A zero width touches no data, so it works even when the run has no bytes behind it.
    if (width == 0) return 0;
    std::uint64_t value = 0;
    int got = 0;
    std::size_t byte = bit / 8;
    int offset = static_cast<int>(bit % 8);
    // Each pass takes what is left of the current byte and places it above the bits already
    // gathered. Bytes 0xC0 0x05 read from bit 6 with width 5 give 3 from the first byte, then 5
    // shifted up by 2, so 23.
    while (got < width) {
        const int take = std::min(8 - offset, width - got);
        const std::uint64_t piece = (data[byte] >> offset) & ((1u << take) - 1u);
        value |= piece << got;
        got += take;
        offset = 0;
        ++byte;
    }
    return value;
}
}  // namespace

// Seven bits per byte arrive lowest first, and a clear top bit ends the number: 0xAC 0x02 gives 44
// + (2 << 7) = 300. pos moves past each byte read, also when the call fails.
Result<std::uint64_t> read_uleb(std::span<const std::uint8_t> data, std::size_t& pos) {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (pos >= data.size()) return fail("encoded data ends inside a varint");
        const std::uint8_t byte = data[pos++];
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
    return fail("varint longer than 64 bits in encoded data");
}

// The low header bit picks the kind of run: set means groups of eight bit-packed values, clear
// means one value repeated header >> 1 times. pos_ ends past the whole run, while literal values
// are read later through literal_bit_.
Status RleDecoder::next_run() {
    if (bit_width_ < 0 || bit_width_ > 32) return fail("RLE bit width {} is out of range", bit_width_);
    const std::uint64_t header = VANTRIC_TRY(read_uleb(data_, pos_));
    if (header & 1) {
        const std::uint64_t groups = header >> 1;
        const std::uint64_t bytes = groups * static_cast<std::uint64_t>(bit_width_);
        // The last run may be cut short by writers that stop at the last real value: take what is there.
        const std::uint64_t available = data_.size() - pos_;
        const std::uint64_t usable_bytes = std::min(bytes, available);
        run_is_literal_ = true;
        // With width 3, one group needs 3 bytes; if 2 remain, 16 / 3 leaves 5 whole values. Width
        // 0 has no bytes to divide, so the count comes from the groups alone.
        run_left_ = bit_width_ == 0 ? groups * 8 : usable_bytes * 8 / static_cast<std::uint64_t>(bit_width_);
        run_left_ = std::min(run_left_, groups * 8);
        literal_bit_ = pos_ * 8;
        pos_ += static_cast<std::size_t>(usable_bytes);
    } else {
        run_is_literal_ = false;
        run_left_ = header >> 1;
        const int value_bytes = (bit_width_ + 7) / 8;
        // The value takes whole little-endian bytes: width 9 needs 2, width 0 needs none and
        // repeats zero.
        if (data_.size() - pos_ < static_cast<std::size_t>(value_bytes)) return fail("RLE run value is truncated");
        run_value_ = 0;
        for (int i = 0; i < value_bytes; ++i) run_value_ |= static_cast<std::uint32_t>(data_[pos_ + i]) << (8 * i);
        pos_ += value_bytes;
        if (bit_width_ < 32 && (run_value_ >> bit_width_) != 0) return fail("RLE run value {} exceeds its bit width", run_value_);
    }
    // A literal run cut to zero whole values passes here because its group count is not zero;
    // decode then finds pos_ at the end and reports the shortage.
    if (run_left_ == 0 && header >> 1 == 0) return fail("empty RLE run");
    return {};
}

Status RleDecoder::decode(std::uint32_t* out, std::size_t count) {
    while (count > 0) {
        if (run_left_ == 0) {
            if (pos_ >= data_.size()) return fail("RLE data ends {} values early", count);
            VANTRIC_TRY(next_run());
            continue;
        }
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(run_left_, count));
        if (run_is_literal_) {
            for (std::size_t i = 0; i < take; ++i) {
                out[i] = static_cast<std::uint32_t>(read_bits(data_, literal_bit_, bit_width_));
                literal_bit_ += static_cast<std::size_t>(bit_width_);
            }
        } else {
            std::fill(out, out + take, run_value_);
        }
        out += take;
        count -= take;
        run_left_ -= take;
    }
    return {};
}

Status RleDecoder::decode(std::int16_t* out, std::size_t count) {
    std::uint32_t buffer[256];
    while (count > 0) {
        const std::size_t take = std::min<std::size_t>(count, 256);
        VANTRIC_TRY(decode(buffer, take));
        for (std::size_t i = 0; i < take; ++i) {
            if (buffer[i] > 0x7FFF) return fail("level {} is out of range", buffer[i]);
            out[i] = static_cast<std::int16_t>(buffer[i]);
        }
        out += take;
        count -= take;
    }
    return {};
}

Status BitPackedLevelDecoder::decode(std::int16_t* out, std::size_t count) {
    if (bit_width_ < 0 || bit_width_ > 15) return fail("bit-packed level width {} is out of range", bit_width_);
    // Dividing the bits left avoids multiplying count by the width, which could overflow. std::max
    // keeps the divisor from being zero, as width 0 needs no data and yields zeros.
    if ((data_.size() * 8 - bit_) / std::max(bit_width_, 1) < count && bit_width_ > 0)
        return fail("bit-packed levels end early");
    for (std::size_t i = 0; i < count; ++i) {
        int value = 0;
        for (int b = 0; b < bit_width_; ++b, ++bit_) {
            // The first bit read becomes the highest: byte 0xB0 with width 2 yields 2, then 3.
            value = (value << 1) | ((data_[bit_ / 8] >> (7 - bit_ % 8)) & 1);
        }
        out[i] = static_cast<std::int16_t>(value);
    }
    return {};
}

Status DeltaBinaryPackedDecoder::init() {
    block_size_ = VANTRIC_TRY(read_uleb(data_, pos_));
    miniblocks_ = VANTRIC_TRY(read_uleb(data_, pos_));
    total_ = VANTRIC_TRY(read_uleb(data_, pos_));
    const std::uint64_t first = VANTRIC_TRY(read_uleb(data_, pos_));
    // Zigzag keeps the sign in the low bit: 5 becomes 2 ^ -1 = -3, and 6 becomes 3.
    last_ = static_cast<std::int64_t>(first >> 1) ^ -static_cast<std::int64_t>(first & 1);
    // The limits keep per_miniblock_ a non-zero multiple of 32, so a full miniblock ends on a byte
    // boundary at any width, and they cap how much one block can claim.
    if (block_size_ == 0 || block_size_ % 128 != 0 || miniblocks_ == 0 || block_size_ % miniblocks_ != 0 ||
        (block_size_ / miniblocks_) % 32 != 0 || block_size_ > (1u << 20))
        return fail("DELTA_BINARY_PACKED header has block size {} with {} miniblocks", block_size_, miniblocks_);
    per_miniblock_ = block_size_ / miniblocks_;
    return {};
}

Status DeltaBinaryPackedDecoder::begin_block() {
    const std::uint64_t raw = VANTRIC_TRY(read_uleb(data_, pos_));
    min_delta_ = static_cast<std::int64_t>(raw >> 1) ^ -static_cast<std::int64_t>(raw & 1);
    if (data_.size() - pos_ < miniblocks_) return fail("DELTA_BINARY_PACKED block header is truncated");
    widths_.assign(data_.begin() + static_cast<std::ptrdiff_t>(pos_), data_.begin() + static_cast<std::ptrdiff_t>(pos_ + miniblocks_));
    pos_ += static_cast<std::size_t>(miniblocks_);
    miniblock_index_ = 0;
    return begin_miniblock();
}

Status DeltaBinaryPackedDecoder::begin_miniblock() {
    width_ = widths_[miniblock_index_];
    if (width_ > (is_32_ ? 32 : 64)) return fail("DELTA_BINARY_PACKED bit width {} is too large", width_);
    const std::uint64_t bytes = per_miniblock_ * static_cast<std::uint64_t>(width_) / 8;
    // Only the values still to come need to be present; the last miniblock may be cut at the stream's end.
    const std::uint64_t needed_values = std::min<std::uint64_t>(per_miniblock_, total_ - emitted_);
    const std::uint64_t needed_bytes = (needed_values * static_cast<std::uint64_t>(width_) + 7) / 8;
    if (data_.size() - pos_ < needed_bytes) return fail("DELTA_BINARY_PACKED miniblock is truncated");
    // The bit position must be taken before pos_ jumps past the miniblock, since decode reads from
    // the one while the next miniblock or block starts at the other.
    miniblock_bit_ = pos_ * 8;
    pos_ += static_cast<std::size_t>(std::min<std::uint64_t>(bytes, data_.size() - pos_));
    miniblock_left_ = per_miniblock_;
    return {};
}

Status DeltaBinaryPackedDecoder::decode(std::int64_t* out, std::size_t count) {
    if (count > total_ - emitted_) return fail("DELTA_BINARY_PACKED stream holds {} values, {} asked", total_ - emitted_, count);
    for (std::size_t i = 0; i < count; ++i) {
        // The first value comes from the header and uses no packed bits, so a stream of one value
        // needs no block.
        if (first_pending_) {
            first_pending_ = false;
            out[i] = is_32_ ? static_cast<std::int32_t>(last_) : last_;
            ++emitted_;
            continue;
        }
        if (miniblock_left_ == 0) {
            // widths_ is empty until the first block is opened. After that, a new block starts
            // once the last width has been used.
            if (widths_.empty() || miniblock_index_ + 1 >= widths_.size()) {
                VANTRIC_TRY(begin_block());
            } else {
                ++miniblock_index_;
                VANTRIC_TRY(begin_miniblock());
            }
        }
        const std::uint64_t packed = read_bits(data_, miniblock_bit_, width_);
        miniblock_bit_ += static_cast<std::size_t>(width_);
        --miniblock_left_;
        const std::uint64_t next = static_cast<std::uint64_t>(last_) + static_cast<std::uint64_t>(min_delta_) + packed;
        last_ = is_32_ ? static_cast<std::int32_t>(static_cast<std::uint32_t>(next)) : static_cast<std::int64_t>(next);
        out[i] = last_;
        ++emitted_;
    }
    return {};
}

// A block's size depends on the widths stored inside it, so the end is found by decoding into a
// scratch buffer.
Result<std::size_t> DeltaBinaryPackedDecoder::skip_to_end() {
    std::int64_t scratch[256];
    while (emitted_ < total_) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(256, total_ - emitted_));
        VANTRIC_TRY(decode(scratch, take));
    }
    return pos_;
}

// Zero needs 0 bits, 5 needs 3 and 8 needs 4.
int bit_width_for(std::uint64_t max_value) {
    int width = 0;
    while (max_value > 0) {
        ++width;
        max_value >>= 1;
    }
    return width;
}

// Writes a repeat run when at least eight equal values start at i, else bit-packed groups. Ten
// sevens followed by 1 and 2 at width 3 give the bytes 20 and 7, then header 3 and three packed
// bytes.
void encode_rle_hybrid(std::span<const std::int16_t> values, int bit_width, std::vector<std::uint8_t>& out) {
    auto varint = [&](std::uint64_t v) {
        while (v >= 0x80) {
            out.push_back(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<std::uint8_t>(v));
    };
    const std::size_t n = values.size();
    const int value_bytes = (bit_width + 7) / 8;
    auto run_at = [&](std::size_t i, std::size_t limit) {
        std::size_t j = i + 1;
        while (j < n && j - i < limit && values[j] == values[i]) ++j;
        return j - i;
    };
    std::size_t i = 0;
    while (i < n) {
        if (run_at(i, 8) >= 8) {
            const std::size_t run = run_at(i, n);
            varint(static_cast<std::uint64_t>(run) << 1);
            for (int b = 0; b < value_bytes; ++b) out.push_back(static_cast<std::uint8_t>(values[i] >> (8 * b)));
            i += run;
            continue;
        }
        // Bit-packed groups of eight until a long run starts at a group boundary (or 63 groups are full);
        // only the final group of the stream is padded.
        std::size_t j = i;
        std::size_t groups = 0;
        do {
            j += 8;
            ++groups;
        } while (j < n && groups < 63 && run_at(j, 8) < 8);
        if (j > n && j - 8 < n) j = n;  // the padded final group
        // 63 groups make the header 127, the largest that still fits in one varint byte.
        varint((static_cast<std::uint64_t>(groups) << 1) | 1);
        const std::size_t start = out.size();
        out.resize(start + groups * static_cast<std::size_t>(bit_width));
        std::size_t bit = 0;
        for (std::size_t k = i; k < i + groups * 8; ++k) {
            const std::uint32_t v = k < n ? static_cast<std::uint16_t>(values[k]) : 0;
            for (int b = 0; b < bit_width; ++b, ++bit)
                if ((v >> b) & 1) out[start + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
        }
        i = std::min(j, n);
    }
}

}  // namespace vantric::platform::parquet::detail
