// The R2004 writer: exact text form, handles and owners, ezdxf's audit, and a round trip through our reader.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "ezdxf_fixtures.h"
#include "platform/dxf/dxf.h"
#include "support/test_support.h"

namespace vantric::platform::dxf {
namespace {

// DXF colour 256 means by layer, so a style that names just a layer takes its colour from there.
// The other two values are optional rather than defaulting to 0, because 0 is a real true colour
// (black) and has to stay distinct from "not given".
EntityStyle style(std::string layer, int color = 256, std::optional<std::uint32_t> true_color = std::nullopt,
                  std::optional<std::uint32_t> transparency = std::nullopt) {
    EntityStyle s;
    s.layer = std::move(layer);
    s.color = color;
    s.true_color = true_color;
    s.transparency = transparency;
    return s;
}

// Fills a layer entry. A negative colour marks an off layer in DXF, but here the two are given
// apart, as with colour 30 and on = false in sample().
OutputLayer layer(std::string name, int color, bool on) {
    OutputLayer l;
    l.name = std::move(name);
    l.color = color;
    l.on = on;
    return l;
}

// One of each entity kind, non-ASCII names and texts, true colour black, a transparency.
OutputDrawing sample() {
    // The tests address these entities by position: 0 is the point, 1 the text, 2 the LWPOLYLINE
    // and 3 the 3D polyline. Adding, removing or reordering entities changes the expected error
    // text, the entity count and the read-back checks.
    OutputDrawing d;
    // "Pit" and "PIT" differ in case alone, with colours 3 and 5 so that a test can tell which one
    // was kept. The Höhe layer covers non-ASCII names and the off state.
    d.layers = {layer("0", 2, true), layer("Pit", 3, true), layer("Höhe Ελλάδα", 30, false), layer("PIT", 5, true)};
    PointEntity point;
    point.style = style("Pit", 1, 0x000000, 0x0200007F);
    point.location = {1, 2, 3};
    d.entities.push_back(point);
    TextEntity text;
    text.style = style("Höhe Ελλάδα");
    text.insertion = {10, 18, 5};
    text.height = 2;
    // Covers the escapes together: characters outside ASCII, a literal caret, a line break, and an
    // emoji beyond U+FFFF that needs two UTF-16 units.
    text.value = "Crest 50° ^ Δ 😀\nline 2";
    text.rotation_degrees = 90;
    text.text_style = "STANDARD";
    d.entities.push_back(text);
    LwPolylineEntity lw;
    lw.style = style("Pit", 7, 0xFF8000, 0x020000FF);
    // The fifth number of a vertex is its bulge. A positive, a zero and a negative one are used,
    // so a lost sign or a shift to the next vertex shows up on reading back.
    lw.vertices = {{0, 0, 0, 0, 0.5}, {10, 0, 0, 0, 0}, {10, 10, 0, 0, -1}};
    lw.closed = true;
    lw.elevation = 12;
    d.entities.push_back(lw);
    Polyline3dEntity p3;
    p3.style = style("Pit");
    // The last coordinate shows whether digits are lost: fewer than six decimals would turn
    // 6.000001 into 6.
    p3.vertices = {{0, 0, 0}, {1, 2, 3}, {4, 5, 6.000001}};
    p3.closed = true;
    d.entities.push_back(p3);
    return d;
}

// Checks the bytes themselves, since a tolerant reader would accept other line ends, code padding
// or raw UTF-8 and hide the difference.
TEST(DxfWriter, WritesThreeColumnCodesCrLfAndAsciiEscapes) {
    auto text = write_drawing_to_string(sample());
    ASSERT_TRUE(text) << text.error().chain();
    EXPECT_TRUE(text->starts_with("  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1018\r\n"));
    EXPECT_TRUE(text->ends_with("  0\r\nEOF\r\n"));
    // No bare LF, every code line right-aligned in three columns, every value printable ASCII.
    std::size_t line = 0;
    // Walks the text line by line and steps over the two bytes of CR LF. Tags are a code line
    // followed by a value line, so even line numbers, counted from 0, are group codes.
    for (std::size_t start = 0, end; start < text->size(); start = end + 2, ++line) {
        end = text->find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        std::string_view l(text->data() + start, end - start);
        // The CR LF pair is already cut off, so an LF still inside the line had no CR before it.
        ASSERT_EQ(l.find('\n'), std::string_view::npos) << line;
        // Also catches a lone CR. Bytes of 0x80 and above fail whether char is signed (negative,
        // below 0x20) or unsigned (not below 0x7F).
        for (char c : l) ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "line " << line;
        if (line % 2 == 0) {
            ASSERT_GE(l.size(), 3u) << line;
            // A code line that ended in a space would be padded on the wrong side.
            ASSERT_NE(l.back(), ' ') << line;
        }
    }
    // A caret introduces control codes in DXF text, so a literal one is written as caret plus
    // space. With the text's own space after it, two spaces follow the caret here. The line feed
    // becomes ^J, and U+1F600 becomes the surrogate pair D83D DE00.
    EXPECT_NE(text->find("\r\n  1\r\nCrest 50\\U+00B0 ^  \\U+0394 \\U+D83D\\U+DE00^Jline 2\r\n"), std::string::npos);
    EXPECT_NE(text->find("  2\r\nH\\U+00F6he \\U+0395\\U+03BB\\U+03BB\\U+03AC\\U+03B4\\U+03B1\r\n"), std::string::npos);
    // 33554559 is 0x0200007F in decimal: 33554432 for the high byte plus 127.
    EXPECT_NE(text->find("420\r\n0\r\n440\r\n33554559\r\n"), std::string::npos);  // black is written, not dropped
    EXPECT_NE(text->find(" 38\r\n12.0\r\n"), std::string::npos);
}

TEST(DxfWriter, HandlesAreUniqueBelowTheSeedAndOwnersConsistent) {
    auto text = write_drawing_to_string(sample());
    ASSERT_TRUE(text);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text->find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text->substr(start, end - start));
    // The loop below reads code and value as a pair, so an odd line count would mean a tag lost
    // its value.
    ASSERT_EQ(lines.size() % 2, 0u);

