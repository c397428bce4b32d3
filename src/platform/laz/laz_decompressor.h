// Decompression of LAZ point records into a caller's buffer, n records per request.
//
// Both decompressors read from the whole file image (they never copy it) and produce the records in file
// order. The parallel one needs the chunk table and decodes the chunks a request covers concurrently; the
// sequential one also reads files whose table is missing, decoding one record after another.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "common/error.h"
#include "platform/laz/chunk_table.h"
#include "platform/laz/laszip_vlr.h"

namespace vantric::platform::laz {

// Takes decoded records piece by piece: `first` is the index, within the request, of the first of the
// whole records in `records`. Pieces of a request come on several threads at once and in any order, each
// record exactly once, and only while the request runs.
using RecordSink = std::function<void(uint64_t first, std::span<const uint8_t> records)>;

class ParallelDecompressor {
public:
    // Fails when the point data has no chunks (compressor 1) or its chunk table cannot be read.
    static Result<ParallelDecompressor> create(std::span<const uint8_t> file, uint64_t point_data_offset,
                                               const LaszipVlr& vlr, uint64_t point_count);
    ParallelDecompressor(ParallelDecompressor&&) noexcept;
    ParallelDecompressor& operator=(ParallelDecompressor&&) noexcept;
    ~ParallelDecompressor();

    // Writes the next `count` records (count x record length bytes) into `out`.
    Status decompress(uint8_t* out, uint64_t count);
    // Hands the next `count` records to `sink` in pieces of a few thousand, decoded into small buffers of
    // the decoding threads' own, so that a caller converting them needs no buffer of the whole request.
    Status decompress_into(uint64_t count, const RecordSink& sink);

    uint64_t chunk_count() const;
    // The points the file's chunk table holds, which may be more than the count it was created for.
    ChunkTablePoints table_points() const;

    struct Impl;

private:
    explicit ParallelDecompressor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class SequentialDecompressor {
public:
    // Fails for compressor 0 and for variable-size pointwise chunks without a readable chunk table.
    static Result<SequentialDecompressor> create(std::span<const uint8_t> file, uint64_t point_data_offset,
                                                 const LaszipVlr& vlr, uint64_t point_count);
    SequentialDecompressor(SequentialDecompressor&&) noexcept;
    SequentialDecompressor& operator=(SequentialDecompressor&&) noexcept;
    ~SequentialDecompressor();

    Status decompress(uint8_t* out, uint64_t count);
    Status decompress_into(uint64_t count, const RecordSink& sink);

    struct Impl;

private:
    explicit SequentialDecompressor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantric::platform::laz
