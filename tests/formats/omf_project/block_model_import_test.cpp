// Block models from BlockModel elements: boxes of regular and tensor grids and of both sub-block kinds,
// placement, columns from number and category attributes, style and identity, and the import's errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "archive_builder.h"
#include "formats/omf_project/block_model_import.h"
#include "formats/omf_project/omf_project_reader.h"

namespace vantric::formats::omf_project {
namespace {

namespace bm = model::block_model;
using testing::ArchiveBuilder;
using testing::element;
using testing::project_of;

// Every block's box, whatever the layout.
std::vector<bm::BlockBox> boxes_of(const bm::LoadedBlockModel& model) {
    // Boxes are collected in block index order, the order that the value columns also use, so a
    // box and a value at the same position belong to the same block.
    std::vector<bm::BlockBox> boxes;
    for (std::uint64_t i = 0; i < model.geometry->block_count(); ++i) boxes.push_back(*bm::block_local_box(*model.geometry, i));
    return boxes;
}

// Writes the values into the archive at once and keeps just the handle, so it has to be called
// before the archive is finished. No colour map is attached.
omf::Attribute numbers(ArchiveBuilder& archive, std::string name, omf::Location location,
                       const std::vector<std::optional<double>>& values) {
    return {.name = std::move(name), .location = location,
            .data = omf::NumberData{*archive.writer().write_numbers(values), std::nullopt}};
}

// The size is that of one block along each axis and the count is the number of blocks. The origin
// belongs to this model alone; the project's origin is added during import.
omf::BlockModel regular_grid(omf::Vec3 size, std::array<std::uint32_t, 3> count, omf::Vec3 origin = {0, 0, 0}) {
    omf::BlockModel model;
    model.orient.origin = origin;
    model.grid = omf::Grid3Regular{size, count};
    return model;
}

TEST(OmfBlockModelImport, GridsBecomeBoxesPlacedInTheWorld) {
    ArchiveBuilder archive;
    auto two = element("Two", regular_grid({10, 5, 2}, {2, 1, 1}, {100, 200, 300}));
    two.attributes.push_back(numbers(archive, "Au", omf::Location::Primitives, {1.5, std::nullopt}));
    auto cube = element("Cube", regular_grid({1, 1, 1}, {3, 3, 3}));
    omf::BlockModel tensor;
    // The numbers are the widths of successive blocks, not the positions of their planes. The grid
    // has 3 x 2 x 2 blocks.
    tensor.grid = omf::Grid3Tensor{archive.scalars({1, 2, 4}), archive.scalars({1, 1}), archive.scalars({3, 3})};
    auto stretched = element("Stretched", tensor);
    auto project = project_of({two, cube, stretched});
    project.origin = {1000, 0, 0};
    auto result = read_omf_project("site.omf", archive.finish(project), {});
    ASSERT_TRUE(result) << result.error().chain();
    ASSERT_EQ(result->block_models.size(), 3u);

    const auto& imported = result->block_models[0];
    const auto& a = imported.record;
    // Boxes stay local, starting at zero, and the placement is held apart from them in the
    // content's origin.
    EXPECT_EQ(boxes_of(a), (std::vector<bm::BlockBox>{{{0, 0, 0}, {10, 5, 2}}, {{10, 0, 0}, {20, 5, 2}}}));
    // The project's origin 1000 and the model's 100 add up along x; y and z come from the model
    // alone.
    EXPECT_EQ(a.content.origin, (bm::Xyz{1100, 200, 300}));
    EXPECT_EQ(a.content.local_max, (bm::Xyz{20, 5, 2}));
    ASSERT_TRUE(a.world_bounds);
    // The upper corner is the origin plus the local maximum: 1100 + 20, 200 + 5 and 300 + 2.
    EXPECT_EQ(*a.world_bounds, (bm::BlockBox{{1100, 200, 300}, {1120, 205, 302}}));
    EXPECT_EQ(a.name, "Two");
    // The path is built from the file name without its extension and the model's name, although no
    // such CSV file exists.
    EXPECT_EQ(imported.source_path, "omf/site/Two.csv");
    EXPECT_FALSE(imported.stored_id);
    EXPECT_FALSE(a.header.source_filename);  // no recorded source
    EXPECT_FALSE(a.header.source_format);
    EXPECT_TRUE(a.header.loaded);
    EXPECT_EQ(a.header.revision, 1u);
    // Without a style: visible, empty values hidden, the default colour, no clip box, the first variable.
    EXPECT_TRUE(a.visible);
    EXPECT_TRUE(a.hide_empty_color_values);
    EXPECT_EQ(a.color, (std::array<float, 4>{0.72f, 0.72f, 0.75f, 1.0f}));
    EXPECT_FALSE(a.clip_box);
    EXPECT_EQ(a.active_color_variable, "Au");
    ASSERT_TRUE(a.decode_cache);
    EXPECT_EQ(a.decode_cache->name, "Au");
    const auto& au = *a.content.find_values("Au")->get();
    ASSERT_EQ(au.size(), 2u);
    EXPECT_EQ(au[0], 1.5);
    // A null in the attribute becomes NaN in the column, which needs isnan because NaN never
    // equals itself.
    EXPECT_TRUE(std::isnan(au[1]));

    // Grids stay grids, regular or of listed planes.
    EXPECT_TRUE(std::holds_alternative<bm::RegularBlocks>(a.geometry->layout));
    EXPECT_TRUE(std::holds_alternative<bm::TensorBlocks>(result->block_models[2].record.geometry->layout));

    // A full 3 x 3 x 3 lattice: block 1 is cell (1, 0, 0), 3 is (0, 1, 0), 9 is (0, 0, 1); 26 blocks exposed.
    const auto& b = result->block_models[1].record;
    ASSERT_EQ(boxes_of(b).size(), 27u);
    EXPECT_EQ(boxes_of(b)[1].min, (bm::Xyz{1, 0, 0}));
    EXPECT_EQ(boxes_of(b)[3].min, (bm::Xyz{0, 1, 0}));
    EXPECT_EQ(boxes_of(b)[9].min, (bm::Xyz{0, 0, 1}));
    ASSERT_TRUE(b.grid);
    EXPECT_EQ(b.grid->dims, (bm::Dims{3, 3, 3}));
    // Of the 27 blocks only the centre one has a neighbour on all six sides, which leaves 26
    // exposed.
    EXPECT_EQ(b.exposed_block_count, 26u);
    // This element has no attributes, so there is no first variable to fall back on.
    EXPECT_FALSE(b.active_color_variable);

    // Tensor spacings 1, 2, 4 give the planes 0, 1, 3, 7.
    const auto& c = result->block_models[2].record;
    ASSERT_EQ(boxes_of(c).size(), 12u);
    EXPECT_EQ(boxes_of(c)[1], (bm::BlockBox{{1, 0, 0}, {3, 1, 3}}));
    // Block 11 is the last of the 12, cell (2, 1, 1), with x running fastest. It spans 3 to 7
    // along x, 1 to 2 along y and 3 to 6 along z.
    EXPECT_EQ(boxes_of(c)[11], (bm::BlockBox{{3, 1, 3}, {7, 2, 6}}));
    EXPECT_EQ(c.content.local_max, (bm::Xyz{7, 2, 6}));
}

TEST(OmfBlockModelImport, SubBlocksAndParentAttributes) {
    ArchiveBuilder archive;
    auto& w = archive.writer();
    omf::BlockModel regular = regular_grid({8, 8, 8}, {1, 1, 1});
    // The parent of size 8 is divided into 4 x 4 x 4 cells of size 2. Corners {1, 0, 0} and {3, 4,
    // 2} count those cells, which gives the box from {2, 0, 0} to {6, 8, 4}.
    regular.subblocks = omf::RegularSubblocks{{4, 4, 4}, *w.write_regular_subblocks(std::vector<omf::RegularSubblock>{
                                                          {{0, 0, 0}, {1, 0, 0}, {3, 4, 2}}}), std::nullopt};
    omf::BlockModel freeform = regular_grid({10, 10, 10}, {2, 1, 1});
    // Free-form corners are fractions of the parent's size. In the third entry, parent 1 begins at
    // x = 10, and 0.25 and 0.75 of the height 10 give z from 2.5 to 7.5.
    freeform.subblocks = omf::FreeformSubblocks{*w.write_freeform_subblocks(std::vector<omf::FreeformSubblock>{
        {{0, 0, 0}, {0, 0, 0}, {0.5, 1, 1}}, {{0, 0, 0}, {0.5, 0, 0}, {1, 1, 1}}, {{1, 0, 0}, {0, 0, 0.25}, {1, 1, 0.75}}})};
    auto split = element("Split", freeform);
    // The three attributes differ in what they count: two parent blocks, three sub-blocks, and the
    // 3 x 2 x 2 = 12 corners of the parent grid. The import has to line the first two up with the
    // sub-blocks.
    split.attributes.push_back(numbers(archive, "Parent", omf::Location::Primitives, {7, 9}));
    split.attributes.push_back(numbers(archive, "Own", omf::Location::Subblocks, {1, 2, 3}));
    split.attributes.push_back(numbers(archive, "Corner", omf::Location::Vertices, std::vector<std::optional<double>>(12, 0.0)));
    omf::BlockModel none = regular_grid({1, 1, 1}, {1, 1, 1});
    none.subblocks = omf::FreeformSubblocks{*w.write_freeform_subblocks(std::vector<omf::FreeformSubblock>{})};
    auto result = read_omf_project("site.omf", archive.finish_unchecked(project_of({element("Octs", regular), split, element("None", none)})), {});
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_EQ(result->warnings.back(), "Skipped empty OMF block model 'None'");
    // An element without sub-blocks is left out with a warning and does not fail the read. The
    // others keep their order, so index 1 is "Split".
    ASSERT_EQ(result->block_models.size(), 2u);
    EXPECT_EQ(boxes_of(result->block_models[0].record), (std::vector<bm::BlockBox>{{{2, 0, 0}, {6, 8, 4}}}));

    const auto& model = result->block_models[1].record;
    EXPECT_EQ(boxes_of(model), (std::vector<bm::BlockBox>{
                                   {{0, 0, 0}, {5, 10, 10}}, {{5, 0, 0}, {10, 10, 10}}, {{10, 0, 2.5}, {20, 10, 7.5}}}));
    // "Corner" is missing, as corner values belong to no single block.
    ASSERT_EQ(model.content.variables.size(), 2u);
    // Each sub-block takes the value of its parent. The first two lie in parent 0 and share 7; the
    // third lies in parent 1 and gets 9.
    EXPECT_EQ(*model.content.find_values("Parent")->get(), (bm::ValueArray{7, 7, 9}));
    EXPECT_EQ(*model.content.find_values("Own")->get(), (bm::ValueArray{1, 2, 3}));
    EXPECT_FALSE(model.grid);

    const std::vector<std::uint64_t> parents{0, 0, 1};
    // The values are picked by parent index, so 11, which no sub-block refers to, is ignored and
    // is no error.
    EXPECT_EQ(*expand_parent_values({7, 9, 11}, &parents), (std::vector<double>{7, 7, 9}));
    // With a single value, parent 0 is served twice, then parent 1 finds nothing. The message
    // gives the missing parent's index and not the sub-block's.
    auto missing = expand_parent_values({7}, &parents);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "OMF parent-block attribute is missing value 1");
    // Three planes along x bound two cells, so the valid parents there are 0 and 1. Parent 2 would
    // need a fourth plane.
    const std::array<std::vector<double>, 3> planes{std::vector<double>{0, 10, 20}, {0, 10}, {0, 10}};
    auto outside = box_in_parent_cell({2, 0, 0}, {0, 0, 0}, {1, 1, 1}, planes);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().message(), "OMF sub-block parent is out of range");
}