    // Records as (section, kind, handle, owner, pointers); the owner is the 330 outside the 102 groups.
    struct Record {
        std::string section, kind, name;
        std::uint64_t handle = 0, owner = 0;
        std::vector<std::uint64_t> pointers;
    };
    std::vector<Record> records;
    std::string section;
    std::uint64_t seed = 0;
    bool in_app_group = false;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        const int code = std::stoi(lines[i]);
        const std::string& value = lines[i + 1];
        if (code == 0) {
            // The section name changes at the code 2 tag after SECTION, so a SECTION record still
            // carries the name of the section before it. The checks further down skip those
            // records.
            records.push_back({section, value, "", 0, 0, {}});
            in_app_group = false;
            continue;
        }
        // Past this point a code 0 tag has been read, so i is at least 2 and lines[i - 1], the
        // value of the previous tag, exists.
        if (records.empty()) continue;
        Record& r = records.back();
        if (r.kind == "SECTION" && code == 2) section = value;
        // Keeps the first code 2 value, which for a BLOCK_RECORD is the block name looked up
        // below.
        if (code == 2 && r.name.empty()) r.name = value;
        // A group opens with a value such as {ACAD_REACTORS and closes with }. A 330 in between is
        // still a pointer that must resolve, but it does not name the owner.
        if (code == 102) in_app_group = value.starts_with("{");
        // The seed in the header also uses code 5. Without this branch it would be taken as the
        // handle of the HEADER section's record. DIMSTYLE entries carry their handle under 105.
        if (code == 5 && lines[i - 1] == "$HANDSEED") {
            seed = std::stoull(value, nullptr, 16);
        } else if (code == 5 || code == 105) {
            r.handle = std::stoull(value, nullptr, 16);
        } else if (code == 330 || code == 340 || code == 350 || code == 360 || code == 390) {
            std::uint64_t h = std::stoull(value, nullptr, 16);
            // Handle 0 means no object, so it is left out of the pointers to resolve but still
            // stored as the owner, which a TABLE is expected to have.
            if (h != 0) r.pointers.push_back(h);
            if (code == 330 && !in_app_group) r.owner = h;
        }
    }
    std::set<std::uint64_t> handles;
    for (const Record& r : records) {
        if (r.handle != 0) {
            EXPECT_TRUE(handles.insert(r.handle).second) << r.kind << " handle " << r.handle << " repeats";
        }
    }
    // Reading the last element of an empty set is undefined, so this has to stop the test. The set
    // is sorted, which makes that element the highest handle.
    ASSERT_FALSE(handles.empty());
    EXPECT_GT(seed, *handles.rbegin());

