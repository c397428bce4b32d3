/*
 * Decodes LAZ files with both decompressors and compares the records with a second source: the
 * uncompressed twin, the records a test encoder was given, or the output of laz-perf run under
 * node. Most tests go through decode_all, which finds the laszip record with the tests' own header
 * reader, creates the decompressor for the chosen mode and asks for the records in batches. The
 * later tests damage files or records and expect particular errors, with decode_error turning a
 * result into a string. Checks that need fixtures, node or laz-perf are skipped where those are
 * missing.
 */
#include "platform/laz/laz_decompressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <random>
#include <tuple>

#include "laz_test_files.h"
#include "platform/laz/detail/arithmetic_decoder.h"
#include "platform/laz/chunk_table.h"
#include "platform/laz/detail/integer_decompressor.h"
#include "support/test_support.h"

namespace vantric::platform::laz {
namespace {

using testing::laz::Bytes;
using testing::laz::LasInfo;
using testing::laz::TablePointer;
using testing::laz::read_las_info;

Bytes load(const std::filesystem::path& path) {
    const std::string text = testing::read_file(path);
    return Bytes(text.begin(), text.end());
}

// Cuts the records out of an uncompressed file. The length comes from the point count and not from
// the end of the file, so anything stored after the last record stays out of the comparison.
Bytes point_block(const Bytes& las) {
    const LasInfo info = read_las_info(las);
    const size_t begin = info.point_data_offset;
    return Bytes(las.begin() + static_cast<long>(begin),
                 las.begin() + static_cast<long>(begin + info.point_count() * info.record_length));
}

Bytes repeated(const Bytes& block, uint32_t times) {
    Bytes out;
    for (uint32_t i = 0; i < times; ++i) out.insert(out.end(), block.begin(), block.end());
    return out;
}

enum class Mode { Sequential, Parallel };

// Decodes every record of a LAZ image in requests of `batch` records.
Result<Bytes> decode_all(const Bytes& file, Mode mode, uint64_t batch) {
    // Each VANTRIC_TRY below hands its error to the caller, so a bad laszip record, a refused
    // create and a failing decompress all arrive as the error chain that the tests compare as
    // text.
    const LasInfo info = read_las_info(file);
    if (!info.laszip_payload) return fail("no laszip record");
    auto vlr = VANTRIC_TRY(parse_laszip_vlr(std::span(file.data() + *info.laszip_payload, info.laszip_length)));
    // The size comes from the header's count, not from the compressed data, so the result has its
    // full length even before the first record is decoded.
    Bytes out(info.point_count() * info.record_length);
    // Generic because the two decompressors are separate types that share the decompress call.
    // Requests continue where the previous one stopped, so the output position follows from the
    // records already done.
    auto run = [&](auto& decompressor) -> Status {
        for (uint64_t done = 0; done < info.point_count();) {
            // The last request is shortened to what remains, since asking for more than the
            // declared points is an error. With 1065 points and a batch of 400 the requests are
            // 400, 400 and 265.
            const uint64_t n = std::min(batch, info.point_count() - done);
            VANTRIC_TRY(decompressor.decompress(out.data() + done * info.record_length, n));
            done += n;
        }
        return {};
    };
    if (mode == Mode::Parallel) {
        auto d = VANTRIC_TRY(ParallelDecompressor::create(file, info.point_data_offset, vlr, info.point_count()));
        VANTRIC_TRY(run(d));
    } else {
        auto d = VANTRIC_TRY(SequentialDecompressor::create(file, info.point_data_offset, vlr, info.point_count()));
        VANTRIC_TRY(run(d));
    }
    return out;
}

struct Twin {
    const char* laz;
    const char* las;
    // False for the file that is one unbroken stream. It gives the parallel decompressor no chunks
    // to share out, so that mode has to refuse it while the sequential one reads it.
    bool chunked;
};
constexpr Twin kTwins[] = {
    {"point10.laz", "point10.las", true},
    {"point-time.laz", "point-time.las", true},
    {"point-color.laz", "point-color.las", true},
    {"point-time-color.laz", "point-time-color.las", true},
    {"extra-bytes.laz", "extra-bytes.las", true},
    {"point-version-1-point-wise.laz", "point-version-1-point-wise.las", false},
    {"laspy_1_4_w_evlr.laz", "laspy_1_4_w_evlr.las", true},
};

TEST(LazDecompressor, EveryTwinDecodesToItsUncompressedPointBlock) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    for (const Twin& twin : kTwins) {
        SCOPED_TRACE(twin.laz);
        const Bytes laz = load(fixtures / "laz" / twin.laz);
        const Bytes expected = point_block(load(fixtures / "laz" / twin.las));
        // Odd request sizes make requests end inside chunks, so partly used chunks carry over.
        auto sequential = decode_all(laz, Mode::Sequential, 333);
        ASSERT_TRUE(sequential) << sequential.error().chain();
        EXPECT_TRUE(*sequential == expected);
        auto parallel = decode_all(laz, Mode::Parallel, 97);
        if (twin.chunked) {
            ASSERT_TRUE(parallel) << parallel.error().chain();
            EXPECT_TRUE(*parallel == expected);
        } else {
            ASSERT_FALSE(parallel);
            EXPECT_EQ(parallel.error().chain(), "LAZ compressor 1 stores no chunks");
        }
    }
}

// The point fields both record layouts share, in world units, so that files of different formats,
// scales and offsets compare.
using PointKey = std::tuple<int64_t, int64_t, int64_t, uint16_t, uint64_t, uint16_t, uint16_t, uint16_t>;

// Works only for formats that hold both GPS time and colour, such as 3 and 7, because the offsets
// are not checked against the record. From format 6 on the GPS time is at 22 and the colour at 30;
// in format 3 they are at 20 and 28.
std::vector<PointKey> point_keys(const Bytes& file, const Bytes& records) {
    const LasInfo info = read_las_info(file);
    const int format = info.format_id();
    const size_t gps = format >= 6 ? 22 : 20;
    const size_t rgb = format >= 6 ? 30 : 28;
    std::vector<PointKey> keys;
    for (uint64_t i = 0; i < info.point_count(); ++i) {
        const size_t r = i * info.record_length;
        auto coordinate = [&](int axis) {
            // The stored integers depend on each file's scale and offset, so equal points can have
            // different integers. World coordinates are rounded to hundredths, 12.34 becoming
            // 1234, which also absorbs the floating-point noise of the two conversions.
            const double value = load_le<int32_t>(records, r + 4 * axis) * info.scale[axis] + info.offset[axis];
            return static_cast<int64_t>(std::llround(value * 100));
        };
        keys.emplace_back(coordinate(0), coordinate(1), coordinate(2), load_le<uint16_t>(records, r + 12),
                          load_le<uint64_t>(records, r + gps), load_le<uint16_t>(records, r + rgb),
                          load_le<uint16_t>(records, r + rgb + 2), load_le<uint16_t>(records, r + rgb + 4));
    }
    // The two files may store their points in different orders. Sorting removes that difference
    // but keeps duplicates, so a point that is lost or doubled still shows.
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST(LazDecompressor, CopcFileHoldsTheSamePointsAsItsSource) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    const Bytes copc = load(fixtures / "laz" / "laspy_simple.copc.laz");
    const Bytes source = load(fixtures / "laz" / "laspy_simple.las");
    // The COPC file has variable-size chunks, so this covers both ways of finding where a chunk
    // ends and how many points it has.
    for (Mode mode : {Mode::Parallel, Mode::Sequential}) {
        auto decoded = decode_all(copc, mode, 300);
        ASSERT_TRUE(decoded) << decoded.error().chain();
        EXPECT_EQ(point_keys(copc, *decoded), point_keys(source, point_block(source)));
    }
}

// Gives the script's path only when node and the installed library are both present. Callers treat
// an empty result as a reason to skip the outside comparison, not as a failure.
std::optional<std::filesystem::path> laz_perf_script() {
    const auto root = testing::source_dir();
    if (!testing::have_program("node") ||
        !std::filesystem::exists(root / "tools/node/laz-perf/node_modules/laz-perf/lib/index.js"))
        return std::nullopt;
    return root / "tools/laz_perf_decode.js";
}

Result<Bytes> decode_with_laz_perf(const std::filesystem::path& script, const std::filesystem::path& laz,
                                   const std::filesystem::path& out) {
    // The quotes keep paths with spaces as single arguments.
    const auto result = testing::run_command(fmt::format("node '{}' '{}' '{}'", script.string(), laz.string(),
                                                         out.string()));
    // Callers reuse one output path for many files, so without this check a failed run could hand
    // back the records of the file before it.
    if (result.status != 0) return fail("laz-perf failed on {}", laz.string());
    return load(out);
}

TEST(LazDecompressor, AgreesWithAnIndependentDecoder) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    const auto script = laz_perf_script();
    // This test has nothing to check without the outside decoder, so it skips at once; the tests
    // with their own encoder skip at the end, after their other checks have run.
    if (!script) GTEST_SKIP() << "node or the pinned laz-perf (tools/node/laz-perf, installed by scripts/setup) is missing";
    testing::TempDir temp;
    std::vector<std::filesystem::path> files;
    for (const char* name : {"point10.laz", "point-time.laz", "point-color.laz", "point-time-color.laz",
                             "extra-bytes.laz", "laspy_1_4_w_evlr.laz", "laspy_simple.copc.laz"})
        files.push_back(fixtures / "laz" / name);
    // A file of many fixed-size chunks, which none of the fixtures is.
    const Bytes many = testing::laz::repeat_chunks(load(fixtures / "laz" / "point-time-color.laz"), 4);
    testing::write_file(temp / "many.laz", std::string_view(reinterpret_cast<const char*>(many.data()), many.size()));
    files.push_back(temp / "many.laz");
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        auto theirs = decode_with_laz_perf(*script, file, temp / "out.bin");
        ASSERT_TRUE(theirs) << theirs.error().chain();
        // Only the parallel mode is compared here. The sequential one is held against the
        // uncompressed twins and the COPC source in the tests above.
        auto ours = decode_all(load(file), Mode::Parallel, 1000);
        ASSERT_TRUE(ours) << ours.error().chain();
        EXPECT_TRUE(*ours == *theirs);
    }
}

