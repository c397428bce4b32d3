#include <algorithm>
#include <initializer_list>
#include <utility>

#include <fmt/format.h>

#include "formats/omf_project/metadata_json.h"
#include "formats/omf_project/omf_project_reader.h"

namespace vantric::formats::omf_project {

namespace {

using model::DesignObject;
using model::LayerId;
using model::ObjectColor;
using model::ObjectId;

constexpr std::uint64_t project_id_range = std::uint64_t{1} << 32;
constexpr std::array<float, 4> white{1.0f, 1.0f, 1.0f, 1.0f};

// The members of one record: each key must be one of `names`; required members must be there.
class Fields {
public:
    static Result<Fields> of(const Json& object, std::initializer_list<std::string_view> names) {
        if (!object.is_object()) return fail("invalid type: expected a map");
        for (const auto& [key, value] : object.items())
            if (std::find(names.begin(), names.end(), key) == names.end()) return fail("unknown field `{}`", key);
        return Fields(object);
    }
    Result<const Json*> required(std::string_view name) const {
        auto it = object_->find(std::string(name));
        if (it == object_->end()) return fail("missing field `{}`", name);
        return &*it;
    }
    const Json* optional(std::string_view name) const {
        auto it = object_->find(std::string(name));
        return it == object_->end() ? nullptr : &*it;
    }

private:
    explicit Fields(const Json& object) : object_(&object) {}
    const Json* object_;
};

Result<std::uint64_t> read_id(const Json& value, std::string_view name) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) return fail("invalid value for `{}`: expected a non-negative integer", name);
    return fail("invalid type for `{}`: expected a non-negative integer", name);
}

Result<double> read_number(const Json& value, std::string_view name) {
    if (!value.is_number()) return fail("invalid type for `{}`: expected a number", name);
    return value.get<double>();
}

Result<bool> read_bool(const Json& value, std::string_view name) {
    if (!value.is_boolean()) return fail("invalid type for `{}`: expected a boolean", name);
    return value.get<bool>();
}

Result<std::string> read_string(const Json& value, std::string_view name) {
    if (!value.is_string()) return fail("invalid type for `{}`: expected a string", name);
    return value.get<std::string>();
}

template <std::size_t N>
Result<std::array<double, N>> read_numbers(const Json& value, std::string_view name) {
    if (!value.is_array() || value.size() != N) return fail("invalid value for `{}`: expected an array of {} numbers", name, N);
    std::array<double, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        if (!value[i].is_number()) return fail("invalid value for `{}`: expected an array of {} numbers", name, N);
        out[i] = value[i].get<double>();
    }
    return out;
}

Result<model::Vec3> read_pos(const Json& value) {
    auto p = VANTRIC_TRY(read_numbers<3>(value, "pos"));
    return model::Vec3{p[0], p[1], p[2]};
}

Result<std::array<float, 4>> read_rgba(const Json& value, std::string_view name) {
    auto c = VANTRIC_TRY(read_numbers<4>(value, name));
    return std::array<float, 4>{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                                static_cast<float>(c[3])};
}

// A unit variant: the bare name, or an object whose one member is the name with the value null.
std::optional<std::string> unit_variant(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) return value.begin().key();
    return std::nullopt;
}

Result<ObjectColor> read_object_color(const Json& value) {
    if (auto unit = unit_variant(value); unit && *unit == "ByLayer") return ObjectColor::by_layer();
    if (value.is_object() && value.size() == 1 && value.begin().key() == "Fixed")
        return ObjectColor::fixed(VANTRIC_TRY(read_rgba(value.begin().value(), "Fixed")));
    return fail("invalid value for `color`: expected ByLayer or Fixed");
}

Result<model::FillStyle> read_fill(const Json& value) {
    if (auto unit = unit_variant(value))
        if (auto fill = model::fill_style_from_name(*unit)) return *fill;
    return fail("invalid value for `fill`: expected Clear, Crosses, Slashes or Solid");
}

Result<model::PolyVertex> read_vertex(const Json& value) {
    if (value.is_array()) {
        if (value.size() != 2) return fail("invalid length {} for a vertex, expected 2", value.size());
        return model::PolyVertex{VANTRIC_TRY(read_pos(value[0])), VANTRIC_TRY(read_number(value[1], "bulge"))};
    }
    auto fields = VANTRIC_TRY(Fields::of(value, {"pos", "bulge"}));
    return model::PolyVertex{VANTRIC_TRY(read_pos(*VANTRIC_TRY(fields.required("pos")))),
                             VANTRIC_TRY(read_number(*VANTRIC_TRY(fields.required("bulge")), "bulge"))};
}

