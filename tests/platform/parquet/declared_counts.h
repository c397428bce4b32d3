// Test helper for the layers above Parquet: a file whose footer declares another row count than its pages
// hold, to show that a reader never trusts a declared count.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vantric::platform::parquet::testing {

// The file with its footer rewritten to declare `rows` rows for the file, its first row group and each of that
// group's column chunks; nothing when `file` is not a Parquet file with a readable footer.
std::optional<std::vector<std::uint8_t>> with_declared_rows(std::vector<std::uint8_t> file, std::int64_t rows);

// The file with its footer rewritten to declare `rows[g]` rows for row group g and, when not negative, for each
// of its column chunks (the file's own count unchanged); nothing when the file has not exactly that many row
// groups.
std::optional<std::vector<std::uint8_t>> with_row_group_rows(std::vector<std::uint8_t> file, const std::vector<std::int64_t>& rows);

}  // namespace vantric::platform::parquet::testing
