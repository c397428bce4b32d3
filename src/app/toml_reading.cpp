#include "app/toml_reading.h"

#include <algorithm>
#include <sstream>

namespace vantric::app::detail {

Result<toml::table> parse_toml_document(std::string_view text) {
#if TOML_EXCEPTIONS
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& error) {
        const auto& where = error.source().begin;
        return fail("TOML parse error at line {}, column {}: {}", where.line, where.column, error.description());
    }
#else
    auto result = toml::parse(text);
    if (!result) {
        const auto& where = result.error().source().begin;
        return fail("TOML parse error at line {}, column {}: {}", where.line, where.column,
                    result.error().description());
    }
    return std::move(result).table();
#endif
}

std::vector<std::pair<std::string_view, const toml::node*>> entries_in_document_order(const toml::table& table) {
    std::vector<std::pair<std::string_view, const toml::node*>> entries;
    for (const auto& [key, node] : table) entries.emplace_back(key.str(), &node);
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const auto& pa = a.second->source().begin;
        const auto& pb = b.second->source().begin;
        if (pa.line != pb.line) return pa.line < pb.line;
        return pa.column < pb.column;
    });
    return entries;
}

std::string_view toml_kind(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::table: return "a table";
        case toml::node_type::array: return "an array";
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a float";
        case toml::node_type::boolean: return "a boolean";
        case toml::node_type::date: return "a date";
        case toml::node_type::time: return "a time";
        case toml::node_type::date_time: return "a date-time";
        default: return "nothing";
    }
}

}  // namespace vantric::app::detail
