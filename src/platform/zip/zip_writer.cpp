/*
 * Writes a zip archive of stored members to a seekable descriptor, through a memory buffer of 1
 * MiB. Each member runs through begin_entry, any number of writes and end_entry, which goes back
 * to fill in the CRC and sizes left as zero in the local header. The members collected on the way
 * become the central directory in finish, which must be called last and succeed for the archive to
 * be complete. All methods share one State, and a failed write marks it broken so that later
 * writing calls are refused.
 */
#include "platform/zip/zip_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "common/byte_order.h"
#include "platform/zip/zip_reader.h"

namespace vantric::platform::zip {
namespace {

constexpr std::size_t buffer_capacity = 1u << 20;
constexpr std::uint16_t version_zip64 = 45;
constexpr std::uint16_t version_made_by = (3u << 8) | version_zip64;  // Unix, 4.5
constexpr std::uint16_t dos_time = 0;                                  // 00:00:00
constexpr std::uint16_t dos_date = (0u << 9) | (1u << 5) | 1u;         // 1980-01-01
constexpr std::uint32_t external_attributes = 0100644u << 16;          // regular file, rw-r--r--
// In a 32-bit field this value means that the real one is in a ZIP64 record, so sizes and offsets
// equal to it need ZIP64 too.
constexpr std::uint32_t max32 = 0xFFFFFFFFu;

// What finish needs to write a member's directory entry. The CRC and size grow with each write;
// the offset counts from the start of the archive, not of the file.
struct Member {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

std::string errno_text(int error) { return std::system_category().message(error); }

}  // namespace

// Offsets here are relative to base, and the buffer holds the bytes that directly follow the
// flushed ones. There is no destructor that flushes or closes: the descriptor stays the caller's
// to close, and buffered bytes are lost unless finish runs.
struct ZipWriter::State {
    int fd = -1;
    std::uint64_t base = 0;          // file position of the archive's first byte
    std::uint64_t flushed = 0;       // bytes of the archive already handed to the file
    std::vector<std::uint8_t> buffer;
    std::vector<Member> members;
    std::unordered_set<std::string> names;
    bool open_entry = false;
    bool finished = false;
    bool broken = false;             // a write failed: the archive can only be discarded

    // The archive offset that the next appended byte will get; a flush does not change it.
    std::uint64_t position() const { return flushed + buffer.size(); }

    // Repeats until everything is written, as pwrite may take only part of the data. It leaves the
    // descriptor's own file position alone, so patching an old header does not disturb later
    // output.
    Status pwrite_all(const std::uint8_t* data, std::size_t size, std::uint64_t archive_offset) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(base + archive_offset + done));
            if (n < 0 && errno == EINTR) continue;
            // A result of zero sets no errno, so it is reported as EIO instead of being retried
            // without end.
            if (n <= 0) {
                broken = true;
                return fail("could not write the zip archive: {}", errno_text(n < 0 ? errno : EIO));
            }
            done += static_cast<std::size_t>(n);
        }
        return {};
    }

    Status flush() {
        VANTRIC_TRY(pwrite_all(buffer.data(), buffer.size(), flushed));
        // Advances only after the whole buffer was written; an empty buffer passes through without
        // a system call.
        flushed += buffer.size();
        buffer.clear();
        return {};
    }

    Status append(std::span<const std::uint8_t> data) {
        // Flushing first keeps the bytes in order and the buffer within its reserved capacity.
        // With 1048000 bytes buffered, a piece of 1000 would make 1049000, above 1048576, so the
        // buffer is emptied and the piece then starts a new one.
        if (buffer.size() + data.size() > buffer_capacity) {
            VANTRIC_TRY(flush());
            if (data.size() >= buffer_capacity) {
                // Large pieces go straight to the file.
                VANTRIC_TRY(pwrite_all(data.data(), data.size(), flushed));
                flushed += data.size();
                return {};
            }
        }
        buffer.insert(buffer.end(), data.begin(), data.end());
        return {};
    }

    // Overwrites bytes written earlier. Pieces are appended whole, so a patched range is either entirely
    // still buffered or entirely in the file.
    Status write_at(std::uint64_t archive_offset, std::span<const std::uint8_t> data) {
        // The range must have been appended before, since the copy does not extend the buffer.
        if (archive_offset >= flushed) {
            std::memcpy(buffer.data() + (archive_offset - flushed), data.data(), data.size());
            return {};
        }
        return pwrite_all(data.data(), data.size(), archive_offset);
    }

    Status usable() const {
        if (broken) return fail("the zip archive is unusable after an earlier write error");
        if (finished) return fail("the zip archive is already finished");
        return {};
    }
};

