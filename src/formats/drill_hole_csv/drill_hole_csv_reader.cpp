/*
 * Turns a bundle of mapped CSV files into one drill hole dataset. read_bundle loads the files,
 * checks which purposes are combined, counts attribute names over the bundle, then reads the rows
 * into Tables keyed by hole name. assemble runs once the files are done, checks references and
 * overlaps, and builds holes either from collars with surveys or from explicit segments. Errors
 * travel up as results, and the first one ends the read.
 */
#include "formats/drill_hole_csv/drill_hole_csv_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

#include <fmt/core.h>

#include "common/file_io.h"
#include "common/float_order.h"
#include "common/number_text.h"
#include "common/utf8_text.h"
#include "formats/csv/csv_text.h"

namespace vantric::formats::drill_hole_csv {

namespace drill_hole = model::drill_hole;
using model::drill_hole::CsvColumnRole;
using model::drill_hole::CsvFilePurpose;
using model::drill_hole::CsvSource;
using model::drill_hole::DrillHole;
using model::drill_hole::DrillHoleCsvFile;
using model::drill_hole::DrillHoleSource;
using model::drill_hole::DrillInterval;
using model::drill_hole::LoadedDrillHoles;
using model::drill_hole::SurveyRecord;
using model::drill_hole::TraceStation;
using model::Vec3;

namespace {

using drill_hole::CsvColumnRole;
using drill_hole::CsvFilePurpose;
using drill_hole::CsvSource;
using drill_hole::DrillHole;
using drill_hole::DrillHoleCsvFile;
using drill_hole::DrillInterval;
using drill_hole::SurveyRecord;
using drill_hole::TraceStation;
using Kind = CsvColumnRole::Kind;
using Records = std::vector<csv::CsvRecord>;

// Sizes the arrays indexed by role, so Attribute has to stay the last enumerator; a role added
// after it would index past their end.
constexpr std::size_t kind_count = static_cast<std::size_t>(Kind::Attribute) + 1;

// Numbers in messages: the shortest text that reads back as the same value, never in exponent form.
std::string plain(double value) { return format_plain_shortest(value); }

std::string_view trimmed(std::string_view text) { return trim_unicode_whitespace(text); }

// The mapping of one file, resolved once: the first column of every role, how many columns bear it, and
// the attribute columns with their final field names.
struct FileMapping {
    // Points into the source's file list, which has to outlive the mapping.
    const DrillHoleCsvFile* file = nullptr;
    // Decides what a Row reads. Clearing an entry makes the column count as unmapped, which
    // read_bundle uses to ignore a diameter, while count still holds the number of mappings.
    std::array<std::optional<std::size_t>, kind_count> first{};
    std::array<std::size_t, kind_count> count{};
    struct Attribute {
        std::size_t column;
        std::string name;
        // True when each non-blank field of the column parsed; interval() dereferences the parse
        // on the strength of it.
        bool numeric;
    };
    std::vector<Attribute> attributes;
    std::size_t width = 0;  // fields of the header

