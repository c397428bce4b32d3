/*
 * Reads a zip archive whose members are stored uncompressed: a gzipped JSON index, Parquet arrays
 * and images. `Reader::open` checks the archive, and `read_project` decodes and validates the
 * index, whose `Array` entries callers then pass to the typed read methods. Those go through
 * `State::open_array`, which matches the Parquet schema and row count, and those that decode rows
 * then confirm the declared count before making room. Row groups are decoded in parallel, each
 * writing its own range of the output, and range checks run during or after decoding. The read
 * methods share `State` without changing it; limits must be set before the read they are to
 * govern.
 */
#include "platform/omf/reader.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "common/huge_pages.h"
#include "platform/omf/index_json.h"
#include "platform/parquet/file_reader.h"
#include "platform/zip/zip_reader.h"

namespace vantric::platform::omf {
namespace {

using parquet::ByteArrayView;
using parquet::FileReader;

constexpr std::string_view index_member = "index.json.gz";

// An array that has passed the checks of `State::open_array`. The schema index is how callers
// learn the stored type: for vertices, 0 means 32-bit floats and 1 means 64-bit. The byte count
// feeds the plausibility test in `confirm_rows`.
struct OpenArray {
    FileReader file;
    std::size_t schema = 0;  // index into accepted_schemas
    std::size_t bytes = 0;   // of the member
};

// Calls `on_value(row, value)` for every present value of a leaf column in one row group and `on_null(row)`
// for every null, reading in batches so that nothing but one batch is held besides the caller's result.
template <typename Stored, typename OnValue, typename OnNull>
Status for_each_in_group(const FileReader& file, std::size_t column, std::size_t group, std::size_t first_row,
                         OnValue&& on_value, OnNull&& on_null) {
    // A definition level below the column's maximum marks a null. A required column has a maximum
    // of 0, so the test below is skipped for it and each level counts as a value.
    const std::int16_t max_def = file.columns()[column].max_definition_level;
    constexpr std::size_t batch = 65536;
    std::vector<Stored> values(batch);
    std::vector<std::int16_t> def(batch);
    std::size_t row = first_row;
    auto reader = VANTRIC_TRY(file.column(group, column));
    for (;;) {
        const parquet::ReadCount n = VANTRIC_TRY(reader.read_values(batch, def.data(), nullptr, values.data()));
        // Zero levels marks the end of the chunk; a batch that is merely short does not end the
        // loop.
        if (n.levels == 0) break;
        // Values are packed without gaps for nulls, so they need an index of their own. With a
        // maximum level of 1 and levels 1, 0, 1, rows 0 and 2 take `values[0]` and `values[1]`,
        // while row 1 goes to `on_null`. Indexing the values by `i` would shift whatever follows a
        // null.
        std::size_t v = 0;
        for (std::size_t i = 0; i < n.levels; ++i, ++row) {
            if (max_def > 0 && def[i] < max_def) {
                on_null(row);
            } else {
                // An error from the callback ends this row group at once, leaving its later rows
                // undelivered.
                VANTRIC_TRY(on_value(row, values[v++]));
            }
        }
    }
    return {};
}

// Every row group in order.
template <typename Stored, typename OnValue, typename OnNull>
Status for_each(const FileReader& file, std::size_t column, OnValue&& on_value, OnNull&& on_null) {
    std::size_t first_row = 0;
    for (std::size_t g = 0; g < file.num_row_groups(); ++g) {
        // The callbacks are passed as lvalues, not forwarded, because the same objects are called
        // again for the next row group.
        VANTRIC_TRY(for_each_in_group<Stored>(file, column, g, first_row, on_value, on_null));
        first_row += static_cast<std::size_t>(file.row_group_num_rows(g));
    }
    return {};
}

// Every row group at once on the data-parallel pool. Only for outputs already sized for every row, which
// the callbacks then fill at distinct rows. The error of the earliest failing row group is the result, as in
// the reading in order.
template <typename Stored, typename OnValue, typename OnNull>
Status for_each_parallel(const FileReader& file, std::size_t column, OnValue&& on_value, OnNull&& on_null) {
    const std::size_t groups = file.num_row_groups();
    // With a single row group there is nothing to split, so the calling thread reads it without
    // starting tasks.
    if (groups <= 1) return for_each<Stored>(file, column, on_value, on_null);
    std::vector<std::size_t> first(groups, 0);
    // Prefix sums of the row counts give each task its starting row without waiting for the
    // others: groups of 100, 50 and 70 rows start at 0, 100 and 150. This is what keeps the rows
    // written by different tasks apart.
    for (std::size_t g = 1; g < groups; ++g) first[g] = first[g - 1] + static_cast<std::size_t>(file.row_group_num_rows(g - 1));
    std::vector<Status> results(groups);
    tbb::parallel_for(std::size_t{0}, groups, [&](std::size_t g) {
        // Each task writes only its own slot, so the results need no lock. The callbacks, however,
        // are shared by all tasks and may run at the same moment for different rows.
        results[g] = for_each_in_group<Stored>(file, column, g, first[g], on_value, on_null);
    });
    // Scanned in row group order, so the reported error does not depend on which task finished
    // first. A failure in one group does not stop the others, and the output may be partly filled
    // when an error is returned.
    for (auto& result : results)
        if (!result) return result;
    return {};
}

// Whether the declared rows could be held before decoding: no page decompresses to more than about 1,100
// times its size, and a row takes at least `row_bytes` decoded.
bool plausible_rows(std::uint64_t rows, std::size_t member_bytes, double row_bytes) {
    // For a member of 1,000 bytes and rows of 8 bytes the bound is (1,100,000 + 65,536) / 8 =
    // 145,692 rows. The constant 65,536 gives very small members some slack. The sum is done in
    // doubles, so a huge declared count cannot overflow it.
    return static_cast<double>(rows) <= (static_cast<double>(member_bytes) * 1100.0 + 65536.0) / row_bytes;
}

// Buffers of one decoding task, one batch long: as long as a page of the size writers use (1 MiB of
// doubles), so that a page decompresses straight into them rather than through a page buffer.
struct BatchBuffers {
    std::vector<double> f64;
    std::vector<float> f32;
    std::vector<std::int32_t> i32;
};
// 131,072 doubles of 8 bytes make exactly 1 MiB.
constexpr std::size_t lockstep_batch = 131072;

// Reads the next `n` values of a required column; the chunk must hold them.
template <typename T>
Status read_exactly(parquet::ColumnReader& reader, std::size_t n, std::vector<T>& buffer) {
    // The buffer is reused across batches and columns, so it normally allocates once per task and
    // shrinks only in length for a last, shorter batch. Its contents must be copied out before the
    // next read into the same buffer.
    buffer.resize(n);
    const parquet::ReadCount got = VANTRIC_TRY(reader.read_values(n, nullptr, nullptr, buffer.data()));
    // A short read must fail here: the tail of the reused buffer could still hold values of an
    // earlier column or batch, which the caller would copy as if they belonged to these rows.
    if (got.levels != n) return fail("column '{}' ends early", reader.descriptor().dotted_path());
    return {};
}

// Every row group on the data-parallel pool and, within one, every column of a batch of rows before the next
// batch, so that each stretch of the output is written while it is in the cache. `decode(readers, first, n,
// buffers)` decodes the next n values of every column, rows from `first` on. Required columns only, into an
// output sized for every row. The earliest failing row group's error is the result.
template <typename Decode>
Status for_each_batch(const FileReader& file, std::size_t columns, Decode&& decode) {
    const std::size_t groups = file.num_row_groups();
    std::vector<std::size_t> first(groups, 0);
    for (std::size_t g = 1; g < groups; ++g) first[g] = first[g - 1] + static_cast<std::size_t>(file.row_group_num_rows(g - 1));
    std::vector<Status> results(groups);
    tbb::parallel_for(std::size_t{0}, groups, [&](std::size_t g) {
        // The inner lambda returns a `Status`, which gives `VANTRIC_TRY` something to return from;
        // the outer body only stores the result in this group's slot.
        results[g] = [&]() -> Status {
            // The readers live for the whole row group, so each batch continues where the previous
            // one stopped in its column. `decode` must therefore take exactly `n` values from
            // every reader, or the columns would drift apart by rows.
            std::vector<parquet::ColumnReader> readers;
            readers.reserve(columns);
            for (std::size_t c = 0; c < columns; ++c) readers.push_back(VANTRIC_TRY(file.column(g, c)));
            BatchBuffers buffers;
            const auto rows = static_cast<std::size_t>(file.row_group_num_rows(g));
            for (std::size_t done = 0; done < rows;) {
                // A group of 300,000 rows is decoded as 131,072, 131,072 and 37,856 rows.
                // `first[g] + done` turns the position within the group into a row of the whole
                // output.
                const std::size_t n = std::min(lockstep_batch, rows - done);
                VANTRIC_TRY(decode(readers, first[g] + done, n, buffers));
                done += n;
            }
            return {};
        }();
    });
    for (auto& result : results)
        if (!result) return result;
    return {};
}

// Values of a required float column into every `stride`-th double of `out`, from row `first` on.
Status decode_floats(parquet::ColumnReader& reader, FloatType type, std::size_t n, BatchBuffers& buffers, double* out,
                     std::size_t stride) {
    if (type == FloatType::F32) {
        VANTRIC_TRY(read_exactly(reader, n, buffers.f32));
        // With a stride of 3 and `out` pointing at the y of a row, the values land at offsets 0,
        // 3, 6 and so on, which fills one axis of interleaved xyz triples and leaves the other two
        // alone.
        for (std::size_t i = 0; i < n; ++i) out[i * stride] = static_cast<double>(buffers.f32[i]);
    } else {
        VANTRIC_TRY(read_exactly(reader, n, buffers.f64));
        for (std::size_t i = 0; i < n; ++i) out[i * stride] = buffers.f64[i];
    }
    return {};
}

// A null leaves its row as `size_rows` left it. Methods returning optionals rely on this: the row
// stays empty because nothing is stored in it.
auto no_nulls = [](std::size_t) {};

// Into an output sized for every row.
template <typename T>
Status read_float_column(const FileReader& file, std::size_t column, FloatType type, T&& store) {
    // `store` is called from several tasks at once, with distinct rows. 32-bit values are widened
    // first, which is exact, so callers handle one type.
    if (type == FloatType::F32)
        return for_each_parallel<float>(file, column, [&](std::size_t row, float v) -> Status { store(row, static_cast<double>(v)); return {}; }, no_nulls);
    return for_each_parallel<double>(file, column, [&](std::size_t row, double v) -> Status { store(row, v); return {}; }, no_nulls);
}

// Decodes every value of every leaf and keeps none, on the data-parallel pool: a member whose pages hold
// fewer rows than its footer declares fails here, before any room is made for them. The error is the one a
// reading column by column, row group by row group, meets first.
Status decode_without_keeping(const FileReader& file) {
    const std::size_t groups = file.num_row_groups(), columns = file.columns().size();
    std::vector<Status> results(groups * columns);
    tbb::parallel_for(std::size_t{0}, groups * columns, [&](std::size_t k) {
        results[k] = [&]() -> Status {
            // Tasks are numbered column by column: with 4 row groups, task 6 is column 1, group 2.
            // Scanning the results in this order therefore meets errors as a sequential reading
            // would. With no row groups there are no tasks, so the division by `groups` is not
            // reached.
            const std::size_t column = k / groups, group = k % groups;
            auto reader = VANTRIC_TRY(file.column(group, column));
            const auto& d = reader.descriptor();
            // Byte arrays are delivered as views, so their slot is the size of a view whatever the
            // length of the text. Other types take their physical width, for which fixed-length
            // types need the declared length.
            const std::size_t value_bytes = d.type == parquet::PhysicalType::ByteArray
                                                ? sizeof(ByteArrayView)
                                                : static_cast<std::size_t>(parquet::value_width(d.type, d.type_length));
            constexpr std::size_t batch = 65536;
            // Left uninitialised, since nothing reads the contents: each batch overwrites the
            // last, which keeps memory per task constant however many rows are declared.
            std::unique_ptr<std::uint8_t[]> values(new std::uint8_t[batch * value_bytes]);
            std::vector<std::int16_t> def(batch), rep(batch);
            while (VANTRIC_TRY(reader.read_values(batch, def.data(), rep.data(), values.get())).levels > 0) {}
            return {};
        }();
    });
    for (auto& result : results)
        if (!result) return result;
    return {};
}

// Whether every declared row of the member may be given room before decoding, so that the rows are decoded
// once, straight into the storage that keeps them. The footer's row counts agree with the index (checked on
// opening). When the member's bytes could hold that many rows (no page decompresses to more than about
// 1,100 times its size, and a row takes `row_bytes` decoded) the room is made at once. A member that
// claims more (a codec that packs tighter, a column of one repeated value or of nulls) is decoded once
// without keeping anything first, so that a count its pages do not hold fails before memory is reserved.
Status confirm_rows(const OpenArray& a, const Array& array, double row_bytes) {
    // `item_count` is what callers size their storage by, so this has to run before any allocation
    // or callback that depends on it.
    if (plausible_rows(array.item_count, a.bytes, row_bytes)) return {};
    auto status = decode_without_keeping(a.file);
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    return {};
}

// Room for every declared row, made once, once `confirm_rows` allows it.
template <typename T>
Status size_rows(std::vector<T>& out, const OpenArray& a, const Array& array, double row_bytes) {
    VANTRIC_TRY(confirm_rows(a, array, row_bytes));
    resize_with_huge_pages(out, static_cast<std::size_t>(array.item_count));
    return {};
}

// Date-times (microseconds) as seconds with fraction.
double datetime_seconds(std::int64_t micros) {
    // Whole seconds and remainder are converted apart, because a large microsecond count may
    // exceed what a double holds exactly while its whole seconds do not. 1,500,000 gives 1 + 0.5 =
    // 1.5. Division and remainder both truncate toward zero, so -1,500,000 gives -1 - 0.5 = -1.5.
    return static_cast<double>(micros / 1'000'000) + static_cast<double>(micros % 1'000'000) / 1e6;
}

std::string triple(const std::array<std::uint32_t, 3>& v) { return fmt::format("[{}, {}, {}]", v[0], v[1], v[2]); }

}  // namespace

// What a `Reader` owns. `zip` is optional only because the state is created before the archive is
// opened; `Reader::open` fills it before any `Reader` exists, so the methods dereference it
// without a test.
struct Reader::State {
    std::optional<zip::ZipReader> zip;
    FormatVersion version;
    ReaderLimits limits;