// The special members are defined here because destroying the unique_ptr needs the complete State.
// A moved-from writer has no state left, so it may only be assigned to or destroyed.
ZipWriter::ZipWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

Result<ZipWriter> ZipWriter::create(int fd) {
    // The archive starts at the current file position, so it can follow other content: with the
    // descriptor at 512, archive offset 0 is file byte 512. A pipe fails here, as patching headers
    // needs positioned writes.
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    if (position < 0) return fail("the zip archive's file is not seekable: {}", errno_text(errno));
    auto state = std::make_unique<State>();
    state->fd = fd;
    state->base = static_cast<std::uint64_t>(position);
    state->buffer.reserve(buffer_capacity);
    return ZipWriter(std::move(state));
}

bool ZipWriter::in_entry() const { return state_->open_entry; }
bool ZipWriter::is_finished() const { return state_->finished; }
// Includes a member that is still open.
std::uint64_t ZipWriter::entry_count() const { return state_->members.size(); }
// Counts buffered bytes too, so it can be ahead of what the file holds.
std::uint64_t ZipWriter::bytes_written() const { return state_->position(); }

Status ZipWriter::begin_entry(std::string_view name) {
    State& s = *state_;
    VANTRIC_TRY(s.usable());
    if (s.open_entry) return fail("zip member '{}' cannot start while another member is open", name);
    if (name.empty() || name.size() > 0xFFFF) return fail("invalid zip member name of {} bytes", name.size());
    // The insert both tests the name and reserves it. It follows the other checks, so a call
    // refused by them does not use up the name.
    if (!s.names.insert(std::string(name)).second) return fail("duplicate zip member name '{}'", name);

    Member member;
    member.name = std::string(name);
    // Taken before the header is appended, so it is where the header begins.
    member.offset = s.position();
    // The local header always carries a ZIP64 extra with room for both sizes; it is filled in at end_entry,
    // so a member's size need not be known when it starts.
    std::vector<std::uint8_t> header;
    // 30 fixed bytes, the name, and a 20-byte extra field made of a 4-byte block header and two
    // 8-byte sizes.
    header.reserve(30 + name.size() + 20);
    append_le<std::uint32_t>(header, 0x04034B50);
    append_le<std::uint16_t>(header, version_zip64);
    append_le<std::uint16_t>(header, 0);  // flags
    append_le<std::uint16_t>(header, method_stored);
    append_le<std::uint16_t>(header, dos_time);
    append_le<std::uint16_t>(header, dos_date);
    append_le<std::uint32_t>(header, 0);  // CRC, patched
    append_le<std::uint32_t>(header, 0);  // sizes, patched
    append_le<std::uint32_t>(header, 0);
    append_le<std::uint16_t>(header, static_cast<std::uint16_t>(name.size()));
    append_le<std::uint16_t>(header, 20);
    header.insert(header.end(), name.begin(), name.end());
    append_le<std::uint16_t>(header, 0x0001);
    append_le<std::uint16_t>(header, 16);
    append_le<std::uint64_t>(header, 0);
    append_le<std::uint64_t>(header, 0);
    // The header goes in as one piece, which write_at depends on when end_entry patches it. The
    // member is recorded only once this has succeeded.
    VANTRIC_TRY(s.append(header));
    s.members.push_back(std::move(member));
    s.open_entry = true;
    return {};
}

