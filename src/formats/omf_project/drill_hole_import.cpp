/*
 * Turns an element tree back into a drill hole dataset, one hole per child of a composite element.
 * Each child is first tried through its stored JSON record and, when that is absent or unreadable,
 * through its line geometry. Both routes yield positions with the import origin already added, so
 * the dataset is built from holes in one coordinate frame. Name, identity, source and display
 * style are then read from the parent element.
 */
#include <algorithm>
#include <utility>

#include "common/text.h"
#include "formats/omf_project/metadata_json.h"
#include "formats/omf_project/metadata_records.h"
#include "formats/omf_project/omf_project_reader.h"

namespace vantric::formats::omf_project {

namespace {

namespace dh = model::drill_hole;
using model::Vec3;

bool is_measured_depth(std::string_view name) { return equals_ignoring_ascii_case(name, "measured depth"); }

// A hole from a child's LineSet: one station per vertex, depths from its "measured depth" numbers or the
// vertex indices. None when the child cannot give one.
Result<std::optional<dh::DrillHole>> hole_from_geometry(const OmfImportContext& context, const omf::Element& child) {
    // Other geometry, or fewer than two vertices, yields an empty optional rather than an error,
    // so the caller just leaves the child out.
    const auto* line_set = std::get_if<omf::LineSet>(&child.geometry);
    if (!line_set) return std::optional<dh::DrillHole>();
    auto vertices = VANTRIC_TRY(read_omf_vertices(*context.reader, line_set->vertices));
    if (vertices.size() < 2) return std::optional<dh::DrillHole>();
    // Vertex indices are the starting depths, and a null in the attribute leaves its index in
    // place: null, 12.5, 30 over three vertices gives 0, 12.5, 30.
    std::vector<double> depths(vertices.size());
    for (std::size_t i = 0; i < depths.size(); ++i) depths[i] = static_cast<double>(i);
    auto attribute = std::find_if(child.attributes.begin(), child.attributes.end(), [](const omf::Attribute& a) {
        return a.location == omf::Location::Vertices && is_measured_depth(a.name);
    });
    if (attribute != child.attributes.end()) {
        if (const auto* numbers = std::get_if<omf::NumberData>(&attribute->data)) {
            auto values = VANTRIC_TRY(read_omf_number_values(*context.reader, numbers->values));
            // Values pair with vertices by position, so a count mismatch gives no hole at all
            // instead of falling back to indices.
            if (values.size() != vertices.size()) return std::optional<dh::DrillHole>();
            for (std::size_t i = 0; i < values.size(); ++i)
                if (values[i]) depths[i] = *values[i];
        }
    }
    dh::DrillHole hole;
    hole.dhid = read_element_name_metadata(child);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const auto& v = vertices[i];
        // Vertices are relative to the line set's own origin, which in turn is relative to the
        // import origin. With x of 5, 100 and 1000 the station lands at 1105.
        hole.trace.push_back({depths[i], {v[0] + line_set->origin[0] + context.origin[0], v[1] + line_set->origin[1] + context.origin[1],
                                          v[2] + line_set->origin[2] + context.origin[2]}});
    }
    hole.collar = hole.trace.front().position;
    return std::optional<dh::DrillHole>(std::move(hole));
}

Vec3 shifted(const Vec3& p, const omf::Vec3& origin) { return {p.x + origin[0], p.y + origin[1], p.z + origin[2]}; }

}  // namespace

Result<model::drill_hole::DrillHole> read_drill_hole_json(std::string_view json) {
    return read_drill_hole_record(VANTRIC_TRY(parse_metadata_json(json)));
}

Result<model::drill_hole::DrillColorState> read_drill_color_state_json(std::string_view json) {
    return read_drill_color_state_record(VANTRIC_TRY(parse_metadata_json(json)));
}

Result<std::optional<ImportedDrillHoles>> import_omf_drill_holes(OmfImportContext& context, const omf::Element& element) {
    const auto* composite = std::get_if<omf::Composite>(&element.geometry);
    if (!composite) return std::optional<ImportedDrillHoles>();
    std::vector<dh::DrillHole> holes;
    for (const auto& child : composite->elements) {
        check_omf_element(context, child);
        std::optional<dh::DrillHole> hole;
        // Positions in the record carry no line set origin, so only the import origin is added
        // here, to the collar and to every station alike.
        if (auto record = child.metadata.find("vantric:drill_hole"); record != child.metadata.end()) {
            if (auto read = read_drill_hole_json(record->second)) {
                read->collar = shifted(read->collar, context.origin);
                for (auto& station : read->trace) station.position = shifted(station.position, context.origin);
                hole = std::move(*read);
            }
        }
        // A record that fails to read is not an error and ends up here. A read error from the
        // geometry, however, ends the whole import.
        if (!hole) hole = VANTRIC_TRY(hole_from_geometry(context, child));
        if (hole) holes.push_back(std::move(*hole));
    }
    // An element without a single usable hole gives no dataset, the same result as one that is not
    // a composite.
    if (holes.empty()) return std::optional<ImportedDrillHoles>();

    ImportedDrillHoles out;
    auto& record = out.record;
    record.dataset = std::make_shared<const dh::DrillHoleDataset>(dh::build_drill_hole_dataset(std::move(holes)));
    record.name = read_element_name_metadata(element);
    record.header = model::build_dataset_header(read_element_source_filename(element.metadata),
                                                read_element_source_format(element.metadata));
    out.stored_id = read_element_id_metadata(element.metadata);
    // Uses the name set above, so it has to come after it.
    out.source_path = omf_dataset_source(context.file_name, record.name, "omf");
    const auto style = metadata_value(element.metadata, "vantric:style");
    // Style is optional piece by piece: a missing or non-boolean "visible", or a colour record
    // that fails to read, leaves that member at its default and the import goes on.
    if (style && style->is_object()) {
        if (auto it = style->find("visible"); it != style->end() && it->is_boolean()) record.visible = it->get<bool>();
        if (auto it = style->find("color"); it != style->end())
            if (auto color = read_drill_color_state_record(*it)) record.color = std::move(*color);
    }
    return std::optional<ImportedDrillHoles>(std::move(out));
}

}  // namespace vantric::formats::omf_project
