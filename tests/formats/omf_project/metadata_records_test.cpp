// The decoders of the program's JSON records: both record forms, the value kinds, and the exact messages
// that name the first problem.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "formats/omf_project/metadata_records.h"

namespace vantric::formats::omf_project {
namespace {

namespace dh = model::drill_hole;

// Decodes the JSON text with one decoder and gives its error message, or "" when it decoded.
using Decoder = std::function<std::string(const Json&)>;

template <typename F>
Decoder decoder(F f) {
    return [f](const Json& v) -> std::string {
        auto result = f(v);
        return result ? std::string() : result.error().message();
    };
}

struct Case {
    const char* name;
    Decoder decode;
    const char* json;
    const char* error;  // "" when the value decodes
};

TEST(OmfMetadataRecords, FormsKindsAndMessages) {
    const auto layer = decoder(read_layer_record);
    const auto station = decoder([](const Json& v) { return read_trace_stations_json(Json::array({v})); });
    const auto hole = decoder(read_drill_hole_record);
    const auto vec3 = decoder(read_vec3_json);
    const auto rgb = decoder(read_rgb_json);
    const auto stops = decoder(read_drill_color_stops_json);
    const auto stored = decoder(read_stored_color_transfer_record);
    const auto stored_stops = decoder(read_stored_color_stops_json);
    const auto preset = decoder(read_drill_color_preset_json);
    const auto color = decoder(read_object_color_json);
    const auto values = decoder(read_interval_values_json);
    const auto ranges = decoder(read_render_ranges_json);
    const auto trace = decoder(read_trace_stations_json);
    const auto index = decoder(read_layer_field_json);
    const auto point = decoder([](const Json& v) { return read_design_object_body("Point", v); });
    const auto vertex = decoder([](const Json& v) {
        return read_design_object_body(
            "Polyline", Json{{"id", 1}, {"layer", 1}, {"verts", Json::array({v, v})}, {"closed", false},
                             {"color", "ByLayer"}, {"fill", "Clear"}, {"line_weight", 1}});
    });
    const auto slice = decoder(read_block_model_slice_record);
    const auto state = decoder(read_drill_color_state_record);
    const std::string full_layer = R"("id":1,"name":"A","color":[1,1,1,1],"visible":true,"elevation":2)";

    const std::vector<Case> cases{
        {"station as object", station, R"({"depth":10,"position":[1,2,3]})", ""},
        {"station as pair", station, R"([10,[1,2,3]])", ""},
        {"station skips other keys", station, R"({"depth":10,"position":[1,2,3],"note":1})", ""},
        {"layer with extra key", layer, R"({"id":1,"name":"A","color":[1,1,1,1],"visible":true,"elevation":2,"x":0})",
         "unknown field `x`, expected one of `id`, `name`, `color_index`, `color`, `visible`, `elevation`"},
        {"layer without colour index", layer, R"({"id":1,"name":"A","color":[1,1,1,1],"visible":true,"elevation":2})", ""},
        {"colour index 300", index, "300", "invalid value: integer `300`, expected u8"},
        {"colour index -1", index, "-1", "invalid value: integer `-1`, expected u8"},
        {"colour index 1.0", index, "1.0", "invalid type: floating point `1.0`, expected u8"},
        {"elevation null", layer, R"({"id":1,"name":"A","color":[1,1,1,1],"visible":true,"elevation":null})",
         "invalid type: null, expected f32"},
        {"layer of five", layer, R"([1,"A",null,[1,1,1,1],true])", "invalid length 5, expected struct Layer with 6 elements"},
        {"layer of seven", layer, R"([1,"A",null,[1,1,1,1],true,2,3])", "invalid length 7, expected fewer elements in array"},
        {"layer as text", layer, R"("A")", "invalid type: string \"A\", expected struct Layer"},
        {"layer without name", layer, R"({"id":1,"color":[1,1,1,1],"visible":true,"elevation":2})", "missing field `name`"},
        {"id 5.0", layer, R"({"id":5.0,"name":"A","color":[1,1,1,1],"visible":true,"elevation":2})",
         "invalid type: floating point `5.0`, expected u64"},
        {"id -1", layer, R"({"id":-1,"name":"A","color":[1,1,1,1],"visible":true,"elevation":2})",
         "invalid value: integer `-1`, expected u64"},
        {"collar of two", vec3, "[1,2]", "invalid length 2, expected a sequence of 3 f64 values"},
        {"collar of four", vec3, "[1,2,3,4]", "invalid length 4, expected fewer elements in array"},
        {"collar with text", vec3, R"([1,"2",3])", "invalid type: string \"2\", expected f64"},
        {"collar as object", vec3, R"({"x":1})", "invalid type: map, expected a sequence of 3 f64 values"},
        {"rgb of four", rgb, "[1,0,0,1]", "invalid length 4, expected fewer elements in array"},
        {"rgb with null", rgb, "[1,null,0]", "invalid type: null, expected f32"},
        {"stop without t", stops, R"([{"color":[1,0,0]}])", "missing field `t`"},
        {"stored stop of colour only", stored_stops, R"([{"color":[1,0,0,1]}])", ""},
        {"stored stop of nothing", stored_stops, R"([[]])", "invalid length 1, expected struct StoredColorStop with 4 elements"},
        {"stored map of stops only", stored, R"({"stops":[]})", ""},
        {"stored map as one array", stored, R"([[]])", ""},
        {"stored map as empty array", stored, "[]", "invalid length 0, expected struct StoredColorTransferFunction with 2 elements"},
        {"stored shape unknown", stored, R"({"stops":[],"shape":"Smooth"})",
         "unknown variant `Smooth`, expected `Discrete` or `Continuous`"},
        {"preset Heat", preset, R"("Heat")", ""},
        {"preset Heat object", preset, R"({"Heat":null})", ""},
        {"preset with content", preset, R"({"Heat":1})", "invalid type: integer `1`, expected unit variant"},
        {"preset lower case", preset, R"("heat")",
         "unknown variant `heat`, expected one of `Rainbow`, `Grayscale`, `Heat`, `GreenYellowRed`"},
        {"preset as number", preset, "3", "invalid type: integer `3`, expected string or map"},
        {"point body as array", point, R"([1,1,[0,0,0],"ByLayer"])", "invalid type: sequence, expected struct variant"},
        {"vertex as pair", vertex, R"([[1,2,3],0.5])", ""},
        {"colour ByLayer", color, R"("ByLayer")", ""},
        {"colour Fixed", color, R"({"Fixed":[1,0.5,0,1]})", ""},
        {"colour bare Fixed", color, R"("Fixed")", "invalid type: unit variant, expected newtype variant"},
        {"colour of two keys", color, R"({"ByLayer":null,"Fixed":[1,0.5,0,1]})",
         "invalid value: map, expected map with a single key"},
        {"colour unknown", color, R"("Red")", "unknown variant `Red`, expected `ByLayer` or `Fixed`"},
        {"values of both kinds", values, R"({"au":{"Numeric":1.25},"rock":{"Category":"ox"}})", ""},
        {"values as array", values, "[]", "invalid type: sequence, expected a map"},
        {"value as text", values, R"({"au":"1"})", "unknown variant `1`, expected `Numeric` or `Category`"},
        {"value Category of number", values, R"({"rock":{"Category":1}})", "invalid type: integer `1`, expected a string"},
        {"ranges of two", ranges, "[[0,12.5],[20,30]]", ""},
        {"range of three", ranges, "[[0,12.5,3]]", "invalid length 3, expected fewer elements in array"},
        {"range of one", ranges, "[[0]]", "invalid length 1, expected a tuple of size 2"},
        {"trace as object", trace, R"({"depth":1})", "invalid type: map, expected a sequence"},
        {"empty trace", trace, "[]", ""},
        {"hole without diameter", hole, R"({"dhid":"A","collar":[0,0,0],"trace":[],"render_ranges":[],"intervals":[]})", ""},
        {"hole with null diameter",
         hole, R"({"dhid":"A","collar":[0,0,0],"diameter":null,"trace":[],"render_ranges":[],"intervals":[]})", ""},
        {"hole without ranges", hole, R"({"dhid":"A","collar":[0,0,0],"trace":[],"intervals":[]})",
         "missing field `render_ranges`"},
        {"hole as array", hole, R"(["A",[0,0,0],null,[],[],[]])", ""},
        {"hole with text diameter", hole, R"({"dhid":"A","collar":[0,0,0],"diameter":"1","trace":[],"render_ranges":[],"intervals":[]})",
         "invalid type: string \"1\", expected f64"},
        {"slice as object", slice, R"({"min":[0,0,0],"max":[1,1,1]})", ""},
        {"slice as pair", slice, "[[0,0,0],[1,1,1]]", ""},
        {"slice with null", slice, R"({"min":[0,null,0],"max":[1,1,1]})", "invalid type: null, expected f64"},
        {"slice without max", slice, R"({"min":[0,0,0]})", "missing field `max`"},
        {"state without smooth", state, R"({"preset":"Heat","stops":[],"categories":[]})", "missing field `smooth`"},
        {"state as array", state, R"([null,"Heat",true,[],[]])", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json value = Json::parse(c.json);
        EXPECT_EQ(c.decode(value), c.error) << c.json;
    }
}

TEST(OmfMetadataRecords, DecodedValues) {
    auto layer = read_layer_record(Json::parse(R"([9,"Toe",12,[0.1,0.2,0.3,1],false,0.8])"));
    ASSERT_TRUE(layer) << layer.error().message();
    EXPECT_EQ(layer->id, model::LayerId{9});
    EXPECT_EQ(layer->color_index, std::optional<std::uint8_t>(12));
    EXPECT_EQ(layer->color[0], 0.1f);
    EXPECT_EQ(layer->elevation, 0.8f);
    EXPECT_FALSE(layer->visible);

    auto stored = read_stored_color_transfer_record(
        Json::parse(R"({"stops":[{"color":[1,0,0,1]},[7,2.5,null,[0,0,1,1]]],"shape":{"Continuous":null}})"));
    ASSERT_TRUE(stored) << stored.error().message();
    EXPECT_EQ(stored->shape, model::ColorTransferShape::Continuous);
    ASSERT_EQ(stored->stops.size(), 2u);
    EXPECT_EQ(stored->stops[0].id, 0u);
    EXPECT_FALSE(stored->stops[0].value);
    EXPECT_EQ(stored->stops[1].id, 7u);
    EXPECT_EQ(stored->stops[1].value, std::optional<double>(2.5));
    EXPECT_FALSE(stored->stops[1].t);

    // A key given twice keeps its last value.
    auto twice = read_vec3_json(Json::parse(R"([1,2,3])"));
    ASSERT_TRUE(twice);
    auto last = read_block_model_slice_record(*parse_metadata_json(R"({"min":[0,0,0],"max":[1,1,1],"min":[5,5,5]})"));
    ASSERT_TRUE(last) << last.error().message();
    EXPECT_EQ(last->min, (model::block_model::Xyz{5, 5, 5}));

    auto values = read_interval_values_json(Json::parse(R"({"b":{"Numeric":2},"a":{"Category":""}})"));
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 2u);
    EXPECT_EQ(values->begin()->first, "a");
    EXPECT_EQ(values->at("a"), dh::DrillValue(std::string()));
    EXPECT_EQ(values->at("b"), dh::DrillValue(2.0));
}

}  // namespace
}  // namespace vantric::formats::omf_project
