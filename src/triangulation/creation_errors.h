// The errors of triangulation creation, with the two records the interface recognises in them: a pair of
// conflicting breakline edges to mark, and a ring of open strings that cannot bound a surface.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "model/vector_math.h"

namespace vantric::triangulation {

enum class BreaklineConflictKind : std::uint8_t { ConflictingElevation = 0, Geometric = 1 };

std::string_view breakline_conflict_kind_name(BreaklineConflictKind kind);

using Segment3 = std::array<model::Vec3, 2>;  // start, end

// Two breakline edges that cannot both be constraints of one single-valued surface.
struct BreaklineConflictFailure {
    std::string message;               // the whole report; also the record's display text
    std::array<Segment3, 2> edges;     // edge A, then edge B
    BreaklineConflictKind kind = BreaklineConflictKind::ConflictingElevation;
};

// BreaklineConflictFailure { message: "...", edges: [...], kind: ConflictingElevation }
std::string debug_string(const BreaklineConflictFailure& failure);

// A ring assembled from open strings that is too small or has no plan area.
struct DegenerateOpenBoundary {
    std::vector<model::Vec3> ring;
    static constexpr std::string_view message =
        "Open strings form a closed boundary, but that boundary is degenerate or collinear";
};

// A creation failure: the text with its causes, and the record behind it when there is one.
struct CreationError {
    Error error;
    std::optional<BreaklineConflictFailure> conflict;
    std::optional<DegenerateOpenBoundary> degenerate_boundary;

    CreationError() = default;
    CreationError(Error e) : error(std::move(e)) {}  // NOLINT: plain errors convert
    static CreationError from(BreaklineConflictFailure failure);
    static CreationError from(DegenerateOpenBoundary boundary);

    // The text followed by its causes, joined by ": ".
    std::string chain() const { return error.chain(); }
};

template <typename T>
using CreationResult = std::expected<T, CreationError>;

inline std::unexpected<CreationError> creation_failure(CreationError error) {
    return std::unexpected<CreationError>(std::move(error));
}

}  // namespace vantric::triangulation
