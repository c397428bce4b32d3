// Zip archive reader over a buffer held in memory or mapped from a file.
//
// Reads the end record (with its archive comment), the ZIP64 records and the central directory, and hands
// out the bytes of stored members as spans into the shared buffer (no copy). Deflated members are inflated
// through zlib on request. Corrupt, truncated or hostile archives give errors: every offset and length is
// checked against the buffer before use, and nothing is allocated from an unchecked count.
// Not supported: encryption, multi-disk archives, compression methods other than stored and deflate.
//
//     auto archive = ZipReader::open(bytes);               // SharedBytes: a shared vector or a mapped file
//     const ZipEntry* entry = archive->find("index.json.gz");
//     auto data = archive->stored_data(*entry);            // std::span into `bytes`
//
// A ZipReader is immutable after open and may be used from several threads at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/shared_bytes.h"

namespace vantric::platform::zip {

inline constexpr std::uint16_t method_stored = 0;
inline constexpr std::uint16_t method_deflate = 8;

struct ZipEntry {
    std::string name;                  // as stored (bytes; normally UTF-8 or ASCII)
    std::uint16_t method = 0;          // compression method
    std::uint16_t flags = 0;           // general purpose bit flags
    std::uint32_t crc32 = 0;           // CRC-32 of the uncompressed data, as recorded
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint64_t data_offset = 0;     // first byte of the member's stored data, from the local header
    bool is_encrypted() const { return (flags & 1u) != 0; }
};

class ZipReader {
public:
    // Parses the archive's directory. The buffer is shared (reference counted) and must not change.
    [[nodiscard]] static Result<ZipReader> open(SharedBytes bytes);

    const std::string& comment() const { return comment_; }
    // Entries in central-directory order.
    std::span<const ZipEntry> entries() const { return entries_; }
    // The entry of that exact name; when a name occurs twice the later entry wins. Null when absent.
    const ZipEntry* find(std::string_view name) const;
    // True when every member is stored without compression.
    bool all_stored() const;

    // The raw bytes of a stored member, without copying. Fails for compressed or encrypted members.
    [[nodiscard]] Result<std::span<const std::uint8_t>> stored_data(const ZipEntry& entry) const;
    // The uncompressed bytes of a stored or deflated member; fails when its size is above `max_size`.
    [[nodiscard]] Result<std::vector<std::uint8_t>> read(const ZipEntry& entry, std::uint64_t max_size) const;
    // Whether the member's data matches its recorded CRC-32 (stored or deflated members).
    [[nodiscard]] Result<bool> crc_matches(const ZipEntry& entry) const;

    // The whole archive buffer.
    const SharedBytes& buffer() const { return bytes_; }

private:
    ZipReader() = default;
    SharedBytes bytes_;
    std::string comment_;
    std::vector<ZipEntry> entries_;
    std::map<std::string, std::size_t, std::less<>> by_name_;  // the entry each name finds
};

// CRC-32 (the zip and gzip polynomial), continuing from `crc` (0 to start).
std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

}  // namespace vantric::platform::zip
