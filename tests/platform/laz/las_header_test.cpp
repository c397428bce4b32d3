/*
 * Checks the LAS header reader and writer and the search for a VLR, with Python's struct module as
 * outside witness. A file is turned into one line of text twice, by our_reading through the
 * library and by kPythonReader through raw offsets, and the two lines must match to the character.
 * Headers built here go through write_las_header and back, and damaged ones must give an exact
 * error text. The VLR cases assemble small files in memory and pass the header separately, so that
 * its claims can differ from the bytes.
 */
#include "platform/laz/las_header.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "platform/laz/laszip_vlr.h"
#include "support/test_support.h"

namespace vantric::platform::laz {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes load(const std::filesystem::path& path) {
    const std::string text = testing::read_file(path);
    return Bytes(text.begin(), text.end());
}

// The header fields and the laszip record's place as Python's struct module reads them, one line a file.
constexpr const char* kPythonReader = R"(import struct, sys
for path in sys.argv[1:]:
    b = open(path, 'rb').read()
    h = lambda fmt, at: struct.unpack_from('<' + fmt, b, at)
    size = h('H', 94)[0]
    vlrs, fmt, length, legacy = h('I', 100)[0], b[104], h('H', 105)[0], h('I', 107)[0]
    extended = h('Q', 247)[0] if size >= 255 else 0
    boxes = h('6d', 179)
    at, laszip = size, (0, 0)
    for _ in range(vlrs):
        user, record, n = b[at + 2:at + 18].split(b'\0')[0], h('H', at + 18)[0], h('H', at + 20)[0]
        if user == b'laszip encoded' and record == 22204:
            laszip = (at + 54, n)
            break
        at += 54 + n
    print(b[24], b[25], size, h('I', 96)[0], vlrs, fmt, length, legacy, extended,
          *('%.17g' % v for v in h('3d', 131) + h('3d', 155) + boxes[0::2] + boxes[1::2]), *laszip)
)";

// Field order, spacing and number format must stay those of the print call in kPythonReader, since
// the lines are compared as text. A failure becomes a line starting with "error: ", which no
// Python line equals, so the failed comparison shows the reason.
std::string our_reading(const Bytes& file) {
    auto header = read_las_header(file);
    if (!header) return "error: " + header.error().chain();
    auto laszip = find_las_vlr(file, *header, kLaszipUserId, kLaszipRecordId);
    if (!laszip) return "error: " + laszip.error().chain();
    const LasHeader& h = *header;
    std::string line = fmt::format("{} {} {} {} {} {} {} {} {}", h.version_major, h.version_minor, h.header_size,
                                   h.point_data_offset, h.vlr_count, h.point_format, h.record_length,
                                   h.legacy_point_count, h.extended_point_count);
    // The file interleaves maximum and minimum for each axis, which is why the Python side slices
    // its six doubles by twos to print all maxima first. Seventeen significant digits tell any two
    // different doubles apart, so equal text means equal values.
    for (const auto* values : {&h.scale, &h.offset, &h.max, &h.min})
        for (double v : *values) line += fmt::format(" {:.17g}", v);
    // The script starts from (0, 0) and keeps it when it meets no laszip record, so an empty
    // optional has to print as two zeros.
    line += *laszip ? fmt::format(" {} {}", (*laszip)->payload_offset, (*laszip)->payload_length) : " 0 0";
    return line;
}

// One script run serves the whole list, and line i belongs to files[i]. A non-zero exit is
// recorded without stopping, so the result can be shorter than the list; one caller checks the
// size, the other compares whole vectors.
std::vector<std::string> python_readings(const std::vector<std::filesystem::path>& files) {
    testing::PythonCall call{.errors = testing::PythonErrors::Left};
    for (const auto& file : files) call.arguments.push_back(file.string());
    const auto out = testing::run_python_script(kPythonReader, call);
    EXPECT_EQ(out.status, 0) << out.out;
    std::vector<std::string> lines;
    std::istringstream in(out.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(LasHeader, ReadsEveryFixtureAsPythonsStructModuleDoes) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    if (!testing::have_program(testing::kDebianPython)) GTEST_SKIP() << "no Python to compare with";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures / "laz")) files.push_back(entry.path());
    // Directory iteration has no specified order; sorting makes the order of failures repeatable.
    std::sort(files.begin(), files.end());
    // Without a lower bound, an empty or half-filled directory would pass with little or nothing
    // compared.
    ASSERT_GE(files.size(), 10u);
    const auto theirs = python_readings(files);
    ASSERT_EQ(theirs.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        EXPECT_EQ(our_reading(load(files[i])), theirs[i]);
    }
}

