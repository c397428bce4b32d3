// The GPU form of triangulations: how faces are cut into chunks (limits, provoking corners, skipped faces),
// how edges become instances, and whole frames that draw a surface and its edges where a plain orthographic
// projection computed here puts them, in the colour the fixed lights give it, and that follow restyling,
// replacement and unloading.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <span>

#include "frame_fixture.h"
#include "model/triangulation/loaded_triangulation.h"
#include "rendering/graphics/scene_caches.h"
#include "rendering/projections.h"

namespace vantric::rendering::graphics::testing {
namespace {

using model::triangulation::Face;
using model::triangulation::LoadedTriangulation;
using model::triangulation::TriangulationMesh;

std::shared_ptr<const TriangulationMesh> mesh_of(std::vector<model::Vec3> v, std::vector<Face> f) {
    auto made = model::triangulation::build_triangulation_mesh(std::move(v), std::move(f));
    EXPECT_TRUE(made) << made.error().chain();
    return std::make_shared<const TriangulationMesh>(std::move(*made));
}

// A strip of n faces along x: quads of two faces each, unit wide, with a gentle slope.
std::shared_ptr<const TriangulationMesh> strip(std::uint32_t faces) {
    std::vector<model::Vec3> v;
    std::vector<Face> f;
    const std::uint32_t quads = (faces + 1) / 2;
    for (std::uint32_t i = 0; i <= quads; ++i) {
        v.push_back({double(i), 0, 0.1 * i});
        v.push_back({double(i), 1, 0.1 * i});
    }
    for (std::uint32_t i = 0; i < quads && f.size() < faces; ++i) {
        f.push_back({2 * i, 2 * i + 2, 2 * i + 1});
        if (f.size() < faces) f.push_back({2 * i + 1, 2 * i + 2, 2 * i + 3});
    }
    return mesh_of(std::move(v), std::move(f));
}

TEST(TriangulationChunkingTest, LimitsFollowTheDeviceBufferSize) {
    const std::pair<std::uint64_t, std::uint32_t> cases[] = {
        {1ull << 40, 100'000}, {7'200'000, 100'000}, {720, 10}, {71, 1}, {0, 1}, {7'199'928, 99'999}};
    for (auto [size, limit] : cases) EXPECT_EQ(chunk_triangle_limit(size), limit) << size;
    EXPECT_EQ(edge_chunk_size(256ull << 20), 2'796'202u);
    EXPECT_EQ(edge_chunk_size(48), 2u);
    EXPECT_EQ(edge_chunk_size(10), 1u);
}

TEST(TriangulationChunkingTest, RunsOfTheOrderBecomeChunksWithFlatProvokingNormals) {
    const auto mesh = strip(250);
    const auto chunks = build_surface_chunks(*mesh, {}, 100);
    ASSERT_EQ(chunks.size(), 3u);
    const std::size_t faces[] = {100, 100, 50};
    for (std::size_t c = 0; c < 3; ++c) {
        const auto& chunk = chunks[c];
        EXPECT_EQ(chunk.run, c);
        ASSERT_EQ(chunk.indices.size(), faces[c] * 3);
        EXPECT_GE(chunk.vertices.size(), faces[c]);
        std::map<std::uint32_t, int> provoking;
        for (std::size_t t = 0; t < chunk.indices.size(); t += 3) {
            const auto& a = chunk.vertices[chunk.indices[t]];
            const auto& b = chunk.vertices[chunk.indices[t + 1]];
            const auto& d = chunk.vertices[chunk.indices[t + 2]];
            // The face normal from the chunk's own positions, turned up.
            DVec3 n = cross(DVec3{b.position[0] - a.position[0], b.position[1] - a.position[1], b.position[2] - a.position[2]},
                            DVec3{d.position[0] - a.position[0], d.position[1] - a.position[1], d.position[2] - a.position[2]});
            n = normalize(n);
            if (n.z < 0) n = -n;
            EXPECT_NEAR(a.normal[0], n.x, 1e-5);
            EXPECT_NEAR(a.normal[1], n.y, 1e-5);
            EXPECT_NEAR(a.normal[2], n.z, 1e-5);
            EXPECT_GT(a.normal[2], 0.99f);
            ++provoking[chunk.indices[t]];
        }
        for (auto [vertex, count] : provoking) EXPECT_EQ(count, 1) << "vertex " << vertex << " provokes twice";
    }
    // Positions are relative to the chunk centre: world = position + centre.
    const auto& first = chunks[0];
    const double world_x = first.vertices[first.indices[0]].position[0] + first.centre[0];
    EXPECT_NEAR(world_x, 0.0, 1e-6);
}

TEST(TriangulationChunkingTest, AFanCentreProvokesOnceAndDownFacingAndDegenerateFacesAreTurnedOrZeroed) {
    // Six faces around vertex 0, half of them wound clockwise (their normals point down before turning).
    std::vector<model::Vec3> v{{0, 0, 0}};
    for (int i = 0; i < 6; ++i) v.push_back({std::cos(i * std::numbers::pi / 3), std::sin(i * std::numbers::pi / 3), 0});
    v.push_back({2, 0, 0});  // 7: collinear with 0 and 1
    std::vector<Face> f;
    for (std::uint32_t i = 0; i < 6; ++i) {
        const std::uint32_t a = 1 + i, b = 1 + (i + 1) % 6;
        f.push_back(i % 2 ? Face{0, b, a} : Face{0, a, b});
    }
    f.push_back({0, 1, 7});
    const auto chunks = build_surface_chunks(*mesh_of(v, f), {}, 100);
    ASSERT_EQ(chunks.size(), 1u);
    const auto& c = chunks[0];
    ASSERT_EQ(c.indices.size(), 21u);
    int zero = 0;
    std::map<std::uint32_t, int> provoking;
    for (std::size_t t = 0; t < 21; t += 3) {
        const auto& n = c.vertices[c.indices[t]].normal;
        if (n[0] == 0 && n[1] == 0 && n[2] == 0) ++zero;
        else EXPECT_FLOAT_EQ(n[2], 1.0f);
        ++provoking[c.indices[t]];
    }
    EXPECT_EQ(zero, 1);
    for (auto [vertex, count] : provoking) EXPECT_EQ(count, 1);
    // Each vertex carries one face's normal: at most one vertex per distinct mesh vertex plus one per face.
    EXPECT_LE(c.vertices.size(), v.size() + f.size());
}

TEST(TriangulationChunkingTest, FaceIndicesPastTheFacesAreSkippedAndAnEmptyRunStillCounts) {
    const auto mesh = strip(4);
    // Run 0 holds only faces that do not exist; run 1 real faces; run 2 a mix.
    const std::vector<std::uint32_t> order{90, 91, 0, 1, 2, 99};
    const auto chunks = build_surface_chunks(*mesh, order, 2);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].run, 1u);
    EXPECT_EQ(chunks[0].indices.size(), 6u);
    EXPECT_EQ(chunks[1].run, 2u);
    EXPECT_EQ(chunks[1].indices.size(), 3u);
    const Vec4 a = chunk_debug_color(1), b = chunk_debug_color(2);
    EXPECT_FALSE(a == b);
    EXPECT_FLOAT_EQ(chunk_debug_color(0)[0], 0.95f);
    EXPECT_FLOAT_EQ(chunk_debug_color(0)[2], 0.3325f);
}

// Runs are cut on all threads, each thread reusing its own vertex table: every chunk of a large shuffled order
// must be what cutting its run alone gives, and every corner must still be the mesh's.
TEST(TriangulationChunkingTest, ManyRunsCutTogetherAreEachAsTheirRunCutAlone) {
    constexpr std::uint32_t side = 300;
    std::vector<model::Vec3> v;
    for (std::uint32_t j = 0; j <= side; ++j)
        for (std::uint32_t i = 0; i <= side; ++i) v.push_back({500000.0 + 2.0 * i, 7000000.0 + 2.0 * j, std::sin(0.1 * i) * j});
    std::vector<Face> f;
    for (std::uint32_t j = 0; j < side; ++j)
        for (std::uint32_t i = 0; i < side; ++i) {
            const std::uint32_t a = j * (side + 1) + i, b = a + 1, c = a + side + 1, d = c + 1;
            f.push_back({a, b, d});
            f.push_back({a, d, c});
        }
    const auto mesh = mesh_of(v, f);
    std::vector<std::uint32_t> order(f.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 random(7);
    std::shuffle(order.begin(), order.end(), random);
    // Faces that do not exist, and one whole run of them, are skipped as before.
    for (std::size_t k = 0; k < 500; ++k) order.insert(order.begin() + random() % order.size(), 1u << 30);
    constexpr std::uint32_t limit = 997;
    order.insert(order.begin() + 5 * limit, limit, 1u << 31);

    const auto chunks = build_surface_chunks(*mesh, order, limit);
    const std::size_t runs = (order.size() + limit - 1) / limit;
    ASSERT_EQ(chunks.size(), runs - 1);
    std::size_t c = 0;
    for (std::size_t k = 0; k < runs; ++k) {
        const auto run = std::span(order).subspan(k * limit, std::min<std::size_t>(limit, order.size() - k * limit));
        const auto alone = build_surface_chunks(*mesh, run, limit);
        if (alone.empty()) {
            EXPECT_EQ(k, 5u);
            continue;
        }
        ASSERT_EQ(alone.size(), 1u);
        const SurfaceChunkData& got = chunks[c++];
        EXPECT_EQ(got.run, k);
        EXPECT_EQ(got.indices, alone[0].indices) << "run " << k;
        ASSERT_EQ(got.vertices.size(), alone[0].vertices.size()) << "run " << k;
        for (std::size_t i = 0; i < got.vertices.size(); ++i) {
            ASSERT_EQ(got.vertices[i].position, alone[0].vertices[i].position) << "run " << k << " vertex " << i;
            ASSERT_EQ(got.vertices[i].normal, alone[0].vertices[i].normal) << "run " << k << " vertex " << i;
        }
        std::size_t t = 0;
        for (std::uint32_t face : run) {
            if (face >= f.size()) continue;
            // The provoking corner may come first or be rotated to the front; the three corners keep their cycle.
            const auto* tri = &got.indices[3 * t++];
            for (int turn = 0; turn < 3; ++turn) {
                const auto& p = got.vertices[tri[turn]].position;
                const model::Vec3 want = v[f[face][0]];
                if (std::abs(p[0] + got.centre[0] - want.x) < 1e-3 && std::abs(p[1] + got.centre[1] - want.y) < 1e-3) {
                    for (int corner = 0; corner < 3; ++corner) {
                        const auto& q = got.vertices[tri[(turn + corner) % 3]].position;
                        const model::Vec3 w = v[f[face][corner]];
                        ASSERT_NEAR(q[0] + got.centre[0], w.x, 1e-3);
                        ASSERT_NEAR(q[1] + got.centre[1], w.y, 1e-3);
                        ASSERT_NEAR(q[2] + got.centre[2], w.z, 1e-3);
                    }
                    break;
                }
                ASSERT_LT(turn, 2) << "run " << k << ": no corner of face " << face << " is its first corner";
            }
        }
        EXPECT_EQ(3 * t, got.indices.size());
    }
}

// Edges are converted in stretches on all threads: a skipped edge must move every later one up a place, across
// stretches and chunk boundaries alike.
TEST(TriangulationEdgeInstancesTest, ManyEdgesKeepTheirOrderAcrossStretchesAndChunks) {
    std::vector<model::Vec3> v;
    for (int i = 0; i < 1000; ++i) v.push_back({100.0 + i, 200.0 - i, 0.5 * i});
    std::vector<std::array<std::uint32_t, 2>> edges;
    std::mt19937 random(11);
    for (int i = 0; i < 300'000; ++i) {
        const std::uint32_t a = random() % 1000, b = random() % 1000;
        edges.push_back(random() % 97 == 0 ? std::array<std::uint32_t, 2>{a, 1000 + b} : std::array<std::uint32_t, 2>{a, b});
    }
    const DVec3 origin{100, 200, 0};
    const auto built = build_edge_instances(edges, v, origin, 1000);
    std::vector<EdgeInput> want;
    for (const auto& e : edges)
        if (e[1] < 1000)
            want.push_back({Vec3{float(v[e[0]].x - 100), float(v[e[0]].y - 200), float(v[e[0]].z)},
                            Vec3{float(v[e[1]].x - 100), float(v[e[1]].y - 200), float(v[e[1]].z)}});
    EXPECT_EQ(built.skipped, edges.size() - want.size());
    ASSERT_EQ(built.chunks.size(), (want.size() + 999) / 1000);
    std::size_t i = 0;
    for (const auto& chunk : built.chunks) {
        EXPECT_EQ(chunk.size(), std::min<std::size_t>(1000, want.size() - i));
        for (const EdgeInput& e : chunk) {
            ASSERT_EQ(e.start, want[i].start) << i;
            ASSERT_EQ(e.end, want[i].end) << i;
            ++i;
        }
    }
    EXPECT_EQ(i, want.size());
}

TEST(TriangulationEdgeInstancesTest, EdgesAreOriginRelativeChunkedAndOutOfRangeIndicesSkipped) {
    const std::vector<model::Vec3> v{{500000, 7000000, 100}, {500001, 7000000, 100}, {500000, 7000002, 103}};
    const std::vector<std::array<std::uint32_t, 2>> edges{{0, 1}, {1, 2}, {0, 2}, {2, 3}, {7, 0}, {0, 1}, {1, 2}};
    const auto built = build_edge_instances(edges, v, DVec3{500000, 7000000, 0}, 2);
    EXPECT_EQ(built.skipped, 2u);
    ASSERT_EQ(built.chunks.size(), 3u);
    EXPECT_EQ(built.chunks[0].size(), 2u);
    EXPECT_EQ(built.chunks[2].size(), 1u);
    EXPECT_EQ(built.chunks[0][0].start, (Vec3{0, 0, 100}));
    EXPECT_EQ(built.chunks[0][1].end, (Vec3{0, 2, 103}));
    EXPECT_TRUE(build_edge_instances({}, v, {}, 4).chunks.empty());
}

// ---- whole frames ---------------------------------------------------------------------------------------------

constexpr std::uint32_t kSize = 96;

// The lit colour of a face whose normal is `n`, from the fixed lights of the surface shader.
Rgba lit(const Rgba& color, DVec3 n) {
    const DVec3 key = normalize(DVec3{-0.55, -0.35, 0.76});
    const DVec3 cross_light = normalize(DVec3{0.75, -0.62, 0.22});
    const double o = std::clamp(0.70 * std::abs(dot(n, key)) + 0.22 * std::abs(dot(n, cross_light)) + 0.08 * std::abs(n.z),
                                0.0, 1.0);
    const double intensity = 0.18 + 0.82 * o * o;
    return {float(color[0] * intensity), float(color[1] * intensity), float(color[2] * intensity), color[3]};
}

void expect_colour(const Rgba& got, const Rgba& want, const std::string& where, float tolerance = 0.02f) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], through_srgb(want[c]), tolerance) << where << " channel " << c;
}

