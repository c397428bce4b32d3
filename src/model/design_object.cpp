/*
 * Holds the operations that treat points, polylines and texts alike: naming, id and layer access,
 * copying, comparison and field checks. Most of them branch on the variant held in `value`,
 * testing two kinds and taking the third as what remains. Validation stops at the first broken
 * rule and returns its text without an id, since it does not look at ids or layers.
 */
#include "model/design_object.h"

#include <cmath>
#include <limits>

namespace vantric::model {

namespace {

// The position in this table is the numeric value of the `FillStyle`, and the conversions below
// rely on that; a new style needs its name at the matching place.
constexpr std::array<std::string_view, 4> fill_names = {"Clear", "Crosses", "Slashes", "Solid"};

bool all_finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool all_finite(const std::array<float, 4>& c) {
    for (float component : c)
        if (!std::isfinite(component)) return false;
    return true;
}

}  // namespace

std::string_view fill_style_name(FillStyle fill) {
    // An enum can hold a byte outside its named values, so the index is checked and such a value
    // reads as "Clear".
    auto index = static_cast<std::size_t>(fill);
    return index < fill_names.size() ? fill_names[index] : std::string_view("Clear");
}

std::optional<FillStyle> fill_style_from_name(std::string_view name) {
    for (std::size_t i = 0; i < fill_names.size(); ++i)
        if (fill_names[i] == name) return static_cast<FillStyle>(i);
    return std::nullopt;
}

std::optional<FillStyle> fill_style_from_byte(std::uint8_t value) {
    if (value < fill_names.size()) return static_cast<FillStyle>(value);
    return std::nullopt;
}

ObjectId DesignObject::id() const {
    return std::visit([](const auto& o) { return o.id; }, value);
}

LayerId DesignObject::layer() const {
    return std::visit([](const auto& o) { return o.layer; }, value);
}

const ObjectColor& DesignObject::color() const {
    return std::visit([](const auto& o) -> const ObjectColor& { return o.color; }, value);
}

std::string_view design_object_kind_name(const DesignObject& object) {
    if (object.is<DesignObject::Point>()) return "Point";
    if (object.is<DesignObject::Text>()) return "Text";
    // The other two kinds are ruled out above, so the pointer is not null here. Only the vertex
    // count matters: a closed two-vertex polyline is also a "Line".
    return object.get_if<DesignObject::Polyline>()->verts.size() == 2 ? "Line" : "Polyline";
}

DesignObject copy_design_object_as(const DesignObject& source, ObjectId id, LayerId layer) {
    DesignObject copy = source;
    std::visit(
        [&](auto& o) {
            o.id = id;
            o.layer = layer;
        },
        copy.value);
    return copy;
}

DesignObject clone_design_object(const DesignObject& source) { return source; }

bool design_objects_equal(const DesignObject& a, const DesignObject& b) {
    // With equal variant indexes, the `get_if` calls on `b` below cannot return null once the one
    // on `a` has succeeded.
    if (a.value.index() != b.value.index()) return false;
    if (const auto* p = a.get_if<DesignObject::Point>()) {
        const auto& q = *b.get_if<DesignObject::Point>();
        return p->id == q.id && p->layer == q.layer && p->pos == q.pos && p->color == q.color;
    }
    if (const auto* p = a.get_if<DesignObject::Polyline>()) {
        const auto& q = *b.get_if<DesignObject::Polyline>();
        // Fields are compared by hand, so one added to a struct must be added here too, or objects
        // differing only in it will count as equal.
        return p->id == q.id && p->layer == q.layer && p->verts == q.verts && p->closed == q.closed &&
               p->color == q.color && p->fill == q.fill && p->line_weight == q.line_weight;
    }
    const auto& p = *a.get_if<DesignObject::Text>();
    const auto& q = *b.get_if<DesignObject::Text>();
    return p.id == q.id && p.layer == q.layer && p.pos == q.pos && p.content == q.content &&
           p.height == q.height && p.rotation == q.rotation && p.color == q.color;
}

Status validate_design_object_fields(const DesignObject& object) {
    // A `ByLayer` colour has no components of its own to check.
    if (object.color().is_fixed() && !all_finite(object.color().rgba())) return fail("non-finite colour");
    if (const auto* point = object.get_if<DesignObject::Point>()) {
        if (!all_finite(point->pos)) return fail("non-finite point position");
        return {};
    }
    if (const auto* line = object.get_if<DesignObject::Polyline>()) {
        if (line->verts.size() < 2) return fail("polyline needs at least 2 vertices");
        for (const auto& v : line->verts) {
            if (!all_finite(v.pos)) return fail("polyline contains a non-finite vertex");
            if (!std::isfinite(v.bulge)) return fail("polyline contains a non-finite bulge");
        }
        // Closed with two vertices, the outline runs there and back. Without a bulge both ways
        // follow the same straight line and enclose nothing; one arc, such as bulges 1 and 0, is
        // enough to pass.
        if (line->closed && line->verts.size() == 2) {
            constexpr double epsilon = std::numeric_limits<double>::epsilon();
            bool has_arc = std::abs(line->verts[0].bulge) > epsilon || std::abs(line->verts[1].bulge) > epsilon;
            if (!has_arc) return fail("closed polyline needs at least 3 vertices unless it contains an arc");
        }
        // -0 compares equal to 0, so it passes as "not below zero".
        if (!std::isfinite(line->line_weight) || line->line_weight < 0.0f) return fail("invalid polyline line weight");
        return {};
    }
    const auto& text = *object.get_if<DesignObject::Text>();
    if (!all_finite(text.pos)) return fail("non-finite text position");
    // NaN is not below zero, so the finite test is what rejects it; a height of exactly 0 passes.
    if (!std::isfinite(text.height) || text.height < 0.0) return fail("invalid text height");
    if (!std::isfinite(text.rotation)) return fail("non-finite text rotation");
    return {};
}

}  // namespace vantric::model