    // Finds the member, opens it as Parquet and checks it against the index. No values are decoded
    // here, so success says nothing yet about whether the pages hold what the footer declares.
    Result<OpenArray> open_array(const Array& array, ArrayType type) const {
        const zip::ZipEntry* entry = zip->find(array.filename);
        if (!entry) return fail("missing archive member '{}'", array.filename);
        const auto data = VANTRIC_TRY(zip->stored_data(*entry));
        auto file = FileReader::open(data);
        if (!file) return fail(std::move(file).error().context("array '{}'", array.filename));
        // The position of the matching schema among those accepted for this array type. Callers
        // derive the stored number type from it, so the order of `accepted_schemas` and the
        // mappings in the read methods have to change together.
        const auto schema = match_schema(type, file->schema());
        if (!schema) {
            std::string expected;
            for (const auto& s : accepted_schemas(type)) {
                expected += '\n';
                expected += describe_schema(s);
            }
            return fail("array '{}': Parquet schema mismatch for a {} array, found:\n{}\n\nExpected one of:{}", array.filename,
                        array_type_name(type), describe_schema(file->schema()), expected);
        }
        // The sign is tested first, since a negative count cast to unsigned would become a huge
        // number. Once this passes, `item_count` and the footer agree, and the read methods use
        // `item_count` alone.
        if (file->num_rows() < 0 || static_cast<std::uint64_t>(file->num_rows()) != array.item_count)
            return fail("array '{}' holds {} rows but the index declares {}", array.filename, file->num_rows(), array.item_count);
        return OpenArray{std::move(*file), *schema, data.size()};
    }
};

// The special members are defined here, where `State` is complete, because destroying a
// `unique_ptr<State>` needs the full type. A moved-from `Reader` holds a null state and may only
// be destroyed or assigned to.
Reader::Reader(std::unique_ptr<State> state) : state_(std::move(state)) {}
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

// Builds the state completely before wrapping it, so a failed check returns an error and no
// half-made `Reader`. The limits keep their defaults until `set_limits` is called.
Result<Reader> Reader::open(SharedBytes bytes) {
    auto state = std::make_unique<State>();
    state->zip = VANTRIC_TRY(zip::ZipReader::open(std::move(bytes)));
    // Later code depends on this: member bytes are used directly as Parquet or image data, and an
    // entry's `compressed_size` stands for its real size.
    for (const zip::ZipEntry& e : state->zip->entries())
        if (e.method != zip::method_stored) return fail("archive members may not be compressed ('{}' is)", e.name);
    // Once this has passed, `index_stored_size` and `read_project` can dereference the result of
    // `find` without testing it.
    if (!state->zip->find(index_member)) return fail("missing archive member '{}'", index_member);
    state->version = VANTRIC_TRY(parse_archive_comment(state->zip->comment()));
    return Reader(std::move(state));
}

const FormatVersion& Reader::version() const { return state_->version; }
void Reader::set_limits(const ReaderLimits& limits) { state_->limits = limits; }
const ReaderLimits& Reader::limits() const { return state_->limits; }
bool Reader::has_member(std::string_view name) const { return state_->zip->find(name) != nullptr; }
std::uint64_t Reader::index_stored_size() const { return state_->zip->find(index_member)->compressed_size; }

Result<ProjectRead> Reader::read_project() const {
    const auto data = VANTRIC_TRY(state_->zip->stored_data(*state_->zip->find(index_member)));
    ProjectRead read;
    // The limit is handed to the decoder because the index is gzipped, so its size in the archive
    // does not tell how large it becomes.
    read.project = VANTRIC_TRY(decode_index(data, state_->limits.json_bytes));
    // Validation asks through the callback whether a named member exists in the archive. Errors
    // turn the whole text into the failure; problems that are not errors travel with the project
    // in `read.warnings`, for the caller to inspect.
    read.warnings = validate_project(read.project, [this](std::string_view name) { return has_member(name); },
                                     state_->limits.validation_problems);
    if (read.warnings.has_errors()) return fail("{}", read.warnings.text());
    return read;
}

// Decodes into storage supplied by the caller. `rows_of_xyz` is called once, after the row count
// is confirmed, and must return room for three doubles per row. If decoding then fails, that
// storage may already be partly written.
Status Reader::read_vertices_into(const Array& array, const std::function<double*(std::size_t rows)>& rows_of_xyz) const {
    OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Vertex));
    const FloatType type = a.schema == 0 ? FloatType::F32 : FloatType::F64;
    // A row is three floats: 12 bytes when stored as 32-bit, 24 as 64-bit.
    VANTRIC_TRY(confirm_rows(a, array, type == FloatType::F32 ? 12 : 24));
    double* out = rows_of_xyz(static_cast<std::size_t>(array.item_count));
    auto status = for_each_batch(a.file, 3, [&](std::vector<parquet::ColumnReader>& readers, std::size_t first, std::size_t n,
                                                BatchBuffers& buffers) -> Status {
        // Row r, axis a goes to `out[3 * r + a]`. The three axes of a batch are decoded one after
        // another into the same stretch of memory.
        for (std::size_t axis = 0; axis < 3; ++axis)
            VANTRIC_TRY(decode_floats(readers[axis], type, n, buffers, out + 3 * first + axis, 3));
        return {};
    });
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    return {};
}

