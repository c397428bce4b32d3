#include "formats/point_cloud/ascii_reader.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/number_text.h"
#include "formats/point_cloud/text_scan.h"

namespace vantric::formats::point_cloud {
namespace {

constexpr uint64_t kProgressLines = 4096;

// Tokens are separated by any white space and semicolons, and by commas unless they are decimal commas;
// empty tokens are dropped.
void split_row(std::string_view line, CommaUse commas, std::vector<std::string_view>& tokens) {
    tokens.clear();
    size_t i = 0, start = 0;
    auto flush = [&](size_t end) {
        if (end > start) tokens.push_back(line.substr(start, end - start));
    };
    while (i < line.size()) {
        const char c = line[i];
        const bool mark = c == ';' || (c == ',' && commas == CommaUse::Separator);
        size_t separator = mark ? 1 : unicode_space_length(line.substr(i));
        if (separator > 0) {
            flush(i);
            i += separator;
            start = i;
        } else {
            ++i;
        }
    }
    flush(line.size());
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number whose decimal mark is a comma: at most one comma, with a digit on either side, and no point.
std::optional<double> parse_decimal_comma_number(std::string_view token) {
    const size_t comma = token.find(',');
    if (comma == std::string_view::npos) return parse_decimal_number(token);
    if (comma == 0 || comma + 1 == token.size() || !is_digit(token[comma - 1]) || !is_digit(token[comma + 1]) ||
        token.find(',', comma + 1) != std::string_view::npos || token.find('.') != std::string_view::npos)
        return std::nullopt;
    std::string text(token);
    text[comma] = '.';
    return parse_decimal_number(text);
}

bool is_lone_count(std::string_view token) {
    if (token.empty()) return false;
    if (token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return false;
    for (char c : token)
        if (c < '0' || c > '9') return false;
    return static_cast<bool>(parse_unsigned(token));
}

std::optional<uint32_t> color_channel(double v) {
    if (!(v >= 0.0 && v <= 255.0) || std::floor(v) != v) return std::nullopt;
    return static_cast<uint32_t>(v);
}

bool is_skipped_line(std::string_view trimmed) {
    return trimmed.empty() || trimmed.starts_with("#") || trimmed.starts_with("//");
}

// One trimmed line that is not a comment, read with the commas as given.
Result<AsciiRow> read_row(std::string_view line, uint64_t line_number, CommaUse commas) {
    AsciiRow row;
    std::vector<std::string_view> tokens;
    split_row(line, commas, tokens);
    if (tokens.size() == 1 && is_lone_count(tokens[0])) return row;
    if (tokens.size() < 3) return fail("Malformed ASCII point row at line {}: expected at least x y z", line_number);
    const std::vector<double> values = VANTRIC_TRY(parse_ascii_row_values(tokens, line_number, commas));
    if (!std::isfinite(values[0]) || !std::isfinite(values[1]) || !std::isfinite(values[2]))
        return fail("Non-finite coordinate at ASCII point line {}", line_number);
    row.kind = AsciiRow::Kind::Point;
    row.point = {values[0], values[1], values[2]};
    if (values.size() >= 6) {
        const size_t n = values.size();
        const auto red = color_channel(values[n - 3]), green = color_channel(values[n - 2]),
                   blue = color_channel(values[n - 1]);
        if (red && green && blue) row.color = *red | (*green << 8) | (*blue << 16) | (255u << 24);
    }
    return row;
}

// What the commas of a row say about the file.
enum class RowCommas {
    Alike,       // both readings give the same row (no commas, or commas that change nothing)
    Separators,  // only commas between numbers read
    Decimal,     // semicolons between the fields and decimal commas inside the numbers
    Either,      // both read, differently, and nothing in the row tells which is meant
    Neither,     // a malformed row either way
};

RowCommas row_commas(std::string_view line) {
    if (line.find(',') == std::string_view::npos) return RowCommas::Alike;
    const auto separated = read_row(line, 0, CommaUse::Separator);
    const auto decimal = read_row(line, 0, CommaUse::Decimal);
    if (!separated || !decimal) {
        if (separated) return RowCommas::Separators;
        return decimal ? RowCommas::Decimal : RowCommas::Neither;
    }
    if (separated->kind == decimal->kind && separated->point == decimal->point && separated->color == decimal->color)
        return RowCommas::Alike;
    return line.find(';') != std::string_view::npos ? RowCommas::Decimal : RowCommas::Either;
}

// How the file's commas are read: as given by its first row that tells the two readings apart. A file without
// such a row is read with commas between numbers, unless one of its rows reads differently the other way.
struct FileCommas {
    std::optional<CommaUse> use;  // none: no row tells
    uint64_t deciding_line = 0;
};

// The lines of a text, numbered from 1, without their line feeds (and a carriage return before one).
template <typename F>
void for_each_line(std::string_view text, F&& f) {
    uint64_t line_number = 0;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(position, end - position);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++line_number;
        if (!f(line, line_number, end + 1)) return;
        position = end + 1;
    }
}

// Only lines that hold a comma are read, and the scan stops at the first row that decides.
FileCommas find_file_commas(std::string_view text) {
    FileCommas found;
    uint64_t line_number = 0;  // of the line that starts at `position`, less one
    size_t position = 0;
    while (position < text.size()) {
        const size_t comma = text.find(',', position);
        if (comma == std::string_view::npos) break;
        const size_t begin = [&] {
            const size_t feed = text.rfind('\n', comma);
            return feed == std::string_view::npos || feed < position ? position : feed + 1;
        }();
        line_number += static_cast<uint64_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(position),
                                                        text.begin() + static_cast<std::ptrdiff_t>(begin), '\n'));
        size_t end = text.find('\n', comma);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim_unicode(text.substr(begin, end - begin));
        ++line_number;
        position = end + 1;
        if (is_skipped_line(line)) continue;
        const RowCommas kind = row_commas(line);
        if (kind == RowCommas::Separators || kind == RowCommas::Decimal) {
            found.use = kind == RowCommas::Decimal ? CommaUse::Decimal : CommaUse::Separator;
            found.deciding_line = line_number;
            return found;
        }
    }
    return found;
}

// A row read the file's way, or the message of a row whose commas go against the file's (or, in a file that
// never tells, of one that could be read either way).
Result<AsciiRow> read_file_row(std::string_view line, uint64_t line_number, const FileCommas& commas) {
    const CommaUse use = commas.use.value_or(CommaUse::Separator);
    auto row = read_row(line, line_number, use);
    const bool check = line.find(',') != std::string_view::npos &&
                       (!commas.use || !row || (use == CommaUse::Separator && line.find(';') != std::string_view::npos));
    if (!check) return row;
    const RowCommas kind = row_commas(line);
    if (!commas.use && kind == RowCommas::Either)
        return fail("Cannot tell whether the commas of ASCII point line {} are decimal commas or separate numbers",
                    line_number);
    if (use == CommaUse::Separator && kind == RowCommas::Decimal)
        return fail("ASCII point line {} has decimal commas, but line {} has commas between numbers", line_number,
                    commas.deciding_line);
    if (use == CommaUse::Decimal && kind == RowCommas::Separators)
        return fail("ASCII point line {} has commas between numbers, but line {} has decimal commas", line_number,
                    commas.deciding_line);
    return row;
}

}  // namespace

