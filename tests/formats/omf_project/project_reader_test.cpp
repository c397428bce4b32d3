// Reading whole project files: the project record and its warnings, the refusals of files that are not OMF 2
// projects, routing and element checks, identity metadata, progress and the all-or-nothing rule.
#include <gtest/gtest.h>

#include <cmath>

#include "archive_builder.h"
#include "formats/omf_project/omf_project_reader.h"
#include "support/test_support.h"

namespace vantric::formats::omf_project {
namespace {

using testing::ArchiveBuilder;
using testing::Bytes;
using testing::element;
using testing::project_of;

// Moves the bytes into a shared read-only buffer, the form in which the reader takes a file. Tests
// can thus hand over raw bytes that never passed through the archive builder.
Bytes bytes_of(std::vector<std::uint8_t> bytes) { return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)); }

// Reads without progress reporting. The name matters where a test checks error messages, source
// paths or the design name, since the reader derives those from it; other tests take the default.
Result<OmfProjectImport> read(const Bytes& bytes, std::string_view name = "project.omf") {
    return read_omf_project(name, bytes, {});
}

// Makes one valid triangle over three vertices. Its arrays are written into the given archive, so
// the element belongs in a project finished by that same archive.
omf::Element triangle_surface(ArchiveBuilder& archive, std::string name, omf::Metadata metadata = {}) {
    return element(std::move(name),
                   omf::Surface{{0, 0, 0}, archive.vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), archive.triangles({{0, 1, 2}})},
                   std::move(metadata));
}

// Each case sets the descriptive fields of an otherwise empty project and compares the full
// warning list, order included. The name, coordinate system, units and origin must come through
// unchanged in each of them.
TEST(OmfProjectReader, ProjectRecordWarnings) {
    struct Case {
        std::string description, author, application;
        omf::Metadata metadata;
        std::vector<std::string> warnings;
    };
    // The exact export description and an application of the form "Vantric 0.3.0" pass silently,
    // and blank text counts as empty. The match is strict: a trailing space, capitals or a missing
    // version each bring a warning. Unknown metadata keys are reported together in sorted order, a
    // before b, although they are given the other way round.
    const std::vector<Case> cases{
        {"Mining data exported by Vantric", "", "Vantric 0.3.0", {}, {}},
        {"   ", " ", "", {}, {}},
        {"Mining data exported by Vantric ", "", "", {}, {"Project description is not retained"}},
        {"", "Somebody", "VANTRIC 1.0", {},
         {"Project author is not retained", "Project application metadata 'VANTRIC 1.0' is not retained"}},
        {"", "", "Vantric", {}, {"Project application metadata 'Vantric' is not retained"}},
        {"", "", "", {{"b", "1"}, {"a", "\"x\""}}, {"Project has unsupported metadata keys: a, b"}},
    };
    for (const auto& c : cases) {
        ArchiveBuilder archive;
        auto project = project_of({});
        // The surrounding spaces are there to show that the reader does not trim the project name.
        project.name = "  Pit  ";
        project.coordinate_reference_system = "EPSG:32755";
        project.units = "m";
        project.origin = {1, 2, 3};
        project.description = c.description;
        project.author = c.author;
        project.application = c.application;
        project.metadata = c.metadata;
        auto result = read(archive.finish(project));
        ASSERT_TRUE(result) << result.error().chain();
        EXPECT_EQ(result->warnings, c.warnings) << c.description << "|" << c.application;
        EXPECT_EQ(result->name, "  Pit  ");
        EXPECT_EQ(result->coordinate_reference_system, "EPSG:32755");
        EXPECT_EQ(result->units, "m");
        EXPECT_EQ(result->origin, (omf::Vec3{1, 2, 3}));
        EXPECT_TRUE(result->designs.empty());
        EXPECT_TRUE(result->triangulations.empty());
    }
}