Result<std::vector<Vec3>> Reader::read_vertices(const Array& array) const {
    std::vector<Vec3> out;
    VANTRIC_TRY(read_vertices_into(array, [&](std::size_t rows) {
        resize_with_huge_pages(out, rows);
        // Hands out the vector's storage as plain doubles, which relies on `Vec3` being three
        // doubles without padding. An empty vector has no front element, so it yields null, and
        // with no rows nothing is written through it.
        return out.empty() ? nullptr : out.front().data();
    }));
    return out;
}

Result<std::vector<double>> Reader::read_scalars(const Array& array, bool positive_sizes) const {
    OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Scalar));
    const FloatType type = a.schema == 0 ? FloatType::F32 : FloatType::F64;
    std::vector<double> out;
    VANTRIC_TRY(size_rows(out, a, array, type == FloatType::F32 ? 4 : 8));
    auto status = read_float_column(a.file, 0, type, [&](std::size_t row, double v) { out[row] = v; });
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    // Runs after decoding and in row order, so the earliest offending value is the one reported.
    // Written as `!(v > 0)` rather than `v <= 0` so that NaN is refused too.
    if (positive_sizes)
        for (double v : out)
            if (!(v > 0)) return fail("array '{}': size value {} is zero or less", array.filename, v);
    return out;
}

