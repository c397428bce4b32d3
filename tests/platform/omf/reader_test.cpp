/*
 * Checks the OMF reader against fixture archives and the version grammar against a table of zip
 * comments. The archive tests follow the order the reader needs: open the bytes, read the project,
 * then read arrays through the references the project holds. Some archives must read completely,
 * with spot checks on values, nulls and colormap ranges, while others must fail at a particular
 * stage with a particular message. The version test needs no archive and calls the parsing and
 * acceptance functions directly.
 */
#include <gtest/gtest.h>

#include <fmt/ranges.h>

#include <algorithm>

#include "omf_test_support.h"
#include "platform/omf/reader.h"
#include "support/test_support.h"

namespace vantric::platform::omf {
namespace {

using testing::load;

TEST(OmfReader, ReadsEveryArrayOfTheReferenceSample) {
    // Introduces `fixtures`, the directory that the paths below are built from.
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    auto reader = Reader::open(load(fixtures / "omf" / "tests_one_of_everything.omf"));
    ASSERT_TRUE(reader) << reader.error().chain();
    EXPECT_EQ(reader->version(), (FormatVersion{2, 0, "beta.1"}));
    EXPECT_TRUE(check_format_version(reader->version()));
    auto read = reader->read_project();
    // Fatal on failure, since the lines below dereference the result. The streamed chain shows the
    // causes of the error in the test log.
    ASSERT_TRUE(read) << read.error().chain();
    const Project& p = read->project;
    EXPECT_EQ(p.name, "One of everything");
    EXPECT_EQ(p.date, "1970-01-01T00:00:00Z");
    EXPECT_FALSE(p.metadata.empty());
    // Also guards the fixed element positions used further down.
    ASSERT_EQ(p.elements.size(), 10u);
    EXPECT_TRUE(read->warnings.empty()) << read->warnings.text();

    // Within this namespace `testing` resolves to the OMF test helpers, not to GoogleTest's
    // namespace. A successful result means that no array reached by the walk failed to read.
    auto lines = testing::read_all_arrays(*reader, p);
    ASSERT_TRUE(lines) << lines.error().chain();
    // A selection, not the full list. Each entry must equal a whole line, so a changed count such
    // as "vertices 6" fails just as a missing array does.
    const std::vector<std::string> expected_some = {
        "Pyramid surface: vertices 5", "Pyramid surface: triangles 6", "Numbers: numbers 5", "Colors: colors 6",
        "Pyramid grid surface: heights 9", "Sub-blocked block model, regular: regular sub-blocks 11",
        "Sub-blocked block model, free-form: free-form sub-blocks 10", "Mapped: image bytes 809", "Mapped: texcoords 4"};
    // Searches at any position, so the order of the walk is not pinned here. On failure the full
    // list is printed.
    for (const std::string& line : expected_some)
        EXPECT_NE(std::find(lines->begin(), lines->end(), line), lines->end()) << line << " not in:\n" << fmt::format("{}", fmt::join(*lines, "\n"));

    // Spot values: the pyramid's apex and a null in its number attribute.
    const auto& surface = std::get<Surface>(p.elements[0].geometry);
    // The reference taken from the project names the archive member and its declared length; the
    // reader resolves it to values.
    auto vertices = reader->read_vertices(surface.vertices);
    ASSERT_TRUE(vertices);
    EXPECT_EQ((*vertices)[4], (Vec3{0, 0, 1}));
    auto numbers = reader->read_numbers_f64(std::get<NumberData>(p.elements[0].attributes[0].data).values);
    ASSERT_TRUE(numbers);
    // Nulls arrive as empty optionals, so counting std::nullopt counts the null rows.
    EXPECT_EQ(std::count(numbers->begin(), numbers->end(), std::nullopt), 1);
    const auto& colormap = std::get<NumberData>(p.elements[0].attributes[2].data).colormap;
    // The colormap is optional and a variant, so both its presence and its alternative are settled
    // before it is dereferenced.
    ASSERT_TRUE(colormap && std::holds_alternative<DiscreteColormap>(*colormap));
    auto boundaries = reader->read_boundaries(std::get<DiscreteColormap>(*colormap).boundaries);
    ASSERT_TRUE(boundaries);
    EXPECT_EQ(boundaries->type, NumberType::DateTime);
    EXPECT_EQ(boundaries->values.size(), 3u);
    // Whether a boundary value belongs to the range below it is stored per boundary, so the flag
    // is checked along with type and count.
    EXPECT_TRUE(boundaries->values.back().inclusive);
}

TEST(OmfReader, ReadsColormapRangesAndNulls) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    auto reader = Reader::open(load(fixtures / "omf" / "omf-python_tests_data_continuous_colormap.omf"));
    ASSERT_TRUE(reader);
    auto read = reader->read_project();
    ASSERT_TRUE(read) << read.error().chain();
    // Collected in attribute order and compared as one list, so a wrong kind, a missing attribute
    // and a changed order all fail the same check. std::get throws if an attribute is not a number
    // or its colormap is not continuous.
    std::vector<NumberRange::Kind> kinds;
    for (const Attribute& a : read->project.elements[0].attributes)
        kinds.push_back(std::get<ContinuousColormap>(*std::get<NumberData>(a.data).colormap).range.kind);
    using K = NumberRange::Kind;
    EXPECT_EQ(kinds, (std::vector<K>{K::Float, K::Date, K::DateTime, K::Float, K::Integer}));
    ASSERT_TRUE(testing::read_all_arrays(*reader, read->project));

