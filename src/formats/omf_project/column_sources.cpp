/*
 * Streams lists of vertices, index tuples, colours, numbers and texts into Parquet columns, one
 * batch at a time. A typical writer sets up its buffers, then hands a schema, a span and a
 * gathering lambda to write_span, which wraps them in a SpanSource. finish_omf_array drives the
 * source: fill_batch picks the next window and write_batch gathers and writes it, until a window
 * comes back empty. Parquet stores by column while the program holds rows, so a window may be
 * walked once per column. Index writers also note the largest index, which is passed on before the
 * array is finished.
 */
#include "formats/omf_project/column_sources.h"

#include <algorithm>
#include <cmath>

#include "formats/omf_project/metadata_writing.h"

namespace vantric::formats::omf_project {

namespace parquet = platform::parquet;

namespace {

// A source over a list held whole: each batch is a window of the list, handed to `write` with the file.
// `write` gathers the window into its column buffers (kept between batches) and writes them.
template <typename Row, typename Write>
class SpanSource final : public ColumnSource {
public:
    SpanSource(std::span<const Row> rows, Write write) : rows_(rows), write_(std::move(write)) {}

    // Moves the window on without touching the data. With 2,500,000 rows and batches of 1,048,576
    // the calls return 1,048,576, 1,048,576, 402,848 and then 0, because the cursor stops at the
    // end of the list.
    std::uint64_t fill_batch(std::uint64_t max_rows) override {
        begin_ = cursor_;
        cursor_ = std::min<std::uint64_t>(rows_.size(), cursor_ + max_rows);
        return cursor_ - begin_;
    }
    // Needs a fill_batch before it, which sets the window from begin_ up to but not including
    // cursor_. max_index_ goes in by reference so that the largest value builds up over all
    // batches.
    Status write_batch(parquet::FileWriter& file) override {
        return write_(rows_.subspan(begin_, cursor_ - begin_), file, max_index_);
    }
    std::optional<std::uint64_t> max_index() const override { return max_index_; }

private:
    // Borrowed, so the list must stay alive and unchanged until the last batch is written.
    std::span<const Row> rows_;
    Write write_;
    std::uint64_t cursor_ = 0, begin_ = 0;
    // Stays empty unless `write` notes an index, so arrays without indices report none.
    std::optional<std::uint64_t> max_index_;
};

// Ties a span and its lambda together for one array. The lambdas capture their caller's buffers by
// reference; that holds because the whole array is written before this returns and those buffers
// go out of scope.
template <typename Row, typename Write>
Result<omf::Array> write_span(omf::Writer& writer, omf::ArrayType type, parquet::SchemaNode schema,
                              std::span<const Row> rows, Write write) {
    SpanSource<Row, Write> source(rows, std::move(write));
    return finish_omf_array(writer, type, std::move(schema), source);
}

// Column buffers sized for one batch of a list of `rows` rows (never more than a batch).
template <typename T>
std::vector<T> batch_buffer(std::size_t rows) {
    // Only capacity is set aside and the size stays 0, so callers can push_back or assign. A list
    // of 10 rows reserves 10 entries, one of 3,000,000 reserves 1,048,576.
    std::vector<T> buffer;
    buffer.reserve(std::min<std::size_t>(rows, column_batch_rows));
    return buffer;
}

// Carries an unsigned index in a signed 32-bit column with its bit pattern unchanged: 7 stays 7,
// while 4,294,967,295 is handed over as -1.
std::int32_t bits(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// An empty maximum counts as 0 in the comparison but is set afterwards, so a noted 0 (largest
// index 0) stays distinct from no index at all.
void note(std::optional<std::uint64_t>& max, std::uint64_t value) { max = std::max(max.value_or(0), value); }

// Shared by the vertex overloads, which differ only in how `axis` reads coordinate 0, 1 or 2 of
// their point type. Values are widened to double by the buffer where the point holds something
// narrower.
template <typename Point, typename Axis>
Result<omf::Array> write_points(omf::Writer& writer, std::span<const Point> points, Axis axis) {
    auto buffer = batch_buffer<double>(points.size());
    return write_span(writer, omf::ArrayType::Vertex, omf::vertex_schema(omf::FloatType::F64), points,
                      [&](std::span<const Point> batch, parquet::FileWriter& file, auto&) -> Status {
                          for (int a = 0; a < 3; ++a) {
                              // One buffer serves the three axes in turn, so it has to be emptied
                              // before each; otherwise y would be written behind the x values.
                              buffer.clear();
                              for (const Point& p : batch) buffer.push_back(axis(p, a));
                              VANTRIC_TRY(file.column(static_cast<std::size_t>(a)).write_double(buffer));
                          }
                          return {};
                      });
}

// Splits rows of N indices into N columns. The triangles {0,1,2} and {2,1,5} become the columns
// 0,2 then 1,1 then 2,5; the largest values noted are 2, 1 and 5, which leaves 5 as the array's
// maximum.
template <std::size_t N>
Result<omf::Array> write_index_tuples(omf::Writer& writer, omf::ArrayType type, parquet::SchemaNode schema,
                                      std::span<const std::array<std::uint32_t, N>> rows) {
    auto buffer = batch_buffer<std::int32_t>(rows.size());
    return write_span(writer, type, std::move(schema), rows,
                      [&](std::span<const std::array<std::uint32_t, N>> batch, parquet::FileWriter& file,
                          std::optional<std::uint64_t>& max) -> Status {
                          for (std::size_t c = 0; c < N; ++c) {
                              buffer.clear();
                              // Kept as a plain local and noted once per column, which spares the
                              // optional an update on every value.
                              std::uint32_t largest = 0;
                              for (const auto& row : batch) {
                                  buffer.push_back(bits(row[c]));
                                  largest = std::max(largest, row[c]);
                              }
                              // With no rows `largest` is just its starting 0, which must not be
                              // recorded as an index that occurs.
                              if (!batch.empty()) note(max, largest);
                              VANTRIC_TRY(file.column(c).write_int32(buffer));
                          }
                          return {};
                      });
}

}  // namespace

Result<omf::Array> finish_omf_array(omf::Writer& writer, omf::ArrayType type, parquet::SchemaNode schema,
                                    ColumnSource& source) {
    // The schema is moved into the new array, whose columns the source must then fill in the same
    // order. An error in any batch leaves through the macro, before finish is reached.
    omf::ArrayWriter array = VANTRIC_TRY(writer.begin_array(type, std::move(schema)));
    while (source.fill_batch(column_batch_rows) > 0) VANTRIC_TRY(source.write_batch(array.parquet()));
    // Asked only after the last batch, since the source's maximum is not final earlier. For an
    // empty list the loop body never runs, no index is noted, and the array is finished with no
    // rows.
    if (auto max = source.max_index()) array.note_max_index(*max);
    return array.finish();
}

Result<omf::Array> write_omf_vertex_array(omf::Writer& writer, std::span<const model::Vec3> points) {
    return write_points(writer, points, [](const model::Vec3& p, int a) { return a == 0 ? p.x : a == 1 ? p.y : p.z; });
}

Result<omf::Array> write_omf_vertex_array(omf::Writer& writer, std::span<const model::point_cloud::PointXyz> points) {
    return write_points(writer, points,
                        [](const model::point_cloud::PointXyz& p, int a) { return a == 0 ? p.x : a == 1 ? p.y : p.z; });
}

// Takes just the position of each vertex. The bulge has no place in a vertex array, so a caller
// that needs it has to store it separately.
Result<omf::Array> write_omf_vertex_array(omf::Writer& writer, std::span<const model::PolyVertex> vertices) {
    return write_points(writer, vertices,
                        [](const model::PolyVertex& v, int a) { return a == 0 ? v.pos.x : a == 1 ? v.pos.y : v.pos.z; });
}

// Views the one point as a list of length 1, without a copy. The reference must stay valid for the
// length of the call, which it does even for a temporary argument.
Result<omf::Array> write_omf_single_vertex_array(omf::Writer& writer, const model::Vec3& point) {
    return write_omf_vertex_array(writer, std::span<const model::Vec3>(&point, 1));
}

// Pairs are written as given, without a check against a vertex count; the noted maximum is what
// tells how many vertices they need.
Result<omf::Array> write_omf_segment_array(omf::Writer& writer, std::span<const std::array<std::uint32_t, 2>> pairs) {
    return write_index_tuples<2>(writer, omf::ArrayType::Segment, omf::segment_schema(), pairs);
}

Result<omf::Array> write_omf_triangle_array(omf::Writer& writer, std::span<const std::array<std::uint32_t, 3>> triangles) {
    return write_index_tuples<3>(writer, omf::ArrayType::Triangle, omf::triangle_schema(), triangles);
}

Result<omf::Array> write_omf_texcoord_array(omf::Writer& writer, std::span<const std::array<double, 2>> coordinates) {
    auto buffer = batch_buffer<double>(coordinates.size());
    return write_span(writer, omf::ArrayType::Texcoord, omf::texcoord_schema(omf::FloatType::F64), coordinates,
                      [&](std::span<const std::array<double, 2>> batch, parquet::FileWriter& file, auto&) -> Status {
                          // Column 0 takes the first number of each pair and column 1 the second,
                          // in the order of the input and without flipping either.
                          for (std::size_t c = 0; c < 2; ++c) {
                              buffer.clear();
                              for (const auto& uv : batch) buffer.push_back(uv[c]);
                              VANTRIC_TRY(file.column(c).write_double(buffer));
                          }
                          return {};
                      });
}

Result<omf::Array> write_omf_name_array(omf::Writer& writer, std::span<const std::string> texts) {
    auto buffer = batch_buffer<std::string_view>(texts.size());
    return write_span(writer, omf::ArrayType::Name, omf::name_schema(), texts,
                      [&](std::span<const std::string> batch, parquet::FileWriter& file, auto&) -> Status {
                          // Builds views onto the caller's strings, so no characters are copied.
                          // The views are replaced with each batch, and assign reuses the capacity
                          // reserved above.
                          buffer.assign(batch.begin(), batch.end());
                          return file.column(0).write_bytes(buffer);
                      });
}

// Row i names codes[i], so the order of `codes` must match the indices that refer to this array.
// With codes 7 and 12 and a map that holds only 7 as "Ore", the rows are "Ore" and "12".
Result<omf::Array> write_omf_category_name_array(omf::Writer& writer, std::span<const std::uint32_t> codes,
                                                 const std::map<std::uint32_t, std::string>& names) {
    auto buffer = batch_buffer<std::string_view>(codes.size());
    std::vector<std::string> digits;  // the texts of codes without a name, alive until their batch is written
    return write_span(writer, omf::ArrayType::Name, omf::name_schema(), codes,
                      [&](std::span<const std::uint32_t> batch, parquet::FileWriter& file, auto&) -> Status {
                          buffer.clear();
                          digits.clear();
                          // Needed for correctness, not just speed: the buffer holds views into
                          // these strings, and short strings keep their characters inside the
                          // object. A reallocation during the loop would move them and leave
                          // earlier views dangling. At most one text per row is added, so this
                          // capacity is enough.
                          digits.reserve(batch.size());
                          for (std::uint32_t code : batch) {
                              if (auto it = names.find(code); it != names.end()) {
                                  buffer.push_back(it->second);
                              } else {
                                  digits.push_back(std::to_string(code));
                                  buffer.push_back(digits.back());
                              }
                          }
                          return file.column(0).write_bytes(buffer);
                      });
}

Result<omf::Array> write_omf_boundary_array(omf::Writer& writer,
                                            std::span<const model::block_model::ColorBoundary> boundaries) {
    auto values = batch_buffer<double>(boundaries.size());
    // Bytes rather than std::vector<bool>, which packs its elements and has no contiguous array to
    // pass on.
    auto flags = batch_buffer<std::uint8_t>(boundaries.size());
    return write_span(writer, omf::ArrayType::Boundary, omf::boundary_schema(omf::NumberType::F64), boundaries,
                      [&](std::span<const model::block_model::ColorBoundary> batch, parquet::FileWriter& file,
                          auto&) -> Status {
                          values.clear();
                          flags.clear();
                          // Both columns are gathered in one pass, so value and flag of a boundary
                          // keep the same row number.
                          for (const auto& b : batch) {
                              values.push_back(b.value);
                              flags.push_back(b.less_equal ? 1 : 0);
                          }
                          VANTRIC_TRY(file.column(0).write_double(values));
                          return file.column(1).write_bool(flags);
                      });
}

Result<omf::Array> write_omf_gradient_array(omf::Writer& writer, std::span<const model::block_model::Rgba> colors) {
    auto buffer = batch_buffer<std::int32_t>(colors.size());
    // Holds the converted colours of the batch, so that each colour is converted once and not
    // again for each of the four channel columns.
    std::vector<omf::Rgba8> bytes;
    return write_span(writer, omf::ArrayType::Gradient, omf::gradient_schema(), colors,
                      [&](std::span<const model::block_model::Rgba> batch, parquet::FileWriter& file, auto&) -> Status {
                          bytes.clear();
                          for (const auto& c : batch) bytes.push_back(linear_rgba_to_srgb8(c));
                          for (std::size_t c = 0; c < 4; ++c) {
                              buffer.clear();
                              for (const auto& b : bytes) buffer.push_back(b[c]);
                              VANTRIC_TRY(file.column(c).write_int32(buffer));
                          }
                          return {};
                      });
}

Result<omf::Array> write_omf_color_array(omf::Writer& writer, std::span<const std::uint32_t> packed) {
    auto buffer = batch_buffer<std::int32_t>(packed.size());
    auto present = batch_buffer<std::int16_t>(packed.size());
    return write_span(writer, omf::ArrayType::Color, omf::color_schema(), packed,
                      [&](std::span<const std::uint32_t> batch, parquet::FileWriter& file, auto&) -> Status {
                          // The colour columns are written with a presence entry per row, 1 for
                          // present. The same entries serve all four channels, as a colour is here
                          // as a whole.
                          present.assign(batch.size(), 1);
                          for (std::size_t c = 0; c < 4; ++c) {
                              buffer.clear();
                              // Shifts channel c down to the lowest byte and masks off the rest.
                              // For 0x80FF4020 the four columns receive 32, 64, 255 and 128.
                              for (std::uint32_t rgba : batch) buffer.push_back(static_cast<std::int32_t>((rgba >> (8 * c)) & 0xFF));
                              VANTRIC_TRY(file.column(c).write_int32(buffer, present));
                          }
                          return {};
                      });
}

// The values already lie in memory as one column of doubles, so each window is written directly
// and no buffer is needed. Values that are not finite pass through unchanged.
Result<omf::Array> write_omf_scalar_array(omf::Writer& writer, std::span<const double> values) {
    return write_span(writer, omf::ArrayType::Scalar, omf::scalar_schema(omf::FloatType::F64), values,
                      [](std::span<const double> batch, parquet::FileWriter& file, auto&) -> Status {
                          return file.column(0).write_double(batch);
                      });
}

// Presence has one entry per row while the values hold only the rows present. The input 1.5, NaN,
// 2.0 gives presence 1, 0, 1 and the values 1.5, 2.0.
Result<omf::Array> write_omf_number_array(omf::Writer& writer, std::span<const double> values) {
    auto buffer = batch_buffer<double>(values.size());
    auto present = batch_buffer<std::int16_t>(values.size());
    return write_span(writer, omf::ArrayType::Number, omf::number_schema(omf::NumberType::F64), values,
                      [&](std::span<const double> batch, parquet::FileWriter& file, auto&) -> Status {
                          buffer.clear();
                          present.clear();
                          for (double v : batch) {
                              const bool finite = std::isfinite(v);
                              present.push_back(finite ? 1 : 0);
                              if (finite) buffer.push_back(v);
                          }
                          // Every value present: the list itself is the column, without a copy.
                          if (buffer.size() == batch.size()) return file.column(0).write_double(batch, present);
                          return file.column(0).write_double(buffer, present);
                      });
}

// Integers have no counterpart to NaN, so presence is 1 throughout and the window itself serves as
// the column.
Result<omf::Array> write_omf_integer_number_array(omf::Writer& writer, std::span<const std::int64_t> values) {
    auto present = batch_buffer<std::int16_t>(values.size());
    return write_span(writer, omf::ArrayType::Number, omf::number_schema(omf::NumberType::I64), values,
                      [&](std::span<const std::int64_t> batch, parquet::FileWriter& file, auto&) -> Status {
                          present.assign(batch.size(), 1);
                          return file.column(0).write_int64(batch, present);
                      });
}

// The rows 3, absent, 7 give presence 1, 0, 1, the values 3, 7 and a maximum of 7. When every row
// is absent no maximum is noted.
Result<omf::Array> write_omf_index_array(omf::Writer& writer, std::span<const std::optional<std::uint32_t>> indices) {
    auto buffer = batch_buffer<std::int32_t>(indices.size());
    auto present = batch_buffer<std::int16_t>(indices.size());
    return write_span(writer, omf::ArrayType::Index, omf::index_schema(), indices,
                      [&](std::span<const std::optional<std::uint32_t>> batch, parquet::FileWriter& file,
                          std::optional<std::uint64_t>& max) -> Status {
                          buffer.clear();
                          present.clear();
                          for (const auto& i : batch) {
                              present.push_back(i ? 1 : 0);
                              // An absent row has its presence entry already and must add no
                              // value, or the later values would slip onto the wrong rows.
                              if (!i) continue;
                              buffer.push_back(bits(*i));
                              note(max, *i);
                          }
                          return file.column(0).write_int32(buffer, present);
                      });
}

Result<omf::Array> write_omf_repeated_text_array(omf::Writer& writer, std::string_view text, std::uint64_t rows) {
    // A source of `rows` identical rows: one window of views, filled once.
    class Repeated final : public ColumnSource {
    public:
        Repeated(std::string_view text, std::uint64_t rows) : text_(text), rows_(rows) {}
        std::uint64_t fill_batch(std::uint64_t max_rows) override {
            // Takes at most what is left, so done_ never passes rows_ and the unsigned subtraction
            // cannot wrap.
            batch_ = std::min(rows_ - done_, max_rows);
            done_ += batch_;
            return batch_;
        }
        Status write_batch(parquet::FileWriter& file) override {
            // Every view points at the same text, so memory grows with the batch but not with the
            // text's length. Assigning again also shortens the list for a smaller last batch.
            views_.assign(batch_, text_);
            present_.assign(batch_, 1);
            return file.column(0).write_bytes(views_, present_);
        }

    private:
        std::string_view text_;
        std::uint64_t rows_, done_ = 0, batch_ = 0;
        std::vector<std::string_view> views_;
        std::vector<std::int16_t> present_;
    } source(text, rows);
    return finish_omf_array(writer, omf::ArrayType::Text, omf::text_schema(), source);
}

}  // namespace vantric::formats::omf_project
