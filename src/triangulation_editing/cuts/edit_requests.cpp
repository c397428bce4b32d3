/*
 * Refuses unusable slice ranges and clip boundaries with a message before a job gets them, and
 * words the slice's activity line.
 */
#include "triangulation_editing/cuts/edit_requests.h"

#include <charconv>

#include <fmt/core.h>

#include "model/polyline_geometry.h"

namespace vantric::triangulation_editing::cuts {

namespace {

std::string shortest_fixed(double value) {
    char buffer[512];  // fixed notation of the largest double needs 309 digits
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // No error check is needed: even 5e-324, at 326 characters, fits the buffer. Without a
    // precision argument to_chars picks the shortest digits that round-trip.
    return std::string(buffer, result.ptr);
}

}  // namespace

Status check_slice_range(double z_min, double z_max) {
    if (!(z_min < z_max)) return fail("Z min must be less than Z max");
    return {};
}

Result<std::vector<model::Vec3>> clip_boundary_points(const model::DesignObject* boundary) {
    const auto* polyline = boundary != nullptr ? boundary->get_if<model::DesignObject::Polyline>() : nullptr;
    if (polyline == nullptr || !polyline->closed) return fail("Selected object is not a closed polyline");
    std::vector<model::Vec3> points = model::flatten_polyline(polyline->verts, true);
    // Counted after flattening, so points that come from arcs count towards the three as well.
    if (points.size() < 3) return fail("Selected polyline has fewer than 3 boundary points");
    return points;
}

std::string slice_activity_detail(std::string_view name, double z_min, double z_max) {
    return fmt::format("{} · {} to {}", name, shortest_fixed(z_min), shortest_fixed(z_max));
}

}  // namespace vantric::triangulation_editing::cuts