TEST(OmfBlockModelImport, CategoryCodesNamesAndColors) {
    ArchiveBuilder archive;
    auto& w = archive.writer();
    const auto names = *w.write_names(std::vector<std::string>{"ore", "waste"});
    // Indices are positions in the list of names, so the three blocks are waste, empty and ore.
    // Putting waste first shows that codes follow the names and not the order in which they appear
    // in the blocks.
    const auto indices = *w.write_indices(std::vector<std::optional<std::uint32_t>>{1, std::nullopt, 0});
    const auto gradient = *w.write_gradient(std::vector<omf::Rgba8>{{255, 255, 255, 128}, {0, 0, 0, 255}});
    // All elements share the same indices, names and gradient; only the sub-attributes that may
    // supply codes vary between cases.
    auto category = [&](std::vector<omf::Attribute> subs) {
        return omf::Attribute{.name = "rock", .location = omf::Location::Primitives,
                              .data = omf::CategoryData{indices, names, gradient, std::move(subs)}};
    };
    auto codes = [&](std::vector<std::optional<double>> values) {
        return numbers(archive, "Vantric category code", omf::Location::Categories, values);
    };
    struct Case {
        const char* what;
        std::vector<omf::Attribute> subs;
        std::uint32_t ore, waste;
    };
    // Stored codes are used as a complete set or not at all. In the fractional, null, negative and
    // too-large cases the code 10 for ore is usable, yet both categories fall back to their
    // positions 0 and 1. 4294967296 is 2^32, one more than a 32-bit code can hold.
    const std::vector<Case> cases{
        {"no codes", {}, 0, 1},
        {"stored codes", {codes({10, 20})}, 10, 20},
        {"fractional", {codes({10, 20.5})}, 0, 1},
        {"null", {codes({10, std::nullopt})}, 0, 1},
        {"negative", {codes({10, -1})}, 0, 1},
        {"too large", {codes({10, 4294967296.0})}, 0, 1},
        // A first matching sub-attribute that holds text hides a later usable one.
        {"not numbers", {{.name = "Vantric category code", .location = omf::Location::Categories,
                          .data = omf::TextData{*w.write_text(std::vector<std::optional<std::string>>{"10", "20"})}},
                         codes({10, 20})}, 0, 1},
    };
    std::vector<omf::Element> elements;
    for (const auto& c : cases) {
        auto e = element(c.what, regular_grid({1, 1, 1}, {3, 1, 1}));
        e.attributes.push_back(category(c.subs));
        elements.push_back(std::move(e));
    }
    auto result = read_omf_project("site.omf", archive.finish_unchecked(project_of(elements)), {});
    ASSERT_TRUE(result) << result.error().chain();
    ASSERT_EQ(result->block_models.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto& model = result->block_models[i].record;
        ASSERT_EQ(model.content.variables.size(), 1u) << c.what;
        const auto& variable = model.content.variables[0];
        // Labels and colours are keyed by code, not by position, so with stored codes the keys
        // become 10 and 20 while the first name and first colour still go together.
        EXPECT_EQ(variable.category_labels, (std::map<std::uint32_t, std::string>{{c.ore, "ore"}, {c.waste, "waste"}})) << c.what;
        // Alpha stays linear.
        EXPECT_EQ(variable.category_colors,
                  (std::map<std::uint32_t, bm::Rgba>{{c.ore, {1, 1, 1, 128.0f / 255.0f}}, {c.waste, {0, 0, 0, 1}}}))
            << c.what;
        const auto& values = *model.content.find_values("rock")->get();
        // The block values hold the same codes as the keys above. If only one side were
        // renumbered, a block would lose its label and colour.
        EXPECT_EQ(values[0], c.waste) << c.what;
        EXPECT_TRUE(std::isnan(values[1])) << c.what;
        EXPECT_EQ(values[2], c.ore) << c.what;
        // The category gradient gives the variable its per-code colour map.
        EXPECT_TRUE(std::holds_alternative<bm::CategoryColorMap>(model.color_maps.at("rock"))) << c.what;
    }
}

