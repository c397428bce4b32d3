// Export: nearest palette colours, the entities written per object, safe file replacement, ezdxf's audit and
// a round trip through our import.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "ezdxf_fixtures.h"
#include "formats/dxf/dxf_export.h"
#include "formats/dxf/dxf_loading.h"
#include "common/srgb.h"
#include "formats/dxf/dxf_palette.h"
#include "support/test_support.h"

namespace vantric::formats::dxf {

using model::ObjectId;

using model::DesignDatabase;
using model::DesignObject;
using model::DesignPoint;
using model::DesignPolyline;
using model::DesignText;
using model::Layer;
using model::LayerId;
using model::ObjectColor;
using model::PolyVertex;
using model::Vec3;
namespace {

namespace pdxf = vantric::platform::dxf;

// Takes an export job through its stages: build_dxf_drawing turns layers and objects into an
// output drawing, write_dxf_file puts that on disk, and export_dxf_drawing runs the whole path and
// reports through the job's callbacks. Most tests share the drawing made by sample_job, whose
// objects are chosen so that each takes a different branch, and they depend on its order. Results
// are checked in memory, by loading the file again with load_dxf_file, and by having ezdxf read it
// in a script that prints JSON.
TEST(DxfExport, NearestAciColor) {
    struct Case {
        const char* name;
        ObjectColor color;
        int number;
        // The exact colour as 0xRRGGBB, written beside the palette number because that number is
        // only the nearest match. It is absent for by-layer colours.
        std::optional<std::uint32_t> true_color;
        // 0x02 in the high byte marks a transparency given by value and the low byte is alpha: 0.5
        // * 255 = 127.5 rounds to 0x80.
        std::optional<std::uint32_t> transparency;
    };
    // Colours are linear and must be encoded as sRGB before the palette is searched: linear 0.5
    // becomes 0xBC, nearest to entry 254, where a plain scaling would give 0x80. Channels outside
    // 0 to 1 are clamped first, so (2, -1, 0) is pure red.
    const Case cases[] = {
        {"by layer", ObjectColor::by_layer(), 256, std::nullopt, std::nullopt},
        {"red", ObjectColor::fixed(1, 0, 0, 1), 1, 0xFF0000, 0x020000FF},
        {"yellow", ObjectColor::fixed(1, 1, 0, 1), 2, 0xFFFF00, 0x020000FF},
        {"blue", ObjectColor::fixed(0, 0, 1, 1), 5, 0x0000FF, 0x020000FF},
        {"white", ObjectColor::fixed(1, 1, 1, 1), 7, 0xFFFFFF, 0x020000FF},
        {"linear grey", ObjectColor::fixed(0.5f, 0.5f, 0.5f, 1), 254, 0xBCBCBC, 0x020000FF},
        {"black", ObjectColor::fixed(0, 0, 0, 1), 18, 0x000000, 0x020000FF},
        {"half transparent, out of range", ObjectColor::fixed(2, -1, 0, 0.5f), 1, 0xFF0000, 0x02000080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdxf::EntityStyle style;
        nearest_aci_color(style, c.color);
        EXPECT_EQ(style.color, c.number);
        EXPECT_EQ(style.true_color, c.true_color);
        EXPECT_EQ(style.transparency, c.transparency);
    }
}

// An empty index stands for a layer without a palette colour of its own.
Layer layer(std::uint64_t id, std::string name, std::optional<std::uint8_t> index, bool visible = true) {
    Layer l;
    l.id = LayerId{id};
    l.name = std::move(name);
    l.color_index = index;
    l.visible = visible;
    return l;
}

DesignObject polyline(std::uint64_t layer_id, std::vector<PolyVertex> verts, bool closed,
                      ObjectColor color = ObjectColor::by_layer()) {
    DesignPolyline p;
    p.layer = LayerId{layer_id};
    p.verts = std::move(verts);
    p.closed = closed;
    p.color = color;
    p.line_weight = 1.0f;
    return p;
}

// The position is the top-left corner of the text, and the rotation is in radians.
DesignObject text(std::uint64_t layer_id, Vec3 pos, double height, double rotation, std::string content,
                  ObjectColor color = ObjectColor::by_layer()) {
    DesignText t;
    t.layer = LayerId{layer_id};
    t.pos = pos;
    t.height = height;
    t.rotation = rotation;
    t.content = std::move(content);
    t.color = color;
    return t;
}

DxfExportJob sample_job() {
    DxfExportJob job;
    // Plain has no colour index and is hidden, Zero has the index 0, which is no valid layer
    // colour, and the last name checks that non-ASCII text survives.
    job.layers = {layer(0, "Pit", 3), layer(1, "Plain", std::nullopt, false), layer(2, "Zero", 0), layer(3, "Straße Ω", 30)};
    // All heights are 12, so this can be a flat polyline with an elevation, and the bulge of 0.5
    // can be kept as an arc.
    const std::vector<PolyVertex> square{{{0, 0, 12}, 0}, {{10, 0, 12}, 0.5}, {{10, 10, 12}, 0}, {{0, 10, 12}, 0}};
    std::vector<PolyVertex> lifted = square;
    for (auto& v : lifted) v.bulge = 0;
    // A difference of one millionth in a single height is enough to need a 3-D polyline, so small
    // differences are not flattened away. The bulges were cleared above so that its four vertices
    // are written without arc pieces between them.
    lifted[2].pos.z += 0.000001;
    // Eight objects give six entities: the polyline with a single vertex and the point on layer 9
    // are not written. Objects 4, 5 and 6 therefore become entities 3, 4 and 5.
    job.objects = {
        polyline(0, square, true, ObjectColor::fixed(0, 0, 0, 1)),
        polyline(0, lifted, true),
        polyline(1, {{{0, 0, 0}, 1}, {{2, 0, 5}, 0}}, false),
        polyline(1, {{{5, 5, 5}, 0}}, false),
        text(3, {10, 20, 5}, 2, 0, "Crest 50°\nΔ line"),
        text(3, {10, 20, 5}, 2, M_PI / 2, "Up"),
        DesignPoint{ObjectId{0}, LayerId{2}, {1, 2, 3},
                    ObjectColor::fixed(srgb8_to_linear(10), srgb8_to_linear(200), srgb8_to_linear(30), 51.0f / 255)},
        DesignPoint{ObjectId{0}, LayerId{9}, {0, 0, 0}, ObjectColor::by_layer()},  // its layer is not exported
    };
    for (std::size_t i = 0; i < job.objects.size(); ++i) {
        // The objects are a variant, so the id is set through a visitor; each id equals the
        // object's position in the list.
        std::visit([&](auto& o) { o.id = ObjectId{i}; }, job.objects[i].value);
    }
    return job;
}

TEST(DxfExport, BuildsOneEntityPerObject) {
    DxfExportJob job = sample_job();
    pdxf::OutputDrawing drawing = build_dxf_drawing(job);
    ASSERT_EQ(drawing.layers.size(), 4u);
    EXPECT_EQ(drawing.layers[0].color, 3);
    // A layer without an index is written as 7, and the index 0 of the layer Zero is raised to 1.
    EXPECT_EQ(drawing.layers[1].color, 7);
    EXPECT_FALSE(drawing.layers[1].on);
    EXPECT_EQ(drawing.layers[2].color, 1);
    EXPECT_EQ(drawing.layers[0].linetype, "CONTINUOUS");

    ASSERT_EQ(drawing.entities.size(), 6u);
    const auto& planar = std::get<pdxf::LwPolylineEntity>(drawing.entities[0]);
    EXPECT_TRUE(planar.closed);
    EXPECT_EQ(planar.elevation, 12.0);
    EXPECT_EQ(planar.vertices[1].bulge, 0.5);
    // The true colour is present with the value 0. Treating 0 as absent would lose black.
    EXPECT_EQ(planar.style.true_color, 0u);
    const auto& lifted = std::get<pdxf::Polyline3dEntity>(drawing.entities[1]);
    EXPECT_TRUE(lifted.closed);
    EXPECT_EQ(lifted.vertices.size(), 4u);
    // 256 is the by-layer colour number.
    EXPECT_EQ(lifted.style.color, 256);
    // A 3-D polyline with a half circle of radius 1: the arc is written as ceil(pi / 0.15) = 21 pieces
    // below the chord, rising linearly, the end point kept exactly.
    const auto& arc = std::get<pdxf::Polyline3dEntity>(drawing.entities[2]);
    ASSERT_EQ(arc.vertices.size(), 22u);
    EXPECT_EQ(arc.vertices.back(), (pdxf::Vec3{2, 0, 5}));
    for (std::size_t i = 0; i < arc.vertices.size(); ++i) {
        const auto& v = arc.vertices[i];
        EXPECT_NEAR(std::hypot(v.x - 1, v.y), 1.0, 1e-12);
        EXPECT_LE(v.y, 1e-12);
        EXPECT_NEAR(v.z, 5.0 * static_cast<double>(i) / 21, 1e-12);
    }
    // Two lines: an MTEXT placed at the text's top-left corner.
    const auto& flat_text = std::get<pdxf::MTextEntity>(drawing.entities[3]);
    EXPECT_EQ(flat_text.insertion, (pdxf::Vec3{10, 20, 5}));
    EXPECT_EQ(flat_text.rotation_degrees, 0.0);
    EXPECT_EQ(flat_text.text_style, "STANDARD");
    EXPECT_EQ(flat_text.value, "Crest 50°\nΔ line");
    const auto& up = std::get<pdxf::TextEntity>(drawing.entities[4]);
    // A single line is written as TEXT, which is placed by its baseline. From the top-left corner
    // (10, 20) the baseline lies one height of 2 down, and at 90 degrees down points to +x, giving
    // (12, 20). The import applies the opposite shift.
    EXPECT_NEAR(up.insertion.x, 12, 1e-12);
    EXPECT_NEAR(up.insertion.y, 20, 1e-12);
    EXPECT_EQ(up.rotation_degrees, 90.0);
    EXPECT_TRUE(std::holds_alternative<pdxf::PointEntity>(drawing.entities[5]));

    // In single-layer mode just the chosen layer and its objects are written, here the two texts
    // on layer 3.
    job.single_layer = true;
    job.layer_id = LayerId{3};
    pdxf::OutputDrawing one = build_dxf_drawing(job);
    ASSERT_EQ(one.layers.size(), 1u);
    EXPECT_EQ(one.layers[0].name, "Straße Ω");
    EXPECT_EQ(one.entities.size(), 2u);
}

TEST(DxfExport, RoundTripsThroughOurImport) {
    testing::TempDir dir;
    DxfExportJob job = sample_job();
    // Stays empty until send_result runs, so a callback that was not called can be told from a
    // failed export.
    std::optional<Status> outcome;
    bool woken = false;
    job.target = dir / "out.dxf";
    job.send_result = [&](Status s) { outcome = std::move(s); };
    job.wake = [&] { woken = true; };
    export_dxf_drawing(job);
    // The first test asks whether a result arrived, the second whether it is a success; the
    // message keeps the same order so that an empty outcome is not dereferenced.
    ASSERT_TRUE(outcome && *outcome) << (outcome ? outcome->error().chain() : "no outcome");
    EXPECT_TRUE(woken);

    std::atomic<bool> cancel{false};
    auto loaded = load_dxf_file({job.target}, cancel);
    ASSERT_TRUE(loaded) << loaded.error().chain();
    ASSERT_EQ(loaded->size(), 1u);
    EXPECT_EQ((*loaded)[0].path, job.target);
    const DesignDatabase& back = (*loaded)[0].database;
    ASSERT_EQ(back.layers.size(), 4u);  // the exported "0" layer holds nothing and is dropped
    EXPECT_EQ(back.layers[3].name, "Straße Ω");
    EXPECT_EQ(back.layers[3].color_index, 30);
    EXPECT_FALSE(back.layers[1].visible);

    ASSERT_EQ(back.objects.size(), 6u);
    // Black stays black: the true colour 0 is written and read as a colour.
    const auto& black = *back.objects[0].get_if<DesignPolyline>();
    EXPECT_EQ(black.color, ObjectColor::fixed(0, 0, 0, 1));
    // Exact equality covers positions, the shared elevation and the bulge of 0.5.
    EXPECT_EQ(black.verts, job.objects[0].get_if<DesignPolyline>()->verts);
    EXPECT_TRUE(black.closed);
    EXPECT_EQ(back.objects[1].get_if<DesignPolyline>()->verts, job.objects[1].get_if<DesignPolyline>()->verts);
    // The texts are objects 4 and 5 in the job but 3 and 4 here, because the single-vertex
    // polyline before them was not written.
    for (std::size_t i : {4u, 5u}) {
        const auto& original = *job.objects[i].get_if<DesignText>();
        const auto& text = *back.objects[i - 1].get_if<DesignText>();
        EXPECT_EQ(text.content, original.content);
        // x and y get a tolerance because the corner of the single-line text is moved by the
        // rotated height on export and back on import. The height z takes no part in that and must
        // match exactly.
        EXPECT_NEAR(text.pos.x, original.pos.x, 1e-9);
        EXPECT_NEAR(text.pos.y, original.pos.y, 1e-9);
        EXPECT_EQ(text.pos.z, original.pos.z);
        EXPECT_NEAR(text.rotation, original.rotation, 1e-12);
        EXPECT_EQ(text.height, original.height);
    }
    const auto& point = *back.objects[5].get_if<DesignPoint>();
    EXPECT_EQ(point.pos, (Vec3{1, 2, 3}));
    // The exact match works because this colour was built from 8-bit channels and an alpha of
    // 51/255, values the file can hold without rounding.
    EXPECT_EQ(point.color, job.objects[6].color());
}

TEST(DxfExport, ReplacesTheTargetSafely) {
    testing::TempDir dir;
    pdxf::OutputDrawing drawing = build_dxf_drawing(sample_job());
    auto target = dir / "plan.dxf";
    testing::write_file(target, "old");
    ::chmod(target.c_str(), 0640);
    auto link = dir / "link.dxf";
    std::filesystem::create_symlink(target, link);

    // Writing through a symbolic link must replace the file it points to. Renaming a new file over
    // the link itself would turn the link into a regular file and leave the old target as it was.
    ASSERT_TRUE(write_dxf_file(link, drawing));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(testing::read_file(target).starts_with("  0\r\nSECTION"));
    struct stat st {};
    ::stat(target.c_str(), &st);
    // The replaced file keeps the mode 0640 set above instead of taking a default one.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // The parent directories do not exist, so the failure comes when the file is created; the
    // start of the error text tells it from a failed write.
    auto missing = write_dxf_file(dir / "no" / "such" / "dir.dxf", drawing);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().chain().starts_with("create ")) << missing.error().chain();

    pdxf::OutputDrawing bad = drawing;
    // A value that is not finite cannot be written as DXF, so the writer gives up partway. The old
    // content must survive, which is why the target may be replaced only after a complete write.
    std::get<pdxf::LwPolylineEntity>(bad.entities[0]).elevation = NAN;
    auto refused = write_dxf_file(target, bad);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().chain().starts_with("write " + target.string())) << refused.error().chain();
    EXPECT_TRUE(testing::read_file(target).starts_with("  0\r\nSECTION"));  // untouched
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u);  // the target and the link: no temporary left behind
}

