// Inserting vertices where selected polylines cross (compared with shapely's intersection of the same lines)
// and where they pass through an elevation; arcs keep their circle when split.
#include <gtest/gtest.h>

#include <sstream>

#include "app/commands/design/insert_points.h"
#include "model/plan_crossings.h"
#include "app/commands/dispatch.h"
#include "logging/log_capture.h"
#include "model/python_check.h"
#include "support/test_support.h"
#include "tool_driver.h"

namespace vantric::app {
namespace {

using namespace commands::design;

using test::ToolDriver;
using model::PolyVertex;
using model::Vec3;

// A polyline stored into the project and added to the selection, which the insert commands work on.
model::ObjectId add_polyline(ToolDriver& d, std::vector<PolyVertex> verts, bool closed = false) {
    // Each call adds to the selection instead of replacing it, so two calls leave both lines
    // selected, which the crossing tests need.
    const auto id = d.add_polyline(std::move(verts), closed);
    d.app().items.selection.insert(model::item_key(id));
    refresh_selection_state(d.app());
    return id;
}

// The id must name a stored polyline, since neither lookup is checked for null. The reference
// points into the store, so callers fetch it again after an edit.
const model::DesignObject::Polyline& line_of(ToolDriver& d, model::ObjectId id) {
    return *model::find_design_object(d.design(), id)->get_if<model::DesignObject::Polyline>();
}

// The vertices of b that a does not have.
std::vector<Vec3> added(const std::vector<PolyVertex>& before, const std::vector<PolyVertex>& after) {
    // Positions are compared exactly, so a vertex moved by a rounding error counts as added. The
    // result keeps the order of the vertices along the line.
    std::vector<Vec3> out;
    for (const auto& v : after)
        if (std::none_of(before.begin(), before.end(), [&](const PolyVertex& w) { return w.pos == v.pos; }))
            out.push_back(v.pos);
    return out;
}

TEST(InsertPoints, CrossingsOfStraightPolylinesMatchShapely) {
    VANTRIC_REQUIRE_SHAPELY();
    ToolDriver d;
    vantric::testing::LogCapture capture("info");
    const std::vector<PolyVertex> a{{{0, 0, 0}}, {{100, 40, 10}}, {{20, 80, 20}}};
    const std::vector<PolyVertex> b{{{0, 60, 5}}, {{90, 0, 5}}, {{100, 90, 7}}};
    const auto ia = add_polyline(d, a), ib = add_polyline(d, b);
    // Taken once both polylines are stored, so the undo at the end has to take back the insertion
    // and nothing else.
    const std::uint64_t before = d.fingerprint();
    ASSERT_TRUE(commands::execute_command(d.app(), commands::Command(commands::CommandKind::InsertIntersectionPoints)));
    const auto na = added(a, line_of(d, ia).verts), nb = added(b, line_of(d, ib).verts);
    ASSERT_EQ(na.size(), nb.size());

    // The script reads three rows for a and the rest for b. The typed coordinates repeat the
    // vertices above, so change both together. The getattr covers a single crossing, which has no
    // geoms, and repr prints doubles without losing digits.
    const auto out = vantric::testing::python_output(R"(
import sys
from shapely.geometry import LineString
rows = [list(map(float, l.split())) for l in sys.stdin if l.strip()]
a = LineString([r[:2] for r in rows[:3]]); b = LineString([r[:2] for r in rows[3:]])
points = a.intersection(b)
for p in sorted(getattr(points, 'geoms', [points]), key=lambda p: (p.x, p.y)):
    print(repr(p.x), repr(p.y))
)",
                                             "0 0\n100 40\n20 80\n0 60\n90 0\n100 90\n");
    ASSERT_TRUE(out);
    std::istringstream lines(*out);
    std::vector<std::pair<double, double>> expected;
    for (double x, y; lines >> x >> y;) expected.push_back({x, y});
    ASSERT_EQ(na.size(), expected.size());
    std::vector<Vec3> sorted = na;
    // The new vertices come in order along a, while the script sorts by x and then y, so both
    // sides need the same order before they are compared by index.
    std::sort(sorted.begin(), sorted.end(), [](const Vec3& p, const Vec3& q) { return std::pair{p.x, p.y} < std::pair{q.x, q.y}; });
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(sorted[i].x, expected[i].first, 1e-9);
        EXPECT_NEAR(sorted[i].y, expected[i].second, 1e-9);
    }
    for (const auto& p : nb) EXPECT_GE(p.z, 5.0) << "each keeps its own polyline's height";
    // The message counts vertices, not crossings: these lines cross three times, the first at
    // (56.25, 22.5), and each crossing adds one vertex to both lines, which makes 6.
    EXPECT_EQ(capture.lines_containing(fmt::format("\"message\":\"Inserted {} intersection point(s)\"", 2 * expected.size())).size(), 1u);

