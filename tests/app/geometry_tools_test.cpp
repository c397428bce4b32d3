// The geometry editing tools driven on a headless App with a top-down camera: clicks are pointer positions
// at world points projected through that camera. Results are compared with shapely where it applies, and
// every edit is undone and redone against the project's content fingerprint.
#include "app/commands/design/geometry_tools.h"
#include "app/commands/design/tool_handles.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/commands/undo_redo.h"
#include "app/frame_loop.h"
#include "app/renderer_state.h"
#include "logging/activity.h"
#include "model/design_database.h"
#include "model/project_document.h"
#include "model/triangulation/triangulation_mesh.h"
#include "model/spatial/triangulation_index.h"
#include "rendering/graphics/viewport_projection.h"
#include "support/test_support.h"

namespace vantric::app::commands::design {
namespace {

using model::ObjectId;
using model::PolyVertex;
using model::Vec3;

// Runs the script and returns its standard output split into numbers.
std::vector<double> shapely_numbers(const std::string& script) {
    // A script that gives no output leaves an empty text and so an empty list. Callers therefore
    // check the count before they read a number, which turns a broken script into a failed test
    // instead of a false match.
    std::istringstream in(vantric::testing::python_output(script).value_or(""));
    std::vector<double> numbers;
    for (double v; in >> v;) numbers.push_back(v);
    return numbers;
}

// Writes the vertices as a Python list of (x, y) pairs. Height is left out, so comparisons with
// shapely are made in plan and z needs checks of its own. Seventeen significant digits carry a
// double over exactly, which tolerances of 1e-9 rely on.
std::string coords(const std::vector<PolyVertex>& vertices) {
    std::ostringstream out;
    out.precision(17);
    out << "[";
    for (const auto& v : vertices) out << "(" << v.pos.x << "," << v.pos.y << "),";
    out << "]";
    return out.str();
}

std::vector<PolyVertex> verts(std::initializer_list<Vec3> points) {
    std::vector<PolyVertex> out;
    for (const auto& p : points) out.push_back({p, 0.0});
    return out;
}

// Looks for the text as a part of the status, the title or a line of each logged activity, so a
// caller can give just the telling part of a message.
bool console_shows(std::string_view text) {
    const auto snapshot = logging::activity_snapshot();
    for (const auto& entry : *snapshot.entries) {
        if (entry.status.find(text) != std::string::npos || entry.title.find(text) != std::string::npos) return true;
        for (const auto& line : entry.lines)
            if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// ToolApp::add gives this colour to the test lines and expect_style_of_source looks for it on
// results, so a tool that used some other drawing style would be noticed.
constexpr model::ObjectColor style_colour = model::ObjectColor::fixed(0.2f, 0.4f, 0.6f, 1.0f);

// An App with one project holding two layers, a top-down camera over (0, 0) framing ±100 m on a 1000 × 1000
// viewport.
struct ToolApp {
    ToolApp() {
        model::ProjectDocument document;
        for (std::uint64_t id : {1u, 2u}) {
            model::Layer layer;
            layer.id = model::LayerId{id};
            layer.name = id == 1 ? "Pit" : "Other";
            document.design.layers.push_back(layer);
            document.loaded_layers.insert(layer.id);
            // The ids are set by hand, so the counter has to be moved past them, or the next new
            // layer could be given an id already in use.
            model::raise_next_layer_id_past(document.design, layer.id);
        }
        app.session.projects.push_back(std::move(document));
        app.session.active_project = 0;
        // Layer 2 is active while add puts lines on layer 1 by default. A result that took the
        // active layer instead of its source's layer therefore fails expect_style_of_source.
        app.session.active_layer = model::LayerId{2};
        // Built without a window, for the sake of its camera, which ties pointer positions to
        // world points.
        app.view.renderer = std::make_unique<rendering::graphics::SceneRenderer>();
        auto& camera = app.view.renderer->camera;
        rendering::graphics::set_camera_viewport(camera, {0, 0, 1000, 1000});
        camera.eye = {0, 0, 1000};
        camera.target = {0, 0, 0};
        // The camera looks straight down along z, so up has to be another axis; with +y, larger y
        // values appear higher in the view.
        camera.up = {0, 1, 0};
        camera.pitch = -std::numbers::pi / 2;
        // This distance shows 200 m across 1000 pixels, which is 5 pixels per metre, with the
        // world origin at pixel (500, 500).
        camera.view_distance = 100;
        camera.near = 1;
        camera.far = 5000;
    }
    model::DesignDatabase& design() { return app.session.projects[0].design; }
    // Two equal fingerprints stand for an unchanged project. Tests compare them around refused
    // edits, undo and redo instead of checking single objects.
    std::uint64_t fingerprint() { return model::hash_project_content(app.session.projects[0]); }
    // Puts the line straight into the design and not through an edit record, so the undo history
    // starts with the tool's own step. Closed lines get a fill and open ones none, which lets a
    // test see whether a tool clears the fill when it opens a ring.
    ObjectId add(std::vector<PolyVertex> vertices, bool closed, std::uint64_t layer = 1) {
        model::DesignPolyline line;
        line.id = *model::allocate_object_id(design());
        line.layer = model::LayerId{layer};
        line.verts = std::move(vertices);
        line.closed = closed;
        line.color = style_colour;
        line.fill = closed ? model::FillStyle::Slashes : model::FillStyle::Clear;
        line.line_weight = 2.5f;
        const ObjectId id = line.id;
        model::upsert_design_object(design(), line);
        return id;
    }
    const model::DesignPolyline& line(ObjectId id) {
        const auto* object = model::find_design_object(design(), id);
        EXPECT_NE(object, nullptr) << id.value;
        return *object->get_if<model::DesignPolyline>();
    }
    // The objects added since `before` (ids at or above it), in id order.
    std::vector<const model::DesignPolyline*> added_since(std::uint64_t before) {
        // Callers save next_object_id before an edit and pass it in, so ids handed out during the
        // edit are at or above it. An object that was added and then removed again is not listed,
        // because the search goes through the objects the design holds now.
        std::vector<const model::DesignPolyline*> out;
        for (const auto& object : design().objects)
            if (object.id().value >= before) out.push_back(object.get_if<model::DesignPolyline>());
        // The storage order is not relied on; sorted by id, the results come in the order in which
        // their ids were given out.
        std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->id < b->id; });
        return out;
    }
    // Puts the pointer over a world point.
    void point_at(const Vec3& world) {
        // The projection uses the same 1000 x 1000 pixels as the viewport set in the constructor,
        // so the two must be changed together. The result goes to both the camera's cursor and the
        // input's, so that they agree whichever one a tool reads.
        auto& camera = app.view.renderer->camera;
        const auto p = rendering::graphics::world_to_viewport(rendering::graphics::camera_matrices(camera),
                                                              {world.x, world.y, world.z}, 1000, 1000);
        ASSERT_TRUE(p.has_value());
        camera.cursor = {static_cast<float>(p->x), static_cast<float>(p->y)};
        app.input.cursor_position = camera.cursor;
    }
    // Undo and redo of the last step bring back the fingerprints before and after it exactly.
    void expect_undo_redo(std::uint64_t before) {
        // Must be called right after the edit, since it is the last step that is undone. The check
        // that the edit changed anything comes first, because undoing without effect would
        // otherwise pass for a correct undo. The redo leaves the project in its edited state, so a
        // test can go on from there.
        const std::uint64_t after = fingerprint();
        ASSERT_NE(before, after);
        undo_or_redo(app, true);
        EXPECT_EQ(fingerprint(), before);
        undo_or_redo(app, false);
        EXPECT_EQ(fingerprint(), after);
    }
    App app;
};

void expect_style_of_source(const model::DesignPolyline& derived) {
    EXPECT_EQ(derived.layer, model::LayerId{1});
    EXPECT_EQ(derived.color, style_colour);
    EXPECT_EQ(derived.line_weight, 2.5f);
}

// An 80 m square at height 10 is offset by 4 m sideways and 2 m down, on the side where the
// pointer is. Inside gives a square from -36 to 36, outside one from -44 to 44, and in both cases
// the vertices end at z = 8.
TEST(EditTools, OffsetFollowsThePointerAgainstShapely) {
    VANTRIC_REQUIRE_PYTHON_MODULES("shapely");
    struct Case {
        const char* name;
        Vec3 pointer;
        double buffer;  // shapely's signed buffer distance of the expected result
    };
    for (const Case c : {Case{"inside", {10, 10, 0}, -4.0}, Case{"outside", {60, 10, 0}, 4.0}}) {
        SCOPED_TRACE(c.name);
        ToolApp t;
        const auto square = t.add(verts({{-40, -40, 10}, {40, -40, 10}, {40, 40, 10}, {-40, 40, 10}}), true);
        t.app.items.selection.insert(model::item_key(square));
        set_offset_sources_from_selection(t.app);
        ASSERT_TRUE(t.app.tools.edit.offset.sources_chosen);
        // Horizontal 4 and vertical -2; the flag at the end, off here, is the one that makes
        // points stop at surfaces.
        payload::OffsetPreview request{{square}, std::nullopt, 4.0, -2.0, false};
        ASSERT_TRUE(start_offset_preview(t.app, request));
        ASSERT_TRUE(t.app.tools.edit.offset.preview_active);
        // The preview was started before the pointer was placed, so the side is settled by the
        // update that follows.
        t.point_at(c.pointer);
        update_offset_preview(t.app);
        EXPECT_EQ(t.app.tools.edit.offset.preview_points.size(), 4u);
        const std::uint64_t before = t.fingerprint();
        const std::uint64_t next = t.design().next_object_id.value;
        commit_offset(t.app);
        auto added = t.added_since(next);
        ASSERT_EQ(added.size(), 1u);
        const auto& result = *added[0];
        expect_style_of_source(result);
        EXPECT_TRUE(result.closed);
        for (const auto& v : result.verts) EXPECT_EQ(v.pos.z, 8.0);
        // The Hausdorff distance is the largest gap between two shapes, so neither the starting
        // vertex nor the direction matters. Join style 2 keeps the corners mitred; round ones
        // would not match the four vertices of an outward offset.
        auto d = shapely_numbers("from shapely.geometry import Polygon\nsrc = Polygon(" + coords(t.line(square).verts) +
                                 ")\nref = src.buffer(" + std::to_string(c.buffer) +
                                 ", join_style=2)\nprint(Polygon(" + coords(result.verts) + ").hausdorff_distance(ref))\n");
        ASSERT_EQ(d.size(), 1u);
        EXPECT_LT(d[0], 1e-9);
        EXPECT_EQ(t.app.tools.active_tool, ToolKind::None);
        EXPECT_TRUE(console_shows("Created offset of 1 object(s)"));
        t.expect_undo_redo(before);
    }
}

// The preview is there as soon as it starts, before the pointer moves, so that the first click or Enter
// creates what the view shows.
TEST(EditTools, OffsetPreviewShowsAtOnce) {
    ToolApp t;
    const auto line = t.add(verts({{-20, 0, 0}, {20, 0, 0}}), false);
    t.app.tools.active_tool = ToolKind::Offset;
    offset_pick_source(t.app, line);
    // Placed before the preview starts, which is why the offset can lie at y = +5 without an
    // update call.
    t.point_at({0, 10, 0});
    ASSERT_TRUE(start_offset_preview(t.app, {{line}, std::nullopt, 5.0, 0.0, false}));
    const auto& offset = t.app.tools.edit.offset;
    ASSERT_EQ(offset.preview_points.size(), 2u) << "shown before any pointer motion";
    EXPECT_NEAR(offset.preview_points[0].y, 5.0, 1e-12) << "on the pointer's side";
    EXPECT_NEAR(offset.preview_points[1].y, 5.0, 1e-12);

    // What the view draws over the scene: the offset string and, index for index, the source vertices its
    // dashed connectors start from, in window pixels (1000 px for 200 m); nothing once the tool ends.
    project_edit_tool_overlays(t.app);
    const auto& drawn = t.app.tools.overlays.offset;
    ASSERT_EQ(drawn.offset_vertices.size(), 2u);
    ASSERT_EQ(drawn.source_vertices.size(), 2u);
    ASSERT_EQ(drawn.strings.size(), 1u);
    EXPECT_EQ(drawn.strings[0], (vantric::ui::shell::OffsetOverlay::String{0, 2, false}));
    ASSERT_TRUE(drawn.offset_vertices[0] && drawn.source_vertices[0]);
    // At 5 pixels per metre from the centre (500, 500), with pixel y growing downwards, the offset
    // vertex (-20, 5) lands on (400, 475) and its source vertex on y = 500.
    EXPECT_NEAR((*drawn.offset_vertices[0])[0], 400.0f, 0.01f);
    EXPECT_NEAR((*drawn.offset_vertices[0])[1], 475.0f, 0.01f);
    EXPECT_NEAR((*drawn.source_vertices[0])[1], 500.0f, 0.01f);
    reset_offset_tool(t.app);
    project_edit_tool_overlays(t.app);
    EXPECT_TRUE(t.app.tools.overlays.offset.offset_vertices.empty());
}

// A refusal must not lose the picked line: the sources stay chosen, so a corrected value can be
// sent without picking again. The fourth request carries its numbers in the optional pair, and a
// NaN there is caught as well.
TEST(EditTools, OffsetRefusesZeroAndNonFiniteParameters) {
    ToolApp t;
    const auto line = t.add(verts({{0, 0, 0}, {10, 0, 0}}), false);
    offset_pick_source(t.app, line);
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const payload::OffsetPreview refused[] = {
        {{line}, std::nullopt, 0.0, 0.0, false},
        {{line}, std::nullopt, nan, 0.0, false},
        {{line}, std::nullopt, 1.0, inf, false},
        {{line}, std::array<double, 2>{0.5, nan}, 0.0, 0.0, false},
    };
    for (const auto& request : refused) {
        EXPECT_TRUE(start_offset_preview(t.app, request));  // refused with a warning, not an error
        EXPECT_FALSE(t.app.tools.edit.offset.preview_active);
        EXPECT_TRUE(t.app.tools.edit.offset.sources_chosen);
    }
    EXPECT_TRUE(console_shows("Offset distance must be greater than zero"));
    // A flat height change offsets sideways by the value; a width at a vertical angle is refused.
    auto& panel = t.app.tools.edit.offset;
    struct Panel {
        OffsetMeasure measure;
        double angle, value;
        bool valid;
    };
    // The same zero is refused as a slope distance and accepted as an absolute height. The angle
    // counts too: a relative height works at 0 and at 45 degrees, while a NaN angle is refused
    // although the value is good.
    for (const Panel p : {Panel{OffsetMeasure::HeightRelative, 0.0, 5.0, true}, Panel{OffsetMeasure::HeightRelative, 45.0, 5.0, true},
                          Panel{OffsetMeasure::Horizontal, 90.0, 5.0, false}, Panel{OffsetMeasure::SlopeDistance, 60.0, 0.0, false},
                          Panel{OffsetMeasure::HeightAbsolute, 0.0, 0.0, true}, Panel{OffsetMeasure::SlopeDistance, nan, 5.0, false}}) {
        panel.measure = p.measure;
        panel.angle = p.angle;
        panel.value = p.value;
        EXPECT_EQ(offset_request_from_panel(t.app).has_value(), p.valid) << static_cast<int>(p.measure) << " " << p.angle;
    }
    panel.measure = OffsetMeasure::HeightRelative;
    panel.angle = 45.0;
    panel.value = 5.0;
    auto request = offset_request_from_panel(t.app);
    // A height of 5 at 45 degrees needs 5 / tan 45 = 5 sideways. The tangent is not exact in
    // floating point, so this is compared with a tolerance, while the typed height is passed on
    // unchanged.
    EXPECT_NEAR(request->horizontal, 5.0, 1e-12);
    EXPECT_EQ(request->vertical, 5.0);
    panel.angle = 0.0;
    panel.value = 2.0;
    request = offset_request_from_panel(t.app);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->horizontal, 2.0);
    EXPECT_EQ(request->vertical, 0.0);
}

TEST(EditTools, SplitAClosedRingAgainstShapely) {
    VANTRIC_REQUIRE_PYTHON_MODULES("shapely");
    ToolApp t;
    const auto ring = t.add(verts({{0, 0, 1}, {30, 0, 2}, {40, 20, 3}, {20, 35, 4}, {-5, 20, 5}}), true);
    split_pick_source(t.app, ring);
    const std::uint64_t before = t.fingerprint();
    const std::uint64_t next = t.design().next_object_id.value;
    split_pick_vertex(t.app, 1);
    split_pick_vertex(t.app, 2);  // a neighbour: refused, the picks start again
    EXPECT_TRUE(console_shows("Split At Points: choose two non-adjacent polyline vertices"));
    EXPECT_EQ(t.fingerprint(), before);
    split_pick_vertex(t.app, 1);
    split_pick_vertex(t.app, 3);
    auto pieces = t.added_since(next);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(model::find_design_object(t.design(), ring), nullptr);
    for (const auto* piece : pieces) {
        expect_style_of_source(*piece);
        EXPECT_FALSE(piece->closed);
    }
    // linemerge joins lines at shared ends. One ring equal to the source shows that no stretch was
    // lost; the equality does not depend on the starting vertex or the direction.
    auto ok = shapely_numbers("from shapely.geometry import LineString, LinearRing\nfrom shapely.ops import linemerge\n"
                              "m = linemerge([LineString(" + coords(pieces[0]->verts) + "), LineString(" +
                              coords(pieces[1]->verts) + ")])\nr = LinearRing(" +
                              coords(verts({{0, 0, 1}, {30, 0, 2}, {40, 20, 3}, {20, 35, 4}, {-5, 20, 5}})) +
                              ")\nprint(1 if m.is_ring and m.equals(r) else 0)\n");
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0], 1.0);
    t.expect_undo_redo(before);
}

