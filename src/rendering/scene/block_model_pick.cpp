#include "rendering/scene/block_model_pick.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rendering/scene/block_model_volume.h"

namespace vantric::rendering::scene {
namespace {

constexpr double kParallel64 = 2.220446049250313e-16;
constexpr float kParallel32 = 1.1920929e-7f;

// Entry distance of the ray into the box (at least 0), or none when it misses.
template <typename T>
std::optional<T> slab(const std::array<T, 3>& o, const std::array<T, 3>& d, const std::array<T, 3>& lo,
                      const std::array<T, 3>& hi, T parallel) {
    T enter = 0, exit = std::numeric_limits<T>::infinity();
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(d[a]) <= parallel) {
            if (o[a] < lo[a] || o[a] > hi[a]) return std::nullopt;
            continue;
        }
        T t0 = (lo[a] - o[a]) / d[a], t1 = (hi[a] - o[a]) / d[a];
        if (t0 > t1) std::swap(t0, t1);
        if (!std::isnan(t0)) enter = std::max(enter, t0);
        if (!std::isnan(t1)) exit = std::min(exit, t1);
    }
    if (!(enter <= exit)) return std::nullopt;
    return enter;
}

std::uint32_t local_index(std::uint64_t i, std::uint64_t j, std::uint64_t k) {
    return static_cast<std::uint32_t>((k % 8) * 64 + (j % 8) * 8 + (i % 8));
}

}  // namespace

std::optional<float> raycast_block_volume_cells(const BlockVolumeGpu& gpu, const rendering::Vec3& o,
                                                const rendering::Vec3& d, const bm::BlockColorRamp& table,
                                                float fallback_alpha, float threshold) {
    const SparseBrickVolume& v = *gpu.volume;
    if (v.occupied == 0) return std::nullopt;
    const auto payloads = v.cells.payloads();
    const std::vector<float>* planes[3] = {&v.x_planes, &v.y_planes, &v.z_planes};
    float best = std::numeric_limits<float>::infinity();
    auto clamp_box = [&](rendering::Vec3& lo, rendering::Vec3& hi) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::max(lo[a], gpu.march_min[a]);
            hi[a] = std::min(hi[a], gpu.march_max[a]);
            if (!(lo[a] < hi[a])) return false;
        }
        return true;
    };
    const auto& nb = v.bricks_per_axis;
    const auto& n = v.cells_per_axis;
    for (std::uint64_t o_ = 0; o_ < v.occupied; ++o_) {
        if (!(v.brick_aggregates[o_][3] > 0.0f)) continue;
        const std::uint64_t b = v.occupied_bricks[o_];
        const std::uint64_t bi[3] = {b % nb[0], (b / nb[0]) % nb[1], b / (std::uint64_t(nb[0]) * nb[1])};
        std::uint64_t first[3], last[3];
        rendering::Vec3 lo, hi;
        for (int a = 0; a < 3; ++a) {
            first[a] = 8 * bi[a];
            last[a] = std::min<std::uint64_t>(8 * bi[a] + 8, n[a]);
            lo[a] = (*planes[a])[first[a]];
            hi[a] = (*planes[a])[last[a]];
        }
        if (!clamp_box(lo, hi)) continue;
        const auto enter = slab<float>(o, d, lo, hi, kParallel32);
        if (!enter || !(*enter < best)) continue;
        for (std::uint64_t k = first[2]; k < last[2]; ++k)
            for (std::uint64_t j = first[1]; j < last[1]; ++j)
                for (std::uint64_t i = first[0]; i < last[0]; ++i) {
                    const std::uint16_t p = payloads[o_ * kBrickCells + local_index(i, j, k)];
                    float alpha = 0.0f;
                    if (p == rendering::EMPTY_CELL_PAYLOAD) continue;
                    if (p & rendering::FALLBACK_CELL_FLAG)
                        alpha = fallback_alpha;
                    else
                        alpha = sample_block_colour_table(table, static_cast<float>(p) / rendering::CELL_GRADE_MAX)[3];
                    if (!(alpha >= threshold)) continue;
                    rendering::Vec3 clo{v.x_planes[i], v.y_planes[j], v.z_planes[k]};
                    rendering::Vec3 chi{v.x_planes[i + 1], v.y_planes[j + 1], v.z_planes[k + 1]};
                    if (!clamp_box(clo, chi)) continue;
                    if (const auto t = slab<float>(o, d, clo, chi, kParallel32); t && *t < best) best = *t;
                }
    }
    if (!std::isfinite(best)) return std::nullopt;
    return best;
}

