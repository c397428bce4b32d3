// The cube form of block models: classification, interior culling, chunking and outline edges, with the
// exposed-face and edge counts of occupancy grids checked against scipy.ndimage.
#include "rendering/scene/block_model_surface.h"

#include <bit>
#include <cmath>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "rendering/scene/block_model_builders.h"
#include "support/test_support.h"

namespace vantric::rendering::scene {
namespace {

using testing::colour_by_grade;
using testing::free_form_model;
using testing::regular_model;

std::uint64_t instance_count(const std::vector<InstanceChunk>& chunks) {
    std::uint64_t n = 0;
    for (const auto& c : chunks) n += c.instances.size();
    return n;
}

std::uint64_t edge_count(const std::vector<std::vector<rendering::EdgeInput>>& chunks) {
    std::uint64_t n = 0;
    for (const auto& c : chunks) n += c.size();
    return n;
}

struct Counts {
    std::uint64_t instances = 0, faces = 0, edges = 0;
    bool operator==(const Counts&) const = default;
};

// Measures a model along three separate paths: the culled surface mesh gives the instances, the
// occupancy index gives the exposed faces, and the edge builder gives the outline edges. A
// mismatch in one total therefore points to one of the builders.
Counts counts_of(const bm::LoadedBlockModel& model) {
    const BlockModelSnapshot snap = snapshot_block_model(model);
    Counts c;
    c.instances = instance_count(build_block_model_surface_mesh({0, 0, 0}, snap, true, OpacityClass::All));
    // There is one flag for each position in the renderable list, all set, so the face count holds
    // only for models without hidden blocks.
    const std::vector<std::uint8_t> drawn(snap.renderable.size(), 1);
    const BlockOccupancyIndex index = build_block_occupancy_index(snap, drawn);
    // m is a position in the renderable list, and at(m) turns it into the block index that the box
    // lookup takes. The mask has one bit per exposed face, so its popcount is the number of faces
    // of that block.
    for (std::uint64_t m = 0; m < snap.renderable.size(); ++m)
        c.faces += std::popcount(exposed_faces(index, *bm::block_local_box(*snap.geometry, snap.renderable.at(m))));
    c.edges = edge_count(build_block_model_edge_instances({0, 0, 0}, snap));
    return c;
}

// An occupancy grid: dims and one flag per cell, x fastest.
struct Grid {
    std::string name;
    bm::Dims dims;
    std::vector<bool> cells;

