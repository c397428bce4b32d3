// ASCII XYZ and PTS reading: one point per line, x y z first, an optional 8-bit colour last.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "formats/point_cloud/point_cloud_file.h"

namespace vantric::formats::point_cloud {

Result<PointCloudFileData> read_ascii_points(std::span<const uint8_t> bytes, const ProgressSpan& progress);

// One row of an ASCII point file.
struct AsciiRow {
    enum class Kind { Skipped, Point } kind = Kind::Skipped;
    PointXyz point;
    std::optional<uint32_t> color;
};

// What a comma of a row stands for: a separator between numbers (1.5,2.5,3.5), or the decimal mark inside
// them (1,5;2,5;3,5), as spreadsheets in many locales export. A file is read one way throughout: the way of
// its first row that reads only one way, or whose semicolons separate numbers with decimal commas.
enum class CommaUse { Separator, Decimal };

// The numbers of a row's tokens, or the message naming the first token that is not one.
Result<std::vector<double>> parse_ascii_row_values(std::span<const std::string_view> tokens, uint64_t line_number,
                                                   CommaUse commas = CommaUse::Separator);

// Classifies one line (already without its line end), numbered from 1.
Result<AsciiRow> parse_ascii_point_row(std::string_view line, uint64_t line_number,
                                       CommaUse commas = CommaUse::Separator);

}  // namespace vantric::formats::point_cloud