namespace {
// Reads N index columns into tuples, one column after another and each in parallel over row
// groups. `limit` is exclusive: with 5 vertices, index 4 passes and 5 fails with a stated maximum
// of 4. With a limit of 0 any index fails, and the message says "(none)" because `limit - 1` would
// wrap around.
template <std::size_t N>
Result<std::vector<std::array<std::uint32_t, N>>> read_index_tuples(const OpenArray& a, const Array& array, std::uint64_t limit) {
    std::vector<std::array<std::uint32_t, N>> out;
    VANTRIC_TRY(size_rows(out, a, array, 4.0 * N));
    for (std::size_t c = 0; c < N; ++c) {
        auto status = for_each_parallel<std::int32_t>(a.file, c, [&](std::size_t row, std::int32_t v) -> Status {
            // Keeps the 32 bits and reads them as unsigned, so a stored -1 becomes 4294967295 and
            // meets the same upper bound check; no separate test for negatives is made.
            const auto index = static_cast<std::uint32_t>(v);
            if (index >= limit)
                return fail("index value {} exceeds the maximum index {}", index, limit == 0 ? std::string("(none)") : std::to_string(limit - 1));
            out[row][c] = index;
            return {};
        }, no_nulls);
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    return out;
}
}  // namespace

Result<std::vector<std::array<std::uint32_t, 2>>> Reader::read_segments(const Array& array, std::uint64_t vertex_count) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Segment));
    return read_index_tuples<2>(a, array, vertex_count);
}