    // The indices come out ascending and in the x-fastest numbering that regular_model uses for
    // its list of drawn cells.
    std::vector<std::uint64_t> occupied() const {
        std::vector<std::uint64_t> out;
        for (std::uint64_t i = 0; i < cells.size(); ++i)
            if (cells[i]) out.push_back(i);
        return out;
    }
    // Gives the occupied cells as unit boxes by undoing i = x + nx * (y + ny * z). With dims {6,
    // 5, 3}, cell 37 has x = 37 % 6 = 1, y = 6 % 5 = 1 and z = 37 / 30 = 1.
    std::vector<bm::BlockBox> boxes() const {
        std::vector<bm::BlockBox> out;
        for (std::uint64_t i : occupied()) {
            const double x = double(i % dims[0]), y = double(i / dims[0] % dims[1]), z = double(i / (dims[0] * dims[1]));
            out.push_back({{x, y, z}, {x + 1, y + 1, z + 1}});
        }
        return out;
    }
};

Grid grid_of(std::string name, bm::Dims dims, const std::function<bool(std::uint64_t, std::uint64_t, std::uint64_t)>& f) {
    Grid g{std::move(name), dims, {}};
    // x must stay the innermost loop: occupied(), boxes() and the script's reshape to (nz, ny, nx)
    // all read the cells in this order.
    for (std::uint64_t k = 0; k < dims[2]; ++k)
        for (std::uint64_t j = 0; j < dims[1]; ++j)
            for (std::uint64_t i = 0; i < dims[0]; ++i) g.cells.push_back(f(i, j, k));
    return g;
}

std::vector<Grid> occupancy_grids() {
    std::vector<Grid> grids;
    for (std::uint64_t n : {1, 2, 3, 5}) grids.push_back(grid_of("solid " + std::to_string(n), {n, n, n}, [](auto...) { return true; }));
    grids.push_back(grid_of("L-shape", {6, 5, 3}, [](auto i, auto j, auto) { return i < 2 || j < 2; }));
    // The 4 × 4 × 4 hollow leaves 216 - 64 = 152 cells. Each lies on the border of the grid, so
    // none is interior, and the faces turned to the hollow count as exposed too.
    grids.push_back(grid_of("hollow shell", {6, 6, 6}, [](auto i, auto j, auto k) {
        return i == 0 || j == 0 || k == 0 || i == 5 || j == 5 || k == 5;
    }));
    // A fixed seed repeats the same grids on every run with a given standard library. The
    // generator is shared by the four grids, so changing the size of one also changes the cells of
    // those after it.
    std::mt19937_64 rng(20261217);
    for (int s = 0; s < 4; ++s) {
        const double density = 0.15 + 0.2 * s;
        // The densities are 0.15, 0.35, 0.55 and 0.75 and the y size runs from 5 to 8. The three
        // sizes differ within each grid, so mixed-up axes would show in the counts.
        grids.push_back(grid_of("random " + std::to_string(s), {7, 5 + std::uint64_t(s), 4}, [&](auto...) {
            return std::uniform_real_distribution<double>(0, 1)(rng) < density;
        }));
    }
    return grids;
}

// Reads one "nx ny nz bits" line per grid and prints its instances, faces and edges. Instances are
// the occupied cells that a six-neighbour erosion removes; border_value=0 treats everything
// outside the grid as empty. An edge counts when at least one of its two faces is exposed, and the
// pairs in edges index the offsets list. A single cell gives 1, 6 and 12.
constexpr const char* kNdimageScript = R"PY(
import sys
import numpy as np
from scipy import ndimage

struct = ndimage.generate_binary_structure(3, 1)
# Faces in the order -X, +X, -Y, +Y, -Z, +Z; array axes are (z, y, x).
offsets = [(2, -1), (2, 1), (1, -1), (1, 1), (0, -1), (0, 1)]
edges = [(2, 4), (1, 4), (3, 4), (0, 4), (2, 5), (1, 5), (3, 5), (0, 5), (0, 2), (1, 2), (1, 3), (0, 3)]
for line in sys.stdin.read().split("\n"):
    if not line.strip():
        continue
    nx, ny, nz, bits = line.split()
    occ = np.array([c == "1" for c in bits], dtype=bool).reshape(int(nz), int(ny), int(nx))
    interior = ndimage.binary_erosion(occ, structure=struct, border_value=0)
    exposed = []
    for axis, step in offsets:
        shift = [0, 0, 0]
        shift[axis] = -step  # the neighbour at +step lands on this cell
        neighbour = ndimage.shift(occ.astype(np.uint8), shift, order=0, mode="constant", cval=0).astype(bool)
        exposed.append(occ & ~neighbour)
    faces = sum(int(e.sum()) for e in exposed)
    edge_total = sum(int((occ & (exposed[a] | exposed[b])).sum()) for a, b in edges)
    print(int(occ.sum() - interior.sum()), faces, edge_total)
)PY";

TEST(BlockModelSurface, ExposedFacesAndEdgesMatchScipyNdimageOnRegularAndFreeFormGrids) {
    VANTRIC_REQUIRE_PYTHON_MODULES("numpy, scipy.ndimage");
    const auto grids = occupancy_grids();
    std::string input;
    for (const Grid& g : grids) {
        input += std::to_string(g.dims[0]) + " " + std::to_string(g.dims[1]) + " " + std::to_string(g.dims[2]) + " ";
        for (bool c : g.cells) input += c ? '1' : '0';
        input += "\n";
    }
    // One Python process handles all the grids, and its output lines are matched to them by order
    // alone.
    const auto out = vantric::testing::python_output(kNdimageScript, input);
    ASSERT_TRUE(out);
    std::istringstream lines(*out);
    for (const Grid& g : grids) {
        Counts expected;
        // The line is read before the skip below, since an empty grid has its line too and leaving
        // it unread would shift the results of all later grids.
        ASSERT_TRUE(lines >> expected.instances >> expected.faces >> expected.edges) << g.name;
        // regular_model takes an empty list to mean that all cells are drawn, and free_form_model
        // would be left with its inverted start bounds, so an empty grid can't be expressed by
        // either.
        if (g.occupied().empty()) continue;
        EXPECT_EQ(counts_of(regular_model(g.dims, g.occupied())), expected) << g.name << " (regular grid)";
        // The same blocks as free-form boxes go through the grid derived from the boxes.
        EXPECT_EQ(counts_of(free_form_model(g.boxes())), expected) << g.name << " (derived grid)";
        // A far-away block leaves no grid to derive: the quantised-box keys give the same counts, plus the
        // far block's own 1 instance, 6 faces and 12 edges.
        auto boxes = g.boxes();
        // The grids reach x = 7 at most, so this box touches no other, and a double still holds
        // 1e9 + 1 exactly.
        boxes.push_back({{1e9, 0, 0}, {1e9 + 1, 1, 1}});
        const Counts keyed{expected.instances + 1, expected.faces + 6, expected.edges + 12};
        EXPECT_EQ(counts_of(free_form_model(boxes)), keyed) << g.name << " (box keys)";
    }
}

TEST(BlockModelSurface, CullingAndChunkingEdgeCases) {
    const BlockModelSnapshot solid = snapshot_block_model(regular_model({3, 3, 3}));
    // Only the centre of a 3 × 3 × 3 grid has neighbours on all six sides, so culling takes 27
    // blocks to 26; without it all 27 are there.
    EXPECT_EQ(instance_count(build_block_model_surface_mesh({0, 0, 0}, solid, true, OpacityClass::All)), 26u);
    EXPECT_EQ(instance_count(build_block_model_surface_mesh({0, 0, 0}, solid, false, OpacityClass::All)), 27u);
    EXPECT_EQ(instance_count(build_block_model_surface_mesh({0, 0, 0}, snapshot_block_model(regular_model({1, 1, 1})),
                                                            true, OpacityClass::All)),
              1u);

    // The centre hidden (an empty value with the hide switch on): nothing is culled.
    auto hollow = regular_model({3, 3, 3});
    std::vector<double> values(27, 5.0);
    // Index 13 is the centre cell (1, 1, 1): 1 + 3 * 1 + 9 * 1. The other blocks hold 5, above the
    // boundary at 0, and take the opaque colour.
    values[13] = std::nan("");
    colour_by_grade(hollow, values, {0.0}, {{0, 0, 0, 0}, {1, 0, 0, 1}});
    const auto chunks = build_block_model_surface_mesh({0, 0, 0}, snapshot_block_model(hollow), true, OpacityClass::All);
    EXPECT_EQ(instance_count(chunks), 26u);  // 26 drawn, none culled, the centre not drawn
    for (const auto& c : chunks)
        for (std::uint64_t b : c.block_indices) EXPECT_NE(b, 13u);

    // 8193 blocks in a row: chunks of 8192 and 1, in block order.
    const auto row = build_block_model_surface_mesh({0, 0, 0}, snapshot_block_model(regular_model({8193, 1, 1})), false,
                                                    OpacityClass::All);
    // The checks below index row[1], so a wrong chunk count has to end the test here.
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0].instances.size(), 8192u);
    EXPECT_EQ(row[1].instances.size(), 1u);
    // block_indices holds the index within the whole model, not the position within the chunk.
    EXPECT_EQ(row[1].block_indices[0], 8192u);
    EXPECT_EQ(row[1].bounds_min, (rendering::Vec3{8192, 0, 0}));
    EXPECT_EQ(row[1].bounds_max, (rendering::Vec3{8193, 1, 1}));

    // A free-form box that is not a whole number of the smallest extent is always drawn.
    const auto misfit = free_form_model({{{0, 0, 0}, {1, 1, 1}}, {{1, 0, 0}, {2.5, 1, 1}}, {{-1, 0, 0}, {0, 1, 1}}});
    EXPECT_EQ(instance_count(build_block_model_surface_mesh({0, 0, 0}, snapshot_block_model(misfit), true, OpacityClass::All)), 3u);
}

