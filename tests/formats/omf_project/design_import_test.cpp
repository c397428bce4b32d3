// Design layers and objects read from their `vantric:` records, rebuilt from native geometry when a record is
// missing or unreadable, and LineSets of other applications read as layers of polylines.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "archive_builder.h"
#include "formats/omf_project/omf_project_reader.h"

namespace vantric::formats::omf_project {
namespace {

using model::LayerId;
using model::ObjectColor;
using model::ObjectId;
using testing::ArchiveBuilder;
using testing::element;
using testing::project_of;

// The kind is stored as JSON text, so the quotes belong to the value. The kind parameter exists
// because "design_database" is read as a design store just as "designs" is.
omf::Element designs(std::vector<omf::Element> layers, std::string kind = "designs") {
    return element("Designs", omf::Composite{std::move(layers)}, {{"vantric:kind", "\"" + kind + "\""}});
}

// An empty record leaves the `vantric:layer` key out altogether instead of storing an empty text,
// so the layer has to be built from its element alone.
omf::Element layer_element(std::string name, std::vector<omf::Element> objects, std::string record = {}) {
    omf::Metadata metadata{{"vantric:kind", "\"design_layer\""}};
    if (!record.empty()) metadata["vantric:layer"] = record;
    return element(std::move(name), omf::Composite{std::move(objects)}, std::move(metadata));
}

// The tests give a point another position and colour here than in its record, so the result shows
// which of the two was used. The red bytes 255, 0, 0, 255 come back as the fixed colour 1, 0, 0, 1
// when the native geometry wins.
omf::Element point_element(ArchiveBuilder& archive, std::string name, omf::Vec3 pos, omf::Metadata metadata = {}) {
    auto e = element(std::move(name), omf::PointSet{{0, 0, 0}, archive.vertices({pos})}, std::move(metadata));
    e.color = omf::Rgba8{255, 0, 0, 255};
    return e;
}

// The result is handed back unopened, so that a test can check a failed read as well as a good
// one.
Result<OmfProjectImport> read_archive(const testing::Bytes& bytes, std::string_view name = "site.omf") {
    return read_omf_project(name, bytes, {});
}

// Throws on the wrong variant, which ends the test with a message instead of reading through a
// null pointer. The reference points into the object, so the import result must outlive it.
template <typename T>
const T& as(const model::DesignObject& object) {
    const T* value = object.get_if<T>();
    if (!value) throw std::runtime_error("unexpected object variant");
    return *value;
}

TEST(OmfDesignImport, ReadsOwnRecordsInAbsoluteCoordinates) {
    ArchiveBuilder archive;
    // The record disagrees with its surroundings on purpose: layer 99 does not exist and the
    // native position is 0,0,0. The object must land in the layer that holds it, at the record's
    // position.
    auto point = point_element(archive, "P", {0, 0, 0},
                               {{"vantric:object", R"({"Point":{"id":10,"layer":99,"pos":[1,2,3],"color":"ByLayer"}})"},
                                {"vantric:style", R"({"visible":false})"}});
    // One record mixes the accepted spellings: a vertex as a map with its keys in either order, a
    // vertex as an array of position and bulge, and the fill as a map from the variant's name to
    // null.
    auto chord = element("L",
                         omf::LineSet{{0, 0, 0}, archive.vertices({{0, 0, 0}, {10, 0, 0}}), archive.segments({{0, 1}})},
                         {{"vantric:object",
                           R"({"Polyline":{"verts":[{"bulge":0.5,"pos":[0,0,0]},[[10,0,0],0]],"id":11,"layer":3,)"
                           R"("closed":false,"color":{"Fixed":[1,0,0.1,1]},"fill":{"Solid":null},"line_weight":0.1}})"}});
    // A text has a point set as its native geometry. Its colour, {"ByLayer":null}, must mean the
    // same as the plain string "ByLayer" of the point above.
    auto text = point_element(archive, "T", {0, 0, 0},
                              {{"vantric:object", R"({"Text":{"id":12,"layer":3,"pos":[5,5,0],"content":"Ramp",)"
                                                  R"("height":2.5,"rotation":0.5,"color":{"ByLayer":null}}})"}});
    auto pit = layer_element("Pit", {point, chord, text},
                             R"({"id":3,"name":"Pit","color_index":7,"color":[0.5,0.25,1,1],"visible":false,"elevation":100.5})");
    // The array form of a layer record, with an id already taken: it gets the next fresh id.
    auto again = layer_element("Pit (2)", {}, R"([3,"Pit",null,[1,1,1,1],true,-2])");
    auto project = project_of({designs({pit, again}, "design_database")});
    // Record coordinates are relative to this origin. It is added to positions on all three axes,
    // and its z also to layer elevations.
    project.origin = {100, 200, 10};
    project.coordinate_reference_system = "EPSG:28355";
    project.units = "metres";
    auto result = read_archive(archive.finish(project));
    ASSERT_TRUE(result) << result.error().chain();
    // The streamed text is evaluated only when the check fails, so warnings[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(result->warnings.empty()) << result->warnings[0];
    ASSERT_EQ(result->designs.size(), 1u);
    const model::DesignDatabase& store = result->designs[0];
    EXPECT_EQ(store.name, "Designs");
    EXPECT_EQ(store.coordinate_reference_system, "EPSG:28355");
    EXPECT_EQ(store.units, "metres");
    EXPECT_EQ(store.format_version, 2u);

    ASSERT_EQ(store.layers.size(), 2u);
    // The elevation is lifted by the origin's z: 100.5 + 10 = 110.5 here, and -2 + 10 = 8 for the
    // second layer, whose null colour index reads as no index.
    EXPECT_EQ(store.layers[0], (model::Layer{"Pit", LayerId{3}, {0.5f, 0.25f, 1, 1}, 110.5f, 7, false}));
    EXPECT_EQ(store.layers[1], (model::Layer{"Pit", LayerId{4}, {1, 1, 1, 1}, 8.0f, std::nullopt, true}));
    // Id 3 was taken by the first layer, the second got 4, so the counter stands at 5.
    EXPECT_EQ(store.next_layer_id, LayerId{5});

    ASSERT_EQ(store.objects.size(), 3u);
    const auto& p = as<model::DesignPoint>(store.objects[0]);
    EXPECT_EQ(p.id, ObjectId{10});
    EXPECT_EQ(p.layer, LayerId{3});
    // 1 + 100, 2 + 200 and 3 + 10: the record's position moved by the project origin.
    EXPECT_EQ(p.pos, (model::Vec3{101, 202, 13}));
    EXPECT_EQ(p.color, ObjectColor::by_layer());
    const auto& line = as<model::DesignPolyline>(store.objects[1]);
    EXPECT_EQ(line.id, ObjectId{11});
    // Only the positions move with the origin; the bulge of 0.5 stays as recorded.
    EXPECT_EQ(line.verts, (std::vector<model::PolyVertex>{{{100, 200, 10}, 0.5}, {{110, 200, 10}, 0}}));
    EXPECT_EQ(line.color, ObjectColor::fixed(1, 0, 0.1f, 1));
    EXPECT_EQ(line.fill, model::FillStyle::Solid);
    EXPECT_EQ(line.line_weight, 0.1f);
    const auto& label = as<model::DesignText>(store.objects[2]);
    EXPECT_EQ(label.content, "Ramp");
    EXPECT_EQ(label.pos, (model::Vec3{105, 205, 10}));
    EXPECT_EQ(label.height, 2.5);
    EXPECT_EQ(label.rotation, 0.5);
    // The flag comes from the separate style record and is kept in the store's set of hidden ids,
    // not in the object.
    EXPECT_EQ(store.hidden_objects, model::ObjectIdSet{ObjectId{10}});
    // One past the highest object id read, which is 12.
    EXPECT_EQ(store.next_object_id, ObjectId{13});
    // Every change raised the edit sequence once: two layers, three objects and the hidden flag.
    EXPECT_EQ(store.change_counter, 6u);
    // The layers took steps 1 and 2 and the objects 3 to 5. Hiding object 10 was step 6, yet its
    // own sequence stays 3: a change of visibility raises the store's counter without marking the
    // object as changed.
    EXPECT_EQ(store.object_change_sequence.at(ObjectId{10}), 3u);
    EXPECT_EQ(store.object_change_sequence.at(ObjectId{12}), 5u);
}

// Each case breaks one record in one way. The read must still succeed, report the exact reason and
// fall back to the native point.
TEST(OmfDesignImport, UnreadableObjectRecordsAreRebuiltFromGeometry) {
    // The reason is the tail of the warning, after the fixed text about reconstruction.
    struct Case {
        std::string record, reason;
    };
    // A complete and valid set of point fields, so the cases built on it fail through what
    // surrounds or follows it. A record accepted by mistake would show up as position 19, 9, 9
    // instead of 11, 2, 3.
    const std::string point = R"("id":5,"layer":1,"pos":[9,9,9],"color":"ByLayer")";
    // The first cases break the outer form, which must be a map with exactly one known variant as
    // its key. The rest break the fields inside. Reading is strict: unknown fields are refused, as
    // are arrays of the wrong length, and 5.0 does not pass as an integer id.
    const std::vector<Case> cases{
        {R"({"Point":{)" + point + R"(},"Text":{}})", "invalid value: map, expected map with a single key"},
        {R"("Point")", "invalid type: unit variant, expected struct variant"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {R"(7)", "invalid type: integer `7`, expected string or map"},
        {R"({"Line":{)" + point + "}}", "unknown variant `Line`, expected one of `Point`, `Polyline`, `Text`"},
        {R"({"Point":[5,1,[9,9,9],"ByLayer"]})", "invalid type: sequence, expected struct variant"},
        {R"({"Point":{"id":5,"layer":1,"color":"ByLayer"}})", "missing field `pos`"},
        {R"({"Point":{)" + point + R"(,"size":6}})", "unknown field `size`, expected one of `id`, `layer`, `pos`, `color`"},
        {R"({"Point":{"id":5,"layer":1,"pos":[9,null,9],"color":"ByLayer"}})", "invalid type: null, expected f64"},
        {R"({"Point":{"id":5,"layer":1,"pos":[9,9],"color":"ByLayer"}})", "invalid length 2, expected a sequence of 3 f64 values"},
        {R"({"Point":{"id":5,"layer":1,"pos":[9,9,9,9],"color":"ByLayer"}})", "invalid length 4, expected fewer elements in array"},
        {R"({"Point":{"id":-5,"layer":1,"pos":[9,9,9],"color":"ByLayer"}})", "invalid value: integer `-5`, expected u64"},
        {R"({"Point":{"id":5.0,"layer":1,"pos":[9,9,9],"color":"ByLayer"}})", "invalid type: floating point `5.0`, expected u64"},
        {R"({"Point":{"id":5,"layer":1,"pos":[9,9,9],"color":"Fixed"}})", "invalid type: unit variant, expected newtype variant"},
        {R"({"Point":{"id":5,"layer":1,"pos":[9,9,9],"color":{"Fixed":[1,0,0]}}})", "invalid length 3, expected an array of length 4"},
        {R"({"Point":{"id":5,"layer":1,"pos":[9,9,9],"color":{"ByLayer":null,"Fixed":[1,0,0,1]}}})",
         "invalid value: map, expected map with a single key"},
        {R"({"Polyline":{"id":5,"layer":1,"verts":[{"pos":[0,0,0]}],"closed":false,"color":"ByLayer","fill":"Clear","line_weight":1}})",
         "missing field `bulge`"},
        {R"({"Polyline":{"id":5,"layer":1,"verts":[],"closed":false,"color":"ByLayer","fill":"Hatched","line_weight":1}})",
         "unknown variant `Hatched`, expected one of `Clear`, `Crosses`, `Slashes`, `Solid`"},
        {R"({"Polyline":{"id":5,"layer":1,"verts":{},"closed":false,"color":"ByLayer","fill":"Clear","line_weight":1}})",
         "invalid type: map, expected a sequence"},
        {R"({"Text":{"id":5,"layer":1,"pos":[0,0,0],"content":7,"height":1,"rotation":0,"color":"ByLayer"}})",
         "invalid type: integer `7`, expected a string"},
        {R"({"Text":{"id":5,"layer":1,"pos":[0,0,0],"content":"A","height":true,"rotation":0,"color":"ByLayer"}})",
         "invalid type: boolean `true`, expected f64"},
    };
    for (const auto& c : cases) {
        ArchiveBuilder archive;
        // The style asks for a hidden object, but it sits beside an unreadable record. The last
        // check of the loop shows that it is dropped together with that record.
        auto object = point_element(archive, "P", {1, 2, 3},
                                    {{"vantric:object", c.record}, {"vantric:style", R"({"visible":false})"}});
        auto project = project_of({designs({layer_element("Pit", {object})})});
        project.origin = {10, 0, 0};
        auto result = read_archive(archive.finish(project));
        ASSERT_TRUE(result) << result.error().chain();
        // Comparing the whole list also proves that nothing else is reported, such as the layer's
        // lack of a record of its own.
        EXPECT_EQ(result->warnings,
                  std::vector<std::string>{"Design object 'P' has invalid Vantric metadata and was reconstructed from native "
                                           "geometry where possible: " + c.reason})
            << c.record;
        const auto& store = result->designs.at(0);
        ASSERT_EQ(store.objects.size(), 1u) << c.record;
        // The native geometry decides the variant. Even the broken Polyline and Text records come
        // back as a point, since their element is a point set.
        const auto& rebuilt = as<model::DesignPoint>(store.objects[0]);
        // Native position 1, 2, 3 plus the project origin 10, 0, 0.
        EXPECT_EQ(rebuilt.pos, (model::Vec3{11, 2, 3}));
        EXPECT_EQ(rebuilt.color, ObjectColor::fixed(1, 0, 0, 1));
        // Compared with the id the layer really received, so the check does not depend on where
        // fresh ids start.
        EXPECT_EQ(rebuilt.layer, store.layers.at(0).id);
        EXPECT_TRUE(store.hidden_objects.empty());
    }
}

// Each child of the composite takes another route to its layer id, and the expected lists below
// depend on the children being read in this order.
TEST(OmfDesignImport, IdsLayersAndUnusualTrees) {
    ArchiveBuilder archive;
    // The doubled braces are fmt's escape for a single one. The layer written in the record is the
    // caller's choice and may contradict the layer element that holds the object.
    auto object = [&](std::string name, std::uint64_t id, std::uint64_t layer) {
        return point_element(archive, std::move(name), {0, 0, 0},
                             {{"vantric:object", fmt::format(R"({{"Point":{{"id":{},"layer":{},"pos":[0,0,0],"color":"ByLayer"}}}})",
                                                             id, layer)}});
    };
    // Shared end of the two readable layer records; only their ids and names differ.
    const std::string white = R"("color":[1,1,1,1],"visible":true,"elevation":0)";
    std::vector<omf::Element> layers{
        layer_element("A", {object("a", 8, 1)}, R"({"id":1,"name":"A",)" + white + "}"),
        // Id 2^32 lies outside the project range: a fresh id, and its object goes with it. The object's id
        // is taken, so it gets a fresh one too.
        layer_element("B", {object("b", 8, 1)}, R"({"id":4294967296,"name":"B",)" + white + "}"),
        // Elevation null: unreadable, so the layer comes from its element, named by its display name.
        layer_element("C (2)", {}, R"({"id":7,"name":"C","color":[1,1,1,1],"visible":true,"elevation":null})"),
        point_element(archive, "Loose", {5, 5, 5}),
        element("Shell", omf::Surface{{0, 0, 0}, archive.vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), archive.triangles({{0, 1, 2}})}),
    };
    // The element's display name is "C (2)", and the recorded name takes precedence over it when
    // the layer is built from its element.
    layers[2].metadata["vantric:name"] = "\"C\"";
    // Black, to tell the element's colour from the white in the unreadable record.
    layers[2].color = omf::Rgba8{0, 0, 0, 255};
    auto result = read_archive(archive.finish(project_of({designs(layers)})));
    ASSERT_TRUE(result) << result.error().chain();
    // Neither the id outside the range nor the unreadable layer record gives a warning; only
    // geometry that was left out does.
    EXPECT_EQ(result->warnings, std::vector<std::string>{"Skipped unsupported 'Shell' geometry nested inside the Designs composite"});
    const auto& store = result->designs.at(0);
    std::vector<std::pair<std::string, std::uint64_t>> names;
    for (const auto& layer : store.layers) names.emplace_back(layer.name, layer.id.value);
    // C gets 3 and not the 7 of its record, because a record that does not read is dropped as a
    // whole. A loose point gets a layer of its own under its name, and so does the surface,
    // although that layer stays empty.
    EXPECT_EQ(names, (std::vector<std::pair<std::string, std::uint64_t>>{{"A", 1}, {"B", 2}, {"C", 3}, {"Loose", 4}, {"Shell", 5}}));
    EXPECT_EQ(store.layers[2].color, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(store.layers[2].elevation, 0.0f);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> objects;
    for (const auto& o : store.objects) objects.emplace_back(o.id().value, o.layer().value);
    // The first object keeps 8. The second asked for 8 as well, gets 9, and follows its element
    // into layer 2 although its record says 1. The loose point has no record and takes the next
    // id, 10.
    EXPECT_EQ(objects, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{8, 1}, {9, 2}, {10, 4}}));
    EXPECT_EQ(as<model::DesignPoint>(store.objects[2]).pos, (model::Vec3{5, 5, 5}));
}

// A long polyline's record leaves its vertices and bulges to its line set (a missing bulge makes the record
// unreadable, and the object is rebuilt from its geometry); the drawing order across layers comes from the
// objects' styles when every object has one.
TEST(OmfDesignImport, VerticesInGeometryAndDrawingOrder) {
    ArchiveBuilder archive;
    auto& w = archive.writer();
    // The text "LineSet" stands where the vertex array would be and sends the reader to the
    // geometry. All three lines share id 3, so only the first one read can keep it.
    const std::string body = R"("id":3,"layer":0,"verts":"LineSet","closed":false,"color":"ByLayer","fill":"Clear","line_weight":1)";
    auto line = [&](std::string name, std::vector<omf::Vec3> points, std::optional<std::vector<std::optional<double>>> bulges,
                    std::string style) {
        // The set's own origin moves x by 1, on top of the project origin. There is only one
        // segment even for the line with three vertices, so the expected result relies on the
        // vertex list and not on the segments.
        auto e = element(std::move(name), omf::LineSet{{1, 0, 0}, archive.vertices(points), archive.segments({{0, 1}})},
                         {{"vantric:kind", R"("design_polyline")"}, {"vantric:object", "{\"Polyline\":{" + body + "}}"}, {"vantric:style", style}});
        // Leaving the attribute out is different from having an empty entry in it: without the
        // attribute all bulges are 0, while an empty entry makes the record unreadable.
        if (bulges) e.attributes.push_back({.name = "Bulge", .location = omf::Location::Vertices, .data = omf::NumberData{*w.write_numbers(*bulges), {}}});
        return e;
    };
    auto good = line("Long", {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}}, std::vector<std::optional<double>>{0.5, 0, 0}, R"({"visible":true,"order":2})");
    auto plain = line("Plain", {{0, 0, 1}, {3, 0, 1}}, std::nullopt, R"({"visible":true,"order":0})");
    auto short_bulges = line("Short", {{0, 0, 2}, {3, 0, 2}}, std::vector<std::optional<double>>{0.5, std::nullopt}, R"({"visible":true,"order":1})");
    // In tree order this is Long, Short, Plain, while the styles ask for the exact reverse. The
    // two orders cannot be confused in the result.
    auto project = project_of({designs({layer_element("A", {good, short_bulges}), layer_element("B", {plain})})});
    project.origin = {0, 100, 0};
    auto result = read_archive(archive.finish(project));
    ASSERT_TRUE(result) << result.error().chain();
    // The bulge index counts from 0, so this is the second vertex of Short.
    EXPECT_EQ(result->warnings,
              std::vector<std::string>{"Design object 'Short' has invalid Vantric metadata and was reconstructed from native "
                                       "geometry where possible: bulge 1 is missing"});
    const auto& store = result->designs.at(0);
    ASSERT_EQ(store.objects.size(), 3u);
    // The rebuilt object has no order of its own, so the tree's order stands: Long, the rebuilt Short, Plain.
    const auto& long_line = as<model::DesignPolyline>(store.objects[0]);
    // Set origin 1, 0, 0 and project origin 0, 100, 0 both apply: vertex 10, 5, 0 becomes 11, 105,
    // 0.
    EXPECT_EQ(long_line.verts, (std::vector<model::PolyVertex>{{{1, 100, 0}, 0.5}, {{11, 100, 0}, 0}, {{11, 105, 0}, 0}}));
    EXPECT_EQ(long_line.id, ObjectId{3});
    // Plain has no bulge attribute and still reads from its record, without a warning.
    EXPECT_EQ(as<model::DesignPolyline>(store.objects[2]).verts.front().bulge, 0.0);
    EXPECT_EQ(as<model::DesignPolyline>(store.objects[2]).verts.front().pos, (model::Vec3{1, 100, 1}));

