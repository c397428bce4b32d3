/*
 * Streams arrays as Parquet members into a zip archive and closes it with a compressed JSON index
 * once the project has passed validation. The typed write functions go through write_rows, which
 * asks begin_array for an ArrayWriter, feeds it batches of columns and finishes it; image bytes
 * bypass Parquet and are added as a whole entry. Writer and ArrayWriter share Writer::State: its
 * flags decide whether another call is accepted, while its member names and largest indices,
 * collected as arrays complete, are what finish checks the project against.
 */
#include "platform/omf/writer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/omf/format_version.h"
#include "platform/omf/index_json.h"
#include "platform/zip/zip_writer.h"

namespace vantric::platform::omf {
namespace {

// Bounds the temporary column buffers of write_rows: 2,500,000 rows go out as [0, 1048576),
// [1048576, 2097152) and [2097152, 2500000).
constexpr std::size_t batch_rows = 1'048'576;

// Passes Parquet output to whichever zip entry is open at that moment. It knows no member name, so
// begin_entry has to come before the first write and end_entry after the last.
class ZipEntrySink final : public parquet::OutputSink {
public:
    explicit ZipEntrySink(zip::ZipWriter& zip) : zip_(zip) {}
    Status write(std::span<const std::uint8_t> bytes) override { return zip_.write(bytes); }

private:
    zip::ZipWriter& zip_;
};

}  // namespace

// Lives on the heap, so its address survives a move of the Writer. The pointer in
// ArrayWriter::State, the sink's reference to the zip writer and the progress callback's reference
// to the options all depend on that.
struct Writer::State {
    // Optional because the state is created first and the zip writer is put into it by open.
    std::optional<zip::ZipWriter> zip;
    WriterOptions options;
    std::uint64_t counter = 0;
    // Set while an ArrayWriter has the zip entry open; a second entry begun then would mix the two
    // members' bytes.
    bool array_open = false;
    bool failed = false;
    bool finished = false;
    // Names of completed members. The transparent comparison lets finish look them up by
    // string_view without building a string.
    std::set<std::string, std::less<>> members;
    // Largest index per member name; arrays that recorded none have no entry here and are not
    // range-checked.
    std::map<std::string, std::uint64_t, std::less<>> max_index;

