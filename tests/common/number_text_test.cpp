#include "common/number_text.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantric {
namespace {

std::vector<double> sample_values() {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -2.5,
                                  0.1,
                                  1e-7,
                                  123456789.125,
                                  1e22,
                                  1e23,
                                  6371000.000001,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::epsilon()};
    std::mt19937_64 rng(5);
    for (int i = 0; i < 400; ++i) {
        double v = std::bit_cast<double>(rng());
        if (std::isfinite(v)) values.push_back(v);
    }
    std::uniform_real_distribution<double> coordinate(-1e7, 1e7);
    for (int i = 0; i < 400; ++i) values.push_back(coordinate(rng));
    return values;
}

// numpy's positional formatting with unique=True gives the shortest round-trip digits without an exponent,
// the form our writers promise. Below 2^53 the texts must match. Above it numpy pads its digits with zeros
// where we write the value's exact integer digits, a text of the same or a smaller length that reads back
// just as well. Each side must read the other's text back exactly.
TEST(NumberText, PlainShortestAgreesWithNumpy) {
    if (!testing::python_imports("numpy")) GTEST_SKIP() << "python3-numpy is not installed; skipping";

    const auto values = sample_values();
    std::string input;
    for (double v : values) input += std::to_string(std::bit_cast<std::uint64_t>(v)) + "\n";
    auto out = testing::run_python_script_with_input("import struct, sys, numpy\n"
                                                     "for line in sys.stdin:\n"
                                                     "    v = struct.unpack('<d', struct.pack('<Q', int(line)))[0]\n"
                                                     "    print(numpy.format_float_positional(v, unique=True, trim='-'))\n",
                                                     input, testing::PythonErrors::Left);
    ASSERT_EQ(out.status, 0) << out.out;

    std::istringstream lines(out.out);
    for (double v : values) {
        std::string theirs;
        ASSERT_TRUE(lines >> theirs);
        const std::string ours = format_plain_shortest(v);
        if (std::abs(v) < 9007199254740992.0)
            EXPECT_EQ(ours, theirs) << std::bit_cast<std::uint64_t>(v);
        else
            EXPECT_LE(ours.size(), theirs.size()) << ours << " against " << theirs;
        auto ours_back = parse_decimal_number(ours);
        ASSERT_TRUE(ours_back.has_value()) << ours;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*ours_back), std::bit_cast<std::uint64_t>(v)) << ours;
        auto read_back = parse_decimal_number(theirs);
        ASSERT_TRUE(read_back.has_value()) << theirs;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*read_back), std::bit_cast<std::uint64_t>(v)) << theirs;
    }
}

TEST(NumberText, ParsesOnlyWholePlainDecimals) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        std::optional<double> value;  // nothing: refused
    } cases[] = {
        {"42", 42.0},
        {"-0.5", -0.5},
        {"+.25", 0.25},
        {"1.", 1.0},
        {"1e3", 1000.0},
        {"2.5E-2", 0.025},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0.0},
        {"Infinity", inf},
        {"-INF", -inf},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1,5", std::nullopt},
        {"0x10", std::nullopt},
        {"nan(1)", std::nullopt},
        {"1e", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto value = parse_decimal_number(c.text);
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value) {
            EXPECT_EQ(*value, *c.value);
        }
    }
    auto nan = parse_decimal_number("NaN");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
    EXPECT_EQ(format_plain_shortest(-inf), "-inf");
    EXPECT_EQ(format_plain_shortest(std::nan("")), "NaN");
}

// Texts of every length of digits and fraction, beside the C library's reading of them: short plain
// decimals take a quicker way than the rest, and both must give the correctly rounded value.
TEST(NumberText, ReadsDecimalsAsTheCLibraryDoes) {
    std::mt19937_64 rng(11);
    std::vector<std::string> texts = {"9007199254740992", "9007199254740993", "0.0000000000000000000001",
                                      "1.0000000000000000000001", "-0", "-0.0", "+17", "1234567890123456789",
                                      "12345678901234567890", "0.1", "0.2", "0.3", "2.5", "1.7976931348623157"};
    for (int i = 0; i < 20000; ++i) {
        std::string text = rng() % 4 == 0 ? "-" : "";
        const int whole = 1 + static_cast<int>(rng() % 17), fraction = static_cast<int>(rng() % 25);
        for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + rng() % 10);
        if (fraction > 0) text += '.';
        for (int d = 0; d < fraction; ++d) text += static_cast<char>('0' + rng() % 10);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        const auto value = parse_decimal_number(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)))
            << text;
    }
}

}  // namespace
}  // namespace vantric
