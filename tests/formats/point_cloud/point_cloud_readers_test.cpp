#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "las_test_file.h"
#include "platform/laz/laz_test_files.h"
#include "formats/point_cloud/las_reader.h"
#include "formats/point_cloud/laz_reader.h"
#include "formats/point_cloud/point_cloud_file.h"
#include "support/test_support.h"

namespace vantric::formats::point_cloud {
namespace {

using testing::las::LasPoint;
using testing::las::LasRecipe;
using testing::las::change_header;
using testing::las::make_las;
using platform::laz::LasHeader;
using Bytes = std::vector<uint8_t>;

Bytes load(const std::filesystem::path& path) {
    const std::string text = testing::read_file(path);
    return Bytes(text.begin(), text.end());
}

void save(const std::filesystem::path& path, const Bytes& bytes) {
    testing::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<PointCloudFileData> parse(PointCloudFormat format, std::string_view text) {
    return parse_point_cloud_bytes(format, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), {});
}
Result<PointCloudFileData> parse(PointCloudFormat format, const Bytes& bytes) {
    return parse_point_cloud_bytes(format, bytes, {});
}

std::string error_of(const Result<PointCloudFileData>& r) { return r ? std::string("(no error)") : r.error().chain(); }

LasRecipe three_colored_points() {
    LasRecipe recipe;
    recipe.points = {{100, 200, 300, {10, 20, 30}}, {-100, 0, 5, {255, 0, 1}}, {0, 50, -7, {0, 0, 0}}};
    recipe.box = {1001, 999, 2002, 2000, 3, -0.07};
    return recipe;
}

// --- Files and the common entry point -----------------------------------------------------------------------

TEST(PointCloudFiles, FormatComesFromTheExtensionAlone) {
    const std::pair<const char*, std::optional<PointCloudFormat>> cases[] = {
        {"CLOUD.LAS", PointCloudFormat::Las}, {"dir/cloud.Laz", PointCloudFormat::Laz},
        {"cloud.PCD", PointCloudFormat::Pcd}, {"cloud.xyz", PointCloudFormat::Ascii},
        {"cloud.pts", PointCloudFormat::Ascii}, {".las", std::nullopt},
        {"cloud.las.bak", std::nullopt},      {"cloud", std::nullopt},
        {"/", std::nullopt},                  {"dir/..", std::nullopt},
        {"cloud.l\xC3\xA1s", std::nullopt},
    };
    for (const auto& [path, format] : cases) EXPECT_EQ(point_cloud_format_from_extension(path), format) << path;
}

TEST(PointCloudFiles, ReadFailuresNameTheFileAndTheCause) {
    testing::TempDir dir;
    auto write = [&](const char* name, std::string_view content) {
        testing::write_file(dir / name, content);
        return (dir / name).string();
    };
    LasRecipe empty_las = three_colored_points();
    empty_las.points.clear();
    save(dir / "none.las", make_las(empty_las));
    const std::string none = (dir / "none.las").string();
    const std::string text_las = write("text.las", "1 2 3\n");
    const std::string empty = write("empty.las", "");
    const std::string empty_pcd = write("empty.pcd", "");
    const std::string empty_xyz = write("empty.xyz", "");
    const std::string nan_pcd = write("nan.pcd", "FIELDS x y z\nPOINTS 2\nDATA ascii\nnan 0 0\n1 nan 2\n");
    const std::string txt = (dir / "cloud.txt").string();
    const std::string missing = (dir / "missing.las").string();
    const std::pair<std::string, std::string> cases[] = {
        {txt, "Unsupported point cloud extension: " + txt},
        {missing, "Failed to open point cloud file " + missing + ": No such file or directory"},
        {text_las, "Failed to read point cloud " + text_las + ": Not a LAS/LAZ file (missing LASF signature)"},
        {empty, "Failed to read point cloud " + empty + ": Not a LAS/LAZ file (missing LASF signature)"},
        {empty_pcd, "Failed to read point cloud " + empty_pcd + ": PCD file has no DATA line"},
        {empty_xyz, "Failed to read point cloud " + empty_xyz + ": No points found in ASCII point cloud file"},
        {none, "Point cloud " + none + " contains no points"},
        {nan_pcd, "Point cloud " + nan_pcd + " contains no finite points"},
    };
    for (const auto& [path, message] : cases) {
        auto result = read_point_cloud_file(path, std::make_shared<JobProgress>());
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error().chain(), message);
    }
}

TEST(PointCloudFiles, HeaderBoundsAreUsedOnlyWhenTheyHoldEveryPoint) {
    testing::TempDir dir;
    struct Case {
        const char* what;
        std::array<double, 6> box;  // max x, min x, max y, min y, max z, min z as the header stores them
        PointCloudBounds expected;
    };
    const PointCloudBounds of_points{{999, 2000, -0.07}, {1001, 2002, 3}};
    const Case cases[] = {
        {"narrower than the points", {1000.5, 999.5, 2001, 2000, 1, 0}, of_points},
        {"one side short", {1001, 999, 2002, 2000, 2.9, -0.07}, of_points},
        {"wider than the points", {1010, 990, 2010, 1990, 5, -1}, {{990, 1990, -1}, {1010, 2010, 5}}},
        {"exactly the points", {1001, 999, 2002, 2000, 3, -0.07}, of_points},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LasRecipe recipe = three_colored_points();
        recipe.box = c.box;
        save(dir / "box.las", make_las(recipe));
        auto content = read_point_cloud_file(dir / "box.las", nullptr);
        ASSERT_TRUE(content) << content.error().chain();
        EXPECT_EQ(content->bounds, c.expected);
    }
}

TEST(PointCloudFiles, SuccessfulReadTakesBoundsFromThePointsAndCompletesProgress) {
    testing::TempDir dir;
    LasRecipe recipe = three_colored_points();
    recipe.box = {1000.5, 999.5, 2001, 2000, 1, 0};  // narrower than the points
    save(dir / "cloud.las", make_las(recipe));
    auto progress = std::make_shared<JobProgress>();
    progress->items_total = 17;
    auto content = read_point_cloud_file(dir / "cloud.las", progress);
    ASSERT_TRUE(content) << content.error().chain();
    // The job makes the record of what was read, named as asked and with the file as its source.
    const auto* points = content->points.get();
    const auto result = model::point_cloud::make_loaded_point_cloud(
        "My cloud", model::dataset_header_from_path(dir / "cloud.las"), std::move(*content));
    EXPECT_EQ(result.name, "My cloud");
    EXPECT_EQ(result.header.source_filename, "cloud.las");
    EXPECT_EQ(result.header.source_format, "las");
    EXPECT_EQ(result.bounds, (PointCloudBounds{{999, 2000, -0.07}, {1001, 2002, 3}}));
    EXPECT_EQ(result.points.get(), points);  // shared, not copied
    EXPECT_EQ(result.point_count(), 3u);
    ASSERT_TRUE(result.colors);
    EXPECT_EQ(result.chunks->chunks.size(), 1u);
    EXPECT_TRUE(result.chunks->has_colors);
    EXPECT_EQ(progress->fraction_millionths.load(), 1000000u);
    EXPECT_EQ(progress->items_total.load(), 0u);
}

TEST(PointCloudFiles, ProgressMapsStageFractionsIntoTheWhole) {
    auto progress = std::make_shared<JobProgress>();
    const ProgressSpan span{progress, 0.0f, 0.8f};
    const std::tuple<uint64_t, uint64_t, uint64_t> cases[] = {{0, 10, 0}, {5, 10, 400000}, {10, 10, 800000},
                                                              {30, 10, 800000}, {3, 0, 800000}};
    for (const auto& [done, total, want] : cases) {
        progress->items_total = 5;
        report_read_progress(span, done, total);
        EXPECT_EQ(progress->fraction_millionths.load(), want) << done << "/" << total;
        EXPECT_EQ(progress->items_total.load(), 0u);
    }
}

// --- LAS -------------------------------------------------------------------------------------------------

TEST(LasReader, DecodesScaledPointsAndColors) {
    auto data = parse(PointCloudFormat::Las, make_las(three_colored_points()));
    ASSERT_TRUE(data) << data.error().chain();
    ASSERT_EQ(data->points.size(), 3u);
    EXPECT_EQ(data->points[0], (PointXyz{1001, 2002, 3}));
    EXPECT_EQ(data->points[1], (PointXyz{999, 2000, 0.05}));
    EXPECT_EQ(data->points[2], (PointXyz{1000, 2000.5, -0.07}));
    EXPECT_EQ(data->header_bounds, (PointCloudBounds{{999, 2000, -0.07}, {1001, 2002, 3}}));
    // Largest component 255: the values are 8-bit already; black stays black with full alpha.
    EXPECT_EQ(*data->colors, (std::vector<uint32_t>{0xFF1E140Au, 0xFF0100FFu, 0xFF000000u}));
}

TEST(LasReader, SixteenBitColorsAreShiftedWhenAnyComponentExceeds255) {
    LasRecipe recipe = three_colored_points();
    recipe.points[2].rgb = {256, 65535, 0};
    auto data = parse(PointCloudFormat::Las, make_las(recipe));
    ASSERT_TRUE(data);
    EXPECT_EQ(*data->colors, (std::vector<uint32_t>{0xFF000000u, 0xFF000000u, 0xFF00FF01u}));
}

TEST(LasReader, HeaderChecks) {
    struct Case {
        const char* name;
        std::function<void(LasRecipe&)> recipe;
        std::function<void(Bytes&)> bytes;
        const char* error;  // nullptr: reads
    };
    auto nothing = [](Bytes&) {};
    auto keep = [](LasRecipe&) {};
    const Case cases[] = {
        {"header size 226", [](LasRecipe& s) { s.header_size = 226; }, nothing, "LAS header size 226 is smaller than 227"},
        {"cut at 95 bytes", keep, [](Bytes& b) { b.resize(95); }, "LAS header is truncated"},
        {"cut at 106 bytes", keep, [](Bytes& b) { b.resize(106); }, "LAS header is truncated"},
        {"cut at 110 bytes", keep, [](Bytes& b) { b.resize(110); }, "LAS header is truncated"},
        {"cut at 200 bytes", keep, [](Bytes& b) { b.resize(200); }, "LAS header is truncated"},
        {"1.4 without room for the 64-bit count",
         [](LasRecipe& s) {
             s.minor = 4;
             s.header_size = 235;
             s.legacy_count = false;
         },
         nothing, "LAS 1.4 header is too small for the extended point count"},
        {"record length 11", [](LasRecipe& s) { s.record_length = 11; }, nothing, "LAS point record length 11 is too small"},
        {"offset before the header", keep, [](Bytes& b) { change_header(b, [](LasHeader& h) { h.point_data_offset = 100; }); },
         "LAS point-data offset precedes the header"},
        {"offset past the end", keep, [](Bytes& b) { change_header(b, [](LasHeader& h) { h.point_data_offset = 100000; }); },
         "LAS point-data offset is past the end of the file"},
        {"last record cut", keep, [](Bytes& b) { b.pop_back(); }, "LAS point data is truncated"},
        {"trailing bytes", keep, [](Bytes& b) { b.insert(b.end(), 7, 0xAB); }, nullptr},
        {"expanded size overflow",
         [](LasRecipe& s) {
             s.minor = 4;
             s.header_size = 375;
             s.legacy_count = false;
         },
         [](Bytes& b) { change_header(b, [](LasHeader& h) { h.extended_point_count = uint64_t{1} << 62; }); },
         "LAS expanded point-data size overflows addressable memory"},
        {"count beyond the data",
         [](LasRecipe& s) {
             s.minor = 4;
             s.header_size = 375;
             s.legacy_count = false;
         },
         [](Bytes& b) { change_header(b, [](LasHeader& h) { h.extended_point_count = uint64_t{1} << 40; }); }, "LAS point data is truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LasRecipe recipe = three_colored_points();
        c.recipe(recipe);
        Bytes bytes = make_las(recipe);
        c.bytes(bytes);
        auto data = parse(PointCloudFormat::Las, bytes);
        if (c.error) {
            EXPECT_EQ(error_of(data), c.error);
        } else {
            EXPECT_TRUE(data) << error_of(data);
        }
    }
}

TEST(LasReader, PointCountFollowsTheVersion) {
    // 1.4 with a legacy count: that count wins, even over a different 64-bit one.
    LasRecipe recipe = three_colored_points();
    recipe.minor = 4;
    recipe.header_size = 375;
    Bytes bytes = make_las(recipe);
    change_header(bytes, [](LasHeader& h) { h.extended_point_count = 2; });
    EXPECT_EQ(parse(PointCloudFormat::Las, bytes)->points.size(), 3u);
    // Version 2.0 with legacy 0 takes the 64-bit count.
    recipe.major = 2;
    recipe.minor = 0;
    recipe.legacy_count = false;
    EXPECT_EQ(parse(PointCloudFormat::Las, make_las(recipe))->points.size(), 3u);
    // No points, the point data starting at the end of the file: nothing to read, no error here.
    recipe = three_colored_points();
    recipe.points.clear();
    auto empty = parse(PointCloudFormat::Las, make_las(recipe));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->points.empty());
}

TEST(LasReader, ColorDependsOnFormatAndRecordLength) {
    const std::tuple<uint8_t, uint16_t, bool> cases[] = {
        {2, 26, true}, {2, 25, false}, {3, 34, true}, {0x43, 34, true}, {5, 63, true}, {7, 36, true},
        {8, 38, true}, {10, 67, true}, {0, 40, false}, {1, 40, false}, {4, 60, false}, {6, 40, false},
        {9, 60, false}, {3, 12, false},
    };
    for (const auto& [format, length, colored] : cases) {
        LasRecipe recipe = three_colored_points();
        recipe.format_byte = format;
        recipe.record_length = length;
        auto data = parse(PointCloudFormat::Las, make_las(recipe));
        ASSERT_TRUE(data) << int{format} << " " << length << ": " << error_of(data);
        EXPECT_EQ(data->colors.has_value(), colored) << int{format} << " " << length;
        EXPECT_EQ(data->points.size(), 3u);
    }
}

TEST(LasReader, UnusableHeaderBoxIsIgnored) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const std::array<double, 6>& box : {std::array<double, 6>{1001, 999, 2002, 2000, 3, nan},
                                            std::array<double, 6>{999, 1001, 2002, 2000, 3, 0}}) {
        LasRecipe recipe = three_colored_points();
        recipe.box = box;
        EXPECT_FALSE(parse(PointCloudFormat::Las, make_las(recipe))->header_bounds);
    }
}

