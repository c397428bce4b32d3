// OMF 2 archive writer onto an open file.
//
// Each array becomes a stored zip member "N.parquet" (N counts members from 1, images included) written as it
// is produced: `begin_array` hands out the Parquet column writers of one array, fed batch by batch, and
// `ArrayWriter::finish` returns the `Array` record for the index. Typed writers cover every array schema for
// callers that hold their data whole. Images are stored as "N.png" or "N.jpg" by their leading bytes.
// `finish` validates the project (including that index arrays written here stay below their counts), writes
// `index.json.gz` last, then the central directory and the comment "Open Mining Format 2.0". Until `finish`
// succeeds the file is an incomplete archive that the caller discards.
//
//     auto writer = Writer::open(fd, {});
//     Array vertices = *writer->write_vertices(points);
//     ... build the Project with the returned records ...
//     auto warnings = writer->finish(project);
//
// One array at a time; one thread at a time. After an error the writer refuses further calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/omf/arrays.h"
#include "platform/omf/model.h"
#include "platform/omf/validation.h"
#include "platform/parquet/file_writer.h"

namespace vantric::platform::omf {

struct WriterOptions {
    parquet::Compression compression = parquet::Compression::Gzip;  // GZIP or UNCOMPRESSED keep files readable everywhere
    int compression_level = 6;                                       // Parquet pages and the index
    bool data_page_v2 = true;
    std::optional<std::string> created_by;                           // Parquet "created_by", e.g. "app version 1.0.0"
    // The largest index text (decompressed JSON bytes) a reader of the archive accepts, given the stored size
    // of `index.json.gz`; `finish` refuses an index above it, so that no archive is completed that its reader
    // would refuse. None: no limit.
    std::function<std::uint64_t(std::uint64_t stored_index_bytes)> index_limit;
    // Told of the work done as it reaches the file, for a progress display: the value bytes of each row group
    // of an array as it is written out (8 for a text value), `member_work` for each member completed, and
    // the bytes of each image. None: nothing is told.
    std::function<void(std::uint64_t units)> work_done;
};

// The work a completed member counts for in `WriterOptions::work_done`, beside its values.
inline constexpr std::uint64_t member_work = 4096;

class Writer;

// One array being written: feed its columns, then finish.
class ArrayWriter {
public:
    ArrayWriter(ArrayWriter&&) noexcept;
    ArrayWriter& operator=(ArrayWriter&&) noexcept;
    ~ArrayWriter();

    parquet::FileWriter& parquet();
    // Records the largest index the array holds (segments, triangles, category indices), checked at finish
    // against the count the index refers to.
    void note_max_index(std::uint64_t index);
    // Completes the Parquet file and the member; the row count is what the columns received.
    [[nodiscard]] Result<Array> finish();

private:
    friend class Writer;
    struct State;
    explicit ArrayWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

class Writer {
public:
    // The descriptor is borrowed: open for writing, seekable, empty; it stays open.
    [[nodiscard]] static Result<Writer> open(int fd, WriterOptions options = {});
    Writer(Writer&&) noexcept;
    Writer& operator=(Writer&&) noexcept;
    ~Writer();

    // `schema` must be one the array type accepts (see arrays.h).
    [[nodiscard]] Result<ArrayWriter> begin_array(ArrayType type, parquet::SchemaNode schema);

    [[nodiscard]] Result<Array> write_vertices(std::span<const Vec3> vertices);
    [[nodiscard]] Result<Array> write_vertices_f32(std::span<const std::array<float, 3>> vertices);
    [[nodiscard]] Result<Array> write_scalars(std::span<const double> values);
    [[nodiscard]] Result<Array> write_segments(std::span<const std::array<std::uint32_t, 2>> segments);
    [[nodiscard]] Result<Array> write_triangles(std::span<const std::array<std::uint32_t, 3>> triangles);
    [[nodiscard]] Result<Array> write_names(std::span<const std::string> names);
    [[nodiscard]] Result<Array> write_gradient(std::span<const Rgba8> colors);
    [[nodiscard]] Result<Array> write_texcoords(std::span<const std::array<double, 2>> texcoords);
    // Values of F32/F64 boundaries come from `Boundary::value`, the others from `int_value`.
    [[nodiscard]] Result<Array> write_boundaries(NumberType type, std::span<const Boundary> boundaries);
    [[nodiscard]] Result<Array> write_regular_subblocks(std::span<const RegularSubblock> subblocks);
    [[nodiscard]] Result<Array> write_freeform_subblocks(std::span<const FreeformSubblock> subblocks);
    [[nodiscard]] Result<Array> write_numbers(std::span<const std::optional<double>> values, NumberType type = NumberType::F64);
    // I64, Date (days) and DateTime (microseconds) numbers.
    [[nodiscard]] Result<Array> write_integer_numbers(std::span<const std::optional<std::int64_t>> values, NumberType type = NumberType::I64);
    [[nodiscard]] Result<Array> write_indices(std::span<const std::optional<std::uint32_t>> indices);
    [[nodiscard]] Result<Array> write_vectors(std::span<const std::optional<Vec3>> values, int dimensions = 3);
    [[nodiscard]] Result<Array> write_text(std::span<const std::optional<std::string>> values);
    [[nodiscard]] Result<Array> write_booleans(std::span<const std::optional<bool>> values);
    [[nodiscard]] Result<Array> write_colors(std::span<const std::optional<Rgba8>> values);
    // PNG or JPEG bytes, recognised by their leading bytes; anything else is refused.
    [[nodiscard]] Result<Array> write_image(std::span<const std::uint8_t> bytes);

    // Validates, writes the index and completes the archive; returns the warnings. Validation errors fail
    // with the problem list's text and leave the archive incomplete.
    [[nodiscard]] Result<Problems> finish(const Project& project);

private:
    friend class ArrayWriter;
    struct State;
    explicit Writer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vantric::platform::omf
