// Validation of a project index against the archive's members: finite and positive values, unit and
// orthogonal axes, attribute locations and lengths, colour-map sizes, member existence (errors) and duplicate
// sibling names (warnings). Content of the arrays themselves is checked when they are read or written.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/omf/model.h"

namespace vantric::platform::omf {

enum class Severity { Warning, Error };

struct Problem {
    Severity severity = Severity::Error;
    std::string where;   // "Surface::vertices", "Project::elements[..]::name"
    std::string reason;  // "must be finite"
    std::string inside;  // name of the nearest enclosing project, element or attribute
    // "Error: 'Surface::vertices' refers to ..., inside 'Pyramid'"
    std::string text() const;
};

struct Problems {
    std::vector<Problem> items;
    std::size_t omitted_errors = 0, omitted_warnings = 0;  // beyond the message limit

    bool has_errors() const;
    bool empty() const { return items.empty() && omitted_errors == 0 && omitted_warnings == 0; }
    // "OMF validation passed", "OMF validation passed with warnings:" or "OMF validation failed:", then each
    // problem on its own line indented by two blanks.
    std::string text() const;
};

using MemberExists = std::function<bool(std::string_view name)>;

// At most `limit` problems are listed; the rest are counted.
Problems validate_project(const Project& project, const MemberExists& member_exists, std::size_t limit = 100);

}  // namespace vantric::platform::omf
