// Adaptive binary arithmetic decoding as LAZ point data uses it: a 32-bit range decoder with adaptive bit and
// symbol models. Every read is bounded by the end of the stream it was given; reading past that end, or a
// state that no valid stream can produce, raises a flag that the chunk decoder turns into an error.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The decoder's steps and the coders built on them are forced inline into the point coders' loops: the
// decoder's state then lives in registers from one symbol to the next, where a call would put it in memory.
#define VANTRIC_LAZ_INLINE [[gnu::always_inline]] inline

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
    // A model points into its own storage: a copy would point into the original's, and a move keeps the
    // storage, and so its addresses.
    SymbolModel(const SymbolModel&) = delete;
    SymbolModel& operator=(const SymbolModel&) = delete;
    SymbolModel(SymbolModel&&) noexcept = default;
    SymbolModel& operator=(SymbolModel&&) noexcept = default;
    // Fresh statistics for `symbols` symbols (2..2048); keeps the storage when the size is unchanged.
    void reset(uint32_t symbols);
    uint32_t symbols() const { return symbols_; }

private:
    friend class ArithmeticDecoder;
    // How a symbol is found: by one vector comparison of the whole distribution (at most 16 symbols), or
    // through a lookup table of bytes (at most 256 symbols) or of 16-bit entries.
    enum Kind : uint32_t { kWhole, kByteTable, kWideTable };
    void update();
    // The distribution from the counts, and the lookup table of `Entry` from the distribution (none for
    // void); returns the symbol of the largest count (the first of equal ones).
    template <typename Entry>
    uint32_t fill_distribution_and_table(uint32_t scale, Entry* table);
    // Points the fields below into the storage.
    void rebase();

    // What decoding a symbol reads comes first: the symbol tried before any search, which held at least half
    // of the counts at the last update, with the start and width of its interval in the distribution (a
    // width of 0 when no symbol other than the last held that many), then where the parts of the storage
    // start.
    uint32_t top_ = 0;
    uint32_t top_low_ = 0;
    uint32_t top_width_ = 0;
    uint16_t* dist_ = nullptr;
    uint16_t* count_ = nullptr;
    void* table_ = nullptr;
    Kind kind_ = kWhole;
    uint32_t table_shift_ = 0;
    uint32_t table_limit_ = 0;  // the largest table index a valid stream can reach
    uint32_t last_symbol_ = 0;
    uint32_t symbols_until_update_ = 0;
    uint32_t beyond_mask_ = 0;  // models without a table: bits 16 .. and those of the entries past the last
    uint32_t symbols_ = 0;
    uint32_t total_count_ = 0;
    uint32_t update_cycle_ = 0;
    // One block for the cumulative distribution (symbols entries), the counts (symbols entries) and the
    // decoder's lookup table (table limit + 2 entries), so that decoding a symbol touches one allocation.
    // Every entry fits 16 bits (distribution values are below 2^15, counts below 2^15 plus one update
    // cycle, table entries are symbols), which halves what decoding keeps in the cache; the table of a
    // model of at most 256 symbols holds bytes, which halves it again: the tables are most of what the
    // models of a chunk keep, and their reads are the ones that miss the cache.
    std::vector<uint16_t> storage_;
};

// A set of symbol models created on first use, as the per-value models of the point coders are: resetting
// the set only starts a new generation, and a member made in an older one is made afresh when it is next
// used, so a new chunk costs nothing for models it never touches. A member's generation sits beside it,
// on the cache line its decode reads anyway.
class LazySymbolModels {
public:
    // `symbols`: the size of every member, or 0 for a set whose members are only reached through at().
    LazySymbolModels(uint32_t count, uint32_t symbols = 0) : symbols_(symbols), slots_(count) {}
    void reset() { ++generation_; }
    VANTRIC_LAZ_INLINE SymbolModel& operator[](uint32_t index) { return at(index, symbols_); }
    // The same for sets whose members differ in size: `symbols` is member index's own.
    VANTRIC_LAZ_INLINE SymbolModel& at(uint32_t index, uint32_t symbols) {
        Slot& slot = slots_[index];
        if (slot.generation != generation_) [[unlikely]] {
            slot.model.reset(symbols);
            slot.generation = generation_;
        }
        return slot.model;
    }

private:
    struct Slot {
        uint64_t generation = 0;
        SymbolModel model;
    };
    uint32_t symbols_;
    uint64_t generation_ = 1;
    std::vector<Slot> slots_;
};

