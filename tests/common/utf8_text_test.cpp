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

// The names of new datasets and layers are trimmed of Unicode white space; most name fields repair
// ill-formed bytes first, the block-model dialogs keep them.
TEST(Utf8Text, TrimmedKeepsOrRepairsIllFormedBytes) {
    struct Case {
        std::string text, kept, repaired;
    } cases[] = {
        {"  Pit 3\t\n", "Pit 3", "Pit 3"},
        {"\xC2\xA0" "Bench\xE3\x80\x80", "Bench", "Bench"},
        {" \xFF ", "\xFF", "\xEF\xBF\xBD"},
        {" a\xC3 ", "a\xC3", "a\xEF\xBF\xBD"},
        {"\xE2\xE2\x80\x80", "\xE2", "\xEF\xBF\xBD"},  // a broken lead before an en quad
        {"\xC2\x85", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimmed(c.text, IllFormedUtf8::keep), c.kept) << hex(c.text);
        EXPECT_EQ(trimmed(c.text, IllFormedUtf8::repair), c.repaired) << hex(c.text);
    }
}

// The one decoder: the strict reading and the lenient one that steps over a refused byte with U+FFFD.
TEST(Utf8Text, DecodesShortestFormScalarsAndRefusesEverythingElse) {
    struct Case {
        std::string text;
        char32_t value;      // 0 with length 0: refused
        std::size_t length;
    } cases[] = {
        {"A", U'A', 1},
        {std::string(1, '\0'), 0, 1},                  // NUL is a scalar like any other
        {"\x7F", 0x7F, 1},
        {"\xC2\x80", 0x80, 2},                         // the smallest two-byte scalar
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE0\xA0\x80", 0x800, 3},
        {"\xED\x9F\xBF", 0xD7FF, 3},                   // just below the surrogates
        {"\xEE\x80\x80", 0xE000, 3},                   // just above them
        {"\xEF\xBF\xBD", 0xFFFD, 3},
        {"\xF0\x90\x80\x80", 0x10000, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},             // the largest scalar
        {"\xC0\x80", 0, 0},                            // overlong NUL
        {"\xC1\xBF", 0, 0},                            // overlong
        {"\xE0\x9F\xBF", 0, 0},                        // overlong three-byte form
        {"\xF0\x8F\xBF\xBF", 0, 0},                    // overlong four-byte form
        {"\xED\xA0\x80", 0, 0},                        // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},                    // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", 0, 0},                // five-byte lead
        {"\xFF", 0, 0},
        {"\x80", 0, 0},                                 // a lone continuation byte
        {"\xE2\x82", 0, 0},                             // truncated
        {"\xE2\x28\xA1", 0, 0},                         // a continuation missing
        {"", 0, 0},                                     // nothing at the position
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.text));
        const auto decoded = decode_utf8(c.text, 0);
        ASSERT_EQ(decoded.has_value(), c.length > 0);
        if (decoded) {
            EXPECT_EQ(decoded->value, c.value);
            EXPECT_EQ(decoded->length, c.length);
        }
        std::size_t position = 0;
        const char32_t lenient = next_utf8_code_point(c.text, position);
        EXPECT_EQ(lenient, c.length > 0 ? c.value : replacement_character);
        EXPECT_EQ(position, c.length > 0 ? c.length : 1);
    }
    // Decoding from a position inside the text, and past a refused byte.
    const std::string text = "a\xFF\xE2\x82\xAC";
    EXPECT_EQ(utf8_to_u32(text), (std::u32string{U'a', replacement_character, U'\u20AC'}));
    EXPECT_EQ(decode_utf8(text, 2)->value, U'\u20AC');
    EXPECT_FALSE(decode_utf8(text, 3));
    EXPECT_FALSE(decode_utf8(text, text.size()));
}

}  // namespace
}  // namespace vantric
