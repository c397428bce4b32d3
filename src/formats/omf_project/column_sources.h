// Every array of a project file is written through one mechanism: a column source reads the program's data
// in place and yields its rows batch by batch (at most 1,048,576 rows a batch), and `finish_omf_array`
// streams them into a new Parquet member of the archive and returns the array record the index refers to.
// Memory for writing an array is bounded by one batch per column, whatever its length.
//
//     VertexSource source(mesh.vertices());
//     omf::Array vertices = VANTRIC_TRY(finish_omf_array(writer, omf::ArrayType::Vertex, vertex_schema, source));
//
// The shared array writers below cover the arrays several element writers need. Sources borrow their data:
// it must outlive the call. Runs on the save job's thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "model/block_model/color_transfer_function.h"
#include "model/design_object.h"
#include "model/point_cloud/point_cloud_model.h"
#include "model/vector_math.h"
#include "platform/omf/arrays.h"
#include "platform/omf/model.h"
#include "platform/omf/writer.h"

namespace vantric::formats::omf_project {

namespace omf = platform::omf;

inline constexpr std::uint64_t column_batch_rows = 1'048'576;


class ColumnSource {
public:
    virtual ~ColumnSource() = default;
    // Empties the source's buffers, then takes up to `max_rows` further rows; 0 once the data are exhausted.
    virtual std::uint64_t fill_batch(std::uint64_t max_rows) = 0;
    // Writes the rows of the last batch to the array's columns, in schema order.
    [[nodiscard]] virtual Status write_batch(platform::parquet::FileWriter& file) = 0;
    // The largest index written so far, for arrays of indices (segments, triangles, category indices).
    virtual std::optional<std::uint64_t> max_index() const { return std::nullopt; }
};

// Starts a member, pulls every batch of the source into it and completes it.
[[nodiscard]] Result<omf::Array> finish_omf_array(omf::Writer& writer, omf::ArrayType type,
                                                  platform::parquet::SchemaNode schema, ColumnSource& source);

// Shared array writers.
[[nodiscard]] Result<omf::Array> write_omf_vertex_array(omf::Writer& writer, std::span<const model::Vec3> points);
[[nodiscard]] Result<omf::Array> write_omf_vertex_array(omf::Writer& writer,
                                                        std::span<const model::point_cloud::PointXyz> points);
[[nodiscard]] Result<omf::Array> write_omf_vertex_array(omf::Writer& writer, std::span<const model::PolyVertex> vertices);
[[nodiscard]] Result<omf::Array> write_omf_single_vertex_array(omf::Writer& writer, const model::Vec3& point);
[[nodiscard]] Result<omf::Array> write_omf_segment_array(omf::Writer& writer,
                                                         std::span<const std::array<std::uint32_t, 2>> pairs);
[[nodiscard]] Result<omf::Array> write_omf_triangle_array(omf::Writer& writer,
                                                          std::span<const std::array<std::uint32_t, 3>> triangles);
[[nodiscard]] Result<omf::Array> write_omf_texcoord_array(omf::Writer& writer,
                                                          std::span<const std::array<double, 2>> coordinates);
// One row per text, in order; the texts are borrowed, not copied.
[[nodiscard]] Result<omf::Array> write_omf_name_array(omf::Writer& writer, std::span<const std::string> texts);
// One name per code: the map's name, or the code's decimal digits when it has none.
[[nodiscard]] Result<omf::Array> write_omf_category_name_array(omf::Writer& writer, std::span<const std::uint32_t> codes,
                                                               const std::map<std::uint32_t, std::string>& names);
[[nodiscard]] Result<omf::Array> write_omf_boundary_array(omf::Writer& writer,
                                                          std::span<const model::block_model::ColorBoundary> boundaries);
// Linear colours converted to 8-bit sRGB as they are written.
[[nodiscard]] Result<omf::Array> write_omf_gradient_array(omf::Writer& writer,
                                                          std::span<const model::block_model::Rgba> colors);
// Packed 8-bit colours (red in the lowest byte), each row present.
[[nodiscard]] Result<omf::Array> write_omf_color_array(omf::Writer& writer, std::span<const std::uint32_t> packed);
// 64-bit float scalars (tensor grid cell sizes), every row present.
[[nodiscard]] Result<omf::Array> write_omf_scalar_array(omf::Writer& writer, std::span<const double> values);
// 64-bit float numbers; a value that is not finite is written as null.
[[nodiscard]] Result<omf::Array> write_omf_number_array(omf::Writer& writer, std::span<const double> values);
// 64-bit integer numbers, every row present.
[[nodiscard]] Result<omf::Array> write_omf_integer_number_array(omf::Writer& writer, std::span<const std::int64_t> values);
// Category indices; an absent row is written as null.
[[nodiscard]] Result<omf::Array> write_omf_index_array(omf::Writer& writer,
                                                       std::span<const std::optional<std::uint32_t>> indices);
// The same text on every one of `rows` rows.
[[nodiscard]] Result<omf::Array> write_omf_repeated_text_array(omf::Writer& writer, std::string_view text,
                                                               std::uint64_t rows);

}  // namespace vantric::formats::omf_project