    // Gate for begin_array, write_image and finish. A refusal here changes no flag, so a call made
    // while an array is open does not spoil that array.
    Status usable() const {
        if (failed) return fail("the OMF writer is unusable after an earlier error");
        if (finished) return fail("the OMF archive is already finished");
        if (array_open) return fail("another OMF array is still being written");
        return {};
    }
    // Wraps steps after which the archive can no longer be continued: their errors make the writer
    // refuse later calls. Argument checks return without it and leave the writer usable.
    template <typename T>
    Result<T> guard(Result<T> result) {
        if (!result) failed = true;
        return result;
    }
};

// The file is opened on the sink and is declared after it, so it is destroyed first and never
// outlives the object it writes to.
struct ArrayWriter::State {
    // Not owned: the Writer must outlive an array that is still unfinished, because the destructor
    // and finish write through this pointer.
    Writer::State* writer = nullptr;
    std::string filename;
    std::unique_ptr<ZipEntrySink> sink;
    std::optional<parquet::FileWriter> file;
    std::optional<std::uint64_t> max_index;
    bool done = false;
};

// The special members are defined here because unique_ptr needs the complete State to destroy it,
// and the header only declares that type.
ArrayWriter::ArrayWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
ArrayWriter::ArrayWriter(ArrayWriter&&) noexcept = default;
ArrayWriter& ArrayWriter::operator=(ArrayWriter&&) noexcept = default;
// A moved-from ArrayWriter holds no state and is skipped; one that went through finish has done
// set, whatever the outcome.
ArrayWriter::~ArrayWriter() {
    // An array abandoned half way leaves the archive unusable.
    if (state_ && !state_->done) state_->writer->failed = true;
}

parquet::FileWriter& ArrayWriter::parquet() { return *state_->file; }

// Can be called repeatedly, for example once per batch: after 3, 9 and 5 the recorded value is 9.
void ArrayWriter::note_max_index(std::uint64_t index) {
    state_->max_index = std::max(state_->max_index.value_or(0), index);
}

Result<Array> ArrayWriter::finish() {
    State& s = *state_;
    Writer::State& w = *s.writer;
    if (s.done) return fail("array '{}' is already finished", s.filename);
    // Set before anything can fail, so a failing finish cannot be repeated and the destructor
    // leaves the writer alone; the failure is recorded below instead.
    s.done = true;
    w.array_open = false;
    // Closing comes first because it still sends the Parquet footer through the sink, which needs
    // the zip entry open. If closing fails the entry is not ended.
    auto status = s.file->close();
    if (status) status = w.zip->end_entry();
    if (!status) {
        w.failed = true;
        return fail(std::move(status).error().context("array '{}'", s.filename));
    }
    // Registered only after both steps succeeded, so a project cannot refer to a member that was
    // left incomplete.
    w.members.insert(s.filename);
    if (s.max_index) w.max_index[s.filename] = *s.max_index;
    if (w.options.work_done) w.options.work_done(member_work);
    return Array{s.filename, static_cast<std::uint64_t>(s.file->rows_written())};
}

Writer::Writer(std::unique_ptr<State> state) : state_(std::move(state)) {}
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;
Writer::~Writer() = default;

Result<Writer> Writer::open(int fd, WriterOptions options) {
    auto state = std::make_unique<State>();
    state->zip = VANTRIC_TRY(zip::ZipWriter::create(fd));
    state->options = std::move(options);
    return Writer(std::move(state));
}

// Opens the zip entry and the Parquet file on top of it. The caller gets the ArrayWriter only when
// both worked, and the writer then accepts nothing else until that array is finished.
Result<ArrayWriter> Writer::begin_array(ArrayType type, parquet::SchemaNode schema) {
    State& w = *state_;
    VANTRIC_TRY(w.usable());
    // Checked before the counter moves or a byte is written, so a refused schema costs nothing and
    // the caller may try again. Images have no Parquet schema and go through write_image.
    if (type == ArrayType::Image || !match_schema(type, schema))
        return fail("the schema is not one a {} array accepts:\n{}", array_type_name(type), describe_schema(schema));
    auto s = std::make_unique<ArrayWriter::State>();
    s->writer = &w;
    // The counter is shared with images: vertices written first become "1.parquet" and a PNG after
    // them "2.png".
    s->filename = fmt::format("{}.parquet", ++w.counter);
    VANTRIC_TRY(w.guard(w.zip->begin_entry(s->filename)));
    s->sink = std::make_unique<ZipEntrySink>(*w.zip);
    parquet::WriterOptions options;
    options.compression = w.options.compression;
    options.compression_level = w.options.compression_level;
    options.data_page_v2 = w.options.data_page_v2;
    options.created_by = w.options.created_by;
    if (w.options.work_done) {
        // Bytes one row counts for in the progress display, summed over the leaf columns and taken
        // before the schema is moved away. Three double columns give 24, so a row group of 1000
        // rows reports 24,000.
        std::uint64_t row_bytes = 0;
        for (const auto& column : parquet::flatten_schema(schema))
            row_bytes += column.type == parquet::PhysicalType::ByteArray
                             ? 8
                             : static_cast<std::uint64_t>(std::max(1, parquet::value_width(column.type, column.type_length)));
        // Holds a reference to the callback in the writer's state rather than a copy, which is
        // valid as long as that state exists.
        options.row_group_written = [&work = w.options.work_done, row_bytes](std::int64_t rows) {
            work(static_cast<std::uint64_t>(rows) * row_bytes);
        };
    }
    schema.name = "schema";
    s->file = VANTRIC_TRY(w.guard(parquet::FileWriter::open(*s->sink, std::move(schema), options)));
    w.array_open = true;
    return ArrayWriter(std::move(s));
}

namespace {

// Writes `rows` rows in batches; `fill(begin, end, file)` writes rows [begin, end) to every column.
template <typename Fill>
Result<Array> write_rows(Writer& writer, ArrayType type, parquet::SchemaNode schema, std::size_t rows, Fill&& fill,
                         std::optional<std::uint64_t> max_index = std::nullopt) {
    // If a later step returns early, this object is destroyed unfinished and thereby marks the
    // writer as failed.
    ArrayWriter array = VANTRIC_TRY(writer.begin_array(type, std::move(schema)));
    // With no rows the loop is skipped and the array is still completed, as a valid member of zero
    // rows.
    for (std::size_t begin = 0; begin < rows; begin += batch_rows) {
        const std::size_t end = std::min(rows, begin + batch_rows);
        VANTRIC_TRY(fill(begin, end, array.parquet()));
    }
    if (max_index) array.note_max_index(*max_index);
    return array.finish();
}

// Gathers one field of each row in [begin, end) into a column buffer.
template <typename Out, typename Rows, typename Get>
std::vector<Out> gather(const Rows& rows, std::size_t begin, std::size_t end, Get&& get) {
    std::vector<Out> out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) out.push_back(get(rows[i]));
    return out;
}

// The definition levels and present values of a nullable field.
template <typename Out, typename Rows, typename Get>
std::pair<std::vector<Out>, std::vector<std::int16_t>> gather_nullable(const Rows& rows, std::size_t begin, std::size_t end, Get&& get) {
    std::vector<Out> values;
    std::vector<std::int16_t> def;
    def.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        // For the rows 5, null, 7 the levels become 1, 0, 1 and the values 5, 7: a null takes a
        // level but no value, so the two vectors may differ in length.
        def.push_back(rows[i] ? 1 : 0);
        if (rows[i]) values.push_back(get(*rows[i]));
    }
    return {std::move(values), std::move(def)};
}

