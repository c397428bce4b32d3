#include "sample_project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/test_support.h"

namespace vantric::formats::omf_project::testing {

namespace bm = model::block_model;
namespace dh = model::drill_hole;
namespace pc = model::point_cloud;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

model::DesignDatabase sample_design() {
    using model::LayerId;
    using model::ObjectColor;
    using model::ObjectId;
    model::DesignDatabase store;
    store.name = "  Pit 7  ";
    store.coordinate_reference_system = "EPSG:28350";
    store.units = "m";
    store.layers = {
        {.name = "Pit", .id = LayerId{1}, .color = srgb(200, 30, 30), .elevation = 0.0f, .color_index = 7, .visible = true},
        {.name = "Hidden", .id = LayerId{2}, .color = {0.1f, 0.2f, 0.3f, 1.0f}, .elevation = 12.5f, .visible = false},
        {.name = "Pit", .id = LayerId{3}, .color = {1, 1, 1, 0.5f}, .elevation = -3.25f, .color_index = 0, .visible = true},
        {.name = "Empty", .id = LayerId{4}, .color = {0.8f, 0.8f, 0.8f, 1.0f}, .elevation = 0.8f, .visible = true},
    };
    auto add = [&](model::DesignObject object) { model::upsert_design_object(store, std::move(object)); };
    add(model::DesignPoint{ObjectId{10}, LayerId{1}, {512345.678901, 7012345.125, 312.5}, ObjectColor::fixed(0.1f, 0.5f, 0.9f, 1)});
    add(model::DesignPolyline{ObjectId{11}, LayerId{1},
                              {{{0, 0, 10}, 0.25}, {{10, 0, 10}, 0}, {{10, 10, 12}, -0.5}},
                              false, ObjectColor::by_layer(), model::FillStyle::Clear, 1.5f});
    add(model::DesignPolyline{ObjectId{12}, LayerId{2},
                              {{{0, 0, 0}, 0}, {{5, 0, 0}, 0}, {{5, 5, 0}, 0}, {{0, 5, 0}, 0}},
                              true, ObjectColor::fixed(0.2f, 0.8f, 0.3f, 0.6f), model::FillStyle::Solid, 2.5f});
    // A full circle: two arcs of a closed polyline with two vertices.
    add(model::DesignPolyline{ObjectId{13}, LayerId{2}, {{{0, 0, 5}, 1.0}, {{4, 0, 5}, 1.0}}, true,
                              ObjectColor::by_layer(), model::FillStyle::Crosses, 0.0f});
    add(model::DesignText{ObjectId{14}, LayerId{3}, {1, 2, 3}, " Ramp A ", 2.5, 0.3, ObjectColor::by_layer()});
    add(model::DesignText{ObjectId{15}, LayerId{3}, {4, 5, 6}, "   ", 1.0, -1.2, ObjectColor::fixed(1, 0, 0, 1)});
    add(model::DesignPoint{ObjectId{16}, LayerId{1}, {-1, -2, -3}, ObjectColor::by_layer()});
    store.hidden_objects.insert(ObjectId{16});
    model::raise_next_layer_id_past(store, LayerId{4});
    model::apply_document_number(store, sample_document_number);
    return store;
}

std::shared_ptr<const model::triangulation::TriangulationMesh> mesh_of(std::vector<model::Vec3> vertices,
                                                                       std::vector<model::triangulation::Face> faces) {
    auto built = model::triangulation::build_triangulation_mesh(std::move(vertices), std::move(faces));
    EXPECT_TRUE(built);
    return std::make_shared<const model::triangulation::TriangulationMesh>(std::move(*built));
}

model::triangulation::LoadedTriangulation surface(std::uint64_t id, std::string name) {
    model::triangulation::LoadedTriangulation t;
    t.id = model::TriangulationId{id};
    t.name = std::move(name);
    t.mesh = mesh_of({{0, 0, 0}, {10, 0, 1}, {10, 10, 2}, {0, 10, 3.5}}, {{0, 1, 2}, {0, 2, 3}});
    return t;
}

bm::SharedValues values(std::vector<double> v) { return std::make_shared<const bm::ValueArray>(std::move(v)); }

bm::LoadedBlockModel block_model(std::uint64_t id, std::string name, bm::BlockGeometry geometry, const bm::Xyz& local_min,
                                 const bm::Xyz& local_max, std::vector<bm::BlockModelResource> resources,
                                 std::optional<std::vector<std::uint64_t>> renderable = std::nullopt) {
    const std::uint64_t n = geometry.block_count();
    auto content = bm::create_in_memory_block_model(n, local_min, local_max, std::move(resources));
    EXPECT_TRUE(content) << content.error().message();
    bm::LoadedBlockModel model;
    model.id = model::BlockModelId{id};
    model.name = std::move(name);
    model.content = std::move(*content);
    model.geometry = std::make_shared<const bm::BlockGeometry>(std::move(geometry));
    model.renderable = std::make_shared<const bm::RenderableBlocks>(renderable ? bm::RenderableBlocks::list(std::move(*renderable))
                                                                               : bm::RenderableBlocks::all(n));
    return model;
}

std::vector<bm::BlockModelResource> grade_columns(std::size_t n, std::uint32_t seed) {
    std::vector<double> au(n), rock(n);
    for (std::size_t i = 0; i < n; ++i) {
        au[i] = 0.25 * static_cast<double>((i * 7 + seed) % 11);
        rock[i] = (i + seed) % 3 == 0 ? 3.0 : 10.0;
    }
    return {{bm::ResourceKind::Numeric, "Au", values(std::move(au)), {}, {}},
            {bm::ResourceKind::Categorical, "Rock", values(std::move(rock)), {{3, "oxide"}, {10, "fresh"}},
             {{3, srgb(180, 90, 20)}, {10, srgb(40, 40, 160)}}}};
}

std::vector<bm::LoadedBlockModel> sample_block_models() {
    std::vector<bm::LoadedBlockModel> models;
    // A regular grid placed with a rotation, two variables and a colour map of each form it can carry.
    {
        bm::RegularBlocks grid{{100, 200, 10}, {10, 10, 5}, {3, 2, 2}, 12};
        auto columns = grade_columns(12, 1);
        auto au = std::make_shared<bm::ValueArray>(*columns[0].values);
        (*au)[1] = nan;
        (*au)[2] = std::numeric_limits<double>::infinity();
        columns[0].values = au;
        auto rock = std::make_shared<bm::ValueArray>(*columns[1].values);
        (*rock)[4] = nan;  // no category
        columns[1].values = rock;
        auto m = block_model(21, "Grade model", {grid}, {100, 200, 10}, {130, 220, 20}, std::move(columns));
        const double c = std::cos(0.5), s = std::sin(0.5);
        m.content.origin = {1000, 2000, -50};
        m.content.axis_u = {c, s, 0};
        m.content.axis_v = {-s, c, 0};
        m.content.dimensions = {3, 2, 2};
        m.content.variables[0].type_name = "float";
        m.content.variables[0].default_value_text = "-99";
        m.content.variables[0].empty_value_text = "-999";
        m.content.variables[1].hidden = true;
        m.color = srgb(20, 120, 220);
        m.hide_empty_color_values = false;
        m.clip_box = bm::BlockModelSlice{{105, 205, 12}, {125, 215, 18}};
        m.active_color_variable = "Au";
        m.color_maps["Au"] = bm::DiscreteColorMap{{{1, 0.5, false}, {2, 1.5, true}}, {srgb(0, 0, 0, 0), srgb(0, 200, 0), srgb(250, 0, 0)}};
        m.color_maps["Rock"] = bm::CategoryColorMap{{{3, srgb(180, 90, 20)}, {10, srgb(40, 40, 160)}}};
        m.header = model::build_dataset_header(std::string("grade.csv"), std::string("csv"));
        models.push_back(std::move(m));
    }
    // Sub-blocks of a regular parent grid of 10 m cells, split in halves, with only some blocks drawn.
    {
        std::vector<bm::BlockBox> boxes{{{0, 0, 0}, {10, 10, 10}},  {{10, 0, 0}, {15, 10, 10}}, {{15, 0, 0}, {20, 10, 10}},
                                        {{0, 10, 0}, {5, 15, 5}},   {{5, 10, 0}, {10, 15, 5}},  {{0, 15, 0}, {10, 20, 10}}};
        std::vector<bm::BlockModelResource> columns{{bm::ResourceKind::Numeric, "Cu", values({0.1, 0.2, 0.3, 0.4, 0.5, 0.6}), {}, {}}};
        auto m = block_model(22, "Sub-blocked", {bm::FreeFormBlocks{boxes}}, {0, 0, 0}, {20, 20, 10}, std::move(columns),
                             std::vector<std::uint64_t>{0, 2, 3, 5});
        m.content.origin = {500, 600, 700};
        m.color_maps["Cu"] = bm::ContinuousColorMap{{srgb(0, 0, 255), srgb(255, 255, 0), srgb(255, 0, 0)}, 0.1, 0.6};
        m.active_color_variable = "Cu";
        models.push_back(std::move(m));
    }
    // Free-form sub-blocks: boxes of any size inside local bounds that do not start at zero.
    {
        std::vector<bm::BlockBox> boxes{{{-3.3, 1.7, 0.1}, {0.4, 7.1, 2.2}}, {{0.4, 1.7, 0.1}, {9.9, 3.3, 1.05}},
                                        {{0.4, 3.3, 0.1}, {9.9, 7.1, 2.2}}};
        auto m = block_model(23, "Free-form", {bm::FreeFormBlocks{boxes}}, {-3.3, 1.7, 0.1}, {9.9, 7.1, 2.2},
                             grade_columns(3, 2));
        m.visible = false;
        m.active_color_variable = "Rock";
        m.color_maps["Rock"] = bm::categorical_color_transfer_function(m.content.variables[1]);
        models.push_back(std::move(m));
    }
    // A grid stored brick by brick.
    {
        bm::BrickedBlocks grid{{2, 2, 1}, {0, 0, 0}, {2, 2, 2}, {3, 3, 2}, 18};
        auto m = block_model(24, "Bricked", {grid}, {0, 0, 0}, {6, 6, 4}, grade_columns(18, 3));
        m.active_color_variable = "Au";
        m.color_maps["Rock"] = bm::categorical_color_transfer_function(m.content.variables[1]);
        models.push_back(std::move(m));
    }
    return models;
}

dh::DrillHoleCollection sample_drill_holes() {
    std::vector<dh::DrillHole> holes;
    {
        dh::DrillHole h;
        h.dhid = "DH1";
        h.collar = {10, 20, 100};
        h.diameter = 0.1;
        h.trace = {{0, {10, 20, 100}}, {50, {12, 20, 50}}, {100, {15, 21, 0}}};
        h.intervals = {{10, 20, {{"Au", 1.5}, {"Rock", std::string("oxide")}}},
                       {20, 30, {{"Au", nan}, {"Rock", std::string("fresh")}}},
                       {30, 40, {{"Au", 2.0}, {"Rock", std::string()}}}};
        holes.push_back(std::move(h));
    }
    {
        // One station: nothing to draw, but its record and intervals are kept.
        dh::DrillHole h;
        h.dhid = "DH2";
        h.collar = {0, 0, 0};
        h.trace = {{0, {0, 0, 0}}};
        h.intervals = {{0, 5, {{"Au", 0.5}}}};
        holes.push_back(std::move(h));
    }
    {
        // Render ranges that cover no segment.
        dh::DrillHole h;
        h.dhid = "DH3";
        h.collar = {5, 5, 5};
        h.trace = {{0, {5, 5, 5}}, {20, {5, 5, -15}}};
        h.render_ranges = {{500, 600}};
        holes.push_back(std::move(h));
    }
    {
        // Numbers that are not finite travel as null and come back as NaN.
        dh::DrillHole h;
        h.dhid = "DH4";
        h.collar = {1, 1, 1};
        h.diameter = std::numeric_limits<double>::infinity();
        h.trace = {{0, {1, 1, 1}}, {nan, {1, 1, nan}}, {30, {1, 1, -29}}};
        h.render_ranges = {{0, 10}, {20, 30}};
        h.intervals = {{nan, 5, {{"Au", 3.0}}}, {5, 25, {{"Au", 4.0}, {"Note", std::string("b")}}}};
        holes.push_back(std::move(h));
    }
    dh::DrillHoleCollection collection;
    collection.id = model::DrillHoleId{31};
    collection.name = "Collars";
    collection.dataset = std::make_shared<const dh::DrillHoleDataset>(dh::build_drill_hole_dataset(std::move(holes)));
    collection.visible = false;
    collection.color.active_field = "Au";
    collection.color.preset = dh::DrillColorPreset::Heat;
    collection.color.smooth = false;
    collection.color.stops = {{0.0f, {1, 0, 0}}, {0.1f, {0.5f, 0.5f, 0}}, {1.0f, {0, 0, 1}}};
    collection.color.categories = {{"oxide", {0.9f, 0.5f, 0.1f}}};
    collection.header = model::build_dataset_header(std::string("collars.csv"), std::nullopt);
    return collection;
}

std::vector<pc::LoadedPointCloud> sample_point_clouds() {
    std::vector<pc::LoadedPointCloud> clouds(2);
    auto& scan = clouds[0];
    scan.id = model::PointCloudId{41};
    scan.name = "Scan";
    scan.points = std::make_shared<const std::vector<pc::PointXyz>>(
        std::vector<pc::PointXyz>{{0, 0, 0}, {1.5, 2.25, 3.125}, {512000.123, 7010000.5, 400}, {-1, -2, -3}, {7, 8, 9}});
    scan.colors = std::make_shared<const std::vector<std::uint32_t>>(
        std::vector<std::uint32_t>{0xFF0000FFu, 0x80FF00FFu, 0xFFFFFFFFu, 0x00000000u, 0x12345678u});
    scan.color = {0.25f, 0.5f, 0.75f, 1.0f};
    scan.point_size = 0.1f;
    scan.header = model::build_dataset_header(std::string("scan.laz"), std::string("laz"));
    auto& plain = clouds[1];
    plain.id = model::PointCloudId{42};
    plain.name = "Scan";
    plain.points = std::make_shared<const std::vector<pc::PointXyz>>(std::vector<pc::PointXyz>{{1, 1, 1}, {2, 2, 2}});
    plain.point_size = 3.0f;
    plain.visible = false;
    return clouds;
}

model::raster::LoadedRaster sample_raster() {
    model::raster::LoadedRaster r;
    r.id = model::RasterTextureId{7};
    r.name = "Photo";
    r.driver_name = "GeoTIFF";
    r.projection = " EPSG:28350 ";
    std::vector<std::uint8_t> pixels(5 * 3 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 17 + 3);
    r.image = std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels));
    r.source_size = {5, 3};
    r.preview_size = {2, 1};
    r.preview = *build_raster_preview(r.image, r.source_size, r.preview_size);
    r.world_to_uv = {0.5, 0, -2, 0, -0.5, 3};
    r.header = model::build_dataset_header(std::string("photo.tif"), std::nullopt);
    return r;
}

}  // namespace

