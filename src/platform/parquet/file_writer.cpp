/*
 * Turns typed column values into a Parquet file written front to back to one sink. Appended values
 * are checked and cut into plain-encoded pages; when a column reaches the row-group size its pages
 * are sealed into a chunk, which is compressed at once or as a pool task. Chunks queue per column,
 * and a row group goes out only when every column has its chunk ready, so the columns may be fed
 * unevenly in between. All columns share one state holding the sink, the file offset, the footer
 * metadata and a sticky failure flag. Closing seals the partial chunks, drains the queues and
 * writes the footer.
 */
#include "platform/parquet/file_writer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <set>

#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "common/byte_order.h"
#include "platform/parquet/detail/compression.h"
#include "platform/parquet/detail/encoding.h"
#include "platform/parquet/detail/metadata.h"

namespace vantric::platform::parquet {

using namespace detail;

// Appends to what is already held, so successive writes form one contiguous file image; this sink
// has no failure result of its own.
Status MemorySink::write(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return {};
}

namespace {

// Selects which min/max pair of ChunkStatistics is fed and how its bounds are stored; None means
// that no bounds are written, though the null count still is.
enum class Order { None, Signed, Unsigned, Float, Bytes, Boolean };

// Decimal, Float16 and Unknown are sorted out before the physical type is looked at, because their
// bytes need not sort as their storage does: a negative decimal in a big-endian byte array has its
// top bit set and would compare above every positive one.
Order sort_order(const ColumnDescriptor& c) {
    using K = LogicalType::Kind;
    if (c.logical.kind == K::Decimal || c.converted == ConvertedType::Decimal || c.logical.kind == K::Float16 ||
        c.logical.kind == K::Unknown)
        return Order::None;
    switch (c.type) {
        case PhysicalType::Boolean: return Order::Boolean;
        case PhysicalType::Int32: case PhysicalType::Int64:
            return c.logical.kind == K::Integer && !c.logical.is_signed ? Order::Unsigned : Order::Signed;
        case PhysicalType::Float: case PhysicalType::Double: return Order::Float;
        case PhysicalType::ByteArray: case PhysicalType::FixedLenByteArray: return Order::Bytes;
        case PhysicalType::Int96: return Order::None;
    }
    return Order::None;
}

constexpr std::size_t max_statistics_bytes = 64;

// Running min and max of one column chunk, in the column's sort order.
struct ChunkStatistics {
    // Must be set before the first value arrives. A freshly reset chunk has None, so both open and
    // seal assign the column's order again.
    Order order = Order::None;
    std::int64_t nulls = 0;
    // False until a pair below holds a real value, which keeps the zero initial bounds out of the
    // file. The float bounds need a further check, since there it is set without looking at the
    // values.
    bool any = false;
    std::int64_t smin = 0, smax = 0;
    std::uint64_t umin = 0, umax = 0;
    // The inverted infinities let the first number replace both bounds. If only NaNs arrive, they
    // stay inverted (dmin > dmax), which is how the writer recognizes that there is nothing to
    // store.
    double dmin = std::numeric_limits<double>::infinity(), dmax = -std::numeric_limits<double>::infinity();
    std::string bmin, bmax;
    bool bytes_too_long = false;

    void add_signed(std::int64_t v) {
        // The first value seeds both bounds; without this a column holding only 5 and 7 would keep
        // the initial 0 as its minimum.
        if (!any) smin = smax = v, any = true;
        smin = std::min(smin, v), smax = std::max(smax, v);
    }
    void add_unsigned(std::uint64_t v) {
        if (!any) umin = umax = v, any = true;
        umin = std::min(umin, v), umax = std::max(umax, v);
    }
    void add_bytes(std::string_view v) {
        // One value over the limit drops the bounds for the whole chunk instead of truncating
        // them. The flag is sticky: after a 65-byte value, later short ones are ignored too, so
        // bmin and bmax may hold stale bounds and must be read only while it is false.
        if (v.size() > max_statistics_bytes) bytes_too_long = true;
        if (bytes_too_long) return;
        if (!any) bmin = bmax = std::string(v), any = true;
        if (v < bmin) bmin = std::string(v);  // std::string compares bytes as unsigned
        if (v > bmax) bmax = std::string(v);
    }
};

// The plain encoding of one statistics value: its little-endian bytes.
template <typename T>
std::string raw(T value) {
    std::string out;
    append_le(out, value);
    return out;
}

}  // namespace

struct FileWriterState;

struct ColumnWriter::State {
    FileWriter* owner = nullptr;
    // Declares Shared in the enclosing namespace, since its definition needs this type first. The
    // pointer is not owned; it targets the heap-held state of the file writer, so it stays valid
    // when the FileWriter object is moved.
    struct Shared* shared = nullptr;
    ColumnDescriptor descriptor;
    std::int32_t width = 0;
    int def_width = 0;

    // A page of a chunk, encoded, waiting for compression.
    struct PendingPage {
        std::vector<std::uint8_t> levels;  // encoded definition levels
        std::vector<std::uint8_t> values;  // encoded values
        std::vector<std::uint8_t> stored;  // what the page stores after its header: compressed, or as is
        // Entries include nulls, while the values buffer holds only the non-null ones. A page of
        // nothing but nulls therefore has entries and no value bytes.
        std::int64_t entries = 0, nulls = 0;
        bool compressed = false;
        std::int32_t uncompressed_size = 0;
    };

