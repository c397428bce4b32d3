#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "model/model_builders.h"
#include "rendering/scene/static_strokes.h"

namespace vantric::rendering::scene {
namespace {

using model::DesignDatabase;
using model::ItemKey;
using model::LayerId;
using model::ObjectId;
using model::PolyVertex;
namespace mt = model::test;

constexpr StaticStrokeLimits kStaticLimits = {524288, 67108863};  // a 256 MiB buffer

model::DesignObject square(std::uint64_t id, std::uint64_t layer, double size = 1.0) {
    return mt::polyline(id, layer, {{{0, 0, 0}}, {{size, 0, 0}}, {{size, size, 0}}, {{0, size, 0}}}, true);
}

model::DesignObject& object(DesignDatabase& store, std::uint64_t id) {
    return store.objects[model::design_object_position(store, ObjectId{id}).position];
}
model::DesignPolyline& line_of(DesignDatabase& store, std::uint64_t id) {
    return *object(store, id).get_if<model::DesignPolyline>();
}

struct StaticStrokesFixture {
    DesignDatabase store = mt::store_with({mt::layer(1, "A"), mt::layer(2, "B")}, {});
    ItemKeySet selected, hidden, locked, faded, highlighted;
    std::optional<ObjectId> hovered;
    StaticStrokeCache cache;
    StaticStrokeLimits limits = kStaticLimits;
    model::Vec3 origin{100, 200, 0};
    float scale = 1.0f;