Result<DesignObject> read_design_object_value(std::string_view variant, const Json& value) {
    if (variant == "Point") {
        auto f = VANTRIC_TRY(Fields::of(value, {"id", "layer", "pos", "color"}));
        model::DesignPoint point;
        point.id = ObjectId{VANTRIC_TRY(read_id(*VANTRIC_TRY(f.required("id")), "id"))};
        point.layer = LayerId{VANTRIC_TRY(read_id(*VANTRIC_TRY(f.required("layer")), "layer"))};
        point.pos = VANTRIC_TRY(read_pos(*VANTRIC_TRY(f.required("pos"))));
        point.color = VANTRIC_TRY(read_object_color(*VANTRIC_TRY(f.required("color"))));
        return DesignObject(std::move(point));
    }
    if (variant == "Polyline") {
        auto f = VANTRIC_TRY(Fields::of(value, {"id", "layer", "verts", "closed", "color", "fill", "line_weight"}));
        model::DesignPolyline line;
        line.id = ObjectId{VANTRIC_TRY(read_id(*VANTRIC_TRY(f.required("id")), "id"))};
        line.layer = LayerId{VANTRIC_TRY(read_id(*VANTRIC_TRY(f.required("layer")), "layer"))};
        const Json& verts = *VANTRIC_TRY(f.required("verts"));
        if (!verts.is_array()) return fail("invalid type for `verts`: expected a sequence");
        line.verts.reserve(verts.size());
        for (const auto& v : verts) line.verts.push_back(VANTRIC_TRY(read_vertex(v)));
        line.closed = VANTRIC_TRY(read_bool(*VANTRIC_TRY(f.required("closed")), "closed"));
        line.color = VANTRIC_TRY(read_object_color(*VANTRIC_TRY(f.required("color"))));
        line.fill = VANTRIC_TRY(read_fill(*VANTRIC_TRY(f.required("fill"))));
        line.line_weight = static_cast<float>(VANTRIC_TRY(read_number(*VANTRIC_TRY(f.required("line_weight")), "line_weight")));
        return DesignObject(std::move(line));
    }
    if (variant == "Text") {
        auto f = VANTRIC_TRY(Fields::of(value, {"id", "layer", "pos", "content", "height", "rotation", "color"}));
        model::DesignText text;
        text.id = ObjectId{VANTRIC_TRY(read_id(*VANTRIC_TRY(f.required("id")), "id"))};
        text.layer = LayerId{VANTRIC_TRY(read_id(*VANTRIC_TRY(f.required("layer")), "layer"))};
        text.pos = VANTRIC_TRY(read_pos(*VANTRIC_TRY(f.required("pos"))));
        text.content = VANTRIC_TRY(read_string(*VANTRIC_TRY(f.required("content")), "content"));
        text.height = VANTRIC_TRY(read_number(*VANTRIC_TRY(f.required("height")), "height"));
        text.rotation = VANTRIC_TRY(read_number(*VANTRIC_TRY(f.required("rotation")), "rotation"));
        text.color = VANTRIC_TRY(read_object_color(*VANTRIC_TRY(f.required("color"))));
        return DesignObject(std::move(text));
    }
    return fail("unknown variant `{}`, expected one of `Point`, `Polyline`, `Text`", variant);
}

// The whole `vantric:object` value: an object with exactly one member naming the variant.
Result<DesignObject> read_object_record(std::string_view text) {
    Json value = VANTRIC_TRY(parse_metadata_json(text));
    if (!value.is_object() || value.size() != 1)
        return fail("invalid value: expected a map with exactly one of `Point`, `Polyline`, `Text`");
    const auto& member = value.begin();
    if (!member.value().is_object()) return fail("invalid type for `{}`: expected a map", member.key());
    return read_design_object_value(member.key(), member.value());
}

std::array<float, 4> element_color(const omf::Element& element) {
    return element.color ? srgb8_to_linear(*element.color) : white;
}

model::Vec3 offset(const omf::Vec3& p, const omf::Vec3& a, const omf::Vec3& b) {
    return {p[0] + a[0] + b[0], p[1] + a[1] + b[1], p[2] + a[2] + b[2]};
}

Result<LayerId> fresh_layer_id(model::DesignDatabase& store) {
    LayerId id = VANTRIC_TRY(model::allocate_layer_id(store));
    store.change_counter += 1;
    return id;
}

// A layer built from the element alone, under a fresh id.
Result<model::Layer> layer_from_element(model::DesignDatabase& store, const omf::Element& element) {
    model::Layer layer;
    layer.name = read_element_name_metadata(element);
    layer.color = element_color(element);
    layer.id = VANTRIC_TRY(fresh_layer_id(store));
    return layer;
}