// Layered files of every item the fixtures lack (colour with near infrared, wave packets, extra bytes),
// points that switch between up to four scanner channels, fixed and variable chunks, and both context
// rules; written by the test's own encoder and checked against laz-perf where it reads them, which then
// vouches for the writer too. Random switches back to channels already used make the older rule's stale
// prediction matter on every multi-channel file.
TEST(LazDecompressor, LayeredItemsAndChannelContextsAgreeWithAnIndependentDecoder) {
    using testing::laz::LayeredFileSpec;
    struct Case {
        const char* name;
        LayeredFileSpec spec;
        uint64_t points;
        uint32_t channels;
        // The pinned laz-perf reads neither wave packets (formats 9 and 10) nor version-4 items as the format
        // has them (it decodes their colour and extra bytes otherwise once the points switch channel); those
        // files are checked against the writer alone.
        bool outside = true;
    };
    // The spec lists point format, extra bytes, item version, chunk size and, for variable chunks,
    // their point counts. Most fixed sizes do not divide the number of points, so the last chunk
    // is short: 12000 points in chunks of 5000 give 5000, 5000 and 2000. The variable list has
    // chunks of one and two points, where there is almost no history to predict from.
    const Case cases[] = {
        {"format 6, four channels", {6, 0, 3, 5000, {}}, 12000, 4},
        {"format 7, three channels, variable chunks", {7, 0, 3, kVariableChunkSize, {700, 1, 2, 3000, 45}}, 9000, 3},
        {"format 8 with extra bytes, four channels", {8, 5, 3, 4000, {}}, 10000, 4},
        {"format 7, one channel", {7, 2, 3, 50000, {}}, 60000, 1},
        {"format 8, later context rule", {8, 3, 4, 3000, {}}, 7000, 4, false},
        {"format 7, later context rule, three channels", {7, 0, 4, 5000, {}}, 12000, 3, false},
        {"format 9, two channels", {9, 0, 3, 4000, {}}, 9000, 2, false},
        {"format 10 with extra bytes, four channels", {10, 2, 3, kVariableChunkSize, {2500, 7}}, 8000, 4, false},
    };
    // May be empty; the comparison with the encoder's input runs either way.
    const auto script = laz_perf_script();
    testing::TempDir temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes records = testing::laz::synthetic_layered_records(c.spec, c.points, c.channels, 99);
        const Bytes file = testing::laz::write_layered_laz(c.spec, records);
        // The batch sizes differ from the chunk sizes, so requests start and end inside chunks and
        // a single request can also span several of them.
        for (auto [mode, batch] : {std::pair{Mode::Sequential, uint64_t{999}}, std::pair{Mode::Parallel, uint64_t{2777}}}) {
            auto ours = decode_all(file, mode, batch);
            ASSERT_TRUE(ours) << ours.error().chain();
            ASSERT_EQ(ours->size(), records.size());
            EXPECT_TRUE(*ours == records);
        }
        // A context rule can matter only if the channel changes and there is an item besides the
        // point itself. Format 6 without extra bytes has just the point item, so it is left out
        // here.
        if (c.channels > 1 && c.spec.version == 3 && testing::laz::layered_items(c.spec).size() > 1) {
            // The channel switches matter to the items after the point: under the later context rule the same
            // file decodes otherwise.
            Bytes later = file;
            const LasInfo info = read_las_info(later);
            // The item list starts 34 bytes into the laszip payload with 6 bytes an item: type,
            // size and version, 2 bytes each. The version of item 0 is therefore at 38 and that of
            // item 1 at 44. Only the label changes from 3 to 4; the compressed bytes stay as they
            // were.
            for (size_t i = 0; i < testing::laz::layered_items(c.spec).size(); ++i)
                store_le<uint16_t>(later, *info.laszip_payload + 34 + 6 * i + 4, 4);
            auto other = decode_all(later, Mode::Sequential, 999);
            // Reading under the wrong rule may end in an error or in other values, and both count.
            // Getting the same records would mean that the file does not exercise the rule at all.
            EXPECT_TRUE(!other || *other != records);
        }
        // By now both modes have been compared with the encoder's input, so this leaves out the
        // outside opinion alone.
        if (!script || !c.outside) continue;
        testing::write_file(temp / "layered.laz", std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
        auto theirs = decode_with_laz_perf(*script, temp / "layered.laz", temp / "out.bin");
        ASSERT_TRUE(theirs) << theirs.error().chain();
        EXPECT_TRUE(*theirs == records);
    }
    // Placed after the loop so that a machine without node still runs every check above and then
    // reports the missing part as a skip.
    if (!script) GTEST_SKIP() << "node or the pinned laz-perf (tools/node/laz-perf, installed by scripts/setup) is missing";
}

// Files of the second pointwise item versions in many fixed chunks, as the common writers make them, from
// the test's own writer (the benchmarks use it for their large inputs): both decompressors give back the
// records, and so does laz-perf, which vouches for the writer.
TEST(LazDecompressor, SecondVersionPointwiseFilesAgreeWithAnIndependentDecoder) {
    const auto script = laz_perf_script();
    testing::TempDir temp;
    for (uint8_t format : {0, 1, 2, 3}) {
        SCOPED_TRACE(static_cast<int>(format));
        // The spec here only shapes the synthetic records: format, no extra bytes, compressor 2
        // and the chunk size. The writer below is given the format and chunk size again.
        const testing::laz::PointwiseV1Spec legacy{format, 0, 2, 20000};
        // 45000 records in chunks of 20000 make two full chunks and one of 5000.
        const Bytes records = testing::laz::synthetic_pointwise_records(legacy, 45000, 7);
        const Bytes file = testing::laz::write_pointwise_v2_laz(format, 20000, records);
        for (auto [mode, batch] : {std::pair{Mode::Sequential, uint64_t{777}}, std::pair{Mode::Parallel, uint64_t{3001}}}) {
            auto ours = decode_all(file, mode, batch);
            ASSERT_TRUE(ours) << ours.error().chain();
            EXPECT_TRUE(*ours == records);
        }
        if (!script) continue;
        testing::write_file(temp / "v2.laz", std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
        auto theirs = decode_with_laz_perf(*script, temp / "v2.laz", temp / "out.bin");
        ASSERT_TRUE(theirs) << theirs.error().chain();
        EXPECT_TRUE(*theirs == records);
    }
    if (!script) GTEST_SKIP() << "node or the pinned laz-perf (tools/node/laz-perf, installed by scripts/setup) is missing";
}

// GPS times of interleaved flight lines, each with its own usual step: steps off that step, multiples small
// and large (forward and back), repeats, a step of its own that a line keeps for a while, jumps of more than
// 32 bits within a line, and switches between six lines, so that some come back while still among the four
// stored sequences and others after the stored ones have moved on.
std::vector<uint64_t> irregular_times(uint64_t count, uint32_t seed) {
    // The numbers come straight from the engine through remainders, not through a library
    // distribution, so a seed gives the same times with every standard library.
    std::mt19937 random(seed);
    std::array<uint64_t, 6> lines{};
    std::array<int64_t, 6> steps{};
    for (size_t k = 0; k < lines.size(); ++k) {
        // The times are handled as the bit patterns of doubles, so a step is an integer difference
        // between patterns. Between 262144 and 524288 one unit is 2^-34 seconds, which makes
        // 171799 units about 0.00001 seconds. Lines start 3000 seconds apart, or 3000 * 2^34
        // units, so moving from one to another needs far more than 32 bits.
        lines[k] = std::bit_cast<uint64_t>(400000.0 + 3000.0 * static_cast<double>(k));
        steps[k] = 171799 + 1000 * static_cast<int64_t>(k);  // about ten microseconds at these times
    }
    size_t line = 0;
    std::vector<uint64_t> times;
    for (uint64_t i = 0; i < count; ++i) {
        // Read before the roll can change steps[line], so a newly chosen step takes effect from
        // that line's next point and not from this one.
        const int64_t step = steps[line];
        // Gives low up to low + span - 1, so pick(2, 8) is 2 to 9 and pick(10, 490) is 10 to 499.
        const auto pick = [&](uint32_t low, uint32_t span) { return static_cast<int64_t>(low + random() % span); };
        // The limits below are cumulative parts of a thousand: under 100 repeats the time, 100 to
        // 159 takes a small multiple, and so on. Rolls from 450 up, more than half of them, keep
        // the usual step, as do those that change the step or the line.
        const uint32_t roll = random() % 1000;
        int64_t delta = step;
        if (roll < 100) delta = 0;
        else if (roll < 160) delta = step * pick(2, 8);
        else if (roll < 200) delta = step * pick(10, 490);
        else if (roll < 230) delta = step * pick(500, 4000);
        else if (roll < 270) delta = -step * pick(1, 9);
        else if (roll < 300) delta = -step * pick(10, 300);
        else if (roll < 360) delta = step * 37 / 10 + pick(0, 999);
        else if (roll < 390) delta = pick(1, static_cast<uint32_t>(step / 3));
        else if (roll < 400) delta = int64_t{1} << (33 + random() % 4);
        else if (roll < 410) steps[line] = (171799 + 1000 * static_cast<int64_t>(line)) * pick(1, 60);
        else if (roll < 450) line = random() % lines.size();
        // After a line switch, line already names the new one, so the step of the old line is
        // added to the new line's last time. Negative steps work through unsigned wrap-around:
        // adding the converted value subtracts its magnitude.
        lines[line] += static_cast<uint64_t>(delta);
        times.push_back(lines[line]);
    }
    return times;
}

// The GPS coders' ways other than the usual step (the multiples and their corrections, the switches between
// stored sequences, times in full) in every coder that has them, each checked against the times written, and
// against laz-perf where it reads the item version.
TEST(LazDecompressor, IrregularGpsTimesDecodeInEveryCoder) {
    // Chooses the writer, and with it which GPS time coder the decompressors have to use.
    enum class Coder { PointwiseV1, PointwiseV2, Layered };
    struct Case {
        const char* name;
        Coder coder;
        uint8_t format;
        // The value 1 stands for a single stream without chunks and makes the spec below use
        // compressor 1; other sizes give compressor 2 for the pointwise coders.
        uint32_t chunk_size;
        uint32_t channels = 1;
    };
    const Case cases[] = {
        {"format 1, first version, chunks", Coder::PointwiseV1, 1, 20000},
        {"format 3, first version, one stream", Coder::PointwiseV1, 3, 1},
        {"format 1, second version", Coder::PointwiseV2, 1, 20000},
        {"format 3, second version", Coder::PointwiseV2, 3, 25000},
        {"format 6, one channel", Coder::Layered, 6, 20000},
        {"format 7, three channels", Coder::Layered, 7, 25000, 3},
    };
    constexpr uint64_t kPoints = 50000;
    // One series serves all the cases, so a coder that fails alone differs from the others in its
    // decoding and not in its input.
    const std::vector<uint64_t> times = irregular_times(kPoints, 5);
    const auto script = laz_perf_script();
    testing::TempDir temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::laz::PointwiseV1Spec pointwise{c.format, 0, static_cast<uint16_t>(c.chunk_size == 1 ? 1 : 2),
                                                      c.chunk_size};
        const testing::laz::LayeredFileSpec layered{c.format, 0, 3, c.chunk_size, {}};
        // The synthetic records supply the remaining fields; the GPS times are then overwritten in
        // place, which has to happen before the file is written.
        Bytes records = c.coder == Coder::Layered
                            ? testing::laz::synthetic_layered_records(layered, kPoints, c.channels, 3)
                            : testing::laz::synthetic_pointwise_records(pointwise, kPoints, 3);
        // The record length is derived from the buffer, so the same loop serves both layouts:
        // format 1 has 28-byte records with the time at 20, format 6 has 30-byte records with the
        // time at 22.
        const size_t length = records.size() / kPoints, at = c.coder == Coder::Layered ? 22 : 20;
        for (uint64_t i = 0; i < kPoints; ++i) store_le<uint64_t>(records, i * length + at, times[i]);
        const Bytes file = c.coder == Coder::PointwiseV1 ? testing::laz::write_pointwise_v1_laz(pointwise, records)
                           : c.coder == Coder::PointwiseV2
                               ? testing::laz::write_pointwise_v2_laz(c.format, c.chunk_size, records)
                               : testing::laz::write_layered_laz(layered, records);
        for (Mode mode : {Mode::Sequential, Mode::Parallel}) {
            // Compressor 1 has no chunks, which the parallel mode refuses. The specs for both
            // layouts are built in every case, so the coder is checked as well.
            if (mode == Mode::Parallel && pointwise.compressor == 1 && c.coder != Coder::Layered) continue;
            auto ours = decode_all(file, mode, 4321);
            ASSERT_TRUE(ours) << ours.error().chain();
            ASSERT_EQ(ours->size(), records.size());
            // Counting wrong times apart from the full comparison tells a failure of the GPS coder
            // from one in another field, and shows how far it reaches.
            uint64_t wrong = 0;
            for (uint64_t i = 0; i < kPoints; ++i) wrong += load_le<uint64_t>(*ours, i * length + at) != times[i];
            EXPECT_EQ(wrong, 0u);
            EXPECT_TRUE(*ours == records);
        }
        if (!script || c.coder == Coder::PointwiseV1) continue;
        testing::write_file(temp / "times.laz", std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
        auto theirs = decode_with_laz_perf(*script, temp / "times.laz", temp / "out.bin");
        ASSERT_TRUE(theirs) << theirs.error().chain();
        EXPECT_TRUE(*theirs == records);
    }
    if (!script) GTEST_SKIP() << "node or the pinned laz-perf (tools/node/laz-perf, installed by scripts/setup) is missing";
}

// The first versions of the pointwise items (GPS time, colour, wave packets, extra bytes) are in no fixture
// and no outside decoder reads them; they are checked against the test's writer, whose legacy point coding
// is itself checked on the one fixture old enough to use it.
TEST(LazDecompressor, FirstVersionPointwiseItemsDecodeToTheirRecords) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    using testing::laz::PointwiseV1Spec;
    {
        // Re-encoding the fixture's records gives its compressed stream, up to the final bytes that end it.
        const Bytes las = load(fixtures / "laz" / "point-version-1-point-wise.las");
        // The only file here with first-version point coding that the test's writer did not make,
        // so it is what the writer can be held against.
        const Bytes laz = load(fixtures / "laz" / "point-version-1-point-wise.laz");
        const Bytes written = testing::laz::write_pointwise_v1_laz({0, 0, 1, 1}, point_block(las));
        const LasInfo theirs = read_las_info(laz), ours = read_las_info(written);
        // With compressor 1 the stream begins right at the point data, without a chunk table
        // pointer in front, and runs to the end of the file.
        const Bytes a(laz.begin() + theirs.point_data_offset, laz.end());
        const Bytes b(written.begin() + ours.point_data_offset, written.end());
        ASSERT_LE(std::max(a.size(), b.size()) - std::min(a.size(), b.size()), 8u);
        // The encoders may finish the stream with different trailing bytes, so the last 8 bytes of
        // the shorter stream are left out.
        const size_t compared = std::min(a.size(), b.size()) - 8;
        // Makes sure that the comparison covers a long stretch of the stream; equality over a
        // handful of bytes would say little about the coder.
        EXPECT_GT(compared, 50000u);
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + static_cast<long>(compared), b.begin()));
    }
    // The spec lists format, extra bytes, compressor and chunk size. With 8000 records, chunks of
    // 3000 leave a last one of 2000, and chunks of 2500 leave one of 500.
    const std::pair<const char*, PointwiseV1Spec> cases[] = {
        {"format 5 with extra bytes, one stream", {5, 3, 1, 1}},
        {"format 4, chunks", {4, 0, 2, 3000}},
        {"format 3 with extra bytes, chunks", {3, 2, 2, 2500}},
        {"format 1, one stream", {1, 0, 1, 1}},
    };
    for (const auto& [name, spec] : cases) {
        SCOPED_TRACE(name);
        const Bytes records = testing::laz::synthetic_pointwise_records(spec, 8000, 21);
        const Bytes file = testing::laz::write_pointwise_v1_laz(spec, records);
        for (Mode mode : {Mode::Sequential, Mode::Parallel}) {
            // One-stream specs have no chunks for the parallel mode; its refusal is already
            // checked with the fixture of that kind.
            if (mode == Mode::Parallel && spec.compressor == 1) continue;
            auto decoded = decode_all(file, mode, 1234);
            ASSERT_TRUE(decoded) << decoded.error().chain();
            EXPECT_TRUE(*decoded == records);
        }
    }
}

TEST(LazDecompressor, ReadsChunkTablesOfEveryKind) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    struct Case {
        const char* laz;
        const char* las;
        TablePointer pointer;
    };
    const Case cases[] = {
        {"point-time-color.laz", "point-time-color.las", TablePointer::Written},
        {"point-time-color.laz", "point-time-color.las", TablePointer::Streamed},
        {"point-time-color.laz", "point-time-color.las", TablePointer::Missing},
        {"laspy_1_4_w_evlr.laz", "laspy_1_4_w_evlr.las", TablePointer::Written},
        {"laspy_1_4_w_evlr.laz", "laspy_1_4_w_evlr.las", TablePointer::Missing},
    };
    // Repeating the chunks gives the table several entries, so a wrong entry or a decoder state
    // kept from one chunk to the next shows in the later copies.
    constexpr uint32_t kRepeats = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} table {}", c.laz, static_cast<int>(c.pointer)));
        const Bytes file = testing::laz::repeat_chunks(load(fixtures / "laz" / c.laz), kRepeats, c.pointer);
        const Bytes expected = repeated(point_block(load(fixtures / "laz" / c.las)), kRepeats);
        auto sequential = decode_all(file, Mode::Sequential, 2500);
        ASSERT_TRUE(sequential) << sequential.error().chain();
        EXPECT_TRUE(*sequential == expected);
        auto parallel = decode_all(file, Mode::Parallel, 2500);
        // The parallel mode has to know where each chunk starts before it decodes, so it depends
        // on the table. The sequential mode finds the next chunk by reaching the end of the
        // current one, provided the chunk size is fixed.
        if (c.pointer == TablePointer::Missing) {
            ASSERT_FALSE(parallel);
            EXPECT_EQ(parallel.error().chain(), "LAZ file has no chunk table");
        } else {
            ASSERT_TRUE(parallel) << parallel.error().chain();
            EXPECT_TRUE(*parallel == expected);
        }
    }
    // Variable-size chunks: the layered ones carry their own counts, so even a missing table is no obstacle.
    const Bytes copc = load(fixtures / "laz" / "laspy_simple.copc.laz");
    // Decoded from the unrepeated file, so the expected bytes do not depend on the table that
    // repeat_chunks writes.
    const Bytes once = *decode_all(copc, Mode::Sequential, 5000);
    for (TablePointer pointer : {TablePointer::Written, TablePointer::Missing}) {
        const Bytes file = testing::laz::repeat_chunks(copc, 3, pointer);
        auto decoded = decode_all(file, Mode::Sequential, 777);
        ASSERT_TRUE(decoded) << decoded.error().chain();
        EXPECT_TRUE(*decoded == repeated(once, 3));
    }
}

// The chunk table serves as a carrier: its entries are integers coded as corrections to the entry
// before, so encoding a table of chosen values and reading it back by hand drives the integer
// decoder directly.
TEST(LazDecompressor, IntegerCodingRoundTripsEveryMagnitude) {
    // Values chosen so that the corrections cover every bit length, both signs, and the 32-bit extremes.
    std::vector<uint32_t> values = {0, 1, 2, 0, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0, 3, 1000, 1u << 20};
    std::mt19937 random(7);
    // Shifting by 0 to 31 spreads the values over all magnitudes; unshifted 32-bit numbers would
    // nearly all be large.
    for (int i = 0; i < 500; ++i) values.push_back(random() >> (random() % 32));
    std::vector<ChunkInfo> entries;
    // Takes the values in pairs, the first as point count and the second as byte count. The 11
    // fixed and 500 random values make 255 pairs, with the last value left over. Among the counts,
    // 0xFFFFFFFF is followed by 0x7FFFFFFF, a difference of 0x80000000, which is the extreme
    // 32-bit correction.
    for (size_t i = 0; i + 1 < values.size(); i += 2) entries.push_back({0, values[i + 1], values[i]});
    const Bytes table = testing::laz::encode_chunk_table(entries, true);
    detail::ArithmeticDecoder decoder;
    // The first 8 bytes are the table's version and chunk count, stored plainly; the coded entries
    // start after them.
    decoder.init(table.data() + 8, table.data() + table.size());
    // 32-bit values with two contexts: 0 for the point counts and 1 for the byte counts. Sharing
    // one context would mix the statistics of both and no longer match the encoder.
    detail::IntegerDecompressor ic(32, 2);
    uint32_t count = 0, bytes = 0;
    for (const ChunkInfo& entry : entries) {
        // Each value is predicted from the previous one of its kind, starting at 0, and the count
        // is read before the bytes. That is the encoder's order; swapping the two calls would put
        // the decoder out of step from the first entry.
        count = static_cast<uint32_t>(ic.decompress(decoder, static_cast<int32_t>(count), 0));
        bytes = static_cast<uint32_t>(ic.decompress(decoder, static_cast<int32_t>(bytes), 1));
        ASSERT_EQ(count, entry.points);
        ASSERT_EQ(bytes, entry.bytes);
    }
    // Matching values alone would not show that the decoder had run beyond its input, so its state
    // is checked as well.
    EXPECT_FALSE(decoder.failed());
}

