// The ENTITIES section parsed in pieces against the reading in order: the same drawing for drawings written
// by ezdxf (text and binary, with POLYLINE vertices, INSERT attributes and embedded objects across the
// cuts), and the same error, with the same line or offset, for damaged ones.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <string>

#include "ezdxf_fixtures.h"
#include "platform/dxf/dxf.h"
#include "support/test_support.h"

namespace vantric::platform::dxf {
namespace {

void expect_same_tags(const std::vector<Tag>& a, const std::vector<Tag>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].code, b[i].code);
        EXPECT_EQ(a[i].type, b[i].type);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i].real), std::bit_cast<std::uint64_t>(b[i].real));
        EXPECT_EQ(a[i].integer, b[i].integer);
        EXPECT_EQ(a[i].text, b[i].text);
    }
}

void expect_same_entities(const std::vector<Entity>& a, const std::vector<Entity>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE("entity " + std::to_string(i) + " " + a[i].kind);
        EXPECT_EQ(a[i].kind, b[i].kind);
        expect_same_tags(a[i].tags, b[i].tags);
        expect_same_tags(a[i].embedded, b[i].embedded);
        expect_same_entities(a[i].children, b[i].children);
    }
}

// Reads the bytes in order and in pieces of several sizes: the same drawing, or the same error.
void expect_same_in_pieces(const std::string& bytes) {
    ReadOptions in_order;
    in_order.parallel_piece_bytes = 0;
    auto ordered = read_drawing(bytes, in_order);
    for (std::size_t piece : {61, 256, 1000, 4096}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        ReadOptions options;
        options.parallel_piece_bytes = piece;
        auto pieces = read_drawing(bytes, options);
        ASSERT_EQ(pieces.has_value(), ordered.has_value()) << (ordered ? pieces.error().chain() : ordered.error().chain());
        if (!ordered) {
            EXPECT_EQ(pieces.error().chain(), ordered.error().chain());
            continue;
        }
        EXPECT_EQ(pieces->version, ordered->version);
        EXPECT_EQ(pieces->layers.size(), ordered->layers.size());
        ASSERT_EQ(pieces->blocks.size(), ordered->blocks.size());
        for (std::size_t i = 0; i < ordered->blocks.size(); ++i)
            expect_same_entities(pieces->blocks[i].entities, ordered->blocks[i].entities);
        expect_same_entities(pieces->entities, ordered->entities);
    }
}

TEST(DxfReaderPieces, ReadDrawingsWrittenByEzdxfAsInOrder) {
    VANTRIC_REQUIRE_EZDXF();
    auto dir = testing::dxf::ezdxf_fixtures();
    ASSERT_TRUE(dir);
    const auto drawings = testing::dxf::ezdxf_drawings(*dir);
    for (const auto& path : drawings) {
        SCOPED_TRACE(path.filename().string());
        expect_same_in_pieces(testing::read_file(path));
    }
    EXPECT_GE(drawings.size(), 6u);
}

TEST(DxfReaderPieces, DamagedDrawingsGiveTheErrorOfTheReadingInOrder) {
    VANTRIC_REQUIRE_EZDXF();
    auto dir = testing::dxf::ezdxf_fixtures();
    ASSERT_TRUE(dir);
    const std::string text = testing::read_file(*dir / "entities_R2000_asc.dxf");
    const std::size_t entities = text.find("ENTITIES");
    const std::size_t objects = text.find("OBJECTS");
    ASSERT_NE(entities, std::string::npos);
    ASSERT_NE(objects, std::string::npos);
    // A number that is not one, early, in the middle and late in the section, and after it.
    std::size_t damaged = 0;
    for (std::size_t at : {entities + 200, (entities + objects) / 2, objects - 300, objects + 400}) {
        std::size_t value = text.find("\n 10\n", at);
        ASSERT_NE(value, std::string::npos);
        std::string copy = text;
        copy.replace(value + 5, 1, "x");
        SCOPED_TRACE("damaged at " + std::to_string(value));
        expect_same_in_pieces(copy);
        ++damaged;
    }
    EXPECT_EQ(damaged, 4u);
    // Cut short inside the section, and without its end.
    for (std::size_t keep : {(entities + objects) / 2, objects - 20}) expect_same_in_pieces(text.substr(0, keep));
    // Codes written without padding: a value "0" followed by the code 10 is no record.
    std::string unpadded = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < 200; ++i)
        unpadded += "0\nPOINT\n8\n0\n70\n0\n10\n" + std::to_string(i) + "\n20\n0\n30\n0\n";
    unpadded += "0\nENDSEC\n0\nEOF\n";
    expect_same_in_pieces(unpadded);
    expect_same_in_pieces(unpadded.substr(0, unpadded.size() - 20));
    // A second ENTITIES section: its entities follow those of the first.
    const std::string section = unpadded.substr(0, unpadded.size() - 6);  // without the EOF
    std::string twice = section;
    for (std::size_t at = twice.find("\n10\n"); at != std::string::npos; at = twice.find("\n10\n", at + 1))
        twice.insert(at + 4, "-");  // the first section's points at negative x
    expect_same_in_pieces(twice + section + "0\nEOF\n");
}

}  // namespace
}  // namespace vantric::platform::dxf
