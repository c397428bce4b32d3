// The project writer's layout: the project record, names, identity keys and colours, the elements of each
// kind with their arrays, progress and failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "formats/omf_project/column_sources.h"
#include "formats/omf_project/element_writers.h"
#include "formats/omf_project/metadata_json.h"
#include "formats/omf_project/metadata_writing.h"
#include "formats/omf_project/project_writer.h"
#include "formats/omf_project/texture_images.h"
#include "platform/omf/reader.h"
#include "sample_project.h"
#include "support/test_support.h"

namespace vantric::formats::omf_project {
namespace {

namespace bm = model::block_model;
namespace dh = model::drill_hole;
namespace omf = platform::omf;
using model::LayerId;
using model::ObjectColor;
using model::ObjectId;

// Marks a missing number in the value arrays below. NaN compares unequal to itself, so the checks
// never look for it in what is read back: they expect an empty optional in an array and null in
// JSON.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A written archive opened again with the OMF reader, for looking at its index and arrays.
struct Written {
    // Shared with the reader, which is opened on this same buffer. The archive therefore stays
    // readable after the file it came from is no longer needed.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::unique_ptr<omf::Reader> reader;
    omf::Project project;
    ProjectWriteReport report;

    // Looks among the top-level elements for the name as written, that is, after duplicates got
    // their suffix; children of composites are not searched. A miss is recorded as a test failure
    // and yields a static empty element, so the caller still holds a valid reference and the test
    // can go on.
    const omf::Element& top(std::string_view name) const {
        for (const auto& e : project.elements)
            if (e.name == name) return e;
        ADD_FAILURE() << "no element " << name;
        static const omf::Element none;
        return none;
    }
    // Metadata values are JSON texts, so a stored string comes back as a JSON string and not as
    // its quoted text. An absent key gives a null Json, which cannot be told from a stored null;
    // tests that care about the difference look in the metadata map themselves.
    Json meta(const omf::Element& e, std::string_view key) const {
        auto it = e.metadata.find(key);
        if (it == e.metadata.end()) return Json();
        return Json::parse(it->second);
    }
    std::vector<omf::Vec3> vertices(const omf::Array& a) const { return *reader->read_vertices(a); }
    std::vector<std::optional<double>> numbers(const omf::Array& a) const { return *reader->read_numbers_f64(a); }
};

// Runs the whole public path: save to a file, load the bytes, open them and read the index. The
// checks are EXPECT and not ASSERT because the ASSERT macros return without a value and so need a
// void function.
Written write(const ProjectWriteSnapshot& snapshot) {
    vantric::testing::TempDir dir;
    Written w;
    auto saved = save_omf_project(dir / "out.omf", snapshot, {});
    EXPECT_TRUE(saved) << saved.error().chain();
    if (saved) w.report = *saved;
    const std::string text = vantric::testing::read_file(dir / "out.omf");
    // Copies the file into memory, so the returned object does not depend on the directory that is
    // local to this function.
    w.bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto reader = omf::Reader::open(w.bytes);
    EXPECT_TRUE(reader) << reader.error().chain();
    w.reader = std::make_unique<omf::Reader>(std::move(*reader));
    auto read = w.reader->read_project();
    EXPECT_TRUE(read) << read.error().chain();
    w.project = read->project;
    return w;
}

// Holds an application name and no data. Saving it as it stands is refused with "There is no open
// Vantric data to export", so each test that expects a file adds at least one part first.
ProjectWriteSnapshot empty_snapshot() {
    ProjectWriteSnapshot s;
    s.application = "Vantric 0.3.0";
    return s;
}

// One triangle whose indices run 0, 2, 1 instead of 0, 1, 2. A writer that sorted or turned the
// corners would show up when the triangles are read back. The id defaults to 1, so several
// triangles made without an id share it.
model::triangulation::LoadedTriangulation triangle(std::string name, std::uint64_t id = 1) {
    model::triangulation::LoadedTriangulation t;
    t.id = model::TriangulationId{id};
    t.name = std::move(name);
    t.mesh = std::make_shared<const model::triangulation::TriangulationMesh>(
        *model::triangulation::build_triangulation_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 1}}));
    return t;
}

// A raster of one pixel, hence four RGBA bytes. The six numbers of the transform are two rows: u =
// m0*x + m1*y + m2 and v = m3*x + m4*y + m5. The default gives u = x and v = y, which can be
// inverted, as the writer needs to place the corners in the world.
model::raster::LoadedRaster raster(std::string name, std::string projection, model::raster::WorldToUv m = {1, 0, 0, 0, 1, 0}) {
    model::raster::LoadedRaster r;
    r.name = std::move(name);
    r.projection = std::move(projection);
    r.image = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3, 4});
    r.source_size = r.preview_size = {1, 1};
    r.world_to_uv = m;
    return r;
}

// The name falls back to a fixed one if it is blank. The coordinate system is taken from the
// project part if that is not blank, else from the rasters if they agree, else it stays empty.
TEST(OmfProjectWriter, ProjectRecordNamesAndSystem) {
    struct Case {
        const char* name;
        std::vector<std::string> projections;
        std::optional<std::string> project_crs;  // with a project part
        const char* project_name;
        const char* written_name;
        const char* crs;
    };
    // Raster systems are compared without surrounding spaces, so "EPSG:2" and " EPSG:2 " agree and
    // give "EPSG:2", while a third raster with "EPSG:3" leaves the field empty instead of letting
    // one of them win. The project name is treated differently: blanks decide whether it counts as
    // empty, but "  Pit  " is written with its spaces.
    const std::vector<Case> cases{
        {"blank name", {}, "EPSG:1", "   ", "Vantric project", "EPSG:1"},
        {"spaces kept", {}, "", "  Pit  ", "  Pit  ", ""},
        {"rasters agree", {"EPSG:2", " EPSG:2 "}, std::nullopt, "", "Vantric project", "EPSG:2"},
        {"rasters disagree", {"EPSG:2", " EPSG:2 ", "EPSG:3"}, std::nullopt, "", "Vantric project", ""},
        {"blank project system falls back", {"EPSG:4"}, "  ", "P", "P", "EPSG:4"},
        {"project system wins", {"EPSG:4"}, "EPSG:5", "P", "P", "EPSG:5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = empty_snapshot();
        s.name = c.project_name;
        // No value means the snapshot has no project part at all, which differs from a part with a
        // blank system: the part still brings its units and its own element.
        if (c.project_crs) s.project = ProjectDesignPart{std::make_shared<const model::DesignDatabase>(), *c.project_crs, "ft"};
        for (const auto& p : c.projections) s.rasters.push_back(raster("R", p));
        auto w = write(s);
        EXPECT_EQ(w.project.name, c.written_name);
        EXPECT_EQ(w.project.coordinate_reference_system, c.crs);
        EXPECT_EQ(w.project.units, c.project_crs ? "ft" : "");
        EXPECT_EQ(w.project.description, "Mining data exported by Vantric");
        EXPECT_EQ(w.project.application, "Vantric 0.3.0");
        EXPECT_EQ(w.project.origin, (omf::Vec3{0, 0, 0}));
        EXPECT_TRUE(w.project.metadata.empty());
        EXPECT_FALSE(w.project.date.empty());
        // One element per raster, plus one for the designs even though the design database has no
        // layers.
        EXPECT_EQ(w.project.elements.size(), c.projections.size() + (c.project_crs ? 1 : 0));
    }
}

// Elements of all kinds are siblings at the top level and share one set of names. The first holder
// keeps its name; later ones get the lowest free number from 2 up.
TEST(OmfProjectWriter, SiblingNamesBecomeDistinct) {
    auto s = empty_snapshot();
    s.project = ProjectDesignPart{std::make_shared<const model::DesignDatabase>(), "", ""};
    // The third triangulation is called what the second one is renamed to. The second "A" takes "A
    // (2)", so the real "A (2)" has to become "A (2) (2)", and the point cloud "A" finds 2 taken
    // and becomes "A (3)". The last triangulation collides with the name of the designs element.
    s.triangulations = {triangle("A"), triangle("A"), triangle("A (2)"), triangle("Designs")};
    model::point_cloud::LoadedPointCloud cloud;
    cloud.name = "A";
    cloud.points = std::make_shared<const std::vector<model::point_cloud::PointXyz>>(1);
    s.point_clouds = {cloud};
    auto w = write(s);
    std::vector<std::pair<std::string, Json>> names;
    // The original name is stored beside the element just where the written one differs, so an
    // unchanged name gives null here.
    for (const auto& e : w.project.elements) names.emplace_back(e.name, w.meta(e, "vantric:name"));
    const std::vector<std::pair<std::string, Json>> expected{
        {"Designs", Json()}, {"A", Json()},        {"A (2)", "A"},       {"A (2) (2)", "A (2)"},
        {"Designs (2)", "Designs"}, {"A (3)", "A"},
    };
    EXPECT_EQ(names, expected);

    // Per level: children of different composites may share a name, children of one may not.
    std::vector<omf::Element> tree(2);
    // Two composites of one name, both with children called x. The first has two of them, so a
    // collision exists on the upper level and on the lower one.
    tree[0].name = tree[1].name = "Pit";
    tree[0].geometry = omf::Composite{{omf::Element{.name = "x"}, omf::Element{.name = "x"}}};
    tree[1].geometry = omf::Composite{{omf::Element{.name = "x"}}};
    // Renames in place and goes down into composites, starting a fresh set of names for each. That
    // is why the x under the second composite keeps its name although the first composite used it
    // too.
    make_element_names_unique(tree);
    EXPECT_EQ(tree[1].name, "Pit (2)");
    EXPECT_EQ(std::get<omf::Composite>(tree[0].geometry).elements[1].name, "x (2)");
    EXPECT_EQ(std::get<omf::Composite>(tree[1].geometry).elements[0].name, "x");
}

// Covers the small conversions the element writers share: the identity keys, linear colours to
// sRGB bytes and floats to JSON.
TEST(OmfProjectWriter, IdentityAndColours) {
    struct Case {
        std::optional<std::string> file, format;
        Json source;
    };
    // With neither a file name nor a format, no source key is written. If one of them is present,
    // the key appears: a missing file name becomes null, a missing format becomes the fallback
    // passed by the caller, here "surface". An empty format counts as present and stays empty.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, Json()},
        {std::nullopt, "las", Json{{"filename", nullptr}, {"format", "las"}}},
        {"pit.dxf", std::nullopt, Json{{"filename", "pit.dxf"}, {"format", "surface"}}},
        {"pit.dxf", "", Json{{"filename", "pit.dxf"}, {"format", ""}}},
    };
    for (const auto& c : cases) {
        omf::Element e;
        write_element_identity(e, 42, c.file, c.format, "surface");
        // The id is stored as a JSON string, so the raw metadata text includes the quotes.
        EXPECT_EQ(e.metadata.at("vantric:id"), "\"42\"");
        auto it = e.metadata.find("vantric:source");
        EXPECT_EQ(it == e.metadata.end() ? Json() : Json::parse(it->second), c.source);
    }
    struct Color {
        std::array<float, 4> linear;
        omf::Rgba8 srgb;
    };
    // Channels are clamped to 0..1 and NaN becomes 0. Colour goes through the sRGB curve but alpha
    // does not: linear 0.5 gives 0.7354 * 255 = 187.5, rounded to 188, while alpha 0.5 gives
    // 127.5, rounded to 128. The value 0.0031308 sits where the curve changes from its straight
    // part to its power part: 12.92 * 0.0031308 * 255 is about 10.3, so 10.
    for (const auto& c : std::vector<Color>{{{1.5f, -0.2f, 0.5f, 0.5f}, {255, 0, 188, 128}},
                                            {{0.0031308f, 1.0f, NAN, 1.5f}, {10, 255, 0, 255}},
                                            {{0, 0, 0, NAN}, {0, 0, 0, 0}}}) {
        EXPECT_EQ(linear_rgba_to_srgb8(c.linear), c.srgb);
    }
    // Every 8-bit colour read back to linear converts to the same bytes again, so colours of a reopened
    // project are written unchanged.
    for (int v = 0; v < 256; ++v) {
        // Red, green and alpha each run through all 256 values, green downwards. Blue takes v / 2
        // and so covers 0 to 127, which keeps the channels different from each other and would
        // reveal a swap.
        const omf::Rgba8 bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2),
                               static_cast<std::uint8_t>(v)};
        EXPECT_EQ(linear_rgba_to_srgb8(srgb8_to_linear(bytes)), bytes) << v;
    }
    // A float is widened to double before it is printed, so 0.1f shows the digits of its exact
    // value instead of 0.1. JSON has no NaN or infinity, so both become null, while a whole number
    // keeps its decimal part.
    EXPECT_EQ(rgba_to_json({0.1f, NAN, 1, INFINITY}).dump(), "[0.10000000149011612,null,1.0,null]");
    EXPECT_EQ(f32_to_json(0.8f).dump(), "0.800000011920929");
}

