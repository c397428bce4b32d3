#include "model/constrained_triangulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "model/detail/cdt_impl.h"
#include "python_check.h"
#include "support/test_support.h"

namespace vantric::model {
namespace {

double area2(Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

std::vector<std::uint32_t> insert_all(ConstrainedTriangulation& cdt, const std::vector<Vec2>& points) {
    std::vector<std::uint32_t> out;
    for (Vec2 p : points) out.push_back(*cdt.insert(p));
    return out;
}

// The refusals the copies of the coordinate check gave: not a number was "TooLarge" in one of them.
TEST(ConstrainedTriangulation, CoordinatesOutsideTheKernelsRangeAreRefusedByName) {
    const struct {
        double value;
        const char* refusal;
    } cases[] = {
        {0.0, nullptr},   {-0.0, nullptr},           {1e-40, nullptr},       {3e60, nullptr},
        {1e-43, "TooSmall"}, {-1e-300, "TooSmall"},  {4e60, "TooLarge"},     {-INFINITY, "TooLarge"},
        {NAN, "NAN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const char* refusal = cdt_coordinate_refusal(c.value);
        EXPECT_EQ(refusal == nullptr, c.refusal == nullptr);
        if (refusal && c.refusal) {
            EXPECT_STREQ(refusal, c.refusal);
        }
        ConstrainedTriangulation cdt;
        auto v = cdt.insert({1.0, c.value});
        EXPECT_EQ(v.has_value(), c.refusal == nullptr);
        if (!v && c.refusal) {
            EXPECT_EQ(v.error().message(), c.refusal);
        }
    }
}

// Two diagonals of a square: how each crossing rule treats the second, and where the faces' crossing
// levels put them.
TEST(ConstrainedTriangulation, CrossingConstraintsAreSplitFromTheConstraintsOrTheEdgesOrRefused) {
    const std::vector<Vec2> square{{0, 0}, {2, 2}, {0, 2}, {2, 0}};
    const struct {
        CdtCrossings crossings;
        bool second_inserted;
        std::size_t vertices;
        std::size_t chain;  // constraint edges listed for the second diagonal
    } cases[] = {
        {CdtCrossings::from_inserted_constraints, true, 5, 2},
        {CdtCrossings::from_crossed_edges, true, 5, 0},
        {CdtCrossings::refused, false, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.crossings));
        ConstrainedTriangulation cdt(c.crossings);
        const auto v = insert_all(cdt, square);
        ASSERT_TRUE(cdt.insert_constraint(v[0], v[1]));
        auto second = cdt.insert_constraint(v[2], v[3]);
        ASSERT_EQ(second.has_value(), c.second_inserted);
        EXPECT_EQ(cdt.vertex_count(), c.vertices);
        if (second) {
            EXPECT_EQ(second->size(), c.chain);
        }
        if (c.vertices == 5) {
            EXPECT_EQ(cdt.position(4), (Vec2{1, 1}));
        }
        const auto faces = cdt.faces();
        EXPECT_EQ(faces.size(), c.vertices == 5 ? 4u : 2u);
        for (const auto& f : faces) EXPECT_GT(area2(cdt.position(f[0]), cdt.position(f[1]), cdt.position(f[2])), 0);
        // Every face touches the hull, so none lies beyond a constraint.
        for (std::uint32_t level : cdt.face_crossing_levels()) EXPECT_EQ(level, 0u);
    }
    ConstrainedTriangulation hierarchy(CdtCrossings::from_inserted_constraints);
    const auto v = insert_all(hierarchy, square);
    hierarchy.insert_constraint(v[0], v[1]);
    const auto chain = hierarchy.insert_constraint(v[2], v[3]);
    EXPECT_EQ(*chain, (std::vector<CdtEdge>{{v[2], 4}, {4, v[3]}})) << "in order from the first end";
}

// A ring inserted twice over lies two constraints deep where constraints are counted one by one, one deep
// where an edge counts once; nested rings step the level up by one each.
TEST(ConstrainedTriangulation, CrossingLevelsCountTheConstraintsAroundEachFace) {
    const std::vector<std::vector<Vec2>> rings{
        {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}, {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
    for (CdtCrossings crossings : {CdtCrossings::from_inserted_constraints, CdtCrossings::from_crossed_edges}) {
        for (int times : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << static_cast<int>(crossings) << " x" << times);
            ConstrainedTriangulation cdt(crossings);
            for (const auto& ring : rings) {
                const auto v = insert_all(cdt, ring);
                for (int t = 0; t < times; ++t)
                    for (std::size_t i = 0; i < v.size(); ++i) ASSERT_TRUE(cdt.insert_constraint(v[i], v[(i + 1) % v.size()]));
            }
            const auto faces = cdt.faces();
            const auto levels = cdt.face_crossing_levels();
            ASSERT_EQ(levels.size(), faces.size());
            const std::uint32_t step = crossings == CdtCrossings::from_inserted_constraints ? times : 1;
            for (std::size_t k = 0; k < faces.size(); ++k) {
                const Vec2 c = (cdt.position(faces[k][0]) + cdt.position(faces[k][1]) + cdt.position(faces[k][2])) * (1.0 / 3.0);
                const double r = std::max(std::abs(c.x), std::abs(c.y));
                const std::uint32_t depth = r < 1 ? 3 : r < 5 ? 2 : 1;
                EXPECT_EQ(levels[k], depth * step) << c.x << " " << c.y;
            }
        }
    }
}

TEST(ConstrainedTriangulation, DistinctPointsGoInAtOnceNumberedByTheirPlace) {
    ConstrainedTriangulation cdt(CdtCrossings::from_crossed_edges);
    ASSERT_TRUE(*cdt.insert({-1, -1}) == 0);
    const std::vector<Vec2> points{{0, 0}, {3, 0}, {3, 3}, {0, 3}, {1.5, 1.5}};
    ASSERT_TRUE(cdt.insert_distinct(points));
    ASSERT_EQ(cdt.vertex_count(), 6u);
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(cdt.position(static_cast<std::uint32_t>(i + 1)), points[i]);
    EXPECT_EQ(*cdt.insert({3, 3}), 3u) << "a point already there is the vertex already there";
    ConstrainedTriangulation twice(CdtCrossings::from_crossed_edges);
    EXPECT_FALSE(twice.insert_distinct(std::vector<Vec2>{{0, 0}, {1, 0}, {0, 0}}));
}

// Distinct points inserted after constraints crossed, in every mode: the made points keep their numbers
// before the new ones, which are numbered by their place (a made point not yet numbered made this fail).
TEST(ConstrainedTriangulation, DistinctPointsAfterACrossingFollowTheMadePoint) {
    for (const CdtCrossings crossings : {CdtCrossings::from_inserted_constraints, CdtCrossings::from_crossed_edges}) {
        ConstrainedTriangulation cdt(crossings);
        const std::vector<std::uint32_t> square = insert_all(cdt, {{0, 0}, {2, 2}, {0, 2}, {2, 0}});
        ASSERT_TRUE(cdt.insert_constraint(square[0], square[1]));
        ASSERT_TRUE(cdt.insert_constraint(square[2], square[3]));  // makes (1, 1)
        const std::vector<Vec2> more{{5, 5}, {-3, 4}, {4, -3}};
        ASSERT_TRUE(cdt.insert_distinct(more));
        ASSERT_EQ(cdt.vertex_count(), 8u);
        EXPECT_EQ(cdt.position(4), (Vec2{1, 1}));
        for (std::uint32_t i = 0; i < more.size(); ++i) EXPECT_EQ(cdt.position(5 + i), more[i]);
        EXPECT_EQ(*cdt.insert({-3, 4}), 6u);
    }
}

// Points in general position have one Delaunay triangulation: ours and scipy's (Qhull) list the same faces.
// Points placed at once and then inserted in the caller's order, constraints interleaved, give the same
// numbers, positions, faces and crossing levels as the same points inserted one by one; this holds for
// repeated points, points on later constraints and crossings made between insertions, in every mode.
TEST(ConstrainedTriangulation, PlacedPointsAreNumberedAsIfInsertedOneByOne) {
    struct Case {
        const char* label;
        CdtCrossings crossings;
        int points;
        int repeats;     // extra copies of earlier points
        int stride;      // a constraint from every stride-th point to the one before
        bool leftovers;  // the last points are placed but never inserted
    };
    const Case cases[] = {
        {"hierarchy, crossing chords", CdtCrossings::from_inserted_constraints, 400, 40, 3, false},
        {"hierarchy, no constraints, repeats", CdtCrossings::from_inserted_constraints, 300, 100, 0, false},
        {"split edges", CdtCrossings::from_crossed_edges, 400, 40, 5, false},
        {"refused crossings", CdtCrossings::refused, 300, 20, 7, false},
        {"hierarchy, leftovers numbered last", CdtCrossings::from_inserted_constraints, 200, 10, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::mt19937 rng(17);
        std::uniform_real_distribution<double> u(0, 100);
        std::vector<Vec2> points;
        for (int i = 0; i < c.points; ++i) points.push_back({std::round(u(rng) * 8) / 8, std::round(u(rng) * 8) / 8});
        for (int i = 0; i < c.repeats; ++i) points.insert(points.begin() + static_cast<std::ptrdiff_t>(rng() % points.size()),
                                                          points[rng() % points.size()]);
        const std::size_t inserted = c.leftovers ? points.size() - 25 : points.size();

        auto build = [&](bool placed) {
            ConstrainedTriangulation cdt(c.crossings);
            if (placed) {
                EXPECT_EQ(cdt.place(points), points.size());
            }
            std::vector<std::uint32_t> numbers;
            std::vector<std::optional<std::vector<CdtEdge>>> chains;
            for (std::size_t i = 0; i < inserted; ++i) {
                numbers.push_back(placed ? cdt.insert_placed(i) : *cdt.insert(points[i]));
                if (c.stride > 0 && i > 0 && i % static_cast<std::size_t>(c.stride) == 0 && numbers[i] != numbers[i - 5 * (i > 5)])
                    chains.push_back(cdt.insert_constraint(numbers[i - 5 * (i > 5)], numbers[i]));
            }
            if (!placed)
                for (std::size_t i = inserted; i < points.size(); ++i) numbers.push_back(*cdt.insert(points[i]));
            std::vector<Vec2> positions;
            for (std::uint32_t v = 0; v < cdt.vertex_count(); ++v) positions.push_back(cdt.position(v));
            if (placed)  // the leftovers were numbered when the vertex count was read
                for (std::size_t i = inserted; i < points.size(); ++i) numbers.push_back(cdt.insert_placed(i));
            // Faces by their corners' positions, which hold whatever order the made points were numbered in.
            std::set<std::tuple<std::array<std::pair<double, double>, 3>, std::uint32_t>> faces;
            const auto f = cdt.faces();
            const auto levels = cdt.face_crossing_levels();
            EXPECT_EQ(f.size(), levels.size());
            for (std::size_t k = 0; k < f.size(); ++k) {
                std::array<std::pair<double, double>, 3> corners;
                for (int i = 0; i < 3; ++i) corners[i] = {positions[f[k][i]].x, positions[f[k][i]].y};
                std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
                faces.insert({corners, levels[k]});
            }
            if (c.crossings != CdtCrossings::from_inserted_constraints) {
                // Made points are numbered in the triangulator's storage order here: compare them as a set.
                const auto given = static_cast<std::ptrdiff_t>(std::set(numbers.begin(), numbers.end()).size());
                std::sort(positions.begin() + given, positions.end(),
                          [](Vec2 a, Vec2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
            }
            return std::tuple{numbers, chains, positions, faces};
        };
        const auto [n1, c1, p1, f1] = build(false);
        const auto [n2, c2, p2, f2] = build(true);
        EXPECT_EQ(n1, n2);
        EXPECT_EQ(c1, c2);
        ASSERT_EQ(p1.size(), p2.size());
        for (std::size_t v = 0; v < p1.size(); ++v) {
            EXPECT_EQ(p1[v].x, p2[v].x) << v;
            EXPECT_EQ(p1[v].y, p2[v].y) << v;
        }
        EXPECT_EQ(f1, f2);
        EXPECT_GT(f1.size(), 100u);
        if (c.stride > 0 && c.crossings != CdtCrossings::refused) {
            EXPECT_GT(p1.size(), static_cast<std::size_t>(c.points));  // crossings were made
        }
    }
}

// The triangulation told to expect dense constraints keeps the constraint hierarchy only once a constraint
// crosses or overlaps another, and answers every call as the hierarchy kept from the start: the same numbers, constraint edges, positions,
// faces in the same order and crossing levels, whether the hierarchy is never needed, needed from an
// overlap (a ring inserted twice, a constraint along part of another, along an edge a later point split or
// along one reversed) or a crossing, and for input on one line. The points lie on a grid, so many are
// collinear and cocircular.
TEST(ConstrainedTriangulation, TheHierarchyMadeOnDemandAnswersAsTheHierarchy) {
    struct Step {
        enum Kind { place, insert_placed, insert, constraint, distinct } kind;
        std::uint32_t a = 0, b = 0;  // a placement index, or a constraint's ends by point (see `numbers`)
        std::vector<Vec2> points = {};  // to place, insert (one) or insert as distinct
    };
    std::vector<Vec2> grid;  // 12 x 12, row by row
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) grid.push_back({double(x), double(y)});
    auto at = [](int x, int y) { return static_cast<std::uint32_t>(12 * y + x); };
    std::vector<Step> common{{Step::place, 0, 0, grid}};
    std::mt19937 rng(5);
    std::vector<std::uint32_t> order(grid.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (std::uint32_t i : order) common.push_back({Step::insert_placed, i});
    // The grid's edge as a ring, its bottom in constraints that pass through vertices, rows 2, 5 and 8 as
    // polylines; a T from row 8 down to a point inserted on row 5's constraint, and points inserted on
    // constrained edges.
    for (int x = 0; x + 3 < 12; x += 3) common.push_back({Step::constraint, at(x, 0), at(x + 3, 0)});
    common.push_back({Step::constraint, at(9, 0), at(11, 0)});
    for (int k = 0; k + 1 < 12; ++k) {
        common.push_back({Step::constraint, at(11, k), at(11, k + 1)});
        common.push_back({Step::constraint, at(11 - k, 11), at(10 - k, 11)});
        common.push_back({Step::constraint, at(0, 11 - k), at(0, 10 - k)});
    }
    for (int x = 0; x + 1 < 12; ++x) common.push_back({Step::constraint, at(x, 2), at(x + 1, 2)});
    for (int x = 0; x + 3 < 12; x += 3) common.push_back({Step::constraint, at(x, 5), at(x + 3, 5)});
    for (int x = 0; x + 1 < 12; ++x) common.push_back({Step::constraint, at(x, 8), at(x + 1, 8)});
    common.push_back({Step::insert, 0, 0, {{7.5, 0}}});  // point 144, on the ring
    common.push_back({Step::insert, 0, 0, {{4.5, 5}}});  // point 145, on row 5
    common.push_back({Step::insert, 0, 0, {{7.5, 2}}});  // point 146, on row 2
    common.push_back({Step::constraint, at(4, 8), 145});
    common.push_back({Step::constraint, 146, at(9, 4)});
    common.push_back({Step::distinct, 0, 0, {{20, 20}, {-3, 15}, {6.25, 9.75}}});
    common.push_back({Step::constraint, 147, 148});

    auto with = [&](std::vector<Step> tail) {
        std::vector<Step> steps = common;
        steps.insert(steps.end(), tail.begin(), tail.end());
        return steps;
    };
    const struct {
        const char* label;
        std::vector<Step> steps;
        std::uint32_t deepest;  // the highest crossing level
    } cases[] = {
        {"never needed", common, 1},
        {"a ring inserted twice, the second time reversed",
         with({{Step::constraint, at(3, 9), at(4, 9)}, {Step::constraint, at(4, 9), at(4, 10)}, {Step::constraint, at(4, 10), at(3, 10)},
               {Step::constraint, at(3, 10), at(3, 9)}, {Step::constraint, at(3, 9), at(3, 10)}, {Step::constraint, at(3, 10), at(4, 10)},
               {Step::constraint, at(4, 10), at(4, 9)}, {Step::constraint, at(4, 9), at(3, 9)}, {Step::constraint, at(0, 0), at(11, 11)}}),
         3},
        {"along part of another", with({{Step::constraint, at(1, 0), at(11, 0)}}), 1},
        {"a ring edge again, reversed", with({{Step::constraint, at(0, 1), at(0, 0)}}), 1},
        {"along an edge split by a later point", with({{Step::constraint, 144, at(8, 0)}}), 1},
        {"a crossing, then more", with({{Step::constraint, at(0, 0), at(11, 11)}, {Step::insert, 0, 0, {{2.5, 2.5}}},
                                        {Step::constraint, at(0, 11), at(11, 0)}}),
         2},
        {"one line", {{Step::place, 0, 0, {{0, 0}, {1, 1}, {3, 3}, {2, 2}}},
                      {Step::insert_placed, 0}, {Step::insert_placed, 1}, {Step::insert_placed, 2}, {Step::insert_placed, 3},
                      {Step::constraint, 0, 2}, {Step::insert, 0, 0, {{1, 4}}}, {Step::constraint, 3, 4}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto run = [&](ConstrainedTriangulation::Impl& cdt) {
            std::ostringstream out;
            // By point: the placed points by their index, then the others in the order they went in.
            std::vector<std::uint32_t> numbers;
            for (const Step& s : c.steps) {
                switch (s.kind) {
                    case Step::place:
                        out << "placed " << cdt.place(s.points);
                        numbers.resize(s.points.size());
                        break;
                    case Step::insert_placed: numbers.at(s.a) = cdt.insert_placed(s.a); break;
                    case Step::insert: numbers.push_back(cdt.insert(s.points[0])); break;
                    case Step::distinct: {
                        const std::size_t base = cdt.vertex_count();
                        out << " distinct " << cdt.insert_distinct(s.points);
                        for (std::size_t i = 0; i < s.points.size(); ++i) numbers.push_back(static_cast<std::uint32_t>(base + i));
                        break;
                    }
                    case Step::constraint: {
                        std::vector<CdtEdge> edges;
                        const bool inserted = cdt.insert_constraint(numbers.at(s.a), numbers.at(s.b), edges);
                        out << "\n" << s.a << "-" << s.b << ":";
                        if (!inserted) out << " refused";
                        for (const CdtEdge& e : edges) out << " " << e[0] << "," << e[1];
                        break;
                    }
                }
            }
            out << "\nnumbers";
            for (std::uint32_t n : numbers) out << " " << n;
            out << "\npositions";
            const std::vector<Vec2> all = cdt.positions();
            EXPECT_EQ(all.size(), cdt.vertex_count());
            for (std::uint32_t v = 0; v < cdt.vertex_count(); ++v) {
                out << " " << cdt.position(v).x << "," << cdt.position(v).y;
                EXPECT_EQ(all.at(v), cdt.position(v)) << v;
            }
            const auto faces = cdt.faces();
            const auto levels = cdt.face_crossing_levels();
            const auto both = cdt.faces_and_crossing_levels();
            EXPECT_EQ(both.first, faces);
            EXPECT_EQ(both.second, levels);
            out << "\nfaces";
            for (std::size_t k = 0; k < faces.size(); ++k)
                out << " " << faces[k][0] << "," << faces[k][1] << "," << faces[k][2] << "/" << levels[k];
            EXPECT_GT(faces.size(), 1u);
            EXPECT_EQ(levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end()), c.deepest);
            return out.str();
        };
        const auto kept = detail::make_hierarchy_triangulation();
        const auto on_demand = detail::make_hierarchy_on_demand_triangulation();
        on_demand->expect_dense_constraints();
        EXPECT_EQ(run(*on_demand), run(*kept));
    }
}

// Placement stops before the first refused coordinate; the points before it are usable.
TEST(ConstrainedTriangulation, PlacementStopsAtTheFirstRefusedCoordinate) {
    for (const double bad : {double(NAN), double(INFINITY), 1e-100}) {
        SCOPED_TRACE(bad);
        ConstrainedTriangulation cdt;
        const std::vector<Vec2> points{{0, 0}, {1, 0}, {0, 1}, {bad, 2}, {3, 3}};
        ASSERT_EQ(cdt.place(points), 3u);
        for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(cdt.insert_placed(i), i);
        EXPECT_FALSE(cdt.insert(points[3]).has_value());
        EXPECT_EQ(cdt.faces().size(), 1u);
    }
}

// Surveyed points sit at eastings and northings of hundreds of thousands and millions of metres, where a
// coordinate keeps only a few digits below the metre: the case there is what a terrain from a scan meets.
TEST(DelaunayTriangulate, FacesAreScipysForPointsInGeneralPosition) {
    if (!vantric::testing::python_imports("numpy, scipy.spatial")) GTEST_SKIP() << "python3-scipy with numpy is not installed for /usr/bin/python3; skipping";
    struct Case {
        const char* label;
        double east, north;  // where the square of 2,000 m sits: the round origin scipy's input is moved by
        int points;
        bool millimetres;  // coordinates rounded to the millimetre, as a survey writes them
    };
    const Case cases[] = {
        {"around the origin", -1000, -1000, 400, false},
        {"at mine coordinates, to the millimetre", 500000, 7000000, 3000, true},
    };
    // Qhull loses points at mine coordinates (it reports them as coplanar), so the script moves them by a
    // round origin first; for these values that move is exact, and it leaves the triangulation as it is.
    const std::string script = R"(import sys, numpy
from scipy.spatial import Delaunay
rows = [[float(v) for v in line.split()] for line in sys.stdin if line.strip()]
shift, pts = numpy.array(rows[0]), numpy.array(rows[1:])
assert numpy.all((pts - shift) + shift == pts)
tri = Delaunay(pts - shift)
assert len(tri.coplanar) == 0
for s in tri.simplices:
    a, b, c = (int(i) for i in s)
    if (pts[b][0] - pts[a][0]) * (pts[c][1] - pts[a][1]) - (pts[b][1] - pts[a][1]) * (pts[c][0] - pts[a][0]) < 0:
        b, c = c, b
    k = min(range(3), key=lambda i: (a, b, c)[i])
    print(*((a, b, c)[k:] + (a, b, c)[:k]))
)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> coordinate(0, 2000);
        auto place = [&](double origin) {
            const double v = origin + coordinate(random);
            return c.millimetres ? std::round(v * 1000) / 1000 : v;
        };
        std::vector<Vec3> points(static_cast<std::size_t>(c.points));
        for (Vec3& p : points) {
            p.x = place(c.east);
            p.y = place(c.north);
        }
        auto ours = delaunay_triangulate(points);
        ASSERT_TRUE(ours) << ours.error().message();
        std::set<std::array<std::uint32_t, 3>> our_faces;
        for (auto f : *ours) {
            std::rotate(f.begin(), std::min_element(f.begin(), f.end()), f.end());
            our_faces.insert(f);
        }
        std::ostringstream input;
        input.precision(17);
        input << c.east << ' ' << c.north << '\n';
        for (const Vec3& p : points) input << p.x << ' ' << p.y << '\n';
        auto out = vantric::testing::python_output(script, input.str());
        ASSERT_TRUE(out);
        std::set<std::array<std::uint32_t, 3>> their_faces;
        std::istringstream lines(*out);
        for (std::uint32_t a, b, cc; lines >> a >> b >> cc;) their_faces.insert({a, b, cc});
        EXPECT_GT(their_faces.size(), 7u * points.size() / 4);
        EXPECT_EQ(our_faces, their_faces);
    }
    auto refused = delaunay_triangulate(std::vector<Vec3>{{0, 0, 0}, {NAN, 1, 0}, {1, 0, 0}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "coordinate nan of point 1 cannot be represented");
}

// The faces an odd number of constraints deep are the polygon shapely sees: equal area and nothing left over.
TEST(ConstrainedTriangulation, OddLevelFacesCoverThePolygonWithHolesAsShapelyDoes) {
    VANTRIC_REQUIRE_SHAPELY();
    const std::vector<std::vector<Vec2>> rings{
        {{0, 0}, {10, 0}, {12, 6}, {5, 9}, {-2, 5}},
        {{2, 2}, {4, 2}, {4, 4}, {2, 4}},
        {{6, 3}, {9, 3}, {7, 6}},
    };
    ConstrainedTriangulation cdt;
    for (const auto& ring : rings) {
        const auto v = insert_all(cdt, ring);
        for (std::size_t i = 0; i < v.size(); ++i) ASSERT_TRUE(cdt.insert_constraint(v[i], v[(i + 1) % v.size()]));
    }
    std::vector<std::vector<Vec2>> inside;
    const auto faces = cdt.faces();
    const auto levels = cdt.face_crossing_levels();
    for (std::size_t k = 0; k < faces.size(); ++k)
        if (levels[k] % 2 == 1) inside.push_back({cdt.position(faces[k][0]), cdt.position(faces[k][1]), cdt.position(faces[k][2])});
    ASSERT_FALSE(inside.empty());
    std::vector<std::vector<Vec2>> all = rings;
    all.insert(all.end(), inside.begin(), inside.end());
    const std::string script = std::string(test::python_read_rings) + R"(
from shapely.geometry import Polygon
from shapely.ops import unary_union
r = list(rings())
polygon = Polygon(r[0], r[1:3])
union = unary_union([Polygon(t) for t in r[3:]])
print(polygon.area, union.area, polygon.symmetric_difference(union).area)
)";
    auto out = vantric::testing::python_output(script, test::ring_input(all));
    ASSERT_TRUE(out);
    std::istringstream in(*out);
    double polygon = 0, union_area = 0, difference = 1;
    in >> polygon >> union_area >> difference;
    double ours = 0;
    for (const auto& t : inside) ours += area2(t[0], t[1], t[2]) / 2;
    EXPECT_NEAR(polygon, 90.5 - 4 - 4.5, 1e-9);
    EXPECT_NEAR(ours, polygon, 1e-9);
    EXPECT_NEAR(union_area, polygon, 1e-9);
    EXPECT_LT(difference, 1e-9);
}

}  // namespace
}  // namespace vantric::model
