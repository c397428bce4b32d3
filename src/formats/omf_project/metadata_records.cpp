/*
 * Decodes parsed JSON into drill-hole, layer, design-object, colour and slice records, or returns
 * an error for the first thing that does not fit. `record_fields` lines up the fields of a record
 * given as an object or an array, `read_variant` takes apart a named choice, and `read_list` and
 * `read_fixed` walk arrays, with small scalar readers beneath them. Record readers decode fields
 * in declared order, which settles which of several errors is reported. Field and content pointers
 * borrow from the JSON passed in, so it must stay alive and unchanged during the call; the decoded
 * records own their data.
 */
#include "formats/omf_project/metadata_records.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <span>

#include <fmt/format.h>

namespace vantric::formats::omf_project {

namespace dh = model::drill_hole;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Whether a null stands for a number that was not finite when it was written (drill-hole records), or is an
// error like any other wrong type.
enum class Nulls { Refused, AreNan };

// For a value of the wrong JSON type, such as text where a number belongs. `invalid_value` is for
// the right type with an unacceptable value, such as -1 for an unsigned field.
Error invalid_type(const Json& found, std::string_view expected) {
    return Error::format("invalid type: {}, expected {}", describe_json_value(found), expected);
}
Error invalid_value(const Json& found, std::string_view expected) {
    return Error::format("invalid value: {}, expected {}", describe_json_value(found), expected);
}
Error invalid_length(std::size_t length, std::string_view expected) {
    return Error::format("invalid length {}, expected {}", length, expected);
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string name_list(std::span<const std::string_view> names) {
    if (names.size() == 1) return fmt::format("`{}`", names[0]);
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) out += fmt::format("{}`{}`", i ? ", " : "", names[i]);
    return out;
}

// Integers are accepted and converted, so 5 and 5.0 read the same. Null is refused unless the
// caller passes `AreNan`.
Result<double> read_f64(const Json& value, Nulls nulls = Nulls::Refused) {
    if (value.is_number()) return value.get<double>();
    if (nulls == Nulls::AreNan && value.is_null()) return nan;
    return fail(invalid_type(value, "f64"));
}

// Reads as double and then narrows, so the result is the nearest single-precision number. There is
// no null option: a null is an error here even within drill-hole records.
Result<float> read_f32(const Json& value) {
    if (value.is_number()) return static_cast<float>(value.get<double>());
    return fail(invalid_type(value, "f32"));
}

// A tree built in code holds non-negative integers as signed ones; a parsed tree holds them unsigned.
std::optional<std::uint64_t> non_negative_integer(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

// A negative integer is an invalid value, while a float is an invalid type even when whole: 3.0 is
// refused, not rounded to 3.
Result<std::uint64_t> read_u64(const Json& value) {
    if (auto v = non_negative_integer(value)) return *v;
    if (value.is_number_integer()) return fail(invalid_value(value, "u64"));
    return fail(invalid_type(value, "u64"));
}

Result<std::string> read_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    return fail(invalid_type(value, "a string"));
}

Result<bool> read_flag(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    return fail(invalid_type(value, "a boolean"));
}

// An array of exactly N numbers.
template <std::size_t N, typename T>
Result<std::array<T, N>> read_fixed(const Json& value, std::string_view expected, Nulls nulls = Nulls::Refused) {
    // `expected` is the wording for the error messages; the length itself comes from N.
    if (!value.is_array()) return fail(invalid_type(value, expected));
    std::array<T, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        // Items are decoded before the shortage is noticed. For N = 3, [1, 2] fails at i = 2 with
        // "invalid length 2", but ["a", 2] fails first on the type of its first item.
        if (i == value.size()) return fail(invalid_length(i, expected));
        // `nulls` has no effect for float arrays, because `read_f32` refuses null.
        if constexpr (std::is_same_v<T, float>) out[i] = VANTRIC_TRY(read_f32(value[i]));
        else out[i] = VANTRIC_TRY(read_f64(value[i], nulls));
    }
    // Checked last, so with N = 3 the array [1, 2, 3, "x"] is reported for its length of 4 and the
    // extra item is never decoded.
    if (value.size() > N) return fail(invalid_length(value.size(), "fewer elements in array"));
    return out;
}

