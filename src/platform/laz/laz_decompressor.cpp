/*
 * Decompresses the point records of a LAZ file, in parallel by chunk or one chunk after another.
 * Both decompressors are set up once by create and then serve requests that each continue where
 * the last one ended, so a chunk left half read keeps its decoder state in between. The parallel
 * one needs a chunk table; the sequential one can often do without, by starting each chunk where
 * the previous one ended. In both, a RecordTarget takes the records to the caller's buffer or
 * sink. The file's bytes are held as a span, not copied, and must outlive the decompressor.
 */
#include "platform/laz/laz_decompressor.h"

#include <optional>
#include <vector>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "platform/laz/detail/chunk_decoder.h"
#include "platform/laz/chunk_table.h"

namespace vantric::platform::laz {

using detail::ChunkDecoder;

namespace {

// The chunks that hold the first `point_count` points, and whether the last of them was cut short to the
// points needed (a header that declares fewer points than the chunks hold): a cut chunk is not read to
// its end, so the end of its compressed data cannot be checked.
struct UsedChunks {
    std::vector<ChunkInfo> chunks;
    bool last_cut = false;

    // The last used chunk is compared with the same entry of the full table. With two chunks of
    // 50000 points and a point count of 70000, the second is used for 20000 and counts as cut.
    // When no chunk is used there is nothing to compare, and last_cut stays false.
    static Result<UsedChunks> of(std::vector<ChunkInfo> table, uint64_t point_count) {
        UsedChunks used;
        used.chunks = VANTRIC_TRY(chunks_for_points(table, point_count));  // a copy: tables are small
        if (!used.chunks.empty())
            used.last_cut = used.chunks.back().points != table[used.chunks.size() - 1].points;
        return used;
    }

    // The point count to hand the chunk decoder: the chunk's own when it is decoded whole, else unknown.
    uint64_t whole_points(size_t index) const {
        // In the example of 50000 and a cut 20000, index 0 gives 50000 and index 1 gives 0.
        return last_cut && index + 1 == chunks.size() ? 0 : chunks[index].points;
    }
};

// Records handed to a sink go through buffers of this many records a thread.
constexpr uint64_t kPieceRecords = 4096;

// Where a request's records go: straight into the caller's buffer, or piece by piece through a buffer of the
// decoding thread's own to the caller's sink.
struct RecordTarget {
    // Either this is set, or sink and pieces both are; decode tests only this one.
    uint8_t* out = nullptr;  // when set, record i of the request goes to out + i x record length
    const RecordSink* sink = nullptr;
    uint64_t record_length = 0;
    tbb::enumerable_thread_specific<std::vector<uint8_t>>* pieces = nullptr;

