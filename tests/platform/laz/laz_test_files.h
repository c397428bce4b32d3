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
#include "platform/laz/las_header.h"
#include "platform/laz/laszip_vlr.h"

#include "laz_test_encoder.h"

namespace vantric::testing::laz {

// The header of a LAS or LAZ file with where its laszip record lies, for tests that damage fields.
struct LasInfo : platform::laz::LasHeader {
    std::optional<size_t> laszip_payload;  // offset of the laszip record's payload
    uint16_t laszip_length = 0;
};

inline LasInfo read_las_info(const Bytes& b) {
    auto header = platform::laz::read_las_header(b);
    if (!header) throw std::runtime_error(header.error().chain());
    LasInfo info;
    static_cast<platform::laz::LasHeader&>(info) = *header;
    auto vlr = platform::laz::find_las_vlr(b, info, platform::laz::kLaszipUserId, platform::laz::kLaszipRecordId);
    if (!vlr) throw std::runtime_error(vlr.error().chain());
    if (*vlr) {
        info.laszip_payload = (*vlr)->payload_offset;
        info.laszip_length = (*vlr)->payload_length;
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
    const uint64_t total = info.point_count() * repeats;
    const bool variable = vlr.variable_chunks();
    // The same header, VLRs and user bytes, for `repeats` times the points (extended records not carried over).
    platform::laz::LasHeader header = info;
    if (header.legacy_point_count != 0) header.legacy_point_count = static_cast<uint32_t>(total);
    if (header.header_size >= platform::laz::kLas14HeaderSize) {
        header.extended_point_count = total;
        header.first_evlr_offset = 0;
        header.evlr_count = 0;
    }
    Bytes out = platform::laz::write_las_header(header);
    out.insert(out.end(), source.begin() + info.header_size, source.begin() + info.point_data_offset);
    if (!variable) {
        if (chunks.size() != 1) throw std::runtime_error("fixed-size source must have one chunk");
        store_le<uint32_t>(out, *info.laszip_payload + 12, static_cast<uint32_t>(info.point_count()));
    }
    const size_t pointer_at = out.size();
    append_le<int64_t>(out, 0);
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
        case TablePointer::Written: store_le<int64_t>(out, pointer_at, static_cast<int64_t>(table_offset)); break;
        case TablePointer::Streamed:
            store_le<int64_t>(out, pointer_at, -1);
            append_le<int64_t>(out, static_cast<int64_t>(table_offset));
            break;
        case TablePointer::Missing:
            store_le<int64_t>(out, pointer_at, static_cast<int64_t>(info.point_data_offset));
            out.resize(table_offset);
            break;
    }
    return out;
}

}  // namespace vantric::testing::laz
