// The header that every loaded dataset carries: where it came from, its revision against the last save, and
// whether it is loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantric::model {

struct DatasetHeader {
    std::optional<std::string> source_filename;
    std::optional<std::string> source_format;
    std::uint64_t revision = 1;        // raised by every change of the stored or displayed state
    std::uint64_t saved_revision = 0;  // the revision at the last open or save
    bool loaded = true;
};

// The source file name is the trimmed last path component of `source` (the whole trimmed text when it has
// none; absent when empty). The format is `format` trimmed when given and not blank, else the lower-cased
// text after the last dot of the file name (none without a dot, when the only dot leads, or for "..").
DatasetHeader build_dataset_header(std::optional<std::string_view> source, std::optional<std::string_view> format);

}  // namespace vantric::model