TEST(DxfExport, PassesEzdxfAudit) {
    VANTRIC_REQUIRE_EZDXF();
    testing::TempDir dir;
    auto target = dir / "export.dxf";
    ASSERT_TRUE(write_dxf_file(target, build_dxf_drawing(sample_job())));
    // The script counts errors from both the tolerant load and the audit, since the load may
    // already have repaired something the audit no longer sees.
    auto result = testing::dxf::run_ezdxf_script(
        "import json\nfrom ezdxf import recover\ndoc, auditor = recover.readfile('" + target.string() +
        "')\naudit = doc.audit()\n"
        "print(json.dumps({'errors': len(auditor.errors) + len(audit.errors), 'fixes': len(audit.fixes),\n"
        "  'types': [e.dxftype() for e in doc.modelspace()],\n"
        "  'black': doc.modelspace()[0].dxf.true_color, 'layer': doc.modelspace()[3].dxf.layer}))\n");
    ASSERT_EQ(result.status, 0) << result.out;
    // Parsing starts at the first brace, so text printed ahead of the report does not break it.
    auto report = nlohmann::json::parse(result.out.substr(result.out.find('{')));
    EXPECT_EQ(report["errors"], 0) << result.out;
    EXPECT_EQ(report["fixes"], 0) << result.out;
    // The types also fix the order of entities, on which the lookups of entity 0 and entity 3 in
    // the script depend.
    EXPECT_EQ(report["types"], nlohmann::json::parse(R"(["LWPOLYLINE","POLYLINE","POLYLINE","MTEXT","TEXT","POINT"])"));
    EXPECT_EQ(report["black"], 0);
    EXPECT_EQ(report["layer"], "Straße Ω");
}


