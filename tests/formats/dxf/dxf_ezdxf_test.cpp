// Converted designs against the geometry ezdxf reports for the same drawings: exploded blocks (nested three
// deep, arrays), arcs and circles in object coordinate systems, ellipses, splines, texts.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <nlohmann/json.hpp>

#include "ezdxf_fixtures.h"
#include "formats/dxf/dxf_loading.h"
#include "support/test_support.h"

namespace vantric::formats::dxf {

using model::DesignObject;
using model::DesignPoint;
using model::DesignPolyline;
using model::DesignText;
using model::Layer;
using model::Vec3;
namespace {

using nlohmann::json;

// Loads drawings through load_dxf_bytes and holds the resulting database against values computed
// by ezdxf. The first test walks expected.json, which maps each drawing's name to its expected
// geometry and layers, and hands the objects one by one, in file order, to compare. That function
// picks a check by the expected type: vertex by vertex, on a circle, or by distance to the
// polyline, using the small vector helpers. The second test has ezdxf write a drawing on the spot
// and takes the reference rotation from the script's output.
constexpr double tolerance = 1e-7;

// Points may have two or three coordinates; a missing third one becomes height 0.
Vec3 vec(const json& p) { return {p[0].get<double>(), p[1].get<double>(), p.size() > 2 ? p[2].get<double>() : 0.0}; }
double distance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

double distance_to_segment(const Vec3& p, const Vec3& a, const Vec3& b) {
    Vec3 d{b.x - a.x, b.y - a.y, b.z - a.z};
    double len2 = d.x * d.x + d.y * d.y + d.z * d.z;
    // t is the position of p's foot along the segment, 0 at a and 1 at b. A segment of zero length
    // would divide by zero, so it counts as the point a.
    double t = len2 > 0 ? ((p.x - a.x) * d.x + (p.y - a.y) * d.y + (p.z - a.z) * d.z) / len2 : 0.0;
    // Clamping makes the nearer end count when the foot falls outside. For p (3,4,0), a (0,0,0)
    // and b (2,0,0), t is 6/4, clamped to 1, and the distance is measured to b: hypot(1,4), about
    // 4.12.
    t = std::clamp(t, 0.0, 1.0);
    return distance(p, {a.x + t * d.x, a.y + t * d.y, a.z + t * d.z});
}

double distance_to_polyline(const Vec3& p, const DesignPolyline& line) {
    // Stays infinite when there is no segment to measure, so a polyline of fewer than two vertices
    // fails every distance check instead of passing.
    double best = INFINITY;
    std::size_t n = line.verts.size();
    // Three open vertices give segments 0-1 and 1-2; a closed polyline also gets 2-0 through the
    // modulo. Bulges are not looked at: each segment is taken as its straight chord.
    for (std::size_t i = 0; i + 1 < n + (line.closed ? 1 : 0); ++i)
        best = std::min(best, distance_to_segment(p, line.verts[i].pos, line.verts[(i + 1) % n].pos));
    return best;
}

// The middle of the arc from a to b with bulge `bulge` (plan only; the arc keeps a's height).
Vec3 arc_middle(const PolyVertex& a, const PolyVertex& b) {
    double dx = b.pos.x - a.pos.x, dy = b.pos.y - a.pos.y;
    double d = std::hypot(dx, dy);
    // A bulge is the tangent of a quarter of the swept angle, which makes the arc's height over
    // its chord bulge * d / 2.
    double sagitta = a.bulge * d / 2;
    // A positive bulge lies to the right of the direction from a to b. From (0,0) to (2,0) with
    // bulge 1, d is 2 and the sagitta 1, so the middle is (1,-1). The two ends must differ in
    // plan, since d is a divisor.
    return {(a.pos.x + b.pos.x) / 2 + sagitta * dy / d, (a.pos.y + b.pos.y) / 2 - sagitta * dx / d, a.pos.z};
}

void expect_on_circle(const DesignPolyline& line, const json& want) {
    Vec3 c = vec(want["center"]), n = vec(want["normal"]);
    double r = want["radius"];
    for (const auto& v : line.verts) {
        EXPECT_NEAR(distance(v.pos, c), r, tolerance);
        // The distance to the centre alone would accept any point of a sphere; the dot product
        // with the normal also ties the vertex to the circle's plane.
        EXPECT_NEAR((v.pos.x - c.x) * n.x + (v.pos.y - c.y) * n.y + (v.pos.z - c.z) * n.z, 0.0, tolerance);
    }
}

// An ASSERT in here leaves only this function, so the caller goes on with the next object of the
// drawing.
void compare(const DesignObject& ours, const json& want) {
    const std::string type = want["type"];
    const auto& points = want["points"];
    if (type == "POINT") {
        ASSERT_TRUE(ours.is<DesignPoint>());
        EXPECT_LT(distance(ours.get_if<DesignPoint>()->pos, vec(points[0])), tolerance);
        return;
    }
    if (type == "TEXT" || type == "MTEXT") {
        ASSERT_TRUE(ours.is<DesignText>());
        EXPECT_LT(distance(ours.get_if<DesignText>()->pos, vec(points[0])), tolerance);
        return;
    }
    ASSERT_TRUE(ours.is<DesignPolyline>());
    const DesignPolyline& line = *ours.get_if<DesignPolyline>();
    if (type == "LINE" || type == "LEADER" || type == "SOLID" || type == "POLYLINE" || type == "LWPOLYLINE" ||
        type == "SPLINE") {
        // The counts must agree before the loop indexes both lists. Vertices are matched by
        // position in the list, so a reversed polyline fails too.
        ASSERT_EQ(line.verts.size(), points.size());
        for (std::size_t i = 0; i < points.size(); ++i) EXPECT_LT(distance(line.verts[i].pos, vec(points[i])), tolerance) << i;
    } else if (type == "ARC") {
        // The expected points of an arc are its start, its end and its middle, in that order.
        EXPECT_LT(distance(line.verts.front().pos, vec(points[0])), tolerance);
        EXPECT_LT(distance(line.verts.back().pos, vec(points[1])), tolerance);
        // Two vertices mean the arc was kept as a bulge, and the middle point then proves its side
        // and size. A tessellated arc has no vertex at a known middle, so each vertex is tested
        // against the circle instead.
        if (line.verts.size() == 2) {
            EXPECT_LT(distance(arc_middle(line.verts[0], line.verts[1]), vec(points[2])), tolerance);
        } else {
            expect_on_circle(line, want);
        }
    } else if (type == "CIRCLE") {
        EXPECT_TRUE(line.closed);
        if (line.verts.size() == 2) {
            EXPECT_EQ(std::abs(line.verts[0].bulge), 1.0);
            // Both half arcs must turn the same way. With opposite signs the second would run back
            // over the first half, which the vertex check below cannot see.
            EXPECT_EQ(line.verts[0].bulge, line.verts[1].bulge);
        }
        expect_on_circle(line, want);
    } else if (type == "ELLIPSE") {
        EXPECT_LT(distance(line.verts.front().pos, vec(points[0])), tolerance);
        if (!line.closed) {
            EXPECT_LT(distance(line.verts.back().pos, vec(points[points.size() - 1])), tolerance);
        }
        // The expected points need not coincide with our vertices, so they are measured against
        // the chords; 0.01 leaves room for the gap between chord and curve.
        for (const auto& p : points) EXPECT_LT(distance_to_polyline(vec(p), line), 0.01) << p;
    } else if (type == "SPLINE_FIT") {
        for (const auto& p : points) EXPECT_LT(distance_to_polyline(vec(p), line), tolerance) << p;
    } else {
        ADD_FAILURE() << "unexpected type " << type;
    }
}

TEST(DxfImportAgainstEzdxf, ConvertedGeometryMatchesEzdxf) {
    VANTRIC_REQUIRE_EZDXF();
    auto dir = testing::dxf::ezdxf_fixtures();
    ASSERT_TRUE(dir);
    json expected = json::parse(testing::read_file(*dir / "expected.json"));
    for (const auto& [name, want] : expected.items()) {
        SCOPED_TRACE(name);
        auto imported = load_dxf_bytes(testing::read_file(*dir / name), name);
        ASSERT_TRUE(imported) << imported.error().chain();
        const DesignDatabase* database = &imported->database;
        const std::vector<std::string>& warnings = imported->warnings;
        const auto& geometry = want["geometry"];
        // The loop below indexes both lists with i, so a differing count has to end the test here.
        ASSERT_EQ(database->objects.size(), geometry.size());
        for (std::size_t i = 0; i < geometry.size(); ++i) {
            SCOPED_TRACE(std::to_string(i) + " " + geometry[i]["type"].get<std::string>());
            compare(database->objects[i], geometry[i]);
        }
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), "DXF INSERT references unknown block 'MISSING_BLOCK'"),
                  warnings.end());
        // Layers keep their names (non-ASCII ones included), colours and on state.
        for (const auto& layer : want["layers"]) {
            auto found = std::find_if(database->layers.begin(), database->layers.end(),
                                      [&](const Layer& l) { return l.name == layer["name"].get<std::string>(); });
            // This skip must come before the assertion, because found may be the end iterator for
            // these two layers.
            if (layer["name"] == "0" || layer["name"] == "Defpoints") continue;  // unused: dropped or kept by tidy
            ASSERT_NE(found, database->layers.end()) << layer["name"];
            EXPECT_EQ(found->color_index, layer["color"].get<int>());
            EXPECT_EQ(found->visible, layer["on"].get<bool>());
        }
    }
}


