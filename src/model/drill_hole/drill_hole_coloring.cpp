/*
 * Chooses colours for drill holes and cuts each hole into the straight pieces that are drawn.
 * Picking a field or a preset fills a DrillColorState; drill_hole_pieces then splits the trace at
 * depths where direction or value can change and asks drill_color_at for one colour at each
 * piece's midpoint. That colour comes from the ramp for a number and from the category list for a
 * text, with uniform white wherever neither gives one. The preset and palette tables are constants
 * built on first use.
 */
#include "model/drill_hole/drill_hole_coloring.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/float_order.h"

namespace vantric::model::drill_hole {

namespace {

struct PresetTable {
    DrillColorPreset preset;
    std::string_view display;
    std::string_view variant;
    std::vector<Rgb> colors;
    // The smooth presets divide by one less than their colour count, so the last stop lands on 1:
    // five Rainbow colours over 4 sit at 0, 0.25, 0.5, 0.75 and 1.
    float divisor;  // stop i sits at i / divisor
    bool smooth;
};

const std::vector<PresetTable>& preset_tables() {
    static const std::vector<PresetTable> tables = {
        {DrillColorPreset::Rainbow,
         "Rainbow",
         "Rainbow",
         {{0.05f, 0.2f, 0.95f}, {0.0f, 0.85f, 0.95f}, {0.05f, 0.82f, 0.2f}, {1.0f, 0.85f, 0.0f}, {0.92f, 0.02f, 0.02f}},
         4.0f,
         true},
        {DrillColorPreset::Grayscale, "Grayscale", "Grayscale", {{0.05f, 0.05f, 0.05f}, {0.95f, 0.95f, 0.95f}}, 1.0f,
         true},
        {DrillColorPreset::Heat,
         "Heat",
         "Heat",
         {{0.02f, 0.02f, 0.02f}, {0.85f, 0.0f, 0.0f}, {1.0f, 0.78f, 0.0f}, {1.0f, 1.0f, 0.92f}},
         3.0f,
         true},
        // Three bands starting at 0, 1/3 and 2/3: no stop at 1.
        {DrillColorPreset::GreenYellowRed,
         "Green\u2013Yellow\u2013Red",
         "GreenYellowRed",
         {{0.0f, 0.82f, 0.2f}, {1.0f, 0.85f, 0.0f}, {0.92f, 0.0f, 0.0f}},
         3.0f,
         false},
    };
    return tables;
}

const PresetTable& table_of(DrillColorPreset preset) {
    for (const PresetTable& t : preset_tables())
        if (t.preset == preset) return t;
    // A value outside the table falls back to the first entry, Rainbow, so that entry's place in
    // the list matters.
    return preset_tables().front();
}

// The pointer refers into the dataset and lives no longer than it. When a name is listed twice,
// for numbers and for texts, the first entry decides how the field is coloured.
const DrillField* find_field(const DrillHoleDataset& dataset, std::string_view name) {
    for (const DrillField& field : dataset.fields)
        if (field.name == name) return &field;
    return nullptr;
}

bool finite_stop(const DrillColorStop& stop) {
    return std::isfinite(stop.value) && std::isfinite(stop.color[0]) && std::isfinite(stop.color[1]) &&
           std::isfinite(stop.color[2]);
}

// Expects stops in ascending order. With the smooth Rainbow stops, t = 0.3 falls between 0.25 and
// 0.5, so f = 0.05 / 0.25 = 0.2 and a fifth of the way to the next colour is taken.
Rgb ramp_color(const DrillColorState& state, float t) {
    const auto& stops = state.stops;
    if (stops.empty()) return drill_uniform_white;
    if (state.smooth) {
        if (stops.front().value >= t) return stops.front().color;
        auto b = std::find_if(stops.begin() + 1, stops.end(), [&](const DrillColorStop& s) { return s.value >= t; });
        if (b == stops.end()) return stops.back().color;
        const DrillColorStop& a = *(b - 1);
        // The stop before b lies below t, so the gap is positive; the floor only takes effect when
        // two stops are closer than single-precision epsilon.
        float f = std::clamp((t - a.value) / std::max(b->value - a.value, 1.1920929e-07f), 0.0f, 1.0f);
        return {a.color[0] + (b->color[0] - a.color[0]) * f, a.color[1] + (b->color[1] - a.color[1]) * f,
                a.color[2] + (b->color[2] - a.color[2]) * f};
    }
    // In stepped mode the last stop at or below t wins, so t = 0.5 with stops at 0, 1/3 and 2/3
    // takes the second colour. A t below the first stop keeps the first colour.
    const DrillColorStop* chosen = &stops.front();
    for (const DrillColorStop& s : stops)
        if (s.value <= t) chosen = &s;
    return chosen->color;
}

}  // namespace

std::string_view drill_color_preset_display_name(DrillColorPreset preset) { return table_of(preset).display; }
std::string_view drill_color_preset_variant_name(DrillColorPreset preset) { return table_of(preset).variant; }

// Matches the serialised name exactly, including case; the display name with its dashes is not
// accepted.
std::optional<DrillColorPreset> drill_color_preset_from_variant_name(std::string_view name) {
    for (const PresetTable& t : preset_tables())
        if (t.variant == name) return t.preset;
    return std::nullopt;
}

std::vector<DrillColorStop> drill_color_preset_stops(DrillColorPreset preset) {
    const PresetTable& table = table_of(preset);
    std::vector<DrillColorStop> stops;
    for (std::size_t i = 0; i < table.colors.size(); ++i)
        stops.push_back({static_cast<float>(i) / table.divisor, table.colors[i]});
    return stops;
}

bool drill_color_preset_smooth(DrillColorPreset preset) { return table_of(preset).smooth; }

const std::array<Rgb, 12>& drill_category_palette() {
    static const std::array<Rgb, 12> palette = {{{0.12f, 0.47f, 0.71f},
                                                 {1.0f, 0.5f, 0.05f},
                                                 {0.17f, 0.63f, 0.17f},
                                                 {0.84f, 0.15f, 0.16f},
                                                 {0.58f, 0.4f, 0.74f},
                                                 {0.55f, 0.34f, 0.29f},
                                                 {0.89f, 0.47f, 0.76f},
                                                 {0.5f, 0.5f, 0.5f},
                                                 {0.74f, 0.74f, 0.13f},
                                                 {0.09f, 0.75f, 0.81f},
                                                 {0.3f, 0.6f, 0.9f},
                                                 {0.9f, 0.6f, 0.2f}}};
    return palette;
}

DrillColorState default_drill_color_state() {
    DrillColorState state;
    // Only the stops need filling in: the member defaults already say Rainbow and smooth, and the
    // three have to agree.
    state.stops = drill_color_preset_stops(DrillColorPreset::Rainbow);
    return state;
}

std::optional<DrillColorState> drill_color_state_for_field(const DrillHoleDataset& dataset,
                                                            std::optional<std::string_view> field_name) {
    DrillColorState state = default_drill_color_state();
    if (!field_name) return state;
    const DrillField* field = find_field(dataset, *field_name);
    if (!field) return std::nullopt;
    state.active_field = std::string(*field_name);
    if (const auto* text = std::get_if<TextFieldCategories>(&field->kind)) {
        const auto& palette = drill_category_palette();
        // The second bound keeps the index inside the 12-entry palette; categories beyond it get
        // no entry and would be drawn white.
        for (std::size_t i = 0; i < text->categories.size() && i < max_drill_category_colors; ++i)
            state.categories.push_back({text->categories[i], palette[i]});
    }
    return state;
}

// The ramp reads only the stops and the smooth flag, so changing the preset value alone would
// alter no colour.
void apply_drill_color_preset(DrillColorState& state, DrillColorPreset preset) {
    state.preset = preset;
    state.smooth = drill_color_preset_smooth(preset);
    state.stops = drill_color_preset_stops(preset);
}

std::optional<std::vector<DrillColorStop>> sanitize_drill_color_stops(std::vector<DrillColorStop> stops) {
    std::erase_if(stops, [](const DrillColorStop& s) { return !finite_stop(s); });
    std::stable_sort(stops.begin(), stops.end(), [](const DrillColorStop& a, const DrillColorStop& b) {
        return total_order_less(a.value, b.value);
    });
    // Clamping after the sort cannot break the order. Stops at -0.5 and 0 both end up at 0 and
    // still count as two.
    for (DrillColorStop& s : stops) s.value = std::clamp(s.value, 0.0f, 1.0f);
    // Counted after the unusable stops are gone, so 13 stops with one non-finite position pass as
    // 12.
    if (stops.size() < min_drill_color_stops || stops.size() > max_drill_color_stops) return std::nullopt;
    return stops;
}

std::vector<DrillCategoryColor> limit_drill_category_colors(std::vector<DrillCategoryColor> categories) {
    if (categories.size() > max_drill_category_colors) categories.resize(max_drill_category_colors);
    return categories;
}

Rgb drill_color_at(const DrillHoleDataset& dataset, const DrillColorState& state, bool selected,
                    const DrillHole& hole, double depth) {
    if (selected) return drill_selection_color;
    if (!state.active_field) return drill_uniform_white;
    const DrillField* field = find_field(dataset, *state.active_field);
    if (!field) return drill_uniform_white;
    const DrillValue* value = drill_interval_value_at(hole, depth, field->name);
    if (!value) return drill_uniform_white;
    if (const auto* range = std::get_if<NumericFieldRange>(&field->kind)) {
        const double* number = std::get_if<double>(value);
        // A field name can carry texts in some intervals and numbers in others; a text met under a
        // numeric field is drawn white.
        if (!number || !std::isfinite(*number)) return drill_uniform_white;
        double span = range->max - range->min;
        // A field whose values are all equal has no span to divide by and takes the middle of the
        // ramp. Otherwise a value of 4 in a range of 2 to 10 gives t = 0.25.
        double t = std::abs(span) <= std::numeric_limits<double>::epsilon()
                       ? 0.5
                       : std::clamp((*number - range->min) / span, 0.0, 1.0);
        return ramp_color(state, static_cast<float>(t));
    }
    const std::string* text = std::get_if<std::string>(value);
    if (!text) return drill_uniform_white;
    for (const DrillCategoryColor& category : state.categories)
        if (category.value == *text) return category.color;
    return drill_uniform_white;
}

std::vector<DrillHolePiece> drill_hole_pieces(const DrillHoleDataset& dataset, const DrillColorState& state,
                                              bool selected, const DrillHole& hole) {
    std::vector<DrillHolePiece> pieces;
    if (hole.trace.size() < 2) return pieces;
    const double top = hole.trace.front().depth;
    const double bottom = hole.trace.back().depth;
    // The bounds are ordered first because std::clamp requires low <= high. An interval from 90 to
    // 120 on a trace ending at 100 gives cuts at 90 and 100.
    auto clamp_depth = [&](double d) { return std::clamp(d, std::min(top, bottom), std::max(top, bottom)); };

    std::vector<double> cuts;
    cuts.reserve(hole.trace.size() + 2 * hole.intervals.size());
    for (const TraceStation& s : hole.trace) cuts.push_back(clamp_depth(s.depth));
    if (state.active_field) {
        for (const DrillInterval& interval : hole.intervals) {
            if (!interval.values.contains(*state.active_field)) continue;
            cuts.push_back(clamp_depth(interval.from));
            cuts.push_back(clamp_depth(interval.to));
        }
    }
    // A total order keeps the sort well defined even if a depth is NaN, which plain < would not.
    std::sort(cuts.begin(), cuts.end(), total_order_less);
    std::vector<double> kept;
    kept.reserve(cuts.size());
    // Merges cuts within 1e-9 of the last one kept. The negated test lets a NaN through, and the
    // equally negated test in the loop below then skips the pieces it touches.
    for (double c : cuts)
        if (kept.empty() || !(std::abs(c - kept.back()) <= 1e-9)) kept.push_back(c);

    const double radius = hole.diameter ? *hole.diameter * 0.5 : 0.0;
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
        double a = kept[i];
        double b = kept[i + 1];
        if (!(b > a + 1e-9)) continue;
        // The lookup gives nothing only for an empty trace, which the size check at the top has
        // ruled out.
        Vec3 start = *trace_position_at_depth(hole.trace, a);
        Vec3 end = *trace_position_at_depth(hole.trace, b);
        Vec3 delta = end - start;
        // Compares squared lengths, so 1e-18 stands for 1e-9 metres: stations at different depths
        // can still share one position.
        if (dot(delta, delta) <= 1e-18) continue;
        // Interval ends are cuts, so the midpoint avoids the question of which interval owns a
        // shared boundary. An interval from 10 to 20 with a station at 15 is coloured at 12.5 and
        // 17.5.
        double mid = (a + b) * 0.5;
        // Range ends add no cuts, so a piece is drawn whole or not at all: one from 10 to 20 is
        // kept by a range of 0 to 16 and dropped by 0 to 14.
        if (!hole.render_ranges.empty() &&
            std::none_of(hole.render_ranges.begin(), hole.render_ranges.end(),
                         [&](const auto& range) { return range.first <= mid && mid < range.second; }))
            continue;
        pieces.push_back({start, end, mid, drill_color_at(dataset, state, selected, hole, mid), radius});
    }
    return pieces;
}

}  // namespace vantric::model::drill_hole
