/*
 * Works on a copy of the object and sends each of its positions through one helper, which looks up
 * the surface height, replaces z and keeps the tallies. The source object stays untouched.
 */
#include "model/design_drape.h"

#include <cmath>

namespace vantric::model {

namespace {

void drape_position(Vec3& position, std::span<const spatial::SurfaceRef> surfaces, DrapedObject& out) {
    const auto z = spatial::drape_point_onto_triangulation(surfaces, position.x, position.y);
    // A miss leaves both tallies alone, so `changed` cannot exceed `hits`; x and y are only read.
    if (!z) return;
    ++out.hits;
    // Exact comparison: a NaN height counts as changed, so it is replaced.
    if (!(*z == position.z)) {
        position.z = *z;
        ++out.changed;
    }
}

}  // namespace

DrapedObject drape_design_object(const DesignObject& object, std::span<const spatial::SurfaceRef> surfaces) {
    DrapedObject out{clone_design_object(object)};
    if (auto* point = out.object.get_if<DesignPoint>()) {
        drape_position(point->pos, surfaces, out);
    } else if (auto* text = out.object.get_if<DesignText>()) {
        drape_position(text->pos, surfaces, out);
    } else if (auto* line = out.object.get_if<DesignPolyline>()) {
        for (PolyVertex& v : line->verts) drape_position(v.pos, surfaces, out);
    }
    return out;
}

}  // namespace vantric::model