// Kinds the conversion does not take are named in one warning with their counts; an MTEXT that gives its
// rotation only by its direction vector is turned as ezdxf reads it.
TEST(DxfImportAgainstEzdxf, IgnoredKindsAreCountedAndMtextFollowsItsDirection) {
    VANTRIC_REQUIRE_EZDXF();
    testing::TempDir dir;
    const auto path = dir / "kinds.dxf";
    auto made = testing::dxf::run_ezdxf_script(R"(import ezdxf, math, sys
doc = ezdxf.new("R2010")
msp = doc.modelspace()
msp.add_line((0, 0), (1, 0), dxfattribs={"layer": "Pit"})
msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0)])
msp.add_3dface([(0, 0, 1), (1, 0, 1), (1, 1, 1)])
face = msp.add_polyface()
face.append_face([(0, 0, 0), (1, 0, 0), (1, 1, 0)])
mesh = msp.add_polymesh(size=(2, 2))
for m in range(2):
    for n in range(2):
        mesh.set_mesh_vertex((m, n), (m, n, m * n))
hatch = msp.add_hatch(color=2)
hatch.paths.add_polyline_path([(0, 0), (4, 0), (4, 4)], is_closed=True)
block = doc.blocks.new("TAG")
block.add_attdef("NAME", (0, 0))
block.add_point((0, 0))
insert = msp.add_blockref("TAG", (5, 5))
insert.add_attrib("NAME", "pump 3", (5, 5))
text = msp.add_mtext("North arrow", dxfattribs={"insert": (2, 3, 0), "char_height": 1.5})
text.dxf.text_direction = (1, 1, 0)
doc.saveas(")" + path.string() + R"(")
back = ezdxf.readfile(")" + path.string() + R"(")
m = back.modelspace().query("MTEXT")[0]
assert not m.dxf.hasattr("rotation")
print(repr(math.radians(m.get_rotation())))
)");
    // On failure the output holds no number to parse, so the status is checked before stod.
    ASSERT_EQ(made.status, 0) << made.out;
    const double ezdxf_rotation = std::stod(made.out);
    // Checks the reference itself: the direction (1,1,0) is a turn of 45 degrees.
    EXPECT_NEAR(ezdxf_rotation, std::numbers::pi / 4, 1e-12);

    auto imported = load_dxf_bytes(testing::read_file(path), "kinds.dxf");
    ASSERT_TRUE(imported) << imported.error().chain();
    const auto& warnings = imported->warnings;
    // The text is matched whole, so the counts and the order of the kinds are both fixed. The one
    // ATTDEF sits inside block TAG, which is inserted once.
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "DXF import skipped entities of kinds it does not convert: 3DFACE (2), ATTDEF (1), ATTRIB (1), "
                        "HATCH (1), POLYLINE (polyface mesh) (1), POLYLINE (polygon mesh) (1)"),
              warnings.end())
        << [&] {
               std::string all;
               for (const std::string& w : warnings) all += w + "\n";
               return all;
           }();
    const DesignText* text = nullptr;
    for (const DesignObject& object : imported->database.objects)
        if (const auto* t = object.get_if<DesignText>()) text = t;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->content, "North arrow");
    EXPECT_NEAR(text->rotation, ezdxf_rotation, 1e-12);
    EXPECT_NEAR(text->height, 1.5, 1e-12);
}

}  // namespace
}  // namespace vantric::formats::dxf