Result<model::Vec3> read_vec3(const Json& value, Nulls nulls) {
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // argument in two.
    auto p = VANTRIC_TRY((read_fixed<3, double>(value, "a sequence of 3 f64 values", nulls)));
    return model::Vec3{p[0], p[1], p[2]};
}

Result<std::array<float, 4>> read_rgba(const Json& value) {
    return read_fixed<4, float>(value, "an array of length 4");
}

// A list whose items each decode with `item`.
template <typename T, typename F>
Result<std::vector<T>> read_list(const Json& value, F&& item) {
    // An empty array gives an empty list. The first item that fails ends the whole list, so no
    // partial result comes back.
    if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
    std::vector<T> out;
    out.reserve(value.size());
    for (const Json& v : value) out.push_back(VANTRIC_TRY(item(v)));
    return out;
}

// The field values of one record, keyed or positional; null where a field is absent.
struct RecordShape {
    // Shown in the errors for a value of the wrong type and for an array that is too short.
    std::string_view name;                      // "struct Layer"
    // The order is part of the format: in the array form, position i is the field at index i.
    // Callers also use these indexes to pick out the decoded fields, so a reordering must be made
    // in both places.
    std::vector<std::string_view> fields;
    // Lets the array form run short at these positions. The object form reports no absent field
    // here; that is left to the caller's `required`.
    std::size_t defaulted_prefix = 0;           // leading fields with a default ("id" of a stored colour stop)
    bool defaulted_tail = false;                // the last field has a default ("shape")
    // When false, unknown keys are skipped without a word, as for the drill-hole records.
    bool refuses_unknown_keys = false;
    // Refuses the array form altogether.
    bool keyed_only = false;                    // design-object bodies
};

// Finds the fields without decoding them. The pointers lead into `value`, so they last no longer
// than it does. N must equal the number of names in `shape`, since the key search indexes the
// names up to N.
template <std::size_t N>
Result<std::array<const Json*, N>> record_fields(const Json& value, const RecordShape& shape) {
    // Starts with every pointer null, which is how an absent field is told from one whose value is
    // JSON null.
    std::array<const Json*, N> found{};
    const std::span<const std::string_view> names(shape.fields);
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            std::size_t i = 0;
            while (i < N && names[i] != it.key()) ++i;
            if (i < N) found[i] = &it.value();
            else if (shape.refuses_unknown_keys)
                return fail("unknown field `{}`, expected {}", it.key(), name_list(names));
        }
        return found;
    }
    if (value.is_array() && !shape.keyed_only) {
        // Surplus items are refused even where unknown keys of the object form would be ignored,
        // as no name tells what they are.
        if (value.size() > N) return fail(invalid_length(value.size(), "fewer elements in array"));
        const std::string length_text = fmt::format("{} with {} elements", shape.name, N);
        for (std::size_t i = 0; i < N; ++i) {
            if (i < value.size()) {
                found[i] = &value[i];
                continue;
            }
            // With fields "stops" and "shape" and a defaulted tail, a one-item array passes and
            // leaves the second pointer null. With "t" and "color" and no defaults, a one-item
            // array fails with "invalid length 1, expected struct DrillColorStop with 2 elements".
            const bool defaulted = i < shape.defaulted_prefix || (shape.defaulted_tail && i + 1 == N);
            if (!defaulted) return fail(invalid_length(i, length_text));
        }
        return found;
    }
    return fail(invalid_type(value, shape.keyed_only ? std::string_view("struct variant") : shape.name));
}

// Tests for presence only. A field that holds null passes, and its own reader decides whether null
// is acceptable.
Result<const Json*> required(const Json* field, std::string_view name) {
    if (!field) return fail("missing field `{}`", name);
    return field;
}

// For optional fields where leaving the key out and writing null mean the same.
bool absent_or_null(const Json* field) { return !field || field->is_null(); }

// The variant named by a string or by the one key of an object, with the content (null without one).
struct Variant {
    // A copy of the name, whereas `content` points into the JSON that was read.
    std::string name;
    const Json* content = nullptr;  // null for the string form
};

