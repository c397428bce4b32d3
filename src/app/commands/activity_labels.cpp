/*
 * Turns a command into a title and a detail for logging, or into nothing for a silent command. The
 * command's table row names a label rule, and one switch over that rule decides how the detail is
 * made: from the row's fixed text, from one payload type, or from a field that several payload
 * types share. The helpers before the switch each format one such piece. Rule and payload must
 * agree, since the rule alone picks the payload type that is read.
 */
#include "app/commands/activity_labels.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "app/commands/command_table.h"
#include "common/error.h"
#include "common/utf8_text.h"

namespace vantric::app::commands {
namespace {

using logging::ActivityLabel;

ActivityLabel label(std::string title, std::string detail) { return {std::move(title), std::move(detail)}; }

// A POSIX path is a byte string with no promised encoding, so it is converted before it goes into
// a label.
std::string path_text(const std::filesystem::path& path) { return to_valid_utf8(path.native()); }

std::string files(const payload::Paths& p) { return fmt::format("{} file(s)", p.paths.size()); }

std::string project(const Command& c) { return fmt::format("Project {}", c.get<payload::ProjectRuntime>().project); }

const char* enabled(bool on) { return on ? "Enabled" : "Disabled"; }
const char* shown(bool on) { return on ? "Shown" : "Hidden"; }

// Looked up by the payload's section number, so the order carries the meaning: 3 reads "Point
// Clouds". A reordering would compile and mislabel.
constexpr const char* section_names[] = {"Designs", "Triangulations", "Rasters", "Point Clouds", "Block Models",
                                         "Drill Holes"};
// Looked up by the variant index of the renamed item, so the order has to follow that variant's
// alternatives.
constexpr const char* kind_names[] = {"Layer", "Triangulation", "Raster", "Point Cloud", "Block Model", "Drill Holes"};
constexpr const char* axis_letters[] = {"X", "Y", "Z"};
constexpr const char* view_names[] = {"Up", "Down", "North", "South", "West", "East"};
constexpr const char* preset_names[] = {"Rainbow", "Grayscale", "Heat", "Green\u2013Yellow\u2013Red"};
// Looked up by the numeric value of the export format's enum, so both must keep the same order.
constexpr const char* mesh_format_names[] = {"Obj", "Stl", "Ply"};

// N comes from the array itself, so each table brings its own bound. Index 6 in a table of six
// gives "Unknown" instead of a read past the end.
template <std::size_t N>
const char* name_of(const char* const (&names)[N], std::size_t index) {
    return index < N ? names[index] : "Unknown";
}

std::string section(const Command& c) {
    return fmt::format("{} section", name_of(section_names, c.get<payload::Section>().section));
}

// The generic rules read a field that several payloads carry; the table's checks admit only those payloads.
std::string id_text(const Command& c) {
    return std::visit(
        [&](const auto& p) -> std::string {
            // visit compiles this body for each payload type, so the test must be if constexpr:
            // p.id would not compile for a payload without that field. A new payload that meets
            // the concept needs no change here.
            if constexpr (PayloadWithId<std::decay_t<decltype(p)>>) return fmt::format("{}", p.id);
            else invariant_failure("Command::{} carries no id", command_name(c.kind()));
        },
        c.payload());
}

std::size_t target_count(const Command& c) {
    return std::visit(
        [&](const auto& p) -> std::size_t {
            if constexpr (PayloadWithTargets<std::decay_t<decltype(p)>>) return p.targets.size();
            else invariant_failure("Command::{} carries no targets", command_name(c.kind()));
        },
        c.payload());
}

std::string output_name(const Command& c) {
    return std::visit(
        [&](const auto& p) -> std::string {
            if constexpr (PayloadWithOutputName<std::decay_t<decltype(p)>>) return p.output_name;
            else invariant_failure("Command::{} carries no output name", command_name(c.kind()));
        },
        c.payload());
}

// A CSV file's path, or the text that names a generated model.
std::string block_model_source_path(const BlockModelSource& source) {
    return std::visit(
        [](const auto& s) {
            // Both kinds of source call the field path, but only the CSV one holds a file system
            // path that needs converting.
            if constexpr (std::is_same_v<std::decay_t<decltype(s)>, model::block_model::CsvBlockModelSource>)
                return path_text(s.path);
            else
                return s.path;
        },
        source);
}

// Writes the fewest digits that read back as the same T, without an exponent: 0.5 gives "0.5" and
// 1e21 gives a 1 with 21 zeros.
template <typename T>
std::string fixed_shortest(T value) {
    // NaN and the infinities are settled first, so the conversion sees finite values only, and a
    // NaN's sign is not shown.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Large enough for any double in fixed form: the largest has 309 digits before the point, and
    // 5e-324 takes 326 characters. The conversion therefore cannot run out of room, and its error
    // code is not looked at.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // to_chars writes no terminating zero, so the end comes from the returned pointer.
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string detail_number(double value) { return fixed_shortest(value); }
// Kept apart from the double form because widening changes the shortest digits: 0.1f would read
// 0.10000000149011612 instead of 0.1.
std::string detail_number(float value) { return fixed_shortest(value); }

std::optional<ActivityLabel> command_activity_label(const Command& c) {
    using L = LabelRule;
    const CommandRow& row = command_row(c.kind());
    // Keeps the table's title. Rules whose title depends on the payload, such as RenameItem, call
    // label directly.
    const auto titled = [&](std::string detail) { return label(std::string(row.title), std::move(detail)); };
    // There is no default case, so a compiler can warn when a new rule is left out.
    switch (row.label) {
        case L::Silent: return std::nullopt;
        case L::Fixed: return label(std::string(row.title), std::string(row.detail));
        // This rule and the next two read the same Flag payload and differ only in their words.
        case L::OnOff: return titled(enabled(c.get<payload::Flag>().on));
        case L::DetachedOrDocked: return titled(c.get<payload::Flag>().on ? "Detached" : "Docked");
        case L::ShownOrHidden: return titled(shown(c.get<payload::Flag>().on));
        case L::ProjectPath: return titled(path_text(c.get<payload::ProjectPath>().path));
        case L::FileCount: return titled(files(c.get<payload::Paths>()));
        case L::ProjectNumber: return titled(project(c));
        case L::SourcePath: return titled(block_model_source_path(c.get<payload::BlockModelCsv>().source));
        case L::Id: return titled(id_text(c));
        case L::LayerShown: return titled(fmt::format("{} shown", c.get<payload::Layer>().id));
        case L::LayerHidden: return titled(fmt::format("{} hidden", c.get<payload::Layer>().id));
        case L::MeshExport: {
            const auto& p = c.get<payload::TriangulationExport>();
            return titled(fmt::format("{} \u00b7 {}", p.id, name_of(mesh_format_names, static_cast<std::size_t>(p.format))));
        }
        case L::LayerName: return titled(c.get<payload::LayerName>().name);
        case L::StandardView: return titled(name_of(view_names, c.get<payload::StandardView>().view));
        // Renaming a layer to Roof gives the title "Rename Layer" and a detail that ends with the
        // new name in curly quotes.
        case L::RenameItem: {
            const auto& p = c.get<payload::Rename>();
            return label(fmt::format("Rename {}", name_of(kind_names, p.item.value.index())),
                         fmt::format("{} to \u201c{}\u201d", model::debug_text(p.item), p.name));
        }
        // A move by 1, 0.5 and -2 reads "[1, 0.5, -2]".
        case L::Translation: {
            const auto& t = c.get<payload::Translation>();
            return titled(fmt::format("[{}, {}, {}]", detail_number(t.x), detail_number(t.y), detail_number(t.z)));
        }
        case L::EntityKey: return titled(model::debug_text(c.get<payload::Entity>().key));
        // The flag picks the title here, so the row's title is not used; off with section 2 gives
        // "Hide All" and "Rasters section".
        case L::SectionVisibility: return label(c.get<payload::Section>().on ? "Reveal All" : "Hide All", section(c));
        case L::SectionLock: return label(c.get<payload::Section>().on ? "Lock All" : "Unlock All", section(c));
        case L::ObjectCount: return titled(fmt::format("{} object(s)", target_count(c)));
        case L::PolylineClosed: {
            const auto& p = c.get<payload::PolylineClosed>();
            return titled(fmt::format("{} object(s) \u00b7 {}", p.targets.size(), p.closed));
        }
        case L::LineWeight: {
            const auto& p = c.get<payload::LineWeight>();
            return titled(fmt::format("{} object(s) \u00b7 {}", p.targets.size(), detail_number(p.weight)));
        }
        case L::MoveOrCopyToLayer: {
            const auto& p = c.get<payload::MoveToLayer>();
            return label(p.copy ? "Copy Objects to Layer" : "Move Objects to Layer",
                         fmt::format("{} object(s) \u00b7 {}", p.targets.size(), p.layer));
        }
        // Four targets, axis 2 and value 12.5 read "4 object(s) · Z 12.5".
        case L::AxisValue: {
            const auto& p = c.get<payload::AxisValue>();
            return titled(fmt::format("{} object(s) \u00b7 {} {}", p.targets.size(), name_of(axis_letters, p.axis),
                                      detail_number(p.value)));
        }
        case L::VariableName: return titled(c.get<payload::BlockModelVariable>().variable);
        case L::DrillHoleSource: return titled(model::drill_hole::drill_hole_source_label(c.get<payload::DrillHoleImport>().source));
        // An absent field means no colouring by field; a field that is present but empty is shown
        // as it is.
        case L::ColorField: return titled(c.get<payload::DrillHoleColorField>().field.value_or("Uniform white"));
        case L::ColorPreset: return titled(name_of(preset_names, c.get<payload::DrillHolePreset>().preset));
        case L::OutputName: return titled(output_name(c));
        // Counts the payload's sources, where ObjectCount counts its targets.
        case L::SourceCount: return titled(fmt::format("{} object(s)", c.get<payload::OffsetPreview>().sources.size()));
        case L::ElevationPoints: {
            const auto& p = c.get<payload::InsertPoints>();
            return titled(fmt::format("{} object(s) \u00b7 Z {}", p.targets.size(), detail_number(p.elevation)));
        }
        case L::TriangulationRequest: {
            const auto& p = c.get<payload::TriangulationRequest>();
            return titled(fmt::format("{} \u00b7 {} object(s)", p.name, p.objects.size()));
        }
        // The limits are printed as given, not sorted: output Cut from 10 to 20.5 reads "Cut · 10
        // to 20.5".
        case L::SliceRange: {
            const auto& p = c.get<payload::SliceByZ>();
            return titled(fmt::format("{} \u00b7 {} to {}", p.output_name, detail_number(p.z_min), detail_number(p.z_max)));
        }
        case L::ContourIntervals: {
            const auto& s = c.get<payload::Contours>().settings;
            return titled(fmt::format("Major {} \u00b7 minor {}", detail_number(s.major_interval),
                                      detail_number(s.minor_interval)));
        }
    }
    // Each case returns, so this is reached only by a rule value that matches none of them.
    invariant_failure("Command::{} has no label rule", command_name(c.kind()));
}

}  // namespace vantric::app::commands
