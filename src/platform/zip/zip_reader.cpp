/*
 * Parses a zip archive from its tail: the end record is located by a backward scan, the directory
 * bounds are taken from it or from its ZIP64 counterpart, and then the central directory is walked
 * entry by entry. Opening checks each entry's local header and data range once and records where
 * the data starts. The reading methods rely on those checks and index the shared buffer directly,
 * so they must be given entries that came from the same reader. Encrypted members and unknown
 * methods are still listed; only reading them fails.
 */
#include "platform/zip/zip_reader.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <limits>

#include "common/byte_order.h"

namespace vantric::platform::zip {
namespace {

// Signatures are compared after a little-endian load, so 0x04034B50 matches the bytes 50 4B 03 04.
constexpr std::uint32_t sig_local = 0x04034B50;
constexpr std::uint32_t sig_central = 0x02014B50;
constexpr std::uint32_t sig_end = 0x06054B50;
constexpr std::uint32_t sig_end64 = 0x06064B50;
constexpr std::uint32_t sig_locator64 = 0x07064B50;
// These sizes cover only the fixed part of each record; names, extra fields and comments follow it
// and are added separately.
constexpr std::size_t end_size = 22;
constexpr std::size_t end64_size = 56;
constexpr std::size_t locator64_size = 20;
constexpr std::size_t central_size = 46;
constexpr std::size_t local_size = 30;

// Directory bounds in 64-bit form, filled from the plain end record and then overwritten when a
// ZIP64 end record exists, so later code needs no distinction between the two.
struct EndRecord {
    std::uint64_t entry_count = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t directory_offset = 0;
    std::uint64_t directory_limit = 0;  // the directory must end at or before this offset
};

// Finds the end record, preferring the one whose comment ends exactly at the end of the buffer.
Result<std::size_t> find_end_record(std::span<const std::uint8_t> data) {
    if (data.size() < end_size) return fail("not a zip archive: {} bytes is too short for an end record", data.size());
    // The comment length is a 16-bit field, so the record starts at most 22 + 65535 bytes before
    // the end. A buffer of 100000 bytes is searched down to position 34443, and one of 65557 bytes
    // or fewer down to 0.
    const std::size_t lowest = data.size() > end_size + 0xFFFF ? data.size() - end_size - 0xFFFF : 0;
    std::size_t fallback = std::numeric_limits<std::size_t>::max();
    // The decrement happens inside the condition, so the body first sees size - 22 and the
    // unsigned counter never wraps, even when lowest is 0. With 100 bytes, pos starts at 79 and
    // the first position tested is 78.
    for (std::size_t pos = data.size() - end_size + 1; pos-- > lowest;) {
        if (load_le32(data.data() + pos) != sig_end) continue;
        const std::size_t comment_length = load_le16(data.data() + pos + 20);
        if (pos + end_size + comment_length == data.size()) return pos;
        // A candidate followed by extra bytes after its comment is remembered, and only the one
        // nearest the end is kept. A candidate whose comment would run past the buffer is passed
        // over, since the signature bytes may occur by chance inside other data.
        if (pos + end_size + comment_length < data.size() && fallback == std::numeric_limits<std::size_t>::max())
            fallback = pos;
    }
    if (fallback != std::numeric_limits<std::size_t>::max()) return fallback;
    return fail("not a zip archive: no end of central directory record");
}

// Needs an end_pos that find_end_record returned, because the fixed 22 bytes are read without a
// further check. On success the directory lies wholly before the end records and the entry count
// is plausible for its size.
Result<EndRecord> read_end_records(std::span<const std::uint8_t> data, std::size_t end_pos) {
    const std::uint8_t* e = data.data() + end_pos;
    if (load_le16(e + 4) != 0 || load_le16(e + 6) != 0)
        return fail("multi-disk zip archives are not supported");
    EndRecord record;
    record.entry_count = load_le16(e + 10);
    record.directory_size = load_le32(e + 12);
    record.directory_offset = load_le32(e + 16);
    record.directory_limit = end_pos;

    // The locator sits directly in front of the end record, so its signature there is what selects
    // ZIP64. The first comparison keeps the subtraction from wrapping when the end record is close
    // to the start.
    if (end_pos >= locator64_size && load_le32(data.data() + end_pos - locator64_size) == sig_locator64) {
        const std::uint8_t* loc = data.data() + end_pos - locator64_size;
        const std::uint64_t end64_pos = load_le64(loc + 8);
        if (load_le32(loc + 4) != 0 || load_le32(loc + 16) > 1)
            return fail("multi-disk zip archives are not supported");
        // The first test must come first: it guarantees that the subtraction in the second cannot
        // wrap. Together they leave room for the 56 fixed bytes between end64_pos and the locator.
        if (end64_pos > end_pos - locator64_size || end_pos - locator64_size - end64_pos < end64_size)
            return fail("damaged zip archive: ZIP64 end record offset {} is out of range", end64_pos);
        const std::uint8_t* e64 = data.data() + end64_pos;
        if (load_le32(e64) != sig_end64) return fail("damaged zip archive: ZIP64 end record signature missing");
        if (load_le32(e64 + 16) != 0 || load_le32(e64 + 20) != 0)
            return fail("multi-disk zip archives are not supported");
        record.entry_count = load_le64(e64 + 32);
        record.directory_size = load_le64(e64 + 40);
        record.directory_offset = load_le64(e64 + 48);
        // The directory must now stop before the ZIP64 end record, which precedes the plain one.
        record.directory_limit = end64_pos;
    }
    // Comparing the size with the remaining room avoids the sum offset + size, which could
    // overflow with 64-bit values from the file. With a limit of 300 and an offset of 100, up to
    // 200 bytes are accepted.
    if (record.directory_offset > record.directory_limit ||
        record.directory_size > record.directory_limit - record.directory_offset)
        return fail("damaged zip archive: central directory (offset {}, {} bytes) lies outside the archive",
                    record.directory_offset, record.directory_size);
    // Each entry takes at least 46 bytes, so a directory of 460 bytes can hold 10 at most. This
    // bounds the reserve in ZipReader::open, which would otherwise trust a count from the file.
    if (record.entry_count > record.directory_size / central_size)
        return fail("damaged zip archive: {} entries cannot fit in a central directory of {} bytes",
                    record.entry_count, record.directory_size);
    return record;
}

// Applies the ZIP64 extra field: a value is taken from it only when its 32-bit field is saturated, in the
// fixed order uncompressed size, compressed size, local header offset.
Status apply_zip64_extra(std::span<const std::uint8_t> extra, ZipEntry& entry, bool need_uncompressed,
                         bool need_compressed, bool need_offset) {
    // Extra data is a chain of blocks, each with a 2-byte id, a 2-byte payload size and the
    // payload. The loop condition keeps pos within the span, so the subtraction below cannot wrap.
    std::size_t pos = 0;
    while (pos + 4 <= extra.size()) {
        const std::uint16_t id = load_le16(extra.data() + pos);
        const std::uint16_t size = load_le16(extra.data() + pos + 2);
        pos += 4;
        if (size > extra.size() - pos) break;  // a damaged trailing field is ignored, as other readers do
        if (id == 0x0001) {
            std::size_t field = pos;
            const std::size_t field_end = pos + size;
            // Reads the next 8-byte value and advances, so a value that is not needed takes up no
            // room. If only the offset was saturated, it is the first value in the block, not the
            // third.
            auto take = [&](std::uint64_t& target) -> Status {
                if (field + 8 > field_end) return fail("damaged zip archive: ZIP64 extra field of '{}' is too short", entry.name);
                target = load_le64(extra.data() + field);
                field += 8;
                return {};
            };
            if (need_uncompressed) VANTRIC_TRY(take(entry.uncompressed_size));
            if (need_compressed) VANTRIC_TRY(take(entry.compressed_size));
            if (need_offset) VANTRIC_TRY(take(entry.local_header_offset));
            // Only the first block with this id counts; later ones are not looked at.
            return {};
        }
        pos += size;
    }
    // A saturated 32-bit field is a marker and no real value, so an entry without the block cannot
    // be used. Entries with no saturated field pass here with their 32-bit values unchanged.
    if (need_uncompressed || need_compressed || need_offset)
        return fail("damaged zip archive: entry '{}' lacks its ZIP64 extra field", entry.name);
    return {};
}

}  // namespace

// Results chain: crc32(b, crc32(a)) equals the CRC of a followed by b, which ZipWriter::write uses
// for members written in pieces.
std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
    // libdeflate's CRC uses the carry-less multiply of the processor where it has one: about three times
    // zlib's speed, which a save of a large project waits for on one thread.
    return libdeflate_crc32(crc, data.data(), data.size());
}

