#include "model/drill_hole/drill_hole.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

namespace vantric::model::drill_hole {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double deg = std::numbers::pi / 180.0;

SurveyRecord angles(double depth, double azimuth, double dip) { return {azimuth, dip, std::nullopt, depth}; }

void expect_near(const Vec3& a, const Vec3& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(Desurvey, VerticalHoleWithoutSurveys) {
    std::vector<SurveyRecord> none;
    auto trace = desurvey_drill_hole({100, 200, 50}, none, 150.0);
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0], (TraceStation{0.0, {100, 200, 50}}));
    EXPECT_EQ(trace[1].depth, 150.0);
    expect_near(trace[1].position, {100, 200, -100}, 1e-12);

    for (double total : {0.0, 1e-10, nan, -5.0}) {
        std::vector<SurveyRecord> empty;
        EXPECT_EQ(desurvey_drill_hole({1, 2, 3}, empty, total).size(), 1u) << total;
    }
}

// Hand-computed tangent-method stations: each segment follows the orientation known at its top.
TEST(Desurvey, SegmentsFollowTheRecordAtTheirTop) {
    std::vector<SurveyRecord> surveys = {angles(100, 180, -45), angles(0, 0, -60), angles(50, 90, -30)};
    auto trace = desurvey_drill_hole({0, 0, 0}, surveys, 120.0);
    ASSERT_EQ(trace.size(), 4u);  // 0, 50, 100, 120: the record at depth 0 adds nothing
    EXPECT_EQ(surveys.front().depth, 0.0);  // sorted in place
    Vec3 at50{0.0, 50 * std::cos(60 * deg), -50 * std::sin(60 * deg)};
    Vec3 at100 = at50 + Vec3{50 * std::cos(30 * deg), 0.0, -50 * std::sin(30 * deg)};
    Vec3 at120 = at100 + Vec3{0.0, -20 * std::cos(45 * deg), -20 * std::sin(45 * deg)};
    expect_near(trace[1].position, at50);
    expect_near(trace[2].position, at100);
    expect_near(trace[3].position, at120);
    EXPECT_EQ(trace[3].depth, 120.0);
}

// With one orientation throughout, the tangent and minimum-curvature methods agree: a straight line.
TEST(Desurvey, ConstantOrientationIsAStraightLine) {
    std::vector<SurveyRecord> surveys = {angles(0, 30, -70), angles(40, 30, -70), angles(80, 30, -70)};
    auto trace = desurvey_drill_hole({10, 20, 30}, surveys, 200.0);
    ASSERT_EQ(trace.size(), 4u);
    for (const TraceStation& s : trace) {
        Vec3 expected{10 + s.depth * std::sin(30 * deg) * std::cos(-70 * deg),
                      20 + s.depth * std::cos(30 * deg) * std::cos(-70 * deg), 30 + s.depth * std::sin(-70 * deg)};
        expect_near(s.position, expected, 1e-9);
    }
}

