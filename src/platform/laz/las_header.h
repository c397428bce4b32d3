// The public header block of a LAS file (versions 1.0 to 1.4), which LAZ files carry unchanged but for bit 7
// of the point format, and the variable-length records that follow it.
//
//     const LasHeader header = VANTRIC_TRY(read_las_header(file));     // parsed and checked
//     auto laszip = VANTRIC_TRY(find_las_vlr(file, header, kLaszipUserId, kLaszipRecordId));
//
//     LasHeader h;                      // a 1.4 header for 10 records of format 7
//     h.version_minor = 4;
//     h.header_size = h.point_data_offset = kLas14HeaderSize;
//     h.point_format = 7;
//     h.record_length = 36;
//     h.extended_point_count = 10;
//     std::vector<uint8_t> bytes = write_las_header(h);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace vantric::platform::laz {

inline constexpr uint16_t kLasMinHeaderSize = 227;  // versions 1.0 to 1.2
inline constexpr uint16_t kLas14HeaderSize = 375;
inline constexpr uint16_t kLasVlrHeaderSize = 54;

// The header's fields at their byte offsets. Fields a short header has no room for read as 0 and are not
// written.
struct LasHeader {
    uint16_t file_source_id = 0;      // 4
    uint16_t global_encoding = 0;     // 6
    uint8_t version_major = 1;        // 24
    uint8_t version_minor = 2;        // 25
    uint16_t header_size = kLasMinHeaderSize;        // 94
    uint32_t point_data_offset = kLasMinHeaderSize;  // 96
    uint32_t vlr_count = 0;           // 100
    uint8_t point_format = 0;         // 104: the format id in bits 0 to 5, bit 7 set when compressed
    uint16_t record_length = 0;       // 105
    uint32_t legacy_point_count = 0;  // 107
    std::array<double, 3> scale{};    // 131
    std::array<double, 3> offset{};   // 155
    std::array<double, 3> max{};      // 179, 195, 211 (each axis stores its maximum before its minimum)
    std::array<double, 3> min{};      // 187, 203, 219
    uint64_t waveform_start = 0;      // 227 (1.3 and later)
    uint64_t first_evlr_offset = 0;   // 235 (1.4)
    uint32_t evlr_count = 0;          // 243 (1.4)
    uint64_t extended_point_count = 0;  // 247 (1.4)

    uint8_t format_id() const { return point_format & 0x3F; }
    bool compressed() const { return (point_format & 0x80) != 0; }
    // The 64-bit count when the legacy count is 0 in version 1.4 or later, else the legacy count (which
    // wins where both are given).
    uint64_t point_count() const {
        const bool extended = version_major > 1 || (version_major == 1 && version_minor >= 4);
        return legacy_point_count == 0 && extended ? extended_point_count : legacy_point_count;
    }
    bool operator==(const LasHeader&) const = default;
};

// Reads the header at the start of `file` and checks it with `validate_las_header`. Fails on a missing
// signature, a header shorter than 227 bytes or than the fields the point count needs, or a file that
// ends inside the header.
Result<LasHeader> read_las_header(std::span<const uint8_t> file);

// Checks what reading the point records relies on: a record holds at least the coordinates, the point data
// starts after the header and inside a file of `file_size` bytes, and count times record length fits 64 bits.
Status validate_las_header(const LasHeader& header, uint64_t file_size);

// The header's `header_size` bytes, every field that fits written at its offset and the rest zero.
std::vector<uint8_t> write_las_header(const LasHeader& header);

// A variable-length record: where its payload lies in the file.
struct LasVlr {
    uint16_t record_id = 0;
    uint64_t payload_offset = 0;
    uint16_t payload_length = 0;
};

// The first of the header's variable-length records whose user id begins with `user_id` and whose record
// id is `record_id`, nothing when none is; every record up to it must lie before the point data.
Result<std::optional<LasVlr>> find_las_vlr(std::span<const uint8_t> file, const LasHeader& header,
                                           std::string_view user_id, uint16_t record_id);

// A variable-length record: its 54-byte header (user id NUL-padded to 16 bytes), then the payload.
std::vector<uint8_t> write_las_vlr(std::string_view user_id, uint16_t record_id, std::span<const uint8_t> payload);

}  // namespace vantric::platform::laz
