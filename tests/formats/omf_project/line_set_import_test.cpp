// LineSets of other applications become layers of polylines; how index pairs turn into polylines; the
// record readers on their own.
#include <gtest/gtest.h>

#include "archive_builder.h"
#include "formats/omf_project/omf_project_reader.h"

namespace vantric::formats::omf_project {
namespace {

using testing::ArchiveBuilder;
using testing::element;
using testing::project_of;

TEST(OmfLineSetImport, PairsBecomePolylines) {
    const std::vector<omf::Vec3> three{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    const std::vector<omf::Vec3> four{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    struct Case {
        std::vector<omf::Vec3> vertices;
        std::vector<std::array<std::uint32_t, 2>> pairs;
        std::vector<std::pair<std::size_t, bool>> candidates;  // vertex count and closed flag of each
    };
    const std::vector<Case> cases{
        {three, {{0, 1}, {1, 2}}, {{3, false}}},
        {three, {{0, 1}, {1, 2}, {2, 0}}, {{3, true}}},
        {three, {{1, 2}, {0, 1}}, {{2, false}, {2, false}}},
        {four, {{0, 1}, {2, 3}}, {{2, false}, {2, false}}},
        {{{0, 0, 0}, {1, 0, 0}}, {{0, 1}, {1, 0}}, {{2, true}}},
        {three, {{0, 1}, {1, 7}}, {{2, false}}},
        {three, {}, {}},
    };
    for (const auto& c : cases) {
        auto candidates = line_set_to_polyline(c.vertices, c.pairs);
        std::vector<std::pair<std::size_t, bool>> shape;
        for (const auto& candidate : candidates) shape.emplace_back(candidate.vertices.size(), candidate.closed);
        EXPECT_EQ(shape, c.candidates) << c.pairs.size() << " pairs";
    }
    auto split = line_set_to_polyline(three, {{1, 2}, {0, 1}});
    EXPECT_EQ(split[0].vertices, (std::vector<omf::Vec3>{{1, 0, 0}, {1, 1, 0}}));
}

TEST(OmfLineSetImport, ForeignLineSetsFormOneDesignEntry) {
    ArchiveBuilder archive;
    auto outline = element("Outline", omf::LineSet{{1, 1, 1}, archive.vertices({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}),
                                                   archive.segments({{0, 1}, {1, 2}, {2, 0}})});
    outline.color = omf::Rgba8{255, 255, 255, 128};
    auto empty = element("Nothing", omf::LineSet{{0, 0, 0}, archive.vertices({{0, 0, 0}}), archive.segments({})});
    auto nested = element("Group", omf::Composite{{element("Crest", omf::LineSet{{0, 0, 0}, archive.vertices({{0, 0, 0}, {1, 0, 0}}),
                                                                                   archive.segments({{0, 1}})},
                                                           {{"vantric:name", "\"Crest line\""}})}});
    auto project = project_of({outline, empty, nested});
    project.origin = {100, 0, 0};
    project.units = "m";
    auto result = read_omf_project("pit.omf", archive.finish(project), {});
    ASSERT_TRUE(result) << result.error().chain();
    ASSERT_EQ(result->designs.size(), 1u);
    const auto& store = result->designs[0];
    EXPECT_EQ(store.name, "pit");
    EXPECT_EQ(store.units, "m");
    std::vector<std::string> layers;
    for (const auto& layer : store.layers) layers.push_back(layer.name);
    EXPECT_EQ(layers, (std::vector<std::string>{"Outline", "Nothing", "Crest line"}));
    EXPECT_EQ(store.layers[0].color, (std::array<float, 4>{1, 1, 1, 128.0f / 255.0f}));
    ASSERT_EQ(store.objects.size(), 2u);
    const auto& ring = *store.objects[0].get_if<model::DesignPolyline>();
    EXPECT_TRUE(ring.closed);
    EXPECT_EQ(ring.color, model::ObjectColor::by_layer());
    EXPECT_EQ(ring.line_weight, 1.0f);
    EXPECT_EQ(ring.verts[2], (model::PolyVertex{{111, 11, 1}, 0}));
    EXPECT_EQ(store.objects[1].layer(), store.layers[2].id);

    // Files without LineSets have no such entry.
    ArchiveBuilder none;
    auto plain = read_omf_project("pit.omf", none.finish(project_of({})), {});
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->designs.empty());
}

// Lines a design object cannot hold are left out with a warning, and the rest of the file still opens.
TEST(OmfLineSetImport, LinesDesignsCannotHoldAreSkippedWithAWarning) {
    ArchiveBuilder archive;
    auto two = archive.vertices({{0, 0, 0}, {1, 0, 0}});
    // A closed polyline of two straight segments is no valid design object; neither is a non-finite vertex.
    auto loop = element("Back and forth", omf::LineSet{{0, 0, 0}, two, archive.segments({{0, 1}, {1, 0}})});
    auto not_finite = element("Not finite", omf::LineSet{{0, 0, 0}, archive.vertices({{0, 0, 0}, {NAN, 0, 0}}),
                                                         archive.segments({{0, 1}})});
    auto good = element("Good", omf::LineSet{{0, 0, 0}, two, archive.segments({{0, 1}})});
    auto result = read_omf_project("pit.omf", archive.finish(project_of({loop, not_finite, good})), {});
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_EQ(result->warnings,
              (std::vector<std::string>{
                  "Skipped a polyline of OMF element 'Back and forth' that Vantric cannot keep: closed polyline needs at "
                  "least 3 vertices unless it contains an arc",
                  "Skipped a polyline of OMF element 'Not finite' that Vantric cannot keep: polyline contains a "
                  "non-finite vertex"}));
    ASSERT_EQ(result->designs.size(), 1u);
    const auto& store = result->designs[0];
    EXPECT_EQ(store.layers.size(), 3u);  // every line set keeps its layer
    ASSERT_EQ(store.objects.size(), 1u);
    EXPECT_EQ(store.objects[0].layer(), store.layers[2].id);
    EXPECT_TRUE(model::validate_design_database(store));
}

TEST(OmfLineSetImport, UnusableLineSetsFailTheRead) {
    ArchiveBuilder archive;
    auto two = archive.vertices({{0, 0, 0}, {1, 0, 0}});
    auto lying = element("Lying count", omf::LineSet{{0, 0, 0}, {two.filename, 3}, archive.segments({{0, 1}})});
    auto far = archive.segments({{0, 5}});
    struct Case {
        omf::Element element;
        std::string chain;  // the whole error: context, then causes
    };
    const std::vector<Case> cases{
        {element("Too far", omf::LineSet{{0, 0, 0}, two, far}),
         fmt::format("array '{}': index value 5 exceeds the maximum index 1", far.filename)},
        {element("Huge", omf::LineSet{{0, 0, 0}, {two.filename, 200000001}, archive.segments({{0, 1}})}),
         "OMF vertices count 200000001 exceeds Vantric's import limit of 200000000"},
    };
    for (const auto& c : cases) {
        auto result = read_omf_project("pit.omf", archive.finish_unchecked(project_of({c.element})), {});
        ASSERT_FALSE(result) << c.element.name;
        EXPECT_EQ(result.error().chain(), c.chain) << c.element.name;
    }
    // A vertex array whose index entry claims more rows than its file holds.
    auto result = read_omf_project("pit.omf", archive.finish_unchecked(project_of({lying})), {});
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().chain().find(two.filename), std::string::npos) << result.error().chain();
}

TEST(OmfLineSetImport, RecordReaders) {
    // A key given twice keeps its last value, at any depth.
    auto text = read_design_object_json("Text", R"({"id":1,"layer":2,"pos":[0,0,0],"content":"A","height":1,"rotation":0,"color":"ByLayer","id":3})");
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(text->id(), model::ObjectId{3});
    auto nested = read_design_object_json("Polyline", R"({"id":1,"layer":2,"verts":[{"pos":[0,0,0],"bulge":0,"bulge":1}],)"
                                                      R"("closed":false,"color":"ByLayer","fill":"Clear","line_weight":1})");
    ASSERT_TRUE(nested) << nested.error().message();
    EXPECT_EQ(nested->get_if<model::DesignPolyline>()->verts.at(0).bulge, 1.0);
    EXPECT_FALSE(read_design_object_json("Point", "[1,2"));

    struct LayerCase {
        std::string json;
        bool reads;
    };
    for (const auto& c : std::vector<LayerCase>{
             {R"({"id":1,"name":"A","color":[1,1,1,1],"visible":true,"elevation":2})", true},
             {R"({"id":1,"name":"A","color_index":255,"color":[1,1,1,1],"visible":true,"elevation":2})", true},
             {R"([1,"A",null,[1,1,1,1],true,2])", true},
             {R"([1,"A",[1,1,1,1],true,2])", false},
             {R"({"id":1,"name":"A","color_index":256,"color":[1,1,1,1],"visible":true,"elevation":2})", false},
             {R"({"id":1,"name":"A","color_index":-1,"color":[1,1,1,1],"visible":true,"elevation":2})", false},
             {R"({"id":1,"name":"A","color":[1,1,1],"visible":true,"elevation":2})", false},
             {R"({"id":1,"name":"A","color":[1,1,1,1],"visible":1,"elevation":2})", false},
             {R"({"id":1,"name":"A","color":[1,1,1,1],"visible":true})", false},
             {R"({"id":1,"name":"A","color":[1,1,1,1],"visible":true,"elevation":2,"locked":false})", false},
             {R"({"id":1,"name":"A","color":[1,1,1,1],"visible":true,"elevation":2,"id":1})", true},
             {R"({"id":1,"name":"A","color":[1,1,1,1],"visible":true,"elevation":null})", false},
             {R"([1,"A",null,[1,1,1,1],true,2,0])", false},
         }) {
        EXPECT_EQ(read_design_layer_json(c.json).has_value(), c.reads) << c.json;
    }
    auto layer = read_design_layer_json(R"([9,"Toe",12,[0.1,0.2,0.3,1],false,1e40])");
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->color_index, std::optional<std::uint8_t>(12));
    EXPECT_EQ(layer->color[0], 0.1f);
    EXPECT_TRUE(std::isinf(layer->elevation));  // narrowed to single precision; the store validation refuses it

    model::DesignDatabase store;
    model::Layer top{.name = "Top", .id = model::LayerId{~std::uint64_t{0}}};
    add_layer_if_absent(store, top);
    add_layer_if_absent(store, top);
    EXPECT_EQ(store.layers.size(), 1u);
    EXPECT_EQ(store.change_counter, 2u);
    EXPECT_EQ(store.next_layer_id, top.id);
}

}  // namespace
}  // namespace vantric::formats::omf_project
