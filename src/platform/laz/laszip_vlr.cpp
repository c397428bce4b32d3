/*
 * Turns the payload of the laszip record into a LaszipVlr, refusing whatever the decoder cannot
 * handle. The fixed part is read first, then each item is checked by itself for type, size and
 * version, and last the item list is checked as a whole against the compressor. The first failure
 * ends parsing, so a caller gets either a fully checked description or an error. The item sizes
 * add up to the length of a decompressed record.
 */
#include "platform/laz/laszip_vlr.h"

#include <cstring>

#include "common/byte_order.h"

namespace vantric::platform::laz {
namespace {

// Ends with the 16-bit item count at byte 32; the item list starts right after it.
constexpr size_t kFixedPartSize = 34;
// Three 16-bit values: type, size and version.
constexpr size_t kItemEntrySize = 6;

// Used in both directions: layered compression accepts these types alone, and the pointwise
// compressors accept none of them.
bool is_layered_item(ItemType type) {
    return type == ItemType::Point14 || type == ItemType::Rgb14 || type == ItemType::RgbNir14 ||
           type == ItemType::WavePacket14 || type == ItemType::Byte14;
}

// Types with a fixed layout must have exactly its size, while the two byte types may have any size
// but 0. Size is tested before version, so an item wrong in both reports its size.
Status check_item(const LazItem& item) {
    const std::string_view name = item_type_name(item.type);
    auto expect_size = [&](uint16_t size) -> Status {
        if (item.size != size) return fail("LAZ item {} has size {}, expected {}", name, item.size, size);
        return {};
    };
    auto expect_versions = [&](uint16_t low, uint16_t high) -> Status {
        if (item.version < low || item.version > high)
            return fail("LAZ item {} version {} is not supported", name, item.version);
        return {};
    };
    switch (item.type) {
        case ItemType::Byte:
            if (item.size == 0) return fail("LAZ item BYTE has size 0");
            return expect_versions(1, 2);
        case ItemType::Byte14:
            if (item.size == 0) return fail("LAZ item BYTE14 has size 0");
            return expect_versions(2, 4);
        case ItemType::Point10:
            VANTRIC_TRY(expect_size(20));
            return expect_versions(1, 2);
        case ItemType::GpsTime11:
            VANTRIC_TRY(expect_size(8));
            return expect_versions(1, 2);
        case ItemType::Rgb12:
            VANTRIC_TRY(expect_size(6));
            return expect_versions(1, 2);
        case ItemType::WavePacket13:
            VANTRIC_TRY(expect_size(29));
            return expect_versions(1, 1);
        case ItemType::Point14:
            VANTRIC_TRY(expect_size(30));
            return expect_versions(2, 4);
        case ItemType::Rgb14:
            VANTRIC_TRY(expect_size(6));
            return expect_versions(2, 4);
        case ItemType::RgbNir14:
            VANTRIC_TRY(expect_size(8));
            return expect_versions(2, 4);
        case ItemType::WavePacket14:
            VANTRIC_TRY(expect_size(29));
            return expect_versions(3, 4);
        // SHORT to DOUBLE pass the range check in parse_laszip_vlr, since they have numbers and
        // names, and are refused here.
        default:
            return fail("LAZ item type {} is not supported", name);
    }
}

}  // namespace

std::string_view item_type_name(ItemType type) {
    switch (type) {
        case ItemType::Byte: return "BYTE";
        case ItemType::Short: return "SHORT";
        case ItemType::Int: return "INT";
        case ItemType::Long: return "LONG";
        case ItemType::Float: return "FLOAT";
        case ItemType::Double: return "DOUBLE";
        case ItemType::Point10: return "POINT10";
        case ItemType::GpsTime11: return "GPSTIME11";
        case ItemType::Rgb12: return "RGB12";
        case ItemType::WavePacket13: return "WAVEPACKET13";
        case ItemType::Point14: return "POINT14";
        case ItemType::Rgb14: return "RGB14";
        case ItemType::RgbNir14: return "RGBNIR14";
        case ItemType::WavePacket14: return "WAVEPACKET14";
        case ItemType::Byte14: return "BYTE14";
    }
    // Reached only by a value outside the enumeration. Having no default case lets compilers warn
    // when a new type lacks a name.
    return "unknown";
}

// POINT14 with RGB14, for example, gives 30 + 6 = 36 bytes. A parsed list cannot overflow the sum:
// 65535 items of 65535 bytes still fit 32 bits.
uint32_t LaszipVlr::point_size() const {
    uint32_t size = 0;
    for (const LazItem& item : items) size += item.size;
    return size;
}

Result<LaszipVlr> parse_laszip_vlr(std::span<const uint8_t> payload) {
    if (payload.size() < kFixedPartSize)
        return fail("laszip record is {} bytes, shorter than its {}-byte fixed part", payload.size(), kFixedPartSize);
    const uint8_t* p = payload.data();
    LaszipVlr vlr;
    const uint16_t compressor = load_le16(p);
    // Checked before the cast, so that the enum holds one of its named values.
    if (compressor > 3) return fail("LAZ compressor {} is not known", compressor);
    vlr.compressor = static_cast<Compressor>(compressor);
    vlr.coder = load_le16(p + 2);
    if (vlr.coder != 0) return fail("LAZ coder {} is not supported (only the arithmetic coder 0 is)", vlr.coder);
    vlr.version_major = p[4];
    vlr.version_minor = p[5];
    vlr.revision = load_le16(p + 6);
    vlr.options = load_le32(p + 8);
    vlr.chunk_size = load_le32(p + 12);
    // The cast turns a stored value of all one bits into -1, the same as the field's default.
    vlr.special_evlr_count = static_cast<int64_t>(load_le64(p + 16));
    vlr.special_evlr_offset = static_cast<int64_t>(load_le64(p + 24));
    const uint16_t item_count = load_le16(p + 32);
    // Three items need 34 + 3 x 6 = 52 bytes. Bytes after the list are ignored.
    if (payload.size() < kFixedPartSize + kItemEntrySize * item_count)
        return fail("laszip record lists {} items but holds only {} bytes", item_count, payload.size());
    // Also guarantees the front item that the layered check below looks at.
    if (item_count == 0) return fail("laszip record lists no items");
    vlr.items.reserve(item_count);
    for (uint16_t i = 0; i < item_count; ++i) {
        const uint8_t* entry = p + kFixedPartSize + kItemEntrySize * i;
        const uint16_t type = load_le16(entry);
        if (type > static_cast<uint16_t>(ItemType::Byte14)) return fail("LAZ item type {} is not known", type);
        LazItem item{static_cast<ItemType>(type), load_le16(entry + 2), load_le16(entry + 4)};
        VANTRIC_TRY(check_item(item));
        vlr.items.push_back(item);
    }
    // The list must hold POINT14 exactly once, in front: the first test demands it there, and the
    // loop refuses it at any later index.
    if (vlr.compressor == Compressor::LayeredChunked) {
        if (vlr.items.front().type != ItemType::Point14)
            return fail("LAZ layered compression needs POINT14 as its first item");
        for (size_t i = 0; i < vlr.items.size(); ++i) {
            if (!is_layered_item(vlr.items[i].type) || (i > 0 && vlr.items[i].type == ItemType::Point14))
                return fail("LAZ item {} cannot be used with layered compression",
                            item_type_name(vlr.items[i].type));
        }
    } else if (vlr.compressor != Compressor::None) {
        // Both pointwise compressors come here. Compressor 0 enters neither branch, so its items
        // are not tested for layering.
        for (const LazItem& item : vlr.items) {
            if (is_layered_item(item.type))
                return fail("LAZ item {} needs layered compression (compressor 3), not compressor {}",
                            item_type_name(item.type), compressor);
        }
    }
    return vlr;
}

}  // namespace vantric::platform::laz