Status add_rebuilt(model::DesignDatabase& store, DesignObject object) {
    ObjectId id = VANTRIC_TRY(model::allocate_object_id(store));
    std::visit([&](auto& o) { o.id = id; }, object.value);
    model::upsert_design_object(store, std::move(object));
    return {};
}

// The polylines of a LineSet in absolute coordinates, checked against its vertex count.
Result<std::vector<PolylineCandidate>> line_set_candidates(const OmfImportContext& context, const omf::LineSet& line_set) {
    auto vertices = VANTRIC_TRY(read_omf_vertices(*context.reader, line_set.vertices));
    for (auto& v : vertices) {
        auto p = offset(v, line_set.origin, context.origin);
        v = {p.x, p.y, p.z};
    }
    auto pairs = VANTRIC_TRY(context.reader->read_segments(line_set.segments, vertices.size()));
    return line_set_to_polyline(vertices, pairs);
}

model::DesignPolyline polyline_of(const PolylineCandidate& candidate, LayerId layer, ObjectColor color) {
    model::DesignPolyline line;
    line.layer = layer;
    for (const auto& v : candidate.vertices) line.verts.push_back({{v[0], v[1], v[2]}, 0.0});
    line.closed = candidate.closed;
    line.color = color;
    line.fill = model::FillStyle::Clear;
    line.line_weight = 1.0f;
    return line;
}

Status rebuild_from_geometry(OmfImportContext& context, model::DesignDatabase& store, const omf::Element& element,
                             LayerId layer) {
    const ObjectColor color = ObjectColor::fixed(element_color(element));
    if (const auto* points = std::get_if<omf::PointSet>(&element.geometry)) {
        auto vertices = VANTRIC_TRY(read_omf_vertices(*context.reader, points->vertices));
        for (const auto& v : vertices)
            VANTRIC_TRY(add_rebuilt(store, DesignObject(model::DesignPoint{{}, layer, offset(v, points->origin, context.origin), color})));
        return {};
    }
    if (const auto* lines = std::get_if<omf::LineSet>(&element.geometry)) {
        for (const auto& candidate : VANTRIC_TRY(line_set_candidates(context, *lines)))
            VANTRIC_TRY(add_rebuilt(store, DesignObject(polyline_of(candidate, layer, color))));
        return {};
    }
    context.result.warnings.push_back(
        fmt::format("Skipped unsupported '{}' geometry nested inside the Designs composite", element.name));
    return {};
}

Status import_design_object(OmfImportContext& context, model::DesignDatabase& store, const omf::Element& element,
                            LayerId layer) {
    auto record = element.metadata.find("vantric:object");
    if (record == element.metadata.end()) return rebuild_from_geometry(context, store, element, layer);
    auto object = read_object_record(record->second);
    if (!object) {
        context.result.warnings.push_back(
            fmt::format("Design object '{}' has invalid Vantric metadata and was reconstructed from native geometry "
                        "where possible: {}",
                        element.name, object.error().message()));
        return rebuild_from_geometry(context, store, element, layer);
    }
    const omf::Vec3 zero{0, 0, 0};
    ObjectId id = object->id();
    if (id.value >= project_id_range || model::find_design_object(store, id)) id = VANTRIC_TRY(model::allocate_object_id(store));
    std::visit(
        [&]<typename O>(O& o) {
            o.id = id;
            o.layer = layer;
            if constexpr (std::is_same_v<O, model::DesignPolyline>) {
                for (auto& v : o.verts) v.pos = offset({v.pos.x, v.pos.y, v.pos.z}, zero, context.origin);
            } else {
                o.pos = offset({o.pos.x, o.pos.y, o.pos.z}, zero, context.origin);
            }
        },
        object->value);
    model::upsert_design_object(store, std::move(*object));
    auto style = metadata_value(element.metadata, "vantric:style");
    if (style && style->is_object()) {
        auto visible = style->find("visible");
        if (visible != style->end() && visible->is_boolean() && !visible->get<bool>() && store.hidden_objects.insert(id).second) {
            store.change_counter += 1;
            store.object_change_sequence[id] = store.change_counter;
        }
    }
    return {};
}

}  // namespace

Result<model::DesignObject> read_design_object_json(std::string_view variant, std::string_view json) {
    Json value = VANTRIC_TRY(parse_metadata_json(json));
    if (!value.is_object()) return fail("invalid type for `{}`: expected a map", variant);
    return read_design_object_value(variant, value);
}

