/*
 * Parses, checks and writes the fixed header of a LAS file, and finds or builds the
 * variable-length records that follow it. Reading goes in steps: each size check covers the loads
 * after it, and the finished header must pass validate_las_header before it is returned. Writing
 * checks nothing, so it can also produce headers that reading would refuse. The record search
 * takes header_size and point_data_offset from the header as its bounds. Multi-byte fields are
 * little-endian throughout.
 */
#include "platform/laz/las_header.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/byte_order.h"

namespace vantric::platform::laz {

namespace {

// The end of the last field of each optional group, which a header must hold for the group to be there.
constexpr uint16_t kWaveformEnd = 235;
constexpr uint16_t kEvlrEnd = 247;
constexpr uint16_t kExtendedCountEnd = 255;

}  // namespace

Result<LasHeader> read_las_header(std::span<const uint8_t> file) {
    const uint64_t size = file.size();
    if (size < 4 || std::memcmp(file.data(), "LASF", 4) != 0)
        return fail("Not a LAS/LAZ file (missing LASF signature)");
    // The header size field fills bytes 94 and 95, so 96 bytes are enough to learn how long the
    // header claims to be.
    if (size < 96) return fail("LAS header is truncated");
    LasHeader h;
    h.file_source_id = load_le<uint16_t>(file, 4);
    h.global_encoding = load_le<uint16_t>(file, 6);
    h.version_major = file[24];
    h.version_minor = file[25];
    h.header_size = load_le<uint16_t>(file, 94);
    if (h.header_size < kLasMinHeaderSize)
        return fail("LAS header size {} is smaller than {}", h.header_size, kLasMinHeaderSize);
    // The legacy point count ends at byte 111. It has to be known before deciding how much more
    // the file must hold.
    if (size < 111) return fail("LAS header is truncated");
    h.point_data_offset = load_le<uint32_t>(file, 96);
    h.vlr_count = load_le<uint32_t>(file, 100);
    h.point_format = file[104];
    h.record_length = load_le<uint16_t>(file, 105);
    h.legacy_point_count = load_le<uint32_t>(file, 107);
    // Must stay the same rule as in LasHeader::point_count, or the field checked here would not be
    // the one used later.
    const bool extended = h.version_major > 1 || (h.version_major == 1 && h.version_minor >= 4);
    // With a zero legacy count, the count lies in bytes 247 to 254, so the claimed header and the
    // file must both reach 255.
    if (h.legacy_point_count == 0 && extended) {
        if (h.header_size < kExtendedCountEnd) return fail("LAS 1.4 header is too small for the extended point count");
        if (size < kExtendedCountEnd) return fail("LAS header is truncated");
    } else if (size < kLasMinHeaderSize) {
        return fail("LAS header is truncated");
    }
    // Maxima and minima alternate by axis: for y (axis 1) the maximum is at 195 and the minimum at
    // 203. The last load, z's minimum at 219, ends at 227, which the checks above guarantee.
    for (size_t axis = 0; axis < 3; ++axis) {
        h.scale[axis] = load_le<double>(file, 131 + 8 * axis);
        h.offset[axis] = load_le<double>(file, 155 + 8 * axis);
        h.max[axis] = load_le<double>(file, 179 + 16 * axis);
        h.min[axis] = load_le<double>(file, 187 + 16 * axis);
    }
    // The header may claim more bytes than the file has, so the optional groups need both. A
    // 375-byte header in a 240-byte file with a legacy count gets its waveform start but keeps 0
    // for the later fields.
    const uint64_t present = std::min<uint64_t>(h.header_size, size);
    if (present >= kWaveformEnd) h.waveform_start = load_le<uint64_t>(file, 227);
    if (present >= kEvlrEnd) {
        h.first_evlr_offset = load_le<uint64_t>(file, 235);
        h.evlr_count = load_le<uint32_t>(file, 243);
    }
    if (present >= kExtendedCountEnd) h.extended_point_count = load_le<uint64_t>(file, 247);
    VANTRIC_TRY(validate_las_header(h, size));
    return h;
}

Status validate_las_header(const LasHeader& h, uint64_t file_size) {
    // The three 32-bit coordinates at the start of a record take 12 bytes.
    if (h.record_length < 12) return fail("LAS point record length {} is too small", h.record_length);
    if (h.point_data_offset < h.header_size) return fail("LAS point-data offset precedes the header");
    if (h.point_data_offset > file_size) return fail("LAS point-data offset is past the end of the file");
    const uint64_t count = h.point_count();
    // Dividing avoids the wrap that the product itself could suffer, and the zero test keeps the
    // division defined.
    if (count != 0 && h.record_length > std::numeric_limits<uint64_t>::max() / count)
        return fail("LAS expanded point-data size overflows addressable memory");
    return {};
}

std::vector<uint8_t> write_las_header(const LasHeader& h) {
    // Every field is written into a full 1.4 image, which is then cut to the header's size: a header that
    // claims fewer bytes (as damaged test files do) loses the fields past its end.
    std::vector<uint8_t> b(std::max(h.header_size, kLas14HeaderSize), 0);
    std::memcpy(b.data(), "LASF", 4);
    store_le<uint16_t>(b, 4, h.file_source_id);
    store_le<uint16_t>(b, 6, h.global_encoding);
    b[24] = h.version_major;
    b[25] = h.version_minor;
    store_le<uint16_t>(b, 94, h.header_size);
    store_le<uint32_t>(b, 96, h.point_data_offset);
    store_le<uint32_t>(b, 100, h.vlr_count);
    b[104] = h.point_format;
    store_le<uint16_t>(b, 105, h.record_length);
    store_le<uint32_t>(b, 107, h.legacy_point_count);
    for (size_t axis = 0; axis < 3; ++axis) {
        store_le<double>(b, 131 + 8 * axis, h.scale[axis]);
        store_le<double>(b, 155 + 8 * axis, h.offset[axis]);
        store_le<double>(b, 179 + 16 * axis, h.max[axis]);
        store_le<double>(b, 187 + 16 * axis, h.min[axis]);
    }
    store_le<uint64_t>(b, 227, h.waveform_start);
    store_le<uint64_t>(b, 235, h.first_evlr_offset);
    store_le<uint32_t>(b, 243, h.evlr_count);
    store_le<uint64_t>(b, 247, h.extended_point_count);
    b.resize(h.header_size);
    return b;
}

Result<std::optional<LasVlr>> find_las_vlr(std::span<const uint8_t> file, const LasHeader& header,
                                           std::string_view user_id, uint16_t record_id) {
    // Taking the smaller bound keeps the walk inside a file that ends before its point data.
    const uint64_t end = std::min<uint64_t>(header.point_data_offset, file.size());
    uint64_t at = header.header_size;
    for (uint32_t i = 0; i < header.vlr_count; ++i) {
        if (at + kLasVlrHeaderSize > end) return fail("LAZ VLR extends into the point data");
        const uint8_t* p = file.data() + at;
        LasVlr vlr{load_le16(p + 18), at + kLasVlrHeaderSize, load_le16(p + 20)};
        if (vlr.payload_offset + vlr.payload_length > end) return fail("LAZ VLR data extends into the point data");
        // Compares only as many bytes as were asked for, so a longer stored id with the same
        // beginning matches too. The length test keeps the comparison within the 16-byte field.
        if (vlr.record_id == record_id && user_id.size() <= 16 && std::memcmp(p + 2, user_id.data(), user_id.size()) == 0)
            return std::optional<LasVlr>(vlr);
        // Records are packed without gaps: one at 227 with a 52-byte payload puts the next at 227
        // + 54 + 52 = 333.
        at = vlr.payload_offset + vlr.payload_length;
    }
    return std::optional<LasVlr>();
}

std::vector<uint8_t> write_las_vlr(std::string_view user_id, uint16_t record_id, std::span<const uint8_t> payload) {
    if (user_id.size() > 16) invariant_failure("a VLR user id of {} bytes does not fit its 16", user_id.size());
    if (payload.size() > std::numeric_limits<uint16_t>::max())
        invariant_failure("a VLR payload of {} bytes does not fit its 16-bit length", payload.size());
    // Zero filling supplies the NUL padding of the user id and leaves the header bytes not set
    // below at 0.
    std::vector<uint8_t> b(kLasVlrHeaderSize + payload.size(), 0);
    std::copy(user_id.begin(), user_id.end(), b.begin() + 2);
    store_le<uint16_t>(b, 18, record_id);
    store_le<uint16_t>(b, 20, static_cast<uint16_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), b.begin() + kLasVlrHeaderSize);
    return b;
}

}  // namespace vantric::platform::laz
