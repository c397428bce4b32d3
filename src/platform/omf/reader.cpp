#include "platform/omf/reader.h"

#include <cmath>

#include "platform/omf/index_json.h"
#include "platform/parquet/file_reader.h"
#include "platform/zip/zip_reader.h"

namespace vantric::platform::omf {
namespace {

using parquet::ByteArrayView;
using parquet::FileReader;

constexpr std::string_view index_member = "index.json.gz";

struct OpenArray {
    FileReader file;
    std::size_t schema = 0;  // index into accepted_schemas
};

// Calls `on_value(row, value)` for every present value of a leaf column and `on_null(row)` for every null,
// reading in batches so that nothing but one batch is held besides the caller's result.
template <typename Stored, typename OnValue, typename OnNull>
Status for_each(const FileReader& file, std::size_t column, OnValue&& on_value, OnNull&& on_null) {
    const std::int16_t max_def = file.columns()[column].max_definition_level;
    constexpr std::size_t batch = 65536;
    std::vector<Stored> values(batch);
    std::vector<std::int16_t> def(batch);
    std::size_t row = 0;
    for (std::size_t g = 0; g < file.num_row_groups(); ++g) {
        auto reader = VANTRIC_TRY(file.column(g, column));
        for (;;) {
            const parquet::ReadCount n = VANTRIC_TRY(reader.read_values(batch, def.data(), nullptr, values.data()));
            if (n.levels == 0) break;
            std::size_t v = 0;
            for (std::size_t i = 0; i < n.levels; ++i, ++row) {
                if (max_def > 0 && def[i] < max_def) {
                    on_null(row);
                } else {
                    VANTRIC_TRY(on_value(row, values[v++]));
                }
            }
        }
    }
    return {};
}

auto no_nulls = [](std::size_t) {};

template <typename T>
Status read_float_column(const FileReader& file, std::size_t column, FloatType type, T&& store) {
    if (type == FloatType::F32)
        return for_each<float>(file, column, [&](std::size_t row, float v) -> Status { store(row, static_cast<double>(v)); return {}; }, no_nulls);
    return for_each<double>(file, column, [&](std::size_t row, double v) -> Status { store(row, v); return {}; }, no_nulls);
}

// The output row of an array, grown as rows are decoded rather than sized from the counts a file declares,
// so a file that claims more rows than it holds fails when its data runs out, not in an allocation.
template <typename T>
T& slot(std::vector<T>& out, std::size_t row, std::uint64_t declared) {
    if (row >= out.size())
        out.resize(std::min<std::size_t>(static_cast<std::size_t>(declared), std::max<std::size_t>(row + 1, 2 * out.size() + 4096)));
    return out[row];
}

Status check_rows(std::size_t rows, const Array& array) {
    if (rows != array.item_count)
        return fail("array '{}' holds {} rows but the index declares {}", array.filename, rows, array.item_count);
    return {};
}

std::string triple(const std::array<std::uint32_t, 3>& v) { return fmt::format("[{}, {}, {}]", v[0], v[1], v[2]); }

}  // namespace

struct Reader::State {
    std::optional<zip::ZipReader> zip;
    FormatVersion version;
    ReaderLimits limits;

