// The quick look at a CSV block-model file that the import dialog shows before anything is imported: the
// header, the first data rows and a proposed role per column, from at most the file's first 8 MiB.
// Runs on the interface thread, so it never reads the whole of a large file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "formats/block_model_csv/csv_block_model.h"

namespace vantric::formats::block_model_csv {

inline constexpr std::size_t csv_preview_byte_limit = 8 * 1024 * 1024;
inline constexpr std::size_t csv_preview_row_limit = 5;

struct CsvPreview {
    std::vector<std::string> header;             // as read, untrimmed
    std::vector<std::vector<std::string>> rows;  // at most five; any length
    std::vector<BlockModelColumnRole> roles;     // one per header field; never Ignore

    friend bool operator==(const CsvPreview&, const CsvPreview&) = default;
};

// Reads the file's first 8 MiB and previews them. The system's message when the file cannot be read.
[[nodiscard]] Result<CsvPreview> preread_csv(const std::filesystem::path& path);

// The preview of the bytes; `truncated` says that the file goes on past them, so that a character or record
// the cut splits is left out instead of being taken for bad text. Messages: "CSV file must be UTF-8 text",
// "CSV file is empty", "CSV header has no columns", "CSV row {} has an unterminated quoted field".
[[nodiscard]] Result<CsvPreview> preview_csv_bytes(std::string_view bytes, bool truncated);

}  // namespace vantric::formats::block_model_csv