// "ByLayer" gives that name without content; {"Fixed": [1, 0, 0, 1]} gives "Fixed" with a pointer
// to the array. An empty object or one with two keys is refused, as the choice would be unclear.
// Names must match a listed variant exactly, so callers may rely on getting one of those they
// passed.
Result<Variant> read_variant(const Json& value, std::initializer_list<std::string_view> variants) {
    Variant out;
    if (value.is_string()) {
        out.name = value.get<std::string>();
    } else if (value.is_object()) {
        if (value.size() != 1) return fail(invalid_value(value, "map with a single key"));
        out.name = value.begin().key();
        out.content = &value.begin().value();
    } else {
        return fail(invalid_type(value, "string or map"));
    }
    for (auto v : variants)
        if (v == out.name) return out;
    return fail("unknown variant `{}`, expected {}", out.name,
                name_list(std::span<const std::string_view>(variants.begin(), variants.size())));
}

// A variant without content accepts the string form or a null content.
Status unit_content(const Variant& v) {
    // Makes "Solid" and {"Solid": null} equal, while {"Solid": 1} is an error.
    if (v.content && !v.content->is_null()) return fail(invalid_type(*v.content, "unit variant"));
    return {};
}

// A variant with content needs the object form.
Result<const Json*> newtype_content(const Variant& v, std::string_view expected = "newtype variant") {
    // Null content gets through, because it is a value in the object form; whether it is allowed
    // is up to the reader of the content.
    if (!v.content) return fail("invalid type: unit variant, expected {}", expected);
    return v.content;
}

Result<model::FillStyle> read_fill(const Json& value) {
    auto v = VANTRIC_TRY(read_variant(value, {"Clear", "Crosses", "Slashes", "Solid"}));
    VANTRIC_TRY(unit_content(v));
    // The dereference holds only while `fill_style_from_name` knows each name let through above,
    // so the two lists must change together.
    return *model::fill_style_from_name(v.name);
}

Result<model::PolyVertex> read_poly_vertex(const Json& value) {
    // Unknown keys are refused, but the array form is allowed: [[0, 0, 0], 0.5] is a vertex with a
    // bulge of 0.5.
    static const RecordShape shape{"struct PolyVertex", {"pos", "bulge"}, 0, false, true};
    auto f = VANTRIC_TRY(record_fields<2>(value, shape));
    model::PolyVertex vertex;
    vertex.pos = VANTRIC_TRY(read_vec3(*VANTRIC_TRY(required(f[0], "pos")), Nulls::Refused));
    vertex.bulge = VANTRIC_TRY(read_f64(*VANTRIC_TRY(required(f[1], "bulge"))));
    return vertex;
}

Result<dh::DrillValue> read_drill_value(const Json& value) {
    auto v = VANTRIC_TRY(read_variant(value, {"Numeric", "Category"}));
    const Json& content = *VANTRIC_TRY(newtype_content(v));
    // {"Numeric": null} becomes NaN, which keeps a reading that was not finite apart from a
    // missing one.
    if (v.name == "Numeric") return dh::DrillValue(VANTRIC_TRY(read_f64(content, Nulls::AreNan)));
    return dh::DrillValue(VANTRIC_TRY(read_text(content)));
}

Result<dh::TraceStation> read_trace_station(const Json& value) {
    // Later flags are left at false, so extra keys in a station are ignored.
    static const RecordShape shape{"struct TraceStation", {"depth", "position"}};
    auto f = VANTRIC_TRY(record_fields<2>(value, shape));
    dh::TraceStation station;
    station.depth = VANTRIC_TRY(read_f64(*VANTRIC_TRY(required(f[0], "depth")), Nulls::AreNan));
    station.position = VANTRIC_TRY(read_vec3(*VANTRIC_TRY(required(f[1], "position")), Nulls::AreNan));
    return station;
}

Result<dh::DrillInterval> read_drill_interval(const Json& value) {
    static const RecordShape shape{"struct DrillInterval", {"from", "to", "values"}};
    auto f = VANTRIC_TRY(record_fields<3>(value, shape));
    dh::DrillInterval interval;
    interval.from = VANTRIC_TRY(read_f64(*VANTRIC_TRY(required(f[0], "from")), Nulls::AreNan));
    interval.to = VANTRIC_TRY(read_f64(*VANTRIC_TRY(required(f[1], "to")), Nulls::AreNan));
    // Unlike the depths, the values are a nested map with its own decoder, which takes null just
    // as the content of a numeric value.
    interval.values = VANTRIC_TRY(read_interval_values_json(*VANTRIC_TRY(required(f[2], "values"))));
    return interval;
}