// Up to 256 categories fit a byte-coded variable; one more needs the wider type.
TEST(OmfBlockModelImport, CategoryCountChoosesTheVariableType) {
    ArchiveBuilder archive;
    auto& w = archive.writer();
    std::vector<omf::Element> elements;
    // Codes start at 0, so 256 categories end at 255, the largest byte, and 257 end at 256. The
    // single block is given the highest index in each case, so a value cut to a byte would show up
    // as 0.
    for (std::size_t count : {256u, 257u}) {
        std::vector<std::string> labels;
        for (std::size_t i = 0; i < count; ++i) labels.push_back("c" + std::to_string(i));
        auto e = element("Codes", regular_grid({1, 1, 1}, {1, 1, 1}));
        e.attributes.push_back({.name = "code", .location = omf::Location::Primitives,
                                .data = omf::CategoryData{*w.write_indices(std::vector<std::optional<std::uint32_t>>{
                                                              static_cast<std::uint32_t>(count - 1)}),
                                                          *w.write_names(labels)}});
        elements.push_back(std::move(e));
    }
    auto result = read_omf_project("site.omf", archive.finish(project_of(elements)), {});
    ASSERT_TRUE(result) << result.error().chain();
    ASSERT_EQ(result->block_models.size(), 2u);
    EXPECT_EQ(result->block_models[0].record.content.variables[0].type_name, "namedbyte");
    EXPECT_EQ(result->block_models[1].record.content.variables[0].type_name, "namedshort");
    EXPECT_EQ(*result->block_models[1].record.content.find_values("code")->get(), (bm::ValueArray{256}));
    // Without a gradient the category attribute brings no colour map of its own.
    EXPECT_TRUE(result->block_models[1].record.color_maps.empty());
}

