// Small drawings for the conversion tests, written as DXF text and converted through the real reader.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "formats/dxf/dxf_loading.h"

namespace vantric::formats::dxf::test {

using model::DesignObject;

using model::DesignDatabase;
using model::DesignPolyline;
using model::DesignText;
using model::Layer;

using Pairs = std::vector<std::pair<int, std::string>>;

struct TestDrawing {
    Pairs layers;    // LAYER records, each starting with {0, "LAYER"}
    Pairs blocks;    // BLOCK ... ENDBLK records
    Pairs entities;  // entity records

    std::string text() const {
        Pairs all = {{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}};
        all.insert(all.end(), layers.begin(), layers.end());
        all.insert(all.end(), {{0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "BLOCKS"}});
        all.insert(all.end(), blocks.begin(), blocks.end());
        all.insert(all.end(), {{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}});
        all.insert(all.end(), entities.begin(), entities.end());
        all.insert(all.end(), {{0, "ENDSEC"}, {0, "EOF"}});
        std::string out;
        for (const auto& [code, value] : all) out += std::to_string(code) + "\n" + value + "\n";
        return out;
    }
};

struct Converted {
    DesignDatabase database;
    std::vector<std::string> warnings;

    const DesignPolyline& polyline(std::size_t i) const {
        return *database.objects.at(i).get_if<DesignPolyline>();
    }
    const DesignText& text(std::size_t i) const { return *database.objects.at(i).get_if<DesignText>(); }
    const Layer& layer_of(const DesignObject& object) const {
        for (const Layer& layer : database.layers) {
            if (layer.id == object.layer()) return layer;
        }
        throw std::runtime_error("object without layer");
    }
};

inline std::vector<std::string> layer_names(const DesignDatabase& database) {
    std::vector<std::string> names;
    for (const Layer& layer : database.layers) names.push_back(layer.name);
    return names;
}

inline Converted convert(const TestDrawing& drawing) {
    Converted result;
    auto imported = load_dxf_bytes(drawing.text(), "test.dxf");
    if (!imported) {
        ADD_FAILURE() << imported.error().chain();
        return result;
    }
    result.database = std::move(imported->database);
    result.warnings = std::move(imported->warnings);
    return result;
}

inline Pairs layer(const std::string& name, int color = 7) { return {{0, "LAYER"}, {2, name}, {62, std::to_string(color)}}; }

inline Pairs operator+(Pairs a, const Pairs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string num(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

inline Pairs point3(int code, double x, double y, double z) {
    return {{code, num(x)}, {code + 10, num(y)}, {code + 20, num(z)}};
}

inline Pairs line(const std::string& layer_name, double x0, double y0, double x1, double y1) {
    return Pairs{{0, "LINE"}, {8, layer_name}} + point3(10, x0, y0, 0) + point3(11, x1, y1, 0);
}

}  // namespace vantric::formats::dxf::test