Status ZipWriter::write(std::span<const std::uint8_t> data) {
    State& s = *state_;
    VANTRIC_TRY(s.usable());
    if (!s.open_entry) return fail("no zip member is open for writing");
    Member& member = s.members.back();
    // Updating the totals before the append is harmless when it fails, since the writer is then
    // broken and the member can no longer be finished.
    member.crc = crc32(data, member.crc);
    member.size += data.size();
    return s.append(data);
}

Status ZipWriter::end_entry() {
    State& s = *state_;
    VANTRIC_TRY(s.usable());
    if (!s.open_entry) return fail("no zip member is open");
    const Member& member = s.members.back();
    std::uint8_t patch[12];
    store_le<std::uint32_t>(patch, member.crc);
    // A member of 5 GiB gets 0xFFFFFFFF in both 32-bit fields, and its real size of 5368709120
    // goes into the extra field below.
    const std::uint32_t size32 = member.size >= max32 ? max32 : static_cast<std::uint32_t>(member.size);
    store_le<std::uint32_t>(patch + 4, size32);
    store_le<std::uint32_t>(patch + 8, size32);
    // The CRC sits 14 bytes into the header, followed by the compressed and uncompressed sizes, so
    // one 12-byte patch covers all three.
    VANTRIC_TRY(s.write_at(member.offset + 14, patch));
    std::uint8_t sizes[16];
    store_le<std::uint64_t>(sizes, member.size);
    store_le<std::uint64_t>(sizes + 8, member.size);
    // Skips the fixed header, the name and the extra block's id and length. For a 5-byte name in a
    // header at 0, the sizes go to offset 39. Both are the same, as members are stored
    // uncompressed.
    VANTRIC_TRY(s.write_at(member.offset + 30 + member.name.size() + 4, sizes));
    s.open_entry = false;
    return {};
}

// Stops at the first error; a name refused by begin_entry leaves the archive bytes unchanged.
Status ZipWriter::add_entry(std::string_view name, std::span<const std::uint8_t> data) {
    VANTRIC_TRY(begin_entry(name));
    VANTRIC_TRY(write(data));
    return end_entry();
}

