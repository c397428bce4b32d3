#include "app/ui/dialogs/csv_column_mapping.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include <imgui.h>

#include "common/text.h"
#include "common/utf8_text.h"
#include "ui/dialogs/format_tabs.h"
#include "ui/dialogs/labelled_rows.h"

namespace vantric::app::ui::dialogs {
namespace {

namespace widgets = vantric::ui::dialogs;
using Kind = CsvColumnRole::Kind;

constexpr std::array<std::string_view, 10> block_role_names{"Value", "Category", "Ignore", "ID", "x",
                                                             "y",     "z",        "dx",     "dy", "dz"};
constexpr std::array<CsvFilePurpose, 5> purposes{CsvFilePurpose::Unassigned, CsvFilePurpose::Collar,
                                                 CsvFilePurpose::Survey, CsvFilePurpose::Interval,
                                                 CsvFilePurpose::ExplicitSegments};

// Only the ASCII letters and digits, lower-cased: Hole ID, HOLE_ID and hole-id all give holeid.
std::string header_key(std::string_view header) {
    std::string key;
    for (const char c : header) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += ascii_lower(c);
    }
    return key;
}

bool key_in(std::string_view key, std::initializer_list<std::string_view> keys) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::optional<Kind> position_role(std::string_view key) {
    if (key_in(key, {"x", "east", "easting"})) return Kind::East;
    if (key_in(key, {"y", "north", "northing"})) return Kind::North;
    if (key_in(key, {"z", "rl", "elev", "elevation"})) return Kind::Elevation;
    return std::nullopt;
}

std::optional<Kind> segment_role(std::string_view key) {
    if (key_in(key, {"from"})) return Kind::From;
    if (key_in(key, {"to"})) return Kind::To;
    if (key_in(key, {"x1", "startx", "starteast"})) return Kind::StartX;
    if (key_in(key, {"y1", "starty", "startnorth"})) return Kind::StartY;
    if (key_in(key, {"z1", "startz", "startelevation"})) return Kind::StartZ;
    if (key_in(key, {"x2", "endx", "endeast"})) return Kind::EndX;
    if (key_in(key, {"y2", "endy", "endnorth"})) return Kind::EndY;
    if (key_in(key, {"z2", "endz", "endelevation"})) return Kind::EndZ;
    if (key_in(key, {"diam", "diameter"})) return Kind::Diameter;
    return std::nullopt;
}

std::string role_caption(const CsvColumnRole& role) {
    return std::string(model::drill_hole::csv_column_role_caption(role.kind));
}

CsvColumnRole offered_role(Kind kind, std::string_view header) {
    return kind == Kind::Attribute ? CsvColumnRole::named(std::string(header)) : CsvColumnRole::of(kind);
}

// The outer size of a grid of fixed-width columns at their full width: a table given only the room left would
// squeeze its columns until their choosers and values are cut, where the scrolling child around it should
// scroll instead.
ImVec2 full_grid_size(int columns, float column_width) {
    const float cell = column_width + 2.0f * ImGui::GetStyle().CellPadding.x + 1.0f;
    return ImVec2(static_cast<float>(columns) * cell + 1.0f, 0.0f);
}

void block_model_mapping_grid(formats::block_model_csv::CsvPreview& mapping) {
    const int columns = static_cast<int>(std::clamp<std::size_t>(mapping.header.size(), 1, 64));
    if (!ImGui::BeginTable("##csv_mapping_grid", columns,
                           ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_Borders,
                           full_grid_size(columns, 110.0f)))
        return;
    for (int c = 0; c < columns; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, 110.0f);
    ImGui::TableNextRow();
    for (int c = 0; c < columns && static_cast<std::size_t>(c) < mapping.header.size(); ++c) {
        ImGui::TableSetColumnIndex(c);
        const std::string& header = mapping.header[static_cast<std::size_t>(c)];
        ImGui::TextUnformatted(header.empty() ? "(blank header)" : header.c_str());
        ImGui::PushID("csv_column_role");
        ImGui::PushID(c);
        ImGui::SetNextItemWidth(105.0f);
        BlockRole& role = mapping.roles[static_cast<std::size_t>(c)];
        // Every role at once: the list is short, and a scrolled list would hide the size roles at its end.
        if (ImGui::BeginCombo("##role", std::string(block_model_role_name(role)).c_str(), ImGuiComboFlags_HeightLargest)) {
            for (std::size_t r = 0; r < block_role_names.size(); ++r) {
                const bool selected = static_cast<std::size_t>(role) == r;
                if (ImGui::Selectable(std::string(block_role_names[r]).c_str(), selected))
                    role = static_cast<BlockRole>(r);
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
        ImGui::PopID();
    }
    for (const auto& row : mapping.rows) {
        ImGui::TableNextRow();
        for (int c = 0; c < columns && static_cast<std::size_t>(c) < mapping.header.size(); ++c) {
            ImGui::TableSetColumnIndex(c);
            if (static_cast<std::size_t>(c) < row.size()) ImGui::TextUnformatted(row[static_cast<std::size_t>(c)].c_str());
        }
    }
    ImGui::EndTable();
}

// A drill-hole column holds its role chooser whole, arrow and all.
constexpr float drill_hole_role_width = 115.0f;
constexpr float drill_hole_column_width = drill_hole_role_width + 5.0f;

void drill_hole_column_cell(DrillHoleCsvChoice& choice, std::size_t column) {
    const std::string& header = choice.headers[column];
    ImGui::TextUnformatted(header.c_str());
    if (choice.file.purpose == CsvFilePurpose::Unassigned) {
        widgets::weak_line("Unmapped");
        return;
    }
    CsvColumnRole& role = choice.file.roles[column];
    ImGui::PushID("column");
    ImGui::PushID(static_cast<int>(column));
    ImGui::SetNextItemWidth(drill_hole_role_width);
    if (ImGui::BeginCombo("##role", role_caption(role).c_str(), ImGuiComboFlags_HeightLargest)) {
        for (const Kind kind : drill_hole_roles_offered(choice.file.purpose)) {
            const CsvColumnRole offered = offered_role(kind, header);
            if (ImGui::Selectable(role_caption(offered).c_str(), role == offered)) role = offered;
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
    ImGui::PopID();
}

void drill_hole_file(DrillHoleCsvChoice& choice) {
    ImGui::Separator();
    const std::string name = to_valid_utf8(std::filesystem::path(choice.file.path).filename().native());
    ImGui::TextUnformatted(name.empty() ? "CSV" : name.c_str());
    ImGui::SameLine();
    const CsvFilePurpose before = choice.file.purpose;
    CsvFilePurpose& purpose = choice.file.purpose;
    ImGui::SetNextItemWidth(180.0f);
    if (ImGui::BeginCombo("##purpose", std::string(model::drill_hole::csv_file_purpose_caption(purpose)).c_str())) {
        for (const CsvFilePurpose p : purposes)
            if (ImGui::Selectable(std::string(model::drill_hole::csv_file_purpose_caption(p)).c_str(), p == purpose))
                purpose = p;
        ImGui::EndCombo();
    }
    // A new purpose guesses every column again; roles chosen by hand before are replaced.
    if (purpose != before)
        for (std::size_t c = 0; c < choice.file.roles.size() && c < choice.headers.size(); ++c)
            choice.file.roles[c] = guess_drill_hole_column_role(purpose, choice.headers[c]);
    if (purpose == CsvFilePurpose::Unassigned) widgets::weak_line("Choose a file purpose to map its columns.");

    const int columns = static_cast<int>(std::clamp<std::size_t>(choice.headers.size(), 1, 64));
    if (!ImGui::BeginTable("##drill_csv_grid", columns,
                           ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_Borders,
                           full_grid_size(columns, drill_hole_column_width)))
        return;
    for (int c = 0; c < columns; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, drill_hole_column_width);
    ImGui::TableNextRow();
    for (int c = 0; c < columns && static_cast<std::size_t>(c) < choice.headers.size(); ++c) {
        ImGui::TableSetColumnIndex(c);
        drill_hole_column_cell(choice, static_cast<std::size_t>(c));
    }
    for (std::size_t r = 0; r < std::min<std::size_t>(choice.rows.size(), 3); ++r) {
        ImGui::TableNextRow();
        for (int c = 0; c < columns && static_cast<std::size_t>(c) < choice.headers.size(); ++c) {
            ImGui::TableSetColumnIndex(c);
            if (static_cast<std::size_t>(c) < choice.rows[r].size())
                ImGui::TextUnformatted(choice.rows[r][static_cast<std::size_t>(c)].c_str());
        }
    }
    ImGui::EndTable();
}

}  // namespace

std::string_view block_model_role_name(BlockRole role) {
    const auto index = static_cast<std::size_t>(role);
    return index < block_role_names.size() ? block_role_names[index] : std::string_view("Value");
}

std::optional<std::string> block_model_mapping_problem(std::span<const BlockRole> roles, std::size_t header_count) {
    std::vector<std::uint8_t> codes;
    codes.reserve(roles.size());
    for (const BlockRole role : roles) codes.push_back(static_cast<std::uint8_t>(role));
    // The reader checks the same rules before it parses, so the dialog never offers what the import refuses.
    if (auto valid = formats::block_model_csv::validate_block_model_column_roles(codes, header_count); !valid)
        return valid.error().chain();
    return std::nullopt;
}

std::vector<Kind> drill_hole_roles_offered(CsvFilePurpose purpose) {
    switch (purpose) {
        case CsvFilePurpose::Unassigned: return {Kind::Ignore};
        case CsvFilePurpose::Collar:
            return {Kind::Ignore, Kind::Dhid, Kind::East, Kind::North, Kind::Elevation, Kind::Diameter};
        case CsvFilePurpose::Survey:
            return {Kind::Ignore, Kind::Dhid, Kind::Depth, Kind::East, Kind::North, Kind::Elevation, Kind::Azimuth, Kind::Dip};
        case CsvFilePurpose::Interval: return {Kind::Ignore, Kind::Dhid, Kind::From, Kind::To, Kind::Attribute};
        case CsvFilePurpose::ExplicitSegments:
            return {Kind::Ignore, Kind::Dhid,   Kind::From, Kind::To,   Kind::StartX,   Kind::StartY,
                    Kind::StartZ, Kind::EndX,   Kind::EndY, Kind::EndZ, Kind::Diameter, Kind::Attribute};
    }
    return {Kind::Ignore};
}

CsvColumnRole guess_drill_hole_column_role(CsvFilePurpose purpose, std::string_view header) {
    if (purpose == CsvFilePurpose::Unassigned) return CsvColumnRole::of(Kind::Ignore);
    const std::string key = header_key(header);
    if (key_in(key, {"id", "holeid", "dhid", "hole"})) return CsvColumnRole::of(Kind::Dhid);
    const auto attribute = [&] { return CsvColumnRole::named(std::string(trim_unicode_whitespace(header))); };
    switch (purpose) {
        case CsvFilePurpose::Collar:
            if (auto role = position_role(key)) return CsvColumnRole::of(*role);
            if (key_in(key, {"diam", "diameter"})) return CsvColumnRole::of(Kind::Diameter);
            return CsvColumnRole::of(Kind::Ignore);
        case CsvFilePurpose::Survey:
            if (auto role = position_role(key)) return CsvColumnRole::of(*role);
            if (key_in(key, {"at", "md", "depth"})) return CsvColumnRole::of(Kind::Depth);
            if (key_in(key, {"azi", "azimuth", "bearing"})) return CsvColumnRole::of(Kind::Azimuth);
            if (key_in(key, {"dip", "inclination"})) return CsvColumnRole::of(Kind::Dip);
            return CsvColumnRole::of(Kind::Ignore);
        case CsvFilePurpose::Interval:
            if (key == "from") return CsvColumnRole::of(Kind::From);
            if (key == "to") return CsvColumnRole::of(Kind::To);
            return attribute();
        case CsvFilePurpose::ExplicitSegments:
            if (auto role = segment_role(key)) return CsvColumnRole::of(*role);
            return attribute();
        case CsvFilePurpose::Unassigned: break;
    }
    return CsvColumnRole::of(Kind::Ignore);
}

bool drill_hole_bundle_ready(const ImportDialogState& dialog) {
    return !dialog.source_error && !dialog.drill_hole_files.empty() &&
           std::none_of(dialog.drill_hole_files.begin(), dialog.drill_hole_files.end(),
                        [](const DrillHoleCsvChoice& c) { return c.file.purpose == CsvFilePurpose::Unassigned; });
}

void block_model_mapping_body(ImportDialogState& dialog, float body_height_left) {
    if (dialog.source_format != ImportFileKind::CsvBlockModel || dialog.sources.empty()) {
        widgets::small_note(
            "Choose a CSV file to map its columns. Text columns are detected as Category; other unmapped columns "
            "default to Value.");
        return;
    }
    if (dialog.source_error) widgets::error_line(*dialog.source_error);
    if (!dialog.block_model_mapping) return;
    widgets::section_heading("Column mapping");
    auto& mapping = *dialog.block_model_mapping;
    const auto problem = block_model_mapping_problem(mapping.roles, mapping.header.size());
    const float reserve = problem ? ImGui::GetTextLineHeightWithSpacing() * 2.0f : 0.0f;
    const float height = std::max(body_height_left - ImGui::GetCursorPosY() - reserve, 60.0f);
    ImGui::BeginChild("##csv_mapping_scroll", ImVec2(0.0f, height), false, ImGuiWindowFlags_HorizontalScrollbar);
    block_model_mapping_grid(mapping);
    ImGui::EndChild();
    if (const auto now = block_model_mapping_problem(mapping.roles, mapping.header.size())) widgets::error_line(*now);
}

void drill_hole_mapping_body(ImportDialogState& dialog, float body_height_left) {
    if (dialog.source_error) widgets::error_line(*dialog.source_error);
    if (dialog.drill_hole_files.empty()) {
        widgets::small_note("Choose one or more CSVs, then assign each file and column a role.");
        return;
    }
    const float height = std::max(body_height_left - ImGui::GetCursorPosY(), 60.0f);
    ImGui::BeginChild("##drill_csv_scroll", ImVec2(0.0f, height), false, ImGuiWindowFlags_HorizontalScrollbar);
    for (std::size_t i = 0; i < dialog.drill_hole_files.size(); ++i) {
        ImGui::PushID("drill_csv_file");
        ImGui::PushID(static_cast<int>(i));
        drill_hole_file(dialog.drill_hole_files[i]);
        ImGui::PopID();
        ImGui::PopID();
    }
    ImGui::EndChild();
}

}  // namespace vantric::app::ui::dialogs
