#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "common/huge_pages.h"
#include "common/srgb.h"
#include "common/utf8_text.h"
#include "formats/omf_project/metadata_json.h"
#include "formats/omf_project/omf_project_reader.h"
#include "platform/omf/format_version.h"

namespace vantric::formats::omf_project {

namespace {

constexpr std::uint8_t omf1_signature[4] = {0x84, 0x83, 0x82, 0x81};
constexpr std::string_view own_description = "Mining data exported by Vantric";

bool is_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

// The refusal of an OMF 1 file, with the version text its header carries when that text looks like one.
std::optional<Error> omf1_refusal(std::string_view file_name, std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || !std::equal(omf1_signature, omf1_signature + 4, bytes.begin())) return std::nullopt;
    std::string suffix;
    if (bytes.size() >= 36) {
        std::string version = to_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()) + 4, 32));
        while (!version.empty() && version.back() == '\0') version.pop_back();
        if (version.starts_with("OMF-")) suffix = fmt::format(" ({})", version);
    }
    return Error::format("This is an OMF 1 file{}. Vantric reads OMF 2 only; re-export it as OMF 2 from the "
                         "application that wrote it.",
                         suffix)
        .context(fmt::format("read OMF container {}", file_name));
}

void append_project_warnings(OmfProjectImport& result, const omf::ProjectRead& read) {
    const omf::Project& project = read.project;
    if (!is_blank(project.description) && project.description != own_description)
        result.warnings.emplace_back("Project description is not retained");
    if (!is_blank(project.author)) result.warnings.emplace_back("Project author is not retained");
    if (!is_blank(project.application) && !project.application.starts_with("Vantric "))
        result.warnings.push_back(fmt::format("Project application metadata '{}' is not retained", project.application));
    if (!project.metadata.empty()) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : project.metadata) keys.push_back(key);
        result.warnings.push_back(fmt::format("Project has unsupported metadata keys: {}", fmt::join(keys, ", ")));
    }
    if (!read.warnings.empty())
        result.warnings.push_back(fmt::format("OMF validation warnings: {}", read.warnings.text()));
}

}  // namespace

Result<OmfProjectImport> read_omf_project(std::string_view file_name, SharedBytes bytes,
                                          const ProgressSpan& progress) {
    report_stage_fraction(progress, 0.0f);
    if (auto refusal = omf1_refusal(file_name, bytes.span())) return fail(std::move(*refusal));

    auto reader = VANTRIC_TRY_CONTEXT(omf::Reader::open(std::move(bytes)), "open OMF archive");
    VANTRIC_TRY_CONTEXT(omf::check_format_version(reader.version()), "open OMF archive");
    reader.set_limits({.json_bytes = index_json_limit(reader.index_stored_size()),
                       .image_bytes = 4ull << 30,
                       .image_dimension = 65536,
                       .validation_problems = 1000});
    omf::ProjectRead read = VANTRIC_TRY_CONTEXT(reader.read_project(), "read project index");
    const omf::Project& project = read.project;

    OmfImportContext context;
    context.coordinate_reference_system = project.coordinate_reference_system;
    context.units = project.units;
    context.result.name = project.name;
    context.result.coordinate_reference_system = project.coordinate_reference_system;
    context.result.units = project.units;
    context.result.origin = project.origin;
    append_project_warnings(context.result, read);
    context.reader = &reader;
    context.file_name = file_name;
    context.origin = project.origin;

    const std::size_t count = project.elements.size();
    for (std::size_t i = 0; i < count; ++i) {
        VANTRIC_TRY(import_omf_element(context, project.elements[i]));
        report_read_progress(progress, i + 1, count);
    }

    model::DesignDatabase& lines = context.line_set_designs;
    if (!lines.layers.empty()) {
        VANTRIC_TRY_CONTEXT(model::validate_design_database(lines), "validate OMF line-set designs");
        lines.name = file_stem(file_name).value_or("OMF import");
        lines.coordinate_reference_system = project.coordinate_reference_system;
        lines.units = project.units;
        lines.format_version = model::design_format_version;
        context.result.designs.push_back(std::move(lines));
    }
    return std::move(context.result);
}

std::uint64_t index_json_limit(std::uint64_t stored_index_bytes) {
    constexpr std::uint64_t floor = 64ull << 20, ceiling = 2ull << 30;
    const std::uint64_t scaled = stored_index_bytes > ceiling / 32 ? ceiling : 32 * stored_index_bytes;
    return std::max(floor, scaled);
}

std::optional<std::string> file_stem(std::string_view file_name) {
    if (file_name.empty() || file_name == ".." || !is_valid_utf8(file_name)) return std::nullopt;
    auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(file_name);
    return std::string(file_name.substr(0, dot));
}

std::string sanitise_path_component(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            bool keep = std::isalnum(c) || c == ' ' || c == '-' || c == '_';
            out.push_back(keep ? static_cast<char>(c) : '_');
            ++i;
            continue;
        }
        // One underscore per character, not per byte.
        auto decoded = decode_utf8(text, i);
        out.push_back('_');
        i += decoded ? std::max<std::size_t>(decoded->length, 1) : 1;
    }
    auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return "element";
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    return out;
}

std::string omf_dataset_source(std::string_view archive_file_name, std::string_view display_name,
                               std::string_view extension) {
    std::string_view last = archive_file_name;
    if (auto slash = last.rfind('/'); slash != std::string_view::npos) last = last.substr(slash + 1);
    std::string stem = file_stem(last).value_or("OMF import");
    return fmt::format("omf/{}/{}.{}", sanitise_path_component(stem), sanitise_path_component(display_name), extension);
}

std::array<float, 4> srgb8_to_linear(const omf::Rgba8& color) {
    std::array<float, 4> out{};
    for (int i = 0; i < 3; ++i) out[i] = vantric::srgb8_to_linear(color[i]);
    out[3] = static_cast<float>(color[3]) / 255.0f;
    return out;
}

Status check_import_count(std::string_view what, std::uint64_t count) {
    if (count > import_item_limit)
        return fail("OMF {} count {} exceeds Vantric's import limit of {}", what, count, import_item_limit);
    return {};
}

Result<std::vector<omf::Vec3>> read_omf_vertices(const omf::Reader& reader, const omf::Array& array) {
    VANTRIC_TRY(check_import_count("vertices", array.item_count));
    return reader.read_vertices(array);
}

Result<std::vector<std::optional<double>>> read_omf_number_values(const omf::Reader& reader, const omf::Array& array) {
    VANTRIC_TRY(check_import_count("number values", array.item_count));
    // Whatever the stored type, in one reading: 64-bit integers are rounded to the nearest double.
    std::vector<double> read;
    std::vector<std::uint8_t> present;
    VANTRIC_TRY(reader.read_numbers_as_f64_into(array, [&](std::size_t rows) {
        read.resize(rows);
        return read.data();
    }, &present));
    std::vector<std::optional<double>> values(read.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        if (present[i]) values[i] = read[i];
    return values;
}

Result<std::vector<double>> read_omf_number_column(const omf::Reader& reader, const omf::Array& array) {
    VANTRIC_TRY(check_import_count("number values", array.item_count));
    std::vector<double> values;
    VANTRIC_TRY(reader.read_numbers_as_f64_into(array, [&](std::size_t rows) {
        resize_with_huge_pages(values, rows);
        return values.data();
    }));
    return values;
}

}  // namespace vantric::formats::omf_project
