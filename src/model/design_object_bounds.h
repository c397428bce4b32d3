// The world boxes of design objects that fitting the view, the clip range and picking agree on: a polyline
// with the extreme points of its arcs, a text with its label box.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "model/design_object.h"
#include "model/vector_math.h"

namespace vantric::model {

// The box of a polyline with its arcs' extreme points in the four plan directions; nothing without vertices.
std::optional<Box3> polyline_bounds(std::span<const PolyVertex> verts, bool closed);

// The four corners of a text's label box (width 0.58 × height per character of the longest line).
std::array<Vec3, 4> text_object_bounds(const Vec3& position, std::string_view content, double height, double rotation);

}  // namespace vantric::model
