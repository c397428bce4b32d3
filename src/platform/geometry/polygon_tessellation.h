// Triangulation of polygons with holes by ear clipping, holes bridged into their outer ring: the one ear
// clipper of glyph outlines, polygon faces of mesh files and the flat caps of solids.
//
// Input: closed contours (the last point does not repeat the first), in any orientation. Which contours are
// holes follows from nesting: a contour inside an odd number of others is a hole of the innermost contour that
// contains it (even-odd filling, which equals non-zero filling for outlines without overlaps). Contours may
// touch one another or themselves at points. Repeated points and contours without area are dropped, and no
// triangle is flat: a corner in line with its neighbours is at most a corner of triangles around it. Every
// decision of side and containment uses the exact orientation sign.
//
// Output: indices into the concatenation of all contour points, three per triangle, every triangle
// counter-clockwise (y up). Triangles do not overlap and cover the filled area exactly. Contours that cross
// each other (overlapping glyph components) are filled separately: the union of the triangles is still the
// non-zero fill, but triangles of the two fills overlap where the components do. A contour that crosses
// itself is cut at its crossings as far as the clipper can; it may be filled only in part.
//
//     const Contour square{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, hole{{1, 1}, {1, 3}, {3, 3}, {3, 1}};
//     std::vector<std::uint32_t> triangles = tessellate_contours(std::vector{square, hole});  // 8 triangles
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/geometry/orientation.h"

namespace vantric::platform::geometry {

using Contour = std::vector<Point2>;

std::vector<std::uint32_t> tessellate_contours(std::span<const Contour> contours);

// Whether any two of the contours cross each other, or one crosses itself.
bool contours_overlap(std::span<const Contour> contours);

// Contours repeated point for point (in any start point or direction), as composite glyphs that place one
// accent twice produce: a repeat in the same direction is dropped (the fill is the same), a pair in opposite
// directions cancels and both go.
void drop_repeated_contours(std::vector<Contour>& contours);

// The boundary of the non-zero fill of contours that may cross one another: edges are cut where they cross,
// and only pieces with filled area on one side only are kept, joined into loops with the fill on their left.
// The loops touch at most at points, so `tessellate_contours` then covers the fill without overlap. Edges that
// lie on top of one another are not merged (glyph components cross; they do not share edges).
std::vector<Contour> nonzero_outline(std::span<const Contour> contours);

}  // namespace vantric::platform::geometry