class TriangulationFrameTest : public FrameFixture {
protected:
    void SetUp() override {
        start(kSize, kSize);
        inputs.settings.show_xy_grid = false;
        inputs.settings.background = {0, 0, 0, 1};
        // The view's centre half a unit off the origin: one world unit a pixel, pixel centres on whole units.
        look_down_at(1000.5, 2000.5, kSize / 2.0);
        r->camera.scene_origin = {1000, 2000, 0};
        triangulation.id = model::TriangulationId{7};
        triangulation.name = "pit";
        // A triangle tilted about x (normal (0, −s, c)) far from the world origin, around the view's centre.
        set_mesh({{1000 - 30, 2000 - 20, 0}, {1000 + 30, 2000 - 20, 0}, {1000 + 5, 2000 + 35, 20}}, {{0, 1, 2}});
        triangulation.color = {0.2f, 0.8f, 0.4f, 1.0f};
        triangulation.line_color = {1, 0, 0, 1};
        list = {triangulation};
        inputs.triangulations = list;
        inputs.items.selected = &selected;
        inputs.items.highlighted = &highlighted;
        inputs.items.faded = &faded;
        inputs.items.hidden = &hidden;
    }

    void set_mesh(std::vector<model::Vec3> v, std::vector<Face> f) {
        corners = v;
        triangulation.mesh = mesh_of(v, f);
        triangulation.edges = model::triangulation::triangulation_unique_edges(triangulation.mesh->faces());
        triangulation.vertex_order = std::make_shared<const std::vector<std::uint32_t>>(
            model::triangulation::face_order_by_morton_key(*triangulation.mesh));
    }