// --- LAZ -------------------------------------------------------------------------------------------------

TEST(LazReader, CompressedFilesReadAsTheirUncompressedTwins) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    for (const char* stem : {"point10", "point-time", "point-color", "point-time-color", "extra-bytes",
                             "point-version-1-point-wise", "laspy_1_4_w_evlr"}) {
        SCOPED_TRACE(stem);
        auto las = read_point_cloud_file(fixtures / "laz" / fmt::format("{}.las", stem), nullptr);
        auto laz = read_point_cloud_file(fixtures / "laz" / fmt::format("{}.laz", stem), nullptr);
        ASSERT_TRUE(las) << las.error().chain();
        ASSERT_TRUE(laz) << laz.error().chain();
        EXPECT_EQ(*laz->points, *las->points);
        EXPECT_EQ(laz->bounds, las->bounds);
        ASSERT_EQ(laz->colors == nullptr, las->colors == nullptr);
        if (las->colors) {
            EXPECT_EQ(*laz->colors, *las->colors);
        }
    }
}

Bytes fixture_with(const std::filesystem::path& file, const std::function<void(Bytes&, const testing::laz::LasInfo&)>& f) {
    Bytes b = load(file);
    f(b, testing::laz::read_las_info(b));
    return b;
}

TEST(LazReader, LaszipRecordChecks) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    using testing::laz::LasInfo;
    const auto ptc = fixtures / "laz" / "point-time-color.laz";
    struct Case {
        const char* name;
        std::function<void(Bytes&, const LasInfo&)> mutate;
        const char* error;
    };
    const Case cases[] = {
        {"more records than fit",
         [](Bytes& b, const LasInfo& info) {
             store_le<uint16_t>(b, *info.laszip_payload - 54 + 18, 1234);
             change_header(b, [](LasHeader& h) { h.vlr_count = 3; });
         },
         "LAZ VLR extends into the point data"},
        {"record payload into the points",
         [](Bytes& b, const LasInfo& info) { store_le<uint16_t>(b, *info.laszip_payload - 54 + 20, 200); },
         "LAZ VLR data extends into the point data"},
        {"no laszip record",
         [](Bytes& b, const LasInfo& info) { store_le<uint16_t>(b, *info.laszip_payload - 54 + 18, 1234); },
         "LAZ file has no laszip VLR; cannot decompress"},
        {"record length other than the items'", [](Bytes& b, const LasInfo&) { change_header(b, [](LasHeader& h) { h.record_length = 36; }); },
         "Laszip VLR point size 34 does not match LAS record length 36"},
        {"unknown compressor", [](Bytes& b, const LasInfo& info) { store_le<uint16_t>(b, *info.laszip_payload, 16); },
         "Invalid laszip VLR: LAZ compressor 16 is not known"},
        {"compressor 0", [](Bytes& b, const LasInfo& info) { store_le<uint16_t>(b, *info.laszip_payload, 0); },
         "Failed to initialise LAZ decompressor: LAZ compressor 0 means the point data is not compressed"},
        {"absurd point count", [](Bytes& b, const LasInfo&) { change_header(b, [](LasHeader& h) { h.legacy_point_count = 0xFFFFFFF0u; }); },
         "Failed to initialise LAZ decompressor: LAZ chunk table covers 50000 points, fewer than the 4294967280 "
         "the header declares"},
        {"absurd chunk size and point count",
         [](Bytes& b, const LasInfo& info) {
             store_le<uint32_t>(b, *info.laszip_payload + 12, 0xFFFFFFF0u);
             change_header(b, [](LasHeader& h) { h.legacy_point_count = 0xFFFFFFF0u; });
         },
         "Failed to decompress LAZ point records: LAZ chunk 0 is damaged: its compressed data ends before its "
         "points do, or is corrupt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(parse(PointCloudFormat::Laz, fixture_with(ptc, c.mutate))), c.error);
    }
    // A compressed file of no points still has its record checked, and then reads nothing.
    auto empty = parse(PointCloudFormat::Laz, fixture_with(ptc, [](Bytes& b, const LasInfo&) { change_header(b, [](LasHeader& h) { h.legacy_point_count = 0; }); }));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->points.empty());
}

