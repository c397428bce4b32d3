// Point clouds drawn by whole frames under the validation layer: the splats land where an independent
// projection of the points puts them, and restyling, selection, hiding and unloading change the image; the
// level-of-detail choice and the easing of the drawn count as tables.
#include <chrono>
#include <set>

#include "frame_fixture.h"
#include "model/point_cloud/loaded_point_cloud.h"
#include "rendering/graphics/point_cloud_gpu.h"
#include "rendering/graphics/scene_caches.h"

namespace vantric::rendering::graphics::testing {
namespace {

using model::point_cloud::LoadedPointCloud;
using model::point_cloud::PointXyz;

constexpr std::uint32_t kCloudSide = 64;
constexpr double kCentreX = 0.5, kCentreY = 0.5, kHalfHeight = 32.0;

LoadedPointCloud cloud_of(std::vector<PointXyz> points, std::vector<std::uint32_t> colors = {}) {
    LoadedPointCloud c;
    c.id = model::PointCloudId{7};
    c.name = "Survey";
    const auto bounds = *model::point_cloud::compute_point_cloud_bounds(points);
    c.bounds = bounds;
    c.points = std::make_shared<std::vector<PointXyz>>(points);
    std::optional<std::span<const std::uint32_t>> colour_span;
    if (!colors.empty()) colour_span = std::span<const std::uint32_t>(colors);
    c.chunks = std::make_shared<model::point_cloud::PointCloudChunks>(
        model::point_cloud::build_point_cloud_chunks(points, colour_span, bounds));
    return c;
}

// A 5 × 4 grid of points 10 apart around (5, −3).
std::vector<PointXyz> grid_points() {
    std::vector<PointXyz> out;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) out.push_back({-15.0 + 10 * i, -18.0 + 10 * j, 0.0});
    return out;
}

// The pixels a square splat of `width` world units covers, by the plan view's own mapping: a world x lies
// (x − centre) × (side / 2) / half-height pixels right of the view's middle, y upwards; a pixel is covered when
// its centre lies strictly inside the square.
std::map<std::pair<int, int>, std::size_t> covered_pixels(const std::vector<PointXyz>& points, double width) {
    std::map<std::pair<int, int>, std::size_t> out;
    const double scale = kCloudSide / 2.0 / kHalfHeight;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const double u = (points[k].x - kCentreX) * scale + kCloudSide / 2.0;
        const double v = kCloudSide / 2.0 - (points[k].y - kCentreY) * scale;
        const double half = width * scale / 2.0;
        for (int y = 0; y < int(kCloudSide); ++y)
            for (int x = 0; x < int(kCloudSide); ++x)
                if (std::abs(x + 0.5 - u) < half && std::abs(y + 0.5 - v) < half) out[{x, y}] = k;
    }
    return out;
}

class PointCloudFrameTest : public FrameFixture {
protected:
    void SetUp() override {
        start(kCloudSide, kCloudSide);
        inputs.settings.show_xy_grid = false;
        inputs.settings.background = {0, 0, 0, 1};
        look_down_at(kCentreX, kCentreY, kHalfHeight);
        inputs.items.selected = &selected;
        inputs.items.hidden = &hidden;
    }
    const PointCloudGpuCache& cache() const { return scene_caches(std::as_const(*r)).point_clouds; }

    // Every pixel: the expected colour where a splat covers it, the background elsewhere.
    void expect_image(const std::vector<PointXyz>& points, double width, const std::function<Rgba(std::size_t)>& colour,
                      const std::string& what) {
        const auto image = surface();
        const auto covered = covered_pixels(points, width);
        int wrong = 0;
        for (std::uint32_t y = 0; y < kCloudSide; ++y)
            for (std::uint32_t x = 0; x < kCloudSide; ++x) {
                const auto it = covered.find({int(x), int(y)});
                const Rgba want = it == covered.end() ? Rgba{0, 0, 0, 1} : colour(it->second);
                const Rgba got = at(image, x, y);
                bool same = true;
                for (int c = 0; c < 3; ++c) same = same && std::abs(got[c] - through_srgb(want[c])) < 0.01f;
                if (!same && ++wrong <= 5)
                    ADD_FAILURE() << what << ": pixel " << x << ", " << y << " is " << got[0] << " " << got[1] << " "
                                  << got[2] << ", wanted " << want[0] << " " << want[1] << " " << want[2];
            }
        EXPECT_EQ(wrong, 0) << what;
    }

    std::size_t resident_chunks() const {
        std::size_t n = 0;
        for (const auto& [id, e] : cache().residency.clouds)
            for (const auto& c : e.chunks) n += c.slot.has_value();
        return n;
    }

    scene::ItemKeySet selected, hidden;
};

