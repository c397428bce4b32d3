#include "common/job_progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantric {
namespace {

// The conversions the job machinery, the triangulation builders and the block-model jobs each once had: the
// shared one caps at one whole and cuts towards zero (the builders rounded to nearest, the block-model jobs
// did not cap).
TEST(JobProgress, FractionsBecomeMillionthsCutTowardsZeroAndCappedAtOne) {
    const struct {
        double fraction;
        std::uint64_t millionths;
    } cases[] = {
        {0.5, 500000},  {0.84, 840000},   {0.9999999, 999999}, {1.0, 1000000}, {2.0, 1000000},
        {-1.0, 0},      {std::nan(""), 0}, {1e-7, 0},          {INFINITY, 1000000},
    };
    for (const auto& c : cases) EXPECT_EQ(fraction_to_millionths(c.fraction), c.millionths) << c.fraction;
}

TEST(JobProgress, TheWaysAJobWritesItsRecord) {
    JobProgress progress;
    EXPECT_EQ(progress.fraction_millionths.load(), JobProgress::no_fraction);
    set_progress_steps(progress, 3, 0);
    EXPECT_EQ(progress.items_total.load(), 1u) << "a total of at least one";
    EXPECT_EQ(progress.fraction_millionths.load(), 1000000u);
    set_progress_fraction(progress, 0.4);
    EXPECT_EQ(progress.fraction_millionths.load(), 400000u);
    EXPECT_EQ(progress.items_total.load(), 0u) << "a fraction alone shows no item counts";
    EXPECT_EQ(progress.items_done.load(), 3u);
    set_progress_items(progress, 1, 3);
    EXPECT_EQ(progress.items_total.load(), 3u);
    EXPECT_EQ(progress.fraction_millionths.load(), 333333u);
    set_progress_items(progress, 5, 0);
    EXPECT_EQ(progress.items_total.load(), 0u) << "counts as given";
    EXPECT_EQ(progress.fraction_millionths.load(), 1000000u);
    std::vector<std::uint64_t> told;
    report_progress([&](std::uint64_t v) { told.push_back(v); }, 0.2);
    report_progress({}, 0.3);
    EXPECT_EQ(told, std::vector<std::uint64_t>{200000});
}

// A stage's share is summed in single precision; readers take its product with a million in double precision
// (0.1 + 0.25 × 0.9 gives 324999), the editing jobs round the product to single precision first (325000).
TEST(JobProgress, StagesPublishTheirShareToTheRecordAndTheSink) {
    const struct {
        float start, span;
        float f;
        MillionthsProduct product;
        std::uint64_t millionths;
    } cases[] = {
        {0.1f, 0.9f, 0.25f, MillionthsProduct::double_precision, 324999},
        {0.1f, 0.9f, 0.25f, MillionthsProduct::single_precision, 325000},
        {0.0f, 1.0f, 0.41f, MillionthsProduct::double_precision, 409999},
        {0.0f, 1.0f, 0.41f, MillionthsProduct::single_precision, 410000},
        {0.5f, 0.8f, 1.0f, MillionthsProduct::double_precision, 1000000},  // clamped
        {0.2f, 0.5f, -1.0f, MillionthsProduct::single_precision, 0},
        {0.0f, 1.0f, NAN, MillionthsProduct::double_precision, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.millionths);
        auto record = std::make_shared<JobProgress>();
        record->items_total = 7;
        std::vector<std::uint64_t> told;
        const ProgressSink sink = [&](std::uint64_t v) { told.push_back(v); };
        const ProgressSpan span{record, c.start, c.span, &sink, c.product};
        report_stage_fraction(span, c.f);
        EXPECT_EQ(record->fraction_millionths.load(), c.millionths);
        EXPECT_EQ(record->items_total.load(), 0u);
        EXPECT_EQ(told, std::vector<std::uint64_t>{c.millionths});
    }
    // A sub-stage is a slice of its stage, and keeps its targets and arithmetic.
    std::vector<std::uint64_t> told;
    const ProgressSink sink = [&](std::uint64_t v) { told.push_back(v); };
    const ProgressSpan whole{nullptr, 0.0f, 0.8f, &sink, MillionthsProduct::single_precision};
    whole.sub(0.5f, 0.5f).report(0.5);
    report_read_progress(whole.sub(0.5f, 0.5f), 1, 0);
    report_read_progress(ProgressSpan{}, 1, 2);  // nowhere to go
    EXPECT_EQ(told, (std::vector<std::uint64_t>{600000, 800000}));
}

}  // namespace
}  // namespace vantric
