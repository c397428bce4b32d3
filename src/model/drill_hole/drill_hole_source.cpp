/*
 * Gives column roles, file purposes and load sources their display text. The role and purpose
 * lookups return views of string literals, which stay valid for the whole run, while a source
 * label is an owned string.
 */
#include "model/drill_hole/drill_hole_source.h"

#include "common/utf8_text.h"

namespace vantric::model::drill_hole {

std::string_view csv_column_role_caption(CsvColumnRole::Kind kind) {
    using K = CsvColumnRole::Kind;
    // Without a default case, compilers can warn when a new role has no caption; a value outside
    // the enumeration reaches the empty string below.
    switch (kind) {
        case K::Ignore: return "Ignore";
        case K::Dhid: return "DHID";
        case K::East: return "East / X";
        case K::North: return "North / Y";
        case K::Elevation: return "Elevation / Z";
        case K::Depth: return "Depth";
        case K::Azimuth: return "Azimuth";
        case K::Dip: return "Dip";
        case K::From: return "FROM";
        case K::To: return "TO";
        case K::StartX: return "Start X";
        case K::StartY: return "Start Y";
        case K::StartZ: return "Start Z";
        case K::EndX: return "End X";
        case K::EndY: return "End Y";
        case K::EndZ: return "End Z";
        case K::Diameter: return "Diameter";
        case K::Attribute: return "Attribute";
    }
    return "";
}

std::string_view csv_column_role_message_name(CsvColumnRole::Kind kind) {
    using K = CsvColumnRole::Kind;
    switch (kind) {
        case K::Dhid: return "DHID";
        case K::East: return "east/X";
        case K::North: return "north/Y";
        case K::Elevation: return "elevation/Z";
        case K::Depth: return "depth";
        case K::From: return "FROM";
        case K::To: return "TO";
        case K::StartX: return "start east/X";
        case K::StartY: return "start north/Y";
        case K::StartZ: return "start elevation/Z";
        case K::EndX: return "end east/X";
        case K::EndY: return "end north/Y";
        case K::EndZ: return "end elevation/Z";
        // Ignore, Azimuth, Dip, Diameter and Attribute end here, and so would any role added
        // without a case of its own.
        default: return "";
    }
}

std::string_view csv_file_purpose_caption(CsvFilePurpose purpose) {
    switch (purpose) {
        case CsvFilePurpose::Unassigned: return "Choose purpose\u2026";
        case CsvFilePurpose::Collar: return "Collar";
        case CsvFilePurpose::Survey: return "Survey";
        case CsvFilePurpose::Interval: return "Interval";
        case CsvFilePurpose::ExplicitSegments: return "Explicit segments";
    }
    return "";
}

std::string drill_hole_source_label(const DrillHoleSource& source) {
    if (const auto* dhd = std::get_if<DhdSource>(&source)) {
        std::string name = dhd->path.filename().string();
        // The file name is empty for a path that ends in a separator, and "." or ".." name no
        // file, so these get the same fallback text as invalid UTF-8.
        if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return "unsupported drillhole source";
        return name;
    }
    if (const auto* csv = std::get_if<CsvSource>(&source)) return csv->label;
    // The other two alternatives are handled above, so a fourth source type would need its own
    // branch before this get, which throws on a mismatch.
    return std::get<OmfSource>(source).text;
}

}  // namespace vantric::model::drill_hole
