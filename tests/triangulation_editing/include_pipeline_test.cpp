#include "triangulation_editing/merge/include_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>

#include <gtest/gtest.h>

#include "editing_fixtures.h"
#include "model/line_capture.h"

namespace vantric::triangulation_editing::merge {
namespace {

using test::grid_surface;
using test::make_index;
using test::make_mesh;
using test::square_frustum;

// Volume of a square frustum between half-widths a and b over height h.
double frustum_volume(double a, double b, double h) {
    const double s = 2 * a, t = 2 * b;
    return h / 3.0 * (s * s + t * t + s * t);
}

struct Merged {
    IncludeMesh mesh;
    std::vector<std::uint64_t> progress;
};

Result<Merged> merge(const TriangulationMesh& topology, const TriangulationMesh& solid) {
    auto index = make_index(topology);
    std::mutex m;
    Merged out;
    const ProgressSink sink = [&](std::uint64_t v) {
        std::lock_guard lock(m);
        out.progress.push_back(v);
    };
    auto mesh = include_shell_in_topology(topology, *index, solid, ProgressSpan{nullptr, 0.0f, 1.0f, &sink, MillionthsProduct::single_precision});
    if (!mesh) return fail(mesh.error());
    out.mesh = std::move(*mesh);
    return out;
}

// The merged surface covers the topology's square once in plan, leaves no crack but the square's outline,
// and changes the volume under the surface by the solid's volume beyond the topology (when it is known).
void expect_sealed_surface(const IncludeMesh& mesh, double size, double volume_change, double base_integral) {
    const auto unsealed = test::unsealed_edges(mesh.vertices, mesh.faces, [&](const Vec3& p) {
        return std::abs(p.x) < 1e-6 || std::abs(p.y) < 1e-6 || std::abs(p.x - size) < 1e-6 || std::abs(p.y - size) < 1e-6;
    });
    for (const auto& e : unsealed)
        ADD_FAILURE() << "open edge (" << e[0].x << ", " << e[0].y << ", " << e[0].z << ") -> (" << e[1].x << ", " << e[1].y
                      << ", " << e[1].z << ")";
    if (!std::isnan(volume_change)) {
        EXPECT_NEAR(test::plan_height_integral(mesh.vertices, mesh.faces) - base_integral, volume_change,
                    1e-6 * std::abs(volume_change) + 1e-3);
    }
    const std::string square = fmt::format("POLYGON((0 0, {0} 0, {0} {0}, 0 {0}, 0 0))", size);
    auto coverage = test::shapely_plan_coverage(mesh.vertices, mesh.faces, square);
    // The seal and volume checks above have run; only the comparison with shapely is left out.
    if (!coverage) GTEST_SKIP() << "python3-shapely is not available; plan coverage not compared";
    EXPECT_LT(coverage->difference_area, 1e-3);
    EXPECT_NEAR(coverage->triangle_area_sum, size * size, 1e-3);  // single valued: no plan overlap
}

TEST(IncludeShellInTopology, PitWhoseLidLiesOnTheTopologyIsTakenAlongItsRim) {
    auto topology = grid_surface(0, 0, 10, 10, 10, [](double, double) { return 0.0; });
    auto pit = square_frustum(50, 50, 10, -20, 20, 0);  // lid exactly on the topology
    auto merged = merge(*topology, *pit);
    ASSERT_TRUE(merged) << merged.error().chain();
    const IncludeMesh& mesh = merged->mesh;
    EXPECT_EQ(mesh.skipped_closure_cap_faces, 2u);  // the lid
    EXPECT_EQ(mesh.retained_topology_faces, mesh.topology_face_count);
    EXPECT_EQ(mesh.topology_face_count, 200u - 32u);  // the 4 × 4 cells under the lid are gone
    EXPECT_EQ(mesh.faces.size() - mesh.topology_face_count, 10u);  // walls and floor, whole
    expect_sealed_surface(mesh, 100, -frustum_volume(10, 20, 20), 0.0);
    EXPECT_EQ(merged->progress.front(), 300000u);
    EXPECT_GE(merged->progress.back(), 949999u);
}

TEST(IncludeShellInTopology, PitRisingAboveTheTopologyIsClippedAlongTheCut) {
    auto topology = grid_surface(0, 0, 10, 10, 10, [](double, double) { return 0.0; });
    // Walls from half-width 10 at z = -20 to half-width 20 at z = 10 cross z = 0 at half-width 50/3.
    auto pit = square_frustum(50, 50, 10, -20, 20, 10);
    auto merged = merge(*topology, *pit);
    ASSERT_TRUE(merged) << merged.error().chain();
    EXPECT_EQ(merged->mesh.skipped_closure_cap_faces, 2u);
    expect_sealed_surface(merged->mesh, 100, -frustum_volume(10, 50.0 / 3.0, 20), 0.0);
}

TEST(IncludeShellInTopology, StockpileKeepsItsTopAndSidesAboveTheTopology) {
    // A base larger than the top makes the base the closure cap; the base lies wholly below the topology.
    // Its sides (half-width 20 at z = -10 to 8 at z = 15) cross z = 0 at half-width 15.2.
    auto stockpile = square_frustum(50, 50, 20, -10, 8, 15);
    struct Case {
        const char* name;
        std::function<double(double, double)> height;
        double base_integral;  // of the topology over its square
        double volume;         // gained above it; NaN: not known in closed form
    };
    const Case cases[] = {
        {"flat", [](double, double) { return 0.0; }, 0.0, frustum_volume(15.2, 8, 15)},
        {"sloped", [](double x, double y) { return 0.02 * x + 0.01 * y; }, 100.0 * 100.0 * 1.5, std::nan("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto topology = grid_surface(0, 0, 10, 10, 10, c.height);
        auto merged = merge(*topology, *stockpile);
        ASSERT_TRUE(merged) << merged.error().chain();
        const IncludeMesh& mesh = merged->mesh;
        EXPECT_EQ(mesh.skipped_closure_cap_faces, 2u);
        for (std::size_t f = mesh.topology_face_count; f < mesh.faces.size(); ++f)
            for (std::uint32_t v : mesh.faces[f]) {
                const Vec3& p = mesh.vertices[v];
                EXPECT_GE(p.z, c.height(p.x, p.y) - 1e-6);
            }
        if (std::isnan(c.volume)) {
            const double gained = test::plan_height_integral(mesh.vertices, mesh.faces) - c.base_integral;
            EXPECT_GT(gained, 0.0);
            EXPECT_LT(gained, frustum_volume(20, 8, 25));
        }
        expect_sealed_surface(mesh, 100, c.volume, c.base_integral);
    }
}

// The mesh without some faces (a frustum without its lid or its base), vertices moved as given.
std::shared_ptr<const TriangulationMesh> edited(const TriangulationMesh& mesh, std::vector<std::size_t> dropped,
                                                std::vector<std::pair<std::size_t, Vec3>> moved = {}) {
    std::vector<Vec3> vertices = mesh.vertices();
    for (auto& [v, p] : moved) vertices[v] = p;
    std::vector<Face> faces;
    for (std::size_t f = 0; f < mesh.faces().size(); ++f)
        if (std::find(dropped.begin(), dropped.end(), f) == dropped.end()) faces.push_back(mesh.faces()[f]);
    return make_mesh(std::move(vertices), std::move(faces));
}

TEST(IncludeShellInTopology, OpenPitWithARaisedRimPointGetsASkirtAndIsClipped) {
    auto topology = grid_surface(0, 0, 10, 10, 10, [](double, double) { return 0.0; });
    // No lid; the rim lies on the topology except one corner raised by 1 m.
    auto frustum = square_frustum(50, 50, 10, -20, 20, 0);
    auto pit = edited(*frustum, {2, 3}, {{6, Vec3{70, 70, 1}}});
    auto merged = merge(*topology, *pit);
    ASSERT_TRUE(merged) << merged.error().chain();
    EXPECT_EQ(merged->mesh.skipped_closure_cap_faces, 0u);
    for (std::size_t f = merged->mesh.topology_face_count; f < merged->mesh.faces.size(); ++f)
        for (std::uint32_t v : merged->mesh.faces[f]) EXPECT_LE(merged->mesh.vertices[v].z, 1e-6);
    expect_sealed_surface(merged->mesh, 100, std::nan(""), 0.0);
}

TEST(IncludeShellInTopology, CoversAWavyTerrainOnceAlongAnIrregularCut) {
    // A terrain of 80 × 80 cells with a wave and a hollow, and an open pit shell whose walls meet it along
    // an irregular line: the cells of the coverages there are long and thin, and pieces of a face taken
    // over two neighbouring cells with any widening overlap each other.
    auto topology = grid_surface(0, 0, 10, 80, 80, [](double x, double y) {
        return 300 + 40 * std::sin(x / 150) * std::cos(y / 200) - 60 * std::exp(-((x - 400) * (x - 400) + (y - 400) * (y - 400)) / 28800);
    });
    auto pit = edited(*square_frustum(400, 400, 100, 150, 350, 400), {2, 3});
    auto merged = merge(*topology, *pit);
    ASSERT_TRUE(merged) << merged.error().chain();
    const IncludeMesh& mesh = merged->mesh;
    double plan_area_sum = 0.0;
    for (const auto& f : mesh.faces) {
        const Vec3 &a = mesh.vertices[f[0]], &b = mesh.vertices[f[1]], &c = mesh.vertices[f[2]];
        plan_area_sum += std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    }
    EXPECT_NEAR(plan_area_sum, 800.0 * 800.0, 1e-5);  // widened pieces gave 6.5e-4 m² too much
    expect_sealed_surface(mesh, 800, std::nan(""), 0.0);
}

TEST(IncludeShellInTopology, FloatingStockpileReachesTheTopologyThroughItsSkirt) {
    auto topology = grid_surface(0, 0, 10, 10, 10, [](double, double) { return 0.0; });
    // No base; its rim (half-width 20) floats 2 m above the topology.
    auto stockpile = edited(*square_frustum(50, 50, 20, 2, 10, 12), {0, 1});
    auto merged = merge(*topology, *stockpile);
    ASSERT_TRUE(merged) << merged.error().chain();
    const IncludeMesh& mesh = merged->mesh;
    // The skirt stands from the topology up to the rim: the gained volume is the frustum on a 40 × 40 prism.
    EXPECT_NEAR(test::plan_height_integral(mesh.vertices, mesh.faces), frustum_volume(20, 10, 10) + 40.0 * 40.0 * 2.0, 1e-3);
    auto coverage = test::shapely_plan_coverage(mesh.vertices, mesh.faces, "POLYGON((0 0, 100 0, 100 100, 0 100, 0 0))");
    if (!coverage) GTEST_SKIP() << "python3-shapely is not available; plan coverage not compared";
    EXPECT_LT(coverage->difference_area, 1e-3);
    EXPECT_NEAR(coverage->triangle_area_sum, 10000.0, 1e-3);
}

TEST(IncludeShellInTopology, FailsWithTheStepThatCouldNotGoOn) {
    auto topology = grid_surface(0, 0, 10, 10, 10, [](double, double) { return 0.0; });
    // A pit wholly above the topology keeps nothing below it.
    auto floating_pit = square_frustum(50, 50, 10, 5, 20, 25);
    // An octahedron without flat faces beside the topology: no cap, nothing over the topology.
    auto octahedron = make_mesh({{300, 0, 0}, {310, 0, 0}, {305, 5, 0}, {305, -5, 0}, {305, 0, 5}, {305, 0, -5}},
                                {{0, 3, 4}, {3, 1, 4}, {1, 2, 4}, {2, 0, 4}, {3, 0, 5}, {1, 3, 5}, {2, 1, 5}, {0, 2, 5}});
    struct Case {
        const char* name;
        std::shared_ptr<const TriangulationMesh> solid;
        const char* error;
    };
    const Case cases[] = {
        {"pit above the topology", floating_pit,
         "Pit/stockpile clip failed after vertical rim extension: Pit/stockpile solid has no geometry on the retained "
         "side of the topology"},
        {"no cap and no overlap", octahedron, "Pit/stockpile solid has no flat closure cap and does not overlap the topology"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto merged = merge(*topology, *c.solid);
        ASSERT_FALSE(merged);
        EXPECT_EQ(merged.error().chain(), c.error);
    }
}

TEST(IncludeShellInTopology, WritesDiagnosticsOnlyWhenAskedTo) {
    auto topology = grid_surface(0, 0, 10, 10, 10, [](double, double) { return 0.0; });
    auto pit = square_frustum(50, 50, 10, -20, 20, 10);
    model::test::LineCapture log;
    ::unsetenv("VANTRIC_INCLUDE_DIAG");
    ASSERT_TRUE(merge(*topology, *pit));
    EXPECT_TRUE(log.diagnostics_containing("include diag").empty());

    ::setenv("VANTRIC_INCLUDE_DIAG", "", 1);
    auto merged = merge(*topology, *pit);
    ::unsetenv("VANTRIC_INCLUDE_DIAG");
    ASSERT_TRUE(merged);
    for (const char* phase : {"include diag: shape clip ", "include diag: rings ", "include diag: coverage ",
                              "include diag: boundary scan ", "include diag: shape coverage ", "include diag: shape emit ",
                              "include diag: fragment ", "include diag: assemble "})
        EXPECT_EQ(log.diagnostics_containing(phase).size(), 1u) << phase;
    EXPECT_EQ(log.diagnostics_containing("rings, largest sizes [").size(), 1u);
    EXPECT_EQ(log.diagnostics_containing("(40 boundary edges, 0 interior cracks dropped)").size(), 1u);
    for (const auto& line : log.diagnostics_containing("include diag")) {
        EXPECT_EQ(line.target, "vantric::include") << line.text;
        EXPECT_EQ(line.level, model::DiagnosticLevel::Debug) << line.text;
    }
    EXPECT_TRUE(log.messages().empty());  // nothing of this reaches the console
}

TEST(FormatDiagnosticDuration, UsesTheLargestUnitAndDropsTrailingZeros) {
    using std::chrono::nanoseconds;
    EXPECT_EQ(format_diagnostic_duration(nanoseconds(12'500'000)), "12.5ms");
    EXPECT_EQ(format_diagnostic_duration(nanoseconds(1'234'567'000)), "1.234567s");
    EXPECT_EQ(format_diagnostic_duration(nanoseconds(12'500)), "12.5µs");
    EXPECT_EQ(format_diagnostic_duration(nanoseconds(800)), "800ns");
    EXPECT_EQ(format_diagnostic_duration(nanoseconds(2'000'000)), "2ms");
}

}  // namespace
}  // namespace vantric::triangulation_editing::merge