// Covers three stages of refusal, each with its own outer message: the OMF 1 check on the leading
// bytes, the opening of the archive with its version comment, and the reading of the project
// index.
TEST(OmfProjectReader, RefusesFilesThatAreNotOmf2Projects) {
    // These four leading bytes are what marks a file as OMF 1. The version text follows them and
    // zeros fill the rest; the error must quote the text without the zeros.
    std::vector<std::uint8_t> omf1{0x84, 0x83, 0x82, 0x81};
    std::string version = "OMF-v0.9.0";
    omf1.insert(omf1.end(), version.begin(), version.end());
    omf1.resize(4 + 32 + 100, 0);
    std::vector<std::uint8_t> short_omf1{0x84, 0x83, 0x82, 0x81};
    // Twenty bytes leave 16 after the marker, none of them a version text. The file is still
    // recognised as OMF 1, but the message then has no version in brackets.
    short_omf1.resize(20, 'x');
    const std::string sentence = ". Vantric reads OMF 2 only; re-export it as OMF 2 from the application that wrote it.";

    auto omf1_error = read(bytes_of(omf1), "old.omf");
    ASSERT_FALSE(omf1_error);
    EXPECT_EQ(omf1_error.error().message(), "read OMF container old.omf");
    EXPECT_EQ(omf1_error.error().causes(), std::vector<std::string>{"This is an OMF 1 file (OMF-v0.9.0)" + sentence});
    auto short_error = read(bytes_of(short_omf1), "old.omf");
    ASSERT_FALSE(short_error);
    EXPECT_EQ(short_error.error().causes(), std::vector<std::string>{"This is an OMF 1 file" + sentence});

    // Three of the four marker bytes are not enough for the OMF 1 message. The file goes on to the
    // archive stage and fails there.
    auto three_bytes = read(bytes_of({0x84, 0x83, 0x82}));
    ASSERT_FALSE(three_bytes);
    EXPECT_EQ(three_bytes.error().message(), "open OMF archive");

    struct Version {
        std::string comment;
        bool opens;
    };
    // The version is read from the archive comment. An older number such as 1.9 opens, and so does
    // 2.0-beta.1, while 2.0-beta.2 and anything above 2.0 are refused. The project is the same in
    // each row, so the comment alone decides.
    for (const auto& v : std::vector<Version>{{"Open Mining Format 2.0", true},
                                              {"Open Mining Format 2.0-beta.1", true},
                                              {"Open Mining Format 1.9", true},
                                              {"Open Mining Format 2.0-beta.2", false},
                                              {"Open Mining Format 2.1", false},
                                              {"Open Mining Format 3.0", false}}) {
        ArchiveBuilder archive;
        auto result = read(archive.finish_unchecked(project_of({}), v.comment));
        EXPECT_EQ(result.has_value(), v.opens) << v.comment;
        if (!result) {
            // A refused version carries the same outer message as a damaged archive, so the
            // message alone does not tell the two apart.
            EXPECT_EQ(result.error().message(), "open OMF archive") << v.comment;
        }
    }

    // An index that is not a valid project (no date) fails under the index context.
    ArchiveBuilder archive;
    // The archive itself opens here, which moves the failure one stage on. The unchecked finish is
    // needed to get an undated project into a file at all.
    auto undated = project_of({});
    undated.date.clear();
    auto result = read(archive.finish_unchecked(undated));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "read project index");
}

