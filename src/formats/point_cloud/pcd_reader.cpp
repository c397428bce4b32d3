/*
 * Reads a PCD file in two stages: the text header line by line, then the rows that follow it. The
 * header loop collects the fields and the point count until the DATA line, which checks them,
 * finds the columns needed and hands the remaining bytes to the ascii or the binary parser. Both
 * parsers first turn the fields into positions within a row, as token indices or byte offsets, and
 * then pick x, y, z and the optional colour from each row. FIELDS must come before SIZE, COUNT and
 * TYPE, because those lines fill in the fields it created.
 */
#include "formats/point_cloud/pcd_reader.h"

#include <cstring>

#include "common/byte_order.h"
#include "common/number_text.h"
#include "formats/point_cloud/text_scan.h"

namespace vantric::formats::point_cloud {
namespace {

constexpr uint64_t kProgressRows = 4096;

// A view of the same memory, not a copy, so it and the tokens cut from it are valid only as long
// as the bytes are.
std::string_view as_text(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::vector<std::string_view> ascii_tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    for_each_ascii_token(line, [&](std::string_view t) {
        tokens.push_back(t);
        return true;
    });
    return tokens;
}

// The input has red in bits 16 to 23 and blue lowest; the result has red lowest. 0x00FF8040
// becomes 0xFF4080FF. The input's top byte is dropped, so an `rgba` field's alpha is ignored and
// every point is opaque.
uint32_t pcd_color(uint32_t packed) {
    const uint32_t red = (packed >> 16) & 0xFF, green = (packed >> 8) & 0xFF, blue = packed & 0xFF;
    return red | (green << 8) | (blue << 16) | (255u << 24);
}

// SIZE and COUNT lines: all values parsed first, then their number, then zeros.
Status apply_sizes(const std::vector<std::string_view>& tokens, std::vector<PcdField>& fields, const char* keyword,
                   uint64_t PcdField::*member) {
    // Nothing is written to `fields` until every value has passed, so a failing line leaves them
    // as they were.
    std::vector<uint64_t> values;
    for (size_t i = 1; i < tokens.size(); ++i) {
        auto value = parse_unsigned(tokens[i]);
        if (!value) return fail(std::move(value).error().context(fmt::format("Invalid PCD {}", keyword)));
        values.push_back(*value);
    }
    if (values.size() != fields.size()) return fail("PCD {} count does not match FIELDS", keyword);
    for (uint64_t v : values)
        if (v == 0) return fail("PCD field {} must be greater than zero", keyword);
    for (size_t i = 0; i < fields.size(); ++i) fields[i].*member = values[i];
    return {};
}

void report_rows(const ProgressSpan& progress, uint64_t row, uint64_t points) {
    // Row 0 reports too, and the end is not reported separately: 10000 points report at rows 0,
    // 4096 and 8192.
    if (row % kProgressRows == 0) report_read_progress(progress, row, points);
}

// Reads one value at the field's offset, so a field with a COUNT above 1 yields its first element.
// The type is checked here, as rows are read, and not with the header: an unsupported type goes
// unnoticed in a file of no points.
Result<double> read_pcd_binary_coordinate(const uint8_t* record, const PcdField& field, uint64_t offset) {
    if (field.type == 'F' && field.size == 4) {
        return static_cast<double>(load_le<float>(record + offset));
    }
    if (field.type == 'F' && field.size == 8) {
        return load_le<double>(record + offset);
    }
    return fail("Unsupported PCD coordinate type {}{}", field.type, field.size);
}

}  // namespace

// The match is case-sensitive. The index also serves the per-field position arrays of the row
// parsers, which have the same order as `fields`.
Result<size_t> find_pcd_field(const std::vector<PcdField>& fields, std::string_view name) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == name) return i;
    return fail("PCD file has no '{}' field", name);
}

// Whichever of the two names comes first in the file wins. A missing colour is no error, unlike a
// missing coordinate.
std::optional<size_t> find_pcd_rgb_field(const std::vector<PcdField>& fields) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == "rgb" || fields[i].name == "rgba") return i;
    return std::nullopt;
}

