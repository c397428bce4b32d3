// The shared array readers, and a comparison of a file of another application, read as a project, with the
// same arrays read by DuckDB.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "archive_builder.h"
#include "formats/omf_project/omf_project_reader.h"
#include "platform/parquet/canonical.h"
#include "platform/zip/zip_reader.h"
#include "support/test_support.h"

namespace vantric::formats::omf_project {
namespace {

using testing::ArchiveBuilder;
using testing::project_of;

// Writes one array for each kind of stored number into a single archive, then reads every array
// back twice, as optional doubles and as a plain column. The project holds no elements: the
// readers get the array handles directly, so nothing has to refer to the arrays.
TEST(OmfArrayReading, NumberValuesOfEveryStoredType) {
    ArchiveBuilder archive;
    auto& w = archive.writer();
    // 0.1 has no exact float form. Stored as F32 and widened back to double it reads as
    // 0.10000000149011612, which is the value expected below instead of 0.1.
    const auto f32 = *w.write_numbers(std::vector<std::optional<double>>{0.1, std::nullopt}, omf::NumberType::F32);
    const auto f64 = *w.write_numbers(std::vector<std::optional<double>>{-2.5, 1e300});
    // 9007199254740993 is 2^53 + 1, the first positive integer that a double cannot hold. It lies
    // halfway between two doubles and rounds to the even one, 9007199254740992.
    const auto i64 = *w.write_integer_numbers(std::vector<std::optional<std::int64_t>>{9007199254740993, std::nullopt, -4});
    const auto days = *w.write_integer_numbers(std::vector<std::optional<std::int64_t>>{1, -1}, omf::NumberType::Date);
    // Date-times are stored as microseconds and read as seconds, so 1500000 becomes 1.5. The dates
    // above are day counts and come back unscaled, negative ones included.
    const auto times = *w.write_integer_numbers(std::vector<std::optional<std::int64_t>>{1500000}, omf::NumberType::DateTime);
    const auto empty = *w.write_numbers(std::vector<std::optional<double>>{});
    auto bytes = archive.finish(project_of({}));
    auto reader = omf::Reader::open(bytes);
    ASSERT_TRUE(reader) << reader.error().chain();

    struct Case {
        omf::Array array;
        std::vector<std::optional<double>> values;
    };
    const std::vector<Case> cases{
        {f32, {0.10000000149011612, std::nullopt}},
        {f64, {-2.5, 1e300}},
        {i64, {9007199254740992.0, std::nullopt, -4.0}},
        {days, {1.0, -1.0}},
        {times, {1.5}},
        {empty, {}},
    };
    for (const auto& c : cases) {
        auto values = read_omf_number_values(*reader, c.array);
        ASSERT_TRUE(values) << c.array.filename << ": " << values.error().chain();
        // The comparison is exact, with no tolerance. It works on whole vectors because a null is
        // an empty optional here, and two empty optionals are equal.
        EXPECT_EQ(*values, c.values) << c.array.filename;
        // As a column, a null is NaN.
        auto column = read_omf_number_column(*reader, c.array);
        ASSERT_TRUE(column) << c.array.filename << ": " << column.error().chain();
        ASSERT_EQ(column->size(), c.values.size()) << c.array.filename;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            // Rows are compared one at a time because NaN is unequal to itself, so a whole-vector
            // comparison would fail on each null.
            if (c.values[i]) EXPECT_EQ((*column)[i], *c.values[i]) << c.array.filename << " row " << i;
            else EXPECT_TRUE(std::isnan((*column)[i])) << c.array.filename << " row " << i;
        }
    }

    // The limit applies to the declared count, before anything is read: the member need not even exist.
    auto huge = read_omf_number_values(*reader, {"absent.parquet", 200000001});
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().chain(), "OMF number values count 200000001 exceeds Vantric's import limit of 200000000");
    // Both number readers report the same noun, "number values", while the vertex reader below
    // names its own. The declared count is one above the limit in all three calls.
    auto huge_column = read_omf_number_column(*reader, {"absent.parquet", 200000001});
    ASSERT_FALSE(huge_column);
    EXPECT_EQ(huge_column.error().chain(), "OMF number values count 200000001 exceeds Vantric's import limit of 200000000");
    auto vertices = read_omf_vertices(*reader, {"absent.parquet", 200000001});
    ASSERT_FALSE(vertices);
    EXPECT_EQ(vertices.error().chain(), "OMF vertices count 200000001 exceeds Vantric's import limit of 200000000");
    // At the limit the count passes and the reader itself is asked (and fails here on the absent member).
    auto at_limit = read_omf_vertices(*reader, {"absent.parquet", 200000000});
    ASSERT_FALSE(at_limit);
    // Just the absence of the limit's wording is checked, since the failure now comes from opening
    // the member and its text is not this import's own.
    EXPECT_EQ(at_limit.error().chain().find("import limit"), std::string::npos) << at_limit.error().chain();
    EXPECT_TRUE(check_import_count("vertices", 200000000));
}

