#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/huge_pages.h"

namespace vantric {
namespace {

// Growing keeps every element and value-initialises the new ones, whether the storage is hinted (large),
// brought in on all threads as well (above 64 MB, from empty or past elements already held) or neither
// (small), and shrinking or growing within the capacity is a plain resize.
TEST(HugePages, ResizeKeepsElementsAndZeroesNewOnes) {
    struct Case {
        std::size_t before, after;
    };
    for (const Case c : {Case{0, 0}, Case{0, 10}, Case{3, 1000}, Case{5, 3'000'000}, Case{3'000'000, 4'000'000},
                         Case{4'000'000, 10}, Case{0, 10'000'000}, Case{9'000'000, 12'000'000}}) {
        SCOPED_TRACE(testing::Message() << c.before << " -> " << c.after);
        std::vector<std::uint64_t> v(c.before);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = i * 7 + 1;
        resize_with_huge_pages(v, c.after);
        ASSERT_EQ(v.size(), c.after);
        for (std::size_t i = 0; i < c.after; ++i)
            ASSERT_EQ(v[i], i < c.before ? i * 7 + 1 : 0) << i;
    }
    // Hints on ranges too small, unaligned or absent are accepted without effect.
    std::vector<char> small(100);
    advise_huge_pages(small.data(), small.size());
    advise_huge_pages(nullptr, std::size_t{1} << 30);
    advise_huge_pages(small.data() + 1, 0);
}

// Released storage of 64 MB or more gives back every whole page it covers (they read as zeros after), on
// any alignment, and keeps the bytes outside them; below that, and for no storage, nothing changes.
TEST(HugePages, ReleaseGivesBackTheWholePagesInside) {
    constexpr std::size_t bytes = std::size_t{80} << 20;
    std::vector<unsigned char> storage(bytes + 2 * 4096);
    std::fill(storage.begin(), storage.end(), 0xAB);
    const auto base = reinterpret_cast<std::uintptr_t>(storage.data());
    unsigned char* begin = storage.data() + (4096 - base % 4096) % 4096 + 100;  // 100 bytes into a page
    release_pages_on_all_threads(begin, bytes);
    const std::size_t head = 4096 - 100;  // the rest of the first page, kept
    const std::size_t tail = (reinterpret_cast<std::uintptr_t>(begin) + bytes) % 4096;  // the start of the last page, kept
    for (std::size_t i = 0; i < bytes; i += 997) {
        const bool kept = i < head || i >= bytes - tail;
        ASSERT_EQ(begin[i], kept ? 0xAB : 0) << i;
    }
    ASSERT_EQ(begin[head - 1], 0xAB);
    ASSERT_EQ(begin[head], 0);
    ASSERT_EQ(begin[bytes - tail - 1], 0);
    ASSERT_EQ(begin[bytes], 0xAB);
    ASSERT_EQ(begin[-1], 0xAB);

    std::vector<unsigned char> small(std::size_t{16} << 20, 0xCD);
    release_pages_on_all_threads(small.data(), small.size());
    EXPECT_EQ(small[small.size() / 2], 0xCD);
    release_pages_on_all_threads(nullptr, std::size_t{1} << 30);
}

}  // namespace
}  // namespace vantric