Result<PointCloudFileData> read_pcd_points(std::span<const uint8_t> bytes, const ProgressSpan& progress) {
    const std::string_view text = as_text(bytes);
    std::vector<PcdField> fields;
    std::optional<uint64_t> points;
    size_t position = 0;
    while (true) {
        if (position >= text.size()) return fail("PCD file has no DATA line");
        const size_t end = text.find('\n', position);
        // Each header line needs its newline, the DATA line included, since the newline marks
        // where the data begins.
        if (end == std::string_view::npos) return fail("PCD header is truncated");
        const std::string_view line = text.substr(position, end - position);
        position = end + 1;
        // Checked line by line because what follows the DATA line may be binary and would fail a
        // check of the whole file.
        if (!is_valid_utf8(line)) return fail("PCD header is not valid UTF-8");
        const auto tokens = ascii_tokens(line);
        if (tokens.empty()) continue;
        // Keywords without a branch below, such as WIDTH or a # comment, are passed over.
        const std::string_view keyword = tokens[0];
        if (keyword == "FIELDS") {
            // A repeated FIELDS line starts again with the defaults (size 4, count 1, type F),
            // discarding what earlier SIZE, COUNT and TYPE lines set. The defaults also stand when
            // one of those lines is absent.
            fields.clear();
            for (size_t i = 1; i < tokens.size(); ++i) fields.push_back(PcdField{std::string(tokens[i])});
        } else if (keyword == "SIZE") {
            VANTRIC_TRY(apply_sizes(tokens, fields, "SIZE", &PcdField::size));
        } else if (keyword == "COUNT") {
            VANTRIC_TRY(apply_sizes(tokens, fields, "COUNT", &PcdField::count));
        } else if (keyword == "TYPE") {
            if (tokens.size() - 1 != fields.size()) return fail("PCD TYPE count does not match FIELDS");
            for (size_t i = 1; i < tokens.size(); ++i) {
                if (tokens[i] != "F" && tokens[i] != "I" && tokens[i] != "U")
                    return fail("Invalid PCD TYPE '{}'", tokens[i]);
            }
            for (size_t i = 1; i < tokens.size(); ++i) fields[i - 1].type = tokens[i][0];
        } else if (keyword == "POINTS") {
            if (tokens.size() < 2) return fail("Invalid PCD POINTS");
            points = VANTRIC_TRY(parse_unsigned(tokens[1]));
        } else if (keyword == "DATA") {
            // Every path through this branch returns, so DATA ends the header and lines after it
            // are not taken as keywords.
            if (tokens.size() < 2) return fail("Invalid PCD DATA");
            if (!points) return fail("PCD file has no POINTS line");
            if (fields.empty()) return fail("PCD file has no FIELDS");
            PcdColumns columns;
            columns.x = VANTRIC_TRY(find_pcd_field(fields, "x"));
            columns.y = VANTRIC_TRY(find_pcd_field(fields, "y"));
            columns.z = VANTRIC_TRY(find_pcd_field(fields, "z"));
            columns.rgb = find_pcd_rgb_field(fields);
            if (columns.rgb) {
                // Both row parsers unpack the colour from exactly 32 bits, and the binary one
                // reads four bytes at the field's offset without checking its size again.
                const PcdField& f = fields[*columns.rgb];
                if (f.size != 4 || f.count != 1)
                    return fail("PCD {} field must be one 4-byte F/I/U scalar (got {}{} COUNT {})", f.name, f.type,
                                f.size, f.count);
            }
            const std::span<const uint8_t> data = bytes.subspan(position);
            if (tokens[1] == "ascii") return parse_pcd_ascii_rows(data, fields, *points, columns, progress);
            if (tokens[1] == "binary") return parse_pcd_binary_rows(data, fields, *points, columns, progress);
            return fail("PCD data encoding '{}' is not supported (ascii/binary only)", tokens[1]);
        }
    }
}

