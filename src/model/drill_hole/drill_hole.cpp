/*
 * Turns survey records into a hole's 3D trace, gathers holes into a dataset with its field
 * summaries and bounds, and looks up positions and interval values by depth. A trace is a list of
 * stations going down from the collar; desurveying builds it, and the dataset's bounds and the
 * position lookup read it. Angles are in degrees, with azimuth turning from +y towards +x and
 * negative dip pointing down. Value lookups return pointers into the hole's own intervals, so they
 * last only as long as those values stay in place.
 */
#include "model/drill_hole/drill_hole.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "common/float_order.h"
#include "common/text.h"
#include "common/utf8_text.h"
#include "model/natural_order.h"

namespace vantric::model::drill_hole {

namespace {

constexpr double depth_tolerance = 1e-9;
constexpr double degrees_to_radians = std::numbers::pi / 180.0;
constexpr double radians_to_degrees = 180.0 / std::numbers::pi;

// The defaults point straight down, which is the course of a hole without any usable survey.
struct Orientation {
    double azimuth = 0.0;
    double dip = -90.0;
};

// One angle without the other counts as none, so a half-filled record never changes the course.
std::optional<Orientation> record_angles(const SurveyRecord& record) {
    if (record.azimuth && record.dip && std::isfinite(*record.azimuth) && std::isfinite(*record.dip))
        return Orientation{*record.azimuth, *record.dip};
    return std::nullopt;
}

std::optional<Vec3> record_position(const SurveyRecord& record) {
    if (!record.position) return std::nullopt;
    const Vec3& p = *record.position;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return std::nullopt;
    return p;
}

// The orientation of the straight line from `from` to `to`, or nothing when they (nearly) coincide.
std::optional<Orientation> orientation_towards(const Vec3& from, const Vec3& to) {
    Vec3 v = to - from;
    double h = std::hypot(v.x, v.y);
    // Written as a negated comparison further on so that a NaN length is turned away too.
    double l = std::hypot(h, v.z);
    if (!(l > 1e-12)) return std::nullopt;
    // The inverse of drill_step: x comes first in atan2 because azimuth is measured from +y. A
    // line towards -x gives -90, which becomes 270; a vertical line gives azimuth 0.
    double azimuth = std::fmod(std::atan2(v.x, v.y) * radians_to_degrees, 360.0);
    if (azimuth < 0.0) azimuth += 360.0;
    return Orientation{azimuth, std::atan2(v.z, h) * radians_to_degrees};
}

}  // namespace

// For example, 100 along azimuth 90 and dip -60 moves 50 in x, 0 in y and -86.6 in z.
Vec3 drill_step(double length, double azimuth_degrees, double dip_degrees) {
    double a = azimuth_degrees * degrees_to_radians;
    double d = dip_degrees * degrees_to_radians;
    return {length * std::sin(a) * std::cos(d), length * std::cos(a) * std::cos(d), length * std::sin(d)};
}

std::vector<TraceStation> desurvey_drill_hole(const Vec3& collar, std::vector<SurveyRecord>& surveys,
                                              double total_depth) {
    // The caller's records are reordered in place. Those at equal depth keep their order: the
    // first of them places the station, and the last with both angles steers the segment below.
    std::stable_sort(surveys.begin(), surveys.end(), [](const SurveyRecord& a, const SurveyRecord& b) {
        return total_order_less(a.depth, b.depth);
    });
    std::vector<TraceStation> trace;
    trace.reserve(surveys.size() + 2);
    trace.push_back({0.0, collar});

    // The first record with both angles sets the orientation of the top segment, whatever its depth.
    std::optional<Orientation> current;
    for (const SurveyRecord& record : surveys) {
        if ((current = record_angles(record))) break;
    }
    auto step_from = [&](const TraceStation& last, double depth) {
        Orientation o = current.value_or(Orientation{});
        return last.position + drill_step(depth - last.depth, o.azimuth, o.dip);
    };

    // Each station is placed with the orientation in force above it, and only then does the
    // record's own orientation take over. With dip -60 at depth 0 and -90 at 100, the first 100
    // run at -60 and the rest goes straight down.
    for (const SurveyRecord& record : surveys) {
        if (!std::isfinite(record.depth) || record.depth < 0.0) continue;
        const TraceStation last = trace.back();
        if (last.depth > record.depth + depth_tolerance) continue;
        std::optional<Vec3> explicit_position = record_position(record);
        Vec3 position = explicit_position ? *explicit_position : step_from(last, record.depth);
        // A record at the depth of the last station, such as one at 0, adds no station, so the
        // collar stays where it was given; its angles still count below.
        if (record.depth > last.depth + depth_tolerance) trace.push_back({record.depth, position});
        if (auto angles = record_angles(record)) {
            current = angles;
        } else if (explicit_position) {
            // Without angles, the straight line from the station above to the surveyed position
            // carries on below it. `last` is a copy taken before the push, so it still means that
            // upper station.
            if (auto derived = orientation_towards(last.position, *explicit_position)) current = derived;
        }
    }
    // The last orientation is extended to the end of the hole. A total depth that is not finite,
    // or no deeper than the last station, adds nothing.
    if (std::isfinite(total_depth) && total_depth > trace.back().depth + depth_tolerance) {
        const TraceStation last = trace.back();
        trace.push_back({total_depth, step_from(last, total_depth)});
    }
    return trace;
}

DrillHoleDataset build_drill_hole_dataset(std::vector<DrillHole> holes) {
    std::stable_sort(holes.begin(), holes.end(),
                     [](const DrillHole& a, const DrillHole& b) { return natural_cmp(a.dhid, b.dhid) < 0; });

    struct TextSeen {
        std::vector<std::string> in_order;
        std::set<std::string, std::less<>> distinct;
    };
    // Keyed by name separately for numbers and texts, so a name holding both kinds yields two
    // fields.
    std::map<std::string, NumericFieldRange, std::less<>> numeric;
    std::map<std::string, TextSeen, std::less<>> texts;
    for (const DrillHole& hole : holes) {
        for (const DrillInterval& interval : hole.intervals) {
            for (const auto& [name, value] : interval.values) {
                if (const double* number = std::get_if<double>(&value)) {
                    if (!std::isfinite(*number)) continue;
                    auto [it, inserted] = numeric.try_emplace(name, NumericFieldRange{*number, *number});
                    if (!inserted) {
                        it->second.min = std::min(it->second.min, *number);
                        it->second.max = std::max(it->second.max, *number);
                    }
                } else {
                    const std::string& text = std::get<std::string>(value);
                    // Blank texts are skipped before the map is touched, so a field with nothing
                    // else never appears. The text itself is kept untrimmed.
                    if (trim_unicode_whitespace(text).empty()) continue;
                    TextSeen& seen = texts[name];
                    if (seen.distinct.insert(text).second) seen.in_order.push_back(text);
                }
            }
        }
    }

    DrillHoleDataset dataset;
    for (const auto& [name, range] : numeric) dataset.fields.push_back({name, name, range});
    for (auto& [name, seen] : texts) {
        std::stable_sort(seen.in_order.begin(), seen.in_order.end(), NaturalLess{});
        // Cut after sorting, so the categories kept are the first in natural order, not the first
        // met.
        if (seen.in_order.size() > max_drill_field_categories) seen.in_order.resize(max_drill_field_categories);
        dataset.fields.push_back({name, name, TextFieldCategories{std::move(seen.in_order)}});
    }
    // Being stable, this leaves the numeric field ahead of the text field when both share a label.
    std::stable_sort(dataset.fields.begin(), dataset.fields.end(),
                     [](const DrillField& a, const DrillField& b) { return natural_cmp(a.label, b.label) < 0; });

    constexpr double inf = std::numeric_limits<double>::infinity();
    // Starts inverted, so the first box included replaces every bound; it is stored only if some
    // hole contributed.
    Box3 bounds{{inf, inf, inf}, {-inf, -inf, -inf}};
    bool any = false;
    for (const DrillHole& hole : holes) {
        // A lone collar has no extent to draw and does not widen the bounds.
        if (hole.trace.size() < 2) continue;
        any = true;
        double r = hole.diameter ? *hole.diameter * 0.5 : 0.0;
        for (const TraceStation& s : hole.trace) include(bounds, Box3{s.position - Vec3{r, r, r}, s.position + Vec3{r, r, r}});
    }
    if (any) dataset.bounds = bounds;
    dataset.holes = std::move(holes);
    return dataset;
}

std::optional<Vec3> trace_position_at_depth(const std::vector<TraceStation>& trace, double depth) {
    if (trace.empty()) return std::nullopt;
    if (trace.front().depth >= depth) return trace.front().position;
    // The first station at or below the depth, so the one before it lies strictly above. Between
    // stations at 0 and 100, a depth of 25 gives t = 0.25; depths beyond either end take the end
    // station's position.
    auto it = std::find_if(trace.begin() + 1, trace.end(), [&](const TraceStation& s) { return s.depth >= depth; });
    if (it == trace.end()) return trace.back().position;
    const TraceStation& a = *(it - 1);
    const TraceStation& b = *it;
    double span = b.depth - a.depth;
    double t = span <= 0.0 ? 0.0 : std::clamp((depth - a.depth) / span, 0.0, 1.0);
    return a.position * (1.0 - t) + b.position * t;
}

const DrillValue* drill_interval_value_at(const DrillHole& hole, double depth, const std::string& field) {
    for (const DrillInterval& interval : hole.intervals) {
        // The top belongs to the interval and the bottom does not, so a depth on a shared boundary
        // falls in the lower one. An interval without the field does not end the search.
        if (!(interval.from <= depth && depth < interval.to)) continue;
        auto it = interval.values.find(field);
        if (it != interval.values.end()) return &it->second;
    }
    return nullptr;
}

// Gives the same answers as calling drill_interval_value_at for each depth, in the order of
// `depths`, but in one sweep over sorted copies. A depth that is NaN or has no value stays null.
std::vector<const DrillValue*> drill_interval_values_at(const DrillHole& hole, std::span<const double> depths,
                                                        const std::string& field) {
    std::vector<const DrillValue*> out(depths.size(), nullptr);
    // The intervals that hold the field, by their top; a bound that is not a number contains no depth.
    struct Candidate {
        double from, to;
        std::size_t position;  // in the hole's list, which decides between overlapping intervals
        const DrillValue* value;
    };
    std::vector<Candidate> candidates;
    for (std::size_t k = 0; k < hole.intervals.size(); ++k) {
        const DrillInterval& interval = hole.intervals[k];
        if (std::isnan(interval.from) || std::isnan(interval.to) || !(interval.from < interval.to)) continue;
        if (auto it = interval.values.find(field); it != interval.values.end())
            candidates.push_back({interval.from, interval.to, k, &it->second});
    }
    if (candidates.empty()) return out;
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.from < b.from; });
    std::vector<std::size_t> order;
    order.reserve(depths.size());
    // NaN must be left out: it would break the ordering std::sort relies on.
    for (std::size_t i = 0; i < depths.size(); ++i)
        if (!std::isnan(depths[i])) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return depths[a] < depths[b]; });

    // Going down the hole, the intervals whose top has been passed wait in a heap by list position; the
    // first in the list that has not ended yet is the answer. One that has ended stays ended for every
    // deeper depth, so it leaves the heap for good when it comes to the top.
    auto later_in_list = [&](std::size_t a, std::size_t b) { return candidates[a].position > candidates[b].position; };
    std::vector<std::size_t> open;
    std::size_t next = 0;
    for (std::size_t i : order) {
        const double depth = depths[i];
        for (; next < candidates.size() && candidates[next].from <= depth; ++next) {
            open.push_back(next);
            std::push_heap(open.begin(), open.end(), later_in_list);
        }
        // With [0, 10) listed before [5, 20), depth 7 opens both and takes the first; at 12 the
        // first has ended and is popped, leaving the second. An ended interval deeper in the heap
        // does no harm until it reaches the front.
        while (!open.empty() && !(depth < candidates[open.front()].to)) {
            std::pop_heap(open.begin(), open.end(), later_in_list);
            open.pop_back();
        }
        if (!open.empty()) out[i] = candidates[open.front()].value;
    }
    return out;
}

}  // namespace vantric::model::drill_hole
