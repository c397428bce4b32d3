/*
 * Holds the equality operators that need complete element and attribute types, and turns enum
 * values and variant alternatives into fixed display names.
 */
#include "platform/omf/model.h"

namespace vantric::platform::omf {

// Vector equality compares elements in order and recurses through nested composites.
bool Composite::operator==(const Composite& other) const { return elements == other.elements; }
bool CategoryData::operator==(const CategoryData& other) const {
    return values == other.values && names == other.names && gradient == other.gradient && attributes == other.attributes;
}

const char* location_name(Location location) {
    switch (location) {
        case Location::Vertices: return "Vertices";
        case Location::Primitives: return "Primitives";
        case Location::Subblocks: return "Subblocks";
        case Location::Elements: return "Elements";
        case Location::Projected: return "Projected";
        case Location::Categories: return "Categories";
    }
    // Reached only by a value cast from outside the enumerators.
    return "?";
}

const char* geometry_type_name(const Geometry& geometry) {
    // Order must match the `Geometry` alternatives: a `Surface` has index 2, giving "Surface".
    static const char* names[] = {"PointSet", "LineSet", "Surface", "GridSurface", "BlockModel", "Composite"};
    return names[geometry.index()];
}

}  // namespace vantric::platform::omf