    // With an order on every object, the drawing order is restored across layers.
    ArchiveBuilder ordered;
    auto pt = [&](std::string name, int id, int order) {
        return point_element(ordered, std::move(name), {0, 0, 0},
                             {{"vantric:object", fmt::format(R"({{"Point":{{"id":{},"layer":0,"pos":[0,0,0],"color":"ByLayer"}}}})", id)},
                              {"vantric:style", fmt::format(R"({{"visible":true,"order":{}}})", order)}});
    };
    // Orders 2, 0 and 1 for ids 1, 2 and 3 must give 2, 3, 1, which puts the object of layer B
    // between the two of layer A.
    auto reordered = read_archive(ordered.finish(project_of(
        {designs({layer_element("A", {pt("a", 1, 2), pt("b", 2, 0)}), layer_element("B", {pt("c", 3, 1)})})})));
    ASSERT_TRUE(reordered) << reordered.error().chain();
    const auto& objects = reordered->designs.at(0).objects;
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].id(), ObjectId{2});
    EXPECT_EQ(objects[1].id(), ObjectId{3});
    EXPECT_EQ(objects[2].id(), ObjectId{1});
    // Compares addresses: a lookup by id has to follow the new order. One still based on the order
    // of reading would return the first object.
    EXPECT_EQ(model::find_design_object(reordered->designs.at(0), ObjectId{1}), &objects[2]);
}

