// Drill-hole datasets read from their hole records, holes rebuilt from their line sets when a record does
// not read, and the dataset style with its default colouring.
#include <gtest/gtest.h>

#include <cmath>

#include "archive_builder.h"
#include "formats/omf_project/omf_project_reader.h"

namespace vantric::formats::omf_project {
namespace {

namespace dh = model::drill_hole;
using model::Vec3;
using testing::ArchiveBuilder;
using testing::element;
using testing::project_of;

// The kind is set after the caller's metadata is taken over, so it replaces any kind passed in.
omf::Element dataset(std::vector<omf::Element> holes, omf::Metadata metadata = {}) {
    metadata["vantric:kind"] = "\"drillhole_dataset\"";
    return element("Holes", omf::Composite{std::move(holes)}, std::move(metadata));
}

TEST(OmfDrillHoleImport, RecordsAndLineSetFallbacks) {
    ArchiveBuilder archive;
    // Several holes share this geometry and differ in origin and records. Its depths, if taken
    // from the vertices, are easy to tell from the 50 in the first record.
    auto line = archive.vertices({{0, 0, 0}, {0, 0, -10}, {0, 0, -20}});
    auto segments = archive.segments({{0, 1}, {1, 2}});
    // The gap in the middle shows what a vertex without a depth gets: its index, 1, and not a
    // value interpolated between 0 and 25.
    auto depths = *archive.writer().write_numbers(std::vector<std::optional<double>>{0.0, std::nullopt, 25.0});
    // Stations and intervals may each be a map or an array, here one of each. The unknown key
    // "note" is skipped, whereas a design object's record is refused for an unknown field.
    const std::string record =
        R"({"dhid":"DH2","collar":[1,2,3],"diameter":0.1,"trace":[{"depth":0,"position":[1,2,3]},[50,[1,2,-47]]],)"
        R"("render_ranges":[[0,10]],"intervals":[{"from":0,"to":5,"values":{"au":{"Numeric":1.5},"rock":{"Category":"ox"}}},)"
        R"([5,10,{}]],"note":"ignored"})";
    auto recorded = element("DH2", omf::LineSet{{0, 0, 0}, line, segments}, {{"vantric:kind", "\"drillhole\""}, {"vantric:drill_hole", record}});
    // A record without its render ranges does not read: the hole comes back from its line set, with its depths.
    auto nulled = element("DH1 (2)", omf::LineSet{{5, 0, 0}, line, segments},
                          {{"vantric:name", "\"DH1\""},
                           {"vantric:kind", "\"drillhole\""},
                           {"vantric:drill_hole", R"({"dhid":"X","collar":[0,0,0],"trace":[[0,[0,0,0]]],"intervals":[]})"}});
    // Numbers that were not finite are written as null; they read back as NaN and the record is kept whole.
    auto not_finite = element("DH4", omf::LineSet{{0, 0, 0}, line, segments},
                              {{"vantric:kind", "\"drillhole\""},
                               {"vantric:drill_hole", R"({"dhid":"DH4","collar":[0,null,0],"diameter":null,)"
                                                      R"("trace":[[null,[0,0,null]]],"render_ranges":[[null,5]],)"
                                                      R"("intervals":[{"from":null,"to":2,"values":{"au":{"Numeric":null}}}]})"}});
    // The attribute is recognised as the depths although its name is in mixed case and has another
    // word in front.
    nulled.attributes.push_back({.name = "Measured DEPTH", .location = omf::Location::Vertices, .data = omf::NumberData{depths}});
    // One vertex does not make a hole. This element and the point set below are left out without a
    // warning, so six children give four holes.
    auto single = element("Single", omf::LineSet{{0, 0, 0}, archive.vertices({{0, 0, 0}}), archive.segments({})});
    auto plain = element("DH3", omf::LineSet{{0, 0, 0}, line, segments});
    auto points = element("P", omf::PointSet{{0, 0, 0}, archive.vertices({{0, 0, 0}})});
    // The children are deliberately out of name order, to show that the result is sorted by hole
    // name. The style again mixes map and array forms, in its preset and its colour stops.
    auto holes = dataset({recorded, nulled, single, plain, points, not_finite},
                         {{"vantric:id", "\"9\""},
                          {"vantric:source", R"({"filename":"collars.csv","format":"drill-holes"})"},
                          {"vantric:style", R"({"visible":false,"color":{"active_field":"au","preset":{"Heat":null},"smooth":false,)"
                                            R"("stops":[[0,[1,0,0]],{"t":1,"color":[0,0,1]}],"categories":[["ox",[0.5,0.5,0.5]]]}})"}});
    auto project = project_of({holes});
    project.origin = {1000, 0, 0};
    auto result = read_omf_project("mine.omf", archive.finish(project), {});
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_TRUE(result->warnings.empty()) << result->warnings.front();
    ASSERT_EQ(result->drill_holes.size(), 1u);
    const auto& imported = result->drill_holes[0];
    const auto& set = imported.record;
    EXPECT_EQ(set.name, "Holes");
    // The id is stored as a quoted string and read as a number.
    EXPECT_EQ(imported.stored_id, std::optional<std::uint64_t>(9));
    // Built from the archive's name without its extension and the name of the dataset element.
    EXPECT_EQ(imported.source_path, "omf/mine/Holes.omf");
    EXPECT_EQ(set.header.source_filename, std::optional<std::string>("collars.csv"));
    EXPECT_EQ(set.header.source_format, std::optional<std::string>("drill-holes"));
    // None of the dataset's records gives a revision, so an imported dataset starts at 1.
    EXPECT_EQ(set.header.revision, 1u);
    EXPECT_FALSE(set.visible);
    EXPECT_EQ(set.color.active_field, std::optional<std::string>("au"));
    EXPECT_EQ(set.color.preset, dh::DrillColorPreset::Heat);
    EXPECT_FALSE(set.color.smooth);
    EXPECT_EQ(set.color.stops, (std::vector<dh::DrillColorStop>{{0, {1, 0, 0}}, {1, {0, 0, 1}}}));
    EXPECT_EQ(set.color.categories, (std::vector<dh::DrillCategoryColor>{{"ox", {0.5f, 0.5f, 0.5f}}}));

    const auto& h = set.dataset->holes;
    ASSERT_EQ(h.size(), 4u);
    // The recorded name wins over the display name "DH1 (2)", and the "X" in the unreadable record
    // is not used.
    EXPECT_EQ(h[0].dhid, "DH1");
    // x is the set's origin 5 plus the project's 1000. The depths are 0 and 25 from the attribute,
    // with the vertex index 1 filling the gap.
    EXPECT_EQ(h[0].trace, (std::vector<dh::TraceStation>{{0, {1005, 0, 0}}, {1, {1005, 0, -10}}, {25, {1005, 0, -20}}}));
    // A rebuilt hole has its collar at the first vertex of the line.
    EXPECT_EQ(h[0].collar, (Vec3{1005, 0, 0}));
    EXPECT_TRUE(h[0].intervals.empty());
    EXPECT_FALSE(h[0].diameter);
    EXPECT_EQ(h[1].dhid, "DH2");
    EXPECT_EQ(h[1].collar, (Vec3{1001, 2, 3}));
    EXPECT_EQ(h[1].trace, (std::vector<dh::TraceStation>{{0, {1001, 2, 3}}, {50, {1001, 2, -47}}}));
    EXPECT_EQ(h[1].diameter, std::optional<double>(0.1));
    // Render ranges are depths along the hole, so the project origin does not move them.
    EXPECT_EQ(h[1].render_ranges, (std::vector<std::pair<double, double>>{{0, 10}}));
    ASSERT_EQ(h[1].intervals.size(), 2u);
    EXPECT_EQ(h[1].intervals[0].values.at("au"), dh::DrillValue(1.5));
    EXPECT_EQ(h[1].intervals[0].values.at("rock"), dh::DrillValue(std::string("ox")));
    EXPECT_EQ(h[2].dhid, "DH3");
    // Without a depth attribute each station's depth is its vertex index, so the last is 2
    // although the line is 20 long.
    EXPECT_EQ(h[2].trace.back(), (dh::TraceStation{2, {1000, 0, -20}}));
    EXPECT_EQ(h[3].dhid, "DH4");
    // NaN is not equal to itself, so these fields need isnan instead of a comparison. The finite
    // coordinate beside it is still moved by the origin, to 1000.
    EXPECT_TRUE(std::isnan(h[3].collar.y));
    EXPECT_EQ(h[3].collar.x, 1000.0);
    ASSERT_EQ(h[3].trace.size(), 1u);
    EXPECT_TRUE(std::isnan(h[3].trace[0].depth));
    EXPECT_TRUE(std::isnan(h[3].trace[0].position.z));
    // A null diameter means that there is none; unlike the other nulls it does not become NaN.
    EXPECT_FALSE(h[3].diameter);
    ASSERT_EQ(h[3].render_ranges.size(), 1u);
    EXPECT_TRUE(std::isnan(h[3].render_ranges[0].first));
    ASSERT_EQ(h[3].intervals.size(), 1u);
    EXPECT_TRUE(std::isnan(h[3].intervals[0].from));
    // std::get throws if the null was not kept as a number, so this checks the variant too.
    EXPECT_TRUE(std::isnan(std::get<double>(h[3].intervals[0].values.at("au"))));
}

TEST(OmfDrillHoleImport, StylesAndDatasetsWithoutHoles) {
    // The default stops are pinned by value first, because the cases below compare whole colour
    // states with them.
    const auto rainbow = dh::default_drill_color_state();
    EXPECT_EQ(rainbow.stops, (std::vector<dh::DrillColorStop>{{0.0f, {0.05f, 0.2f, 0.95f}},
                                                               {0.25f, {0.0f, 0.85f, 0.95f}},
                                                               {0.5f, {0.05f, 0.82f, 0.2f}},
                                                               {0.75f, {1.0f, 0.85f, 0.0f}},
                                                               {1.0f, {0.92f, 0.02f, 0.02f}}}));
    // Visibility and colouring are checked separately, since one can be read while the other falls
    // back.
    struct Case {
        std::string style;
        bool visible;
        bool default_color;
    };
    // A colour record that lacks a field, names an unknown preset or has null in a stop gives the
    // default colours, and a readable visible flag beside it still counts: the second case stays
    // hidden. An absent or unreadable flag means visible. The fifth case is the array form of a
    // colour record and does read.
    const std::vector<Case> cases{
        {R"({"visible":"no"})", true, true},
        {R"({"visible":false,"color":{"preset":"Heat","stops":[],"categories":[]}})", false, true},
        {R"({"color":{"preset":"Plasma","smooth":true,"stops":[],"categories":[]}})", true, true},
        {R"({"color":{"preset":"Grayscale","smooth":true,"stops":[[0,[1,null,0]]],"categories":[]}})", true, true},
        {R"({"color":[null,"Grayscale",true,[],[]]})", true, false},
        {R"([1,2])", true, true},
    };
    for (const auto& c : cases) {
        ArchiveBuilder archive;
        auto hole = element("H", omf::LineSet{{0, 0, 0}, archive.vertices({{0, 0, 0}, {0, 0, -1}}), archive.segments({{0, 1}})});
        auto result = read_omf_project("m.omf", archive.finish(project_of({dataset({hole}, {{"vantric:style", c.style}})})), {});
        ASSERT_TRUE(result) << result.error().chain();
        const auto& set = result->drill_holes.at(0).record;
        EXPECT_EQ(set.visible, c.visible) << c.style;
        // The fifth case differs from the default by its Grayscale preset and its empty stops.
        EXPECT_EQ(set.color == rainbow, c.default_color) << c.style;
    }

    // No collection: a dataset that is not a composite, or whose children give no hole; no warning either.
    ArchiveBuilder archive;
    // Valid line geometry that would make a hole inside a dataset, but here it carries the
    // dataset's kind itself. This is passed over, while a designs element that is not a composite
    // fails the whole read.
    auto flat = element("Flat", omf::LineSet{{0, 0, 0}, archive.vertices({{0, 0, 0}, {0, 0, -1}}), archive.segments({{0, 1}})},
                        {{"vantric:kind", "\"drillhole_dataset\""}});
    auto empty = dataset({element("P", omf::PointSet{{0, 0, 0}, archive.vertices({{0, 0, 0}})})});
    auto result = read_omf_project("m.omf", archive.finish(project_of({flat, empty})), {});
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_TRUE(result->drill_holes.empty());
    // The marked line set must not turn up as a layer of polylines either, as an unmarked one
    // would.
    EXPECT_TRUE(result->designs.empty());
    EXPECT_TRUE(result->warnings.empty());
}

}  // namespace
}  // namespace vantric::formats::omf_project