Result<model::Layer> read_design_layer_json(std::string_view json) {
    Json value = VANTRIC_TRY(parse_metadata_json(json));
    static constexpr std::array<std::string_view, 6> order{"id", "name", "color_index", "color", "visible", "elevation"};
    if (value.is_array()) {
        if (value.size() != order.size()) return fail("invalid length {}, expected 6 layer members", value.size());
        Json object = Json::object();
        for (std::size_t i = 0; i < order.size(); ++i) object[std::string(order[i])] = value[i];
        value = std::move(object);
    }
    auto f = VANTRIC_TRY(Fields::of(value, {"id", "name", "color_index", "color", "visible", "elevation"}));
    model::Layer layer;
    layer.id = LayerId{VANTRIC_TRY(read_id(*VANTRIC_TRY(f.required("id")), "id"))};
    layer.name = VANTRIC_TRY(read_string(*VANTRIC_TRY(f.required("name")), "name"));
    if (const Json* index = f.optional("color_index"); index && !index->is_null()) {
        if (!index->is_number_unsigned() || index->get<std::uint64_t>() > 255)
            return fail("invalid value for `color_index`: expected an integer from 0 to 255");
        layer.color_index = static_cast<std::uint8_t>(index->get<std::uint64_t>());
    }
    layer.color = VANTRIC_TRY(read_rgba(*VANTRIC_TRY(f.required("color")), "color"));
    layer.visible = VANTRIC_TRY(read_bool(*VANTRIC_TRY(f.required("visible")), "visible"));
    layer.elevation = static_cast<float>(VANTRIC_TRY(read_number(*VANTRIC_TRY(f.required("elevation")), "elevation")));
    return layer;
}

std::vector<PolylineCandidate> line_set_to_polyline(const std::vector<omf::Vec3>& vertices,
                                                    const std::vector<std::array<std::uint32_t, 2>>& pairs) {
    const std::size_t n = vertices.size(), m = pairs.size();
    auto chains = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            if (pairs[i][0] != i || pairs[i][1] != i + 1) return false;
        return true;
    };
    if (n >= 2 && m == n - 1 && chains(m)) return {{vertices, false}};
    if (n >= 2 && m == n && chains(n - 1) && pairs[n - 1][0] == n - 1 && pairs[n - 1][1] == 0) return {{vertices, true}};
    std::vector<PolylineCandidate> out;
    for (const auto& [a, b] : pairs)
        if (a < n && b < n) out.push_back({{vertices[a], vertices[b]}, false});
    return out;
}

void add_layer_if_absent(model::DesignDatabase& store, const model::Layer& layer) {
    if (!model::find_design_layer(store, layer.id)) {
        model::raise_next_layer_id_past(store, layer.id);
        store.layers.push_back(layer);
    }
    store.change_counter += 1;
}

Result<model::DesignDatabase> import_omf_designs(OmfImportContext& context, const omf::Element& element) {
    const auto* composite = std::get_if<omf::Composite>(&element.geometry);
    if (!composite) return fail("Vantric designs element '{}' is not an OMF composite", element.name);
    model::DesignDatabase store;
    for (const auto& child : composite->elements) {
        check_omf_element(context, child);
        std::optional<model::Layer> layer;
        if (auto record = child.metadata.find("vantric:layer"); record != child.metadata.end()) {
            if (auto read = read_design_layer_json(record->second)) layer = std::move(*read);
        }
        if (layer) {
            layer->elevation += static_cast<float>(context.origin[2]);
            if (layer->id.value >= project_id_range || model::find_design_layer(store, layer->id)) {
                layer->id = VANTRIC_TRY(fresh_layer_id(store));
                store.layers.push_back(std::move(*layer));
            } else {
                add_layer_if_absent(store, *layer);
            }
        } else {
            store.layers.push_back(VANTRIC_TRY(layer_from_element(store, child)));
        }
        const LayerId current = store.layers.back().id;
        if (const auto* objects = std::get_if<omf::Composite>(&child.geometry)) {
            for (const auto& object : objects->elements) {
                check_omf_element(context, object);
                VANTRIC_TRY(import_design_object(context, store, object, current));
            }
        } else {
            VANTRIC_TRY(import_design_object(context, store, child, current));
        }
    }
    VANTRIC_TRY_CONTEXT(model::validate_design_database(store), "validate designs '{}'", element.name);
    store.name = read_element_name_metadata(element);
    store.coordinate_reference_system = context.coordinate_reference_system;
    store.units = context.units;
    store.format_version = model::design_format_version;
    return store;
}

Status import_omf_line_set(OmfImportContext& context, const omf::Element& element, const omf::LineSet& line_set) {
    model::DesignDatabase& store = context.line_set_designs;
    model::Layer layer = VANTRIC_TRY(layer_from_element(store, element));
    const LayerId id = layer.id;
    store.layers.push_back(std::move(layer));
    for (const auto& candidate : VANTRIC_TRY(line_set_candidates(context, line_set)))
        VANTRIC_TRY(add_rebuilt(store, DesignObject(polyline_of(candidate, id, ObjectColor::by_layer()))));
    return {};
}

}  // namespace vantric::formats::omf_project