Result<std::vector<std::array<std::uint32_t, 3>>> Reader::read_triangles(const Array& array, std::uint64_t vertex_count) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Triangle));
    return read_index_tuples<3>(a, array, vertex_count);
}

Result<std::vector<std::string>> Reader::read_names(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Name));
    std::vector<std::string> out;
    // Four bytes is the length prefix that Parquet's plain encoding gives each string, so even
    // rows of empty text take that much.
    VANTRIC_TRY(size_rows(out, a, array, 4));
    auto status = for_each_parallel<ByteArrayView>(a.file, 0, [&](std::size_t row, const ByteArrayView& v) -> Status {
        // Copies the text, so the result owns its strings and does not depend on the reader's
        // buffers.
        out[row] = std::string(v.text());
        return {};
    }, no_nulls);
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    return out;
}

Result<std::vector<Rgba8>> Reader::read_gradient(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Gradient));
    std::vector<Rgba8> out;
    VANTRIC_TRY(size_rows(out, a, array, 16));
    for (std::size_t c = 0; c < 4; ++c) {
        auto status = for_each_parallel<std::int32_t>(a.file, c, [&](std::size_t row, std::int32_t v) -> Status {
            // Tested before narrowing, since the cast to eight bits would silently turn 256 into
            // 0.
            if (v < 0 || v > 255) return fail("colour component {} is outside 0..255", v);
            out[row][c] = static_cast<std::uint8_t>(v);
            return {};
        }, no_nulls);
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    return out;
}

Result<std::vector<std::array<double, 2>>> Reader::read_texcoords(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Texcoord));
    const FloatType type = a.schema == 0 ? FloatType::F32 : FloatType::F64;
    std::vector<std::array<double, 2>> out;
    // Two floats per row: 8 or 16 bytes.
    VANTRIC_TRY(size_rows(out, a, array, type == FloatType::F32 ? 8 : 16));
    for (std::size_t c = 0; c < 2; ++c) {
        auto status = read_float_column(a.file, c, type, [&](std::size_t row, double v) { out[row][c] = v; });
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    return out;
}

Result<BoundaryValues> Reader::read_boundaries(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Boundary));
    BoundaryValues out;
    // The cast holds only while the accepted boundary schemas are listed in the order of the
    // `NumberType` enumerators. The same goes for number arrays.
    out.type = static_cast<NumberType>(a.schema);
    VANTRIC_TRY(size_rows(out.values, a, array, out.type == NumberType::F32 || out.type == NumberType::Date ? 4 : 8));
    Status status;
    // Float types fill `value`, the others `int_value`, so a consumer has to look at `out.type`
    // before choosing which of the two to read.
    switch (out.type) {
        case NumberType::F32: case NumberType::F64:
            status = read_float_column(a.file, 0, out.type == NumberType::F32 ? FloatType::F32 : FloatType::F64,
                                       [&](std::size_t row, double v) { out.values[row].value = v; });
            break;
        case NumberType::Date:
            status = for_each_parallel<std::int32_t>(a.file, 0, [&](std::size_t row, std::int32_t v) -> Status { out.values[row].int_value = v; return {}; }, no_nulls);
            break;
        // The remaining types are stored as 64-bit integers and kept as stored; date-times are not
        // converted to seconds here.
        default:
            status = for_each_parallel<std::int64_t>(a.file, 0, [&](std::size_t row, std::int64_t v) -> Status { out.values[row].int_value = v; return {}; }, no_nulls);
    }
    // The second column is read only if the first succeeded, so that its status does not overwrite
    // an earlier error.
    if (status) status = for_each_parallel<std::uint8_t>(a.file, 1, [&](std::size_t row, std::uint8_t v) -> Status { out.values[row].inclusive = v != 0; return {}; }, no_nulls);
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    return out;
}

namespace {
// Each axis must be below the number of parent blocks on that axis. With parents [4, 4, 2], block
// [3, 0, 1] passes and [3, 0, 2] fails on the last axis.
Status check_parent(const std::array<std::uint32_t, 3>& parent, const std::array<std::uint32_t, 3>& parents) {
    for (int i = 0; i < 3; ++i)
        if (parent[i] >= parents[i])
            return fail("block index {} exceeds the maximum index [{}, {}, {}]", triple(parent), parents[0] - 1, parents[1] - 1, parents[2] - 1);
    return {};
}

// Checks one sub-block's corners on its parent's grid. The bounds are tested for every mode; Full
// and Octree add conditions on the size, while any other mode stops at the bounds.
Status check_regular(const RegularSubblock& s, const RegularSubblocks& definition) {
    const auto& count = definition.count;
    const std::string where = fmt::format("sub-block {} to {}", triple(s.corner_min), triple(s.corner_max));
    std::array<std::uint32_t, 3> size{};
    for (int i = 0; i < 3; ++i) {
        // Has to come before the subtraction below, which is unsigned and would wrap. Together
        // with the next test it gives min < max <= count on each axis, so the lower corner needs
        // no bound of its own.
        if (s.corner_min[i] >= s.corner_max[i]) return fail("{} has zero or negative size", where);
        if (s.corner_max[i] > count[i]) return fail("{} exceeds the maximum {}", where, triple(count));
        size[i] = s.corner_max[i] - s.corner_min[i];
    }
    if (definition.mode == SubblockMode::Full) {
        // Full mode allows either a single grid cell or the whole parent. A size equal to the
        // count forces the lower corner to 0, as the upper corner has already been held to the
        // count.
        const bool unit = size == std::array<std::uint32_t, 3>{1, 1, 1};
        if (!unit && size != count) return fail("{} is invalid for Full mode", where);
    } else if (definition.mode == SubblockMode::Octree) {
        // Sizes come from halving all three axes together (each floored at 1); corners sit on multiples.
        bool fits = false;
        // For a count of [8, 4, 2] the accepted sizes are [8, 4, 2], [4, 2, 1], [2, 1, 1] and [1,
        // 1, 1]; [4, 4, 1] matches no step. The loop stops at 31 because shifting a 32-bit value
        // by 32 is undefined, and 31 halvings already bring any count down to 1 or 0.
        for (int k = 0; k < 32 && !fits; ++k) {
            bool all = true;
            for (int i = 0; i < 3; ++i) all = all && size[i] == std::max<std::uint32_t>(count[i] >> k, 1);
            fits = all;
        }
        // A size of 2 on an axis may start at 0, 2 or 4 but not at 3. The sizes are at least 1
        // after the test above, so the remainder never divides by zero.
        for (int i = 0; i < 3 && fits; ++i) fits = s.corner_min[i] % size[i] == 0;
        if (!fits) return fail("{} is invalid for Octree mode", where);
    }
    return {};
}
}  // namespace

