#include <algorithm>
#include <utility>

#include "formats/omf_project/metadata_json.h"
#include "formats/omf_project/omf_project_reader.h"

namespace vantric::formats::omf_project {

namespace {

namespace dh = model::drill_hole;
using model::Vec3;

// A record in either of its two forms: an object with named members, or an array of the members in order.
// Members the record does not define are ignored.
class Record {
public:
    static Result<Record> of(const Json& value, std::initializer_list<const char*> order) {
        if (value.is_array()) {
            if (value.size() != order.size()) return fail("invalid length {}, expected {}", value.size(), order.size());
            Json object = Json::object();
            std::size_t i = 0;
            for (const char* name : order) object[name] = value[i++];
            return Record(std::move(object));
        }
        if (!value.is_object()) return fail("invalid type: expected a map or a sequence");
        return Record(value);
    }
    // The member, or null when absent.
    const Json& get(const char* name) const {
        static const Json missing;
        auto it = value_.find(name);
        return it == value_.end() ? missing : *it;
    }
    Result<const Json*> required(const char* name) const {
        auto it = value_.find(name);
        if (it == value_.end()) return fail("missing field `{}`", name);
        return &*it;
    }

private:
    explicit Record(Json value) : value_(std::move(value)) {}
    Json value_;
};

Result<double> number(const Json& value, std::string_view name) {
    if (!value.is_number()) return fail("invalid type for `{}`: expected a number", name);
    return value.get<double>();
}

Result<Vec3> vec3(const Json& value, std::string_view name) {
    if (!value.is_array() || value.size() != 3) return fail("invalid value for `{}`: expected 3 numbers", name);
    return Vec3{VANTRIC_TRY(number(value[0], name)), VANTRIC_TRY(number(value[1], name)), VANTRIC_TRY(number(value[2], name))};
}

Result<dh::Rgb> rgb(const Json& value) {
    auto v = VANTRIC_TRY(vec3(value, "color"));
    return dh::Rgb{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

Result<std::string> text(const Json& value, std::string_view name) {
    if (!value.is_string()) return fail("invalid type for `{}`: expected a string", name);
    return value.get<std::string>();
}

Result<const Json*> sequence(const Record& record, const char* name) {
    const Json* value = VANTRIC_TRY(record.required(name));
    if (!value->is_array()) return fail("invalid type for `{}`: expected a sequence", name);
    return value;
}

Result<dh::DrillValue> drill_value(const Json& value) {
    if (!value.is_object() || value.size() != 1) return fail("invalid value: expected Numeric or Category");
    const std::string& key = value.begin().key();
    const Json& inner = value.begin().value();
    if (key == "Numeric") return dh::DrillValue(VANTRIC_TRY(number(inner, "Numeric")));
    if (key == "Category") return dh::DrillValue(VANTRIC_TRY(text(inner, "Category")));
    return fail("unknown variant `{}`, expected `Numeric` or `Category`", key);
}

Result<dh::DrillHole> drill_hole(const Json& value) {
    auto r = VANTRIC_TRY(Record::of(value, {"dhid", "collar", "diameter", "trace", "render_ranges", "intervals"}));
    dh::DrillHole hole;
    hole.dhid = VANTRIC_TRY(text(*VANTRIC_TRY(r.required("dhid")), "dhid"));
    hole.collar = VANTRIC_TRY(vec3(*VANTRIC_TRY(r.required("collar")), "collar"));
    if (const Json& d = r.get("diameter"); !d.is_null()) hole.diameter = VANTRIC_TRY(number(d, "diameter"));
    for (const auto& s : *VANTRIC_TRY(sequence(r, "trace"))) {
        auto station = VANTRIC_TRY(Record::of(s, {"depth", "position"}));
        hole.trace.push_back({VANTRIC_TRY(number(*VANTRIC_TRY(station.required("depth")), "depth")),
                              VANTRIC_TRY(vec3(*VANTRIC_TRY(station.required("position")), "position"))});
    }
    for (const auto& range : *VANTRIC_TRY(sequence(r, "render_ranges"))) {
        if (!range.is_array() || range.size() != 2) return fail("invalid value for `render_ranges`: expected pairs");
        hole.render_ranges.emplace_back(VANTRIC_TRY(number(range[0], "render_ranges")), VANTRIC_TRY(number(range[1], "render_ranges")));
    }
    for (const auto& i : *VANTRIC_TRY(sequence(r, "intervals"))) {
        auto interval = VANTRIC_TRY(Record::of(i, {"from", "to", "values"}));
        dh::DrillInterval out;
        out.from = VANTRIC_TRY(number(*VANTRIC_TRY(interval.required("from")), "from"));
        out.to = VANTRIC_TRY(number(*VANTRIC_TRY(interval.required("to")), "to"));
        const Json& values = *VANTRIC_TRY(interval.required("values"));
        if (!values.is_object()) return fail("invalid type for `values`: expected a map");
        for (const auto& [name, v] : values.items()) out.values.emplace(name, VANTRIC_TRY(drill_value(v)));
        hole.intervals.push_back(std::move(out));
    }
    return hole;
}

Result<dh::DrillColorState> color_state(const Json& value) {
    auto r = VANTRIC_TRY(Record::of(value, {"active_field", "preset", "smooth", "stops", "categories"}));
    dh::DrillColorState state;
    if (const Json& f = r.get("active_field"); !f.is_null()) state.active_field = VANTRIC_TRY(text(f, "active_field"));
    // The preset is a bare name, or an object whose one member is the name with the value null.
    const Json& p = *VANTRIC_TRY(r.required("preset"));
    std::optional<std::string> preset_name;
    if (p.is_string()) preset_name = p.get<std::string>();
    else if (p.is_object() && p.size() == 1 && p.begin().value().is_null()) preset_name = p.begin().key();
    auto preset = preset_name ? dh::drill_color_preset_from_variant_name(*preset_name) : std::nullopt;
    if (!preset) return fail("invalid value for `preset`");
    state.preset = *preset;
    const Json& smooth = *VANTRIC_TRY(r.required("smooth"));
    if (!smooth.is_boolean()) return fail("invalid type for `smooth`: expected a boolean");
    state.smooth = smooth.get<bool>();
    for (const auto& s : *VANTRIC_TRY(sequence(r, "stops"))) {
        auto stop = VANTRIC_TRY(Record::of(s, {"t", "color"}));
        state.stops.push_back({static_cast<float>(VANTRIC_TRY(number(*VANTRIC_TRY(stop.required("t")), "t"))),
                               VANTRIC_TRY(rgb(*VANTRIC_TRY(stop.required("color"))))});
    }
    for (const auto& c : *VANTRIC_TRY(sequence(r, "categories"))) {
        auto category = VANTRIC_TRY(Record::of(c, {"value", "color"}));
        state.categories.push_back({VANTRIC_TRY(text(*VANTRIC_TRY(category.required("value")), "value")),
                                    VANTRIC_TRY(rgb(*VANTRIC_TRY(category.required("color"))))});
    }
    return state;
}

bool is_measured_depth(std::string_view name) {
    constexpr std::string_view wanted = "measured depth";
    return name.size() == wanted.size() &&
           std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

// A hole from a child's LineSet: one station per vertex, depths from its "measured depth" numbers or the
// vertex indices. None when the child cannot give one.
Result<std::optional<dh::DrillHole>> hole_from_geometry(const OmfImportContext& context, const omf::Element& child) {
    const auto* line_set = std::get_if<omf::LineSet>(&child.geometry);
    if (!line_set) return std::optional<dh::DrillHole>();
    auto vertices = VANTRIC_TRY(read_omf_vertices(*context.reader, line_set->vertices));
    if (vertices.size() < 2) return std::optional<dh::DrillHole>();
    std::vector<double> depths(vertices.size());
    for (std::size_t i = 0; i < depths.size(); ++i) depths[i] = static_cast<double>(i);
    auto attribute = std::find_if(child.attributes.begin(), child.attributes.end(), [](const omf::Attribute& a) {
        return a.location == omf::Location::Vertices && is_measured_depth(a.name);
    });
    if (attribute != child.attributes.end()) {
        if (const auto* numbers = std::get_if<omf::NumberData>(&attribute->data)) {
            auto values = VANTRIC_TRY(read_omf_number_values(*context.reader, numbers->values));
            if (values.size() != vertices.size()) return std::optional<dh::DrillHole>();
            for (std::size_t i = 0; i < values.size(); ++i)
                if (values[i]) depths[i] = *values[i];
        }
    }
    dh::DrillHole hole;
    hole.dhid = read_element_name_metadata(child);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const auto& v = vertices[i];
        hole.trace.push_back({depths[i], {v[0] + line_set->origin[0] + context.origin[0], v[1] + line_set->origin[1] + context.origin[1],
                                          v[2] + line_set->origin[2] + context.origin[2]}});
    }
    hole.collar = hole.trace.front().position;
    return std::optional<dh::DrillHole>(std::move(hole));
}

Vec3 shifted(const Vec3& p, const omf::Vec3& origin) { return {p.x + origin[0], p.y + origin[1], p.z + origin[2]}; }

}  // namespace

Result<model::drill_hole::DrillHole> read_drill_hole_json(std::string_view json) {
    return drill_hole(VANTRIC_TRY(parse_metadata_json(json)));
}

Result<model::drill_hole::DrillColorState> read_drill_color_state_json(std::string_view json) {
    return color_state(VANTRIC_TRY(parse_metadata_json(json)));
}

Result<std::optional<ImportedDrillHoles>> import_omf_drill_holes(OmfImportContext& context, const omf::Element& element) {
    const auto* composite = std::get_if<omf::Composite>(&element.geometry);
    if (!composite) return std::optional<ImportedDrillHoles>();
    std::vector<dh::DrillHole> holes;
    for (const auto& child : composite->elements) {
        check_omf_element(context, child);
        std::optional<dh::DrillHole> hole;
        if (auto record = child.metadata.find("vantric:drill_hole"); record != child.metadata.end()) {
            if (auto read = read_drill_hole_json(record->second)) {
                read->collar = shifted(read->collar, context.origin);
                for (auto& station : read->trace) station.position = shifted(station.position, context.origin);
                hole = std::move(*read);
            }
        }
        if (!hole) hole = VANTRIC_TRY(hole_from_geometry(context, child));
        if (hole) holes.push_back(std::move(*hole));
    }
    if (holes.empty()) return std::optional<ImportedDrillHoles>();

    ImportedDrillHoles out;
    auto& record = out.record;
    record.dataset = std::make_shared<const dh::DrillHoleDataset>(dh::build_drill_hole_dataset(std::move(holes)));
    record.name = read_element_name_metadata(element);
    record.header = model::build_dataset_header(read_element_source_filename(element.metadata),
                                                read_element_source_format(element.metadata));
    out.stored_id = read_element_id_metadata(element.metadata);
    out.source_path = omf_dataset_source(context.file_name, record.name, "omf");
    const auto style = metadata_value(element.metadata, "vantric:style");
    if (style && style->is_object()) {
        if (auto it = style->find("visible"); it != style->end() && it->is_boolean()) record.visible = it->get<bool>();
        if (auto it = style->find("color"); it != style->end())
            if (auto color = color_state(*it)) record.color = std::move(*color);
    }
    return std::optional<ImportedDrillHoles>(std::move(out));
}

}  // namespace vantric::formats::omf_project