// Keeps the 32-bit pattern, as the Parquet column is written as int32: 3,000,000,000 is stored as
// -1,294,967,296 and turns back into the original when cast to unsigned.
std::int32_t bits(std::uint32_t v) { return static_cast<std::int32_t>(v); }

}  // namespace

// Parquet stores columns, so each batch is split into one buffer per axis. Every column must
// receive the same number of rows.
Result<Array> Writer::write_vertices(std::span<const Vec3> v) {
    return write_rows(*this, ArrayType::Vertex, vertex_schema(FloatType::F64), v.size(), [&](std::size_t b, std::size_t e, parquet::FileWriter& f) -> Status {
        for (std::size_t axis = 0; axis < 3; ++axis)
            VANTRIC_TRY(f.column(axis).write_double(gather<double>(v, b, e, [axis](const Vec3& p) { return p[axis]; })));
        return {};
    });
}

Result<Array> Writer::write_vertices_f32(std::span<const std::array<float, 3>> v) {
    return write_rows(*this, ArrayType::Vertex, vertex_schema(FloatType::F32), v.size(), [&](std::size_t b, std::size_t e, parquet::FileWriter& f) -> Status {
        for (std::size_t axis = 0; axis < 3; ++axis)
            VANTRIC_TRY(f.column(axis).write_float(gather<float>(v, b, e, [axis](const auto& p) { return p[axis]; })));
        return {};
    });
}

Result<Array> Writer::write_scalars(std::span<const double> v) {
    return write_rows(*this, ArrayType::Scalar, scalar_schema(FloatType::F64), v.size(), [&](std::size_t b, std::size_t e, parquet::FileWriter& f) {
        // A single column of doubles is already laid out as needed, so the batch is passed on as a
        // view without gathering.
        return f.column(0).write_double(v.subspan(b, e - b));
    });
}