    void refresh() {
        list = {triangulation};
        inputs.triangulations = list;
    }

    // Pixel of a world point under the top-down orthographic view: x − 1000 + 47, 2048 − y.
    static double pixel_x(double x) { return x - 1000.0 - 0.5 + kSize / 2.0; }
    static double pixel_y(double y) { return kSize / 2.0 - (y - 2000.0 - 0.5); }

    // Whether a pixel centre lies inside the projected triangle by more than `margin` pixels (negative: outside
    // by more than −margin).
    double inside_by(int px, int py) const {
        auto cross2 = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };
        const double area = cross2(pixel_x(corners[1].x) - pixel_x(corners[0].x), pixel_y(corners[1].y) - pixel_y(corners[0].y),
                                   pixel_x(corners[2].x) - pixel_x(corners[0].x), pixel_y(corners[2].y) - pixel_y(corners[0].y));
        double best = INFINITY;
        for (int i = 0; i < 3; ++i) {
            const auto& a = corners[i];
            const auto& b = corners[(i + 1) % 3];
            const double ax = pixel_x(a.x), ay = pixel_y(a.y), ex = pixel_x(b.x) - ax, ey = pixel_y(b.y) - ay;
            const double d = cross2(ex, ey, px + 0.5 - ax, py + 0.5 - ay) / std::hypot(ex, ey);
            best = std::min(best, area > 0 ? d : -d);
        }
        return best;
    }

    Rgba face_colour(const Rgba& colour) const {
        const auto& a = corners[0];
        const auto& b = corners[1];
        const auto& c = corners[2];
        DVec3 n = normalize(cross(DVec3{b.x - a.x, b.y - a.y, b.z - a.z}, DVec3{c.x - a.x, c.y - a.y, c.z - a.z}));
        return lit(colour, n);
    }

    // Every pixel at least 1.5 px inside has the face's lit colour, every pixel 1.5 px outside the background.
    void expect_surface(const std::vector<Rgba>& image, const Rgba& colour) {
        int in = 0, out = 0;
        const Rgba want = face_colour(colour);
        for (int py = 0; py < int(kSize); ++py)
            for (int px = 0; px < int(kSize); ++px) {
                const double d = inside_by(px, py);
                const Rgba p = at(image, px, py);
                if (d > 1.5) {
                    expect_colour(p, want, "inside " + std::to_string(px) + "," + std::to_string(py));
                    ++in;
                } else if (d < -1.5) {
                    EXPECT_LT(p[0] + p[1] + p[2], 0.01f) << "outside " << px << "," << py;
                    ++out;
                }
            }
        EXPECT_GT(in, 1000);
        EXPECT_GT(out, 3000);
    }

    const SceneCaches& caches() const { return scene_caches(std::as_const(*r)); }

    LoadedTriangulation triangulation;
    std::vector<model::Vec3> corners;
    std::vector<LoadedTriangulation> list;
    ItemKeySet selected, highlighted, faded, hidden;
};

