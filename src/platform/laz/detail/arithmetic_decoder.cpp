#include "platform/laz/detail/arithmetic_decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

namespace vantric::platform::laz::detail {
namespace {
constexpr uint32_t kBitModelMaxCount = 1u << 13;
constexpr uint32_t kSymbolModelMaxCount = 1u << 15;
constexpr uint32_t kMaxTableBits = 12;
}  // namespace

void BitModel::reset() {
    bit_0_count_ = 1;
    bit_count_ = 2;
    bit_0_prob_ = 1u << 12;
    update_cycle_ = bits_until_update_ = 4;
}

void BitModel::update() {
    if ((bit_count_ += update_cycle_) > kBitModelMaxCount) {
        bit_count_ = (bit_count_ + 1) >> 1;
        bit_0_count_ = (bit_0_count_ + 1) >> 1;
        if (bit_0_count_ == bit_count_) ++bit_count_;
    }
    const uint32_t scale = 0x80000000u / bit_count_;
    bit_0_prob_ = (bit_0_count_ * scale) >> 18;
    update_cycle_ = (5 * update_cycle_) >> 2;
    if (update_cycle_ > 64) update_cycle_ = 64;
    bits_until_update_ = update_cycle_;
}

void SymbolModel::reset(uint32_t symbols) {
    symbols_ = symbols;
    last_symbol_ = symbols - 1;
    uint32_t table_entries = 0;
    if (symbols > 16) {
        // A table of about four entries a symbol: most lookups then land on a bucket of one symbol and need
        // no search. Any table size decodes the same, as the search always ends on the distribution itself.
        uint32_t table_bits = 3;
        while (table_bits < kMaxTableBits && symbols > (1u << (table_bits - 2))) ++table_bits;
        table_shift_ = 15 - table_bits;
        // The shifted length rounds down, so value / length can exceed 2^15 by up to 2^15 / 2^9: the entries
        // past the table's end take those quotients.
        table_limit_ = (1u << table_bits) + (64u >> table_shift_);
        kind_ = symbols <= 256 ? kByteTable : kWideTable;
        // Tables take the eight-entry writes of update() past their end.
        table_entries = table_limit_ + 2 + 8;
    } else {
        kind_ = kWhole;
        table_shift_ = table_limit_ = 0;
    }
    // Models without a table read 16 distribution entries at once: their storage holds at least that many.
    const uint32_t table_units = kind_ == kByteTable ? (table_entries + 1) / 2 : table_entries;
    // Every entry a decode reads is written below, so storage of the right size is kept as it is.
    const size_t units = kind_ != kWhole ? 2 * symbols + table_units : std::max(2 * symbols, 16u);
    if (storage_.size() != units) storage_.assign(units, 0);
    rebase();
    beyond_mask_ = kind_ != kWhole ? 0 : ~((1u << symbols) - 1);
    std::fill(count_, count_ + symbols, uint16_t{1});
    total_count_ = 0;
    update_cycle_ = symbols;
    update();
    update_cycle_ = symbols_until_update_ = (symbols + 6) >> 1;
}

void SymbolModel::rebase() {
    dist_ = storage_.data();
    count_ = dist_ + symbols_;
    table_ = dist_ + 2 * symbols_;
}

template <typename Entry>
[[gnu::always_inline]] inline uint32_t SymbolModel::fill_distribution_and_table(uint32_t scale, Entry* table) {
    // The members in locals: the table's stores could write over them, so the compiler would reload them.
    uint16_t* const dist = dist_;
    const uint16_t* const count = count_;
    const uint32_t symbols = symbols_, shift = table_shift_, limit = table_limit_;
    uint32_t sum = 0;
    uint32_t s = 0;
    uint32_t top = 0;
    uint32_t top_count = 0;
    for (uint32_t k = 0; k < symbols; ++k) {
        dist[k] = (scale * sum) >> 16;
        sum += count[k];
        if (count[k] > top_count) {
            top = k;
            top_count = count[k];
        }
        // Models without a table (Entry void) stop here. Most symbols own a few table entries: eight are
        // written at once, in stores of eight bytes of the entry repeated, with no branch on how many there
        // are; those past the symbol's own are written again by the symbols that follow.
        if constexpr (!std::is_void_v<Entry>) {
            const uint32_t w = dist[k] >> shift;
            const auto entry = static_cast<Entry>(k - 1);
            const uint64_t repeated = entry * (~uint64_t{0} / std::numeric_limits<Entry>::max());
            for (size_t word = 0; word < sizeof(Entry); ++word)
                std::memcpy(reinterpret_cast<uint8_t*>(table + s + 1) + 8 * word, &repeated, 8);
            // A symbol of many entries takes them in the same eight-byte stores, up to its last; the spare
            // entries past a table's end take the last store's overshoot.
            if (w > s + 8) [[unlikely]] {
                for (uint32_t i = s + 9; i <= w; i += 8 / sizeof(Entry)) std::memcpy(table + i, &repeated, 8);
            }
            s = std::max(s, w);
        }
    }
    if constexpr (!std::is_void_v<Entry>) {
        table[0] = 0;
        while (s <= limit) table[++s] = static_cast<Entry>(symbols - 1);
    }
    return top;
}

void SymbolModel::update() {
    uint16_t* const dist = dist_;
    uint16_t* const count = count_;
    if ((total_count_ += update_cycle_) > kSymbolModelMaxCount) {
        total_count_ = 0;
        for (uint32_t k = 0; k < symbols_; ++k) {
            count[k] = (count[k] + 1) >> 1;
            total_count_ += count[k];
        }
    }
    const uint32_t scale = 0x80000000u / total_count_;
    uint32_t top;
    if (kind_ == kWhole) top = fill_distribution_and_table<void>(scale, nullptr);
    else if (kind_ == kByteTable) top = fill_distribution_and_table(scale, static_cast<uint8_t*>(table_));
    else top = fill_distribution_and_table(scale, static_cast<uint16_t*>(table_));
    // A symbol tried first pays when it is right at least half the time. The last symbol's interval ends
    // with the length rather than with an entry of the distribution, so it is always found the usual way.
    top_ = top;
    if (top + 1 < symbols_ && 2 * uint32_t{count[top]} >= total_count_) {
        top_low_ = dist[top];
        top_width_ = uint32_t{dist[top + 1]} - dist[top];
    } else {
        top_low_ = top_width_ = 0;
    }
    update_cycle_ = (5 * update_cycle_) >> 2;
    const uint32_t max_cycle = (symbols_ + 6) << 3;
    if (update_cycle_ > max_cycle) update_cycle_ = max_cycle;
    symbols_until_update_ = update_cycle_;
}

void ArithmeticDecoder::init(const uint8_t* begin, const uint8_t* end) {
    current_ = begin;
    end_ = end;
    failed_ = false;
    length_ = 0xFFFFFFFFu;
    value_ = uint32_t{next_byte()} << 24;
    value_ |= uint32_t{next_byte()} << 16;
    value_ |= uint32_t{next_byte()} << 8;
    value_ |= uint32_t{next_byte()};
}

}  // namespace vantric::platform::laz::detail
