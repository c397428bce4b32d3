/*
 * Checks ordinary kriging from drill-hole intervals to a finished block model, using small
 * hand-worked cases, a serial-against-parallel comparison and an outside reference, gstat. Most
 * tests take a valid request from one helper, change a few fields, run it and read the estimate
 * array or the error text. Empty blocks are NaN in that array, so comparisons treat them apart
 * from numbers. Expected error messages are matched word for word, which also fixes the order in
 * which a request with several faults is refused.
 */
#include "model/block_model/kriging.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <variant>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "model/vector_math.h"
#include "support/test_support.h"

namespace vantric::model::block_model {

// A stand-in for the drill-hole model, with the same shape the sampler reads.
namespace test_holes {

// Stations are expected in increasing depth, because the lookup below stops at the first one that
// is deep enough.
struct TraceStation {
    double depth = 0.0;
    Vec3 position;
};

struct DrillInterval {
    double from = 0.0;
    double to = 0.0;
    // A value is either a number or text, so one field name can hold both kinds across intervals;
    // the extraction test uses this to offer text where a number is wanted.
    std::map<std::string, std::variant<double, std::string>> values;
};

// Intervals carry only depths, so a hole with an empty trace has no way to place them in space.
struct DrillHole {
    std::vector<TraceStation> trace;
    std::vector<DrillInterval> intervals;
};

struct DrillHoleDataset {
    std::vector<DrillHole> holes;
};

// Walks to the first station at or below the depth and interpolates linearly from the one before
// it. Depths outside the trace are clamped to its first or last station rather than extrapolated;
// only an empty trace gives no position.
std::optional<Vec3> trace_position_at_depth(const std::vector<TraceStation>& trace, double depth) {
    if (trace.empty()) return std::nullopt;
    if (trace.front().depth >= depth) return trace.front().position;
    for (std::size_t k = 1; k < trace.size(); ++k) {
        if (trace[k].depth < depth) continue;
        const TraceStation& a = trace[k - 1];
        const TraceStation& b = trace[k];
        const double span = b.depth - a.depth;
        // For the test trace, depth 15 lies between stations at 10 and 20, so t = 0.5 and the
        // position is halfway from (0, 0, 90) to (10, 0, 80), which is (5, 0, 85).
        const double t = span > 0 ? std::clamp((depth - a.depth) / span, 0.0, 1.0) : 0.0;
        return a.position * (1 - t) + b.position * t;
    }
    return trace.back().position;
}

}  // namespace test_holes

namespace {

using test_holes::DrillHole;
using test_holes::DrillHoleDataset;
using test_holes::DrillInterval;

// Builds a request that is valid as it stands, so a test states only what it changes. The default
// grid is 10 x 10 x 1 blocks, with the first centre at (5, 5, 5).
KrigingRequest request_over(std::vector<KrigingSample> samples) {
    KrigingRequest r;
    r.variables = {"Au"};
    r.output_name = "Kriged";
    // The sampler ignores the variable name and returns a fresh copy on each call, so every
    // variable in a request is estimated from the same samples.
    r.samples = [samples = std::move(samples)](std::string_view) { return samples; };
    r.grid_min = {0, 0, 0};
    r.grid_max = {100, 100, 10};
    r.block_size = {10, 10, 10};
    r.range = 100;
    r.sill = 1;
    r.nugget = 0;
    r.min_samples = 1;
    r.max_samples = 16;
    return r;
}

// The reference points into the load, which must outlive it. Indexing the result of a temporary
// load within one expression is fine; keeping the values longer needs a copy, as the parallel and
// gstat tests make.
const ValueArray& estimates(const BlockModelLoad& load, const std::string& name = "Au") {
    return *load.model.content.values.at(name);
}

TEST(Kriging, ExtractsIntervalSamplesAlongTheTrace) {
    DrillHole hole;
    hole.trace = {{0, {0, 0, 100}}, {10, {0, 0, 90}}, {20, {10, 0, 80}}};
    // Each interval is placed at its middle depth. Only the first three yield samples; the rest
    // each break one condition, so a count other than 3 means that a filter has changed.
    hole.intervals = {
        {-4, -2, {{"Au", 1.0}}},           // above the first station: the collar
        {10, 20, {{"Au", 2.0}}},           // mid-depth 15, halfway along the second segment
        {30, 40, {{"Au", 3.0}}},           // below the last station: the last station
        {5, 5, {{"Au", 9.0}}},             // from = to
        {6, 7, {{"Au", std::string("x")}}},  // not a number
        {6, 7, {{"Cu", 9.0}}},             // another field
        {6, 7, {{"Au", std::nan("")}}},
    };
    DrillHole no_trace;
    no_trace.intervals = {{0, 1, {{"Au", 5.0}}}};
    // The hole without a trace comes first, so the test also shows that skipping it does not stop
    // the holes after it from being read.
    auto dataset = std::make_shared<const DrillHoleDataset>(DrillHoleDataset{{no_trace, hole}});
    const std::vector<KrigingSample> samples = interval_sample_source(dataset)("Au");
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ((Vec3{samples[0].x, samples[0].y, samples[0].z}), (Vec3{0, 0, 100}));
    EXPECT_EQ((Vec3{samples[1].x, samples[1].y, samples[1].z}), (Vec3{5, 0, 85}));
    EXPECT_EQ((Vec3{samples[2].x, samples[2].y, samples[2].z}), (Vec3{10, 0, 80}));
    EXPECT_EQ(samples[1].value, 2.0);
}

TEST(Kriging, ValidatesGridsAndTheCovariance) {
    // A partial cell rounds up: 95 / 10 = 9.5 gives 10 blocks on x, while the exact divisions on y
    // and z add none.
    EXPECT_EQ(*validate_block_grid({0, 0, 0}, {95, 10, 1}, {10, 10, 1}), (Dims{10, 1, 1}));
    // Each entry is minimum, maximum and cell size. The cases separate a zero extent or cell, a
    // single dimension too large to represent, a product of dimensions that overflows (1e8 cubed
    // is 1e24, past 64 bits), and a countable total that is over the limit.
    const std::pair<std::array<Xyz, 3>, const char*> bad[] = {
        {{Xyz{0, 0, 0}, Xyz{0, 10, 10}, Xyz{1, 1, 1}}, "Block-model bounds and cell sizes must be finite and positive"},
        {{Xyz{0, 0, 0}, Xyz{10, 10, 10}, Xyz{1, 0, 1}}, "Block-model bounds and cell sizes must be finite and positive"},
        {{Xyz{0, 0, 0}, Xyz{1e300, 1, 1}, Xyz{1e-300, 1, 1}}, "Block-grid dimension is outside the supported range"},
        {{Xyz{0, 0, 0}, Xyz{1e7, 1e7, 1e7}, Xyz{1e-1, 1e-1, 1e-1}}, "Block-grid cell count overflows"},
        // One block more than a column holds is refused by the check itself, before any work is done.
        {{Xyz{0, 0, 0}, Xyz{1073741825, 1, 1}, Xyz{1, 1, 1}}, "Block grid of 1073741825 blocks exceeds the limit of 1073741824 blocks"},
        {{Xyz{0, 0, 0}, Xyz{1e5, 1e5, 10}, Xyz{1, 1, 1}}, "Block grid of 100000000000 blocks exceeds the limit of 1073741824 blocks"},
    };
    // 1024 cubed is 1073741824, exactly the limit, so the bound is inclusive.
    EXPECT_EQ(*validate_block_grid({0, 0, 0}, {1024, 1024, 1024}, {1, 1, 1}), (Dims{1024, 1024, 1024}));
    for (const auto& [grid, message] : bad)
        EXPECT_EQ(validate_block_grid(grid[0], grid[1], grid[2]).error().message(), message);

    // The sill excludes the nugget: at zero distance the covariance is 2 + 0.5 = 2.5. Away from
    // zero the nugget drops out, so half the range gives 2 * (1 - 1.5 * 0.5 + 0.5 * 0.125) =
    // 0.625, and at the range it is exactly 0.
    EXPECT_EQ(spherical_covariance(0, 10, 2, 0.5), 2.5);
    EXPECT_EQ(spherical_covariance(10, 10, 2, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(spherical_covariance(5, 10, 2, 0.5), 2 * (1 - 0.75 + 0.0625));
}

TEST(Kriging, RefusesBadRequestsInOrder) {
    // All fifty samples share one place, about 6.9 from the nearest block centre at (5, 5, 5).
    // That is why a range of 0.5 leaves every block without neighbours.
    const std::vector<KrigingSample> fifty(50, KrigingSample{1, 1, 1, 1});
    struct Case {
        const char* label;
        std::function<void(KrigingRequest&)> change;
        const char* message;
    };
    // Several cases break two rules at once to fix which is reported. With a minimum of 100 and a
    // maximum of 200, the sample count is refused before the limit of 64 neighbours. With no
    // samples and a minimum of 0, the count check passes, since 0 is not below 0, and the lack of
    // a finite sample is reported before the invalid minimum.
    const Case cases[] = {
        {"no variables", [](KrigingRequest& r) { r.variables.clear(); }, "No variables were selected for kriging"},
        {"too few samples beats the neighbour rule", [](KrigingRequest& r) { r.min_samples = 100, r.max_samples = 200; },
         "Variable 'Au' has only 50 usable interval samples; at least 100 are required"},
        {"grid after samples", [](KrigingRequest& r) { r.grid_max = r.grid_min; },
         "Block-model bounds and cell sizes must be finite and positive"},
        {"sill -0", [](KrigingRequest& r) { r.sill = -0.0; }, "Variogram range and sill must be positive; nugget must be non-negative"},
        {"range -0", [](KrigingRequest& r) { r.range = -0.0; }, "Variogram range and sill must be positive; nugget must be non-negative"},
        {"negative nugget", [](KrigingRequest& r) { r.nugget = -1; }, "Variogram range and sill must be positive; nugget must be non-negative"},
        {"minimum 0", [](KrigingRequest& r) { r.min_samples = 0; }, "Neighbour counts must satisfy 1 <= minimum <= maximum <= 64"},
        {"maximum 65", [](KrigingRequest& r) { r.max_samples = 65; }, "Neighbour counts must satisfy 1 <= minimum <= maximum <= 64"},
        {"no samples, minimum 0",
         [](KrigingRequest& r) {
             r.min_samples = 0;
             r.samples = [](std::string_view) { return std::vector<KrigingSample>{}; };
         },
         "Ordinary kriging requires at least one finite sample"},
        {"non-finite sample",
         [](KrigingRequest& r) {
             r.samples = [](std::string_view) { return std::vector<KrigingSample>{{1, 1, std::nan(""), 1}}; };
         },
         "Ordinary kriging requires at least one finite sample"},
        {"no centre has enough neighbours", [](KrigingRequest& r) { r.range = 0.5; },
         "Variable 'Au' has no block centres with at least 1 samples inside the search radius"},
        {"more blocks than a block model holds", [](KrigingRequest& r) { r.grid_max = {1e5, 1e5, 10}; r.block_size = {1, 1, 1}; },
         "Block grid of 100000000000 blocks exceeds the limit of 1073741824 blocks"},
    };
    for (const Case& c : cases) {
        // A fresh request for each case keeps one change from leaking into the next.
        KrigingRequest r = request_over(fifty);
        c.change(r);
        std::atomic<bool> cancel{false};
        const auto result = run_ordinary_kriging(r, cancel);
        ASSERT_FALSE(result.has_value()) << c.label;
        EXPECT_EQ(result.error().message(), c.message) << c.label;
    }
    // Negative zero compares equal to zero, so it passes as a non-negative nugget although it
    // fails as a positive sill or range. The run must also succeed with fifty coincident samples
    // and no nugget, where all rows of the covariance matrix are alike.
    KrigingRequest nugget = request_over(fifty);
    nugget.nugget = -0.0;
    std::atomic<bool> cancel{false};
    EXPECT_TRUE(run_ordinary_kriging(nugget, cancel).has_value());
}

TEST(Kriging, EstimatesSmallCasesExactly) {
    std::atomic<bool> cancel{false};
    // One neighbour: its value. A centre on a sample: that sample's value, whatever the nugget.
    KrigingRequest one = request_over({{5, 5, 5, 7.5}});
    // Two blocks, centred at (5, 5, 5) and (15, 5, 5). Ordinary kriging weights sum to 1, so a
    // lone neighbour gets the whole weight and its value comes back whatever the distance or
    // nugget.
    one.grid_max = {20, 10, 10};
    one.range = 12;
    one.nugget = 0.3;
    auto load = run_ordinary_kriging(one, cancel);
    ASSERT_TRUE(load.has_value()) << load.error().chain();
    EXPECT_NEAR(estimates(*load)[0], 7.5, 1e-12);
    EXPECT_NEAR(estimates(*load)[1], 7.5, 1e-12);  // (15, 5, 5) is 10 away, inside the range
    // The centre coincides with the first sample, so the right-hand side of the system equals that
    // sample's column in the matrix. The weights are then 1, 0, 0 and the estimate is 2.
    KrigingRequest on_sample = request_over({{5, 5, 5, 2}, {15, 5, 5, 4}, {9, 3, 5, 8}});
    on_sample.grid_max = {10, 10, 10};
    on_sample.nugget = 0.5;
    EXPECT_NEAR(estimates(*run_ordinary_kriging(on_sample, cancel))[0], 2, 1e-8);

    // Two samples at one place share their weight; a sample exactly at the range counts with zero covariance.
    KrigingRequest twins = request_over({{5, 5, 5, 1}, {5, 5, 5, 3}});
    twins.grid_max = {10, 10, 10};
    twins.nugget = 0.1;
    // Equal shares give (1 + 3) / 2 = 2; an uneven split would move the estimate towards 1 or 3.
    EXPECT_NEAR(estimates(*run_ordinary_kriging(twins, cancel))[0], 2, 1e-6);

    // Exactly the minimum number of neighbours estimates; one fewer leaves the block empty.
    KrigingRequest minimum = request_over({{5, 5, 5, 1}, {8, 5, 5, 3}, {500, 5, 5, 9}});
    minimum.grid_max = {10, 10, 10};
    minimum.min_samples = 2;
    EXPECT_TRUE(std::isfinite(estimates(*run_ordinary_kriging(minimum, cancel))[0]));
    minimum.min_samples = 3;
    EXPECT_EQ(run_ordinary_kriging(minimum, cancel).error().message(),
              "Variable 'Au' has no block centres with at least 3 samples inside the search radius");
}

TEST(Kriging, BuildsARegularModelOfEveryVariable) {
    KrigingRequest r = request_over({{5, 5, 5, 1}, {25, 15, 5, 2}, {45, 5, 5, 3}});
    // The order is deliberately not alphabetical: the model must keep the requested order, and the
    // first variable becomes the active colour.
    r.variables = {"Cu", "Au"};
    r.grid_max = {45, 20, 10};  // not a multiple of 10 on x: five blocks, the last past the maximum
    std::vector<std::uint64_t> progress;
    std::atomic<bool> cancel{false};
    // The callback appends to a plain vector without a lock, so it relies on progress reports not
    // overlapping.
    const auto load = run_ordinary_kriging(r, cancel, [&](std::uint64_t m) { progress.push_back(m); });
    ASSERT_TRUE(load.has_value()) << load.error().chain();
    const LoadedBlockModel& model = load->model;
    ASSERT_EQ(model.content.variables.size(), 2u);
    EXPECT_EQ(model.content.variables[0].name, "Cu");
    EXPECT_EQ(model.content.variables[1].name, "Au");
    EXPECT_EQ(model.content.block_count, 10u);
    // Bounds follow whole blocks, not the request: five blocks of 10 reach x = 50 although the
    // requested maximum was 45.
    EXPECT_EQ(model.content.local_max, (Xyz{50, 20, 10}));
    const auto& grid = std::get<RegularBlocks>(model.geometry->layout);
    EXPECT_EQ(grid.dims, (Dims{5, 2, 1}));
    EXPECT_EQ(model.content.dimensions, (Dims{5, 2, 1})) << "the grid's counts, not the block list's length";
    EXPECT_EQ(grid.cell_size, (Xyz{10, 10, 10}));
    EXPECT_EQ(model.world_bounds, (BlockBox{{0, 0, 0}, {50, 20, 10}}));
    // The grid is one block thick, so each of the 10 blocks has a face on the outside.
    EXPECT_EQ(model.exposed_block_count, 10u);
    EXPECT_EQ(model.active_color_variable, "Cu");
    ASSERT_TRUE(model.decode_cache && model.decode_cache->range);
    const std::string& path = std::get<GeneratedBlockModelSource>(load->source).path;
    // The path holds a random (version 4) UUID: the third group starts with 4 and the fourth with
    // 8, 9, a or b. The test can therefore match only its form, not a fixed name.
    EXPECT_TRUE(std::regex_match(path, std::regex("generated/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.blockmodel")))
        << path;
    EXPECT_FALSE(model.header.source_format.has_value() && *model.header.source_format != "blockmodel");
    ASSERT_GE(progress.size(), 4u);
    EXPECT_EQ(progress.front(), 0u);
    // Progress is counted in millionths, so a finished run ends on exactly 1,000,000 whatever the
    // number of blocks or variables.
    EXPECT_EQ(progress.back(), 1'000'000u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST(Kriging, StopsWithinTheCheckIntervalWhenCancelled) {
    std::vector<KrigingSample> samples;
    for (int i = 0; i < 20; ++i) samples.push_back({double(i) * 5, double(i % 4) * 20, 5, double(i)});
    KrigingRequest r = request_over(samples);
    r.block_size = {1, 1, 10};  // 10000 blocks
    std::atomic<bool> cancel{false};
    int calls = 0;
    const auto result = run_ordinary_kriging(r, cancel, [&](std::uint64_t) {
        if (++calls == 3) cancel = true;  // set after the report at block 512, seen at block 768
    });
    EXPECT_EQ(result.error().message(), "Cancelled");
    // The count staying at 3 shows that no further progress is reported once the flag is set.
    EXPECT_EQ(calls, 3);
}

// Blocks are estimated in parallel runs, each sharing factored systems between consecutive blocks with the
// same neighbours: the result is the one a single thread gives, bit for bit, whatever the neighbourhood.
TEST(Kriging, ParallelEstimatesAreTheSerialOnes) {
    struct Case {
        const char* label;
        double range, nugget;
        std::uint32_t nmin, nmax;
    };
    const Case cases[] = {
        {"every sample in reach, one system for all", 500, 0.2, 1, 64},
        {"few neighbours, gaps", 9, 0.0, 3, 6},
        {"many neighbours", 40, 0.5, 4, 48},
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0, 1);
    // The fixed seed repeats the same samples on every run, and the braces in the loop below
    // guarantee that x, y, z and value are drawn in that order.
    std::vector<KrigingSample> samples;
    for (int i = 0; i < 150; ++i) samples.push_back({u(rng) * 100, u(rng) * 100, u(rng) * 20, u(rng) * 5});
    samples.push_back(samples[7]);  // a repeated sample with another value
    samples.back().value += 1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KrigingRequest r = request_over(samples);
        r.grid_max = {100, 100, 20};
        // 100 / 1.5 rounds up to 67, 100 / 2 is 50 and 20 / 5 is 4, which gives the 13400 blocks
        // expected below.
        r.block_size = {1.5, 2, 5};  // 67 x 50 x 4 blocks: many runs
        r.range = c.range, r.nugget = c.nugget, r.sill = 1.3;
        r.min_samples = c.nmin, r.max_samples = c.nmax;
        std::atomic<bool> cancel{false};
        std::optional<Result<BlockModelLoad>> serial;
        // An arena of one slot confines the run to the calling thread, while the second call uses
        // the default arena. The optional lets the result be assigned from inside the lambda.
        tbb::task_arena(1).execute([&] { serial = run_ordinary_kriging(r, cancel); });
        const auto parallel = run_ordinary_kriging(r, cancel);
        ASSERT_TRUE(serial->has_value() && parallel.has_value());
        const std::vector<double> a = estimates(**serial), b = estimates(*parallel);
        ASSERT_EQ(a.size(), 13400u);
        ASSERT_EQ(a.size(), b.size());
        std::size_t estimated = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // NaN never compares equal to itself, so empty blocks need their own branch. Numbers
            // are compared without a tolerance, because a different order of arithmetic between
            // the two runs would already be an error.
            if (std::isnan(a[i])) {
                EXPECT_TRUE(std::isnan(b[i])) << i;
            } else {
                EXPECT_EQ(a[i], b[i]) << i;
                ++estimated;
            }
        }
        // Guards against a pass in which nearly every block is empty and few numbers have been
        // compared.
        EXPECT_GT(estimated, 1000u);
    }
}

// Ordinary kriging of the same samples with R's gstat, on a table of variogram models and data sets.
TEST(Kriging, AgreesWithGstat) {
    if (!testing::have_program("Rscript")) GTEST_SKIP() << "Rscript (r-base-core with r-cran-gstat) is not installed";
    // Finding Rscript does not show that the package is there, so loading it is tried first; a
    // missing tool skips the test instead of failing it.
    if (testing::run_command("Rscript -e 'suppressPackageStartupMessages(library(gstat))' 2>&1").status != 0)
        GTEST_SKIP() << "R's gstat package is not installed";

    struct Case {
        const char* label;
        int samples;
        unsigned seed;
        double range, sill, nugget;
        std::uint32_t nmin, nmax;
        bool clustered;  // samples along a few vertical holes instead of scattered
        // Where the data lies in plan: surveyed data sits at easting and northing far from the origin, where
        // a difference of coordinates keeps fewer significant digits.
        double east = 0, north = 0;
    };
    const Case cases[] = {
        {"scattered, no nugget", 60, 1, 40, 1, 0, 1, 16, false},
        {"scattered, nugget, few neighbours", 80, 2, 35, 2.5, 0.7, 3, 6, false},
        {"drill holes, long range", 90, 3, 80, 1, 0.2, 4, 24, true},
        {"sparse, short range leaves gaps", 25, 4, 18, 1, 0.05, 2, 8, false},
        {"dense, the most neighbours", 400, 5, 45, 1.5, 0.1, 8, 64, false},
        {"drill holes at mine coordinates", 90, 6, 80, 1, 0.2, 4, 24, true, 500'000, 7'000'000},
    };
    testing::TempDir dir;
    std::string list;
    std::vector<std::vector<double>> ours;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        std::mt19937 rng(c.seed);
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<KrigingSample> samples;
        for (int i = 0; i < c.samples; ++i) {
            KrigingSample s;
            if (c.clustered) {
                // Nine holes stand on a 3 x 3 pattern 35 apart. Hole 5, for example, is column 2
                // and row 1, so its samples have x between 80 and 81 and y between 45 and 46.
                const int hole = i % 9;
                s.x = 10 + (hole % 3) * 35 + u(rng);
                s.y = 10 + (hole / 3) * 35 + u(rng);
                s.z = 2 + u(rng) * 36;
            } else {
                s.x = u(rng) * 100, s.y = u(rng) * 100, s.z = u(rng) * 40;
            }
            s.value = std::sin(s.x / 17) + std::cos(s.y / 23) + s.z / 40 + u(rng) * 0.3;
            // The shift comes after the value is computed, so the values follow the same kind of
            // trend at any location. The grid below is moved by the same amount, which keeps the
            // distances between samples and centres.
            s.x += c.east, s.y += c.north;
            samples.push_back(s);
        }
        KrigingRequest r = request_over(samples);
        r.grid_min = {c.east, c.north, 0};
        r.grid_max = {c.east + 100, c.north + 100, 40};
        r.block_size = {10, 12.5, 8};
        r.range = c.range, r.sill = c.sill, r.nugget = c.nugget;
        r.min_samples = c.nmin, r.max_samples = c.nmax;
        std::atomic<bool> cancel{false};
        const auto load = run_ordinary_kriging(r, cancel);
        ASSERT_TRUE(load.has_value()) << c.label << ": " << load.error().chain();
        ours.push_back(estimates(*load));

        std::string sample_csv = "x,y,z,v\n", centre_csv = "x,y,z\n";
        // The default format writes the shortest text that reads back as the same double, so no
        // digits are lost even at coordinates in the millions.
        for (const KrigingSample& s : samples) sample_csv += fmt::format("{},{},{},{}\n", s.x, s.y, s.z, s.value);
        const auto& grid = std::get<RegularBlocks>(load->model.geometry->layout);
        for (std::uint64_t i = 0; i < grid.count; ++i) {
            // Blocks are numbered with x fastest, then y, then z. In this 10 x 8 x 5 grid, block
            // 123 is ix = 3, iy = 4, iz = 1, with its centre at (35, 56.25, 12) before any shift.
            // The centres must be written in this order, because the results are matched by line
            // number.
            const std::uint64_t ix = i % grid.dims[0], iy = (i / grid.dims[0]) % grid.dims[1], iz = i / (grid.dims[0] * grid.dims[1]);
            centre_csv += fmt::format("{},{},{}\n", r.grid_min[0] + (ix + 0.5) * r.block_size[0],
                                      r.grid_min[1] + (iy + 0.5) * r.block_size[1], r.grid_min[2] + (iz + 0.5) * r.block_size[2]);
        }
        const std::string stem = (dir.path() / fmt::format("case{}", k)).string();
        testing::write_file(stem + "-samples.csv", sample_csv);
        testing::write_file(stem + "-centres.csv", centre_csv);
        // One line per case: three file names, then range, sill, nugget, minimum and maximum. The
        // script reads these by position, so the order must agree with it.
        list += fmt::format("{0}-samples.csv {0}-centres.csv {0}-out.txt {1} {2} {3} {4} {5}\n", stem, c.range, c.sill,
                            c.nugget, c.nmin, c.nmax);
    }
    testing::write_file(dir / "cases.txt", list);
    const std::string script = (testing::source_dir() / "tools" / "gstat" / "krige_cases.R").string();
    // One R process handles all the cases, and its error output is merged in so that a failure
    // message shows it.
    const auto run = testing::run_command(fmt::format("Rscript '{}' '{}' 2>&1", script, (dir / "cases.txt").string()));
    ASSERT_EQ(run.status, 0) << run.out;

    for (std::size_t k = 0; k < std::size(cases); ++k) {
        std::istringstream lines(testing::read_file(dir / fmt::format("case{}-out.txt", k)));
        std::string line;
        std::size_t i = 0, estimated = 0, empty = 0;
        while (std::getline(lines, line)) {
            // Stops before indexing past our estimates if the output has too many lines; the count
            // check after the loop catches too few.
            ASSERT_LT(i, ours[k].size()) << cases[k].label;
            const double mine = ours[k][i];
            if (line == "NA") {
                EXPECT_TRUE(std::isnan(mine)) << cases[k].label << " block " << i << ": we estimated " << mine;
                ++empty;
            } else {
                const double theirs = std::stod(line);
                // The tolerance is relative for estimates above 1 in size and absolute below: 2.5
                // allows 2.5e-7, while 0.3 allows 1e-7.
                EXPECT_NEAR(mine, theirs, 1e-7 * std::max(1.0, std::fabs(theirs))) << cases[k].label << " block " << i;
                ++estimated;
            }
            ++i;
        }
        EXPECT_EQ(i, ours[k].size()) << cases[k].label;
        EXPECT_GT(estimated, 0u) << cases[k].label;
        // The sparse case exists to leave gaps, so without an empty block the agreement on NA
        // would go untested there.
        if (std::string_view(cases[k].label).starts_with("sparse")) {
            EXPECT_GT(empty, 0u);
        }
    }
}

}  // namespace
}  // namespace vantric::model::block_model