TEST(BlockModelSurface, SubBlocksCoverAFaceWhenTheyFillTheLayerBesideIt) {
    // A 2 × 1 × 1 parent beside two unit sub-blocks that fill its +X layer... and a unit block on the far side.
    std::vector<bm::BlockBox> boxes{{{0, 0, 0}, {1, 2, 1}}, {{1, 0, 0}, {2, 1, 1}}, {{1, 1, 0}, {2, 2, 1}}};
    // By its coordinates boxes[0] is 1 × 2 × 1. Its +X side at x = 1 is filled by two unit cubes,
    // one at y 0..1 and one at y 1..2, and the three together make a 2 × 2 × 1 slab.
    const BlockModelSnapshot snap = snapshot_block_model(free_form_model(boxes));
    const BlockOccupancyIndex index = build_block_occupancy_index(snap, std::vector<std::uint8_t>(3, 1));
    // Makes sure that the next check runs on the grid derived from the boxes and not on box keys,
    // which would give another mask.
    ASSERT_TRUE(std::holds_alternative<BlockOccupancyIndex::Derived>(index.index));
    // Bits 0 to 5 stand for -X, +X, -Y, +Y, -Z and +Z. 0x3f is all six, and clearing 0x02 leaves
    // every face but +X.
    EXPECT_EQ(exposed_faces(index, boxes[0]), 0x3f & ~0x02);  // +X covered by the two sub-blocks together
    // Under box keys only a neighbour of the same size covers a face.
    BlockOccupancyIndex keys{BlockOccupancyIndex::Keys{}};
    // These boxes give a derived grid, so the key form has to be filled by hand to be tested on
    // the same blocks.
    for (const auto& b : boxes) std::get<BlockOccupancyIndex::Keys>(keys.index).keys.insert(quantized_box_key(b));
    // Both cubes at +X are half as long in y as boxes[0], so neither matches its size and all six
    // faces stay exposed.
    EXPECT_EQ(exposed_faces(keys, boxes[0]), 0x3f);
    // boxes[2] has the same size and lies at +Y, which clears bit 3. The larger boxes[0] at -X
    // covers nothing here.
    EXPECT_EQ(exposed_faces(keys, boxes[1]), 0x3f & ~0x08);  // +Y: the other sub-block
}