TEST(LazReader, FilesWithoutAChunkTableAreReadSequentially) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    const Bytes file = testing::laz::repeat_chunks(load(fixtures / "laz" / "point-time-color.laz"), 3,
                                                   testing::laz::TablePointer::Missing);
    auto data = parse(PointCloudFormat::Laz, file);
    ASSERT_TRUE(data) << error_of(data);
    auto once = parse(PointCloudFormat::Las, load(fixtures / "laz" / "point-time-color.las"));
    ASSERT_EQ(data->points.size(), 3 * once->points.size());
    EXPECT_TRUE(std::equal(once->points.begin(), once->points.end(), data->points.begin() + 2 * once->points.size()));
}

// Files of many chunks, whose records reach the point and colour lists in pieces from several threads and
// in any order: they read as their uncompressed twins, 16-bit colours included.
TEST(LazReader, ManyChunkFilesReadAsTheirUncompressedTwins) {
    namespace tl = testing::laz;
    const tl::LayeredFileSpec layered{7, 0, 3, 5000, {}};
    const Bytes layered_records = tl::synthetic_layered_records(layered, 23001, 2, 3);
    const tl::PointwiseV1Spec legacy{3, 0, 2, 7000};
    const Bytes legacy_records = tl::synthetic_pointwise_records(legacy, 30002, 4);
    struct Case {
        Bytes laz, las, records;
        size_t record_length, color_at;
    };
    const Case cases[] = {
        {tl::write_layered_laz(layered, layered_records), tl::write_las14(7, 36, layered_records), layered_records, 36, 30},
        {tl::write_pointwise_v2_laz(3, 7000, legacy_records), tl::write_las14(3, 34, legacy_records), legacy_records, 34,
         28},
    };
    for (const Case& c : cases) {
        auto ours = parse(PointCloudFormat::Laz, c.laz);
        auto twin = parse(PointCloudFormat::Las, c.las);
        ASSERT_TRUE(ours) << error_of(ours);
        ASSERT_TRUE(twin) << error_of(twin);
        EXPECT_EQ(ours->points, twin->points);
        ASSERT_TRUE(ours->colors && twin->colors);
        EXPECT_EQ(*ours->colors, *twin->colors);
        // The made-up scan's blue is 65535 minus red, so its colours are 16-bit: every component is shifted.
        std::vector<uint32_t> expected;
        for (size_t at = c.color_at; at < c.records.size(); at += c.record_length) {
            uint32_t packed = 255u << 24;
            for (int k = 0; k < 3; ++k) packed |= static_cast<uint32_t>(load_le<uint16_t>(c.records, at + 2 * k) >> 8) << (8 * k);
            expected.push_back(packed);
        }
        EXPECT_EQ(*ours->colors, expected);
    }
}

