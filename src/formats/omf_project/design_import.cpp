/*
 * Rebuilds design layers and objects from the elements of an OMF project. import_omf_designs walks
 * a composite of layers, and each object is taken from its Vantric record where that reads, or
 * else rebuilt from its points or lines. Objects end up in absolute coordinates, under ids unique
 * in the store, with the recorded drawing order restored once all are in. import_omf_line_set
 * instead adds a plain line set as a layer of its own to a store shared through the context.
 * Unusable records and geometry mostly lead to warnings, while errors in reading arrays fail the
 * import.
 */
#include <algorithm>
#include <initializer_list>
#include <utility>

#include <fmt/format.h>

#include "formats/omf_project/metadata_json.h"
#include "formats/omf_project/metadata_records.h"
#include "formats/omf_project/metadata_writing.h"
#include "formats/omf_project/omf_project_reader.h"

namespace vantric::formats::omf_project {

namespace {

using model::DesignObject;
using model::LayerId;
using model::ObjectColor;
using model::ObjectId;

// Ids from a file are kept only below 2^32: 4,294,967,295 can stay, 4,294,967,296 is replaced by a
// fresh one.
constexpr std::uint64_t project_id_range = std::uint64_t{1} << 32;
// Stands in for the colour of an element that has none, in the same linear form as converted
// colours.
constexpr std::array<float, 4> white{1.0f, 1.0f, 1.0f, 1.0f};

// A long polyline's record leaves its vertices to the element's LineSet and its bulges to the vertex
// attribute "Bulge". Errors of the arrays fail the read; a record that does not fit its element is unreadable
// (`unreadable` holds why).
Result<std::vector<model::PolyVertex>> vertices_from_geometry(const OmfImportContext& context, const omf::Element& element,
                                                              std::string& unreadable) {
    const auto* line_set = std::get_if<omf::LineSet>(&element.geometry);
    if (!line_set) {
        unreadable = "its vertices are in its geometry, which is not a line set";
        return std::vector<model::PolyVertex>();
    }
    auto points = VANTRIC_TRY(read_omf_vertices(*context.reader, line_set->vertices));
    std::vector<model::PolyVertex> verts;
    verts.reserve(points.size());
    // Adds the line set's own origin but not the project's, which the import adds later to every
    // object read from a record. Adding it here too would shift the line twice. Bulges start at 0,
    // which is what remains when the element has no matching attribute.
    for (const auto& p : points) verts.push_back({{p[0] + line_set->origin[0], p[1] + line_set->origin[1], p[2] + line_set->origin[2]}, 0.0});
    for (const auto& attribute : element.attributes) {
        const auto* numbers = std::get_if<omf::NumberData>(&attribute.data);
        // Name, location and data type must all match; any other attribute is passed over.
        if (attribute.name != bulge_attribute_name || attribute.location != omf::Location::Vertices || !numbers) continue;
        auto bulges = VANTRIC_TRY(read_omf_number_values(*context.reader, numbers->values));
        // Bulges pair with vertices by position, so 5 bulges for 6 vertices cannot be assigned and
        // make the record unreadable.
        if (bulges.size() != verts.size()) {
            unreadable = fmt::format("it has {} bulges for {} vertices", bulges.size(), verts.size());
            return std::vector<model::PolyVertex>();
        }
        for (std::size_t i = 0; i < verts.size(); ++i) {
            if (!bulges[i]) {
                unreadable = fmt::format("bulge {} is missing", i);
                return std::vector<model::PolyVertex>();
            }
            verts[i].bulge = *bulges[i];
        }
        // The first matching attribute decides; later ones with the same name are not read.
        break;
    }
    return verts;
}

// The whole `vantric:object` value: an object with exactly one member naming the variant. The outer result
// fails only on an array error; the inner one says whether the record reads.
Result<Result<DesignObject>> read_object_record(const OmfImportContext& context, const omf::Element& element,
                                                std::string_view text) {
    auto parsed = parse_metadata_json(text);
    // A failure wrapped in a successful outer result: the caller can then warn and rebuild from
    // geometry, where a failed outer result would end the import.
    if (!parsed) return Result<DesignObject>(fail(parsed.error()));
    Json& value = *parsed;
    auto body = value.is_object() && value.size() == 1 ? value.find("Polyline") : value.end();
    // True when "verts" holds the marker value in place of a list, which means the vertices are in
    // the geometry.
    const bool elsewhere = body != value.end() && body->is_object() && body->contains("verts") &&
                           (*body)["verts"] == vertices_in_geometry;
    if (!elsewhere) return read_design_object_record(value);
    (*body)["verts"] = Json::array();
    // The marker has just been replaced by an empty list, so the record reader meets the type it
    // expects; the real vertices are put in below.
    auto object = read_design_object_record(value);
    if (!object) return object;
    std::string unreadable;
    auto verts = VANTRIC_TRY(vertices_from_geometry(context, element, unreadable));
    if (!unreadable.empty()) return Result<DesignObject>(fail("{}", unreadable));
    // The pointer is used without a check because this point is reached only for a record whose
    // single member is "Polyline".
    object->get_if<model::DesignPolyline>()->verts = std::move(verts);
    return object;
}

std::array<float, 4> element_color(const omf::Element& element) {
    return element.color ? srgb8_to_linear(*element.color) : white;
}

// Adds two offsets at once, usually an element's origin and the project's. The point (1,2,3) with
// (10,0,0) and (100,200,0) gives (111,202,3).
model::Vec3 offset(const omf::Vec3& p, const omf::Vec3& a, const omf::Vec3& b) {
    return {p[0] + a[0] + b[0], p[1] + a[1] + b[1], p[2] + a[2] + b[2]};
}

// Counts the new layer as a change but does not add it to the store; that is left to the caller.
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
    // Checked before an id is allocated, so a skipped object uses none up. The function still
    // succeeds and the rest of the element goes on.
    if (auto valid = model::validate_design_object_fields(object); !valid) {
        context.result.warnings.push_back(fmt::format("Skipped a {} of OMF element '{}' that Vantric cannot keep: {}",
                                                      object.is<model::DesignPoint>() ? "point" : "polyline",
                                                      element.name, valid.error().message()));
        return {};
    }
    ObjectId id = VANTRIC_TRY(model::allocate_object_id(store));
    // The object is a variant, so the id is set through a visit, whichever kind it holds. It must
    // be set before the upsert, which files the object by its id.
    std::visit([&](auto& o) { o.id = id; }, object.value);
    model::upsert_design_object(store, std::move(object));
    return {};
}

// The polylines of a LineSet in absolute coordinates, checked against its vertex count.
Result<std::vector<PolylineCandidate>> line_set_candidates(const OmfImportContext& context, const omf::LineSet& line_set) {
    auto vertices = VANTRIC_TRY(read_omf_vertices(*context.reader, line_set.vertices));
    // Vertices are made absolute in place before the lines are split, so each candidate copies
    // finished coordinates and needs no further offset.
    for (auto& v : vertices) {
        auto p = offset(v, line_set.origin, context.origin);
        v = {p.x, p.y, p.z};
    }
    auto pairs = VANTRIC_TRY(context.reader->read_segments(line_set.segments, vertices.size()));
    return line_set_to_polyline(vertices, pairs);
}

// The line set has no bulges, so all segments are straight. Closure is carried by the flag and not
// by repeating the first vertex at the end.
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

// One element can yield several objects: a point set gives one per vertex, a line set one per
// candidate. Other geometry adds a warning and nothing to the store, and still counts as success.
Status rebuild_from_geometry(OmfImportContext& context, model::DesignDatabase& store, const omf::Element& element,
                             LayerId layer) {
    // A fixed colour, since the layer may have a different one from the element.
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

// True when the object came from its record, false when it was rebuilt from native geometry.
Result<bool> import_design_object_entry(OmfImportContext& context, model::DesignDatabase& store, const omf::Element& element,
                                        LayerId layer);

// The position the object had in its store's drawing order, when the file recorded it.
std::optional<std::uint64_t> stored_order(const std::optional<Json>& style) {
    if (!style || !style->is_object()) return std::nullopt;
    auto order = style->find("order");
    // A negative or fractional number is treated as no order at all, and so is a missing member.
    if (order == style->end() || !order->is_number_unsigned()) return std::nullopt;
    return order->get<std::uint64_t>();
}

// Puts the objects back into the drawing order the file recorded, when it recorded one for every object;
// otherwise they stay in the order of the tree (layer by layer).
void restore_drawing_order(model::DesignDatabase& store, const std::vector<std::optional<std::uint64_t>>& orders) {
    // The sort needs one entry per object. A single object without an order leaves the whole store
    // as it is, which also makes the dereferences in the comparison valid.
    if (orders.size() != store.objects.size() || orders.empty()) return;
    for (const auto& order : orders)
        if (!order) return;
    std::vector<std::size_t> positions(orders.size());
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
    // Sorts positions, not objects: for objects A, B, C with orders 2, 0, 1 the positions become
    // 1, 2, 0 and the result B, C, A. Equal orders keep the order of the tree.
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) { return *orders[a] < *orders[b]; });
    std::vector<DesignObject> sorted;
    sorted.reserve(positions.size());
    for (std::size_t p : positions) sorted.push_back(std::move(store.objects[p]));
    store.objects = std::move(sorted);
    // The objects have changed places, so an index built for the old positions would find the
    // wrong ones.
    model::rebuild_object_index(store);
}