    Result<OpenArray> open_array(const Array& array, ArrayType type) const {
        const zip::ZipEntry* entry = zip->find(array.filename);
        if (!entry) return fail("missing archive member '{}'", array.filename);
        const auto data = VANTRIC_TRY(zip->stored_data(*entry));
        auto file = FileReader::open(data);
        if (!file) return fail(std::move(file).error().context("array '{}'", array.filename));
        const auto schema = match_schema(type, file->schema());
        if (!schema) {
            std::string expected;
            for (const auto& s : accepted_schemas(type)) expected += "\n" + describe_schema(s);
            return fail("array '{}': Parquet schema mismatch for a {} array, found:\n{}\n\nExpected one of:{}", array.filename,
                        array_type_name(type), describe_schema(file->schema()), expected);
        }
        if (file->num_rows() < 0 || static_cast<std::uint64_t>(file->num_rows()) != array.item_count)
            return fail("array '{}' holds {} rows but the index declares {}", array.filename, file->num_rows(), array.item_count);
        return OpenArray{std::move(*file), *schema};
    }
};

Reader::Reader(std::unique_ptr<State> state) : state_(std::move(state)) {}
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

Result<Reader> Reader::open(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    auto state = std::make_unique<State>();
    state->zip = VANTRIC_TRY(zip::ZipReader::open(std::move(bytes)));
    for (const zip::ZipEntry& e : state->zip->entries())
        if (e.method != zip::method_stored) return fail("archive members may not be compressed ('{}' is)", e.name);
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
    read.project = VANTRIC_TRY(decode_index(data, state_->limits.json_bytes));
    read.warnings = validate_project(read.project, [this](std::string_view name) { return has_member(name); },
                                     state_->limits.validation_problems);
    if (read.warnings.has_errors()) return fail("{}", read.warnings.text());
    return read;
}

Result<std::vector<Vec3>> Reader::read_vertices(const Array& array) const {
    OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Vertex));
    std::vector<Vec3> out;
    const FloatType type = a.schema == 0 ? FloatType::F32 : FloatType::F64;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        auto status = read_float_column(a.file, axis, type, [&](std::size_t row, double v) { slot(out, row, array.item_count)[axis] = v; });
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    VANTRIC_TRY(check_rows(out.size(), array));
    return out;
}

Result<std::vector<double>> Reader::read_scalars(const Array& array, bool positive_sizes) const {
    OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Scalar));
    std::vector<double> out;
    auto status = read_float_column(a.file, 0, a.schema == 0 ? FloatType::F32 : FloatType::F64,
                                    [&](std::size_t row, double v) { slot(out, row, array.item_count) = v; });
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    if (positive_sizes)
        for (double v : out)
            if (!(v > 0)) return fail("array '{}': size value {} is zero or less", array.filename, v);
    VANTRIC_TRY(check_rows(out.size(), array));
    return out;
}

namespace {
template <std::size_t N>
Result<std::vector<std::array<std::uint32_t, N>>> read_index_tuples(const OpenArray& a, const Array& array, std::uint64_t limit) {
    std::vector<std::array<std::uint32_t, N>> out;
    for (std::size_t c = 0; c < N; ++c) {
        auto status = for_each<std::int32_t>(a.file, c, [&](std::size_t row, std::int32_t v) -> Status {
            const auto index = static_cast<std::uint32_t>(v);
            if (index >= limit)
                return fail("index value {} exceeds the maximum index {}", index, limit == 0 ? std::string("(none)") : std::to_string(limit - 1));
            slot(out, row, array.item_count)[c] = index;
            return {};
        }, no_nulls);
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    VANTRIC_TRY(check_rows(out.size(), array));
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
    auto status = for_each<ByteArrayView>(a.file, 0, [&](std::size_t row, const ByteArrayView& v) -> Status {
        slot(out, row, array.item_count) = std::string(v.text());
        return {};
    }, no_nulls);
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    VANTRIC_TRY(check_rows(out.size(), array));
    return out;
}

Result<std::vector<Rgba8>> Reader::read_gradient(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Gradient));
    std::vector<Rgba8> out;
    for (std::size_t c = 0; c < 4; ++c) {
        auto status = for_each<std::int32_t>(a.file, c, [&](std::size_t row, std::int32_t v) -> Status {
            if (v < 0 || v > 255) return fail("colour component {} is outside 0..255", v);
            slot(out, row, array.item_count)[c] = static_cast<std::uint8_t>(v);
            return {};
        }, no_nulls);
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    VANTRIC_TRY(check_rows(out.size(), array));
    return out;
}

Result<std::vector<std::array<double, 2>>> Reader::read_texcoords(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Texcoord));
    std::vector<std::array<double, 2>> out;
    for (std::size_t c = 0; c < 2; ++c) {
        auto status = read_float_column(a.file, c, a.schema == 0 ? FloatType::F32 : FloatType::F64,
                                        [&](std::size_t row, double v) { slot(out, row, array.item_count)[c] = v; });
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    VANTRIC_TRY(check_rows(out.size(), array));
    return out;
}