    // A second run finds the crossings at vertices: nothing new, nothing recorded.
    const auto steps = d.app().edit_history.undo().size();
    ASSERT_TRUE(commands::execute_command(d.app(), commands::Command(commands::CommandKind::InsertIntersectionPoints)));
    EXPECT_EQ(d.app().edit_history.undo().size(), steps);
    EXPECT_EQ(capture.lines_containing("\"message\":\"No new intersection points were found\"").size(), 1u);
    // The second run recorded no step, so a single undo must reach the first insertion and take
    // the new vertices out of both lines together.
    d.modifiers(false, true);
    d.key(platform::window::KeyCode::KeyZ);
    EXPECT_EQ(d.fingerprint(), before);
}

TEST(InsertPoints, ASplitCircleKeepsItsCircle) {
    ToolDriver d;
    // Two vertices 20 apart, each starting a half circle, make a circle of radius 10. The line at
    // y = 6 meets it at x = 8 and x = -8, since 64 + 36 = 100.
    const auto circle = add_polyline(d, {{{10, 0, 0}, 1.0}, {{-10, 0, 0}, 1.0}}, true);
    const auto line = add_polyline(d, {{{-20, 6, 0}}, {{20, 6, 0}}});
    insert_intersection_points(d.app());
    const auto& c = line_of(d, circle).verts;
    ASSERT_EQ(c.size(), 4u);
    EXPECT_NEAR(c[1].pos.x, 8, 1e-9);
    EXPECT_NEAR(c[1].pos.y, 6, 1e-9);
    EXPECT_NEAR(c[2].pos.x, -8, 1e-9);
    // The index wraps to include the closing segment. Each piece needs a new bulge: with the old
    // 1.0, the 16 long chord at y = 6 would become a half circle of radius 8.
    for (std::size_t i = 0; i < c.size(); ++i) {
        const auto s = model::plan_segment(c[i], c[(i + 1) % c.size()]);
        EXPECT_TRUE(s.arc);
        EXPECT_NEAR(s.radius, 10.0, 1e-9) << "segment " << i;
        EXPECT_NEAR(s.centre.x, 0.0, 1e-9);
        EXPECT_NEAR(s.centre.y, 0.0, 1e-9);
    }
    EXPECT_EQ(line_of(d, line).verts.size(), 4u);
}

TEST(InsertPoints, AtAnElevationEachSegmentThroughItGainsOneVertex) {
    ToolDriver d;
    vantric::testing::LogCapture capture("info");
    // The heights run 0, 10, 0, 5, so elevation 5 is passed halfway along the first two segments
    // and met exactly at the last vertex.
    const auto id = add_polyline(d, {{{0, 0, 0}}, {{10, 0, 10}}, {{20, 0, 0}}, {{30, 0, 5}}});
    struct Case {
        double z;
        std::vector<Vec3> added;
        const char* why;
    };
    const Case cases[] = {
        {5, {{5, 0, 5}, {15, 0, 5}}, "the vertex already at 5 adds nothing"},
        {std::nan(""), {}, "not finite"},
        {50, {}, "above everything"},
    };
    for (const auto& k : cases) {
        // This has to be a copy, because a reference would follow the edit and show nothing as
        // added. The cases share one polyline, so later ones start with the vertices inserted by
        // the first.
        const auto before = line_of(d, id).verts;
        insert_points_at_elevation(d.app(), std::vector{id}, k.z);
        EXPECT_EQ(added(before, line_of(d, id).verts), k.added) << k.why;
    }
    EXPECT_EQ(capture.lines_containing("\"message\":\"Insert Point at Elevation requires a finite elevation\"").size(), 1u);
    EXPECT_EQ(capture.lines_containing("\"message\":\"No new elevation points were found\"").size(), 1u);

    // The dialog opens at the working elevation held to the polylines' heights.
    d.app().tools.working_elevation = 99;
    // The polyline now spans heights 0 to 10, so the working elevation of 99 is brought down to
    // 10.
    open_insert_point_at_elevation(d.app());
    ASSERT_TRUE(d.app().dialogs.insert_at_elevation_dialog);
    EXPECT_EQ(d.app().dialogs.insert_at_elevation_dialog->elevation, 10.0);
}

TEST(InsertPoints, AvailabilityFollowsTheSelection) {
    ToolDriver d;
    const auto a = add_polyline(d, {{{0, 0, 0}}, {{10, 10, 0}}});
    add_polyline(d, {{{0, 10, 0}}, {{10, 0, 0}}});
    update_intersection_availability(d.app());
    EXPECT_TRUE(d.app().tools.insert_intersections_available);
    // The selection is changed directly here, so availability has to be updated by hand. One
    // remaining line has nothing to cross.
    d.app().items.selection.erase(model::item_key(a));
    update_intersection_availability(d.app());
    EXPECT_FALSE(d.app().tools.insert_intersections_available);
}

}  // namespace
}  // namespace vantric::app
