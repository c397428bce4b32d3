/*
 * Checks a comparison that ranks runs of digits by value and ASCII letters without regard to case,
 * and falls back to bytes when names tie that way. A table gives the sign for pairs in both
 * directions, a shuffle test shows that sorting does not depend on the input order, and the digit
 * scanner is tested by itself.
 */
#include "model/natural_order.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantric::model {
namespace {

TEST(NaturalOrder, OrdersLikeAPersonReads) {
    // Thirty nines do not fit a 64-bit integer, so a comparison that converted runs to one would
    // overflow here.
    const std::string long_run(30, '9');
    struct Case {
        const char* a;
        std::string b;
        int expected;  // sign of natural_cmp(a, b)
    } cases[] = {
        {"file9", "file10", -1},
        {"file10", "file09", 1},
        {"Bench 9", "Bench 10", -1},
        {"a01", "a1", -1},      // equal naturally; bytes decide
        {"007", "7", -1},
        {"00", "0", 1},
        {"Layer", "layer", -1},
        {"a", "B", -1},
        {"Z", "_", 1},          // Z folds to z, which is above _
        {"z", "\xC3\x89", -1},  // É is not folded and lies above z
        {"\xC3\x89", "\xC3\xA9", -1},
        {"a1", "ab", -1},       // a digit met by a letter compares by code
        {"1", "A", -1},
        {"x\xD9\xA3", "x3", 1},  // Arabic-Indic three is an ordinary character
        {"", "", 0},
        {"", "a", -1},
        {"x", "x0", -1},
        {"2", long_run.c_str(), -1},
        {"same", "same", 0},
        {"pit2stage10", "pit2stage9", 1},
        {"pit02stage9", "pit2stage10", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        auto order = natural_cmp(c.a, c.b);
        int sign = order < 0 ? -1 : order > 0 ? 1 : 0;
        EXPECT_EQ(sign, c.expected);
        // Swapping the operands must flip the sign, or a sort could not rely on the comparison.
        auto reverse = natural_cmp(c.b, c.a);
        EXPECT_EQ(reverse < 0 ? -1 : reverse > 0 ? 1 : 0, -c.expected);
    }
    EXPECT_TRUE(natural_cmp(std::string(30, '1'), "2") > 0);
}

TEST(NaturalOrder, SortingGivesOneOrderWhateverTheInputOrder) {
    std::vector<std::string> names = {"Bench 10", "bench 9", "Bench 9", "bench 010", "Bench", "bench", "B-1",
                                      "b_1",      "Pit 2",  "pit 02",  "Pit 10",    "",      "x0",  "x"};
    std::vector<std::string> expected = names;
    // The names all differ and must not tie: a stable sort would leave tied names in their
    // shuffled order, and a round could then differ from this list.
    std::stable_sort(expected.begin(), expected.end(), NaturalLess{});
    std::mt19937 rng(7);
    for (int i = 0; i < 20; ++i) {
        std::shuffle(names.begin(), names.end(), rng);
        std::stable_sort(names.begin(), names.end(), NaturalLess{});
        ASSERT_EQ(names, expected);
    }
    EXPECT_EQ(expected.front(), "");
}

TEST(NaturalOrder, DigitRunStopsAtTheFirstNonDigit) {
    std::size_t position = 1;
    // The scan moves position past the last digit, here from 1 to 5, and keeps the leading zero in
    // the run.
    EXPECT_EQ(natural_cmp_digit_run("a0123b", position), "0123");
    EXPECT_EQ(position, 5u);
    position = 0;
    EXPECT_EQ(natural_cmp_digit_run("42", position), "42");
    EXPECT_EQ(position, 2u);
}

}  // namespace
}  // namespace vantric::model
