// The design content of a project: points, polylines with arc bulges and texts, their colours and fills,
// and the design layers that hold them. All plain values; a `DesignDatabase` owns the live ones, edit
// records and jobs keep copies.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"
#include "model/ids.h"
#include "model/vector_math.h"

namespace vantric::model {

// One vertex of a polyline. `bulge` describes the segment from this vertex to the next (for a closed
// polyline the last vertex's bulge belongs to the closing segment): 0 for a straight segment, otherwise the
// tangent of a quarter of the arc's included angle, positive turning counter-clockwise seen from above.
struct PolyVertex {
    Vec3 pos;
    double bulge = 0.0;

    friend constexpr bool operator==(const PolyVertex&, const PolyVertex&) = default;
};

// The colour of a design object: its layer's, or a fixed linear RGBA colour.
class ObjectColor {
public:
    enum class Kind : std::uint8_t { ByLayer = 0, Fixed = 1 };

    // The default is `ByLayer`.
    constexpr ObjectColor() = default;
    static constexpr ObjectColor by_layer() { return ObjectColor(); }
    static constexpr ObjectColor fixed(float r, float g, float b, float a) { return ObjectColor({r, g, b, a}); }
    static constexpr ObjectColor fixed(std::array<float, 4> rgba) { return ObjectColor(rgba); }

    constexpr Kind kind() const { return kind_; }
    constexpr bool is_fixed() const { return kind_ == Kind::Fixed; }
    // The fixed colour's components; all zero for `ByLayer`.
    constexpr const std::array<float, 4>& rgba() const { return rgba_; }

    // Both `ByLayer`, or both `Fixed` with IEEE-equal components.
    friend constexpr bool operator==(const ObjectColor& a, const ObjectColor& b) {
        if (a.kind_ != b.kind_) return false;
        return a.kind_ == Kind::ByLayer || a.rgba_ == b.rgba_;
    }

private:
    constexpr explicit ObjectColor(std::array<float, 4> rgba) : kind_(Kind::Fixed), rgba_(rgba) {}

    Kind kind_ = Kind::ByLayer;
    std::array<float, 4> rgba_{};
};

// Hatch fill of a closed polyline, in its stored byte order.
enum class FillStyle : std::uint8_t { Clear = 0, Crosses = 1, Slashes = 2, Solid = 3 };

// "Clear", "Crosses", "Slashes" or "Solid": the debug and stored texts.
std::string_view fill_style_name(FillStyle fill);
std::optional<FillStyle> fill_style_from_name(std::string_view name);
std::optional<FillStyle> fill_style_from_byte(std::uint8_t value);

struct DesignPoint {
    ObjectId id;
    LayerId layer;
    Vec3 pos;
    ObjectColor color;
};

struct DesignPolyline {
    ObjectId id;
    LayerId layer;
    std::vector<PolyVertex> verts;  // drawing order
    bool closed = false;            // a last segment joins the last vertex to the first
    ObjectColor color;
    FillStyle fill = FillStyle::Clear;
    float line_weight = 0.0f;
};

struct DesignText {
    ObjectId id;
    LayerId layer;
    Vec3 pos;               // insertion point
    std::string content;    // UTF-8
    double height = 1.0;    // character height in metres
    double rotation = 0.0;  // radians, counter-clockwise from the x axis
    ObjectColor color;
};

// One design object. The variant order (0 Point, 1 Polyline, 2 Text) is part of the fingerprints.
struct DesignObject {
    using Point = DesignPoint;
    using Polyline = DesignPolyline;
    using Text = DesignText;

    std::variant<Point, Polyline, Text> value;

    DesignObject() = default;
    DesignObject(Point p) : value(std::move(p)) {}
    DesignObject(Polyline p) : value(std::move(p)) {}
    DesignObject(Text t) : value(std::move(t)) {}

    ObjectId id() const;
    LayerId layer() const;
    const ObjectColor& color() const;

    template <typename T> bool is() const { return std::holds_alternative<T>(value); }
    template <typename T> const T* get_if() const { return std::get_if<T>(&value); }
    template <typename T> T* get_if() { return std::get_if<T>(&value); }
};

// The id of an object, whatever its variant.
inline ObjectId design_object_id(const DesignObject& object) { return object.id(); }
// The layer of an object, whatever its variant.
inline LayerId design_object_layer(const DesignObject& object) { return object.layer(); }

// "Point", "Text", "Line" for a polyline of exactly two vertices, otherwise "Polyline".
std::string_view design_object_kind_name(const DesignObject& object);

// A copy of the object under other ids; every other field equals the source's.
DesignObject copy_design_object_as(const DesignObject& source, ObjectId id, LayerId layer);
// An independent deep copy with the same ids.
DesignObject clone_design_object(const DesignObject& source);
// Same variant and every field equal; floats by IEEE equality (NaN never equal, 0 equals -0).
bool design_objects_equal(const DesignObject& a, const DesignObject& b);

// The rules every stored object must meet apart from its ids and layer: finite coordinates, bulges,
// heights, rotations and colours, at least two polyline vertices, a two-vertex closed polyline only with an
// arc, a non-negative line weight and text height. The error is the bare detail ("non-finite colour");
// `validate_design_database` puts the object's id in front of it. Commands use it before recording an edit.
Status validate_design_object_fields(const DesignObject& object);

// One design layer.
struct Layer {
    std::string name;
    LayerId id;
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};  // linear RGBA, used by `ByLayer` objects
    float elevation = 0.0f;
    std::optional<std::uint8_t> color_index;  // indexed colour number, when the layer has one
    bool visible = true;

    friend bool operator==(const Layer&, const Layer&) = default;
};

}  // namespace vantric::model