// Either end may be null: [null, 5] gives a range from NaN to 5.
Result<std::pair<double, double>> read_render_range(const Json& value) {
    auto p = VANTRIC_TRY((read_fixed<2, double>(value, "a tuple of size 2", Nulls::AreNan)));
    return std::pair<double, double>{p[0], p[1]};
}

Result<dh::DrillColorStop> read_drill_color_stop(const Json& value) {
    static const RecordShape shape{"struct DrillColorStop", {"t", "color"}};
    auto f = VANTRIC_TRY(record_fields<2>(value, shape));
    dh::DrillColorStop stop;
    // The key is "t" but the number goes into `value`. Null is refused here, though the depths and
    // positions of the drill-hole records accept it.
    stop.value = VANTRIC_TRY(read_f32(*VANTRIC_TRY(required(f[0], "t"))));
    stop.color = VANTRIC_TRY(read_rgb_json(*VANTRIC_TRY(required(f[1], "color"))));
    return stop;
}

Result<dh::DrillCategoryColor> read_drill_category_color(const Json& value) {
    static const RecordShape shape{"struct DrillCategoryColor", {"value", "color"}};
    auto f = VANTRIC_TRY(record_fields<2>(value, shape));
    dh::DrillCategoryColor category;
    category.value = VANTRIC_TRY(read_text(*VANTRIC_TRY(required(f[0], "value"))));
    category.color = VANTRIC_TRY(read_rgb_json(*VANTRIC_TRY(required(f[1], "color"))));
    return category;
}

Result<model::StoredColorStop> read_stored_color_stop(const Json& value) {
    // The 1 gives "id" a default in the array form, but an array has no way to skip a place:
    // "value" and "t" must be written as null there, while the object form may leave them out.
    static const RecordShape shape{"struct StoredColorStop", {"id", "value", "t", "color"}, 1};
    auto f = VANTRIC_TRY(record_fields<4>(value, shape));
    model::StoredColorStop stop;
    // Only an absent id keeps the default; an explicit null reaches `read_u64` and fails, unlike
    // the two optional fields below.
    if (f[0]) stop.id = VANTRIC_TRY(read_u64(*f[0]));
    if (!absent_or_null(f[1])) stop.value = VANTRIC_TRY(read_f64(*f[1]));
    // Passes through single precision on purpose of range, so 0.1 is stored as about
    // 0.10000000149, not as the double nearest to 0.1.
    if (!absent_or_null(f[2])) stop.t = static_cast<double>(VANTRIC_TRY(read_f32(*f[2])));
    stop.color = VANTRIC_TRY(read_rgba(*VANTRIC_TRY(required(f[3], "color"))));
    return stop;
}

}  // namespace

// The "found" half of the type and value errors. Scalars are shown with their value; arrays and
// objects by kind alone, which keeps messages short for large records.
std::string describe_json_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        case Json::value_t::number_float: {
            const double v = value.get<double>();
            char text[64];
            // Without a format argument, `to_chars` writes the shortest text that reads back to
            // the same double, which fits well within 64 characters. It adds no terminator, so the
            // string is built from the end pointer.
            auto end = std::to_chars(text, text + sizeof text, v).ptr;
            std::string shown(text, end);
            // Whole numbers are shown with a fraction, so that 1.0 does not read like an integer.
            if (std::isfinite(v) && shown.find_first_of(".eE") == std::string::npos) shown += ".0";
            return fmt::format("floating point `{}`", shown);
        }
        case Json::value_t::string: return fmt::format("string \"{}\"", value.get_ref<const std::string&>());
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        // Covers the remaining types of the library, binary and discarded.
        default: return "value";
    }
}

// Null means no value, and 0 to 255 are accepted. 256 and -1 are invalid values, whereas 7.0 is an
// invalid type.
Result<std::optional<std::uint8_t>> read_layer_field_json(const Json& value) {
    if (value.is_null()) return std::optional<std::uint8_t>();
    if (auto v = non_negative_integer(value)) {
        if (*v > 255) return fail(invalid_value(value, "u8"));
        return std::optional<std::uint8_t>(static_cast<std::uint8_t>(*v));
    }
    if (value.is_number_integer()) return fail(invalid_value(value, "u8"));
    return fail(invalid_type(value, "u8"));
}

