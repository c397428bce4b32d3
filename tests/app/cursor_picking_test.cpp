// The point-cloud point at the cursor with the surfaces in front of it, and the test that a picked point is
// hidden behind a drawn point-cloud point, on a renderer whose point-cloud cache is filled by hand (no GPU).
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "app/cursor_picking.h"
#include "model/drill_hole/drill_hole.h"
#include "model/model_builders.h"
#include "model/point_cloud/point_cloud_model.h"
#include "model/spatial/triangulation_index.h"
#include "rendering/graphics/renderer.h"
#include "rendering/graphics/scene_caches.h"
#include "rendering/graphics/viewport_projection.h"

namespace vantric::app {
namespace {

using model::Vec3;
using rendering::DMat4;
namespace scene = rendering::scene;

// The viewport in pixels. The hand-made matrices scale by it so that world units and pixels are
// the same length, and the tables below can give pixel distances as world coordinates.
constexpr double kWidth = 640, kHeight = 480;

// The cloud and the ground are built once for each test; a test then varies the cursor and the
// hidden and locked sets. The cloud has id 3 and the ground id 1, which the item keys in the tests
// repeat.
class CursorPickingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Orthographic, straight down: a world unit a pixel, x right, y up, depth z / 200 + 0.5 (higher is nearer).
        view.at(0, 0) = 2.0 / kWidth;
        view.at(1, 1) = 2.0 / kHeight;
        // A point at z 10 gets depth 0.55 and one at z −20 gets 0.4, so the ground at 0.5 lies
        // between the two cloud points.
        view.at(2, 2) = 1.0 / 200.0;
        view.at(2, 3) = 0.5;
        view.at(3, 3) = 1.0;
        renderer.caches = std::make_shared<rendering::graphics::SceneCaches>();
        // Two points of cloud 3: one above the ground surface, one below it.
        std::vector<model::point_cloud::PointXyz> points{{0, 0, 10}, {30, 0, -20}};
        const auto bounds = *model::point_cloud::compute_point_cloud_bounds(points);
        auto chunks = std::make_shared<model::point_cloud::PointCloudChunks>(
            model::point_cloud::build_point_cloud_chunks(points, std::nullopt, bounds));
        // The source shares the chunks, which keeps them alive in the cache entry after this
        // function returns.
        auto source = std::make_shared<scene::ModelPointChunkSource>(chunks);
        scene::CachedPointCloud entry;
        entry.points = source;
        entry.centre = {chunks->centre.x, chunks->centre.y, chunks->centre.z};
        entry.point_size = 1.0f;
        entry.chunks.resize(source->chunk_count());
        for (std::size_t i = 0; i < entry.chunks.size(); ++i) {
            // The slot and the drawn count are filled in by hand, as no upload takes place here.
            // The tests pick both points, so the count has to take in both.
            entry.chunks[i].slot = scene::PointSlot{};
            entry.chunks[i].drawn_count = source->chunk(i).lod_prefix_counts[0];
        }
        rendering::graphics::scene_caches(renderer).point_clouds.residency.clouds.emplace(3, std::move(entry));

        model::triangulation::LoadedTriangulation t;
        t.id = model::TriangulationId{1};
        // A level square at z 0, cut into two triangles along its diagonal. It is wide enough to
        // lie under every cursor used in these tests.
        auto mesh = model::triangulation::build_triangulation_mesh(
            {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}}, {{0, 1, 2}, {0, 2, 3}});
        ASSERT_TRUE(mesh);
        t.mesh = std::make_shared<const model::triangulation::TriangulationMesh>(std::move(*mesh));
        // The index is built from the mesh the entry already holds, so the mesh has to be set
        // first.
        t.index = std::make_shared<const model::spatial::TriangulationIndex>(
            model::spatial::build_triangulation_index(*t.mesh));
        surfaces.push_back(std::move(t));
    }

    // Takes the cursor in world units about the centre of the view and returns the picked point,
    // or nothing. The key is checked here so that the callers need compare positions only.
    std::optional<Vec3> pick(double x, double y, bool skip = false) {
        SnapQuery q;
        q.triangulations = surfaces;
        q.hidden = &hidden;
        q.locked = &locked;
        q.view_projection = view;
        q.viewport_width = kWidth;
        q.viewport_height = kHeight;
        // World (5, 3) becomes pixel (325, 237): the centre is at (320, 240), and pixel rows count
        // downwards while y points up.
        q.cursor_x = static_cast<float>(x + kWidth / 2);
        q.cursor_y = static_cast<float>(kHeight / 2 - y);
        q.skip_occlusion = skip;
        const auto hit = pick_point_cloud_at_cursor(renderer, q, kSnapRadiusPixels);
        if (!hit) return std::nullopt;
        EXPECT_EQ(hit->key, (model::ItemKey{model::EntityKind::PointCloud, 3}));
        return Vec3{hit->point.x, hit->point.y, hit->point.z};
    }

    rendering::graphics::SceneRenderer renderer;
    std::vector<model::triangulation::LoadedTriangulation> surfaces;
    // The queries hold pointers to these sets, so a change made between two picks takes effect
    // without building them anew.
    ItemKeySet hidden, locked;
    // Starts as all zeros; SetUp fills in only the entries that differ from that.
    DMat4 view{};
};

