// Archives written by other applications survive read, write and read with their content: what the program
// keeps of them the first time it keeps from then on, and its own file raises no warning.
#include <gtest/gtest.h>

#include <cmath>

#include "formats/omf_project/omf_project_reader.h"
#include "formats/omf_project/project_writer.h"
#include "sample_project.h"
#include "support/test_support.h"

namespace vantric::formats::omf_project {
namespace {

namespace bm = model::block_model;

bool same_number(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void expect_same_content(const OmfProjectImport& a, const OmfProjectImport& b) {
    EXPECT_EQ(a.designs.size(), b.designs.size());
    for (std::size_t d = 0; d < std::min(a.designs.size(), b.designs.size()); ++d) {
        EXPECT_EQ(a.designs[d].layers, b.designs[d].layers);
        ASSERT_EQ(a.designs[d].objects.size(), b.designs[d].objects.size());
        for (std::size_t i = 0; i < a.designs[d].objects.size(); ++i)
            EXPECT_TRUE(model::design_objects_equal(a.designs[d].objects[i], b.designs[d].objects[i])) << i;
    }
    ASSERT_EQ(a.triangulations.size(), b.triangulations.size());
    for (std::size_t i = 0; i < a.triangulations.size(); ++i) {
        const auto& x = a.triangulations[i].record;
        const auto& y = b.triangulations[i].record;
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.mesh->vertices(), y.mesh->vertices());
        EXPECT_EQ(x.mesh->faces(), y.mesh->faces());
        EXPECT_EQ(x.color, y.color);
        EXPECT_EQ(x.line_color, y.line_color);
    }
    ASSERT_EQ(a.point_clouds.size(), b.point_clouds.size());
    for (std::size_t i = 0; i < a.point_clouds.size(); ++i) {
        EXPECT_EQ(a.point_clouds[i].record.name, b.point_clouds[i].record.name);
        EXPECT_EQ(*a.point_clouds[i].record.points, *b.point_clouds[i].record.points);
        EXPECT_EQ(a.point_clouds[i].record.colors == nullptr, b.point_clouds[i].record.colors == nullptr);
        if (a.point_clouds[i].record.colors && b.point_clouds[i].record.colors) {
            EXPECT_EQ(*a.point_clouds[i].record.colors, *b.point_clouds[i].record.colors);
        }
    }
    ASSERT_EQ(a.block_models.size(), b.block_models.size());
    for (std::size_t i = 0; i < a.block_models.size(); ++i) {
        const auto& x = a.block_models[i].record;
        const auto& y = b.block_models[i].record;
        SCOPED_TRACE(x.name);
        EXPECT_EQ(x.name, y.name);
        ASSERT_EQ(x.content.block_count, y.content.block_count);
        // A regular grid is read as a grid and written as boxes: the boxes are compared, whatever the layout.
        for (std::uint64_t k = 0; k < x.content.block_count; ++k) {
            const auto bx = bm::block_local_box(*x.geometry, k), by = bm::block_local_box(*y.geometry, k);
            ASSERT_TRUE(bx && by) << k;
            for (std::size_t c = 0; c < 3; ++c) {
                // The second frame starts at the first one's bounds' minimum, which is 0 here.
                EXPECT_NEAR(bx->min[c], by->min[c], 1e-9 * (1 + std::fabs(bx->min[c])));
                EXPECT_NEAR(bx->max[c], by->max[c], 1e-9 * (1 + std::fabs(bx->max[c])));
            }
        }
        EXPECT_EQ(x.content.origin, y.content.origin);
        ASSERT_EQ(x.content.variables.size(), y.content.variables.size());
        for (std::size_t v = 0; v < x.content.variables.size(); ++v) {
            const auto& vx = x.content.variables[v];
            const auto& vy = y.content.variables[v];
            EXPECT_EQ(vx.name, vy.name);
            EXPECT_EQ(vx.type_name, vy.type_name);
            EXPECT_EQ(vx.category_labels, vy.category_labels);
            EXPECT_EQ(vx.category_colors, vy.category_colors);
            const auto& values_x = **x.content.find_values(vx.name);
            const auto& values_y = **y.content.find_values(vy.name);
            ASSERT_EQ(values_x.size(), values_y.size());
            for (std::size_t k = 0; k < values_x.size(); ++k) EXPECT_TRUE(same_number(values_x[k], values_y[k])) << vx.name << " " << k;
        }
        EXPECT_EQ(x.color_maps, y.color_maps);
        EXPECT_EQ(x.active_color_variable, y.active_color_variable);
    }
    ASSERT_EQ(a.rasters.size(), b.rasters.size());
    for (std::size_t i = 0; i < a.rasters.size(); ++i) {
        EXPECT_EQ(a.rasters[i].record.name, b.rasters[i].record.name);
        EXPECT_EQ(*a.rasters[i].record.image, *b.rasters[i].record.image);
        EXPECT_EQ(a.rasters[i].record.source_size, b.rasters[i].record.source_size);
        EXPECT_EQ(a.rasters[i].record.world_to_uv, b.rasters[i].record.world_to_uv);
        EXPECT_EQ(a.rasters[i].record.projection, b.rasters[i].record.projection);
    }
    EXPECT_EQ(a.drill_holes.size(), b.drill_holes.size());
}

TEST(OmfFixtureRoundTrip, OtherApplicationsArchivesKeepTheirContent) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    vantric::testing::TempDir dir;
    std::size_t kept = 0;
    for (const char* name : {"tests_one_of_everything.omf", "examples_pyramid_pyramid.omf",
                             "omf-python_tests_data_continuous_colormap.omf", "omf-python_tests_data_null_attribute_values.omf"}) {
        SCOPED_TRACE(name);
        const std::string text = vantric::testing::read_file(fixtures / "omf" / name);
        const auto first = testing::reopen(std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()), name);
        ASSERT_LE(first.designs.size(), 1u);
        const auto bytes = testing::save(testing::snapshot_of_read(first), dir / name);
        const auto second = testing::reopen(bytes, name);
        EXPECT_TRUE(second.warnings.empty()) << second.warnings.front();
        expect_same_content(first, second);
        kept += first.triangulations.size() + first.point_clouds.size() + first.block_models.size() + first.rasters.size();
    }
    EXPECT_GE(kept, 14u);
}

}  // namespace
}  // namespace vantric::formats::omf_project