// A header that declares fewer points than the chunk table holds: the declared points are read, and the
// warning names both counts (or, where the table does not record the last chunk's count, what it holds
// before it).
TEST(LazReader, HeaderCountBelowTheChunkTableIsReadWithAWarning) {
    namespace tl = testing::laz;
    const tl::LayeredFileSpec fixed{7, 0, 3, 5000, {}};
    const tl::LayeredFileSpec varying{7, 0, 3, platform::laz::kVariableChunkSize, {10000, 7000, 6001}};
    const Bytes layered_records = tl::synthetic_layered_records(fixed, 23001, 2, 3);
    const tl::PointwiseV1Spec legacy{3, 0, 2, 7000};
    const Bytes pointwise_records = tl::synthetic_pointwise_records(legacy, 30002, 4);
    struct Case {
        const char* what;
        Bytes laz;
        uint64_t declared;
        const char* warning;  // nullptr: none
    };
    const Case cases[] = {
        {"layered chunks of a fixed size", tl::write_layered_laz(fixed, layered_records), 12000,
         "LAZ header declares 12000 points, but its chunk table holds 23001; only the first 12000 were read"},
        {"chunks of varying size", tl::write_layered_laz(varying, layered_records), 12000,
         "LAZ header declares 12000 points, but its chunk table holds 23001; only the first 12000 were read"},
        {"pointwise chunks of a fixed size", tl::write_pointwise_v2_laz(3, 7000, pointwise_records), 12000,
         "LAZ header declares 12000 points, but its chunk table holds more than 28000; only the first 12000 were "
         "read"},
        {"every point declared", tl::write_layered_laz(varying, layered_records), 23001, nullptr},
        {"a count inside the last fixed-size pointwise chunk", tl::write_pointwise_v2_laz(3, 7000, pointwise_records),
         29000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto whole = parse(PointCloudFormat::Laz, c.laz);
        ASSERT_TRUE(whole) << error_of(whole);
        Bytes file = c.laz;
        change_header(file, [&](LasHeader& h) {
            if (h.legacy_point_count != 0) h.legacy_point_count = static_cast<uint32_t>(c.declared);
            h.extended_point_count = c.declared;
        });
        auto data = parse(PointCloudFormat::Laz, file);
        ASSERT_TRUE(data) << error_of(data);
        ASSERT_EQ(data->points.size(), c.declared);
        EXPECT_TRUE(std::equal(data->points.begin(), data->points.end(), whole->points.begin()));
        EXPECT_TRUE(whole->warnings.empty());
        if (c.warning) {
            EXPECT_EQ(data->warnings, std::vector<std::string>{c.warning});
        } else {
            EXPECT_TRUE(data->warnings.empty());
        }
    }
}

TEST(LazReader, BatchesHoldAtMostHalfAGibibyte) {
    EXPECT_EQ(laz_batch_points(20000000, 34), 15790320u);
    EXPECT_EQ(laz_batch_points(20000000, 65535), 8192u);
    EXPECT_EQ(laz_batch_points(1000, 34), 1000u);
}

// --- PCD -------------------------------------------------------------------------------------------------

// An organized cloud keeps its grid by writing NaN where a sensor saw nothing. A project can store no such
// point, so the import leaves them out, with their colours, and says how many.
TEST(PcdReader, PointsWithoutAPositionAreDroppedOnImportWithAWarning) {
    testing::TempDir dir;
    std::string file = "VERSION .7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nWIDTH 3\nHEIGHT 2\nPOINTS 6\nDATA binary\n";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float grid[6][3] = {{1, 2, 3}, {nan, nan, nan}, {4, 5, 6}, {7, nan, 9}, {nan, nan, nan}, {10, 11, 12}};
    for (uint32_t i = 0; i < 6; ++i) {
        file.append(reinterpret_cast<const char*>(grid[i]), sizeof grid[i]);
        const uint32_t rgb = 0x010000u * (i + 1);  // red i + 1
        file.append(reinterpret_cast<const char*>(&rgb), 4);
    }
    testing::write_file(dir / "organized.pcd", file);
    auto content = read_point_cloud_file(dir / "organized.pcd", nullptr);
    ASSERT_TRUE(content) << content.error().chain();
    EXPECT_EQ(*content->points, (std::vector<PointXyz>{{1, 2, 3}, {4, 5, 6}, {10, 11, 12}}));
    ASSERT_TRUE(content->colors);
    EXPECT_EQ(*content->colors, (std::vector<uint32_t>{0xFF000001u, 0xFF000003u, 0xFF000006u}));
    EXPECT_EQ(content->warnings, std::vector<std::string>{"Dropped 3 of the 6 points of point cloud " +
                                                          (dir / "organized.pcd").string() +
                                                          " whose coordinates are not finite"});
    EXPECT_EQ(content->bounds, (PointCloudBounds{{1, 2, 3}, {10, 11, 12}}));
    EXPECT_EQ(content->chunks->chunks.size(), 1u);
}

TEST(PcdReader, HeaderAndDataChecks) {
    const std::pair<const char*, const char*> cases[] = {
        {"SIZE 4 4 4\nFIELDS x y z\nPOINTS 1\nDATA ascii\n1 2 3\n", "PCD SIZE count does not match FIELDS"},
        {"FIELDS x y z\nTYPE F f F\nPOINTS 1\nDATA ascii\n1 2 3\n", "Invalid PCD TYPE 'f'"},
        {"FIELDS x y z\nTYPE FF F F\nPOINTS 1\nDATA ascii\n1 2 3\n", "Invalid PCD TYPE 'FF'"},
        {"FIELDS x y z\nTYPE F F\nPOINTS 1\nDATA ascii\n1 2 3\n", "PCD TYPE count does not match FIELDS"},
        {"FIELDS x y z\nSIZE 4 x 4\nPOINTS 1\nDATA ascii\n1 2 3\n", "Invalid PCD SIZE: invalid digit found in string"},
        {"FIELDS x y z\nSIZE 4 0 4\nPOINTS 1\nDATA ascii\n1 2 3\n", "PCD field SIZE must be greater than zero"},
        {"FIELDS x y z\nCOUNT 1 1\nPOINTS 1\nDATA ascii\n1 2 3\n", "PCD COUNT count does not match FIELDS"},
        {"FIELDS x y z\nCOUNT 1 0 1\nPOINTS 1\nDATA ascii\n1 2 3\n", "PCD field COUNT must be greater than zero"},
        {"FIELDS x y z\nPOINTS\nDATA ascii\n", "Invalid PCD POINTS"},
        {"FIELDS x y z\nPOINTS -5\nDATA ascii\n", "invalid digit found in string"},
        {"FIELDS x y z\nPOINTS 99999999999999999999\nDATA ascii\n", "number too large to fit in target type"},
        {"FIELDS X Y Z\nPOINTS 1\nDATA ascii\n1 2 3\n", "PCD file has no 'x' field"},
        {"FIELDS xyz y z\nPOINTS 1\nDATA ascii\n1 2 3\n", "PCD file has no 'x' field"},
        {"FIELDS x y z\nDATA ascii\n", "PCD file has no POINTS line"},
        {"POINTS 1\nDATA ascii\n", "PCD file has no FIELDS"},
        {"FIELDS x y z\nPOINTS 1\nDATA\n", "Invalid PCD DATA"},
        {"FIELDS x y z rgb\nSIZE 4 4 4 1\nTYPE F F F U\nCOUNT 1 1 1 3\nPOINTS 1\nDATA ascii\n",
         "PCD rgb field must be one 4-byte F/I/U scalar (got U1 COUNT 3)"},
        {"FIELDS x y z\nPOINTS 1\nDATA binary_compressed\n",
         "PCD data encoding 'binary_compressed' is not supported (ascii/binary only)"},
        {"FIELDS x y z\nPOINTS 1\nDATA ascii", "PCD header is truncated"},
        {"FIELDS x y z\nPOINTS 1\n", "PCD file has no DATA line"},
        {"FIELDS x y z\xff\nPOINTS 1\nDATA ascii\n", "PCD header is not valid UTF-8"},
        {"FIELDS x y z\nPOINTS 3\nDATA ascii\n1 2 3\n4 5 6\n", "PCD data is truncated"},
        // A count far beyond what the data can hold reserves nothing for it.
        {"FIELDS x y z\nPOINTS 18446744073709551615\nDATA ascii\n1 2 3\n", "PCD data is truncated"},
        {"FIELDS x y z\nPOINTS 18446744073709551615\nDATA binary\n123456789012",
         "PCD binary data size overflows addressable memory"},
        {"FIELDS x y z\nPOINTS 1\nDATA ascii\n1 2\n", "Invalid PCD coordinate"},
        {"FIELDS x y z\nPOINTS 1\nDATA ascii\n1 two 3\n", "Invalid PCD coordinate"},
        {"FIELDS x y z rgb\nPOINTS 1\nDATA ascii\n1 2 3\n", "Invalid PCD rgb"},
        {"FIELDS x y z rgb\nTYPE F F F U\nPOINTS 1\nDATA ascii\n1 2 3 -1\n", "Invalid PCD rgb"},
        {"FIELDS x y z\nPOINTS 1\nDATA ascii\n1 2 \xff\n", "PCD ascii data is not valid UTF-8"},
        {"FIELDS x y z\nTYPE I F F\nPOINTS 1\nDATA binary\n123456789012", "Unsupported PCD coordinate type I4"},
        {"FIELDS x y z\nPOINTS 2\nDATA binary\n123456789012", "PCD binary data is truncated"},
    };
    for (const auto& [text, error] : cases) EXPECT_EQ(error_of(parse(PointCloudFormat::Pcd, text)), error) << text;
}

TEST(PcdReader, ReadsWhatTheHeaderDescribes) {
    // Other header lines in any order are ignored, and so is a lower-case keyword; a fourth data line too.
    auto data = parse(PointCloudFormat::Pcd,
                      "# comment\nVERSION 0.7\nWIDTH 3\nFIELDS intensity x y z\nfields a b c\nHEIGHT 1\n"
                      "VIEWPOINT 0 0 0 1 0 0 0\nCOUNT 2 1 1 1\nPOINTS 3\nDATA ascii\n"
                      "9 9 1 2 3\n9 9 -4 5e2 inf\n9 9 0.5 .25 -0\r\n7 7 7 7 7\n");
    ASSERT_TRUE(data) << error_of(data);
    EXPECT_FALSE(data->header_bounds);
    EXPECT_FALSE(data->colors);
    ASSERT_EQ(data->points.size(), 3u);
    EXPECT_EQ(data->points[0], (PointXyz{1, 2, 3}));
    EXPECT_EQ(data->points[1].y, 500.0);
    EXPECT_TRUE(std::isinf(data->points[1].z));
    EXPECT_EQ(data->points[2], (PointXyz{0.5, 0.25, 0}));

    // Packed colours: a float's bit pattern for TYPE F, an integer for TYPE U.
    data = parse(PointCloudFormat::Pcd, "FIELDS x y z rgb\nTYPE F F F F\nPOINTS 1\nDATA ascii\n1 2 3 4.2108e+06\n");
    ASSERT_TRUE(data);
    float f = 4.2108e+06f;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    EXPECT_EQ((*data->colors)[0], ((bits >> 16) & 0xFF) | (((bits >> 8) & 0xFF) << 8) | ((bits & 0xFF) << 16) | 0xFF000000u);
    data = parse(PointCloudFormat::Pcd, "FIELDS x y z rgba\nTYPE F F F U\nPOINTS 1\nDATA ascii\n1 2 3 16711680\n");
    EXPECT_EQ((*data->colors)[0], 0xFF0000FFu);

    // Binary data with a double x and a float y, z; POINTS 0 reads nothing.
    std::string binary = "FIELDS x y z rgb\nSIZE 8 4 4 4\nTYPE F F F U\nPOINTS 1\nDATA binary\n";
    const double x = 412345.125;
    const float y = -2.5f, z = 7.75f;
    const uint32_t rgb = 0x00102030;
    binary.append(reinterpret_cast<const char*>(&x), 8).append(reinterpret_cast<const char*>(&y), 4);
    binary.append(reinterpret_cast<const char*>(&z), 4).append(reinterpret_cast<const char*>(&rgb), 4);
    data = parse(PointCloudFormat::Pcd, binary);
    ASSERT_TRUE(data) << error_of(data);
    EXPECT_EQ(data->points[0], (PointXyz{412345.125, -2.5, 7.75}));
    EXPECT_EQ((*data->colors)[0], 0xFF302010u);
    EXPECT_TRUE(parse(PointCloudFormat::Pcd, "FIELDS x y z\nPOINTS 0\nDATA ascii\n")->points.empty());
}

// --- ASCII XYZ / PTS -------------------------------------------------------------------------------------

TEST(AsciiReader, RowsSeparatorsAndColors) {
    struct Case {
        const char* text;
        std::vector<PointXyz> points;
        std::optional<std::vector<uint32_t>> colors;
    };
    const Case cases[] = {
        {"1500\n1 2 3 0.5 255 128 0\n4 5 6 7 0 0 1\n", {{1, 2, 3}, {4, 5, 6}}, {{0xFF0080FFu, 0xFF010000u}}},
        {"1.0,2.0,3.0\n1;2;3\n1\t2\t3\n1, 2 ,3\n", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, std::nullopt},
        {"1 2 3 0.5 0.5 1\n", {{1, 2, 3}}, std::nullopt},
        {"1 2 3 256 0 0\n", {{1, 2, 3}}, std::nullopt},
        {"1 2 3 nan 0 0\n", {{1, 2, 3}}, std::nullopt},
        {"1 2 3\n4 5 6 10 20 30\n7 8 9\n", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{0xFFFFFFFFu, 0xFF1E140Au, 0xFFFFFFFFu}}},
        {"# header\n// note\n\n   \n42\n+7\n 1 2 3 \r\n", {{1, 2, 3}}, std::nullopt},
        {"\xC2\xA0" "1\xE2\x80\x83" "2 3\xE3\x80\x80\n", {{1, 2, 3}}, std::nullopt},
        // Semicolons between the fields and commas inside the numbers: decimal commas, in every row of the file.
        {"512125,019;7304063,036;1184,762\n", {{512125.019, 7304063.036, 1184.762}}, std::nullopt},
        {"2\n1;2;3\n1,5;-2,25;3e1;255;128;0\n1,5\t2,5 3,5\n",
         {{1, 2, 3}, {1.5, -2.25, 30}, {1.5, 2.5, 3.5}},
         {{0xFFFFFFFFu, 0xFF0080FFu, 0xFFFFFFFFu}}},
        // Commas between numbers decide the file just as well: a later row that reads either way follows it.
        {"1.5,2.5,3.5\n1,5 2,5 3,5\n", {{1.5, 2.5, 3.5}, {1, 5, 2}}, {{0xFFFFFFFFu, 0xFF050305u}}},
        {"1;2;3;0,5\n1,5 2 3\n4,0,5\n", {{1, 2, 3}, {1, 5, 2}, {4, 0, 5}}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto data = parse(PointCloudFormat::Ascii, c.text);
        ASSERT_TRUE(data) << c.text << ": " << error_of(data);
        EXPECT_EQ(data->points, c.points) << c.text;
        EXPECT_EQ(data->colors, c.colors) << c.text;
        EXPECT_FALSE(data->header_bounds);
    }
}

TEST(AsciiReader, MalformedRowsNameTheirLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"1 2\n", "Malformed ASCII point row at line 1: expected at least x y z"},
        {"abc\n", "Malformed ASCII point row at line 1: expected at least x y z"},
        {"1 2 3 ground\n", "Malformed numeric value 'ground' at ASCII point line 1"},
        {"1 2 inf\n", "Non-finite coordinate at ASCII point line 1"},
        {"# c\n1 2 3\n\n4 5 6\n1 2\n", "Malformed ASCII point row at line 5: expected at least x y z"},
        {"1 2 3\n1 2 3\nx 1 2\n1 2 3\n1 2 3\n1 2 3\n1 2 3\n1 2 3\n1 2 3\n1 2\n",
         "Malformed numeric value 'x' at ASCII point line 3"},
        {"# only\n// comments\n", "No points found in ASCII point cloud file"},
        {"1 2 3\xff\n", "ASCII point cloud file is not valid UTF-8"},
        // A row that reads both ways, in a file that never tells which it means.
        {"# c\n1 2 3\n512125,019 7304063,036 1184,762\n",
         "Cannot tell whether the commas of ASCII point line 3 are decimal commas or separate numbers"},
        {"1,5 2,5 3,5\n1 2 3\n1 2\n",
         "Cannot tell whether the commas of ASCII point line 1 are decimal commas or separate numbers"},
        {"1,5;2,5;3,5\n1.0,2.0,3.0\n", "ASCII point line 2 has commas between numbers, but line 1 has decimal commas"},
        {"1.0,2.0,3.0\n1;2;3\n1,5;2,5;3,5\n",
         "ASCII point line 3 has decimal commas, but line 1 has commas between numbers"},
        {"1,5;2,5;3,5\n1,5;2,5;3,5,5\n", "ASCII point line 2 has commas between numbers, but line 1 has decimal commas"},
        {"1,5;2,5;3,5\n1,5;2,5;x,5\n", "Malformed numeric value 'x,5' at ASCII point line 2"},
    };
    for (const auto& [text, error] : cases) EXPECT_EQ(error_of(parse(PointCloudFormat::Ascii, text)), error) << text;
}

