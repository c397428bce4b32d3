#include "common/text.h"

#include <string>

#include <gtest/gtest.h>

namespace vantric {
namespace {

// Extensions, format keys and names compare without ASCII case only: the bytes around the letters, other
// scripts' letters and every byte of UTF-8 stay as they are.
TEST(AsciiCase, FoldsTheAsciiLettersAlone) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const char expected = b >= 'A' && b <= 'Z' ? static_cast<char>(b + ('a' - 'A')) : c;
        ASSERT_EQ(ascii_lower(c), expected) << b;
    }
    struct Case {
        std::string text, lower;
    } lowered[] = {
        {"LAS", "las"},
        {"Pit Survey.LAZ", "pit survey.laz"},
        {"@[`{", "@[`{"},                        // the neighbours of the letter ranges
        {"\xC3\x84RZ", "\xC3\x84rz"},            // Ä stays
        {"\xE2\x84\xAA", "\xE2\x84\xAA"},        // the Kelvin sign stays
        {std::string("A\0B", 3), std::string("a\0b", 3)},
        {"", ""},
    };
    for (const Case& c : lowered) EXPECT_EQ(ascii_lower(c.text), c.lower) << c.text;

    struct Pair {
        const char* a;
        const char* b;
        bool equal;
    } pairs[] = {
        {"Measured Depth", "measured depth", true},
        {"TIFF", "tiff", true},
        {"tif", "tiff", false},
        {"\xC3\x84", "\xC3\xA4", false},  // Ä and ä differ: no case beyond ASCII
        {"K", "\xE2\x84\xAA", false},
        {"[", "{", false},
        {"", "", true},
    };
    for (const Pair& p : pairs) {
        EXPECT_EQ(equals_ignoring_ascii_case(p.a, p.b), p.equal) << p.a << " / " << p.b;
        EXPECT_EQ(equals_ignoring_ascii_case(p.b, p.a), p.equal) << p.b << " / " << p.a;
    }
}

}  // namespace
}  // namespace vantric