TEST(EditTools, FuseJoinsTwoLinesKeepingTheSourcesLayerAndStyle) {
    VANTRIC_REQUIRE_PYTHON_MODULES("shapely");
    ToolApp t;
    const auto a = t.add(verts({{-50, 0, 0}, {-20, 10, 0}, {0, 0, 0}}), false);
    // Its end lies 0.02 above the end of the first line. The two still count as the same point, so
    // a join needs no exact match in height.
    const auto b = t.add(verts({{30, 20, 0}, {0, 0, 0.02}}), false);
    const std::uint64_t before = t.fingerprint();
    const std::uint64_t next = t.design().next_object_id.value;
    fuse_click(t.app, a);
    ASSERT_EQ(t.app.tools.tool_picks.fuse_source, a);
    t.point_at({0, 0, 0});
    // No object was hit, so the pointer position decides which end of the source to go on from.
    fuse_click(t.app, std::nullopt);  // the end at the shared point
    ASSERT_EQ(t.app.tools.edit.fuse.chain.size(), 1u);
    fuse_click(t.app, b);  // its end coincides with the join point: joined at once
    auto added = t.added_since(next);
    ASSERT_EQ(added.size(), 1u);
    const auto& fused = *added[0];
    expect_style_of_source(fused);  // not the active layer 2 nor the drawing style
    // Three and two vertices with one in common give four.
    EXPECT_EQ(fused.verts.size(), 4u);
    EXPECT_EQ(model::find_design_object(t.design(), a), nullptr);
    EXPECT_EQ(model::find_design_object(t.design(), b), nullptr);
    auto same = shapely_numbers("from shapely.geometry import LineString\nfrom shapely.ops import linemerge\n"
                                "m = linemerge([LineString([(-50,0),(-20,10),(0,0)]), LineString([(30,20),(0,0)])])\n"
                                "print(1 if m.equals(LineString(" + coords(fused.verts) + ")) else 0)\n");
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0], 1.0);
    EXPECT_TRUE(console_shows("with 4 vertices from 2 source line(s)"));
    // The chain continues from the result; its own far end is the ring marker.
    ASSERT_EQ(t.app.tools.edit.fuse.chain.size(), 1u);
    EXPECT_EQ(t.app.tools.edit.fuse.chain[0].object, fused.id);
    t.expect_undo_redo(before);

    // Warnings leave everything as it was.
    ToolApp u;
    const auto closed = u.add(verts({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}), true);
    const std::uint64_t untouched = u.fingerprint();
    fuse_click(u.app, closed);
    // The closed line was not taken as a source, so this click has nothing to work on and is
    // reported as a miss.
    fuse_click(u.app, std::nullopt);
    EXPECT_TRUE(console_shows("is a closed polyline, fuse only works on open polylines"));
    EXPECT_TRUE(console_shows("Fuse: click did not hit any object (nothing under cursor)"));
    EXPECT_EQ(u.fingerprint(), untouched);
    EXPECT_FALSE(u.app.tools.tool_picks.fuse_source);
}