// Drives the designs writer directly and not through a save, so the element tree can be checked
// before sibling names are made distinct.
TEST(OmfProjectWriter, DesignElements) {
    model::DesignDatabase store;
    // Ids here carry 5 in the upper 32 bits and the number that matters in the lower 32. The
    // records and fallback names must show the lower part alone: layer 1, "Polyline 5". The layers
    // share a name on purpose. The first has no finite elevation and no colour index, and both
    // must come out as null.
    store.layers = {{.name = "Pit", .id = LayerId{(5ull << 32) | 1}, .color = {1, 0, 0, 1}, .elevation = NAN, .visible = false},
                    {.name = "Pit", .id = LayerId{(5ull << 32) | 2}, .color = {0, 1, 0, 1}, .color_index = 3}};
    const LayerId one{(5ull << 32) | 1}, two{(5ull << 32) | 2};
    auto add = [&](model::DesignObject o) { model::upsert_design_object(store, std::move(o)); };
    // A closed outline of four vertices, so the writer has to add the segment from the last vertex
    // back to the first. Its line weight is NaN, which the record must hold as null.
    add(model::DesignPolyline{ObjectId{(5ull << 32) | 5}, one, {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{1, 1, 0}, 0}, {{0, 1, 0}, 0}}, true,
                              ObjectColor::by_layer(), model::FillStyle::Slashes, NAN});
    // Also marked closed, but with two vertices a closing segment would run over the first one
    // again. It is written with the single segment 0-1 and is named "Line" instead of "Polyline".
    add(model::DesignPolyline{ObjectId{(5ull << 32) | 6}, two, {{{0, 0, 0}, 1}, {{2, 0, 0}, 1}}, true,
                              ObjectColor::fixed(0, 0, 1, 1), model::FillStyle::Clear, 1});
    // One vertex gives no segment at all, yet the object is still written, so its record is not
    // lost.
    add(model::DesignPolyline{ObjectId{(5ull << 32) | 7}, two, {{{0, 0, 0}, 0}}, false, ObjectColor::by_layer(),
                              model::FillStyle::Clear, 1});
    // A text element is named after its content with the spaces kept. The next one consists of
    // blanks, so its name falls back to the kind and number, "Text 18".
    add(model::DesignText{ObjectId{(5ull << 32) | 17}, one, {1, 2, 3}, "  A b  ", 1, 0, ObjectColor::by_layer()});
    add(model::DesignText{ObjectId{(5ull << 32) | 18}, one, {1, 2, 3}, " \t ", 1, 0, ObjectColor::by_layer()});
    add(model::DesignPoint{ObjectId{(5ull << 32) | 20}, two, {7, 8, 9}, ObjectColor::by_layer()});
    // Hiding is kept in the store's set of ids and not in the object, so the writer has to look it
    // up there to write the visible flag.
    store.hidden_objects.insert(ObjectId{(5ull << 32) | 20});

    vantric::testing::TempDir dir;
    // The test owns the descriptor: the writer works on it, and it is closed here after finish.
    const int fd = ::open((dir / "d.omf").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    auto writer = omf::Writer::open(fd, {});
    ASSERT_TRUE(writer);
    // The arrays go into the archive during this call, and the returned tree refers to them. The
    // index is not written until finish, so the tree can still be inspected and changed.
    auto root = write_omf_designs(store, *writer);
    ASSERT_TRUE(root) << root.error().chain();
    EXPECT_EQ(root->name, "Designs");
    EXPECT_FALSE(root->color);
    EXPECT_EQ(root->metadata.at("vantric:kind"), "\"designs\"");
    const auto& layers = std::get<omf::Composite>(root->geometry).elements;
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].name, "Pit");
    EXPECT_EQ(layers[1].name, "Pit");  // the project writer makes sibling names distinct later
    // The elevation of NaN and the unset colour index are null, and the id has lost its upper
    // half. The colour stays in linear floats in this record, while the element's own colour is in
    // sRGB bytes.
    EXPECT_EQ(Json::parse(layers[0].metadata.at("vantric:layer")),
              Json::parse(R"({"color":[1.0,0.0,0.0,1.0],"color_index":null,"elevation":null,"id":1,"name":"Pit","visible":false})"));
    EXPECT_EQ(layers[0].color, (omf::Rgba8{255, 0, 0, 255}));

    struct Expected {
        std::string name, kind;
        std::optional<omf::Rgba8> color;
        std::vector<std::array<std::uint32_t, 2>> segments;
        std::size_t vertices;
        bool visible;
    };
    // Objects are grouped under their layers: 5, 17 and 18 in the first, then 6, 7 and 20 in the
    // second. Those without a colour of their own show the layer's, red or green; the second
    // layer's fixed blue object keeps its blue. Objects in the hidden first layer still count as
    // visible, because the flag is about the object itself.
    std::vector<Expected> expected{
        {"Polyline 5", "design_polyline", omf::Rgba8{255, 0, 0, 255}, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, 4, true},
        {"  A b  ", "design_text", omf::Rgba8{255, 0, 0, 255}, {}, 1, true},
        {"Text 18", "design_text", omf::Rgba8{255, 0, 0, 255}, {}, 1, true},
        {"Line 6", "design_polyline", omf::Rgba8{0, 0, 255, 255}, {{0, 1}}, 2, true},
        {"Polyline 7", "design_polyline", omf::Rgba8{0, 255, 0, 255}, {}, 1, true},
        {"Point 20", "design_point", omf::Rgba8{0, 255, 0, 255}, {}, 1, false},
    };
    // Flattens the two levels in order. The pointers lead into the tree held by root, so root must
    // not be changed or moved while they are in use.
    std::vector<const omf::Element*> objects;
    for (const auto& layer : layers)
        for (const auto& o : std::get<omf::Composite>(layer.geometry).elements) objects.push_back(&o);
    ASSERT_EQ(objects.size(), expected.size());
    // The arrays can't be read until the archive has been finished, so their references are
    // collected now with the sizes expected and checked at the end.
    std::vector<std::pair<omf::Array, std::size_t>> vertex_arrays;
    std::vector<std::pair<omf::Array, std::vector<std::array<std::uint32_t, 2>>>> segment_arrays;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto& o = *objects[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(o.name, expected[i].name);
        EXPECT_EQ(o.metadata.at("vantric:kind"), "\"" + expected[i].kind + "\"");
        EXPECT_EQ(o.color, expected[i].color);
        EXPECT_EQ(Json::parse(o.metadata.at("vantric:style")).at("visible"), expected[i].visible);
        if (const auto* l = std::get_if<omf::LineSet>(&o.geometry)) {
            vertex_arrays.emplace_back(l->vertices, expected[i].vertices);
            segment_arrays.emplace_back(l->segments, expected[i].segments);
        } else {
            vertex_arrays.emplace_back(std::get<omf::PointSet>(o.geometry).vertices, 1);
        }
    }
    const auto record = Json::parse(objects[0]->metadata.at("vantric:object"));
    // The record keeps what the element's own fields can't show: that the weight was not a number,
    // and that the colour was taken from the layer instead of being fixed to the same red.
    EXPECT_EQ(record.at("Polyline").at("line_weight"), nullptr);
    EXPECT_EQ(record.at("Polyline").at("color"), "ByLayer");
    EXPECT_EQ(record.at("Polyline").at("id"), 5);
    EXPECT_EQ(record.at("Polyline").at("layer"), 1);
    EXPECT_EQ(Json::parse(objects[3]->metadata.at("vantric:object")).at("Polyline").at("color"),
              Json::parse(R"({"Fixed":[0.0,0.0,1.0,1.0]})"));

    omf::Project project{.name = "D", .date = "2024-01-01T00:00:00Z", .elements = {*root}};
    // Works on the copy of the tree in the project. Without it both layers would go into the index
    // as "Pit".
    make_element_names_unique(project.elements);
    // Writes the index that makes the file a readable archive, so it has to come after the last
    // array and before the descriptor is closed.
    ASSERT_TRUE(writer->finish(project));
    ::close(fd);
    const std::string text = vantric::testing::read_file(dir / "d.omf");
    auto reader = omf::Reader::open(std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()));
    ASSERT_TRUE(reader);
    for (const auto& [array, count] : vertex_arrays) EXPECT_EQ(reader->read_vertices(array)->size(), count) << array.filename;
    for (const auto& [array, pairs] : segment_arrays) EXPECT_EQ(*reader->read_segments(array, 10), pairs) << array.filename;
}