Status ZipWriter::finish(std::string_view comment) {
    State& s = *state_;
    VANTRIC_TRY(s.usable());
    if (s.open_entry) return fail("zip member '{}' is still open", s.members.back().name);
    if (comment.size() > 0xFFFF) return fail("zip archive comment of {} bytes is too long", comment.size());

    // Taken after the last member's data, so the directory begins right behind it.
    const std::uint64_t directory_offset = s.position();
    std::vector<std::uint8_t> record;
    for (const Member& member : s.members) {
        record.clear();
        const bool big_size = member.size >= max32;
        const bool big_offset = member.offset >= max32;
        std::vector<std::uint8_t> extra;
        if (big_size || big_offset) {
            append_le<std::uint16_t>(extra, 0x0001);
            // Only saturated values are included, matching what apply_zip64_extra expects. A small
            // member that starts beyond 4 GiB has just the 8-byte offset, while a large one there
            // has 16 + 8 = 24 bytes.
            append_le<std::uint16_t>(extra, static_cast<std::uint16_t>((big_size ? 16 : 0) + (big_offset ? 8 : 0)));
            if (big_size) {
                append_le<std::uint64_t>(extra, member.size);
                append_le<std::uint64_t>(extra, member.size);
            }
            if (big_offset) append_le<std::uint64_t>(extra, member.offset);
        }
        const std::uint32_t size32 = big_size ? max32 : static_cast<std::uint32_t>(member.size);
        append_le<std::uint32_t>(record, 0x02014B50);
        append_le<std::uint16_t>(record, version_made_by);
        append_le<std::uint16_t>(record, version_zip64);
        append_le<std::uint16_t>(record, 0);
        append_le<std::uint16_t>(record, method_stored);
        append_le<std::uint16_t>(record, dos_time);
        append_le<std::uint16_t>(record, dos_date);
        append_le<std::uint32_t>(record, member.crc);
        append_le<std::uint32_t>(record, size32);
        append_le<std::uint32_t>(record, size32);
        append_le<std::uint16_t>(record, static_cast<std::uint16_t>(member.name.size()));
        append_le<std::uint16_t>(record, static_cast<std::uint16_t>(extra.size()));
        append_le<std::uint16_t>(record, 0);  // comment
        append_le<std::uint16_t>(record, 0);  // disk
        append_le<std::uint16_t>(record, 0);  // internal attributes
        append_le<std::uint32_t>(record, external_attributes);
        append_le<std::uint32_t>(record, big_offset ? max32 : static_cast<std::uint32_t>(member.offset));
        record.insert(record.end(), member.name.begin(), member.name.end());
        record.insert(record.end(), extra.begin(), extra.end());
        VANTRIC_TRY(s.append(record));
    }
    const std::uint64_t directory_end = s.position();
    const std::uint64_t directory_size = directory_end - directory_offset;
    const std::uint64_t count = s.members.size();
    // 0xFFFF entries already need ZIP64, because that count is the marker in the 16-bit field;
    // 65534 still fit without it.
    const bool zip64 = count >= 0xFFFF || directory_offset >= max32 || directory_size >= max32;

    record.clear();
    if (zip64) {
        append_le<std::uint32_t>(record, 0x06064B50);
        // The length excludes the signature and this field itself: 56 - 12 = 44.
        append_le<std::uint64_t>(record, 44);
        append_le<std::uint16_t>(record, version_made_by);
        append_le<std::uint16_t>(record, version_zip64);
        append_le<std::uint32_t>(record, 0);
        append_le<std::uint32_t>(record, 0);
        // The count is written twice, for this disk and for the whole archive, which are the same
        // with a single disk.
        append_le<std::uint64_t>(record, count);
        append_le<std::uint64_t>(record, count);
        append_le<std::uint64_t>(record, directory_size);
        append_le<std::uint64_t>(record, directory_offset);
        append_le<std::uint32_t>(record, 0x07064B50);
        append_le<std::uint32_t>(record, 0);
        // The ZIP64 end record follows the directory immediately, so the directory's end is its
        // offset. The locator must stay directly before the plain end record, where
        // read_end_records looks for it.
        append_le<std::uint64_t>(record, directory_end);
        append_le<std::uint32_t>(record, 1);
    }
    const auto count16 = static_cast<std::uint16_t>(count >= 0xFFFF ? 0xFFFF : count);
    append_le<std::uint32_t>(record, 0x06054B50);
    append_le<std::uint16_t>(record, 0);
    append_le<std::uint16_t>(record, 0);
    append_le<std::uint16_t>(record, count16);
    append_le<std::uint16_t>(record, count16);
    append_le<std::uint32_t>(record, directory_size >= max32 ? max32 : static_cast<std::uint32_t>(directory_size));
    append_le<std::uint32_t>(record, directory_offset >= max32 ? max32 : static_cast<std::uint32_t>(directory_offset));
    append_le<std::uint16_t>(record, static_cast<std::uint16_t>(comment.size()));
    // The comment is the last thing in the archive, so its end coincides with the end of the data,
    // which is the match find_end_record prefers when nothing follows the archive.
    record.insert(record.end(), comment.begin(), comment.end());
    VANTRIC_TRY(s.append(record));
    VANTRIC_TRY(s.flush());
    // Set only after the flush succeeded, so is_finished means that all bytes were handed to the
    // file.
    s.finished = true;
    return {};
}

}  // namespace vantric::platform::zip
