#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vantric