Result<BoundaryValues> Reader::read_boundaries(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Boundary));
    BoundaryValues out;
    out.type = static_cast<NumberType>(a.schema);
    Status status;
    switch (out.type) {
        case NumberType::F32: case NumberType::F64:
            status = read_float_column(a.file, 0, out.type == NumberType::F32 ? FloatType::F32 : FloatType::F64,
                                       [&](std::size_t row, double v) { slot(out.values, row, array.item_count).value = v; });
            break;
        case NumberType::Date:
            status = for_each<std::int32_t>(a.file, 0, [&](std::size_t row, std::int32_t v) -> Status { slot(out.values, row, array.item_count).int_value = v; return {}; }, no_nulls);
            break;
        default:
            status = for_each<std::int64_t>(a.file, 0, [&](std::size_t row, std::int64_t v) -> Status { slot(out.values, row, array.item_count).int_value = v; return {}; }, no_nulls);
    }
    if (status) status = for_each<std::uint8_t>(a.file, 1, [&](std::size_t row, std::uint8_t v) -> Status { slot(out.values, row, array.item_count).inclusive = v != 0; return {}; }, no_nulls);
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    VANTRIC_TRY(check_rows(out.values.size(), array));
    return out;
}

namespace {
Status check_parent(const std::array<std::uint32_t, 3>& parent, const std::array<std::uint32_t, 3>& parents) {
    for (int i = 0; i < 3; ++i)
        if (parent[i] >= parents[i])
            return fail("block index {} exceeds the maximum index [{}, {}, {}]", triple(parent), parents[0] - 1, parents[1] - 1, parents[2] - 1);
    return {};
}

Status check_regular(const RegularSubblock& s, const RegularSubblocks& definition) {
    const auto& count = definition.count;
    const std::string where = fmt::format("sub-block {} to {}", triple(s.corner_min), triple(s.corner_max));
    std::array<std::uint32_t, 3> size{};
    for (int i = 0; i < 3; ++i) {
        if (s.corner_min[i] >= s.corner_max[i]) return fail("{} has zero or negative size", where);
        if (s.corner_max[i] > count[i]) return fail("{} exceeds the maximum {}", where, triple(count));
        size[i] = s.corner_max[i] - s.corner_min[i];
    }
    if (definition.mode == SubblockMode::Full) {
        const bool unit = size == std::array<std::uint32_t, 3>{1, 1, 1};
        if (!unit && size != count) return fail("{} is invalid for Full mode", where);
    } else if (definition.mode == SubblockMode::Octree) {
        // Sizes come from halving all three axes together (each floored at 1); corners sit on multiples.
        bool fits = false;
        for (int k = 0; k < 32 && !fits; ++k) {
            bool all = true;
            for (int i = 0; i < 3; ++i) all = all && size[i] == std::max<std::uint32_t>(count[i] >> k, 1);
            fits = all;
        }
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
    for (std::size_t c = 0; c < 9; ++c) {
        auto status = for_each<std::int32_t>(a.file, c, [&](std::size_t row, std::int32_t v) -> Status {
            const auto u = static_cast<std::uint32_t>(v);
            if (c < 3) slot(out, row, array.item_count).parent[c] = u;
            else if (c < 6) slot(out, row, array.item_count).corner_min[c - 3] = u;
            else slot(out, row, array.item_count).corner_max[c - 6] = u;
            return {};
        }, no_nulls);
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    for (const RegularSubblock& s : out) {
        auto status = check_parent(s.parent, parents);
        if (status) status = check_regular(s, definition);
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    VANTRIC_TRY(check_rows(out.size(), array));
    return out;
}

Result<std::vector<FreeformSubblock>> Reader::read_freeform_subblocks(const Array& array, const std::array<std::uint32_t, 3>& parents) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::FreeformSubblock));
    std::vector<FreeformSubblock> out;
    for (std::size_t c = 0; c < 3; ++c) {
        auto status = for_each<std::int32_t>(a.file, c, [&](std::size_t row, std::int32_t v) -> Status {
            slot(out, row, array.item_count).parent[c] = static_cast<std::uint32_t>(v);
            return {};
        }, no_nulls);
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    const FloatType type = a.schema == 0 ? FloatType::F32 : FloatType::F64;
    for (std::size_t c = 3; c < 9; ++c) {
        auto status = read_float_column(a.file, c, type, [&](std::size_t row, double v) {
            (c < 6 ? slot(out, row, array.item_count).corner_min[c - 3] : slot(out, row, array.item_count).corner_max[c - 6]) = v;
        });
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    for (const FreeformSubblock& s : out) {
        auto status = check_parent(s.parent, parents);
        for (int i = 0; i < 3 && status; ++i) {
            const double lo = s.corner_min[i], hi = s.corner_max[i];
            if (!(lo >= 0 && hi <= 1)) status = fail("sub-block [{}, {}, {}] to [{}, {}, {}] is outside the valid range of 0.0 to 1.0",
                                                      s.corner_min[0], s.corner_min[1], s.corner_min[2], s.corner_max[0], s.corner_max[1], s.corner_max[2]);
            else if (!(lo < hi)) status = fail("sub-block [{}, {}, {}] to [{}, {}, {}] has zero or negative size", s.corner_min[0],
                                                s.corner_min[1], s.corner_min[2], s.corner_max[0], s.corner_max[1], s.corner_max[2]);
        }
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    VANTRIC_TRY(check_rows(out.size(), array));
    return out;
}

Result<NumberType> Reader::read_number_type(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Number));
    return static_cast<NumberType>(a.schema);
}

Result<std::vector<std::optional<double>>> Reader::read_numbers_f64(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Number));
    const auto type = static_cast<NumberType>(a.schema);
    if (type == NumberType::I64) return fail("can't cast from 64-bit integer to 64-bit float without losing data");
    std::vector<std::optional<double>> out;
    auto on_null = [&](std::size_t row) { slot(out, row, array.item_count); };
    Status status;
    switch (type) {
        case NumberType::F32:
            status = for_each<float>(a.file, 0, [&](std::size_t row, float v) -> Status { slot(out, row, array.item_count) = v; return {}; }, on_null);
            break;
        case NumberType::F64:
            status = for_each<double>(a.file, 0, [&](std::size_t row, double v) -> Status { slot(out, row, array.item_count) = v; return {}; }, on_null);
            break;
        case NumberType::Date:
            status = for_each<std::int32_t>(a.file, 0, [&](std::size_t row, std::int32_t v) -> Status { slot(out, row, array.item_count) = v; return {}; }, on_null);
            break;
        default:
            status = for_each<std::int64_t>(a.file, 0, [&](std::size_t row, std::int64_t v) -> Status {
                slot(out, row, array.item_count) = static_cast<double>(v / 1'000'000) + static_cast<double>(v % 1'000'000) / 1e6;
                return {};
            }, on_null);
    }
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    VANTRIC_TRY(check_rows(out.size(), array));
    return out;
}