// Optional or non-finite style values become null, and per-point colours are dropped if their
// number does not match the points.
TEST(OmfProjectWriter, SurfacesAndPointClouds) {
    auto s = empty_snapshot();
    auto t = triangle("T", 3);
    // An absent line weight must be written as null and not as some default; the second
    // triangulation has a weight and no texture, so each field is seen both set and unset.
    t.line_weight.reset();
    // No raster with this id is in the snapshot. The id is written as it stands, without being
    // checked against the rasters.
    t.raster_texture_id = model::RasterTextureId{7};
    auto u = triangle("U", 4);
    u.line_weight = 2.0f;
    s.triangulations = {t, u};
    model::point_cloud::LoadedPointCloud cloud;
    cloud.name = "C";
    cloud.points = std::make_shared<const std::vector<model::point_cloud::PointXyz>>(
        std::vector<model::point_cloud::PointXyz>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    // Packed colours with red in the lowest byte: 0x11223344 must be read back as red 0x44, green
    // 0x33, blue 0x22 and alpha 0x11. All bytes differ, so a wrong byte order can't pass.
    cloud.colors = std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{0x11223344u, 0x55667788u, 0x99AABBCCu});
    cloud.point_size = INFINITY;
    auto stale = cloud;
    stale.name = "Stale";
    // Two colours for three points. The cloud itself is still saved, without the colour attribute,
    // and the loss is reported as a warning instead of failing the save.
    stale.colors = std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{1, 2});
    s.point_clouds = {cloud, stale};
    auto w = write(s);
    EXPECT_EQ(w.report.warnings,
              std::vector<std::string>{"Point cloud 'Stale' has 2 colours for 3 points; its per-point colours were not saved"});
    const auto& te = w.top("T");
    auto style = w.meta(te, "vantric:style");
    EXPECT_EQ(style.at("line_weight"), nullptr);
    EXPECT_EQ(style.at("raster_texture_id"), 7);
    // Compares with a string, since ids are not stored as JSON numbers.
    EXPECT_EQ(w.meta(te, "vantric:id"), "3");
    EXPECT_EQ(w.meta(w.top("U"), "vantric:style").at("line_weight"), 2.0);
    EXPECT_EQ(w.meta(w.top("U"), "vantric:style").at("raster_texture_id"), nullptr);
    const auto& surface = std::get<omf::Surface>(te.geometry);
    EXPECT_EQ(w.vertices(surface.vertices), (std::vector<omf::Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    // The corner order 0, 2, 1 must survive, because it decides which side of the surface is the
    // front.
    EXPECT_EQ(*w.reader->read_triangles(surface.triangles, 3), (std::vector<std::array<std::uint32_t, 3>>{{0, 2, 1}}));

    const auto& ce = w.top("C");
    EXPECT_EQ(w.meta(ce, "vantric:style").at("point_size"), nullptr);
    ASSERT_EQ(ce.attributes.size(), 1u);
    EXPECT_EQ(ce.attributes[0].name, "Color");
    EXPECT_EQ(*w.reader->read_colors(std::get<omf::ColorData>(ce.attributes[0].data).values),
              (std::vector<std::optional<omf::Rgba8>>{omf::Rgba8{0x44, 0x33, 0x22, 0x11}, omf::Rgba8{0x88, 0x77, 0x66, 0x55},
                                                      omf::Rgba8{0xCC, 0xBB, 0xAA, 0x99}}));
    EXPECT_TRUE(w.top("Stale").attributes.empty());
}

// Builds a fully drawn regular model with its corner at the local origin. Three parts describe the
// same blocks and have to agree: the bounds in the content, the geometry and the drawn list. A
// test that changes one of them changes the others too, unless the disagreement is its subject.
// Each value array needs one entry per block, 8 for the default counts.
bm::LoadedBlockModel grid_model(std::vector<bm::BlockModelResource> resources, const bm::Xyz& size = {10, 10, 10},
                                const bm::Dims& dims = {2, 2, 2}) {
    const std::uint64_t n = dims[0] * dims[1] * dims[2];
    bm::LoadedBlockModel m;
    m.name = "M";
    // The upper bounds are cell size times count, so the default model runs from 0 to 20 on each
    // axis.
    m.content = *bm::create_in_memory_block_model(
        n, {0, 0, 0}, {size[0] * static_cast<double>(dims[0]), size[1] * static_cast<double>(dims[1]), size[2] * static_cast<double>(dims[2])},
        std::move(resources));
    m.geometry = std::make_shared<const bm::BlockGeometry>(bm::BlockGeometry{bm::RegularBlocks{{0, 0, 0}, size, dims, n}});
    m.renderable = std::make_shared<const bm::RenderableBlocks>(bm::RenderableBlocks::all(n));
    return m;
}

// The same blocks as free-form boxes, in the same order: the form a model takes that fills no grid.
void make_free_form(bm::LoadedBlockModel& m) {
    // Boxes are appended in block order, so the value at index i still belongs to box i. The old
    // geometry is read until the loop ends and replaced after it. The bounds in the content are
    // not touched.
    bm::FreeFormBlocks boxes;
    for (std::uint64_t i = 0; i < m.geometry->block_count(); ++i) boxes.boxes.push_back(*bm::block_local_box(*m.geometry, i));
    m.geometry = std::make_shared<const bm::BlockGeometry>(bm::BlockGeometry{std::move(boxes)});
}

// A free-form model is written as one parent block over the model's bounds, with a sub-block for
// each drawn block given in fractions of that parent. The test also covers category codes, colour
// maps and the clip box.
TEST(OmfProjectWriter, BlockModelElement) {
    auto values = [](std::vector<double> v) { return std::make_shared<const bm::ValueArray>(std::move(v)); };
    // The second and third values are NaN and infinity; both must be read back as missing, since
    // neither is a usable number.
    auto m = grid_model({{bm::ResourceKind::Numeric, "Au", values({1.5, nan, INFINITY, 4, 5, 6, 7, 8}), {}, {}},
                         {bm::ResourceKind::Categorical, "Rock", values({10, 3, nan, 3, 10, 3, 3, 3}), {{3, "a"}, {10, "b"}}, {{10, {1, 0, 0, 1}}}}});
    // Values that no in-memory model holds, written as nulls all the same: no code, negative, fractional.
    auto rock = std::make_shared<bm::ValueArray>(*m.content.values.at("Rock"));
    (*rock)[2] = 2.5;
    (*rock)[3] = 4;
    (*rock)[4] = -1;
    (*rock)[5] = -0.0;
    // The array now holds 10, 3, 2.5, 4, -1, -0.0, 3, 3. Code 4 is whole and positive but has no
    // label, so it has no category to point to.
    m.content.values["Rock"] = rock;
    // Gives code 0 a label, so that the -0.0 in the array has something to match: it compares
    // equal to 0 and must find this category instead of being dropped as negative.
    m.content.variables[1].category_labels[0] = "zero";
    // Two boundaries divide the values into three ranges, so two colours can't cover them. The map
    // is left out with a warning and the values are still written.
    m.color_maps["Au"] = bm::DiscreteColorMap{{{1, 1, false}, {2, 2, true}}, {{0, 0, 0, 0}, {1, 1, 1, 1}}};
    // Belongs to a name the model has no values for, so there is no attribute to attach it to.
    m.color_maps["Gone"] = bm::ContinuousColorMap{{{1, 1, 1, 1}}, 0, 1};
    // Bounds and geometry are moved together: two blocks of 100, 100 and 20 along each axis,
    // starting at 100, 200, 10. A corner away from zero shows whether positions are taken relative
    // to it.
    m.content.local_min = {100, 200, 10};
    m.content.local_max = {300, 400, 50};
    m.geometry = std::make_shared<const bm::BlockGeometry>(bm::BlockGeometry{bm::RegularBlocks{{100, 200, 10}, {100, 100, 20}, {2, 2, 2}, 8}});
    // Comes after the new geometry is set, because the boxes are computed from it. Left as a
    // regular grid, the fully drawn model would be written as that grid and would have no
    // sub-blocks.
    make_free_form(m);
    m.clip_box = bm::BlockModelSlice{{110, 210, 10}, {150, 250, 30}};
    m.content.origin = {1, 2, 3};
    m.header.source_filename = "grade.csv";

    vantric::testing::TempDir dir;
    const int fd = ::open((dir / "b.omf").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    auto writer = omf::Writer::open(fd, {});
    ASSERT_TRUE(writer);
    Warnings warnings;
    auto element = write_omf_block_model(m, *writer, warnings);
    ASSERT_TRUE(element) << element.error().chain();
    // The dropped colour maps are reported by variable name, and neither makes the call fail.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Block model 'M': the colour map of variable 'Au' was not saved: it has 2 colours for 2 boundaries",
                            "Block model 'M': the colour map of 'Gone' was not saved: the model has no values under that name"}));
    const auto& geometry = std::get<omf::BlockModel>(element->geometry);
    // The model's origin plus its lower local corner: 1 + 100, 2 + 200, 3 + 10. The axes are the
    // default ones, so the two can simply be added.
    EXPECT_EQ(geometry.orient.origin, (omf::Vec3{101, 202, 13}));
    EXPECT_EQ(std::get<omf::Grid3Regular>(geometry.grid).size, (omf::Vec3{200, 200, 40}));
    EXPECT_EQ(std::get<omf::Grid3Regular>(geometry.grid).count, (std::array<std::uint32_t, 3>{1, 1, 1}));
    auto style = Json::parse(element->metadata.at("vantric:style"));
    // The clip box is stored relative to the lower local corner, the same point the written grid
    // starts from: 110 - 100 = 10, 210 - 200 = 10, 10 - 10 = 0.
    EXPECT_EQ(style.at("slice"), Json::parse(R"({"min":[10.0,10.0,0.0],"max":[50.0,50.0,20.0]})"));
    EXPECT_EQ(style.at("active_color_variable"), nullptr);
    EXPECT_EQ(style.at("variables").at("Au").at("type"), "double");
    EXPECT_EQ(Json::parse(element->metadata.at("vantric:source")), Json::parse(R"({"filename":"grade.csv","format":"block-model"})"));
    ASSERT_EQ(element->attributes.size(), 2u);
    omf::Project project{.name = "B", .date = "2024-01-01T00:00:00Z", .elements = {*element}};
    ASSERT_TRUE(writer->finish(project));
    ::close(fd);
    const std::string text = vantric::testing::read_file(dir / "b.omf");
    auto reader = omf::Reader::open(std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()));
    ASSERT_TRUE(reader);
    const auto subblocks = *reader->read_freeform_subblocks(std::get<omf::FreeformSubblocks>(*geometry.subblocks).subblocks, {1, 1, 1});
    ASSERT_EQ(subblocks.size(), 8u);
    // Corners are fractions of the parent block. Block 0 runs from 100 to 200 in a model from 100
    // to 300, hence 0 to 0.5.
    EXPECT_EQ(subblocks[0], (omf::FreeformSubblock{{0, 0, 0}, {0, 0, 0}, {0.5, 0.5, 0.5}}));
    EXPECT_EQ(subblocks[7], (omf::FreeformSubblock{{0, 0, 0}, {0.5, 0.5, 0.5}, {1, 1, 1}}));
    const auto& au = std::get<omf::NumberData>(element->attributes[0].data);
    // The number attribute has no colour map after the mismatch above, but its values are
    // complete.
    EXPECT_FALSE(au.colormap);
    EXPECT_EQ(*reader->read_numbers_f64(au.values),
              (std::vector<std::optional<double>>{1.5, std::nullopt, std::nullopt, 4, 5, 6, 7, 8}));
    const auto& category = std::get<omf::CategoryData>(element->attributes[1].data);
    // Categories are ordered by code, 0, 3, 10, whatever order the blocks use them in. The index
    // stored per block is the place in this list and not the code, so a block with code 10 holds
    // 2.
    EXPECT_EQ(*reader->read_names(category.names), (std::vector<std::string>{"zero", "a", "b"}));
    // Entry by entry: 10 gives 2, 3 gives 1, then 2.5, 4 and -1 give nothing, -0.0 gives 0, and
    // the last two 3s give 1.
    EXPECT_EQ(*reader->read_indices(category.values, 3),
              (std::vector<std::optional<std::uint32_t>>{2, 1, std::nullopt, std::nullopt, std::nullopt, 0, 1, 1}));
    // One colour per category in the same order as the names. Codes 0 and 3 have no colour of
    // their own and get the default grey; code 10 keeps its red.
    EXPECT_EQ(*reader->read_gradient(*category.gradient),
              (std::vector<omf::Rgba8>{linear_rgba_to_srgb8({0.72f, 0.72f, 0.75f, 1.0f}),
                                       linear_rgba_to_srgb8({0.72f, 0.72f, 0.75f, 1.0f}), omf::Rgba8{255, 0, 0, 255}}));
    ASSERT_EQ(category.attributes.size(), 1u);
    EXPECT_EQ(category.attributes[0].name, "Vantric category code");
    // The codes are stored per category, since the indices alone would lose them: index 2 leads to
    // code 10 here.
    EXPECT_EQ(*reader->read_numbers_i64(std::get<omf::NumberData>(category.attributes[0].data).values),
              (std::vector<std::optional<std::int64_t>>{0, 3, 10}));
}

