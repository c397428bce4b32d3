// Test-side helpers for LAZ files: a minimal look at the LAS header, and a writer that builds larger or
// damaged chunked files from the chunks of a real one (with an arithmetic encoder for the chunk table, the
// only compressed structure such a file needs that the source file does not already hold).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/laz/chunk_table.h"
#include "platform/laz/laszip_vlr.h"

namespace vantric::testing::laz {

using Bytes = std::vector<uint8_t>;

template <typename T>
T get(const Bytes& b, size_t at) {
    T v;
    std::memcpy(&v, b.data() + at, sizeof(T));
    return v;
}
template <typename T>
void put(Bytes& b, size_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof(T));
}
template <typename T>
void append(Bytes& b, T v) {
    const size_t at = b.size();
    b.resize(at + sizeof(T));
    put(b, at, v);
}

struct LasInfo {
    uint16_t header_size = 0;
    uint32_t point_data_offset = 0;
    uint32_t vlr_count = 0;
    uint8_t format_byte = 0;
    uint16_t record_length = 0;
    uint64_t point_count = 0;
    std::optional<size_t> laszip_payload;  // offset of the laszip record's payload
    uint16_t laszip_length = 0;
};

inline LasInfo read_las_info(const Bytes& b) {
    LasInfo info;
    info.header_size = get<uint16_t>(b, 94);
    info.point_data_offset = get<uint32_t>(b, 96);
    info.vlr_count = get<uint32_t>(b, 100);
    info.format_byte = b[104];
    info.record_length = get<uint16_t>(b, 105);
    info.point_count = get<uint32_t>(b, 107);
    if (info.point_count == 0 && info.header_size >= 255) info.point_count = get<uint64_t>(b, 247);
    size_t p = info.header_size;
    for (uint32_t i = 0; i < info.vlr_count; ++i) {
        const uint16_t id = get<uint16_t>(b, p + 18);
        const uint16_t length = get<uint16_t>(b, p + 20);
        if (id == platform::laz::kLaszipRecordId &&
            std::memcmp(b.data() + p + 2, platform::laz::kLaszipUserId.data(), 14) == 0) {
            info.laszip_payload = p + 54;
            info.laszip_length = length;
        }
        p += 54 + length;
    }
    return info;
}

inline platform::laz::LaszipVlr read_vlr(const Bytes& b, const LasInfo& info) {
    auto vlr = platform::laz::parse_laszip_vlr(std::span(b.data() + *info.laszip_payload, info.laszip_length));
    if (!vlr) throw std::runtime_error(vlr.error().chain());
    return *vlr;
}

// Range encoder matching the decoder's models, enough to write chunk tables.
class TableEncoder {
public:
    void encode_entry(uint32_t& previous, uint32_t value, uint32_t context) {
        // Integer compressor with 32 bits: k models per context (33 symbols), one bit model for k = 0,
        // correction models of 2^min(k, 8) symbols shared by the contexts.
        const int32_t c = static_cast<int32_t>(value - previous);
        previous = value;
        uint32_t k = 0;
        const uint32_t magnitude = c <= 0 ? static_cast<uint32_t>(-static_cast<int64_t>(c)) : static_cast<uint32_t>(c) - 1;
        while (k < 32 && (magnitude >> k) != 0) ++k;
        encode_symbol(k_models_[context], k);
        if (k == 0) {
            encode_bit(bit0_, static_cast<uint32_t>(c));
        } else if (k < 32) {
            const uint32_t v = c < 0 ? static_cast<uint32_t>(c + static_cast<int32_t>((1u << k) - 1))
                                     : static_cast<uint32_t>(c - 1);
            if (k <= 8) {
                encode_symbol(correctors_[k - 1], v);
            } else {
                const uint32_t low_bits = k - 8;
                encode_symbol(correctors_[k - 1], v >> low_bits);
                write_bits(low_bits, v & ((1u << low_bits) - 1));
            }
        }
    }
    Bytes finish() {
        const uint32_t v = base_ + (length_ >> 1);
        if (v < base_) carry();
        for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<uint8_t>(v >> shift));
        for (int i = 0; i < 4; ++i) out_.push_back(0);
        return out_;
    }

