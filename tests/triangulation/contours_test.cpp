/*
 * Builds height-field meshes on a regular grid, contours them with generate_contour_lines and
 * checks the polylines that come back. The early tests use surfaces whose lines can be worked out
 * by hand; the last two compare line counts and plan lengths with matplotlib and gdal_contour.
 * Heights pass through grid_mesh into a shared mesh, then through job_for into a ContourJob. A
 * line carries its level as the z of its points, so the tests group lines by the z of the first
 * point.
 */
#include "triangulation/contours.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <random>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantric::triangulation {
namespace {

using model::Vec3;

std::shared_ptr<const TriangulationMesh> mesh_of(std::vector<Vec3> vertices, std::vector<Face> faces) {
    auto mesh = model::triangulation::build_triangulation_mesh(std::move(vertices), std::move(faces));
    EXPECT_TRUE(mesh.has_value());
    return std::make_shared<const TriangulationMesh>(std::move(*mesh));
}

// A grid of n x n cells of side 1, two triangles each, heights from f.
template <typename F>
std::shared_ptr<const TriangulationMesh> grid_mesh(int n, F f) {
    // Vertices are stored row by row, so at(i, j) must use the same stride of n + 1: with n = 10,
    // vertex (3, 2) has index 2 * 11 + 3 = 25. f is called once per vertex in that order, which
    // keeps a random f reproducible for a fixed seed.
    std::vector<Vec3> v;
    std::vector<Face> faces;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) v.push_back({double(i), double(j), f(i, j)});
    auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Both triangles of a cell share the diagonal from (i, j) to (i + 1, j + 1) and run
            // counter-clockwise in plan.
            faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return mesh_of(std::move(v), std::move(faces));
}

const Rgba major_color{1, 0, 0, 1};
const Rgba minor_color{0, 0, 1, 1};

// Makes a job whose height range is exactly that of the mesh. The bounds have to be read before
// the mesh is moved into the job, because the parameter is null afterwards.
ContourJob job_for(std::shared_ptr<const TriangulationMesh> mesh, double minor, double major) {
    ContourJob job;
    job.z_min = mesh->bounds().min.z;
    job.z_max = mesh->bounds().max.z;
    job.mesh = std::move(mesh);
    job.minor_interval = minor;
    job.major_interval = major;
    job.major_color = major_color;
    job.minor_color = minor_color;
    return job;
}