std::array<float, 4> srgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return srgb8_to_linear({r, g, b, a});
}

ProjectWriteSnapshot sample_project() {
    ProjectWriteSnapshot snapshot;
    auto design = sample_design();
    snapshot.name = design.name;
    snapshot.application = "Vantric 0.3.0";
    snapshot.project = ProjectDesignPart{std::make_shared<const model::DesignDatabase>(design),
                                         design.coordinate_reference_system, design.units};
    auto first = surface(5, "Pit shell");
    first.color = srgb(150, 160, 170);
    first.line_color = {0.1f, 0.2f, 0.3f, 0.4f};
    first.line_weight.reset();
    first.raster_opacity = 0.75f;
    first.raster_texture_id = model::RasterTextureId{7};
    first.visible = false;
    first.header = model::build_dataset_header(std::string("shell.dxf"), std::string("dxf"));
    auto second = surface(6, "Pit shell");
    second.line_weight = 2.0f;
    snapshot.triangulations = {first, second, surface(8, "Designs")};
    snapshot.block_models = sample_block_models();
    snapshot.drill_holes = {sample_drill_holes()};
    snapshot.point_clouds = sample_point_clouds();
    snapshot.rasters = {sample_raster()};
    return snapshot;
}

ProjectWriteSnapshot snapshot_of_read(const OmfProjectImport& read) {
    ProjectWriteSnapshot snapshot;
    snapshot.name = read.name;
    snapshot.application = "Vantric 0.3.0";
    if (!read.designs.empty()) {
        auto design = read.designs.front();
        design.name = read.name;
        snapshot.project = ProjectDesignPart{std::make_shared<const model::DesignDatabase>(std::move(design)),
                                             read.coordinate_reference_system, read.units};
    }
    for (const auto& t : read.triangulations) {
        auto record = t.record;
        record.id = model::TriangulationId{t.stored_id.value_or(0)};
        if (t.stored_raster) record.raster_texture_id = model::RasterTextureId{*t.stored_raster};
        snapshot.triangulations.push_back(std::move(record));
    }
    for (const auto& m : read.block_models) {
        auto record = bm::clone_loaded_block_model(m.record);
        record.id = model::BlockModelId{m.stored_id.value_or(0)};
        snapshot.block_models.push_back(std::move(record));
    }
    for (const auto& d : read.drill_holes) {
        auto record = d.record;
        record.id = model::DrillHoleId{d.stored_id.value_or(0)};
        snapshot.drill_holes.push_back(std::move(record));
    }
    for (const auto& c : read.point_clouds) {
        auto record = c.record;
        record.id = model::PointCloudId{c.stored_id.value_or(0)};
        snapshot.point_clouds.push_back(std::move(record));
    }
    for (const auto& r : read.rasters) {
        auto record = r.record;
        record.id = model::RasterTextureId{r.stored_id.value_or(0)};
        snapshot.rasters.push_back(std::move(record));
    }
    return snapshot;
}

std::shared_ptr<const std::vector<std::uint8_t>> save(const ProjectWriteSnapshot& snapshot, const std::filesystem::path& path) {
    auto saved = save_omf_project(path, snapshot, {});
    EXPECT_TRUE(saved) << saved.error().chain();
    const std::string text = vantric::testing::read_file(path);
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

OmfProjectImport reopen(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes, std::string_view file_name) {
    auto read = read_omf_project(file_name, bytes, {});
    EXPECT_TRUE(read) << read.error().chain();
    return read ? std::move(*read) : OmfProjectImport{};
}

}  // namespace vantric::formats::omf_project::testing
