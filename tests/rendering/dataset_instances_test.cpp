// Drill-hole segments (depth breakpoints, clipping to the trace, render ranges, colour ramps and categories)
// and design-point markers, then whole frames that draw them where a top-down projection puts them and follow
// selection, hiding, reloading and the point toggle.
#include <cmath>

#include "frame_fixture.h"
#include "rendering/graphics/dataset_instances.h"
#include "rendering/graphics/scene_caches.h"
#include "rendering/projections.h"

namespace vantric::rendering::graphics::testing {
namespace {

using namespace model::drill_hole;

DrillHole straight_hole(double length, std::vector<DrillInterval> intervals = {}) {
    DrillHole h;
    h.dhid = "DH1";
    h.collar = {0, 0, 100};
    h.trace = {{0.0, {0, 0, 100}}, {length, {0, 0, 100 - length}}};
    h.intervals = std::move(intervals);
    return h;
}

DrillHoleCollection collection_of(std::vector<DrillHole> holes, std::vector<DrillField> fields = {}) {
    auto dataset = std::make_shared<DrillHoleDataset>();
    dataset->holes = std::move(holes);
    dataset->fields = std::move(fields);
    DrillHoleCollection c;
    c.id = model::DrillHoleId{3};
    c.name = "holes";
    c.dataset = dataset;
    return c;
}

DrillInterval interval(double from, double to, DrillValue value) {
    DrillInterval i;
    i.from = from;
    i.to = to;
    i.values.emplace("AU", std::move(value));
    return i;
}

TEST(DrillHoleSegmentsTest, BreakpointsAreMergedClippedToTheTraceAndCutByRenderRanges) {
    // Two stations only: one segment from collar to toe.
    auto plain = build_drill_hole_segments(collection_of({straight_hole(50)}), false, {});
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].start_radius[2], 100.0f);
    EXPECT_EQ(plain[0].end_pad[2], 50.0f);
    EXPECT_EQ(plain[0].end_pad[3], 2.0f);
    EXPECT_EQ(plain[0].color_pad[0], 1.0f);

    // Intervals sharing a boundary (10–20, 20–30) and one reaching past the toe (45–70): breakpoints 0, 10,
    // 20, 30, 45, 50.
    const DrillField au{"AU", "AU", NumericFieldRange{0, 10}};
    auto c = collection_of({straight_hole(50, {interval(10, 20, 1.0), interval(20, 30, 5.0), interval(45, 70, 9.0)})},
                           {au});
    c.color.active_field = "AU";
    c.color.smooth = false;
    c.color.stops = {{0.0f, {1, 0, 0}}, {1.0f / 3, {0, 1, 0}}, {2.0f / 3, {0, 0, 1}}};
    auto segments = build_drill_hole_segments(c, false, {});
    ASSERT_EQ(segments.size(), 5u);
    const float tops[] = {100, 90, 80, 70, 55};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(segments[i].start_radius[2], tops[i]) << i;
    EXPECT_EQ(segments[4].end_pad[2], 50.0f) << "clipped to the toe";
    // Stepped bands: t = 0.1 → first stop; 0.5 → second; 0.9 → third; no interval at 30–45: white.
    EXPECT_EQ(segments[1].color_pad[0], 1.0f);
    EXPECT_EQ(segments[2].color_pad[1], 1.0f);
    EXPECT_EQ(segments[4].color_pad[2], 1.0f);
    EXPECT_EQ(segments[3].color_pad[0], 1.0f);
    EXPECT_EQ(segments[3].color_pad[1], 1.0f);

    // Render ranges [10, 20): the mid-depth 15 is drawn, 25 (the next) is not; a mid-depth of exactly 20 is not.
    c.dataset = std::make_shared<DrillHoleDataset>(*c.dataset);
    auto hole = straight_hole(40, {interval(10, 15, 1.0), interval(15, 25, 1.0)});
    hole.render_ranges = {{10, 20}};
    std::const_pointer_cast<DrillHoleDataset>(c.dataset)->holes = {hole};
    segments = build_drill_hole_segments(c, false, {});
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].start_radius[2], 90.0f);

    // Hidden: nothing; selected: every segment in the selection colour.
    c.visible = false;
    EXPECT_TRUE(build_drill_hole_segments(c, false, {}).empty());
    c.visible = true;
    for (const auto& s : build_drill_hole_segments(c, true, {})) EXPECT_EQ(s.color_pad[2], 1.0f);
}

