// Ordinary Kriging of drill-hole interval values onto a regular block grid: an isotropic spherical
// covariance with a nugget, a spherical neighbour search whose radius is the range, and one 64-bit block
// variable per selected field. Blocks that cannot be estimated stay NaN (empty).
//
// The job body runs on one job worker over a read-only snapshot of the drill-hole data; it shares only the
// cancel flag and the progress callback with the interface thread.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/error.h"
#include "model/block_model/block_model.h"
#include "model/block_model/block_model_load.h"
#include "model/block_model/job_callbacks.h"

namespace vantric::model::block_model {

struct KrigingSample {
    double x = 0.0, y = 0.0, z = 0.0;
    double value = 0.0;
};

// Extracts the samples of one field from the drill-hole snapshot it holds, in extraction order.
using KrigingSampleSource = std::function<std::vector<KrigingSample>(std::string_view field)>;

struct KrigingRequest {
    std::vector<std::string> variables;  // numeric fields in the user's order, without duplicates
    std::string output_name;
    KrigingSampleSource samples;  // over the collection snapshot taken when the command ran
    Xyz grid_min{};
    Xyz grid_max{};
    Xyz block_size{};
    double range = 0.0;   // of the spherical model, also the search radius
    double sill = 0.0;    // partial sill
    double nugget = 0.0;  // variance at zero separation
    std::uint32_t min_samples = 0;
    std::uint32_t max_samples = 0;
};

inline constexpr std::uint32_t kMaxKrigingNeighbours = 64;

// Block counts per axis: ceil((max - min) / size), the last block possibly reaching past the maximum.
// Errors: "Block-model bounds and cell sizes must be finite and positive", "Block-grid dimension is outside
// the supported range", "Block-grid cell count overflows", and "Block grid of {} blocks exceeds the limit of {}
// blocks" above `max_block_values`.
Result<Dims> validate_block_grid(const Xyz& grid_min, const Xyz& grid_max, const Xyz& block_size);

// nugget + sill at zero distance (h <= machine epsilon), 0 from the range on, the spherical model between.
double spherical_covariance(double h, double range, double sill, double nugget);

// The cursor over one hole's intervals that yields the samples of one field: an interval counts when its
// value is a finite number, from < to (both finite), the hole has a trace and the mid-depth position is
// finite. `Hole` is the drill-hole model's hole (`trace`, `intervals` with `from`, `to` and `values` by
// field name holding a number or a text); the position comes from the model's `trace_position_at_depth`,
// found beside the hole's station type.
template <typename Hole>
struct IntervalSampleState {
    const Hole* hole = nullptr;
    std::size_t next = 0;  // position in the hole's interval list
    std::string_view field;
};

template <typename Hole>
std::optional<KrigingSample> next_interval_sample(IntervalSampleState<Hole>& state) {
    const Hole& hole = *state.hole;
    while (state.next < hole.intervals.size()) {
        const auto& interval = hole.intervals[state.next++];
        const auto found = interval.values.find(std::string(state.field));
        if (found == interval.values.end()) continue;
        const auto* number = std::get_if<double>(&found->second);
        if (!number || !std::isfinite(*number)) continue;
        if (!std::isfinite(interval.from) || !std::isfinite(interval.to) || !(interval.from < interval.to)) continue;
        if (hole.trace.empty()) continue;
        const double mid = (interval.from + interval.to) * 0.5;
        const auto position = trace_position_at_depth(hole.trace, mid);
        if (!position || !std::isfinite(position->x) || !std::isfinite(position->y) || !std::isfinite(position->z))
            continue;
        return KrigingSample{position->x, position->y, position->z, *number};
    }
    return std::nullopt;
}

// A sample source over a shared dataset whose `holes` are visited in order.
template <typename Dataset>
KrigingSampleSource interval_sample_source(std::shared_ptr<const Dataset> dataset) {
    return [dataset = std::move(dataset)](std::string_view field) {
        std::vector<KrigingSample> samples;
        for (const auto& hole : dataset->holes) {
            IntervalSampleState<std::remove_cvref_t<decltype(hole)>> state{&hole, 0, field};
            while (auto sample = next_interval_sample(state)) samples.push_back(*sample);
        }
        return samples;
    };
}

// The job body: estimates every selected field on the request's grid and builds the block model ready
// for installation (source "generated/<uuid>.blockmodel"). Fails with the first problem's message,
// "Cancelled" when the flag is seen (every 256 blocks).
Result<BlockModelLoad> run_ordinary_kriging(const KrigingRequest& request, const std::atomic<bool>& cancel,
                                            const ProgressFn& progress = {});

// A new random version-4 UUID in lower-case hyphenated form.
std::string random_uuid_v4();

}  // namespace vantric::model::block_model
