#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/zip/zip_reader.h"
#include "platform/zip/zip_writer.h"
#include "support/test_support.h"

namespace vantric::platform::zip {
namespace {

using Bytes = std::vector<std::uint8_t>;
using vantric::testing::TempDir;

std::shared_ptr<const Bytes> share(Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); }
std::shared_ptr<const Bytes> share(const std::string& text) { return share(Bytes(text.begin(), text.end())); }
std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
std::string as_text(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

struct Member {
    std::string name;
    std::string data;
};

// Writes an archive with our writer into a file and returns the file's bytes.
std::string write_archive(const std::filesystem::path& path, const std::vector<Member>& members,
                          std::string_view comment) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    auto writer = ZipWriter::create(fd);
    EXPECT_TRUE(writer) << writer.error().chain();
    for (const Member& m : members) {
        auto status = writer->add_entry(m.name, as_bytes(m.data));
        EXPECT_TRUE(status) << status.error().chain();
    }
    auto status = writer->finish(comment);
    EXPECT_TRUE(status) << status.error().chain();
    ::close(fd);
    return vantric::testing::read_file(path);
}

bool have_python() { return vantric::testing::have_program(vantric::testing::kDebianPython); }

TEST(ZipWriter, ArchiveReadsBackAndPassesPythonZipfile) {
    TempDir dir;
    // Appended to, not concatenated: GCC 12 warns falsely of a bounds overrun when it moves the concatenation.
    const std::vector<Member> members = {
        {"1.parquet", std::string(5000, 'x').append("end")}, {"empty.bin", ""}, {"index.json.gz", std::string("\x1f\x8b binary \0 data", 16)}};
    const std::string bytes = write_archive(dir / "a.zip", members, "Open Mining Format 2.0");

    auto reader = ZipReader::open(share(bytes));
    ASSERT_TRUE(reader) << reader.error().chain();
    EXPECT_EQ(reader->comment(), "Open Mining Format 2.0");
    ASSERT_EQ(reader->entries().size(), members.size());
    EXPECT_TRUE(reader->all_stored());
    for (const Member& m : members) {
        const ZipEntry* entry = reader->find(m.name);
        ASSERT_NE(entry, nullptr) << m.name;
        auto data = reader->stored_data(*entry);
        ASSERT_TRUE(data);
        EXPECT_EQ(as_text(*data), m.data);
        EXPECT_TRUE(*reader->crc_matches(*entry));
    }
    EXPECT_EQ(reader->find("missing"), nullptr);

    if (!have_python()) GTEST_SKIP() << "python3 not found; skipping the zipfile comparison";
    const auto out = vantric::testing::run_python_script(
        "import zipfile,sys\n"
        "z=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
        "print(z.comment.decode())\n"
        "for i in z.infolist(): print(i.filename, i.compress_type, len(z.read(i)))\n",
        {.arguments = {(dir / "a.zip").string()}, .errors = vantric::testing::PythonErrors::Left});
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.out, "Open Mining Format 2.0\n1.parquet 0 5003\nempty.bin 0 0\nindex.json.gz 0 16\n");
}

TEST(ZipWriter, RefusesMisuse) {
    TempDir dir;
    const int fd = ::open((dir / "b.zip").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    auto writer = ZipWriter::create(fd);
    ASSERT_TRUE(writer);
    EXPECT_FALSE(writer->write(as_bytes("no entry")));
    EXPECT_FALSE(writer->begin_entry(""));
    ASSERT_TRUE(writer->begin_entry("a"));
    EXPECT_FALSE(writer->begin_entry("b"));
    EXPECT_FALSE(writer->finish(""));
    ASSERT_TRUE(writer->end_entry());
    EXPECT_EQ(writer->add_entry("a", {}).error().message(), "duplicate zip member name 'a'");
    ASSERT_TRUE(writer->finish(""));
    EXPECT_EQ(writer->begin_entry("c").error().message(), "the zip archive is already finished");
    ::close(fd);
}

// 65,536 members need the ZIP64 end records (the plain end record counts at most 65,534).
TEST(ZipWriter, ManyMembersUseZip64EndRecords) {
    TempDir dir;
    std::vector<Member> members;
    for (int i = 0; i < 65536; ++i) members.push_back({std::to_string(i), std::to_string(i * 7)});
    const std::string bytes = write_archive(dir / "many.zip", members, "c");
    ASSERT_NE(bytes.find("PK\x06\x06"), std::string::npos);
    auto reader = ZipReader::open(share(bytes));
    ASSERT_TRUE(reader) << reader.error().chain();
    ASSERT_EQ(reader->entries().size(), 65536u);
    EXPECT_EQ(as_text(*reader->stored_data(*reader->find("65535"))), std::to_string(65535 * 7));

    if (!have_python()) GTEST_SKIP() << "python3 not found; skipping the zipfile comparison";
    const auto out = vantric::testing::run_python_script(
        "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\n"
        "print(len(z.infolist()), z.read('40000').decode())\n",
        {.arguments = {(dir / "many.zip").string()}, .errors = vantric::testing::PythonErrors::Left});
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.out, "65536 280000\n");
}

