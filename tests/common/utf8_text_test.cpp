#include "common/utf8_text.h"

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantric {
namespace {

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out.empty() ? "-" : out;
}

// Sequences around every boundary of well-formed UTF-8, then random bytes drawn mostly from the lead and
// continuation ranges so that truncated and overlong forms are common.
std::vector<std::string> samples() {
    std::vector<std::string> out = {
        "",
        "plain ascii",
        "caf\xC3\xA9",
        "\xC3",                  // truncated two-byte form
        "\xE2\x82",              // truncated three-byte form: one replacement
        "\xE2\x82" "A",
        "\xF0\x9F\x98",          // truncated four-byte form
        "\xF0\x9F\x98\x80",      // well formed
        "\xC0\xAF",              // overlong: two replacements
        "\xE0\x80\xAF",          // overlong three-byte form
        "\xED\xA0\x80",          // surrogate
        "\xF4\x90\x80\x80",      // above U+10FFFF
        "\xF5\x80",
        "\x80\xBF",
        "\xFF\xFE",
        "\xEF\xBB\xBF" "x",      // byte-order mark is a character like any other
        "a\xE2\x82\xACz\xE2\x82",
    };
    std::mt19937 rng(11);
    const unsigned char pool[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xE1,
                                  0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    for (int n = 0; n < 3000; ++n) {
        std::string s;
        const int length = 1 + static_cast<int>(rng() % 7);
        for (int i = 0; i < length; ++i) s.push_back(static_cast<char>(pool[rng() % sizeof pool]));
        out.push_back(s);
    }
    // Long ASCII runs around the samples, which the validity check reads eight bytes at a time.
    for (int n = 0; n < 600; ++n) {
        std::string s(rng() % 24, 'a');
        const int length = static_cast<int>(rng() % 4);
        for (int i = 0; i < length; ++i) s.push_back(static_cast<char>(pool[rng() % sizeof pool]));
        s.append(rng() % 20, 'z');
        out.push_back(s);
    }
    return out;
}

// Python's strict decoding and its "replace" error handler follow the Unicode recommendation for ill-formed
// input; our validity check and lossy repair must agree with both on every sample.
TEST(Utf8Text, ValidityAndRepairAgreeWithPython) {
    if (!testing::have_program(testing::kDebianPython)) GTEST_SKIP() << "python3 not installed; skipping";
    const auto inputs = samples();
    std::string lines;
    for (const auto& s : inputs) lines += hex(s) + "\n";

    auto out = testing::run_python_script_with_input("import sys\n"
                                                     "for line in sys.stdin:\n"
                                                     "    h = line.strip()\n"
                                                     "    b = b'' if h == '-' else bytes.fromhex(h)\n"
                                                     "    try:\n"
                                                     "        b.decode('utf-8'); valid = 1\n"
                                                     "    except UnicodeDecodeError:\n"
                                                     "        valid = 0\n"
                                                     "    r = b.decode('utf-8', errors='replace').encode('utf-8').hex() or '-'\n"
                                                     "    print(valid, r)\n",
                                                     lines, testing::PythonErrors::Left);
    ASSERT_EQ(out.status, 0) << out.out;

    std::istringstream answers(out.out);
    std::size_t checked = 0;
    for (const auto& s : inputs) {
        int valid = 0;
        std::string repaired;
        ASSERT_TRUE(answers >> valid >> repaired) << "python gave no answer for " << hex(s);
        EXPECT_EQ(is_valid_utf8(s), valid == 1) << hex(s);
        const std::string ours = to_valid_utf8(s);
        EXPECT_EQ(hex(ours), repaired) << hex(s);
        EXPECT_TRUE(is_valid_utf8(ours)) << hex(s);
        ++checked;
    }
    EXPECT_EQ(checked, inputs.size());
}

TEST(Utf8Text, TrimsUnicodeWhiteSpaceOnly) {
    struct Case {
        std::string text, trimmed;
    } cases[] = {
        {"  Pit 3\t\n", "Pit 3"},
        {"\xE3\x80\x80" "Bench\xC2\xA0", "Bench"},  // ideographic space, no-break space
        {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},    // zero-width space is not white space
        {" \xC2\x85 ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.text), c.trimmed) << hex(c.text);
}

}  // namespace
}  // namespace vantric
