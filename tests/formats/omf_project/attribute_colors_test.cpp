// Colour maps of imported block-model variables: the attributes' OMF colour maps, the stored colour maps of
// the element's style that override them, and the warning for a colour map that cannot be read.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "archive_builder.h"
#include "formats/omf_project/attribute_colors.h"

namespace vantric::formats::omf_project {
namespace {

namespace bm = model::block_model;
using testing::ArchiveBuilder;
using testing::project_of;

// Three values per column are enough for every test here. Au spans 10 to 20, the range against
// which relative stop positions are resolved, and rock has codes 0 and 1 with one missing value.
// The check is EXPECT because ASSERT cannot be used in a function that returns a value.
bm::BlockModelContent sample_model() {
    std::vector<bm::BlockModelResource> columns;
    columns.push_back({bm::ResourceKind::Numeric, "Au", std::make_shared<const bm::ValueArray>(bm::ValueArray{10, 15, 20}), {}, {}});
    columns.push_back({bm::ResourceKind::Categorical, "rock",
                       std::make_shared<const bm::ValueArray>(bm::ValueArray{0, 1, NAN}),
                       {{0, "ore"}, {1, "waste"}},
                       {{0, bm::Rgba{1, 0, 0, 1}}, {1, bm::Rgba{0, 0, 1, 1}}}});
    auto content = bm::create_in_memory_block_model(3, {0, 0, 0}, {3, 1, 1}, std::move(columns));
    EXPECT_TRUE(content) << content.error().chain();
    return std::move(*content);
}

// The array is only named, with a count equal to the model's three values; this helper writes no
// numbers for it. The tests get their colour maps from the range in the colour map or from the
// model's own column.
omf::Attribute number_attribute(std::string name, std::optional<omf::NumberColormap> colormap) {
    return {.name = std::move(name), .location = omf::Location::Primitives,
            .data = omf::NumberData{{"values.parquet", 3}, std::move(colormap)}};
}

// Writes every gradient and boundary list once, closes the archive and opens it for reading. The
// tests then combine the array handles into attributes in memory, so the attributes themselves are
// never part of the stored project.
class OmfAttributeColors : public ::testing::Test {
protected:
    void SetUp() override {
        auto& w = archive.writer();
        two_colors = *w.write_gradient(std::vector<omf::Rgba8>{{255, 0, 0, 255}, {0, 0, 255, 255}});
        three_colors = *w.write_gradient(std::vector<omf::Rgba8>{{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}});
        no_colors = *w.write_gradient(std::vector<omf::Rgba8>{});
        // The first boundary leaves inclusive at its default and the second sets it, so a mix-up
        // of the flag or of the order shows in the expected map.
        two_bounds = *w.write_boundaries(omf::NumberType::F64, std::vector<omf::Boundary>{{.value = 12}, {.value = 18, .inclusive = true}});
        // Three boundaries separate four intervals, so this list paired with three_colors is a
        // mismatch, used to provoke a warning.
        three_bounds = *w.write_boundaries(omf::NumberType::F64,
                                           std::vector<omf::Boundary>{{.value = 11}, {.value = 12}, {.value = 13}});
        // Every array has to be written before this call, which produces the bytes that the reader
        // opens.
        bytes = archive.finish(project_of({}));
        auto opened = omf::Reader::open(bytes);
        ASSERT_TRUE(opened) << opened.error().chain();
        reader = std::make_unique<omf::Reader>(std::move(*opened));
    }

    std::map<std::string, bm::ColorTransferFunction> colors(const std::vector<omf::Attribute>& attributes,
                                                             std::optional<Json> style = std::nullopt,
                                                             std::optional<std::string_view> active = std::nullopt) {
        // Cleared on each call, so a test that calls this several times can count the warnings of
        // the latest call alone.
        warnings.clear();
        return import_omf_attribute_colors(*reader, attributes, model, bm::RenderableBlocks::all(3), style, active,
                                           warnings);
    }