    std::optional<std::size_t> column(Kind k) const { return first[static_cast<std::size_t>(k)]; }
    std::size_t bearing(Kind k) const { return count[static_cast<std::size_t>(k)]; }
};

// The field name of an attribute column before qualification: the role's name, else the header's text.
std::string attribute_base_name(const CsvColumnRole& role, std::size_t column, const csv::CsvRecord& header) {
    std::string_view name = trimmed(role.attribute);
    // A role name made only of whitespace counts as none. The result can still be empty when the
    // header text is blank too.
    if (name.empty() && column < header.size()) name = trimmed(header[column]);
    return std::string(name);
}

// The file's label in qualified names: its stem, or "interval" without one.
std::string qualification_label(std::string_view path) {
    std::string_view name = path;
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name == "/") return "interval";
    // Only the last extension goes: "data/assays.v2.csv" gives "assays.v2". A leading dot is not
    // taken for an extension, so ".csv" stays as it is.
    if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
    if (!is_valid_utf8(name) || name.empty()) return "interval";
    return std::string(name);
}

// A collar without a diameter is valid; the empty optional covers both a blank field and an
// unmapped column.
struct CollarRecord {
    std::optional<double> diameter;
    Vec3 position;
};

// Collects the rows of the whole bundle by hole name, trimmed but compared exactly, so "DH1" and
// "dh1" are two holes. Within a hole the rows keep the order in which they were read. assemble
// moves the contents out, so the tables serve one call.
struct Tables {
    std::unordered_map<std::string, CollarRecord> collars;
    std::unordered_map<std::string, std::vector<SurveyRecord>> surveys;
    std::unordered_map<std::string, std::vector<DrillInterval>> intervals;
    // Two stations per row, its start and its end, not yet sorted or merged.
    std::unordered_map<std::string, std::vector<TraceStation>> segments;
    std::unordered_map<std::string, std::vector<std::pair<double, double>>> ranges;
    std::unordered_map<std::string, std::optional<double>> segment_diameters;  // from the hole's first row
};

// One data row of one file, with the readers of its values.
class Row {
public:
    // Holds references to the mapping and the fields, so it must not outlive either; read_bundle
    // makes one for the length of a single call. The number is used for messages only.
    Row(const FileMapping& mapping, const csv::CsvRecord& fields, std::uint64_t number)
        : m_(mapping), fields_(fields), number_(number) {}

    const std::string& path() const { return m_.file->path; }

    // No value means the column is unmapped or the record too short, while a blank field gives an
    // empty view. The readers below treat both as absent.
    std::optional<std::string_view> field(Kind k) const {
        auto column = m_.column(k);
        if (!column || *column >= fields_.size()) return std::nullopt;
        return trimmed(fields_[*column]);
    }

    Result<std::string> required_text(Kind k) const {
        auto text = field(k);
        if (!text || text->empty()) return fail("{} row {} has a blank required value", path(), number_);
        return std::string(*text);
    }

    // A blank field and a malformed one give different messages, since required_text rejects the
    // blank before parsing starts.
    Result<double> required_number(Kind k) const {
        std::string text = VANTRIC_TRY(required_text(k));
        auto value = parse_drill_csv_number(text);
        if (!value) return fail("{} row {} has invalid number '{}'", path(), number_, text);
        return *value;
    }

    // Blank means absent, but text that is not a finite number is an error and is not dropped
    // silently.
    Result<std::optional<double>> optional_number(Kind k) const {
        auto text = field(k);
        if (!text || text->empty()) return std::optional<double>{};
        auto value = parse_drill_csv_number(*text);
        if (!value) return fail("{} row {} has invalid number '{}'", path(), number_, *text);
        return value;
    }

    Result<std::optional<Vec3>> optional_position(Kind x, Kind y, Kind z) const {
        // Unless all three columns are mapped there is no position, and the mapped ones are not
        // even parsed.
        if (!m_.column(x) || !m_.column(y) || !m_.column(z)) return std::optional<Vec3>{};
        auto px = VANTRIC_TRY(optional_number(x));
        auto py = VANTRIC_TRY(optional_number(y));
        auto pz = VANTRIC_TRY(optional_number(z));
        if (px && py && pz) return std::optional<Vec3>(Vec3{*px, *py, *pz});
        // Three blanks are a row without a position; one or two blanks are an error, because a
        // point cannot be completed from the rest.
        if (!px && !py && !pz) return std::optional<Vec3>{};
        return fail("{} row {} has a partial XYZ coordinate", path(), number_);
    }

    Result<Vec3> required_position(Kind x, Kind y, Kind z) const {
        double px = VANTRIC_TRY(required_number(x));
        double py = VANTRIC_TRY(required_number(y));
        double pz = VANTRIC_TRY(required_number(z));
        return Vec3{px, py, pz};
    }

    Result<std::optional<double>> diameter(std::string_view dhid) const {
        auto d = VANTRIC_TRY(optional_number(Kind::Diameter));
        // Absent passes; zero and negative values fail.
        if (d && !(*d > 0.0)) return fail("DHID '{}' has an invalid diameter", dhid);
        return d;
    }