// The frame's upkeep runs between clicks, as in the window: after a join the fused line is the chain's one
// member, and the next line joins on to it; another tool clears a chain left over.
TEST(EditTools, FuseChainGoesOnFromTheFusedLineAcrossFrames) {
    VANTRIC_REQUIRE_PYTHON_MODULES("shapely");
    ToolApp t;
    t.app.tools.active_tool = ToolKind::Fuse;
    const auto a = t.add(verts({{-50, 0, 0}, {-20, 10, 0}, {0, 0, 0}}), false);
    const auto b = t.add(verts({{0, 0, 0}, {20, 30, 0}}), false);
    // Runs from the end of the second line back to the start of the first, so joining it closes
    // the ring; its first height, 0.03, is slightly off the point it meets.
    const auto c = t.add(verts({{20, 30, 0.03}, {-10, 40, 0}, {-50, 0, 0}}), false);
    const std::uint64_t next = t.design().next_object_id.value;
    // The upkeep follows each click as it would in a running frame. A frame also turns a single
    // selected open line into a source, so the line just fused, which is left selected, must not
    // be picked up that way.
    const auto click = [&](std::optional<ObjectId> picked) {
        fuse_click(t.app, picked);
        upkeep_fuse_tool(t.app);
    };
    upkeep_fuse_tool(t.app);
    click(a);
    t.point_at({0, 0, 0});
    click(std::nullopt);  // a's end at the shared point
    click(b);             // joined at once
    ASSERT_EQ(t.added_since(next).size(), 1u);
    EXPECT_FALSE(t.app.tools.tool_picks.fuse_source);  // the fused line waits as the chain, not as a new source
    const model::ItemKey first_join = model::item_key(t.added_since(next)[0]->id);
    EXPECT_EQ(t.app.items.selection, decltype(t.app.items.selection){first_join});
    // Taken after the first join, so the undo at the end reverses the second join alone.
    const std::uint64_t before = t.fingerprint();
    click(c);  // its end meets the chain's open end: joined at once, and the ring closes
    const auto added = t.added_since(next);
    ASSERT_EQ(added.size(), 1u);
    const auto& ring = *added[0];
    EXPECT_TRUE(ring.closed);
    // The first join gave 3 + 2 - 1 = 4 vertices; the third line brings 3 and shares both its
    // ends, so 4 + 3 - 2 = 5.
    ASSERT_EQ(ring.verts.size(), 5u);
    for (const ObjectId gone : {a, b, c}) EXPECT_EQ(model::find_design_object(t.design(), gone), nullptr);
    auto same = shapely_numbers(
        "from shapely.geometry import LineString, Polygon\nfrom shapely.ops import linemerge\n"
        "m = linemerge([LineString([(-50,0),(-20,10),(0,0)]), LineString([(0,0),(20,30)]),"
        " LineString([(20,30),(-10,40),(-50,0)])])\n"
        "print(1 if m.is_ring and Polygon(m).equals(Polygon(" + coords(ring.verts) + ")) else 0)\n");
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0], 1.0);
    EXPECT_TRUE(t.app.tools.edit.fuse.chain.empty());  // a closed result ends the chain
    EXPECT_TRUE(t.app.items.selection.empty());         // no removed line is left selected
    t.expect_undo_redo(before);

    ToolApp u;
    u.app.tools.active_tool = ToolKind::Fuse;
    const auto d = u.add(verts({{-50, 0, 0}, {0, 0, 0}}), false);
    const auto e = u.add(verts({{0, 0, 0}, {20, 30, 0}}), false);
    fuse_click(u.app, d);
    u.point_at({0, 0, 0});
    fuse_click(u.app, std::nullopt);
    fuse_click(u.app, e);
    ASSERT_EQ(u.app.tools.edit.fuse.chain.size(), 1u);
    // No upkeep has run on this app so far, so the chain is still there when the tool changes, and
    // the single call below has to clear it together with the join point.
    u.app.tools.active_tool = ToolKind::Line;
    upkeep_fuse_tool(u.app);
    EXPECT_TRUE(u.app.tools.edit.fuse.chain.empty());
    EXPECT_FALSE(u.app.tools.edit.fuse.join_point);
}