TEST_F(TriangulationFrameTest, TheSurfaceIsDrawnWhereTheProjectionPutsItInItsLitColour) {
    draw();
    expect_surface(surface(), triangulation.color);
    ASSERT_EQ(caches().triangulations.size(), 1u);
    EXPECT_EQ(r->chunk_statistics.drawn, 1u);
    EXPECT_EQ(r->chunk_statistics.total, 1u);
}

TEST_F(TriangulationFrameTest, RestyleHighlightFadeAndSelectionChangeTheImageWithoutRebuildingChunks) {
    draw();
    const auto vertex_buffer = caches().triangulations.at(7).chunks.at(0).vertex_buffer;

    triangulation.color = {0.9f, 0.1f, 0.1f, 1.0f};
    refresh();
    draw();
    expect_surface(surface(), triangulation.color);

    highlighted.insert(model::item_key(triangulation.id));
    draw();
    expect_surface(surface(), {1.0f, 0.85f, 0.0f, 1.0f});
    highlighted.clear();

    // Selected: the edges in the selection colour along the triangle's bottom side (y = 1980 passes through the
    // centres of pixel row 68). The face rises away from that side, so its own samples inside row 68 lie in
    // front of the edge and the row shows both colours; the rows above keep the surface colour.
    selected.insert(model::item_key(triangulation.id));
    draw();
    auto image = surface();
    const auto& entry = caches().triangulations.at(7);
    EXPECT_EQ(entry.edge_width, 1.0f);
    ASSERT_EQ(entry.edges.size(), 1u);
    EXPECT_EQ(entry.edges[0].instance_count, 3u);
    const int row = static_cast<int>(std::floor(pixel_y(1980)));
    int blue = 0;
    for (int px = int(pixel_x(980)); px <= int(pixel_x(1020)); ++px) {
        const Rgba p = at(image, px, row);
        if (p[2] > 0.4f && p[2] > p[0]) ++blue;
        EXPECT_LT(at(image, px, row - 3)[2], 0.1f) << px;
    }
    EXPECT_GE(blue, 35) << "selected edge pixels along the bottom side";
    EXPECT_EQ(caches().triangulations.at(7).chunks.at(0).vertex_buffer.label(), vertex_buffer.label());

    // Deselected: width 0, the instances kept, the edge gone from the image.
    selected.clear();
    draw();
    EXPECT_EQ(caches().triangulations.at(7).edge_width, 0.0f);
    EXPECT_EQ(caches().triangulations.at(7).edges.size(), 1u);
    image = surface();
    for (int px = int(pixel_x(985)); px <= int(pixel_x(1015)); ++px) EXPECT_LT(at(image, px, row)[2], 0.1f) << px;

    // Faded: alpha × 0.3 makes the surface translucent over the black background.
    faded.insert(model::item_key(triangulation.id));
    draw();
    image = surface();
    const Rgba inside = at(image, int(pixel_x(1005)), int(pixel_y(2000)));
    const Rgba full = face_colour(triangulation.color);
    EXPECT_NEAR(inside[0], through_srgb(full[0] * 0.3f), 0.03f);
    EXPECT_EQ(caches().triangulations.at(7).surface_color[3], 0.3f);
}

