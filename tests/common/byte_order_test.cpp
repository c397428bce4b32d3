/*
 * Checks little-endian loads, stores and appends against bytes written out by hand, so the
 * expected values do not depend on the host's byte order. The first test crosses pointer, span and
 * container arguments with signed, unsigned and floating types. The second covers the bounds check
 * of the forms that know their length, which throw InvariantFailure.
 */
#include "common/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace vantric {
namespace {

TEST(ByteOrder, EveryByteTypeLoadsTheSameLittleEndianValues) {
    const std::array<std::uint8_t, 8> raw = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
    const auto* chars = reinterpret_cast<const char*>(raw.data());
    const auto* bytes = reinterpret_cast<const std::byte*>(raw.data());
    EXPECT_EQ(load_le16(raw.data()), 0x0201u);
    // Starting one byte in means the load cannot count on alignment: bytes 02 03 04 05 give
    // 0x05040302.
    EXPECT_EQ(load_le32(chars + 1), 0x05040302u);
    EXPECT_EQ(load_le64(bytes), 0x8807060504030201ull);
    EXPECT_EQ(load_le<std::int16_t>(chars + 6), static_cast<std::int16_t>(0x8807));
    EXPECT_EQ(load_le<std::int64_t>(std::span<const std::uint8_t>(raw), 0), static_cast<std::int64_t>(0x8807060504030201ull));

    std::string text;
    append_le<std::uint32_t>(text, 0x04030201u);
    append_le<double>(text, 1.5);
    ASSERT_EQ(text.size(), 12u);
    EXPECT_EQ(text.substr(0, 4), std::string("\x01\x02\x03\x04", 4));
    EXPECT_EQ(load_le<double>(text.data() + 4), 1.5);

    std::vector<std::uint8_t> out(6, 0);
    store_le<std::uint16_t>(out, 4, 0xBEEF);
    // -2 is 0xFFFFFFFE, stored as FE FF FF FF in bytes 0 to 3, beside the EF BE already at 4 and
    // 5.
    store_le<std::int32_t>(out.data(), -2);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0xBE}));
}

TEST(ByteOrder, SpanAccessPastTheEndIsAnInvariantFailure) {
    std::vector<std::uint8_t> b(8, 0);
    const struct {
        // Four bytes are accessed in a buffer of eight, so 4 is the last offset that fits. With a
        // 64-bit size_t the huge offset is 2^64 - 2, where at + 4 wraps round to 2, so a check by
        // plain addition would let it through.
        std::size_t at;
        bool fits;
    } cases[] = {{0, true}, {4, true}, {5, false}, {8, false}, {~std::size_t{0} - 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        if (c.fits) {
            EXPECT_NO_THROW(load_le<std::uint32_t>(b, c.at));
            EXPECT_NO_THROW(store_le<std::uint32_t>(b, c.at, 1));
        } else {
            EXPECT_THROW(load_le<std::uint32_t>(b, c.at), InvariantFailure);
            EXPECT_THROW(store_le<std::uint32_t>(b, c.at, 1), InvariantFailure);
        }
    }
}

}  // namespace
}  // namespace vantric