// Layer names other CAD readers refuse are mended, and names equal but for case (a second "0" among them)
// made unique; ezdxf reads every name as valid, and each entity keeps its layer. A text of two lines is
// an MTEXT whose paragraph code ezdxf reads back as the line break.
TEST(DxfExport, LayerNamesAndMultiLineTextsReadCleanlyInEzdxf) {
    VANTRIC_REQUIRE_EZDXF();
    DxfExportJob job;
    const std::vector<std::string> names = {"Pit<North>", "a/b\\c", "x\"y:z;w", "q?*|=`", "", "pit<north>",
                                            "PIT_NORTH_", "0", "0", "tab\there", "Straße"};
    // One text per layer, with the layer's index as both id and content, lets the final loop match
    // each text to its renamed layer.
    for (std::size_t i = 0; i < names.size(); ++i) {
        job.layers.push_back(layer(i, names[i], 7));
        job.objects.push_back(text(i, {double(i), 0, 0}, 1, 0, "L" + std::to_string(i)));
    }
    // Braces and backslashes are formatting syntax in MTEXT, so they must be escaped. Unescaped,
    // {50} would lose its braces and \r would be read as the start of a code.
    job.objects.push_back(text(0, {5, 6, 7}, 2, 0, "Bench {50}\nC:\\ramp 1"));
    for (std::size_t i = 0; i < job.objects.size(); ++i) std::visit([&](auto& o) { o.id = ObjectId{i}; }, job.objects[i].value);

    const pdxf::OutputDrawing drawing = build_dxf_drawing(job);
    std::vector<std::string> written;
    for (const auto& l : drawing.layers) written.push_back(l.name);
    // Each refused character becomes one underscore, so the five after q give five. Uniqueness is
    // checked on the mended names: pit<north> turns into pit_north_, which equals the first name
    // but for case, and gets _2. PIT_NORTH_ needed no mending, yet it collides as well and gets
    // _3.
    EXPECT_EQ(written, (std::vector<std::string>{"Pit_North_", "a_b_c", "x_y_z_w", "q_____", "unnamed", "pit_north__2",
                                                 "PIT_NORTH__3", "0", "0_2", "tab_here", "Straße"}));
    testing::TempDir dir;
    const auto target = dir / "names.dxf";
    ASSERT_TRUE(write_dxf_file(target, drawing));
    auto result = testing::dxf::run_ezdxf_script(
        "import json\nfrom ezdxf import recover\nfrom ezdxf.lldxf.validator import is_valid_layer_name\n"
        "doc, auditor = recover.readfile('" + target.string() + "')\n"
        "names = [l.dxf.name for l in doc.layers]\n"
        "texts = [(e.dxftype(), e.dxf.layer, e.plain_text() if e.dxftype() == 'MTEXT' else e.dxf.text) for e in doc.modelspace()]\n"
        "print(json.dumps({'names': names, 'valid': all(is_valid_layer_name(n) for n in names),\n"
        "  'distinct': len({n.lower() for n in names}) == len(names), 'texts': texts,\n"
        "  'insert': list(doc.modelspace()[-1].dxf.insert), 'errors': len(auditor.errors)}))\n");
    ASSERT_EQ(result.status, 0) << result.out;
    auto report = nlohmann::json::parse(result.out.substr(result.out.find('{')));
    EXPECT_TRUE(report["valid"].get<bool>()) << result.out;
    EXPECT_EQ(report["errors"], 0) << result.out;
    EXPECT_TRUE(report["distinct"].get<bool>()) << result.out;
    EXPECT_EQ(report["names"].size(), names.size() + 1) << result.out;  // and the writer's Defpoints
    const auto& texts = report["texts"];
    // The count must hold before texts are read by index below.
    ASSERT_EQ(texts.size(), job.objects.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(texts[i][0], "TEXT");
        // Compares with the mended name, so an entity that still carried the old spelling or
        // pointed to a similar layer would fail.
        EXPECT_EQ(texts[i][1], written[i]);
        EXPECT_EQ(texts[i][2], "L" + std::to_string(i));
    }
    EXPECT_EQ(texts.back()[0], "MTEXT");
    EXPECT_EQ(texts.back()[1], "Pit_North_");
    EXPECT_EQ(texts.back()[2], "Bench {50}\nC:\\ramp 1");
    // The MTEXT is inserted at the text's own position, with no shift by its height of 2.
    EXPECT_EQ(report["insert"], nlohmann::json::parse("[5.0, 6.0, 7.0]"));
}

}  // namespace
}  // namespace vantric::formats::dxf
