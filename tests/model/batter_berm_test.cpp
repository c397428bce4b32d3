#include "model/batter_berm.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "model/polyline_geometry.h"
#include "python_check.h"
#include "support/test_support.h"

namespace vantric::model {
namespace {

const std::vector<Vec3> crest = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
const BatterBermParameters pit{5.0, 45.0, 10.0, false};

// The square of `inset` inside the crest, at height z, in the crest's order and orientation.
void expect_square(const std::vector<Vec3>& ring, double inset, double z) {
    ASSERT_EQ(ring.size(), 4u) << inset;
    const double lo = inset, hi = 100 - inset;
    const Vec3 expected[] = {{lo, lo, z}, {hi, lo, z}, {hi, hi, z}, {lo, hi, z}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(ring[i].x, expected[i].x, 1e-9) << inset << " " << i;
        EXPECT_NEAR(ring[i].y, expected[i].y, 1e-9) << inset << " " << i;
        EXPECT_NEAR(ring[i].z, expected[i].z, 1e-12) << inset << " " << i;
    }
}

TEST(BatterBerm, BenchesOfASquarePit) {
    auto result = generate_batter_berm(crest, true, pit);
    // Three benches fit; the fourth toe ring would lie 55 m inside a crest of half-width 50.
    ASSERT_EQ(result.benches, 3u);
    ASSERT_EQ(result.rings.size(), 6u);
    const double toes[] = {10, 25, 40}, berms[] = {15, 30, 45};
    for (int k = 0; k < 3; ++k) {
        expect_square(result.rings[2 * k], toes[k], -10.0 * (k + 1));
        expect_square(result.rings[2 * k + 1], berms[k], -10.0 * (k + 1));
    }
    // A stockpile climbs instead.
    auto up = generate_batter_berm(crest, true, {5.0, 45.0, 10.0, true});
    ASSERT_EQ(up.benches, 3u);
    expect_square(up.rings[5], 45, 30);
    // A clockwise crest benches inwards all the same (its rings keep its orientation).
    std::vector<Vec3> clockwise(crest.rbegin(), crest.rend());
    auto cw = generate_batter_berm(clockwise, true, pit);
    ASSERT_EQ(cw.benches, 3u);
    for (std::size_t i = 0; i < cw.rings.size(); ++i)
        EXPECT_NEAR(signed_plan_area(cw.rings[i]), -signed_plan_area(result.rings[i]), 1e-6) << i;
}

TEST(BatterBerm, InvalidParametersGiveNoBench) {
    const BatterBermParameters invalid[] = {
        {5, 90, 10, false}, {5, 45, 0, false}, {0, 45, 10, false}, {5, 0, 10, false},
        {5, std::nan(""), 10, false}, {std::numeric_limits<double>::infinity(), 45, 10, false}, {5, 45, -1, false},
    };
    for (const auto& p : invalid) {
        EXPECT_FALSE(batter_berm_parameters_valid(p));
        auto result = generate_batter_berm(crest, true, p);
        EXPECT_EQ(result.benches, 0u);
        EXPECT_TRUE(result.rings.empty());
    }
}

TEST(BatterBerm, OpenSourcesBenchToTheRight) {
    const std::vector<Vec3> line = {{0, 0, 50}, {100, 0, 50}};
    auto result = generate_batter_berm(line, false, {5.0, 45.0, 10.0, false});
    // An open source stops only at the bench cap.
    EXPECT_EQ(result.benches, batter_berm_bench_cap);
    ASSERT_GE(result.rings.size(), 2u);
    EXPECT_NEAR(result.rings[0][0].y, -10, 1e-9);
    EXPECT_NEAR(result.rings[1][1].y, -15, 1e-9);
    EXPECT_EQ(result.rings[1][1].z, 40.0);
}

TEST(BatterBerm, ReflexCornersAreCutSquare) {
    // An L-shaped pit: the corner at (50, 50) is reflex, where an inward offset's lines part; the ring cuts
    // that corner square, 10 m from the vertex along its bisector, instead of mitring out to 10·√2.
    const std::vector<Vec3> l_shape = {{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {50, 50, 0}, {50, 100, 0}, {0, 100, 0}};
    const auto ring = build_batter_berm_polylines(l_shape, true, 10.0, -10.0);
    // Five convex corners keep one mitre point each; the reflex one gives two cut points.
    ASSERT_EQ(ring.size(), 7u);
    const Vec2 cut_a = plan(ring[3]), cut_b = plan(ring[4]);
    const double s = 60 - 10 * std::numbers::sqrt2;  // 10 from (50, 50) along the bisector (-1, -1)/√2
    EXPECT_NEAR(cut_a.x, s, 1e-9);
    EXPECT_NEAR(cut_a.y, 40, 1e-9);
    EXPECT_NEAR(cut_b.x, 40, 1e-9);
    EXPECT_NEAR(cut_b.y, s, 1e-9);
    for (const Vec3& p : ring) EXPECT_EQ(p.z, -10.0);
}

// Toe and berm rings of random convex and star-shaped crests against shapely's inward buffer with square
// cut corners (a mitre limited at the offset distance itself), bench by bench.
TEST(BatterBerm, RingsAgreeWithShapelyInwardBuffers) {
    VANTRIC_REQUIRE_SHAPELY();
    std::mt19937 rng(113);
    std::string script = "from shapely.geometry import Polygon\n";
    std::size_t compared = 0;
    for (int c = 0; c < 8; ++c) {
        std::uniform_real_distribution<double> radius(c % 2 ? 150 : 200, 200);
        const std::size_t n = 8 + rng() % 12;
        std::vector<Vec3> ring;
        for (std::size_t i = 0; i < n; ++i) {
            const double a = 2 * std::numbers::pi * double(i) / double(n);
            const double r = radius(rng);
            ring.push_back({600000 + r * std::cos(a), 7000000 + r * std::sin(a), 300});
        }
        if (c % 3 == 0) std::reverse(ring.begin(), ring.end());
        const BatterBermParameters p{8.0, 60.0, 12.0, false};
        auto result = generate_batter_berm(ring, true, p);
        ASSERT_GE(result.benches, 2u);
        const double run = 12.0 / std::tan(60.0 * std::numbers::pi / 180.0);
        std::ostringstream coords;
        coords.precision(17);
        for (const Vec3& q : ring) coords << "(" << q.x << "," << q.y << "),";
        script += "src = Polygon([" + coords.str() + "])\n";
        for (std::uint32_t k = 1; k <= std::min(result.benches, 3u); ++k) {
            const double distances[] = {(k - 1) * p.berm_width + k * run, k * (p.berm_width + run)};
            for (int which = 0; which < 2; ++which) {
                std::ostringstream ours;
                ours.precision(17);
                for (const Vec3& q : result.rings[2 * (k - 1) + which]) ours << "(" << q.x << "," << q.y << "),";
                script += "ref = src.buffer(-" + std::to_string(distances[which]) + ", join_style=2, mitre_limit=1.0)\n";
                script += "print(repr(Polygon([" + ours.str() + "]).hausdorff_distance(ref)))\n";
                ++compared;
            }
        }
    }
    auto out = vantric::testing::python_output(script, "");
    ASSERT_TRUE(out.has_value());
    std::istringstream lines(*out);
    for (std::size_t i = 0; i < compared; ++i) {
        double distance = 0;
        ASSERT_TRUE(lines >> distance);
        EXPECT_LT(distance, 1e-5) << "ring " << i;
    }
}

// Short segments of a crest vanish as the benches step in: a 3 m step, a 95 m edge beside a reflex corner,
// and a surveyed crest whose points scatter by 0.4 m. Each ring must stay clear of the crest by its offset
// (a segment run backwards used to fold spikes into the batter below, and a step stopped every bench) and
// follow shapely's inward buffer with square-cut corners, the largest part where it splits.
TEST(BatterBerm, ShortCrestSegmentsVanishWithoutSpikes) {
    VANTRIC_REQUIRE_SHAPELY();
    struct Case {
        const char* name;
        std::vector<Vec3> crest;
        BatterBermParameters parameters;
        std::uint32_t benches;       // as many as fit
        std::uint32_t exact_rings;   // rings equal to shapely's; beyond them ours may keep up to 0.5 m more
    };
    std::vector<Case> cases;
    cases.push_back({"step",
                     {{0, 0, 0}, {40, 0, 0}, {40, 3, 0}, {60, 3, 0}, {60, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}},
                     {1.0, 45.0, 10.0, false}, 4, 8});
    std::vector<Vec3> pit_crest = {{0, 0, 0},     {0, 260, 0},   {140, 300, 0}, {190, 230, 0}, {260, 300, 0},
                                   {420, 280, 0}, {400, 120, 0}, {330, 90, 0},  {360, 0, 0}};
    for (Vec3& q : pit_crest) q = {512000 + q.x, 7012000 + q.y, 1200};
    cases.push_back({"pit", pit_crest, {8.0, 60.0, 15.0, false}, 6, 12});
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> scatter(-0.4, 0.4);
    std::vector<Vec3> surveyed;
    for (int i = 0; i < 400; ++i) {
        const double t = 2 * std::numbers::pi * i / 400;
        const double r = 1 + 0.08 * std::sin(3 * t);
        surveyed.push_back({512000 + 150 * r * std::cos(t) + scatter(rng), 7012000 + 100 * r * std::sin(t) + scatter(rng), 1200});
    }
    cases.push_back({"surveyed", surveyed, {8.0, 60.0, 15.0, false}, 5, 1});

    std::string script = "from shapely.geometry import Polygon, MultiPolygon, LineString, Point\n";
    std::vector<std::pair<std::string, bool>> rings;  // name, compared exactly
    for (const Case& c : cases) {
        auto result = generate_batter_berm(c.crest, true, c.parameters);
        EXPECT_EQ(result.benches, c.benches) << c.name;
        const double run = c.parameters.bench_height / std::tan(c.parameters.batter_angle * std::numbers::pi / 180.0);
        std::ostringstream coords;
        coords.precision(17);
        for (const Vec3& q : c.crest) coords << "(" << q.x << "," << q.y << "),";
        script += "src = Polygon([" + coords.str() + "])\nedge = LineString(list(src.exterior.coords))\n";
        for (std::size_t i = 0; i < result.rings.size(); ++i) {
            const double k = double(i / 2 + 1);
            const double d = i % 2 == 0 ? (k - 1) * c.parameters.berm_width + k * run : k * (c.parameters.berm_width + run);
            std::ostringstream ours;
            ours.precision(17);
            for (const Vec3& q : result.rings[i]) {
                ours << "(" << q.x << "," << q.y << "),";
                EXPECT_EQ(q.z, c.crest[0].z - c.parameters.bench_height * k) << c.name << " ring " << i;
            }
            // The distance at full precision, so the clearance is measured against the offset itself.
            std::ostringstream distance;
            distance.precision(17);
            distance << d;
            script += "d = " + distance.str() + "\ng = src.buffer(-d, join_style=2, mitre_limit=1.0)\n"
                      "ref = max(g.geoms if isinstance(g, MultiPolygon) else [g], key=lambda p: p.area)\n"
                      "ours = Polygon([" + ours.str() + "])\n"
                      "print(repr(ours.hausdorff_distance(ref)), repr(min(edge.distance(Point(q)) for q in ours.exterior.coords) - d))\n";
            rings.emplace_back(std::string(c.name) + " ring " + std::to_string(i + 1), i < c.exact_rings);
        }
    }
    auto out = vantric::testing::python_output(script, "");
    ASSERT_TRUE(out.has_value());
    std::istringstream lines(*out);
    for (const auto& [name, exact] : rings) {
        double gap = 0, clearance = 0;
        ASSERT_TRUE(lines >> gap >> clearance) << name;
        EXPECT_LT(gap, exact ? 1e-5 : 0.5) << name;
        EXPECT_GT(clearance, -1e-6) << name;
    }
}

}  // namespace
}  // namespace vantric::model