private:
    struct Model {
        explicit Model(uint32_t n) : count(n, 1), dist(n, 0), symbols(n) {
            cycle = n;
            update();
            cycle = until = (n + 6) >> 1;
        }
        void update() {
            if ((total += cycle) > (1u << 15)) {
                total = 0;
                for (auto& c : count) total += (c = (c + 1) >> 1);
            }
            const uint32_t scale = 0x80000000u / total;
            uint32_t sum = 0;
            for (uint32_t k = 0; k < symbols; ++k) {
                dist[k] = (scale * sum) >> 16;
                sum += count[k];
            }
            cycle = (5 * cycle) >> 2;
            if (cycle > (symbols + 6) << 3) cycle = (symbols + 6) << 3;
            until = cycle;
        }
        std::vector<uint32_t> count, dist;
        uint32_t symbols, total = 0, cycle = 0, until = 0;
    };
    struct Bit {
        uint32_t c0 = 1, ct = 2, p0 = 1u << 12, cycle = 4, until = 4;
        void update() {
            if ((ct += cycle) > 8192) {
                ct = (ct + 1) >> 1;
                c0 = (c0 + 1) >> 1;
                if (c0 == ct) ++ct;
            }
            p0 = (c0 * (0x80000000u / ct)) >> 18;
            cycle = (5 * cycle) >> 2;
            if (cycle > 64) cycle = 64;
            until = cycle;
        }
    };
    static std::vector<Model> make_correctors() {
        std::vector<Model> v;
        for (uint32_t k = 1; k <= 32; ++k) v.emplace_back(1u << (k < 8 ? k : 8));
        return v;
    }

    void carry() {
        size_t i = out_.size();
        while (i > 0 && out_[i - 1] == 0xFF) out_[--i] = 0;
        if (i > 0) ++out_[i - 1];
    }
    void renormalise() {
        do {
            out_.push_back(static_cast<uint8_t>(base_ >> 24));
            base_ <<= 8;
        } while ((length_ <<= 8) < (1u << 24));
    }
    void add_base(uint32_t x) {
        const uint32_t before = base_;
        base_ += x;
        if (base_ < before) carry();
    }
    void encode_bit(Bit& m, uint32_t bit) {
        const uint32_t x = m.p0 * (length_ >> 13);
        if (bit == 0) {
            length_ = x;
            ++m.c0;
        } else {
            add_base(x);
            length_ -= x;
        }
        if (length_ < (1u << 24)) renormalise();
        if (--m.until == 0) m.update();
    }
    void encode_symbol(Model& m, uint32_t s) {
        const uint32_t whole = length_;
        const uint32_t unit = length_ >> 15;
        const uint32_t x = m.dist[s] * unit;
        add_base(x);
        length_ = s + 1 == m.symbols ? whole - x : m.dist[s + 1] * unit - x;
        if (length_ < (1u << 24)) renormalise();
        ++m.count[s];
        if (--m.until == 0) m.update();
    }
    void write_bits(uint32_t bits, uint32_t value) {
        if (bits > 19) {
            write_bits(16, value & 0xFFFF);
            value >>= 16;
            bits -= 16;
        }
        length_ >>= bits;
        add_base(value * length_);
        if (length_ < (1u << 24)) renormalise();
    }

    Bytes out_;
    uint32_t base_ = 0;
    uint32_t length_ = 0xFFFFFFFFu;
    std::vector<Model> k_models_{Model(33), Model(33)};
    Bit bit0_;
    std::vector<Model> correctors_ = make_correctors();
};

inline Bytes encode_chunk_table(const std::vector<platform::laz::ChunkInfo>& chunks, bool variable) {
    TableEncoder encoder;
    uint32_t previous_count = 0, previous_bytes = 0;
    for (const auto& chunk : chunks) {
        if (variable) encoder.encode_entry(previous_count, static_cast<uint32_t>(chunk.points), 0);
        encoder.encode_entry(previous_bytes, static_cast<uint32_t>(chunk.bytes), 1);
    }
    Bytes table;
    append<uint32_t>(table, 0);
    append<uint32_t>(table, static_cast<uint32_t>(chunks.size()));
    const Bytes coded = encoder.finish();
    table.insert(table.end(), coded.begin(), coded.end());
    return table;
}

enum class TablePointer { Written, Streamed, Missing };

// A chunked file holding the chunks of `source` (a chunked LAZ file) `repeats` times over.
inline Bytes repeat_chunks(const Bytes& source, uint32_t repeats, TablePointer pointer = TablePointer::Written) {
    const LasInfo info = read_las_info(source);
    const auto vlr = read_vlr(source, info);
    auto table = platform::laz::read_chunk_table(source, info.point_data_offset, vlr);
    if (!table || !*table) throw std::runtime_error("source has no readable chunk table");
    const auto& chunks = **table;
    Bytes out(source.begin(), source.begin() + info.point_data_offset);
    const uint64_t total = info.point_count * repeats;
    const bool variable = vlr.variable_chunks();
    if (!variable) {
        if (chunks.size() != 1) throw std::runtime_error("fixed-size source must have one chunk");
        put<uint32_t>(out, *info.laszip_payload + 12, static_cast<uint32_t>(info.point_count));
    }
    if (info.header_size >= 375) {
        put<uint64_t>(out, 247, total);
        put<uint64_t>(out, 235, 0);  // extended records are not carried over
        put<uint32_t>(out, 243, 0);
    }
    if (get<uint32_t>(out, 107) != 0) put<uint32_t>(out, 107, static_cast<uint32_t>(total));
    const size_t pointer_at = out.size();
    append<int64_t>(out, 0);
    std::vector<platform::laz::ChunkInfo> written;
    for (uint32_t r = 0; r < repeats; ++r) {
        for (const auto& chunk : chunks) {
            written.push_back({out.size(), chunk.bytes, chunk.points});
            out.insert(out.end(), source.begin() + static_cast<long>(chunk.offset),
                       source.begin() + static_cast<long>(chunk.offset + chunk.bytes));
        }
    }
    const uint64_t table_offset = out.size();
    const Bytes coded = encode_chunk_table(written, variable);
    out.insert(out.end(), coded.begin(), coded.end());
    switch (pointer) {
        case TablePointer::Written: put<int64_t>(out, pointer_at, static_cast<int64_t>(table_offset)); break;
        case TablePointer::Streamed:
            put<int64_t>(out, pointer_at, -1);
            append<int64_t>(out, static_cast<int64_t>(table_offset));
            break;
        case TablePointer::Missing:
            put<int64_t>(out, pointer_at, static_cast<int64_t>(info.point_data_offset));
            out.resize(table_offset);
            break;
    }
    return out;
}

}  // namespace vantric::testing::laz