// A member above 4 GiB followed by a small one: the big member's sizes and the small member's offset need
// ZIP64 fields, checked by Python's zipfile (which reads the small member from beyond 4 GiB). The data is
// written in pieces, so the test holds only one piece in memory; the file takes some 4.3 GB while it runs.
TEST(ZipWriter, MembersAndOffsetsBeyondFourGigabytesUseZip64Fields) {
    if (!have_python()) GTEST_SKIP() << "python3 not found; skipping the zipfile comparison";
    TempDir dir;
    struct statvfs space {};
    if (::statvfs(dir.path().c_str(), &space) == 0 &&
        static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize < (6ull << 30))
        GTEST_SKIP() << "less than 6 GiB free for the temporary archive; skipping the ZIP64 size check";
    const auto path = dir / "big.zip";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    auto writer = ZipWriter::create(fd);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->begin_entry("big.bin"));
    const Bytes piece(64u << 20, 0x5A);
    constexpr std::uint64_t big_size = (4ull << 30) + 12345;
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < big_size;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), big_size - done));
        ASSERT_TRUE(writer->write(std::span(piece).first(n)));
        crc = crc32(std::span(piece).first(n), crc);
        done += n;
    }
    ASSERT_TRUE(writer->end_entry());
    ASSERT_TRUE(writer->add_entry("small.txt", as_bytes("after the big one")));
    ASSERT_TRUE(writer->finish("c"));
    ::close(fd);

    const auto out = vantric::testing::run_python_script(
        "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\nb=z.getinfo('big.bin')\n"
        "s=z.getinfo('small.txt')\n"
        "print(b.file_size, b.compress_size, b.CRC, s.header_offset > 2**32, "
        "z.read('small.txt').decode())\n",
        {.arguments = {path.string()}, .errors = vantric::testing::PythonErrors::Left});
    EXPECT_EQ(out.status, 0) << out.out;
    EXPECT_EQ(out.out, fmt::format("{} {} {} True after the big one\n", big_size, big_size, crc));
}

TEST(ZipReader, ReadsArchivesWrittenByPython) {
    if (!have_python()) GTEST_SKIP() << "python3 not found; skipping archives written by zipfile";
    TempDir dir;
    const auto path = dir / "py.zip";
    const auto out = vantric::testing::run_python_script(
        "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
        "z.writestr('stored.txt', 'hello stored', compress_type=zipfile.ZIP_STORED)\n"
        "z.writestr('deflated.txt', 'abc'*10000, compress_type=zipfile.ZIP_DEFLATED)\n"
        "z.writestr('empty.txt', '', compress_type=zipfile.ZIP_DEFLATED)\n"
        "w=z.open('big64.bin','w',force_zip64=True)\nw.write(b'z'*1000)\nw.close()\n"
        "z.comment=b'python comment'\nz.close()\n",
        {.arguments = {path.string()}, .errors = vantric::testing::PythonErrors::Left});
    ASSERT_EQ(out.status, 0);
    auto reader = ZipReader::open(share(vantric::testing::read_file(path)));
    ASSERT_TRUE(reader) << reader.error().chain();
    EXPECT_EQ(reader->comment(), "python comment");
    EXPECT_FALSE(reader->all_stored());
    EXPECT_EQ(as_text(*reader->stored_data(*reader->find("stored.txt"))), "hello stored");
    const ZipEntry& deflated = *reader->find("deflated.txt");
    EXPECT_FALSE(reader->stored_data(deflated));
    auto inflated = reader->read(deflated, 1 << 20);
    ASSERT_TRUE(inflated) << inflated.error().chain();
    std::string expected;
    for (int i = 0; i < 10000; ++i) expected += "abc";
    EXPECT_EQ(as_text(*inflated), expected);
    EXPECT_TRUE(*reader->crc_matches(deflated));
    EXPECT_FALSE(reader->read(deflated, 100));  // above the caller's limit
    EXPECT_EQ(reader->read(*reader->find("empty.txt"), 10)->size(), 0u);
    EXPECT_EQ(as_text(*reader->read(*reader->find("big64.bin"), 1 << 20)), std::string(1000, 'z'));

    // A deflated member whose directory entry claims far more than its data can inflate to is refused before
    // any buffer of that size is reserved, however generous the caller's limit.
    std::string bytes = vantric::testing::read_file(path);
    const std::size_t central = bytes.find(std::string("PK\x01\x02"));
    const std::size_t entry = bytes.find("deflated.txt", central) - 46;
    ASSERT_EQ(bytes.compare(entry, 4, "PK\x01\x02"), 0);
    std::memcpy(bytes.data() + entry + 24, "\xF0\xFF\xFF\x7F", 4);
    auto lying = ZipReader::open(share(bytes));
    ASSERT_TRUE(lying) << lying.error().chain();
    auto refused = lying->read(*lying->find("deflated.txt"), 1ull << 40);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message().substr(0, 52), "zip member 'deflated.txt' declares 2147483632 bytes,");
}