Result<std::vector<std::optional<std::int64_t>>> Reader::read_numbers_i64(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Number));
    const auto type = static_cast<NumberType>(a.schema);
    if (type == NumberType::F32 || type == NumberType::F64)
        return fail("can't cast from {}-bit float to 64-bit integer without losing data", type == NumberType::F32 ? 32 : 64);
    std::vector<std::optional<std::int64_t>> out;
    auto on_null = [&](std::size_t row) { slot(out, row, array.item_count); };
    Status status = type == NumberType::Date
        ? for_each<std::int32_t>(a.file, 0, [&](std::size_t row, std::int32_t v) -> Status { slot(out, row, array.item_count) = v; return {}; }, on_null)
        : for_each<std::int64_t>(a.file, 0, [&](std::size_t row, std::int64_t v) -> Status { slot(out, row, array.item_count) = v; return {}; }, on_null);
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    VANTRIC_TRY(check_rows(out.size(), array));
    return out;
}

Result<std::vector<std::optional<std::uint32_t>>> Reader::read_indices(const Array& array, std::uint64_t name_count) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Index));
    std::vector<std::optional<std::uint32_t>> out;
    auto status = for_each<std::int32_t>(a.file, 0, [&](std::size_t row, std::int32_t v) -> Status {
        const auto index = static_cast<std::uint32_t>(v);
        if (index >= name_count)
            return fail("index value {} exceeds the maximum index {}", index, name_count == 0 ? std::string("(none)") : std::to_string(name_count - 1));
        slot(out, row, array.item_count) = index;
        return {};
    }, [&](std::size_t row) { slot(out, row, array.item_count); });
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    VANTRIC_TRY(check_rows(out.size(), array));
    return out;
}

