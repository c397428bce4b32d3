// The include phases between the cut rings and the assembly: closure caps, the topology's boundary scan,
// the topology fragments and the shape emit.
#include <cmath>
#include <mutex>

#include <gtest/gtest.h>

#include "editing_fixtures.h"
#include "triangulation_editing/merge/closure_caps.h"
#include "triangulation_editing/merge/shape_emit.h"
#include "triangulation_editing/merge/topology_boundary.h"

namespace vantric::triangulation_editing::merge {
namespace {

std::vector<SolidFace> widened(const TriangulationMesh& mesh) {
    std::vector<SolidFace> out;
    for (const Face& f : mesh.faces()) out.push_back({f[0], f[1], f[2]});
    return out;
}

TEST(ChooseClosureCaps, TheLargerOfTwoSubstantialCapsClosesTheSolid) {
    auto topology = test::grid_surface(0, 0, 10, 10, 10, [](double, double) { return 0.0; });
    auto index = test::make_index(*topology);
    // An open pit surface without lid (a pyramid's four sides), rim above the apex.
    auto open_pit = test::make_mesh({{50, 50, -10}, {30, 30, 5}, {70, 30, 5}, {70, 70, 5}, {30, 70, 5}},
                                    {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}, {0, 1, 4}});
    struct Case {
        const char* name;
        std::shared_ptr<const TriangulationMesh> solid;
        bool stockpile;
        std::vector<std::uint8_t> mask;
    };
    const Case cases[] = {
        {"pit: lid larger than floor", test::square_frustum(50, 50, 10, -20, 20, 0), false,
         {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"stockpile: base larger than top", test::square_frustum(50, 50, 20, -5, 10, 10), true,
         {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"open pit: the rim decides, nothing is a cap", open_pit, false, {0, 0, 0, 0}},
        // One cap only: a pyramid under its lid is a pit closed by the lid, a pyramid on its base a stockpile.
        {"pit: a lid and no floor",
         test::make_mesh({{30, 30, 5}, {70, 30, 5}, {70, 70, 5}, {30, 70, 5}, {50, 50, -10}},
                         {{0, 4, 1}, {1, 4, 2}, {2, 4, 3}, {3, 4, 0}, {0, 1, 2}, {0, 2, 3}}),
         false, {0, 0, 0, 0, 1, 1}},
        {"stockpile: a base and no top",
         test::make_mesh({{30, 30, -5}, {70, 30, -5}, {70, 70, -5}, {30, 70, -5}, {50, 50, 10}},
                         {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {0, 2, 1}, {0, 3, 2}}),
         true, {0, 0, 0, 0, 1, 1}},
        // Equal caps: the solid lies under the topology, so it is a pit.
        {"equal caps under the topology", test::square_frustum(50, 50, 10, -30, 10, -5), false,
         {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto caps = choose_closure_caps(c.solid->vertices(), widened(*c.solid), *topology, *index);
        ASSERT_TRUE(caps) << caps.error().message();
        EXPECT_EQ(caps->is_stockpile, c.stockpile);
        EXPECT_EQ(caps->mask, c.mask);
        EXPECT_EQ(caps->skipped_faces, static_cast<std::uint64_t>(std::count(c.mask.begin(), c.mask.end(), 1)));
    }
}

TEST(ScanTopologyBoundaryEdges, DropsTheNakedEdgesOfACrack) {
    // Two 1 × 2 halves side by side whose seam at x = 10 has its vertices twice: a crack, not a boundary.
    std::vector<Vec3> v;
    std::vector<Face> f;
    for (double x0 : {0.0, 10.0}) {
        const auto b = static_cast<std::uint32_t>(v.size());
        v.insert(v.end(), {{x0, 0, 0}, {x0 + 10, 0, 0}, {x0 + 10, 10, 0}, {x0, 10, 0}});
        f.push_back({b, b + 1, b + 2});
        f.push_back({b, b + 2, b + 3});
    }
    auto topology = test::make_mesh(v, f);
    auto index = test::make_index(*topology);
    const auto naked = naked_topology_edges(*topology);
    EXPECT_EQ(naked.size(), 8u);
    const auto boundary = scan_topology_boundary_edges(naked, *topology, *index);
    EXPECT_EQ(boundary.size(), 6u);
    for (const TopologyBoundaryEdge& e : boundary) {
        const double mid_x = 0.5 * (v[e[0]].x + v[e[1]].x);
        EXPECT_NE(mid_x, 10.0);
    }
}

TEST(ClipTopologyFragments, FacesReachingIntoTheRingsKeepOnlyTheirOutsidePieces) {
    // Topology 10 × 10 cells of 1 m; a ring around [2.5, 6.5] × [2.5, 6.5].
    auto topology = test::grid_surface(0, 0, 1, 10, 10, [](double x, double y) { return 0.1 * x + 0.2 * y; });
    auto coverage = triangulate_cut_rings(std::vector<CutRing>{{{2.5, 2.5, 0}, {6.5, 2.5, 0}, {6.5, 6.5, 0}, {2.5, 6.5, 0}}});
    ASSERT_TRUE(coverage);
    std::atomic<std::uint64_t> done{0};
    const FragmentProgress progress{ProgressSpan{}, &done, topology->faces().size()};
    const auto fragments = clip_topology_fragments(*topology, 0, topology->faces().size(), *coverage, progress);
    double kept = 0.0;
    std::size_t emptied = 0;
    std::vector<bool> cut(topology->faces().size(), false);
    for (std::size_t k = 0; k < fragments.size(); ++k) {
        if (k > 0) {
            EXPECT_GT(fragments[k].face, fragments[k - 1].face);  // ascending face order
        }
        cut[fragments[k].face] = true;
        if (fragments[k].triangles.empty()) ++emptied;
        for (const Triangle& t : fragments[k].triangles) {
            kept += cuts::plan_area(t);
            for (const Vec3& p : t) EXPECT_NEAR(p.z, 0.1 * p.x + 0.2 * p.y, 1e-9);
        }
    }
    for (std::size_t f = 0; f < cut.size(); ++f)
        if (!cut[f]) kept += cuts::plan_area(cuts::face_corners(*topology, topology->faces()[f]));
    EXPECT_EQ(emptied, 18u);  // the faces of the cells [3, 6]², wholly inside
    // What is left covers the square less the ring, up to the 1e-4 slivers of the overlap tests.
    EXPECT_NEAR(kept, 100.0 - 16.0, 1e-2);
    EXPECT_EQ(done.load(), topology->faces().size());
}

TEST(ClipTopologyFragments, ReportsWhenTheDoneCountPassesEachBlockOf4096) {
    auto topology = test::grid_surface(0, 0, 1, 100, 50, [](double, double) { return 0.0; });  // 10,000 faces
    auto coverage = triangulate_cut_rings(std::vector<CutRing>{{{500, 500, 0}, {501, 500, 0}, {501, 501, 0}}});
    ASSERT_TRUE(coverage);
    std::vector<std::uint64_t> reports;
    const ProgressSink sink = [&](std::uint64_t v) { reports.push_back(v); };
    std::atomic<std::uint64_t> done{0};
    const FragmentProgress progress{ProgressSpan{nullptr, 0.0f, 1.0f, &sink, MillionthsProduct::single_precision}, &done, 10000};
    for (std::size_t begin = 0; begin < 10000; begin += 100) clip_topology_fragments(*topology, begin, begin + 100, *coverage, progress);
    EXPECT_EQ(reports, (std::vector<std::uint64_t>{410000, 820000, 1000000}));  // at 4100, 8200 and 10,000
}

TEST(EmitShapeFaces, KeepsPiecesInsideTheRingsAndOnTheRetainedSide) {
    // Flat topology over [0, 10]²; a ring around [2, 4]². A sloped pit face crossing z = 0 spans both.
    auto topology = test::grid_surface(0, 0, 10, 1, 1, [](double, double) { return 0.0; });
    auto index = test::make_index(*topology);
    const std::vector<CutRing> rings{{{2, 2, 0}, {4, 2, 0}, {4, 4, 0}, {2, 4, 0}}};
    auto coverage = triangulate_topology_boundary(rings, *topology, *index, std::vector<TopologyBoundaryEdge>{{0, 1}, {1, 3}, {2, 3}, {0, 2}});
    ASSERT_TRUE(coverage) << coverage.error().message();
    const SurfaceClipQuery query{1e-10, topology.get(), index.get(), false, true};
    // z = x - 6 over a triangle reaching from x = 1 to x = 9: below the topology where x < 6.
    const std::vector<Vec3> v{{1, 1, -5}, {9, 1, 3}, {1, 9, -5}, {20, 20, 0}, {21, 20, 0}, {20, 21, 0}};
    const std::vector<SolidFace> faces{{0, 1, 2}, {3, 4, 5}, {0, 1, 2}};
    const std::vector<std::uint8_t> mask{0, 0, 1};
    const MeshPart out = emit_shape_faces(faces, 0, 3, v, mask, *coverage, query);
    double area = 0.0;
    for (const Face& f : out.faces) {
        const Triangle t{out.vertices[f[0]], out.vertices[f[1]], out.vertices[f[2]]};
        area += cuts::plan_area(t);
        for (const Vec3& p : t) {
            EXPECT_NEAR(p.z, p.x - 6, 1e-9);
            EXPECT_LE(p.z, 1e-9);  // nothing above the topology is kept
        }
    }
    // The part with x <= 6 of the triangle x, y >= 1, x + y <= 10; the face beyond the topology, without
    // ring cells, and the cap add nothing.
    EXPECT_NEAR(area, 0.5 * 8 * 8 - 0.5 * 3 * 3, 1e-6);
}

}  // namespace
}  // namespace vantric::triangulation_editing::merge
