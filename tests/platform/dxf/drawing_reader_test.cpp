// Reader behaviour that ezdxf-written files do not show: encodings and escapes, line ends, lenient numbers,
// record grouping, block lookup and DXB.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "platform/dxf/dxf.h"

namespace vantric::platform::dxf {
namespace {

using Pairs = std::vector<std::pair<int, std::string>>;

// Writes each pair as two lines, the group code and then the value. The line end is a parameter so
// that one list of pairs can be written in every convention.
std::string text_dxf(const Pairs& pairs, std::string_view line_end = "\n") {
    std::string out;
    for (const auto& [code, value] : pairs) {
        out += std::to_string(code);
        out += line_end;
        out += value;
        out += line_end;
    }
    return out;
}

// A drawing with an optional header and one entity section.
std::string drawing_with(const Pairs& header, const Pairs& entities) {
    // An empty header leaves out the whole HEADER section, so the reader sees neither a version
    // nor a code page and has to fall back on its defaults.
    Pairs all;
    if (!header.empty()) {
        all.insert(all.end(), {{0, "SECTION"}, {2, "HEADER"}});
        all.insert(all.end(), header.begin(), header.end());
        all.push_back({0, "ENDSEC"});
    }
    all.insert(all.end(), {{0, "SECTION"}, {2, "ENTITIES"}});
    all.insert(all.end(), entities.begin(), entities.end());
    all.insert(all.end(), {{0, "ENDSEC"}, {0, "EOF"}});
    return text_dxf(all);
}

TEST(DxfReader, DecodesStringsByVersionCodePageAndEscapes) {
    struct Case {
        const char* name;
        Pairs header;
        // The bytes as they stand in the file. Literals are split after some hex escapes because
        // the escape would otherwise swallow a following letter: "\xDF" "e" must not be read as
        // one number.
        std::string raw;
        // Always UTF-8. The surrogates D83D and DE00 join to U+1F600. In "\M+18369" the 1 selects
        // Shift-JIS and 8369 is the character there, U+30CA. "^J" is the control character 64
        // below the letter, so 74 gives 10, a newline, while a caret before a space stands for
        // itself.
        std::string expected;
    };
    const Case cases[] = {
        {"windows-1252 by default", {}, "Stra\xDF" "e \x80 \x93x\x94", "Straße € “x”"},
        {"named windows-1252", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}}, "\xB0", "°"},
        {"windows-1251 code page", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1251"}},
         "\xC4\xE0", "Да"},
        {"UTF-8 from AC1021 whatever the code page says",
         {{9, "$ACADVER"}, {1, "AC1021"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}}, "Höhe Ελλάδα", "Höhe Ελλάδα"},
        {"invalid UTF-8 replaced", {{9, "$ACADVER"}, {1, "AC1032"}}, "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"unicode escape, lower-case hex", {}, "10\\U+00b0 \\U+2205", "10° ∅"},
        {"surrogate pair", {}, "\\U+D83D\\U+DE00!", "😀!"},
        {"lone surrogate replaced", {}, "\\U+D83Dx", "\xEF\xBF\xBDx"},
        {"incomplete escape kept", {}, "\\U+12", "\\U+12"},
        {"escaped backslash starts no escape", {}, "a\\\\U+0041", "a\\\\U+0041"},
        {"double-byte escape (Shift-JIS)", {}, "\\M+18369", "\xE3\x83\x8A"},
        {"caret notation", {}, "a^Jb^Ic^ d", "a\nb\tc^d"},
        {"other carets kept", {}, "x^a^", "x^a^"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto drawing = read_drawing(drawing_with(c.header, {{0, "TEXT"}, {8, "0"}, {1, c.raw}}));
        ASSERT_TRUE(drawing) << drawing.error().chain();
        ASSERT_EQ(drawing->entities.size(), 1u);
        EXPECT_EQ(drawing->entities[0].text(1), c.expected);
    }
}

TEST(DxfReader, DefaultCodePageIsAnOption) {
    ReadOptions options;
    options.default_code_page = "ANSI_1251";
    // The byte C4 is a Cyrillic letter in windows-1251 but "Ä" in windows-1252, so the result
    // shows which default was used.
    auto drawing = read_drawing(drawing_with({}, {{0, "TEXT"}, {1, "\xC4"}}), options);
    ASSERT_TRUE(drawing);
    EXPECT_EQ(drawing->entities[0].text(1), "Д");
}

TEST(DxfReader, AcceptsEveryLineEndAByteOrderMarkAndPaddedValues) {
    Pairs pairs = {{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {8, "Pit"}, {10, "  1.5  "}, {20, "-0"},
                   {30, ".5"},   {11, "1e+20"},   {62, "     1"}, {999, "a comment"}, {90, "1.95059E+06"},
                   {0, "ENDSEC"},  {0, "EOF"}};
    // Every variant must read as the same entity. The byte order mark stands directly before the
    // first group code, so it has to be removed before that code is parsed as a number.
    const std::pair<const char*, std::string> variants[] = {
        {"LF", text_dxf(pairs, "\n")},
        {"CR LF", text_dxf(pairs, "\r\n")},
        {"CR", text_dxf(pairs, "\r")},
        {"BOM", "\xEF\xBB\xBF" + text_dxf(pairs, "\r\n")},
        {"codes padded", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nPit\n 10\n1.5\n 20\n0\n 30\n0.5\n 11\n1e20\n"
                         " 62\n1\n 90\n1950590\n  0\nENDSEC\n  0\nEOF\n"},
    };
    for (const auto& [name, text] : variants) {
        SCOPED_TRACE(name);
        auto drawing = read_drawing(text);
        ASSERT_TRUE(drawing) << drawing.error().chain();
        ASSERT_EQ(drawing->entities.size(), 1u);
        const Entity& line = drawing->entities[0];
        EXPECT_EQ(line.kind, "LINE");
        EXPECT_EQ(line.text(8), "Pit");
        // The text "-0" gives a negative zero, which compares equal to 0.0.
        EXPECT_EQ(line.point(10), (Vec3{1.5, 0.0, 0.5}));
        EXPECT_EQ(line.real(11), 1e20);
        EXPECT_EQ(line.integer(62), 1);
        EXPECT_EQ(line.integer(90), 1950590);
        // Code 999 holds a comment, which the reader drops instead of attaching it to the entity.
        EXPECT_FALSE(line.has(999));
    }
}

TEST(DxfReader, IntegersAreRoundedAndClampedToTheirCodeWidth) {
    // Codes 62 and 70 are 16 bits wide, so 99999 stops at 32767 and -1e9 at -32768. Code 90 has 32
    // bits and only rounds 2.6 to 3, and 160 has 64 bits and keeps the large number whole.
    auto drawing = read_drawing(drawing_with({}, {{0, "X"}, {62, "99999"}, {70, "-1e9"}, {90, "2.6"}, {160, "12345678901234"}}));
    ASSERT_TRUE(drawing) << drawing.error().chain();
    const Entity& e = drawing->entities[0];
    EXPECT_EQ(e.integer(62), 32767);
    EXPECT_EQ(e.integer(70), -32768);
    EXPECT_EQ(e.integer(90), 3);
    EXPECT_EQ(e.integer(160), 12345678901234);
}

TEST(DxfReader, GroupsRecordsKeepsRepeatsAndLaterBlocksWin) {
    std::string text = text_dxf({
        {0, "SECTION"}, {2, "TABLES"},
        {0, "TABLE"}, {2, "LAYER"}, {70, "2"},
        {0, "LAYER"}, {2, "Pit"}, {62, "-3"}, {70, "1"}, {6, "CONTINUOUS"},
        {0, "LAYER"}, {2, "Tc"}, {62, "5"}, {420, "1122867"},
        {0, "ENDTAB"}, {0, "ENDSEC"},
        {0, "SECTION"}, {2, "UNKNOWN_SECTION"}, {0, "THING"}, {1, "x"}, {0, "ENDSEC"},
        {0, "SECTION"}, {2, "BLOCKS"},
        {0, "BLOCK"}, {2, "B"}, {10, "1"}, {20, "2"}, {30, "3"}, {0, "POINT"}, {0, "ENDBLK"},
        {0, "BLOCK"}, {2, "B"}, {0, "LINE"}, {0, "LINE"}, {0, "ENDBLK"},
        {0, "ENDSEC"},
        {0, "SECTION"}, {2, "ENTITIES"},
        {0, "POLYLINE"}, {66, "1"}, {70, "8"},
        {0, "VERTEX"}, {10, "1"}, {0, "VERTEX"}, {10, "2"}, {0, "SEQEND"},
        {0, "INSERT"}, {2, "B"}, {0, "ATTRIB"}, {1, "value"}, {0, "SEQEND"},
        {0, "LWPOLYLINE"}, {10, "1"}, {20, "2"}, {10, "3"}, {20, "4"},
        {0, "MTEXT"}, {1, "end"}, {101, "Embedded Object"}, {10, "99"},
        {0, "FUTURE_ENTITY"}, {1234, "?"},
        {0, "ENDSEC"}, {0, "EOF"},
    });
    auto drawing = read_drawing(text);
    ASSERT_TRUE(drawing) << drawing.error().chain();

    ASSERT_EQ(drawing->layers.size(), 2u);
    EXPECT_EQ(drawing->layers[0].name, "Pit");
    // A negative colour means that the layer is off: -3 is stored as colour 3 with "on" false. Bit
    // 1 of code 70 is the separate frozen flag.
    EXPECT_EQ(drawing->layers[0].color, 3);
    EXPECT_FALSE(drawing->layers[0].on);
    EXPECT_TRUE(drawing->layers[0].frozen);
    EXPECT_TRUE(drawing->layers[1].on);
    EXPECT_TRUE(drawing->layers[1].has_true_color);
    // The decimal 1122867 in code 420 is 0x112233, one byte each for red, green and blue.
    EXPECT_EQ(drawing->layers[1].true_color, 0x112233u);

    // Both definitions of "B" stay in the list, but the lookup returns the later one, with two
    // lines instead of one point. Names are compared with their case, so "b" finds nothing.
    ASSERT_EQ(drawing->blocks.size(), 2u);
    EXPECT_EQ(drawing->blocks[0].base_point, (Vec3{1, 2, 3}));
    ASSERT_NE(drawing->find_block("B"), nullptr);
    EXPECT_EQ(drawing->find_block("B")->entities.size(), 2u);
    EXPECT_EQ(drawing->find_block("b"), nullptr);

    const auto& e = drawing->entities;
    // Vertices and attributes go into the children of the entity before them, and SEQEND only
    // closes that group, so neither counts here. The record in the unknown section is not taken
    // for an entity.
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].kind, "POLYLINE");
    ASSERT_EQ(e[0].children.size(), 2u);
    EXPECT_EQ(e[0].children[1].real(10), 2.0);
    EXPECT_EQ(e[1].kind, "INSERT");
    ASSERT_EQ(e[1].children.size(), 1u);
    EXPECT_EQ(e[1].children[0].kind, "ATTRIB");
    EXPECT_EQ(e[2].tags.size(), 4u);  // repeated 10/20 kept in order
    EXPECT_EQ(e[3].text(1), "end");
    // Code 101 starts an embedded object, and everything after it, the marker included, goes into
    // a list of its own. Otherwise the 99 would pass for the text's own insertion point.
    EXPECT_FALSE(e[3].has(10));
    ASSERT_EQ(e[3].embedded.size(), 2u);
    // Unknown entity types and group codes are kept, with the value as text, so that nothing in
    // the file is lost silently.
    EXPECT_EQ(e[4].kind, "FUTURE_ENTITY");
    EXPECT_EQ(e[4].text(1234), "?");
}

TEST(DxfReader, ReadsHeaderVariablesAndVersion) {
    auto drawing = read_drawing(drawing_with({{9, "$ACADVER"}, {1, "AC1018"}, {9, "$INSBASE"}, {10, "1"},
                                              {20, "2"}, {30, "3"}, {9, "$PROJECTNAME"}, {1, "Gr\xFCn"}},
                                             {}));
    ASSERT_TRUE(drawing) << drawing.error().chain();
    EXPECT_EQ(drawing->version, "AC1018");
    const HeaderVariable* base = drawing->find_header("$INSBASE");
    ASSERT_NE(base, nullptr);
    // Code 9 names a variable, and the pairs up to the next 9 belong to it, so a point has three
    // tags.
    ASSERT_EQ(base->tags.size(), 3u);
    EXPECT_EQ(base->tags[2].real, 3.0);
    // AC1018 is older than AC1021, so the byte FC is decoded by the default code page and not as
    // UTF-8.
    EXPECT_EQ(drawing->find_header("$PROJECTNAME")->tags[0].text, "Grün");
    // Without $ACADVER the drawing counts as AC1009.
    EXPECT_EQ(read_drawing(drawing_with({}, {}))->version, "AC1009");
}

// Little-endian helpers for hand-made binary files.
void put16(std::string& s, int v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& s, std::int32_t v) {
    // Lowest byte first: 65536 becomes 00 00 01 00.
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_double(std::string& s, double v) {
    // Copies the bytes in the host's own order, so the helper relies on a little-endian machine.
    char bytes[8];
    std::memcpy(bytes, &v, 8);
    s.append(bytes, 8);
}

TEST(DxfReader, ReadsBinaryXdataCodesInBothCodeWidths) {
    for (bool one_byte : {true, false}) {
        SCOPED_TRACE(one_byte ? "1-byte codes" : "2-byte codes");
        // The length is given because the signature ends in a zero byte, at which a plain C string
        // would stop. The signature is the same for both widths, so the reader has to tell them
        // apart by the bytes that follow.
        std::string s("AutoCAD Binary DXF\r\n\x1a\0", 22);
        // In the narrow form a code below 255 takes one byte, and a larger one is the byte FF
        // followed by 16 bits. So 1071 is written as FF 2F 04 there and as 2F 04 in the wide form.
        auto code = [&](int c) {
            if (!one_byte) return put16(s, c);
            if (c < 255) return s.push_back(static_cast<char>(c));
            s.push_back('\xFF');
            put16(s, c);
        };
        auto str = [&](int c, std::string_view v) {
            code(c);
            s.append(v);
            s.push_back('\0');
        };
        str(0, "SECTION");
        str(2, "ENTITIES");
        str(0, "LINE");
        str(8, "L\xE4");
        // Binary values carry no type, so the code alone sets their size: 10 is a double, 62 and
        // 280 take two bytes, 290 one and 1071 four. A wrong size would shift every record after
        // it.
        code(10), put_double(s, 1.25);
        code(62), put16(s, 3);
        code(290), s.push_back('\1');
        code(280), put16(s, 7);
        // A chunk begins with its length, here 2, and is read back as the hex text "ABCD".
        code(310), s.push_back('\2'), s.append("\xAB\xCD");
        code(1071), put32(s, 999999);
        str(0, "ENDSEC");
        str(0, "EOF");
        auto drawing = read_drawing(s);
        ASSERT_TRUE(drawing) << drawing.error().chain();
        EXPECT_EQ(drawing->format, Format::Binary);
        ASSERT_EQ(drawing->entities.size(), 1u);
        const Entity& line = drawing->entities[0];
        EXPECT_EQ(line.text(8), "Lä");
        EXPECT_EQ(line.real(10), 1.25);
        EXPECT_EQ(line.integer(62), 3);
        EXPECT_EQ(line.integer(290), 1);
        EXPECT_EQ(line.integer(280), 7);
        EXPECT_EQ(line.text(310), "ABCD");
        EXPECT_EQ(line.integer(1071), 999999);
    }
}

TEST(DxfReader, ReadsDxbInIntegerAndFloatMode) {
    // The format's own tiny example first: colour 1 (item 136), a 3-D line from (1,2,3) to (4,5,6).
    std::string s("AutoCAD DXB 1.0\r\n\x1a\0", 19);
    s += std::string("\x88\x01\x00", 3);
    // Item 1 followed by six 16-bit coordinates, 13 bytes in all. It comes before the scale factor
    // and so is read unscaled, in the colour set just before.
    s += std::string("\x01\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00", 13);
    s += std::string("\x81Pit\0", 5);                       // layer
    s += "\x80", put_double(s, 0.5);                        // scale factor
    s += std::string("\x13\x01\x00", 3);                   // closed polyline
    // Stored as (2, 4) and multiplied by 0.5. The next vertex, (6, 8), becomes (3, 4) in the same
    // way.
    s += std::string("\x14\x02\x00\x04\x00", 5);           // vertex (1, 2) after scaling
    // The bulge is a fixed-point number with 16 fractional bits, so 65536 / 65536 = 1.0. It
    // belongs to the vertex before it, and the scale factor does not apply to it.
    s += "\x85", put32(s, 65536);                           // bulge 1.0 on that vertex
    s += std::string("\x14\x06\x00\x08\x00", 5);           // vertex (3, 4)
    s += std::string("\x11", 1);                            // seqend
    s += std::string("\x87\x01\x00", 3);                   // float mode
    // An arc with centre (1, 2), radius 3 and angles from 10 to 90 degrees. In float mode the
    // values are doubles and are not scaled: the radius stays 3.
    s += "\x08", put_double(s, 1), put_double(s, 2), put_double(s, 3), put_double(s, 10), put_double(s, 90);
    // Holds only the new end point. The line starts where the last line ended, at (4, 5, 6),
    // although a polyline and an arc came between, and it keeps that height of 6.
    s += std::string("\x82", 1), put_double(s, 7), put_double(s, 8);  // line extension to (7, 8)
    s.push_back('\0');
    auto drawing = read_drawing(s);
    ASSERT_TRUE(drawing) << drawing.error().chain();
    EXPECT_EQ(drawing->format, Format::Dxb);
    const auto& e = drawing->entities;
    // Two lines, the polyline and the arc. The vertices are children of the polyline, and the
    // colour, layer, scale and mode items only change the state for what follows.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].kind, "LINE");
    EXPECT_EQ(e[0].integer(62), 1);
    EXPECT_EQ(e[0].point(10), (Vec3{1, 2, 3}));
    EXPECT_EQ(e[0].point(11), (Vec3{4, 5, 6}));
    EXPECT_EQ(e[1].kind, "POLYLINE");
    EXPECT_EQ(e[1].text(8), "Pit");
    EXPECT_EQ(e[1].integer(70), 1);
    ASSERT_EQ(e[1].children.size(), 2u);
    EXPECT_EQ(e[1].children[0].point(10), (Vec3{1, 2, 0}));
    EXPECT_EQ(e[1].children[0].real(42), 1.0);
    EXPECT_EQ(e[1].children[1].point(10), (Vec3{3, 4, 0}));
    EXPECT_EQ(e[2].kind, "ARC");
    EXPECT_EQ(e[2].real(40), 3.0);
    EXPECT_EQ(e[2].real(51), 90.0);
    EXPECT_EQ(e[3].kind, "LINE");
    EXPECT_EQ(e[3].point(10), (Vec3{4, 5, 6}));
    EXPECT_EQ(e[3].point(11), (Vec3{7, 8, 6}));
}

TEST(DxfReader, DxbRealsAskedForAsIntegersAreRoundedAndClampedAsInTextDxf) {
    // A damaged or hostile DXB can hold any double; its integer view must not depend on an undefined
    // conversion (a huge value used to come out as the most negative integer).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::string s("AutoCAD DXB 1.0\r\n\x1a\0", 19);
    s += std::string("\x87\x01\x00", 3);  // float mode
    // One line in float mode; its six doubles become codes 10, 20, 30 for the start and 11, 21, 31
    // for the end. The last value lies just above the largest 64-bit integer, about 9.22e18.
    s += "\x01", put_double(s, 1e300), put_double(s, -1e300), put_double(s, nan), put_double(s, 2.5),
        put_double(s, -2.5), put_double(s, 9.3e18);
    s.push_back('\0');
    auto drawing = read_drawing(s);
    ASSERT_TRUE(drawing) << drawing.error().chain();
    ASSERT_EQ(drawing->entities.size(), 1u);
    const auto& line = drawing->entities[0];
    // Only the integer view is limited; the real value stays as it was read.
    EXPECT_EQ(line.real(10), 1e300);
    EXPECT_EQ(line.integer(10), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(line.integer(20), std::numeric_limits<std::int64_t>::min());
    // NaN has no nearest integer and gives 0.
    EXPECT_EQ(line.integer(30), 0);
    // Halves are rounded away from zero, so 2.5 gives 3 and -2.5 gives -3; rounding to even would
    // give 2 and -2.
    EXPECT_EQ(line.integer(11), 3);
    EXPECT_EQ(line.integer(21), -3);
    EXPECT_EQ(line.integer(31), std::numeric_limits<std::int64_t>::max());

    // The same values in a text DXF give the same integers.
    const std::string text =
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1e300\n20\n-1e300\n30\n0\n11\n2.5\n21\n-2.5\n31\n9.3e18\n"
        "0\nENDSEC\n0\nEOF\n";
    auto from_text = read_drawing(text);
    ASSERT_TRUE(from_text) << from_text.error().chain();
    ASSERT_EQ(from_text->entities.size(), 1u);
    // Code 30 is left out because the text drawing holds 0 there and not a NaN.
    for (int code : {10, 20, 11, 21, 31})
        EXPECT_EQ(from_text->entities[0].integer(code), line.integer(code)) << "code " << code;
}

}  // namespace
}  // namespace vantric::platform::dxf
