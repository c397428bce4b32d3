/*
 * Parses a DXB byte stream in one forward pass and builds the entities a text DXF would give. A
 * one-byte item code decides which operands follow, and the operand readers share a cursor, so
 * each item must consume exactly its own bytes or later items are misread. Scale, number mode,
 * layer and colour persist from item to item, as do the end of the last line and the last edge of
 * a quad, from which extension items continue. A failed parse with 3-D lines is repeated from
 * scratch with 2-D lines.
 */
#include "platform/dxf/detail/dxb_reader.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "common/byte_order.h"
#include "platform/dxf/detail/string_encoding.h"
#include "platform/dxf/detail/tag_reader.h"

namespace vantric::platform::dxf::detail {
namespace {

constexpr std::size_t sentinel_size = 19;

Tag real_tag(int code, double value) {
    Tag tag;
    tag.code = code;
    tag.type = TagType::Real;
    tag.real = value;
    tag.integer = real_to_integer(value);
    return tag;
}

Tag integer_tag(int code, std::int64_t value) {
    Tag tag;
    tag.code = code;
    tag.type = TagType::Integer;
    tag.integer = value;
    tag.real = static_cast<double>(value);
    return tag;
}

Tag string_tag(int code, std::string value) {
    Tag tag;
    tag.code = code;
    tag.type = TagType::String;
    tag.text = std::move(value);
    return tag;
}

// Holds the state of a single attempt; run() moves the drawing out at the end, so an instance
// serves one call only.
class DxbParser {
public:
    DxbParser(std::string_view data, bool line_is_3d) : data_(data), line_is_3d_(line_is_3d) {}

    Result<Drawing> run() {
        // The sentinel is skipped without being compared. Data that ends at or before offset 19
        // gives a drawing with no entities.
        pos_ = sentinel_size;
        drawing_.format = Format::Dxb;
        for (;;) {
            if (pos_ >= data_.size()) break;  // a missing terminator byte is tolerated
            // Remembers where the item code sits, because error messages name that offset after
            // pos_ has moved into the operands.
            item_pos_ = pos_;
            auto item = static_cast<unsigned char>(data_[pos_++]);
            if (item == 0) break;
            VANTRIC_TRY(read_item(item));
        }
        return std::move(drawing_);
    }

private:
    Status truncated() {
        return fail("byte offset {}: item {} is cut off (the file is truncated)", item_pos_,
                    static_cast<int>(static_cast<unsigned char>(data_[item_pos_])));
    }

    template <typename T>
    std::optional<T> load() {
        // When too few bytes remain, pos_ stays where it was and the caller reports the item as
        // cut off.
        if (pos_ + sizeof(T) > data_.size()) return std::nullopt;
        const T value = load_le<T>(data_.data() + pos_);
        pos_ += sizeof(T);
        return value;
    }

    // An "n" item: a scaled 16-bit integer, or a double in float mode.
    std::optional<double> n() {
        if (float_mode_) return load<double>();
        auto v = load<std::int16_t>();
        if (!v) return std::nullopt;
        // With scale_ at 0.5, a stored 30 becomes 15.0. Float mode returns earlier and so ignores
        // the scale.
        return *v * scale_;
    }
    // A "u" item: 16.16 fixed point, or a double.
    std::optional<double> u() {
        if (float_mode_) return load<double>();
        auto v = load<std::int32_t>();
        if (!v) return std::nullopt;
        // A stored 32768 gives 0.5 and 65536 gives 1.0.
        return *v / 65536.0;
    }
    // An "a" item: millionths of a degree, or a double in degrees.
    std::optional<double> a() {
        if (float_mode_) return load<double>();
        auto v = load<std::int32_t>();
        if (!v) return std::nullopt;
        // A stored 45000000 gives 45.0 degrees.
        return *v / 1e6;
    }

    // Reads `count` n-items into `out`; false when the file ends first.
    bool ns(double* out, int count) {
        for (int i = 0; i < count; ++i) {
            auto v = n();
            if (!v) return false;
            out[i] = *v;
        }
        return true;
    }

    // Starts an entity with the current layer (group 8) and colour (group 62). Colour 256 means by
    // layer, which DXF expresses by leaving the tag out. The returned reference points into
    // drawing_.entities and is good only until another entity is added.
    Entity& add(std::string kind) {
        Entity entity;
        entity.kind = std::move(kind);
        entity.tags.push_back(string_tag(8, layer_));
        if (color_ != 256) entity.tags.push_back(integer_tag(62, color_));
        drawing_.entities.push_back(std::move(entity));
        return drawing_.entities.back();
    }