Result<Array> Writer::write_segments(std::span<const std::array<std::uint32_t, 2>> v) {
    std::optional<std::uint64_t> max;
    // Finds the largest index over both ends of all segments; an empty span leaves it unset and so
    // skips the range check in Writer::finish.
    for (const auto& s : v) max = std::max<std::uint64_t>(max.value_or(0), std::max(s[0], s[1]));
    return write_rows(*this, ArrayType::Segment, segment_schema(), v.size(), [&](std::size_t b, std::size_t e, parquet::FileWriter& f) -> Status {
        for (std::size_t c = 0; c < 2; ++c)
            VANTRIC_TRY(f.column(c).write_int32(gather<std::int32_t>(v, b, e, [c](const auto& s) { return bits(s[c]); })));
        return {};
    }, max);
}

Result<Array> Writer::write_triangles(std::span<const std::array<std::uint32_t, 3>> v) {
    std::optional<std::uint64_t> max;
    // Same scan as for segments, over three corners: triangles (0, 1, 2) and (2, 1, 3) record 3.
    for (const auto& t : v) max = std::max<std::uint64_t>(max.value_or(0), std::max({t[0], t[1], t[2]}));
    return write_rows(*this, ArrayType::Triangle, triangle_schema(), v.size(), [&](std::size_t b, std::size_t e, parquet::FileWriter& f) -> Status {
        for (std::size_t c = 0; c < 3; ++c)
            VANTRIC_TRY(f.column(c).write_int32(gather<std::int32_t>(v, b, e, [c](const auto& t) { return bits(t[c]); })));
        return {};
    }, max);
}

Result<Array> Writer::write_names(std::span<const std::string> v) {
    return write_rows(*this, ArrayType::Name, name_schema(), v.size(), [&](std::size_t b, std::size_t e, parquet::FileWriter& f) {
        // The gathered views point into the caller's strings, which stay alive for the whole call;
        // the text itself is not copied here.
        return f.column(0).write_bytes(gather<std::string_view>(v, b, e, [](const std::string& s) { return std::string_view(s); }));
    });
}

Result<Array> Writer::write_gradient(std::span<const Rgba8> v) {
    return write_rows(*this, ArrayType::Gradient, gradient_schema(), v.size(), [&](std::size_t b, std::size_t e, parquet::FileWriter& f) -> Status {
        // Each 8-bit channel is widened to its own int32 column, since Parquet has no smaller
        // integer storage type.
        for (std::size_t c = 0; c < 4; ++c)
            VANTRIC_TRY(f.column(c).write_int32(gather<std::int32_t>(v, b, e, [c](const Rgba8& p) { return std::int32_t{p[c]}; })));
        return {};
    });
}

Result<Array> Writer::write_texcoords(std::span<const std::array<double, 2>> v) {
    return write_rows(*this, ArrayType::Texcoord, texcoord_schema(FloatType::F64), v.size(), [&](std::size_t b, std::size_t e, parquet::FileWriter& f) -> Status {
        for (std::size_t c = 0; c < 2; ++c)
            VANTRIC_TRY(f.column(c).write_double(gather<double>(v, b, e, [c](const auto& t) { return t[c]; })));
        return {};
    });
}