// The pyramid of the format's public examples, read as a project, holds exactly the coordinates and corners
// that DuckDB reads from its Parquet members.
TEST(OmfArrayReading, SurfaceOfAnotherApplicationMatchesDuckDb) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    VANTRIC_REQUIRE_INTEROP_TOOL();
    const std::string text = vantric::testing::read_file(fixtures / "omf" / "examples_pyramid_pyramid.omf");
    // One shared buffer feeds the project import, the OMF reader and the zip reader below, so both
    // sides of the comparison start from the same bytes.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto read = read_omf_project("pyramid.omf", bytes, {});
    ASSERT_TRUE(read) << read.error().chain();
    const auto& mesh = *read->triangulations.at(0).record.mesh;

    auto archive = omf::Reader::open(bytes);
    ASSERT_TRUE(archive);
    auto project = archive->read_project();
    ASSERT_TRUE(project);
    const auto& surface = std::get<omf::Surface>(project->project.elements.at(0).geometry);
    auto zip = platform::zip::ZipReader::open(bytes);
    ASSERT_TRUE(zip);
    vantric::testing::TempDir dir;
    // Copies one archive member to a file of its own, because the external tool takes paths. The
    // checks are EXPECT and not ASSERT since ASSERT returns void and this lambda returns a string.
    // The temporary stream closes at the end of its statement, so the file is complete before the
    // tool runs.
    auto extract = [&](const omf::Array& array) {
        const auto* entry = zip->find(array.filename);
        EXPECT_TRUE(entry);
        auto data = zip->stored_data(*entry);
        EXPECT_TRUE(data);
        const auto path = dir / array.filename;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
        return path.string();
    };
    // The order of the two paths fixes the index of each result: 0 is the vertices and 1 the
    // triangles, as the calls to column below rely on.
    auto theirs = platform::parquet::testing::run_interop_tool("duckdb-read-each '" + extract(surface.vertices) + "' '" +
                                                                extract(surface.triangles) + "'");
    ASSERT_TRUE(theirs);
    // A missing column records a failure and gives an empty array, so the size assertion that
    // follows stops the test before any row is indexed.
    auto column = [&](std::size_t file, const char* name) {
        for (const auto& c : (*theirs)[file].at("columns"))
            if (c.at("name") == name) return c.at("values");
        ADD_FAILURE() << "no column " << name;
        return nlohmann::json::array();
    };
    // The imported mesh is in world coordinates, while the member holds coordinates relative to
    // the surface's origin, itself relative to the project's. The two origins are summed before
    // being added to a coordinate; another order of addition could change the last bit and break
    // the exact comparisons.
    const omf::Vec3 shift{surface.origin[0] + project->project.origin[0], surface.origin[1] + project->project.origin[1],
                          surface.origin[2] + project->project.origin[2]};
    const auto x = column(0, "x"), y = column(0, "y"), z = column(0, "z");
    ASSERT_EQ(x.size(), mesh.vertices().size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(mesh.vertices()[i].x, x[i].get<double>() + shift[0]);
        EXPECT_EQ(mesh.vertices()[i].y, y[i].get<double>() + shift[1]);
        EXPECT_EQ(mesh.vertices()[i].z, z[i].get<double>() + shift[2]);
    }
    const auto a = column(1, "a"), b = column(1, "b"), c = column(1, "c");
    ASSERT_EQ(a.size(), mesh.faces().size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto& face = mesh.faces()[i];
        // The tool hands over these integer columns as strings, so the imported corner index is
        // turned into text for the comparison.
        EXPECT_EQ(std::to_string(face[0]), a[i].get<std::string>());
        EXPECT_EQ(std::to_string(face[1]), b[i].get<std::string>());
        EXPECT_EQ(std::to_string(face[2]), c[i].get<std::string>());
    }
}

// Number attributes of another application, of every stored type with nulls among them, read as one
// optional double each: the same values DuckDB reads from their members (dates as days, date-times as
// seconds, 64-bit integers rounded to the nearest double).
TEST(OmfArrayReading, NumberValuesOfAnotherApplicationMatchDuckDb) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    VANTRIC_REQUIRE_INTEROP_TOOL();
    const std::string text = vantric::testing::read_file(fixtures / "omf" / "omf-python_tests_data_null_attribute_values.omf");
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto reader = omf::Reader::open(bytes);
    ASSERT_TRUE(reader);
    auto project = reader->read_project();
    ASSERT_TRUE(project) << project.error().chain();
    auto zip = platform::zip::ZipReader::open(bytes);
    ASSERT_TRUE(zip);
    vantric::testing::TempDir dir;
    std::size_t compared = 0;
    for (const auto& attribute : project->project.elements.at(0).attributes) {
        const auto* numbers = std::get_if<omf::NumberData>(&attribute.data);
        // Attributes that hold no numbers are passed over. The count checked after the loop keeps
        // the test from passing when too few were compared.
        if (!numbers) continue;
        auto ours = read_omf_number_values(*reader, numbers->values);
        ASSERT_TRUE(ours) << attribute.name << ": " << ours.error().chain();
        const auto path = dir / numbers->values.filename;
        auto data = zip->stored_data(*zip->find(numbers->values.filename));
        ASSERT_TRUE(data);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
        auto theirs = platform::parquet::testing::run_interop_tool("duckdb-read '" + path.string() + "'");
        ASSERT_TRUE(theirs);
        const auto& values = theirs->at("columns").at(0).at("values");
        ASSERT_EQ(values.size(), ours->size()) << attribute.name;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto& v = values[i];
            // Stays empty when the tool gives a JSON null. The "ts:" test must come before the
            // general string case, as both are strings: "ts:1500000" gives 1.5, while "42" is
            // parsed as an integer and then rounded to a double.
            std::optional<double> expected;
            if (v.is_number()) expected = v.get<double>();
            else if (v.is_string() && v.get<std::string>().starts_with("ts:")) expected = std::stod(v.get<std::string>().substr(3)) / 1e6;
            else if (v.is_string()) expected = static_cast<double>(std::stoll(v.get<std::string>()));
            EXPECT_EQ((*ours)[i], expected) << attribute.name << " item " << i << ": " << v.dump();
        }
        ++compared;
    }
    EXPECT_EQ(compared, 5u);
}

}  // namespace
}  // namespace vantric::formats::omf_project