Result<std::vector<RegularSubblock>> Reader::read_regular_subblocks(const Array& array, const std::array<std::uint32_t, 3>& parents,
                                                                    const RegularSubblocks& definition) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::RegularSubblock));
    std::vector<RegularSubblock> out;
    // Nine 32-bit integers per row: parent, lower corner and upper corner, with three axes each.
    VANTRIC_TRY(size_rows(out, a, array, 36));
    for (std::size_t c = 0; c < 9; ++c) {
        auto status = for_each_parallel<std::int32_t>(a.file, c, [&](std::size_t row, std::int32_t v) -> Status {
            const auto u = static_cast<std::uint32_t>(v);
            if (c < 3) out[row].parent[c] = u;
            else if (c < 6) out[row].corner_min[c - 3] = u;
            else out[row].corner_max[c - 6] = u;
            return {};
        }, no_nulls);
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    // The checks need whole rows, so they wait until all nine columns are in. Going in row order,
    // they report the first bad sub-block. The parent is checked first, and the corners only if it
    // passes.
    for (const RegularSubblock& s : out) {
        auto status = check_parent(s.parent, parents);
        if (status) status = check_regular(s, definition);
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    return out;
}

namespace {
// Requires 0 <= min < max <= 1 on each axis, as fractions of the parent. The conditions are
// negated as a whole so that NaN, for which every comparison is false, is refused.
Status check_freeform(const FreeformSubblock& s, const std::array<std::uint32_t, 3>& parents) {
    VANTRIC_TRY(check_parent(s.parent, parents));
    for (int i = 0; i < 3; ++i) {
        const double lo = s.corner_min[i], hi = s.corner_max[i];
        if (!(lo >= 0 && hi <= 1))
            return fail("sub-block [{}, {}, {}] to [{}, {}, {}] is outside the valid range of 0.0 to 1.0", s.corner_min[0],
                        s.corner_min[1], s.corner_min[2], s.corner_max[0], s.corner_max[1], s.corner_max[2]);
        if (!(lo < hi))
            return fail("sub-block [{}, {}, {}] to [{}, {}, {}] has zero or negative size", s.corner_min[0], s.corner_min[1],
                        s.corner_min[2], s.corner_max[0], s.corner_max[1], s.corner_max[2]);
    }
    return {};
}
}  // namespace

Result<std::vector<FreeformSubblock>> Reader::read_freeform_subblocks(const Array& array, const std::array<std::uint32_t, 3>& parents) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::FreeformSubblock));
    std::vector<FreeformSubblock> out;
    const FloatType type = a.schema == 0 ? FloatType::F32 : FloatType::F64;
    // Three 32-bit parent indices take 12 bytes and six corner floats take 24 or 48, giving 36 or
    // 60.
    VANTRIC_TRY(size_rows(out, a, array, type == FloatType::F32 ? 36 : 60));
    auto status = for_each_batch(a.file, 9, [&](std::vector<parquet::ColumnReader>& readers, std::size_t first, std::size_t n,
                                                BatchBuffers& buffers) -> Status {
        // Different row groups get separate ranges of `out`, so the tasks can fill whole rows
        // without locking.
        FreeformSubblock* rows = out.data() + first;
        for (std::size_t c = 0; c < 3; ++c) {
            VANTRIC_TRY(read_exactly(readers[c], n, buffers.i32));
            for (std::size_t i = 0; i < n; ++i) rows[i].parent[c] = static_cast<std::uint32_t>(buffers.i32[i]);
        }
        for (std::size_t c = 3; c < 9; ++c) {
            // One buffer serves all six corner columns, so the loop below copies each column out
            // before the next read replaces it.
            if (type == FloatType::F32) VANTRIC_TRY(read_exactly(readers[c], n, buffers.f32));
            else VANTRIC_TRY(read_exactly(readers[c], n, buffers.f64));
            for (std::size_t i = 0; i < n; ++i) {
                const double v = type == FloatType::F32 ? static_cast<double>(buffers.f32[i]) : buffers.f64[i];
                (c < 6 ? rows[i].corner_min[c - 3] : rows[i].corner_max[c - 6]) = v;
            }
        }
        // Rows are complete only after all nine columns of the batch, so the check comes last,
        // while they are still likely to be in the cache. A bad row ends its row group without
        // decoding the later batches.
        for (std::size_t i = 0; i < n; ++i) VANTRIC_TRY(check_freeform(rows[i], parents));
        return {};
    });
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    return out;
}

// Opens the array with the full schema and row count checks, so it can fail as the reading methods
// do, but decodes no values.
Result<NumberType> Reader::read_number_type(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Number));
    return static_cast<NumberType>(a.schema);
}