TEST(EditTools, ChamferRelimitAgainstShapely) {
    VANTRIC_REQUIRE_PYTHON_MODULES("shapely");
    ToolApp t;
    const auto square = t.add(verts({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}), true);
    chamfer_pick_corner(t.app, square, 2);
    // At a right angle the arc touches each side one radius away from the corner. Half of a 10 m
    // side is 5 m, and the limit stays just below that.
    EXPECT_NEAR(t.app.tools.edit.chamfer.radius_limit, 4.99, 1e-9);
    t.app.tools.edit.chamfer.radius = 2.0;
    t.app.tools.edit.chamfer.segments = 32;
    std::uint64_t before = t.fingerprint();
    commit_chamfer(t.app);
    // The radius is reported with three decimals, not three significant digits.
    EXPECT_TRUE(console_shows("Chamfered corner 2 with radius 2.000 and 32 segments"));
    const auto rounded = t.line(square).verts;
    // 32 segments have 33 points, and three corners of the square are left.
    ASSERT_EQ(rounded.size(), 36u);
    // Against shapely's opening of the square, restricted to the rounded corner's quadrant.
    auto area = shapely_numbers("from shapely.geometry import Polygon, box\n"
                                "sq = Polygon([(0,0),(10,0),(10,10),(0,10)])\n"
                                "ref = sq.buffer(-2, 256).buffer(2, 256).union(sq.intersection(box(-1,-1,5,11)))"
                                ".union(sq.intersection(box(-1,-1,11,5)))\n"
                                "print(Polygon(" + coords(rounded) + ").symmetric_difference(ref).area)\n");
    ASSERT_EQ(area.size(), 1u);
    // Chords do not follow the arc exactly: 32 of them on a quarter circle of radius 2 differ from
    // it by about 0.0013 square metres, so the tolerance cannot be as tight as elsewhere.
    EXPECT_LT(area[0], 4e-3);
    t.expect_undo_redo(before);

    // Relimit to a target line crossing the continuation of the last segment.
    const auto line = t.add(verts({{-30, -30, 0}, {-10, -20, 1}}), false);
    const auto target = t.add(verts({{5, -60, 0}, {20, 40, 0}}), false);
    t.app.items.selection = {model::item_key(line)};
    start_relimit_from_selection(t.app);
    ASSERT_EQ(t.app.tools.edit.relimit.source, line);
    t.app.tools.edit.relimit.waiting_for_target = true;
    relimit_pick_target(t.app, line);
    EXPECT_TRUE(console_shows("Relimit: clicked the source line itself, pick a different line"));
    // The refused click did not end the wait for a target, so this pick needs no new preparation.
    relimit_pick_target(t.app, target);
    ASSERT_TRUE(t.app.tools.edit.relimit.choosing_side);
    ASSERT_EQ(t.app.tools.edit.relimit.candidates.size(), 1u);
    before = t.fingerprint();
    relimit_choose_candidate(t.app, 0);
    const auto end = t.line(line).verts.back().pos;
    // The source is lengthened a hundredfold, so that shapely finds the crossing that lies beyond
    // its end.
    auto hit = shapely_numbers("from shapely.geometry import LineString\n"
                               "far = LineString([(-30,-30),(-30 + 20 * 100, -30 + 10 * 100)])\n"
                               "x = far.intersection(LineString([(5,-60),(20,40)]))\nprint(x.x, x.y)\n");
    ASSERT_EQ(hit.size(), 2u);
    // By hand, y = 0.5x - 15 meets the target at about (12.70, -8.65). That is 2.135 times the
    // segment's plan length away from its start, so z ends at about 2.135.
    EXPECT_NEAR(end.x, hit[0], 1e-9);
    EXPECT_NEAR(end.y, hit[1], 1e-9);
    // The end keeps the line's grade: z rises 1 m over the segment's plan length.
    EXPECT_NEAR(end.z, std::hypot(end.x + 30, end.y + 30) / std::hypot(20, 10), 1e-9);
    t.expect_undo_redo(before);
    EXPECT_EQ(t.app.tools.active_tool, ToolKind::None);
}

