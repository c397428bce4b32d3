// Parsing the JSON text of one metadata value. An object key given twice keeps its last value, as every
// reader of these records agrees.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "platform/omf/model.h"

namespace vantric::formats::omf_project {

using Json = nlohmann::json;

// The value, or an error naming the problem (the parser's message).
[[nodiscard]] Result<Json> parse_metadata_json(std::string_view text);

// The parsed value of one metadata key; none when the key is absent or its text does not parse.
std::optional<Json> metadata_value(const platform::omf::Metadata& metadata, std::string_view key);

// A style colour: the member as an array of exactly four numbers, narrowed to single precision; none for any
// other value or when absent.
std::optional<std::array<float, 4>> style_rgba(const Json& style, std::string_view member);

}  // namespace vantric::formats::omf_project