// Reads files that the archive builder did not make, so names, metadata and array layouts are
// those of other writers. Some checks compare whole warning lists and others just counts or the
// last entry.
TEST(OmfProjectReader, ReadsFixturesOfOtherApplications) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    auto load = [&](const char* name) {
        std::string text = vantric::testing::read_file(fixtures / "omf" / name);
        // The braces build a byte vector from the iterator pair, so the content is copied before
        // the local text goes out of scope.
        return bytes_of({text.begin(), text.end()});
    };

    auto pyramid = read(load("examples_pyramid_pyramid.omf"), "examples_pyramid_pyramid.omf");
    ASSERT_TRUE(pyramid) << pyramid.error().chain();
    // Project warnings come in a fixed order: description, author, application, metadata keys. The
    // full comparison also proves that none of the elements in this file raises a warning.
    EXPECT_EQ(pyramid->warnings, (std::vector<std::string>{
                                     "Project description is not retained",
                                     "Project author is not retained",
                                     "Project application metadata 'OMF Rust example' is not retained",
                                     "Project has unsupported metadata keys: revision, tags",
                                 }));
    ASSERT_EQ(pyramid->triangulations.size(), 1u);
    const auto& imported = pyramid->triangulations[0];
    const auto& surface = imported.record;
    EXPECT_EQ(surface.name, "Pyramid surface");
    // The folder is the file name without its extension and the file part is the element name.
    // This is why the name is passed to read here and not left at its default.
    EXPECT_EQ(imported.source_path, "omf/examples_pyramid_pyramid/Pyramid surface.obj");
    EXPECT_FALSE(imported.stored_id);
    EXPECT_EQ(surface.mesh->vertices().size(), 5u);
    EXPECT_EQ(surface.mesh->faces().size(), 6u);
    ASSERT_EQ(pyramid->designs.size(), 1u);
    const auto& lines = pyramid->designs[0];
    // Line work becomes a design named after the file, and the line set itself appears as a layer
    // of that design under its own name.
    EXPECT_EQ(lines.name, "examples_pyramid_pyramid");
    ASSERT_EQ(lines.layers.size(), 1u);
    EXPECT_EQ(lines.layers[0].name, "Pyramid outline");
    EXPECT_FALSE(lines.objects.empty());
    EXPECT_TRUE(model::validate_design_database(lines));

    auto omf1 = read(load("tests_omf1_test_proj.omf"), "tests_omf1_test_proj.omf");
    ASSERT_FALSE(omf1);
    EXPECT_EQ(omf1.error().message(), "read OMF container tests_omf1_test_proj.omf");
    // The count is asserted before the first cause is indexed; an empty list would otherwise be
    // read out of range.
    ASSERT_EQ(omf1.error().causes().size(), 1u);
    EXPECT_TRUE(omf1.error().causes()[0].starts_with("This is an OMF 1 file")) << omf1.error().chain();

    // Every kind of element: surfaces, point sets, line sets, grid surfaces, the block models of every grid
    // and sub-block kind, and the textures, which become rasters.
    auto everything = read(load("tests_one_of_everything.omf"));
    ASSERT_TRUE(everything) << everything.error().chain();
    EXPECT_EQ(everything->triangulations.size(), 4u);
    EXPECT_EQ(everything->point_clouds.size(), 1u);
    EXPECT_EQ(everything->block_models.size(), 4u);
    EXPECT_EQ(everything->designs.size(), 1u);
    ASSERT_EQ(everything->rasters.size(), 2u);
    // A raster gets its name from the textured surface and its texture, joined by an en dash. The
    // projected one comes before the mapped one.
    EXPECT_EQ(everything->rasters[0].record.name, "Textured \u2013 Projected");
    EXPECT_EQ(everything->rasters[1].record.name, "Textured \u2013 Mapped");
    for (const auto& raster : everything->rasters) {
        EXPECT_EQ(raster.record.source_size, (model::raster::PixelSize{64, 64}));
        EXPECT_EQ(raster.record.driver_name, "OMF texture");
        // Four values per pixel: 64 x 64 x 4 = 16384.
        EXPECT_EQ(raster.record.image->size(), 64u * 64u * 4u);
    }
    // Just the last warning is pinned, so other warnings in this file may change without failing
    // the test.
    EXPECT_EQ(everything->warnings.back(), "Element 'Regular block model' has unsupported attributes that will be omitted: Filter");

    auto colormap = read(load("omf-python_tests_data_continuous_colormap.omf"));
    ASSERT_TRUE(colormap) << colormap.error().chain();
    EXPECT_EQ(colormap->warnings,
              (std::vector<std::string>{"Project description is not retained",
                                        "Element 'Test Surface' has unsupported attributes that will be omitted: Elevation, "
                                        "DateRange, DateTimeRange, Elevation (f32), Elevation (i64)"}));
    EXPECT_EQ(colormap->triangulations.size(), 1u);

    // An array that the index refers to but the archive lacks is found while the index is read.
    // The error therefore names the index and not the element that needed the array.
    auto missing = read(load("omf-python_tests_data_missing_parquet.omf"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "read project index");
}