// The line has two segments of 4 m. A length of 4 would shrink the last one to nothing and is
// refused, while 5 moves the end to x = 5. The last number of the request is the mode: 1 is an
// absolute length and 2 a change of length.
TEST(EditTools, RelimitResizeAndExplodeAndBezier) {
    ToolApp t;
    const auto line = t.add(verts({{0, 0, 0}, {4, 0, 0}, {8, 0, 0}}), false);
    std::uint64_t before = t.fingerprint();
    EXPECT_FALSE(commit_relimit_resize(t.app, {line, 4.0, 1}));  // the last segment would vanish: nothing changes
    EXPECT_EQ(t.fingerprint(), before);
    EXPECT_FALSE(commit_relimit_resize(t.app, {line, std::nan(""), 2}));
    EXPECT_EQ(t.fingerprint(), before);
    EXPECT_TRUE(commit_relimit_resize(t.app, {line, 5.0, 1}));
    EXPECT_EQ(t.line(line).verts.back().pos, (Vec3{5, 0, 0}));
    EXPECT_TRUE(console_shows(fmt::format("Resized line {} using AbsoluteLength value 5", line)));
    t.expect_undo_redo(before);

    const auto triangle = t.add(verts({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}), true);
    before = t.fingerprint();
    const std::uint64_t next = t.design().next_object_id.value;
    explode_polyline(t.app, triangle);
    auto lines = t.added_since(next);
    ASSERT_EQ(lines.size(), 3u);
    // The third line is the closing side, from the last vertex back to the first. The fill of the
    // closed triangle is not passed on to the open lines.
    EXPECT_EQ(lines[2]->verts[1].pos, (Vec3{0, 0, 0}));
    EXPECT_EQ(lines[2]->fill, model::FillStyle::Clear);
    t.expect_undo_redo(before);

    const auto wave = t.add(verts({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 0, 3}, {4, 0, 0}}), false);
    bezier_pick_source(t.app, wave);
    bezier_pick_vertex(t.app, 3);
    bezier_pick_vertex(t.app, 1);  // either order: the span runs from the smaller index
    EXPECT_EQ(t.app.tools.edit.bezier.start_vertex, 1u);
    t.app.tools.edit.bezier.segment_count = 8;
    before = t.fingerprint();
    commit_bezier_span(t.app);
    // The span covers vertices 1 to 3. These three give way to the 9 points of 8 segments: 5 - 3 +
    // 9 = 11.
    EXPECT_EQ(t.line(wave).verts.size(), 11u);
    EXPECT_FALSE(t.app.tools.edit.bezier.source);
    t.expect_undo_redo(before);
}

