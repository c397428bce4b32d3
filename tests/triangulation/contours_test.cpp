#include "triangulation/contours.h"

#include <cmath>
#include <map>
#include <set>
#include <random>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "outside_tools.h"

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
    std::vector<Vec3> v;
    std::vector<Face> faces;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) v.push_back({double(i), double(j), f(i, j)});
    auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return mesh_of(std::move(v), std::move(faces));
}

const Rgba major_color{1, 0, 0, 1};
const Rgba minor_color{0, 0, 1, 1};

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
    EXPECT_EQ(contour_levels(-2.5, 2.5, 2, 2), (std::vector<double>{-2, 0, 2}));
    EXPECT_EQ(contour_levels(0.2, 0.8, 1, 5), std::vector<double>{});
    EXPECT_EQ(contour_levels(0.1, 0.35, 0.1, 0.3), (std::vector<double>{0.1, 0.2, 0.3}));
}

TEST(Contours, AClosedHillGivesOneLoopPerLevelColoredByInterval) {
    // A pyramid: the centre 10 m up, the rim at 0.
    auto mesh = grid_mesh(10, [](int i, int j) { return 10.0 - 2.0 * std::max(std::abs(i - 5), std::abs(j - 5)) + 0.5; });
    std::atomic<bool> cancel{false};
    JobProgress progress;
    auto lines = generate_contour_lines(job_for(mesh, 1, 5), cancel, &progress);
    ASSERT_TRUE(lines) << lines.error().chain();
    ASSERT_EQ(lines->size(), 10u);  // levels 1 .. 10
    for (std::size_t k = 0; k < lines->size(); ++k) {
        const ContourPolyline& line = (*lines)[k];
        ASSERT_GE(line.points.size(), 4u);
        EXPECT_NEAR(line.points.front().x, line.points.back().x, 1e-12);
        EXPECT_NEAR(line.points.front().y, line.points.back().y, 1e-12);
        const double level = line.points.front().z;
        EXPECT_DOUBLE_EQ(level, double(k + 1));
        EXPECT_EQ(line.color, model::ObjectColor::fixed(std::fmod(level, 5.0) == 0.0 ? major_color : minor_color));
    }
    EXPECT_EQ(progress.items_total.load(), 10u);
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
        if (line.points.front().z != 3.0) continue;
        for (const Vec3& p : line.points) {
            EXPECT_DOUBLE_EQ(p.x, 3.0);
            ys.insert(p.y);
        }
    }
    EXPECT_EQ(ys, (std::set<double>{0, 1, 2, 3, 4, 5, 6}));
    for (const ContourPolyline& line : *lines) EXPECT_NE(line.points.front().z, 6.0);
}

TEST(Contours, CancellationAndEmptyRanges) {
    auto mesh = grid_mesh(4, [](int i, int j) { return 0.2 + 0.1 * (i + j); });
    std::atomic<bool> cancel{true};
    auto cancelled = generate_contour_lines(job_for(mesh, 0.1, 0.5), cancel, nullptr);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().chain(), "Cancelled");
    cancel = false;
    ContourJob none = job_for(mesh, 5, 10);
    auto empty = generate_contour_lines(none, cancel, nullptr);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().chain(), "No contour segments were generated for the selected intervals");
}

// A rough random terrain contoured by us and by matplotlib's triangle contouring on the same triangles: per
// level, the same number of lines and the same total length.
TEST(Contours, MatchMatplotlibOnTheSameTriangles) {
    VANTRIC_REQUIRE_PYTHON_MODULES("numpy, matplotlib");
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> noise(-0.37, 0.37);
    auto mesh = grid_mesh(40, [&](int i, int j) {
        return 20.0 + 6.0 * std::sin(i * 0.21) * std::cos(j * 0.17) + 0.05 * i + noise(random);
    });
    std::atomic<bool> cancel{false};
    ContourJob job = job_for(mesh, 0.5, 2.5);
    auto lines = generate_contour_lines(job, cancel, nullptr);
    ASSERT_TRUE(lines) << lines.error().chain();
    const std::vector<double> levels = contour_levels(job.z_min, job.z_max, 0.5, 2.5);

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
    input << mesh->vertices().size() << " " << mesh->faces().size() << " " << levels.size() << "\n";
    for (const Vec3& v : mesh->vertices()) input << fmt::format("{:.17g} {:.17g} {:.17g}\n", v.x, v.y, v.z);
    for (const auto& f : mesh->faces()) input << f[0] << " " << f[1] << " " << f[2] << "\n";
    for (double l : levels) input << fmt::format("{:.17g}\n", l);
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
    auto out = triangulation_test::python_output(script, input.str());
    ASSERT_TRUE(out);
    std::istringstream rows(*out);
    int compared = 0;
    for (double level, length; rows >> level; ++compared) {
        int count = 0;
        rows >> count >> length;
        const auto it = ours.find(level);
        const std::pair<int, double> mine = it == ours.end() ? std::pair{0, 0.0} : it->second;
        EXPECT_EQ(mine.first, count) << "level " << level;
        EXPECT_NEAR(mine.second, length, 1e-6 * std::max(1.0, length)) << "level " << level;
    }
    EXPECT_EQ(compared, static_cast<int>(levels.size()));
    EXPECT_GT(levels.size(), 20u);
}

}  // namespace
}  // namespace vantric::triangulation