    std::uint64_t model_space = 0;
    // Handles and the model space record are collected before the owner checks, because a pointer
    // may refer to a record that comes later in the text.
    for (const Record& r : records) {
        if (r.kind == "BLOCK_RECORD" && r.name == "*Model_Space") model_space = r.handle;
    }
    ASSERT_NE(model_space, 0u);
    std::uint64_t table = 0, polyline = 0;
    std::size_t entities = 0;
    for (const Record& r : records) {
        SCOPED_TRACE(r.section + " " + r.kind + " " + r.name);
        for (std::uint64_t h : r.pointers) EXPECT_TRUE(handles.count(h)) << "pointer " << h << " resolves to nothing";
        if (r.kind == "SECTION" || r.kind == "ENDSEC" || r.kind == "EOF" || r.kind == "CLASS" || r.kind == "ENDTAB")
            continue;
        EXPECT_NE(r.handle, 0u) << "record without handle";
        if (r.kind == "TABLE") {
            // Table entries follow their TABLE record, so the latest one seen is the expected
            // owner of the entries up to the next TABLE.
            table = r.handle;
            EXPECT_EQ(r.owner, 0u);
        } else if (r.section == "TABLES") {
            EXPECT_EQ(r.owner, table);
        } else if (r.section == "ENTITIES") {
            ++entities;
            if (r.kind == "VERTEX" || r.kind == "SEQEND") {
                // VERTEX and SEQEND belong to the POLYLINE they follow, not to model space. Their
                // owner is compared with the handle remembered from that record.
                EXPECT_EQ(r.owner, polyline);
            } else {
                EXPECT_EQ(r.owner, model_space);
            }
            if (r.kind == "POLYLINE") polyline = r.handle;
        }
    }
    EXPECT_EQ(entities, 4u + 3u + 1u);  // four entities, three VERTEX records and a SEQEND
}

TEST(DxfWriter, RefusesNonFiniteValuesAndPassesSinkErrors) {
    OutputDrawing bad = sample();
    // The bad number sits deep in the third entity, at index 2; the message counts from 1 and says
    // entity 3. The sink must stay uncalled, so the check has to come before the first output, or
    // a caller would be left with half a file.
    std::get<LwPolylineEntity>(bad.entities[2]).vertices[1].bulge = std::numeric_limits<double>::quiet_NaN();
    bool wrote = false;
    Status status = write_drawing(bad, [&](std::string_view) -> Status {
        wrote = true;
        return {};
    });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().chain(), "entity 3 has a coordinate or size that is not a finite number");
    EXPECT_FALSE(wrote);

    int calls = 0;
    Status full = write_drawing(sample(), [&](std::string_view piece) -> Status {
        EXPECT_LE(piece.size(), 8192u);
        // Refusing the first piece shows that the writer stops at once: a second call would raise
        // the count to 2. The sink's error must come back with no text added.
        if (++calls == 1) return fail("disk full");
        return {};
    });
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().chain(), "disk full");
    EXPECT_EQ(calls, 1);
}