TEST(Contours, LevelsOfBothIntervalsWithoutDuplicates) {
    EXPECT_EQ(contour_levels(0.5, 10.5, 1, 5), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // With equal intervals every level is a multiple of both, yet it must appear once. The next
    // two cases cover a range between two multiples, which gives no level, and decimal steps.
    EXPECT_EQ(contour_levels(-2.5, 2.5, 2, 2), (std::vector<double>{-2, 0, 2}));
    EXPECT_EQ(contour_levels(0.2, 0.8, 1, 5), std::vector<double>{});
    // In doubles 3 * 0.1 is 0.30000000000000004 while the major interval is 0.3. The comparison is
    // exact, so the two must merge into one level with the value 0.3. A level equal to the lower
    // bound, here 0.1, is included.
    EXPECT_EQ(contour_levels(0.1, 0.35, 0.1, 0.3), (std::vector<double>{0.1, 0.2, 0.3}));
}

TEST(Contours, AClosedHillGivesOneLoopPerLevelColoredByInterval) {
    // A pyramid: the centre 10 m up, the rim at 0.
    auto mesh = grid_mesh(10, [](int i, int j) { return 10.0 - 2.0 * std::max(std::abs(i - 5), std::abs(j - 5)) + 0.5; });
    std::atomic<bool> cancel{false};
    JobProgress progress;
    auto lines = generate_contour_lines(job_for(mesh, 1, 5), cancel, &progress);
    ASSERT_TRUE(lines) << lines.error().chain();
    // The extra 0.5 puts the heights between 0.5 and 10.5, so no level touches a vertex at the rim
    // or the peak and each one gives a single loop.
    ASSERT_EQ(lines->size(), 10u);  // levels 1 .. 10
    for (std::size_t k = 0; k < lines->size(); ++k) {
        const ContourPolyline& line = (*lines)[k];
        // A closed loop repeats its first point at the end, so even a triangular one has four
        // points.
        ASSERT_GE(line.points.size(), 4u);
        EXPECT_NEAR(line.points.front().x, line.points.back().x, 1e-12);
        EXPECT_NEAR(line.points.front().y, line.points.back().y, 1e-12);
        const double level = line.points.front().z;
        // Lines arrive in ascending order of level: index 0 is level 1 and index 9 is level 10.
        EXPECT_DOUBLE_EQ(level, double(k + 1));
        // Levels 5 and 10 are multiples of the major interval and take the major colour; the other
        // eight take the minor one.
        EXPECT_EQ(line.color, model::ObjectColor::fixed(std::fmod(level, 5.0) == 0.0 ? major_color : minor_color));
    }
    EXPECT_EQ(progress.items_total.load(), 10u);
    // After a complete run over ten levels the done counter stands at 9, one less than the total,
    // so equality of the two is not the sign of completion.
    EXPECT_EQ(progress.items_done.load(), 9u);
}

TEST(Contours, ALevelThroughCornersRunsThroughThem) {
    // A ramp rising 1 m per column: level 3 passes exactly along a row of vertices.
    auto mesh = grid_mesh(6, [](int i, int) { return double(i); });
    std::atomic<bool> cancel{false};
    ContourJob job = job_for(mesh, 3, 3);
    auto lines = generate_contour_lines(job, cancel, nullptr);
    ASSERT_TRUE(lines) << lines.error().chain();
    // Level 6 is the top: every triangle there is retired, as none rises above it.
    std::set<double> ys;
    for (const ContourPolyline& line : *lines) {
        // The levels in this job are multiples of 3, so lines at level 0 may be present too; they
        // are left out here.
        if (line.points.front().z != 3.0) continue;
        for (const Vec3& p : line.points) {
            EXPECT_DOUBLE_EQ(p.x, 3.0);
            ys.insert(p.y);
        }
    }
    // The set drops repeated points, so this holds when the line visits each of the seven vertices
    // of the column x = 3 and has no point between them.
    EXPECT_EQ(ys, (std::set<double>{0, 1, 2, 3, 4, 5, 6}));
    for (const ContourPolyline& line : *lines) EXPECT_NE(line.points.front().z, 6.0);
}

TEST(Contours, CancellationAndEmptyRanges) {
    auto mesh = grid_mesh(4, [](int i, int j) { return 0.2 + 0.1 * (i + j); });
    std::atomic<bool> cancel{true};
    // The flag is already set when the work starts, so the result is an error rather than an empty
    // list. It must be cleared before the next call, which would otherwise report the cancellation
    // instead of the empty range.
    auto cancelled = generate_contour_lines(job_for(mesh, 0.1, 0.5), cancel, nullptr);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().chain(), "Cancelled");
    cancel = false;
    // Heights run from 0.2 to 1.0 and hold no multiple of 5 or 10. Having nothing to draw is an
    // error with its own text, not a success with zero lines.
    ContourJob none = job_for(mesh, 5, 10);
    auto empty = generate_contour_lines(none, cancel, nullptr);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().chain(), "No contour segments were generated for the selected intervals");
}