Result<model::Vec3> read_vec3_json(const Json& value) { return read_vec3(value, Nulls::Refused); }

Result<std::array<float, 3>> read_rgb_json(const Json& value) { return read_fixed<3, float>(value, "an array of length 3"); }

Result<std::vector<dh::TraceStation>> read_trace_stations_json(const Json& value) {
    return read_list<dh::TraceStation>(value, read_trace_station);
}

Result<std::vector<dh::DrillInterval>> read_drill_intervals_json(const Json& value) {
    return read_list<dh::DrillInterval>(value, read_drill_interval);
}

// Keyed by field name, as in {"depth_m": {"Numeric": 1.5}}. An empty object gives an empty map,
// and one bad entry fails them all.
Result<std::map<std::string, dh::DrillValue>> read_interval_values_json(const Json& value) {
    if (!value.is_object()) return fail(invalid_type(value, "a map"));
    std::map<std::string, dh::DrillValue> out;
    for (auto it = value.begin(); it != value.end(); ++it) out.emplace(it.key(), VANTRIC_TRY(read_drill_value(it.value())));
    return out;
}

Result<std::vector<std::pair<double, double>>> read_render_ranges_json(const Json& value) {
    return read_list<std::pair<double, double>>(value, read_render_range);
}

Result<std::vector<dh::DrillColorStop>> read_drill_color_stops_json(const Json& value) {
    return read_list<dh::DrillColorStop>(value, read_drill_color_stop);
}

Result<std::vector<dh::DrillCategoryColor>> read_drill_category_colors_json(const Json& value) {
    return read_list<dh::DrillCategoryColor>(value, read_drill_category_color);
}

Result<dh::DrillColorPreset> read_drill_color_preset_json(const Json& value) {
    auto v = VANTRIC_TRY(read_variant(value, {"Rainbow", "Grayscale", "Heat", "GreenYellowRed"}));
    VANTRIC_TRY(unit_content(v));
    // Needs `drill_color_preset_from_variant_name` to know all four names accepted above, since
    // the result is dereferenced untested.
    return *dh::drill_color_preset_from_variant_name(v.name);
}

Result<std::vector<model::StoredColorStop>> read_stored_color_stops_json(const Json& value) {
    return read_list<model::StoredColorStop>(value, read_stored_color_stop);
}

Result<model::ColorTransferShape> read_transfer_shape_json(const Json& value) {
    auto v = VANTRIC_TRY(read_variant(value, {"Discrete", "Continuous"}));
    VANTRIC_TRY(unit_content(v));
    // `read_variant` has left two possible names, so anything but "Discrete" is "Continuous". A
    // third shape would need its own case here.
    return v.name == "Discrete" ? model::ColorTransferShape::Discrete : model::ColorTransferShape::Continuous;
}

Result<model::ObjectColor> read_object_color_json(const Json& value) {
    auto v = VANTRIC_TRY(read_variant(value, {"ByLayer", "Fixed"}));
    if (v.name == "ByLayer") {
        VANTRIC_TRY(unit_content(v));
        return model::ObjectColor::by_layer();
    }
    // Reached only for "Fixed". The bare string "Fixed" fails for want of content, and the colour
    // must have exactly four numbers.
    return model::ObjectColor::fixed(VANTRIC_TRY(read_rgba(*VANTRIC_TRY(newtype_content(v)))));
}

Result<model::Layer> read_layer_record(const Json& value) {
    static const RecordShape shape{
        "struct Layer", {"id", "name", "color_index", "color", "visible", "elevation"}, 0, false, true};
    auto f = VANTRIC_TRY(record_fields<6>(value, shape));
    model::Layer layer;
    layer.id = model::LayerId{VANTRIC_TRY(read_u64(*VANTRIC_TRY(required(f[0], "id"))))};
    layer.name = VANTRIC_TRY(read_text(*VANTRIC_TRY(required(f[1], "name"))));
    // Tested for absence alone, as `read_layer_field_json` itself turns null into no value. The
    // array form cannot omit this field, because no position is defaulted there.
    if (f[2]) layer.color_index = VANTRIC_TRY(read_layer_field_json(*f[2]));
    layer.color = VANTRIC_TRY(read_rgba(*VANTRIC_TRY(required(f[3], "color"))));
    layer.visible = VANTRIC_TRY(read_flag(*VANTRIC_TRY(required(f[4], "visible"))));
    layer.elevation = VANTRIC_TRY(read_f32(*VANTRIC_TRY(required(f[5], "elevation"))));
    return layer;
}