    auto nulls = Reader::open(load(fixtures / "omf" / "omf-python_tests_data_null_attribute_values.omf"));
    ASSERT_TRUE(nulls);
    auto project = nulls->read_project();
    ASSERT_TRUE(project) << project.error().chain();
    // Every attribute of this element has to show at least one null. One of a kind not handled
    // below would leave the count at 0 and fail the check at the end of the loop.
    for (const Attribute& a : project->project.elements[0].attributes) {
        SCOPED_TRACE(a.name);
        std::size_t null_count = 0;
        if (const auto* n = std::get_if<NumberData>(&a.data)) {
            // The two number readers are not interchangeable, so the stored type picks one, as in
            // the Walker.
            if (*nulls->read_number_type(n->values) == NumberType::I64) {
                auto values = nulls->read_numbers_i64(n->values);
                ASSERT_TRUE(values);
                null_count = std::count(values->begin(), values->end(), std::nullopt);
                EXPECT_FALSE(nulls->read_numbers_f64(n->values));  // refused: integers do not fit doubles exactly
            } else {
                auto values = nulls->read_numbers_f64(n->values);
                ASSERT_TRUE(values) << values.error().chain();
                null_count = std::count(values->begin(), values->end(), std::nullopt);
            }
        } else if (const auto* c = std::get_if<CategoryData>(&a.data)) {
            // The bound applies to present values; a null row comes back as an empty optional
            // instead of failing the range check.
            auto values = nulls->read_indices(c->values, c->names.item_count);
            null_count = std::count(values->begin(), values->end(), std::nullopt);
        } else if (const auto* b = std::get_if<BooleanData>(&a.data)) {
            auto values = nulls->read_booleans(b->values);
            null_count = std::count(values->begin(), values->end(), std::nullopt);
        } else if (const auto* col = std::get_if<ColorData>(&a.data)) {
            auto values = nulls->read_colors(col->values);
            null_count = std::count(values->begin(), values->end(), std::nullopt);
        }
        EXPECT_GE(null_count, 1u);
    }
}

TEST(OmfReader, RefusesFilesThatAreNotUsableOmf2) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    auto missing = Reader::open(load(fixtures / "omf" / "omf-python_tests_data_missing_parquet.omf"));
    // Opening succeeds because references to members are checked only when the project is read.
    // The error therefore has to come from read_project below.
    ASSERT_TRUE(missing);
    // A final release has no pre-release part, which is nullopt and not an empty string.
    EXPECT_EQ(missing->version(), (FormatVersion{2, 0, std::nullopt}));
    auto read = missing->read_project();
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message().find("refers to non-existent archive member '1.parquet'"), std::string::npos)
        << read.error().message();
    // Validation problems are gathered into a report with a heading and indented entries, so the
    // start of the text is pinned separately from the entry itself.
    EXPECT_TRUE(read.error().message().starts_with("OMF validation failed:\n  Error: "));

    // Fails one stage earlier than the archive above: the bytes are not a zip, so there is no
    // comment or index to look at.
    auto omf1 = Reader::open(load(fixtures / "omf" / "tests_omf1_test_proj.omf"));
    ASSERT_FALSE(omf1);
    EXPECT_NE(omf1.error().message().find("not a zip archive"), std::string::npos) << omf1.error().message();
}

TEST(OmfVersion, CommentGrammarAndAcceptance) {
    // `parses` is the result of reading the comment, `accepted` that of the version check after
    // it. `accepted` is not looked at when `parses` is false.
    struct Case {
        const char* comment;
        bool parses;
        bool accepted;
    };
    // The two steps differ on purpose: 2.1 and 3.0 are well-formed and yet refused. Pre-release
    // beta.1 is accepted but beta.2 is not. The match covers the whole comment, so a leading
    // space, a trailing newline, a third number as in 2.0.1 or a missing minor number makes it
    // fail.
    const Case cases[] = {
        {"Open Mining Format 2.0", true, true},          {"Open Mining Format 2.0-beta.1", true, true},
        {"Open Mining Format 2.0-beta.2", true, false},  {"Open Mining Format 2.1", true, false},
        {"Open Mining Format 3.0", true, false},         {"Open Mining Format 1.7", true, true},
        {"Open Mining Format 2.0-beta.1-x", true, true}, {"Open Mining Format 2.0.1", false, false},
        {"Open Mining Format 2.0\n", false, false},      {" Open Mining Format 2.0", false, false},
        {"", false, false},                              {"Open Mining Format 2", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment);
        auto version = parse_archive_comment(c.comment);
        // Must be fatal, because the code below takes either the error or the value according to
        // `c.parses`.
        ASSERT_EQ(version.has_value(), c.parses);
        if (!c.parses) {
            EXPECT_EQ(version.error().message(), fmt::format("the zip comment does not identify this as an OMF file: '{}'", c.comment));
            continue;
        }
        EXPECT_EQ(check_format_version(*version).has_value(), c.accepted);
    }
    // The two refusals are worded differently: an unsupported pre-release of 2.0 is named as such,
    // while a newer minor version is told which version can be read.
    EXPECT_EQ(check_format_version({2, 0, "beta.2"}).error().message(), "the file uses pre-release OMF v2.0-beta.2 and can't be loaded");
    EXPECT_EQ(check_format_version({2, 1, {}}).error().message(), "the file uses OMF v2.1 but this reader can only read 2.0");
}

}  // namespace
}  // namespace vantric::platform::omf
