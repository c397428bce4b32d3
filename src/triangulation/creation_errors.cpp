/*
 * Turns the two failure records into a `CreationError` that carries both a text and the record,
 * and renders a breakline conflict as debug text.
 */
#include "triangulation/creation_errors.h"

#include <fmt/format.h>

namespace vantric::triangulation {

std::string_view breakline_conflict_kind_name(BreaklineConflictKind kind) {
    return kind == BreaklineConflictKind::Geometric ? "Geometric" : "ConflictingElevation";
}

std::string debug_string(const BreaklineConflictFailure& failure) {
    auto point = [](const model::Vec3& p) { return fmt::format("({}, {}, {})", p.x, p.y, p.z); };
    auto edge = [&](const Segment3& e) { return fmt::format("({}, {})", point(e[0]), point(e[1])); };
    std::string escaped;
    for (char c : failure.message) {
        // Puts a backslash before quotes and backslashes, so a"b becomes a\"b and the quoted
        // message ends where it should.
        if (c == '"' || c == '\\') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return fmt::format("BreaklineConflictFailure {{ message: \"{}\", edges: [{}, {}], kind: {} }}", escaped,
                       edge(failure.edges[0]), edge(failure.edges[1]), breakline_conflict_kind_name(failure.kind));
}

CreationError CreationError::from(BreaklineConflictFailure failure) {
    // The message is copied into the error before the next line moves the record away; in the
    // other order the text could be lost.
    CreationError e{Error(failure.message)};
    e.conflict = std::move(failure);
    return e;
}

CreationError CreationError::from(DegenerateOpenBoundary boundary) {
    CreationError e{Error(std::string(DegenerateOpenBoundary::message))};
    e.degenerate_boundary = std::move(boundary);
    return e;
}

}  // namespace vantric::triangulation
