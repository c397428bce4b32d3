/*
 * Derives the file name and format recorded for a dataset, and picks a dataset name not yet in
 * use. A path is first reduced to its last component with valid UTF-8, then takes the same route
 * as free text: trimming, then falling back to the extension when no format was given. No state is
 * kept between calls.
 */
#include "model/dataset_header.h"

#include <fmt/core.h>

#include "common/text.h"
#include "common/utf8_text.h"

namespace vantric::model {

namespace {

// Trailing slashes go first, so "a/b//" gives "b". A lone "/" survives the loop but then yields an
// empty component, which the caller replaces with the whole trimmed text.
std::string_view last_component(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

DatasetHeader build_dataset_header(std::optional<std::string_view> source, std::optional<std::string_view> format) {
    DatasetHeader header;
    std::optional<std::string> file_name;
    if (source) {
        std::string_view trimmed = trim_unicode_whitespace(*source);
        std::string_view component = trim_unicode_whitespace(last_component(trimmed));
        if (component.empty() || component == "/") component = trimmed;
        if (!component.empty()) file_name = std::string(component);
    }
    header.source_filename = file_name;
    if (format) {
        std::string_view trimmed = trim_unicode_whitespace(*format);
        if (!trimmed.empty()) header.source_format = std::string(trimmed);
    }
    // ".." has its last dot at position 1, so without this test it would get an empty format.
    if (!header.source_format && file_name && *file_name != "..") {
        std::size_t dot = file_name->rfind('.');
        if (dot != std::string::npos && dot != 0) {
            header.source_format = ascii_lower(std::string_view(*file_name).substr(dot + 1));
        }
    }
    return header;
}

DatasetHeader dataset_header_from_path(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    // A path ending in a slash has an empty filename() and gets a header without a name, whereas
    // the text "data/" passed to build_dataset_header gives "data".
    if (name.empty() || name == "." || name == "..") return build_dataset_header(std::nullopt, std::nullopt);
    return build_dataset_header(to_valid_utf8(name.native()), std::nullopt);
}

std::string unique_dataset_name(std::string_view requested, const std::function<bool(std::string_view)>& taken) {
    std::string base(trim_unicode_whitespace(requested));
    if (base.empty()) base = "Item";
    if (!taken(base)) return base;
    // Counting starts at 2 because the bare name is the first. An existing suffix is not parsed:
    // "Road (2)", if taken, becomes "Road (2) (2)". The loop ends only when the predicate says no.
    for (std::uint64_t counter = 2;; ++counter) {
        std::string candidate = fmt::format("{} ({})", base, counter);
        if (!taken(candidate)) return candidate;
    }
}

}  // namespace vantric::model
