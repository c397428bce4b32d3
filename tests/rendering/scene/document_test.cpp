/*
 * Checks how a design database becomes the vertex, index, range and batch lists that the document
 * is drawn from. Objects go into a store and flags such as selected or hidden into key sets; a
 * rebuild reads both through a borrowed state and refills the scene. The scene lives on between
 * rebuilds, so several tests rebuild again to see which fills, glyphs and strokes were kept.
 * Expected counts rest on the stroke sizes, 4 vertices and 6 indices per quad, 10 and 24 per thin
 * join. The last test compares step-by-step rebuilds with a fresh scene, byte for byte.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "model/model_builders.h"
#include "rendering/scene/document.h"
#include "rendering/scene/scene_text.h"

namespace vantric::rendering::scene {
namespace {

using model::ObjectId;
namespace mt = model::test;

constexpr StaticStrokeLimits kLimits = {524288, 67108863};

// A closed 10 × 10 square with one corner at (x, 0) and its centre at (x + 5, 5), so that several
// can stand side by side in one design.
model::DesignObject filled_square(std::uint64_t id, std::uint64_t layer, model::FillStyle fill, double x = 0) {
    auto o = mt::polyline(id, layer, {{{x, 0, 0}}, {{x + 10, 0, 0}}, {{x + 10, 10, 0}}, {{x, 10, 0}}}, true);
    o.get_if<model::DesignPolyline>()->fill = fill;
    return o;
}

// Works on its own copy and returns it; the visit sets the colour in whichever kind of object the
// variant holds. An alpha below 1 also puts the object into the translucent draw class.
model::DesignObject colored(model::DesignObject o, float r, float g, float b, float a) {
    std::visit([&](auto& v) { v.color = model::ObjectColor::fixed(r, g, b, a); }, o.value);
    return o;
}

// A design, its flag sets and the scene that rebuilds write into. Tests change the members and
// call rebuild, which sees the changes because the state is assembled anew for that call. Layers 1
// and 2 sit at indices 0 and 1 of store.layers.
struct Fixture {
    model::DesignDatabase store = mt::store_with({mt::layer(1, "A"), mt::layer(2, "B")}, {});
    ItemKeySet selected, hidden, locked, faded, highlighted;
    std::optional<ObjectId> hovered;
    std::optional<EditedText> edited;
    DocumentScene scene;
    float scale = 1.0f;
    rendering::RenderLog log;

    // The result points into this fixture instead of copying the sets, so it must not outlive it.
    DesignSceneState state() const {
        DesignSceneState s;
        s.design = &store;
        s.items = {&selected, &hidden, &locked, &faded, &highlighted};
        s.hovered_object = hovered;
        s.edited_text = edited ? &*edited : nullptr;
        // With an origin other than zero, stream positions differ from world positions, so a
        // mix-up of the two shows up in the expected values.
        s.scene_origin = {5, 5, 0};
        s.pixels_per_point = scale;
        return s;
    }
    // The text system can be left out for designs that hold no texts.
    void rebuild(scene::TextSystem* text = nullptr) { rebuild_document_geometry(scene, state(), kLimits, text, log); }
    const DocumentStreams& streams() const { return scene.streams; }
    // Null means the object has no strokes or fill of its own in these streams. The pointer leads
    // into a list that a rebuild refills, so fetch it again afterwards.
    const DocumentObjectDraw* draw_of(std::uint64_t id) const {
        for (const auto& d : scene.streams.object_draws)
            if (d.key == model::item_key(ObjectId{id})) return &d;
        return nullptr;
    }
    // Ranges are kept apart from draws because tinting works from them: a locked object has a draw
    // but no range.
    const ObjectDrawRange* range_of(std::uint64_t id) const {
        for (const auto& r : scene.streams.draw_ranges)
            if (r.key == model::item_key(ObjectId{id})) return &r;
        return nullptr;
    }
};

// The steps share one gate, so their order matters. A new fingerprint, revision or scale asks for
// a rebuild, while content_changed reports on the fingerprint alone.
TEST(DocumentGate, RebuildsOnlyWhenWhatTheDocumentDependsOnChanged) {
    DocumentRebuildGate gate;
    struct Step {
        std::string name;
        std::uint64_t fingerprint, revision;
        float scale;
        bool rebuild, content_changed;
    };
    const Step steps[] = {
        {"first frame", 7, 1, 1.0f, true, true},
        {"nothing changed (a camera move)", 7, 1, 1.0f, false, false},
        {"a new revision", 7, 2, 1.0f, true, false},
        {"the selection changed the fingerprint", 8, 2, 1.0f, true, true},
        {"a scale change within f32 epsilon", 8, 2, 1.0f + 0x1p-24f, false, false},
        {"a new scale", 8, 2, 1.25f, true, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto decision = check_document_rebuild(gate, step.fingerprint, step.revision, step.scale);
        EXPECT_EQ(decision.rebuild, step.rebuild);
        EXPECT_EQ(decision.content_changed, step.content_changed);
        // Finishing records the revision and the scale. The fingerprint is not passed here, so the
        // check itself has to note it; otherwise the second step would report changed content
        // again.
        if (decision.rebuild) finish_document_rebuild(gate, step.revision, step.scale);
    }
    // The dirty flag forces a rebuild although all three inputs equal those of the last one.
    gate.document_dirty = true;
    EXPECT_TRUE(check_document_rebuild(gate, 8, 2, 1.25f).rebuild);
}

// Flagged objects move to the end as one group that keeps its database order: the set {3, 25, 12}
// and the hovered 7 come out as 3, 7, 12, 25. Neither the order in the set nor the kind of flag
// matters.
TEST(DocumentStreams, DrawOrderPutsSelectedAndHoveredObjectsLastKeepingDatabaseOrder) {
    model::DesignDatabase store = mt::store_with({mt::layer(1, "A")}, {});
    for (std::uint64_t id = 1; id <= 30; ++id) model::upsert_design_object(store, mt::point(id, 1));
    ItemKeySet selected{model::item_key(ObjectId{3}), model::item_key(ObjectId{25}), model::item_key(ObjectId{12})};
    const auto order = sort_design_objects_for_drawing(store, &selected, ObjectId{7});
    std::vector<std::uint64_t> ids;
    for (const auto* o : order) ids.push_back(o->id().value);
    std::vector<std::uint64_t> expected;
    for (std::uint64_t id = 1; id <= 30; ++id)
        if (id != 3 && id != 7 && id != 12 && id != 25) expected.push_back(id);
    expected.insert(expected.end(), {3, 7, 12, 25});
    EXPECT_EQ(ids, expected);
    // With no selection set and no hover, the database order is left as it is.
    EXPECT_EQ(sort_design_objects_for_drawing(store, nullptr, std::nullopt).front()->id(), ObjectId{1});
}

// A plain straight polyline goes to the static strokes and has no draw here. A bulge on one vertex
// or a solid fill is enough to bring a polyline into the streams.
TEST(DocumentStreams, StaticPolylinesAreLeftToTheChunksAndTheRestIsDrawnHere) {
    Fixture f;
    model::upsert_design_object(f.store, mt::straight_polyline(1, 1, 4));                      // static
    model::upsert_design_object(f.store, mt::point(2, 1, 1, 2, 3));                            // a cross
    model::upsert_design_object(f.store, mt::polyline(3, 1, {{{0, 0, 0}, 0.5}, {{4, 0, 0}}}));  // an arc
    model::upsert_design_object(f.store, filled_square(4, 2, model::FillStyle::Solid));
    f.rebuild();
    EXPECT_TRUE(f.scene.static_strokes.static_stroke_objects.contains(ObjectId{1}));
    EXPECT_EQ(f.draw_of(1), nullptr);
    // The point: two bars of one quad each, 6 px along, 1 pt wide.
    const auto* point = f.range_of(2);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->stroke_vertex_end - point->stroke_vertex_start, 8u);
    // World (1, 2, 3) less the scene origin (5, 5, 0) is (−4, −3, 3). The other position is one
    // unit further along X, the direction of the first bar.
    EXPECT_EQ(f.streams().stroke_vertices[point->stroke_vertex_start].position, (rendering::Vec3{-4, -3, 3}));
    EXPECT_EQ(f.streams().stroke_vertices[point->stroke_vertex_start].other_position, (rendering::Vec3{-3, -3, 3}));
    // Depth points and bounds stay in world coordinates, unlike the vertices.
    EXPECT_EQ(f.draw_of(2)->depth_point, (model::Vec3{1, 2, 3}));
    EXPECT_NE(f.draw_of(3), nullptr);
    // The solid square: strokes and two fill triangles, opaque, in its layer's white.
    const auto* fill = f.range_of(4);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->fill_index_end - fill->fill_index_start, 6u);
    EXPECT_EQ(fill->flags, opaque_solid_fill_flag);
    EXPECT_EQ(f.streams().fill_vertices[fill->fill_vertex_start].color, (Vec4{1, 1, 1, 1}));
    EXPECT_EQ(f.draw_of(4)->depth_point, (model::Vec3{5, 5, 0}));
    EXPECT_EQ(fill->bounds, (model::Box3{{0, 0, 0}, {10, 10, 0}}));
}

TEST(DocumentStreams, LargeDrawingsAreWrittenIntoListsSizedOnceForThem) {
    // Forty arcs of 4096 pieces each: 655,360 stroke vertices, which a list grown by doubling would hold in
    // room for 1,048,576.
    Fixture f;
    for (std::uint64_t id = 1; id <= 40; ++id) {
        const double y = 10.0 * static_cast<double>(id);
        model::upsert_design_object(f.store, mt::polyline(id, 1, {{{0, y, 0}, 0.3}, {{2000, y, 0}}}));
    }
    f.rebuild();
    const auto& s = f.streams();
    ASSERT_EQ(s.stroke_vertices.size(), 40u * 4096 * 4);
    EXPECT_EQ(s.stroke_indices.size(), 40u * 4096 * 6);
    // The limit is 65,536 vertices of spare room and then a quarter more: (655,360 + 65,536) × 5 /
    // 4 = 901,120, which is less than the room doubling would take.
    EXPECT_LE(s.stroke_vertices.capacity(), (s.stroke_vertices.size() + 65536) * 5 / 4);
    EXPECT_LE(s.stroke_indices.capacity(), (s.stroke_indices.size() + 3 * 65536) * 5 / 4);
    // A few more objects fit the room left, so the next rebuild writes into the same lists.
    const auto* before = s.stroke_vertices.data();
    model::upsert_design_object(f.store, mt::polyline(41, 1, {{{0, -10, 0}, 0.3}, {{2000, -10, 0}}}));
    model::upsert_design_object(f.store, mt::point(42, 1, 1, 2, 3));
    f.rebuild();
    // The new arc adds 4096 quads and the point two, hence the 8. The unchanged address below
    // means that the list was not reallocated.
    EXPECT_EQ(s.stroke_vertices.size(), 41u * 4096 * 4 + 8);
    EXPECT_EQ(s.stroke_vertices.data(), before);
}

TEST(DocumentStreams, HiddenLayersAndItemsAreLeftOutAndOrphansDrawInTheirOwnColour) {
    Fixture f;
    model::upsert_design_object(f.store, mt::point(1, 1));
    model::upsert_design_object(f.store, mt::point(2, 2));
    model::upsert_design_object(f.store, mt::point(3, 1));
    model::upsert_design_object(f.store, mt::point(4, 77));                              // no such layer: white
    model::upsert_design_object(f.store, colored(mt::point(5, 77), 0.5f, 0.25f, 0, 1));  // its own colour
    // Index 1 is the layer with id 2, so this takes out object 2. Object 3 is hidden by its own
    // key while its layer stays visible.
    f.store.layers[1].visible = false;
    f.hidden.insert(model::item_key(ObjectId{3}));
    f.rebuild();
    EXPECT_NE(f.draw_of(1), nullptr);
    EXPECT_EQ(f.draw_of(2), nullptr);
    EXPECT_EQ(f.draw_of(3), nullptr);
    EXPECT_EQ(f.streams().stroke_vertices[f.range_of(4)->stroke_vertex_start].color, (Vec4{1, 1, 1, 1}));
    EXPECT_EQ(f.streams().stroke_vertices[f.range_of(5)->stroke_vertex_start].color, (Vec4{0.5f, 0.25f, 0, 1}));
}

// Hatching is drawn as strokes and counted in the same range as the outline, while solid fills go
// into the fill lists.
TEST(DocumentStreams, FillsFollowTheirStyleAndDegenerateRingsDrawStrokesOnly) {
    Fixture f;
    model::upsert_design_object(f.store, filled_square(1, 1, model::FillStyle::Crosses));
    model::upsert_design_object(f.store, filled_square(2, 1, model::FillStyle::Slashes, 20));
    auto circle = mt::polyline(3, 1, {{{50, 0, 0}, 1.0}, {{52, 0, 0}, 1.0}}, true);  // two vertices, both arcs
    circle.get_if<model::DesignPolyline>()->fill = model::FillStyle::Solid;
    model::upsert_design_object(f.store, circle);
    auto lone = mt::polyline(4, 1, {{{60, 0, 0}}}, true);
    lone.get_if<model::DesignPolyline>()->fill = model::FillStyle::Solid;
    model::upsert_design_object(f.store, lone);
    f.rebuild();
    // An object without a range counts as zero vertices.
    auto stroke_vertices = [&](std::uint64_t id) {
        const auto* r = f.range_of(id);
        return r ? r->stroke_vertex_end - r->stroke_vertex_start : 0u;
    };
    // The square's outline is 4 quads and 4 joins (10 vertices each at width 1); the rest is hatching,
    // 21 lines each way for crosses and once for slashes.
    const std::uint32_t outline = 4 * 4 + 4 * 10;
    // The outline has 16 + 40 = 56 vertices, so the crosses come to 56 + 168 = 224 and the slashes
    // to 56 + 84 = 140.
    EXPECT_EQ(stroke_vertices(1), outline + 2 * 21 * 4);
    EXPECT_EQ(stroke_vertices(2), outline + 21 * 4);
    // The two-arc circle is triangulated and filled.
    ASSERT_NE(f.range_of(3), nullptr);
    EXPECT_GT(f.range_of(3)->fill_index_end - f.range_of(3)->fill_index_start, 0u);
    // One vertex: nothing to stroke, nothing to fill.
    EXPECT_EQ(f.draw_of(4), nullptr);
    // The triangulation is kept for the next rebuild while the polyline is unchanged.
    EXPECT_EQ(f.scene.fills.size(), 3u);
    // The address of the stored area is compared across a rebuild. Hovering object 2 changes what
    // is drawn but not polyline 1, so its entry has to stay in place.
    const auto* kept = &*f.scene.fills.at(ObjectId{1}).area;
    f.hovered = ObjectId{2};
    f.rebuild();
    EXPECT_EQ(&*f.scene.fills.at(ObjectId{1}).area, kept);
    // An entry goes away with its object; otherwise the map would keep areas for polylines that
    // are no longer in the store.
    model::remove_design_object(f.store, ObjectId{1});
    f.rebuild();
    EXPECT_FALSE(f.scene.fills.contains(ObjectId{1}));
}

// Tints are applied in a fixed order, later ones over earlier ones. Fading multiplies alpha by
// 0.3, here 0.5 × 0.3 = 0.15, while highlight, selection and hover replace the colour outright.
// Object 5 is selected too, but being locked it keeps its own colour.
TEST(DocumentStreams, TintsRunFadedHighlightedSelectedHovered) {
    Fixture f;
    for (std::uint64_t id = 1; id <= 6; ++id)
        model::upsert_design_object(f.store, colored(mt::point(id, 1, double(id)), 0.2f, 0.4f, 0.6f, 0.5f));
    f.faded = {model::item_key(ObjectId{1}), model::item_key(ObjectId{2})};
    f.selected = {model::item_key(ObjectId{2})};
    f.highlighted = {model::item_key(ObjectId{3})};
    f.hovered = ObjectId{4};
    f.locked = {model::item_key(ObjectId{5})};
    f.selected.insert(model::item_key(ObjectId{5}));
    f.rebuild();
    // The colour is found through the draw's first stroke index and not through a range, because
    // the locked object has no range.
    auto color_of = [&](std::uint64_t id) {
        const auto* draw = f.draw_of(id);
        return f.streams().stroke_vertices[f.streams().stroke_indices[draw->stroke_index_start]].color;
    };
    EXPECT_EQ(color_of(1), (Vec4{0.2f, 0.4f, 0.6f, 0.5f * 0.3f}));
    EXPECT_EQ(color_of(2), selection_color);  // faded first, then selected: blue with alpha 1
    EXPECT_EQ(color_of(3), highlight_color);
    EXPECT_EQ(color_of(4), selection_color);
    EXPECT_EQ(color_of(5), (Vec4{0.2f, 0.4f, 0.6f, 0.5f}));  // locked: no record, so no tint
    EXPECT_EQ(f.range_of(5), nullptr);
    EXPECT_EQ(color_of(6), (Vec4{0.2f, 0.4f, 0.6f, 0.5f}));
}

TEST(DocumentStreams, BatchesGroupTrianglesByClassAndHighlightedObjectsStandAlone) {
    Fixture f;
    model::upsert_design_object(f.store, colored(mt::point(1, 1, 1), 1, 0, 0, 1));
    model::upsert_design_object(f.store, colored(mt::point(2, 1, 2), 1, 0, 0, 1));
    model::upsert_design_object(f.store, colored(mt::point(3, 1, 3), 1, 0, 0, 0.5f));
    model::upsert_design_object(f.store, colored(mt::point(4, 1, 4), 1, 0, 0, 0.5f));
    model::upsert_design_object(f.store, colored(filled_square(5, 1, model::FillStyle::Solid, 20), 0, 1, 0, 1));
    model::upsert_design_object(f.store, colored(mt::point(6, 1, 6), 1, 0, 0, 1));
    model::upsert_design_object(f.store, colored(mt::point(7, 1, 7), 1, 0, 0, 0.5f));
    f.selected = {model::item_key(ObjectId{7})};
    f.rebuild();
    using C = DrawClass;
    using B = DocumentBuffer;
    // Points: 12 indices each. The square: 4 quads (24 indices) and 4 joins (24 each at width 1).
    // The opaque points 1 and 2 share a batch; translucent ones at different depths do not; the square's fill
    // batch sits between its strokes and point 6's, which still extend the square's stroke batch; the selected
    // translucent point 7, drawn last, is one highlighted batch.
    const std::vector<DocumentDrawBatch> expected{
        {0, 24, {1, 0, 0}, C::Opaque, B::Stroke},       {24, 36, {3, 0, 0}, C::Translucent, B::Stroke},
        {36, 48, {4, 0, 0}, C::Translucent, B::Stroke}, {48, 180, {25, 5, 0}, C::Opaque, B::Stroke},
        {0, 6, {25, 5, 0}, C::Opaque, B::Fill},         {180, 192, {7, 0, 0}, C::Highlighted, B::Stroke},
    };
    // The two buffers are indexed separately, which is why the fill batch starts at 0. The strokes
    // of the square and point 6 end at 48 + 24 + 96 + 12 = 180. A batch keeps the depth point of
    // its first object, so that one carries the square's centre (25, 5, 0).
    const auto& b = f.streams().batches;
    EXPECT_EQ(b, expected);
    // Highlighted strokes are drawn in the selection blue, alpha 1.
    EXPECT_EQ(f.streams().stroke_vertices[f.streams().stroke_indices[180]].color, selection_color);
}

// The items hold plain numbers: the draw class becomes pass_kind and the buffer becomes the
// stream. Reordering either enum would change them, so the test pins Translucent to 1, OnTop to 3,
// Fill to 0 and Stroke to 1.
TEST(DocumentStreams, BatchesBecomeTheItemsThePassEncoderOrders) {
    const std::vector<DocumentDrawBatch> batches{{0, 6, {1, 2, 3}, DrawClass::Translucent, DocumentBuffer::Fill},
                                                 {6, 12, {4, 5, 6}, DrawClass::OnTop, DocumentBuffer::Stroke}};
    const auto items = scene_stream_draw_items(batches);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].pass_kind, 1u);
    EXPECT_EQ(items[0].stream, 0u);
    EXPECT_EQ(items[0].reference, (rendering::DVec3{1, 2, 3}));
    EXPECT_EQ(items[1].first_index, 6u);
    EXPECT_EQ(items[1].end_index, 12u);
    EXPECT_EQ(items[1].pass_kind, 3u);
    EXPECT_EQ(items[1].stream, 1u);
}

TEST(DocumentStreams, ScaleReachesEveryStrokeWidth) {
    Fixture f;
    model::upsert_design_object(f.store, mt::point(1, 1));
    f.scale = 3.0f;
    f.rebuild();
    // Offset 0 runs across the bar and offset 1 along it.
    const auto& v = f.streams().stroke_vertices[f.range_of(1)->stroke_vertex_start];
    EXPECT_FLOAT_EQ(std::abs(v.offset_px[0]), 1.5f);  // half of 1 pt × 3
    EXPECT_FLOAT_EQ(std::abs(v.offset_px[1]), 6.0f);  // along-offsets are pixels, not scaled
}

// Each test gets its own text system, so glyphs laid out in one cannot affect another. A fatal
// failure in SetUp makes the framework skip the test body, so the bodies can use the pointer
// unchecked.
class DocumentText : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = scene::create_text_system(42);
        ASSERT_TRUE(made) << made.error().chain();
        text = *made;
    }
    std::shared_ptr<scene::TextSystem> text;
};

// Glyphs go into the text lists, whereas the outline goes into the strokes as a box of 4 quads
// without joins, 24 indices. That is why the unflagged text has no draw although its glyphs and
// pick box exist.
TEST_F(DocumentText, TextsGetGlyphsABoxAndAnOutlineWhenSelectedOrEdited) {
    Fixture f;
    model::upsert_design_object(f.store, mt::text(1, 1, "AB"));
    model::upsert_design_object(f.store, mt::text(2, 1, "CD"));
    model::upsert_design_object(f.store, mt::text(3, 1, "EF"));
    f.selected = {model::item_key(ObjectId{2})};
    // The edit takes the place of the stored values for the rebuild alone; the design is read
    // through a const pointer and still holds EF.
    f.edited = EditedText{ObjectId{3}, "EFGH", 5.0, 90.0, {0, 1, 0, 1}};
    f.rebuild(text.get());
    const auto& s = f.streams();
    ASSERT_EQ(s.text_pick_boxes.size(), 3u);
    // Unselected and unedited: glyphs and a pick box, no outline.
    EXPECT_EQ(f.draw_of(1), nullptr);
    ASSERT_NE(f.draw_of(2), nullptr);
    ASSERT_NE(f.draw_of(3), nullptr);
    EXPECT_EQ(f.draw_of(2)->stroke_index_end - f.draw_of(2)->stroke_index_start, 4u * 6u);
    EXPECT_EQ(s.stroke_vertices[s.stroke_indices[f.draw_of(3)->stroke_index_start]].color, edited_text_outline_color);
    // Drawn in the order 1, 3 (edited, not selected), 2 (selected, last). The edited text is laid out with the
    // edit's values: rotated a quarter turn, so its box runs along +Y.
    const auto& edited_box = s.text_pick_boxes[1].corners;
    EXPECT_EQ(s.text_pick_boxes[1].key, model::item_key(ObjectId{3}));
    // Corner 0 to corner 1 follows the line of text, so after a 90° turn it has no extent in X and
    // a positive one in Y.
    EXPECT_NEAR(edited_box[1].x - edited_box[0].x, 0.0, 1e-9);
    EXPECT_GT(edited_box[1].y - edited_box[0].y, 4.0);
    // Glyph ranges: highlighted, then the edited one on top, then highlighted again.
    ASSERT_EQ(s.text_ranges.size(), 3u);
    EXPECT_EQ(s.text_ranges[0].draw_class, DrawClass::Highlighted);
    EXPECT_EQ(s.text_ranges[1].draw_class, DrawClass::OnTop);
    EXPECT_EQ(s.text_ranges[2].draw_class, DrawClass::Highlighted);
    // The ranges lie back to back up to the end of the index list. The first and last have the
    // same class but stay apart, because the edited text is drawn between them.
    EXPECT_EQ(s.text_ranges[1].first_index, s.text_ranges[0].end_index);
    EXPECT_EQ(s.text_ranges[2].end_index, s.text_indices.size());
    for (const auto& v : s.text_vertices) EXPECT_TRUE(std::isfinite(v.position[0]));
    // The outlines: the edited text's on top, the selected one's highlighted.
    ASSERT_EQ(s.batches.size(), 2u);
    EXPECT_EQ(s.batches[0].draw_class, DrawClass::OnTop);
    EXPECT_EQ(s.batches[1].draw_class, DrawClass::Highlighted);
}

// Glyphs are laid out again when the texts, their visibility or their draw order change, and
// text_changed reports whether that happened.
TEST_F(DocumentText, TextListsAreKeptWhileNoTextChanges) {
    Fixture f;
    model::upsert_design_object(f.store, mt::text(1, 1, "AB"));
    model::upsert_design_object(f.store, mt::text(2, 1, "CD"));
    model::upsert_design_object(f.store, mt::point(3, 1));
    f.rebuild(text.get());
    ASSERT_TRUE(f.streams().text_changed);
    // This is a copy, since later rebuilds refill the list and the checks below need the first
    // size.
    const auto vertices = f.streams().text_vertices;
    const auto boxes = f.streams().text_pick_boxes.size();
    ASSERT_FALSE(vertices.empty());
    // Hovering the point rebuilds the document, not its texts.
    f.hovered = ObjectId{3};
    f.rebuild(text.get());
    EXPECT_FALSE(f.streams().text_changed);
    EXPECT_EQ(f.streams().text_vertices.size(), vertices.size());
    EXPECT_EQ(f.streams().text_pick_boxes.size(), boxes);
    // Selecting a text keeps its glyphs but outlines it from the kept box; the draw order changes, so the texts
    // are laid out again.
    f.selected = {model::item_key(ObjectId{1})};
    f.rebuild(text.get());
    EXPECT_TRUE(f.streams().text_changed);
    EXPECT_EQ(f.draw_of(1)->stroke_index_end - f.draw_of(1)->stroke_index_start, 24u);
    f.rebuild(text.get());
    EXPECT_FALSE(f.streams().text_changed);
    EXPECT_EQ(f.draw_of(1)->stroke_index_end - f.draw_of(1)->stroke_index_start, 24u);  // still outlined
    // A changed text, a moved one or a hidden layer changes the lists.
    std::get<model::DesignText>(f.store.objects[0].value).content = "ABC";
    ++f.store.change_counter;  // as every edit of the store does
    f.rebuild(text.get());
    EXPECT_TRUE(f.streams().text_changed);
    EXPECT_GT(f.streams().text_vertices.size(), vertices.size());
    // Layer 1 holds both texts, so nothing is left to lay out, and emptying the lists counts as a
    // change.
    f.store.layers[0].visible = false;
    ++f.store.change_counter;
    f.rebuild(text.get());
    EXPECT_TRUE(f.streams().text_changed);
    EXPECT_TRUE(f.streams().text_vertices.empty());
}

}  // namespace
}  // namespace vantric::rendering::scene

namespace vantric::rendering::scene {
namespace {

// Everything a rebuild leaves for the passes, the tint and picking to read, in one comparable form.
std::vector<std::uint8_t> bytes_of(const DocumentScene& scene) {
    std::vector<std::uint8_t> out;
    // Each list is preceded by its byte count, so elements cannot slide from one list into the
    // next unnoticed: without the counts, {1}, {2, 3} and {1, 2}, {3} would give the same bytes.
    auto add = [&](const auto& list) {
        const auto bytes = std::as_bytes(std::span(list));
        const auto n = static_cast<std::uint64_t>(bytes.size());
        out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(&n), reinterpret_cast<const std::uint8_t*>(&n + 1));
        for (std::byte b : bytes) out.push_back(static_cast<std::uint8_t>(b));
    };
    const DocumentStreams& s = scene.streams;
    add(s.fill_vertices), add(s.fill_indices), add(s.stroke_vertices), add(s.stroke_indices);
    add(s.text_vertices), add(s.text_indices), add(s.text_ranges), add(s.batches);
    // Draws and ranges are copied field by field into 64-bit values, which leaves struct padding
    // out of the comparison.
    for (const auto& d : s.object_draws) add(std::vector{d.key.id, std::uint64_t(d.stroke_index_start), std::uint64_t(d.stroke_index_end),
                                                          std::uint64_t(d.fill_index_start), std::uint64_t(d.fill_index_end)});
    for (const auto& r : s.draw_ranges)
        add(std::vector{r.key.id, std::uint64_t(r.stroke_vertex_start), std::uint64_t(r.stroke_vertex_end),
                        std::uint64_t(r.fill_vertex_start), std::uint64_t(r.fill_vertex_end), std::uint64_t(r.flags)});
    for (const auto& b : s.text_pick_boxes) add(std::vector{b.key.id});
    // Two sets with the same content may be iterated in different orders, so the ids are sorted
    // before they are added.
    std::vector<std::uint64_t> placed;
    for (const auto id : scene.static_strokes.static_stroke_objects) placed.push_back(id.value);
    std::sort(placed.begin(), placed.end());
    add(placed);
    return out;
}

// A design of every kind of object the streams draw, beside straight strings the chunks hold.
void fill_mixed_design(model::DesignDatabase& store) {
    // Odd ids land on layer 2 and even ones on layer 1. These six have no arc, fill or colour of
    // their own, so without a flag they can be left to the static strokes.
    for (std::uint64_t id = 1; id <= 6; ++id)
        model::upsert_design_object(store, mt::polyline(id, 1 + id % 2, {{{0, double(id), 0}}, {{5, double(id), 1}}, {{9, double(id) + 3, 0}}}, false));
    model::upsert_design_object(store, mt::point(7, 1));
    model::upsert_design_object(store, filled_square(8, 1, model::FillStyle::Solid, 20));
    model::upsert_design_object(store, filled_square(9, 2, model::FillStyle::Crosses, 40));
    // Alpha 0.5 brings the translucent class into the comparison beside the opaque one.
    model::upsert_design_object(store, colored(mt::polyline(10, 1, {{{0, 20, 0}}, {{9, 20, 0}}}, false), 1, 0, 0, 0.5f));
    auto arc = mt::polyline(11, 2, {{{0, 30, 0}, 0.5}, {{9, 30, 0}}}, false);
    model::upsert_design_object(store, arc);
    model::upsert_design_object(store, mt::text(12, 1, "AB"));
    model::upsert_design_object(store, mt::text(13, 2, "CD"));
}

// After a hover or a selection, a rebuild may keep the front part of the streams, which holds the
// unflagged objects, and redraw just the flagged ones behind it. Each step checks whether that
// shortcut was taken and that the result equals a rebuild from nothing.
TEST(DocumentStreams, HoverAndSelectionRebuildsKeepTheOtherObjectsAndEqualAFullRebuild) {
    auto text = scene::create_text_system(1);
    ASSERT_TRUE(text);
    Fixture f;
    fill_mixed_design(f.store);
    f.faded = {model::item_key(ObjectId{5})};
    f.highlighted = {model::item_key(ObjectId{6})};
    // The first step needs streams it can keep, and the mark below needs a stroke vertex to sit
    // in.
    f.rebuild(text->get());
    struct Step {
        std::string name;
        std::vector<std::uint64_t> selected;
        std::optional<std::uint64_t> hovered;
        bool kept;  // the objects before the flagged ones are kept, not drawn again
    };
    // The front part can be kept while the objects in it stay the same. Strings 1 to 4 are not in
    // it, so flagging them leaves it alone. Faded string 5 and highlighted string 6 are, so
    // selecting them takes them out and forces a redraw, as it does for objects 7 to 12. Clearing
    // the flags puts 8 to 11 back, which forces one again.
    const Step steps[] = {
        {"hover a straight string", {}, 2, true},
        {"hover another", {}, 3, true},
        {"select one, hover none", {4}, std::nullopt, true},
        {"select a faded and a highlighted string", {5, 6}, 1, false},
        {"the same flags again", {5, 6}, 1, true},
        {"select the point and the text", {7, 12}, std::nullopt, false},
        {"hover a string beside them", {7, 12}, 3, true},
        {"select the fills, the translucent line and the arc", {8, 9, 10, 11}, 1, false},
        {"nothing flagged", {}, std::nullopt, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        f.selected.clear();
        for (auto id : step.selected) f.selected.insert(model::item_key(ObjectId{id}));
        f.hovered = step.hovered ? std::optional(ObjectId{*step.hovered}) : std::nullopt;
        // A mark in the first stroke vertex shows whether the rebuild drew the objects before the flagged
        // ones again or kept them.
        auto& first = f.scene.streams.stroke_vertices.front();
        const auto kept_color = first.color;
        // No object here has a red of −7, so finding it after the rebuild means that the vertex
        // was not written again.
        first.color[0] = -7.0f;
        f.rebuild(text->get());
        // The list is read through front() again, because the reference taken above dangles if the
        // rebuild reallocated it.
        const bool kept = f.scene.streams.stroke_vertices.front().color[0] == -7.0f;
        EXPECT_EQ(kept, step.kept);
        // The mark has to go before the comparison, which would otherwise differ in this vertex.
        if (kept) f.scene.streams.stroke_vertices.front().color = kept_color;
        // A new scene has nothing to keep, so it is drawn in full from an equal design with the
        // same flags and the same text system.
        Fixture fresh;
        fill_mixed_design(fresh.store);
        fresh.faded = f.faded, fresh.highlighted = f.highlighted, fresh.selected = f.selected, fresh.hovered = f.hovered;
        fresh.rebuild(text->get());
        EXPECT_EQ(bytes_of(f.scene), bytes_of(fresh.scene));
    }
}

}  // namespace
}  // namespace vantric::rendering::scene