// What the store cannot hold fails the read under the designs' name, and nothing of it is returned.
TEST(OmfDesignImport, InvalidStoresAndTreesFailTheRead) {
    ArchiveBuilder archive;
    // Takes only the id, so that two points can ask for the same one.
    auto point = [&](std::uint64_t id) {
        return point_element(archive, "p", {0, 0, 0},
                             {{"vantric:object", fmt::format(R"({{"Point":{{"id":{},"layer":0,"pos":[0,0,0],"color":"ByLayer"}}}})", id)}});
    };
    // This record reads without trouble, so the native point does not replace it. The single
    // vertex is refused later, when the finished store is validated.
    auto one_vertex = point_element(archive, "l", {0, 0, 0},
                                    {{"vantric:object", R"({"Polyline":{"id":5,"layer":0,"verts":[[[0,0,0],0]],"closed":false,)"
                                                        R"("color":"ByLayer","fill":"Clear","line_weight":1}})"}});
    // The message is the outermost error and the cause the one beneath it; an empty cause means
    // that the error must have none.
    struct Case {
        std::vector<omf::Element> elements;
        std::string message, cause;
    };
    // The first case fails in validation, which wraps the reason in a message naming the designs.
    // The other two are reported directly, without a cause.
    const std::vector<Case> cases{
        {{designs({layer_element("A", {one_vertex})})}, "validate designs 'Designs'", "object 5: polyline needs at least 2 vertices"},
        // The top id is taken and the counter stands past it: ids never wrap, so no fresh id is left.
        {{designs({layer_element("A", {point(4294967295), point(4294967295)})})},
         "No object id is left in this project: its 32-bit id range is used up", ""},
        {{element("Designs", omf::PointSet{{0, 0, 0}, archive.vertices({{0, 0, 0}})}, {{"vantric:kind", "\"designs\""}})},
         "Vantric designs element 'Designs' is not an OMF composite", ""},
    };
    // The vertices were written once, while the cases were built, and each pass finishes another
    // project over the same builder.
    for (const auto& c : cases) {
        auto result = read_archive(archive.finish_unchecked(project_of(c.elements)));
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error().message(), c.message);
        EXPECT_EQ(result.error().causes(), c.cause.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.cause});
    }
}

}  // namespace
}  // namespace vantric::formats::omf_project