// The first half reads a real archive and compares the warnings of three surfaces. The second half
// asks the attribute rule directly, with elements that have no archive behind them.
TEST(OmfProjectReader, ElementChecksRaiseWarningsInOrder) {
    ArchiveBuilder archive;
    auto numbers = archive.writer().write_numbers(std::vector<std::optional<double>>{1.0, 2.0, 3.0});
    ASSERT_TRUE(numbers);
    // The vantric: prefix does not make a key known: vantric:colour is reported along with the
    // foreign keys.
    auto surface = triangle_surface(archive, "Shell", {{"author", "\"me\""}, {"software", "\"x\""}, {"vantric:colour", "1"}});
    surface.description = "a pit shell";
    // This attribute earns two warnings: one because a surface does not keep numbers, and one
    // because its description is lost as well.
    omf::Attribute grade{.name = "grade", .description = "ppm", .location = omf::Location::Vertices,
                         .data = omf::NumberData{*numbers, std::nullopt}};
    surface.attributes.push_back(grade);
    auto quiet = triangle_surface(archive, "Quiet");
    // A description of nothing but white space counts as none, so 'Quiet' must not appear in the
    // warnings.
    quiet.description = "  \t";
    // A kind the reader knows is accepted without a warning, so this element too stays out of the
    // list.
    auto raster_kind = triangle_surface(archive, "Kind", {{"vantric:kind", "\"triangulation\""}});
    auto project = project_of({surface, quiet, raster_kind});
    auto result = read(archive.finish(project));
    ASSERT_TRUE(result) << result.error().chain();
    // For one element the order is metadata keys, description, omitted attributes, then the
    // details of single attributes. Unknown keys are joined into one warning per element.
    EXPECT_EQ(result->warnings, (std::vector<std::string>{
                                    "Element 'Shell' has unsupported metadata keys: author, software, vantric:colour",
                                    "Element 'Shell' has a description that Vantric does not retain",
                                    "Element 'Shell' has unsupported attributes that will be omitted: grade",
                                    "Attribute 'grade' on element 'Shell' has descriptive metadata that Vantric does not retain",
                                }));
    // Warnings do not cost an element its place: the surface that raised all four is imported with
    // the other two.
    EXPECT_EQ(result->triangulations.size(), 3u);

    // Which attributes each geometry keeps.
    omf::Attribute color{.name = "rgb", .data = omf::ColorData{}};
    // The data is left at its defaults. The rule looks at the type of an attribute and the
    // geometry it sits on, so no arrays are needed.
    omf::Attribute number{.name = "au", .data = omf::NumberData{}};
    omf::Attribute category{.name = "rock", .data = omf::CategoryData{}};
    omf::Attribute flag{.name = "mined", .data = omf::BooleanData{}};
    omf::Attribute texture{.name = "photo", .data = omf::MappedTextureData{}};
    struct Case {
        omf::Geometry geometry;
        // The stored kind of the element, or none for an element written by another application.
        std::optional<std::string_view> kind;
        std::vector<omf::Attribute> attributes;
        std::vector<std::string> omitted;
    };
    // Point sets keep colours, both surface types keep textures, block models keep numbers and
    // categories, and line sets and composites keep none of what is tried here. The kinds raster
    // and drillhole lift the report for the number they carry. The kind triangulation on a line
    // set does not, so "au" is listed again. Omitted names follow the order of the attributes.
    const std::vector<Case> cases{
        {omf::PointSet{}, std::nullopt, {color, number}, {"au"}},
        {omf::Surface{}, std::nullopt, {number, texture}, {"au"}},
        {omf::GridSurface{}, std::nullopt, {texture, flag}, {"mined"}},
        {omf::BlockModel{}, std::nullopt, {number, category, flag}, {"mined"}},
        {omf::LineSet{}, std::nullopt, {color, number}, {"rgb", "au"}},
        {omf::Composite{}, std::nullopt, {category}, {"rock"}},
        {omf::Surface{}, "raster", {number}, {}},
        {omf::LineSet{}, "drillhole", {number}, {}},
        {omf::LineSet{}, "triangulation", {number}, {"au"}},
    };
    for (const auto& c : cases) {
        omf::Element e{.name = "e", .attributes = c.attributes, .geometry = c.geometry};
        EXPECT_EQ(omitted_attribute_names(e, c.kind), c.omitted);
    }
}

