#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

#include <fmt/format.h>
#include <zlib.h>

#include "platform/omf/dates.h"
#include "platform/omf/index_json.h"
#include "platform/omf/validation.h"

namespace vantric::platform::omf {
namespace {

constexpr const char* minimal =
    R"({"name":"Pyramid","date":"2024-06-19T02:08:38Z","elements":[{"name":"Pyramid surface","color":[255,255,0,255],)"
    R"("geometry":{"type":"Surface","vertices":{"filename":"1.parquet","item_count":5},"triangles":{"filename":"2.parquet","item_count":6}}}]})";

TEST(OmfIndexJson, ParsesAndWritesTheCompactForm) {
    auto project = parse_index_json(minimal);
    ASSERT_TRUE(project) << project.error().chain();
    EXPECT_EQ(project->elements[0].color, (Rgba8{255, 255, 0, 255}));
    auto text = write_index_json(*project);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, minimal);
    // Floats keep a decimal point, metadata keys come out in byte order, GridSurface heights as null.
    Project p{.origin = {1, 0, 0}, .date = "1970-01-01T00:00:00Z", .metadata = {{"z", "1"}, {"a", "2.0"}}};
    p.elements.push_back({.name = "g", .geometry = GridSurface{Orient2{}, Grid2Regular{{1, 2}, {3, 4}}, std::nullopt}});
    EXPECT_EQ(*write_index_json(p),
              R"({"origin":[1.0,0.0,0.0],"date":"1970-01-01T00:00:00Z","metadata":{"a":2.0,"z":1},"elements":[{"name":"g",)"
              R"("geometry":{"type":"GridSurface","orient":{"origin":[0.0,0.0,0.0],"u":[1.0,0.0,0.0],"v":[0.0,1.0,0.0]},)"
              R"("grid":{"type":"Regular","size":[1.0,2.0],"count":[3,4]},"heights":null}}]})");
    p.metadata["bad"] = "{not json";
    EXPECT_FALSE(write_index_json(p));
}

TEST(OmfIndexJson, RefusesMalformedIndexes) {
    const std::string deep = R"({"date":"1970-01-01T00:00:00Z","metadata":{"a":)" + std::string(200, '[') + std::string(200, ']') + "}}";
    const std::pair<const char*, std::string> cases[] = {
        {"no date", R"({"name":"x"})"},
        {"bad date", R"({"date":"yesterday"})"},
        {"trailing characters", std::string(minimal) + " x"},
        {"nested too deeply", deep},
        {"unknown geometry", R"({"date":"1970-01-01T00:00:00Z","elements":[{"name":"a","geometry":{"type":"Volume"}}]})"},
        {"negative item count",
         R"({"date":"1970-01-01T00:00:00Z","elements":[{"name":"a","geometry":{"type":"PointSet","vertices":{"filename":"1","item_count":-1}}}]})"},
        {"fractional item count",
         R"({"date":"1970-01-01T00:00:00Z","elements":[{"name":"a","geometry":{"type":"PointSet","vertices":{"filename":"1","item_count":1.5}}}]})"},
        {"colour out of range",
         R"({"date":"1970-01-01T00:00:00Z","elements":[{"name":"a","color":[0,0,0,256],"geometry":{"type":"Composite"}}]})"},
        {"unknown location",
         R"({"date":"1970-01-01T00:00:00Z","elements":[{"name":"a","geometry":{"type":"Composite"},"attributes":[{"name":"n","location":"Blocks","data":{"type":"Text","values":{"filename":"1","item_count":0}}}]}]})"},
        {"not an object", "[1,2]"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parse_index_json(text));
    }
    // Unknown keys of newer writers are ignored.
    EXPECT_TRUE(parse_index_json(R"({"date":"1970-01-01T00:00:00Z","future_key":{"x":1},"elements":[]})"));
}

// Nesting is bounded at 128 levels, counted in objects and arrays alike wherever they sit.
TEST(OmfIndexJson, NestingIsBoundedAt128Levels) {
    // An index whose deepest value sits inside `levels` objects and arrays, the root and "metadata" among them.
    auto nested = [](int levels) {
        std::string inner = "0";
        for (int i = 2; i < levels; ++i) inner = (i % 2 ? "[" : "{\"k\":") + inner + (i % 2 ? "]" : "}");
        return R"({"date":"1970-01-01T00:00:00Z","metadata":{"a":)" + inner + "}}";
    };
    EXPECT_TRUE(parse_index_json(nested(128)));
    const auto refused = parse_index_json(nested(129));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().chain().find("128"), std::string::npos) << refused.error().chain();
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(parse_index_json(R"({"date":"1970-01-01T00:00:00Z","name":")" + std::string(500, '[') + R"(\"{"})"));
}