// Takes the variant name apart from the body, so it works for a caller that already holds the two
// separately; `read_design_object_record` splits the combined form and calls it.
Result<model::DesignObject> read_design_object_body(std::string_view variant, const Json& body) {
    if (variant == "Point") {
        // The last two flags make the body strict: an unknown key is an error, and so is an array
        // in place of an object.
        static const RecordShape shape{"struct variant", {"id", "layer", "pos", "color"}, 0, false, true, true};
        auto f = VANTRIC_TRY(record_fields<4>(body, shape));
        model::DesignPoint point;
        point.id = model::ObjectId{VANTRIC_TRY(read_u64(*VANTRIC_TRY(required(f[0], "id"))))};
        point.layer = model::LayerId{VANTRIC_TRY(read_u64(*VANTRIC_TRY(required(f[1], "layer"))))};
        point.pos = VANTRIC_TRY(read_vec3_json(*VANTRIC_TRY(required(f[2], "pos"))));
        point.color = VANTRIC_TRY(read_object_color_json(*VANTRIC_TRY(required(f[3], "color"))));
        return model::DesignObject(std::move(point));
    }
    if (variant == "Polyline") {
        static const RecordShape shape{
            "struct variant", {"id", "layer", "verts", "closed", "color", "fill", "line_weight"}, 0, false, true, true};
        auto f = VANTRIC_TRY(record_fields<7>(body, shape));
        model::DesignPolyline line;
        line.id = model::ObjectId{VANTRIC_TRY(read_u64(*VANTRIC_TRY(required(f[0], "id"))))};
        line.layer = model::LayerId{VANTRIC_TRY(read_u64(*VANTRIC_TRY(required(f[1], "layer"))))};
        // An empty list of vertices is accepted; a vertex that does not decode fails the whole
        // polyline.
        line.verts = VANTRIC_TRY(read_list<model::PolyVertex>(*VANTRIC_TRY(required(f[2], "verts")), read_poly_vertex));
        line.closed = VANTRIC_TRY(read_flag(*VANTRIC_TRY(required(f[3], "closed"))));
        line.color = VANTRIC_TRY(read_object_color_json(*VANTRIC_TRY(required(f[4], "color"))));
        line.fill = VANTRIC_TRY(read_fill(*VANTRIC_TRY(required(f[5], "fill"))));
        line.line_weight = VANTRIC_TRY(read_f32(*VANTRIC_TRY(required(f[6], "line_weight"))));
        return model::DesignObject(std::move(line));
    }
    if (variant == "Text") {
        static const RecordShape shape{
            "struct variant", {"id", "layer", "pos", "content", "height", "rotation", "color"}, 0, false, true, true};
        auto f = VANTRIC_TRY(record_fields<7>(body, shape));
        model::DesignText text;
        text.id = model::ObjectId{VANTRIC_TRY(read_u64(*VANTRIC_TRY(required(f[0], "id"))))};
        text.layer = model::LayerId{VANTRIC_TRY(read_u64(*VANTRIC_TRY(required(f[1], "layer"))))};
        text.pos = VANTRIC_TRY(read_vec3_json(*VANTRIC_TRY(required(f[2], "pos"))));
        text.content = VANTRIC_TRY(read_text(*VANTRIC_TRY(required(f[3], "content"))));
        text.height = VANTRIC_TRY(read_f64(*VANTRIC_TRY(required(f[4], "height"))));
        text.rotation = VANTRIC_TRY(read_f64(*VANTRIC_TRY(required(f[5], "rotation"))));
        text.color = VANTRIC_TRY(read_object_color_json(*VANTRIC_TRY(required(f[6], "color"))));
        return model::DesignObject(std::move(text));
    }
    // Not reached through `read_design_object_record`, which has checked the name already; it
    // answers direct calls with another name.
    return fail("unknown variant `{}`, expected one of `Point`, `Polyline`, `Text`", variant);
}