TEST(Desurvey, ExplicitPositionsAndPartialRecords) {
    // An explicit station is used as given and the next segment follows the direction towards it.
    std::vector<SurveyRecord> surveys = {angles(0, 0, -90), {std::nullopt, std::nullopt, Vec3{30, 0, -40}, 50.0}};
    auto trace = desurvey_drill_hole({0, 0, 0}, surveys, 100.0);
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[1].position, (Vec3{30, 0, -40}));
    expect_near(trace[2].position, Vec3{30, 0, -40} + Vec3{30, 0, -40});  // 50 more along (0.6, 0, -0.8)

    // A record with an azimuth but no dip is stepped along the current orientation and leaves it.
    std::vector<SurveyRecord> partial = {angles(0, 90, 0), {45.0, std::nullopt, std::nullopt, 10.0}};
    trace = desurvey_drill_hole({0, 0, 0}, partial, 20.0);
    ASSERT_EQ(trace.size(), 3u);
    expect_near(trace[1].position, {10, 0, 0});
    expect_near(trace[2].position, {20, 0, 0});

    // Negative and NaN depths add no station, but the first such record in sorted order may still set the
    // initial orientation (-5 sorts before a positive NaN).
    std::vector<SurveyRecord> odd = {angles(-5, 90, 0), angles(std::copysign(nan, 1.0), 180, 0)};
    trace = desurvey_drill_hole({0, 0, 0}, odd, 10.0);
    ASSERT_EQ(trace.size(), 2u);
    expect_near(trace[1].position, {10, 0, 0});

    // A derived orientation due west is 270, not -90: the following extension goes west.
    std::vector<SurveyRecord> west = {{std::nullopt, std::nullopt, Vec3{-10, 0, 0}, 10.0}};
    trace = desurvey_drill_hole({0, 0, 0}, west, 15.0);
    ASSERT_EQ(trace.size(), 3u);
    expect_near(trace[2].position, {-15, 0, 0});

    // Records above the last station (within 1e-9 counts as the same depth) add nothing; a total depth at
    // the last station adds nothing either.
    std::vector<SurveyRecord> close = {angles(10, 0, -90), angles(10 + 5e-10, 90, 0)};
    trace = desurvey_drill_hole({0, 0, 0}, close, 10 + 5e-10);
    ASSERT_EQ(trace.size(), 2u);
}

DrillInterval interval(double from, double to, std::map<std::string, DrillValue> values) {
    return {from, to, std::move(values)};
}

TEST(DrillHoleDataset, OrdersHolesAndSummarisesFields) {
    std::vector<DrillHole> holes(3);
    holes[0].dhid = "DH10";
    holes[1].dhid = "DH9";
    holes[2].dhid = "dh1";
    holes[0].intervals = {interval(0, 1, {{"AU", 2.5}, {"LITH", std::string("ox")}}),
                          interval(1, 2, {{"AU", std::string("n/a")}, {"CU", nan}})};
    holes[1].intervals = {interval(0, 1, {{"AU", -1.0}, {"LITH", std::string("   ")}})};
    for (int i = 0; i < 15; ++i)
        holes[2].intervals.push_back(interval(i, i + 1, {{"ROCK", std::string("A") + std::to_string(i + 1)}}));
    holes[2].intervals.push_back(interval(20, 21, {{"ROCK", std::string(" x")}}));
    holes[2].intervals.push_back(interval(21, 22, {{"ROCK", std::string("x")}}));

    DrillHoleDataset dataset = build_drill_hole_dataset(std::move(holes));
    ASSERT_EQ(dataset.holes.size(), 3u);
    EXPECT_EQ(dataset.holes[0].dhid, "dh1");
    EXPECT_EQ(dataset.holes[1].dhid, "DH9");
    EXPECT_EQ(dataset.holes[2].dhid, "DH10");

    ASSERT_EQ(dataset.fields.size(), 4u);  // AU numeric, AU text, LITH text, ROCK text; CU had only NaN
    EXPECT_EQ(dataset.fields[0].name, "AU");
    ASSERT_TRUE(dataset.fields[0].is_numeric());
    EXPECT_EQ(std::get<NumericFieldRange>(dataset.fields[0].kind).min, -1.0);
    EXPECT_EQ(std::get<NumericFieldRange>(dataset.fields[0].kind).max, 2.5);
    EXPECT_EQ(dataset.fields[1].name, "AU");
    EXPECT_EQ(std::get<TextFieldCategories>(dataset.fields[1].kind).categories, std::vector<std::string>{"n/a"});
    EXPECT_EQ(std::get<TextFieldCategories>(dataset.fields[2].kind).categories, std::vector<std::string>{"ox"});
    const auto& rock = std::get<TextFieldCategories>(dataset.fields[3].kind).categories;
    // 17 distinct texts in natural order (" x" sorts first, "x" last), only the first 12 kept.
    std::vector<std::string> expected = {" x", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "A10", "A11"};
    EXPECT_EQ(rock, expected);
    EXPECT_EQ(dataset.fields[3].label, "ROCK");
}

TEST(DrillHoleDataset, BoundsCoverHolesOfTwoStationsPaddedByRadius) {
    std::vector<DrillHole> holes(2);
    holes[0].dhid = "a";
    holes[0].trace = {{0, {0, 0, 0}}};
    holes[1].dhid = "b";
    holes[1].trace = {{0, {10, 20, 30}}, {5, {12, 18, 25}}};
    holes[1].diameter = 0.2;
    auto dataset = build_drill_hole_dataset(holes);
    ASSERT_TRUE(dataset.bounds);
    expect_near(dataset.bounds->min, {9.9, 17.9, 24.9}, 1e-12);
    expect_near(dataset.bounds->max, {12.1, 20.1, 30.1}, 1e-12);

    holes.pop_back();
    EXPECT_FALSE(build_drill_hole_dataset(holes).bounds);
}

TEST(TraceLookup, InterpolatesAndClampsToTheTrace) {
    // Two stations at depth 10: a lookup at 10 gives the upper one; deeper lookups interpolate from the lower.
    std::vector<TraceStation> trace = {{0, {0, 0, 0}}, {10, {10, 0, 0}}, {10, {99, 99, 99}}, {20, {10, 10, 0}}};
    struct Case {
        double depth;
        Vec3 expected;
    } cases[] = {{-5, {0, 0, 0}}, {0, {0, 0, 0}}, {2.5, {2.5, 0, 0}}, {10, {10, 0, 0}}, {15, {54.5, 54.5, 49.5}}, {25, {10, 10, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        auto p = trace_position_at_depth(trace, c.depth);
        ASSERT_TRUE(p);
        expect_near(*p, c.expected, 1e-12);
    }
    EXPECT_FALSE(trace_position_at_depth({}, 1.0));
}

// The values along a hole, looked up in one walk, are those of a lookup at each depth: the first interval
// in list order around the depth that holds the field, wherever the intervals overlap, lack the field,
// touch at their ends, are empty or reversed, or have a bound that is not a number.
TEST(IntervalLookup, ValuesAlongAHoleAreThoseOfALookupAtEachDepth) {
    DrillHole hole;
    hole.intervals = {{10, 20, {{"Au", 1.0}}},
                      {0, 15, {{"Rock", std::string("ox")}}},
                      {5, 30, {{"Au", 2.0}, {"Rock", std::string("fr")}}},
                      {20, 20, {{"Au", 3.0}}},
                      {40, 35, {{"Au", 4.0}}},
                      {nan, 50, {{"Au", 5.0}}},
                      {30, nan, {{"Au", 6.0}}},
                      {12, 14, {{"Au", 7.0}}},
                      {-std::numeric_limits<double>::infinity(), 1, {{"Au", 8.0}}},
                      {30, 45, {{"Au", 9.0}}}};
    // In no order, with repeats, the interval ends themselves and a depth that is not a number.
    const std::vector<double> depths{25, 0, 12.5, 20, 5, 10, 30, 44.999, 45, 37, -3, nan, 12.5, 15, 14, 100, 1};
    for (const std::string field : {"Au", "Rock", "None"}) {
        SCOPED_TRACE(field);
        const auto values = drill_interval_values_at(hole, depths, field);
        ASSERT_EQ(values.size(), depths.size());
        for (std::size_t i = 0; i < depths.size(); ++i) {
            SCOPED_TRACE(depths[i]);
            EXPECT_EQ(values[i], drill_interval_value_at(hole, depths[i], field));
        }
    }
    EXPECT_EQ(*drill_interval_values_at(hole, std::vector<double>{12.5}, "Au")[0], DrillValue(1.0));
    EXPECT_EQ(*drill_interval_values_at(hole, std::vector<double>{32}, "Au")[0], DrillValue(9.0));
}

}  // namespace
}  // namespace vantric::model::drill_hole