// Tests the metadata readers one at a time, without an archive. Values are given as JSON text, so
// a quoted number and a bare number are different inputs.
TEST(OmfProjectReader, IdentityMetadata) {
    struct IdCase {
        std::string json;
        std::optional<std::uint64_t> id;
    };
    // An id may be text or a bare JSON integer. Text may have leading zeros or a plus sign, so
    // "007" gives 7, but no spaces, minus sign or fraction. The largest accepted value is 2^64 -
    // 1; one more gives no id and does not wrap round to 0. The bare number 42.0 is refused
    // although its value is whole.
    for (const auto& c : std::vector<IdCase>{{"\"007\"", 7},
                                             {"\"+42\"", 42},
                                             {"42", 42},
                                             {"\"18446744073709551615\"", 18446744073709551615ull},
                                             {"\"-1\"", std::nullopt},
                                             {"\" 42\"", std::nullopt},
                                             {"\"4.2\"", std::nullopt},
                                             {"\"18446744073709551616\"", std::nullopt},
                                             {"\"\"", std::nullopt},
                                             {"\"+\"", std::nullopt},
                                             {"42.0", std::nullopt},
                                             {"-3", std::nullopt},
                                             {"true", std::nullopt}}) {
        EXPECT_EQ(read_element_id_metadata({{"vantric:id", c.json}}), c.id) << c.json;
    }
    // Without the key there is simply no id, as for elements of other applications.
    EXPECT_FALSE(read_element_id_metadata({}));

    struct SourceCase {
        std::string json;
        std::optional<std::string> file_name, format;
    };
    // File name and format are judged separately: a blank file name gives none while the format
    // beside it still counts. Values are not trimmed, so " pit.dxf" keeps its space. A number is
    // not turned into text, and an array in place of the object yields neither.
    for (const auto& c : std::vector<SourceCase>{
             {R"({"filename":"   ","format":"las"})", std::nullopt, "las"},
             {R"({"filename":" pit.dxf","format":null})", " pit.dxf", std::nullopt},
             {R"({"filename":7,"format":""})", std::nullopt, std::nullopt},
             {R"(["pit.dxf","dxf"])", std::nullopt, std::nullopt},
         }) {
        omf::Metadata metadata{{"vantric:source", c.json}};
        EXPECT_EQ(read_element_source_filename(metadata), c.file_name) << c.json;
        EXPECT_EQ(read_element_source_format(metadata), c.format) << c.json;
    }

    // A stored name wins even when it is empty, since an empty name is a legal one. The element
    // name is the fallback for a value that is not a string, such as the number 3 below.
    omf::Element named{.name = "Shell (2)", .metadata = {{"vantric:name", "\"\""}}};
    EXPECT_EQ(read_element_name_metadata(named), "");
    named.metadata["vantric:name"] = "3";
    EXPECT_EQ(read_element_name_metadata(named), "Shell (2)");

    struct PathCase {
        std::string archive, name, extension, path;
    };
    // Characters that do not suit a path become one underscore each, counted by character and not
    // by byte: "Ünïcode" gives "_n_code" although both accented letters take two bytes in UTF-8.
    // Only the last extension is removed, so "site.final.omf" gives "site_final", while ".omf" has
    // no stem and becomes "_omf". Spaces at the ends go. An archive name of "" or ".." turns into
    // "OMF import", and an empty element name into "element".
    for (const auto& c : std::vector<PathCase>{
             {"Site A.omf", "Pit/Shell East", "obj", "omf/Site A/Pit_Shell East.obj"},
             {".omf", "a.b", "pcd", "omf/_omf/a_b.pcd"},
             {"site.final.omf", " x ", "csv", "omf/site_final/x.csv"},
             {"", "Ünïcode", "tif", "omf/OMF import/_n_code.tif"},
             {"..", "", "omf", "omf/OMF import/element.omf"},
             {"pit", "***", "obj", "omf/pit/___.obj"},
         }) {
        EXPECT_EQ(omf_dataset_source(c.archive, c.name, c.extension), c.path) << c.archive << "|" << c.name;
    }
}