// A rough random terrain contoured by us and by matplotlib's triangle contouring on the same triangles: per
// level, the same number of lines and the same total length.
TEST(Contours, MatchMatplotlibOnTheSameTriangles) {
    VANTRIC_REQUIRE_PYTHON_MODULES("numpy, matplotlib");
    // The fixed seed repeats the same terrain on each run. The noise makes it very unlikely that a
    // vertex lies exactly on a level, where two implementations could break the tie differently.
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> noise(-0.37, 0.37);
    auto mesh = grid_mesh(40, [&](int i, int j) {
        return 20.0 + 6.0 * std::sin(i * 0.21) * std::cos(j * 0.17) + 0.05 * i + noise(random);
    });
    std::atomic<bool> cancel{false};
    ContourJob job = job_for(mesh, 0.5, 2.5);
    auto lines = generate_contour_lines(job, cancel, nullptr);
    ASSERT_TRUE(lines) << lines.error().chain();
    // The intervals must be those of the job above, since this list decides which levels
    // matplotlib is asked for.
    const std::vector<double> levels = contour_levels(job.z_min, job.z_max, 0.5, 2.5);

    // For each level, the number of lines and their summed plan length.
    std::map<double, std::pair<int, double>> ours;
    for (const auto& line : *lines) {
        double len = 0.0;
        for (std::size_t k = 1; k < line.points.size(); ++k)
            len += std::hypot(line.points[k].x - line.points[k - 1].x, line.points[k].y - line.points[k - 1].y);
        auto& entry = ours[line.points.front().z];
        entry.first += 1;
        entry.second += len;
    }
    std::ostringstream input;
    // The script reads one flat stream of numbers by position, so the three counts come first and
    // vertices, faces and levels follow in that order.
    input << mesh->vertices().size() << " " << mesh->faces().size() << " " << levels.size() << "\n";
    // Seventeen significant digits bring a double back unchanged, so both sides contour identical
    // coordinates. The levels make the round trip through Python the same way, which lets them
    // serve as exact map keys below.
    for (const Vec3& v : mesh->vertices()) input << fmt::format("{:.17g} {:.17g} {:.17g}\n", v.x, v.y, v.z);
    for (const auto& f : mesh->faces()) input << f[0] << " " << f[1] << " " << f[2] << "\n";
    for (double l : levels) input << fmt::format("{:.17g}\n", l);
    // Prints one row per level with the line count and total plan length. Lines of a single point
    // are left out of the count, as they have no length.
    const std::string script = R"(
import sys
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.tri as mtri
from matplotlib._tri import TriContourGenerator
data = sys.stdin.read().split()
nv, nf, nl = int(data[0]), int(data[1]), int(data[2])
pos = 3
v = np.array(data[pos:pos + 3 * nv], dtype=float).reshape(nv, 3); pos += 3 * nv
f = np.array(data[pos:pos + 3 * nf], dtype=int).reshape(nf, 3); pos += 3 * nf
levels = np.array(data[pos:pos + nl], dtype=float)
tri = mtri.Triangulation(v[:, 0], v[:, 1], f)
gen = TriContourGenerator(tri.get_cpp_triangulation(), v[:, 2])
for level in levels:
    result = gen.create_contour(level)
    segs = result[0]
    total = sum(float(np.sum(np.hypot(np.diff(s[:, 0]), np.diff(s[:, 1])))) for s in segs if len(s) > 1)
    print(f"{level:.17g} {len([s for s in segs if len(s) > 1])} {total:.12f}")
)";
    auto out = vantric::testing::python_output(script, input.str());
    ASSERT_TRUE(out);
    std::istringstream rows(*out);
    int compared = 0;
    for (double level, length; rows >> level; ++compared) {
        int count = 0;
        rows >> count >> length;
        const auto it = ours.find(level);
        // A level without lines of ours counts as zero lines of zero length, so it still has to
        // match what matplotlib reports.
        const std::pair<int, double> mine = it == ours.end() ? std::pair{0, 0.0} : it->second;
        EXPECT_EQ(mine.first, count) << "level " << level;
        // The tolerance is relative for long lines and absolute below a length of 1: a total of
        // 250 may differ by 0.00025.
        EXPECT_NEAR(mine.second, length, 1e-6 * std::max(1.0, length)) << "level " << level;
    }
    // Rows lost from the output would otherwise go unnoticed, because the loop just ends when
    // reading fails.
    EXPECT_EQ(compared, static_cast<int>(levels.size()));
    EXPECT_GT(levels.size(), 20u);
}


