#include "model/block_model/ore_triangulation.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "model/block_model/block_variable_data.h"
#include "model/block_model/ore_shell.h"
#include "model/block_model/world_bounds.h"

namespace vantric::model::block_model {
namespace {

struct CornerKey {
    double x, y, z;
    friend bool operator==(const CornerKey&, const CornerKey&) = default;
};

struct CornerKeyHash {
    std::size_t operator()(const CornerKey& k) const {
        std::uint64_t h = 0xCBF2'9CE4'8422'2325ull;
        for (double v : {k.x, k.y, k.z}) {
            std::uint64_t bits;
            std::memcpy(&bits, &v, 8);
            h = (h ^ bits) * 0x1000'0000'01B3ull;
            h ^= h >> 29;
        }
        return static_cast<std::size_t>(h);
    }
};

constexpr std::uint64_t kCheckEvery = 4096;

}  // namespace

bool passes_ore_filter(double v, OreFilter filter, double first, double second) {
    switch (filter) {
        case OreFilter::AtLeast: return v >= first;
        case OreFilter::AtMost: return v <= first;
        case OreFilter::Between: {
            if (std::isnan(first)) first = second;
            if (std::isnan(second)) second = first;
            return std::fmin(first, second) <= v && v <= std::fmax(first, second);
        }
    }
    return false;
}

Result<OreTriangulation> build_ore_triangulation(const OreJobInput& input, const std::atomic<bool>& cancel,
                                                 const ProgressFn& progress) {
    if (cancel.load(std::memory_order_relaxed)) return fail("Cancelled");
    const BlockVariable* variable = input.model.find_variable(input.variable_name);
    if (!variable) return fail("unknown block variable '{}'", input.variable_name);
    if (!is_numeric_block_type(variable->type_name))
        return fail("variable '{}' is not {} ({})", input.variable_name, "numeric", variable->type_name);
    const SharedValues* column = input.model.find_values(input.variable_name);
    if (!column || !*column) return fail("block variable '{}' has no value column", input.variable_name);
    const ValueArray& values = **column;
    const std::optional<double> declared = block_variable_numeric_empty_value(*variable);

    std::vector<std::uint64_t> selected;
    const auto consider = [&](std::uint64_t block) {
        if (block >= values.size()) return;
        const double v = values[block];
        if (is_missing_block_value(v, declared, false)) return;
        if (passes_ore_filter(v, input.filter, input.first_threshold, input.second_threshold)) selected.push_back(block);
    };
    if (input.renderable && !input.renderable->is_all())
        input.renderable->for_each(consider);
    else
        for (std::uint64_t block = 0; block < input.model.block_count; ++block) consider(block);
    if (selected.empty()) return fail("No blocks match the ore filter");
    if (!input.geometry) return fail("Ore block index {} is out of range", selected.front());

    const std::vector<OreShellQuad> quads = VANTRIC_TRY(build_ore_block_shell(*input.geometry, selected));

    OreTriangulation result;
    result.name = input.output_name;
    result.triangles.reserve(quads.size() * 2);
    std::unordered_map<CornerKey, std::uint32_t, CornerKeyHash> welded;
    welded.reserve(quads.size() * 2);
    const double total = static_cast<double>(quads.size());
    for (std::uint64_t face = 0; face < quads.size(); ++face) {
        if (face % kCheckEvery == 0) {
            if (cancel.load(std::memory_order_relaxed)) return fail("Cancelled");
            if (progress) {
                const double fraction = std::fmin(1.0, static_cast<double>(face) / total) * 0.8;
                progress(fraction_to_millionths(fraction));
            }
        }
        std::uint32_t corner_index[4];
        for (int c = 0; c < 4; ++c) {
            const Xyz world = local_to_world(input.model, quads[face].corners[c]);
            const CornerKey key{millionths_key(world[0]), millionths_key(world[1]), millionths_key(world[2])};
            const auto found = welded.find(key);
            if (found != welded.end()) {
                corner_index[c] = found->second;
                continue;
            }
            if (result.vertices.size() >= (std::uint64_t{1} << 32)) return fail("Ore triangulation has too many vertices");
            const auto index = static_cast<std::uint32_t>(result.vertices.size());
            result.vertices.push_back({world[0], world[1], world[2]});
            welded.emplace(key, index);
            corner_index[c] = index;
        }
        result.triangles.push_back({corner_index[0], corner_index[1], corner_index[2]});
        result.triangles.push_back({corner_index[0], corner_index[2], corner_index[3]});
    }
    if (cancel.load(std::memory_order_relaxed)) return fail("Cancelled");
    if (result.triangles.empty()) return fail("Triangulation produced no faces");
    result.report_line = fmt::format("Generated ore mesh from block model '{}'", input.model_name);
    return result;
}

}  // namespace vantric::model::block_model
