// Drill holes in memory: collar, desurveyed trace, sampled intervals with their values, and the dataset
// that one load produces (holes in natural order, a summary of every value field and the bounds).
//
// Units: depths are metres along the hole from the collar; positions are project coordinates in metres
// (x east, y north, z up). Everything here is pure computation; a built dataset is immutable and shared
// read-only between the interface, the renderer and background jobs.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/vector_math.h"

namespace vantric::model::drill_hole {

struct TraceStation {
    double depth = 0.0;
    Vec3 position;

    friend bool operator==(const TraceStation&, const TraceStation&) = default;
};

// A sampled value: a number or a text.
using DrillValue = std::variant<double, std::string>;

struct DrillInterval {
    double from = 0.0;
    double to = 0.0;
    std::map<std::string, DrillValue> values;  // ordered by plain byte comparison of the names
};

struct DrillHole {
    std::string dhid;
    Vec3 collar;
    std::vector<TraceStation> trace;                       // increasing depth
    std::vector<std::pair<double, double>> render_ranges;  // drawn depth ranges; empty draws everything
    std::vector<DrillInterval> intervals;                  // in the order the reader delivered them
    std::optional<double> diameter;                        // metres
};

// One downhole survey record. Angles count only when both are present and finite; the position only when
// present and all three coordinates are finite.
struct SurveyRecord {
    std::optional<double> azimuth;  // degrees clockwise from north (+y) towards east (+x)
    std::optional<double> dip;      // degrees, negative downwards (-90 is straight down)
    std::optional<Vec3> position;   // an explicit station position
    double depth = 0.0;
};

struct NumericFieldRange {
    double min = 0.0;
    double max = 0.0;
};
struct TextFieldCategories {
    std::vector<std::string> categories;  // at most 12, natural order
};
using DrillFieldKind = std::variant<NumericFieldRange, TextFieldCategories>;

inline constexpr std::size_t max_drill_field_categories = 12;

struct DrillField {
    std::string name;   // the key in DrillInterval::values
    std::string label;  // shown for the field; the same text as `name`
    DrillFieldKind kind;

    bool is_numeric() const { return std::holds_alternative<NumericFieldRange>(kind); }
};

struct DrillHoleDataset {
    std::optional<Box3> bounds;  // over holes of at least two stations, padded by their radius
    std::vector<DrillHole> holes;           // natural order of dhid
    std::vector<DrillField> fields;         // natural order of label; a name with numbers and texts is listed twice
};

// The trace of one hole by the tangent method: each new segment is laid out along the orientation known at
// its top. `surveys` is sorted in place (stable, by depth in IEEE total order). The first station is the
// collar at depth 0; every further station is more than 1e-9 deeper than the one before. The trace is
// extended along the last orientation down to `total_depth` when that is finite and deeper.
std::vector<TraceStation> desurvey_drill_hole(const Vec3& collar, std::vector<SurveyRecord>& surveys,
                                              double total_depth);

// The offset of a step of `length` along (azimuth, dip) in degrees.
Vec3 drill_step(double length, double azimuth_degrees, double dip_degrees);

// Takes the holes over: sorts them by dhid (natural order, stable), summarises every value field and
// computes the bounds. Traces, intervals and render ranges are kept unchanged.
DrillHoleDataset build_drill_hole_dataset(std::vector<DrillHole> holes);

// The point at a depth along a trace: the first station above the trace, the last below it, and linear
// interpolation between the two stations around it otherwise. Nothing only for an empty trace.
std::optional<Vec3> trace_position_at_depth(const std::vector<TraceStation>& trace, double depth);

// The value a field has at a depth: that of the first interval, in list order, with from <= depth < to
// that holds one for the field. Intervals of different fields may overlap (assays and lithology from
// separate files), so an interval around the depth without the field does not end the search.
const DrillValue* drill_interval_value_at(const DrillHole& hole, double depth, const std::string& field);

// `drill_interval_value_at` for every depth of a list (in any order), in one walk of the intervals sorted by
// their tops: entry i is the value at depths[i]. The cost grows with the number of intervals and depths
// times their logarithm, where a lookup per depth would scan every interval each time.
std::vector<const DrillValue*> drill_interval_values_at(const DrillHole& hole, std::span<const double> depths,
                                                        const std::string& field);

}  // namespace vantric::model::drill_hole