Result<model::DesignObject> read_design_object_record(const Json& value) {
    auto v = VANTRIC_TRY(read_variant(value, {"Point", "Polyline", "Text"}));
    // The bare string "Point" is refused here, as an object needs a body.
    const Json& body = *VANTRIC_TRY(newtype_content(v, "struct variant"));
    return read_design_object_body(v.name, body);
}

Result<dh::DrillHole> read_drill_hole_record(const Json& value) {
    static const RecordShape shape{
        "struct DrillHole", {"dhid", "collar", "diameter", "trace", "render_ranges", "intervals"}};
    auto f = VANTRIC_TRY(record_fields<6>(value, shape));
    dh::DrillHole hole;
    hole.dhid = VANTRIC_TRY(read_text(*VANTRIC_TRY(required(f[0], "dhid"))));
    hole.collar = VANTRIC_TRY(read_vec3(*VANTRIC_TRY(required(f[1], "collar")), Nulls::AreNan));
    // Null means that no diameter is given and leaves the member as constructed. In the collar
    // above, a null coordinate becomes NaN instead.
    if (!absent_or_null(f[2])) hole.diameter = VANTRIC_TRY(read_f64(*f[2]));
    hole.trace = VANTRIC_TRY(read_trace_stations_json(*VANTRIC_TRY(required(f[3], "trace"))));
    hole.render_ranges = VANTRIC_TRY(read_render_ranges_json(*VANTRIC_TRY(required(f[4], "render_ranges"))));
    hole.intervals = VANTRIC_TRY(read_drill_intervals_json(*VANTRIC_TRY(required(f[5], "intervals"))));
    return hole;
}

Result<dh::DrillColorState> read_drill_color_state_record(const Json& value) {
    static const RecordShape shape{
        "struct DrillColorState", {"active_field", "preset", "smooth", "stops", "categories"}};
    auto f = VANTRIC_TRY(record_fields<5>(value, shape));
    dh::DrillColorState state;
    // With null or no key, the state keeps its initial active field; the four fields after it are
    // mandatory.
    if (!absent_or_null(f[0])) state.active_field = VANTRIC_TRY(read_text(*f[0]));
    state.preset = VANTRIC_TRY(read_drill_color_preset_json(*VANTRIC_TRY(required(f[1], "preset"))));
    state.smooth = VANTRIC_TRY(read_flag(*VANTRIC_TRY(required(f[2], "smooth"))));
    state.stops = VANTRIC_TRY(read_drill_color_stops_json(*VANTRIC_TRY(required(f[3], "stops"))));
    state.categories = VANTRIC_TRY(read_drill_category_colors_json(*VANTRIC_TRY(required(f[4], "categories"))));
    return state;
}

Result<model::StoredColorTransferFunction> read_stored_color_transfer_record(const Json& value) {
    static const RecordShape shape{"struct StoredColorTransferFunction", {"stops", "shape"}, 0, true};
    auto f = VANTRIC_TRY(record_fields<2>(value, shape));
    model::StoredColorTransferFunction stored;
    stored.stops = VANTRIC_TRY(read_stored_color_stops_json(*VANTRIC_TRY(required(f[0], "stops"))));
    // The shape may be left out, in which case the member keeps its initial value, but a null
    // shape is refused by `read_variant`.
    if (f[1]) stored.shape = VANTRIC_TRY(read_transfer_shape_json(*f[1]));
    return stored;
}

Result<model::block_model::BlockModelSlice> read_block_model_slice_record(const Json& value) {
    static const RecordShape shape{"struct BlockModelSlice", {"min", "max"}};
    auto f = VANTRIC_TRY(record_fields<2>(value, shape));
    // Corners are read strictly: each needs exactly three numbers, and null is an error, unlike in
    // the drill-hole positions.
    const auto min = VANTRIC_TRY(read_vec3_json(*VANTRIC_TRY(required(f[0], "min"))));
    const auto max = VANTRIC_TRY(read_vec3_json(*VANTRIC_TRY(required(f[1], "max"))));
    return model::block_model::BlockModelSlice{{min.x, min.y, min.z}, {max.x, max.y, max.z}};
}

}  // namespace vantric::formats::omf_project