TEST_F(CursorPickingTest, APointCloudPointIsPickedUnlessASurfaceLiesInFrontOfIt) {
    const model::ItemKey cloud{model::EntityKind::PointCloud, 3};
    const model::ItemKey ground{model::EntityKind::Triangulation, 1};
    struct Case {
        double x, y;
        bool skip;
        std::optional<model::ItemKey> hide, lock;
        std::optional<Vec3> want;
        const char* why;
    };
    // The reach is the snap radius of 15 px plus 1 px for the splat, so 16 still counts and 16.5
    // does not. The first row is √(25 + 9), about 5.8 px away.
    const Case cases[] = {
        {5, 3, false, {}, {}, Vec3{0, 0, 10}, "above the ground, within the radius"},
        {16.5, 0, false, {}, {}, std::nullopt, "16.5 px off: a pixel of splat plus 15 px is not enough"},
        {16, 0, false, {}, {}, Vec3{0, 0, 10}, "16 px off: on the edge counts"},
        {30, 0, false, {}, {}, std::nullopt, "below the ground"},
        {30, 0, true, {}, {}, Vec3{30, 0, -20}, "below the ground, seen through"},
        {30, 0, false, ground, {}, Vec3{30, 0, -20}, "below a hidden ground"},
        {30, 0, false, {}, ground, std::nullopt, "a locked surface still hides what is behind it"},
        {0, 0, false, cloud, {}, std::nullopt, "a hidden cloud"},
        {0, 0, false, {}, cloud, std::nullopt, "a locked cloud"},
    };
    for (const auto& c : cases) {
        // Each row starts with empty sets, so a hidden or locked item does not carry over into the
        // next.
        hidden.clear(), locked.clear();
        if (c.hide) hidden.insert(*c.hide);
        if (c.lock) locked.insert(*c.lock);
        EXPECT_EQ(pick(c.x, c.y, c.skip), c.want) << c.why;
    }
}

// The snapping poll's search runs on a worker: nothing is offered until its answer is in, one search runs at a
// time, and the answer, once in, is the pick's at that cursor for as long as the question stays the same.
TEST_F(CursorPickingTest, TheSnappingSearchAnswersOffTheInterfaceThreadWithThePicksResult) {
    std::vector<std::move_only_function<void()>> queued;
    // Stands in for the worker: a job is only stored, and the test decides when it runs by calling
    // it. That makes the moment between question and answer something the test can look into.
    const SearchSubmit later = [&](std::move_only_function<void()> job) { queued.push_back(std::move(job)); };
    // Builds the same query as the fixture's pick, but hands it back, since the search has to be
    // asked several times with one question.
    auto query_at = [&](double x, double y) {
        SnapQuery q;
        q.triangulations = surfaces;
        q.hidden = &hidden;
        q.locked = &locked;
        q.view_projection = view;
        q.viewport_width = kWidth;
        q.viewport_height = kHeight;
        q.cursor_x = static_cast<float>(x + kWidth / 2);
        q.cursor_y = static_cast<float>(kHeight / 2 - y);
        return q;
    };
    PointCloudSnapSearch search;
    const SnapQuery first = query_at(5, 3);
    // The first call submits the search and has no answer to give; the second finds the same
    // question under way and submits nothing.
    EXPECT_FALSE(point_cloud_snap_at_cursor(search, renderer, first, kSnapRadiusPixels, later));
    EXPECT_FALSE(point_cloud_snap_at_cursor(search, renderer, first, kSnapRadiusPixels, later));
    ASSERT_EQ(queued.size(), 1u) << "the same question is asked once";
    // The cursor moves on while the search runs: no second search until the first has answered.
    const SnapQuery below = query_at(30, 0);
    // The search in flight was asked for another cursor. Waiting for it keeps a fast-moving cursor
    // from piling up jobs, at the price of asking the new question one answer later.
    EXPECT_FALSE(point_cloud_snap_at_cursor(search, renderer, below, kSnapRadiusPixels, later));
    EXPECT_EQ(queued.size(), 1u);
    EXPECT_FALSE(receive_point_cloud_snap(search));
    // Running the job only leaves its answer with the search; receiving is a separate step, done
    // on the caller's side.
    queued[0]();
    EXPECT_TRUE(receive_point_cloud_snap(search));
    // An answer is reported as new once, so a caller that redraws on true does not do so over and
    // over.
    EXPECT_FALSE(receive_point_cloud_snap(search));
    // Answered for the first cursor, not the moved one: the moved one is asked now.
    EXPECT_FALSE(point_cloud_snap_at_cursor(search, renderer, below, kSnapRadiusPixels, later));
    ASSERT_EQ(queued.size(), 2u);
    queued[1]();
    // This call collects the answer by itself, without a receive before it.
    const auto answer = point_cloud_snap_at_cursor(search, renderer, below, kSnapRadiusPixels, later);
    ASSERT_TRUE(answer);
    // Two optionals are nested: the outer one says that the search has answered, the inner one
    // whether it found a point. Here it has answered, with nothing found.
    EXPECT_FALSE(*answer) << "the point below the ground is hidden by it";

    // Run at once, every case of the pick's table answers as the pick does.
    const SearchSubmit now;
    // The submit function above is left empty, which makes the search run within the call, so an
    // answer is there at the first asking.
    for (double x : {5.0, 16.5, 16.0, 30.0, 0.0})
        for (bool skip : {false, true}) {
            // Only x 5 is paired with y 3; the other cursors lie on the x axis, as in the table of
            // the pick.
            SnapQuery q = query_at(x, x == 5.0 ? 3.0 : 0.0);
            q.skip_occlusion = skip;
            const auto direct = pick_point_cloud_at_cursor(renderer, q, kSnapRadiusPixels);
            const auto searched = point_cloud_snap_at_cursor(search, renderer, q, kSnapRadiusPixels, now);
            ASSERT_TRUE(searched);
            // Both a hit and a miss have to agree, so the comparison of points below is reached
            // only when both found one.
            ASSERT_EQ(direct.has_value(), searched->has_value()) << x << " " << skip;
            if (direct) EXPECT_EQ(direct->point.x, (*searched)->point.x);
        }
}