    void sync() {
        DesignSceneState state;
        state.design = &store;
        state.items = {&selected, &hidden, &locked, &faded, &highlighted};
        state.hovered_object = hovered;
        state.scene_origin = origin;
        state.pixels_per_point = scale;
        sync_static_stroke_chunks(cache, state, limits);
    }
    bool is_static(std::uint64_t id) const { return cache.static_stroke_objects.contains(ObjectId{id}); }
    std::uint64_t chunk_of(std::uint64_t id) const { return cache.chunk_assignments.at(ObjectId{id}).chunk; }
    // Marks every chunk clean and uploaded, so a later sync shows what it touched.
    void settle() {
        for (auto& chunk : cache.chunks) chunk.needs_upload = false;
    }
    std::size_t rebuilt() const {
        std::size_t n = 0;
        for (const auto& chunk : cache.chunks) n += chunk.needs_upload ? 1 : 0;
        return n;
    }
};

TEST(StaticStrokeChunks, PlacementFillsAChunkOfTheLayerBeforeStartingAnother) {
    StaticStrokeCache cache;
    const StaticStrokeLimits small{100, 1000};
    update_static_strokes(cache, LayerId{1}, ObjectId{1}, 60, 90, small);
    update_static_strokes(cache, LayerId{1}, ObjectId{2}, 40, 60, small);   // exactly fills the first chunk
    update_static_strokes(cache, LayerId{1}, ObjectId{3}, 1, 0, small);     // one vertex too many: a new chunk
    update_static_strokes(cache, LayerId{2}, ObjectId{4}, 1, 3, small);     // other layer: never shared
    update_static_strokes(cache, LayerId{1}, ObjectId{5}, 99, 900, small);  // still fits the second
    ASSERT_EQ(cache.chunks.size(), 3u);
    EXPECT_EQ(cache.chunk_assignments.at(ObjectId{1}).chunk, 0u);
    EXPECT_EQ(cache.chunk_assignments.at(ObjectId{2}).chunk, 0u);
    EXPECT_EQ(cache.chunk_assignments.at(ObjectId{3}).chunk, 1u);
    EXPECT_EQ(cache.chunk_assignments.at(ObjectId{4}).chunk, 2u);
    EXPECT_EQ(cache.chunk_assignments.at(ObjectId{5}).chunk, 1u);
    EXPECT_EQ(cache.chunks[0].vertex_total, 100u);
    EXPECT_EQ(cache.chunks[1].index_total, 900u);
    EXPECT_EQ(cache.chunks[2].layer, LayerId{2});
    for (const auto& chunk : cache.chunks) EXPECT_TRUE(chunk.dirty);
    // The index limit counts too, and a sum that overflows never fits.
    update_static_strokes(cache, LayerId{1}, ObjectId{6}, 0, 101, small);
    update_static_strokes(cache, LayerId{1}, ObjectId{7}, ~std::uint64_t{0}, 0, small);
    EXPECT_EQ(cache.chunk_assignments.at(ObjectId{6}).chunk, 0u);  // no vertices: room left for 101 indices
    EXPECT_EQ(cache.chunks.size(), 4u);
}

TEST(StaticStrokeChunks, LimitsFollowFromTheBufferSize) {
    EXPECT_EQ(static_stroke_limits(268435456).vertices, 524288u);  // the 2^19 cap
    EXPECT_EQ(static_stroke_limits(268435456).indices, 67108863u);
    EXPECT_EQ(static_stroke_limits(5200).vertices, 100u);
    EXPECT_EQ(static_stroke_limits(5200).indices, 1299u);
}

TEST(StaticStrokeChunks, StrokeKeyChangesWithEditColourAndLayer) {
    const Vec4 white{1, 1, 1, 1};
    const auto base = static_stroke_object_key(7, white, LayerId{3});
    EXPECT_EQ(base, static_stroke_object_key(7, white, LayerId{3}));
    EXPECT_NE(base, static_stroke_object_key(8, white, LayerId{3}));
    EXPECT_NE(base, static_stroke_object_key(7, {1, 1, 0.5f, 1}, LayerId{3}));
    EXPECT_NE(base, static_stroke_object_key(7, white, LayerId{4}));
    EXPECT_NE(static_stroke_object_key(0, {0.0f, 0, 0, 1}, LayerId{0}), static_stroke_object_key(0, {-0.0f, 0, 0, 1}, LayerId{0}));
}

TEST(StaticStrokeChunks, OnlyStraightOpaqueUntouchedPolylinesAreStatic) {
    StaticStrokesFixture f;
    auto translucent = mt::straight_polyline(2, 1, 3);
    translucent.get_if<model::DesignPolyline>()->color = model::ObjectColor::fixed(1, 1, 1, 0.998f);
    auto just_opaque = mt::straight_polyline(3, 1, 3);
    just_opaque.get_if<model::DesignPolyline>()->color = model::ObjectColor::fixed(1, 1, 1, 0.999f);
    auto filled = square(4, 1);
    filled.get_if<model::DesignPolyline>()->fill = model::FillStyle::Solid;
    auto open_with_fill = mt::straight_polyline(5, 1, 3);
    open_with_fill.get_if<model::DesignPolyline>()->fill = model::FillStyle::Crosses;
    auto arc = mt::polyline(6, 1, {{{0, 0, 0}, 0.5}, {{1, 0, 0}}});
    auto tiny_bulge = mt::polyline(7, 1, {{{0, 0, 0}, 1e-17}, {{1, 0, 0}}});
    for (auto* o : {&translucent, &just_opaque, &filled, &open_with_fill, &arc, &tiny_bulge})
        model::upsert_design_object(f.store, *o);
    for (std::uint64_t id = 10; id < 16; ++id) model::upsert_design_object(f.store, mt::straight_polyline(id, 2, 3));
    model::upsert_design_object(f.store, mt::point(20, 1));
    model::upsert_design_object(f.store, mt::text(21, 1, "T"));
    model::upsert_design_object(f.store, mt::polyline(22, 1, {{{5, 5, 5}}}));  // one vertex: static, draws nothing
    f.hidden.insert(model::item_key(ObjectId{10}));
    f.locked.insert(model::item_key(ObjectId{11}));
    f.selected.insert(model::item_key(ObjectId{12}));
    f.faded.insert(model::item_key(ObjectId{13}));
    f.highlighted.insert(model::item_key(ObjectId{14}));
    f.hovered = ObjectId{15};
    f.sync();
    struct Case {
        std::uint64_t id;
        bool is_static;
    };
    const Case cases[] = {{2, false}, {3, true},   {4, false},  {5, true},  {6, false}, {7, true},
                          {10, false}, {11, false}, {12, false}, {13, false}, {14, false}, {15, false},
                          {20, false}, {21, false}, {22, true}};
    for (const auto& c : cases) EXPECT_EQ(f.is_static(c.id), c.is_static) << c.id;
    // The single vertex reserves nothing and draws nothing.
    const auto& chunk = f.cache.chunks[f.chunk_of(22)];
    for (const auto& item : chunk.items) EXPECT_NE(item.key, model::item_key(ObjectId{22}));
}

TEST(StaticStrokeChunks, ChunksHoldTheGeometryOfTheirMembersRelativeToTheOrigin) {
    StaticStrokesFixture f;
    model::upsert_design_object(f.store, square(1, 1, 10.0));
    model::upsert_design_object(f.store, mt::straight_polyline(2, 1, 2));
    auto broken = mt::polyline(3, 1, {{{NAN, 0, 0}}, {{1, 1, 1}}, {{2, 0, 1}}});
    model::upsert_design_object(f.store, broken);
    f.sync();
    ASSERT_EQ(f.cache.chunks.size(), 1u);
    const auto& chunk = f.cache.chunks[0];
    EXPECT_FALSE(chunk.dirty);
    EXPECT_TRUE(chunk.needs_upload);
    // The closed square: 4 segments and 4 corner joins; the line: one segment.
    ASSERT_GE(chunk.items.size(), 2u);
    EXPECT_EQ(chunk.items[0].stroke_vertex_end - chunk.items[0].stroke_vertex_start, 4u * 4u + 4u * 10u);
    EXPECT_EQ(chunk.items[0].bounds, (model::Box3{{0, 0, 0}, {10, 10, 0}}));
    EXPECT_EQ(chunk.items[1].stroke_vertex_end - chunk.items[1].stroke_vertex_start, 4u);
    EXPECT_EQ(chunk.vertices[0].position, (rendering::Vec3{-100, -200, 0}));
    // Non-finite vertices do not enlarge the bounds.
    ASSERT_EQ(chunk.items.size(), 3u);
    EXPECT_EQ(chunk.items[2].bounds, (model::Box3{{1, 0, 1}, {2, 1, 1}}));
    EXPECT_EQ(chunk.bounds, (model::Box3{{0, 0, 0}, {10, 10, 1}}));
    EXPECT_EQ(chunk.vertex_total, 44u * 2 + 4 + 4 * 2 + 18);
    EXPECT_TRUE(chunk.visible);
}

TEST(StaticStrokeChunks, EditsRebuildOnlyTheChunksTheyTouch) {
    StaticStrokesFixture f;
    model::upsert_design_object(f.store, square(1, 1));
    model::upsert_design_object(f.store, square(2, 2));
    f.sync();
    ASSERT_EQ(f.cache.chunks.size(), 2u);
    f.settle();

    f.sync();  // nothing changed
    EXPECT_EQ(f.rebuilt(), 0u);

    // An edit raises the object's sequence: only its chunk is redone.
    line_of(f.store, 1).verts[2].pos.x = 3;
    model::upsert_design_object(f.store, object(f.store, 1));
    f.sync();
    EXPECT_TRUE(f.cache.chunks[0].needs_upload);
    EXPECT_FALSE(f.cache.chunks[1].needs_upload);
    EXPECT_EQ(f.cache.chunks[0].items[0].bounds.max.x, 3.0);
    f.settle();

    // A layer colour makes every by-layer member's key change, without any edit.
    f.store.layers[1].color = {0.2f, 0.4f, 0.6f, 1.0f};
    f.sync();
    EXPECT_FALSE(f.cache.chunks[0].needs_upload);
    EXPECT_TRUE(f.cache.chunks[1].needs_upload);
    EXPECT_EQ(f.cache.chunks[1].vertices[0].color, (Vec4{0.2f, 0.4f, 0.6f, 1.0f}));
    f.settle();

    // Hiding a layer only flips the chunk's flag.
    f.store.layers[0].visible = false;
    f.sync();
    EXPECT_FALSE(f.cache.chunks[0].visible);
    EXPECT_TRUE(f.cache.chunks[1].visible);
    EXPECT_EQ(f.rebuilt(), 0u);
    // A layer that no longer exists counts as visible.
    f.store.layers.erase(f.store.layers.begin());
    f.sync();
    EXPECT_TRUE(f.cache.chunks[0].visible);
}

TEST(StaticStrokeChunks, MovingSelectingAndDeletingTakeObjectsOutOfTheirChunks) {
    StaticStrokesFixture f;
    for (std::uint64_t id = 1; id <= 3; ++id) model::upsert_design_object(f.store, square(id, 1));
    f.sync();
    ASSERT_EQ(f.cache.chunks.size(), 1u);

    // To another layer: out of the old chunk (rebuilt without it), into one of the new layer.
    line_of(f.store, 2).layer = LayerId{2};
    model::upsert_design_object(f.store, object(f.store, 2));
    f.sync();
    ASSERT_EQ(f.cache.chunks.size(), 2u);
    EXPECT_EQ(f.chunk_of(2), 1u);
    EXPECT_EQ(f.cache.chunks[0].members.size(), 2u);
    EXPECT_EQ(f.cache.chunks[0].items.size(), 2u);

    // Selected: drawn by the streams instead; deselected: back in the first chunk of its layer with room.
    f.selected.insert(model::item_key(ObjectId{1}));
    f.sync();
    EXPECT_FALSE(f.is_static(1));
    EXPECT_EQ(f.cache.chunks[0].members.size(), 1u);
    f.selected.clear();
    f.sync();
    EXPECT_TRUE(f.is_static(1));
    EXPECT_EQ(f.chunk_of(1), 0u);

    // Deleted, and finally an empty design: chunks stay but hold nothing.
    model::remove_design_object(f.store, ObjectId{3});
    f.sync();
    EXPECT_FALSE(f.cache.chunk_assignments.contains(ObjectId{3}));
    f.store.objects.clear();
    f.store.object_index.clear();
    f.sync();
    EXPECT_TRUE(f.cache.chunk_assignments.empty());
    EXPECT_TRUE(f.cache.static_stroke_objects.empty());
    ASSERT_EQ(f.cache.chunks.size(), 2u);
    for (const auto& chunk : f.cache.chunks) {
        EXPECT_TRUE(chunk.indices.empty());
        EXPECT_FALSE(chunk.bounds.has_value());
    }
}

TEST(StaticStrokeChunks, ANewOriginOrScaleStartsEveryChunkAfresh) {
    StaticStrokesFixture f;
    model::upsert_design_object(f.store, square(1, 1));
    f.sync();
    f.cache.chunks[0].layer = LayerId{99};  // a mark a reset would not keep
    f.origin = {100, 200, 1};
    f.sync();
    ASSERT_EQ(f.cache.chunks.size(), 1u);
    EXPECT_EQ(f.cache.chunks[0].layer, LayerId{1});
    EXPECT_EQ(f.cache.chunks[0].vertices[0].position, (rendering::Vec3{-100, -200, -1}));
    f.cache.chunks[0].layer = LayerId{99};
    f.scale = 2.0f;
    f.sync();
    EXPECT_EQ(f.cache.chunks[0].layer, LayerId{1});
    EXPECT_FLOAT_EQ(std::abs(f.cache.chunks[0].vertices[0].offset_px[0]), 1.0f);  // width 1 at scale 2
}

TEST(StaticStrokeChunks, AnArcIsLeftToTheStreamsUntilItIsMadeStraight) {
    StaticStrokesFixture f;
    model::upsert_design_object(f.store, mt::polyline(1, 1, {{{0, 0, 0}, 0.4}, {{1, 0, 0}}, {{1, 1, 0}}}));
    f.sync();
    EXPECT_FALSE(f.is_static(1));
    line_of(f.store, 1).verts[0].bulge = 0.0;
    model::upsert_design_object(f.store, object(f.store, 1));
    f.sync();
    EXPECT_TRUE(f.is_static(1));
}

// The geometry of every chunk piece of one object, in chunk order.
std::size_t drawn_vertices_of(const StaticStrokeCache& cache, std::uint64_t id) {
    std::size_t n = 0;
    for (const auto& chunk : cache.chunks)
        for (const auto& item : chunk.items)
            if (item.key == model::item_key(ObjectId{id})) n += item.stroke_vertex_end - item.stroke_vertex_start;
    return n;
}

TEST(StaticStrokeChunks, AContourLongerThanAChunkIsSplitAcrossChunksAndDrawnWhole) {
    StaticStrokesFixture f;
    // A 500,000-vertex contour: far more than the 2^19 vertices of one chunk once its joints are reserved.
    std::vector<PolyVertex> contour;
    for (int i = 0; i < 500000; ++i) {
        const double angle = i * 0.0001;
        contour.push_back({{std::cos(angle) * 100, std::sin(angle) * 100, 10.0}});
    }
    model::upsert_design_object(f.store, mt::polyline(1, 1, contour));
    model::upsert_design_object(f.store, square(2, 1));
    f.sync();
    ASSERT_TRUE(f.is_static(1));
    const auto& assignment = f.cache.chunk_assignments.at(ObjectId{1});
    EXPECT_GE(assignment.more_chunks.size(), 20u);
    // Every piece fits its chunk, and together they draw exactly what the whole polyline draws.
    for (const auto& chunk : f.cache.chunks) {
        EXPECT_LE(chunk.vertices.size(), f.limits.vertices);
        EXPECT_LE(chunk.vertex_total, f.limits.vertices);
    }
    std::vector<StrokeVertex> whole_vertices;
    std::vector<std::uint32_t> whole_indices;
    StrokeBatch whole{whole_vertices, whole_indices, f.origin, 1.0f, {}};
    push_polyline_strokes(whole, contour, false, {1, 1, 1, 1}, 1.0f);
    EXPECT_EQ(drawn_vertices_of(f.cache, 1), whole_vertices.size());
    EXPECT_GT(drawn_vertices_of(f.cache, 2), 0u);

    // An edit re-places it; a shorter version that fits one chunk leaves the other pieces' chunks empty.
    line_of(f.store, 1).verts.resize(1000);
    model::upsert_design_object(f.store, object(f.store, 1));
    f.sync();
    EXPECT_TRUE(f.cache.chunk_assignments.at(ObjectId{1}).more_chunks.empty());
    std::vector<StrokeVertex> short_vertices;
    std::vector<std::uint32_t> short_indices;
    StrokeBatch shorter{short_vertices, short_indices, f.origin, 1.0f, {}};
    push_polyline_strokes(shorter, line_of(f.store, 1).verts, false, {1, 1, 1, 1}, 1.0f);
    EXPECT_EQ(drawn_vertices_of(f.cache, 1), short_vertices.size());

    // Limits too small for a single segment: the streams draw it.
    f.limits = {21, 1000};
    f.scale = 2.0f;  // a fresh start
    f.sync();
    EXPECT_FALSE(f.is_static(1));
}

TEST(StaticStrokeChunks, PiecesCoverEverySegmentOnceWithinTheLimits) {
    const StaticStrokeLimits small{100, 1000};  // four segments of at most 22 vertices a piece
    struct Case {
        std::size_t vertices;
        bool closed;
        std::size_t pieces;
    };
    for (const Case& c : {Case{3, false, 1}, Case{6, false, 1}, Case{7, false, 2}, Case{17, true, 5}, Case{2, true, 1}}) {
        const auto pieces = static_stroke_pieces(ObjectId{1}, c.vertices, c.closed, small);
        EXPECT_EQ(pieces.size(), c.pieces) << c.vertices;
        std::uint64_t next = 0;
        for (const auto& p : pieces) {
            EXPECT_EQ(p.first_segment, next);
            EXPECT_LE(p.reserved.vertices, small.vertices);
            next = p.end_segment;
        }
        EXPECT_EQ(next, polyline_segment_count(c.vertices, c.closed));
    }
}

TEST(StaticStrokeChunks, BuffersGrowInPowersOfTwo) {
    struct Case {
        std::uint64_t size, limit, capacity;
    };
    for (const Case& c : {Case{3000, 1 << 20, 4096}, Case{5000, 1 << 20, 8192}, Case{1, 1 << 20, 1},
                          Case{4096, 1 << 20, 4096}, Case{5000, 6000, 6000}}) {
        EXPECT_EQ(static_stroke_buffer_capacity(c.size, c.limit), c.capacity) << c.size;
    }
}

}  // namespace
}  // namespace vantric::rendering::scene