    // Accepts finite depths with 0 <= from < to: 0..1.5 passes, 10..10 and -1..5 do not. The
    // overlap check and the trace building rely on these bounds.
    Status check_depths(double from, double to, std::string_view dhid) const {
        if (std::isfinite(from) && from >= 0.0 && std::isfinite(to) && to > from) return {};
        return fail("row {} has invalid interval {}..{} for DHID '{}'", number_, plain(from), plain(to), dhid);
    }

    // Serves interval files and explicit segments alike, so it reads the hole name and depths
    // itself, even where read_row has done so already.
    Result<DrillInterval> interval() const {
        std::string dhid = VANTRIC_TRY(required_text(Kind::Dhid));
        DrillInterval interval;
        interval.from = VANTRIC_TRY(required_number(Kind::From));
        interval.to = VANTRIC_TRY(required_number(Kind::To));
        VANTRIC_TRY(check_depths(interval.from, interval.to, dhid));
        for (const FileMapping::Attribute& a : m_.attributes) {
            if (a.column >= fields_.size()) continue;
            std::string_view text = trimmed(fields_[a.column]);
            // A blank leaves the field out of the interval altogether, so it takes no part in that
            // field's overlap check.
            if (text.empty()) continue;
            if (a.numeric) {
                // The column-wide inference saw every non-blank field of this column parse.
                interval.values[a.name] = *parse_drill_csv_number(text);
            } else {
                interval.values[a.name] = std::string(text);
            }
        }
        return interval;
    }