// GDAL's gdal_contour on the same surface as a raster whose pixel centres are the grid's nodes: both
// interpolate linearly along the grid's edges, so every vertex GDAL places lies on our line of its level,
// each level has as many lines, and the lengths differ only where our triangles' diagonals cut a corner.
// The hills stay below the first level along the border, where GDAL's lines run on to the pixels' edges.
// GDAL reads the grid in single precision, which moves its points by some 1e-5.
TEST(Contours, MatchGdalContourOnTheSurfaceSampledAsAGrid) {
    if (!testing::have_program("gdal_contour")) GTEST_SKIP() << "gdal_contour (gdal-bin) is not installed; skipping";
    const int n = 60;
    // Both hills add to a base of 100, so the lowest heights lie just above 100 and the first
    // level at a 2 m interval is 102.
    auto height = [](double x, double y) {
        return 100.0 + 30.0 * std::exp(-((x - 25.0) * (x - 25.0) + (y - 32.0) * (y - 32.0)) / 180.0) +
               12.0 * std::exp(-((x - 44.0) * (x - 44.0) + (y - 18.0) * (y - 18.0)) / 60.0);
    };
    auto mesh = grid_mesh(n, [&](int i, int j) { return height(i, j); });
    std::atomic<bool> cancel{false};
    ContourJob job = job_for(mesh, 2.0, 10.0);
    auto lines = generate_contour_lines(job, cancel, nullptr);
    ASSERT_TRUE(lines) << lines.error().chain();

    testing::TempDir dir;
    // The raster has n + 1 = 61 pixels per side. A lower-left corner at -0.5 with cells of 1 puts
    // the first pixel's centre at 0, on the grid's first node.
    std::string grid = fmt::format("ncols {0}\nnrows {0}\nxllcorner -0.5\nyllcorner -0.5\ncellsize 1\n", n + 1);
    for (int j = n; j >= 0; --j) {  // rows from the top
        for (int i = 0; i <= n; ++i) grid += fmt::format("{:.17g} ", height(i, j));
        grid += "\n";
    }
    testing::write_file(dir.path() / "surface.asc", grid);
    // The interval of 2 repeats the job's minor interval; the major one of 10 is a multiple of it
    // and adds no levels. Error output is merged into the captured text so that a failed run
    // explains itself.
    const auto run = testing::run_command("cd '" + dir.path().string() +
                                          "' && gdal_contour -q -f CSV -lco GEOMETRY=AS_WKT -a elev -i 2 surface.asc "
                                          "lines.csv 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;

    // GDAL's lines by level: each a list of plan points.
    std::map<double, std::vector<std::vector<model::Vec2>>> theirs;
    std::istringstream csv(testing::read_file(dir.path() / "lines.csv"));
    std::string row;
    std::getline(csv, row);  // header
    while (std::getline(csv, row)) {
        // In a row such as "LINESTRING (1 2,3 4)",0,102 the points lie between the parentheses.
        // The geometry contains commas itself, so the level is taken after the last comma of the
        // row.
        const auto open = row.find('('), close = row.find(')');
        ASSERT_NE(open, std::string::npos) << row;
        std::vector<model::Vec2> points;
        std::istringstream coords(row.substr(open + 1, close - open - 1));
        for (std::string pair; std::getline(coords, pair, ',');) {
            std::istringstream xy(pair);
            double x = 0, y = 0;
            xy >> x >> y;
            points.push_back({x, y});
        }
        const double level = std::stod(row.substr(row.rfind(',') + 1));
        theirs[level].push_back(std::move(points));
    }
    // These pointers refer to elements of the result above, which must stay alive and unchanged
    // while they are used.
    std::map<double, std::vector<const ContourPolyline*>> ours;
    for (const auto& line : *lines) ours[line.points.front().z].push_back(&line);
    ASSERT_GT(theirs.size(), 10u);
    EXPECT_EQ(ours.size(), theirs.size());

    // Works for the plan points from GDAL and for our 3D points alike, as it reads x and y alone.
    auto length = [](const auto& points) {
        double total = 0.0;
        for (std::size_t k = 1; k < points.size(); ++k) total += std::hypot(points[k].x - points[k - 1].x, points[k].y - points[k - 1].y);
        return total;
    };
    for (const auto& [level, gdal_lines] : theirs) {
        SCOPED_TRACE(level);
        const auto found = ours.find(level);
        ASSERT_NE(found, ours.end());
        EXPECT_EQ(found->second.size(), gdal_lines.size());
        double worst = 0.0, gdal_length = 0.0, our_length = 0.0;
        for (const ContourPolyline* line : found->second) our_length += length(line->points);
        for (const auto& gdal_line : gdal_lines) {
            gdal_length += length(gdal_line);
            for (const model::Vec2& p : gdal_line) {
                double nearest = INFINITY;
                for (const ContourPolyline* line : found->second)
                    for (std::size_t k = 1; k < line->points.size(); ++k) {
                        const model::Vec2 a{line->points[k - 1].x, line->points[k - 1].y}, b{line->points[k].x, line->points[k].y};
                        const model::Vec2 d = b - a;
                        // Projects p onto the segment and clamps to its ends: for a = (0, 0), b =
                        // (2, 0) and p = (3, 1), t = 6 / 4 becomes 1 and q is (2, 0). The tiny
                        // divisor keeps a segment of zero length from dividing by zero; t is then
                        // 0 and q is a.
                        const double t = std::clamp(model::dot(p - a, d) / std::max(model::dot(d, d), 1e-300), 0.0, 1.0);
                        const model::Vec2 q{a.x + t * d.x, a.y + t * d.y};
                        nearest = std::min(nearest, std::hypot(p.x - q.x, p.y - q.y));
                    }
                worst = std::max(worst, nearest);
            }
        }
        // This measures from GDAL's points to our lines and not back, so surplus line of ours
        // would show up in the length comparison that follows.
        EXPECT_LT(worst, 1e-4);
        EXPECT_NEAR(our_length, gdal_length, 0.03 * gdal_length);
    }
}

}  // namespace
}  // namespace vantric::triangulation