// The panel's length follows what is chosen: a new source in the absolute mode starts at the line's own
// length (3-D, as the resize measures it), never at a value typed for another line. A length the line cannot
// take is an error that names the reason, changes nothing and brings the closed panel back on the same line.
TEST(EditTools, RelimitLengthStartsAtTheLinesLengthAndARefusedLengthKeepsThePanel) {
    ToolApp t;
    const auto other = t.add(verts({{0, 50, 0}, {30, 50, 0}}), false);
    const auto line = t.add(verts({{0, 0, 0}, {4, 0, 0}, {8, 0, 3}}), false);  // 4 m, then 5 m rising 3 m
    auto& relimit = t.app.tools.edit.relimit;
    t.app.tools.active_tool = ToolKind::Relimit;
    relimit.mode = model::RelimitMode::AbsoluteLength;
    relimit.length = 42.0;  // typed for an earlier line
    t.app.items.selection = {model::item_key(line)};
    start_relimit_from_selection(t.app);
    ASSERT_EQ(relimit.source, line);
    // 4 + 5 = 9 along the slope; in plan the line would measure 8.
    EXPECT_DOUBLE_EQ(relimit.length, 9.0);
    reset_relimit_tool(t.app);
    t.app.tools.active_tool = ToolKind::Relimit;
    relimit_pick_source(t.app, other);  // nothing waits for a source: ignored
    relimit.waiting_for_source = true;
    relimit_pick_source(t.app, other);
    EXPECT_DOUBLE_EQ(relimit.length, 30.0);
    relimit.mode = model::RelimitMode::RelativeLength;
    // The mode was set directly, so this call has to bring the length in line with it; otherwise
    // the 30 would stay and be read as a change of 30 m.
    relimit_length_follow_choice(t.app);
    EXPECT_EQ(relimit.length, 0.0) << "a change starts at none";

    reset_relimit_tool(t.app);
    t.app.tools.active_tool = ToolKind::Relimit;
    start_relimit_from_selection(t.app);
    const std::uint64_t before = t.fingerprint();
    struct Refused {
        std::uint32_t mode;
        double value;
        const char* reason;
    };
    // The end can move back by less than the last segment. With 4 m before it, an absolute length
    // must be above 4 and a change must be above -5; the boundary values 4 and -5 themselves are
    // refused.
    for (const Refused r : {Refused{1, 0.0, "A length of 0.00 m leaves no segment at the line's end: the rest of the "
                                            "line measures 4.00 m"},
                            Refused{1, 4.0, "leaves no segment"},
                            Refused{2, -5.0, "A change of -5.00 m leaves no segment at the line's end: the segment "
                                             "there measures 5.00 m"},
                            Refused{2, std::numeric_limits<double>::infinity(), "The length must be a finite number"}}) {
        relimit.panel_open = false;  // as "Apply" leaves it
        const Status status = commit_relimit_resize(t.app, {line, r.value, r.mode});
        ASSERT_FALSE(status) << r.value;
        EXPECT_NE(status.error().message().find(r.reason), std::string::npos) << status.error().message();
        EXPECT_TRUE(relimit.panel_open) << "the panel is back for a corrected value";
        EXPECT_EQ(relimit.source, line);
        EXPECT_EQ(t.fingerprint(), before);
    }
    ASSERT_TRUE(commit_relimit_resize(t.app, {line, 10.0, 1}));
    const auto end = t.line(line).verts.back().pos;  // the last segment grows from 5 m to 6 m along itself
    // The last segment runs along (4, 0, 3) / 5. Six metres of it from (4, 0, 0) end at (4 + 4.8,
    // 0, 3.6).
    EXPECT_NEAR(end.x, 8.8, 1e-12);
    EXPECT_NEAR(end.z, 3.6, 1e-12);
    EXPECT_FALSE(relimit.panel_open);
    EXPECT_EQ(t.app.tools.active_tool, ToolKind::None);
}

