#include <algorithm>
#include <initializer_list>
#include <utility>

#include <fmt/format.h>

#include "formats/omf_project/metadata_json.h"
#include "formats/omf_project/metadata_records.h"
#include "formats/omf_project/omf_project_reader.h"

namespace vantric::formats::omf_project {

namespace {

using model::DesignObject;
using model::LayerId;
using model::ObjectColor;
using model::ObjectId;

constexpr std::uint64_t project_id_range = std::uint64_t{1} << 32;
constexpr std::array<float, 4> white{1.0f, 1.0f, 1.0f, 1.0f};

// The whole `vantric:object` value: an object with exactly one member naming the variant.
Result<DesignObject> read_object_record(std::string_view text) {
    Json value = VANTRIC_TRY(parse_metadata_json(text));
    return read_design_object_record(value);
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

// Adds an object made from native geometry under a fresh id. Geometry a design object cannot hold (a
// non-finite position, a closed line of two straight segments) is left out with a warning, so that a
// foreign file still opens.
Status add_rebuilt(OmfImportContext& context, model::DesignDatabase& store, const omf::Element& element,
                   DesignObject object) {
    if (auto valid = model::validate_design_object_fields(object); !valid) {
        context.result.warnings.push_back(fmt::format("Skipped a {} of OMF element '{}' that Vantric cannot keep: {}",
                                                      object.is<model::DesignPoint>() ? "point" : "polyline",
                                                      element.name, valid.error().message()));
        return {};
    }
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
            VANTRIC_TRY(add_rebuilt(context, store, element, DesignObject(model::DesignPoint{{}, layer, offset(v, points->origin, context.origin), color})));
        return {};
    }
    if (const auto* lines = std::get_if<omf::LineSet>(&element.geometry)) {
        for (const auto& candidate : VANTRIC_TRY(line_set_candidates(context, *lines)))
            VANTRIC_TRY(add_rebuilt(context, store, element, DesignObject(polyline_of(candidate, layer, color))));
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
    return read_design_object_body(variant, value);
}

Result<model::Layer> read_design_layer_json(std::string_view json) {
    Json value = VANTRIC_TRY(parse_metadata_json(json));
    return read_layer_record(value);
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
        VANTRIC_TRY(add_rebuilt(context, store, element, DesignObject(polyline_of(candidate, id, ObjectColor::by_layer()))));
    return {};
}

}  // namespace vantric::formats::omf_project