Result<Array> Writer::write_boundaries(NumberType type, std::span<const Boundary> v) {
    return write_rows(*this, ArrayType::Boundary, boundary_schema(type), v.size(), [&](std::size_t b, std::size_t e, parquet::FileWriter& f) -> Status {
        // The branch must agree with the column type boundary_schema chose for the same number
        // type. Floating types read value; the others read int_value, with Date stored in 32 bits
        // and the remaining types in 64.
        switch (type) {
            case NumberType::F32: VANTRIC_TRY(f.column(0).write_float(gather<float>(v, b, e, [](const Boundary& x) { return static_cast<float>(x.value); }))); break;
            case NumberType::F64: VANTRIC_TRY(f.column(0).write_double(gather<double>(v, b, e, [](const Boundary& x) { return x.value; }))); break;
            case NumberType::Date:
                VANTRIC_TRY(f.column(0).write_int32(gather<std::int32_t>(v, b, e, [](const Boundary& x) { return static_cast<std::int32_t>(x.int_value); })));
                break;
            default: VANTRIC_TRY(f.column(0).write_int64(gather<std::int64_t>(v, b, e, [](const Boundary& x) { return x.int_value; })));
        }
        return f.column(1).write_bool(gather<std::uint8_t>(v, b, e, [](const Boundary& x) { return std::uint8_t{x.inclusive}; }));
    });
}

Result<Array> Writer::write_regular_subblocks(std::span<const RegularSubblock> v) {
    return write_rows(*this, ArrayType::RegularSubblock, regular_subblock_schema(), v.size(), [&](std::size_t b, std::size_t e, parquet::FileWriter& f) -> Status {
        for (std::size_t c = 0; c < 9; ++c)
            VANTRIC_TRY(f.column(c).write_int32(gather<std::int32_t>(v, b, e, [c](const RegularSubblock& s) {
                // Columns 0 to 2 are the parent, 3 to 5 the lower corner and 6 to 8 the upper one,
                // so column 7 is corner_max[1].
                return bits(c < 3 ? s.parent[c] : c < 6 ? s.corner_min[c - 3] : s.corner_max[c - 6]);
            })));
        return {};
    });
}

Result<Array> Writer::write_freeform_subblocks(std::span<const FreeformSubblock> v) {
    return write_rows(*this, ArrayType::FreeformSubblock, freeform_subblock_schema(FloatType::F64), v.size(),
                      [&](std::size_t b, std::size_t e, parquet::FileWriter& f) -> Status {
        // Two loops because the column types differ: parent indices are integers, while the six
        // corner columns are doubles.
        for (std::size_t c = 0; c < 3; ++c)
            VANTRIC_TRY(f.column(c).write_int32(gather<std::int32_t>(v, b, e, [c](const FreeformSubblock& s) { return bits(s.parent[c]); })));
        for (std::size_t c = 3; c < 9; ++c)
            VANTRIC_TRY(f.column(c).write_double(gather<double>(v, b, e, [c](const FreeformSubblock& s) {
                return c < 6 ? s.corner_min[c - 3] : s.corner_max[c - 6];
            })));
        return {};
    });
}

Result<Array> Writer::write_numbers(std::span<const std::optional<double>> v, NumberType type) {
    // Refused before begin_array, so no entry is opened and the writer stays usable.
    if (type != NumberType::F32 && type != NumberType::F64) return fail("write_numbers writes F32 or F64 numbers");
    return write_rows(*this, ArrayType::Number, number_schema(type), v.size(), [&](std::size_t b, std::size_t e, parquet::FileWriter& f) -> Status {
        if (type == NumberType::F32) {
            // Absence is carried by the definition levels alone; a NaN that is present is written
            // as an ordinary value.
            auto [values, def] = gather_nullable<float>(v, b, e, [](double x) { return static_cast<float>(x); });
            return f.column(0).write_float(values, def);
        }
        auto [values, def] = gather_nullable<double>(v, b, e, [](double x) { return x; });
        return f.column(0).write_double(values, def);
    });
}