TEST(BlockModelSurface, TranslucentColoursSplitTheBlocksAndAreNeverCulled) {
    // 5 × 3 × 3 with the block (2, 1, 1) translucent: its opaque neighbours along x lose their cover, since
    // opaque blocks are culled against opaque blocks only.
    auto m = regular_model({5, 3, 3});
    std::vector<double> values(45, 10.0);
    // Index 22 is cell (2, 1, 1): 2 + 5 * 1 + 15 * 1. Its value 0 lies under the boundary at 5 and
    // takes the half-transparent colour; the others hold 10 and are opaque.
    values[22] = 0.0;
    colour_by_grade(m, values, {5.0}, {{0, 1, 0, 0.5f}, {1, 0, 0, 1}});
    const BlockModelSnapshot snap = snapshot_block_model(m);
    const auto split = run_block_surface_build(snap, {0, 0, 0}, false, true);
    ASSERT_TRUE(split);
    // The interior of the grid is the three cells (1..3, 1, 1). The middle one is translucent, and
    // the two beside it each have an exposed face towards it, so all 45 - 1 opaque blocks are
    // drawn.
    EXPECT_EQ(instance_count(split->opaque), 44u);  // all opaque 5 × 3 × 3 would cull 3
    EXPECT_EQ(instance_count(split->translucent), 1u);
    const auto faded = run_block_surface_build(snap, {0, 0, 0}, true, false);
    ASSERT_TRUE(faded);
    EXPECT_TRUE(faded->opaque.empty());
    // A faded model puts all its blocks in the translucent list, the three interior ones included.
    EXPECT_EQ(instance_count(faded->translucent), 45u);
}

