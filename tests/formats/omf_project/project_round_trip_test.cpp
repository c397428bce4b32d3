// Projects written and read back: every kind of content returns equal, record by record and by the project
// fingerprint, and a second save of the reopened project writes the same array members.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "formats/omf_project/omf_project_reader.h"
#include "formats/omf_project/project_writer.h"
#include "model/project_document.h"
#include "platform/zip/zip_reader.h"
#include "sample_project.h"
#include "support/test_support.h"

namespace vantric::formats::omf_project {
namespace {

namespace bm = model::block_model;
namespace dh = model::drill_hole;
using testing::reopen;
using testing::sample_project;
using testing::save;

// Numbers that were not finite are written as null and come back as NaN: any two such numbers match.
bool same_number(double a, double b) { return a == b || (!std::isfinite(a) && !std::isfinite(b)); }
// Compares the axes one by one, so a point with one lost coordinate still has to match in the
// other two.
bool same_point(const model::Vec3& a, const model::Vec3& b) {
    return same_number(a.x, b.x) && same_number(a.y, b.y) && same_number(a.z, b.z);
}

// The first argument is the hole as it was written and the second the hole as read. They cannot be
// swapped, because the allowance for the diameter is made on the written side alone.
void expect_same_hole(const dh::DrillHole& a, const dh::DrillHole& b) {
    SCOPED_TRACE(a.dhid);
    EXPECT_EQ(a.dhid, b.dhid);
    EXPECT_TRUE(same_point(a.collar, b.collar));
    // A diameter is optional, so one that is not finite is expected back as absent and not as NaN:
    // both NaN and no value must read as no value.
    const auto finite_diameter = a.diameter && std::isfinite(*a.diameter) ? a.diameter : std::nullopt;
    EXPECT_EQ(finite_diameter, b.diameter);
    // The sizes are asserted before the loops index both sides. A failed assertion leaves this
    // helper only; the calling test goes on with the next hole.
    ASSERT_EQ(a.trace.size(), b.trace.size());
    for (std::size_t i = 0; i < a.trace.size(); ++i) {
        EXPECT_TRUE(same_number(a.trace[i].depth, b.trace[i].depth)) << i;
        EXPECT_TRUE(same_point(a.trace[i].position, b.trace[i].position)) << i;
    }
    ASSERT_EQ(a.render_ranges.size(), b.render_ranges.size());
    for (std::size_t i = 0; i < a.render_ranges.size(); ++i) {
        EXPECT_TRUE(same_number(a.render_ranges[i].first, b.render_ranges[i].first));
        EXPECT_TRUE(same_number(a.render_ranges[i].second, b.render_ranges[i].second));
    }
    ASSERT_EQ(a.intervals.size(), b.intervals.size());
    for (std::size_t i = 0; i < a.intervals.size(); ++i) {
        EXPECT_TRUE(same_number(a.intervals[i].from, b.intervals[i].from)) << i;
        EXPECT_TRUE(same_number(a.intervals[i].to, b.intervals[i].to)) << i;
        ASSERT_EQ(a.intervals[i].values.size(), b.intervals[i].values.size());
        for (const auto& [name, value] : a.intervals[i].values) {
            // The value counts are already known to be equal, so finding each written name on the
            // read side proves that the two sets of names are the same. A missing name makes at()
            // throw, which fails the test.
            const auto& other = b.intervals[i].values.at(name);
            // The types must agree before std::get is used below, since it throws when the variant
            // holds the other type. A number that came back as text is reported here by field
            // name.
            ASSERT_EQ(value.index(), other.index()) << name;
            if (const auto* number = std::get_if<double>(&value)) {
                EXPECT_TRUE(same_number(*number, std::get<double>(other)));
            } else {
                EXPECT_EQ(std::get<std::string>(value), std::get<std::string>(other));
            }
        }
    }
}

// The world corners of every drawn block, in drawing order.
std::vector<bm::BlockBox> world_boxes(const bm::LoadedBlockModel& m) {
    std::vector<bm::BlockBox> out;
    const auto& c = m.content;
    const auto place = [&](const bm::Xyz& p) {
        bm::Xyz w{};
        // Local coordinates run along the model's own axes. With axes that are not turned and an
        // origin of 100 in x, a local 20 gives 120. With turned axes the two results are opposite
        // corners of the block, no longer its smallest and largest world coordinates.
        for (std::size_t a = 0; a < 3; ++a) w[a] = c.origin[a] + p[0] * c.axis_u[a] + p[1] * c.axis_v[a] + p[2] * c.axis_w[a];
        return w;
    };
    m.renderable->for_each([&](std::uint64_t i) {
        const auto box = *bm::block_local_box(*m.geometry, i);
        out.push_back({place(box.min), place(box.max)});
    });
    return out;
}

// Takes the written model first and the imported one second. Header and display settings must be
// equal as they stand, whereas blocks, values and clip box are brought to a common footing before
// they are compared.
void expect_same_block_model(const bm::LoadedBlockModel& a, const ImportedBlockModel& imported) {
    const auto& b = imported.record;
    SCOPED_TRACE(a.name);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(imported.stored_id, std::optional<std::uint64_t>(a.id.value));
    EXPECT_EQ(a.header.source_filename, b.header.source_filename);
    EXPECT_EQ(a.header.source_format, b.header.source_format);
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.visible, b.visible);
    EXPECT_EQ(a.hide_empty_color_values, b.hide_empty_color_values);
    EXPECT_EQ(a.active_color_variable, b.active_color_variable);
    // The axes must return exactly. The origin is not compared here, since it may move with the
    // local frame; the world corners below cover it.
    EXPECT_EQ(a.content.axis_u, b.content.axis_u);
    EXPECT_EQ(a.content.axis_v, b.content.axis_v);
    EXPECT_EQ(a.content.axis_w, b.content.axis_w);
    // Only the drawn blocks are written: the read model holds them all, in drawing order, at the same places.
    const auto boxes_a = world_boxes(a), boxes_b = world_boxes(b);
    ASSERT_EQ(boxes_a.size(), boxes_b.size());
    EXPECT_EQ(b.content.block_count, boxes_a.size());
    for (std::size_t i = 0; i < boxes_a.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k) {
            // The tolerance grows with the coordinate, because moving the origin costs a few last
            // digits. At a northing of 7012000 it is about 0.007, near zero it is 1e-9.
            EXPECT_NEAR(boxes_a[i].min[k], boxes_b[i].min[k], 1e-9 * (1 + std::fabs(boxes_a[i].min[k]))) << i;
            EXPECT_NEAR(boxes_a[i].max[k], boxes_b[i].max[k], 1e-9 * (1 + std::fabs(boxes_a[i].max[k]))) << i;
        }
    ASSERT_EQ(a.content.variables.size(), b.content.variables.size());
    for (std::size_t v = 0; v < a.content.variables.size(); ++v) {
        const auto& va = a.content.variables[v];
        const auto& vb = b.content.variables[v];
        SCOPED_TRACE(va.name);
        EXPECT_EQ(va.name, vb.name);
        EXPECT_EQ(va.type_name, vb.type_name);
        EXPECT_EQ(va.default_value_text, vb.default_value_text);
        EXPECT_EQ(va.empty_value_text, vb.empty_value_text);
        EXPECT_EQ(va.hidden, vb.hidden);
        EXPECT_EQ(va.category_labels, vb.category_labels);
        EXPECT_EQ(va.category_colors, vb.category_colors);
        const auto& values_a = **a.content.find_values(va.name);
        const auto& values_b = **b.content.find_values(vb.name);
        // The written values are indexed by block number and the read ones by row. If blocks 0 and
        // 3 are drawn, the value of block 3 is compared with row 1, so the row must advance once
        // per drawn block.
        std::size_t row = 0;
        a.renderable->for_each([&](std::uint64_t i) {
            double expected = values_a[i];
            // A category value that is no code is no category.
            if (!va.category_labels.empty() && !va.category_labels.contains(static_cast<std::uint32_t>(expected)))
                expected = std::numeric_limits<double>::quiet_NaN();
            // The cast in the check above cuts 1.5 down to 1, which may well be a known code, so
            // fractions need this test of their own: 1.5 differs from its whole part 1 and is
            // expected as NaN.
            if (!va.category_labels.empty() && (expected != std::trunc(expected) || expected < 0))
                expected = std::numeric_limits<double>::quiet_NaN();
            EXPECT_TRUE(same_number(expected, values_b[row])) << "row " << row << ": " << expected << " " << values_b[row];
            ++row;
        });
    }
    if (a.clip_box) {
        ASSERT_TRUE(b.clip_box);
        for (std::size_t k = 0; k < 3; ++k) {
            // The read model starts at a local minimum of zero, so the clip box shifts with it:
            // with a local minimum of 20, an edge at 21 comes back as 1.
            EXPECT_DOUBLE_EQ(a.clip_box->min[k] - a.content.local_min[k], b.clip_box->min[k]);
            EXPECT_DOUBLE_EQ(a.clip_box->max[k] - a.content.local_min[k], b.clip_box->max[k]);
        }
    } else {
        EXPECT_FALSE(b.clip_box);
    }
    // The colour maps are compared as a whole, whichever variable is the active one.
    EXPECT_EQ(a.color_maps, b.color_maps);
}

// Holds one saved and reopened sample project. GoogleTest makes a new fixture for each test, so
// the tests may change their copy without affecting one another.
class OmfProjectRoundTrip : public ::testing::Test {
protected:
    // The order matters: the snapshot is built, then saved, and what is read comes from the saved
    // bytes and not from the snapshot.
    void SetUp() override {
        original_ = sample_project();
        bytes_ = save(original_, dir_ / "pit.omf");
        read_ = reopen(bytes_);
    }
    // Declared first and so destroyed last: the directory outlives the other members, and each
    // test gets its own.
    vantric::testing::TempDir dir_;
    ProjectWriteSnapshot original_;
    // The bytes of the first save are kept, because the test of the second save compares its
    // arrays with them.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    OmfProjectImport read_;
};

// Goes through the project kind by kind and compares records in their stored order. Ids are
// checked on the import wrapper, where the reader leaves the number found in the file, and not on
// the record.
TEST_F(OmfProjectRoundTrip, EveryKindReadsBackEqual) {
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(read_.warnings.empty()) << read_.warnings.front();
    EXPECT_EQ(read_.name, "  Pit 7  ");
    EXPECT_EQ(read_.coordinate_reference_system, "EPSG:28350");
    EXPECT_EQ(read_.units, "m");

    // Designs: the ids a file holds are the local ones.
    auto design = *original_.project->design;
    // The design is a copy, so the renumbering does not touch the snapshot. Without it the ids
    // would still carry the number of the open document and none would match.
    model::apply_document_number(design, 0);
    ASSERT_EQ(read_.designs.size(), 1u);
    const auto& store = read_.designs[0];
    EXPECT_EQ(store.layers, design.layers);
    ASSERT_EQ(store.objects.size(), design.objects.size());
    for (std::size_t i = 0; i < design.objects.size(); ++i)
        EXPECT_TRUE(model::design_objects_equal(store.objects[i], design.objects[i])) << i;
    // Hidden objects are kept by id, so this comparison also depends on the renumbering above.
    EXPECT_EQ(store.hidden_objects, design.hidden_objects);
    // Just the designs are filled in, so the two hashes compare design content. The other kinds
    // are covered by the record checks that follow.
    model::ProjectDocument before, after;
    before.design = design;
    after.design = store;
    after.design.name = read_.name;  // the name, system and units a reopened project takes from the file
    after.design.coordinate_reference_system = read_.coordinate_reference_system;
    after.design.units = read_.units;
    EXPECT_EQ(model::hash_project_content(before), model::hash_project_content(after));

    ASSERT_EQ(read_.triangulations.size(), original_.triangulations.size());
    for (std::size_t i = 0; i < original_.triangulations.size(); ++i) {
        const auto& a = original_.triangulations[i];
        const auto& imported = read_.triangulations[i];
        const auto& b = imported.record;
        SCOPED_TRACE(a.name);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(imported.stored_id, std::optional<std::uint64_t>(a.id.value));
        // Vertices must come back bit for bit. Unlike the block corners they are compared without
        // a tolerance.
        EXPECT_EQ(a.mesh->vertices(), b.mesh->vertices());
        EXPECT_EQ(a.mesh->faces(), b.mesh->faces());
        EXPECT_EQ(a.color, b.color);
        EXPECT_EQ(a.line_color, b.line_color);
        EXPECT_EQ(a.line_weight, b.line_weight);
        EXPECT_EQ(a.raster_opacity, b.raster_opacity);
        EXPECT_EQ(a.visible, b.visible);
        EXPECT_EQ(a.header.source_filename, b.header.source_filename);
        EXPECT_EQ(a.header.source_format, b.header.source_format);
        // The link to a draped raster is stored as a plain number. It is unwrapped from the typed
        // id here, and a surface without a raster must read back without a link, not with 0.
        const std::optional<std::uint64_t> raster =
            a.raster_texture_id ? std::optional<std::uint64_t>(a.raster_texture_id->value) : std::nullopt;
        EXPECT_EQ(imported.stored_raster, raster);
    }

    ASSERT_EQ(read_.block_models.size(), original_.block_models.size());
    for (std::size_t i = 0; i < original_.block_models.size(); ++i)
        expect_same_block_model(original_.block_models[i], read_.block_models[i]);

    ASSERT_EQ(read_.drill_holes.size(), 1u);
    const auto& holes_a = original_.drill_holes[0];
    const auto& imported_holes = read_.drill_holes[0];
    const auto& holes_b = imported_holes.record;
    EXPECT_EQ(holes_b.name, holes_a.name);
    // This id, and the 7 of the raster below, are literals that have to agree with the sample
    // project.
    EXPECT_EQ(imported_holes.stored_id, std::optional<std::uint64_t>(31));
    EXPECT_EQ(holes_b.visible, holes_a.visible);
    EXPECT_EQ(holes_b.color, holes_a.color);
    EXPECT_EQ(holes_b.header.source_filename, holes_a.header.source_filename);
    EXPECT_EQ(holes_b.header.source_format, holes_a.header.source_format);
    // Every hole comes back, those that cannot be drawn included.
    ASSERT_EQ(holes_b.dataset->holes.size(), holes_a.dataset->holes.size());
    for (std::size_t i = 0; i < holes_a.dataset->holes.size(); ++i) expect_same_hole(holes_a.dataset->holes[i], holes_b.dataset->holes[i]);
    ASSERT_EQ(holes_b.dataset->fields.size(), holes_a.dataset->fields.size());
    for (std::size_t i = 0; i < holes_a.dataset->fields.size(); ++i) {
        EXPECT_EQ(holes_b.dataset->fields[i].name, holes_a.dataset->fields[i].name);
        // A field must keep its type even when no hole has a value for it, so the type is compared
        // here apart from the interval values.
        EXPECT_EQ(holes_b.dataset->fields[i].is_numeric(), holes_a.dataset->fields[i].is_numeric());
    }

    ASSERT_EQ(read_.point_clouds.size(), original_.point_clouds.size());
    for (std::size_t i = 0; i < original_.point_clouds.size(); ++i) {
        const auto& a = original_.point_clouds[i];
        const auto& imported = read_.point_clouds[i];
        const auto& b = imported.record;
        SCOPED_TRACE(i);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(imported.stored_id, std::optional<std::uint64_t>(a.id.value));
        EXPECT_EQ(*a.points, *b.points);
        // A cloud without colours has a null pointer, not an empty array. Both sides must agree on
        // that before the arrays are opened below.
        EXPECT_EQ(a.colors == nullptr, b.colors == nullptr);
        if (a.colors && b.colors) {
            EXPECT_EQ(*a.colors, *b.colors);
        }
        EXPECT_EQ(a.color, b.color);
        EXPECT_EQ(a.point_size, b.point_size);
        EXPECT_EQ(a.visible, b.visible);
        EXPECT_EQ(a.header.source_filename, b.header.source_filename);
        EXPECT_EQ(a.header.source_format, b.header.source_format);
    }

    ASSERT_EQ(read_.rasters.size(), 1u);
    const auto& ra = original_.rasters[0];
    const auto& rb = read_.rasters[0].record;
    EXPECT_EQ(read_.rasters[0].stored_id, std::optional<std::uint64_t>(7));
    EXPECT_EQ(rb.name, ra.name);
    EXPECT_EQ(rb.world_to_uv, ra.world_to_uv);
    EXPECT_EQ(rb.projection, ra.projection);
    EXPECT_EQ(rb.source_size, ra.source_size);
    EXPECT_EQ(rb.preview_size, ra.preview_size);
    // Picture and preview are compared by content through their pointers, since the reader holds
    // buffers of its own.
    EXPECT_EQ(*rb.image, *ra.image);
    EXPECT_EQ(*rb.preview, *ra.preview);
    EXPECT_EQ(rb.visible, ra.visible);
    EXPECT_EQ(rb.header.source_filename, ra.header.source_filename);
    EXPECT_EQ(rb.header.source_format, ra.header.source_format);
    EXPECT_EQ(rb.driver_name, "OMF texture");  // the reader of the picture is now the project file
}

// Maps each array member of a file to its bytes as they are stored. Looking them up by name makes
// the comparison independent of the order in the archive.
std::map<std::string, std::vector<std::uint8_t>> array_members(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes) {
    auto archive = platform::zip::ZipReader::open(bytes);
    EXPECT_TRUE(archive);
    std::map<std::string, std::vector<std::uint8_t>> out;
    for (const auto& entry : archive->entries()) {
        // The index describes the project and may differ between saves, so it is left out; what
        // remains are the arrays.
        if (entry.name == "index.json.gz") continue;
        auto data = *archive->stored_data(entry);
        // The bytes are copied, so the map stays valid after the archive reader goes out of scope.
        out.emplace(entry.name, std::vector<std::uint8_t>(data.begin(), data.end()));
    }
    return out;
}

// A model on a grid reopens as that grid: a regular grid as a regular layout of the same counts and cell
// sizes, a grid of listed planes as one of the same planes, its blocks, values and clip box where they were.
TEST(OmfProjectGridRoundTrip, GridsReopenAsTheSameGrid) {
    ProjectWriteSnapshot snapshot;
    snapshot.name = "Grids";
    snapshot.application = "Vantric 0.3.0";
    // The first pass builds the regular grid and the second the grid of listed planes. Everything
    // but the extents, the layout, the name and the id is the same for both.
    for (std::size_t k = 0; k < 2; ++k) {
        const bool regular = k == 0;
        const bm::Dims dims{4, 3, 2};
        // One value per cell: 4 x 3 x 2 = 24.
        const std::uint64_t n = 24;
        std::vector<double> au(n);
        // The values repeat after seven blocks, which fits none of the grid's dimensions. Cells
        // written in another axis order would therefore show as wrong values.
        for (std::uint64_t i = 0; i < n; ++i) au[i] = 0.5 * static_cast<double>(i % 7);
        bm::LoadedBlockModel m;
        m.id = model::BlockModelId{40 + k};
        m.name = regular ? "Regular" : "Tensor";
        // The extents have to agree with the layouts below. Regular: 20 + 4 x 10 = 60, 30 + 3 x 10
        // = 60 and 40 + 2 x 5 = 50. Listed planes: 27, 36 and 43 are the last plane of each axis.
        const bm::Xyz lo{20, 30, 40}, hi = regular ? bm::Xyz{60, 60, 50} : bm::Xyz{27, 36, 43};
        m.content = *bm::create_in_memory_block_model(n, lo, hi, {{bm::ResourceKind::Numeric, "Au", std::make_shared<const bm::ValueArray>(au), {}, {}}});
        m.content.origin = {512000, 7012000, 300};
        // Turns the grid by 0.3 radians about the vertical, so u and v stay perpendicular and of
        // unit length. A reader that ignored the axes would put the blocks in the wrong place.
        const double c = std::cos(0.3), s = std::sin(0.3);
        m.content.axis_u = {c, s, 0};
        m.content.axis_v = {-s, c, 0};
        if (regular)
            m.geometry = std::make_shared<const bm::BlockGeometry>(bm::BlockGeometry{bm::RegularBlocks{lo, {10, 10, 5}, dims, n}});
        else
            m.geometry = std::make_shared<const bm::BlockGeometry>(bm::BlockGeometry{bm::TensorBlocks{
                {std::vector<double>{20, 21, 23, 24.5, 27}, std::vector<double>{30, 31, 33.25, 36}, std::vector<double>{40, 42, 43}}, dims, n}});
        m.renderable = std::make_shared<const bm::RenderableBlocks>(bm::RenderableBlocks::all(n));
        // The box is given in local coordinates, 21 to 23 along u for example. Counted from the
        // grid's lower corner it must read back as 1 to 3.
        m.clip_box = bm::BlockModelSlice{{lo[0] + 1, lo[1] + 2, lo[2]}, {lo[0] + 3, lo[1] + 4, lo[2] + 1}};
        m.active_color_variable = "Au";
        snapshot.block_models.push_back(std::move(m));
    }
    vantric::testing::TempDir dir;
    const auto read = reopen(save(snapshot, dir / "grids.omf"));
    ASSERT_EQ(read.block_models.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        expect_same_block_model(snapshot.block_models[k], read.block_models[k]);
        const auto& back = read.block_models[k].record;
        EXPECT_EQ(back.content.dimensions, (bm::Dims{4, 3, 2}));
        if (k == 0) {
            // get_if gives null for any other layout, so a regular grid that came back as listed
            // planes or loose blocks stops here, before its fields are read.
            const auto* grid = std::get_if<bm::RegularBlocks>(&back.geometry->layout);
            ASSERT_TRUE(grid);
            EXPECT_EQ(grid->dims, (bm::Dims{4, 3, 2}));
            EXPECT_EQ(grid->cell_size, (bm::Xyz{10, 10, 5}));
        } else {
            const auto* grid = std::get_if<bm::TensorBlocks>(&back.geometry->layout);
            ASSERT_TRUE(grid);
            // The planes are counted from the first one after reading: 30, 31, 33.25 and 36 become
            // 0, 1, 3.25 and 6. The uneven spacing shows that they were not replaced by equal
            // steps.
            EXPECT_EQ(grid->planes[1], (std::vector<double>{0, 1, 3.25, 6}));
        }
    }
}

// The second save starts from what was read and not from the sample, so a value that is lost or
// altered in reading changes the bytes of an array.
TEST_F(OmfProjectRoundTrip, ASecondSaveWritesTheSameArrays) {
    const auto again = save(testing::snapshot_of_read(read_), dir_ / "again.omf");
    const auto first = array_members(bytes_), second = array_members(again);
    // Equal counts, together with each first name being found in the second file, mean that both
    // files hold the same set of members.
    ASSERT_EQ(first.size(), second.size());
    for (const auto& [name, data] : first) {
        ASSERT_TRUE(second.contains(name)) << name;
        // A plain comparison keeps the failure message to the member's name instead of printing
        // its bytes.
        EXPECT_TRUE(second.at(name) == data) << name << " differs";
    }
    // And a third, from the second file, is the same again, index aside.
    const auto third = save(testing::snapshot_of_read(reopen(again)), dir_ / "third.omf");
    // The third file is compared with the second, so small shifts that build up from one save to
    // the next would be caught here.
    EXPECT_EQ(array_members(third), second);
}

}  // namespace
}  // namespace vantric::formats::omf_project