    // Group codes for y and z lie 10 and 20 above the x code: x_code 11 writes 11, 21 and 31.
    static void add_point(Entity& e, int x_code, double x, double y, double z) {
        e.tags.push_back(real_tag(x_code, x));
        e.tags.push_back(real_tag(x_code + 10, y));
        e.tags.push_back(real_tag(x_code + 20, z));
    }

    void add_line(const double* v) {
        Entity& e = add("LINE");
        add_point(e, 10, v[0], v[1], v[2]);
        add_point(e, 11, v[3], v[4], v[5]);
        last_end_[0] = v[3], last_end_[1] = v[4], last_end_[2] = v[5];
    }

    // Takes four x, y pairs and writes them as corners 10 to 13 with z 0. The last two corners,
    // v[4] to v[7], are kept as the edge that item 131 continues from.
    void add_quad(std::string kind, const double* v) {
        Entity& e = add(std::move(kind));
        for (int i = 0; i < 4; ++i) add_point(e, 10 + i, v[2 * i], v[2 * i + 1], 0.0);
        std::memcpy(last_edge_, v + 4, sizeof last_edge_);
    }

    // Looks the polyline up by index, because a pointer into the entity vector would dangle once
    // the vector reallocates. Null means no polyline is collecting vertices.
    Entity* open_polyline() {
        if (!polyline_open_ || polyline_index_ >= drawing_.entities.size()) return nullptr;
        return &drawing_.entities[polyline_index_];
    }