Result<ZipReader> ZipReader::open(SharedBytes bytes) {
    if (!bytes) return fail("not a zip archive: no data");
    const std::span<const std::uint8_t> data = bytes.span();
    const std::size_t end_pos = VANTRIC_TRY(find_end_record(data));
    const EndRecord end = VANTRIC_TRY(read_end_records(data, end_pos));

    ZipReader reader;
    const std::size_t comment_length = load_le16(data.data() + end_pos + 20);
    if (end_pos + end_size + comment_length > data.size())
        return fail("damaged zip archive: the archive comment runs past the end of the file");
    reader.comment_.assign(reinterpret_cast<const char*>(data.data() + end_pos + end_size), comment_length);

    // The count was already limited by the directory size, so this allocation stays in proportion
    // to the buffer.
    reader.entries_.reserve(static_cast<std::size_t>(end.entry_count));
    std::size_t pos = static_cast<std::size_t>(end.directory_offset);
    const std::size_t directory_end = static_cast<std::size_t>(end.directory_offset + end.directory_size);
    for (std::uint64_t i = 0; i < end.entry_count; ++i) {
        // pos never passes directory_end, because an entry's full length is checked before pos
        // advances; the subtraction therefore cannot wrap. The size test also has to precede the
        // signature load.
        if (directory_end - pos < central_size || load_le32(data.data() + pos) != sig_central)
            return fail("damaged zip archive: central directory entry {} is missing or truncated", i);
        const std::uint8_t* c = data.data() + pos;
        ZipEntry entry;
        entry.flags = load_le16(c + 8);
        entry.method = load_le16(c + 10);
        entry.crc32 = load_le32(c + 16);
        const std::uint32_t compressed32 = load_le32(c + 20);
        const std::uint32_t uncompressed32 = load_le32(c + 24);
        const std::size_t name_length = load_le16(c + 28);
        const std::size_t extra_length = load_le16(c + 30);
        const std::size_t comment_len = load_le16(c + 32);
        const std::uint16_t disk = load_le16(c + 34);
        const std::uint32_t offset32 = load_le32(c + 42);
        // The three variable parts are checked together before the name or extra field is touched.
        if (directory_end - pos - central_size < name_length + extra_length + comment_len)
            return fail("damaged zip archive: central directory entry {} is truncated", i);
        entry.name.assign(reinterpret_cast<const char*>(c + central_size), name_length);
        entry.compressed_size = compressed32;
        entry.uncompressed_size = uncompressed32;
        entry.local_header_offset = offset32;
        const std::span<const std::uint8_t> extra(c + central_size + name_length, extra_length);
        // The 32-bit values are stored in the entry first, and only those equal to 0xFFFFFFFF are
        // replaced from the extra field.
        VANTRIC_TRY(apply_zip64_extra(extra, entry, uncompressed32 == 0xFFFFFFFFu, compressed32 == 0xFFFFFFFFu,
                                      offset32 == 0xFFFFFFFFu));
        // 0xFFFF is let through because it is the saturated form of the 16-bit disk number, not a
        // disk of its own.
        if (disk != 0 && disk != 0xFFFF) return fail("multi-disk zip archives are not supported");
        pos += central_size + name_length + extra_length + comment_len;

        // The data starts after the local header, whose name and extra lengths may differ from the central ones.
        if (entry.local_header_offset > data.size() || data.size() - entry.local_header_offset < local_size)
            return fail("damaged zip archive: local header of '{}' at offset {} lies outside the archive",
                        entry.name, entry.local_header_offset);
        const std::uint8_t* l = data.data() + entry.local_header_offset;
        if (load_le32(l) != sig_local)
            return fail("damaged zip archive: local header of '{}' has no signature", entry.name);
        // Both lengths come from the local header. With a header at 1000, a 10-byte name and a
        // 20-byte extra field, the data starts at 1000 + 30 + 10 + 20 = 1060. The sum cannot
        // overflow, since the header offset was just checked against the buffer size.
        const std::uint64_t data_offset = entry.local_header_offset + local_size + load_le16(l + 26) + load_le16(l + 28);
        if (data_offset > data.size() || entry.compressed_size > data.size() - data_offset)
            return fail("damaged zip archive: data of '{}' ({} bytes at offset {}) runs past the end of the archive",
                        entry.name, entry.compressed_size, data_offset);
        entry.data_offset = data_offset;
        // Equal sizes let stored_data and read use compressed_size as the length of a stored
        // member. Encrypted members are exempt here, as both methods refuse them.
        if (entry.method == method_stored && entry.compressed_size != entry.uncompressed_size && !entry.is_encrypted())
            return fail("damaged zip archive: stored member '{}' has compressed size {} but uncompressed size {}",
                        entry.name, entry.compressed_size, entry.uncompressed_size);
        reader.entries_.push_back(std::move(entry));
    }
    // Later entries of a name replace earlier ones, as the last copy of a member is the one that counts.
    for (std::size_t i = 0; i < reader.entries_.size(); ++i) reader.by_name_.insert_or_assign(reader.entries_[i].name, i);
    // Moved only now, because the data span used throughout the parsing was taken from this
    // object.
    reader.bytes_ = std::move(bytes);
    return reader;
}

