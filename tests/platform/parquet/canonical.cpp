/*
 * Renders the columns of a Parquet file as JSON values that can be compared one by one with what
 * an outside node script reports. canonical_columns drives the reading: it pulls each row group in
 * small batches, turns each value into its JSON form and, for fixed-width columns, also keeps the
 * raw bytes per row. Those bytes are then checked against two other ways of reading the same
 * column. run_interop_tool supplies the other side and expect_same_columns matches the two by
 * column name. Integers, decimals and timestamps travel as text, so wide values compare exactly,
 * while finite floating-point values stay JSON numbers.
 */
#include "canonical.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "common/byte_order.h"
#include "support/test_support.h"

namespace vantric::platform::parquet::testing {
namespace {

using nlohmann::json;

// JSON has no number for NaN or the infinities, and NaN never equals itself, so these become text
// that both sides can match.
json float_value(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    return v;
}

// Takes decimal digits from the low end and puts each in front of the last, since std::to_string
// has no 128-bit overload.
std::string int128_text(__int128 v) {
    // The loop below would leave zero as an empty string.
    if (v == 0) return "0";
    const bool negative = v < 0;
    // Converting to unsigned before negating keeps the smallest value, -2^127, free of signed
    // overflow.
    unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    std::string digits;
    while (u > 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    }
    return negative ? "-" + digits : digits;
}

std::string big_endian_decimal(const std::uint8_t* data, std::size_t size) {
    // Starting from -1 when the top bit is set extends the sign: FF 85 goes from -1 to -1 and then
    // to -256 + 133 = -123. Empty input gives 0. The result is the unscaled integer; the column's
    // scale is not applied.
    __int128 v = (size > 0 && (data[0] & 0x80)) ? -1 : 0;
    for (std::size_t i = 0; i < size; ++i) v = static_cast<__int128>((static_cast<unsigned __int128>(v) << 8) | data[i]);
    return int128_text(v);
}

// The bytes 0A FF become "hex:0aff", and an empty value is the bare prefix.
std::string hex(const std::uint8_t* data, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out = "hex:";
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

double half_to_double(std::uint16_t h) {
    const int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    const double sign = (h & 0x8000) ? -1.0 : 1.0;
    // Zero and subnormals have no implicit leading bit and count in steps of 2^-24. Multiplying by
    // the sign keeps negative zero.
    if (exponent == 0) return sign * std::ldexp(mantissa, -24);
    if (exponent == 31) return mantissa ? NAN : sign * INFINITY;
    // Adds the implicit bit (1024) and removes the bias of 15 plus the 10 fraction bits. 0x3C00
    // has exponent 15 and mantissa 0, so it gives 1024 * 2^-10 = 1.0.
    return sign * std::ldexp(mantissa + 1024, exponent - 25);
}

std::string timestamp_text(std::int64_t raw, TimeUnit unit) {
    std::int64_t micros = raw;
    if (unit == TimeUnit::Millis) micros = raw * 1000;
    // Rounds down rather than towards zero, so times before 1970 stay in the right microsecond: -1
    // ns gives -1 and -1001 ns gives -2, where plain division would give 0 and -1.
    if (unit == TimeUnit::Nanos) micros = raw >= 0 ? raw / 1000 : -((-raw + 999) / 1000);
    return "ts:" + std::to_string(micros);
}

json integer_value(const ColumnDescriptor& c, std::int64_t v) {
    using K = LogicalType::Kind;
    if (c.logical.kind == K::Timestamp) return timestamp_text(v, c.logical.unit);
    // A 32-bit value arrives here sign-extended, so it is cut back to 32 bits before widening:
    // stored bits FFFFFFFF print as 4294967295, not as 18446744073709551615.
    if (c.logical.kind == K::Integer && !c.logical.is_signed) {
        return std::to_string(c.type == PhysicalType::Int32 ? static_cast<std::uint64_t>(static_cast<std::uint32_t>(v))
                                                            : static_cast<std::uint64_t>(v));
    }
    return std::to_string(v);
}

json fixed_value(const ColumnDescriptor& c, const std::uint8_t* p) {
    using K = LogicalType::Kind;
    switch (c.type) {
        case PhysicalType::Boolean: return *p != 0;
        case PhysicalType::Int32: return integer_value(c, load_le<std::int32_t>(p));
        case PhysicalType::Int64: return integer_value(c, load_le<std::int64_t>(p));
        case PhysicalType::Float: return float_value(load_le<float>(p));
        case PhysicalType::Double: return float_value(load_le<double>(p));
        // Eight bytes of nanoseconds within the day come first, then a four-byte Julian day;
        // 2440588 is 1970-01-01. The sum is 128-bit because nanoseconds in 64 bits reach only
        // about 292 years either side of 1970. Day 2440589 with 5000 ns gives "ts:86400000005".
        case PhysicalType::Int96: {
            const auto nanos = load_le<std::int64_t>(p);
            const auto julian = load_le<std::int32_t>(p + 8);
            const __int128 total = static_cast<__int128>(julian - 2440588) * 86400000000000LL + nanos;
            // The same rounding down as in timestamp_text, so both timestamp encodings agree on
            // early dates.
            const __int128 micros = total >= 0 ? total / 1000 : -((-total + 999) / 1000);
            return "ts:" + int128_text(micros);
        }
        case PhysicalType::FixedLenByteArray:
            // A file may mark a decimal by the logical type or by the older converted type; either
            // is enough.
            if (c.logical.kind == K::Decimal || c.converted == ConvertedType::Decimal)
                return big_endian_decimal(p, static_cast<std::size_t>(c.type_length));
            if (c.logical.kind == K::Float16) return float_value(half_to_double(load_le16(p)));
            return hex(p, static_cast<std::size_t>(c.type_length));
        // Variable-length values are not stored inline at p; canonical_columns renders them from
        // their views instead.
        case PhysicalType::ByteArray: break;
    }
    return nullptr;
}

// A fixed-width column in row order: each row's value bytes (zero for a null) and whether it has a value.
struct Rows {
    std::vector<std::uint8_t> values;
    std::vector<std::uint8_t> present;
    // The bytes of null rows are compared too, so each way of reading has to leave zeros there.
    bool operator==(const Rows&) const = default;
};

// The column read one whole row group per call, so that pages go straight into the caller's buffer.
Rows whole_group_rows(const FileReader& file, std::size_t c) {
    const ColumnDescriptor& d = file.columns()[c];
    const auto width = static_cast<std::size_t>(value_width(d.type, d.type_length));
    Rows out;
    for (std::size_t g = 0; g < file.num_row_groups(); ++g) {
        const auto n = static_cast<std::size_t>(file.row_group_num_rows(g));
        std::vector<std::int16_t> def(n);
        std::vector<std::uint8_t> values(n * width);
        auto reader = file.column(g, c);
        if (!reader) return {};
        // One call asks for the entire group. Were fewer rows returned, the comparison in
        // canonical_columns would show it.
        auto count = reader->read_values(n, def.data(), nullptr, values.data());
        if (!count) {
            ADD_FAILURE() << d.dotted_path() << ", whole row group: " << count.error().chain();
            return {};
        }
        // Values come packed without gaps for nulls, so v moves only on present rows. With levels
        // 1, 0, 1 and a width of 4, the rows take offset 0, four zero bytes and offset 4.
        std::size_t v = 0;
        for (std::size_t i = 0; i < count->levels; ++i) {
            // A required column has a maximum level of 0 and no nulls, so its levels are not
            // consulted.
            const bool present = d.max_definition_level == 0 || def[i] == d.max_definition_level;
            out.present.push_back(present);
            const std::uint8_t* p = values.data() + v * width;
            if (present) out.values.insert(out.values.end(), p, p + width), ++v;
            else out.values.insert(out.values.end(), width, 0);
        }
    }
    return out;
}

// The column read whole in parallel, row by row.
Rows whole_column_rows(const FileReader& file, std::size_t c) {
    const ColumnDescriptor& d = file.columns()[c];
    const auto width = static_cast<std::size_t>(value_width(d.type, d.type_length));
    const auto n = static_cast<std::size_t>(file.num_rows());
    // Filled beforehand, so that a row the reader leaves alone shows.
    Rows out{std::vector<std::uint8_t>(n * width, 0xA5), std::vector<std::uint8_t>(n, 7)};
    if (auto status = file.read_column(c, out.values.data(), out.present.data()); !status) {
        ADD_FAILURE() << d.dotted_path() << ", whole column: " << status.error().chain();
        return {};
    }
    return out;
}

}  // namespace

json canonical_columns(std::span<const std::uint8_t> bytes) {
    json out = {{"columns", json::array()}};
    auto file = FileReader::open(bytes);
    if (!file) {
        ADD_FAILURE() << file.error().chain();
        return out;
    }
    const std::size_t batch = 97;  // odd on purpose: batches straddle pages and row groups
    for (std::size_t c = 0; c < file->columns().size(); ++c) {
        const ColumnDescriptor& d = file->columns()[c];
        // With repetition, levels no longer map one to one to rows, and the calls below ask for no
        // repetition levels.
        if (d.max_repetition_level > 0) continue;
        json values = json::array();
        const std::int32_t width = value_width(d.type, d.type_length);
        std::vector<std::int16_t> def(batch);
        // The lower bound of 1 keeps a width that is not positive from turning into a huge size.
        std::vector<std::uint8_t> fixed(batch * static_cast<std::size_t>(std::max(width, 1)));
        std::vector<ByteArrayView> views(batch);
        Rows rows;  // fixed-width columns, to compare with other ways of reading them
        for (std::size_t g = 0; g < file->num_row_groups(); ++g) {
            auto reader = file->column(g, c);
            if (!reader) {
                ADD_FAILURE() << d.dotted_path() << ": " << reader.error().chain();
                // Columns finished earlier stay in the result; the one that failed is left out.
                return out;
            }
            for (;;) {
                // The element type written by read_values depends on the column: views for byte
                // arrays, packed raw bytes for the rest.
                void* target = d.type == PhysicalType::ByteArray ? static_cast<void*>(views.data()) : fixed.data();
                auto n = reader->read_values(batch, def.data(), nullptr, target);
                if (!n) {
                    ADD_FAILURE() << d.dotted_path() << ": " << n.error().chain();
                    return out;
                }
                // No levels means the row group is used up; a short batch alone does not end the
                // loop.
                if (n->levels == 0) break;
                std::size_t v = 0;
                for (std::size_t i = 0; i < n->levels; ++i) {
                    // Any lower level is a null, whether the leaf itself or an optional parent is
                    // missing. It consumes no value, so v stays put.
                    if (d.max_definition_level > 0 && def[i] < d.max_definition_level) {
                        values.push_back(nullptr);
                        if (width > 0) rows.values.insert(rows.values.end(), static_cast<std::size_t>(width), 0), rows.present.push_back(0);
                        continue;
                    }
                    if (d.type == PhysicalType::ByteArray) {
                        // Each view is turned into text before the next batch overwrites the
                        // array.
                        const ByteArrayView& view = views[v++];
                        using K = LogicalType::Kind;
                        if (d.logical.kind == K::String || d.logical.kind == K::Json || d.logical.kind == K::Enum)
                            values.push_back(std::string(view.text()));
                        else if (d.logical.kind == K::Decimal)
                            values.push_back(big_endian_decimal(view.data, view.size));
                        else
                            values.push_back(hex(view.data, view.size));
                    } else {
                        const std::uint8_t* p = fixed.data() + v++ * static_cast<std::size_t>(width);
                        values.push_back(fixed_value(d, p));
                        rows.values.insert(rows.values.end(), p, p + width);
                        rows.present.push_back(1);
                    }
                }
                // The rows found present by level must match the number of values the reader says
                // it delivered.
                EXPECT_EQ(v, n->values);
            }
        }
        // Compared only after the last row group, when rows covers the whole column.
        if (width > 0) {
            EXPECT_TRUE(whole_group_rows(*file, c) == rows) << d.dotted_path() << ": whole row groups read differently";
            EXPECT_TRUE(whole_column_rows(*file, c) == rows) << d.dotted_path() << ": the whole column reads differently";
        }
        out["columns"].push_back({{"name", d.dotted_path()}, {"values", std::move(values)}});
    }
    return out;
}

std::optional<std::string> interop_tool() {
    const auto dir = vantric::testing::source_dir() / "tools" / "node" / "parquet-interop";
    if (!vantric::testing::have_program("node") || !std::filesystem::exists(dir / "node_modules" / "@duckdb" / "node-api") ||
        !std::filesystem::exists(dir / "node_modules" / "hyparquet"))
        return std::nullopt;
    return (dir / "parquet_tool.mjs").string();
}

std::optional<json> run_interop_tool(const std::string& arguments, bool parse) {
    const auto tool = interop_tool();
    if (!tool) return std::nullopt;
    // Only the script path is quoted here, so callers quote any paths inside the arguments.
    const auto out = vantric::testing::run_command("node '" + *tool + "' " + arguments);
    if (out.status != 0) {
        ADD_FAILURE() << "interop tool failed (" << out.status << ") for: " << arguments;
        return std::nullopt;
    }
    // A null JSON value still fills the optional, so callers can tell success without output from
    // a failed run.
    if (!parse) return json();
    return json::parse(out.out);
}

void expect_same_columns(const json& ours, const json& theirs, const std::string& label) {
    std::map<std::string, const json*> by_name;
    // The map points into theirs instead of copying the values; if a name occurs twice, the last
    // column wins.
    for (const json& column : theirs.at("columns")) by_name[column.at("name").get<std::string>()] = &column.at("values");
    std::size_t compared = 0;
    for (const json& column : ours.at("columns")) {
        const std::string name = column.at("name").get<std::string>();
        auto it = by_name.find(name);
        if (it == by_name.end()) continue;
        ++compared;
        const json& a = column.at("values");
        const json& b = *it->second;
        // Equal sizes are needed before indexing both arrays together. A mismatch leaves this
        // function, so later columns go unchecked.
        ASSERT_EQ(a.size(), b.size()) << label << ": column " << name;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i]) {
                ADD_FAILURE() << label << ": column " << name << " row " << i << ": ours " << a[i].dump() << ", theirs "
                              << b[i].dump();
                // One message per column is enough; a shifted column would otherwise report nearly
                // every row.
                break;
            }
        }
    }
    // Without this, two files with no shared names would pass with nothing compared.
    EXPECT_GT(compared, 0u) << label << ": no column in common";
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    const std::string text = vantric::testing::read_file(path);
    return {text.begin(), text.end()};
}

}  // namespace vantric::platform::parquet::testing