class ArithmeticDecoder {
public:
    static constexpr uint32_t kMinLength = 0x01000000u;

    // Starts decoding the bytes [begin, end); the first four bytes seed the state.
    void init(const uint8_t* begin, const uint8_t* end);

    VANTRIC_LAZ_INLINE uint32_t decode_bit(BitModel& model) {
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
        renormalise();
        if (--model.bits_until_update_ == 0) model.update();
        return bit;
    }

    uint32_t decode_symbol(SymbolModel& model);
    uint32_t read_bits(uint32_t bits);
    VANTRIC_LAZ_INLINE uint32_t read_short() { return read_few_bits(16); }
    VANTRIC_LAZ_INLINE uint32_t read_int() {
        const uint32_t low = read_short();
        const uint32_t high = read_short();
        return (high << 16) | low;
    }
    VANTRIC_LAZ_INLINE uint64_t read_int64() {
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
    uint32_t read_few_bits(uint32_t bits);  // 1 .. 19 bits
    // The symbol by the model's distribution, with the value and length moved to its interval.
    uint32_t find_symbol(SymbolModel& model);
    VANTRIC_LAZ_INLINE uint8_t next_byte() {
        if (current_ < end_) return *current_++;
        failed_ = true;
        return 0;
    }
    // Shifts in as many whole bytes as bring the length back to at least kMinLength. Whether a step needs a
    // byte is as good as random, and a wrong guess of a branch on it holds up the decoder's one chain of
    // dependent steps, so the first byte is taken by conditional moves: the shifted value and length are
    // worked out beside the comparison and chosen by it. Further bytes, needed only after raw bits and
    // symbols of very small probability, and the end of the stream go the branching way. (The moves are
    // written out, as the compiler branches on a choice like this one; with them the decode measured 5-10 %
    // faster.)
    VANTRIC_LAZ_INLINE void renormalise() {
#if defined(__x86_64__)
        if (current_ < end_) [[likely]] {
            const uint32_t shifted_value = (value_ << 8) | *current_;
            const uint32_t shifted_length = length_ << 8;
            asm("cmpl %[min], %[len]\n\t"
                "cmovb %[sv], %[val]\n\t"
                "cmovb %[sl], %[len]\n\t"
                "adcq $0, %[cur]"
                : [val] "+r"(value_), [len] "+r"(length_), [cur] "+r"(current_)
                : [sv] "r"(shifted_value), [sl] "r"(shifted_length), [min] "i"(kMinLength)
                : "cc");
            if (length_ >= kMinLength) [[likely]] return;
        }
#else
        if (length_ >= kMinLength) return;
#endif
        // A length above 0 needs at most three bytes in all; the bound also stops a length of 0, which only a
        // damaged stream could leave.
        for (int i = 0; i < 3 && length_ < kMinLength; ++i) {
            value_ = (value_ << 8) | next_byte();
            length_ <<= 8;
        }
    }

    const uint8_t* current_ = nullptr;
    const uint8_t* end_ = nullptr;
    uint32_t value_ = 0;
    uint32_t length_ = 0;
    bool failed_ = false;
};

// Inline: it is the innermost step of every point coder.
VANTRIC_LAZ_INLINE uint32_t ArithmeticDecoder::decode_symbol(SymbolModel& model) {
    uint32_t symbol;
    // The model's most frequent symbol is tried first, by two multiplies and a comparison: the value lies in
    // its interval exactly when the search would find it, and the division and the table reads of the
    // search, which the decoder's chain of steps would wait on, are left out.
    const uint32_t unit = length_ >> 15;
    const uint32_t rest = value_ - model.top_low_ * unit;
    const uint32_t width = model.top_width_ * unit;
    if (rest < width) {
        symbol = model.top_;
        value_ = rest;
        length_ = width;
    } else {
        symbol = find_symbol(model);
    }
    renormalise();
    ++model.count_[symbol];
    if (--model.symbols_until_update_ == 0) model.update();
    return symbol;
}

VANTRIC_LAZ_INLINE uint32_t ArithmeticDecoder::find_symbol(SymbolModel& model) {
    uint32_t symbol;
    uint32_t x;
    uint32_t y = length_;
    const uint16_t* dist = model.dist_;
    if (model.kind_ != SymbolModel::kWhole) {
        length_ >>= 15;
        const uint32_t dv = value_ / length_;
        uint32_t t = dv >> model.table_shift_;
        // Only a damaged stream points past the table's spare entries.
        if (t > model.table_limit_) [[unlikely]] {
            failed_ = true;
            t = model.table_limit_;
        }
        uint32_t n;
        if (model.kind_ == SymbolModel::kByteTable) {
            const auto* table = static_cast<const uint8_t*>(model.table_);
            symbol = table[t];
            n = table[t + 1] + 1u;
        } else {
            const auto* table = static_cast<const uint16_t*>(model.table_);
            symbol = table[t];
            n = table[t + 1] + 1u;
        }
        // Most lookups land on a bucket of one symbol.
        if (n > symbol + 1) [[unlikely]] {
            do {
                const uint32_t k = (symbol + n) >> 1;
                if (dist[k] > dv) n = k;
                else symbol = k;
            } while (n > symbol + 1);
        }
        x = uint32_t{dist[symbol]} * length_;
        if (symbol != model.last_symbol_) y = uint32_t{dist[symbol + 1]} * length_;
    } else {
#if defined(__SSE2__)
        // At most 16 symbols, whose distribution entries sit in two vectors: the symbol is the last entry
        // not above value / length, found by one comparison of all of them instead of a search whose every
        // step waits on a load, a multiply and a branch the data decides. Entries past the model's own are
        // marked above by the mask (the storage is padded so that the loads stay inside it).
        length_ >>= 15;
        const uint32_t dv = std::min(value_ / length_, uint32_t{0x7FFF});
        const __m128i key = _mm_set1_epi16(static_cast<int16_t>(dv));
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dist));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dist + 8));
        const __m128i above = _mm_packs_epi16(_mm_cmpgt_epi16(low, key), _mm_cmpgt_epi16(high, key));
        const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(above)) | model.beyond_mask_;
        // dist[0] is 0, never above: the lowest marked entry is at least 1.
        symbol = static_cast<uint32_t>(__builtin_ctz(mask)) - 1;
        x = uint32_t{dist[symbol]} * length_;
        if (symbol != model.last_symbol_) y = uint32_t{dist[symbol + 1]} * length_;
#else
        x = symbol = 0;
        length_ >>= 15;
        uint32_t n = model.symbols_;
        uint32_t k = n >> 1;
        do {
            const uint32_t z = length_ * uint32_t{dist[k]};
            if (z > value_) {
                n = k;
                y = z;
            } else {
                symbol = k;
                x = z;
            }
        } while ((k = (symbol + n) >> 1) != symbol);
#endif
    }
    value_ -= x;
    length_ = y - x;
    return symbol;
}

VANTRIC_LAZ_INLINE uint32_t ArithmeticDecoder::read_few_bits(uint32_t bits) {
    length_ >>= bits;
    uint32_t symbol = value_ / length_;
    value_ -= symbol * length_;
    renormalise();
    if (symbol >= (1u << bits)) {
        failed_ = true;
        symbol &= (1u << bits) - 1;
    }
    return symbol;
}

VANTRIC_LAZ_INLINE uint32_t ArithmeticDecoder::read_bits(uint32_t bits) {
    uint32_t low = 0;
    uint32_t low_bits = 0;
    if (bits > 19) {
        low = read_few_bits(16);
        low_bits = 16;
        bits -= 16;
    }
    return (read_few_bits(bits) << low_bits) | low;
}

}  // namespace vantric::platform::laz::detail