TEST_F(CursorPickingTest, APointBehindADrawnPointCloudPointIsOccluded) {
    // No hidden set is passed here; whether the cloud counts is read from its cache entry alone,
    // which the last check switches off.
    auto occluded = [&](Vec3 p) { return point_occluded_by_volume(renderer, p, nullptr, view, kWidth, kHeight); };
    // At the same pixel the cloud point has z 10 and depth 0.55, the tested point z 5 and depth
    // 0.525. The drawn point is nearer, so it covers this one.
    EXPECT_TRUE(occluded({0, 0, 5}));
    EXPECT_TRUE(occluded({0.4, 0.4, -50})) << "anywhere inside the splat";
    EXPECT_FALSE(occluded({0, 0, 10})) << "the point itself is not behind itself";
    EXPECT_FALSE(occluded({0, 0, 15}));
    EXPECT_FALSE(occluded({60, 0, -90})) << "no point drawn there";
    // Changes the flag in the cache and not the hidden set: the occlusion test asks what is drawn.
    rendering::graphics::scene_caches(renderer).point_clouds.residency.clouds.at(3).visible = false;
    EXPECT_FALSE(occluded({0, 0, 5})) << "a hidden cloud hides nothing";
}

}  // namespace
}  // namespace vantric::app

// ---- the design, the surfaces and the text under the cursor ------------------------------------------------------

namespace vantric::app {
namespace {

namespace mt = model::test;

// The pick is tested through the real geometry builder, not on hand-written vertices, so the draw
// ranges and chunks have the form the pick expects. Tests add objects with add and may set
// surfaces, hidden, locked and occluded before they call pick.
class PickAtCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.at(0, 0) = 2.0 / kWidth;
        view.at(1, 1) = 2.0 / kHeight;
        view.at(2, 2) = 1.0 / 200.0;
        view.at(2, 3) = 0.5;
        view.at(3, 3) = 1.0;
    }
    // Objects are stored by their id, so adding one again after a change replaces the earlier one.
    void add(model::DesignObject o) { model::upsert_design_object(design, std::move(o)); }

    // The document built as a frame builds it (static chunks and streams, no fonts), then the pick at the world
    // point (x, y) seen straight from above.
    PickHit pick(double x, double y, double radius = 8.0, bool x_ray = false) {
        scene::DesignSceneState state;
        state.design = &design;
        state.items = {nullptr, &hidden, &locked, nullptr, nullptr};
        // Vertices are built relative to this origin, and each record below carries the origin it
        // was built with. An origin away from zero would show up as a shifted hit if it were left
        // out on either side.
        state.scene_origin = origin;
        // A new document for every pick, so that nothing built for an earlier state of the design
        // is reused.
        document = scene::DocumentScene{};
        scene::rebuild_document_geometry(document, state, {524288, 67108863}, nullptr, log);
        CursorPick q;
        // The streams' record has no bounds, so it cannot be passed over by a box test; the static
        // chunks further down bring their own.
        q.records.push_back({std::nullopt, document.streams.draw_ranges, document.streams.stroke_vertices,
                             document.streams.stroke_indices, document.streams.fill_vertices,
                             document.streams.fill_indices, origin});
        // Static chunks hold strokes only, so their fill spans are empty.
        for (const auto& c : document.static_strokes.chunks)
            q.records.push_back({c.bounds, c.items, c.vertices, c.indices, {}, {}, document.static_strokes.built_origin});
        q.texts = document.streams.text_pick_boxes;
        q.design = &design;
        q.triangulations = surfaces;
        q.hidden = &hidden;
        q.locked = &locked;
        q.view_projection = view;
        q.width = kWidth;
        q.height = kHeight;
        q.cursor = {x + kWidth / 2, kHeight / 2 - y};
        // The ray starts at z 100, above everything in these tests, and runs straight down through
        // the same world point as the cursor. The two have to agree, since lines are measured in
        // pixels and surfaces are met along the ray.
        q.ray = {{x, y, 100}, {0, 0, -1}};
        q.x_ray = x_ray;
        // Empty unless a test sets it, in which case nothing counts as covered.
        q.occluded = occluded;
        return pick_at_cursor(q, radius);
    }
    // Kind and id go together in a key, because an object and a triangulation may have the same
    // number.
    static model::ItemKey object(std::uint64_t id) { return model::item_key(model::ObjectId{id}); }
    static model::ItemKey key_of(const PickHit& h) { return {static_cast<model::EntityKind>(h.kind), h.id}; }