TEST(DrillHoleSegmentsTest, SmoothRampsFlatRangesAndCategoriesColourTheSegments) {
    const DrillField flat{"AU", "AU", NumericFieldRange{3, 3}};
    auto c = collection_of({straight_hole(10, {interval(0, 10, 3.0)})}, {flat});
    c.color.active_field = "AU";
    c.color.smooth = true;
    c.color.stops = {{0.0f, {0, 0, 0}}, {1.0f, {1, 1, 1}}};
    auto s = build_drill_hole_segments(c, false, {});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_FLOAT_EQ(s[0].color_pad[0], 0.5f) << "a range of one value colours at t = 0.5";

    const DrillField rock{"AU", "AU", TextFieldCategories{{"ox", "fr"}}};
    c = collection_of({straight_hole(20, {interval(0, 10, std::string("fr")), interval(10, 20, std::string("zz"))})},
                      {rock});
    c.color.active_field = "AU";
    c.color.categories = {{"ox", {1, 0, 0}}, {"fr", {0, 1, 0}}};
    s = build_drill_hole_segments(c, false, {});
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].color_pad[1], 1.0f);
    EXPECT_EQ(s[0].color_pad[0], 0.0f);
    EXPECT_EQ(s[1].color_pad[0], 1.0f) << "an unknown category is white";
    EXPECT_EQ(s[1].color_pad[2], 1.0f);
}

TEST(DesignPointPositionsTest, PointsCircleCentresAndVerticesOfShownObjectsRelativeToTheOrigin) {
    model::DesignDatabase design;
    model::Layer shown, hidden;
    shown.id = model::LayerId{1};
    hidden.id = model::LayerId{2};
    hidden.visible = false;
    design.layers = {shown, hidden};
    model::DesignPoint p;
    p.id = model::ObjectId{1};
    p.layer = model::LayerId{1};
    p.pos = {1000, 2000, 5};
    model::upsert_design_object(design, p);
    model::DesignPolyline circle;
    circle.id = model::ObjectId{2};
    circle.layer = model::LayerId{1};
    circle.verts = {{{990, 2000, 0}, 1.0}, {{1010, 2000, 0}, 1.0}};
    circle.closed = true;
    model::upsert_design_object(design, circle);
    model::DesignPolyline square;
    square.id = model::ObjectId{3};
    square.layer = model::LayerId{1};
    square.verts = {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{NAN, 1, 0}}};
    model::upsert_design_object(design, square);
    model::DesignPoint off = p;
    off.id = model::ObjectId{4};
    off.layer = model::LayerId{2};
    model::upsert_design_object(design, off);
    model::DesignPoint gone = p;
    gone.id = model::ObjectId{5};
    model::upsert_design_object(design, gone);
    const scene::ItemKeySet hidden_items{model::item_key(model::ObjectId{5})};

    const auto instances = design_point_positions(design, &hidden_items, DVec3{1000, 2000, 0});
    const auto& points = instances.positions;
    ASSERT_EQ(points.size(), 5u);  // the point, the centre, three finite vertices
    ASSERT_EQ(instances.spacings.size(), 5u);
    // The point and the centre always keep their markers; so do the ends of the string.
    for (std::size_t i : {0u, 1u, 2u, 4u}) EXPECT_TRUE(std::isinf(instances.spacings[i])) << i;
    EXPECT_EQ(points[0].pos, (Vec3{0, 0, 5}));
    EXPECT_EQ(points[1].pos, (Vec3{0, 0, 0}));
    EXPECT_EQ(points[2].pos, (Vec3{-1000, -2000, 0}));
}

