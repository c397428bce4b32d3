/*
 * Runs the drill-hole CSV reader on real files and checks the holes it builds or the exact error
 * text it returns. A test lists FileSpecs; Bundle::read writes them to its temporary folder, turns
 * each role string into column roles and hands them over as one source. Expected messages contain
 * full paths, so they are built with path() of the same Bundle that does the reading. The last two
 * tests stand apart: one calls the number parser directly, the other starts the fuzz replay
 * program as a separate process.
 */
#include "formats/drill_hole_csv/drill_hole_csv_reader.h"

#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantric::formats::drill_hole_csv {

namespace drill_hole = model::drill_hole;
using model::drill_hole::CsvColumnRole;
using model::drill_hole::CsvFilePurpose;
using model::drill_hole::CsvSource;
using model::drill_hole::LoadedDrillHoles;
using model::Vec3;
namespace {

using drill_hole::CsvColumnRole;
using drill_hole::CsvFilePurpose;
using drill_hole::CsvSource;
using drill_hole::DrillHoleCsvFile;
using testing::TempDir;
using Kind = CsvColumnRole::Kind;

// Roles written compactly: dhid e n z depth az dip from to sx sy sz ex ey ez diam, "-" to ignore, "@NAME"
// for a named attribute and "@" for one named by its header.
std::vector<CsvColumnRole> roles(const std::string& text) {
    // Each token stands for one column, in file order, so "-" is needed to keep the place of a
    // column that is not used.
    static const std::pair<const char*, Kind> names[] = {
        {"dhid", Kind::Dhid}, {"e", Kind::East},  {"n", Kind::North}, {"z", Kind::Elevation}, {"depth", Kind::Depth},
        {"az", Kind::Azimuth}, {"dip", Kind::Dip}, {"from", Kind::From}, {"to", Kind::To},     {"sx", Kind::StartX},
        {"sy", Kind::StartY}, {"sz", Kind::StartZ}, {"ex", Kind::EndX}, {"ey", Kind::EndY},    {"ez", Kind::EndZ},
        {"diam", Kind::Diameter}, {"-", Kind::Ignore},
    };
    std::vector<CsvColumnRole> out;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        if (token[0] == '@') {
            // For a bare "@" this passes an empty name, which leaves the naming to the column's
            // header.
            out.push_back(CsvColumnRole::named(token.substr(1)));
            continue;
        }
        bool found = false;
        for (const auto& [name, kind] : names)
            if (token == name) out.push_back(CsvColumnRole::of(kind)), found = true;
        // A misspelt token fails the test by name. It also adds no role, so the columns after it
        // would be mapped one place too far left.
        EXPECT_TRUE(found) << token;
    }
    return out;
}

// One CSV file of a bundle: its name inside the temporary folder, its purpose, its roles in the
// compact notation and its full text.
struct FileSpec {
    std::string name;
    CsvFilePurpose purpose;
    std::string roles;
    std::string content;
};