Result<Array> Writer::write_integer_numbers(std::span<const std::optional<std::int64_t>> v, NumberType type) {
    if (type == NumberType::F32 || type == NumberType::F64) return fail("write_integer_numbers writes I64, Date or DateTime numbers");
    return write_rows(*this, ArrayType::Number, number_schema(type), v.size(), [&](std::size_t b, std::size_t e, parquet::FileWriter& f) -> Status {
        // Dates use a 32-bit column, the other integer types a 64-bit one.
        if (type == NumberType::Date) {
            auto [values, def] = gather_nullable<std::int32_t>(v, b, e, [](std::int64_t x) { return static_cast<std::int32_t>(x); });
            return f.column(0).write_int32(values, def);
        }
        auto [values, def] = gather_nullable<std::int64_t>(v, b, e, [](std::int64_t x) { return x; });
        return f.column(0).write_int64(values, def);
    });
}

Result<Array> Writer::write_indices(std::span<const std::optional<std::uint32_t>> v) {
    std::optional<std::uint64_t> max;
    for (const auto& i : v)
        if (i) max = std::max<std::uint64_t>(max.value_or(0), *i);
    return write_rows(*this, ArrayType::Index, index_schema(), v.size(), [&](std::size_t b, std::size_t e, parquet::FileWriter& f) {
        auto [values, def] = gather_nullable<std::int32_t>(v, b, e, [](std::uint32_t x) { return bits(x); });
        return f.column(0).write_int32(values, def);
    }, max);
}

Result<Array> Writer::write_vectors(std::span<const std::optional<Vec3>> v, int dimensions) {
    if (dimensions != 2 && dimensions != 3) return fail("vectors have 2 or 3 dimensions, not {}", dimensions);
    return write_rows(*this, ArrayType::Vector, vector_schema(FloatType::F64, dimensions), v.size(),
                      [&](std::size_t b, std::size_t e, parquet::FileWriter& f) -> Status {
        // The null pattern is gathered again for every component, so a null vector is marked
        // absent in each of its columns.
        for (std::size_t c = 0; c < static_cast<std::size_t>(dimensions); ++c) {
            auto [values, def] = gather_nullable<double>(v, b, e, [c](const Vec3& x) { return x[c]; });
            VANTRIC_TRY(f.column(c).write_double(values, def));
        }
        return {};
    });
}

Result<Array> Writer::write_text(std::span<const std::optional<std::string>> v) {
    return write_rows(*this, ArrayType::Text, text_schema(), v.size(), [&](std::size_t b, std::size_t e, parquet::FileWriter& f) {
        auto [values, def] = gather_nullable<std::string_view>(v, b, e, [](const std::string& s) { return std::string_view(s); });
        return f.column(0).write_bytes(values, def);
    });
}

Result<Array> Writer::write_booleans(std::span<const std::optional<bool>> v) {
    return write_rows(*this, ArrayType::Boolean, boolean_schema(), v.size(), [&](std::size_t b, std::size_t e, parquet::FileWriter& f) {
        auto [values, def] = gather_nullable<std::uint8_t>(v, b, e, [](bool x) { return std::uint8_t{x}; });
        return f.column(0).write_bool(values, def);
    });
}

Result<Array> Writer::write_colors(std::span<const std::optional<Rgba8>> v) {
    return write_rows(*this, ArrayType::Color, color_schema(), v.size(), [&](std::size_t b, std::size_t e, parquet::FileWriter& f) -> Status {
        // A null colour is likewise absent in all four channels.
        for (std::size_t c = 0; c < 4; ++c) {
            auto [values, def] = gather_nullable<std::int32_t>(v, b, e, [c](const Rgba8& x) { return std::int32_t{x[c]}; });
            VANTRIC_TRY(f.column(c).write_int32(values, def));
        }
        return {};
    });
}