    ArchiveBuilder archive;
    omf::Array two_colors, three_colors, no_colors, two_bounds, three_bounds;
    testing::Bytes bytes;
    std::unique_ptr<omf::Reader> reader;
    bm::BlockModelContent model = sample_model();
    std::vector<std::string> warnings;  // of the last call
};

// Gradient bytes arrive as fractions of 255, so {255, 0, 0, 255} compares equal to this colour
// exactly.
const bm::Rgba red{1, 0, 0, 1};
const bm::Rgba blue{0, 0, 1, 1};

TEST_F(OmfAttributeColors, OmfColorMapsOfNumberAndCategoryAttributes) {
    auto continuous = [&](omf::NumberRange range) {
        return omf::NumberColormap{omf::ContinuousColormap{range, two_colors}};
    };
    struct Case {
        const char* what;
        omf::NumberRange range;
        double min, max;
    };
    const std::vector<Case> cases{
        {"float", {.kind = omf::NumberRange::Kind::Float, .min_float = 0, .max_float = 30}, 0, 30},
        {"integer", {.kind = omf::NumberRange::Kind::Integer, .min_int = -5, .max_int = 40}, -5, 40},
        {"date", {.kind = omf::NumberRange::Kind::Date, .min_int = 18262, .max_int = 18263}, 18262, 18263},
        // Date-times count whole seconds: 1.9 s is 1.
        {"date-time", {.kind = omf::NumberRange::Kind::DateTime, .min_int = 0, .max_int = 1'900'000}, 0, 1},
    };
    for (const auto& c : cases) {
        auto maps = colors({number_attribute("Au", continuous(c.range))});
        EXPECT_TRUE(warnings.empty()) << c.what;
        ASSERT_EQ(maps.size(), 1u) << c.what;
        // The limits come from the attribute's own range and not from the values: Au runs from 10
        // to 20, yet the float case keeps 0 to 30. Days stay plain day numbers.
        EXPECT_EQ(maps.at("Au"), bm::ColorTransferFunction(bm::ContinuousColorMap{{red, blue}, c.min, c.max})) << c.what;
    }

    // Discrete maps keep their boundaries in order, numbered from 1; category gradients colour the codes from
    // the variable; names match byte for byte only.
    auto maps = colors({
        number_attribute("Au", omf::DiscreteColormap{two_bounds, three_colors}),
        {.name = "rock", .location = omf::Location::Primitives,
         .data = omf::CategoryData{.values = {"i", 3}, .names = {"n", 2}, .gradient = two_colors}},
        number_attribute("au", continuous({.max_float = 1})),
    });
    // Three attributes go in but two maps come out: "au" differs from "Au" in case, matches no
    // variable, and is dropped instead of replacing the earlier entry.
    ASSERT_EQ(maps.size(), 2u);
    // Two boundaries take three colours: black below 12, red between 12 and 18, blue above 18.
    EXPECT_EQ(maps.at("Au"), bm::ColorTransferFunction(bm::DiscreteColorMap{
                                 {{1, 12, false}, {2, 18, true}}, {{0, 0, 0, 1}, red, blue}}));
    // Gradient positions follow the variable's codes in order, so code 0 takes the first colour
    // and code 1 the second.
    EXPECT_EQ(maps.at("rock"), bm::ColorTransferFunction(bm::CategoryColorMap{{{0, red}, {1, blue}}}));

    // A category attribute without a gradient gives no colour map.
    EXPECT_TRUE(colors({{.name = "rock", .location = omf::Location::Primitives,
                          .data = omf::CategoryData{.values = {"i", 3}, .names = {"n", 2}}}})
                    .empty());
}

TEST_F(OmfAttributeColors, UnreadableOmfColorMapsAreWarnedAboutAndLeaveTheEarlierEntry) {
    struct Case {
        omf::NumberColormap colormap;
        const char* cause;
    };
    // The first two cases fail on arrays that can be read but do not fit together, and their full
    // text is known. The last names an absent member; its cause is worded by the reader, so a null
    // cause limits the check to the prefix.
    const std::vector<Case> cases{
        {omf::DiscreteColormap{three_bounds, three_colors}, "discrete colormap has 3 colours for 3 boundaries"},
        {omf::ContinuousColormap{{.max_float = 1}, no_colors}, "continuous colormap has no colours"},
        {omf::DiscreteColormap{{"missing.parquet", 2}, three_colors}, nullptr},
    };
    const auto good = number_attribute("Au", omf::ContinuousColormap{{.min_float = 0, .max_float = 30}, two_colors});
    for (const auto& c : cases) {
        auto failing = number_attribute("Au", c.colormap);
        EXPECT_TRUE(colors({failing}).empty());
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings[0].starts_with("Ignoring the colour map on OMF attribute 'Au': ")) << warnings[0];
        if (c.cause) {
            EXPECT_EQ(warnings[0], fmt::format("Ignoring the colour map on OMF attribute 'Au': {}", c.cause));
        }
        // Of two attributes of one name the later wins when it reads, and the earlier stays when it does not.
        auto kept = colors({good, failing});
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_EQ(kept.at("Au"), bm::ColorTransferFunction(bm::ContinuousColorMap{{red, blue}, 0, 30}));
        auto replaced = colors({failing, good});
        EXPECT_EQ(replaced.at("Au"), bm::ColorTransferFunction(bm::ContinuousColorMap{{red, blue}, 0, 30}));
    }
}

TEST_F(OmfAttributeColors, StoredColorMapsOverrideTheAttributes) {
    const std::vector<omf::Attribute> attributes{
        number_attribute("Au", omf::ContinuousColormap{{.min_float = 0, .max_float = 30}, two_colors})};
    // Both stored forms appear here. The object form names its fields; the array form lists id,
    // value, t and colour by position and then the shape. Neither stop has a value, so its place
    // is worked out from t.
    const auto style = Json::parse(R"({"color_transfers": {
        "Au": {"stops": [{"t": 0.5, "color": [0, 1, 0, 1]}]},
        "nothing": [[[0, null, 0.5, [1, 1, 1, 1]]], "Discrete"]}})");
    auto maps = colors(attributes, style, "Au");
    // Unlike an attribute's colour map, a stored map is kept even when its name matches no
    // variable, so "nothing" is present.
    ASSERT_EQ(maps.size(), 2u);
    // t 0.5 lies at 15 of Au's range 10..20, and at 0.5 of the range 0..1 for a name without a variable.
    EXPECT_EQ(maps.at("Au"), bm::ColorTransferFunction(bm::DiscreteColorMap{{{1, 15, false}}, {bm::kTransparent, {0, 1, 0, 1}}}));
    EXPECT_EQ(maps.at("nothing"), bm::ColorTransferFunction(bm::DiscreteColorMap{{{1, 0.5, false}}, {bm::kTransparent, {1, 1, 1, 1}}}));

    // One unreadable entry drops the whole object, and the single stored map applies to the active variable.
    const auto fallback = Json::parse(R"({"color_transfers": {"Au": {"stops": [{"value": 1}]}},
        "color_transfer": {"stops": [{"value": 12, "color": [0, 1, 0, 1]}]}})");
    // The Au entry has a stop without a colour, so color_transfers is given up as a whole and
    // color_transfer is used. Its stop at 12 replaces the attribute's continuous map because "Au"
    // is passed as the active variable.
    auto single = colors(attributes, fallback, "Au");
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single.at("Au"), bm::ColorTransferFunction(bm::DiscreteColorMap{{{1, 12, false}}, {bm::kTransparent, {0, 1, 0, 1}}}));
    // Without an active variable, or when unreadable, the single map changes nothing.
    EXPECT_EQ(colors(attributes, fallback).at("Au"), bm::ColorTransferFunction(bm::ContinuousColorMap{{red, blue}, 0, 30}));
    EXPECT_EQ(colors(attributes, Json::parse(R"({"color_transfer": {"stops": 3}})"), "Au").at("Au"),
              bm::ColorTransferFunction(bm::ContinuousColorMap{{red, blue}, 0, 30}));
}

