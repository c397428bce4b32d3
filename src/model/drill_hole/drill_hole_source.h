// Where a drill-hole collection comes from, and what one load of it produces. A CSV bundle is a list of
// mapped files: each with a purpose (collar, survey, interval or explicit-segment table) and one role per
// column (hole id, coordinates, depths, orientation, diameter, a named attribute, or ignored).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/drill_hole/drill_hole.h"

namespace vantric::model::drill_hole {

enum class CsvFilePurpose : std::uint8_t { Unassigned = 0, Collar = 1, Survey = 2, Interval = 3, ExplicitSegments = 4 };

struct CsvColumnRole {
    enum class Kind : std::uint8_t {
        Ignore, Dhid, East, North, Elevation, Depth, Azimuth, Dip, From, To,
        StartX, StartY, StartZ, EndX, EndY, EndZ, Diameter, Attribute,
    };
    Kind kind = Kind::Ignore;
    std::string attribute;  // Attribute only: the field name; empty takes the column's header

    static CsvColumnRole of(Kind kind) { return {kind, {}}; }
    static CsvColumnRole named(std::string name) { return {Kind::Attribute, std::move(name)}; }
    friend bool operator==(const CsvColumnRole&, const CsvColumnRole&) = default;
};

// "Ignore", "DHID", "East / X", ... "Attribute": the captions of the import dialog.
std::string_view csv_column_role_caption(CsvColumnRole::Kind kind);
// "DHID", "east/X", "north/Y", ...: the names messages use; empty for roles that messages never name.
std::string_view csv_column_role_message_name(CsvColumnRole::Kind kind);
// "Choose purpose…", "Collar", "Survey", "Interval", "Explicit segments".
std::string_view csv_file_purpose_caption(CsvFilePurpose purpose);

struct DrillHoleCsvFile {
    std::string path;  // also the label that starts the file's messages, exactly as stored
    std::vector<CsvColumnRole> roles;
    CsvFilePurpose purpose = CsvFilePurpose::Unassigned;

    friend bool operator==(const DrillHoleCsvFile&, const DrillHoleCsvFile&) = default;
};

struct DhdSource {
    std::filesystem::path path;
    friend bool operator==(const DhdSource&, const DhdSource&) = default;
};
struct CsvSource {
    std::string label;
    std::vector<DrillHoleCsvFile> files;
    std::optional<std::filesystem::path> extra_path;  // carried and compared only
    friend bool operator==(const CsvSource&, const CsvSource&) = default;
};
struct OmfSource {
    std::string text;
    std::filesystem::path path;
    friend bool operator==(const OmfSource&, const OmfSource&) = default;
};
// Equal sources are of one variant with equal content (paths compared component by component).
using DrillHoleSource = std::variant<DhdSource, CsvSource, OmfSource>;

// The text shown for a source: a DHD file's name ("unsupported drillhole source" when it is not UTF-8),
// a CSV bundle's label, an OMF source's text.
std::string drill_hole_source_label(const DrillHoleSource& source);

struct LoadedDrillHoles {
    std::string name;
    DrillHoleSource source;
    std::shared_ptr<const DrillHoleDataset> dataset;
};

}  // namespace vantric::model::drill_hole