TEST_F(PointCloudFrameTest, SplatsLandWhereTheProjectionPutsThemAndFollowStyleSelectionHidingAndUnloading) {
    const auto points = grid_points();
    std::vector<LoadedPointCloud> list{cloud_of(points)};
    list[0].color = {1.0f, 0.5f, 0.0f, 1.0f};
    list[0].point_size = 3.0f;
    inputs.point_clouds = list;
    draw();
    expect_image(points, 3.0, [](std::size_t) { return Rgba{1.0f, 0.5f, 0.0f, 1}; }, "first frame");
    EXPECT_EQ(resident_chunks(), list[0].chunks->chunks.size());

    list[0].color = {0.0f, 0.8f, 0.3f, 1.0f};
    list[0].point_size = 5.0f;
    draw();
    expect_image(points, 5.0, [](std::size_t) { return Rgba{0.0f, 0.8f, 0.3f, 1}; }, "restyled");

    selected.insert(model::item_key(list[0].id));
    draw();
    expect_image(points, 5.0, [](std::size_t) { return kPointCloudSelectionColor; }, "selected");
    EXPECT_EQ(cache().styles.at(7).cloud_color, (Vec4{0.0f, 0.8f, 0.3f, 1.0f})) << "the cloud keeps its own colour";
    selected.clear();

    hidden.insert(model::item_key(list[0].id));
    draw();
    expect_image({}, 0.0, {}, "hidden");
    EXPECT_EQ(resident_chunks(), 0u) << "a hidden cloud gives its slots back";
    hidden.clear();
    draw();
    expect_image(points, 5.0, [](std::size_t) { return Rgba{0.0f, 0.8f, 0.3f, 1}; }, "shown again");

    // Moved to new point data under the same id: drawn from the new points.
    auto moved = points;
    for (auto& p : moved) p.x += 2.0, p.y -= 1.0;
    const auto style = list[0];
    list[0] = cloud_of(moved);
    list[0].color = style.color;
    list[0].point_size = style.point_size;
    draw();
    expect_image(moved, 5.0, [](std::size_t) { return Rgba{0.0f, 0.8f, 0.3f, 1}; }, "reloaded");

    list.clear();
    inputs.point_clouds = list;
    draw();
    expect_image({}, 0.0, {}, "unloaded");
    EXPECT_TRUE(cache().residency.clouds.empty());
    EXPECT_TRUE(cache().styles.empty());
    EXPECT_EQ(cache().residency.arena.allocated_bytes(), 0u) << "no cloud left: every slot block goes";
}

TEST_F(PointCloudFrameTest, PerPointColoursAreDrawnUnlessTheCloudIsSelected) {
    const auto points = grid_points();
    std::vector<std::uint32_t> colors;
    std::vector<Rgba> linear;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const std::uint32_t red = 40 + 10 * k, green = 250 - 12 * k, blue = (k * 37) % 256;
        colors.push_back(red | green << 8 | blue << 16 | 0xffu << 24);
        linear.push_back({srgb_to_linear(std::uint8_t(red)), srgb_to_linear(std::uint8_t(green)),
                          srgb_to_linear(std::uint8_t(blue)), 1});
    }
    std::vector<LoadedPointCloud> list{cloud_of(points, colors)};
    list[0].point_size = 3.0f;
    inputs.point_clouds = list;
    draw();
    // The colours are 8-bit normalised values, not sRGB-encoded: what reaches the texel is the byte over 255.
    expect_image(points, 3.0,
                 [&](std::size_t k) {
                     return Rgba{float(colors[k] & 0xff) / 255, float(colors[k] >> 8 & 0xff) / 255,
                                 float(colors[k] >> 16 & 0xff) / 255, 1};
                 },
                 "coloured");
    selected.insert(model::item_key(list[0].id));
    draw();
    expect_image(points, 3.0, [](std::size_t) { return kPointCloudSelectionColor; }, "selected");
}

TEST_F(PointCloudFrameTest, ALargerCloudStartsFromASmallPrefixAndRefinesUntilEveryPointIsDrawn) {
    // 3,600 points one pixel apart, each a pixel wide: once refined they fill a 60 × 60 square.
    std::vector<PointXyz> points;
    for (int j = 0; j < 60; ++j)
        for (int i = 0; i < 60; ++i) points.push_back({-29.0 + i, -29.0 + j, 0.0});
    std::vector<LoadedPointCloud> list{cloud_of(points)};
    list[0].color = {1, 1, 1, 1};
    list[0].point_size = 1.0f;
    inputs.point_clouds = list;
    auto lit = [&] {
        std::size_t n = 0;
        for (const Rgba& p : surface()) n += p[0] > 0.5f;
        return n;
    };
    draw();
    const std::size_t first = lit();
    EXPECT_GT(first, 0u);
    EXPECT_LE(first, scene::kInitialPrefixPoints) << "a chunk coming into view gets a small prefix first";
    int frames = 1;
    while (r->scene_streaming && frames < 100) draw(), ++frames;
    EXPECT_FALSE(r->scene_streaming) << "refinement ends";
    EXPECT_EQ(lit(), points.size()) << "after " << frames << " frames";
    expect_image(points, 1.0, [](std::size_t) { return Rgba{1, 1, 1, 1}; }, "refined");
}