// --- Damaged and hostile files ---------------------------------------------------------------------------

struct Damage {
    const char* name;
    const char* source;
    // Receives the header facts of the undamaged file, so it can still find offsets after it has
    // cut or overwritten bytes.
    std::function<void(Bytes&, const LasInfo&)> mutate;
    const char* error;          // expected in the error of the first failing stage
    bool sequential_recovers;   // the sequential decompressor can read the file without its table
};

// An empty string means that the file decoded. An exception is caught and given its own prefix, so
// a test reports it next to the file's name and goes on.
std::string decode_error(const Bytes& file, Mode mode) {
    try {
        auto result = decode_all(file, mode, 400);
        return result ? std::string() : result.error().chain();
    } catch (const std::exception& e) {
        return std::string("exception: ") + e.what();
    }
}

TEST(LazDecompressor, DamagedFilesGiveErrorsNotCrashes) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    // In chunked files the point data starts with an 8-byte pointer to the chunk table, and the
    // first chunk follows it.
    auto table_offset = [](const Bytes& b, const LasInfo& info) {
        return static_cast<size_t>(load_le<int64_t>(b, info.point_data_offset));
    };
    // Cuts the file at the given position and appends a new table, dropping whatever followed the
    // old one. The pointer is not touched, so a caller that moves the table has to store the new
    // position itself.
    auto rewrite_table = [](Bytes& b, size_t at, const std::vector<ChunkInfo>& chunks, bool variable) {
        const Bytes table = testing::laz::encode_chunk_table(chunks, variable);
        b.resize(at);
        b.insert(b.end(), table.begin(), table.end());
    };
    const std::vector<Damage> cases = {
        {"table offset past the end", "point10.laz",
         [](Bytes& b, const LasInfo& info) { store_le<int64_t>(b, info.point_data_offset, int64_t{1} << 40); },
         "LAZ chunk table offset 1099511627776 lies outside the file", true},
        {"table offset before the chunks", "point10.laz",
         [](Bytes& b, const LasInfo& info) { store_le<int64_t>(b, info.point_data_offset, 12); },
         "LAZ chunk table offset 12 lies outside the file", true},
        {"absurd chunk count", "point10.laz",
         [&](Bytes& b, const LasInfo& info) { store_le<uint32_t>(b, table_offset(b, info) + 4, 0xFFFFFFFFu); },
         "LAZ chunk table lists 4294967295 chunks, more than its", true},
        {"chunk larger than the file", "point10.laz",
         [&](Bytes& b, const LasInfo& info) {
             rewrite_table(b, table_offset(b, info), {{0, 0x7FFFFFFF, 0}}, false);
         },
         "LAZ chunk table entry 0 (2147483647 bytes", true},
        {"table covering too few points", "laspy_simple.copc.laz",
         [&](Bytes& b, const LasInfo& info) {
             const size_t at = table_offset(b, info);
             // The entry has the right byte size, from the end of the 8-byte pointer to the table,
             // but claims 10 points. The total is then the only thing wrong, and the error must
             // come from comparing it with the header.
             rewrite_table(b, at, {{0, at - info.point_data_offset - 8, 10}}, true);
         },
         "LAZ chunk table covers 10 points, fewer than the 1065 the header declares", false},
        {"table version", "point10.laz",
         [&](Bytes& b, const LasInfo& info) { store_le<uint32_t>(b, table_offset(b, info), 3); },
         "LAZ chunk table version 3 is not supported", true},
        {"truncated chunk", "point-time-color.laz",
         [](Bytes& b, const LasInfo& info) { b.resize(info.point_data_offset + 8 + 5000); },
         "lies outside the file", false},
        {"chunk cut inside its compressed points", "point-time-color.laz",
         [&](Bytes& b, const LasInfo& info) {
             // The table stays intact but claims the chunk ends 3000 bytes early.
             const size_t at = table_offset(b, info);
             const size_t cut = at - 3000;
             Bytes tail(b.begin() + static_cast<long>(at), b.end());
             b.resize(cut);
             // The table moves 3000 bytes forward, so the pointer has to follow. With the old
             // value the parallel decoder would stop at the table and not reach the shortened
             // chunk.
             store_le<int64_t>(b, info.point_data_offset, static_cast<int64_t>(cut));
             rewrite_table(b, cut, {{0, cut - info.point_data_offset - 8, 0}}, false);
         },
         "LAZ chunk 0 is damaged", false},
        {"layer sizes past the chunk", "laspy_1_4_w_evlr.laz",
         [](Bytes& b, const LasInfo& info) {
             // The position counts 8 bytes of table pointer, 30 of the first point stored whole, 4
             // of the chunk's point count and 4 of the first layer's size, so it is 46 bytes into
             // the point data.
             store_le<uint32_t>(b, info.point_data_offset + 8 + 30 + 4 + 4, 0x7FFFFFF0u);  // the Z layer
         },
         "its layers need", false},
        {"missing layer header", "laspy_1_4_w_evlr.laz",
         [&](Bytes& b, const LasInfo& info) {
             const size_t at = table_offset(b, info);
             // Of a 40-byte chunk the first point takes 30, which leaves 10 bytes for the point
             // count and all the layer sizes.
             rewrite_table(b, at, {{0, 40, 0}}, false);
         },
         "LAZ chunk 0 is truncated: its point count and layer sizes are missing", false},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = load(fixtures / "laz" / c.source);
        c.mutate(file, read_las_info(file));
        // Searches for a part of the message, because some expected texts leave out details such
        // as exact sizes.
        EXPECT_NE(decode_error(file, Mode::Parallel).find(c.error), std::string::npos)
            << decode_error(file, Mode::Parallel);
        const std::string sequential = decode_error(file, Mode::Sequential);
        // The sequential mode must succeed when only the table is damaged, and must report an
        // error when the points themselves, or counts that it needs, are gone.
        if (c.sequential_recovers) EXPECT_EQ(sequential, "");
        else EXPECT_NE(sequential, "");
    }
}

