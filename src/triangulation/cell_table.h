// An open-addressing hash table keyed by grid cells (column, row): the welding grid, the per-cell sums and
// the occupied cells of the terrain samplers, millions of cells without a node allocation each.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vantric::triangulation {

struct CellKey {
    std::int64_t column = 0;
    std::int64_t row = 0;
    friend bool operator==(const CellKey&, const CellKey&) = default;
};

inline std::uint64_t cell_key_hash(const CellKey& k) {
    std::uint64_t h = static_cast<std::uint64_t>(k.column) * 0x9E3779B97F4A7C15ull ^
                      (static_cast<std::uint64_t>(k.row) + 0x632BE59BD9B4E019ull);
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return h;
}

struct NoValue {};

// Keys with values of type V; iteration order is the slot order, which depends on the insertion history.
template <typename V>
class CellTable {
public:
    CellTable() { rehash(16); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The value of the key, created value-initialised when absent.
    V& operator[](const CellKey& key) {
        if ((size_ + 1) * 4 > slots_.size() * 3) rehash(slots_.size() * 2);
        std::size_t i = cell_key_hash(key) & mask_;
        while (used_[i]) {
            if (slots_[i].first == key) return slots_[i].second;
            i = (i + 1) & mask_;
        }
        used_[i] = 1;
        slots_[i] = {key, V{}};
        ++size_;
        return slots_[i].second;
    }

    const V* find(const CellKey& key) const {
        std::size_t i = cell_key_hash(key) & mask_;
        while (used_[i]) {
            if (slots_[i].first == key) return &slots_[i].second;
            i = (i + 1) & mask_;
        }
        return nullptr;
    }
    bool contains(const CellKey& key) const { return find(key) != nullptr; }

    void reserve(std::size_t count) {
        std::size_t want = 16;
        while (want * 3 < count * 4 + 4) want *= 2;
        if (want > slots_.size()) rehash(want);
    }

    template <typename F>
    void for_each(F&& f) const {
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (used_[i]) f(slots_[i].first, slots_[i].second);
    }

private:
    void rehash(std::size_t capacity) {
        std::vector<std::pair<CellKey, V>> old_slots = std::move(slots_);
        std::vector<std::uint8_t> old_used = std::move(used_);
        slots_.assign(capacity, {});
        used_.assign(capacity, 0);
        mask_ = capacity - 1;
        size_ = 0;
        for (std::size_t i = 0; i < old_slots.size(); ++i)
            if (old_used[i]) (*this)[old_slots[i].first] = std::move(old_slots[i].second);
    }

    std::vector<std::pair<CellKey, V>> slots_;
    std::vector<std::uint8_t> used_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

using TinCellSet = CellTable<NoValue>;

}  // namespace vantric::triangulation