TEST_F(TriangulationFrameTest, AReplacedSurfaceUnderTheSameIdHiddenUnloadedAndRemovedSurfacesAreRedrawn) {
    draw();
    // The same id with another surface: a triangle pointing down instead.
    set_mesh({{1000 - 30, 2000 + 30, 0}, {1000 + 5, 2000 - 30, 0}, {1000 + 30, 2000 + 30, 0}}, {{0, 1, 2}});
    refresh();
    draw();
    expect_surface(surface(), triangulation.color);

    hidden.insert(model::item_key(triangulation.id));
    draw();
    for (const Rgba& p : surface()) EXPECT_LT(p[0] + p[1] + p[2], 0.01f);
    hidden.clear();

    // Unloaded: the entry stays in the list with its mesh, but leaves the scene and the cache until loaded again.
    triangulation.header.loaded = false;
    refresh();
    draw();
    EXPECT_TRUE(caches().triangulations.empty());
    for (const Rgba& p : surface()) EXPECT_LT(p[0] + p[1] + p[2], 0.01f);
    triangulation.header.loaded = true;
    refresh();
    draw();
    expect_surface(surface(), triangulation.color);

    list.clear();
    inputs.triangulations = list;
    draw();
    EXPECT_TRUE(caches().triangulations.empty());
    for (const Rgba& p : surface()) EXPECT_LT(p[0] + p[1] + p[2], 0.01f);
}