// The pointer refers to an element of entries_, so it must not outlive the reader. The map's
// transparent comparison allows the lookup without building a std::string.
const ZipEntry* ZipReader::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : &entries_[it->second];
}

// An archive without entries also gives true.
bool ZipReader::all_stored() const {
    return std::all_of(entries_.begin(), entries_.end(), [](const ZipEntry& e) { return e.method == method_stored; });
}

// No bounds check is made here, as open already placed the data range inside the buffer. The span
// owns nothing and is valid only while the shared buffer is alive.
Result<std::span<const std::uint8_t>> ZipReader::stored_data(const ZipEntry& entry) const {
    if (entry.is_encrypted()) return fail("zip member '{}' is encrypted", entry.name);
    if (entry.method != method_stored)
        return fail("zip member '{}' is compressed (method {}), not stored", entry.name, entry.method);
    return std::span<const std::uint8_t>(bytes_.span().data() + entry.data_offset, static_cast<std::size_t>(entry.compressed_size));
}

// The size limit is tested before anything is allocated, and it applies to stored members as well.
Result<std::vector<std::uint8_t>> ZipReader::read(const ZipEntry& entry, std::uint64_t max_size) const {
    if (entry.is_encrypted()) return fail("zip member '{}' is encrypted", entry.name);
    if (entry.uncompressed_size > max_size)
        return fail("zip member '{}' holds {} bytes, more than the limit of {}", entry.name, entry.uncompressed_size, max_size);
    const std::uint8_t* in = bytes_.span().data() + entry.data_offset;
    if (entry.method == method_stored) return std::vector<std::uint8_t>(in, in + entry.compressed_size);
    if (entry.method != method_deflate)
        return fail("zip member '{}' uses unsupported compression method {}", entry.name, entry.method);
    // Deflate expands at most about 1032 times, so a declared size beyond that is a lie that must not size
    // the output buffer.
    if (entry.uncompressed_size > entry.compressed_size * 1100 + 1024)
        return fail("zip member '{}' declares {} bytes, more than its {} deflated bytes can hold", entry.name,
                    entry.uncompressed_size, entry.compressed_size);

    // The declared size bounds the output, so a member cannot inflate beyond what its header admits; one spare
    // byte tells a member that inflates to more than it declares.
    const auto declared = static_cast<std::size_t>(entry.uncompressed_size);
    std::vector<std::uint8_t> out(declared + 1);
    z_stream stream{};
    // Negative window bits select raw deflate, since zip members carry no zlib header or trailer.
    // The output vector is allocated earlier, so a throwing allocation cannot leave an inflate
    // state behind.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return fail("could not start inflating '{}'", entry.name);
    std::uint64_t in_left = entry.compressed_size;
    std::size_t out_done = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        // zlib counts in uInt, which may be narrower than the 64-bit sizes, so input and output
        // are offered in pieces of at most 1 GiB. An output of 2.5 GiB takes at least three
        // rounds.
        const auto in_piece = static_cast<uInt>(std::min<std::uint64_t>(in_left, 1u << 30));
        const auto out_piece = static_cast<uInt>(std::min<std::size_t>(out.size() - out_done, 1u << 30));
        stream.next_in = const_cast<Bytef*>(in);
        stream.avail_in = in_piece;
        stream.next_out = out.data() + out_done;
        stream.avail_out = out_piece;
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t consumed = in_piece - stream.avail_in;
        const std::size_t produced = out_piece - stream.avail_out;
        in += consumed;
        in_left -= consumed;
        out_done += produced;
        if (status == Z_BUF_ERROR && (consumed > 0 || produced > 0)) status = Z_OK;
        // A round without progress would repeat forever, so it is turned into an error. This ends
        // the loop for input that stops early and for output that has filled the buffer.
        if (status == Z_OK && consumed == 0 && produced == 0) status = Z_BUF_ERROR;
    }
    // Comes before the status checks so that the inflate state is released on each path out.
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return fail("zip member '{}' holds damaged or truncated deflate data", entry.name);
    // A stream can end properly and still have the wrong length: with 10 bytes declared, both 7
    // and 11 produced bytes are refused. Only an exact match reaches the resize that drops the
    // spare byte.
    if (out_done != declared)
        return fail("zip member '{}' inflates to {} bytes, not the {} bytes its header declares", entry.name,
                    out_done > declared ? fmt::format("more than {}", declared) : std::to_string(out_done), declared);
    out.resize(declared);
    return out;
}

// A mismatch is the value false, while an error means that the data could not be read at all.
// Stored members are summed in place; deflated ones are inflated fully into memory first.
Result<bool> ZipReader::crc_matches(const ZipEntry& entry) const {
    if (entry.method == method_stored && !entry.is_encrypted()) {
        const auto data = VANTRIC_TRY(stored_data(entry));
        return crc32(data) == entry.crc32;
    }
    // The entry's own size serves as the limit, so max_size never causes a refusal here. An
    // encrypted stored member also arrives here and gets read's error.
    const auto data = VANTRIC_TRY(read(entry, entry.uncompressed_size));
    return crc32(data) == entry.crc32;
}

}  // namespace vantric::platform::zip
