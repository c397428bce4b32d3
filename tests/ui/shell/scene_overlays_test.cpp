#include "ui/shell/scene_overlays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "support/ui_harness.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/region.h"

namespace vantric::ui::shell {
namespace {

TEST(ScaleBar, RoundLengthUnitAndLabels) {
    struct Case {
        const char* name;
        double metres_per_point;
        double length;
        float width;
        ScaleUnit unit;
        std::array<const char*, 6> labels;
    };
    const Case cases[] = {
        {"one metre a point: 200 m in metres", 1.0, 200.0, 200.0f, ScaleUnit::Metre, {"0", "10", "20", "50", "100", "200m"}},
        {"3.2 m a point: 1 km, km narrower than m", 3.2, 1000.0, 312.5f, ScaleUnit::Kilometre,
         {"0", ".05", ".1", ".25", ".5", "1km"}},
        {"r exactly 1.5 takes 2", 150.0 / 320.0, 200.0, 426.6667f, ScaleUnit::Metre, {"0", "10", "20", "50", "100", "200m"}},
        {"r exactly 7.5 takes 10", 750.0 / 320.0, 1000.0, 426.6667f, ScaleUnit::Kilometre,
         {"0", ".05", ".1", ".25", ".5", "1km"}},
        {"millimetres beat centimetres", 0.00001, 0.002, 200.0f, ScaleUnit::Millimetre,
         {"0", ".1", ".2", ".5", "1", "2mm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = plan_scale_bar(c.metres_per_point);
        ASSERT_TRUE(plan);
        EXPECT_DOUBLE_EQ(plan->length_metres, c.length);
        EXPECT_NEAR(plan->width_points, c.width, 1e-3);
        EXPECT_EQ(plan->unit, c.unit);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(plan->labels[i], c.labels[i]) << i;
    }
}

TEST(ScaleBar, NoBarForAPixelSizeThatIsNotPositiveFiniteAndNormal) {
    for (const double m : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::denorm_min()})
        EXPECT_FALSE(plan_scale_bar(m)) << m;
}

TEST(ScaleBar, LabelFormattingAndUnitWidths) {
    EXPECT_EQ(format_scale_label(0.25), ".25");
    EXPECT_EQ(format_scale_label(10.0), "10");
    EXPECT_EQ(format_scale_label(1.5), "1.5");
    EXPECT_EQ(format_scale_label(-0.0001), "0");
    EXPECT_EQ(format_scale_label(0.0), "0");
    // The four intermediate labels and the unit: km .01 .02 .05 .1 and "km"; m 10 20 50 100 and "m".
    EXPECT_EQ(scale_label_set_width(ScaleUnit::Kilometre, 200.0), 13u);
    EXPECT_EQ(scale_label_set_width(ScaleUnit::Metre, 200.0), 10u);
}

TEST(ScaleBar, PlacedInTheCornerOrLeftOfTheViewToolbarColumn) {
    const Rect scene{100, 50, 900, 600};
    const Rect free = place_scale_bar(scene, 200.0f, std::nullopt);
    EXPECT_EQ(free, (Rect{654, 569, 890, 590}));
    // A column far above the bar leaves it in place.
    EXPECT_EQ(place_scale_bar(scene, 200.0f, Rect{870, 60, 900, 300}), free);
    // A short scene whose column reaches down to the bar: the bar moves left of it.
    const Rect short_scene{100, 50, 900, 300};
    const Rect column{870, 60, 900, 300};
    const Rect moved = place_scale_bar(short_scene, 200.0f, column);
    EXPECT_FLOAT_EQ(moved.right, 860.0f);
    EXPECT_FLOAT_EQ(moved.bottom, 290.0f);
    // Never pushed past the scene's left edge.
    EXPECT_FLOAT_EQ(place_scale_bar(Rect{800, 50, 900, 300}, 200.0f, column).right, 800.0f + 236.0f);
}

TEST(ScaleBar, InkFollowsTheBackgroundsLuminance) {
    EXPECT_EQ(scale_bar_ink({0.5f, 0.5f, 0.5f, 1.0f}).ink, (Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(scale_bar_ink({0.5f, 0.5f, 0.5f, 1.0f}).shadow, (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(scale_bar_ink({0.0168f, 0.0252f, 0.0369f, 1.0f}).ink, (Rgba8{255, 255, 255, 255}));
}

const GizmoAxisEntry& entry(const std::vector<GizmoAxisEntry>& entries, int axis, bool positive) {
    for (const auto& e : entries)
        if (e.axis[axis] != 0.0f && e.positive == positive) return e;
    throw std::logic_error("no such entry");
}

TEST(AxisGizmo, TopViewGeometryAndOrder) {
    const std::array<float, 2> o{100, 100};
    const auto entries = gizmo_axis_entries({0, 0, -1}, {0, 1, 0}, o);
    ASSERT_EQ(entries.size(), 6u);
    // −Z points away from the viewer and is drawn first; +Z collapses onto the centre and is drawn last.
    EXPECT_EQ(entries.front().label, std::string("Z"));
    EXPECT_FALSE(entries.front().positive);
    EXPECT_TRUE(entries.back().positive);
    EXPECT_EQ(entries.back().label, std::string("Z"));
    EXPECT_EQ(entries.back().end, o);
    EXPECT_EQ(entries.back().direction, (std::array<float, 2>{0, -1}));
    EXPECT_NEAR(entry(entries, 0, true).end[0], 131.0f, 1e-4);  // X to the right
    EXPECT_NEAR(entry(entries, 1, true).end[1], 69.0f, 1e-4);   // Y up on screen
}

TEST(AxisGizmo, DegenerateCameraVectorsFallBack) {
    const auto entries = gizmo_axis_entries({0, 0, 0}, {0, 0, 0}, {0, 0});
    EXPECT_NEAR(entry(entries, 0, true).end[0], 31.0f, 1e-4);
    EXPECT_NEAR(entry(entries, 1, true).end[1], -31.0f, 1e-4);
}

TEST(AxisGizmo, ClicksChooseTheStandardView) {
    const std::array<float, 2> o{100, 100};
    const auto entries = gizmo_axis_entries({0, 0, -1}, {0, 1, 0}, o);
    struct Case {
        const char* name;
        std::array<float, 2> q;
        std::optional<std::uint8_t> view;
    };
    const Case cases[] = {
        {"2 points from the +X disc", {133, 100}, 5},
        {"beside the middle of the -Y stalk", {105, 123.5f}, 3},
        {"on the -X ring", {69, 100}, 4},
        {"on the +Y disc", {100, 69}, 2},
        {"empty space", {80, 80}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gizmo_click_view(entries, c.q), c.view);
    }
}

TEST(AxisGizmo, AlphasFadeWithDepth) {
    EXPECT_EQ(gizmo_alphas(-1.0f), (std::array<std::uint8_t, 2>{245, 180}));
    EXPECT_EQ(gizmo_alphas(1.0f), (std::array<std::uint8_t, 2>{80, 45}));
    EXPECT_EQ(gizmo_alphas(0.0f), (std::array<std::uint8_t, 2>{163, 113}));  // halves round away from zero
}

// ---- tool overlays ---------------------------------------------------------------------------------------------

namespace tk = vantric::ui::toolkit;

// What one frame painted: the box of the vertices of each colour (anti-aliasing fringes carry the colour at
// alpha 0 and so have boxes of their own).
using ColourBoxes = std::map<std::uint32_t, tk::Rect>;

ColourBoxes painted(const std::function<void(const tk::Painter&)>& draw) {
    vantric::testing::UiHarness ui;
    ui.frame([&](tk::Region& root) { draw(root.painter()); });
    return ui.colour_boxes();
}

std::uint32_t colour(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return tk::Color32{r, g, b, a}.packed();
}

// The box drawn in the colour lies around the expected one, within `slack` points on every side.
void expect_box(const ColourBoxes& boxes, std::uint32_t c, tk::Rect want, float slack = 2.5f) {
    const auto found = boxes.find(c);
    ASSERT_NE(found, boxes.end()) << std::hex << c;
    const tk::Rect got = found->second;
    EXPECT_NEAR(got.left(), want.left(), slack) << std::hex << c;
    EXPECT_NEAR(got.top(), want.top(), slack) << std::hex << c;
    EXPECT_NEAR(got.right(), want.right(), slack) << std::hex << c;
    EXPECT_NEAR(got.bottom(), want.bottom(), slack) << std::hex << c;
}

tk::Rect box(float l, float t, float r, float b) { return tk::Rect::from_min_max({l, t}, {r, b}); }

MoveGizmoOverlay gizmo() {
    MoveGizmoOverlay g;
    g.centre = {200, 200};
    g.ring_radius = 20;
    g.planes[0] = {std::array<ScreenPoint, 4>{{{230, 230}, {250, 230}, {250, 250}, {230, 250}}}, 1.0f};
    g.planes[1] = {std::array<ScreenPoint, 4>{{{150, 230}, {170, 230}, {170, 250}, {150, 250}}}, 1.0f};
    g.planes[2] = {std::array<ScreenPoint, 4>{{{400, 400}, {420, 400}, {420, 420}, {400, 420}}}, 0.0f};
    g.axes[0] = {ScreenPoint{300, 200}, 1.0f};  // X: an arrow from the ring to x 300
    g.axes[1] = {ScreenPoint{200, 210}, 1.0f};  // Y: its end inside the ring, no arrow
    g.axes[2] = {std::nullopt, 1.0f};           // Z: behind the camera
    return g;
}

TEST(ToolOverlays, MoveGizmoWithAPlaneHandleHovered) {
    MoveGizmoOverlay g = gizmo();
    g.hovered_handle = 1;
    const ColourBoxes boxes = painted([&](const tk::Painter& p) { paint_move_gizmo(p, g); });
    // The hovered plane is white at full opacity (fill at half); the other keeps its colour at 60 %.
    expect_box(boxes, colour(255, 255, 255, 128), box(150, 230, 170, 250));
    expect_box(boxes, colour(255, 255, 255), box(150, 230, 170, 250));
    expect_box(boxes, colour(40, 144, 255, 77), box(230, 230, 250, 250));
    expect_box(boxes, colour(40, 144, 255, 153), box(230, 230, 250, 250));
    // The ring, not active: white at alpha 153. The X arrow, from the ring out to its end, at 60 %.
    expect_box(boxes, colour(255, 255, 255, 153), box(180, 180, 220, 220));
    expect_box(boxes, colour(255, 51, 82, 153), box(220, 195.5f, 300, 204.5f));
    // Neither the invisible plane nor the Y arrow whose end lies inside the ring.
    for (const auto& [c, _] : boxes) EXPECT_NE(c & 0x00FFFFFFu, colour(139, 220, 0) & 0x00FFFFFFu) << std::hex << c;
    EXPECT_LT(boxes.at(colour(255, 51, 82, 153)).bottom(), 300.0f);
}

TEST(ToolOverlays, MoveGizmoWithTheAxisAndTheCentreActive) {
    MoveGizmoOverlay g = gizmo();
    g.dragged_axis = 0;
    g.hovered_handle = 3;
    const ColourBoxes boxes = painted([&](const tk::Painter& p) { paint_move_gizmo(p, g); });
    // The ring and the dragged X arrow (wider head) in white; the planes both at 60 %.
    expect_box(boxes, colour(255, 255, 255), box(180, 180, 300, 220), 3.0f);
    expect_box(boxes, colour(139, 220, 0, 153), box(150, 230, 170, 250));
    EXPECT_EQ(boxes.count(colour(255, 51, 82, 153)), 0u);
}

TEST(ToolOverlays, ChamferArrowFollowsTheTargetOrTheStoredDirection) {
    const ScreenPoint p{100, 100};
    struct Case {
        const char* name;
        OptionalPoint target;
        std::optional<std::array<float, 2>> direction;
        bool highlighted;
        tk::Rect want;  // of everything in the arrow's colour
    };
    const Case cases[] = {
        {"target too close, no direction: only the corner's dot", ScreenPoint{102, 100}, std::nullopt, false,
         box(95, 95, 105, 105)},
        {"target too close: the stored direction (unnormalised)", ScreenPoint{102, 100}, std::array<float, 2>{3, 0}, false,
         box(95, 93, 140, 107)},
        {"a target below: arrow down to 40 and the target's dot", ScreenPoint{100, 200}, std::nullopt, false,
         box(93, 95, 107, 206)},
        {"highlighted: white", ScreenPoint{102, 100}, std::nullopt, true, box(95, 95, 105, 105)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChamferOverlay picks;
        picks.corner = p;
        picks.target = c.target;
        picks.direction = c.direction;
        picks.highlighted = {c.highlighted, false};
        const ColourBoxes boxes = painted([&](const tk::Painter& painter) { paint_chamfer_picks(painter, picks); });
        expect_box(boxes, c.highlighted ? colour(255, 255, 255) : colour(255, 200, 50), c.want);
    }
}

TEST(ToolOverlays, ChamferFirstMarkerAndTheClosedPreviewRing) {
    ChamferOverlay picks;
    picks.first_marker = ScreenPoint{50, 50};
    // A ring with one point behind the camera: only the pairs of present points are joined, the last to the
    // first included.
    picks.preview_ring = {ScreenPoint{200, 200}, ScreenPoint{300, 200}, std::nullopt, ScreenPoint{200, 260}};
    const ColourBoxes boxes = painted([&](const tk::Painter& p) { paint_chamfer_picks(p, picks); });
    expect_box(boxes, colour(255, 220, 50), box(44, 44, 56, 56));
    expect_box(boxes, colour(255, 220, 0), box(200, 200, 300, 260));
}

TEST(ToolOverlays, SplitMarksEveryVertexAndRingsTheChosenOnes) {
    SplitOverlay picks;
    picks.vertices = {ScreenPoint{100, 100}, std::nullopt, ScreenPoint{200, 150}};
    picks.chosen = {2, 7};  // the second index lies outside the list
    const ColourBoxes boxes = painted([&](const tk::Painter& p) { paint_split_picks(p, picks); });
    expect_box(boxes, colour(87, 163, 255), box(193, 143, 207, 157));
    expect_box(boxes, colour(255, 255, 255), box(95, 95, 209.25f, 159.25f));
}

TEST(ToolOverlays, BezierPolylineCurveAndControlHandles) {
    BezierOverlay picks;
    picks.polyline = {ScreenPoint{100, 100}, ScreenPoint{300, 100}};
    picks.vertices = picks.polyline;
    picks.picked = {0, 1};
    picks.curve = {ScreenPoint{100, 100}, ScreenPoint{200, 40}, ScreenPoint{300, 100}};
    picks.controls = {ScreenPoint{120, 40}, ScreenPoint{280, 40}};
    picks.control_active = {true, false};
    const ColourBoxes boxes = painted([&](const tk::Painter& p) { paint_bezier_picks(p, picks); });
    expect_box(boxes, colour(255, 150, 50), box(100, 98.5f, 300, 101.5f));
    expect_box(boxes, colour(87, 163, 255), box(93, 93, 307, 107));
    expect_box(boxes, colour(255, 220, 0), box(100, 40, 300, 100));
    expect_box(boxes, colour(255, 150, 50, 200), box(100, 40, 300, 100));
    // The hovered control is white, the other handle blue.
    expect_box(boxes, colour(50, 150, 255), box(273, 33, 287, 47));
    EXPECT_LT(boxes.at(colour(255, 255, 255)).left(), 115.0f);
    // Without both controls no control lines are drawn.
    picks.controls[1].reset();
    const ColourBoxes one = painted([&](const tk::Painter& p) { paint_bezier_picks(p, picks); });
    EXPECT_EQ(one.count(colour(255, 150, 50, 200)), 0u);
}

TEST(ToolOverlays, RelimitEndDiscAndTheSideSegmentInAmberOrRed) {
    RelimitOverlay marks;
    marks.endpoint = ScreenPoint{100, 100};
    marks.side_from = ScreenPoint{150, 50};
    marks.side_to = ScreenPoint{250, 50};
    const ColourBoxes boxes = painted([&](const tk::Painter& p) { paint_relimit_marks(p, marks); });
    expect_box(boxes, colour(255, 220, 0), box(93, 48.75f, 250, 107), 1.0f);
    EXPECT_EQ(boxes.count(colour(220, 60, 60)), 0u);

    marks.endpoint.reset();
    marks.side_valid = false;
    const ColourBoxes invalid = painted([&](const tk::Painter& p) { paint_relimit_marks(p, marks); });
    expect_box(invalid, colour(220, 60, 60), box(150, 48.75f, 250, 51.25f), 1.0f);
    EXPECT_EQ(invalid.count(colour(255, 220, 0)), 0u);

    marks.side_to.reset();
    const ColourBoxes one = painted([&](const tk::Painter& p) { paint_relimit_marks(p, marks); });
    EXPECT_EQ(one.count(colour(220, 60, 60)), 0u) << "no segment with one end";
    EXPECT_EQ(marks.scaled(0.5f).side_from, (ScreenPoint{75, 25}));
}

TEST(ToolOverlays, DashedLinesAreSixPointDashesWithFourPointGaps) {
    using Pieces = std::vector<std::array<ScreenPoint, 2>>;
    EXPECT_EQ(dashed_line_segments({0, 0}, {25, 0}),
              (Pieces{{ScreenPoint{0, 0}, ScreenPoint{6, 0}}, {ScreenPoint{10, 0}, ScreenPoint{16, 0}},
                      {ScreenPoint{20, 0}, ScreenPoint{25, 0}}}));
    EXPECT_TRUE(dashed_line_segments({5, 5}, {5, 5}).empty());
    const auto down = dashed_line_segments({0, 0}, {0, 12});
    ASSERT_EQ(down.size(), 2u);
    EXPECT_EQ(down[1], (std::array<ScreenPoint, 2>{ScreenPoint{0, 10}, ScreenPoint{0, 12}}));
}

// The offset preview: dashed amber connectors from each source vertex to its offset where both are on screen,
// the strings in yellow. A closed string also joins its last vertex to its first, an open one does not; a
// segment needs both ends; a string past the end of the vertices is not drawn.
TEST(ToolOverlays, OffsetPreviewStringsAndDashedConnectors) {
    const std::uint32_t string_colour = colour(255, 220, 0), connector = colour(255, 230, 40, 220);
    OffsetOverlay preview;
    preview.offset_vertices = {ScreenPoint{100, 100}, std::nullopt, ScreenPoint{300, 200}};
    preview.source_vertices = {ScreenPoint{100, 40}, ScreenPoint{200, 40}, std::nullopt};
    preview.strings = {{0, 3, false}};
    const ColourBoxes open = painted([&](const tk::Painter& p) { paint_offset_preview(p, preview); });
    EXPECT_EQ(open.count(string_colour), 0u) << "both segments of the open string miss their middle vertex";
    // The one pair with both ends: dashes from y 40 down, the last from 90 to 96 (a gap would follow).
    expect_box(open, connector, box(100, 40, 100, 96), 3.0f);

    preview.strings = {{0, 3, true}};
    const ColourBoxes closed = painted([&](const tk::Painter& p) { paint_offset_preview(p, preview); });
    expect_box(closed, string_colour, box(100, 100, 300, 200));

    preview.strings = {{0, 4, true}, {2, 2, false}};
    const ColourBoxes past = painted([&](const tk::Painter& p) { paint_offset_preview(p, preview); });
    EXPECT_EQ(past.count(string_colour), 0u) << "an end index past the vertices";
    EXPECT_EQ(preview.scaled(0.5f).source_vertices[1], (ScreenPoint{100, 20}));
}

TEST(ToolOverlays, ScaledRecordsMoveEveryPointAndTheRing) {
    const MoveGizmoOverlay g = gizmo().scaled(0.5f);
    EXPECT_EQ(g.centre, (ScreenPoint{100, 100}));
    EXPECT_EQ(g.ring_radius, 10.0f);
    EXPECT_EQ((*g.planes[0].corners)[2], (ScreenPoint{125, 125}));
    EXPECT_EQ(*g.axes[0].end, (ScreenPoint{150, 100}));
    EXPECT_FALSE(g.axes[2].end);
    SplitOverlay s;
    s.vertices = {ScreenPoint{10, 20}, std::nullopt};
    const SplitOverlay half = s.scaled(0.5f);
    EXPECT_EQ(half.vertices[0], (ScreenPoint{5, 10}));
    EXPECT_FALSE(half.vertices[1]);
}

}  // namespace
}  // namespace vantric::ui::shell