// Nulls come back as empty optionals. Dates keep their stored integer value, while date-times
// become seconds with a fraction, so the unit of the result depends on `read_number_type`.
Result<std::vector<std::optional<double>>> Reader::read_numbers_f64(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Number));
    const auto type = static_cast<NumberType>(a.schema);
    // A double has 53 bits of precision, so 9007199254740993 (2^53 + 1), for one, has no exact
    // counterpart. Refused before any room is made.
    if (type == NumberType::I64) return fail("can't cast from 64-bit integer to 64-bit float without losing data");
    std::vector<std::optional<double>> out;
    VANTRIC_TRY(size_rows(out, a, array, type == NumberType::F32 || type == NumberType::Date ? 4.0 : 8.0));
    auto on_null = [](std::size_t) {};
    Status status;
    switch (type) {
        case NumberType::F32:
            status = for_each_parallel<float>(a.file, 0, [&](std::size_t row, float v) -> Status { out[row] = v; return {}; }, on_null);
            break;
        case NumberType::F64:
            status = for_each_parallel<double>(a.file, 0, [&](std::size_t row, double v) -> Status { out[row] = v; return {}; }, on_null);
            break;
        case NumberType::Date:
            status = for_each_parallel<std::int32_t>(a.file, 0, [&](std::size_t row, std::int32_t v) -> Status { out[row] = v; return {}; }, on_null);
            break;
        // Reached by date-times, since 64-bit integers were turned away above.
        default:
            status = for_each_parallel<std::int64_t>(a.file, 0, [&](std::size_t row, std::int64_t v) -> Status {
                out[row] = datetime_seconds(v);
                return {};
            }, on_null);
    }
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    return out;
}

namespace {

// Every row of a Number column as f64 into `out` (n rows), nulls NaN and, with `present`, marked 0 there.
// Doubles are read in place; 64-bit values are read in place and converted there; 32-bit values go through
// storage of their own, being narrower than their rows.
Status read_number_rows(const FileReader& file, NumberType type, double* out, std::uint8_t* present, std::size_t n) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Applies a conversion to each row in parallel, in blocks of about 65,536 rows. It must run
    // after the column has been read in full.
    auto convert = [&](auto&& row_value) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 65536), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i < r.end(); ++i) out[i] = row_value(i);
        });
    };
    std::vector<std::uint8_t> own;
    // Integer columns have no spare value to stand for a null, so the conversion needs flags even
    // when the caller wants none. Float columns do without, because their nulls are filled with
    // NaN while reading.
    if (!present && type != NumberType::F64 && type != NumberType::F32) {
        own.resize(n);
        present = own.data();
    }
    switch (type) {
        case NumberType::F64: return file.read_column(0, out, present, &nan);
        case NumberType::F32: {
            // The filler must have the stored type; widening it to double keeps it NaN.
            const float nan32 = std::numeric_limits<float>::quiet_NaN();
            std::unique_ptr<float[]> stored(new float[n]);
            VANTRIC_TRY(file.read_column(0, stored.get(), present, &nan32));
            convert([&](std::size_t i) { return static_cast<double>(stored[i]); });
            return {};
        }
        case NumberType::Date: {
            std::unique_ptr<std::int32_t[]> stored(new std::int32_t[n]);
            VANTRIC_TRY(file.read_column(0, stored.get(), present));
            convert([&](std::size_t i) { return present[i] ? static_cast<double>(stored[i]) : nan; });
            return {};
        }
        case NumberType::I64: case NumberType::DateTime: {
            static_assert(sizeof(std::int64_t) == sizeof(double));
            // The integers' bit patterns are put into the memory of the doubles, which avoids a
            // second array of n values. The assertion above guards the size this depends on.
            VANTRIC_TRY(file.read_column(0, out, present));
            const bool seconds = type == NumberType::DateTime;
            convert([&](std::size_t i) {
                std::int64_t v;
                // `memcpy` reads the integer without breaking the aliasing rules. Each slot is
                // read and then overwritten by its own row alone, so the blocks may run in any
                // order.
                std::memcpy(&v, out + i, sizeof v);
                // Large 64-bit integers are rounded here: 9007199254740993 becomes
                // 9007199254740992. This is where the method differs from `read_numbers_f64`,
                // which refuses the type.
                return !present[i] ? nan : seconds ? datetime_seconds(v) : static_cast<double>(v);
            });
            return {};
        }
    }
    return fail("unknown number type");
}

}  // namespace

// Fills storage supplied by the caller, with NaN for nulls. `rows_of` is called once, after the
// count is confirmed, and must return room for that many doubles. `present` may be null; passing
// it is the way to tell a null from a NaN stored as a value. After a failure both may be partly
// filled.
Status Reader::read_numbers_as_f64_into(const Array& array, const std::function<double*(std::size_t rows)>& rows_of,
                                        std::vector<std::uint8_t>* present) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Number));
    const auto type = static_cast<NumberType>(a.schema);
    VANTRIC_TRY(confirm_rows(a, array, type == NumberType::F32 || type == NumberType::Date ? 4.0 : 8.0));
    const auto n = static_cast<std::size_t>(array.item_count);
    double* out = rows_of(n);
    if (present) present->assign(n, 0);
    auto status = read_number_rows(a.file, type, out, present ? present->data() : nullptr, n);
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    return {};
}