std::optional<BlockModelPick> pick_block_model_cell(const BlockModelGpuCache& cache, const bm::Xyz& origin,
                                                    const bm::Xyz& direction, const ItemKeySet* exclude,
                                                    const ItemKeySet* exclude_also, bool include_translucent) {
    if (cache.entries.empty()) return std::nullopt;
    double best = std::numeric_limits<double>::infinity();
    std::optional<std::uint64_t> best_id;
    // Entries in a fixed order, so that equal distances keep the first model visited.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, e] : cache.entries) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (std::uint64_t id : ids) {
        const BlockModelGpuEntry& e = cache.entries.at(id);
        if (!e.visible) continue;
        const model::ItemKey key = model::item_key(model::BlockModelId{id});
        if (set_contains(exclude, key) || set_contains(exclude_also, key)) continue;

        if (e.volume) {
            // Into the volume's frame with its own rows and origin; a rotation keeps distances along the ray.
            const auto& rows = e.volume->scene_to_local;
            auto local = [&](const bm::Xyz& p) {
                rendering::Vec3 out;
                for (int k = 0; k < 3; ++k)
                    out[k] = static_cast<float>(rows[k][0] * p[0] + rows[k][1] * p[1] + rows[k][2] * p[2] + rows[k][3]);
                return out;
            };
            const bm::Xyz rel{origin[0] - e.volume->scene_origin[0], origin[1] - e.volume->scene_origin[1],
                              origin[2] - e.volume->scene_origin[2]};
            const rendering::Vec3 p0 = local(rel);
            const rendering::Vec3 p1 = local({rel[0] + direction[0], rel[1] + direction[1], rel[2] + direction[2]});
            const rendering::Vec3 dl{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            const auto t = raycast_block_volume_cells(*e.volume, p0, dl, e.table, e.fallback[3],
                                                      include_translucent ? kVisibleBlockAlpha : kOpaqueBlockAlpha);
            if (t && *t < best) {
                best = *t;
                best_id = id;
            }
        }

        // The instances were built for `instance_origin`: the ray relative to it, and through the transposed
        // rotation into the instances' frame (local minus the anchor of that origin).
        const bm::Xyz rel{origin[0] - e.instance_origin[0], origin[1] - e.instance_origin[1],
                          origin[2] - e.instance_origin[2]};
        const auto& c = e.placement.columns;
        const bm::Xyz lo_ray{c[0][0] * rel[0] + c[0][1] * rel[1] + c[0][2] * rel[2],
                             c[1][0] * rel[0] + c[1][1] * rel[1] + c[1][2] * rel[2],
                             c[2][0] * rel[0] + c[2][1] * rel[1] + c[2][2] * rel[2]};
        const bm::Xyz lo_dir{c[0][0] * direction[0] + c[0][1] * direction[1] + c[0][2] * direction[2],
                             c[1][0] * direction[0] + c[1][1] * direction[1] + c[1][2] * direction[2],
                             c[2][0] * direction[0] + c[2][1] * direction[1] + c[2][2] * direction[2]};
        std::optional<bm::BlockBox> clip;
        if (e.clip) {
            const bm::Xyz anchor = e.placement.anchor(e.instance_origin);
            clip = *e.clip;
            for (int a = 0; a < 3; ++a) {
                clip->min[a] -= anchor[a];
                clip->max[a] -= anchor[a];
            }
        }
        auto search = [&](const std::vector<GpuInstanceChunk>& chunks) {
            for (const GpuInstanceChunk& chunk : chunks) {
                std::array<double, 3> lo, hi;
                for (int a = 0; a < 3; ++a) {
                    lo[a] = static_cast<double>(chunk.cpu.bounds_min[a]) - 0.001;
                    hi[a] = static_cast<double>(chunk.cpu.bounds_max[a]) + 0.001;
                }
                const auto enter = slab<double>(rel, direction, lo, hi, kParallel64);
                if (!enter || !(*enter < best)) continue;
                for (const rendering::InstanceInput& inst : chunk.cpu.instances) {
                    std::array<double, 3> blo, bhi;
                    bool empty = false;
                    for (int a = 0; a < 3; ++a) {
                        blo[a] = inst.lower[a];
                        bhi[a] = inst.upper[a];
                        if (clip) {
                            blo[a] = std::max(blo[a], clip->min[a]);
                            bhi[a] = std::min(bhi[a], clip->max[a]);
                            empty = empty || !(blo[a] < bhi[a]);
                        }
                    }
                    if (empty) continue;
                    if (const auto t = slab<double>(lo_ray, lo_dir, blo, bhi, kParallel64); t && *t < best) {
                        best = *t;
                        best_id = id;
                    }
                }
            }
        };
        search(e.opaque_chunks);
        if (include_translucent) search(e.translucent_chunks);
    }
    if (!best_id) return std::nullopt;
    return BlockModelPick{model::BlockModelId{*best_id},
                          {origin[0] + best * direction[0], origin[1] + best * direction[1], origin[2] + best * direction[2]},
                          best};
}

}  // namespace vantric::rendering::scene
