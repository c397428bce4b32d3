// Damaged and hostile files: each gives a clean error (or, where nothing is lost, a drawing), never a crash,
// an out-of-bounds read or an allocation sized by a count in the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/dxf/dxf.h"

namespace vantric::platform::dxf {
namespace {

// A small complete R2004 drawing from our writer, with a layer, a polyline and a text.
std::string sample_drawing() {
    // The cut test below expects exactly these two entities back from a prefix that holds the
    // whole ENTITIES section.
    OutputDrawing drawing;
    OutputLayer layer;
    layer.name = "Pit";
    layer.color = 3;
    drawing.layers.push_back(layer);
    LwPolylineEntity polyline;
    polyline.style.layer = "Pit";
    polyline.vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0.5}, {1, 1, 0, 0, 0}};
    drawing.entities.push_back(polyline);
    TextEntity label;
    label.style.layer = "Pit";
    label.height = 2;
    label.value = "Bench";
    drawing.entities.push_back(label);
    auto text = write_drawing_to_string(drawing);
    EXPECT_TRUE(text);
    return *text;
}

std::vector<std::size_t> find_all(const std::string& text, std::string_view needle) {
    std::vector<std::size_t> at;
    // Moves on by one character, not by the needle's length, so overlapping matches would be found
    // too. The offsets come out in rising order.
    for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) at.push_back(pos);
    return at;
}

TEST(DxfHostileInput, MalformedTextGivesCleanErrors) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* message_part;
    };
    // Leaves the section and the LINE open, so a case can append the one bad tag it is about.
    // Codes here are unpadded and lines end in a bare LF, so the messages also show that the
    // reader takes this looser form.
    const std::string head = "0\nSECTION\n2\nENTITIES\n0\nLINE\n";
    // The PNG case passes its length, 16, because it contains NUL bytes at which a plain literal
    // would end.
    const Case cases[] = {
        {"empty file", "", "no DXF data"},
        {"only blank lines", "\n\n  \r\n", "no DXF data"},
        {"not a DXF at all", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "invalid group code"},
        {"group code is not a number", head + "abc\n1\n", "invalid group code 'abc'"},
        {"group code without value", head + "10\n", "has no value"},
        {"text where a real belongs", head + "10\nabc\n", "group code 10 expects a number, found 'abc'"},
        {"decimal comma", head + "10\n1,5\n", "expects a number"},
        {"text where an integer belongs", head + "62\n12abc\n", "group code 62 expects an integer"},
        {"empty number", head + "40\n\n", "expects a number"},
        {"section without name", "0\nSECTION\n8\nX\n", "SECTION without a name"},
        {"section never closed", head + "8\n0\n", "not closed by ENDSEC"},
        {"section opened inside a section", head + "0\nSECTION\n2\nBLOCKS\n0\nENDSEC\n0\nEOF\n", "not closed by ENDSEC"},
        {"no entities and no EOF", "0\nSECTION\n2\nHEADER\n0\nENDSEC\n", "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto drawing = read_drawing(c.bytes);
        ASSERT_FALSE(drawing);
        EXPECT_NE(drawing.error().chain().find(c.message_part), std::string::npos) << drawing.error().chain();
    }
}

TEST(DxfHostileInput, CutAtEverySectionBoundaryFailsOrLosesNothing) {
    const std::string text = sample_drawing();
    const std::size_t entities_start = text.find("ENTITIES");
    ASSERT_NE(entities_start, std::string::npos);
    auto cuts = find_all(text, "  0\r\nENDSEC");
    auto starts = find_all(text, "  0\r\nSECTION");
    cuts.insert(cuts.end(), starts.begin(), starts.end());
    cuts.push_back(text.find("  0\r\nEOF"));
    // A drawing with n sections gives n ENDSEC cuts, n SECTION cuts and one at EOF. Twelve or more
    // therefore needs at least six sections (6 + 6 + 1 = 13), which guards against a search that
    // silently matches too little.
    ASSERT_GE(cuts.size(), 12u);
    for (std::size_t cut : cuts) {
        SCOPED_TRACE(text.substr(cut, 12) + " at " + std::to_string(cut));
        auto drawing = read_drawing(std::string_view(text).substr(0, cut));
        // The cut falls just before the marker. Before ENDSEC the section is still open and
        // reading must fail, even after ENTITIES; before SECTION or EOF the previous section is
        // complete.
        bool inside_section = text.compare(cut, 11, "  0\r\nENDSEC") == 0;
        if (inside_section || cut < entities_start) {
            ASSERT_FALSE(drawing);
            // The first SECTION starts at offset 0, so that cut leaves an empty prefix, which is
            // reported as having no data rather than as truncated.
            std::string_view expected = cut == 0 ? "no DXF data" : "truncated";
            EXPECT_NE(drawing.error().chain().find(expected), std::string::npos) << drawing.error().chain();
        } else {
            // Only sections after ENTITIES (and the EOF marker) are missing: the drawing itself is whole.
            ASSERT_TRUE(drawing) << drawing.error().chain();
            EXPECT_EQ(drawing->entities.size(), 2u);
        }
    }
    // And a cut inside every tag of the entity section: never a crash, always an error.
    const std::size_t entities_end = text.find("ENDSEC", entities_start);
    // Steps of 7 bytes drift against the line lengths, so the cuts land in codes, in values and
    // between the two bytes of a line end.
    for (std::size_t cut = entities_start; cut < entities_end; cut += 7) {
        auto drawing = read_drawing(std::string_view(text).substr(0, cut));
        EXPECT_FALSE(drawing) << "cut at " << cut;
    }
}