TEST_F(PointCloudFrameTest, ASplatNarrowerThanAPixelIsDrawnOnePixelWide) {
    // On the pixel centres: a splat of its own width, a twentieth of a pixel, covers none of the samples.
    const auto points = grid_points();
    std::vector<LoadedPointCloud> list{cloud_of(points)};
    list[0].color = {1, 1, 1, 1};
    list[0].point_size = 0.05f;
    inputs.point_clouds = list;
    draw();
    expect_image(points, 1.0, [](std::size_t) { return Rgba{1, 1, 1, 1}; }, "one pixel a point");
}

// ---- level of detail ---------------------------------------------------------------------------------------------

scene::LodCounts halving(std::uint32_t n) {
    scene::LodCounts c{};
    for (std::size_t j = 0; j < scene::kLodLevels; ++j) c[j] = std::uint32_t((std::uint64_t(n) + (1ull << j) - 1) >> j);
    return c;
}

TEST(PointCloudLevelTest, TheLevelFollowsTheWantedCountWithinAFifthEitherWay) {
    const auto counts = halving(100000);  // 100000, 50000, 25000, 12500, ...
    struct Case {
        std::uint64_t desired, wanted, level;
    };
    const Case cases[] = {
        {0, 100000, 0},    // all wanted: all drawn
        {0, 50000, 0},     // the next level holds no more than a fifth over the wanted count: the finer one stays
        {0, 39000, 1},     // 4 · 50000 > 5 · 39000: one coarser
        {0, 19000, 2},     // two coarser, and 5 · 25000 ≥ 4 · 19000 keeps it there
        {18, 100000, 0},   // refined all the way
        {18, 26000, 2},    // 5 · 25000 ≥ 4 · 26000: level 2 is enough
        {18, 40000, 1},    // 5 · 25000 < 4 · 40000: one finer
        {5, 1, 16},        // one point wanted: the first level of at most 1.25 points beyond it
        {0, std::numeric_limits<std::uint64_t>::max(), 0},
        {40, 100000, 0},   // a desired level beyond the table counts as the coarsest
    };
    for (const auto& c : cases)
        EXPECT_EQ(wanted_level(counts, c.desired, c.wanted), c.level) << c.desired << " " << c.wanted;
}

TEST(PointCloudLevelTest, TheDrawnCountJumpsToANewPrefixWaitsForANewTargetAndEasesOtherwise) {
    using namespace std::chrono;
    const auto t0 = scene::Clock::time_point{} + hours(1);
    scene::ChunkResidency record;
    record.lod_prefix_counts = halving(100000);
    record.uploaded_level = 0;
    record.seen_level = 3;
    record.drawn_count = record.target_count = 12500;
    record.count_changed_at = t0;

    advance_drawn_count(record, 0, t0 + milliseconds(16));
    EXPECT_EQ(record.drawn_count, 100000u) << "a new prefix is drawn whole at once";
    EXPECT_EQ(record.seen_level, 0u);

    advance_drawn_count(record, 2, t0 + milliseconds(32));
    EXPECT_EQ(record.target_count, 25000u);
    EXPECT_EQ(record.drawn_count, 100000u) << "a new target waits one frame";

    // Shrinking by 75000 over 16 ms with τ = 0.08 s: ⌈75000 · (1 − e^(−0.2))⌉ points.
    advance_drawn_count(record, 2, t0 + milliseconds(48));
    const auto step = std::uint32_t(std::ceil(75000 * (1 - std::exp(-0.016 / 0.08))));
    EXPECT_EQ(record.drawn_count, 100000u - step);

    // A long pause counts as 0.1 s; growing with τ = 0.18 s never passes the target.
    record.drawn_count = 20000;
    advance_drawn_count(record, 2, t0 + seconds(10));
    EXPECT_EQ(record.drawn_count, 20000u + std::uint32_t(std::ceil(5000 * (1 - std::exp(-0.1 / 0.18)))));
    for (int k = 0; k < 200; ++k) advance_drawn_count(record, 2, t0 + seconds(10) + milliseconds(16 * (k + 1)));
    EXPECT_EQ(record.drawn_count, 25000u);
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing
