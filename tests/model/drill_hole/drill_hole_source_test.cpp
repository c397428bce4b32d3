/*
 * Checks that a drill hole source, held as a CSV, OMF or DHD variant, yields a label to show and
 * compares by value, and that column roles and file purposes map to fixed texts.
 */
#include "model/drill_hole/drill_hole_source.h"

#include <gtest/gtest.h>

namespace vantric::model::drill_hole {
namespace {

TEST(DrillHoleSource, LabelsAndEquality) {
    EXPECT_EQ(drill_hole_source_label(DhdSource{"/data/legacy/holes.dhd"}), "holes.dhd");
    // The byte 0xFF cannot occur in valid UTF-8, so this file name cannot serve as a label and a
    // fixed text takes its place.
    EXPECT_EQ(drill_hole_source_label(DhdSource{"/data/\xff.dhd"}), "unsupported drillhole source");
    EXPECT_EQ(drill_hole_source_label(CsvSource{"Pit holes", {}, std::nullopt}), "Pit holes");
    EXPECT_EQ(drill_hole_source_label(OmfSource{"Holes in site.omf", "/p/site.omf"}), "Holes in site.omf");

    DrillHoleCsvFile collar{"/d/collar.csv", {CsvColumnRole::of(CsvColumnRole::Kind::Dhid), CsvColumnRole::named("AU")},
                            CsvFilePurpose::Collar};
    DrillHoleSource a = CsvSource{"Holes", {collar}, std::filesystem::path("/d//extra")};
    DrillHoleSource b = CsvSource{"Holes", {collar}, std::filesystem::path("/d/extra")};
    EXPECT_EQ(a, b);  // paths compare component by component
    DrillHoleCsvFile renamed = collar;
    renamed.roles[1] = CsvColumnRole::named("CU");
    // Equality reaches down to a single column role, and an absent extra path differs from a
    // present one. The same path under another variant is also a different source.
    EXPECT_NE(a, (DrillHoleSource{CsvSource{"Holes", {renamed}, std::filesystem::path("/d/extra")}}));
    EXPECT_NE(a, (DrillHoleSource{CsvSource{"Holes", {collar}, std::nullopt}}));
    EXPECT_NE((DrillHoleSource{OmfSource{"x", "/a"}}), (DrillHoleSource{DhdSource{"/a"}}));

    EXPECT_EQ(csv_column_role_caption(CsvColumnRole::Kind::Elevation), "Elevation / Z");
    EXPECT_EQ(csv_column_role_message_name(CsvColumnRole::Kind::StartY), "start north/Y");
    EXPECT_EQ(csv_file_purpose_caption(CsvFilePurpose::Unassigned), "Choose purpose\u2026");
}

}  // namespace
}  // namespace vantric::model::drill_hole