    std::uint64_t number() const { return number_; }

private:
    const FileMapping& m_;
    const csv::CsvRecord& fields_;
    std::uint64_t number_;
};

// Reads one row into the table its purpose calls for. An early return can leave earlier rows in
// the tables, which is harmless as the whole read then fails.
Status read_row(const Row& row, CsvFilePurpose purpose, Tables& tables) {
    std::string dhid = VANTRIC_TRY(row.required_text(Kind::Dhid));
    switch (purpose) {
        case CsvFilePurpose::Collar: {
            CollarRecord collar;
            collar.position = VANTRIC_TRY(row.required_position(Kind::East, Kind::North, Kind::Elevation));
            collar.diameter = VANTRIC_TRY(row.diameter(dhid));
            // emplace keeps the first collar and reports the second, so a repeated hole name fails
            // and does not overwrite.
            if (!tables.collars.emplace(dhid, collar).second) return fail("duplicate collar DHID '{}'", dhid);
            return {};
        }
        case CsvFilePurpose::Survey: {
            SurveyRecord record;
            record.position = VANTRIC_TRY(row.optional_position(Kind::East, Kind::North, Kind::Elevation));
            record.azimuth = VANTRIC_TRY(row.optional_number(Kind::Azimuth));
            record.dip = VANTRIC_TRY(row.optional_number(Kind::Dip));
            // Each angle is useless without the other, so exactly one of the two is an error. Both
            // may be missing if the row has a position.
            if (record.azimuth.has_value() != record.dip.has_value())
                return fail("{} row {} has a partial azimuth/dip orientation", row.path(), row.number());
            // Testing the azimuth alone is enough here, since the dip is known to be present or
            // absent with it.
            if (!record.azimuth && !record.position)
                return fail("{} row {} has no XYZ or azimuth/dip geometry", row.path(), row.number());
            record.depth = VANTRIC_TRY(row.required_number(Kind::Depth));
            tables.surveys[dhid].push_back(record);
            return {};
        }
        case CsvFilePurpose::Interval: {
            tables.intervals[dhid].push_back(VANTRIC_TRY(row.interval()));
            return {};
        }
        case CsvFilePurpose::ExplicitSegments: {
            double from = VANTRIC_TRY(row.required_number(Kind::From));
            double to = VANTRIC_TRY(row.required_number(Kind::To));
            VANTRIC_TRY(row.check_depths(from, to, dhid));
            Vec3 start = VANTRIC_TRY(row.required_position(Kind::StartX, Kind::StartY, Kind::StartZ));
            Vec3 end = VANTRIC_TRY(row.required_position(Kind::EndX, Kind::EndY, Kind::EndZ));
            std::optional<double> diameter = VANTRIC_TRY(row.diameter(dhid));
            // The hole's first row fixes its diameter, even when that is none.
            auto [first, inserted] = tables.segment_diameters.emplace(dhid, diameter);
            if (!inserted) {
                const std::optional<double>& recorded = first->second;
                // Later rows must agree in having a diameter and then in its value to within 1e-9:
                // 0.1 followed by a blank fails just as 0.1 followed by 0.2 does.
                if (recorded.has_value() != diameter.has_value() ||
                    (recorded && std::abs(*recorded - *diameter) > 1e-9))
                    return fail("inconsistent diameter for DHID '{}'", dhid);
            }
            auto& stations = tables.segments[dhid];
            stations.push_back({from, start});
            stations.push_back({to, end});
            // Keeps the row's own depth range, which cannot be recovered once the stations of
            // neighbouring rows are merged.
            tables.ranges[dhid].emplace_back(from, to);
            tables.intervals[dhid].push_back(VANTRIC_TRY(row.interval()));
            return {};
        }
        case CsvFilePurpose::Unassigned: break;
    }
    // Reached only by a purpose that has no rows to read.
    return fail("Choose a file purpose for {}", row.path());
}

// The roles a purpose needs exactly once, in the order they are tested.
Status check_required_roles(const FileMapping& m, CsvFilePurpose purpose) {
    // Exactly one is asked for, so a role mapped twice fails like a missing one. The order of each
    // list decides which problem is named first.
    const std::string& path = m.file->path;
    auto require = [&](std::initializer_list<Kind> kinds) -> Status {
        for (Kind k : kinds)
            if (m.bearing(k) != 1)
                return fail("{} requires exactly one {} column", path, csv_column_role_message_name(k));
        return {};
    };
    switch (purpose) {
        case CsvFilePurpose::Collar: return require({Kind::Dhid, Kind::East, Kind::North, Kind::Elevation});
        case CsvFilePurpose::Survey: {
            VANTRIC_TRY(require({Kind::Dhid, Kind::Depth}));
            bool xyz = m.bearing(Kind::East) == 1 && m.bearing(Kind::North) == 1 && m.bearing(Kind::Elevation) == 1;
            bool angles = m.bearing(Kind::Azimuth) == 1 && m.bearing(Kind::Dip) == 1;
            // Either kind of geometry is enough and both may be mapped; the choice between them is
            // then made row by row in read_row.
            if (!xyz && !angles) return fail("{} survey requires XYZ or azimuth and dip", path);
            return {};
        }
        case CsvFilePurpose::Interval: return require({Kind::Dhid, Kind::From, Kind::To});
        case CsvFilePurpose::ExplicitSegments:
            return require({Kind::Dhid, Kind::From, Kind::To, Kind::StartX, Kind::StartY, Kind::StartZ, Kind::EndX,
                            Kind::EndY, Kind::EndZ});
        case CsvFilePurpose::Unassigned: break;
    }
    return fail("Choose a file purpose for {}", path);
}

// On success there is at least the header, which lets the callers use records[0] without a check.
// It runs once in each pass over the same bytes.
Result<Records> tokenize(const DrillHoleCsvFile& file, const std::string& bytes) {
    Records records = VANTRIC_TRY(csv::parse_csv_text(bytes));
    if (records.empty()) return fail("{} is empty", file.path);
    if (auto header = csv::check_comma_separated_header(records.front()); !header)
        return fail(std::move(header.error()).context("{}", file.path));
    return records;
}

bool blank_row(const csv::CsvRecord& fields) {
    // A record of nothing but commas and spaces is blank, and so is one without fields.
    return std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return trimmed(f).empty(); });
}

