// Small builders of design content shared by the model tests.
#pragma once

#include <string>
#include <vector>

#include "model/design_database.h"
#include "model/design_object.h"
#include "model/project_document.h"

namespace vantric::model::test {

inline DesignObject point(std::uint64_t id, std::uint64_t layer, double x = 0, double y = 0, double z = 0) {
    return DesignObject::Point{ObjectId{id}, LayerId{layer}, {x, y, z}, ObjectColor::by_layer()};
}

inline DesignObject polyline(std::uint64_t id, std::uint64_t layer, std::vector<PolyVertex> verts, bool closed = false) {
    DesignObject::Polyline line;
    line.id = ObjectId{id};
    line.layer = LayerId{layer};
    line.verts = std::move(verts);
    line.closed = closed;
    line.line_weight = 1.0f;
    return line;
}

// A straight polyline of `count` vertices along x.
inline DesignObject straight_polyline(std::uint64_t id, std::uint64_t layer, std::size_t count) {
    std::vector<PolyVertex> verts;
    for (std::size_t i = 0; i < count; ++i) verts.push_back({{double(i), 0.5 * double(i), 1.0}, 0.0});
    return polyline(id, layer, std::move(verts));
}

inline DesignObject text(std::uint64_t id, std::uint64_t layer, std::string content) {
    DesignObject::Text t;
    t.id = ObjectId{id};
    t.layer = LayerId{layer};
    t.pos = {1, 2, 3};
    t.content = std::move(content);
    t.height = 2.5;
    t.rotation = 0.25;
    return t;
}

inline Layer layer(std::uint64_t id, std::string name) {
    Layer l;
    l.id = LayerId{id};
    l.name = std::move(name);
    return l;
}

// A store with the given layers and objects, its index built and its counters past every id.
inline DesignDatabase store_with(std::vector<Layer> layers, std::vector<DesignObject> objects) {
    DesignDatabase store;
    store.name = "Test";
    store.layers = std::move(layers);
    for (auto& object : objects) upsert_design_object(store, std::move(object));
    for (const auto& l : store.layers) raise_next_layer_id_past(store, l.id);
    return store;
}

inline std::vector<std::uint64_t> object_ids(const DesignDatabase& store) {
    std::vector<std::uint64_t> ids;
    for (const auto& o : store.objects) ids.push_back(o.id().value);
    return ids;
}

// The content fingerprint of a store, as a document with it would compute it.
inline std::uint64_t content_fingerprint(const DesignDatabase& store) {
    ProjectDocument document;
    document.design = store;
    return hash_project_content(document);
}

}  // namespace vantric::model::test
