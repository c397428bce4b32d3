/*
 * Chained calls collect OMF elements in elements_, in call order, and write turns them into one
 * archive on disk. Vertex and triangle arrays go to builder_ while an element is made, and the
 * element keeps what builder_ returns, so the same builder_ has to finish the project. Name,
 * reference system, units and origin wait in fields until then, so their setters may come anywhere
 * before write.
 */
#include "project_archives.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace vantric::app::test {

namespace testing = formats::omf_project::testing;

ProjectArchive& ProjectArchive::designs(std::vector<LayerSpec> layers) {
    std::vector<omf::Element> layer_elements;
    for (const LayerSpec& layer : layers) {
        std::vector<omf::Element> objects;
        for (const PointSpec& p : layer.points) {
            // The record takes its layer from p.layer, and nothing here ties that to the enclosing
            // layer.id. Doubled braces print as single ones: point 5 in layer 1 at 1.5, 2.5, 3.5
            // gives {"Point":{"id":5,"layer":1,"pos":[1.5,2.5,3.5],"color":"ByLayer"}}.
            omf::Metadata metadata{{"vantric:object", fmt::format(R"({{"Point":{{"id":{},"layer":{},"pos":[{},{},{}],"color":"ByLayer"}}}})",
                                                                  p.id, p.layer, p.pos[0], p.pos[1], p.pos[2])}};
            if (p.hidden) metadata["vantric:style"] = R"({"visible":false})";
            objects.push_back(testing::element(fmt::format("P{}", p.id),
                                               omf::PointSet{{0, 0, 0}, builder_.vertices({p.pos})}, std::move(metadata)));
        }
        omf::Metadata metadata{{"vantric:kind", "\"design_layer\""},
                               {"vantric:layer", fmt::format(R"({{"id":{},"name":{},"color_index":null,"color":[1,1,1,1],)"
                                                             R"("visible":{},"elevation":0}})",
                                                             layer.id, nlohmann::json(layer.name).dump(), layer.visible ? "true" : "false")}};
        // An empty name stays empty in the layer record; the fallback "Layer" names just the
        // element.
        layer_elements.push_back(testing::element(layer.name.empty() ? "Layer" : layer.name,
                                                  omf::Composite{std::move(objects)}, std::move(metadata)));
    }
    elements_.push_back(testing::element("Designs", omf::Composite{std::move(layer_elements)},
                                         {{"vantric:kind", "\"designs\""}}));
    return *this;
}

ProjectArchive& ProjectArchive::surface(SurfaceSpec spec) {
    const double o = spec.offset;
    // The square slopes from z 0 to z 1 along y: offset 2 gives (2,2,0), (3,2,0), (3,3,1),
    // (2,3,1).
    const std::vector<omf::Vec3> corners{{o, o, 0}, {o + 1, o, 0}, {o + 1, o + 1, 1}, {o, o + 1, 1}};
    omf::Metadata metadata{{"vantric:kind", "\"triangulation\""},
                           {"vantric:name", nlohmann::json(spec.name).dump()}};
    // Without a stored id the key is absent; id 7 is written as a JSON string, quotes included.
    if (spec.stored_id) metadata["vantric:id"] = fmt::format("\"{}\"", *spec.stored_id);
    elements_.push_back(testing::element(spec.name.empty() ? "Surface" : spec.name,
                                         omf::Surface{{0, 0, 0}, builder_.vertices(corners),
                                                      builder_.triangles({{0, 1, 2}, {0, 2, 3}})},
                                         std::move(metadata)));
    return *this;
}

ProjectArchive& ProjectArchive::point_cloud(std::string name, std::vector<omf::Vec3> points) {
    elements_.push_back(testing::element(std::move(name), omf::PointSet{{0, 0, 0}, builder_.vertices(points)}));
    return *this;
}

ProjectArchive& ProjectArchive::name(std::string name) {
    name_ = std::move(name);
    return *this;
}

ProjectArchive& ProjectArchive::crs(std::string crs, std::string units) {
    crs_ = std::move(crs);
    units_ = std::move(units);
    return *this;
}

ProjectArchive& ProjectArchive::origin(omf::Vec3 origin) {
    origin_ = origin;
    return *this;
}

// Moves elements_ out, so it is the last call, made once per archive.
void ProjectArchive::write(const std::filesystem::path& path) {
    omf::Project project = testing::project_of(std::move(elements_));
    project.name = name_;
    project.coordinate_reference_system = crs_;
    project.units = units_;
    project.origin = origin_;
    const auto bytes = builder_.finish(project);
    vantric::testing::write_file(path, std::string(bytes->begin(), bytes->end()));
}

}  // namespace vantric::app::test
