#include "formats/point_cloud/ascii_reader.h"

#include <cmath>

#include "formats/point_cloud/text_scan.h"

namespace vantric::formats::point_cloud {
namespace {

constexpr uint64_t kProgressLines = 4096;

// Tokens are separated by any white space, commas and semicolons; empty tokens are dropped.
void split_row(std::string_view line, std::vector<std::string_view>& tokens) {
    tokens.clear();
    size_t i = 0, start = 0;
    auto flush = [&](size_t end) {
        if (end > start) tokens.push_back(line.substr(start, end - start));
    };
    while (i < line.size()) {
        const char c = line[i];
        size_t separator = (c == ',' || c == ';') ? 1 : unicode_space_length(line.substr(i));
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

}  // namespace

Result<std::vector<double>> parse_ascii_row_values(std::span<const std::string_view> tokens, uint64_t line_number) {
    std::vector<double> values;
    values.reserve(tokens.size());
    for (std::string_view token : tokens) {
        const auto v = parse_double(token);
        if (!v) return fail("Malformed numeric value '{}' at ASCII point line {}", token, line_number);
        values.push_back(*v);
    }
    return values;
}

Result<AsciiRow> parse_ascii_point_row(std::string_view line, uint64_t line_number) {
    AsciiRow row;
    line = trim_unicode(line);
    if (line.empty() || line.starts_with("#") || line.starts_with("//")) return row;
    std::vector<std::string_view> tokens;
    split_row(line, tokens);
    if (tokens.size() == 1 && is_lone_count(tokens[0])) return row;
    if (tokens.size() < 3) return fail("Malformed ASCII point row at line {}: expected at least x y z", line_number);
    const std::vector<double> values = VANTRIC_TRY(parse_ascii_row_values(tokens, line_number));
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

Result<PointCloudFileData> read_ascii_points(std::span<const uint8_t> bytes, const ProgressSpan& progress) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!is_valid_utf8(text)) return fail("ASCII point cloud file is not valid UTF-8");
    PointCloudFileData data;
    std::vector<uint32_t> colors;  // per point; 0 until a first colour is seen
    bool any_color = false;
    uint64_t line_number = 0;
    uint64_t consumed = 0;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(position, end - position);
        consumed += line.size() + 1;
        position = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line_number % kProgressLines == 0) report_read_progress(progress, consumed, text.size());
        ++line_number;
        const AsciiRow row = VANTRIC_TRY(parse_ascii_point_row(line, line_number));
        if (row.kind != AsciiRow::Kind::Point) continue;
        data.points.push_back(row.point);
        colors.push_back(row.color.value_or(0xFFFFFFFFu));
        any_color = any_color || row.color.has_value();
    }
    if (data.points.empty()) return fail("No points found in ASCII point cloud file");
    if (any_color) data.colors = std::move(colors);
    return data;
}

}  // namespace vantric::formats::point_cloud