Status import_design_object(OmfImportContext& context, model::DesignDatabase& store, const omf::Element& element,
                            LayerId layer, std::vector<std::optional<std::uint64_t>>& orders) {
    const bool from_record = VANTRIC_TRY(import_design_object_entry(context, store, element, layer));
    const auto order = from_record ? stored_order(metadata_value(element.metadata, "vantric:style")) : std::nullopt;
    // Keeps `orders` as long as the object list, whatever the element added. With 3 objects before
    // and 2 rebuilt ones, two empty entries bring it to 5; an element that added nothing leaves it
    // alone.
    orders.resize(store.objects.size(), order);
    return {};
}

// Prefers the record and falls back to geometry when it is absent or unreadable, with a warning in
// the second case. Only errors of arrays or ids come back as a failure.
Result<bool> import_design_object_entry(OmfImportContext& context, model::DesignDatabase& store, const omf::Element& element,
                                        LayerId layer) {
    auto record = element.metadata.find("vantric:object");
    if (record == element.metadata.end()) {
        VANTRIC_TRY(rebuild_from_geometry(context, store, element, layer));
        return false;
    }
    auto object = VANTRIC_TRY(read_object_record(context, element, record->second));
    if (!object) {
        context.result.warnings.push_back(
            fmt::format("Design object '{}' has invalid Vantric metadata and was reconstructed from native geometry "
                        "where possible: {}",
                        element.name, object.error().message()));
        VANTRIC_TRY(rebuild_from_geometry(context, store, element, layer));
        return false;
    }
    const omf::Vec3 zero{0, 0, 0};
    ObjectId id = object->id();
    // Keeps the recorded id when it is in range and still free, so references to it stay valid. A
    // taken id must be replaced, or the upsert below would overwrite the earlier object.
    if (id.value >= project_id_range || model::find_design_object(store, id)) id = VANTRIC_TRY(model::allocate_object_id(store));
    std::visit(
        [&]<typename O>(O& o) {
            o.id = id;
            // The layer comes from the tree, not from the record, because the layer itself may
            // have been given a new id on import.
            o.layer = layer;
            if constexpr (std::is_same_v<O, model::DesignPolyline>) {
                // Positions in a record are relative to the project origin. A record has no
                // element origin of its own to add, hence the zero offset.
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
        // Uses the final id, which may differ from the recorded one. Objects are visible unless
        // the style says false, and the change counter moves only when the object was not hidden
        // already.
        if (visible != style->end() && visible->is_boolean() && !visible->get<bool>() && store.hidden_objects.insert(id).second) {
            store.change_counter += 1;
            store.object_change_sequence[id] = store.change_counter;
        }
    }
    return true;
}

}  // namespace

// The variant's name comes separately here, so `json` is just the body, without the enclosing
// one-member object that element metadata has.
Result<model::DesignObject> read_design_object_json(std::string_view variant, std::string_view json) {
    Json value = VANTRIC_TRY(parse_metadata_json(json));
    return read_design_object_body(variant, value);
}

Result<model::Layer> read_design_layer_json(std::string_view json) {
    Json value = VANTRIC_TRY(parse_metadata_json(json));
    return read_layer_record(value);
}

// Recognises a single line through all vertices in order, otherwise makes each segment a line of
// its own. For 4 vertices the pairs 0-1, 1-2, 2-3 give one open line, a further 3-0 closes it, and
// 0-1, 2-3 alone give two separate lines.
std::vector<PolylineCandidate> line_set_to_polyline(const std::vector<omf::Vec3>& vertices,
                                                    const std::vector<std::array<std::uint32_t, 2>>& pairs) {
    const std::size_t n = vertices.size(), m = pairs.size();
    // True when the first `count` pairs run 0-1, 1-2, 2-3 and so on. The caller must ensure that
    // at least `count` pairs exist.
    auto chains = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            if (pairs[i][0] != i || pairs[i][1] != i + 1) return false;
        return true;
    };
    // The test for n >= 2 comes first, so that n - 1 cannot wrap for an empty list and a lone
    // vertex makes no line.
    if (n >= 2 && m == n - 1 && chains(m)) return {{vertices, false}};
    if (n >= 2 && m == n && chains(n - 1) && pairs[n - 1][0] == n - 1 && pairs[n - 1][1] == 0) return {{vertices, true}};
    std::vector<PolylineCandidate> out;
    for (const auto& [a, b] : pairs)
        if (a < n && b < n) out.push_back({{vertices[a], vertices[b]}, false});
    return out;
}