// Overlap is judged per hole and per field: 0..10 and 5..15 clash if both carry the same field,
// but not if one holds only the first field and the other only the second.
Status check_overlaps(const std::unordered_map<std::string, std::vector<DrillInterval>>& intervals) {
    for (const auto& [dhid, list] : intervals) {
        // The keys view the names stored in the intervals, which must stay unchanged while the map
        // lives.
        std::map<std::string_view, std::vector<std::pair<double, double>>> by_field;
        for (const DrillInterval& interval : list)
            for (const auto& entry : interval.values) by_field[entry.first].emplace_back(interval.from, interval.to);
        for (auto& [field, pairs] : by_field) {
            std::stable_sort(pairs.begin(), pairs.end(),
                             [](const auto& a, const auto& b) { return total_order_less(a.first, b.first); });
            // Neighbours are enough after sorting: if a range reaches past the start of some later
            // one, it also reaches past the start of the next. Ranges that merely touch, such as
            // 0..10 and 10..20, pass, and so does an excess of up to 1e-9.
            for (std::size_t i = 0; i + 1 < pairs.size(); ++i)
                if (pairs[i].second - 1e-9 > pairs[i + 1].first)
                    return fail("overlapping intervals for DHID '{}', field '{}'", dhid, field);
        }
    }
    return {};
}

Result<std::vector<DrillHole>> assemble(Tables& tables, bool explicit_segments) {
    // The table that carries the geometry decides which holes exist: segments when they are given,
    // collars otherwise.
    auto known = [&](const std::string& dhid) {
        return explicit_segments ? tables.segments.contains(dhid) : tables.collars.contains(dhid);
    };
    for (const auto& entry : tables.surveys)
        if (!known(entry.first)) return fail("rows reference unknown DHID '{}'", entry.first);
    for (const auto& entry : tables.intervals)
        if (!known(entry.first)) return fail("rows reference unknown DHID '{}'", entry.first);
    // Has to come before the holes are built, because they take the intervals out of the tables.
    VANTRIC_TRY(check_overlaps(tables.intervals));

    // Filled in the hash table's order, which is not the order of the rows in the files.
    std::vector<DrillHole> holes;
    if (explicit_segments) {
        for (auto& [dhid, stations] : tables.segments) {
            // Orders by depth whatever the order of the rows; stations of equal depth keep their
            // row order, so the first one read survives the merge.
            std::stable_sort(stations.begin(), stations.end(), [](const TraceStation& a, const TraceStation& b) {
                return total_order_less(a.depth, b.depth);
            });
            // Rows 0..10 and 10..20 give stations at 0, 10, 10 and 20. The second 10 is dropped if
            // it lies within 1e-7 of the first; if it lies further away the hole would jump
            // sideways at one depth, and the read fails.
            std::vector<TraceStation> merged;
            for (const TraceStation& s : stations) {
                if (!merged.empty() && std::abs(s.depth - merged.back().depth) <= 1e-9 &&
                    length(s.position - merged.back().position) <= 1e-7)
                    continue;
                if (!merged.empty() && std::abs(s.depth - merged.back().depth) <= 1e-9)
                    return fail("DHID '{}' has inconsistent coordinates at the same measured depth", dhid);
                merged.push_back(s);
            }
            if (merged.empty()) return fail("DHID '{}' has no segments", dhid);
            DrillHole hole;
            hole.dhid = dhid;
            // The shallowest station stands for the collar, as explicit segments come without a
            // collar file.
            hole.collar = merged.front().position;
            hole.trace = std::move(merged);
            hole.render_ranges = std::move(tables.ranges[dhid]);
            if (auto it = tables.intervals.find(dhid); it != tables.intervals.end()) hole.intervals = std::move(it->second);
            hole.diameter = tables.segment_diameters[dhid];
            holes.push_back(std::move(hole));
        }
        return holes;
    }
    for (auto& [dhid, collar] : tables.collars) {
        DrillHole hole;
        hole.dhid = dhid;
        hole.collar = collar.position;
        if (auto it = tables.intervals.find(dhid); it != tables.intervals.end()) hole.intervals = std::move(it->second);
        // The deepest interval end, or 0 for a hole without intervals. It is handed to the
        // desurvey along with the surveys, which may be empty.
        double total_depth = 0.0;
        for (const DrillInterval& interval : hole.intervals)
            if (std::isfinite(interval.to)) total_depth = std::max(total_depth, interval.to);
        std::vector<SurveyRecord> surveys;
        if (auto it = tables.surveys.find(dhid); it != tables.surveys.end()) surveys = std::move(it->second);
        hole.trace = drill_hole::desurvey_drill_hole(collar.position, surveys, total_depth);
        hole.diameter = collar.diameter;
        holes.push_back(std::move(hole));
    }
    return holes;
}

