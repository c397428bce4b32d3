#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "common/utf8_text.h"
#include "formats/omf_project/column_sources.h"
#include "formats/omf_project/element_writers.h"
#include "formats/omf_project/metadata_writing.h"

namespace vantric::formats::omf_project {

namespace {

using model::DesignObject;

// "Point 5", "Line 6" (exactly two vertices), "Polyline 7", a text's content, or "Text 8" for a blank one.
std::string object_element_name(const DesignObject& object) {
    const std::uint32_t id = model::local_id(object.id());
    if (object.is<model::DesignPoint>()) return fmt::format("Point {}", id);
    if (const auto* line = object.get_if<model::DesignPolyline>())
        return fmt::format("{} {}", line->verts.size() == 2 ? "Line" : "Polyline", id);
    const auto& text = *object.get_if<model::DesignText>();
    if (!trim_unicode_whitespace(text.content).empty()) return text.content;
    return fmt::format("Text {}", id);
}

// The chord segments of a polyline: consecutive pairs, and the closing pair of a closed one of three or more.
std::vector<std::array<std::uint32_t, 2>> polyline_segments(const model::DesignPolyline& line) {
    std::vector<std::array<std::uint32_t, 2>> pairs;
    const auto n = static_cast<std::uint32_t>(line.verts.size());
    if (n < 2) return pairs;
    pairs.reserve(n);
    for (std::uint32_t i = 0; i + 1 < n; ++i) pairs.push_back({i, i + 1});
    if (line.closed && n >= 3) pairs.push_back({n - 1, 0});
    return pairs;
}

Result<platform::omf::Geometry> object_geometry(const DesignObject& object, platform::omf::Writer& writer) {
    if (const auto* point = object.get_if<model::DesignPoint>())
        return platform::omf::Geometry(platform::omf::PointSet{{0, 0, 0}, VANTRIC_TRY(write_omf_single_vertex_array(writer, point->pos))});
    if (const auto* line = object.get_if<model::DesignPolyline>()) {
        auto vertices = VANTRIC_TRY(write_omf_vertex_array(writer, std::span<const model::PolyVertex>(line->verts)));
        const auto pairs = polyline_segments(*line);
        auto segments = VANTRIC_TRY(write_omf_segment_array(writer, pairs));
        return platform::omf::Geometry(platform::omf::LineSet{{0, 0, 0}, std::move(vertices), std::move(segments)});
    }
    const auto& text = *object.get_if<model::DesignText>();
    return platform::omf::Geometry(platform::omf::PointSet{{0, 0, 0}, VANTRIC_TRY(write_omf_single_vertex_array(writer, text.pos))});
}

// The bulges of a long polyline as the vertex attribute its record points to; none when all are 0.
Status attach_bulges(const model::DesignPolyline& line, platform::omf::Writer& writer, platform::omf::Element& element) {
    if (std::all_of(line.verts.begin(), line.verts.end(), [](const model::PolyVertex& v) { return v.bulge == 0; })) return {};
    std::vector<double> bulges;
    bulges.reserve(line.verts.size());
    for (const auto& v : line.verts) bulges.push_back(v.bulge);
    platform::omf::Attribute attribute;
    attribute.name = std::string(bulge_attribute_name);
    attribute.location = platform::omf::Location::Vertices;
    attribute.data = platform::omf::NumberData{VANTRIC_TRY(write_omf_number_array(writer, bulges)), {}};
    element.attributes.push_back(std::move(attribute));
    return {};
}

const char* object_kind(const DesignObject& object) {
    if (object.is<model::DesignPoint>()) return "design_point";
    if (object.is<model::DesignPolyline>()) return "design_polyline";
    return "design_text";
}

}  // namespace

Result<platform::omf::Element> write_omf_designs(const model::DesignDatabase& store, platform::omf::Writer& writer) {
    // Objects by layer in store order, and each layer id's colour from the first layer that has it, so the
    // tree is built in one pass over the objects whatever the number of layers. An object whose layer is
    // missing is not written; a validated store has none.
    std::unordered_map<model::LayerId, std::vector<std::size_t>> by_layer;
    std::unordered_map<model::LayerId, std::array<float, 4>> layer_colors;
    for (const auto& layer : store.layers) layer_colors.try_emplace(layer.id, layer.color);
    for (std::size_t i = 0; i < store.objects.size(); ++i)
        if (layer_colors.contains(store.objects[i].layer())) by_layer[store.objects[i].layer()].push_back(i);

    platform::omf::Composite layers;
    layers.elements.reserve(store.layers.size());
    for (const auto& layer : store.layers) {
        platform::omf::Composite objects;
        // A layer id listed twice takes its objects only once, with the first of those layers.
        auto taken = by_layer.extract(layer.id);
        if (!taken.empty()) {
            objects.elements.reserve(taken.mapped().size());
            for (std::size_t position : taken.mapped()) {
                const DesignObject* object = &store.objects[position];
                platform::omf::Element element;
                element.name = object_element_name(*object);
                element.geometry = VANTRIC_TRY(object_geometry(*object, writer));
                const auto& color = object->color();
                element.color = linear_rgba_to_srgb8(color.is_fixed() ? color.rgba() : layer_colors.at(object->layer()));
                set_element_kind(element, object_kind(*object));
                const auto* line = object->get_if<model::DesignPolyline>();
                const bool long_line = line && line->verts.size() > inline_polyline_vertex_limit;
                if (long_line) VANTRIC_TRY(attach_bulges(*line, writer, element));
                set_element_metadata(element, "vantric:object", write_design_object_json(*object, long_line));
                // The tree holds the objects layer by layer; "order" keeps their drawing order across layers.
                set_element_metadata(element, "vantric:style",
                                     Json{{"order", position}, {"visible", !store.hidden_objects.contains(object->id())}});
                objects.elements.push_back(std::move(element));
            }
        }
        platform::omf::Element element;
        element.name = layer.name;
        element.color = linear_rgba_to_srgb8(layer.color);
        element.geometry = std::move(objects);
        set_element_kind(element, "design_layer");
        set_element_metadata(element, "vantric:layer", write_layer_json(layer));
        layers.elements.push_back(std::move(element));
    }
    platform::omf::Element root;
    root.name = "Designs";
    root.geometry = std::move(layers);
    set_element_kind(root, "designs");
    return root;
}

}  // namespace vantric::formats::omf_project
