/*
 * Checks how a finished load is turned into a drill hole collection, and how the collection counts
 * holes and fields through the dataset it points to. The dataset is held by shared pointer, so
 * building a collection does not duplicate the holes.
 */
#include "model/drill_hole/drill_hole_collection.h"

#include <gtest/gtest.h>

namespace vantric::model::drill_hole {
namespace {

std::shared_ptr<const DrillHoleDataset> two_holes() {
    DrillHole a;
    a.dhid = "DH2";
    DrillHole b;
    b.dhid = "DH1";
    return std::make_shared<const DrillHoleDataset>(build_drill_hole_dataset({a, b}));
}

// The header takes its file name from the source label and its format from the extension in lower
// case: "Pit Holes.CSV" gives "csv", while "Pit holes" has no extension and so no format.
TEST(DrillHoleCollection, AFinishedLoadBecomesAWhiteVisibleCollectionNamedBySourceLabel) {
    struct Case {
        DrillHoleSource source;
        std::optional<std::string> file_name, format;
    } cases[] = {
        {CsvSource{"Pit Holes.CSV", {}, std::nullopt}, "Pit Holes.CSV", "csv"},
        {CsvSource{"Pit holes", {}, std::nullopt}, "Pit holes", std::nullopt},
        {OmfSource{"omf/mine/Holes.omf", "/p/mine.omf"}, "Holes.omf", "omf"},
        {DhdSource{"/data/\xff.dhd"}, "unsupported drillhole source", std::nullopt},
    };
    for (auto& c : cases) {
        const auto dataset = two_holes();
        // The label must be read before c.source is moved into the load below. That move is also
        // why the loop takes its cases by non-const reference.
        const std::string label = drill_hole_source_label(c.source);
        LoadedDrillHoles load{"  Holes ", std::move(c.source), dataset};
        // The name passed here is the one used; the load's own "  Holes " does not reach the
        // collection.
        const DrillHoleCollection collection = make_drill_hole_collection(std::move(load), DrillHoleId{7}, "Holes (2)");
        EXPECT_EQ(collection.id, DrillHoleId{7}) << label;
        EXPECT_EQ(collection.name, "Holes (2)") << label;
        EXPECT_EQ(collection.dataset.get(), dataset.get()) << label;  // shared, not copied
        EXPECT_EQ(collection.hole_count(), 2u) << label;
        EXPECT_EQ(collection.color, default_drill_color_state()) << label;
        EXPECT_FALSE(collection.color.active_field) << label;
        EXPECT_TRUE(collection.visible) << label;
        EXPECT_EQ(collection.header, build_dataset_header(label, std::nullopt)) << label;
        EXPECT_EQ(collection.header.source_filename, c.file_name) << label;
        EXPECT_EQ(collection.header.source_format, c.format) << label;
        // Revision 1 against saved revision 0 puts a new collection ahead of its saved state.
        EXPECT_EQ(collection.header.revision, 1u) << label;
        EXPECT_EQ(collection.header.saved_revision, 0u) << label;
        EXPECT_TRUE(collection.header.loaded) << label;
    }
}

// A null dataset pointer counts as zero holes and zero fields. Assigning a dataset is enough to
// change both counts: one hole, and two fields because "au" and "rock" yield one each.
TEST(DrillHoleCollection, CountsWithoutADatasetAreZero) {
    DrillHoleCollection empty;
    EXPECT_EQ(empty.hole_count(), 0u);
    EXPECT_EQ(empty.field_count(), 0u);
    DrillHole hole;
    hole.dhid = "DH1";
    DrillInterval interval{0, 1, {{"au", DrillValue(1.5)}, {"rock", DrillValue(std::string("ox"))}}};
    hole.intervals.push_back(interval);
    empty.dataset = std::make_shared<const DrillHoleDataset>(build_drill_hole_dataset({hole}));
    EXPECT_EQ(empty.hole_count(), 1u);
    EXPECT_EQ(empty.field_count(), empty.dataset->fields.size());
    EXPECT_EQ(empty.field_count(), 2u);
}

}  // namespace
}  // namespace vantric::model::drill_hole