    model::DesignDatabase design = mt::store_with({mt::layer(1, "A")}, {});
    model::Vec3 origin{3, -2, 0};
    std::vector<model::triangulation::LoadedTriangulation> surfaces;
    // Kept as a member because the query refers to its buffers, and because a test reads the text
    // boxes after a pick has built them.
    scene::DocumentScene document;
    rendering::RenderLog log;
    ItemKeySet hidden, locked;
    std::function<bool(const Vec3&)> occluded;
    DMat4 view{};
};

TEST_F(PickAtCursorTest, StrokesWithinTheRadiusThePointsMarkersAndTheNearerOfTwoStrokes) {
    add(mt::polyline(1, 1, {{{-50, 0, 0}}, {{50, 0, 0}}}));            // a static chunk's line
    add(mt::polyline(2, 1, {{{-50, 40, 0}}, {{50, 40, 0}}}));
    add(mt::polyline(3, 1, {{{-50, 40, 5}}, {{50, 40, 5}}}));          // above line 2
    add(mt::point(4, 1, 80, 80, 0));
    struct Case {
        double x, y;
        std::optional<std::uint64_t> object;
        const char* why;
    };
    // A pixel is a world unit here, so the offsets are the distances: (60, 0) is 10 px past the
    // line's end at x 50, and (85, 84) is √(25 + 16), about 6.4 px from the marker at (80, 80).
    const Case cases[] = {
        {10, 7.9, 1, "inside the radius"},
        {10, 8.0, 1, "exactly on the radius"},
        {10, 8.1, std::nullopt, "just outside it"},
        {60, 0, std::nullopt, "past the line's end by more than the radius"},
        {0, 41, 3, "two lines at one distance: the nearer the camera"},
        {85, 84, 4, "a design point by its marker"},
        {88, 80, 4, "exactly 8 px from the marker"},
        {88.5, 80, std::nullopt, "8.5 px from the marker"},
    };
    for (const auto& c : cases) {
        const PickHit hit = pick(c.x, c.y);
        if (!c.object) {
            // A kind of −1 marks a miss; the id means nothing then and is not looked at.
            EXPECT_EQ(hit.kind, -1) << c.why;
            continue;
        }
        // Kind 0 is a design object, whose id is the number given to it above.
        ASSERT_EQ(hit.kind, 0) << c.why;
        EXPECT_EQ(hit.id, *c.object) << c.why;
    }
    const PickHit on_line = pick(10, 3);
    // The hit is the nearest place on the line and not the cursor's own position: y comes back as
    // 0 although the cursor was at 3.
    EXPECT_NEAR(on_line.point.x, 10, 1e-4);
    EXPECT_NEAR(on_line.point.y, 0, 1e-4);
    hidden.insert(object(1));
    EXPECT_EQ(pick(10, 3).kind, -1) << "a hidden object is not picked";
}