TEST(BlockModelSurface, EdgesOutlineTheExposedFacesOfTheDrawnBlocks) {
    EXPECT_EQ(edge_count(build_block_model_edge_instances({0, 0, 0}, snapshot_block_model(regular_model({1, 1, 1})))), 12u);
    // The shared face is covered on both cubes, but each of its edges also borders an exposed side
    // face. Both cubes thus keep 12 edges, and those along the contact are counted once per block.
    EXPECT_EQ(edge_count(build_block_model_edge_instances({0, 0, 0}, snapshot_block_model(regular_model({2, 1, 1})))), 24u);
    // In a full 3 × 3 × 3 grid the centre gives none; a corner block 9 (the edges around its three exposed
    // faces), an edge block 7 and a face centre 4.
    const auto cube = build_block_model_edge_instances({0, 0, 0}, snapshot_block_model(regular_model({3, 3, 3})));
    // 72 + 84 + 24 = 180. A corner block loses the three edges between its covered faces, 12 - 3 =
    // 9; an edge block has two exposed faces with one edge in common, 4 + 4 - 1 = 7.
    EXPECT_EQ(edge_count(cube), 8u * 9 + 12u * 7 + 6u * 4);

    // A clip box that cuts the model in half: the cut faces count as exposed and the edges follow the cut.
    auto clipped = regular_model({2, 1, 1}, {}, {100, 200, 10});
    // The clip box is in the model's local coordinates, not in world ones: it starts at 0 although
    // the model's origin is at (100, 200, 10). It keeps the first block whole and shortens the
    // second to x 1..1.5.
    clipped.clip_box = bm::BlockModelSlice{{0, 0, 0}, {1.5, 1, 1}};
    // With the scene origin equal to the model's origin, the edge coordinates equal the local
    // ones, so 1.5 can be compared directly below.
    const auto edges = build_block_model_edge_instances({100, 200, 10}, snapshot_block_model(clipped));
    ASSERT_EQ(edge_count(edges), 24u);
    float max_x = 0;
    for (const auto& e : edges[0]) max_x = std::max({max_x, e.start[0], e.end[0]});
    EXPECT_EQ(max_x, 1.5f);

    // 65537 edges in two chunks.
    std::vector<bm::BlockBox> boxes;
    // The gap of 1 between boxes keeps them from covering each other, so each gives 12 edges. 5461
    // boxes would give 65532 and still fit one chunk; 5462 give 65544, which is 8 over 65536.
    for (int i = 0; i < 5462; ++i) boxes.push_back({{i * 2.0, 0, 0}, {i * 2.0 + 1, 1, 1}});  // 65544 edges
    const auto many = build_block_model_edge_instances({0, 0, 0}, snapshot_block_model(free_form_model(boxes)));
    ASSERT_EQ(many.size(), 2u);
    EXPECT_EQ(many[0].size(), 65536u);
    EXPECT_EQ(many[1].size(), 8u);
}