// Thinned at any spacing, a string keeps its ends and, between them, markers at least that far apart; at its
// smallest gap it keeps all of them, and a wider spacing keeps a part of what a narrower one keeps.
TEST(DesignPointPositionsTest, AStringsMarkersThinToTheSpacingTheyAreKeptUpTo) {
    struct Case {
        const char* name;
        std::vector<model::Vec3> string;
    };
    std::vector<model::Vec3> even, uneven, zigzag;
    for (int i = 0; i <= 400; ++i) even.push_back({0.1 * i, 0, 0});
    for (int i = 0; i <= 300; ++i) uneven.push_back({0.01 * i * i, 0.5 * std::sin(i), 0});
    for (int i = 0; i <= 200; ++i) zigzag.push_back({0.05 * i, i % 2 ? 0.05 : 0.0, 0.01 * i});
    const Case cases[] = {{"evenly spaced", even}, {"growing gaps", uneven}, {"a zigzag", zigzag},
                          {"two vertices", {{0, 0, 0}, {1, 0, 0}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& string = c.string;
        const auto spacing = marker_spacing(string);
        ASSERT_EQ(spacing.size(), string.size());
        double smallest = INFINITY;
        for (std::size_t i = 1; i < string.size(); ++i) smallest = std::min(smallest, model::length(string[i] - string[i - 1]));
        std::vector<bool> wider_kept(string.size(), true);
        for (double s : {30.0, 5.0, 1.0, 0.3, 0.1, 0.05, smallest}) {
            SCOPED_TRACE(s);
            std::vector<std::size_t> kept;
            for (std::size_t i = 0; i < string.size(); ++i) {
                if (spacing[i] >= s) kept.push_back(i);
                // Kept at a wider spacing: kept at this one too.
                if (wider_kept[i] && spacing[i] < s && s < 30.0) ADD_FAILURE() << "vertex " << i;
            }
            ASSERT_GE(kept.size(), std::min<std::size_t>(2, string.size()));
            EXPECT_EQ(kept.front(), 0u);
            EXPECT_EQ(kept.back(), string.size() - 1);
            for (std::size_t k = 1; k + 1 < kept.size(); ++k)
                EXPECT_GE(model::length(string[kept[k]] - string[kept[k - 1]]), s * (1 - 1e-6))
                    << "markers " << kept[k - 1] << ", " << kept[k];
            if (s <= smallest) EXPECT_EQ(kept.size(), string.size());
            for (std::size_t i = 0; i < string.size(); ++i) wider_kept[i] = spacing[i] >= s;
        }
    }
}

// ---- whole frames --------------------------------------------------------------------------------------------

class DatasetInstanceFrameTest : public FrameFixture {
protected:
    void SetUp() override {
        start(64, 64);
        inputs.settings.show_xy_grid = false;
        inputs.settings.background = {0, 0, 0, 1};
        // Plan view, one unit a pixel, pixel centres on whole units: world x = px − 31, y = 32 − py.
        look_down_at(0.5, 0.5, 32.0);
        inputs.items.selected = &selected;
        inputs.items.hidden = &hidden;
    }
    static int px(double x) { return static_cast<int>(x + 31); }
    static int py(double y) { return static_cast<int>(32 - y); }
    const SceneCaches& caches() const { return scene_caches(std::as_const(*r)); }
    scene::ItemKeySet selected, hidden;
};

TEST_F(DatasetInstanceFrameTest, AHorizontalHoleIsDrawnAlongItsTraceInItsFieldColourAndFollowsSelectionHidingAndClosing) {
    DrillHole h;
    h.dhid = "H";
    h.trace = {{0.0, {-20, 0, 0}}, {40.0, {20, 0, 0}}};
    h.diameter = 4.0;
    h.intervals = {interval(0, 40, 5.0)};
    auto c = collection_of({h}, {{"AU", "AU", NumericFieldRange{0, 10}}});
    c.color.active_field = "AU";
    c.color.stops = {{0.0f, {1.0f, 0.5f, 0.0f}}, {1.0f, {1.0f, 0.5f, 0.0f}}};
    std::vector<DrillHoleCollection> list{c};
    inputs.drill_holes = list;
    draw();
    auto image = surface();
    // Along the trace: orange (green half of red, linear); beyond its ends and 4 px off its axis: black.
    for (int x : {-15, 0, 15}) {
        const Rgba p = at(image, px(x), py(0));
        EXPECT_GT(p[0], 0.3f) << x;
        EXPECT_NEAR(p[1] / p[0], 0.5f, 0.06f) << x;
        EXPECT_LT(p[2], 0.02f) << x;
    }
    for (auto [x, y] : {std::pair{-24, 0}, {24, 0}, {0, 5}, {0, -5}})
        EXPECT_LT(at(image, px(x), py(y))[0], 0.02f) << x << ", " << y;

    selected.insert(model::item_key(c.id));
    draw();
    image = surface();
    EXPECT_GT(at(image, px(0), py(0))[2], at(image, px(0), py(0))[0] * 3) << "the selection colour";

    // Reloaded under the same id with the hole moved north: redrawn there.
    selected.clear();
    h.trace = {{0.0, {-20, 10, 0}}, {40.0, {20, 10, 0}}};
    list[0] = collection_of({h}, {{"AU", "AU", NumericFieldRange{0, 10}}});
    list[0].color = c.color;
    draw();
    image = surface();
    EXPECT_GT(at(image, px(0), py(10))[0], 0.3f);
    EXPECT_LT(at(image, px(0), py(0))[0], 0.02f);

    hidden.insert(model::item_key(c.id));
    draw();
    for (const Rgba& p : surface()) EXPECT_LT(p[0] + p[1] + p[2], 0.01f);
    hidden.clear();

    // Closed: still listed with its dataset, but out of the scene and the cache until loaded again.
    list[0].header.loaded = false;
    draw();
    EXPECT_TRUE(caches().drill_holes.empty());
    for (const Rgba& p : surface()) EXPECT_LT(p[0] + p[1] + p[2], 0.01f);
    list[0].header.loaded = true;
    draw();
    EXPECT_GT(at(surface(), px(0), py(10))[0], 0.3f);

    list.clear();
    inputs.drill_holes = list;
    draw();
    EXPECT_TRUE(caches().drill_holes.empty());
}

TEST_F(DatasetInstanceFrameTest, DesignPointMarkersAreWhiteInsideABlackRimAndGoWithThePointToggle) {
    model::DesignDatabase design;
    model::Layer layer;
    layer.id = model::LayerId{1};
    design.layers = {layer};
    model::DesignPoint p;
    p.id = model::ObjectId{1};
    p.layer = model::LayerId{1};
    // On a pixel corner, so that the squares' sides fall on pixel edges.
    p.pos = {10.5, -6.5, 0};
    model::upsert_design_object(design, p);
    inputs.design = &design;
    inputs.design_revision = 1;
    inputs.settings.background = {0.2f, 0.2f, 0.2f, 1};
    inputs.settings.show_points = true;
    draw();
    auto image = surface();
    // The 6 px inner square covers x 7.5..13.5 and y −9.5..−3.5 in white; the 8 px outer square one pixel more
    // each side, its black rim. (The document draws the point's own symbol too, in the object's colour.)
    const std::pair<int, int> inner[] = {{8, -9}, {13, -4}, {10, -6}, {8, -4}};
    const std::pair<int, int> rim[] = {{14, -6}, {7, -6}, {10, -10}, {10, -3}, {14, -10}};
    for (auto [x, y] : inner) EXPECT_GT(at(image, px(x), py(y))[0], 0.9f) << x << ", " << y;
    for (auto [x, y] : rim) EXPECT_LT(at(image, px(x), py(y))[0], 0.02f) << x << ", " << y;
    EXPECT_EQ(r->design_point_chunks.size(), 1u);

    inputs.settings.show_points = false;
    draw();
    image = surface();
    for (auto [x, y] : rim) EXPECT_GT(at(image, px(x), py(y))[0], 0.1f) << x << ", " << y;
    EXPECT_TRUE(r->design_point_chunks.empty());
}

// A string of 401 vertices 0.1 px apart is drawn with markers about 16 px apart, not as a band of markers.
TEST_F(DatasetInstanceFrameTest, TheMarkersOfADenseStringAreThinnedToTheirScreenSpacing) {
    model::DesignDatabase design;
    model::Layer layer;
    layer.id = model::LayerId{1};
    layer.color = {0, 0, 0, 1};  // the line itself black on black
    design.layers = {layer};
    model::DesignPolyline line;
    line.id = model::ObjectId{1};
    line.layer = model::LayerId{1};
    for (int i = 0; i <= 400; ++i) line.verts.push_back({{-20.0 + 0.1 * i, 0.5, 0}, 0.0});
    model::upsert_design_object(design, line);
    inputs.design = &design;
    inputs.design_revision = 1;
    inputs.settings.show_points = true;
    draw();
    const auto image = surface();
    // Columns of the string's row with a white marker pixel: the ends and a marker every 16 px or so, six px
    // wide each, leave most of the 40 columns between the ends dark.
    int white = 0;
    for (int x = -19; x <= 19; ++x) white += at(image, px(x), py(0))[0] > 0.9f ? 1 : 0;
    EXPECT_GT(white, 0);
    EXPECT_LT(white, 24);
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing
