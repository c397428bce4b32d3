/*
 * Holds the decimal writer and readers to outside references as well as to tables. Numpy judges
 * the shortest plain form, a table fixes which spellings each set of DecimalForms takes or
 * refuses, and strtod judges the rounding of thousands of generated texts. Results are mostly
 * compared by bit pattern, because == would let a lost sign of zero pass. The random inputs come
 * from generators with fixed seeds, so a failure can be repeated.
 */
#include "common/number_text.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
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
    // Random bit patterns spread over all exponents, which a uniform range would not do; those
    // that form an infinity or NaN are dropped, so up to 400 are added. The uniform draw after
    // them adds values of ordinary coordinate size.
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
    // Values travel to Python as the integer of their bits, 1.0 as 4607182418800017408, so no
    // decimal conversion of ours can distort the input that numpy formats.
    for (double v : values) input += std::to_string(std::bit_cast<std::uint64_t>(v)) + "\n";
    // Prints one line per value in input order, which the reading loop below relies on. trim='-'
    // drops trailing zeros and a bare point, so 1.0 comes out as "1".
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
        // The limit is 2^53. Above it 1e23 shows the difference: the nearest double is exactly
        // 99999999999999991611392, 23 digits, while numpy pads the shortest digits to a 1 and 23
        // zeros, 24 digits.
        if (std::abs(v) < 9007199254740992.0)
            EXPECT_EQ(ours, theirs) << std::bit_cast<std::uint64_t>(v);
        else
            EXPECT_LE(ours.size(), theirs.size()) << ours << " against " << theirs;
        auto ours_back = parse_decimal_number(ours);
        ASSERT_TRUE(ours_back.has_value()) << ours;
        // Comparing bits makes the sign of -0.0 count in the round trip.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*ours_back), std::bit_cast<std::uint64_t>(v)) << ours;
        auto read_back = parse_decimal_number(theirs);
        ASSERT_TRUE(read_back.has_value()) << theirs;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*read_back), std::bit_cast<std::uint64_t>(v)) << theirs;
    }
}