TEST(OmfBlockModelImport, StyleAndIdentity) {
    ArchiveBuilder archive;
    struct Case {
        const char* style;
        std::optional<std::string> active;
        std::optional<bm::BlockModelSlice> clip;
        std::array<float, 4> color;
        bool visible, hide_empty;
    };
    // The element is opaque red. This colour is expected wherever the style supplies none that can
    // be used, instead of the import's grey default.
    const std::array<float, 4> element_color{1, 0, 0, 1};
    const bm::BlockModelSlice unit{{0, 0, 0}, {1, 1, 1}};
    // Each setting falls back by itself. The second case loses its three-component colour but
    // keeps its slice, which may be a pair of corners or an object with min and max. A variable
    // that does not exist gives way to the first one, a slice with a missing or null part is
    // dropped, and a style that is no object changes nothing.
    const std::vector<Case> cases{
        {R"({"active_color_variable":"Cu","color":[0.1,0.2,0.3,0.4],"visible":false,"hide_empty_color_values":false,
             "slice":{"min":[0,0,0],"max":[1,1,1]}})",
         "Cu", unit, {0.1f, 0.2f, 0.3f, 0.4f}, false, false},
        {R"({"active_color_variable":"None","color":[0.1,0.2,0.3],"slice":[[0,0,0],[1,1,1]]})", "Au", unit, element_color, true, true},
        {R"({"active_color_variable":null,"color":[0.1,null,0.3,1],"slice":{"min":[0,0,0]}})", "Au", std::nullopt, element_color, true, true},
        {R"({"slice":[[0,null,0],[1,1,1]],"visible":"no"})", "Au", std::nullopt, element_color, true, true},
        {R"([1, 2])", "Au", std::nullopt, element_color, true, true},
    };
    std::vector<omf::Element> elements;
    for (const auto& c : cases) {
        // Metadata values are JSON texts, hence the inner quotes on plain strings. The id is
        // stored as a JSON string and still has to come back as the number 42.
        auto e = element("Model", regular_grid({1, 1, 1}, {2, 1, 1}),
                         {{"vantric:kind", "\"block_model\""}, {"vantric:id", "\"42\""}, {"vantric:name", "\"Pit model\""},
                          {"vantric:source", R"({"filename":"pit.csv","format":"csv"})"}, {"vantric:style", c.style}});
        e.color = omf::Rgba8{255, 0, 0, 255};
        // Au is added first and so is the default active variable. A result of "Cu" can then come
        // only from the style.
        e.attributes.push_back(numbers(archive, "Au", omf::Location::Primitives, {1, 2}));
        e.attributes.push_back(numbers(archive, "Cu", omf::Location::Primitives, {3, 4}));
        elements.push_back(std::move(e));
    }
    auto result = read_omf_project("site.omf", archive.finish(project_of(elements)), {});
    ASSERT_TRUE(result) << result.error().chain();
    ASSERT_EQ(result->block_models.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto& imported = result->block_models[i];
        const auto& model = imported.record;
        EXPECT_EQ(model.active_color_variable, c.active) << c.style;
        // Presence is compared first, and the corners only when both sides have a box, so neither
        // optional is read while empty.
        EXPECT_EQ(model.clip_box.has_value(), c.clip.has_value()) << c.style;
        if (model.clip_box && c.clip) {
            EXPECT_EQ(model.clip_box->min, c.clip->min) << c.style;
            EXPECT_EQ(model.clip_box->max, c.clip->max) << c.style;
        }
        EXPECT_EQ(model.color, c.color) << c.style;
        EXPECT_EQ(model.visible, c.visible) << c.style;
        EXPECT_EQ(model.hide_empty_color_values, c.hide_empty) << c.style;
        EXPECT_EQ(imported.stored_id, 42u);
        EXPECT_EQ(model.name, "Pit model");
        // The stored name "Pit model" replaces the element's own name "Model" in the record and
        // also in the path built from it.
        EXPECT_EQ(imported.source_path, "omf/site/Pit model.csv");
        EXPECT_EQ(model.header.source_filename, "pit.csv");
        EXPECT_EQ(model.header.source_format, "csv");
        EXPECT_EQ(model.header.saved_revision, 0u);
    }
}

