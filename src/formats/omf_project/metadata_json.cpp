/*
 * Turns metadata text into JSON values, with `metadata_value` reducing both a missing key and
 * unparsable text to none.
 */
#include "formats/omf_project/metadata_json.h"

#include <string>

namespace vantric::formats::omf_project {

Result<Json> parse_metadata_json(std::string_view text) {
    // With exceptions off, a syntax error comes back as a discarded value, which must be tested
    // for before use.
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return fail("invalid JSON");
    return value;
}

std::optional<Json> metadata_value(const platform::omf::Metadata& metadata, std::string_view key) {
    auto it = metadata.find(key);
    if (it == metadata.end()) return std::nullopt;
    auto parsed = parse_metadata_json(it->second);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

std::optional<std::array<float, 4>> style_rgba(const Json& style, std::string_view member) {
    // `find` gives `end()` on a value that is not an object, so such a style yields none.
    auto it = style.find(std::string(member));
    if (it == style.end() || !it->is_array() || it->size() != 4) return std::nullopt;
    std::array<float, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!(*it)[i].is_number()) return std::nullopt;
        out[i] = static_cast<float>((*it)[i].get<double>());
    }
    return out;
}

}  // namespace vantric::formats::omf_project