TEST_F(PickAtCursorTest, AnOpaqueFillInFrontBeatsALineATranslucentOneNeverDoesAndSurfacesAndTextCompete) {
    add(mt::polyline(1, 1, {{{-50, 0, 0}}, {{50, 0, 0}}}));
    // A closed square at z 10, above the line at z 0 that runs through its middle.
    auto fill = mt::polyline(2, 1, {{{-20, -20, 10}}, {{20, -20, 10}}, {{20, 20, 10}}, {{-20, 20, 10}}}, true);
    fill.get_if<model::DesignPolyline>()->fill = model::FillStyle::Solid;
    add(fill);
    // Inside the square, 2 px from the line, 15 px from the square's sides.
    EXPECT_EQ(key_of(pick(5, 2)), object(2)) << "the opaque fill lies in front of the line";
    EXPECT_EQ(pick(5, 2).point.z, 10);
    // The colour is set through a visit because every kind of object in the variant has one. An
    // alpha of 0.5 makes the fill translucent, and adding the object again replaces the opaque
    // square.
    std::visit([](auto& v) { v.color = model::ObjectColor::fixed(1, 1, 1, 0.5f); }, fill.value);
    add(fill);
    EXPECT_EQ(key_of(pick(5, 2)), object(1)) << "a translucent fill never beats a line";
    // At y 12 the line is out of the 8 px radius, so the translucent fill is no longer passed over
    // in its favour.
    EXPECT_EQ(key_of(pick(5, 12)), object(2)) << "with no line near, the fill itself";

    // A surface above everything: it wins along the ray, unless the view sees through.
    model::triangulation::LoadedTriangulation t;
    t.id = model::TriangulationId{9};
    auto mesh = model::triangulation::build_triangulation_mesh(
        {{-100, -100, 30}, {100, -100, 30}, {100, 100, 30}, {-100, 100, 30}}, {{0, 1, 2}, {0, 2, 3}});
    ASSERT_TRUE(mesh);
    t.mesh = std::make_shared<const model::triangulation::TriangulationMesh>(std::move(*mesh));
    // The index is built from the same mesh the entry holds; the pick meets the surface through
    // it.
    t.index = std::make_shared<const model::spatial::TriangulationIndex>(model::spatial::build_triangulation_index(*t.mesh));
    surfaces.push_back(std::move(t));
    // At x 30 the cursor is 10 px outside the square, so just the line and the surface above it
    // compete.
    EXPECT_EQ(key_of(pick(30, 2)), model::item_key(model::TriangulationId{9}));
    EXPECT_EQ(key_of(pick(30, 2, 8.0, true)), object(1)) << "x-ray: the line behind the surface";
    locked.insert(model::item_key(model::TriangulationId{9}));
    // A lock works differently here than for the cloud points above: the locked surface neither
    // wins nor hides the line beneath it.
    EXPECT_EQ(key_of(pick(30, 2)), object(1)) << "a locked surface is not picked";
    locked.clear();
    surfaces.clear();

    // Text: its label box, wherever it lies over the line.
    auto label = mt::text(5, 1, "Ramp");
    label.get_if<model::DesignText>()->pos = {30, 30, 2};
    label.get_if<model::DesignText>()->rotation = 0;
    add(label);
    PickHit probe = pick(0, 0);  // builds the document
    // The size of the box depends on the text layout, so the test takes the box from the document
    // instead of working out its corners.
    ASSERT_EQ(document.streams.text_pick_boxes.size(), 1u);
    const auto& corners = document.streams.text_pick_boxes[0].corners;
    // Corners 0 and 2 lie opposite each other, so their mean is the middle of the box.
    const double cx = (corners[0].x + corners[2].x) / 2, cy = (corners[0].y + corners[2].y) / 2;
    probe = pick(cx, cy);
    EXPECT_EQ(key_of(probe), object(5)) << "inside the text's box";
    EXPECT_NEAR(probe.point.z, 2, 1e-9);

    // Something drawn in front of the hit (a block-model cell or a cloud point) makes it a miss unless seen through.
    occluded = [](const Vec3&) { return true; };
    // The line would be hit without the callback; with it the finished hit is thrown away. The
    // x-ray pick does not ask, so the next line finds it again.
    EXPECT_EQ(pick(10, 0).kind, -1);
    EXPECT_EQ(key_of(pick(10, 0, 8.0, true)), object(1));
}

TEST(PerspectiveCorrectPointTest, EqualWeightsGiveTheLinearPointAndUnequalOnesLeanToTheNearCorner) {
    const std::array<Vec3, 3> p{Vec3{0, 0, 0}, Vec3{10, 0, 0}, Vec3{0, 10, 0}};
    // The plain weighting is 0.2 × (0, 0) + 0.3 × (10, 0) + 0.5 × (0, 10) = (3, 5); equal w values
    // cancel out and leave it unchanged.
    EXPECT_EQ(perspective_correct_point(p, {2, 2, 2}, 0.2, 0.3, 0.5), (Vec3{3, 5, 0}));
    // Dividing by a w of 0 would give no usable weight, so the function falls back to the plain
    // weighting.
    EXPECT_EQ(perspective_correct_point(p, {0, 2, 2}, 0.2, 0.3, 0.5), (Vec3{3, 5, 0})) << "a w of 0: linear";
    // Half way between a corner at w 1 and one at w 3 on screen is a quarter of the way in the world.
    const Vec3 q = perspective_correct_point(p, {1, 3, 1}, 0.5, 0.5, 0.0);
    // Each weight is divided by its w: 0.5 / 1 = 0.5 and 0.5 / 3 ≈ 0.167. The second has 0.167 of
    // 0.667, a quarter, and a quarter of 10 is 2.5.
    EXPECT_NEAR(q.x, 2.5, 1e-12);
}

// ---- drill-hole segments -----------------------------------------------------------------------------------

namespace dh = model::drill_hole;

// Builds a hole from pairs of depth and position. The first station is also the collar, so the
// list must not be empty; without a diameter or intervals the hole is a bare trace.
dh::DrillHole hole_through(std::vector<std::pair<double, Vec3>> stations, std::optional<double> diameter = {},
                           std::vector<std::pair<double, double>> intervals = {}) {
    dh::DrillHole hole;
    hole.dhid = "H";
    hole.collar = stations.front().second;
    for (const auto& [depth, position] : stations) hole.trace.push_back({depth, position});
    hole.diameter = diameter;
    for (const auto& [from, to] : intervals) hole.intervals.push_back({from, to, {}});
    return hole;
}