// Date-times stay in stored microseconds, unlike in `read_numbers_f64`: the same value is
// 1,500,000 here and 1.5 there. Float columns are refused, since fractions would be lost.
Result<std::vector<std::optional<std::int64_t>>> Reader::read_numbers_i64(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Number));
    const auto type = static_cast<NumberType>(a.schema);
    if (type == NumberType::F32 || type == NumberType::F64)
        return fail("can't cast from {}-bit float to 64-bit integer without losing data", type == NumberType::F32 ? 32 : 64);
    std::vector<std::optional<std::int64_t>> out;
    VANTRIC_TRY(size_rows(out, a, array, type == NumberType::Date ? 4.0 : 8.0));
    auto on_null = [](std::size_t) {};
    Status status = type == NumberType::Date
        ? for_each_parallel<std::int32_t>(a.file, 0, [&](std::size_t row, std::int32_t v) -> Status { out[row] = v; return {}; }, on_null)
        : for_each_parallel<std::int64_t>(a.file, 0, [&](std::size_t row, std::int64_t v) -> Status { out[row] = v; return {}; }, on_null);
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    return out;
}

// A null row stays empty and is not range checked. For the rest `name_count` is exclusive, so with
// 3 names the indices 0 to 2 pass.
Result<std::vector<std::optional<std::uint32_t>>> Reader::read_indices(const Array& array, std::uint64_t name_count) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Index));
    std::vector<std::optional<std::uint32_t>> out;
    VANTRIC_TRY(size_rows(out, a, array, 4.0));
    auto status = for_each_parallel<std::int32_t>(a.file, 0, [&](std::size_t row, std::int32_t v) -> Status {
        const auto index = static_cast<std::uint32_t>(v);
        if (index >= name_count)
            return fail("index value {} exceeds the maximum index {}", index, name_count == 0 ? std::string("(none)") : std::to_string(name_count - 1));
        out[row] = index;
        return {};
    }, no_nulls);
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    return out;
}

Result<VectorValues> Reader::read_vectors(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Vector));
    VectorValues out;
    // Schemas 0 and 1 are two-dimensional, 2 and 3 three-dimensional; even ones hold 32-bit floats
    // and odd ones 64-bit. Schema 1 therefore means 2D doubles, at 16 bytes a row.
    out.dimensions = a.schema < 2 ? 2 : 3;
    const FloatType type = a.schema % 2 == 0 ? FloatType::F32 : FloatType::F64;
    VANTRIC_TRY(size_rows(out.values, a, array, (type == FloatType::F32 ? 4.0 : 8.0) * out.dimensions));
    for (std::size_t c = 0; c < static_cast<std::size_t>(out.dimensions); ++c) {
        auto store = [&](std::size_t row, double v) {
            // The first present component creates the vector with zeros, and later columns fill in
            // theirs. Two-dimensional vectors keep a z of 0, and a row null in all columns stays
            // empty. This test and set needs no lock because the columns are read one after
            // another and, within one, tasks hold distinct rows.
            if (!out.values[row]) out.values[row] = Vec3{0, 0, 0};
            (*out.values[row])[c] = v;
        };
        Status status = type == FloatType::F32
            ? for_each_parallel<float>(a.file, c, [&](std::size_t row, float v) -> Status { store(row, v); return {}; }, no_nulls)
            : for_each_parallel<double>(a.file, c, [&](std::size_t row, double v) -> Status { store(row, v); return {}; }, no_nulls);
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    return out;
}

Result<std::vector<std::optional<std::string>>> Reader::read_text(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Text));
    std::vector<std::optional<std::string>> out;
    VANTRIC_TRY(size_rows(out, a, array, 4.0));
    auto status = for_each_parallel<ByteArrayView>(a.file, 0, [&](std::size_t row, const ByteArrayView& v) -> Status {
        // A present but empty string is stored as such, so it remains distinct from a null, which
        // leaves the optional empty.
        out[row] = std::string(v.text());
        return {};
    }, no_nulls);
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    return out;
}

Result<std::vector<std::optional<bool>>> Reader::read_booleans(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Boolean));
    std::vector<std::optional<bool>> out;
    // A boolean takes one bit in Parquet's plain encoding, hence an eighth of a byte per row.
    VANTRIC_TRY(size_rows(out, a, array, 0.125));
    auto status = for_each_parallel<std::uint8_t>(a.file, 0, [&](std::size_t row, std::uint8_t v) -> Status {
        // Each row is a separate `optional<bool>` object, so parallel writes to neighbouring rows
        // do not clash as they would with the packed bits of a `std::vector<bool>`.
        out[row] = v != 0;
        return {};
    }, no_nulls);
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    return out;
}

Result<std::vector<std::optional<Rgba8>>> Reader::read_colors(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Color));
    std::vector<std::optional<Rgba8>> out;
    VANTRIC_TRY(size_rows(out, a, array, 16.0));
    // Columns are read in turn, since the first present component creates the colour and the later
    // ones add to it. A row null in every column stays empty, which differs from a present colour
    // of four zeros.
    for (std::size_t c = 0; c < 4; ++c) {
        auto status = for_each_parallel<std::int32_t>(a.file, c, [&](std::size_t row, std::int32_t v) -> Status {
            if (v < 0 || v > 255) return fail("colour component {} is outside 0..255", v);
            if (!out[row]) out[row] = Rgba8{0, 0, 0, 0};
            (*out[row])[c] = static_cast<std::uint8_t>(v);
            return {};
        }, no_nulls);
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    return out;
}

// Returns a view of the member's bytes rather than a copy, so the span is valid only as long as
// the memory behind it. The image is not decoded or checked here.
Result<std::span<const std::uint8_t>> Reader::read_image(const Array& array) const {
    const zip::ZipEntry* entry = state_->zip->find(array.filename);
    if (!entry) return fail("missing archive member '{}'", array.filename);
    // The stored size is the image's full size, as `open` admits no compressed members. An image
    // exactly at the limit is accepted.
    if (entry->compressed_size > state_->limits.image_bytes)
        return fail("image '{}' of {} bytes exceeds the limit of {} bytes", array.filename, entry->compressed_size, state_->limits.image_bytes);
    return state_->zip->stored_data(*entry);
}

}  // namespace vantric::platform::omf