// Each reading's forms: the exchange files' default, the interface's typed lengths (digits alone) and typed
// elevations (with a "-"), and the DXF reader's C-library forms; the last column reads straight into a float.
TEST(NumberText, ReadsWholeDecimalsInEachCallersForms) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::optional<double> no;  // refused
    using Signs = DecimalForms::Signs;
    // Digits with at most one point. A value beyond the range of double is refused here instead of
    // being rounded to zero or infinity.
    const DecimalForms typed{.signs = Signs::none, .exponent = false, .special_words = false, .out_of_range_rounds = false};
    DecimalForms typed_signed = typed;
    typed_signed.signs = Signs::minus;
    // Fields not named keep their defaults, so exponents, special words and out-of-range values
    // are still taken. A leading "+" is refused, and "nan(1)" is accepted on top.
    const DecimalForms c_library{.signs = Signs::minus, .nan_payload = true};
    // This is 1e-401, far below the smallest double above zero (about 4.9e-324), and huge is
    // 1e400, above the largest (about 1.8e308). Spelled without an exponent, they reach the range
    // rule even in the typed forms, which would refuse an "e" anyway.
    const std::string tiny = "0." + std::string(400, '0') + "1";  // beyond the range without an exponent
    const std::string huge = "1" + std::string(400, '0');
    struct Case {
        std::string text;
        // One expected result per reading of the same text, with no value where that reading must
        // refuse it.
        std::optional<double> number, typed, typed_signed, c_library;
        // The float's range is narrower, so a text can be ordinary as a double and still leave it:
        // 1e39 becomes infinity, -1e-46 becomes -0.0f, and 2e-45 rounds to the smallest float
        // above zero, about 1.4e-45.
        std::optional<float> single;
    } cases[] = {
        {"42", 42.0, 42.0, 42.0, 42.0, 42.0f},
        {"-0.5", -0.5, no, -0.5, -0.5, -0.5f},
        {"+.25", 0.25, no, no, no, 0.25f},
        {"1.", 1.0, 1.0, 1.0, 1.0, 1.0f},
        {".5", 0.5, 0.5, 0.5, 0.5, 0.5f},
        {"007", 7.0, 7.0, 7.0, 7.0, 7.0f},
        {"0.1", 0.1, 0.1, 0.1, 0.1, 0.1f},
        {"1e3", 1000.0, no, no, 1000.0, 1000.0f},
        {"2.5E-2", 0.025, no, no, 0.025, 0.025f},
        {"1e400", inf, no, no, inf, inf},
        {"-1e400", -inf, no, no, -inf, -inf},
        {"1e-400", 0.0, no, no, 0.0, 0.0f},
        {"1e99999999999999999999", inf, no, no, inf, inf},
        {"1e-99999999999999999999", 0.0, no, no, 0.0, 0.0f},
        {tiny, 0.0, no, no, 0.0, 0.0f},
        {"-" + tiny, -0.0, no, no, -0.0, -0.0f},
        {tiny + "e+5", 0.0, no, no, 0.0, 0.0f},
        {huge, inf, no, no, inf, inf},
        {"0.0001e-400", 0.0, no, no, 0.0, 0.0f},
        {"1e39", 1e39, no, no, 1e39, inf},
        {"-1e-46", -1e-46, no, no, -1e-46, -0.0f},
        {"2e-45", 2e-45, no, no, 2e-45, 1.4e-45f},
        {"Infinity", inf, no, no, inf, inf},
        {"-INF", -inf, no, no, -inf, -inf},
        {"NaN", nan, no, no, nan, std::numeric_limits<float>::quiet_NaN()},
        {"nan(1)", no, no, no, nan, no},
        {"NAN(x_2)", no, no, no, nan, no},
        {"nan(", no, no, no, no, no},
        {"nan(-)", no, no, no, no, no},
        {"infinit", no, no, no, no, no},
        {"", no, no, no, no, no},
        {"-", no, no, no, no, no},
        {".", no, no, no, no, no},
        {" 1", no, no, no, no, no},
        {"1 ", no, no, no, no, no},
        {"1,5", no, no, no, no, no},
        {"1.2.3", no, no, no, no, no},
        {"0x10", no, no, no, no, no},
        {"1e", no, no, no, no, no},
        {"--1", no, no, no, no, no},
        {"+-1", no, no, no, no, no},
        {"-+1", no, no, no, no, no},
        {"\xD9\xA1", no, no, no, no, no},      // an Arabic-Indic one
        {"\xEF\xBC\x91", no, no, no, no, no},  // a full-width one
    };
    // Plain == is not enough: NaN never equals itself, and -0.0 equals 0.0. Any NaN therefore
    // matches an expected NaN, and the signs are compared separately.
    const auto same = [](std::optional<double> got, std::optional<double> want) {
        if (got.has_value() != want.has_value()) return false;
        if (!got) return true;
        if (std::isnan(*want)) return std::isnan(*got);
        return *got == *want && std::signbit(*got) == std::signbit(*want);
    };
    for (const auto& c : cases) {
        // Cut to 40 characters because tiny and huge run to more than 400.
        SCOPED_TRACE(std::string_view(c.text).substr(0, 40));
        EXPECT_TRUE(same(parse_decimal_number(c.text), c.number));
        EXPECT_TRUE(same(parse_decimal_number(c.text, typed), c.typed));
        EXPECT_TRUE(same(parse_decimal_number(c.text, typed_signed), c.typed_signed));
        EXPECT_TRUE(same(parse_decimal_number(c.text, c_library), c.c_library));
        const auto single = parse_decimal_float(c.text);
        ASSERT_EQ(single.has_value(), c.single.has_value());
        if (single) {
            // Stricter than the check for doubles above: a NaN must have the very bits of the
            // float quiet_NaN.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(*single), std::bit_cast<std::uint32_t>(*c.single));
        }
    }
    EXPECT_EQ(format_plain_shortest(-inf), "-inf");
    EXPECT_EQ(format_plain_shortest(std::nan("")), "NaN");
}

// Texts of every length of digits and fraction, beside the C library's reading of them: short plain
// decimals take a quicker way than the rest, and both must give the correctly rounded value.
TEST(NumberText, ReadsDecimalsAsTheCLibraryDoes) {
    std::mt19937_64 rng(11);
    // Fixed texts for the edges. 9007199254740993 is 2^53 + 1, halfway between two doubles, and
    // must go to the even one, 9007199254740992. 12345678901234567890 no longer fits a signed
    // 64-bit integer but still fits an unsigned one.
    std::vector<std::string> texts = {"9007199254740992", "9007199254740993", "0.0000000000000000000001",
                                      "1.0000000000000000000001", "-0", "-0.0", "+17", "1234567890123456789",
                                      "12345678901234567890", "0.1", "0.2", "0.3", "2.5", "1.7976931348623157"};
    for (int i = 0; i < 20000; ++i) {
        std::string text = rng() % 4 == 0 ? "-" : "";
        // 1 to 17 whole digits and 0 to 24 after the point, so texts run from a single digit to
        // 41, well past the 17 that identify a double.
        const int whole = 1 + static_cast<int>(rng() % 17), fraction = static_cast<int>(rng() % 25);
        for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + rng() % 10);
        // Written only when digits follow, so no generated text ends in a bare point.
        if (fraction > 0) text += '.';
        for (int d = 0; d < fraction; ++d) text += static_cast<char>('0' + rng() % 10);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        const auto value = parse_decimal_number(text);
        ASSERT_TRUE(value.has_value()) << text;
        // strtod takes its decimal point from the current C locale, so this comparison needs a
        // locale that uses ".".
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)))
            << text;
    }
}

}  // namespace
}  // namespace vantric