TEST(LasHeader, WrittenHeadersReadBackAndAsPythonReadsThem) {
    if (!testing::have_program(testing::kDebianPython)) GTEST_SKIP() << "no Python to compare with";
    // Point data starts right behind the header, so each file is a header alone. Scales such as
    // 0.01 and 1e-7 have no exact binary form and would reveal a value that loses bits on the way.
    auto header = [](uint8_t minor, uint16_t size, uint8_t format, uint16_t length, uint32_t legacy, uint64_t extended) {
        LasHeader h;
        h.version_minor = minor;
        h.header_size = size;
        h.point_data_offset = size;
        h.point_format = format;
        h.record_length = length;
        h.legacy_point_count = legacy;
        h.extended_point_count = extended;
        h.scale = {0.01, 0.001, 1e-7};
        h.offset = {-1000.5, 2e6, 0};
        h.max = {10, 20, 30.25};
        h.min = {-10, -20.5, 0};
        return h;
    };
    // The columns are minor version, header size, point format, record length, legacy count and
    // extended count. The 64-bit count occupies bytes 247 to 254, so headers of 227 and 235 bytes
    // cannot carry it and have 0 here, which is also what the Python reader prints for any header
    // below 255 bytes.
    const LasHeader cases[] = {
        header(2, 227, 3, 34, 0, 0),               // no points
        header(2, 227, 0x82, 26, 12345, 0),        // compressed format 2
        header(3, 235, 1, 28, 7, 0),               // 1.3: room for the waveform start only
        header(4, 375, 6, 30, 0, 1ull << 40),      // 1.4 with the 64-bit count alone
        header(4, 375, 1, 28, 99, 99),             // 1.4 with both counts
        header(4, 400, 0x87, 36, 0, 5),            // a longer header (user bytes)
    };
    testing::TempDir dir;
    std::vector<std::filesystem::path> files;
    std::vector<std::string> ours;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Bytes written = write_las_header(cases[i]);
        ASSERT_EQ(written.size(), cases[i].header_size);
        auto read = read_las_header(written);
        ASSERT_TRUE(read) << read.error().chain();
        // This shows only that reader and writer agree with each other. A field that both place at
        // the same wrong offset is caught by the Python comparison after the loop.
        EXPECT_EQ(*read, cases[i]) << i;
        files.push_back(dir / fmt::format("header{}.las", i));
        testing::write_file(files.back(), std::string_view(reinterpret_cast<const char*>(written.data()), written.size()));
        ours.push_back(our_reading(written));
    }
    EXPECT_EQ(python_readings(files), ours);
    // The legacy count is 0 here, so the total has to come from the 64-bit field; 2^40 would not
    // fit in 32 bits.
    EXPECT_EQ(read_las_header(write_las_header(cases[3]))->point_count(), 1ull << 40);
    EXPECT_EQ(read_las_header(write_las_header(cases[4]))->point_count(), 99u);
}

TEST(LasHeader, RefusesHeadersTheRecordsCannotBeReadBy) {
    // An accepted 1.4 file without points, so a refusal below comes from the edit the case makes.
    // Header size and data offset are both 375, which puts 374 inside the header and 376 past the
    // end of the written bytes.
    LasHeader good;
    good.version_minor = 4;
    good.header_size = good.point_data_offset = kLas14HeaderSize;
    good.point_format = 6;
    good.record_length = 30;
    good.extended_point_count = 0;
    // The header function edits fields before writing, the bytes function edits the written image
    // afterwards. A null error means the header must be accepted.
    struct Case {
        const char* name;
        std::function<void(LasHeader&)> header;
        std::function<void(Bytes&)> bytes;
        const char* error;
    };
    auto same = [](LasHeader&) {};
    auto whole = [](Bytes&) {};
    // Each numbered cut removes the last byte of a field: the header size lies in bytes 94 and 95,
    // the legacy count in 107 to 110, the extended count in 247 to 254. For the overflow, 2^60
    // points of 30 bytes need 30 * 2^60 bytes, while 64 bits reach 16 * 2^60. The last two cases
    // carry the same count and pass, because a legacy count or version 1.2 keeps it from being
    // used.
    const Case cases[] = {
        {"no signature", same, [](Bytes& b) { b[3] = 'G'; }, "Not a LAS/LAZ file (missing LASF signature)"},
        {"three bytes", same, [](Bytes& b) { b.resize(3); }, "Not a LAS/LAZ file (missing LASF signature)"},
        {"cut at 95", same, [](Bytes& b) { b.resize(95); }, "LAS header is truncated"},
        {"cut at 110", same, [](Bytes& b) { b.resize(110); }, "LAS header is truncated"},
        {"cut at 254 with the 64-bit count", same, [](Bytes& b) { b.resize(254); }, "LAS header is truncated"},
        {"header size 226", [](LasHeader& h) { h.header_size = 226; }, whole, "LAS header size 226 is smaller than 227"},
        {"1.4 count without room", [](LasHeader& h) { h.header_size = h.point_data_offset = 250; }, whole,
         "LAS 1.4 header is too small for the extended point count"},
        {"record length 11", [](LasHeader& h) { h.record_length = 11; }, whole, "LAS point record length 11 is too small"},
        {"offset inside the header", [](LasHeader& h) { h.point_data_offset = 374; }, whole,
         "LAS point-data offset precedes the header"},
        {"offset past the end", [](LasHeader& h) { h.point_data_offset = 376; }, whole,
         "LAS point-data offset is past the end of the file"},
        {"count times length overflows", [](LasHeader& h) { h.extended_point_count = 1ull << 60; }, whole,
         "LAS expanded point-data size overflows addressable memory"},
        {"legacy count wins", [](LasHeader& h) { h.legacy_point_count = 1, h.extended_point_count = 1ull << 60; }, whole,
         nullptr},
        {"a 1.2 header with a 1.4 count", [](LasHeader& h) { h.version_minor = 2, h.extended_point_count = 1ull << 60; },
         whole, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LasHeader h = good;
        c.header(h);
        Bytes b = write_las_header(h);
        c.bytes(b);
        auto read = read_las_header(b);
        if (c.error) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().chain(), c.error);
        } else {
            EXPECT_TRUE(read) << read.error().chain();
        }
    }
}

