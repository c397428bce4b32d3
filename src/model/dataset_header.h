// What every loaded dataset carries besides its content: where it came from, its revision counters and
// whether it is loaded; and the naming rule every dataset installer applies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantric::model {

struct DatasetHeader {
    std::optional<std::string> source_filename;
    std::optional<std::string> source_format;
    std::uint64_t revision = 1;        // raised by every change of stored or displayed state
    std::uint64_t saved_revision = 0;  // the revision at the last open or save
    bool loaded = true;

    // Changed while the revision differs from the saved revision: the project then has unsaved changes.
    bool is_changed() const { return revision != saved_revision; }

    friend bool operator==(const DatasetHeader&, const DatasetHeader&) = default;
};

// `source_filename`: the trimmed last path component of `source` (the whole trimmed text when it has no
// component; none when empty). `source_format`: `format` trimmed when given and not empty, else the
// lower-cased text after the last dot of the file name (none without a dot, when the only dot is the first
// character, or for ".."). Revision 1, saved revision 0, loaded.
DatasetHeader build_dataset_header(std::optional<std::string_view> source, std::optional<std::string_view> format);

// The header of a dataset read from a file: `build_dataset_header` of the path's last component when that is
// a plain file name (invalid UTF-8 replaced), of nothing otherwise ("", "." and ".."); no format, so the
// format is the name's lower-cased extension.
DatasetHeader dataset_header_from_path(const std::filesystem::path& path);

// The installed name of a new dataset: `requested` trimmed, "Item" when nothing is left, then "{} ({})" with
// 2, 3, ... until `taken` says no. `taken` compares byte for byte.
std::string unique_dataset_name(std::string_view requested, const std::function<bool(std::string_view)>& taken);

}  // namespace vantric::model