// Hand-made one-member archives whose central directory entry fills its 32-bit size and offset fields and
// its ZIP64 extra in different ways. Values come from the extra only where the 32-bit field is saturated, in
// the fixed order uncompressed size, compressed size, offset. The first case is the layout some OMF writers
// use: an extra of zeros beside real 32-bit values, and 0xFFFFFFFF in the local header.
TEST(ZipReader, TakesZip64ExtraValuesOnlyForSaturatedFields) {
    const std::string name = "1.parquet";
    const std::string data = "PAR1....PAR1";
    const std::uint32_t crc = crc32(as_bytes(data));
    struct Case {
        const char* label;
        std::uint32_t size32, offset32;
        std::vector<std::uint64_t> extra;  // the ZIP64 extra's values; none = no extra field
        const char* error;                 // null when the archive must read
    };
    const std::uint64_t n = data.size();
    const std::vector<Case> cases = {
        {"real values beside an extra of zeros", static_cast<std::uint32_t>(n), 0, {0, 0}, nullptr},
        {"sizes and offset saturated", 0xFFFFFFFF, 0xFFFFFFFF, {n, n, 0}, nullptr},
        {"only the offset saturated", static_cast<std::uint32_t>(n), 0xFFFFFFFF, {0}, nullptr},
        {"saturated without an extra", 0xFFFFFFFF, 0, {}, "damaged zip archive: entry '1.parquet' lacks its ZIP64 extra field"},
        {"extra too short for the saturated fields", 0xFFFFFFFF, 0xFFFFFFFF, {n, n},
         "damaged zip archive: ZIP64 extra field of '1.parquet' is too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes z;
        auto u16 = [&](std::uint16_t v) { z.push_back(v & 0xFF); z.push_back(v >> 8); };
        auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
        auto u64 = [&](std::uint64_t v) { u32(static_cast<std::uint32_t>(v)); u32(static_cast<std::uint32_t>(v >> 32)); };
        auto text = [&](const std::string& s) { z.insert(z.end(), s.begin(), s.end()); };
        u32(0x04034B50); u16(45); u16(0); u16(0); u16(0); u16(0x21); u32(crc); u32(0xFFFFFFFF); u32(0xFFFFFFFF);
        u16(name.size()); u16(20); text(name); u16(1); u16(16); u64(n); u64(n);
        text(data);
        const std::size_t cd = z.size();
        const std::uint16_t extra_size = c.extra.empty() ? 0 : static_cast<std::uint16_t>(4 + 8 * c.extra.size());
        u32(0x02014B50); u16(0x032D); u16(45); u16(0); u16(0); u16(0); u16(0x21); u32(crc); u32(c.size32);
        u32(c.size32); u16(name.size()); u16(extra_size); u16(0); u16(0); u16(0); u32(0x81A40000); u32(c.offset32);
        text(name);
        if (!c.extra.empty()) {
            u16(1); u16(static_cast<std::uint16_t>(8 * c.extra.size()));
            for (std::uint64_t v : c.extra) u64(v);
        }
        const std::size_t cd_size = z.size() - cd;
        const std::string comment = "Open Mining Format 2.0-beta.1";
        u32(0x06054B50); u16(0); u16(0); u16(1); u16(1); u32(cd_size); u32(cd); u16(comment.size()); text(comment);

        auto reader = ZipReader::open(share(z));
        if (c.error) {
            ASSERT_FALSE(reader);
            EXPECT_EQ(reader.error().message(), c.error);
            continue;
        }
        ASSERT_TRUE(reader) << reader.error().chain();
        const ZipEntry& entry = reader->entries()[0];
        EXPECT_EQ(entry.compressed_size, n);
        EXPECT_EQ(entry.uncompressed_size, n);
        EXPECT_EQ(entry.local_header_offset, 0u);
        EXPECT_EQ(as_text(*reader->stored_data(entry)), data);
        EXPECT_EQ(reader->comment(), comment);
    }
}

TEST(ZipReader, RefusesNonArchives) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""}, {"three bytes", "PK\x03"}, {"text", std::string(100, 'a')},
        {"omf1 signature", std::string("\x84\x83\x82\x81OMF-v0.9.0") + std::string(60, '\0')}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        auto reader = ZipReader::open(share(bytes));
        ASSERT_FALSE(reader);
        EXPECT_NE(reader.error().message().find("not a zip archive"), std::string::npos) << reader.error().message();
    }
}