TEST(BlockModelSurface, InstancesAreRelativeToTheSceneOriginInTheModelFrame) {
    // A model rotated 90° about Z and placed far away: the instance corners are local minus the anchor, and
    // the rotation takes them to positions relative to the scene origin.
    auto m = regular_model({2, 1, 1}, {}, {500000, 7000000, 300});
    // Local x now points along world +Y and local y along world -X.
    m.content.axis_u = {0, 1, 0};
    m.content.axis_v = {-1, 0, 0};
    const bm::Xyz origin{500010, 7000020, 305};
    const BlockModelSnapshot snap = snapshot_block_model(m);
    // The anchor is the scene origin in the model's local frame. The offset from the model's
    // origin is (10, 20, 5); along axis_u that is 20, along axis_v -10, and z stays 5.
    const bm::Xyz anchor = snap.placement.anchor(origin);
    EXPECT_DOUBLE_EQ(anchor[0], 20);
    EXPECT_DOUBLE_EQ(anchor[1], -10);
    EXPECT_DOUBLE_EQ(anchor[2], 5);
    const auto chunks = build_block_model_surface_mesh(origin, snap, false, OpacityClass::All);
    ASSERT_EQ(chunks.size(), 1u);
    // Block 1 has the local corners (1, 0, 0) and (2, 1, 1). Less the anchor, the lower one is (1
    // - 20, 0 + 10, 0 - 5).
    EXPECT_EQ(chunks[0].instances[1].lower, (rendering::Vec3{-19, 10, -5}));
    EXPECT_EQ(chunks[0].instances[1].upper, (rendering::Vec3{-18, 11, -4}));
    // World x of the model spans 500000 - 1 .. 500000; y 7000000 .. 7000002.
    EXPECT_EQ(chunks[0].bounds_min, (rendering::Vec3{-11, -20, -5}));
    // Unlike the instance corners, the chunk bounds are along the world axes: x is 500000 - 500010
    // = -10 and y is 7000002 - 7000020 = -18.
    EXPECT_EQ(chunks[0].bounds_max, (rendering::Vec3{-10, -18, -4}));
}

TEST(BlockValueClassification, TheRuleSharedByEveryBuild) {
    // The range is fixed at 0..10, so a value v is expected at t = v / 10, held within 0..1.
    auto state_of = [](std::vector<double> values, bool categorical, std::optional<double> empty) {
        bm::BlockVariableRenderState s;
        s.values = std::make_shared<const bm::ValueArray>(std::move(values));
        s.range = bm::ValueRange{0.0, 10.0};
        s.categorical = categorical;
        s.empty_value = empty;
        return std::optional<bm::BlockVariableRenderState>(s);
    };
    bm::BlockColorRamp table;
    table.below_color = {1, 1, 1, 1};
    // The band from t = 0.5 has an alpha of 0.003, not 0, so the case with value 5 checks that a
    // nearly transparent colour hides its block too.
    table.ramp_stops = {{0.5f, {0, 0, 1, 0.003f}, false}, {0.8f, {0, 1, 0, 1}, false}};
    const double nan = std::nan("");
    // The cases below refer to these values by position, so new ones belong at the end, and block
    // 99 must stay past it.
    const auto numeric = state_of({-99.0, -999.000000001, -98.9, nan, 2.0, 5.0, 15.0, -5.0, 7.0}, false, 7.0);
    const auto categorical = state_of({-99.0, 9.0, 2.0}, true, 9.0);
    struct Case {
        const char* name;
        const std::optional<bm::BlockVariableRenderState>& state;
        std::uint64_t block;
        bool hide;
        BlockValueClass expected;
    };
    // An expected t of -1 means that the block has no usable value; hidden then depends on the
    // switch. The fixed codes such as -99 are no data for numeric variables only: for a
    // categorical one, -99 is scaled like any value and held at 0.
    const std::vector<Case> cases{
        {"-99 is no data", numeric, 0, false, {false, -1}},
        {"-99 hidden with the switch on", numeric, 0, true, {true, -1}},
        {"within 1e-8 of -999", numeric, 1, true, {true, -1}},
        {"-98.9 is a value", numeric, 2, true, {false, 0.0f}},
        {"NaN", numeric, 3, false, {false, -1}},
        {"a value", numeric, 4, true, {false, 0.2f}},
        {"a transparent band hides", numeric, 5, false, {true, 0.5f}},
        {"above the range", numeric, 6, true, {false, 1.0f}},
        {"below the range", numeric, 7, true, {false, 0.0f}},
        {"the variable's own no-data value", numeric, 8, true, {true, -1}},
        {"past the values", numeric, 99, false, {false, -1}},
        {"-99 is an ordinary code", categorical, 0, true, {false, 0.0f}},
        {"the default code hidden", categorical, 1, true, {true, -1}},
        {"the default code coloured", categorical, 1, false, {false, 0.9f}},
        {"no variable", std::nullopt, 0, true, {false, -1}},
    };
    for (const Case& c : cases) {
        const BlockValueClass got = classify_block_value(c.state, table, c.block, c.hide);
        EXPECT_EQ(got.hidden, c.expected.hidden) << c.name;
        EXPECT_FLOAT_EQ(got.t, c.expected.t) << c.name;
    }
    // A degenerate range maps every value to 0.
    auto flat = numeric;
    // 3.0 + 1e-17 rounds to 3.0 in a double, so the range has no width and scaling by it would
    // divide by zero.
    flat->range = bm::ValueRange{3.0, 3.0 + 1e-17};
    EXPECT_FLOAT_EQ(classify_block_value(flat, table, 4, false).t, 0.0f);
}

