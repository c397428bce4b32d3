// Adaptive binary arithmetic decoding as LAZ point data uses it: a 32-bit range decoder with adaptive bit and
// symbol models. Every read is bounded by the end of the stream it was given; reading past that end, or a
// state that no valid stream can produce, raises a flag that the chunk decoder turns into an error.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vantric::platform::laz::detail {

class BitModel {
public:
    BitModel() { reset(); }
    void reset();

private:
    friend class ArithmeticDecoder;
    void update();
    uint32_t bit_0_count_ = 1;
    uint32_t bit_count_ = 2;
    uint32_t bit_0_prob_ = 1u << 12;
    uint32_t update_cycle_ = 4;
    uint32_t bits_until_update_ = 4;
};

class SymbolModel {
public:
    SymbolModel() = default;
    explicit SymbolModel(uint32_t symbols) { reset(symbols); }
    // Fresh statistics for `symbols` symbols (2..2048); keeps the storage when the size is unchanged.
    void reset(uint32_t symbols);
    uint32_t symbols() const { return symbols_; }

private:
    friend class ArithmeticDecoder;
    void update();
    uint32_t symbols_ = 0;
    uint32_t last_symbol_ = 0;
    uint32_t table_shift_ = 0;
    uint32_t table_size_ = 0;
    uint32_t total_count_ = 0;
    uint32_t update_cycle_ = 0;
    uint32_t symbols_until_update_ = 0;
    // One block for the cumulative distribution (symbols entries), the counts (symbols entries) and the
    // decoder's lookup table (table size + 2 entries), so that decoding a symbol touches one allocation.
    std::vector<uint32_t> storage_;
    uint32_t* distribution() { return storage_.data(); }
    uint32_t* symbol_count() { return storage_.data() + symbols_; }
    uint32_t* decoder_table() { return storage_.data() + 2 * symbols_; }
};

// A set of symbol models created on first use, as the per-value models of the point coders are: resetting
// the set only forgets which members are in use, so a new chunk costs nothing for models it never touches.
class LazySymbolModels {
public:
    LazySymbolModels(uint32_t count, uint32_t symbols) : symbols_(symbols), models_(count), in_use_(count, 0) {}
    void reset() { std::fill(in_use_.begin(), in_use_.end(), uint8_t{0}); }
    SymbolModel& operator[](uint32_t index) {
        if (!in_use_[index]) {
            models_[index].reset(symbols_);
            in_use_[index] = 1;
        }
        return models_[index];
    }

private:
    uint32_t symbols_;
    std::vector<SymbolModel> models_;
    std::vector<uint8_t> in_use_;
};

class ArithmeticDecoder {
public:
    static constexpr uint32_t kMinLength = 0x01000000u;

    // Starts decoding the bytes [begin, end); the first four bytes seed the state.
    void init(const uint8_t* begin, const uint8_t* end);

    uint32_t decode_bit(BitModel& model) {
        const uint32_t x = model.bit_0_prob_ * (length_ >> 13);
        uint32_t bit;
        if (value_ < x) {
            bit = 0;
            length_ = x;
            ++model.bit_0_count_;
        } else {
            bit = 1;
            value_ -= x;
            length_ -= x;
        }
        if (length_ < kMinLength) renormalise();
        if (--model.bits_until_update_ == 0) model.update();
        return bit;
    }

    uint32_t decode_symbol(SymbolModel& model);
    uint32_t read_bits(uint32_t bits);
    uint32_t read_short() { return read_bits(16); }
    uint32_t read_int() {
        const uint32_t low = read_short();
        const uint32_t high = read_short();
        return (high << 16) | low;
    }
    uint64_t read_int64() {
        const uint64_t low = read_int();
        const uint64_t high = read_int();
        return (high << 32) | low;
    }

    // True once the decoder needed a byte beyond its end or met a state no valid stream produces.
    bool failed() const { return failed_; }
    // True when every byte of the stream has been read. An encoder flushes exactly as many bytes as the
    // decoder reads for the same symbols, so a whole stream decoded without damage ends here.
    bool at_end() const { return current_ == end_; }
    // The next byte the decoder would read.
    const uint8_t* position() const { return current_; }

private:
    uint8_t next_byte() {
        if (current_ < end_) return *current_++;
        failed_ = true;
        return 0;
    }
    void renormalise() {
        do {
            value_ = (value_ << 8) | next_byte();
            length_ <<= 8;
        } while (length_ < kMinLength);
    }

    const uint8_t* current_ = nullptr;
    const uint8_t* end_ = nullptr;
    uint32_t value_ = 0;
    uint32_t length_ = 0;
    bool failed_ = false;
};

// Inline: it is the innermost step of every point coder.
inline uint32_t ArithmeticDecoder::decode_symbol(SymbolModel& model) {
    uint32_t symbol;
    uint32_t x;
    uint32_t y = length_;
    const uint32_t* dist = model.distribution();
    if (model.table_size_ != 0) {
        length_ >>= 15;
        const uint32_t dv = value_ / length_;
        uint32_t t = dv >> model.table_shift_;
        // The table has one spare entry for the rounding of the shifted length; only a damaged stream
        // points further.
        if (t > model.table_size_) {
            failed_ = true;
            t = model.table_size_;
        }
        const uint32_t* table = model.decoder_table();
        symbol = table[t];
        uint32_t n = table[t + 1] + 1;
        while (n > symbol + 1) {
            const uint32_t k = (symbol + n) >> 1;
            if (dist[k] > dv) n = k;
            else symbol = k;
        }
        x = dist[symbol] * length_;
        if (symbol != model.last_symbol_) y = dist[symbol + 1] * length_;
    } else {
        x = symbol = 0;
        length_ >>= 15;
        uint32_t n = model.symbols_;
        uint32_t k = n >> 1;
        do {
            const uint32_t z = length_ * dist[k];
            if (z > value_) {
                n = k;
                y = z;
            } else {
                symbol = k;
                x = z;
            }
        } while ((k = (symbol + n) >> 1) != symbol);
    }
    value_ -= x;
    length_ = y - x;
    if (length_ < kMinLength) renormalise();
    ++model.symbol_count()[symbol];
    if (--model.symbols_until_update_ == 0) model.update();
    return symbol;
}

}  // namespace vantric::platform::laz::detail
