// The large design both rendering benchmarks draw: 100,000 contour pieces of 20 vertices (2,000,000
// vertices) on 20 layers, and 10,000 texts, spread over a 5 km square. Built once per program.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "model/design_database.h"

namespace vantric::bench {

inline constexpr std::uint64_t contour_polylines = 100'000;
inline constexpr std::uint64_t contour_vertices_each = 20;
inline constexpr std::uint64_t contour_texts = 10'000;
inline constexpr std::uint64_t contour_layers = 20;

// The static is initialised once, on the first call, and as the function is inline all source
// files that include it share the same design.
inline const model::DesignDatabase& contour_design() {
    static const model::DesignDatabase store = [] {
        model::DesignDatabase d;
        for (std::uint64_t l = 1; l <= contour_layers; ++l) {
            model::Layer layer;
            layer.id = model::LayerId{l};
            layer.name = "Contours " + std::to_string(l);
            d.layers.push_back(layer);
        }
        // Contour pieces: arcs of circles turning 3° a vertex, too little for round joins, as digitised contours
        // mostly are.
        std::mt19937_64 random(5);
        std::uniform_real_distribution<double> place(0.0, 5000.0), radius(20.0, 200.0), start(0.0, 6.283);
        // Runs on through both loops: polylines take 1 to 100,000 and texts 100,001 to 110,000.
        // Restarting it would let the texts' upserts meet ids already in use.
        std::uint64_t id = 1;
        for (std::uint64_t p = 0; p < contour_polylines; ++p, ++id) {
            model::DesignPolyline line;
            line.id = model::ObjectId{id};
            line.layer = model::LayerId{1 + p % contour_layers};
            line.line_weight = 1.0f;
            // Each draw advances the one generator, so reordering these lines changes the whole
            // design.
            const double cx = 512000.0 + place(random), cy = 7012000.0 + place(random), r = radius(random);
            // Each layer has its own height, from 1200 to 1295: piece 37 goes on layer 18 at 1200
            // + 5 × 17 = 1285.
            const double a0 = start(random), z = 1200.0 + 5.0 * static_cast<double>(p % contour_layers);
            for (std::uint64_t v = 0; v < contour_vertices_each; ++v) {
                // The 19 steps of 3° make each piece a 57° arc.
                const double a = a0 + 0.05236 * static_cast<double>(v);
                line.verts.push_back({{cx + r * std::cos(a), cy + r * std::sin(a), z}, 0.0});
            }
            model::upsert_design_object(d, std::move(line));
        }
        for (std::uint64_t t = 0; t < contour_texts; ++t, ++id) {
            model::DesignText text;
            text.id = model::ObjectId{id};
            text.layer = model::LayerId{1 + t % contour_layers};
            text.pos = {512000.0 + place(random), 7012000.0 + place(random), 1250.0};
            // Text 815 reads "RL 1215.5" and lies on layer 16. The strings repeat after 400 texts,
            // so each occurs 25 times.
            text.content = "RL " + std::to_string(1200 + t % 400) + "." + std::to_string(t % 10);
            text.height = 2.5;
            model::upsert_design_object(d, std::move(text));
        }
        return d;
    }();
    return store;
}

}  // namespace vantric::bench