// The order of the checks decides which error is shown: unreadable files come first, then the
// choice of files, then the contents in the order of the list.
Result<std::shared_ptr<const drill_hole::DrillHoleDataset>> read_bundle(const CsvSource& source) {
    // All files are read before anything else is looked at.
    std::vector<std::string> contents;
    for (const DrillHoleCsvFile& file : source.files) {
        auto bytes = read_whole_file(file.path);
        if (!bytes) return fail(std::move(bytes.error()).context("Could not read {}", file.path));
        contents.push_back(std::move(*bytes));
    }
    if (source.files.empty()) return fail("Select at least one CSV file");
    for (const DrillHoleCsvFile& file : source.files)
        if (file.purpose == CsvFilePurpose::Unassigned) return fail("Choose a file purpose for {}", file.path);
    std::size_t collars = 0, surveys = 0, segments = 0;
    for (const DrillHoleCsvFile& file : source.files) {
        // Each comparison adds 1 or 0.
        collars += file.purpose == CsvFilePurpose::Collar;
        surveys += file.purpose == CsvFilePurpose::Survey;
        segments += file.purpose == CsvFilePurpose::ExplicitSegments;
    }
    if (collars > 1 || surveys > 1 || segments > 1) return fail("Use at most one collar, survey, and explicit-segment CSV");
    // Interval files alone give no positions, so something has to place the holes.
    if (collars == 0 && segments == 0) return fail("A relational CSV bundle requires one collar file");
    if (surveys > 0 && segments > 0)
        return fail("Explicit-segment geometry cannot be combined with collar or survey geometry");

    // First pass: how often each attribute name occurs over the whole bundle.
    std::map<std::string, std::size_t, std::less<>> name_counts;
    // Counting needs a pass of its own: whether a name must be qualified can depend on a file
    // further down the list.
    for (std::size_t f = 0; f < source.files.size(); ++f) {
        const DrillHoleCsvFile& file = source.files[f];
        Records records = VANTRIC_TRY(tokenize(file, contents[f]));
        for (std::size_t c = 0; c < file.roles.size(); ++c) {
            if (file.roles[c].kind != Kind::Attribute) continue;
            // A role beyond the header with no name of its own has nothing to count; the second
            // pass reports the mismatch in width.
            if (trimmed(file.roles[c].attribute).empty() && c >= records[0].size()) continue;
            // Counts columns, not files, so a name used twice in one file is qualified as well.
            ++name_counts[attribute_base_name(file.roles[c], c, records[0])];
        }
    }

    // Second pass: checks and rows, file by file.
    Tables tables;
    for (std::size_t f = 0; f < source.files.size(); ++f) {
        const DrillHoleCsvFile& file = source.files[f];
        Records records = VANTRIC_TRY(tokenize(file, contents[f]));
        const csv::CsvRecord& header = records[0];
        // Roles match header fields by position, so this must hold before any role index is used
        // on the records.
        if (file.roles.size() != header.size())
            return fail("{} mapping has {} columns, CSV has {}", file.path, file.roles.size(), header.size());
        FileMapping m;
        m.file = &file;
        m.width = header.size();
        for (std::size_t c = 0; c < file.roles.size(); ++c) {
            auto k = static_cast<std::size_t>(file.roles[c].kind);
            ++m.count[k];
            if (!m.first[k]) m.first[k] = c;
        }
        // Runs before any row is read, so a missing role is reported once for the file and not as
        // a blank value in its first row.
        VANTRIC_TRY(check_required_roles(m, file.purpose));
        if (m.bearing(Kind::Diameter) >= 2) return fail("{} has multiple diameter mappings", file.path);
        if (file.purpose == CsvFilePurpose::Survey || file.purpose == CsvFilePurpose::Interval)
            m.first[static_cast<std::size_t>(Kind::Diameter)].reset();  // read only for collars and segments

        const std::string label = qualification_label(file.path);
        for (std::size_t c = 0; c < file.roles.size(); ++c) {
            if (file.roles[c].kind != Kind::Attribute) continue;
            // One field that is not a number makes the whole column text: with "1.2" and "<0.01"
            // both are stored as strings. Blanks are passed over, so an entirely blank column
            // counts as numeric and yields no values.
            bool numeric = true;
            for (std::size_t r = 1; r < records.size() && numeric; ++r) {
                if (c >= records[r].size()) continue;
                std::string_view text = trimmed(records[r][c]);
                numeric = text.empty() || parse_drill_csv_number(text).has_value();
            }
            std::string name = attribute_base_name(file.roles[c], c, header);
            // "Au" mapped in assays.csv and in checks.csv becomes "assays.Au" and "checks.Au"; a
            // name used once stays short.
            if (auto it = name_counts.find(name); it != name_counts.end() && it->second >= 2) name = label + "." + name;
            m.attributes.push_back({c, std::move(name), numeric});
        }

        for (std::size_t r = 1; r < records.size(); ++r) {
            const csv::CsvRecord& fields = records[r];
            // Tested before the field count, so a blank record of the wrong width is skipped and
            // does not fail.
            if (blank_row(fields)) continue;
            // Counts records from 1 with the header as the first, so the first data row is row 2.
            // Skipped blank records still count.
            const std::uint64_t number = r + 1;
            if (fields.size() != m.width)
                return fail("{} row {} has {} columns; expected {}", file.path, number, fields.size(), m.width);
            VANTRIC_TRY(read_row(Row(m, fields, number), file.purpose, tables));
        }
    }
    // Only now are the tables complete; an interval file may stand before the collar file it
    // refers to.
    std::vector<DrillHole> holes = VANTRIC_TRY(assemble(tables, segments > 0));
    return std::make_shared<const drill_hole::DrillHoleDataset>(drill_hole::build_drill_hole_dataset(std::move(holes)));
}