    Status read_item(unsigned char item) {
        double v[12];
        switch (item) {
            case 1:
            case 21: {
                int count = (item == 21 || line_is_3d_) ? 6 : 4;
                if (!ns(v, count)) return truncated();
                if (count == 4) {
                    // Widens x1, y1, x2, y2 to x1, y1, 0, x2, y2, 0 in place. The moves run from
                    // the back, so no value is overwritten before it is copied: 1, 2, 3, 4 becomes
                    // 1, 2, 0, 3, 4, 0.
                    v[5] = 0.0, v[4] = v[3], v[3] = v[2], v[2] = 0.0;
                }
                close_polyline();
                add_line(v);
                return {};
            }
            case 2: {
                if (!ns(v, 2)) return truncated();
                close_polyline();
                add_point(add("POINT"), 10, v[0], v[1], 0.0);
                return {};
            }
            case 3: {
                if (!ns(v, 3)) return truncated();
                close_polyline();
                Entity& e = add("CIRCLE");
                add_point(e, 10, v[0], v[1], 0.0);
                e.tags.push_back(real_tag(40, v[2]));
                return {};
            }
            case 8: {
                if (!ns(v, 3)) return truncated();
                auto start = a();
                auto end = a();
                if (!start || !end) return truncated();
                close_polyline();
                Entity& e = add("ARC");
                add_point(e, 10, v[0], v[1], 0.0);
                e.tags.push_back(real_tag(40, v[2]));
                e.tags.push_back(real_tag(50, *start));
                e.tags.push_back(real_tag(51, *end));
                return {};
            }
            case 9:
            case 11: {
                if (!ns(v, 8)) return truncated();
                close_polyline();
                add_quad(item == 9 ? "TRACE" : "SOLID", v);
                return {};
            }
            case 17: close_polyline(); return {};
            case 19: {
                auto flag = load<std::int16_t>();
                if (!flag) return truncated();
                close_polyline();
                Entity& e = add("POLYLINE");
                e.tags.push_back(integer_tag(66, 1));
                add_point(e, 10, 0.0, 0.0, 0.0);
                e.tags.push_back(integer_tag(70, *flag != 0 ? 1 : 0));
                polyline_index_ = drawing_.entities.size() - 1;
                polyline_open_ = true;
                return {};
            }
            case 20: {
                if (!ns(v, 2)) return truncated();
                // A vertex outside an open polyline is dropped, but its operands have been read,
                // which keeps the cursor at the next item.
                if (Entity* polyline = open_polyline()) {
                    Entity vertex;
                    vertex.kind = "VERTEX";
                    vertex.tags.push_back(string_tag(8, layer_));
                    add_point(vertex, 10, v[0], v[1], 0.0);
                    polyline->children.push_back(std::move(vertex));
                }
                return {};
            }
            case 22: {
                if (!ns(v, 12)) return truncated();
                close_polyline();
                Entity& e = add("3DFACE");
                for (int i = 0; i < 4; ++i) add_point(e, 10 + i, v[3 * i], v[3 * i + 1], v[3 * i + 2]);
                return {};
            }
            case 128: {
                auto scale = load<double>();
                if (!scale) return truncated();
                scale_ = *scale;
                return {};
            }
            case 129: {
                const void* nul = std::memchr(data_.data() + pos_, 0, data_.size() - pos_);
                if (!nul) return truncated();
                std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nul) - (data_.data() + pos_));
                TextDecoder decoder("ANSI_1252", "ANSI_1252", false);
                decoder.decode(data_.substr(pos_, length), layer_);
                // The extra 1 steps over the zero byte; otherwise it would be read as the item
                // code that ends the file.
                pos_ += length + 1;
                bool known = false;
                for (const Layer& layer : drawing_.layers) known = known || layer.name == layer_;
                if (!known) {
                    Layer layer;
                    layer.name = layer_;
                    drawing_.layers.push_back(layer);
                }
                return {};
            }
            case 130:
            case 137: {
                int count = item == 137 ? 3 : 2;
                // The new end point goes to v[3] onwards, leaving v[0] to v[2] for the previous
                // end. With last_end_ at 1, 2, 5 and item 130 giving 4, 6, the line runs from 1,
                // 2, 5 to 4, 6, 5.
                if (!ns(v + 3, count)) return truncated();
                if (count == 2) v[5] = last_end_[2];
                v[0] = last_end_[0], v[1] = last_end_[1], v[2] = last_end_[2];
                close_polyline();
                add_line(v);
                return {};
            }
            case 131: {
                // The two new corners are read behind the room for last_edge_, which supplies the
                // first two. add_quad then stores the new corners as the edge, so a run of these
                // items forms a strip.
                if (!ns(v + 4, 4)) return truncated();
                std::memcpy(v, last_edge_, sizeof last_edge_);
                close_polyline();
                add_quad("TRACE", v);
                return {};
            }
            case 132: {
                if (!ns(v, 2)) return truncated();
                HeaderVariable base;
                base.name = "$INSBASE";
                base.tags = {real_tag(10, v[0]), real_tag(20, v[1]), real_tag(30, 0.0)};
                drawing_.header.push_back(std::move(base));
                return {};
            }
            case 133: {
                auto bulge = u();
                if (!bulge) return truncated();
                // The bulge belongs to the vertex read last, so it needs a polyline that already
                // has one; otherwise the value is read and dropped.
                if (Entity* polyline = open_polyline(); polyline && !polyline->children.empty())
                    polyline->children.back().tags.push_back(real_tag(42, *bulge));
                return {};
            }
            case 134: {
                if (!ns(v, 2)) return truncated();
                if (Entity* polyline = open_polyline(); polyline && !polyline->children.empty()) {
                    polyline->children.back().tags.push_back(real_tag(40, v[0]));
                    polyline->children.back().tags.push_back(real_tag(41, v[1]));
                }
                return {};
            }
            case 135: {
                auto mode = load<std::int16_t>();
                if (!mode) return truncated();
                float_mode_ = *mode != 0;
                return {};
            }
            case 136: {
                auto color = load<std::int16_t>();
                if (!color) return truncated();
                color_ = *color;
                return {};
            }
            default:
                return fail("byte offset {}: unknown DXB item type {}", item_pos_, static_cast<int>(item));
        }
    }

    void close_polyline() { polyline_open_ = false; }

    std::string_view data_;
    bool line_is_3d_;
    Drawing drawing_;
    std::size_t pos_ = 0;
    std::size_t item_pos_ = 0;
    bool float_mode_ = false;
    double scale_ = 1.0;
    std::string layer_ = "0";
    std::int64_t color_ = 256;
    double last_end_[3] = {0, 0, 0};
    double last_edge_[4] = {0, 0, 0, 0};
    std::size_t polyline_index_ = 0;
    bool polyline_open_ = false;
};

}  // namespace

// The 3-D reading wins whenever it parses to the end. The 2-D attempt uses a new parser, so
// nothing from the failed one carries over.
Result<Drawing> read_dxb(std::string_view data) {
    auto as_3d = DxbParser(data, true).run();
    if (as_3d) return as_3d;
    // Item 1 is documented both as a 3-D and as a 2-D line; try the other reading before giving up.
    auto as_2d = DxbParser(data, false).run();
    if (as_2d) return as_2d;
    // When both fail, the error of the 3-D attempt is the one reported.
    return as_3d;
}

}  // namespace vantric::platform::dxf::detail