void add_layer_if_absent(model::DesignDatabase& store, const model::Layer& layer) {
    if (!model::find_design_layer(store, layer.id)) {
        // Moves the next id beyond this one, so that a fresh id allocated later cannot repeat it.
        model::raise_next_layer_id_past(store, layer.id);
        store.layers.push_back(layer);
    }
    store.change_counter += 1;
}

Result<model::DesignDatabase> import_omf_designs(OmfImportContext& context, const omf::Element& element) {
    const auto* composite = std::get_if<omf::Composite>(&element.geometry);
    if (!composite) return fail("Vantric designs element '{}' is not an OMF composite", element.name);
    model::DesignDatabase store;
    std::vector<std::optional<std::uint64_t>> orders;  // per object of the store, the drawing order the file recorded
    for (const auto& child : composite->elements) {
        check_omf_element(context, child);
        std::optional<model::Layer> layer;
        if (auto record = child.metadata.find("vantric:layer"); record != child.metadata.end()) {
            // A layer record that does not read is passed over without a warning; `layer` stays
            // empty and the layer is built from the element below.
            if (auto read = read_design_layer_json(record->second)) layer = std::move(*read);
        }
        if (layer) {
            // The elevation is shifted by the origin's height, as the objects' positions are, so
            // the two stay in step.
            layer->elevation += static_cast<float>(context.origin[2]);
            // Same rule as for objects: an id out of range or already taken is replaced, and the
            // objects below then follow the new one.
            if (layer->id.value >= project_id_range || model::find_design_layer(store, layer->id)) {
                layer->id = VANTRIC_TRY(fresh_layer_id(store));
                store.layers.push_back(std::move(*layer));
            } else {
                add_layer_if_absent(store, *layer);
            }
        } else {
            store.layers.push_back(VANTRIC_TRY(layer_from_element(store, child)));
        }
        // Each branch above has appended exactly one layer, also the call to add_layer_if_absent,
        // since the id was just found to be free. The last layer is therefore this child's.
        const LayerId current = store.layers.back().id;
        if (const auto* objects = std::get_if<omf::Composite>(&child.geometry)) {
            for (const auto& object : objects->elements) {
                check_omf_element(context, object);
                VANTRIC_TRY(import_design_object(context, store, object, current, orders));
            }
        } else {
            // A child that is not a composite is itself the object, and has given its name and
            // colour to the layer where no layer record was read.
            VANTRIC_TRY(import_design_object(context, store, child, current, orders));
        }
    }
    // Has to wait until every layer is read, because the recorded order runs across the whole
    // store and not within one layer.
    restore_drawing_order(store, orders);
    VANTRIC_TRY_CONTEXT(model::validate_design_database(store), "validate designs '{}'", element.name);
    store.name = read_element_name_metadata(element);
    store.coordinate_reference_system = context.coordinate_reference_system;
    store.units = context.units;
    store.format_version = model::design_format_version;
    return store;
}

// Each line set adds one layer to the shared store. The layer takes the element's colour and the
// lines refer to it, so recolouring the layer recolours them too.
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