TEST(DxfWriter, PassesEzdxfAuditAndReadsBackTheSame) {
    VANTRIC_REQUIRE_EZDXF();
    testing::TempDir dir;
    auto text = write_drawing_to_string(sample());
    ASSERT_TRUE(text);
    testing::write_file(dir / "out.dxf", *text);

    // The script gets no arguments from here, so the path is joined into its source: the raw
    // string ends just after an opening Python quote and a second one resumes with the closing
    // quote.
    auto result = testing::dxf::run_ezdxf_script(R"(
import json, sys
from ezdxf import recover
def carets(s):  # ezdxf leaves caret notation undecoded
    return s.replace("^J", "\n").replace("^ ", "^")
doc, auditor = recover.readfile(sys.argv[1] if len(sys.argv) > 1 else ")" + (dir / "out.dxf").string() + R"(")
audit = doc.audit()
out = {"recover_errors": len(auditor.errors), "recover_fixes": len(auditor.fixes),
       "audit_errors": len(audit.errors), "audit_fixes": len(audit.fixes), "version": doc.dxfversion,
       "layers": sorted([l.dxf.name, l.get_color(), l.is_on()] for l in doc.layers if l.dxf.name != "Defpoints"),
       "entities": []}
for e in doc.modelspace():
    d = {"type": e.dxftype(), "layer": e.dxf.layer, "color": e.dxf.color,
         "true_color": e.dxf.get("true_color"), "transparency": e.dxf.get("transparency")}
    if e.dxftype() == "LWPOLYLINE":
        d["points"] = [list(p) for p in e.get_points("xyb")]
        d["elevation"] = e.dxf.elevation
        d["closed"] = e.closed
    if e.dxftype() == "POLYLINE":
        d["points"] = [list(v.dxf.location) for v in e.vertices]
        d["flags"] = e.dxf.flags
    if e.dxftype() == "TEXT":
        d["text"] = carets(e.dxf.text)
        d["insert"] = list(e.dxf.insert)
        d["rotation"] = e.dxf.rotation
    out["entities"].append(d)
print(json.dumps(out))
)");
    ASSERT_EQ(result.status, 0) << result.out;
    // Parsing starts at the first brace, so messages printed before the JSON object do not matter.
    auto report = nlohmann::json::parse(result.out.substr(result.out.find('{')));
    // The recover reader repairs damage while loading, so a successful load proves little. The
    // error counts, and the audit's count of fixes, must be zero as well.
    EXPECT_EQ(report["recover_errors"], 0) << result.out;
    EXPECT_EQ(report["audit_errors"], 0) << result.out;
    EXPECT_EQ(report["audit_fixes"], 0) << result.out;
    EXPECT_EQ(report["version"], "AC1018");
    // "PIT" repeats "Pit" (DXF compares names without case) and is written once.
    EXPECT_EQ(report["layers"], nlohmann::json::parse(R"([["0", 2, true], ["Höhe Ελλάδα", 30, false], ["Pit", 3, true]])"));
    const auto& entities = report["entities"];
    ASSERT_EQ(entities.size(), 4u);
    // An absent attribute would arrive as null, which does not equal 0, so this proves that black
    // was written.
    EXPECT_EQ(entities[0]["true_color"], 0);
    EXPECT_EQ(entities[0]["transparency"], 0x0200007F);
    EXPECT_EQ(entities[1]["layer"], "Höhe Ελλάδα");
    EXPECT_EQ(entities[1]["text"], "Crest 50° ^ Δ 😀\nline 2");
    EXPECT_EQ(entities[1]["rotation"], 90.0);
    EXPECT_EQ(entities[2]["points"], nlohmann::json::parse("[[0,0,0.5],[10,0,0],[10,10,-1]]"));
    EXPECT_EQ(entities[2]["elevation"], 12.0);
    EXPECT_EQ(entities[2]["closed"], true);
    EXPECT_EQ(entities[2]["true_color"], 0xFF8000);
    // 9 is 1 for closed plus 8 for a 3D polyline.
    EXPECT_EQ(entities[3]["flags"], 9);
    EXPECT_EQ(entities[3]["points"], nlohmann::json::parse("[[0,0,0],[1,2,3],[4,5,6.000001]]"));

    // And our own reader sees what we wrote.
    auto drawing = read_drawing(*text);
    ASSERT_TRUE(drawing) << drawing.error().chain();
    ASSERT_EQ(drawing->entities.size(), 4u);
    // The script had to undo the caret notation itself for ezdxf; our reader returns the text
    // already decoded.
    EXPECT_EQ(drawing->entities[1].text(1), "Crest 50° ^ Δ 😀\nline 2");
    // The fallback is -1 because 0 is the expected colour; a missing 420 tag would show as -1.
    EXPECT_EQ(drawing->entities[0].integer(420, -1), 0);
    // The three VERTEX records become children; the SEQEND that ends them is not counted.
    EXPECT_EQ(drawing->entities[3].children.size(), 3u);
    ASSERT_EQ(drawing->layers.size(), 3u);
    // The reader keeps the order of the layers as given, so this one is third, while the script's
    // list above is sorted by name.
    EXPECT_EQ(drawing->layers[2].name, "Höhe Ελλάδα");
    EXPECT_FALSE(drawing->layers[2].on);
}

}  // namespace
}  // namespace vantric::platform::dxf
