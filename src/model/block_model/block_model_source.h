// Where a block model comes from: a CSV file with the role the user gave each of its columns, or a model the
// program made. Light enough for the command records that carry a source.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace vantric::model::block_model {

struct CsvBlockModelSource {
    std::filesystem::path path;
    std::vector<std::uint8_t> column_roles;  // one role code per CSV column
    friend bool operator==(const CsvBlockModelSource&, const CsvBlockModelSource&) = default;
};

struct GeneratedBlockModelSource {
    std::string path;  // text naming the generated model, e.g. "generated/<uuid>.blockmodel"
    friend bool operator==(const GeneratedBlockModelSource&, const GeneratedBlockModelSource&) = default;
};

using BlockModelSource = std::variant<CsvBlockModelSource, GeneratedBlockModelSource>;

}  // namespace vantric::model::block_model