// A regular parent grid's planes are computed, never listed: a file that declares the largest grid costs
// nothing beyond its sub-blocks.
TEST(OmfBlockModelImport, ParentGridsOfAnyCountCostNoMemory) {
    ArchiveBuilder archive;
    auto& w = archive.writer();
    const std::uint32_t top = 4294967295u;
    // Each axis has 2^32 - 1 blocks, so a list of the plane positions would take billions of
    // numbers per axis.
    omf::BlockModel one = regular_grid({2, 2, 2}, {top, top, top});
    // The only sub-block sits in the last parent along x, index top - 1, so its position has to be
    // right at the far end of the grid.
    one.subblocks = omf::FreeformSubblocks{*w.write_freeform_subblocks(
        std::vector<omf::FreeformSubblock>{{{top - 1, 0, 0}, {0, 0, 0}, {0.5, 1, 1}}})};
    // One parent block more than the import limit, with no sub-blocks. It is skipped as empty and
    // not refused, because the limit applies to the blocks that would be imported and not to the
    // parent grid.
    omf::BlockModel none = regular_grid({1, 1, 1}, {200000001u, 1, 1});
    none.subblocks = omf::FreeformSubblocks{*w.write_freeform_subblocks(std::vector<omf::FreeformSubblock>{})};
    auto result = read_omf_project("site.omf", archive.finish(project_of({element("One", one), element("None", none)})), {});
    ASSERT_TRUE(result) << result.error().chain();
    // Comparing the complete list also shows that the huge grid of "One" gave no warning.
    EXPECT_EQ(result->warnings, std::vector<std::string>{"Skipped empty OMF block model 'None'"});
    ASSERT_EQ(result->block_models.size(), 1u);
    const auto& model = result->block_models[0].record;
    const auto& boxes = std::get<bm::FreeFormBlocks>(model.geometry->layout).boxes;
    // This is 2 * 4294967294 = 8589934588, which a double holds exactly, so the box can be
    // compared without a tolerance. Half of the parent's width 2 puts the upper side at u + 1.
    const double u = 2.0 * (top - 1);
    EXPECT_EQ(boxes, (std::vector<bm::BlockBox>{{{u, 0, 0}, {u + 1, 2, 2}}}));
    // The extent is that of the whole parent grid and not of the one sub-block in it.
    EXPECT_EQ(model.content.local_max, (bm::Xyz{2.0 * top, 2.0 * top, 2.0 * top}));
}