// Robustness: damaged archives give errors (or, for damage the format cannot see, readable data), never a
// crash or an out-of-bounds read (run under AddressSanitizer to see the latter), and never other bytes than
// were written: a member that reads is either the one written, or fails its CRC check.
TEST(ZipReader, DamagedArchivesNeverCrash) {
    TempDir dir;
    const std::vector<Member> members = {{"1.parquet", "some parquet bytes"}, {"index.json.gz", "index"}, {"3.png", ""}};
    const std::string good = write_archive(dir / "g.zip", members, "comment");
    auto exercise = [&members](const std::string& bytes) {
        auto reader = ZipReader::open(share(bytes));
        if (!reader) return false;
        const auto entries = reader->entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(i);
            const auto data = reader->read(entries[i], 1 << 20);
            const auto crc = reader->crc_matches(entries[i]);
            if (!data || !crc || !*crc) continue;  // the damage is seen
            // Damage the CRC cannot see lies outside the member's bytes: they are the ones written, in order.
            EXPECT_LT(i, members.size());
            if (i < members.size()) {
                EXPECT_EQ(as_text(*data), members[i].data);
            }
        }
        return true;
    };
    ASSERT_TRUE(exercise(good));
    for (std::size_t n = 0; n < good.size(); ++n) {
        // Cutting the archive anywhere loses its end record or the comment length no longer matches the end;
        // the reader may still find the record but must then reject what lies beyond the cut.
        const std::string cut = good.substr(0, n);
        auto reader = ZipReader::open(share(cut));
        if (reader) {
            for (const ZipEntry& e : reader->entries()) EXPECT_LE(e.data_offset + e.compressed_size, n);
        }
    }
    for (std::size_t i = 0; i < good.size(); ++i) {
        for (const std::uint8_t mask : {0x01, 0x80, 0xFF}) {
            std::string flipped = good;
            flipped[i] = static_cast<char>(flipped[i] ^ mask);
            exercise(flipped);
        }
    }
    // Lengths and counts inflated to their largest values, one field at a time.
    const std::size_t end = good.rfind("PK\x05\x06");
    const std::size_t central = good.find("PK\x01\x02");
    const std::vector<std::pair<const char*, std::size_t>> fields = {
        {"entry count", end + 10}, {"directory size", end + 12}, {"directory offset", end + 16},
        {"name length", central + 28}, {"extra length", central + 30}, {"compressed size", central + 20},
        {"local offset", central + 42}, {"local name length", 26}, {"local extra length", 28}};
    for (const auto& [name, offset] : fields) {
        SCOPED_TRACE(name);
        std::string inflated = good;
        std::memset(inflated.data() + offset, 0xFF, name == std::string("compressed size") ||
                                                            name == std::string("directory size") ||
                                                            name == std::string("directory offset") ||
                                                            name == std::string("local offset") ? 4 : 2);
        EXPECT_FALSE(exercise(inflated));
    }
}

TEST(ZipReader, OpensOmfFixtures) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    for (const char* name : {"tests_one_of_everything.omf", "examples_pyramid_pyramid.omf"}) {
        SCOPED_TRACE(name);
        auto reader = ZipReader::open(share(vantric::testing::read_file(fixtures / "omf" / name)));
        ASSERT_TRUE(reader) << reader.error().chain();
        EXPECT_TRUE(reader->all_stored());
        ASSERT_NE(reader->find("index.json.gz"), nullptr);
        for (const ZipEntry& e : reader->entries()) EXPECT_TRUE(*reader->crc_matches(e)) << e.name;
        EXPECT_EQ(as_text(reader->stored_data(*reader->find("1.parquet"))->first(4)), "PAR1");
    }
}

}  // namespace
}  // namespace vantric::platform::zip