TEST_F(OmfAttributeColors, StoredColorMapsResolve) {
    // Runs the first of two stages, from JSON to a stored map. Resolving that map against an
    // optional value range is a separate call, so each case below can choose its own range.
    auto stored = [](std::string_view json) {
        auto read = read_stored_color_transfer_json(Json::parse(json));
        EXPECT_TRUE(read) << json << ": " << read.error().chain();
        return *read;
    };
    // Discrete: boundary ids from the stops, 0 meaning the position; a transparent colour below the first.
    auto discrete = resolve_stored_color_transfer(
        stored(R"({"stops": [{"value": 1, "color": [1, 0, 0, 1]}, {"id": 0, "value": 2, "color": [0, 1, 0, 1]},
                             {"id": 7, "value": 3, "color": [0, 0, 1, 1]}]})"),
        std::nullopt);
    // The first stop has no id and becomes 1, the second has id 0 and becomes 2, and the third
    // keeps 7. Three stops need four colours, and the extra one is the transparent colour in
    // front.
    EXPECT_EQ(discrete, bm::ColorTransferFunction(bm::DiscreteColorMap{
                            {{1, 1, false}, {2, 2, false}, {7, 3, false}}, {bm::kTransparent, red, {0, 1, 0, 1}, blue}}));

    // Continuous: one stop gives two equal colours, 40 stops give 32, sampled evenly and blended.
    auto one = std::get<bm::ContinuousColorMap>(resolve_stored_color_transfer(
        stored(R"({"shape": "Continuous", "stops": [{"value": 5, "color": [1, 0, 0, 1]}]})"), bm::ValueRange{0, 10}));
    EXPECT_EQ(one.colors, (std::vector<bm::Rgba>{red, red}));
    std::string many = R"({"shape": "Continuous", "stops": [)";
    // Red rises evenly from 0 at stop 0 to 1 at stop 39, so a sample's red equals its relative
    // position and can be predicted.
    for (int i = 0; i < 40; ++i) many += fmt::format("{}{{\"value\": {}, \"color\": [{}, 0, 0, 1]}}", i ? "," : "", i, i / 39.0);
    auto forty = std::get<bm::ContinuousColorMap>(resolve_stored_color_transfer(stored(many + "]}"), std::nullopt));
    ASSERT_EQ(forty.colors.size(), 32u);
    // No range was passed, so the limits are the values of the first and last stops.
    EXPECT_EQ(forty.min, 0);
    EXPECT_EQ(forty.max, 39);
    EXPECT_FLOAT_EQ(forty.colors[0][0], 0.0f);
    // Sample 16 of 32 lies at 16 * 39 / 31, about 20.13, between stops 20 and 21. Blending gives
    // 16/31, about 0.5161; taking the nearest stop would give 20/39, about 0.5128, well outside
    // the tolerance.
    EXPECT_NEAR(forty.colors[16][0], 16.0 / 31.0, 1e-6);
    EXPECT_FLOAT_EQ(forty.colors[31][0], 1.0f);

    // No stop: the default map of the range.
    EXPECT_EQ(resolve_stored_color_transfer(stored(R"({"stops": []})"), bm::ValueRange{2, 8}),
              bm::ColorTransferFunction(bm::default_color_transfer_function(2, 8)));

    struct Bad {
        const char* json;
        const char* message;
    };
    // Two cases pin the message for a missing field. Those with a null message need only fail: a
    // colour of three components, a negative id, an unknown shape, and a string where an object
    // belongs.
    const std::vector<Bad> bad{
        {R"({"shape": "Discrete"})", "missing field `stops`"},
        {R"({"stops": [{"value": 1}]})", "missing field `color`"},
        {R"({"stops": [{"color": [1, 0, 0]}]})", nullptr},
        {R"({"stops": [{"id": -1, "color": [1, 0, 0, 1]}]})", nullptr},
        {R"({"stops": [], "shape": "Smooth"})", nullptr},
        {R"("stops")", nullptr},
    };
    for (const auto& b : bad) {
        auto read = read_stored_color_transfer_json(Json::parse(b.json));
        ASSERT_FALSE(read) << b.json;
        if (b.message) {
            EXPECT_EQ(read.error().message(), b.message) << b.json;
        }
    }
}

}  // namespace
}  // namespace vantric::formats::omf_project