// A colour map that cannot be read leaves its attribute without one; its warning comes back beside the read's
// other warnings, for the job to log as it stands.
TEST(OmfBlockModelImport, UnreadableColorMapsComeBackAsWarnings) {
    ArchiveBuilder archive;
    auto& w = archive.writer();
    // The gradient is a readable array with nothing in it, so the failure comes from the colour
    // map's own check and not from reading the member.
    const auto no_colors = *w.write_gradient(std::vector<omf::Rgba8>{});
    auto e = element("Model", regular_grid({1, 1, 1}, {2, 1, 1}));
    e.attributes.push_back({.name = "Au", .location = omf::Location::Primitives,
                            .data = omf::NumberData{*w.write_numbers(std::vector<std::optional<double>>{1.0, 2.0}),
                                                    omf::ContinuousColormap{{.max_float = 1}, no_colors}}});
    auto result = read_omf_project("site.omf", archive.finish(project_of({e})), {});
    ASSERT_TRUE(result) << result.error().chain();
    ASSERT_EQ(result->block_models.size(), 1u);
    // Only the colour map is lost; the model itself is still imported.
    EXPECT_FALSE(result->block_models[0].record.color_maps.contains("Au"));
    EXPECT_EQ(result->color_map_warnings,
              std::vector<std::string>{"Ignoring the colour map on OMF attribute 'Au': continuous colormap has no colours"});
    // The colour map's warning must appear in one list alone, or a caller that reports both lists
    // would repeat it.
    for (const std::string& warning : result->warnings) EXPECT_EQ(warning.find("colour map"), std::string::npos) << warning;
}