// A surface of 250,000 faces is three runs of the triangle order. With a budget of one run a frame it lands over
// three frames, each drawing the chunks that have arrived and asking for the next frame, and ends with the
// chunks a frame without a budget makes at once.
TEST_F(TriangulationFrameTest, ALargeSurfaceLandsOverSeveralFramesAndEndsAsIfBuiltAtOnce) {
    std::vector<model::Vec3> v;
    std::vector<Face> f;
    constexpr std::uint32_t n = 320;  // 204,800 faces: three runs of at most 100,000
    for (std::uint32_t j = 0; j <= n; ++j)
        for (std::uint32_t i = 0; i <= n; ++i) v.push_back({1000 - 60 + 120.0 * i / n, 2000 - 60 + 120.0 * j / n, 0.01 * i});
    for (std::uint32_t j = 0; j < n; ++j)
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t a = j * (n + 1) + i;
            f.push_back({a, a + 1, a + n + 2});
            f.push_back({a, a + n + 2, a + n + 1});
        }
    ASSERT_GT(f.size(), 200'000u);
    ASSERT_LE(f.size(), 300'000u);
    set_mesh(std::move(v), std::move(f));
    refresh();
    scene_caches(*r).surface_landing = {std::chrono::microseconds{0}, 1};
    for (std::size_t frames = 1; frames <= 3; ++frames) {
        SCOPED_TRACE(frames);
        const auto drawn = frame();
        ASSERT_TRUE(drawn);
        (void)r->queue.wait_idle();
        const auto& entry = caches().triangulations.at(7);
        EXPECT_EQ(entry.chunks.size(), frames);
        EXPECT_EQ(drawn->redraw, frames < 3);
    }
    std::vector<std::array<float, 7>> landed;
    for (const auto& c : caches().triangulations.at(7).chunks)
        landed.push_back({float(c.index_count), c.bounds_min[0], c.bounds_min[1], c.bounds_min[2], c.bounds_max[0],
                          c.bounds_max[1], c.bounds_max[2]});
    // The same surface in one go.
    scene_caches(*r).triangulations.clear();
    scene_caches(*r).surface_landing = {std::chrono::microseconds{60'000'000}, 0};
    ASSERT_TRUE(frame());
    (void)r->queue.wait_idle();
    std::vector<std::array<float, 7>> whole;
    for (const auto& c : caches().triangulations.at(7).chunks)
        whole.push_back({float(c.index_count), c.bounds_min[0], c.bounds_min[1], c.bounds_min[2], c.bounds_max[0],
                         c.bounds_max[1], c.bounds_max[2]});
    EXPECT_EQ(landed, whole);
}

// With a worker, the interface thread cuts nothing: each frame asks for the next batch of runs and uploads the
// batches that have been cut, the surface filling in as they arrive, and it ends with the chunks a build at once
// makes. A frame while a cut still runs asks for another frame and uploads nothing.
TEST_F(TriangulationFrameTest, WithAWorkerTheSurfaceIsCutThereAndLandsAsItsBatchesArrive) {
    std::vector<model::Vec3> v;
    std::vector<Face> f;
    constexpr std::uint32_t n = 320;  // 204,800 faces: three runs of at most 100,000
    for (std::uint32_t j = 0; j <= n; ++j)
        for (std::uint32_t i = 0; i <= n; ++i) v.push_back({1000 - 60 + 120.0 * i / n, 2000 - 60 + 120.0 * j / n, 0.01 * i});
    for (std::uint32_t j = 0; j < n; ++j)
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t a = j * (n + 1) + i;
            f.push_back({a, a + 1, a + n + 2});
            f.push_back({a, a + n + 2, a + n + 1});
        }
    set_mesh(std::move(v), std::move(f));
    refresh();
    std::vector<std::move_only_function<void()>> jobs;
    r->submit_job = [&](std::move_only_function<void()> job) {
        jobs.push_back(std::move(job));
        return true;
    };
    scene_caches(*r).surface_landing = {std::chrono::microseconds{60'000'000}, 2};
    auto run_jobs = [&] {
        auto now = std::move(jobs);
        jobs.clear();
        for (auto& job : now) job();
    };
    // Nothing is cut yet: the frame asks for the first two runs and draws no chunk.
    auto drawn = frame();
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(caches().triangulations.at(7).chunks.empty());
    EXPECT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(drawn->redraw);
    // Still cutting: nothing more is asked, nothing lands.
    drawn = frame();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(drawn->redraw);
    // The first batch lands and the last run is asked for; then the last lands and no frame more is wanted.
    run_jobs();
    drawn = frame();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(caches().triangulations.at(7).chunks.size(), 2u);
    EXPECT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(drawn->redraw);
    run_jobs();
    drawn = frame();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(caches().triangulations.at(7).chunks.size(), 3u);
    EXPECT_TRUE(jobs.empty());
    EXPECT_FALSE(drawn->redraw);
    (void)r->queue.wait_idle();
    std::vector<std::array<float, 7>> landed;
    for (const auto& c : caches().triangulations.at(7).chunks)
        landed.push_back({float(c.index_count), c.bounds_min[0], c.bounds_min[1], c.bounds_min[2], c.bounds_max[0],
                          c.bounds_max[1], c.bounds_max[2]});
    // The same surface in one go, without a worker.
    r->submit_job = nullptr;
    scene_caches(*r).triangulations.clear();
    scene_caches(*r).surface_landing = {std::chrono::microseconds{60'000'000}, 0};
    ASSERT_TRUE(frame());
    (void)r->queue.wait_idle();
    std::vector<std::array<float, 7>> whole;
    for (const auto& c : caches().triangulations.at(7).chunks)
        whole.push_back({float(c.index_count), c.bounds_min[0], c.bounds_min[1], c.bounds_min[2], c.bounds_max[0],
                         c.bounds_max[1], c.bounds_max[2]});
    EXPECT_EQ(landed, whole);
}

TEST_F(TriangulationFrameTest, EdgesNamingMissingVerticesAreSkippedAndReportedOnce) {
    triangulation.edges.push_back({0, 99});
    inputs.settings.show_wireframes = true;
    refresh();
    draw();
    draw();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("past its 3 vertices"), std::string::npos) << errors[0];
    errors.clear();
    EXPECT_EQ(caches().triangulations.at(7).edges.at(0).instance_count, 3u);
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing
