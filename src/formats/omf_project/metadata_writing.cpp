/*
 * Turns layers, design objects, drill holes, colour states and clip boxes into JSON trees, and
 * puts such trees into element metadata as text. Small value converters sit at the bottom, keyed
 * inserts build on them, and the record builders combine both, so the null rule for numbers that
 * are not finite is applied in one place. The record builders only return a tree;
 * set_element_metadata is the step that serialises a value and stores it on an element. The
 * remaining functions prepare an element's colour and its name. Nothing is kept between calls.
 */
#include "formats/omf_project/metadata_writing.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "common/srgb.h"
#include "model/ids.h"

namespace vantric::formats::omf_project {

namespace dh = model::drill_hole;

// The other number converters end here, so a change to this test changes every coordinate, depth,
// colour channel and size in the records. Null takes the number's place, so arrays keep their
// length: (1, NaN, 3) becomes [1.0, null, 3.0].
Json f64_to_json(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json f32_to_json(float value) { return f64_to_json(static_cast<double>(value)); }

Json rgba_to_json(const std::array<float, 4>& rgba) {
    return Json::array({f32_to_json(rgba[0]), f32_to_json(rgba[1]), f32_to_json(rgba[2]), f32_to_json(rgba[3])});
}

Json rgb_to_json(const std::array<float, 3>& rgb) {
    return Json::array({f32_to_json(rgb[0]), f32_to_json(rgb[1]), f32_to_json(rgb[2])});
}

Json vec3_to_json(double x, double y, double z) { return Json::array({f64_to_json(x), f64_to_json(y), f64_to_json(z)}); }

Json vec3_to_json(const model::Vec3& point) { return vec3_to_json(point.x, point.y, point.z); }

// Width comes first, and both stay integers because they do not pass through f64_to_json.
Json pixel_size_to_json(std::uint32_t width, std::uint32_t height) { return Json::array({width, height}); }

void json_map_insert_string(Json& object, std::string_view key, std::string_view text) {
    object[std::string(key)] = std::string(text);
}
void json_map_insert_bool(Json& object, std::string_view key, bool value) { object[std::string(key)] = value; }
void json_map_insert_f64(Json& object, std::string_view key, double value) { object[std::string(key)] = f64_to_json(value); }
void json_map_insert_f32(Json& object, std::string_view key, float value) { object[std::string(key)] = f32_to_json(value); }
void json_map_insert_vec3(Json& object, std::string_view key, const model::Vec3& point) {
    object[std::string(key)] = vec3_to_json(point);
}
void json_insert_color_rgb(Json& object, const std::array<float, 3>& rgb) { object["color"] = rgb_to_json(rgb); }

// Each value is wrapped in an object whose single key names its kind, so a number and a text stay
// distinguishable: 1.5 becomes {"Numeric": 1.5} and "ore" becomes {"Category": "ore"}. A number
// that is not finite keeps its wrapper, as {"Numeric": null}. Intervals keep the order of the
// list, and an empty list still gives an empty "intervals" array.
void write_drill_intervals_json(Json& object, const std::vector<dh::DrillInterval>& intervals) {
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(intervals.size());
    for (const auto& interval : intervals) {
        Json item = Json::object();
        json_map_insert_f64(item, "from", interval.from);
        json_map_insert_f64(item, "to", interval.to);
        Json values = Json::object();
        for (const auto& [name, value] : interval.values) {
            // The inner braces hold a text and a value, which the JSON library reads as one key
            // with its value, giving an object rather than an array.
            if (const auto* number = std::get_if<double>(&value)) values[name] = Json{{"Numeric", f64_to_json(*number)}};
            else values[name] = Json{{"Category", std::get<std::string>(value)}};
        }
        item["values"] = std::move(values);
        list.push_back(std::move(item));
    }
    object["intervals"] = std::move(list);
}

// A fixed colour is an object around four channels, while a colour taken from the layer is the
// bare text "ByLayer".
void json_insert_object_color(Json& body, const model::ObjectColor& color) {
    if (color.is_fixed()) body["color"] = Json{{"Fixed", rgba_to_json(color.rgba())}};
    else body["color"] = "ByLayer";
}

void json_map_insert_point(Json& body, const model::Vec3& point) { body["pos"] = vec3_to_json(point); }

void json_object_insert_f64(Json& body, std::string_view key, double value) { json_map_insert_f64(body, key, value); }

// The decoder of layers refuses keys it does not define, so a key added here has to be added there
// as well.
Json write_layer_json(const model::Layer& layer) {
    Json out = Json::object();
    out["color"] = rgba_to_json(layer.color);
    // Null marks a layer without an index, which keeps it distinct from index 0.
    out["color_index"] = layer.color_index ? Json(*layer.color_index) : Json(nullptr);
    json_map_insert_f32(out, "elevation", layer.elevation);
    out["id"] = model::local_id(layer.id);
    json_map_insert_string(out, "name", layer.name);
    json_map_insert_bool(out, "visible", layer.visible);
    return out;
}

// The id, layer and colour are common to every variant and go in first; the variant then adds its
// own fields and wraps the body under its name. The decoder refuses unknown keys here too.
Json write_design_object_json(const model::DesignObject& object, bool vertices_elsewhere) {
    Json body = Json::object();
    body["id"] = model::local_id(object.id());
    body["layer"] = model::local_id(object.layer());
    json_insert_object_color(body, object.color());
    if (const auto* point = object.get_if<model::DesignPoint>()) {
        json_map_insert_point(body, point->pos);
        return Json{{"Point", std::move(body)}};
    }
    if (const auto* line = object.get_if<model::DesignPolyline>()) {
        // The flag alone decides; the vertex count is not compared with the limit here. A caller
        // that sets it must store the positions and bulges in the element's geometry itself, since
        // the record then holds nothing of them.
        if (vertices_elsewhere) {
            body["verts"] = std::string(vertices_in_geometry);
        } else {
            Json verts = Json::array();
            verts.get_ref<Json::array_t&>().reserve(line->verts.size());
            for (const auto& v : line->verts) {
                Json vertex = Json::object();
                json_map_insert_f64(vertex, "bulge", v.bulge);
                json_map_insert_vec3(vertex, "pos", v.pos);
                verts.push_back(std::move(vertex));
            }
            body["verts"] = std::move(verts);
        }
        json_map_insert_bool(body, "closed", line->closed);
        json_map_insert_string(body, "fill", model::fill_style_name(line->fill));
        json_map_insert_f32(body, "line_weight", line->line_weight);
        return Json{{"Polyline", std::move(body)}};
    }
    // Whatever is neither a point nor a polyline is taken to be a text, so a new variant needs its
    // own branch above this line.
    const auto& text = *object.get_if<model::DesignText>();
    json_map_insert_point(body, text.pos);
    json_map_insert_string(body, "content", text.content);
    json_object_insert_f64(body, "height", text.height);
    json_object_insert_f64(body, "rotation", text.rotation);
    return Json{{"Text", std::move(body)}};
}

Json write_drill_hole_json(const dh::DrillHole& hole) {
    Json out = Json::object();
    json_map_insert_string(out, "dhid", hole.dhid);
    json_map_insert_vec3(out, "collar", hole.collar);
    // An absent diameter and one that is not finite both come out as null.
    out["diameter"] = hole.diameter ? f64_to_json(*hole.diameter) : Json(nullptr);
    Json trace = Json::array();
    trace.get_ref<Json::array_t&>().reserve(hole.trace.size());
    for (const auto& station : hole.trace) {
        Json item = Json::object();
        json_map_insert_f64(item, "depth", station.depth);
        json_map_insert_vec3(item, "position", station.position);
        trace.push_back(std::move(item));
    }
    out["trace"] = std::move(trace);
    Json ranges = Json::array();
    // Each range is a two-item array, start first, so (0, 12.5) becomes [0.0, 12.5].
    for (const auto& [from, to] : hole.render_ranges) ranges.push_back(Json::array({f64_to_json(from), f64_to_json(to)}));
    out["render_ranges"] = std::move(ranges);
    write_drill_intervals_json(out, hole.intervals);
    return out;
}

Json write_drill_color_state_json(const dh::DrillColorState& state) {
    Json out = Json::object();
    out["active_field"] = state.active_field ? Json(*state.active_field) : Json(nullptr);
    json_map_insert_string(out, "preset", dh::drill_color_preset_variant_name(state.preset));
    json_map_insert_bool(out, "smooth", state.smooth);
    Json stops = Json::array();
    for (const auto& stop : state.stops) {
        Json item = Json::object();
        // The stop's value goes under the key "t", unlike a category, whose text goes under
        // "value".
        json_map_insert_f32(item, "t", stop.value);
        json_insert_color_rgb(item, stop.color);
        stops.push_back(std::move(item));
    }
    out["stops"] = std::move(stops);
    Json categories = Json::array();
    for (const auto& category : state.categories) {
        Json item = Json::object();
        json_map_insert_string(item, "value", category.value);
        json_insert_color_rgb(item, category.color);
        categories.push_back(std::move(item));
    }
    out["categories"] = std::move(categories);
    return out;
}

Json write_block_model_slice_json(const model::block_model::Xyz& min, const model::block_model::Xyz& max) {
    Json out = Json::object();
    out["max"] = vec3_to_json(max[0], max[1], max[2]);
    out["min"] = vec3_to_json(min[0], min[1], min[2]);
    return out;
}

void set_element_kind(platform::omf::Element& element, std::string_view kind) {
    set_element_metadata(element, "vantric:kind", Json(std::string(kind)));
}

// The stored value is JSON text, so a plain string keeps its quotes: the kind raster is held as
// "raster" with them. An earlier value under the same key is overwritten. Bytes that are not valid
// UTF-8 are written as the replacement character; with the library's default handler, dump would
// throw on them.
void set_element_metadata(platform::omf::Element& element, std::string_view key, const Json& value) {
    element.metadata.insert_or_assign(std::string(key), value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void write_element_identity(platform::omf::Element& element, std::uint64_t id, const std::optional<std::string>& file_name,
                            const std::optional<std::string>& format, std::string_view default_format) {
    // The id goes in as a JSON string, so 42 is stored with quotes around it and a large 64-bit id
    // is not rounded by readers that hold numbers as doubles.
    set_element_metadata(element, "vantric:id", Json(std::to_string(id)));
    if (!file_name && !format) return;
    Json source = Json::object();
    source["filename"] = file_name ? Json(*file_name) : Json(nullptr);
    // The default is used only when a file name is known without a format.
    source["format"] = format ? *format : std::string(default_format);
    set_element_metadata(element, "vantric:source", source);
}

platform::omf::Rgba8 linear_rgba_to_srgb8(const std::array<float, 4>& rgba) {
    auto to_byte = [](float v) -> std::uint8_t {
        const float scaled = std::round(v * 255.0f);
        // The negated comparison also catches NaN, and both limits are tested before the cast
        // because converting a float outside the byte range is undefined. An alpha of 0.5 scales
        // to 127.5 and rounds to 128.
        if (!(scaled > 0.0f)) return 0;
        return scaled >= 255.0f ? std::uint8_t{255} : static_cast<std::uint8_t>(scaled);
    };
    platform::omf::Rgba8 out{};
    for (int i = 0; i < 3; ++i) out[i] = linear_to_srgb8(rgba[i]);
    // A NaN alpha skips the assignment and keeps the 0 that the value-initialised result started
    // with.
    if (!std::isnan(rgba[3])) out[3] = to_byte(std::fmin(std::fmax(rgba[3], 0.0f), 1.0f));
    return out;
}

// The first element with a name keeps it and later ones are renamed, so the result depends on the
// order of the list. With "A", "A (2)", "A" the third tries "A (2)", finds it taken and becomes "A
// (3)". Names that are already distinct are left untouched.
void make_element_names_unique(std::vector<platform::omf::Element>& elements) {
    std::unordered_set<std::string> taken;
    taken.reserve(elements.size());
    // Where the search for each name's counter stopped last time: every candidate below it is still taken,
    // so resuming there gives the same names without trying them again.
    std::unordered_map<std::string, std::uint64_t> next_counter;
    for (auto& element : elements) {
        std::string candidate = element.name;
        if (taken.contains(candidate)) {
            // The counter belongs to the original name and is held by reference, so the increments
            // in the loop carry over to the next element of that name.
            std::uint64_t& n = next_counter.try_emplace(element.name, 2).first->second;
            do candidate = fmt::format("{} ({})", element.name, n++);
            while (taken.contains(candidate));
        }
        taken.insert(candidate);
        if (candidate != element.name) {
            // The original name must be recorded before the next statement overwrites it.
            set_element_metadata(element, "vantric:name", Json(element.name));
            element.name = std::move(candidate);
        }
        // Children are handled by a fresh call with its own set of names, so a child may share a
        // name with its parent or with an element in another composite.
        if (auto* composite = std::get_if<platform::omf::Composite>(&element.geometry))
            make_element_names_unique(composite->elements);
    }
}

}  // namespace vantric::formats::omf_project