dh::DrillHoleCollection collection_of(std::uint64_t id, std::vector<dh::DrillHole> holes) {
    dh::DrillHoleCollection c;
    c.id = model::DrillHoleId{id};
    c.dataset = std::make_shared<const dh::DrillHoleDataset>(dh::build_drill_hole_dataset(std::move(holes)));
    // A collection has to be loaded to be picked, so the helper sets the flag and one case below
    // takes it away again.
    c.header.loaded = true;
    return c;
}

// A perspective view from above and to the south-west of the origin, 640 × 480 pixels.
rendering::graphics::ViewCamera drill_camera() {
    auto camera = rendering::graphics::ViewCamera::initial(640, 480);
    camera.perspective = true;
    camera.eye = {-60, -80, 70};
    camera.target = {0, 0, 0};
    camera.up = {0, 0, 1};
    camera.near = 1.0;
    camera.far = 1000.0;
    return camera;
}

// The camera is taken by value, since the cursor is written into it to get the ray. Matrices and
// ray come from the same copy and so describe the same view.
std::optional<DrillHoleHit> drill_pick_at(std::span<const dh::DrillHoleCollection> collections,
                                          rendering::graphics::ViewCamera camera, double x, double y,
                                          const ItemKeySet& hidden = {}, const ItemKeySet& locked = {}) {
    camera.cursor = {float(x), float(y)};
    const auto ray = rendering::graphics::cursor_ray(camera);
    EXPECT_TRUE(ray);
    return pick_drill_hole_segment(collections, &hidden, &locked, rendering::graphics::camera_matrices(camera), 640,
                                   480, *ray, 8.0);
}

rendering::graphics::ViewportPoint pixel_of(const rendering::graphics::ViewCamera& camera, Vec3 p) {
    const auto pixel =
        rendering::graphics::world_to_viewport(rendering::graphics::camera_matrices(camera), {p.x, p.y, p.z}, 640, 480);
    EXPECT_TRUE(pixel);
    // A failed projection is reported by the check above; the default point lets the test go on
    // without reading an empty optional.
    return pixel.value_or(rendering::graphics::ViewportPoint{});
}

