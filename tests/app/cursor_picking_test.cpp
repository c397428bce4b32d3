// The point-cloud point at the cursor with the surfaces in front of it, and the test that a picked point is
// hidden behind a drawn point-cloud point, on a renderer whose point-cloud cache is filled by hand (no GPU).
#include <gtest/gtest.h>

#include "app/cursor_picking.h"
#include "model/model_builders.h"
#include "model/point_cloud/point_cloud_model.h"
#include "model/spatial/triangulation_index.h"
#include "rendering/graphics/renderer.h"
#include "rendering/graphics/scene_caches.h"

namespace vantric::app {
namespace {

using model::Vec3;
using rendering::graphics::DMat4;
namespace scene = rendering::scene;

constexpr double kWidth = 640, kHeight = 480;

class CursorPickingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Orthographic, straight down: a world unit a pixel, x right, y up, depth z / 200 + 0.5 (higher is nearer).
        view.at(0, 0) = 2.0 / kWidth;
        view.at(1, 1) = 2.0 / kHeight;
        view.at(2, 2) = 1.0 / 200.0;
        view.at(2, 3) = 0.5;
        view.at(3, 3) = 1.0;
        renderer.caches = std::make_shared<rendering::graphics::SceneCaches>();
        // Two points of cloud 3: one above the ground surface, one below it.
        std::vector<model::point_cloud::PointXyz> points{{0, 0, 10}, {30, 0, -20}};
        const auto bounds = *model::point_cloud::compute_point_cloud_bounds(points);
        auto chunks = std::make_shared<model::point_cloud::PointCloudChunks>(
            model::point_cloud::build_point_cloud_chunks(points, std::nullopt, bounds));
        auto source = std::make_shared<scene::ModelPointChunkSource>(chunks);
        scene::CachedPointCloud entry;
        entry.points = source;
        entry.centre = {chunks->centre.x, chunks->centre.y, chunks->centre.z};
        entry.point_size = 1.0f;
        entry.chunks.resize(source->chunk_count());
        for (std::size_t i = 0; i < entry.chunks.size(); ++i) {
            entry.chunks[i].slot = scene::PointSlot{};
            entry.chunks[i].drawn_count = source->chunk(i).lod_prefix_counts[0];
        }
        rendering::graphics::scene_caches(renderer).point_clouds.residency.clouds.emplace(3, std::move(entry));

        model::triangulation::LoadedTriangulation t;
        t.id = model::TriangulationId{1};
        auto mesh = model::triangulation::build_triangulation_mesh(
            {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}}, {{0, 1, 2}, {0, 2, 3}});
        ASSERT_TRUE(mesh);
        t.mesh = std::make_shared<const model::triangulation::TriangulationMesh>(std::move(*mesh));
        t.index = std::make_shared<const model::spatial::TriangulationIndex>(
            model::spatial::build_triangulation_index(*t.mesh));
        surfaces.push_back(std::move(t));
    }

    std::optional<Vec3> pick(double x, double y, bool skip = false) {
        SnapQuery q;
        q.triangulations = surfaces;
        q.hidden = &hidden;
        q.locked = &locked;
        q.view_projection = view;
        q.viewport_width = kWidth;
        q.viewport_height = kHeight;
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
    ItemKeySet hidden, locked;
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
        hidden.clear(), locked.clear();
        if (c.hide) hidden.insert(*c.hide);
        if (c.lock) locked.insert(*c.lock);
        EXPECT_EQ(pick(c.x, c.y, c.skip), c.want) << c.why;
    }
}

TEST_F(CursorPickingTest, APointBehindADrawnPointCloudPointIsOccluded) {
    auto occluded = [&](Vec3 p) { return point_occluded_by_volume(renderer, p, nullptr, view, kWidth, kHeight); };
    EXPECT_TRUE(occluded({0, 0, 5}));
    EXPECT_TRUE(occluded({0.4, 0.4, -50})) << "anywhere inside the splat";
    EXPECT_FALSE(occluded({0, 0, 10})) << "the point itself is not behind itself";
    EXPECT_FALSE(occluded({0, 0, 15}));
    EXPECT_FALSE(occluded({60, 0, -90})) << "no point drawn there";
    rendering::graphics::scene_caches(renderer).point_clouds.residency.clouds.at(3).visible = false;
    EXPECT_FALSE(occluded({0, 0, 5})) << "a hidden cloud hides nothing";
}

}  // namespace
}  // namespace vantric::app

// ---- the design, the surfaces and the text under the cursor ------------------------------------------------------

namespace vantric::app {
namespace {

namespace mt = model::test;

class PickAtCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.at(0, 0) = 2.0 / kWidth;
        view.at(1, 1) = 2.0 / kHeight;
        view.at(2, 2) = 1.0 / 200.0;
        view.at(2, 3) = 0.5;
        view.at(3, 3) = 1.0;
    }
    void add(model::DesignObject o) { model::upsert_design_object(design, std::move(o)); }

    // The document built as a frame builds it (static chunks and streams, no fonts), then the pick at the world
    // point (x, y) seen straight from above.
    PickHit pick(double x, double y, double radius = 8.0, bool x_ray = false) {
        scene::DesignSceneState state;
        state.design = &design;
        state.items = {nullptr, &hidden, &locked, nullptr, nullptr};
        state.scene_origin = origin;
        document = scene::DocumentScene{};
        scene::rebuild_document_geometry(document, state, {524288, 67108863}, nullptr, log);
        CursorPick q;
        q.records.push_back({std::nullopt, document.streams.draw_ranges, document.streams.stroke_vertices,
                             document.streams.stroke_indices, document.streams.fill_vertices,
                             document.streams.fill_indices, origin});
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
        q.ray = {{x, y, 100}, {0, 0, -1}};
        q.x_ray = x_ray;
        q.occluded = occluded;
        return pick_at_cursor(q, radius);
    }
    static model::ItemKey object(std::uint64_t id) { return model::item_key(model::ObjectId{id}); }
    static model::ItemKey key_of(const PickHit& h) { return {static_cast<model::EntityKind>(h.kind), h.id}; }

