// Our reader against ezdxf on drawings ezdxf wrote: text and binary, R12, R2000 and R2018.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "ezdxf_fixtures.h"
#include "platform/dxf/dxf.h"
#include "support/test_support.h"

namespace vantric::platform::dxf {
namespace {

using nlohmann::json;

// Mirrors values() of tools/dxf/make_fixtures.py, from our tags.
std::vector<double> values_of(const Entity& e) {
    // The list is flat and its order within each kind is the contract with expected.json: the test
    // compares index by index, so moving a push shows up as wrong numbers. A kind without a branch
    // below yields an empty list.
    std::vector<double> out;
    auto add = [&](Vec3 p) { out.insert(out.end(), {p.x, p.y, p.z}); };
    auto repeated = [&](int code) {
        std::vector<double> v;
        for (const Tag& tag : e.tags) {
            if (tag.code == code) v.push_back(tag.real);
        }
        return v;
    };
    // Pairs the i-th x with the i-th y and z by position, with 0 where the shorter lists run out.
    // This holds when all points carry a z or none do; a z absent midway would shift the later
    // ones.
    auto points = [&](int x_code) {
        auto xs = repeated(x_code), ys = repeated(x_code + 10), zs = repeated(x_code + 20);
        for (std::size_t i = 0; i < xs.size(); ++i)
            add({xs[i], i < ys.size() ? ys[i] : 0.0, i < zs.size() ? zs[i] : 0.0});
    };
    const std::string& t = e.kind;
    if (t == "LINE") {
        add(e.point(10));
        add(e.point(11));
    } else if (t == "POINT") {
        add(e.point(10));
    } else if (t == "CIRCLE" || t == "ARC") {
        add(e.point(10));
        out.push_back(e.real(40));
        if (t == "ARC") out.insert(out.end(), {e.real(50), e.real(51)});
        // DXF leaves out the extrusion direction when it is +z, hence the default.
        add(e.point(210, {0, 0, 1}));
    } else if (t == "SOLID") {
        for (int i = 0; i < 4; ++i) add(e.point(10 + i));
    } else if (t == "LWPOLYLINE") {
        out.push_back(e.real(38));
        // Bit 0 is the closed flag; the other bits are dropped, so 129 compares as 1.
        out.push_back(static_cast<double>(e.integer(70) & 1));
        // Each code 10 opens a triple x, y, bulge that the following 20 and 42 fill in. Bulges are
        // optional per vertex, so pairing by position would misplace them: 10=1, 20=2, 10=3, 20=4,
        // 42=0.5 gives 1, 2, 0, 3, 4, 0.5. Until the first vertex, open keeps a stray 20 or 42
        // from overwriting the elevation and flag above.
        bool open = false;
        for (const Tag& tag : e.tags) {
            if (tag.code == 10) {
                out.insert(out.end(), {tag.real, 0.0, 0.0});
                open = true;
            } else if (open && tag.code == 20) {
                out[out.size() - 2] = tag.real;
            } else if (open && tag.code == 42) {
                out.back() = tag.real;
            }
        }
    } else if (t == "POLYLINE") {
        out.push_back(static_cast<double>(e.integer(70)));
        for (const Entity& v : e.children) {
            add(v.point(10));
            out.push_back(v.real(42));
        }
    } else if (t == "TEXT") {
        add(e.point(10));
        out.insert(out.end(), {e.real(40), e.real(50)});
    } else if (t == "MTEXT") {
        add(e.point(10));
        out.push_back(e.real(40));
    } else if (t == "INSERT") {
        add(e.point(10));
        // Rows (71) come before columns (70), and row spacing (45) before column spacing (44).
        // Scales and counts default to 1, since an INSERT may omit them.
        out.insert(out.end(), {e.real(41, 1), e.real(42, 1), e.real(43, 1), e.real(50), e.real(71, 1),
                               e.real(70, 1), e.real(45), e.real(44)});
    } else if (t == "ELLIPSE") {
        add(e.point(10));
        add(e.point(11));
        out.insert(out.end(), {e.real(40), e.real(41), e.real(42)});
    } else if (t == "SPLINE") {
        out.push_back(e.real(71));
        points(10);
        auto knots = repeated(40);
        out.insert(out.end(), knots.begin(), knots.end());
    } else if (t == "LEADER") {
        points(10);
    }
    return out;
}

std::string text_of(const Entity& e) {
    if (e.kind == "MTEXT") {
        std::string joined;
        // Long MTEXT is split into chunks: the 3s in file order, then the last piece in the single
        // 1.
        for (const Tag& tag : e.tags) {
            if (tag.code == 3) joined += tag.text;
        }
        return joined + std::string(e.text(1));
    }
    if (e.kind == "INSERT") return std::string(e.text(2));
    return std::string(e.text(1));
}

TEST(DxfReader, MatchesEzdxfOnTextAndBinaryDrawings) {
    VANTRIC_REQUIRE_EZDXF();
    auto dir = testing::dxf::ezdxf_fixtures();
    ASSERT_TRUE(dir);
    json expected = json::parse(testing::read_file(*dir / "expected.json"));
    // Keeps an empty or short expected.json from passing with nothing compared: three versions,
    // each as text and binary.
    ASSERT_EQ(expected.size(), 6u);
    for (const auto& [name, want] : expected.items()) {
        SCOPED_TRACE(name);
        auto drawing = read_drawing(testing::read_file(*dir / name));
        ASSERT_TRUE(drawing) << drawing.error().chain();
        EXPECT_EQ(drawing->format, name.find("_bin") != std::string::npos ? Format::Binary : Format::Text);
        EXPECT_EQ(drawing->version, want["version"].get<std::string>());

        // Keyed by name, so layer order is not compared. The pointers refer into drawing->layers,
        // which must stay unchanged while the map is in use.
        std::map<std::string, const Layer*> layers;
        for (const Layer& layer : drawing->layers) layers[layer.name] = &layer;
        ASSERT_EQ(layers.size(), want["layers"].size());
        for (const auto& layer : want["layers"]) {
            std::string layer_name = layer["name"];
            SCOPED_TRACE("layer " + layer_name);
            // Must stop the test here: operator[] on an absent name would insert a null pointer,
            // which the next lines dereference.
            ASSERT_TRUE(layers.count(layer_name));
            EXPECT_EQ(layers[layer_name]->color, layer["color"].get<int>());
            EXPECT_EQ(layers[layer_name]->on, layer["on"].get<bool>());
        }

        for (const auto& block : want["blocks"]) {
            std::string block_name = block["name"];
            SCOPED_TRACE("block " + block_name);
            const Block* ours = drawing->find_block(block_name);
            ASSERT_NE(ours, nullptr);
            EXPECT_EQ(ours->entities.size(), block["count"].get<std::size_t>());
            Vec3 base{block["base"][0], block["base"][1], block["base"][2]};
            EXPECT_EQ(ours->base_point, base);
        }

        const auto& entities = want["entities"];
        // Entities are paired by index, so the reader has to keep file order.
        ASSERT_EQ(drawing->entities.size(), entities.size());
        for (std::size_t i = 0; i < entities.size(); ++i) {
            const Entity& ours = drawing->entities[i];
            const auto& theirs = entities[i];
            SCOPED_TRACE(std::to_string(i) + " " + ours.kind);
            EXPECT_EQ(ours.kind, theirs["type"].get<std::string>());
            EXPECT_EQ(std::string(ours.text(8)), theirs["layer"].get<std::string>());
            // 256 is the DXF colour number for "by layer", which an absent code 62 means.
            EXPECT_EQ(ours.integer(62, 256), theirs["color"].get<int>());
            // Compares presence in both directions, so a true colour that was dropped fails as
            // well as one that was made up.
            EXPECT_EQ(ours.has(420), theirs.contains("true_color"));
            if (theirs.contains("true_color")) {
                EXPECT_EQ(ours.integer(420), theirs["true_color"].get<int>());
            }
            if (theirs.contains("attribs")) {  // ATTRIB records belong to their INSERT
                std::vector<std::string> attribs;
                for (const Entity& child : ours.children) attribs.emplace_back(child.text(1));
                EXPECT_EQ(attribs, theirs["attribs"].get<std::vector<std::string>>());
            }
            if (theirs.contains("text")) {
                EXPECT_EQ(text_of(ours), theirs["text"].get<std::string>());
            }
            auto want_values = theirs["values"].get<std::vector<double>>();
            auto got_values = values_of(ours);
            // Equal sizes are required before the loop indexes both lists with the same k.
            ASSERT_EQ(got_values.size(), want_values.size());
            for (std::size_t k = 0; k < want_values.size(); ++k) EXPECT_DOUBLE_EQ(got_values[k], want_values[k]) << k;
        }
    }
}

}  // namespace
}  // namespace vantric::platform::dxf