TEST(LazDecompressor, CorruptBytesNeverReadOutOfBoundsOrHang) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    // The fixed seed makes a failing round repeatable, though only with the same standard library,
    // since the distribution below is not specified to give the same numbers everywhere.
    std::mt19937 random(12345);
    for (const char* name : {"point-time-color.laz", "extra-bytes.laz", "point-version-1-point-wise.laz",
                             "laspy_1_4_w_evlr.laz", "laspy_simple.copc.laz"}) {
        SCOPED_TRACE(name);
        const Bytes original = load(fixtures / "laz" / name);
        const LasInfo info = read_las_info(original);
        // Undamaged files must decode first; otherwise the errors expected below could come from
        // the file and not from the damage. The one-stream file is the exception in parallel mode,
        // where it is always refused.
        ASSERT_EQ(decode_error(original, Mode::Parallel).empty(), std::string(name) != "point-version-1-point-wise.laz");
        ASSERT_EQ(decode_error(original, Mode::Sequential), "");
        // The compressed point records: after the chunk-table pointer up to the table in chunked files, the
        // rest of the file in the one-stream file (compressor 1, no pointer and no table).
        const bool chunked = std::string(name) != "point-version-1-point-wise.laz";
        const size_t first = info.point_data_offset + (chunked ? 8 : 0);
        const size_t last = chunked ? static_cast<size_t>(load_le<int64_t>(original, info.point_data_offset)) : original.size();
        ASSERT_LT(first, last);
        // Both bounds are included, hence last - 1. The range leaves out the pointer and the
        // table, so the flips strike compressed points.
        std::uniform_int_distribution<size_t> where(first, last - 1);
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(round);
            Bytes file = original;
            const int flips = 1 + static_cast<int>(random() % 16);
            // The mask is 1 to 255 and never 0, so a hit always changes the byte it strikes.
            for (int i = 0; i < flips; ++i) file[where(random)] ^= static_cast<uint8_t>(1 + random() % 255);
            // Ten of the 40 rounds also cut the file somewhere within the points, which in chunked
            // files removes the table too.
            if (round % 4 == 3) file.resize(where(random));
            // Every byte of the point records counts: changed values show when a stream runs out early, meets
            // a state no encoder writes, or does not end exactly where the chunk's points do.
            EXPECT_NE(decode_error(file, Mode::Parallel), "");
            EXPECT_NE(decode_error(file, Mode::Sequential), "");
        }
    }
}