TEST(BlockValueClassification, ColourTableLookup) {
    bm::BlockColorRamp table;
    const bm::Rgba below{1, 1, 1, 1}, first{1, 0, 0, 1}, second{0, 1, 0, 1};
    table.below_color = below;
    // The last field decides where a value equal to the stop belongs: false gives it the stop's
    // own colour, true leaves it in the band before.
    table.ramp_stops = {{0.2f, first, false}, {0.6f, second, true}};
    EXPECT_EQ(sample_block_colour_table(table, 0.1f), below);
    EXPECT_EQ(sample_block_colour_table(table, 0.2f), first);
    EXPECT_EQ(sample_block_colour_table(table, 0.6f), first);  // inclusive: stays in the band below
    EXPECT_EQ(sample_block_colour_table(table, 0.60001f), second);
    table.interpolate = true;
    // 0.4 lies halfway between the stops at 0.2 and 0.6, so red and green mix in equal parts.
    const bm::Rgba mid = sample_block_colour_table(table, 0.4f);
    EXPECT_FLOAT_EQ(mid[0], 0.5f);
    EXPECT_FLOAT_EQ(mid[1], 0.5f);
}

TEST(BlockModelSurface, HiddenFingerprintFollowsTheHiddenSetAndGradesRefreshInPlace) {
    auto m = regular_model({4, 1, 1});
    colour_by_grade(m, {1, 2, 3, 4}, {2.5}, {{1, 1, 1, 1}, {1, 0, 0, 1}});
    // 0 is the fingerprint of a model with no hidden block.
    EXPECT_EQ(hidden_blocks_fingerprint(snapshot_block_model(m)), 0u);
    colour_by_grade(m, {1, 2, 3, 4}, {2.5}, {{1, 1, 1, 0}, {1, 0, 0, 1}});
    const std::uint64_t two_hidden = hidden_blocks_fingerprint(snapshot_block_model(m));
    EXPECT_NE(two_hidden, 0u);
    // Reversing the values hides blocks 2 and 3 in place of 0 and 1. The number hidden is still
    // two, so the fingerprint has to depend on which blocks they are.
    colour_by_grade(m, {4, 3, 2, 1}, {2.5}, {{1, 1, 1, 0}, {1, 0, 0, 1}});
    EXPECT_NE(hidden_blocks_fingerprint(snapshot_block_model(m)), two_hidden);

    auto chunks = build_block_model_surface_mesh({0, 0, 0}, snapshot_block_model(regular_model({4, 1, 1})), false,
                                                 OpacityClass::All);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].instances[0].grade, -1.0f);  // no variable: the fallback colour
    auto coloured = regular_model({4, 1, 1});
    colour_by_grade(coloured, {1, 2, 3, 4}, {2.5}, {{1, 1, 1, 1}, {1, 0, 0, 1}});
    // The chunk was built from an uncoloured model with the same four blocks; only the grades are
    // expected to change, with no new build. The lowest value, 1, becomes 0 and the highest, 4,
    // becomes 1.
    refresh_instance_grades(snapshot_block_model(coloured), chunks[0]);
    EXPECT_FLOAT_EQ(chunks[0].instances[0].grade, 0.0f);
    EXPECT_FLOAT_EQ(chunks[0].instances[3].grade, 1.0f);
}

}  // namespace
}  // namespace vantric::rendering::scene