void put16(std::string& s, int v) {
    // Low byte first, as binary DXF stores integers: 90 becomes 5A 00.
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// A 2-byte-code binary drawing: one LWPOLYLINE whose vertex count claims about 2 GB of vertices.
std::string binary_with_absurd_count() {
    // The length is given because the sentinel ends in a NUL that the plain constructor would
    // drop: 18 letters and spaces plus CR, LF, 1A and 00 make 22.
    std::string s("AutoCAD Binary DXF\r\n\x1a\0", 22);
    // A string tag is the two-byte code, the characters and a closing NUL, with no length field.
    auto str = [&](int code, std::string_view v) {
        put16(s, code);
        s.append(v);
        s.push_back('\0');
    };
    auto real = [&](int code, double v) {
        put16(s, code);
        char b[8];
        // Copies the double in the host's byte order, which matches the file format on a
        // little-endian machine.
        std::memcpy(b, &v, 8);
        s.append(b, 8);
    };
    str(0, "SECTION");
    str(2, "ENTITIES");
    str(0, "LWPOLYLINE");
    str(8, "0");
    put16(s, 90);
    // The bytes FF FF FF 7F, low byte first, are 0x7FFFFFFF. The count is written by hand because
    // code 90 takes four bytes, which neither helper writes.
    for (int i = 0; i < 4; ++i) s.push_back(i == 3 ? '\x7F' : '\xFF');  // 2147483647 vertices
    real(10, 1.0);
    real(20, 2.0);
    real(10, 1e308);
    real(20, -1e308);
    str(0, "ENDSEC");
    str(0, "EOF");
    return s;
}

TEST(DxfHostileInput, AbsurdCountsAllocateNothingAndTruncatedBinaryFails) {
    const std::string binary = binary_with_absurd_count();
    auto whole = read_drawing(binary);
    ASSERT_TRUE(whole) << whole.error().chain();
    ASSERT_EQ(whole->entities.size(), 1u);
    EXPECT_EQ(whole->entities[0].integer(90), 2147483647);
    // The tags are 8, 90 and two pairs of 10 and 20. The code 0 tag that starts the entity is not
    // among them, and the claimed count adds nothing.
    EXPECT_EQ(whole->entities[0].tags.size(), 6u);

    // Every prefix that ends inside a tag or inside the section is refused; the one that only lacks the EOF
    // marker is whole.
    const std::size_t without_eof = binary.size() - 6;
    // Starts at 22, the length of the sentinel, so the first prefix is a recognised binary file
    // with no tags.
    for (std::size_t cut = 22; cut < without_eof; ++cut) {
        auto drawing = read_drawing(std::string_view(binary).substr(0, cut));
        ASSERT_FALSE(drawing) << "cut at " << cut;
    }
    EXPECT_TRUE(read_drawing(std::string_view(binary).substr(0, without_eof)));
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The explicit lengths keep embedded NULs and decide where the data stops. "String without
    // end" has 22 bytes of sentinel, 2 of code and 7 letters, 31 in all, which leaves out the
    // literal's own NUL. The DXB sentinel takes 19 bytes, so those two cases have 4 and 2 bytes
    // after it.
    const Case cases[] = {
        {"sentinel only", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22)},
        {"unknown code width", std::string("AutoCAD Binary DXF\r\n\x1a\0\x01\x02\x03", 25)},
        {"string without end", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0SECTION", 31)},
        {"DXB item cut off", std::string("AutoCAD DXB 1.0\r\n\x1a\0\x01\x01\x00\x02", 23)},
        {"DXB unknown item", std::string("AutoCAD DXB 1.0\r\n\x1a\0\x63\x00", 21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto drawing = read_drawing(c.bytes);
        ASSERT_FALSE(drawing);
        EXPECT_FALSE(drawing.error().chain().empty());
    }
}

TEST(DxfHostileInput, HugeAndNonFiniteNumbersAreValuesNotCrashes) {
    // 1e999 is too large for a double and 1e-999 too small, so they test overflow to infinity and
    // underflow to zero. Neither may be refused as malformed, unlike the text values in the first
    // test.
    auto drawing = read_drawing(std::string("0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1e999\n20\n-1e999\n30\n1e-999\n"
                                            "40\nnan\n62\n1e300\n0\nENDSEC\n0\nEOF\n"));
    ASSERT_TRUE(drawing) << drawing.error().chain();
    const Entity& point = drawing->entities[0];
    EXPECT_EQ(point.real(10), std::numeric_limits<double>::infinity());
    EXPECT_EQ(point.real(20), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(point.real(30), 0.0);
    EXPECT_TRUE(std::isnan(point.real(40)));
    // Code 62 is limited to the largest 16-bit value, so 1e300 ends at 32767 instead of
    // overflowing in the conversion. Code 90 in the test above keeps the full 2147483647.
    EXPECT_EQ(point.integer(62), 32767);
}

}  // namespace
}  // namespace vantric::platform::dxf