    // One column chunk (the column's part of one row group). Once complete it is sealed and its pages are
    // compressed and laid out with their headers by a task on the data-parallel pool, while the caller goes
    // on feeding the next rows; it is written out in row-group order once compressed.
    struct Chunk {
        std::vector<std::uint8_t> bytes;  // pages with their headers
        std::int64_t rows = 0;
        std::int64_t uncompressed = 0;
        ChunkStatistics stats;
        std::vector<PendingPage> pages;
        std::size_t raw_bytes = 0;  // of the pages' levels and values, while they are held
        std::unique_ptr<tbb::task_group> encoding;
        // Set after the outcome and the page bytes are complete, so that flush_ready can poll for
        // readiness without blocking on the task.
        std::atomic<bool> encoded{false};
        Status outcome;

        // Waits for the pages' compression, if it runs, and gives its outcome.
        Status finish() {
            // The wait must come before the outcome is read, because the task writes it. Chunks
            // compressed by the caller have no task group and return their stored outcome
            // directly; a second call does the same.
            if (encoding) encoding->wait();
            encoding.reset();
            return outcome;
        }
    };
    // The chunk being fed.
    struct Open {
        std::int64_t rows = 0;
        ChunkStatistics stats;
    } current;
    // Oldest row group first. The front entries of all columns always belong to the same row
    // group, because flush_ready pops one from each column together.
    std::deque<std::unique_ptr<Chunk>> sealed;
    std::vector<std::uint8_t> spare;  // the buffer of the last chunk written out, reused to spare page faults
    // Unlike the row count of the current chunk this is never reset, so close can compare the
    // columns over the whole file.
    std::int64_t rows_total = 0;  // rows ever appended

    std::vector<std::int16_t> page_def;
    std::vector<std::uint8_t> page_values;
    // Counts the booleans in the open page, not in the current call, so that a later append goes
    // on in the half-filled last byte.
    std::size_t page_bools = 0;
    std::int64_t page_entries = 0, page_nulls = 0;

    std::vector<PendingPage> pending;  // pages of the current chunk
    std::vector<std::vector<std::uint8_t>> spare_values;  // value buffers of written pages, reused

    ~State() {
        // A writer given up with compressions still running waits for them: they write into its chunks.
        for (auto& chunk : sealed) (void)chunk->finish();
    }
    Status flush_page();
    // Seals the current chunk: its pages compressed on the pool (at once, for a small chunk).
    void seal();
    // Releases a written chunk's buffers for the next chunks.
    void recycle(Chunk& chunk);
};

// State shared by the file writer and its column writers.
struct Shared {
    // Not owned: the caller keeps the sink alive for as long as the writer writes to it.
    OutputSink* sink = nullptr;
    WriterOptions options;
    SchemaNode schema;
    std::vector<ColumnDescriptor> columns;
    // Declared after the options on purpose of lifetime: members are destroyed in reverse order,
    // so the column states wait for their running compressions while the options those tasks refer
    // to still exist.
    std::vector<std::unique_ptr<ColumnWriter>> writers;
    FileMetaData metadata;
    // Bytes handed to the sink so far, counted from the leading magic. Chunk positions in the
    // footer are taken from it, so all output has to go through write below.
    std::uint64_t offset = 0;
    std::int64_t rows_written = 0;
    std::size_t raw_in_flight = 0;  // raw bytes of sealed chunks not yet written out
    bool failed = false;
    bool closed = false;