TEST(OmfBlockModelImport, ErrorsFailTheRead) {
    ArchiveBuilder archive;
    auto& w = archive.writer();
    // The label consists of spaces only, which shows that a name counts as blank by its content
    // and not by its length.
    const auto names = *w.write_names(std::vector<std::string>{"  "});
    const auto indices = *w.write_indices(std::vector<std::optional<std::uint32_t>>{0, 0});
    auto blank = element("Blank", regular_grid({1, 1, 1}, {2, 1, 1}));
    blank.attributes.push_back({.name = "rock", .location = omf::Location::Primitives, .data = omf::CategoryData{indices, names}});
    // Either attribute would be accepted by itself; the shared name is what fails the read, with
    // no choice of the first or the last.
    auto twice = element("Twice", regular_grid({1, 1, 1}, {2, 1, 1}));
    twice.attributes.push_back(numbers(archive, "Au", omf::Location::Primitives, {1, 2}));
    twice.attributes.push_back(numbers(archive, "Au", omf::Location::Primitives, {3, 4}));

    struct Case {
        omf::Element element;
        std::string message;
    };
    // The first grid has 20001 * 100 * 100 = 200010000 blocks, a count that is valid but above the
    // limit. The second multiplies to about 2^96, beyond 64 bits, so it has to be caught as an
    // overflow and not compared with the limit after wrapping around.
    const std::vector<Case> cases{
        {element("Big", regular_grid({1, 1, 1}, {20001, 100, 100})),
         "OMF blocks count 200010000 exceeds Vantric's import limit of 200000000"},
        {element("Huge", regular_grid({1, 1, 1}, {4294967295u, 4294967295u, 4294967295u})), "OMF block count overflows"},
        {blank, "in-memory categorical resource 'rock' has a blank label for code 0"},
        {twice, "duplicate in-memory block-model resource 'Au'"},
    };
    // Each element is read in a project of its own because one such error ends the entire read,
    // which would hide the errors of the elements after it.
    for (const auto& c : cases) {
        auto result = read_omf_project("site.omf", archive.finish_unchecked(project_of({c.element})), {});
        ASSERT_FALSE(result) << c.message;
        // The complete chain is compared, so the message has to arrive without any context added
        // around it.
        EXPECT_EQ(result.error().chain(), c.message);
    }
}

}  // namespace
}  // namespace vantric::formats::omf_project
