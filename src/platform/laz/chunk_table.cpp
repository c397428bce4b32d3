/*
 * Turns a LAZ chunk table into byte ranges with point counts and fits them to the number of points
 * wanted. read_chunk_table follows the offset stored ahead of the point data, decodes the sizes
 * and lays the chunks end to end. It checks that each range ends before the table, and
 * chunk_table_points relies on that when it reads a count out of the last chunk. chunks_for_points
 * shortens the list and cuts its last count, so totals have to be taken before it runs.
 */
#include "platform/laz/chunk_table.h"

#include "platform/laz/detail/arithmetic_decoder.h"
#include "common/byte_order.h"
#include "platform/laz/detail/integer_decompressor.h"

namespace vantric::platform::laz {

Result<std::optional<std::vector<ChunkInfo>>> read_chunk_table(std::span<const uint8_t> file,
                                                               uint64_t point_data_offset, const LaszipVlr& vlr) {
    const uint64_t size = file.size();
    // The first test keeps the subtraction from wrapping when the offset lies past the end.
    if (point_data_offset > size || size - point_data_offset < 8)
        return fail("LAZ point data is too short to hold its chunk-table offset");
    const uint64_t first_chunk = point_data_offset + 8;
    int64_t table_offset = static_cast<int64_t>(load_le64(file.data() + point_data_offset));
    if (table_offset == -1) {
        // A streaming writer stores the real offset in the last eight bytes of the file.
        if (size < first_chunk + 8) return fail("LAZ file is too short to hold its chunk-table offset");
        table_offset = static_cast<int64_t>(load_le64(file.data() + size - 8));
    }
    // An offset that still points at itself means no table was written. That gives an empty
    // optional, unlike a table with zero chunks, which gives an empty list.
    if (table_offset == static_cast<int64_t>(point_data_offset)) return std::optional<std::vector<ChunkInfo>>{};
    // Negative offsets fail the signed comparison first, so the casts after it are exact. The
    // eight bytes hold the version and the chunk count.
    if (table_offset < static_cast<int64_t>(first_chunk) || static_cast<uint64_t>(table_offset) > size ||
        size - static_cast<uint64_t>(table_offset) < 8)
        return fail("LAZ chunk table offset {} lies outside the file ({} bytes)", table_offset, size);
    const uint64_t table = static_cast<uint64_t>(table_offset);
    const uint32_t version = load_le32(file.data() + table);
    if (version != 0) return fail("LAZ chunk table version {} is not supported", version);
    const uint32_t chunk_count = load_le32(file.data() + table + 4);
    std::vector<ChunkInfo> chunks;
    if (chunk_count == 0) return std::optional<std::vector<ChunkInfo>>{std::move(chunks)};
    // Every chunk starts with one uncompressed record, which bounds how many can lie before the table.
    const uint64_t record_length = vlr.point_size();
    const uint64_t room = table - first_chunk;
    // Checked before reserve, so a damaged count cannot ask for a huge allocation: 1000 bytes of
    // room and 20-byte records allow at most 50 chunks.
    if (chunk_count > room / record_length)
        return fail("LAZ chunk table lists {} chunks, more than its {} bytes of point data can hold", chunk_count,
                    room);
    detail::ArithmeticDecoder decoder;
    decoder.init(file.data() + table + 8, file.data() + size);
    // Context 0 decodes point counts and context 1 byte sizes, each predicted from the previous
    // value of its kind.
    detail::IntegerDecompressor ic(32, 2);
    const bool variable = vlr.variable_chunks();
    chunks.reserve(chunk_count);
    uint32_t previous_count = 0;
    uint32_t previous_bytes = 0;
    uint64_t start = first_chunk;
    for (uint32_t i = 0; i < chunk_count; ++i) {
        // With fixed-size chunks this is only an upper bound for the last one, which may hold
        // fewer points.
        uint64_t points = vlr.chunk_size;
        if (variable) {
            previous_count = static_cast<uint32_t>(ic.decompress(decoder, static_cast<int32_t>(previous_count), 0));
            points = previous_count;
        }
        previous_bytes = static_cast<uint32_t>(ic.decompress(decoder, static_cast<int32_t>(previous_bytes), 1));
        if (decoder.failed()) return fail("LAZ chunk table is truncated or damaged");
        const uint64_t bytes = previous_bytes;
        // `start` never passes `table`, so the subtraction cannot wrap.
        if (bytes < record_length || bytes > table - start)
            return fail("LAZ chunk table entry {} ({} bytes at offset {}) does not fit before the table at {}", i,
                        bytes, start, table);
        if (points == 0) return fail("LAZ chunk table entry {} holds no points", i);
        chunks.push_back({start, bytes, points});
        start += bytes;
    }
    return std::optional<std::vector<ChunkInfo>>{std::move(chunks)};
}

ChunkTablePoints chunk_table_points(std::span<const uint8_t> file, const std::vector<ChunkInfo>& chunks,
                                    const LaszipVlr& vlr) {
    ChunkTablePoints held;
    if (chunks.empty()) return held;
    for (size_t i = 0; i + 1 < chunks.size(); ++i) held.points += chunks[i].points;
    const ChunkInfo& last = chunks.back();
    if (vlr.variable_chunks()) {
        held.points += last.points;
    } else if (vlr.compressor == Compressor::LayeredChunked && last.bytes >= vlr.point_size() + 4) {
        // A layered chunk's count follows its first, uncompressed record.
        held.points += load_le32(file.data() + last.offset + vlr.point_size());
    } else {
        // The total then leaves out the last chunk: three chunks of 50000 give 100000.
        held.exact = false;
    }
    return held;
}

Result<std::vector<ChunkInfo>> chunks_for_points(std::vector<ChunkInfo> chunks, uint64_t point_count) {
    uint64_t covered = 0;
    size_t used = 0;
    while (used < chunks.size() && covered < point_count) {
        ChunkInfo& chunk = chunks[used++];
        // For 120000 points in chunks of 50000, the third is cut to 20000; its byte size stays
        // whole.
        chunk.points = std::min(chunk.points, point_count - covered);
        covered += chunk.points;
    }
    if (covered < point_count)
        return fail("LAZ chunk table covers {} points, fewer than the {} the header declares", covered, point_count);
    chunks.resize(used);
    return chunks;
}

}  // namespace vantric::platform::laz
