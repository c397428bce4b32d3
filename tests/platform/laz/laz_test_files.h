// Test-side helpers for LAZ files: a minimal look at the LAS header, and a writer that builds larger or
// damaged chunked files from the chunks of a real one (re-encoding only the chunk table).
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

#include "laz_test_encoder.h"

namespace vantric::testing::laz {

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
