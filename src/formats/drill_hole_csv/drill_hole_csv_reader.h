// Drill-hole datasets from a bundle of mapped CSV files: collar, survey and interval tables (holes
// desurveyed from their collars and surveys) or an explicit-segment table (traces from the segments' own
// end points). Columns are matched to roles by position only, as the user mapped them.
//
// The body of the drill-hole load job: runs on a job worker, owns everything it builds, has no
// cancellation point; the progress record is written at the start (one tenth) and at success (whole).
#pragma once

#include <memory>
#include <string>

#include "common/error.h"
#include "common/job_progress.h"
#include "model/drill_hole/drill_hole_source.h"

namespace vantric::formats::drill_hole_csv {

namespace drill_hole = model::drill_hole;
using model::drill_hole::DrillHoleSource;
using model::drill_hole::LoadedDrillHoles;

using drill_hole::DrillHoleSource;
using drill_hole::LoadedDrillHoles;

// Reads every file of a CSV source and builds the dataset. A DHD or OMF source fails with its own message;
// every other failure is "Failed to parse mapped drillhole CSV bundle" with the check that failed as cause.
Result<LoadedDrillHoles> read_drill_hole_csv_bundle(std::string name, DrillHoleSource source,
                                                    const std::shared_ptr<JobProgress>& progress);

// The job body: the bundle reading with its result passed through.
Result<LoadedDrillHoles> load_drill_hole_csv_job(std::string label, DrillHoleSource source,
                                                 const std::shared_ptr<JobProgress>& progress);

// A CSV number: optional sign, digits with an optional point and fraction, optional exponent; finite only.
std::optional<double> parse_drill_csv_number(std::string_view trimmed);

}  // namespace vantric::formats::drill_hole_csv
