// OMF 2 archive reader over a file held in memory.
//
// Opens the zip container (every member must be stored, `index.json.gz` must exist, the comment must name the
// format), reports the declared format version, reads and validates the project index under size limits, and
// reads each kind of array into plain values, checking its schema, its row count against the index and the
// content rules of its type (indices below their counts, positive sizes, sub-blocks inside their parents).
// Images are handed out as raw bytes without a copy. Array files are read straight into the result, sized
// once for the declared rows: nothing is held twice, and nothing grows by copies.
//
//     auto reader = Reader::open(bytes);               // SharedBytes: a shared vector or a mapped file
//     check_format_version(reader->version());
//     auto project = reader->read_project();           // project + warnings, or the validation errors
//     auto points = reader->read_vertices(surface.vertices);
//
// Errors name the array's member. A Reader is immutable after open except for its limits; one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/shared_bytes.h"
#include "platform/omf/arrays.h"
#include "platform/omf/format_version.h"
#include "platform/omf/model.h"
#include "platform/omf/validation.h"

namespace vantric::platform::omf {

struct ReaderLimits {
    std::uint64_t json_bytes = 1u << 20;        // decompressed index
    std::uint64_t image_bytes = 16ull << 30;    // one image member
    std::uint32_t image_dimension = 0;          // largest image width or height for decoders; 0 = no limit
    std::size_t validation_problems = 100;      // problems listed; the rest are counted
};

struct ProjectRead {
    Project project;
    Problems warnings;  // validation problems that are not errors
};

struct VectorValues {
    int dimensions = 3;  // 2-D vectors come with z = 0
    std::vector<std::optional<Vec3>> values;
};

struct BoundaryValues {
    NumberType type = NumberType::F64;
    std::vector<Boundary> values;
};

class Reader {
public:
    // Opens the archive; the buffer is shared and must not change.
    [[nodiscard]] static Result<Reader> open(SharedBytes bytes);
    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;
    ~Reader();

    const FormatVersion& version() const;
    void set_limits(const ReaderLimits& limits);
    const ReaderLimits& limits() const;
    bool has_member(std::string_view name) const;
    // The stored (compressed) size of `index.json.gz`, for limits that scale with it.
    std::uint64_t index_stored_size() const;

    // Reads `index.json.gz` and validates it against the archive's members. Validation errors fail with the
    // problem list's text.
    [[nodiscard]] Result<ProjectRead> read_project() const;

    [[nodiscard]] Result<std::vector<Vec3>> read_vertices(const Array& array) const;
    // The same into the caller's storage: `rows_of_xyz(n)` is asked once, for the n rows, and returns room for
    // 3·n doubles (x, y, z of each row in turn), which the reader fills, decoding in parallel. It is asked
    // once the declared rows are known to be held: at once when the member's bytes could hold them, after a
    // decoding that keeps nothing otherwise, so that a count the pages do not hold is never given room.
    [[nodiscard]] Status read_vertices_into(const Array& array, const std::function<double*(std::size_t rows)>& rows_of_xyz) const;
    // Scalars widened to f64; with `positive_sizes` every value must be above zero (tensor cell sizes).
    [[nodiscard]] Result<std::vector<double>> read_scalars(const Array& array, bool positive_sizes = false) const;
    // Indices are checked to lie below `vertex_count`.
    [[nodiscard]] Result<std::vector<std::array<std::uint32_t, 2>>> read_segments(const Array& array, std::uint64_t vertex_count) const;
    [[nodiscard]] Result<std::vector<std::array<std::uint32_t, 3>>> read_triangles(const Array& array, std::uint64_t vertex_count) const;
    [[nodiscard]] Result<std::vector<std::string>> read_names(const Array& array) const;
    [[nodiscard]] Result<std::vector<Rgba8>> read_gradient(const Array& array) const;
    [[nodiscard]] Result<std::vector<std::array<double, 2>>> read_texcoords(const Array& array) const;
    [[nodiscard]] Result<BoundaryValues> read_boundaries(const Array& array) const;
    [[nodiscard]] Result<std::vector<RegularSubblock>> read_regular_subblocks(const Array& array, const std::array<std::uint32_t, 3>& parents,
                                                                              const RegularSubblocks& definition) const;
    [[nodiscard]] Result<std::vector<FreeformSubblock>> read_freeform_subblocks(const Array& array,
                                                                                const std::array<std::uint32_t, 3>& parents) const;
    // The stored type of a Number array (schema only; no values are read).
    [[nodiscard]] Result<NumberType> read_number_type(const Array& array) const;
    // Numbers as f64: f32 widened, dates as days, date-times as seconds with fraction. 64-bit integers are
    // refused ("can't cast from 64-bit integer to 64-bit float without losing data").
    [[nodiscard]] Result<std::vector<std::optional<double>>> read_numbers_f64(const Array& array) const;
    // Numbers of any stored type as f64 in one reading of the member, straight into the caller's storage:
    // `rows_of(n)` is asked once, for the n rows, and returns room for n doubles, which the reader fills in
    // row order (f32 widened, 64-bit integers rounded to the nearest double, dates as days, date-times as
    // seconds with fraction); a null gets NaN, and `present`, when given, one byte per row: 1 for a value, 0
    // for a null. It is asked as `read_vertices_into` asks for its room.
    [[nodiscard]] Status read_numbers_as_f64_into(const Array& array, const std::function<double*(std::size_t rows)>& rows_of,
                                                  std::vector<std::uint8_t>* present = nullptr) const;
    // Numbers as i64: 64-bit integers, dates as days, date-times as microseconds. Floats are refused.
    [[nodiscard]] Result<std::vector<std::optional<std::int64_t>>> read_numbers_i64(const Array& array) const;
    // Category indices, checked to lie below `name_count`.
    [[nodiscard]] Result<std::vector<std::optional<std::uint32_t>>> read_indices(const Array& array, std::uint64_t name_count) const;
    [[nodiscard]] Result<VectorValues> read_vectors(const Array& array) const;
    [[nodiscard]] Result<std::vector<std::optional<std::string>>> read_text(const Array& array) const;
    [[nodiscard]] Result<std::vector<std::optional<bool>>> read_booleans(const Array& array) const;
    [[nodiscard]] Result<std::vector<std::optional<Rgba8>>> read_colors(const Array& array) const;
    // The raw bytes of an image member (PNG or JPEG), valid while the archive buffer lives.
    [[nodiscard]] Result<std::span<const std::uint8_t>> read_image(const Array& array) const;

private:
    struct State;
    explicit Reader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vantric::platform::omf
