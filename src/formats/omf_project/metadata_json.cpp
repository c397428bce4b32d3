#include "formats/omf_project/metadata_json.h"

#include <set>
#include <string>
#include <vector>

namespace vantric::formats::omf_project {

Result<Json> parse_metadata_json(std::string_view text) {
    std::vector<std::set<std::string>> open_objects;
    std::optional<std::string> duplicate;
    auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start: open_objects.emplace_back(); break;
        case Json::parse_event_t::object_end:
            if (!open_objects.empty()) open_objects.pop_back();
            break;
        case Json::parse_event_t::key:
            if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second && !duplicate)
                duplicate = parsed.get<std::string>();
            break;
        default: break;
        }
        return true;
    };
    Json value = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
    if (value.is_discarded()) return fail("invalid JSON");
    if (duplicate) return fail("duplicate field `{}`", *duplicate);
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