// Rows follow the drawn list and not the model's full block range, and a model that can't be
// represented is refused with a message naming it.
TEST(OmfProjectWriter, BlockModelRowsAndRefusals) {
    auto values = [](std::vector<double> v) { return std::make_shared<const bm::ValueArray>(std::move(v)); };
    auto sparse = grid_model({{bm::ResourceKind::Numeric, "Au", values({0, 1, 2, 3, 4, 5, 6, 7}), {}, {}}});
    // The geometry is still a regular grid, but two drawn blocks of eight don't fill it, so the
    // model takes the sub-block form.
    sparse.renderable = std::make_shared<const bm::RenderableBlocks>(bm::RenderableBlocks::list({3, 7}));
    auto flat = grid_model({});
    // Upper and lower bound are both 0 on the third axis, so there is no height to take fractions
    // of.
    flat.content.local_max[2] = 0;
    auto not_a_number = grid_model({});
    not_a_number.content.local_min[0] = nan;
    auto missing = grid_model({});
    // Eight blocks are numbered 0 to 7, so block 8 does not exist; the valid block 1 before it
    // doesn't save the model.
    missing.renderable = std::make_shared<const bm::RenderableBlocks>(bm::RenderableBlocks::list({1, 8}));
    auto nothing = grid_model({});
    nothing.renderable = std::make_shared<const bm::RenderableBlocks>(bm::RenderableBlocks::list({}));
    // Blocks of 10 m in the middle of a model 2e20 m tall: their corners round to the same fraction.
    auto tiny = grid_model({});
    // Needed to reach the check: as a fully drawn regular grid the model would be written with
    // cell sizes and no fractions would be computed.
    make_free_form(tiny);
    // With a lower bound of -1e20, the corners at 0 and 10 are both 1e20 away from it in a double,
    // whose steps at that size are in the thousands. Both become 0.5, which would give a block
    // without height.
    tiny.content.local_min[2] = -1e20;
    tiny.content.local_max[2] = 1e20;

    vantric::testing::TempDir dir;
    const int fd = ::open((dir / "b.omf").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    auto writer = omf::Writer::open(fd, {});
    ASSERT_TRUE(writer);
    Warnings warnings;
    struct Case {
        const bm::LoadedBlockModel* model;
        const char* error;
    };
    // All refusals go through the same writer, and the good model is written with it afterwards. A
    // refused model must therefore leave the writer usable.
    for (const auto& c : std::vector<Case>{{&flat, "Block model 'M' has invalid bounds"},
                                           {&not_a_number, "Block model 'M' has invalid bounds"},
                                           {&missing, "Block model 'M' is missing block 8"},
                                           {&nothing, "Block model 'M' has no renderable blocks"},
                                           {&tiny, "Block 0 of block model 'M' is too small beside the model's extent to be saved"}}) {
        auto result = write_omf_block_model(*c.model, *writer, warnings);
        ASSERT_FALSE(result) << c.error;
        EXPECT_EQ(result.error().chain(), c.error);
    }
    auto element = write_omf_block_model(sparse, *writer, warnings);
    ASSERT_TRUE(element) << element.error().chain();
    omf::Project project{.name = "B", .date = "2024-01-01T00:00:00Z", .elements = {*element}};
    ASSERT_TRUE(writer->finish(project));
    ::close(fd);
    const std::string text = vantric::testing::read_file(dir / "b.omf");
    auto reader = omf::Reader::open(std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()));
    ASSERT_TRUE(reader);
    const auto& geometry = std::get<omf::BlockModel>(element->geometry);
    const auto subblocks = *reader->read_freeform_subblocks(std::get<omf::FreeformSubblocks>(*geometry.subblocks).subblocks, {1, 1, 1});
    ASSERT_EQ(subblocks.size(), 2u);
    // The first axis runs fastest, so block 3 is at 1, 1, 0 in the grid: the upper half of the
    // first two axes and the lower half of the third.
    EXPECT_EQ(subblocks[0], (omf::FreeformSubblock{{0, 0, 0}, {0.5, 0.5, 0}, {1, 1, 0.5}}));
    EXPECT_EQ(subblocks[1], (omf::FreeformSubblock{{0, 0, 0}, {0.5, 0.5, 0.5}, {1, 1, 1}}));
    // The values are picked by block number, 3 and 7, and not taken from the front of the array,
    // which would give 0 and 1.
    EXPECT_EQ(*reader->read_numbers_f64(std::get<omf::NumberData>(element->attributes[0].data).values),
              (std::vector<std::optional<double>>{3, 7}));
}