TEST(DrillHolePick, WhichSegmentsAndCollectionsArePicked) {
    const auto camera = drill_camera();
    // A vertical hole at the origin from z 0 to −40; the cursor on its middle.
    const std::vector<std::pair<double, Vec3>> straight{{0, {0, 0, 0}}, {40, {0, 0, -40}}};
    // At depth 20 of 40, so the cursor is well away from both ends of the segment and only the
    // property named in a case decides.
    const auto middle = pixel_of(camera, {0, 0, -20});
    struct Case {
        const char* name;
        std::vector<dh::DrillHoleCollection> collections;
        bool hidden = false, locked = false;
        // The id expected from the pick, or nothing for a miss; the helper below gives its
        // collection id 7.
        std::optional<std::uint64_t> picked;
    };
    auto one = [](dh::DrillHole hole) {
        std::vector<dh::DrillHoleCollection> list;
        list.push_back(collection_of(7, {std::move(hole)}));
        return list;
    };
    std::vector<Case> cases;
    cases.push_back({"a plain segment", one(hole_through(straight)), false, false, 7});
    cases.push_back({"hidden", one(hole_through(straight)), true, false, {}});
    cases.push_back({"locked", one(hole_through(straight)), false, true, {}});
    // The two stations are 40 units apart in space but share depth 10, so the segment has no
    // extent along the hole and is left out.
    cases.push_back({"stations at one depth", one(hole_through({{10, {0, 0, 0}}, {10, {0, 0, -40}}})), false, false, {}});
    // The segment's middle depth is (0 + 40) / 2 = 20, which lies in 15 to 30. The segment counts
    // as a whole, although the interval covers only part of it.
    cases.push_back({"its middle inside an interval", one(hole_through(straight, {}, {{15, 30}})), false, false, 7});
    // An interval includes its start and not its end: 20 is just outside 0 to 20 and falls short
    // of 21.
    cases.push_back({"its middle outside every interval", one(hole_through(straight, {}, {{0, 20}, {21, 40}})), false,
                     false, {}});
    {
        auto list = one(hole_through(straight));
        list[0].visible = false;
        cases.push_back({"not shown", std::move(list), false, false, {}});
        // The list was moved into the case before, so it is made again before the other flag is
        // cleared.
        list = one(hole_through(straight));
        list[0].header.loaded = false;
        cases.push_back({"not loaded", std::move(list), false, false, {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemKeySet hidden, locked;
        if (c.hidden) hidden.insert(model::item_key(model::DrillHoleId{7}));
        if (c.locked) locked.insert(model::item_key(model::DrillHoleId{7}));
        const auto hit = drill_pick_at(c.collections, camera, middle.x, middle.y, hidden, locked);
        ASSERT_EQ(hit.has_value(), c.picked.has_value());
        if (hit) {
            EXPECT_EQ(hit->id.value, *c.picked);
            // The hit lies on the cylinder's near side, within the pick's width of the axis at z −20.
            EXPECT_NEAR(hit->point.z, -20.0, 3.0);
            // The wide tolerance is needed because the hit is on the surface of a cylinder some
            // pixels wide, not on the axis.
            EXPECT_LT(std::hypot(hit->point.x, hit->point.y), 3.0);
        }
    }

    // A wide hole is picked where the pointer is 30 pixels off its axis; a thin one is not, and beyond 9 pixels
    // the pixel radius ends.
    const auto beside = pixel_of(camera, {0, 0, -20});
    const double thirty = beside.x + 30.0;
    // A diameter of 20 gives a radius of 10 world units, which at this distance is more than 30
    // pixels. With 0.1 the pixel radius is the larger one and takes over.
    EXPECT_TRUE(drill_pick_at(one(hole_through(straight, 20.0)), camera, thirty, beside.y));
    EXPECT_FALSE(drill_pick_at(one(hole_through(straight, 0.1)), camera, thirty, beside.y));
    // 7 and 12 pixels lie on either side of the 9 pixels that the given radius of 8 reaches.
    EXPECT_TRUE(drill_pick_at(one(hole_through(straight)), camera, beside.x + 7.0, beside.y));
    EXPECT_FALSE(drill_pick_at(one(hole_through(straight)), camera, beside.x + 12.0, beside.y));

    // Of two collections under the cursor the nearer along the ray wins, whichever comes first in the list.
    std::vector<dh::DrillHoleCollection> two;
    // Seen from the camera at (−60, −80) both holes stand in one vertical plane, at plan distances
    // 150 and 100. The ray to (0, 0, −20) falls 0.9 a unit and passes the farther hole at z −65,
    // within its 80 units of depth, so both are under the cursor.
    two.push_back(collection_of(1, {hole_through({{0, {30, 40, 0}}, {80, {30, 40, -80}}})}));  // behind
    two.push_back(collection_of(2, {hole_through(straight)}));
    const auto far_axis = pixel_of(camera, {30, 40, -20});
    auto hit = drill_pick_at(two, camera, middle.x, middle.y);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->id.value, 2u);
    // The ray to the farther hole at z −20 falls 0.6 a unit and passes the nearer one at z 10,
    // above its collar, so just the farther hole is hit.
    hit = drill_pick_at(two, camera, far_axis.x, far_axis.y);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->id.value, 1u);
}

// Random holes and cursors near them against a march along the cursor ray that tests every point for lying
// inside a segment's cylinder (radius from the hole or from 9 pixels at the segment's nearer end).
TEST(DrillHolePick, AgreesWithAMarchAlongTheRayOnRandomScenes) {
    namespace g = rendering::graphics;
    namespace r = rendering;
    // Fixed seeds make a failing scene come back on the next run, and the trace names the seed.
    for (const std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        auto in = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
        std::vector<dh::DrillHole> holes;
        for (int h = 0; h < 4; ++h) {
            std::vector<std::pair<double, Vec3>> stations;
            Vec3 at{in(-30, 30), in(-30, 30), in(0, 10)};
            double depth = 0;
            for (int s = 0; s < 4; ++s) {
                stations.push_back({depth, at});
                // Now and then a station at the same depth as the one before.
                const double step = unit(rng) < 0.15 ? 0.0 : in(5, 15);
                depth += step;
                // Each step goes down by its full length and sideways by at most 0.4 of it in x
                // and y. A step of 0 repeats the station, which gives the segment of no length
                // that both sides have to leave out.
                at = {at.x + in(-0.4, 0.4) * step, at.y + in(-0.4, 0.4) * step, at.z - step};
            }
            std::optional<double> diameter;
            if (unit(rng) < 0.5) diameter = in(0.5, 6);
            std::vector<std::pair<double, double>> intervals;
            // The start is drawn from 0 to 15 and the end from 15 to 40, so an interval does not
            // run backwards.
            if (unit(rng) < 0.3) intervals.push_back({in(0, 15), in(15, 40)});
            holes.push_back(hole_through(stations, diameter, intervals));
        }
        std::vector<dh::DrillHoleCollection> collections;
        collections.push_back(collection_of(3, holes));
        const auto camera = drill_camera();
        const r::DMat4 m = g::camera_matrices(camera);

        // The reference model of the scene: one cylinder for each segment that can be picked,
        // worked out here apart from the code under test.
        struct Cylinder {
            r::DVec3 a, b;
            double r;
        };
        std::vector<Cylinder> cylinders;
        for (const auto& hole : collections[0].dataset->holes)
            for (std::size_t i = 1; i < hole.trace.size(); ++i) {
                const auto& s0 = hole.trace[i - 1];
                const auto& s1 = hole.trace[i];
                // Also keeps the later divisions sound: a segment that gains depth has moved
                // downwards, so its axis has a length.
                if (s1.depth <= s0.depth + 1e-9) continue;
                const double mid = (s0.depth + s1.depth) / 2;
                // A hole without intervals counts whole; one with intervals counts only the
                // segments whose middle depth lies in one of them, the end excluded.
                bool counted = hole.intervals.empty();
                for (const auto& iv : hole.intervals) counted = counted || (mid >= iv.from && mid < iv.to);
                if (!counted) continue;
                const r::DVec3 a{s0.position.x, s0.position.y, s0.position.z}, b{s1.position.x, s1.position.y, s1.position.z};
                // Pixels a world unit across the segment at each end, from two directions across it.
                const r::DVec3 d = r::normalize(b - a);
                r::DVec3 u = r::cross(d, {0, 0, 1});
                // For a vertical segment the cross product with the z axis vanishes, so the x axis
                // is used to find a direction across it.
                if (r::length(u) < 1e-6) u = r::cross(d, {1, 0, 0});
                u = r::normalize(u);
                const r::DVec3 v = r::cross(d, u);
                double scale = std::numeric_limits<double>::infinity();
                for (const r::DVec3& end : {a, b}) {
                    const auto c = *g::world_to_viewport(m, end, 640, 480);
                    double across = 0;
                    for (const r::DVec3& w : {u, v}) {
                        const auto q = *g::world_to_viewport(m, end + w, 640, 480);
                        // A direction that points towards the camera is foreshortened, so the
                        // larger of the two is the better measure of the scale.
                        across = std::max(across, std::hypot(q.x - c.x, q.y - c.y));
                    }
                    // The end with fewer pixels a world unit sets the scale, which makes 9 pixels
                    // the larger of the two possible world radii.
                    scale = std::min(scale, across);
                }
                // The drawn radius or the pixel radius, whichever is larger: at 6 pixels a unit
                // the latter is 9 / 6 = 1.5, so a hole 2 wide is picked as if it were 3 wide.
                cylinders.push_back({a, b, std::max(hole.diameter.value_or(0.0) / 2, 9.0 / scale)});
            }
        // Four holes of three segments give at most 12; intervals and repeated depths take some
        // away, and a scene left with too few would test little.
        ASSERT_GE(cylinders.size(), 4u);
        auto inside = [&](const r::DVec3& p) {
            for (const Cylinder& c : cylinders) {
                const r::DVec3 axis = c.b - c.a;
                const double along = r::dot(p - c.a, axis) / r::dot(axis, axis);
                // The cylinders end flat: a point beyond either end is outside, however near it is
                // to the end itself.
                if (along < 0 || along > 1) continue;
                const r::DVec3 foot = c.a + axis * along;
                if (r::length(p - foot) <= c.r) return true;
            }
            return false;
        };

        int hits = 0;
        for (int k = 0; k < 60; ++k) {
            // A cursor near the picture of a random point of a random segment.
            const Cylinder& target = cylinders[std::size_t(unit(rng) * double(cylinders.size())) % cylinders.size()];
            const auto near = *g::world_to_viewport(m, target.a + (target.b - target.a) * unit(rng), 640, 480);
            auto cam = camera;
            // Up to 20 pixels off in each direction, more than the pixel radius, so that some
            // cursors miss and others graze an edge.
            cam.cursor = {float(near.x + in(-20, 20)), float(near.y + in(-20, 20))};
            const auto ray = *g::cursor_ray(cam);
            // The march: steps of 0.02 over the first 400 units, the first inside step refined by bisection.
            std::optional<double> first;
            double previous = 0;
            for (double t = 0; t < 400; t += 0.02) {
                if (inside(ray.origin + ray.direction * t)) {
                    // The upper bound is inside and the lower one is the last step outside, and
                    // each halving keeps it so. After 40 halvings of a 0.02 step the error is far
                    // below the tolerance of the comparison.
                    double lo = previous, hi = t;
                    for (int i = 0; i < 40; ++i) {
                        const double mid = (lo + hi) / 2;
                        (inside(ray.origin + ray.direction * mid) ? hi : lo) = mid;
                    }
                    // The inside end of the bracket is taken, so the result is on or just within
                    // the surface.
                    first = hi;
                    break;
                }
                previous = t;
            }
            // The matrices of the camera before the cursor was set serve here, as the cursor
            // changes the ray and not the projection. Null sets mean that nothing is hidden or
            // locked.
            const auto hit = pick_drill_hole_segment(collections, nullptr, nullptr, m, 640, 480, ray, 8.0);
            ASSERT_EQ(hit.has_value(), first.has_value()) << k;
            if (!hit) continue;
            ++hits;
            // The distance along the ray is compared as well as the point, since it is what
            // decides which of several segments is the nearest.
            EXPECT_NEAR(hit->along, *first, 1e-6) << k;
            EXPECT_NEAR(hit->point.x, ray.origin.x + ray.direction.x * *first, 1e-5);
        }
        // Of 60 cursors more than 15 have to hit and at least one has to miss, or the agreement
        // would have been shown for one outcome only.
        EXPECT_GT(hits, 15);
        EXPECT_LT(hits, 60);
    }
}

}  // namespace
}  // namespace vantric::app