// Adds the image in one call, so there is no ArrayWriter and array_open is never set.
Result<Array> Writer::write_image(std::span<const std::uint8_t> bytes) {
    State& w = *state_;
    VANTRIC_TRY(w.usable());
    static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static constexpr std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF};
    const char* extension = nullptr;
    // The length is tested first because std::equal would otherwise read past the end of a short
    // or empty span.
    if (bytes.size() >= 8 && std::equal(png, png + 8, bytes.begin())) extension = "png";
    else if (bytes.size() >= 3 && std::equal(jpeg, jpeg + 3, bytes.begin())) extension = "jpg";
    if (!extension) return fail("image is not in PNG or JPEG encoding");
    // The number is taken only after the encoding was recognised, so refused bytes use up none.
    // The item count is 0 because an image has no rows.
    Array array{fmt::format("{}.{}", ++w.counter, extension), 0};
    VANTRIC_TRY(w.guard(w.zip->add_entry(array.filename, bytes)));
    w.members.insert(array.filename);
    if (w.options.work_done) w.options.work_done(bytes.size());
    return array;
}

namespace {

// Index arrays written here must stay below the counts the project says they index.
void check_written_indices(const std::vector<Element>& elements, const std::map<std::string, std::uint64_t, std::less<>>& max_index,
                           Problems& problems) {
    auto check = [&](const char* where, const Array& indices, std::uint64_t count, const std::string& inside) {
        const auto it = max_index.find(indices.filename);
        // Valid indices run from 0 to count - 1. With 4 vertices a largest index of 3 passes,
        // while 4 is reported as exceeding the maximum index 3; with a count of 0 any recorded
        // index is an error.
        if (it == max_index.end() || it->second < count) return;
        problems.items.push_back({Severity::Error, where,
                                  fmt::format("array contains invalid data: index value {} exceeds the maximum index {}", it->second,
                                              count == 0 ? std::string("(none)") : std::to_string(count - 1)),
                                  inside});
    };
    for (const Element& e : elements) {
        if (const auto* l = std::get_if<LineSet>(&e.geometry)) check("LineSet::segments", l->segments, l->vertices.item_count, e.name);
        if (const auto* s = std::get_if<Surface>(&e.geometry)) check("Surface::triangles", s->triangles, s->vertices.item_count, e.name);
        // Composites are followed to any depth, and the attributes of the composite itself are
        // still checked below.
        if (const auto* c = std::get_if<Composite>(&e.geometry)) check_written_indices(c->elements, max_index, problems);
        for (const Attribute& a : e.attributes)
            if (const auto* cat = std::get_if<CategoryData>(&a.data)) check("AttributeData::Category::values", cat->values, cat->names.item_count, a.name);
    }
}

}  // namespace

// Runs validation, then compression, then the size limit, and only then touches the archive.
// Failing any of these marks the writer as failed, so a corrected project needs a new archive.
Result<Problems> Writer::finish(const Project& project) {
    State& w = *state_;
    VANTRIC_TRY(w.usable());
    Problems problems = validate_project(project, [&](std::string_view name) { return w.members.contains(name); }, 1000);
    // Adds its errors to the same list, past the limit given above, and must run before has_errors
    // decides.
    check_written_indices(project.elements, w.max_index, problems);
    if (problems.has_errors()) {
        w.failed = true;
        return fail("{}", problems.text());
    }
    const auto text = VANTRIC_TRY(w.guard(write_index_json(project)));
    const auto index = VANTRIC_TRY(w.guard(compress_index(text, w.options.compression_level)));
    if (w.options.index_limit) {
        // The limit depends on the compressed size but applies to the JSON text, so compression
        // has to come first. If the callback returns 1,000,000, a text of exactly that size passes
        // and one byte more is refused.
        const std::uint64_t limit = w.options.index_limit(index.size());
        if (text.size() > limit) {
            w.failed = true;
            return fail("the project index holds {} bytes of JSON, more than the {} bytes a reader of this archive accepts",
                        text.size(), limit);
        }
    }
    VANTRIC_TRY(w.guard(w.zip->add_entry("index.json.gz", index)));
    VANTRIC_TRY(w.guard(w.zip->finish(archive_comment)));
    // Set only once the zip is complete; from here on usable refuses every call.
    w.finished = true;
    return problems;
}

}  // namespace vantric::platform::omf