Result<VectorValues> Reader::read_vectors(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Vector));
    VectorValues out;
    out.dimensions = a.schema < 2 ? 2 : 3;
    const FloatType type = a.schema % 2 == 0 ? FloatType::F32 : FloatType::F64;
    for (std::size_t c = 0; c < static_cast<std::size_t>(out.dimensions); ++c) {
        auto store = [&](std::size_t row, double v) {
            if (!slot(out.values, row, array.item_count)) slot(out.values, row, array.item_count) = Vec3{0, 0, 0};
            (*slot(out.values, row, array.item_count))[c] = v;
        };
        Status status = type == FloatType::F32
            ? for_each<float>(a.file, c, [&](std::size_t row, float v) -> Status { store(row, v); return {}; }, [&](std::size_t row) { slot(out.values, row, array.item_count); })
            : for_each<double>(a.file, c, [&](std::size_t row, double v) -> Status { store(row, v); return {}; }, [&](std::size_t row) { slot(out.values, row, array.item_count); });
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    VANTRIC_TRY(check_rows(out.values.size(), array));
    return out;
}

Result<std::vector<std::optional<std::string>>> Reader::read_text(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Text));
    std::vector<std::optional<std::string>> out;
    auto status = for_each<ByteArrayView>(a.file, 0, [&](std::size_t row, const ByteArrayView& v) -> Status {
        slot(out, row, array.item_count) = std::string(v.text());
        return {};
    }, [&](std::size_t row) { slot(out, row, array.item_count); });
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    VANTRIC_TRY(check_rows(out.size(), array));
    return out;
}

Result<std::vector<std::optional<bool>>> Reader::read_booleans(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Boolean));
    std::vector<std::optional<bool>> out;
    auto status = for_each<std::uint8_t>(a.file, 0, [&](std::size_t row, std::uint8_t v) -> Status {
        slot(out, row, array.item_count) = v != 0;
        return {};
    }, [&](std::size_t row) { slot(out, row, array.item_count); });
    if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    VANTRIC_TRY(check_rows(out.size(), array));
    return out;
}

Result<std::vector<std::optional<Rgba8>>> Reader::read_colors(const Array& array) const {
    const OpenArray a = VANTRIC_TRY(state_->open_array(array, ArrayType::Color));
    std::vector<std::optional<Rgba8>> out;
    for (std::size_t c = 0; c < 4; ++c) {
        auto status = for_each<std::int32_t>(a.file, c, [&](std::size_t row, std::int32_t v) -> Status {
            if (v < 0 || v > 255) return fail("colour component {} is outside 0..255", v);
            if (!slot(out, row, array.item_count)) slot(out, row, array.item_count) = Rgba8{0, 0, 0, 0};
            (*slot(out, row, array.item_count))[c] = static_cast<std::uint8_t>(v);
            return {};
        }, [&](std::size_t row) { slot(out, row, array.item_count); });
        if (!status) return fail(std::move(status).error().context("array '{}'", array.filename));
    }
    VANTRIC_TRY(check_rows(out.size(), array));
    return out;
}

Result<std::span<const std::uint8_t>> Reader::read_image(const Array& array) const {
    const zip::ZipEntry* entry = state_->zip->find(array.filename);
    if (!entry) return fail("missing archive member '{}'", array.filename);
    if (entry->compressed_size > state_->limits.image_bytes)
        return fail("image '{}' of {} bytes exceeds the limit of {} bytes", array.filename, entry->compressed_size, state_->limits.image_bytes);
    return state_->zip->stored_data(*entry);
}

}  // namespace vantric::platform::omf