Result<std::vector<double>> parse_ascii_row_values(std::span<const std::string_view> tokens, uint64_t line_number,
                                                   CommaUse commas) {
    std::vector<double> values;
    values.reserve(tokens.size());
    for (std::string_view token : tokens) {
        const auto v = commas == CommaUse::Decimal ? parse_decimal_comma_number(token) : parse_decimal_number(token);
        if (!v) return fail("Malformed numeric value '{}' at ASCII point line {}", token, line_number);
        values.push_back(*v);
    }
    return values;
}

Result<AsciiRow> parse_ascii_point_row(std::string_view line, uint64_t line_number, CommaUse commas) {
    line = trim_unicode(line);
    if (is_skipped_line(line)) return AsciiRow{};
    return read_row(line, line_number, commas);
}

Result<PointCloudFileData> read_ascii_points(std::span<const uint8_t> bytes, const ProgressSpan& progress) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!is_valid_utf8(text)) return fail("ASCII point cloud file is not valid UTF-8");
    const FileCommas commas = find_file_commas(text);
    PointCloudFileData data;
    std::vector<uint32_t> colors;  // per point; 0 until a first colour is seen
    bool any_color = false;
    Status failure;
    for_each_line(text, [&](std::string_view line, uint64_t line_number, size_t consumed) {
        if ((line_number - 1) % kProgressLines == 0) report_read_progress(progress, consumed, text.size());
        line = trim_unicode(line);
        if (is_skipped_line(line)) return true;
        auto row = read_file_row(line, line_number, commas);
        if (!row) {
            failure = fail(std::move(row).error());
            return false;
        }
        if (row->kind != AsciiRow::Kind::Point) return true;
        data.points.push_back(row->point);
        colors.push_back(row->color.value_or(0xFFFFFFFFu));
        any_color = any_color || row->color.has_value();
        return true;
    });
    VANTRIC_TRY(std::move(failure));
    if (data.points.empty()) return fail("No points found in ASCII point cloud file");
    if (any_color) data.colors = std::move(colors);
    return data;
}

}  // namespace vantric::formats::point_cloud