namespace vantric::rendering::scene {
namespace {

// What a chunk holds for the passes and the picks, comparable.
std::vector<std::uint8_t> chunk_bytes(const StaticStrokeChunk& c) {
    std::vector<std::uint8_t> out;
    auto add = [&](const auto& list) {
        const auto bytes = std::as_bytes(std::span(list));
        for (std::byte b : bytes) out.push_back(static_cast<std::uint8_t>(b));
        out.push_back(0xEE);
    };
    add(c.vertices), add(c.indices);
    for (const auto& item : c.items)
        add(std::vector<double>{double(item.key.id), double(item.stroke_vertex_start), double(item.stroke_vertex_end),
                                double(item.stroke_index_start), double(item.stroke_index_end), item.bounds.min.x,
                                item.bounds.min.y, item.bounds.max.x, item.bounds.max.y});
    if (c.bounds) add(std::vector<double>{c.bounds->min.x, c.bounds->min.y, c.bounds->max.z});
    add(std::vector<std::uint64_t>{c.vertex_total, c.index_total});
    return out;
}

// The same members tessellated from scratch, for comparison.
StaticStrokeCache retessellated(const StaticStrokesFixture& f) {
    StaticStrokeCache whole = f.cache;
    for (auto& chunk : whole.chunks) {
        chunk.dirty = true;
        chunk.members_changed_otherwise = true;
    }
    DesignSceneState state;
    state.design = &f.store;
    state.items = {&f.selected, &f.hidden, &f.locked, &f.faded, &f.highlighted};
    state.hovered_object = f.hovered;
    state.scene_origin = f.origin;
    state.pixels_per_point = f.scale;
    sync_static_stroke_chunks(whole, state, f.limits);
    return whole;
}

void fill_lines(StaticStrokesFixture& f, std::uint64_t count) {
    for (std::uint64_t id = 1; id <= count; ++id)
        model::upsert_design_object(
            f.store, mt::polyline(id, 1 + id % 2,
                                  {{{0, double(id), 0}}, {{3, double(id), 0}}, {{6, double(id) + 4, 1}}, {{9, double(id), 0}}}));
}

// A hover or a selection takes the strokes of the members that leave out of their chunk and adds those of the
// ones that come back at its end, without tessellating the others again.
TEST(StaticStrokeChunks, AHoverTakesOutAndAddsBackOnlyTheHoveredMembersStrokes) {
    StaticStrokesFixture f;
    fill_lines(f, 6);  // 2, 4, 6 on layer 1; 1, 3, 5 on layer 2
    f.sync();
    f.settle();
    const std::uint64_t chunk = f.chunk_of(2);
    auto& lists = f.cache.chunks[chunk];
    const std::size_t vertices = lists.vertices.size();
    // A mark in the first member's strokes shows whether they were made again.
    lists.vertices.front().offset_px[1] += 1000.0f;
    f.hovered = ObjectId{4};
    f.sync();
    EXPECT_GT(f.cache.chunks[chunk].vertices.front().offset_px[1], 500.0f) << "the first member was tessellated again";
    EXPECT_LT(f.cache.chunks[chunk].vertices.size(), vertices);
    EXPECT_EQ(f.cache.chunks[chunk].upload_vertices_from, f.cache.chunks[chunk].items[0].stroke_vertex_end);
    f.hovered.reset();
    f.sync();
    EXPECT_GT(f.cache.chunks[chunk].vertices.front().offset_px[1], 500.0f);
    EXPECT_EQ(f.cache.chunks[chunk].vertices.size(), vertices);
    EXPECT_EQ(f.cache.chunks[chunk].items.back().key, model::item_key(ObjectId{4})) << "back at the end";
    f.cache.chunks[chunk].vertices.front().offset_px[1] -= 1000.0f;
    const StaticStrokeCache whole = retessellated(f);
    EXPECT_EQ(chunk_bytes(f.cache.chunks[chunk]), chunk_bytes(whole.chunks[chunk]));
}

// Whatever leaves and comes back, each chunk then holds what tessellating all its members in their order gives.
TEST(StaticStrokeChunks, ChunksChangedByHoversAndSelectionsEqualTheirMembersTessellatedAfresh) {
    StaticStrokesFixture f;
    fill_lines(f, 40);
    // A member without a single finite vertex holds strokes but no item: its chunk is tessellated whole.
    model::upsert_design_object(f.store, mt::polyline(41, 1, {{{NAN, 0, 0}}, {{NAN, 1, 0}}}));
    f.sync();
    f.settle();
    std::mt19937 rng(3);
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        f.selected.clear();
        for (int k = 0; k < 3; ++k) f.selected.insert(model::item_key(ObjectId{1 + rng() % 41}));
        f.hovered = ObjectId{1 + rng() % 41};
        f.sync();
        const StaticStrokeCache whole = retessellated(f);
        ASSERT_EQ(whole.chunks.size(), f.cache.chunks.size());
        for (std::size_t i = 0; i < whole.chunks.size(); ++i)
            EXPECT_EQ(chunk_bytes(f.cache.chunks[i]), chunk_bytes(whole.chunks[i])) << "chunk " << i;
        f.settle();
    }
}

}  // namespace
}  // namespace vantric::rendering::scene
