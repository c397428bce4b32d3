#include <gtest/gtest.h>

#include "formats/dxf/dxf_text.h"

namespace vantric::formats::dxf {
namespace {

struct Case {
    const char* input;
    const char* expected;
};

TEST(DxfText, DecodesPercentCodes) {
    const Case cases[] = {
        {"%%c50", "Ø50"},          {"45%%d", "45°"},   {"%%p0.5", "±0.5"}, {"100%%%", "100%"},
        {"%%uTitle%%u", "Title"},  {"%%O%%o", ""},     {"%%123", "%%123"}, {"50%", "50%"},
        {"%%", "%%"},              {"a%%", "a%%"},     {"%x%%D", "%x°"},   {"%%C%%P", "Ø±"},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_text_percent_codes(c.input), c.expected) << c.input;
}

TEST(DxfText, CleansMtextFormatting) {
    const Case cases[] = {
        {"{\\fArial|b1|i0|c0|p34;Hello}\\PWorld", "Hello\nWorld"},
        {"\\H2.5x;Line 1\\P  Line 2  ", "Line 1\nLine 2"},
        {"\\S1#2;", "1/2"},
        {"\\S 1 ^ 2;", "1/2"},
        {"\\S1/2;", "1/2"},
        {"\\S3;", "3"},
        {"\\U+00B0C", "°C"},
        {"\\U+ZZZZrest", "rest"},
        {"\\Uabc", "Uabc"},
        {"a\\\\b", "a\\b"},
        {"\\{x\\}", "{x}"},
        {"50\\%", "50%"},
        {"\\Lunderlined\\l", "underlined"},
        {"\\C1;{\\H2;}", ""},
        {"A\\P\\PB", "A\n\nB"},
        {"\\H2.5 swallowed to the end", ""},
        {"\\pxqc;Centred\\~text\\X2", "Centred text\n2"},
        {"\\c255;\\T1.5;\\W0.8;\\Q15;\\A1;red", "red"},
        {"45%%d\\Ptrail\\", "45°\ntrail"},
        {"\\Nnext column\r", "Nnext column"},
    };
    for (const Case& c : cases) EXPECT_EQ(clean_mtext_content(c.input), c.expected) << c.input;
}

TEST(DxfText, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trim_unicode("\u3000 Road\u00A0\t"), "Road");
    EXPECT_EQ(trim_unicode(" \u2003 "), "");
}

}  // namespace
}  // namespace vantric::formats::dxf