// A bench goes in by 10 m for 10 m of height at 45 degrees, then by the 5 m berm, 15 m in all.
// From a side to the centre it is 50 m, so three benches (45 m) fit and a fourth does not. Each
// bench gives two rings, one at the foot of the slope and one at the inner edge of the berm.
TEST(EditTools, BatterBermBenchesOfASquarePit) {
    ToolApp t;
    const auto crest = t.add(verts({{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}}), true);
    t.app.items.selection = {model::item_key(crest)};
    start_batter_berm_from_selection(t.app);
    auto& bench = t.app.tools.edit.batter_berm;
    ASSERT_EQ(bench.source, crest);
    bench.berm_width = 5;
    bench.batter_angle = 45;
    bench.bench_height = 10;
    bench.bench_count = 10;  // more than fit
    update_batter_berm_preview(t.app);
    // The update also corrects the number asked for, from 10 down to the 3 that fit.
    EXPECT_EQ(bench.bench_count_possible, 3u);
    EXPECT_EQ(bench.bench_count, 3u);
    ASSERT_EQ(bench.preview.size(), 6u);
    bench.bench_count = 2;
    update_batter_berm_preview(t.app);
    ASSERT_EQ(bench.preview.size(), 4u);
    const std::uint64_t before = t.fingerprint();
    const std::uint64_t next = t.design().next_object_id.value;
    commit_batter_berm(t.app);
    auto rings = t.added_since(next);
    ASSERT_EQ(rings.size(), 4u);
    // Two rings per bench: insets 10 and 15 at height 90, then 25 and 30 at height 80. A pair
    // shares one height because the berm is level.
    const double insets[] = {10, 15, 25, 30}, heights[] = {90, 90, 80, 80};
    for (std::size_t i = 0; i < 4; ++i) {
        expect_style_of_source(*rings[i]);
        EXPECT_TRUE(rings[i]->closed);
        ASSERT_EQ(rings[i]->verts.size(), 4u);
        EXPECT_NEAR(rings[i]->verts[0].pos.x, insets[i], 1e-9);
        EXPECT_NEAR(rings[i]->verts[2].pos.y, 100 - insets[i], 1e-9);
        EXPECT_EQ(rings[i]->verts[1].pos.z, heights[i]);
    }
    EXPECT_FALSE(bench.source);
    EXPECT_TRUE(console_shows(fmt::format("Created batter berm from object {}", crest)));
    t.expect_undo_redo(before);

    // Invalid parameters give an empty preview, and apply then does nothing.
    start_batter_berm_from_selection(t.app);
    t.app.items.selection = {model::item_key(crest)};
    start_batter_berm_from_selection(t.app);
    bench.batter_angle = 90;
    update_batter_berm_preview(t.app);
    EXPECT_TRUE(bench.preview.empty());
    EXPECT_EQ(bench.bench_count_possible, 0u);
    const std::uint64_t unchanged = t.fingerprint();
    commit_batter_berm(t.app);
    EXPECT_EQ(t.fingerprint(), unchanged);
}

