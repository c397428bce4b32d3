// Helpers for the OMF tests: loading archives and reading every array an index refers to.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/omf/reader.h"

namespace vantric::platform::omf::testing {

std::shared_ptr<const std::vector<std::uint8_t>> load(const std::filesystem::path& path);

// Every array of every element read through the typed readers, as one line of text per array
// ("Pyramid surface: vertices 5"), or the first error.
Result<std::vector<std::string>> read_all_arrays(const Reader& reader, const Project& project);

}  // namespace vantric::platform::omf::testing