    Status write(std::span<const std::uint8_t> bytes) {
        auto status = sink->write(bytes);
        if (!status) {
            // A failed sink write may have left part of the bytes behind, after which no later
            // offset could be relied on. The failure is therefore made permanent here, and callers
            // need only pass the status on.
            failed = true;
            return status;
        }
        offset += bytes.size();
        return {};
    }
    Status usable() const {
        if (failed) return fail("the Parquet writer is unusable after an earlier error");
        if (closed) return fail("the Parquet file is already closed");
        return {};
    }
    // Writes out the row groups whose chunks are all sealed, in order: each once its chunks are compressed,
    // or at once (waiting for them) when `wait` is set or the chunks held raw exceed the budget.
    Status flush_ready(ColumnWriter::State* const* states, bool wait);
};

// Raw page bytes that sealed chunks may hold while compressed on the pool: a few row groups of a wide array,
// enough to keep every core compressing while the caller feeds the next rows, bounded whatever the array.
constexpr std::size_t max_raw_in_flight = 96u << 20;
// Chunks smaller than this are compressed at once by the caller: a task would cost more than it saves.
constexpr std::size_t min_pooled_chunk = 256u << 10;

namespace {
Status fail_shared(Shared& shared, Error error) {
    // Used for errors met while columns are being fed or written out, where counters and page
    // buffers may be half updated. Marking the writer failed makes every later append and close
    // stop at usable().
    shared.failed = true;
    return fail(std::move(error));
}
}  // namespace

Status ColumnWriter::State::flush_page() {
    // Makes the call harmless when nothing is buffered, for instance when a page filled up on the
    // very row that also ends the row group and append flushes twice.
    if (page_entries == 0) return {};
    PendingPage page;
    // Levels are encoded now, on the caller's thread, so that page_def can be reused for the next
    // page; only compression is put off. Required columns have no levels and leave this buffer
    // empty.
    if (descriptor.max_definition_level > 0) encode_rle_hybrid(page_def, def_width, page.levels);
    page.values = std::move(page_values);
    page.entries = page_entries;
    page.nulls = page_nulls;
    pending.push_back(std::move(page));
    // A moved-from vector has an unspecified content, so it is cleared before use. If a written
    // page has given its buffer back, that one is taken instead and its capacity saves regrowing.
    page_values.clear();
    if (!spare_values.empty()) {
        page_values = std::move(spare_values.back());
        spare_values.pop_back();
        page_values.clear();
    }
    page_def.clear();
    // Each page starts its booleans at bit 0 of a new byte; a count carried over would make the
    // next append write into a byte that the new page does not have.
    page_bools = 0;
    page_entries = page_nulls = 0;
    return {};
}

namespace {

using PendingPage = ColumnWriter::State::PendingPage;

// Compresses a sealed chunk's pages (the only heavy step, and independent per page) and lays them out with
// their headers into the chunk's bytes.
Status encode_chunk(const WriterOptions& options, const ColumnDescriptor& descriptor, ColumnWriter::State::Chunk& chunk) {
    std::vector<PendingPage>& pages = chunk.pages;
    const bool v2 = options.data_page_v2;
    const bool has_levels = descriptor.max_definition_level > 0;
    std::vector<Status> results(pages.size());
    // Each iteration touches only its own page and its own result slot, so no locking is needed.
    // Errors are collected and looked at afterwards in page order, which makes the reported one
    // independent of scheduling.
    tbb::parallel_for(std::size_t{0}, pages.size(), [&](std::size_t i) {
        PendingPage& p = pages[i];
        if (!v2) {
            std::vector<std::uint8_t> page_body;
            // A v1 page is compressed as one body: with levels, a 4-byte length, the levels, then
            // the values. For 6 bytes of levels and 80 of values the body is 90 bytes, and that is
            // the uncompressed size recorded in the header.
            page_body.reserve(p.levels.size() + p.values.size() + 4);
            if (has_levels) {
                append_le<std::uint32_t>(page_body, static_cast<std::uint32_t>(p.levels.size()));
                page_body.insert(page_body.end(), p.levels.begin(), p.levels.end());
            }
            page_body.insert(page_body.end(), p.values.begin(), p.values.end());
            p.uncompressed_size = static_cast<std::int32_t>(page_body.size());
            p.compressed = true;
            // Runs for the Uncompressed codec too, because the layout below takes a v1 page from
            // `stored` whatever the codec is.
            results[i] = compress(options.compression, options.compression_level, page_body, p.stored);
        } else {
            // In v2 the levels stay outside the compressed part and have no length prefix, since
            // the header carries their length: 6 bytes of levels and 80 of values count as 86. A
            // page without values, all nulls, is stored as it is and flagged as not compressed.
            p.uncompressed_size = static_cast<std::int32_t>(p.levels.size() + p.values.size());
            p.compressed = options.compression != Compression::Uncompressed && !p.values.empty();
            if (p.compressed) results[i] = compress(options.compression, options.compression_level, p.values, p.stored);
        }
    });
    for (auto& result : results)
        if (!result) return result;
    std::vector<std::uint8_t> header;
    // Layout is sequential, since each page's place depends on the sizes of those before it. It
    // runs only after every page has compressed, so a failed chunk contributes no bytes.
    for (PendingPage& p : pages) {
        PageHeader h;
        if (!v2) {
            h.type = static_cast<std::int32_t>(PageType::DataPage);
            h.uncompressed_page_size = p.uncompressed_size;
            h.compressed_page_size = static_cast<std::int32_t>(p.stored.size());
            h.data_page = DataPageHeader{.num_values = static_cast<std::int32_t>(p.entries), .encoding = 0,
                                         .definition_level_encoding = 3, .repetition_level_encoding = 3};
        } else {
            const std::vector<std::uint8_t>& stored = p.compressed ? p.stored : p.values;
            h.type = static_cast<std::int32_t>(PageType::DataPageV2);
            h.uncompressed_page_size = p.uncompressed_size;
            // The levels count toward the page size even though they are not compressed; a reader
            // uses this size to step over the page body.
            h.compressed_page_size = static_cast<std::int32_t>(p.levels.size() + stored.size());
            // Entries serve as the row count as well, because repeated fields are refused by
            // check_node and each level entry is therefore exactly one row.
            h.data_page_v2 = DataPageHeaderV2{.num_values = static_cast<std::int32_t>(p.entries),
                                              .num_nulls = static_cast<std::int32_t>(p.nulls),
                                              .num_rows = static_cast<std::int32_t>(p.entries), .encoding = 0,
                                              .definition_levels_byte_length = static_cast<std::int32_t>(p.levels.size()),
                                              .repetition_levels_byte_length = 0, .is_compressed = p.compressed};
        }
        header.clear();
        encode_page_header(h, header);
        chunk.bytes.insert(chunk.bytes.end(), header.begin(), header.end());
        if (v2) chunk.bytes.insert(chunk.bytes.end(), p.levels.begin(), p.levels.end());
        const std::vector<std::uint8_t>& stored = !v2 || p.compressed ? p.stored : p.values;
        chunk.bytes.insert(chunk.bytes.end(), stored.begin(), stored.end());
        // Page headers are included here, matching the compressed total, which is the size of the
        // laid-out bytes and so contains them too.
        chunk.uncompressed += static_cast<std::int64_t>(header.size()) + h.uncompressed_page_size;
        // What was compressed is no longer needed; the value buffers serve the next pages.
        std::vector<std::uint8_t>().swap(p.stored);
        std::vector<std::uint8_t>().swap(p.levels);
    }
    return {};
}

}  // namespace

// The caller must run flush_page first, as values still in the open page are not picked up here.
// With no rows nothing is sealed, so closing a file right after a full row group adds no empty
// one.
void ColumnWriter::State::seal() {
    if (current.rows > 0) {
        auto chunk = std::make_unique<Chunk>();
        chunk->rows = current.rows;
        chunk->stats = current.stats;
        chunk->pages = std::move(pending);
        // Takes over the buffer of an earlier written chunk; clear drops its old content and keeps
        // its capacity.
        chunk->bytes = std::move(spare);
        chunk->bytes.clear();
        // Measured before compression starts, because encode_chunk releases the level buffers. The
        // same stored number is later subtracted from raw_in_flight, so the two stay in balance.
        for (const PendingPage& p : chunk->pages) chunk->raw_bytes += p.levels.size() + p.values.size();
        Chunk* target = chunk.get();
        const WriterOptions& options = shared->options;
        if (chunk->raw_bytes < min_pooled_chunk) {
            target->outcome = encode_chunk(options, descriptor, *target);
            target->encoded = true;
        } else {
            chunk->encoding = std::make_unique<tbb::task_group>();
            // The task holds raw pointers: the chunk lives on the heap and keeps its address when
            // its owner moves into the queue, and the column state outlives the task because its
            // destructor waits for every sealed chunk.
            chunk->encoding->run([target, &options, this] {
                target->outcome = encode_chunk(options, descriptor, *target);
                target->encoded.store(true, std::memory_order_release);
            });
        }
        shared->raw_in_flight += chunk->raw_bytes;
        sealed.push_back(std::move(chunk));
    }
    pending.clear();
    // Resetting also clears the sort order to None, so it has to be set again or the next chunk
    // would get no bounds.
    current = Open{};
    current.stats.order = sort_order(descriptor);
}

void ColumnWriter::State::recycle(Chunk& chunk) {
    // Keeps at most eight value buffers per column and lets the rest go with the chunk. Of the two
    // chunk buffers the one with the larger capacity survives as the spare.
    for (PendingPage& p : chunk.pages)
        if (spare_values.size() < 8) spare_values.push_back(std::move(p.values));
    if (chunk.bytes.capacity() > spare.capacity()) spare = std::move(chunk.bytes);
}

Status Shared::flush_ready(ColumnWriter::State* const* states, bool wait) {
    for (;;) {
        bool compressed = true;
        for (std::size_t c = 0; c < writers.size(); ++c) {
            // A row group needs a chunk from every column, so the first empty queue ends the work;
            // this is also the normal way out of the loop. Chunks of a column that is fed ahead
            // stay queued until the others catch up.
            if (states[c]->sealed.empty()) return {};
            compressed = compressed && states[c]->sealed.front()->encoded.load(std::memory_order_acquire);
        }
        // Append comes here without waiting and returns while a chunk is still being compressed.
        // Over the raw byte budget it goes on and blocks in finish() instead, which slows the
        // caller to the speed of compression.
        if (!compressed && !wait && raw_in_flight <= max_raw_in_flight) return {};
        // All columns are finished before the first byte of the group goes out, so a compression
        // error never leaves a partly written row group in the sink.
        for (std::size_t c = 0; c < writers.size(); ++c) {
            auto outcome = states[c]->sealed.front()->finish();
            if (!outcome) return fail_shared(*this, std::move(outcome).error());
        }
        RowGroup group;
        // The ordinal is a 16-bit field, so row groups from the 32768th on all carry 32767 rather
        // than wrapping to a negative number.
        group.ordinal = static_cast<std::int16_t>(std::min<std::size_t>(metadata.row_groups.size(), 32767));
        std::int64_t rows = states[0]->sealed.front()->rows;
        group.file_offset = static_cast<std::int64_t>(offset);
        for (std::size_t c = 0; c < writers.size(); ++c) {
            ColumnWriter::State& s = *states[c];
            std::unique_ptr<ColumnWriter::State::Chunk> sealed_chunk = std::move(s.sealed.front());
            s.sealed.pop_front();
            ColumnWriter::State::Chunk& chunk = *sealed_chunk;
            raw_in_flight -= chunk.raw_bytes;
            // Holds by construction: every chunk has exactly row_group_rows rows except a column's
            // last, and close compares the totals before it seals those.
            if (chunk.rows != rows) invariant_failure("Parquet columns sealed row groups of {} and {} rows", rows, chunk.rows);
            ColumnMetaData md;
            md.type = static_cast<std::int32_t>(s.descriptor.type);
            md.encodings = {static_cast<std::int32_t>(Encoding::Plain)};
            if (s.descriptor.max_definition_level > 0) md.encodings.push_back(static_cast<std::int32_t>(Encoding::Rle));
            md.path_in_schema = s.descriptor.path;
            md.codec = static_cast<std::int32_t>(options.compression);
            // Level entries with nulls included, which for these flat columns is the number of
            // rows.
            md.num_values = chunk.rows;
            md.total_uncompressed_size = chunk.uncompressed;
            md.total_compressed_size = static_cast<std::int64_t>(chunk.bytes.size());
            // Taken before the chunk is written, as write advances the offset. In a first row
            // group with chunks of 100 and 50 bytes after the 4-byte magic, the columns start at 4
            // and 104 and the group's compressed size is 150.
            md.data_page_offset = static_cast<std::int64_t>(offset);
            if (options.statistics) {
                detail::Statistics st;
                const auto& acc = chunk.stats;
                st.null_count = acc.nulls;
                if (acc.any) {
                    switch (acc.order) {
                        case Order::Boolean: st.min_value = std::string(1, static_cast<char>(acc.smin)), st.max_value = std::string(1, static_cast<char>(acc.smax)); break;
                        case Order::Signed:
                            // Int32 values were widened to 64 bits for the comparison and are
                            // narrowed again, so the stored bound has the 4 bytes of the column's
                            // type instead of 8.
                            if (s.descriptor.type == PhysicalType::Int32)
                                st.min_value = raw(static_cast<std::int32_t>(acc.smin)), st.max_value = raw(static_cast<std::int32_t>(acc.smax));
                            else
                                st.min_value = raw(acc.smin), st.max_value = raw(acc.smax);
                            break;
                        case Order::Unsigned:
                            if (s.descriptor.type == PhysicalType::Int32)
                                st.min_value = raw(static_cast<std::uint32_t>(acc.umin)), st.max_value = raw(static_cast<std::uint32_t>(acc.umax));
                            else
                                st.min_value = raw(acc.umin), st.max_value = raw(acc.umax);
                            break;
                        case Order::Float:
                            // False when no number was seen, that is with only NaNs or nulls,
                            // since the bounds are then still the inverted infinities.
                            if (acc.dmin <= acc.dmax) {
                                // A zero bound is written as -0.0 for the minimum and +0.0 for the maximum.
                                const double lo = acc.dmin == 0 ? -0.0 : acc.dmin, hi = acc.dmax == 0 ? 0.0 : acc.dmax;
                                if (s.descriptor.type == PhysicalType::Float)
                                    st.min_value = raw(static_cast<float>(lo)), st.max_value = raw(static_cast<float>(hi));
                                else
                                    st.min_value = raw(lo), st.max_value = raw(hi);
                            }
                            break;
                        case Order::Bytes:
                            if (!acc.bytes_too_long) st.min_value = acc.bmin, st.max_value = acc.bmax;
                            break;
                        case Order::None: break;
                    }
                    // Both bounds are set together or not at all, so testing one is enough. They
                    // are exact because long byte values drop the bounds instead of shortening
                    // them.
                    if (st.min_value) st.is_min_value_exact = st.is_max_value_exact = true;
                }
                md.statistics = st;
            }
            VANTRIC_TRY(write(chunk.bytes));
            // Only after the write, since it may move the chunk's bytes and page buffers away for
            // reuse.
            s.recycle(chunk);
            group.total_byte_size += md.total_uncompressed_size;
            ColumnChunk column;
            column.meta_data = std::move(md);
            group.columns.push_back(std::move(column));
        }
        group.num_rows = rows;
        group.total_compressed_size = static_cast<std::int64_t>(offset) - *group.file_offset;
        metadata.row_groups.push_back(std::move(group));
        rows_written += rows;
        // Called after the metadata and row count include the group, so rows_written() already
        // counts these rows inside the callback.
        if (options.row_group_written) options.row_group_written(rows);
    }
}

ColumnWriter::ColumnWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
ColumnWriter::~ColumnWriter() = default;
const ColumnDescriptor& ColumnWriter::descriptor() const { return state_->descriptor; }

// Shared path of all write functions. Byte arrays come through `texts`, everything else as packed
// bytes through `values`; both hold non-null entries only, while `def` has one level per row. The
// input may span many pages and row groups and is cut in the loop below.
Status ColumnWriter::append(PhysicalType type, const std::uint8_t* values, std::size_t value_count,
                            std::span<const std::int16_t> def, const std::string_view* texts) {
    State& s = *state_;
    Shared& shared = *s.shared;
    VANTRIC_TRY(shared.usable());
    const ColumnDescriptor& d = s.descriptor;
    if (type != d.type)
        return fail_shared(shared, Error::format("column '{}' is {} but was given {} values", d.dotted_path(),
                                                 physical_type_name(d.type), physical_type_name(type)));
    const std::int16_t max_def = d.max_definition_level;
    std::size_t entries = value_count;
    if (max_def > 0) {
        // With levels the row count comes from `def`, and the entries at the maximum level must
        // match the values given: with a maximum of 1, levels 1, 0, 1 make three rows and need two
        // values. Checking this first keeps the value index in range later.
        entries = def.size();
        std::size_t present = 0;
        for (std::int16_t level : def) {
            if (level < 0 || level > max_def)
                return fail_shared(shared, Error::format("column '{}': definition level {} is outside 0..{}", d.dotted_path(), level, max_def));
            present += level == max_def;
        }
        if (present != value_count)
            return fail_shared(shared, Error::format("column '{}': {} values for {} present entries", d.dotted_path(), value_count, present));
    } else if (!def.empty()) {
        return fail_shared(shared, Error::format("column '{}' is required and takes no definition levels", d.dotted_path()));
    }

    const std::size_t w = static_cast<std::size_t>(s.width);
    const std::size_t page_bytes = std::max<std::size_t>(shared.options.page_bytes, 1);
    const Order order = s.current.stats.order;
    // `e` walks the entries and `v` the non-null values; they drift apart by one for each null.
    std::size_t e = 0, v = 0;
    while (e < entries) {
        // At least 1 here, because a full row group is sealed at the end of the step and its row
        // count reset. Together with the minimum of one entry below, every step makes progress.
        const std::size_t room = static_cast<std::size_t>(shared.options.row_group_rows - s.current.rows);
        const std::size_t capacity = page_bytes > s.page_values.size() ? page_bytes - s.page_values.size() : 0;
        // Entries that fit in the page and in the row group.
        std::size_t n = 0, present = 0, bytes = 0;
        const std::size_t limit = std::min(room, entries - e);
        if (max_def == 0 && type != PhysicalType::ByteArray) {
            // With 1000-byte pages, 960 bytes already filled and 8-byte values, 40 bytes are left
            // and 5 values are taken. When less than one value fits, one is still taken and the
            // page runs slightly over its target.
            n = std::min(limit, std::max<std::size_t>(1, capacity / std::max<std::size_t>(w, 1)));
            present = n;
        } else {
            // Nulls add no bytes, so a run of them continues to the row limit. Byte arrays count
            // their 4-byte length prefix: "abc" takes 7 bytes. The entry that crosses the capacity
            // is still included.
            while (n < limit && (bytes < capacity || n == 0)) {
                if (max_def == 0 || def[e + n] == max_def) {
                    bytes += type == PhysicalType::ByteArray ? 4 + texts[v + present].size() : w;
                    ++present;
                }
                ++n;
            }
        }
        if (max_def > 0) {
            s.page_def.insert(s.page_def.end(), def.begin() + static_cast<std::ptrdiff_t>(e),
                              def.begin() + static_cast<std::ptrdiff_t>(e + n));
        }
        ChunkStatistics& st = s.current.stats;
        st.nulls += static_cast<std::int64_t>(n - present);
        s.page_nulls += static_cast<std::int64_t>(n - present);
        switch (type) {
            case PhysicalType::ByteArray:
                for (std::size_t i = 0; i < present; ++i) {
                    const std::string_view text = texts[v + i];
                    if (text.size() > 0xFFFFFFFFu)
                        return fail_shared(shared, Error::format("column '{}': value of {} bytes is too long", d.dotted_path(), text.size()));
                    append_le<std::uint32_t>(s.page_values, static_cast<std::uint32_t>(text.size()));
                    s.page_values.insert(s.page_values.end(), text.begin(), text.end());
                    if (order == Order::Bytes) st.add_bytes(text);
                }
                break;
            case PhysicalType::Boolean:
                for (std::size_t i = 0; i < present; ++i, ++s.page_bools) {
                    // Bits are packed from the lowest upward, with a new zero byte for every
                    // eighth value: 1, 0, 1 gives 00000101. Because page_bools continues between
                    // calls, a later append fills the remaining bits of that byte.
                    if (s.page_bools % 8 == 0) s.page_values.push_back(0);
                    const bool bit = values[v + i] != 0;
                    if (bit) s.page_values.back() |= static_cast<std::uint8_t>(1u << (s.page_bools % 8));
                    st.add_signed(bit ? 1 : 0);
                }
                break;
            default: {
                const std::uint8_t* first = values + v * w;
                s.page_values.insert(s.page_values.end(), first, first + present * w);
                if (order == Order::Float) {
                    if (type == PhysicalType::Double) {
                        const auto* p = reinterpret_cast<const double*>(first);
                        double lo = st.dmin, hi = st.dmax;
                        for (std::size_t i = 0; i < present; ++i) {
                            lo = p[i] < lo ? p[i] : lo;  // NaN compares false and is skipped
                            hi = p[i] > hi ? p[i] : hi;
                        }
                        st.dmin = lo, st.dmax = hi;
                    } else {
                        const auto* p = reinterpret_cast<const float*>(first);
                        for (std::size_t i = 0; i < present; ++i) {
                            st.dmin = p[i] < st.dmin ? p[i] : st.dmin;
                            st.dmax = p[i] > st.dmax ? p[i] : st.dmax;
                        }
                    }
                    // Set even if every value was NaN or there were none; the bounds comparison in
                    // flush_ready decides whether there is anything to store.
                    st.any = true;
                } else if (order == Order::Signed || order == Order::Unsigned) {
                    for (std::size_t i = 0; i < present; ++i) {
                        if (type == PhysicalType::Int32) {
                            const std::int32_t x = load_le<std::int32_t>(first + 4 * i);
                            if (order == Order::Signed) st.add_signed(x);
                            else st.add_unsigned(static_cast<std::uint32_t>(x));
                        } else {
                            const std::int64_t x = load_le<std::int64_t>(first + 8 * i);
                            if (order == Order::Signed) st.add_signed(x);
                            else st.add_unsigned(static_cast<std::uint64_t>(x));
                        }
                    }
                } else if (order == Order::Bytes) {
                    for (std::size_t i = 0; i < present; ++i)
                        st.add_bytes({reinterpret_cast<const char*>(first + i * w), w});
                }
            }
        }
        s.page_entries += static_cast<std::int64_t>(n);
        s.current.rows += static_cast<std::int64_t>(n);
        s.rows_total += static_cast<std::int64_t>(n);
        e += n;
        v += present;
        // The entry limit of 4194304 closes pages that hold mostly nulls and would hardly ever
        // reach the byte target. It is tested after a step has been added, so a page can end up
        // larger than either limit.
        if (s.page_values.size() >= page_bytes || s.page_entries >= (1 << 22)) {
            auto status = s.flush_page();
            if (!status) return fail_shared(shared, std::move(status).error());
        }
        // Equality is enough, as `room` never lets a step pass the row-group size. The page is
        // flushed first because seal takes only finished pages.
        if (s.current.rows == shared.options.row_group_rows) {
            auto status = s.flush_page();
            if (!status) return fail_shared(shared, std::move(status).error());
            s.seal();
        }
    }
    std::vector<State*> states;
    states.reserve(shared.writers.size());
    for (auto& writer : shared.writers) states.push_back(writer->state_.get());
    // Polled after every append, so row groups go out as soon as the last column completes them,
    // on the thread of the caller.
    return shared.flush_ready(states.data(), false);
}

Status ColumnWriter::write_bool(std::span<const std::uint8_t> values, std::span<const std::int16_t> def) {
    return append(PhysicalType::Boolean, values.data(), values.size(), def, nullptr);
}
Status ColumnWriter::write_int32(std::span<const std::int32_t> values, std::span<const std::int16_t> def) {
    return append(PhysicalType::Int32, reinterpret_cast<const std::uint8_t*>(values.data()), values.size(), def, nullptr);
}
Status ColumnWriter::write_int64(std::span<const std::int64_t> values, std::span<const std::int16_t> def) {
    return append(PhysicalType::Int64, reinterpret_cast<const std::uint8_t*>(values.data()), values.size(), def, nullptr);
}
Status ColumnWriter::write_float(std::span<const float> values, std::span<const std::int16_t> def) {
    return append(PhysicalType::Float, reinterpret_cast<const std::uint8_t*>(values.data()), values.size(), def, nullptr);
}
Status ColumnWriter::write_double(std::span<const double> values, std::span<const std::int16_t> def) {
    return append(PhysicalType::Double, reinterpret_cast<const std::uint8_t*>(values.data()), values.size(), def, nullptr);
}
Status ColumnWriter::write_bytes(std::span<const std::string_view> values, std::span<const std::int16_t> def) {
    // Passes the views themselves instead of packed bytes; append copies the text into the page,
    // so the strings need to live only until the call returns.
    return append(PhysicalType::ByteArray, nullptr, values.size(), def, values.data());
}
Status ColumnWriter::write_fixed(std::span<const std::uint8_t> raw_values, std::size_t count, std::span<const std::int16_t> def) {
    const std::size_t w = static_cast<std::size_t>(state_->width);
    // Checked here because append receives a bare pointer and would trust the count when it
    // copies. The column's own type is passed on, so append's type check has nothing left to
    // compare.
    if (raw_values.size() != count * w)
        return fail_shared(*state_->shared, Error::format("column '{}': {} bytes for {} values of {} bytes",
                                                          state_->descriptor.dotted_path(), raw_values.size(), count, w));
    return append(state_->descriptor.type, raw_values.data(), count, def, nullptr);
}

// Gives Shared the nested name the class expects, while column writers can go on using plain
// Shared pointers.
struct FileWriter::State : Shared {};

FileWriter::FileWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileWriter::FileWriter(FileWriter&&) noexcept = default;
FileWriter& FileWriter::operator=(FileWriter&&) noexcept = default;
// Does not close the file: without an earlier close() no footer is written and the output is not a
// readable Parquet file. Only compressions still running are waited for.
FileWriter::~FileWriter() = default;

namespace {

// Refusing repeated fields is what lets the rest of the writer treat one level entry as one row
// and leave out repetition levels. Refusing empty groups ensures that the schema has at least one
// leaf, on which the uses of the first column in close and flush_ready depend.
Status check_node(const SchemaNode& node, bool is_root) {
    if (node.name.empty()) return fail("Parquet schema node without a name");
    if (node.repetition == Repetition::Repeated)
        return fail("Parquet schema node '{}' is repeated; this writer supports required and optional fields only", node.name);
    if (node.is_group) {
        if (node.children.empty()) return fail("Parquet group '{}' has no children", node.name);
        std::set<std::string> names;
        for (const SchemaNode& child : node.children) {
            if (!names.insert(child.name).second) return fail("Parquet group '{}' has two children named '{}'", node.name, child.name);
            VANTRIC_TRY(check_node(child, false));
        }
        return {};
    }
    if (is_root) return fail("Parquet schema root must be a group");
    if (node.type == PhysicalType::FixedLenByteArray && node.type_length <= 0)
        return fail("Parquet column '{}' needs a positive fixed length", node.name);
    return {};
}

// Flattens the tree with each parent before its children; the child counts let a reader rebuild
// it. A root with a leaf `a` and a group `g` holding `b` gives root (2 children), a, g (1 child),
// b.
void schema_elements(const SchemaNode& node, bool is_root, std::vector<SchemaElement>& out) {
    SchemaElement e;
    e.name = node.name;
    // The root carries no repetition, as it is not a field of anything.
    if (!is_root) e.repetition_type = static_cast<std::int32_t>(node.repetition);
    if (node.is_group) {
        e.num_children = static_cast<std::int32_t>(node.children.size());
    } else {
        e.type = static_cast<std::int32_t>(node.type);
        if (node.type == PhysicalType::FixedLenByteArray) e.type_length = node.type_length;
    }
    // An explicitly given converted type wins; otherwise one is derived from the logical type, so
    // that readers knowing only the older annotation still understand the column.
    const ConvertedType converted = node.converted != ConvertedType::None ? node.converted : converted_type_for(node.logical);
    if (converted != ConvertedType::None) e.converted_type = static_cast<std::int32_t>(converted);
    if (node.logical.kind == LogicalType::Kind::Decimal) e.scale = node.logical.scale, e.precision = node.logical.precision;
    if (node.logical.kind != LogicalType::Kind::None) e.logical_type = node.logical;
    out.push_back(std::move(e));
    for (const SchemaNode& child : node.children) schema_elements(child, false, out);
}

}  // namespace

Result<FileWriter> FileWriter::open(OutputSink& sink, SchemaNode schema, WriterOptions options) {
    // Schema, row-group size and codec are all checked before the first write, so a refused
    // configuration leaves the sink untouched.
    VANTRIC_TRY(check_node(schema, true));
    if (options.row_group_rows <= 0) return fail("Parquet row groups need at least one row");
    const Compression codec = options.compression;
    if (codec != Compression::Uncompressed && codec != Compression::Gzip && codec != Compression::Snappy &&
        codec != Compression::Zstd)
        return fail("compression codec {} is not supported for writing", compression_name(codec));
    auto state = std::make_unique<State>();
    state->sink = &sink;
    state->options = std::move(options);
    state->schema = std::move(schema);
    // Works on the stored schema, since the parameter has been moved from by now. The order of the
    // leaves found here becomes the order of the column writers and of the chunks in each row
    // group.
    state->columns = flatten_schema(state->schema);
    schema_elements(state->schema, true, state->metadata.schema);
    state->metadata.version = state->options.data_page_v2 ? 2 : 1;
    state->metadata.created_by = state->options.created_by;
    for (const parquet::KeyValue& kv : state->options.key_value_metadata) state->metadata.key_value_metadata.push_back({kv.key, kv.value});
    state->metadata.column_order_count = state->columns.size();
    for (const ColumnDescriptor& d : state->columns) {
        auto cs = std::make_unique<ColumnWriter::State>();
        // The address stays good because the state is heap-held and only its owning pointer moves
        // into the returned FileWriter.
        cs->shared = state.get();
        cs->descriptor = d;
        cs->width = value_width(d.type, d.type_length);
        cs->def_width = bit_width_for(static_cast<std::uint64_t>(d.max_definition_level));
        cs->current.stats.order = sort_order(d);
        state->writers.push_back(std::unique_ptr<ColumnWriter>(new ColumnWriter(std::move(cs))));
    }
    static constexpr std::uint8_t magic[4] = {'P', 'A', 'R', '1'};
    VANTRIC_TRY(state->write(magic));
    return FileWriter(std::move(state));
}

std::span<const ColumnDescriptor> FileWriter::columns() const { return state_->columns; }
// An index past the last leaf throws std::out_of_range instead of returning a status.
ColumnWriter& FileWriter::column(std::size_t index) { return *state_->writers.at(index); }
// Counts only rows of row groups already written to the sink; rows in open pages or queued chunks
// are missing until they go out.
std::int64_t FileWriter::rows_written() const { return state_->rows_written; }

Status FileWriter::close() {
    State& s = *state_;
    VANTRIC_TRY(s.usable());
    std::vector<ColumnWriter::State*> states;
    for (auto& writer : s.writers) states.push_back(writer->state_.get());
    // The totals are compared before anything is sealed, so uneven columns are reported as an
    // error here and never reach the row check in flush_ready.
    const std::int64_t rows = states[0]->rows_total;
    for (const ColumnWriter::State* cs : states)
        if (cs->rows_total != rows)
            return fail_shared(s, Error::format("Parquet columns hold different row counts: '{}' has {}, '{}' has {}",
                                                states[0]->descriptor.dotted_path(), rows, cs->descriptor.dotted_path(), cs->rows_total));
    for (ColumnWriter::State* cs : states) {
        auto status = cs->flush_page();
        if (!status) return fail_shared(s, std::move(status).error());
        cs->seal();
    }
    // With equal totals every column has the same number of chunks, so waiting mode empties all
    // queues. A file without rows skips straight to the footer and has no row groups.
    VANTRIC_TRY(s.flush_ready(states.data(), true));
    // Set only now, because flush_ready has just added the last row groups to the count.
    s.metadata.num_rows = s.rows_written;
    std::vector<std::uint8_t> footer;
    encode_file_metadata(s.metadata, footer);
    // The length is taken before it is appended, so it covers the metadata alone. A reader finds
    // it just before the closing magic and steps back that many bytes to the start of the
    // metadata.
    append_le<std::uint32_t>(footer, static_cast<std::uint32_t>(footer.size()));
    footer.insert(footer.end(), {'P', 'A', 'R', '1'});
    VANTRIC_TRY(s.write(footer));
    // Reached only when the footer is written; a second close or a later append then gets an error
    // from usable().
    s.closed = true;
    return {};
}

}  // namespace vantric::platform::parquet