TEST(LaszipVlr, RefusesRecordsItCannotDecode) {
    // A record with a 34-byte fixed part and two 6-byte items, 46 bytes in all. The compressor is
    // at 0, the coder at 2, the chunk size at 12 and the item count at 32.
    Bytes good(34 + 6 * 2, 0);
    store_le<uint16_t>(good, 0, 2);
    store_le<uint32_t>(good, 12, 50000);
    store_le<uint16_t>(good, 32, 2);
    // Type, size and version of each item: a 20-byte POINT10 and an 8-byte item, which add up to
    // the point size of 28 expected below.
    const uint16_t items[2][3] = {{6, 20, 2}, {7, 8, 2}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) store_le<uint16_t>(good, 34 + 6 * i + 2 * j, items[i][j]);
    ASSERT_TRUE(parse_laszip_vlr(good));
    EXPECT_EQ(parse_laszip_vlr(good)->point_size(), 28u);

    struct Case {
        size_t offset;
        uint16_t value;
        const char* error;
    };
    // Each case overwrites one 16-bit field of the accepted record. Three items would need 34 + 18
    // = 52 bytes where 46 exist. Retyping the second item at 40 keeps its size of 8, so the size
    // check answers, and changing the compressor alone leaves POINT10 where a layered file needs
    // POINT14.
    const Case cases[] = {
        {0, 16, "LAZ compressor 16 is not known"},
        {2, 15, "LAZ coder 15 is not supported (only the arithmetic coder 0 is)"},
        {32, 3, "laszip record lists 3 items but holds only 46 bytes"},
        {32, 0, "laszip record lists no items"},
        {34, 22, "LAZ item type 22 is not known"},
        {34, 3, "LAZ item type LONG is not supported"},
        {36, 21, "LAZ item POINT10 has size 21, expected 20"},
        {38, 6, "LAZ item POINT10 version 6 is not supported"},
        {40, 10, "LAZ item POINT14 has size 8, expected 30"},
        {40, 11, "LAZ item RGB14 has size 8, expected 6"},
        {0, 3, "LAZ layered compression needs POINT14 as its first item"},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        store_le<uint16_t>(bad, c.offset, c.value);
        auto result = parse_laszip_vlr(bad);
        ASSERT_FALSE(result) << c.error;
        EXPECT_EQ(result.error().chain(), c.error);
    }
    EXPECT_EQ(parse_laszip_vlr(std::span(good.data(), 33)).error().chain(),
              "laszip record is 33 bytes, shorter than its 34-byte fixed part");
    // Here type, size and version of the second item agree with each other, so the refusal has to
    // come from the compressor that the item is combined with.
    Bytes layered_item = good;
    store_le<uint16_t>(layered_item, 40, 11);
    store_le<uint16_t>(layered_item, 42, 6);
    store_le<uint16_t>(layered_item, 44, 3);
    EXPECT_EQ(parse_laszip_vlr(layered_item).error().chain(),
              "LAZ item RGB14 needs layered compression (compressor 3), not compressor 2");
}

TEST(LazDecompressor, RefusesToReadPastTheDeclaredPoints) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    const Bytes file = load(fixtures / "laz" / "point10.laz");
    const LasInfo info = read_las_info(file);
    const auto vlr = testing::laz::read_vlr(file, info);
    // Declares 10 points although the file holds more, which shows that the limit is the declared
    // count and not the end of the data.
    auto d = SequentialDecompressor::create(file, info.point_data_offset, vlr, 10);
    ASSERT_TRUE(d);
    // Room for all 11 records of 20 bytes, so the request is refused for its count while the
    // buffer would have been large enough.
    Bytes out(11 * 20);
    EXPECT_EQ(d->decompress(out.data(), 11).error().chain(), "asked for 11 LAZ records but only 10 remain");
    // Variable-size pointwise chunks cannot be found without their table.
    Bytes variable = testing::laz::repeat_chunks(file, 2, TablePointer::Missing);
    // Changes the chunk size in the laszip record and leaves the chunks as they are. The record
    // has to be parsed again afterwards, because the values read earlier still name a fixed size.
    store_le<uint32_t>(variable, *info.laszip_payload + 12, kVariableChunkSize);
    const auto variable_vlr = testing::laz::read_vlr(variable, read_las_info(variable));
    EXPECT_EQ(SequentialDecompressor::create(variable, info.point_data_offset, variable_vlr, 2130).error().chain(),
              "variable-size LAZ chunks need a chunk table, and the file has none");
}

}  // namespace
}  // namespace vantric::platform::laz