Result<PointCloudFileData> parse_pcd_ascii_rows(std::span<const uint8_t> data, const std::vector<PcdField>& fields,
                                                uint64_t points, const PcdColumns& columns,
                                                const ProgressSpan& progress) {
    const std::string_view text = as_text(data);
    if (!is_valid_utf8(text)) return fail("PCD ascii data is not valid UTF-8");
    // Index of each field's first token in a row. Fields x, y, z, normal, rgb with counts 1, 1, 1,
    // 3, 1 give 0, 1, 2, 3, 6 and a width of 7.
    std::vector<uint64_t> column(fields.size());
    uint64_t width = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        column[i] = width;
        if (fields[i].count > UINT64_MAX - width) return fail("PCD row width overflows addressable memory");
        width += fields[i].count;
    }
    PointCloudFileData result;
    std::vector<uint32_t> colors;
    // A row takes at least two bytes, so no more rows than that can follow; POINTS alone is not trusted.
    const uint64_t room = std::min<uint64_t>(points, text.size() / 2 + 1);
    // With POINTS 1000000 but 100 bytes of text, this reserves 51 entries; the row loop then fails
    // when the text runs out.
    VANTRIC_TRY(reserve_for(result.points, room, "PCD points"));
    if (columns.rgb) VANTRIC_TRY(reserve_for(colors, room, "PCD colours"));
    // UINT64_MAX stands for no colour, an index the token count does not reach.
    const uint64_t wanted[4] = {column[columns.x], column[columns.y], column[columns.z],
                                columns.rgb ? column[*columns.rgb] : UINT64_MAX};
    const char rgb_type = columns.rgb ? fields[*columns.rgb].type : 'U';
    size_t position = 0;
    for (uint64_t row = 0; row < points; ++row) {
        report_rows(progress, row, points);
        // One line is one row, so a blank line is not skipped but fails as an invalid coordinate.
        // Text after the last declared row is not read.
        if (position >= text.size()) return fail("PCD data is truncated");
        size_t end = text.find('\n', position);
        // The last row may end with the data instead of a newline.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(position, end - position);
        position = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Entries for tokens a short line lacks stay empty, which the checks below turn into
        // errors.
        std::string_view found[4];
        uint64_t index = 0;
        for_each_ascii_token(line, [&](std::string_view token) {
            for (int k = 0; k < 4; ++k)
                if (wanted[k] == index) found[k] = token;
            ++index;
            // Tokens beyond the row's width match no wanted index, so there is no need to scan the
            // rest of an overlong line.
            return index <= width;
        });
        double xyz[3];
        for (int axis = 0; axis < 3; ++axis) {
            const auto v = found[axis].empty() ? std::nullopt : parse_decimal_number(found[axis]);
            if (!v) return fail("Invalid PCD coordinate");
            xyz[axis] = *v;
        }
        result.points.push_back({xyz[0], xyz[1], xyz[2]});
        if (columns.rgb) {
            if (found[3].empty()) return fail("Invalid PCD rgb");
            uint32_t packed;
            if (rgb_type == 'F') {
                const auto f = parse_decimal_float(found[3]);
                if (!f) return fail("Invalid PCD rgb");
                // For type F the colour is the float's bit pattern, not its numeric value. The
                // text 1 has the bits 0x3F800000, which gives red 128, green 0 and blue 0.
                std::memcpy(&packed, &*f, 4);
            } else {
                const auto u = parse_u32(found[3]);
                if (!u) return fail("Invalid PCD rgb");
                packed = *u;
            }
            colors.push_back(pcd_color(packed));
        }
    }
    if (columns.rgb) result.colors = std::move(colors);
    return result;
}

Result<PointCloudFileData> parse_pcd_binary_rows(std::span<const uint8_t> data, const std::vector<PcdField>& fields,
                                                 uint64_t points, const PcdColumns& columns,
                                                 const ProgressSpan& progress) {
    // Byte offset of each field in a record. Four-byte x, y, z, a normal of count 3 and rgb give
    // 0, 4, 8, 12 and 24, with a record of 28 bytes.
    std::vector<uint64_t> offset(fields.size());
    uint64_t record = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        offset[i] = record;
        const PcdField& f = fields[i];
        // Divides before multiplying, so an overflow is caught before it can wrap to a small size.
        // The test for zero keeps the division valid.
        if (f.count != 0 && f.size > UINT64_MAX / f.count) return fail("PCD binary record size is invalid");
        const uint64_t bytes = f.size * f.count;
        if (bytes > UINT64_MAX - record) return fail("PCD binary record size is invalid");
        record += bytes;
    }
    if (record == 0) return fail("PCD binary record size is invalid");
    if (points != 0 && record > UINT64_MAX / points) return fail("PCD binary data size overflows addressable memory");
    // The check above keeps this product from wrapping. Once it passes, every row lies within
    // `data`, so the loop needs no bounds checks, and the reservations below are in proportion to
    // bytes really present. Surplus bytes are ignored.
    if (data.size() < points * record) return fail("PCD binary data is truncated");
    PointCloudFileData result;
    std::vector<uint32_t> colors;
    VANTRIC_TRY(reserve_for(result.points, points, "PCD points"));
    if (columns.rgb) VANTRIC_TRY(reserve_for(colors, points, "PCD colours"));
    const size_t axes[3] = {columns.x, columns.y, columns.z};
    for (uint64_t row = 0; row < points; ++row) {
        report_rows(progress, row, points);
        const uint8_t* r = data.data() + row * record;
        double xyz[3];
        for (int axis = 0; axis < 3; ++axis)
            xyz[axis] = VANTRIC_TRY(read_pcd_binary_coordinate(r, fields[axes[axis]], offset[axes[axis]]));
        result.points.push_back({xyz[0], xyz[1], xyz[2]});
        if (columns.rgb) {
            colors.push_back(pcd_color(load_le32(r + offset[*columns.rgb])));
        }
    }
    if (columns.rgb) result.colors = std::move(colors);
    return result;
}

}  // namespace vantric::formats::point_cloud