// The surface rises from z = 5 at y = 0 to 7 at y = 10, so the vertex at (5, 5) gets 6. The other
// vertex, at x = 20, lies outside the surface and keeps its height.
TEST(EditTools, DrapeChangesOnlyTheVerticesOverTheSurfaces) {
    ToolApp t;
    std::vector<Vec3> v = {{0, 0, 5}, {10, 0, 5}, {10, 10, 7}, {0, 10, 7}};
    auto mesh = model::triangulation::build_triangulation_mesh(v, {{0, 1, 2}, {0, 2, 3}});
    ASSERT_TRUE(mesh.has_value());
    model::triangulation::LoadedTriangulation surface;
    surface.id = model::TriangulationId{4};
    // Mesh and index are held by shared pointers, so the copy put into the app's list uses the
    // same data. The index is built from the mesh, so the mesh has to be in place first.
    surface.mesh = std::make_shared<const model::triangulation::TriangulationMesh>(std::move(*mesh));
    surface.index = std::make_shared<const model::spatial::TriangulationIndex>(model::spatial::build_triangulation_index(*surface.mesh));
    t.app.datasets.triangulations.push_back(surface);
    const auto half = t.add(verts({{5, 5, 0}, {20, 5, 0}}), false);
    t.app.tools.active_tool = ToolKind::Drape;
    // At stage 0 the tool expects the objects to drape. A selection with a surface alone is
    // answered with a message, and the stage stays where it is.
    t.app.items.selection = {model::ItemKey{model::EntityKind::Triangulation, 4}};
    drape_selection_to_topology(t.app);
    EXPECT_TRUE(console_shows("Select one or more design objects to drape"));
    EXPECT_EQ(t.app.tools.edit.drape.stage, 0);
    t.app.items.selection = {model::item_key(half)};
    drape_selection_to_topology(t.app);
    ASSERT_EQ(t.app.tools.edit.drape.stage, 1);
    // The same function is called for both steps and reads the selection differently: the first
    // accepted call took the line to drape, and this one takes the surface.
    t.app.items.selection = {model::ItemKey{model::EntityKind::Triangulation, 4}};
    const std::uint64_t before = t.fingerprint();
    drape_selection_to_topology(t.app);
    EXPECT_NEAR(t.line(half).verts[0].pos.z, 6.0, 1e-12);
    EXPECT_EQ(t.line(half).verts[1].pos.z, 0.0);
    EXPECT_TRUE(console_shows("Draped 1 vertices; 1 changed elevation"));
    EXPECT_EQ(t.app.tools.active_tool, ToolKind::None);
    // The surface was selected for the last step; afterwards the draped line is selected again.
    EXPECT_TRUE(t.app.items.selection.contains(model::item_key(half)));
    t.expect_undo_redo(before);
}

// Offset points stop where they meet a loaded surface; an unloaded one, still in the list with its mesh, is
// not met.
TEST(EditTools, OffsetCollidesWithLoadedSurfacesOnly) {
    // On the way from z = 10 to 8 the points pass the surface at 9, so a loaded surface stops them
    // there, half-way down. Both runs attach the same mesh and index and differ in the loaded flag
    // alone.
    for (const bool loaded : {true, false}) {
        SCOPED_TRACE(loaded ? "loaded" : "unloaded");
        ToolApp t;
        std::vector<Vec3> v = {{-100, -100, 9}, {100, -100, 9}, {100, 100, 9}, {-100, 100, 9}};
        auto mesh = model::triangulation::build_triangulation_mesh(v, {{0, 1, 2}, {0, 2, 3}});
        ASSERT_TRUE(mesh.has_value());
        model::triangulation::LoadedTriangulation surface;
        surface.id = model::TriangulationId{4};
        surface.header.loaded = loaded;
        surface.mesh = std::make_shared<const model::triangulation::TriangulationMesh>(std::move(*mesh));
        surface.index = std::make_shared<const model::spatial::TriangulationIndex>(model::spatial::build_triangulation_index(*surface.mesh));
        t.app.datasets.triangulations.push_back(surface);
        const auto square = t.add(verts({{-40, -40, 10}, {40, -40, 10}, {40, 40, 10}, {-40, 40, 10}}), true);
        t.app.items.selection.insert(model::item_key(square));
        set_offset_sources_from_selection(t.app);
        payload::OffsetPreview request{{square}, std::nullopt, 4.0, -2.0, true};
        ASSERT_TRUE(start_offset_preview(t.app, request));
        t.point_at({60, 10, 0});
        update_offset_preview(t.app);
        const auto& points = t.app.tools.edit.offset.preview_points;
        ASSERT_EQ(points.size(), 4u);
        for (const auto& p : points) EXPECT_NEAR(p.z, loaded ? 9.0 : 8.0, 1e-9);
    }
}

// No tool step stores a non-finite or otherwise invalid object: the record is refused whole.
TEST(EditTools, InvalidRecordsAreRefusedBeforeTheyAreApplied) {
    ToolApp t;
    const auto line = t.add(verts({{0, 0, 0}, {1, 0, 0}}), false);
    const std::uint64_t before = t.fingerprint();
    // A copy, so that the NaN enters the record and not the design itself.
    model::DesignPolyline bad = t.line(line);
    bad.verts[1].pos.z = std::nan("");
    model::DesignPoint orphan;
    orphan.id = ObjectId{77};
    // ToolApp creates the layers 1 and 2, so an object on layer 99 has no layer to belong to.
    orphan.layer = model::LayerId{99};
    // The bad object is once the new value of a replacement and once an addition inside a batch,
    // so the check has to look into nested records too.
    const model::EditRecord refused[] = {
        model::EditRecord::Replace{t.line(line), bad},
        model::EditRecord::Batch{{model::EditRecord::AddObject{orphan}}},
    };
    for (const auto& record : refused) {
        EXPECT_FALSE(record_design_edit(t.app, record));
        EXPECT_EQ(t.fingerprint(), before);
        // A refused record leaves no undo step. The history is empty to begin with because add
        // does not write to it.
        EXPECT_TRUE(t.app.edit_history.undo().empty());
    }
    EXPECT_TRUE(console_shows(fmt::format("Edit refused: object {}: polyline contains a non-finite vertex", line.value)));
}

}  // namespace
}  // namespace vantric::app::commands::design