// Checks what the caller sees while and after reading: where the progress ends, and that one bad
// element leaves no partial result.
TEST(OmfProjectReader, ProgressAndAllOrNothing) {
    ArchiveBuilder archive;
    std::vector<omf::Element> elements;
    for (int i = 0; i < 4; ++i) elements.push_back(triangle_surface(archive, "S" + std::to_string(i)));
    auto bytes = archive.finish(project_of(elements));
    auto progress = std::make_shared<JobProgress>();
    // A leftover total from an earlier stage. The read must clear it to 0, or the old item count
    // would be shown beside the new progress.
    progress->items_total = 9;
    // The two numbers are a start and a span, not a start and an end: 0.1 + 0.9 = 1.0, which is
    // 1000000 millionths when the read is done.
    auto result = read_omf_project("p.omf", bytes, {progress, 0.1f, 0.9f});
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_EQ(progress->fraction_millionths.load(), 1000000u);
    EXPECT_EQ(progress->items_total.load(), 0u);
    EXPECT_EQ(result->triangulations.size(), 4u);

    // A project without elements publishes only its start.
    ArchiveBuilder empty;
    auto idle = std::make_shared<JobProgress>();
    ASSERT_TRUE(read_omf_project("p.omf", empty.finish(project_of({})), {idle, 0.1f, 0.9f}));
    // With no elements to count, the progress stays at the start: 0.1 is 100000 millionths.
    // Completing the range is then left to the caller.
    EXPECT_EQ(idle->fraction_millionths.load(), 100000u);

    // The third of five elements has a triangle past its vertices: the read fails with that element's error.
    ArchiveBuilder broken;
    std::vector<omf::Element> five;
    for (int i = 0; i < 5; ++i) five.push_back(triangle_surface(broken, "S" + std::to_string(i)));
    // Index 7 points past the three vertices. The replacement array goes into the same archive as
    // the rest, and the project is finished unchecked so that the fault reaches the reader.
    std::get<omf::Surface>(five[2].geometry).triangles = broken.triangles({{0, 1, 7}});
    auto failed = read(broken.finish_unchecked(project_of(five)));
    // S0 and S1 come before the broken surface and are valid, yet the result holds an error and no
    // import at all.
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "build OMF surface 'S2'");
    EXPECT_EQ(failed.error().causes(),
              std::vector<std::string>{"face indices are outside the vertex range: min=0 max=7 vertices=3"});
}

}  // namespace
}  // namespace vantric::formats::omf_project
