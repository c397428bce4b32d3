// Shared reading steps of the two TOML files we keep (config.toml, last_session.toml): the parse with its
// error text, and the keys in the order the document wrote them. Only the .cpp files that read those
// files include this header, so the TOML library stays out of every other unit.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "common/error.h"

namespace vantric::app::detail {

Result<toml::table> parse_toml_document(std::string_view text);

// The document with every non-ASCII character moved out of the parser's way, values unchanged (see the
// source); a non-ASCII character outside strings and comments, or broken UTF-8, is a parse error.
Result<std::string> ascii_toml_text(std::string_view text);

// The table's entries in document order (the library keeps them sorted by key).
std::vector<std::pair<std::string_view, const toml::node*>> entries_in_document_order(const toml::table& table);

// "a boolean", "an integer", "a string", …: the kind of a node for error messages.
std::string_view toml_kind(const toml::node& node);

}  // namespace vantric::app::detail