    // Decodes records [first, first + count) of the request from `decoder`.
    Status decode(ChunkDecoder& decoder, uint64_t first, uint64_t count) const {
        // Tasks of one request cover separate record ranges, so threads can write into the shared
        // buffer without locking.
        if (out) return decoder.decode(out + first * record_length, count);
        // The buffer stays with its thread between calls, so after its first use the resize below
        // allocates nothing.
        std::vector<uint8_t>& piece = pieces->local();
        piece.resize(kPieceRecords * record_length);
        // 10000 records go out as pieces of 4096, 4096 and 1808. The sink gets each piece's index
        // within the request and a span that holds good only during the call, because the next
        // piece overwrites the buffer. In a parallel request the sink may be called from several
        // threads at once and out of record order. Pieces delivered before an error are not taken
        // back.
        for (uint64_t done = 0; done < count;) {
            const uint64_t n = std::min(kPieceRecords, count - done);
            VANTRIC_TRY(decoder.decode(piece.data(), n));
            (*sink)(first + done, std::span<const uint8_t>(piece.data(), n * record_length));
            done += n;
        }
        return {};
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Parallel

struct ParallelDecompressor::Impl {
    std::span<const uint8_t> file;
    LaszipVlr vlr;
    uint64_t record_length = 0;
    UsedChunks used;
    ChunkTablePoints table_points;
    // The first chunk that no request has reached yet; a chunk kept in partial is already behind
    // it.
    size_t next_chunk = 0;
    // Points not yet claimed by a request, out of the count given to create.
    uint64_t remaining = 0;
    // The chunk that the last request ended inside, with its decoder state and the points it still holds.
    std::unique_ptr<ChunkDecoder> partial;
    uint64_t partial_left = 0;
    // One decoder a thread, kept between requests and started afresh for each chunk.
    tbb::enumerable_thread_specific<std::unique_ptr<ChunkDecoder>> decoders;
    tbb::enumerable_thread_specific<std::vector<uint8_t>> pieces;

    // Depends on nothing left over from other chunks, which is what lets chunks be decoded in any
    // order and on any thread.
    Status decode_chunk(ChunkDecoder& decoder, size_t index, const RecordTarget& target, uint64_t first,
                        uint64_t count) {
        const ChunkInfo& chunk = used.chunks[index];
        const uint8_t* begin = file.data() + chunk.offset;
        VANTRIC_TRY(decoder.begin(begin, begin + chunk.bytes, index, used.whole_points(index)));
        // Storing more points than needed is allowed, because a cut chunk asks for only some of
        // its points.
        if (vlr.compressor == Compressor::LayeredChunked && decoder.stored_count() < chunk.points)
            return fail("LAZ chunk {} stores {} points, the chunk table {}", index, decoder.stored_count(),
                        chunk.points);
        return target.decode(decoder, first, count);
    }

    Status decompress(const RecordTarget& target, uint64_t count);
};

ParallelDecompressor::ParallelDecompressor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ParallelDecompressor::ParallelDecompressor(ParallelDecompressor&&) noexcept = default;
ParallelDecompressor& ParallelDecompressor::operator=(ParallelDecompressor&&) noexcept = default;
// Defined here, where Impl is complete, because destroying the unique_ptr needs the full type.
ParallelDecompressor::~ParallelDecompressor() = default;

// Counts the chunks needed for the declared points, which can be fewer than the table lists.
uint64_t ParallelDecompressor::chunk_count() const { return impl_->used.chunks.size(); }
ChunkTablePoints ParallelDecompressor::table_points() const { return impl_->table_points; }

Result<ParallelDecompressor> ParallelDecompressor::create(std::span<const uint8_t> file, uint64_t point_data_offset,
                                                          const LaszipVlr& vlr, uint64_t point_count) {
    if (vlr.compressor != Compressor::PointwiseChunked && vlr.compressor != Compressor::LayeredChunked)
        return fail("LAZ compressor {} stores no chunks", static_cast<int>(vlr.compressor));
    auto table = VANTRIC_TRY(read_chunk_table(file, point_data_offset, vlr));
    if (!table) return fail("LAZ file has no chunk table");
    auto impl = std::make_unique<Impl>();
    impl->file = file;
    impl->vlr = vlr;
    impl->record_length = vlr.point_size();
    // Has to come before the table is moved from in the next statement.
    impl->table_points = chunk_table_points(file, *table, vlr);
    impl->used = VANTRIC_TRY(UsedChunks::of(std::move(*table), point_count));
    impl->remaining = point_count;
    return ParallelDecompressor(std::move(impl));
}

Status ParallelDecompressor::decompress(uint8_t* out, uint64_t count) {
    return impl_->decompress(RecordTarget{out, nullptr, impl_->record_length, nullptr}, count);
}

Status ParallelDecompressor::decompress_into(uint64_t count, const RecordSink& sink) {
    return impl_->decompress(RecordTarget{nullptr, &sink, impl_->record_length, &impl_->pieces}, count);
}

// Works in three steps: finish the chunk left over from the last request, split the rest into one
// task a chunk, then run the tasks in parallel. With 50000-point chunks, 10000 points left over
// and a request for 80000, the leftover fills records 0 to 9999, one task decodes a whole chunk
// from record 10000, and another takes 20000 points from record 60000. That last chunk is then
// kept with 30000 points to go.
Status ParallelDecompressor::Impl::decompress(const RecordTarget& target, uint64_t count) {
    Impl& s = *this;
    if (count > s.remaining)
        return fail("asked for {} LAZ records but only {} remain", count, s.remaining);
    // Deducted before decoding and not restored on an error, and next_chunk moves on likewise, so
    // a failed request cannot simply be repeated.
    s.remaining -= count;
    uint64_t first = 0;
    // A decoder can only go forward from its present state, so the leftover chunk is continued
    // here, on the calling thread.
    if (s.partial) {
        const uint64_t n = std::min(count, s.partial_left);
        VANTRIC_TRY(target.decode(*s.partial, 0, n));
        first = n;
        count -= n;
        s.partial_left -= n;
        if (s.partial_left == 0) s.partial.reset();
    }
    if (count == 0) return {};

    struct Task {
        size_t chunk;
        uint64_t first;  // index of its first record within the request
        uint64_t count;
    };
    std::vector<Task> tasks;
    while (count > 0 && s.next_chunk < s.used.chunks.size()) {
        const uint64_t n = std::min(count, s.used.chunks[s.next_chunk].points);
        tasks.push_back({s.next_chunk, first, n});
        first += n;
        count -= n;
        ++s.next_chunk;
    }
    if (count > 0) return fail("LAZ chunks end before the requested records");
    // There is at least one task: count was above 0 before the loop and has reached 0 since.
    const Task last = tasks.back();
    // Only the last task can stop short, as the loop takes every earlier chunk whole.
    const bool ends_inside = last.count < s.used.chunks[last.chunk].points;
    std::unique_ptr<ChunkDecoder> partial;
    // This decoder must outlive the request, so it is not one of the per-thread ones, which would
    // be started again on another chunk.
    if (ends_inside) partial = std::make_unique<ChunkDecoder>(s.vlr);

    // One slot a task lets threads record errors without a lock, and makes the reported error the
    // first in chunk order, whichever thread failed first.
    std::vector<std::optional<Error>> errors(tasks.size());
    tbb::parallel_for(size_t{0}, tasks.size(), [&](size_t i) {
        const Task& task = tasks[i];
        ChunkDecoder* decoder;
        if (ends_inside && i + 1 == tasks.size()) {
            decoder = partial.get();
        } else {
            auto& local = s.decoders.local();
            // A thread's slot starts out null and gets its decoder with the first chunk that
            // thread handles.
            if (!local) local = std::make_unique<ChunkDecoder>(s.vlr);
            decoder = local.get();
        }
        Status status = s.decode_chunk(*decoder, task.chunk, target, task.first, task.count);
        if (!status) errors[i] = std::move(status).error();
    });
    for (auto& error : errors)
        if (error) return fail(std::move(*error));
    // Reached only when all tasks succeeded, so a decoder that failed is never kept for the next
    // request.
    if (ends_inside) {
        s.partial = std::move(partial);
        s.partial_left = s.used.chunks[last.chunk].points - last.count;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------------
// Sequential

struct SequentialDecompressor::Impl {
    std::span<const uint8_t> file;
    LaszipVlr vlr;
    uint64_t record_length = 0;
    std::optional<UsedChunks> chunks;  // absent: find each chunk where the previous one ended
    std::unique_ptr<ChunkDecoder> decoder;
    uint64_t chunk_index = 0;
    bool in_chunk = false;
    uint64_t left_in_chunk = 0;
    // Used only without a table; table entries carry their own offsets.
    const uint8_t* next_start = nullptr;
    uint64_t remaining = 0;
    tbb::enumerable_thread_specific<std::vector<uint8_t>> pieces;

    Status decompress(const RecordTarget& target, uint64_t count);

    // Prepares the decoder and sets how many points to take before moving on. With a table, both
    // the byte range and the point count come from its entry; without one, the range runs to the
    // end of the file and the count depends on the compressor.
    Status start_next_chunk() {
        const uint8_t* end = file.data() + file.size();
        if (chunks) {
            if (chunk_index >= chunks->chunks.size()) return fail("LAZ chunks end before the requested records");
            const ChunkInfo& chunk = chunks->chunks[chunk_index];
            const uint8_t* begin = file.data() + chunk.offset;
            VANTRIC_TRY(decoder->begin(begin, begin + chunk.bytes, chunk_index, chunks->whole_points(chunk_index)));
            left_in_chunk = chunk.points;
            if (vlr.compressor == Compressor::LayeredChunked && decoder->stored_count() < chunk.points)
                return fail("LAZ chunk {} stores {} points, the chunk table {}", chunk_index, decoder->stored_count(),
                            chunk.points);
        } else {
            if (next_start > end) return fail("LAZ chunk {} starts past the end of the file", chunk_index);
            VANTRIC_TRY(decoder->begin(next_start, end, chunk_index));
            if (vlr.compressor == Compressor::Pointwise) {
                // The whole file is a single stream here, so one chunk covers all the points still
                // to come.
                left_in_chunk = remaining;
            } else if (vlr.compressor == Compressor::LayeredChunked) {
                // Layered chunks record their own point count, so they can be followed without a
                // table even when their sizes vary.
                left_in_chunk = decoder->stored_count();
                if (left_in_chunk == 0) return fail("LAZ chunk {} stores no points", chunk_index);
            } else {
                // Not 0 or the variable marker, since create refuses those for this compressor
                // when there is no table. The file's last chunk may hold fewer points, but the
                // limit on remaining stops requests before that matters.
                left_in_chunk = vlr.chunk_size;
            }
        }
        in_chunk = true;
        return {};
    }
};

SequentialDecompressor::SequentialDecompressor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SequentialDecompressor::SequentialDecompressor(SequentialDecompressor&&) noexcept = default;
SequentialDecompressor& SequentialDecompressor::operator=(SequentialDecompressor&&) noexcept = default;
SequentialDecompressor::~SequentialDecompressor() = default;

Result<SequentialDecompressor> SequentialDecompressor::create(std::span<const uint8_t> file,
                                                              uint64_t point_data_offset, const LaszipVlr& vlr,
                                                              uint64_t point_count) {
    if (vlr.compressor == Compressor::None) return fail("LAZ compressor 0 means the point data is not compressed");
    // Checked before the offset is added to the data pointer below.
    if (point_data_offset > file.size()) return fail("LAZ point data starts past the end of the file");
    auto impl = std::make_unique<Impl>();
    impl->file = file;
    impl->vlr = vlr;
    impl->record_length = vlr.point_size();
    impl->remaining = point_count;
    impl->decoder = std::make_unique<ChunkDecoder>(vlr);
    if (vlr.compressor == Compressor::Pointwise) {
        impl->next_start = file.data() + point_data_offset;
    } else {
        // A failed read is not returned at once: a missing and an unreadable table both lead to
        // the search by position, where the compressor allows it.
        auto table = read_chunk_table(file, point_data_offset, vlr);
        if (table && *table) {
            // A table that can be read but holds too few points is not worked around: the header and the
            // table disagree, and chunks found by position past the real ones would be garbage.
            impl->chunks = VANTRIC_TRY(UsedChunks::of(std::move(**table), point_count));
        } else {
            // Without a table, chunks are found one after another; that needs a known size for pointwise ones.
            if (vlr.compressor == Compressor::PointwiseChunked && vlr.variable_chunks()) {
                if (!table) return fail(std::move(table).error().context("variable-size LAZ chunks need a chunk table"));
                return fail("variable-size LAZ chunks need a chunk table, and the file has none");
            }
            // Chunked point data opens with the 8-byte position of the chunk table, and the first
            // chunk follows it.
            impl->next_start = file.data() + point_data_offset + 8;
        }
    }
    return SequentialDecompressor(std::move(impl));
}

Status SequentialDecompressor::decompress(uint8_t* out, uint64_t count) {
    return impl_->decompress(RecordTarget{out, nullptr, impl_->record_length, nullptr}, count);
}

Status SequentialDecompressor::decompress_into(uint64_t count, const RecordSink& sink) {
    return impl_->decompress(RecordTarget{nullptr, &sink, impl_->record_length, &impl_->pieces}, count);
}

// With 50000-point chunks, a request for 120000 takes 50000, 50000 and 20000, and the next request
// goes on in the third chunk with 30000 left. A request for 0 records starts no chunk.
Status SequentialDecompressor::Impl::decompress(const RecordTarget& target, uint64_t count) {
    Impl& s = *this;
    if (count > s.remaining) return fail("asked for {} LAZ records but only {} remain", count, s.remaining);
    uint64_t first = 0;
    while (count > 0) {
        if (!s.in_chunk) VANTRIC_TRY(s.start_next_chunk());
        const uint64_t n = std::min(count, s.left_in_chunk);
        VANTRIC_TRY(target.decode(*s.decoder, first, n));
        first += n;
        count -= n;
        // Lowered only after the records have been decoded, part by part, unlike in the parallel
        // version.
        s.remaining -= n;
        s.left_in_chunk -= n;
        if (s.left_in_chunk == 0) {
            s.in_chunk = false;
            // Must be read before the decoder begins another chunk, because without a table this
            // is the only record of where that chunk starts.
            s.next_start = s.decoder->data_end();
            ++s.chunk_index;
        }
    }
    return {};
}

}  // namespace vantric::platform::laz