    model::DesignDatabase design = mt::store_with({mt::layer(1, "A")}, {});
    model::Vec3 origin{3, -2, 0};
    std::vector<model::triangulation::LoadedTriangulation> surfaces;
    scene::DocumentScene document;
    rendering::graphics::RenderLog log;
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
            EXPECT_EQ(hit.kind, -1) << c.why;
            continue;
        }
        ASSERT_EQ(hit.kind, 0) << c.why;
        EXPECT_EQ(hit.id, *c.object) << c.why;
    }
    const PickHit on_line = pick(10, 3);
    EXPECT_NEAR(on_line.point.x, 10, 1e-4);
    EXPECT_NEAR(on_line.point.y, 0, 1e-4);
    hidden.insert(object(1));
    EXPECT_EQ(pick(10, 3).kind, -1) << "a hidden object is not picked";
}

TEST_F(PickAtCursorTest, AnOpaqueFillInFrontBeatsALineATranslucentOneNeverDoesAndSurfacesAndTextCompete) {
    add(mt::polyline(1, 1, {{{-50, 0, 0}}, {{50, 0, 0}}}));
    auto fill = mt::polyline(2, 1, {{{-20, -20, 10}}, {{20, -20, 10}}, {{20, 20, 10}}, {{-20, 20, 10}}}, true);
    fill.get_if<model::DesignPolyline>()->fill = model::FillStyle::Solid;
    add(fill);
    // Inside the square, 2 px from the line, 15 px from the square's sides.
    EXPECT_EQ(key_of(pick(5, 2)), object(2)) << "the opaque fill lies in front of the line";
    EXPECT_EQ(pick(5, 2).point.z, 10);
    std::visit([](auto& v) { v.color = model::ObjectColor::fixed(1, 1, 1, 0.5f); }, fill.value);
    add(fill);
    EXPECT_EQ(key_of(pick(5, 2)), object(1)) << "a translucent fill never beats a line";
    EXPECT_EQ(key_of(pick(5, 12)), object(2)) << "with no line near, the fill itself";

    // A surface above everything: it wins along the ray, unless the view sees through.
    model::triangulation::LoadedTriangulation t;
    t.id = model::TriangulationId{9};
    auto mesh = model::triangulation::build_triangulation_mesh(
        {{-100, -100, 30}, {100, -100, 30}, {100, 100, 30}, {-100, 100, 30}}, {{0, 1, 2}, {0, 2, 3}});
    ASSERT_TRUE(mesh);
    t.mesh = std::make_shared<const model::triangulation::TriangulationMesh>(std::move(*mesh));
    t.index = std::make_shared<const model::spatial::TriangulationIndex>(model::spatial::build_triangulation_index(*t.mesh));
    surfaces.push_back(std::move(t));
    EXPECT_EQ(key_of(pick(30, 2)), model::item_key(model::TriangulationId{9}));
    EXPECT_EQ(key_of(pick(30, 2, 8.0, true)), object(1)) << "x-ray: the line behind the surface";
    locked.insert(model::item_key(model::TriangulationId{9}));
    EXPECT_EQ(key_of(pick(30, 2)), object(1)) << "a locked surface is not picked";
    locked.clear();
    surfaces.clear();

    // Text: its label box, wherever it lies over the line.
    auto label = mt::text(5, 1, "Ramp");
    label.get_if<model::DesignText>()->pos = {30, 30, 2};
    label.get_if<model::DesignText>()->rotation = 0;
    add(label);
    PickHit probe = pick(0, 0);  // builds the document
    ASSERT_EQ(document.streams.text_pick_boxes.size(), 1u);
    const auto& corners = document.streams.text_pick_boxes[0].corners;
    const double cx = (corners[0].x + corners[2].x) / 2, cy = (corners[0].y + corners[2].y) / 2;
    probe = pick(cx, cy);
    EXPECT_EQ(key_of(probe), object(5)) << "inside the text's box";
    EXPECT_NEAR(probe.point.z, 2, 1e-9);

    // Something drawn in front of the hit (a block-model cell or a cloud point) makes it a miss unless seen through.
    occluded = [](const Vec3&) { return true; };
    EXPECT_EQ(pick(10, 0).kind, -1);
    EXPECT_EQ(key_of(pick(10, 0, 8.0, true)), object(1));
}

TEST(PerspectiveCorrectPointTest, EqualWeightsGiveTheLinearPointAndUnequalOnesLeanToTheNearCorner) {
    const std::array<Vec3, 3> p{Vec3{0, 0, 0}, Vec3{10, 0, 0}, Vec3{0, 10, 0}};
    EXPECT_EQ(perspective_correct_point(p, {2, 2, 2}, 0.2, 0.3, 0.5), (Vec3{3, 5, 0}));
    EXPECT_EQ(perspective_correct_point(p, {0, 2, 2}, 0.2, 0.3, 0.5), (Vec3{3, 5, 0})) << "a w of 0: linear";
    // Half way between a corner at w 1 and one at w 3 on screen is a quarter of the way in the world.
    const Vec3 q = perspective_correct_point(p, {1, 3, 1}, 0.5, 0.5, 0.0);
    EXPECT_NEAR(q.x, 2.5, 1e-12);
}

}  // namespace
}  // namespace vantric::app