TEST(LasVlr, TheFirstMatchingRecordIsFoundAndEveryRecordBeforeItMustFit) {
    const Bytes payload = {1, 2, 3, 4, 5};
    struct Case {
        const char* name;
        std::vector<Bytes> vlrs;
        uint32_t vlr_count;  // as the header claims
        uint32_t user_bytes;  // between the records and the point data
        // Empty when no record matches, which is an ordinary result; an error is expected only
        // where a record does not fit before the point data.
        std::optional<uint64_t> found_at;
        const char* error;
    };
    const Bytes other = write_las_vlr("LASF_Projection", 34735, payload);
    const Bytes laszip = write_las_vlr(kLaszipUserId, kLaszipRecordId, payload);
    const Bytes wrong_id = write_las_vlr(kLaszipUserId, 1234, payload);
    // A first record has its payload at 227 + 54 = 281. Behind the 59-byte other record it is at
    // 281 + 59 = 340.
    const uint64_t first = kLasMinHeaderSize + kLasVlrHeaderSize;
    // In the later damage case nine records are claimed and two exist, but the first one matches
    // and ends the search. Where more are claimed than fit, the one present does not match, so
    // another record header is looked for where the points begin.
    const Case cases[] = {
        {"the only record", {laszip}, 1, 0, first, nullptr},
        {"after another", {other, laszip}, 2, 0, first + other.size(), nullptr},
        {"with user bytes after the records", {other, laszip}, 2, 2, first + other.size(), nullptr},
        {"the first of two", {laszip, laszip}, 2, 0, first, nullptr},
        {"later damage is never looked at", {laszip, other}, 9, 0, first, nullptr},
        {"a record id of its own", {wrong_id}, 1, 0, std::nullopt, nullptr},
        {"no records", {}, 0, 0, std::nullopt, nullptr},
        {"more records than fit", {other}, 2, 0, std::nullopt, "LAZ VLR extends into the point data"},
        {"a payload into the points", {Bytes(other.begin(), other.end() - 1)}, 1, 0, std::nullopt,
         "LAZ VLR data extends into the point data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LasHeader h;
        h.record_length = 20;
        Bytes file = write_las_header(h);
        for (const Bytes& vlr : c.vlrs) file.insert(file.end(), vlr.begin(), vlr.end());
        file.insert(file.end(), c.user_bytes, 0);
        // These values go into the header object alone; the bytes written above keep the old ones.
        // The expected results therefore hold only if the search takes its count and its limit
        // from the object.
        h.vlr_count = c.vlr_count;
        h.point_data_offset = static_cast<uint32_t>(file.size());
        auto found = find_las_vlr(file, h, kLaszipUserId, kLaszipRecordId);
        if (c.error) {
            ASSERT_FALSE(found);
            EXPECT_EQ(found.error().chain(), c.error);
            continue;
        }
        ASSERT_TRUE(found) << found.error().chain();
        ASSERT_EQ(found->has_value(), c.found_at.has_value());
        if (*found) {
            EXPECT_EQ((*found)->payload_offset, *c.found_at);
            EXPECT_EQ((*found)->payload_length, payload.size());
            // Reading the fifth payload byte ties the offset to the contents as well as to the
            // arithmetic.
            EXPECT_EQ(load_le<uint8_t>(file, (*found)->payload_offset + 4), 5);
        }
    }
}

}  // namespace
}  // namespace vantric::platform::laz
