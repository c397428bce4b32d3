/*
 * Proves at compile time that the command table agrees with the command kinds, the payload variant
 * and the label rules, so that a row which breaks one of these agreements stops the build. Each
 * constexpr function below walks the table or judges one rule, and the static_asserts after them
 * turn the answers into errors. Only `expect_domain` does its work at run time, as a guard for the
 * dispatchers.
 */
#include "app/commands/command_table.h"

#include "common/error.h"

// The table's checks run here, once, rather than in every file that includes it.

namespace vantric::app::commands {
namespace {

template <typename Variant>
struct PayloadFields;

// Matching on the variant unpacks its alternatives, so the arrays follow CommandPayload's order
// and a PayloadShape indexes them directly. A payload added to the variant gets its entries
// without a change here.
template <typename... Payloads>
struct PayloadFields<std::variant<Payloads...>> {
    static constexpr bool id[] = {PayloadWithId<Payloads>...};
    static constexpr bool targets[] = {PayloadWithTargets<Payloads>...};
    static constexpr bool output_name[] = {PayloadWithOutputName<Payloads>...};
};

constexpr std::size_t index(PayloadShape shape) { return static_cast<std::size_t>(shape); }

// Whether `rule` can make a label from a payload of `shape`: the label code reads only these.
constexpr bool label_rule_fits(LabelRule rule, PayloadShape shape) {
    using L = LabelRule;
    using Fields = PayloadFields<CommandPayload>;
    // There is no default: a rule without a case reaches the `return false` at the end, so a row
    // that uses it fails the build until its payload is stated here.
    switch (rule) {
        case L::Silent:
        // Neither rule reads the payload, so a row with any shape may use them.
        case L::Fixed: return true;
        case L::OnOff:
        case L::DetachedOrDocked:
        case L::ShownOrHidden: return shape == shape_of<payload::Flag>;
        case L::ProjectPath: return shape == shape_of<payload::ProjectPath>;
        case L::FileCount: return shape == shape_of<payload::Paths>;
        case L::ProjectNumber: return shape == shape_of<payload::ProjectRuntime>;
        case L::SourcePath: return shape == shape_of<payload::BlockModelCsv>;
        // Accepted by field rather than by struct, because many payloads can supply it;
        // `ObjectCount` and `OutputName` below work the same way. The other rules that read a
        // payload are tied to one struct.
        case L::Id: return Fields::id[index(shape)];
        case L::LayerShown:
        case L::LayerHidden: return shape == shape_of<payload::Layer>;
        case L::MeshExport: return shape == shape_of<payload::TriangulationExport>;
        case L::LayerName: return shape == shape_of<payload::LayerName>;
        case L::StandardView: return shape == shape_of<payload::StandardView>;
        case L::RenameItem: return shape == shape_of<payload::Rename>;
        case L::Translation: return shape == shape_of<payload::Translation>;
        case L::EntityKey: return shape == shape_of<payload::Entity>;
        case L::SectionVisibility:
        case L::SectionLock: return shape == shape_of<payload::Section>;
        case L::ObjectCount: return Fields::targets[index(shape)];
        case L::PolylineClosed: return shape == shape_of<payload::PolylineClosed>;
        case L::LineWeight: return shape == shape_of<payload::LineWeight>;
        case L::MoveOrCopyToLayer: return shape == shape_of<payload::MoveToLayer>;
        case L::AxisValue: return shape == shape_of<payload::AxisValue>;
        case L::VariableName: return shape == shape_of<payload::BlockModelVariable>;
        case L::DrillHoleSource: return shape == shape_of<payload::DrillHoleImport>;
        case L::ColorField: return shape == shape_of<payload::DrillHoleColorField>;
        case L::ColorPreset: return shape == shape_of<payload::DrillHolePreset>;
        case L::OutputName: return Fields::output_name[index(shape)];
        case L::SourceCount: return shape == shape_of<payload::OffsetPreview>;
        case L::ElevationPoints: return shape == shape_of<payload::InsertPoints>;
        case L::TriangulationRequest: return shape == shape_of<payload::TriangulationRequest>;
        case L::SliceRange: return shape == shape_of<payload::SliceByZ>;
        case L::ContourIntervals: return shape == shape_of<payload::Contours>;
    }
    return false;
}

// These rules compose the title themselves, so their rows must leave it empty;
// `label_texts_match_their_rules` relies on this list. A new rule that makes its own title has to
// be added here as well as to `label_rule_fits`.
constexpr bool label_rule_makes_title(LabelRule rule) {
    return rule == LabelRule::RenameItem || rule == LabelRule::SectionVisibility || rule == LabelRule::SectionLock ||
           rule == LabelRule::MoveOrCopyToLayer;
}

// Row i is the kind numbered i, so the table has one row per kind and `command_row` is an index.
constexpr bool rows_follow_the_kinds() {
    for (std::size_t i = 0; i < command_table.size(); ++i)
        if (static_cast<std::size_t>(command_table[i].kind) != i) return false;
    return true;
}

// Compares each pair of rows once. `command_kind_named` returns the first row that matches, so a
// repeated name would make the later kind impossible to find.
constexpr bool names_are_unique_and_present() {
    for (std::size_t i = 0; i < command_table.size(); ++i) {
        if (command_table[i].name.empty()) return false;
        for (std::size_t j = i + 1; j < command_table.size(); ++j)
            if (command_table[i].name == command_table[j].name) return false;
    }
    return true;
}

// PayloadShape has no enumerators and can hold any 8-bit number, so the type alone does not keep a
// row within the variant. With 55 alternatives, shapes 0 to 54 pass and 55 fails.
constexpr bool shapes_are_payloads() {
    for (const auto& row : command_table)
        if (index(row.shape) >= std::variant_size_v<CommandPayload>) return false;
    return true;
}

constexpr bool domains_exist() {
    for (const auto& row : command_table)
        if (static_cast<std::size_t>(row.domain) >= command_domain_count) return false;
    return true;
}

// Label code picks a payload struct or field by the rule alone, so a mismatched row would
// otherwise show up only when its command was run.
constexpr bool labels_read_their_payloads() {
    for (const auto& row : command_table)
        if (!label_rule_fits(row.label, row.shape)) return false;
    return true;
}

// A silent row has no texts, a Fixed row both, a title-making rule no title and every other rule a title only.
constexpr bool label_texts_match_their_rules() {
    for (const auto& row : command_table) {
        const bool title = !row.title.empty(), detail = !row.detail.empty();
        switch (row.label) {
            case LabelRule::Silent:
                if (title || detail) return false;
                break;
            case LabelRule::Fixed:
                if (!title || !detail) return false;
                break;
            default:
                // Equality is the failing case. `FileCount` with a title compares true with false
                // and passes; without one it compares false with false and is refused.
                // `RenameItem` with a title compares true with true and is refused too.
                if (detail || title == label_rule_makes_title(row.label)) return false;
        }
    }
    return true;
}

}  // namespace

// Needed beside the order check, which only looks at rows that exist: a table ending at row 159
// would be in order yet leave kind 160 without a row.
static_assert(command_table.size() == command_kind_count, "one row per command kind");
static_assert(rows_follow_the_kinds(), "row i must be the kind numbered i");
static_assert(names_are_unique_and_present(), "every command has a name of its own");
static_assert(shapes_are_payloads(), "every row's shape is one of the command payloads");
static_assert(domains_exist(), "every row names a domain");
static_assert(labels_read_their_payloads(), "a label rule reads a payload its row does not carry");
static_assert(label_texts_match_their_rules(), "a row's title and detail do not fit its label rule");


// Called with the domain a dispatcher handles. A command whose row names that domain passes
// without effect; any other is reported as an invariant failure under its command's name.
void expect_domain(const Command& command, CommandDomain domain) {
    if (command_domain(command.kind()) != domain)
        invariant_failure("Command::{} reached the dispatcher of another domain", command_name(command.kind()));
}

}  // namespace vantric::app::commands