// Owns a temporary folder that outlives the single read. Paths are therefore known before the
// files exist, and a test can prepare its expected messages first and run many cases through one
// Bundle.
class Bundle {
public:
    Result<LoadedDrillHoles> read(const std::vector<FileSpec>& files) {
        CsvSource source{"Holes", {}, std::nullopt};
        for (const FileSpec& f : files) {
            // Empty content still creates an empty file, unless the name contains "missing":
            // "int.csv" with no content tests an empty file, "missing.csv" one that is not there.
            if (!f.content.empty() || f.name.find("missing") == std::string::npos) testing::write_file(dir_ / f.name, f.content);
            source.files.push_back({(dir_ / f.name).string(), roles(f.roles), f.purpose});
        }
        // The same progress object goes into each read, so its value tells something about one
        // read only if it is checked straight after it.
        return read_drill_hole_csv_bundle("Holes", source, progress_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::shared_ptr<JobProgress> progress_ = std::make_shared<JobProgress>();

private:
    TempDir dir_;
};

const char* collar_csv = "HOLE,X,Y,Z\nDH1,100,200,50\nDH2,110,200,60\n";
// A valid collar file with holes DH1 and DH2 and no diameter column, shared by the tests that need
// a sound collar beside the file they are about.
const FileSpec collar{"collar.csv", CsvFilePurpose::Collar, "dhid e n z", collar_csv};

TEST(DrillHoleCsv, CollarSurveyAndIntervals) {
    Bundle bundle;
    auto loaded = bundle.read({
        {"collar.csv", CsvFilePurpose::Collar, "dhid e n z diam", "HOLE,X,Y,Z,D\nDH2,110,200,60,\nDH10,0,0,0,0.2\nDH1,100,200,50,0.1\n"},
        {"survey.csv", CsvFilePurpose::Survey, "dhid depth az dip", "HOLE,AT,AZ,DIP\nDH1,0,90,-60\nDH1,50,90,-45\n"},
        {"assays.csv", CsvFilePurpose::Interval, "dhid from to @AU @ -", "HOLE,FROM,TO,AU,LITH,NOTE\n"
                                                                          "DH1,0,10,1.5,ox,x\nDH1,10,20,,fr,y\n"
                                                                          " , , ,,,\nDH1,20,150,2.5,,z\n"},
    });
    ASSERT_TRUE(loaded) << loaded.error().chain();
    EXPECT_EQ(loaded->name, "Holes");
    // Progress is counted in millionths, so a finished read stands at 1,000,000.
    EXPECT_EQ(bundle.progress_->fraction_millionths.load(), 1000000u);
    const auto& d = *loaded->dataset;
    ASSERT_EQ(d.holes.size(), 3u);
    // The file lists DH2, DH10, DH1. Holes come out with the digits compared as numbers; plain
    // text order would put DH10 before DH2.
    EXPECT_EQ(d.holes[0].dhid, "DH1");
    EXPECT_EQ(d.holes[2].dhid, "DH10");
    const auto& dh1 = d.holes[0];
    EXPECT_EQ(dh1.diameter, 0.1);
    // A blank diameter cell means no diameter, not zero.
    EXPECT_FALSE(d.holes[1].diameter);
    ASSERT_EQ(dh1.trace.size(), 3u);  // 0, 50, and the deepest interval end 150
    EXPECT_EQ(dh1.trace.back().depth, 150.0);
    const double deg = M_PI / 180.0;
    // Azimuth 90 points along +x. A survey's direction holds from its own depth down to the next
    // survey, so the first 50 m run at dip -60 and add 50 × cos 60° = 25 to x, giving 125.
    EXPECT_NEAR(dh1.trace[1].position.x, 100 + 50 * std::cos(60 * deg), 1e-9);
    // The last 100 m follow the survey at depth 50, with dip -45: 50 - 43.30 - 70.71 = -64.01.
    EXPECT_NEAR(dh1.trace[2].position.z, 50 - 50 * std::sin(60 * deg) - 100 * std::sin(45 * deg), 1e-9);
    EXPECT_EQ(d.holes[1].trace.size(), 1u);  // no intervals: total depth 0
    // The file has four data rows; the one holding only blanks and commas is skipped without an
    // error.
    ASSERT_EQ(dh1.intervals.size(), 3u);
    EXPECT_EQ(std::get<double>(dh1.intervals[0].values.at("AU")), 1.5);
    // A blank attribute cell leaves the name out of the interval's values altogether, so a reader
    // must not expect an entry for each field.
    EXPECT_FALSE(dh1.intervals[1].values.contains("AU"));
    EXPECT_EQ(std::get<std::string>(dh1.intervals[1].values.at("LITH")), "fr");
    // NOTE is mapped to "-" and so yields no field. AU takes its name from the role, LITH from the
    // header.
    ASSERT_EQ(d.fields.size(), 2u);
    EXPECT_TRUE(d.fields[0].is_numeric());
    EXPECT_EQ(d.fields[1].name, "LITH");
}

TEST(DrillHoleCsv, ExplicitSegments) {
    Bundle bundle;
    const std::string header = "H,F,T,SX,SY,SZ,EX,EY,EZ,D,AU\n";
    auto loaded = bundle.read({{"seg.csv", CsvFilePurpose::ExplicitSegments, "dhid from to sx sy sz ex ey ez diam @AU",
                                header + "A,10,20,0,0,-10,0,0,-20,0.1,2\nA,0,10,0,0,0,0,0,-10,0.1000000001,1\n"
                                         "B,0,10,5,5,0,5,5,-10,,\nB,20,30,5,5,-20,5,5,-30,,3\n"},
                               collar});  // a collar file may come along; its holes are not used
    ASSERT_TRUE(loaded) << loaded.error().chain();
    const auto& d = *loaded->dataset;
    // Only A and B, from the segment file; DH1 and DH2 of the collar file do not appear.
    ASSERT_EQ(d.holes.size(), 2u);
    const auto& a = d.holes[0];
    EXPECT_EQ(a.trace.size(), 3u);  // the shared end at depth 10 merged
    EXPECT_EQ(a.collar, (Vec3{0, 0, 0}));
    // The ranges keep the order of the rows, here 10 to 20 before 0 to 10, although the trace
    // itself starts at the collar.
    EXPECT_EQ(a.render_ranges, (std::vector<std::pair<double, double>>{{10, 20}, {0, 10}}));
    // The two rows differ by 1e-10, which counts as the same diameter, and the exact comparison
    // shows that the first row's value is kept.
    EXPECT_EQ(a.diameter, 0.1);
    const auto& b = d.holes[1];
    // B has no segment between 10 and 20, so nothing merges and the trace holds depths 0, 10, 20
    // and 30.
    EXPECT_EQ(b.trace.size(), 4u);
    EXPECT_FALSE(b.diameter);
    // The row with a blank AU still makes an interval, one without a value.
    EXPECT_EQ(b.intervals.size(), 2u);
}

TEST(DrillHoleCsv, AttributeNamesAndTypes) {
    Bundle bundle;
    auto loaded = bundle.read({
        collar,
        {"assays.csv", CsvFilePurpose::Interval, "dhid from to @AU @CU @", "H,F,T,a,b,GRADE\nDH1,0,1,1,n/a,5\nDH1,1,2,,2,inf\n"},
        {"repeats.csv", CsvFilePurpose::Interval, "dhid from to @AU @AU", "H,F,T,x,y\nDH2,0,1,7,\nDH2,1,2,8,9\n"},
    });
    ASSERT_TRUE(loaded) << loaded.error().chain();
    std::vector<std::string> names;
    // The suffix puts the field's type into the compared text: "#" for numeric, "$" for text.
    for (const auto& f : loaded->dataset->fields) names.push_back(f.name + (f.is_numeric() ? "#" : "$"));
    // AU occurs three times in the bundle: qualified by each file's stem. CU holds "n/a": text. GRADE holds
    // inf, which is no finite number: text.
    EXPECT_EQ(names, (std::vector<std::string>{"assays.AU#", "CU$", "GRADE$", "repeats.AU#"}));
    // Both AU columns of repeats.csv end up in one field, as they share name and stem. Filled
    // cells overwrite from left to right and blank ones do not: 7 then blank gives 7, 8 then 9
    // gives 9.
    const auto& dh2 = loaded->dataset->holes[1];
    EXPECT_EQ(std::get<double>(dh2.intervals[0].values.at("repeats.AU")), 7.0);  // the later column is blank
    EXPECT_EQ(std::get<double>(dh2.intervals[1].values.at("repeats.AU")), 9.0);  // the later column wins
}

TEST(DrillHoleCsv, BundleChecks) {
    Bundle bundle;
    // The rows in these specs are well formed, so the errors below come from the purposes and from
    // the way files are combined.
    const FileSpec survey{"survey.csv", CsvFilePurpose::Survey, "dhid depth az dip", "H,D,A,P\nDH1,0,0,-90\n"};
    const FileSpec interval{"int.csv", CsvFilePurpose::Interval, "dhid from to", "H,F,T\nDH1,0,1\n"};
    const FileSpec segments{"seg.csv", CsvFilePurpose::ExplicitSegments, "dhid from to sx sy sz ex ey ez",
                            "H,F,T,a,b,c,d,e,f\nA,0,1,0,0,0,0,0,-1\n"};
    const FileSpec unassigned{"what.csv", CsvFilePurpose::Unassigned, "dhid", "H\nA\n"};
    // The reader puts this context in front of each bundle error, and chain() joins the two, so
    // the whole text can be compared.
    const std::string outer = "Failed to parse mapped drillhole CSV bundle: ";
    // Several cases hold a header and no data rows, which shows that the column roles are checked
    // even when there is nothing to read. The missing file listed before an unassigned one shows
    // that the earlier file's error is the one reported.
    struct Case {
        const char* what;
        std::vector<FileSpec> files;
        std::string error;
    } cases[] = {
        {"no files", {}, outer + "Select at least one CSV file"},
        {"unassigned", {collar, unassigned}, outer + "Choose a file purpose for " + bundle.path("what.csv")},
        {"missing file before the unassigned one", {{"missing.csv", CsvFilePurpose::Collar, "dhid", ""}, unassigned},
         outer + "Could not read " + bundle.path("missing.csv") + ": No such file or directory"},
        {"two collars", {collar, collar}, outer + "Use at most one collar, survey, and explicit-segment CSV"},
        {"survey without collar", {survey, interval}, outer + "A relational CSV bundle requires one collar file"},
        {"segments with survey", {segments, survey},
         outer + "Explicit-segment geometry cannot be combined with collar or survey geometry"},
        {"empty file", {collar, {"int.csv", CsvFilePurpose::Interval, "dhid from to", ""}},
         outer + bundle.path("int.csv") + " is empty"},
        {"not UTF-8", {collar, {"int.csv", CsvFilePurpose::Interval, "dhid from to", "H,F,T\n\xff,1,2\n"}},
         outer + "CSV file must be UTF-8"},
        {"unterminated quote", {collar, {"int.csv", CsvFilePurpose::Interval, "dhid from to", "H,F,T\n\"DH1,1,2\n"}},
         outer + "CSV has an unterminated quoted field"},
        {"semicolon separators", {collar, {"int.csv", CsvFilePurpose::Interval, "dhid from to", "H;F;T\nDH1;0;1\n"}},
         outer + bundle.path("int.csv") + ": CSV header is separated by semicolons; the separator of a CSV file is a comma"},
        {"mapping wider than the header", {collar, {"int.csv", CsvFilePurpose::Interval, "dhid from to @", "H,F,T\nDH1,0,1\n"}},
         outer + bundle.path("int.csv") + " mapping has 4 columns, CSV has 3"},
        {"two DHID columns", {{"collar.csv", CsvFilePurpose::Collar, "dhid dhid e n z", "A,B,X,Y,Z\n"}},
         outer + bundle.path("collar.csv") + " requires exactly one DHID column"},
        {"survey with only east and north", {collar, {"survey.csv", CsvFilePurpose::Survey, "dhid depth e n", "H,D,X,Y\n"}},
         outer + bundle.path("survey.csv") + " survey requires XYZ or azimuth and dip"},
        {"two diameters", {{"collar.csv", CsvFilePurpose::Collar, "dhid e n z diam diam", "H,X,Y,Z,D,E\n"}},
         outer + bundle.path("collar.csv") + " has multiple diameter mappings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto loaded = bundle.read(c.files);
        // A case that loads has no error to compare, so the test ends here and the cases after it
        // are not run; the trace names the culprit.
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().chain(), c.error);
    }
    // Survey files of either geometry pass; a file with only a header has no rows and no error.
    EXPECT_TRUE(bundle.read({collar, {"s.csv", CsvFilePurpose::Survey, "dhid depth e n z", "H,D,X,Y,Z\nDH1,10,100,200,40\n"}}));
    // East and north without elevation pass because azimuth and dip are mapped as well; the same
    // two columns alone are refused in the table above.
    EXPECT_TRUE(bundle.read({collar, {"s.csv", CsvFilePurpose::Survey, "dhid depth e n az dip", "H,D,X,Y,A,P\n"}}));
    // Segments carry their own coordinates, so they need no collar file.
    EXPECT_TRUE(bundle.read({segments}));

    // These sources are turned down for their kind, without the bundle prefix in the message, so
    // neither the paths nor a progress object matter.
    auto dhd = read_drill_hole_csv_bundle("x", drill_hole::DhdSource{"/a/b.dhd"}, nullptr);
    EXPECT_EQ(dhd.error().chain(), "DHD drillhole sources are no longer supported");
    auto omf = read_drill_hole_csv_bundle("x", drill_hole::OmfSource{"t", "/a/b.omf"}, nullptr);
    EXPECT_EQ(omf.error().chain(), "OMF drillhole data is loaded through the project importer");
}

TEST(DrillHoleCsv, RowChecks) {
    Bundle bundle;
    const std::string outer = "Failed to parse mapped drillhole CSV bundle: ";
    // The header counts as row 1, so the first data row is row 2 in the messages. A blank diameter
    // is accepted, while zero or less is refused. Hole names differ by case, and a repeated name
    // is an error even if the rows are identical.
    auto collar_with = [](std::string rows) {
        return FileSpec{"collar.csv", CsvFilePurpose::Collar, "dhid e n z diam", "H,X,Y,Z,D\n" + rows};
    };
    // Overlap is judged per field and only between rows that hold a value in it. AU over 0..10 and
    // 9.9..20 clashes; AU over 0..10 with CU over 5..15 does not, nor do intervals that merely
    // touch at 10.
    auto intervals_with = [](std::string rows) {
        return FileSpec{"int.csv", CsvFilePurpose::Interval, "dhid from to @AU @CU", "H,F,T,AU,CU\n" + rows};
    };
    // Maps both coordinates and orientation, so that a row can fill either set or both. Each set
    // must be complete or blank, and at least one must be filled.
    auto survey_with = [](std::string rows) {
        return FileSpec{"s.csv", CsvFilePurpose::Survey, "dhid depth e n z az dip", "H,D,X,Y,Z,A,P\n" + rows};
    };
    // Segment ends of one hole that share a depth must agree in position: an offset of 0.001 at
    // depth 10 is already refused. Diameters may differ by 1e-10 but not by 0.1, and one given on
    // a row but blank on the next counts as a difference.
    auto segments_with = [](std::string rows) {
        return FileSpec{"seg.csv", CsvFilePurpose::ExplicitSegments, "dhid from to sx sy sz ex ey ez diam",
                        "H,F,T,a,b,c,d,e,f,D\n" + rows};
    };
    // Errors in a row's cells name the file's path. Interval limits are reported by row and DHID
    // without it, and faults found across rows by DHID or field alone.
    const std::string c = bundle.path("collar.csv"), i = bundle.path("int.csv"), s = bundle.path("s.csv");
    struct Case {
        const char* what;
        std::vector<FileSpec> files;
        std::string error;  // empty: accepted
    } cases[] = {
        {"extra field", {collar_with("DH1,1,2,3,,9\n")}, c + " row 2 has 6 columns; expected 5"},
        {"blank east", {collar_with("DH1, ,2,3,\n")}, c + " row 2 has a blank required value"},
        {"decimal comma", {collar_with("DH1,\"12,5\",2,3,\n")}, c + " row 2 has invalid number '12,5'"},
        {"zero diameter", {collar_with("DH1,1,2,3,0\n")}, "DHID 'DH1' has an invalid diameter"},
        {"negative diameter", {collar_with("DH1,1,2,3,-1\n")}, "DHID 'DH1' has an invalid diameter"},
        {"duplicate collar", {collar_with("DH1,1,2,3,\nDH1,1,2,3,\n")}, "duplicate collar DHID 'DH1'"},
        {"ids differ by case", {collar_with("ddh1,1,2,3,\nDDH1,1,2,3,\n")}, ""},
        {"partial orientation", {collar_with("DH1,1,2,3,\n"), survey_with("DH1,5,,,,90,\n")},
         s + " row 2 has a partial azimuth/dip orientation"},
        {"no geometry", {collar_with("DH1,1,2,3,\n"), survey_with("DH1,5,,,,,\n")},
         s + " row 2 has no XYZ or azimuth/dip geometry"},
        {"partial XYZ", {collar_with("DH1,1,2,3,\n"), survey_with("DH1,5,1,2,,,\n")}, s + " row 2 has a partial XYZ coordinate"},
        {"position and orientation", {collar_with("DH1,1,2,3,\n"), survey_with("DH1,5,1,2,0,90,-45\n")}, ""},
        {"touching intervals", {collar_with("DH1,1,2,3,\n"), intervals_with("DH1,0,10,1,\nDH1,10,20,2,\n")}, ""},
        {"overlap", {collar_with("DH1,1,2,3,\n"), intervals_with("DH1,0,10,1,\nDH1,9.9,20,2,\n")},
         "overlapping intervals for DHID 'DH1', field 'AU'"},
        {"overlap of other fields", {collar_with("DH1,1,2,3,\n"), intervals_with("DH1,0,10,1,\nDH1,5,15,,3\n")}, ""},
        {"overlap without values", {collar_with("DH1,1,2,3,\n"), intervals_with("DH1,0,10,,\nDH1,5,15,,\n")}, ""},
        {"from equals to", {collar_with("DH1,1,2,3,\n"), intervals_with("DH1,5,5,1,\n")}, "row 2 has invalid interval 5..5 for DHID 'DH1'"},
        {"negative from", {collar_with("DH1,1,2,3,\n"), intervals_with("DH1,-0.5,5,1,\n")},
         "row 2 has invalid interval -0.5..5 for DHID 'DH1'"},
        {"blank to", {collar_with("DH1,1,2,3,\n"), intervals_with("DH1,0,,1,\n")}, i + " row 2 has a blank required value"},
        {"unknown hole", {collar_with("DH1,1,2,3,\n"), intervals_with("DH9,0,1,1,\n")}, "rows reference unknown DHID 'DH9'"},
        {"inconsistent segment ends", {segments_with("A,0,10,0,0,0,0,0,-10,\nA,10,20,0.001,0,-10,0,0,-20,\n")},
         "DHID 'A' has inconsistent coordinates at the same measured depth"},
        {"diameters within 1e-9", {segments_with("A,0,10,0,0,0,0,0,-10,0.1\nA,10,20,0,0,-10,0,0,-20,0.1000000001\n")}, ""},
        {"diameters differ", {segments_with("A,0,10,0,0,0,0,0,-10,0.1\nA,10,20,0,0,-10,0,0,-20,0.2\n")},
         "inconsistent diameter for DHID 'A'"},
        {"diameter then none", {segments_with("A,0,10,0,0,0,0,0,-10,0.1\nA,10,20,0,0,-10,0,0,-20,\n")},
         "inconsistent diameter for DHID 'A'"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto loaded = bundle.read(k.files);
        if (k.error.empty()) {
            EXPECT_TRUE(loaded) << loaded.error().chain();
        } else {
            // Has to stop the test before error() is read, which a successful load does not have.
            ASSERT_FALSE(loaded);
            EXPECT_EQ(loaded.error().chain(), outer + k.error);
        }
    }
}

TEST(DrillHoleCsv, Numbers) {
    // The whole text must be a finite decimal number: trailing characters, inner spaces, hex and a
    // bare exponent are refused. A value too small for a double becomes 0, whereas one too large
    // is no number.
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"12", 12.0}, {"-1.5", -1.5}, {"+2.", 2.0}, {".5", 0.5}, {"1e3", 1000.0}, {"1E-2", 0.01}, {"-0", -0.0},
        {"1e-400", 0.0}, {"", std::nullopt}, {".", std::nullopt}, {"1e", std::nullopt}, {"1,5", std::nullopt},
        {"inf", std::nullopt}, {"NaN", std::nullopt}, {"1e400", std::nullopt}, {"0x10", std::nullopt},
        {"1 000", std::nullopt}, {"5m", std::nullopt}, {"--1", std::nullopt},
    };
    // Compared exactly, without a tolerance. Since -0.0 equals 0.0, the "-0" case does not check
    // the sign.
    for (const Case& c : cases) EXPECT_EQ(parse_drill_csv_number(c.text), c.value) << c.text;
}

// The fuzz target writes its tables into a folder of its own, which must go with the process: every run of
// the tests replays it, and each left folder stayed in the temporary directory for good.
TEST(DrillHoleCsv, FuzzReplayLeavesNoFolderBehind) {
    // A fresh folder used only as the replay's TMPDIR, so whatever is found in it afterwards was
    // left by that process.
    const TempDir temp;
    const auto replay = testing::build_dir() / "fuzz" / "fuzz_replay_csv_drill_holes";
    // The replay program must already have been built; if it is absent the test fails here and
    // does not go on to run the command.
    ASSERT_TRUE(std::filesystem::exists(replay)) << replay;
    const auto corpus = testing::source_dir() / "fuzz" / "corpus" / "csv_drill_holes";
    // The assignment in front of the command sets TMPDIR for that one process and leaves the
    // test's own environment alone. The paths are quoted because they pass through a shell.
    const auto out = testing::run_command("TMPDIR=" + testing::shell_quoted(temp.path().string()) + " " +
                                          testing::shell_quoted(replay.string()) + " " +
                                          testing::shell_quoted(corpus.string()));
    // Needed beside the check below: a program that never started would leave the folder empty
    // too.
    EXPECT_EQ(out.status, 0) << out.out;
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

}  // namespace
}  // namespace vantric::formats::drill_hole_csv
