/*
 * Takes one OMF element, warns about what it carries that the import drops, then hands it to the
 * importer for its kind or, failing that, for its geometry. `import_omf_element` runs
 * `check_omf_element` first, so the warnings stand even if the import then fails, and it calls
 * itself for the children of a composite. Results and warnings gather in the shared
 * `OmfImportContext`, and an error does not undo what was already added. The metadata readers
 * treat a value of the wrong type as absent instead of failing.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "common/utf8_text.h"
#include "formats/omf_project/metadata_json.h"
#include "formats/omf_project/omf_project_reader.h"

namespace vantric::formats::omf_project {

namespace {

// Keys that draw no warning. The match is exact and case-sensitive, so a newly supported key has
// to be added here too or every element that carries it is reported.
constexpr std::array<std::string_view, 8> accepted_keys{
    "vantric:id",    "vantric:kind",   "vantric:name",   "vantric:layer",
    "vantric:style", "vantric:object", "vantric:source", "vantric:drill_hole",
};

bool has_text(std::string_view text) { return !trim_unicode_whitespace(text).empty(); }

bool is_texture(const omf::Attribute& attribute) {
    return std::holds_alternative<omf::MappedTextureData>(attribute.data) ||
           std::holds_alternative<omf::ProjectedTextureData>(attribute.data);
}

// Kinds whose importer reads their attributes itself, so none of them is reported as dropped here.
bool kind_reads_own_attributes(std::string_view kind) {
    // Broader than the kinds `import_omf_element` branches on: "drillhole" and "design_polyline"
    // are still routed by geometry there, and only the warning is suppressed.
    return kind == "raster" || kind == "designs" || kind == "design_database" || kind == "drillhole" ||
           kind == "drillhole_dataset" || kind == "design_polyline";
}

// One text member of the "vantric:source" object. Blank text counts as absent, but text that is
// kept comes back untrimmed.
std::optional<std::string> source_member(const omf::Metadata& metadata, const char* member) {
    auto source = metadata_value(metadata, "vantric:source");
    if (!source || !source->is_object()) return std::nullopt;
    auto it = source->find(member);
    if (it == source->end() || !it->is_string()) return std::nullopt;
    // Refers into the local `source`; the return makes the copy that outlives it.
    const auto& text = it->get_ref<const std::string&>();
    if (!has_text(text)) return std::nullopt;
    return text;
}

}  // namespace

// Returns the text unchecked, so an unknown kind is a value here and simply matches no branch in
// the routing.
std::optional<std::string> read_element_kind(const omf::Element& element) {
    auto kind = metadata_value(element.metadata, "vantric:kind");
    if (!kind || !kind->is_string()) return std::nullopt;
    return kind->get<std::string>();
}

std::vector<std::string> unsupported_metadata_keys(const omf::Element& element) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : element.metadata)
        if (std::find(accepted_keys.begin(), accepted_keys.end(), key) == accepted_keys.end()) keys.push_back(key);
    return keys;
}

std::vector<std::string> omitted_attribute_names(const omf::Element& element, std::optional<std::string_view> kind) {
    if (kind && kind_reads_own_attributes(*kind)) return {};
    auto kept = [&](const omf::Attribute& attribute) {
        // The geometry decides which attribute data survives. A surface with one texture and one
        // number attribute reports just the number attribute; line sets and composites keep none,
        // so all their names are listed.
        return std::visit(
            [&]<typename G>(const G&) {
                if constexpr (std::is_same_v<G, omf::PointSet>)
                    return std::holds_alternative<omf::ColorData>(attribute.data);
                else if constexpr (std::is_same_v<G, omf::Surface> || std::is_same_v<G, omf::GridSurface>)
                    return is_texture(attribute);
                else if constexpr (std::is_same_v<G, omf::BlockModel>)
                    return std::holds_alternative<omf::NumberData>(attribute.data) ||
                           std::holds_alternative<omf::CategoryData>(attribute.data);
                else
                    return false;
            },
            element.geometry);
    };
    std::vector<std::string> names;
    for (const auto& attribute : element.attributes)
        if (!kept(attribute)) names.push_back(attribute.name);
    return names;
}

// Adds warnings and never stops the import. An attribute can be named twice, once as omitted and
// once for its description or metadata.
void check_omf_element(OmfImportContext& context, const omf::Element& element) {
    auto& warnings = context.result.warnings;
    if (auto keys = unsupported_metadata_keys(element); !keys.empty())
        warnings.push_back(fmt::format("Element '{}' has unsupported metadata keys: {}", element.name, fmt::join(keys, ", ")));
    if (has_text(element.description))
        warnings.push_back(fmt::format("Element '{}' has a description that Vantric does not retain", element.name));
    auto kind = read_element_kind(element);
    if (auto names = omitted_attribute_names(element, kind); !names.empty())
        warnings.push_back(fmt::format("Element '{}' has unsupported attributes that will be omitted: {}", element.name,
                                       fmt::join(names, ", ")));
    for (const auto& attribute : element.attributes)
        if (has_text(attribute.description) || !attribute.metadata.empty())
            warnings.push_back(fmt::format("Attribute '{}' on element '{}' has descriptive metadata that Vantric does not retain",
                                           attribute.name, element.name));
}

// Kinds with an importer of their own return early; any other kind, or none, falls through to the
// geometry.
Status import_omf_element(OmfImportContext& context, const omf::Element& element) {
    check_omf_element(context, element);
    if (auto kind = read_element_kind(element)) {
        if (*kind == "raster") return import_omf_raster(context, element);
        if (*kind == "designs" || *kind == "design_database") {
            context.result.designs.push_back(VANTRIC_TRY(import_omf_designs(context, element)));
            return {};
        }
        if (*kind == "drillhole_dataset") {
            auto holes = VANTRIC_TRY(import_omf_drill_holes(context, element));
            // The import can succeed with no dataset to keep; then nothing is added and the
            // element still counts as handled.
            if (holes) context.result.drill_holes.push_back(std::move(*holes));
            return {};
        }
    }
    Status routed = std::visit(
        [&]<typename G>(const G& geometry) -> Status {
            if constexpr (std::is_same_v<G, omf::PointSet>)
                return import_omf_point_set(context, element, geometry);
            else if constexpr (std::is_same_v<G, omf::LineSet>)
                return import_omf_line_set(context, element, geometry);
            else if constexpr (std::is_same_v<G, omf::Surface>)
                return import_omf_surface(context, element, geometry);
            else if constexpr (std::is_same_v<G, omf::GridSurface>)
                return import_omf_grid_surface(context, element, geometry);
            else if constexpr (std::is_same_v<G, omf::BlockModel>)
                return import_omf_block_model(context, element, geometry);
            else {
                // Each child takes the whole path again, with its own checks and kind. The first
                // failing child ends the loop, while results of earlier siblings stay in the
                // context.
                for (const auto& child : geometry.elements) VANTRIC_TRY(import_omf_element(context, child));
                return {};
            }
        },
        element.geometry);
    if (!routed) return routed;
    // Elements routed by geometry get a second pass for their attributes, after the geometry
    // import has succeeded.
    if (!element.attributes.empty()) return import_omf_raster(context, element);
    return {};
}

// Accepts a non-negative integer or a string of decimal digits with one optional plus. "+42" gives
// 42; "-1", " 7", "4.0" and the number 4.0 give none.
std::optional<std::uint64_t> read_element_id_metadata(const omf::Metadata& metadata) {
    auto value = metadata_value(metadata, "vantric:id");
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    // The parser stores non-negative integers as unsigned, so a parsed value that gets here is
    // negative; the sign test also serves values built in code.
    if (value->is_number_integer()) {
        auto v = value->get<std::int64_t>();
        return v >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(v)) : std::nullopt;
    }
    if (!value->is_string()) return std::nullopt;
    std::string_view text = value->get_ref<const std::string&>();
    // `std::from_chars` does not take a leading plus. Only one is removed, so "++4" fails the
    // digit test below.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t id = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // Digits alone can still overflow: "18446744073709551616" is one past the 64-bit maximum and
    // gives none.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}

// A string in the metadata wins over the element's own name, even when it is empty.
std::string read_element_name_metadata(const omf::Element& element) {
    auto name = metadata_value(element.metadata, "vantric:name");
    if (name && name->is_string()) return name->get<std::string>();
    return element.name;
}

std::optional<std::string> read_element_source_filename(const omf::Metadata& metadata) {
    return source_member(metadata, "filename");
}

std::optional<std::string> read_element_source_format(const omf::Metadata& metadata) {
    return source_member(metadata, "format");
}

}  // namespace vantric::formats::omf_project
