/*
 * Writes a drill hole collection as a composite with one line set per hole. A hole is cut at every
 * depth where something may change, and the pieces between neighbouring cuts become segments that
 * carry its field values as attributes. Vertices, depths and segments share one index order, so
 * the arrays must stay parallel from the cutting step to the last attribute. The complete hole
 * also goes into metadata as JSON, which the import prefers over the geometry.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "formats/omf_project/column_sources.h"
#include "formats/omf_project/element_writers.h"
#include "formats/omf_project/metadata_writing.h"

namespace vantric::formats::omf_project {

namespace dh = model::drill_hole;

namespace {

constexpr double break_tolerance = 1e-9;

// The hole's break depths: every finite station, interval and render-range depth, ascending, with depths
// closer than 1e-9 to the last one kept merged into it.
std::vector<double> break_depths(const dh::DrillHole& hole) {
    std::vector<double> depths;
    // One depth per station, two per interval and two per render range.
    depths.reserve(hole.trace.size() + 2 * (hole.intervals.size() + hole.render_ranges.size()));
    for (const auto& s : hole.trace) depths.push_back(s.depth);
    for (const auto& i : hole.intervals) depths.insert(depths.end(), {i.from, i.to});
    for (const auto& [from, to] : hole.render_ranges) depths.insert(depths.end(), {from, to});
    // Must run before the sort, because a NaN breaks the strict ordering that std::sort requires.
    std::erase_if(depths, [](double d) { return !std::isfinite(d); });
    std::sort(depths.begin(), depths.end());
    std::vector<double> kept;
    kept.reserve(depths.size());
    // The comparison is with the last kept depth, not the previous input, so a run of tiny steps
    // cannot collapse into one. Of 0, 0.8e-9 and 1.6e-9 the second is dropped and the third is
    // kept.
    for (double d : depths)
        if (kept.empty() || std::fabs(d - kept.back()) > break_tolerance) kept.push_back(d);
    return kept;
}

// The piece of a hole between two neighbouring break depths. The index a is that of its upper
// break in both the depth and vertex arrays, and its lower end is always a + 1.
struct Segment {
    std::uint32_t a = 0;
    double from = 0, to = 0, mid = 0;
};

platform::omf::Attribute number_on(std::string name, platform::omf::Location location, platform::omf::Array values) {
    platform::omf::Attribute attribute;
    attribute.name = std::move(name);
    attribute.location = location;
    attribute.data = platform::omf::NumberData{std::move(values), {}};
    return attribute;
}

// One value per segment for a field, in segment order: numbers for a numeric field, categories for
// a text one. The result is empty only for a text field with no text on any segment.
Result<std::optional<platform::omf::Attribute>> field_attribute(platform::omf::Writer& writer, const dh::DrillHole& hole,
                                                                const dh::DrillField& field,
                                                                const std::vector<Segment>& segments) {
    const auto primitives = platform::omf::Location::Primitives;
    std::vector<double> middles;
    middles.reserve(segments.size());
    // Fields are sampled at midpoints because interval ends are themselves breaks. At a shared end
    // two intervals would both match, while the middle lies clearly inside one or in a gap.
    for (const auto& s : segments) middles.push_back(s.mid);
    const auto at_segments = dh::drill_interval_values_at(hole, middles, field.name);
    if (field.is_numeric()) {
        std::vector<double> values;
        values.reserve(segments.size());
        for (const auto* value : at_segments) {
            const double* number = value ? std::get_if<double>(value) : nullptr;
            // A segment without a number gets NaN to keep the array as long as the segment list. A
            // numeric field is therefore written even when every value is missing.
            values.push_back(number ? *number : std::numeric_limits<double>::quiet_NaN());
        }
        return std::optional(number_on(field.name, primitives, VANTRIC_TRY(write_omf_number_array(writer, values))));
    }
    std::vector<const std::string*> texts;
    texts.reserve(segments.size());
    std::set<std::string> names;
    for (const auto* value : at_segments) {
        const std::string* text = value ? std::get_if<std::string>(value) : nullptr;
        // Empty text counts as no value, so it gets a null code and no category name.
        if (text && text->empty()) text = nullptr;
        texts.push_back(text);
        if (text) names.insert(*text);
    }
    if (names.empty()) return std::optional<platform::omf::Attribute>();
    // The set yields unique names in ascending order, which the binary search below depends on.
    // Texts "waste", "ore", "waste" give the names "ore", "waste" and the codes 1, 0, 1.
    const std::vector<std::string> ordered(names.begin(), names.end());
    std::vector<std::optional<std::uint32_t>> codes;
    codes.reserve(texts.size());
    for (const std::string* text : texts) {
        if (!text) {
            codes.emplace_back();
            continue;
        }
        codes.push_back(static_cast<std::uint32_t>(std::lower_bound(ordered.begin(), ordered.end(), *text) - ordered.begin()));
    }
    platform::omf::CategoryData data;
    data.values = VANTRIC_TRY(write_omf_index_array(writer, codes));
    data.names = VANTRIC_TRY(write_omf_name_array(writer, ordered));
    platform::omf::Attribute attribute;
    attribute.name = field.name;
    attribute.location = primitives;
    attribute.data = std::move(data);
    return std::optional(std::move(attribute));
}

}  // namespace

Result<platform::omf::Element> write_omf_drill_hole_element(platform::omf::Writer& writer, const dh::DrillHole& hole,
                                                            const std::vector<dh::DrillField>& fields) {
    platform::omf::Element element;
    element.name = hole.dhid;
    // Depths and segments first: a hole that has no span to draw still keeps its record, on a line set of
    // its break points without segments.
    const std::vector<double> depths = hole.trace.empty() ? std::vector<double>() : break_depths(hole);
    std::vector<model::Vec3> vertices;
    vertices.reserve(depths.size());
    // Without stations there are no depths, so the lookup never sees an empty trace.
    for (double d : depths) vertices.push_back(*dh::trace_position_at_depth(hole.trace, d));
    std::vector<Segment> segments;
    if (hole.trace.size() >= 2) {
        for (std::size_t i = 0; i + 1 < depths.size(); ++i) {
            // With breaks at 0, 20, 50 and 100 and one render range of 20 to 50, the middles are
            // 10, 35 and 75. Only the second passes, giving a segment with a = 1 that joins
            // vertices 1 and 2. No render ranges means the whole hole is drawn.
            const double a = depths[i], b = depths[i + 1], mid = (a + b) * 0.5;
            const bool rendered = hole.render_ranges.empty() ||
                                  std::any_of(hole.render_ranges.begin(), hole.render_ranges.end(),
                                              [&](const auto& r) { return r.first <= mid && mid <= r.second; });
            if (rendered && b > a) segments.push_back({static_cast<std::uint32_t>(i), a, b, mid});
        }
    }
    std::vector<std::array<std::uint32_t, 2>> pairs;
    pairs.reserve(segments.size());
    for (const auto& s : segments) pairs.push_back({s.a, s.a + 1});

    platform::omf::LineSet geometry;
    geometry.vertices = VANTRIC_TRY(write_omf_vertex_array(writer, vertices));
    geometry.segments = VANTRIC_TRY(write_omf_segment_array(writer, pairs));
    element.geometry = std::move(geometry);

    // Without segments no attributes are written, not even the depths, and the hole is described
    // by its record alone.
    if (!segments.empty()) {
        const auto primitives = platform::omf::Location::Primitives;
        // One depth per vertex, unlike the per-segment attributes that follow. The import looks
        // this name up, ignoring case, when it has to rebuild a hole from geometry.
        element.attributes.push_back(
            number_on("Measured depth", platform::omf::Location::Vertices, VANTRIC_TRY(write_omf_number_array(writer, depths))));
        platform::omf::Attribute ids;
        ids.name = "Hole ID";
        ids.location = primitives;
        ids.data = platform::omf::TextData{VANTRIC_TRY(write_omf_repeated_text_array(writer, hole.dhid, segments.size()))};
        element.attributes.push_back(std::move(ids));
        std::vector<double> from, to;
        from.reserve(segments.size());
        to.reserve(segments.size());
        for (const auto& s : segments) {
            from.push_back(s.from);
            to.push_back(s.to);
        }
        element.attributes.push_back(number_on("From", primitives, VANTRIC_TRY(write_omf_number_array(writer, from))));
        element.attributes.push_back(number_on("To", primitives, VANTRIC_TRY(write_omf_number_array(writer, to))));
        // A field name given twice (numbers and texts under one name) or one of the fixed names gets one
        // attribute only; the record holds every value either way.
        std::set<std::string> taken{"Measured depth", "Hole ID", "From", "To"};
        for (const auto& field : fields) {
            if (taken.contains(field.name)) continue;
            // The name is taken only once an attribute exists, so a text field that came out empty
            // leaves it free for a later field of the same name.
            if (auto attribute = VANTRIC_TRY(field_attribute(writer, hole, field, segments))) {
                taken.insert(field.name);
                element.attributes.push_back(std::move(*attribute));
            }
        }
    }
    set_element_kind(element, "drillhole");
    set_element_metadata(element, "vantric:drill_hole", write_drill_hole_json(hole));
    return element;
}

Result<std::optional<platform::omf::Element>> write_omf_drill_hole_dataset(const dh::DrillHoleCollection& collection,
                                                                           platform::omf::Writer& writer) {
    // No dataset or no holes gives an empty optional, so no empty composite is written.
    if (!collection.dataset || collection.dataset->holes.empty()) return std::optional<platform::omf::Element>();
    platform::omf::Composite holes;
    holes.elements.reserve(collection.dataset->holes.size());
    for (const auto& hole : collection.dataset->holes)
        holes.elements.push_back(VANTRIC_TRY(write_omf_drill_hole_element(writer, hole, collection.dataset->fields)));
    platform::omf::Element element;
    element.name = collection.name;
    element.geometry = std::move(holes);
    set_element_kind(element, "drillhole_dataset");
    write_element_identity(element, collection.id.value, collection.header.source_filename,
                           collection.header.source_format, "drill-holes");
    // The import reads these same two keys back from "vantric:style", so a change to either has to
    // be made on both sides.
    Json style = Json::object();
    style["color"] = write_drill_color_state_json(collection.color);
    style["visible"] = collection.visible;
    set_element_metadata(element, "vantric:style", style);
    return std::optional(std::move(element));
}

}  // namespace vantric::formats::omf_project