// A long array of objects parses in time proportional to its length: an index of 200,000 objects in one
// array (a few hundred bytes gzipped) opens at once, as does a layer of that many design objects.
TEST(OmfIndexJson, LongArraysOfObjectsParseInLinearTime) {
    std::string text = R"({"date":"1970-01-01T00:00:00Z","metadata":{"a":[)";
    for (int i = 0; i < 200'000; ++i) text += i ? ",{}" : "{}";
    text += "]},\"elements\":[";
    for (int i = 0; i < 50'000; ++i)
        text += fmt::format(R"({}{{"name":"p{}","metadata":{{"k":{{}}}},"geometry":{{"type":"Composite"}}}})", i ? "," : "", i);
    text += "]}";
    const auto start = std::chrono::steady_clock::now();
    auto project = parse_index_json(text);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(project) << project.error().chain();
    EXPECT_EQ(project->elements.size(), 50'000u);
    EXPECT_EQ(project->metadata.at("a").size(), 1 + 3 * 200'000u);
    // Well under a second on any machine; scanning the array after every object took minutes.
    EXPECT_LT(seconds, 5.0);
}

// An index of many megabytes (a drawing of a hundred thousand objects) is compressed in pieces on every
// core, into one gzip member that a plain inflater reads to its end, nothing after it, its check values
// right; a small one is compressed whole.
TEST(OmfIndexJson, LargeIndexesAreOneGzipMember) {
    Project p{.date = "1970-01-01T00:00:00Z"};
    for (int i = 0; i < 60'000; ++i)
        p.elements.push_back({.name = fmt::format("Polyline {}", i),
                              .metadata = {{"vantric:object", fmt::format(R"({{"id":{},"verts":[{},{}]}})", i, 512000.5 + i, 7012000.25 - i)}},
                              .geometry = Composite{}});
    const std::string text = *write_index_json(p);
    ASSERT_GT(text.size(), 5u << 20);
    auto gz = encode_index(p, 6);
    ASSERT_TRUE(gz);
    EXPECT_LT(gz->size(), text.size() / 5);
    auto back = decode_index(*gz, 64u << 20);
    ASSERT_TRUE(back) << back.error().chain();
    EXPECT_EQ(*back, p);
    // Inflated by zlib alone: the whole input is one member, and it holds the text.
    z_stream z{};
    ASSERT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    std::vector<Bytef> inflated(2 * text.size());
    z.next_in = gz->data();
    z.avail_in = static_cast<uInt>(gz->size());
    z.next_out = inflated.data();
    z.avail_out = static_cast<uInt>(inflated.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u);
    const std::string_view out(reinterpret_cast<const char*>(inflated.data()), inflated.size() - z.avail_out);
    inflateEnd(&z);
    EXPECT_TRUE(out == text);
}

TEST(OmfIndexJson, GzipIndexHonoursItsSizeLimit) {
    Project p{.date = "1970-01-01T00:00:00Z", .metadata = {{"blob", "\"" + std::string(5000, 'x') + "\""}}};
    auto gz = encode_index(p, 6);
    ASSERT_TRUE(gz);
    EXPECT_EQ(*decode_index(*gz, 1 << 20), p);
    auto refused = decode_index(*gz, 4096);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "the index exceeds the limit of 4096 bytes");
    // The limit is the largest accepted size: a text of exactly the limit reads, one byte more does not.
    const std::size_t size = write_index_json(p)->size();
    EXPECT_TRUE(decode_index(*gz, size));
    EXPECT_FALSE(decode_index(*gz, size - 1));
    std::vector<std::uint8_t> cut(gz->begin(), gz->begin() + static_cast<std::ptrdiff_t>(gz->size() / 2));
    EXPECT_FALSE(decode_index(cut, 1 << 20));
}

TEST(OmfDates, ParseAndFormat) {
    EXPECT_EQ(*parse_date("1970-01-02"), 1);
    EXPECT_EQ(format_date(-719162), "0001-01-01");
    EXPECT_EQ(format_date(*parse_date("+10000-12-31")), "+10000-12-31");
    EXPECT_EQ(format_date(*parse_date("-1000-08-20")), "-01000-08-20");
    EXPECT_FALSE(parse_date("2023-02-29"));
    EXPECT_EQ(*parse_date_time("2022-10-31T09:00:00.594Z"), 1667206800594000);
    EXPECT_EQ(*parse_date_time("2022-10-31 11:00:00.594+02:00"), 1667206800594000);
    EXPECT_EQ(*parse_date_time("2024-06-19T02:08:38.574933500Z") % 1'000'000, 574933);
    EXPECT_EQ(format_date_time(1667206800594000), "2022-10-31T09:00:00.594Z");
    EXPECT_EQ(format_date_time(-1), "1969-12-31T23:59:59.999999Z");
    EXPECT_FALSE(parse_date_time("2022-10-31T09:00:00"));  // no offset
}

// The validation rules with their exact texts; each row adds one fault to a valid project.
TEST(OmfValidation, ReportsEachRuleWithItsText) {
    auto base = [] {
        Project p{.name = "P", .date = "1970-01-01T00:00:00Z"};
        Element surface{.name = "S", .geometry = Surface{{0, 0, 0}, {"1.parquet", 4}, {"2.parquet", 2}}};
        p.elements.push_back(surface);
        return p;
    };
    const auto exists = [](std::string_view name) { return name != "missing.parquet"; };
    struct Case {
        const char* name;
        std::function<void(Project&)> damage;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"missing member", [](Project& p) { std::get<Surface>(p.elements[0].geometry).vertices.filename = "missing.parquet"; },
         "Error: 'Surface::vertices' refers to non-existent archive member 'missing.parquet', inside 'S'"},
        {"non-finite origin", [](Project& p) { p.origin[1] = NAN; }, "Error: 'Project::origin' must be finite, inside 'P'"},
        {"attribute length", [](Project& p) {
             p.elements[0].attributes.push_back({.name = "A", .location = Location::Primitives, .data = TextData{{"3.parquet", 3}}});
         }, "Error: 'Attribute' length 3 does not match geometry (2), inside 'A'"},
        {"location of another geometry", [](Project& p) {
             p.elements[0].attributes.push_back({.name = "A", .location = Location::Subblocks, .data = TextData{{"3.parquet", 3}}});
         }, "Error: 'Attribute::location' is Subblocks which is not valid on Surface geometry, inside 'A'"},
        {"projected location", [](Project& p) {
             p.elements[0].attributes.push_back({.name = "A", .location = Location::Projected, .data = BooleanData{{"3.parquet", 0}}});
         }, "Error: 'Attribute::location' is Projected which is not valid on Boolean attributes, inside 'A'"},
        {"discrete gradient", [](Project& p) {
             p.elements[0].attributes.push_back({.name = "A", .location = Location::Vertices,
                                                 .data = NumberData{{"3.parquet", 4}, DiscreteColormap{{"4.parquet", 2}, {"5.parquet", 2}}}});
         }, "Error: 'NumberColormap::Discrete::gradient' length 2 does not match geometry (3), inside 'A'"},
        {"reversed range", [](Project& p) {
             p.elements[0].attributes.push_back({.name = "A", .location = Location::Vertices,
                                                 .data = NumberData{{"3.parquet", 4}, ContinuousColormap{{.min_float = 2, .max_float = 1}, {"5.parquet", 2}}}});
         }, "Error: 'NumberColormap::Continuous::range' minimum is greater than maximum in [2, 1], inside 'A'"},
        {"octree counts", [](Project& p) {
             p.elements[0].geometry = BlockModel{Orient3{}, Grid3Regular{}, RegularSubblocks{{3, 4, 4}, {"3.parquet", 1}, SubblockMode::Octree}};
         }, "Error: 'Subblocks::Regular' sub-block counts [3, 4, 4] must be powers of two for octree mode, inside 'S'"},
        {"axis not unit", [](Project& p) { p.elements[0].geometry = BlockModel{Orient3{.u = {2, 0, 0}}, Grid3Regular{}, std::nullopt}; },
         "Error: 'Orient3::u' must be a unit vector but [2, 0, 0] length is 2.0000000, inside 'S'"},
        {"axes not orthogonal", [](Project& p) {
             p.elements[0].geometry = BlockModel{Orient3{.w = {0, 1, 0}}, Grid3Regular{}, std::nullopt};
         }, "Error: 'Orient3' vectors are not orthogonal: [0, 1, 0] [0, 1, 0], inside 'S'"},
        {"zero grid size", [](Project& p) { p.elements[0].geometry = BlockModel{Orient3{}, Grid3Regular{{1, 0, 1}, {1, 1, 1}}, std::nullopt}; },
         "Error: 'Grid3::Regular::size' must be greater than zero, inside 'S'"},
        {"duplicate names", [](Project& p) { p.elements.push_back(p.elements[0]); },
         "Warning: 'Project::elements[..]::name' contains duplicate of \"S\", inside 'P'"},
    };
    const Problems clean = validate_project(base(), exists);
    EXPECT_TRUE(clean.empty()) << clean.text();
    EXPECT_EQ(clean.text(), "OMF validation passed");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p = base();
        c.damage(p);
        const Problems problems = validate_project(p, exists);
        ASSERT_EQ(problems.items.size(), 1u) << problems.text();
        EXPECT_EQ(problems.items[0].text(), c.text);
    }
    Project warned = base();
    warned.elements.push_back(warned.elements[0]);
    EXPECT_EQ(validate_project(warned, exists).text(),
              "OMF validation passed with warnings:\n  Warning: 'Project::elements[..]::name' contains duplicate of \"S\", inside 'P'");
    Project many = base();
    for (int i = 0; i < 5; ++i) many.elements.push_back({.name = "E", .geometry = PointSet{{NAN, 0, 0}, {"1.parquet", 1}}});
    const Problems limited = validate_project(many, exists, 2);
    EXPECT_EQ(limited.items.size(), 2u);
    EXPECT_TRUE(limited.text().ends_with("\n  4 more errors")) << limited.text();
}

}  // namespace
}  // namespace vantric::platform::omf
