/*
 * Compares SipHasher13 with fixed digests, with itself when the input is split differently, and
 * with Python's hash of the same bytes. A helper that hashes a buffer in one write is the
 * reference throughout. The Python script rebuilds the generated input by its own copy of the byte
 * formula, so the two must stay equal.
 */
#include "model/siphash.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantric::model {
namespace {

std::uint64_t digest(std::string_view bytes) {
    SipHasher13 h;
    h.write(bytes.data(), bytes.size());
    return h.finish();
}

std::string counting_bytes(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i * 37 + 11));
    return s;
}

TEST(SipHash13, MatchesKnownVectorsWithZeroKeys) {
    std::string fifteen;
    for (int i = 0; i < 15; ++i) fifteen.push_back(static_cast<char>(i));
    EXPECT_EQ(digest(""), 0xD1FBA762150C532Cull);
    EXPECT_EQ(digest("a"), 0x407448D2B89B1813ull);
    EXPECT_EQ(digest("abcdefgh"), 0x3F7B849C0B8E35EAull);
    EXPECT_EQ(digest(fifteen), 0xF30EB725BB91C9EAull);
}

TEST(SipHash13, SplittingTheWritesDoesNotChangeTheDigest) {
    const std::string bytes = counting_bytes(61);
    const std::uint64_t whole = digest(bytes);
    // Empty writes are covered too: the middle one when second equals first, the last one when
    // first = 6 and second reaches 61.
    for (std::size_t first = 0; first <= bytes.size(); first += 3) {
        for (std::size_t second = first; second <= bytes.size(); second += 5) {
            SipHasher13 h;
            h.write(bytes.data(), first);
            h.write(bytes.data() + first, second - first);
            h.write(bytes.data() + second, bytes.size() - second);
            ASSERT_EQ(h.finish(), whole) << first << " " << second;
        }
    }
    // The typed writers are the little-endian bytes, at any alignment.
    for (std::size_t lead = 0; lead < 8; ++lead) {
        SipHasher13 typed;
        // Leads of 0 to 7 bytes start the typed values at every offset within an eight-byte word.
        std::string raw = counting_bytes(lead);
        typed.write(raw.data(), raw.size());
        typed.write_u64(0x0807060504030201ull);
        typed.write_u32(0x0C0B0A09u);
        typed.write_f64(-0.0);
        typed.write_text("ab");
        raw += std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12);
        // -0.0 has only its sign bit set, hence the final 0x80; the explicit length keeps the zero
        // bytes, the first of which would otherwise end the string.
        raw += std::string("\0\0\0\0\0\0\0\x80", 8);
        raw += "ab\xFF";
        EXPECT_EQ(typed.finish(), digest(raw)) << lead;
    }
}

// Python 3.11 hashes bytes with SipHash-1-3; with PYTHONHASHSEED=0 both keys are zero. Its hash is signed
// and never -1, which our digests of these inputs never hit.
TEST(SipHash13, AgreesWithPythonForEveryLengthUpTo64) {
    if (!testing::have_program(testing::kDebianPython)) GTEST_SKIP() << "python3 not installed; skipping";
    std::ostringstream script;
    // Lengths start at 1 because Python hashes empty bytes to 0 without SipHash. The modulo makes
    // a negative hash unsigned: -2 becomes 2^64 - 2.
    script << "import sys\n"
              "for n in range(1, 65):\n"
              "    b = bytes((i * 37 + 11) % 256 for i in range(n))\n"
              "    print(hash(b) % (1 << 64))\n";
    auto out = testing::run_python_script(script.str(),
                                          {.environment = "PYTHONHASHSEED=0", .errors = testing::PythonErrors::Left});
    ASSERT_EQ(out.status, 0);
    std::istringstream lines(out.out);
    std::uint64_t expected = 0;
    std::size_t n = 0;
    while (lines >> expected) {
        ++n;
        EXPECT_EQ(digest(counting_bytes(n)), expected) << "length " << n;
    }
    // Short or unreadable output just ends the loop, so the count proves that all lengths were
    // compared.
    EXPECT_EQ(n, 64u);
}

}  // namespace
}  // namespace vantric::model