// A model whose every block is drawn on a regular or tensor grid is written as that grid, not as one
// parent block with a sub-block per block: the grid at its corner in the world, its cell sizes and counts,
// no sub-blocks, one value per cell on the blocks in the grid's order, the clip box from the grid's corner.
TEST(OmfProjectWriter, BlockModelsOnAGridAreWrittenAsTheGrid) {
    auto values = [](std::vector<double> v) { return std::make_shared<const bm::ValueArray>(std::move(v)); };
    // Three by two by two cells, hence twelve values. Both arrays contain a NaN, to see that a
    // missing value keeps its cell in the grid instead of being left out. The differing counts and
    // sizes would reveal swapped axes.
    auto regular = grid_model({{bm::ResourceKind::Numeric, "Au", values({1.5, nan, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), {}, {}},
                               {bm::ResourceKind::Categorical, "Rock", values({3, 10, 3, 10, nan, 3, 3, 3, 10, 10, 3, 3}),
                                {{3, "a"}, {10, "b"}}, {}}},
                              {10, 20, 5}, {3, 2, 2});
    regular.content.local_min = {100, 200, 10};
    regular.content.local_max = {130, 240, 20};
    regular.geometry = std::make_shared<const bm::BlockGeometry>(bm::BlockGeometry{bm::RegularBlocks{{100, 200, 10}, {10, 20, 5}, {3, 2, 2}, 12}});
    // Far from the lower local corner at 100, 200, 10, so the written origin shows that both are
    // added: 1100, 2200, -40.
    regular.content.origin = {1000, 2000, -50};
    regular.clip_box = bm::BlockModelSlice{{110, 210, 10}, {120, 230, 15}};
    auto tensor = grid_model({{bm::ResourceKind::Numeric, "Cu", values({0.5, 0.25, 0.125, 1}), {}, {}}}, {1, 1, 1}, {2, 2, 1});
    tensor.content.local_min = {-5, 0, 0};
    tensor.content.local_max = {3, 9, 2};
    // The geometry gives the planes between cells, while the archive stores cell sizes: planes -5,
    // -1, 3 become sizes 4, 4, and planes 0, 1, 9 become 1, 8. The first plane of each axis goes
    // into the origin.
    tensor.geometry = std::make_shared<const bm::BlockGeometry>(
        bm::BlockGeometry{bm::TensorBlocks{{std::vector<double>{-5, -1, 3}, std::vector<double>{0, 1, 9}, std::vector<double>{0, 2}}, {2, 2, 1}, 4}});
    // A drawn list that leaves a block out keeps the free-form form, which holds the drawn blocks alone.
    auto partly_drawn = regular;
    // Block 10 is missing from the list, which leaves eleven of twelve.
    partly_drawn.renderable = std::make_shared<const bm::RenderableBlocks>(bm::RenderableBlocks::list({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11}));

    vantric::testing::TempDir dir;
    const int fd = ::open((dir / "g.omf").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    auto writer = omf::Writer::open(fd, {});
    ASSERT_TRUE(writer);
    Warnings warnings;
    std::vector<omf::Element> elements;
    // The three models go into one archive, in this order, which the element indices further down
    // rely on.
    for (const auto* m : {&regular, &tensor, &partly_drawn}) {
        auto element = write_omf_block_model(*m, *writer, warnings);
        ASSERT_TRUE(element) << element.error().chain();
        elements.push_back(std::move(*element));
    }
    EXPECT_TRUE(warnings.empty());
    omf::Project project{.name = "G", .date = "2024-01-01T00:00:00Z", .elements = elements};
    ASSERT_TRUE(writer->finish(project));
    ::close(fd);
    const std::string text = vantric::testing::read_file(dir / "g.omf");
    auto reader = omf::Reader::open(std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()));
    ASSERT_TRUE(reader);
    // Reads the index back as a whole, so that the grid elements are also accepted by the reader
    // and not just by the writer.
    ASSERT_TRUE(reader->read_project());

    const auto& grid = std::get<omf::BlockModel>(elements[0].geometry);
    EXPECT_EQ(grid.orient.origin, (omf::Vec3{1100, 2200, -40}));
    EXPECT_EQ(std::get<omf::Grid3Regular>(grid.grid).size, (omf::Vec3{10, 20, 5}));
    EXPECT_EQ(std::get<omf::Grid3Regular>(grid.grid).count, (std::array<std::uint32_t, 3>{3, 2, 2}));
    EXPECT_FALSE(grid.subblocks);
    ASSERT_EQ(elements[0].attributes.size(), 2u);
    // With a grid there is one value per cell of the grid itself; the partly drawn model below has
    // its values on the sub-blocks instead. A reader uses this to know what the rows belong to.
    for (const auto& a : elements[0].attributes) EXPECT_EQ(a.location, omf::Location::Primitives) << a.name;
    EXPECT_EQ(*reader->read_numbers_f64(std::get<omf::NumberData>(elements[0].attributes[0].data).values),
              (std::vector<std::optional<double>>{1.5, std::nullopt, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(*reader->read_indices(std::get<omf::CategoryData>(elements[0].attributes[1].data).values, 2),
              (std::vector<std::optional<std::uint32_t>>{0, 1, 0, 1, std::nullopt, 0, 0, 0, 1, 1, 0, 0}));
    auto style = Json::parse(elements[0].metadata.at("vantric:style"));
    // From the grid's corner again: 110 - 100 = 10 up to 120 - 100 = 20 on the first axis, 210 -
    // 200 = 10 up to 230 - 200 = 30 on the second.
    EXPECT_EQ(style.at("slice"), Json::parse(R"({"min":[10.0,10.0,0.0],"max":[20.0,30.0,5.0]})"));

    const auto& planes = std::get<omf::BlockModel>(elements[1].geometry);
    EXPECT_EQ(planes.orient.origin, (omf::Vec3{-5, 0, 0}));
    EXPECT_FALSE(planes.subblocks);
    const auto& cells = std::get<omf::Grid3Tensor>(planes.grid);
    EXPECT_EQ(*reader->read_scalars(cells.u, true), (std::vector<double>{4, 4}));
    EXPECT_EQ(*reader->read_scalars(cells.v, true), (std::vector<double>{1, 8}));
    EXPECT_EQ(*reader->read_scalars(cells.w, true), (std::vector<double>{2}));
    EXPECT_EQ(elements[1].attributes.at(0).location, omf::Location::Primitives);

    const auto& kept = std::get<omf::BlockModel>(elements[2].geometry);
    EXPECT_EQ(std::get<omf::Grid3Regular>(kept.grid).count, (std::array<std::uint32_t, 3>{1, 1, 1}));
    ASSERT_TRUE(kept.subblocks);
    // One sub-block for each drawn block, so eleven and not twelve.
    EXPECT_EQ(std::get<omf::FreeformSubblocks>(*kept.subblocks).subblocks.item_count, 11u);
    EXPECT_EQ(elements[2].attributes.at(0).location, omf::Location::Subblocks);
}

// Progress ends each step where the steps put it (k / 4 after the designs, the surface, the block model and
// the point cloud) and, within a step, moves with what is written of it: while a point cloud of 3,000,000
// points is written, the bar follows the file's growth rather than waiting for the cloud's end.
TEST(OmfProjectWriter, ProgressFollowsTheBytesWritten) {
    // Four parts give four steps of a quarter each. The surface and the designs are tiny, while
    // the block model and the cloud are large enough to be written in several pieces.
    auto s = empty_snapshot();
    model::DesignDatabase store;
    store.layers.push_back({.name = "Pit", .id = model::LayerId{1}, .color = {1, 1, 1, 1}});
    model::upsert_design_object(store, model::DesignPoint{model::ObjectId{1}, model::LayerId{1}, {1, 2, 3}, model::ObjectColor::by_layer()});
    s.project = ProjectDesignPart{std::make_shared<const model::DesignDatabase>(store), "", "m"};
    s.triangulations.push_back(triangle("Topo"));
    // One value per block of the 200 by 100 by 100 grid made below. The values vary, since a
    // constant column would shrink to almost nothing and the file would hardly grow.
    auto au = std::make_shared<bm::ValueArray>(2'000'000);
    for (std::size_t i = 0; i < au->size(); ++i) (*au)[i] = std::sin(0.001 * static_cast<double>(i));
    auto grid = grid_model({{bm::ResourceKind::Numeric, "Au", au, {}, {}}}, {10, 10, 10}, {200, 100, 100});
    grid.id = model::BlockModelId{2};
    s.block_models.push_back(std::move(grid));
    model::point_cloud::LoadedPointCloud cloud;
    cloud.id = model::PointCloudId{3};
    cloud.name = "Scan";
    // Coordinates with a large offset and changing digits, like a real survey, so the bytes
    // written stay roughly in proportion to the points handled.
    auto points = std::make_shared<std::vector<model::point_cloud::PointXyz>>(3'000'000);
    for (std::size_t i = 0; i < points->size(); ++i) {
        const double t = static_cast<double>(i);
        (*points)[i] = {512'000 + std::fmod(t * 0.37, 900.0), 7'012'000 + std::fmod(t * 0.011, 800.0), 300 + std::sin(t)};
    }
    cloud.points = points;
    s.point_clouds.push_back(std::move(cloud));

    vantric::testing::TempDir dir;
    const int fd = ::open((dir / "p.omf").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Pairs what the bar showed with the size the file had at that same moment.
    struct Report {
        std::uint64_t millionths;
        off_t bytes;
    };
    std::vector<Report> reports;
    // Called while the archive is being written. It asks for the file's size through the
    // descriptor the writer is using. The span below holds a pointer to it, so it has to live
    // until the write returns.
    const ProgressSink sink = [&](std::uint64_t millionths) {
        struct stat st {};
        ::fstat(fd, &st);
        reports.push_back({millionths, st.st_size});
    };
    // The span covers 0 to 1, so the reported numbers are millionths of the whole job and the step
    // ends can be compared exactly.
    auto written = write_omf_project(s, fd, ProgressSpan{std::make_shared<JobProgress>(), 0.0f, 1.0f, &sink});
    ::close(fd);
    ASSERT_TRUE(written) << written.error().chain();

    // Reports may repeat a value but must not go back, or the bar would jump backwards.
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_LE(reports[i - 1].millionths, reports[i].millionths) << i;
    // Finds the first report of exactly this value. If there is none, the test fails here and an
    // empty report is returned, so that the end iterator is not read.
    auto at = [&](std::uint64_t millionths) {
        auto it = std::find_if(reports.begin(), reports.end(), [&](const Report& r) { return r.millionths == millionths; });
        EXPECT_NE(it, reports.end()) << "no report of " << millionths;
        return it == reports.end() ? Report{} : *it;
    };
    for (std::uint64_t end : {250'000u, 500'000u, 750'000u, 1'000'000u}) at(end);
    // Inside the block model's step and the cloud's: a report for each full row group written out (the last,
    // partial one is written with the array's end, which ends the step).
    auto inside = [&](std::uint64_t from, std::uint64_t to) {
        // Both limits are left out, because they are the reports that end the step before and the
        // step itself.
        std::vector<Report> out;
        for (const auto& r : reports)
            if (r.millionths > from && r.millionths < to) out.push_back(r);
        return out;
    };
    EXPECT_GE(inside(500'000, 750'000).size(), 1u);
    const auto cloud_reports = inside(750'000, 1'000'000);
    ASSERT_GE(cloud_reports.size(), 2u);
    const Report start = at(750'000), end = at(1'000'000);
    // Also keeps the division below from having a zero denominator.
    ASSERT_GT(end.bytes, start.bytes);
    for (const auto& r : cloud_reports) {
        // Both are the share of the cloud's step that is done. A report of 875,000 shows 0.5, so
        // the file should by then have grown by about half of what the cloud adds in total. The
        // two may differ by 0.1, as bytes do not grow exactly with the rows.
        const double shown = static_cast<double>(r.millionths - 750'000) / 250'000.0;
        const double in_file = static_cast<double>(r.bytes - start.bytes) / static_cast<double>(end.bytes - start.bytes);
        EXPECT_NEAR(shown, in_file, 0.1) << r.millionths << " with " << r.bytes << " bytes";
    }
}

// A hole is cut at each interval end and trace station, and each piece between two cuts becomes a
// segment with its own values.
TEST(OmfProjectWriter, DrillHoleGeometry) {
    dh::DrillHole hole;
    hole.dhid = "DH1";
    hole.collar = {0, 0, 0};
    hole.trace = {{0, {0, 0, 0}}, {100, {0, 0, -100}}};
    // The second interval starts 1e-10 after the first one ends, which must not produce a sliver
    // of a segment: both depths make one break at 20. The fourth has an empty text, which counts
    // as no value. The last lies beyond the 100 m trace.
    hole.intervals = {{10, 20, {{"Au", 2.5}, {"Rock", std::string("b")}}},
                      {20 + 1e-10, 30, {{"Rock", std::string("a")}}},
                      {30, 40, {{"Rock", std::string("b")}}},
                      {40, 50, {{"Rock", std::string()}}},
                      {150, 160, {}}};
    // No interval has a value for the third field, so no attribute is written for it, as the list
    // of names below shows.
    const std::vector<dh::DrillField> fields{{"Au", "Au", dh::NumericFieldRange{}}, {"Rock", "Rock", dh::TextFieldCategories{}},
                                             {"Empty", "Empty", dh::TextFieldCategories{}}};
    vantric::testing::TempDir dir;
    const int fd = ::open((dir / "h.omf").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    auto writer = omf::Writer::open(fd, {});
    ASSERT_TRUE(writer);
    auto element = write_omf_drill_hole_element(*writer, hole, fields);
    ASSERT_TRUE(element) << element.error().chain();
    auto ranged = hole;
    ranged.dhid = "Ranged";
    // Draws just two stretches. The cuts stay, but segments outside the ranges are left out.
    ranged.render_ranges = {{0, 10}, {20, 30}};
    auto ranged_element = write_omf_drill_hole_element(*writer, ranged, fields);
    ASSERT_TRUE(ranged_element);
    // Holes with nothing to draw keep their records on line sets without segments.
    auto single = hole;
    single.dhid = "Single";
    // A single station gives a position but no length, so there is nothing to join into a line.
    single.trace.resize(1);
    auto single_element = write_omf_drill_hole_element(*writer, single, fields);
    ASSERT_TRUE(single_element);
    auto hidden = hole;
    hidden.dhid = "Hidden";
    // An empty range beyond the end of the hole: ranges are set, and none of them covers anything.
    hidden.render_ranges = {{1000, 1000}};
    auto hidden_element = write_omf_drill_hole_element(*writer, hidden, fields);
    ASSERT_TRUE(hidden_element);
    // Assays and lithology from two interval files: each field takes the first interval around a segment
    // that has a value for it, not the first interval around it.
    auto split = hole;
    split.dhid = "Split";
    // The two sources have different cuts. For the piece from 10 to 15, gold comes from the
    // interval 10-20 and rock from the interval 0-15; taking a single interval for both fields
    // would lose one of them.
    split.intervals = {{0, 10, {{"Au", 1.0}}}, {10, 20, {{"Au", 2.0}}}, {0, 15, {{"Rock", std::string("a")}}},
                       {15, 20, {{"Rock", std::string("b")}}}};
    auto split_element = write_omf_drill_hole_element(*writer, split, fields);
    ASSERT_TRUE(split_element);
    omf::Project project{.name = "H", .date = "2024-01-01T00:00:00Z",
                         .elements = {*element, *ranged_element, *single_element, *hidden_element, *split_element}};
    ASSERT_TRUE(writer->finish(project));
    ::close(fd);
    const std::string text = vantric::testing::read_file(dir / "h.omf");
    auto reader = omf::Reader::open(std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()));
    ASSERT_TRUE(reader);

    const auto& lines = std::get<omf::LineSet>(element->geometry);
    // Breaks at 0, 10, 20, 30, 40, 50, 100 (150 and 160 lie past the last station, at its position).
    EXPECT_EQ(*reader->read_vertices(lines.vertices),
              (std::vector<omf::Vec3>{{0, 0, 0}, {0, 0, -10}, {0, 0, -20}, {0, 0, -30}, {0, 0, -40}, {0, 0, -50}, {0, 0, -100},
                                      {0, 0, -100}, {0, 0, -100}}));
    std::vector<std::string> names;
    for (const auto& a : element->attributes) names.push_back(a.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Measured depth", "Hole ID", "From", "To", "Au", "Rock"}));
    auto numbers = [&](std::size_t i) { return *reader->read_numbers_f64(std::get<omf::NumberData>(element->attributes[i].data).values); };
    // Depth belongs to the vertices, so it has nine values, one more than the per-segment
    // attributes after it. It also tells apart the last three vertices, which share one position.
    EXPECT_EQ(numbers(0), (std::vector<std::optional<double>>{0, 10, 20, 30, 40, 50, 100, 150, 160}));
    EXPECT_EQ(numbers(2), (std::vector<std::optional<double>>{0, 10, 20, 30, 40, 50, 100, 150}));
    EXPECT_EQ(numbers(4), (std::vector<std::optional<double>>{std::nullopt, 2.5, std::nullopt, std::nullopt, std::nullopt,
                                                              std::nullopt, std::nullopt, std::nullopt}));
    const auto& rock = std::get<omf::CategoryData>(element->attributes[5].data);
    // Text categories are sorted, so "a" comes first although the hole meets "b" first. The index
    // of a segment is its place in this list.
    EXPECT_EQ(*reader->read_names(rock.names), (std::vector<std::string>{"a", "b"}));
    // The pieces 10-20, 20-30 and 30-40 hold b, a, b, hence 1, 0, 1. The piece 40-50 has the empty
    // text and is missing, like those with no interval.
    EXPECT_EQ(*reader->read_indices(rock.values, 2),
              (std::vector<std::optional<std::uint32_t>>{std::nullopt, 1, 0, 1, std::nullopt, std::nullopt, std::nullopt,
                                                         std::nullopt}));
    // The breaks at 0, 10, 20, 30 are vertices 0 to 3, so the two ranges become the pairs 0-1 and
    // 2-3, with no segment across the gap.
    EXPECT_EQ(*reader->read_segments(std::get<omf::LineSet>(ranged_element->geometry).segments, 9),
              (std::vector<std::array<std::uint32_t, 2>>{{0, 1}, {2, 3}}));
    // Segments 0-10, 10-15, 15-20 and 20-100.
    ASSERT_EQ(split_element->attributes.size(), 6u);
    // Pieces 10-15 and 15-20 both lie in the gold interval 10-20, so 2.0 appears twice. Nothing
    // covers 20-100.
    EXPECT_EQ(*reader->read_numbers_f64(std::get<omf::NumberData>(split_element->attributes[4].data).values),
              (std::vector<std::optional<double>>{1.0, 2.0, 2.0, std::nullopt}));
    const auto& split_rock = std::get<omf::CategoryData>(split_element->attributes[5].data);
    EXPECT_EQ(*reader->read_names(split_rock.names), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(*reader->read_indices(split_rock.values, 2),
              (std::vector<std::optional<std::uint32_t>>{0, 0, 1, std::nullopt}));
    for (const auto* e : {&*single_element, &*hidden_element}) {
        SCOPED_TRACE(e->name);
        EXPECT_EQ(std::get<omf::LineSet>(e->geometry).segments.item_count, 0u);
        EXPECT_TRUE(e->attributes.empty());
        // The full hole is stored as JSON beside the geometry. All five intervals come back from
        // it although no line was drawn.
        auto record = read_drill_hole_json(e->metadata.at("vantric:drill_hole"));
        ASSERT_TRUE(record) << record.error().message();
        EXPECT_EQ(record->intervals.size(), 5u);
    }
}

// A raster becomes a rectangle of two triangles with the image mapped on it. The corners are found
// by inverting the world-to-image transform.
TEST(OmfProjectWriter, RasterElement) {
    // Here u = 0.5 * x - 2 and v = -0.5 * y + 3. So u = 0 lies at x = 4 and u = 1 at x = 6, while
    // v = 0 lies at y = 6 and v = 1 at y = 4: the top of the image is at the larger y.
    auto r = raster("Photo", "", {0.5, 0, -2, 0, -0.5, 3});
    std::vector<std::uint8_t> pixels(2 * 3 * 4);
    // The 24 bytes run from 0 to 253 in steps of 11 and are all different, so any swapped row,
    // column or channel would be noticed.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 11);
    r.image = std::make_shared<const std::vector<std::uint8_t>>(pixels);
    r.source_size = {2, 3};
    // Differs from the source size to show that the image is written by its source size, while the
    // preview size is just recorded.
    r.preview_size = {1, 1};
    r.id = model::RasterTextureId{7};
    r.header = model::build_dataset_header(std::string("photo.png"), std::nullopt);
    auto s = empty_snapshot();
    s.rasters = {r};
    auto w = write(s);
    const auto& e = w.top("Photo");
    const auto& surface = std::get<omf::Surface>(e.geometry);
    EXPECT_EQ(w.vertices(surface.vertices), (std::vector<omf::Vec3>{{4, 6, 0}, {6, 6, 0}, {6, 4, 0}, {4, 4, 0}}));
    EXPECT_EQ(*w.reader->read_triangles(surface.triangles, 4), (std::vector<std::array<std::uint32_t, 3>>{{0, 1, 2}, {0, 2, 3}}));
    const auto style = w.meta(e, "vantric:style");
    EXPECT_EQ(style, Json::parse(R"({"driver_name":"","preview_size":[1,1],"projection":"","source_size":[2,3],"visible":true,)"
                                 R"("world_to_uv":[0.5,0.0,-2.0,0.0,-0.5,3.0]})"));
    EXPECT_EQ(w.meta(e, "vantric:source"), Json::parse(R"({"filename":"photo.png","format":"png"})"));
    const auto& texture = std::get<omf::MappedTextureData>(e.attributes.at(0).data);
    EXPECT_EQ(*w.reader->read_texcoords(texture.texcoords), (std::vector<std::array<double, 2>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    // Decoding gives back the pixels byte for byte, so the image must be stored in a lossless
    // form.
    auto image = decode_texture_image(*w.reader->read_image(texture.image), 1 << 20);
    ASSERT_TRUE(image) << image.error().chain();
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 3u);
    EXPECT_EQ(image->rgba, pixels);

    struct Refusal {
        model::raster::WorldToUv m;
        std::size_t bytes;
        const char* error;
    };
    const double eps = std::numeric_limits<double>::epsilon();
    // A scale as small as the machine epsilon counts as singular, although its determinant is not
    // exactly zero, and so does NaN. The other two have a good transform but one byte too few or
    // too many for a single RGBA pixel.
    for (const auto& c : std::vector<Refusal>{
             {{eps, 0, 0, 0, 1, 0}, 4, "Raster 'R' has a singular world transform"},
             {{nan, 0, 0, 0, 1, 0}, 4, "Raster 'R' has a singular world transform"},
             {{1, 0, 0, 0, 1, 0}, 3, "Raster pixel buffer has 3 bytes; expected 4"},
             {{1, 0, 0, 0, 1, 0}, 5, "Raster pixel buffer has 5 bytes; expected 4"},
         }) {
        auto bad = raster("R", "", c.m);
        bad.image = std::make_shared<const std::vector<std::uint8_t>>(c.bytes, 9);
        auto snapshot = empty_snapshot();
        snapshot.rasters = {bad};
        vantric::testing::TempDir dir;
        // An existing file stands where the project is to be saved, to see what a failed save does
        // to it.
        vantric::testing::write_file(dir / "old.omf", "old");
        auto result = save_omf_project(dir / "old.omf", snapshot, {});
        ASSERT_FALSE(result) << c.error;
        EXPECT_EQ(result.error().chain(), c.error);
        // The target keeps its content and no temporary file stays behind.
        EXPECT_EQ(vantric::testing::read_file(dir / "old.omf"), "old");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
    // A translation that is not finite passes the check and is written as null.
    auto shifted = raster("S", "", {1, 0, nan, 0, 1, 0});
    auto snapshot = empty_snapshot();
    snapshot.rasters = {shifted};
    auto written = write(snapshot);
    // Place 2 is the offset of u. It plays no part in whether the transform can be inverted, which
    // depends on places 0, 1, 3 and 4.
    EXPECT_EQ(written.meta(written.top("S"), "vantric:style").at("world_to_uv")[2], nullptr);
}

// Covers saves that are refused at different moments: before anything is written, after the arrays
// are written, and before an oversized array is started.
TEST(OmfProjectWriter, FailuresProgressAndWarnings) {
    vantric::testing::TempDir dir;
    auto empty = save_omf_project(dir / "none.omf", empty_snapshot(), {});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().chain(), "There is no open Vantric data to export");
    EXPECT_FALSE(std::filesystem::exists(dir / "none.omf"));

    // A model whose axes are not unit vectors is refused by the validation of the finished index.
    auto s = empty_snapshot();
    auto m = grid_model({});
    m.content.axis_u = {2, 0, 0};
    s.block_models = {m};
    auto invalid = save_omf_project(dir / "axes.omf", s, {});
    ASSERT_FALSE(invalid);
    // Looks at the outermost message alone, which names the stage. The arrays were accepted, and
    // the error came when the index was finished; still no file may remain.
    EXPECT_EQ(invalid.error().message(), "finish project");
    EXPECT_FALSE(std::filesystem::exists(dir / "axes.omf"));

    // Arrays the reader would refuse are never written.
    auto big = empty_snapshot();
    auto huge = grid_model({});
    huge.name = "Huge";
    // The drawn list claims 200,000,001 blocks while the model has 8. The size limit must be
    // checked first, or the error would be about a missing block, and no memory is needed for a
    // truly large model.
    huge.renderable = std::make_shared<const bm::RenderableBlocks>(bm::RenderableBlocks::all(200'000'001));
    big.block_models = {huge};
    auto refused = save_omf_project(dir / "huge.omf", big, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(), "Block model 'Huge' has 200000001 blocks; a project file holds at most 200000000 in "
                                       "one array, so it could not be opened again");
    EXPECT_FALSE(std::filesystem::exists(dir / "huge.omf"));

    // Progress: the designs and each dataset, written or not, then the end.
    auto progress = std::make_shared<JobProgress>();
    auto p = empty_snapshot();
    p.project = ProjectDesignPart{std::make_shared<const model::DesignDatabase>(), "", ""};
    p.triangulations = {triangle("T")};
    p.drill_holes = {dh::DrillHoleCollection{}};  // no holes: no element
    p.rasters = {raster("R", "")};
    // Four parts count as steps even though the empty collection writes nothing, so the fraction
    // still ends at exactly 1,000,000.
    auto saved = save_omf_project(dir / "p.omf", p, {progress, 0.0f, 1.0f});
    ASSERT_TRUE(saved) << saved.error().chain();
    EXPECT_EQ(progress->fraction_millionths.load(), 1'000'000u);
    EXPECT_EQ(progress->items_total.load(), 0u);
    // Saves the same snapshot once more and loads it through the project reader: the collection
    // without holes is absent and its neighbours are unaffected.
    auto read = testing::reopen(testing::save(p, dir / "p2.omf"));
    EXPECT_EQ(read.drill_holes.size(), 0u);
    EXPECT_EQ(read.triangulations.size(), 1u);
    EXPECT_EQ(read.rasters.size(), 1u);
}

// A snapshot copies the records and shares their bulk data; the derived edge lists stay behind.
TEST(OmfProjectWriter, SnapshotsShareBulkData) {
    const auto sample = testing::sample_project();
    auto triangulations = sample.triangulations;
    // Given to the source record so that the check below shows edges being left behind, instead of
    // passing because there were none.
    triangulations[0].edges = {{1, 0}, {2, 1}};
    const auto& design = *sample.project->design;
    // The project part of the snapshot, with its name, units and coordinate system, is filled from
    // the design database passed here.
    const auto snapshot = snapshot_project_for_write("Vantric 0.3.0", design, triangulations, sample.block_models,
                                                     sample.drill_holes, sample.point_clouds, sample.rasters);
    EXPECT_EQ(snapshot->name, design.name);
    EXPECT_EQ(snapshot->application, "Vantric 0.3.0");
    ASSERT_TRUE(snapshot->project);
    EXPECT_EQ(snapshot->project->coordinate_reference_system, design.coordinate_reference_system);
    EXPECT_EQ(snapshot->project->units, design.units);
    EXPECT_EQ(snapshot->project->design->objects.size(), design.objects.size());
    // Compares the shared pointers and not the contents: the snapshot must hold the same mesh
    // object, as a copy of equal meshes would fail here. The geometry, dataset, points and image
    // below are checked in the same way.
    EXPECT_EQ(snapshot->triangulations[0].mesh, triangulations[0].mesh);
    EXPECT_TRUE(snapshot->triangulations[0].edges.empty());
    EXPECT_EQ(snapshot->triangulations[0].raster_texture_id, triangulations[0].raster_texture_id);
    EXPECT_EQ(snapshot->block_models[0].geometry, sample.block_models[0].geometry);
    EXPECT_EQ(*snapshot->block_models[0].content.find_values("Au"), *sample.block_models[0].content.find_values("Au"));
    EXPECT_EQ(snapshot->drill_holes[0].dataset, sample.drill_holes[0].dataset);
    EXPECT_EQ(snapshot->point_clouds[0].points, sample.point_clouds[0].points);
    EXPECT_EQ(snapshot->rasters[0].image, sample.rasters[0].image);
    // The snapshot writes the same arrays as the records it was taken from.
    vantric::testing::TempDir dir;
    auto read = testing::reopen(testing::save(*snapshot, dir / "s.omf"));
    EXPECT_TRUE(read.warnings.empty());
    EXPECT_EQ(read.triangulations.size(), 3u);
}

// What the archive writer's validation finds without refusing the archive reaches the save's warnings.
TEST(OmfProjectWriter, FinishWarningsAreReported) {
    auto s = empty_snapshot();
    auto m = grid_model({});
    const auto values = std::make_shared<const bm::ValueArray>(8, 1.0);
    // Both variables find the one array stored under this name, so the element gets two attributes
    // called "Au". Distinct names are enforced for sibling elements, not for attributes.
    m.content.variables = {bm::BlockVariable{.name = "Au", .type_name = "double"}, bm::BlockVariable{.name = "Au", .type_name = "double"}};
    m.content.values = {{"Au", values}};
    s.block_models = {m};
    vantric::testing::TempDir dir;
    auto saved = save_omf_project(dir / "w.omf", s, {});
    ASSERT_TRUE(saved) << saved.error().chain();
    ASSERT_EQ(saved->warnings.size(), 1u);
    EXPECT_EQ(saved->warnings[0], "Warning: 'Element::attributes[..]::name' contains duplicate of \"Au\", inside 'M'");
}

// Arrays are written in batches of column_batch_rows, so the lengths at the edge of a batch are
// the ones to test, along with an empty array.
TEST(OmfProjectWriter, ColumnSourcesBatchAndCategoryNames) {
    vantric::testing::TempDir dir;
    const int fd = ::open((dir / "a.omf").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    auto writer = omf::Writer::open(fd, {});
    ASSERT_TRUE(writer);
    // One array fills a batch exactly and must not lose or add rows; the other spills a single row
    // into a second batch.
    std::vector<double> exact(column_batch_rows), over(column_batch_rows + 1);
    for (std::size_t i = 0; i < over.size(); ++i) over[i] = static_cast<double>(i) * 0.5;
    // Each third row is missing, so gaps are spread over the whole batch and the present values
    // have to stay at their own rows.
    for (std::size_t i = 0; i < exact.size(); ++i) exact[i] = i % 3 == 0 ? nan : static_cast<double>(i);
    const auto a = *write_omf_number_array(*writer, exact);
    const auto b = *write_omf_number_array(*writer, over);
    const auto c = *write_omf_number_array(*writer, std::vector<double>{});
    const auto d = *write_omf_number_array(*writer, std::vector<double>{nan, INFINITY});
    // Neither sorted nor fully labelled. The names must follow the order given here, since
    // category indices refer to that order, and code 12 has no label and is named by its number.
    const std::vector<std::uint32_t> codes{3, 12, 7};
    const auto names = *write_omf_category_name_array(*writer, codes, {{3, "ox"}, {7, "fresh"}});
    EXPECT_EQ(a.item_count, column_batch_rows);
    EXPECT_EQ(b.item_count, column_batch_rows + 1);
    EXPECT_EQ(c.item_count, 0u);
    omf::Project project{.name = "A", .date = "2024-01-01T00:00:00Z"};
    // No element refers to the arrays. They are in the archive all the same and can be read
    // through the references kept above.
    ASSERT_TRUE(writer->finish(project));
    ::close(fd);
    const std::string text = vantric::testing::read_file(dir / "a.omf");
    auto reader = omf::Reader::open(std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()));
    ASSERT_TRUE(reader);
    const auto read_a = *reader->read_numbers_f64(a), read_b = *reader->read_numbers_f64(b);
    ASSERT_EQ(read_a.size(), exact.size());
    ASSERT_EQ(read_b.size(), over.size());
    for (std::size_t i = 0; i < exact.size(); ++i)
        if (i % 3 == 0 ? read_a[i].has_value() : read_a[i] != exact[i]) FAIL() << "row " << i;
    // The last row is the one that sits alone in the second batch.
    EXPECT_EQ(read_b.back(), over.back());
    EXPECT_EQ(*reader->read_numbers_f64(d), (std::vector<std::optional<double>>{std::nullopt, std::nullopt}));
    // An array without rows still gets its member in the archive, so a reference to it can be
    // resolved.
    EXPECT_TRUE(reader->has_member(c.filename));
    EXPECT_EQ(*reader->read_names(names), (std::vector<std::string>{"ox", "12", "fresh"}));
}

}  // namespace
}  // namespace vantric::formats::omf_project