void set_progress(const std::shared_ptr<JobProgress>& progress, std::uint64_t millionths) {
    // The progress record is optional. The store is relaxed because the figure is only displayed
    // progress and orders no other data.
    if (progress) progress->fraction_millionths.store(millionths, std::memory_order_relaxed);
}

}  // namespace

// The column inference and the row readers both parse through here, so a field that one accepts
// the other accepts too. Callers trim first.
std::optional<double> parse_drill_csv_number(std::string_view trimmed) {
    // inf and nan read as words, and an overflow reads as an infinity: none of them is a finite number.
    auto value = parse_decimal_number(trimmed);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

Result<LoadedDrillHoles> read_drill_hole_csv_bundle(std::string name, DrillHoleSource source,
                                                    const std::shared_ptr<JobProgress>& progress) {
    // One tenth as the work starts. The next step is the full million after success, so a failed
    // read leaves the figure here.
    set_progress(progress, 100000);
    if (std::holds_alternative<drill_hole::DhdSource>(source)) return fail("DHD drillhole sources are no longer supported");
    if (std::holds_alternative<drill_hole::OmfSource>(source))
        return fail("OMF drillhole data is loaded through the project importer");
    // With the two other kinds turned away above, the source has to be a CSV one; std::get would
    // throw on anything else.
    auto dataset = read_bundle(std::get<CsvSource>(source));
    if (!dataset) return fail(std::move(dataset.error()).context("Failed to parse mapped drillhole CSV bundle"));
    set_progress(progress, 1000000);
    // The source is moved only now, since read_bundle worked on a reference into it.
    return LoadedDrillHoles{std::move(name), std::move(source), std::move(*dataset)};
}

// The job's label becomes the name of the loaded set.
Result<LoadedDrillHoles> load_drill_hole_csv_job(std::string label, DrillHoleSource source,
                                                 const std::shared_ptr<JobProgress>& progress) {
    return read_drill_hole_csv_bundle(std::move(label), std::move(source), progress);
}

}  // namespace vantric::formats::drill_hole_csv