// --- Files written by an outside tool ----------------------------------------------------------------------

TEST(PointCloudReaders, ReadFilesWrittenByOpen3d) {
    const auto script = testing::source_dir() / "tools/open3d_write_clouds.py";
    if (!testing::python_imports("open3d"))
        GTEST_SKIP() << "python3-open3d is missing (scripts/setup installs it)";
    testing::TempDir dir;
    const auto run = testing::run_python_file(script, {.arguments = {dir.path().string()}});
    ASSERT_EQ(run.status, 0) << run.out;
    std::vector<PointXyz> points;
    std::vector<uint32_t> colors;
    std::istringstream expected(testing::read_file(dir / "expected.csv"));
    for (std::string line; std::getline(expected, line);) {
        double x, y, z;
        unsigned r, g, b;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%u,%u,%u", &x, &y, &z, &r, &g, &b), 6);
        points.push_back({x, y, z});
        colors.push_back(r | (g << 8) | (b << 16) | 0xFF000000u);
    }
    struct Case {
        const char* file;
        double tolerance;  // 0: exactly the single-precision value the binary form stores
        bool colored;
    };
    for (const Case& c : {Case{"cloud_binary.pcd", 0, true}, Case{"cloud_ascii.pcd", 1e-3, true},
                          Case{"cloud.xyz", 1e-6, false}, Case{"cloud.pts", 1e-6, true}}) {
        SCOPED_TRACE(c.file);
        auto data = read_point_cloud_file(dir / c.file, nullptr);
        ASSERT_TRUE(data) << data.error().chain();
        ASSERT_EQ(data->points->size(), points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            const PointXyz& got = (*data->points)[i];
            const PointXyz& want = points[i];
            if (c.tolerance == 0) {
                const PointXyz stored{static_cast<float>(want.x), static_cast<float>(want.y), static_cast<float>(want.z)};
                ASSERT_EQ(got, stored) << i;
            } else {
                ASSERT_NEAR(got.x, want.x, c.tolerance) << i;
                ASSERT_NEAR(got.y, want.y, c.tolerance) << i;
                ASSERT_NEAR(got.z, want.z, c.tolerance) << i;
            }
        }
        ASSERT_EQ(data->colors != nullptr, c.colored);
        if (c.colored) {
            EXPECT_EQ(*data->colors, colors);
        }
    }
}

}  // namespace
}  // namespace vantric::formats::point_cloud
